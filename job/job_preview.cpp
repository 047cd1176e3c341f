// Single-frame previews: what the job's engine reads inside the crop rectangle of one frame.

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

#include "job/job_run_state.h"
#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/recognition_lock.h"

namespace {
// Two preview paths cut one frame to the job's crop rectangle. The first takes a frame the caller
// already has, checks the engine, takes the recognition lock for optical modes, recognizes the
// text and paints the found boxes into the picture. The second reads the frame from the media file
// at a given time and returns the cut picture without running an engine. When a preview is refused
// for want of a picture or the lock, or recognition fails, the reason goes into info and out
// through err.
const QString kNoImage = QStringLiteral("为获取图像数据正在重试...");

// The part of the picture inside crop: a null rectangle is the whole picture, parts outside the
// picture are zero pixels, a rectangle without area gives nothing.
QImage cropped(const QImage &image, const QRect &crop)
{
    // Must come before the isEmpty test, since a null rectangle is empty too: 0x0 gives the whole
    // picture, while 0x5 gives none.
    if (crop.isNull())
        return image;
    if (crop.isEmpty())
        return QImage();
    return image.copy(crop);
}

void drawBoxes(QImage &image, const QList<QRect> &boxes)
{
    if (boxes.isEmpty())
        return;
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::NoBrush);
    for (const QRect &box : boxes)
        painter.drawRect(box);
}
} // namespace

QImage My_video_subORC::previewCrop(const QImage &frame, const QRect &crop)
{
    const QImage image = cropped(frame, crop);
    if (image.width() == 0 || image.height() == 0)
        return QImage();
    return image;
}

bool My_video_subORC::previewEngineReady()
{
    // System OCR needs only a strategy object, PaddleOCR also its loaded models; other modes pass
    // unchecked.
    if (mode == RecognitionMode::PaddleOcr || mode == RecognitionMode::SystemOcr) {
        if (!ocrStrategy || (mode == RecognitionMode::PaddleOcr && !ocrStrategy->loaded)) {
            if (mode == RecognitionMode::PaddleOcr)
                showPPOCRNotConfigured();
            return false;
        }
    }
    return true;
}

void My_video_subORC::reportNoPreviewImage()
{
    info = kNoImage;
    emit err(info);
}

// The picture is both input and output: it comes back as ARGB32 with the boxes painted in. On
// failure outText stays untouched.
bool My_video_subORC::recognizePreview(PPOCR_onnx_strategy *strategy, int mode, const QStringList &languages,
                                       QImage *image, QString *outText, QString *error)
{
    QStringList lines;
    if (RecognitionMode::isOptical(mode) && strategy) {
        QElapsedTimer timer;
        timer.start();
        QList<QRect> boxes;
        *image = image->convertToFormat(QImage::Format_ARGB32);
        if (mode == RecognitionMode::PaddleOcr) {
            InferenceImage input(*image, 960, 768, -1);
            QList<QStringList> texts;
            QList<QList<QRect>> found;
            QString failure;
            strategy->recognizeBatch({&input}, texts, found, &failure);
            if (!failure.isEmpty()) {
                if (error)
                    *error = failure;
                return false;
            }
            // The batch held one picture, so its result is at index 0; value() yields an empty
            // list if nothing came back.
            lines = texts.value(0);
            boxes = found.value(0);
        } else {
            strategy->setAppleOCRLanguages(languages);
            strategy->appleOCRRecognize(*image, lines, boxes);
        }
        // Drawn only after recognition, so that the red lines are not part of what the engine
        // reads.
        drawBoxes(*image, boxes);
        qDebug() << "时间1: " << timer.elapsed() << " ms";
    }
    QString text;
    // Every line ends with a newline, the last one too: "a", "b" become "a\nb\n".
    for (const QString &line : std::as_const(lines))
        text += line + "\n";
    if (outText)
        *outText = text;
    return true;
}

bool My_video_subORC::preview_ORC_V2(QImage *rawimage, QString *outText, QImage *outimage)
{
    QImage image = previewCrop(rawimage ? *rawimage : QImage(), cropRect);
    if (image.isNull()) {
        reportNoPreviewImage();
        return false;
    }
    qDebug() << image.width() << cropRect;
    // Checked before the lock is taken, so the configuration prompt never keeps it from a run.
    if (!previewEngineReady())
        return false;
    // The preview runs on the GUI thread: it only tries the recognition lock, never waits.
    const bool onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // Declared outside the if so that the lock is held until the function returns, past the
    // recognition.
    std::unique_ptr<RecognitionLockGuard> lock;
    if (RecognitionMode::isOptical(mode)) {
        lock = std::make_unique<RecognitionLockGuard>(!onGuiThread);
        if (!lock->owns()) {
            info = busyText();
            emit err(info);
            return false;
        }
    }
    QString error;
    if (!recognizePreview(ocrStrategy, mode, languages, &image, outText, &error)) {
        info = error;
        emit err(info);
        return false;
    }
    if (outimage)
        *outimage = image;
    return true;
}

QString My_video_subORC::busyText()
{
    return tr("识别引擎正忙，请稍后再试");
}

bool My_video_subORC::preview_ORC(qint64 time, QString *outText, QImage *outimage)
{
    // The frame comes straight from the file: no player has to be waited for.
    QString error;
    // The time is in milliseconds. A failed read gives a null image, which the size test below
    // catches.
    const QImage frame = grabVideoFrame(raw_path, time, &error);
    const QImage image = cropped(frame.convertToFormat(QImage::Format_ARGB32), cropRect);
    if (image.width() == 0 || image.height() == 0) {
        info = kNoImage;
        emit err(info);
        return false;
    }
    qDebug() << image.width() << cropRect;
    if (outText)
        *outText = QString();
    if (outimage)
        *outimage = image;
    return true;
}

// Takes the sink's current frame cut to crop; the job is told through test_info.
void grabSinkFrame(QObject *job, QVideoSink *sink, QRect crop)
{
    if (sink)
        (void)sink->videoFrame().toImage().copy(crop);
    // Sent even without a sink; a null job or one of another type is skipped.
    if (auto *owner = qobject_cast<My_video_subORC *>(job))
        emit owner->test_info(QString());
}
