/*
 * Reads text lines from a picture with Tesseract. setLanguages only records which data is wanted;
 * start creates and loads the engine, and perform calls start itself, so a language change takes
 * effect at the next call of either. A loaded engine is reused while the joined language string
 * stays the same, and a failed load is remembered so that a run of pictures does not repeat it.
 */
#include "ocr/platform/text_recognition_platform.h"

#include "ocr/platform/system_ocr_languages.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace TextRecognitionPlatform {

namespace {

// The engine's language data name for a code: the system codes of the table, a few short and
// regional forms callers may pass, or an installed data name given as it is.
QString engineLanguageFor(const QString &code)
{
    const QString known = SystemOcrLanguages::tesseractLanguage(code);
    if (!known.isEmpty())
        return known;
    static const QHash<QString, QString> aliases{
        {"en", "eng"},     {"fr", "fra"},     {"it", "ita"},     {"de", "deu"},     {"es", "spa"},
        {"pt", "por"},     {"zh", "chi_sim"}, {"zh-CN", "chi_sim"}, {"zh-SG", "chi_sim"}, {"zh-TW", "chi_tra"},
        {"zh-HK", "chi_tra"}, {"zh-MO", "chi_tra"}, {"ko", "kor"}, {"ja", "jpn"},   {"ru", "rus"},
        {"uk", "ukr"},     {"th", "tha"},     {"vi", "vie"},     {"vi-VN", "vie"},  {"ar", "ara"},
    };
    const auto alias = aliases.constFind(code);
    if (alias != aliases.constEnd())
        return alias.value();
    // Lets data names such as "chi_sim" through unchanged. Whether the data exists is not decided
    // here: setLanguages drops names that are not installed.
    static const QRegularExpression plain(QStringLiteral("^[a-z_]+$"));
    if (plain.match(code).hasMatch())
        return code;
    // Regional forms fall back to the part before the first hyphen: "en-GB" is retried as "en" and
    // gives "eng". That part holds no hyphen, so the recursion goes one level deep at most.
    const qsizetype dash = code.indexOf(QLatin1Char('-'));
    if (dash > 0)
        return engineLanguageFor(code.left(dash));
    return QString();
}

bool installed(const QString &engineName)
{
    return QFileInfo::exists(SystemOcrLanguages::tessdataDir() + QLatin1Char('/') + engineName +
                             QStringLiteral(".traineddata"));
}

} // namespace

struct Request::Engine
{
    tesseract::TessBaseAPI api;
    QString languages;
    bool ready = false;
};

Request::Request() = default;

Request::~Request()
{
    if (engine && engine->ready)
        engine->api.End();
}

void Request::setLanguages(const QStringList &codes)
{
    QStringList names;
    for (const QString &code : codes) {
        const QString name = engineLanguageFor(code);
        // Different codes can lead to the same data, as zh-Hans and yue-Hans do, so duplicates are
        // dropped before joining.
        if (!name.isEmpty() && installed(name) && !names.contains(name))
            names << name;
    }
    // English is added without checking that it is installed; if it is missing, start reports the
    // failure.
    if (names.isEmpty())
        names << QStringLiteral("eng");
    wantedLanguages = names.join(QLatin1Char('+'));
}

bool Request::start(QString *error)
{
    if (wantedLanguages.isEmpty())
        setLanguages({});
    if (engine && engine->ready && engine->languages == wantedLanguages)
        return true;
    // The folder is part of the key, so pointing TESSDATA_PREFIX elsewhere allows a new attempt
    // with the same languages.
    const QString attempt = wantedLanguages + QLatin1Char('@') + SystemOcrLanguages::tessdataDir();
    if (failedLanguages == attempt) {
        if (error)
            *error = startError;
        return false;
    }
    if (!engine)
        engine = std::make_unique<Engine>();
    if (engine->ready)
        engine->api.End();
    // Cleared before Init, so that after a failed load neither the next start nor the destructor
    // takes the engine for a loaded one.
    engine->ready = false;
    const QByteArray folder = QFile::encodeName(SystemOcrLanguages::tessdataDir());
    const QByteArray languages = wantedLanguages.toLatin1();
    if (engine->api.Init(folder.isEmpty() ? nullptr : folder.constData(), languages.constData(),
                         tesseract::OEM_LSTM_ONLY) != 0) {
        failedLanguages = attempt;
        startError = QStringLiteral("Tesseract could not load the languages %1 from %2")
                         .arg(wantedLanguages, SystemOcrLanguages::tessdataDir());
        if (error)
            *error = startError;
        return false;
    }
    failedLanguages.clear();
    startError.clear();
    engine->api.SetPageSegMode(tesseract::PSM_AUTO);
    // The engine's chatter ("Estimating resolution as ...") would flood the console on every frame.
    engine->api.SetVariable("debug_file", "/dev/null");
    engine->ready = true;
    engine->languages = wantedLanguages;
    return true;
}

bool Request::perform(const QImage &image, std::vector<Observation> &observations, QString *error)
{
    observations.clear();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        if (error)
            *error = QStringLiteral("empty picture");
        return false;
    }
    if (!start(error))
        return false;

    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI &api = engine->api;
    // The stride is passed separately because QImage pads rows to four bytes: a grey row 101
    // pixels wide takes 104.
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        if (error)
            *error = QStringLiteral("Tesseract could not recognise the picture");
        return false;
    }
    const double W = grey.width();
    const double H = grey.height();
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        const tesseract::PageIteratorLevel level = tesseract::RIL_TEXTLINE;
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            // In a do-while loop, continue goes to the Next condition, so a line without a box is
            // skipped and the walk still advances.
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            // GetUTF8Text hands over an array the caller must free with delete[], which
            // unique_ptr<char[]> does.
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
            Observation o;
            o.text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
            // A line whose text is blank is still reported with its box, only without a candidate.
            o.hasCandidate = !o.text.isEmpty();
            // Normalised with half a pixel of margin, so that converting back to pixels by
            // truncation gives the engine's own pixel box.
            const double w = (right - left + 0.5) / W;
            const double h = (bottom - top + 0.5) / H;
            const double x = (left + 0.5) / W;
            // Flips the vertical axis: y is the box's lower edge measured from the bottom. With H
            // 100, top 10 and bottom 30, h is 0.205 and y is 1 - 0.105 - 0.205 = 0.69; going back,
            // (1 - 0.69 - 0.205) * 100 = 10.5 truncates to 10.
            const double y = 1.0 - (top + 0.5) / H - h;
            o.box = QRectF(x, y, w, h);
            observations.push_back(o);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // Frees the results and the picture but keeps the loaded languages, so the next perform need
    // not run Init again.
    api.Clear();
    return true;
}

} // namespace TextRecognitionPlatform
