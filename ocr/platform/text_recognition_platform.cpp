#include "ocr/platform/text_recognition_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace TextRecognitionPlatform {

namespace {

struct LanguagePair
{
    const char *code;
    const char *engine;
};

// System codes in the order the system lists them, with the engine's language data name.
const LanguagePair kLanguages[] = {
    {"en-US", "eng"},   {"fr-FR", "fra"},   {"it-IT", "ita"},   {"de-DE", "deu"},     {"es-ES", "spa"},
    {"pt-BR", "por"},   {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"ko-KR", "kor"}, {"ja-JP", "jpn"},
    {"ru-RU", "rus"},   {"uk-UA", "ukr"},   {"th-TH", "tha"},   {"vi-VT", "vie"},     {"ar-SA", "ara"},
};

// Short and regional forms that callers may pass.
const LanguagePair kAliases[] = {
    {"en", "eng"},      {"fr", "fra"},      {"it", "ita"},      {"de", "deu"},         {"es", "spa"},
    {"pt", "por"},      {"zh", "chi_sim"},  {"zh-CN", "chi_sim"}, {"zh-SG", "chi_sim"}, {"zh-TW", "chi_tra"},
    {"zh-HK", "chi_tra"}, {"zh-MO", "chi_tra"}, {"yue-Hans", "chi_sim"}, {"yue-Hant", "chi_tra"},
    {"ko", "kor"},      {"ja", "jpn"},      {"ru", "rus"},      {"uk", "ukr"},         {"th", "tha"},
    {"vi", "vie"},      {"vi-VN", "vie"},   {"ar", "ara"},      {"ars-SA", "ara"},
};

bool installed(const QString &engineName)
{
    const QString folder = languageDataFolder();
    return !folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + engineName + ".traineddata");
}

} // namespace

QString engineLanguageFor(const QString &code)
{
    for (const LanguagePair &p : kLanguages)
        if (code.compare(QLatin1String(p.code), Qt::CaseInsensitive) == 0)
            return QLatin1String(p.engine);
    for (const LanguagePair &p : kAliases)
        if (code.compare(QLatin1String(p.code), Qt::CaseInsensitive) == 0)
            return QLatin1String(p.engine);
    // A code that is already an installed engine language ("eng", "chi_sim") is taken as it is.
    static const QRegularExpression plain(QStringLiteral("^[a-z_]+$"));
    if (plain.match(code).hasMatch() && installed(code))
        return code;
    // "en-GB" and the like: try the language part alone.
    const int dash = code.indexOf(QLatin1Char('-'));
    if (dash > 0)
        return engineLanguageFor(code.left(dash));
    return QString();
}

QString languageDataFolder()
{
    QStringList candidates;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        candidates << prefix << prefix + QStringLiteral("/tessdata");
    }
    candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
               << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
               << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
    for (const QString &c : candidates) {
        QDir dir(c);
        if (dir.exists() && !dir.entryList({QStringLiteral("*.traineddata")}, QDir::Files).isEmpty())
            return dir.absolutePath();
    }
    return QString();
}

QStringList supportedLanguages(QString *error)
{
    QStringList codes;
    const QString folder = languageDataFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no Tesseract language data is installed");
        return codes;
    }
    for (const LanguagePair &p : kLanguages)
        if (installed(QLatin1String(p.engine)))
            codes << QLatin1String(p.code);
    return codes;
}

QString localeDisplayName(const QString &code)
{
    const QLocale target(code);
    if (code.isEmpty() || target.language() == QLocale::C || target.language() == QLocale::AnyLanguage)
        return code;
    // QLocale falls back to the C locale for codes it cannot parse; make sure the language part matched.
    const QString languagePart = code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (QLocale(languagePart).language() != target.language())
        return code;
    QString name;
    if (QLocale::system().language() == target.language())
        name = target.nativeLanguageName();
    if (name.isEmpty())
        name = QLocale::languageToString(target.language());
    if (name.isEmpty())
        return code;
    if (code.contains(QLatin1String("Hans")))
        name += QLatin1String(" (") + QLocale::scriptToString(QLocale::SimplifiedChineseScript) + QLatin1Char(')');
    else if (code.contains(QLatin1String("Hant")))
        name += QLatin1String(" (") + QLocale::scriptToString(QLocale::TraditionalChineseScript) + QLatin1Char(')');
    return name;
}

QString currentLanguageCode()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    return system.name().section(QLatin1Char('_'), 0, 0);
}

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
        if (!name.isEmpty() && installed(name) && !names.contains(name))
            names << name;
    }
    if (names.isEmpty())
        names << QStringLiteral("eng");
    wantedLanguages = names.join(QLatin1Char('+'));
}

bool Request::perform(const QImage &image, std::vector<Observation> &observations, QString *error)
{
    observations.clear();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        if (error)
            *error = QStringLiteral("empty picture");
        return false;
    }
    if (wantedLanguages.isEmpty())
        setLanguages({});
    if (!engine)
        engine = std::make_unique<Engine>();
    if (!engine->ready || engine->languages != wantedLanguages) {
        if (engine->ready)
            engine->api.End();
        engine->ready = false;
        const QByteArray folder = QFile::encodeName(languageDataFolder());
        const QByteArray languages = wantedLanguages.toLatin1();
        if (engine->api.Init(folder.isEmpty() ? nullptr : folder.constData(), languages.constData(),
                             tesseract::OEM_LSTM_ONLY) != 0) {
            if (error)
                *error = QStringLiteral("Tesseract could not load the languages ") + wantedLanguages;
            return false;
        }
        engine->api.SetPageSegMode(tesseract::PSM_AUTO);
        engine->ready = true;
        engine->languages = wantedLanguages;
    }

    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI &api = engine->api;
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
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
            Observation o;
            o.text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
            o.hasCandidate = !o.text.isEmpty();
            // Normalised with half a pixel of margin, so that converting back to pixels by
            // truncation gives the engine's own pixel box.
            const double w = (right - left + 0.5) / W;
            const double h = (bottom - top + 0.5) / H;
            const double x = (left + 0.5) / W;
            const double y = 1.0 - (top + 0.5) / H - h;
            o.box = QRectF(x, y, w, h);
            observations.push_back(o);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return true;
}

} // namespace TextRecognitionPlatform
