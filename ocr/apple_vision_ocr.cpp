/*
 * Turns the observations of the platform text recogniser into strings and pixel rectangles, for
 * one picture or for a batch. Both paths convert normalised boxes to pixels, and the batch path
 * also wraps each record's memory as a picture and maps its boxes on to whole-frame coordinates.
 * One mutex guards the request object, the language list and the failure state, so recognitions on
 * the same object run one after another. Language queries are static and go straight to the system
 * language helpers.
 */
#include "ocr/apple_vision_ocr.h"

#include "ocr/inference_image.h"
#include "ocr/platform/system_ocr_languages.h"
#include "ocr/platform/text_recognition_platform.h"

#include <QDebug>

#include <cmath>

QRect normalizedBoxToPixels(const QRectF &box, int W, int H)
{
    // Flip vertically, then scale to pixels.
    const double x = box.x();
    // This is minus the distance of the box's top edge from the bottom of the picture, so 1.0 + y
    // is its distance from the top. With y 0.25, height 0.125 and H 400 it is -0.375, which gives
    // top 250 and height 50.
    const double y = -(box.y() + box.height());
    const int left = int(std::trunc(x * W));
    const int top = int(std::trunc((1.0 + y) * H));
    const int width = int(std::trunc(box.width() * W));
    const int height = int(std::trunc(box.height() * H));
    return QRect(left, top, width, height);
}

AppleVisionOCR::AppleVisionOCR()
    : request(std::make_unique<TextRecognitionPlatform::Request>())
{
}

AppleVisionOCR::~AppleVisionOCR() = default;

void AppleVisionOCR::setRecognitionLanguages(const QStringList &codes)
{
    // The list and the request change under one lock, so no recognition can run with the two out
    // of step.
    std::lock_guard<std::mutex> guard(mutex);
    languages = codes;
    if (request)
        request->setLanguages(codes);
}

bool AppleVisionOCR::start(QString *error)
{
    std::lock_guard<std::mutex> guard(mutex);
    QString why;
    // Without a request the call is short-circuited and why stays empty, which is why the next
    // step supplies a reason of its own.
    const bool ok = request && request->start(&why);
    if (!request)
        why = QStringLiteral("Failed to create VNRecognizeTextRequest");
    if (!ok) {
        errorText = why;
        recognitionOk = false;
    }
    // The caller's string is written on success too, so text from an earlier attempt does not
    // linger there.
    if (error)
        *error = ok ? QString() : why;
    return ok;
}

void AppleVisionOCR::recognize(const QImage &image, QStringList *texts, QList<QRect> *boxes)
{
    if (image.isNull())
        return;
    std::lock_guard<std::mutex> guard(mutex);
    if (!request)
        return;
    std::vector<TextRecognitionPlatform::Observation> observations;
    QString error;
    // A failed request returns before anything is appended, so the caller's lists keep what they
    // held.
    if (!request->perform(image, observations, &error)) {
        qWarning() << "文字识别请求出错:" << error;
        errorText = error;
        recognitionOk = false;
        return;
    }
    for (const auto &o : observations) {
        // An observation without a candidate is skipped for both outputs, which keeps text i and
        // box i belonging together when both lists are given.
        if (!o.hasCandidate)
            continue;
        if (texts)
            texts->append(o.text);
        if (boxes)
            boxes->append(normalizedBoxToPixels(o.box, image.width(), image.height()));
    }
}

// The wrapping branches do not copy pixels: the returned picture points into image.data, so that
// memory must stay alive and unchanged while the picture is in use.
QImage AppleVisionOCR::makePixelBuffer(const InferenceImage &image)
{
    if (!image.data || image.width <= 0 || image.height <= 0)
        return QImage();
    const int w = int(image.width);
    const int h = int(image.height);
    const qsizetype stride = qsizetype(image.bytesPerRow);
    switch (image.pixelFormat) {
    case 0:
        // A row must hold at least three bytes per pixel, 300 for a width of 100, otherwise
        // reading it would run into the next row or past the end of the buffer.
        if (stride < qsizetype(w) * 3)
            return QImage();
        return QImage(image.data, w, h, stride, QImage::Format_RGB888);
    case 2:
    case 3:
        // Code 2 is blue, green, red, alpha bytes: the same memory as 32-bit ARGB words on a
        // little-endian processor.
        if (stride < qsizetype(w) * 4)
            return QImage();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        return QImage(image.data, w, h, stride, QImage::Format_ARGB32);
#else
        if (image.pixelFormat == 3)
            return QImage(image.data, w, h, stride, QImage::Format_ARGB32);
        return QImage(image.data, w, h, stride, QImage::Format_ARGB32).rgbSwapped();
#endif
    default:
        return QImage();
    }
}

void AppleVisionOCR::recognizeBatch(const std::vector<InferenceImage *> &images, QList<QStringList> *texts,
                                    QList<QList<QRect>> *boxes, QStringList *errors)
{
    if (images.empty()) {
        qWarning() << "Image data is empty!";
        return;
    }
    // The lock is held for the whole batch, so the languages cannot change between two of its
    // pictures and other callers wait until it is done.
    std::lock_guard<std::mutex> guard(mutex);
    if (!request) {
        qWarning() << "Failed to create VNRecognizeTextRequest";
        return;
    }
    for (InferenceImage *image : images) {
        QStringList imageTexts;
        QList<QRect> imageBoxes;
        QString error;
        // A null entry is treated like an unreadable picture instead of being skipped, because the
        // outputs must keep one entry per input.
        const QImage view = image ? makePixelBuffer(*image) : QImage();
        if (view.isNull()) {
            qWarning() << "Failed to create CVPixelBufferRef from InferenceImage";
            error = QStringLiteral("the picture cannot be read");
        } else {
            std::vector<TextRecognitionPlatform::Observation> observations;
            if (!request->perform(view, observations, &error)) {
                // Once per failure kind, not once per frame: a run counts its failed frames itself.
                if (error != errorText)
                    qWarning() << "OCR request failed:" << error;
                errorText = error;
                recognitionOk = false;
            } else {
                // An empty string marks a recognised picture, so whatever the recogniser may have
                // written there on success is dropped.
                error.clear();
            }
            for (const auto &o : observations) {
                if (!o.hasCandidate)
                    continue;
                imageTexts.append(o.text);
                // The box is first placed in the pixels of the picture that was read, and only
                // then moved to the frame, since the mapping starts from that picture's own grid.
                imageBoxes.append(image->mapRectToSource(normalizedBoxToPixels(o.box, view.width(), view.height())));
            }
        }
        if (texts)
            texts->append(imageTexts);
        if (boxes)
            boxes->append(imageBoxes);
        if (errors)
            errors->append(error);
    }
}

QStringList AppleVisionOCR::supportedLanguages()
{
    qDebug() << "获取语言开始";
    const QStringList codes = SystemOcrLanguages::supportedLanguages();
    if (codes.isEmpty())
        qWarning() << "Error getting supported languages:" << "no language data in" << SystemOcrLanguages::tessdataDir();
    qDebug() << "获取语言结束";
    return codes;
}

QString AppleVisionOCR::localeDisplayName(const QString &code)
{
    return SystemOcrLanguages::localeDisplayName(code);
}

QString AppleVisionOCR::currentLanguageCode()
{
    return SystemOcrLanguages::currentLanguageCode();
}
