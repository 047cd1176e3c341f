#pragma once
// Process-wide constants: the names of the settings store, every settings key with its default,
// the client type of the account service, the accent colour and the maker's web addresses.
//
// Every settings access opens a QSettings with ORGANIZATION_NAME and APPLICATION_NAME (native
// format, user scope: $XDG_CONFIG_HOME/kelvo/lqxocr.conf). A key that was never written reads as
// its default (defaultValue / settingValue).
//
// The addresses of the maker's services are settings themselves; their shipped values lie under
// the reserved ".invalid" domain, so an installation that was not configured fails at once.

#include <QList>
#include <QString>
#include <QVariant>

#include <string>

namespace GlobalConstants {

// Slug of this product on the maker's web host (update query and product page).
inline const std::string UPDATE_SLUG = "voruzevez";

// Names under which the settings store is opened.
inline const QString ORGANIZATION_NAME = QStringLiteral("kelvo");
inline const QString APPLICATION_NAME = QStringLiteral("lqxocr");

// Model settings.
inline const QString WHISPER_MODEL_SAVE_PATH_KEY = QStringLiteral("WhisperSetting/model_save_path");
inline const QString WHISPER_MODEL_SELECTION_NAME_KEY = QStringLiteral("WhisperSetting/model_selection_name");
// An empty value means "auto".
inline const QString WHISPER_MODEL_SELECTION_LANGUAGE_KEY = QStringLiteral("WhisperSetting/model_selection_language");
inline const QString WHISPER_IS_MAX_LEN_KEY = QStringLiteral("WhisperSetting/is_max_len");
inline const QString WHISPER_MAX_LEN_NUM_KEY = QStringLiteral("WhisperSetting/max_len_num");
inline const QString WHISPER_IS_RUN_GPU_KEY = QStringLiteral("WhisperSetting/IsRunGPU");
inline const QString PPOCR_MODEL_SAVE_PATH_KEY = QStringLiteral("PPOCRSetting/model_save_path");
inline const QString PPOCR_MODEL_SELECTION_REC_NAME_KEY = QStringLiteral("PPOCRSetting/model_selection_rec_name");
inline const QString PPOCR_MODEL_SELECTION_DET_NAME_KEY = QStringLiteral("PPOCRSetting/model_selection_det_name");
inline const QString PPOCR_MODEL_SELECTION_CLS_NAME_KEY = QStringLiteral("PPOCRSetting/model_selection_cls_name");
inline const QString PPOCR_MODEL_SELECTION_LANGUAGE_KEY = QStringLiteral("PPOCRSetting/model_selection_language");
inline const QString PPOCR_IS_RUN_GPU_KEY = QStringLiteral("PPOCRSetting/model_selection_IsRunGPU");
inline const QString PPOCR_OPTIMIZE_REGION_W_KEY = QStringLiteral("PPOCRSetting/model_selection_Optimize_Region_w");
inline const QString PPOCR_OPTIMIZE_REGION_H_KEY = QStringLiteral("PPOCRSetting/model_selection_Optimize_Region_h");
inline const QString PPOCR_GPU_DEVICE_LOCATION_KEY = QStringLiteral("PPOCRSetting/gpu_Device_location");
// No default: start-up writes it when missing.
inline const QString PPOCR_MAX_THREAD_COUNT_KEY = QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount");
inline const QString PPOCR_FRAME_NUMBER_ORC_KEY = QStringLiteral("PPOCRSetting/PPselection_frameNumber_orc");
inline const QString PPOCR_MODEL_FOLDER_NAME_KEY = QStringLiteral("PPOCRSetting/modelFolder_name");
inline const QString PPOCR_IS_MERGE_RECT_KEY = QStringLiteral("PPOCRSetting/PPselection_isMergeRect");

// Written once by model loading to remember that the GPU choice was made automatically.
inline const QString PPOCR_IS_RUN_GPU_FIRST_TIME_KEY =
    QStringLiteral("PPOCRSetting/model_selection_IsRunGPU_mac_For_first_time");

// Client type that the account client sends as "client_type".
inline const QString CLIENT_TYPE = QStringLiteral("0102");
// Accent colour of the windows.
inline const QString ACCENT_COLOR = QStringLiteral("#24A5DE");

// General settings.
inline const QString GENERAL_IS_AUTO_SAVE_PROJECT_KEY = QStringLiteral("QSettings_KEY_GeneralSettin_IsAutoSaveProject");
// Interface language, "zh" or "en". The key begins with one blank.
inline const QString GENERAL_RJ_LANGUAGE_KEY = QStringLiteral(" QSettings_KEY_GeneralSettin_rj_language");
// Bookmarks of the model folders (here: the folder's absolute path as UTF-8).
inline const QString WHISPER_MODEL_SAVE_PATH_BOOKMARK_KEY = QStringLiteral("WhisperSetting/model_save_path_macoosBookmark");
inline const QString PPOCR_MODEL_SAVE_PATH_BOOKMARK_KEY = QStringLiteral("PPOCRSetting/model_save_path_macoosBookmark");

// Service and local interface settings.
// The maker's web host: scheme and host name, no trailing slash.
inline const QString WEB_HOST_KEY = QStringLiteral("web/host");
// Host asked for the newest published version: scheme and host name, no trailing slash.
inline const QString UPDATE_HOST_KEY = QStringLiteral("web/updateHost");
// Base address of the account service; ends in "/", the request paths are appended.
inline const QString ACCOUNT_API_BASE_KEY = QStringLiteral("account/apiBase");
// Scheme and host of the model-hosting site of the PaddleOCR models (the page appends its path).
inline const QString PPOCR_DOWNLOAD_BASE_KEY = QStringLiteral("download/ppocrBase");
// Download base of the whisper model repository; ends in "/resolve/main/".
inline const QString WHISPER_DOWNLOAD_BASE_KEY = QStringLiteral("download/whisperBase");
// Port of the local REST interface.
inline const QString REST_PORT_KEY = QStringLiteral("rest/port");
// Key that the command line must carry to start without a window; compared in full, case-sensitively.
inline const QString CLI_ACCESS_KEY_KEY = QStringLiteral("cli/accessKey");

// Cloud account, update check and the maker's web-tools site.
// Remembered e-mail address of the login dialog and whether it is remembered.
inline const QString ACCOUNT_USER_EMAIL_KEY = QStringLiteral("user_info/userEmail");
inline const QString ACCOUNT_IS_SAVE_EMAIL_KEY = QStringLiteral("user_info/isSaveEmail");
// Where older installs kept the account token; read once to move it into the token store, then emptied.
inline const QString ACCOUNT_LEGACY_TOKEN_KEY = QStringLiteral("user_info/authToken");
// Published version the user chose not to be told about again (a number such as 3.0).
inline const QString UPDATE_SKIP_VERSION_KEY = QStringLiteral("info/skipVersion");
// The maker's web-tools site (password reset page): scheme and host name, no trailing slash.
inline const QString WEB_TOOLS_HOST_KEY = QStringLiteral("web/toolsHost");

// Application shell: addresses the main window opens.
// The maker's online-extraction web page (on the maker's web-tools host); a full address.
inline const QString ONLINE_EXTRACTION_PAGE_KEY = QStringLiteral("web/onlineExtractionPage");

// One settings key and the value it reads as while it was never written (invalid: no default).
struct SettingKey
{
    QString key;
    QVariant defaultValue;
};

// Every key above, in the order of their definition, with its default.
const QList<SettingKey> &settingKeys();

// The default of a key; an invalid QVariant for keys without one and for unknown keys.
QVariant defaultValue(const QString &key);

// Reads a key from the settings store, falling back to its default.
QVariant settingValue(const QString &key);

// Addresses on the maker's web host, built from the WEB_HOST_KEY setting.
std::string webHost();
std::string productPageAddress(); // host + "/voruzevez"
std::string appsPageAddress(); // host + "/apps"
std::string contactPageAddress(); // host + "/contact"
std::string languageHelpAddress(); // host + "/voruzevez#languagehelp"

// Whether an address still points at a shipped placeholder (the reserved ".invalid" domain),
// i.e. the service was never configured.
bool isPlaceholderAddress(const QString &address);

} // namespace GlobalConstants
