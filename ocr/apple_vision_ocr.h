#pragma once
// The bridge to the system text recognition: recognises the text lines of one picture or of a batch
// of frames and returns, per picture, the strings and their boxes in pixel coordinates. Also answers
// which languages the system recognises and how they are called.

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

struct InferenceImage;
namespace TextRecognitionPlatform {
class Request;
}

// A normalised box with its origin at the bottom left, as the system recogniser reports it, in the
// pixels of a W x H picture (top-left origin, truncated toward zero).
QRect normalizedBoxToPixels(const QRectF &box, int W, int H);

class AppleVisionOCR
{
public:
    AppleVisionOCR();
    ~AppleVisionOCR();
    AppleVisionOCR(const AppleVisionOCR &) = delete;
    AppleVisionOCR &operator=(const AppleVisionOCR &) = delete;

    void setRecognitionLanguages(const QStringList &codes);

    // Starts the recogniser for the languages set; false with the reason when it cannot (its
    // language data is missing or broken). Recognitions start it themselves; a run asks first, so
    // that an engine that cannot start fails the run at once.
    bool start(QString *error = nullptr);

    // One picture; appends to the given outputs; boxes in the picture's own pixels.
    void recognize(const QImage &image, QStringList *texts = nullptr, QList<QRect> *boxes = nullptr);

    // Every image in order; appends exactly one entry per image to each given output (empty for an
    // image that cannot be read), boxes mapped to whole-frame coordinates. errors gets one entry per
    // image: empty when it was recognised, otherwise why not.
    void recognizeBatch(const std::vector<InferenceImage *> &images, QList<QStringList> *texts = nullptr,
                        QList<QList<QRect>> *boxes = nullptr, QStringList *errors = nullptr);

    static QStringList supportedLanguages();
    static QString localeDisplayName(const QString &code);
    static QString currentLanguageCode();
    // The picture the recogniser reads for a record, viewing its memory; null when its layout
    // (0, 2 or 3) or size cannot be wrapped.
    static QImage makePixelBuffer(const InferenceImage &image);

    QStringList languages;
    bool recognitionOk = false;
    QString errorText; // the last failure, replaced by each new one (it does not grow with every frame)

private:
    std::unique_ptr<TextRecognitionPlatform::Request> request;
    std::mutex mutex;
};
