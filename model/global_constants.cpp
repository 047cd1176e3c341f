/*
 * Holds the table of settings keys with their defaults and reads settings through it. A read asks
 * the settings store first and falls back to the table, which is turned into a hash once for
 * lookup by key. The page addresses are put together from the stored web host at each call, so a
 * changed setting shows in the next address. A separate check tells whether an address was ever
 * configured.
 */
#include "model/global_constants.h"

#include <QHash>
#include <QSettings>
#include <QUrl>

namespace GlobalConstants {

namespace {

const QString kPlaceholderHost = QStringLiteral("https://lqxocr.invalid");

QList<SettingKey> buildKeyTable()
{
    // An invalid QVariant marks a key without default, which differs from keys whose default is an
    // empty string.
    const QVariant none;
    return {
        {WHISPER_MODEL_SAVE_PATH_KEY, none},
        {WHISPER_MODEL_SELECTION_NAME_KEY, none},
        {WHISPER_MODEL_SELECTION_LANGUAGE_KEY, none},
        {WHISPER_IS_MAX_LEN_KEY, false},
        {WHISPER_MAX_LEN_NUM_KEY, 10},
        {WHISPER_IS_RUN_GPU_KEY, true},
        {PPOCR_MODEL_SAVE_PATH_KEY, none},
        {PPOCR_MODEL_SELECTION_REC_NAME_KEY, none},
        {PPOCR_MODEL_SELECTION_DET_NAME_KEY, none},
        {PPOCR_MODEL_SELECTION_CLS_NAME_KEY, none},
        {PPOCR_MODEL_SELECTION_LANGUAGE_KEY, none},
        {PPOCR_IS_RUN_GPU_KEY, false},
        {PPOCR_OPTIMIZE_REGION_W_KEY, 60},
        {PPOCR_OPTIMIZE_REGION_H_KEY, 20},
        {PPOCR_GPU_DEVICE_LOCATION_KEY, 0},
        {PPOCR_MAX_THREAD_COUNT_KEY, none},
        {PPOCR_FRAME_NUMBER_ORC_KEY, 4},
        {PPOCR_MODEL_FOLDER_NAME_KEY, none},
        {PPOCR_IS_MERGE_RECT_KEY, false},
        {PPOCR_IS_RUN_GPU_FIRST_TIME_KEY, none},
        {GENERAL_IS_AUTO_SAVE_PROJECT_KEY, true},
        {GENERAL_RJ_LANGUAGE_KEY, QStringLiteral("zh")},
        {WHISPER_MODEL_SAVE_PATH_BOOKMARK_KEY, none},
        {PPOCR_MODEL_SAVE_PATH_BOOKMARK_KEY, none},
        {WEB_HOST_KEY, kPlaceholderHost},
        {UPDATE_HOST_KEY, kPlaceholderHost},
        {ACCOUNT_API_BASE_KEY, QStringLiteral("https://api.lqxocr.invalid/")},
        {PPOCR_DOWNLOAD_BASE_KEY, QStringLiteral("https://models.lqxocr.invalid")},
        {WHISPER_DOWNLOAD_BASE_KEY, QStringLiteral("https://models.lqxocr.invalid/whisper.cpp/resolve/main/")},
        {REST_PORT_KEY, 8099},
        {CLI_ACCESS_KEY_KEY, QStringLiteral("mpqrz39684028")},
        {ACCOUNT_USER_EMAIL_KEY, QString()},
        {ACCOUNT_IS_SAVE_EMAIL_KEY, false},
        {ACCOUNT_LEGACY_TOKEN_KEY, QString()},
        {UPDATE_SKIP_VERSION_KEY, 0.0},
        {WEB_TOOLS_HOST_KEY, QStringLiteral("https://tools.lqxocr.invalid")},
        {ONLINE_EXTRACTION_PAGE_KEY, QStringLiteral("https://tools.lqxocr.invalid/lqxocr")},
    };
}

// The path must begin with "/", because webHost() has removed any slash at the end of the host.
std::string onWebHost(const char *pathAndFragment)
{
    return webHost() + pathAndFragment;
}

} // namespace

const QList<SettingKey> &settingKeys()
{
    static const QList<SettingKey> table = buildKeyTable();
    return table;
}

QVariant defaultValue(const QString &key)
{
    // Filled on the first call from settingKeys(); a key listed twice would keep its later
    // default.
    static const QHash<QString, QVariant> defaults = [] {
        QHash<QString, QVariant> byKey;
        for (const SettingKey &entry : settingKeys())
            byKey.insert(entry.key, entry.defaultValue);
        return byKey;
    }();
    return defaults.value(key);
}

QVariant settingValue(const QString &key)
{
    QSettings settings(ORGANIZATION_NAME, APPLICATION_NAME);
    // The default counts only while the key is absent: a stored empty value is returned as it is.
    return settings.value(key, defaultValue(key));
}

std::string webHost()
{
    // Blanks and all trailing slashes go, so "host//" becomes "host" and joined paths get a single
    // slash. An empty setting gives an empty host.
    QString host = settingValue(WEB_HOST_KEY).toString().trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host.toStdString();
}

std::string productPageAddress()
{
    return onWebHost("/voruzevez");
}

std::string appsPageAddress()
{
    return onWebHost("/apps");
}

std::string contactPageAddress()
{
    return onWebHost("/contact");
}

std::string languageHelpAddress()
{
    return onWebHost("/voruzevez#languagehelp");
}

bool isPlaceholderAddress(const QString &address)
{
    // An address that does not parse, or has no scheme, such as "example.com", yields an empty
    // host and so counts as a placeholder too.
    const QString host = QUrl(address.trimmed(), QUrl::StrictMode).host().toLower();
    // The leading dot limits the match to whole labels: "models.lqxocr.invalid" matches,
    // "notinvalid" does not.
    return host.isEmpty() || host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

} // namespace GlobalConstants
