#pragma once
// The system text recognition of this platform: Tesseract 5 through its C++ API. It answers with
// observations shaped like the system recogniser's: the best candidate string of each text line
// and its box normalised to 0..1 with the origin at the bottom left.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace TextRecognitionPlatform {

struct Observation
{
    bool hasCandidate = false;
    QString text;
    QRectF box; // normalised, origin bottom-left
};

// One recognition engine. Not safe for two calls at once; its owner serialises them.
class Request
{
public:
    Request();
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // System language codes ("en-US", "zh-Hans", ...); unknown ones are ignored, none means English.
    void setLanguages(const QStringList &codes);
    // Loads the engine for the languages set; false with the reason when it cannot start (its
    // language data is missing or broken). A failed start is remembered: it is not tried again for
    // the same languages and data folder.
    bool start(QString *error);
    // Recognises the text lines of one picture. false with a description in error when the engine
    // cannot start or cannot read the picture; observations are then empty.
    bool perform(const QImage &image, std::vector<Observation> &observations, QString *error);

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    QString wantedLanguages;
    QString failedLanguages; // the languages and data folder the engine last failed to start with
    QString startError;
};

} // namespace TextRecognitionPlatform
