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

#include "model/my_video_suborc.h"
#include "model/prompts.h"
#include "ocr/recognition_lock.h"

namespace {
struct PreviewResult
{
    bool ok = false;
    QString text;
    QImage picture;
    QString error;
};
} // namespace

QImage VideoQtWidgets::currentFrame() const
{
    if (!videoItem || !videoItem->videoSink())
        return QImage();
    QVideoFrame frame = videoItem->videoSink()->videoFrame();
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return QImage();
    frame.unmap();
    QImage image = frame.toImage();
    // The player shows frames as stored; the job's frames and crop rectangle are upright.
    const int rotation = videoRotation();
    if (rotation != 0 && !image.isNull())
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

bool VideoQtWidgets::grabFrameAndRecognize(QObject *receiver, RecognitionDone done)
{
    if (!m_task)
        return false;
    const QImage frame = currentFrame();
    QImage crop;
    if (!m_task->previewInput(frame, &crop)) {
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
    PPOCR_onnx_strategy *strategy = m_task->ocrStrategy;
    const QStringList languages = m_task->languages;
    QFuture<PreviewResult> future = QtConcurrent::run([strategy, mode, languages, crop, optical]() mutable {
        PreviewResult result;
        result.ok = My_video_subORC::recognizePreview(strategy, mode, languages, &crop, &result.text, &result.error);
        result.picture = crop;
        if (optical)
            RecognitionLock::release();
        return result;
    });
    // The watcher goes with the editor: a result that arrives after it closed is dropped.
    auto *watcher = new QFutureWatcher<PreviewResult>(this);
    const QPointer<QObject> guard(receiver);
    const bool hasReceiver = receiver != nullptr;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, guard, hasReceiver, done] {
        const PreviewResult result = watcher->result();
        watcher->deleteLater();
        if (!result.ok && m_task) {
            m_task->info = result.error;
            emit m_task->err(result.error);
            qDebug() << "预览识别失败erro: " << result.error;
        }
        if (hasReceiver && !guard)
            return;
        done(result.ok, result.text, result.picture);
    });
    watcher->setFuture(future);
    return true;
}

void VideoQtWidgets::previewRecognition()
{
    const bool started = grabFrameAndRecognize(this, [this](bool ok, const QString &text, const QImage &picture) {
        if (ok) {
            form.Previewlabel->setText(text);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG", 100);
            previewHtml = QStringLiteral("<img src='data:image/png;base64, %0' width='%1' height='%2'>")
                              .arg(QString::fromLatin1(png.toBase64()))
                              .arg(picture.width() / 2)
                              .arg(picture.height() / 2);
            QImage shown = picture;
            if (!cropSceneRect.size().isEmpty())
                shown = picture.scaled(cropSceneRect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            form.Previewmagelabel->setPixmap(QPixmap::fromImage(shown).scaled(
                form.Previewmagelabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        emit previewFinished(ok);
    });
    if (!started)
        emit previewFinished(false);
}

bool VideoQtWidgets::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form.Previewmagelabel) {
        const bool leftPress = event->type() == QEvent::MouseButtonPress
                               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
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
    if (previewHtml.isNull())
        return;
    QToolTip::setPalette(QPalette(Qt::white));
    QToolTip::showText(QCursor::pos(), previewHtml, this);
}
