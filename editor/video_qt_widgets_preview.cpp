// The editor's preview: the shown frame read by the job's engine off the GUI thread, its text and
// the annotated crop, and the crop's tool tip.
#include "editor/video_qt_widgets.h"

#include <QBuffer>
#include <QDebug>
#include <QFutureWatcher>
#include <QGraphicsVideoItem>
#include <QMouseEvent>
#include <QToolTip>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

#include "editor/player_frame_capture.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "job/recognition_lock.h"

namespace {
using RecognitionResult = VideoQtWidgets::Recognition;
// Doubles as a marker: the worker stores it in result.error when no picture came out, and the
// finished handler compares against it to call reportNoPreviewImage() instead of emitting err().
const QString kNoImage = QStringLiteral("no image");

// Copied from the widgets on the GUI thread, so that the pool thread can scale the picture without
// touching a widget.
struct ShownSizes
{
    bool wanted = false;
    QSize crop;   // the crop rectangle on the screen
    QSize label;  // the preview label
};

// Runs on the pool thread and fills markup and shown from result.picture. It stays with QImage;
// the GUI thread makes the QPixmap.
void prepareShownPicture(RecognitionResult &result, const ShownSizes &sizes)
{
    const QImage &picture = result.picture;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 100);
    // The picture is embedded at full resolution but displayed at half size: 801 by 200 pixels
    // appear as 400 by 100.
    result.markup = QStringLiteral("<img src='data:image/png;base64, %0' width='%1' height='%2'>")
                        .arg(QString::fromLatin1(png.toBase64()))
                        .arg(picture.width() / 2)
                        .arg(picture.height() / 2);
    QImage shown = picture;
    // First stretched to the proportions the crop has on the screen, then fitted into the label. A
    // crop of 400 by 100 in a label of 200 by 100 ends as 200 by 50. An empty size skips its step.
    if (!sizes.crop.isEmpty())
        shown = picture.scaled(sizes.crop, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!sizes.label.isEmpty())
        shown = shown.scaled(sizes.label, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.shown = shown;
}
} // namespace

QImage VideoQtWidgets::currentFrame() const
{
    if (!videoItem || !videoItem->videoSink())
        return QImage();
    return videoFrameImage(videoItem->videoSink()->videoFrame(), videoRotation());
}

bool VideoQtWidgets::grabFrameAndRecognize(QObject *receiver, RecognitionDone done)
{
    return startRecognition(receiver, false, std::move(done));
}

// Returns true once a pool run has started; done is then called later on the GUI thread, for
// failures too. After false, done is never called.
bool VideoQtWidgets::startRecognition(QObject *receiver, bool forPreview, RecognitionDone done)
{
    if (!m_task || !videoItem || !videoItem->videoSink())
        return false;
    // Only the frame is taken here; turning it into a picture, cutting and reading it happen on the
    // pool.
    const QVideoFrame frame = videoItem->videoSink()->videoFrame();
    if (!frame.isValid()) {
        m_task->reportNoPreviewImage();
        qDebug() << "预览识别失败erro: " << m_task->info;
        return false;
    }
    if (!m_task->previewEngineReady()) {
        qDebug() << "预览识别失败erro: " << m_task->info;
        return false;
    }
    const int mode = m_task->mode;
    const bool optical = RecognitionMode::isOptical(mode);
    // The GUI thread never waits for the lock: while a run holds it, the preview is declined.
    if (optical && !RecognitionLock::tryAcquire()) {
        m_task->info = My_video_subORC::busyText();
        qDebug() << "预览识别失败erro: " << m_task->info;
        showAutoCloseMessage(My_video_subORC::busyText());
        return false;
    }
    // Copied so the worker reads no member of the job or the editor while the GUI thread may
    // change them. The strategy is copied only as a pointer, so it has to outlive the run. From
    // here until the run starts an early return would keep the lock held.
    PPOCR_onnx_strategy *strategy = m_task->ocrStrategy;
    const QStringList languages = m_task->languages;
    const QRect crop = m_task->cropRect;
    const int rotation = videoRotation();
    ShownSizes sizes;
    sizes.wanted = forPreview;
    sizes.crop = cropSceneRect.size();
    sizes.label = form.Previewmagelabel->size();
    QFuture<RecognitionResult> future = QtConcurrent::run([=] {
        RecognitionResult result;
        QImage image = My_video_subORC::previewCrop(videoFrameImage(frame, rotation), crop);
        if (image.isNull()) {
            result.error = kNoImage;
        } else {
            result.ok = My_video_subORC::recognizePreview(strategy, mode, languages, &image, &result.text, &result.error);
            result.picture = image;
        }
        // Given back with or without an image, and before the PNG encoding and scaling, which need
        // no engine.
        if (optical)
            RecognitionLock::release();
        if (result.ok && sizes.wanted)
            prepareShownPicture(result, sizes);
        return result;
    });
    // The watcher goes with the editor: a result that arrives after it closed is dropped.
    auto *watcher = new QFutureWatcher<RecognitionResult>(this);
    const QPointer<QObject> guard(receiver);
    // Tells a receiver that was null from the start, where done is still called, from one deleted
    // during the run, where it is not.
    const bool hasReceiver = receiver != nullptr;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, guard, hasReceiver, done] {
        const RecognitionResult result = watcher->result();
        watcher->deleteLater();
        // Failures reach the job before the receiver is checked, so they are reported even when
        // the receiver has gone.
        if (!result.ok && m_task) {
            if (result.error == kNoImage)
                m_task->reportNoPreviewImage();
            else {
                m_task->info = result.error;
                emit m_task->err(result.error);
            }
            qDebug() << "预览识别失败erro: " << m_task->info;
        }
        if (hasReceiver && !guard)
            return;
        done(result);
    });
    // Set after connect(), so that a run that finishes quickly cannot signal before the handler is
    // attached.
    watcher->setFuture(future);
    return true;
}

// previewFinished is emitted at once if nothing started, otherwise when the result arrives. A
// failed reading leaves the previous text, picture and tool tip in place.
void VideoQtWidgets::previewRecognition()
{
    const bool started = startRecognition(this, true, [this](const Recognition &result) {
        if (result.ok) {
            showPreviewText(result.text);
            previewHtml = result.markup;
            form.Previewmagelabel->setPixmap(QPixmap::fromImage(result.shown));
        }
        emit previewFinished(result.ok);
    });
    if (!started)
        emit previewFinished(false);
}

void VideoQtWidgets::showPreviewText(const QString &text)
{
    // The label keeps the height of the preview picture and never widens the window: a reading of
    // many lines shows those that fit and an ellipsis, and the whole text is its tool tip.
    QLabel *label = form.Previewlabel;
    const QFontMetrics metrics(label->font());
    // With a maximum height of 60 and a line spacing of 17, three lines fit. The inner bound
    // prevents division by zero, the outer one keeps fit - 1 from going negative.
    const int fit = std::max(1, label->maximumHeight() / std::max(1, metrics.lineSpacing()));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing newline yields an empty last piece, which would otherwise count as a line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool cut = lines.size() > fit;
    if (cut) {
        // One place is kept for the ellipsis: five lines with room for three become two lines and
        // the ellipsis.
        lines = lines.mid(0, fit - 1);
        lines << QStringLiteral("…");
    }
    // A line that is too wide drops nothing, but still makes the full text available as the tool
    // tip.
    for (const QString &line : std::as_const(lines))
        cut = cut || metrics.horizontalAdvance(line) > label->width();
    label->setText(cut ? lines.join(QLatin1Char('\n')) : text);
    label->setToolTip(cut ? text : QString());
}

bool VideoQtWidgets::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form.graphicsView && event->type() == QEvent::Resize)
        fitVideoToView();
    if (watched == form.Previewmagelabel) {
        const bool leftPress = event->type() == QEvent::MouseButtonPress
                               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        // These clicks are consumed; a resize of the view still goes on to the base class.
        if (leftPress || doubleClick) {
            if (doubleClick)
                qDebug() << "双击预览图";
            showPreviewTooltip();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VideoQtWidgets::showPreviewTooltip()
{
    // Null until a preview has succeeded, so earlier clicks show nothing.
    if (previewHtml.isNull())
        return;
    QToolTip::setPalette(QPalette(Qt::white));
    QToolTip::showText(QCursor::pos(), previewHtml, this);
}
