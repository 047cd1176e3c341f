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
const QString kNoImage = QStringLiteral("为获取图像数据正在重试...");

// The part of the picture inside crop: a null rectangle is the whole picture, parts outside the
// picture are zero pixels, a rectangle without area gives nothing.
QImage cropped(const QImage &image, const QRect &crop)
{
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

bool My_video_subORC::preview_ORC_V2(QImage *rawimage, QString *outText, QImage *outimage)
{
    QImage image = rawimage ? cropped(*rawimage, cropRect) : QImage();
    if (image.width() == 0 || image.height() == 0) {
        info = kNoImage;
        emit err(info);
        return false;
    }
    qDebug() << image.width() << cropRect;

    QStringList lines;
    QList<QRect> boxes;
    if (mode == RecognitionMode::PaddleOcr || mode == RecognitionMode::SystemOcr) {
        if (!ocrStrategy || (mode == RecognitionMode::PaddleOcr && !ocrStrategy->loaded)) {
            if (mode == RecognitionMode::PaddleOcr)
                showPPOCRNotConfigured();
            return false;
        }
        // The preview runs on the GUI thread: it only tries the recognition lock, never waits.
        const bool onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        RecognitionLockGuard lock(!onGuiThread);
        if (!lock.owns()) {
            info = tr("识别引擎正忙，请稍后再试");
            emit err(info);
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (mode == RecognitionMode::PaddleOcr) {
            InferenceImage input(image, 960, 768, -1);
            QList<QStringList> texts;
            QList<QList<QRect>> found;
            QString failure;
            ocrStrategy->recognizeBatch({&input}, texts, found, &failure);
            if (!failure.isEmpty()) {
                info = failure;
                emit err(info);
                return false;
            }
            lines = texts.value(0);
            boxes = found.value(0);
        } else {
            ocrStrategy->setAppleOCRLanguages(languages);
            ocrStrategy->appleOCRRecognize(image, lines, boxes);
        }
        drawBoxes(image, boxes);
        qDebug() << "时间1: " << timer.elapsed() << " ms";
    }
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + "\n";
    if (outText)
        *outText = text;
    if (outimage)
        *outimage = image;
    return true;
}

bool My_video_subORC::preview_ORC(qint64 time, QString *outText, QImage *outimage)
{
    // The frame comes straight from the file: no player has to be waited for.
    QString error;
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
    if (auto *owner = qobject_cast<My_video_subORC *>(job))
        emit owner->test_info(QString());
}
