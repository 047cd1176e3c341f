/*
 * Links system language codes to Tesseract data names through one fixed table and gets readable
 * names from ICU. The list of supported languages is that table filtered by the files in
 * tessdataDir, which is worked out afresh on each call, so a changed environment or newly
 * installed data shows at the next call.
 */
#include "ocr/platform/system_ocr_languages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <unicode/uloc.h>

#include <utility>
#include <vector>

namespace SystemOcrLanguages {

namespace {

// System codes of the accurate text recognition and the trained data that backs each.
const std::vector<std::pair<const char *, const char *>> &codeTable()
{
    // The order here is the order supportedLanguages returns. Codes may share data: with chi_sim
    // installed, both zh-Hans and yue-Hans are listed.
    static const std::vector<std::pair<const char *, const char *>> table{
        {"en-US", "eng"}, {"fr-FR", "fra"}, {"it-IT", "ita"},     {"de-DE", "deu"},     {"es-ES", "spa"},
        {"pt-BR", "por"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"yue-Hans", "chi_sim"},
        {"yue-Hant", "chi_tra"}, {"ko-KR", "kor"}, {"ja-JP", "jpn"}, {"ru-RU", "rus"}, {"uk-UA", "ukr"},
        {"th-TH", "tha"}, {"vi-VT", "vie"}, {"ar-SA", "ara"},
    };
    return table;
}

} // namespace

QString tessdataDir()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        const QDir dir(prefix);
        if (dir.exists(QStringLiteral("tessdata")))
            return QDir::cleanPath(dir.filePath(QStringLiteral("tessdata")));
        // Without a tessdata sub-folder the prefix itself counts as the data folder, even if it
        // does not exist.
        return QDir::cleanPath(prefix);
    }
    for (const char *candidate : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                                  "/usr/share/tessdata"}) {
        if (QFileInfo(QString::fromLatin1(candidate)).isDir())
            return QString::fromLatin1(candidate);
    }
    // Reached when no candidate is a folder; callers still get a path to name in messages, and
    // supportedLanguages finds nothing in it.
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

QString tesseractLanguage(const QString &code)
{
    for (const auto &[system, tesseract] : codeTable()) {
        // The match is exact and case-sensitive: "en-us" finds nothing.
        if (code == QLatin1String(system))
            return QString::fromLatin1(tesseract);
    }
    return {};
}

QStringList supportedLanguages()
{
    const QDir dir(tessdataDir());
    QStringList codes;
    for (const auto &[system, tesseract] : codeTable()) {
        if (dir.exists(QString::fromLatin1(tesseract) + QStringLiteral(".traineddata")))
            codes << QString::fromLatin1(system);
    }
    return codes;
}

QString localeDisplayName(const QString &code)
{
    return displayNameIn(code, currentLanguageCode());
}

QString displayNameIn(const QString &code, const QString &displayLanguage)
{
    if (code.isEmpty())
        return code;
    // ICU locale names use underscores, so zh-Hans is asked for as zh_Hans.
    const QByteArray locale = code.toUtf8().replace('-', '_');
    const QByteArray display = displayLanguage.toUtf8();
    // A name longer than 256 units makes ICU report a failure, and the code is returned instead.
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(locale.constData(), display.constData(), name, 256, &status);
    // Without data for the language ICU echoes the code back, lower-cased where it was not.
    if (U_FAILURE(status) || length <= 0 || status == U_USING_DEFAULT_WARNING)
        return code;
    const QString result = QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length);
    // An answer that only repeats the code in underscore form, ignoring case, counts as no name;
    // the caller then gets its own spelling back.
    if (result.compare(QString(code).replace(QLatin1Char('-'), QLatin1Char('_')), Qt::CaseInsensitive) == 0)
        return code;
    return result;
}

QString currentLanguageCode()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    return QLocale::languageToCode(system.language(), QLocale::ISO639Part1);
}

} // namespace SystemOcrLanguages
