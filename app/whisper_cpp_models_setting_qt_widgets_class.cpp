/*
 * Lets the user choose a Whisper model file, test it, reset the shared context and download more
 * files, while presetting the language and line limit in the settings. Refreshing rebuilds the
 * list from built-in models and the storage folder, then passes the selected row through the same
 * handler a user's choice takes. Testing and resetting share one background task that loads the
 * file into a private context. A reset also frees the shared context, so it acquires the
 * recognition lock before the task starts, and the task gives it back. Results return to the
 * window through a future watcher.
 */
#include "app/whisper_cpp_models_setting_qt_widgets_class.h"

#include "account/web_pages.h"
#include "app/download_list_obj.h"
#include "app/model_storage.h"
#include "model/global_constants.h"
#include "model/prompts.h"
#include "ocr/identification_engine.h"
#include "job/recognition_lock.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "speech/whisper_model_file.h"

#include <whisper.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QtConcurrent>

#include <cstdio>

using namespace GlobalConstants;

namespace {

// The model files offered for download: name, size text.
const QList<QPair<QString, QString>> kDownloads{
    {QStringLiteral("ggml-tiny.bin"), QStringLiteral("(77.7MB)")},
    {QStringLiteral("ggml-tiny.en.bin"), QStringLiteral("English(77.7MB)")},
    {QStringLiteral("ggml-base.bin"), QStringLiteral("(148MB)")},
    {QStringLiteral("ggml-base.en.bin"), QStringLiteral("English(148MB)")},
    {QStringLiteral("ggml-small.bin"), QStringLiteral("(488MB)")},
    {QStringLiteral("ggml-small.en.bin"), QStringLiteral("English(488MB)")},
    {QStringLiteral("ggml-medium.bin"), QStringLiteral("(1.53GB)")},
    {QStringLiteral("ggml-medium.en.bin"), QStringLiteral("English(1.53GB)")},
    {QStringLiteral("ggml-large-v1.bin"), QStringLiteral("(3.09GB)")},
    {QStringLiteral("ggml-large.bin"), QStringLiteral("(3.09GB)")},
};

} // namespace

// Returns -1 when the folder is missing or has no entries, otherwise 0. A folder holding just
// subfolders also gives 0, though nothing is appended, so 0 does not promise a file.
int listFiles(const QString &folder, QStringList &out)
{
    QDir dir(folder);
    if (!dir.exists())
        return -1;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    if (entries.isEmpty())
        return -1;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            continue;
        qDebug().noquote() << entry.absoluteFilePath() << ":" << entry.fileName();
        out << entry.absoluteFilePath();
    }
    return 0;
}

WhisperCPPModelsSettingQtWidgetsClass::WhisperCPPModelsSettingQtWidgetsClass(QWidget *parent)
    : QWidget(parent), settings(ORGANIZATION_NAME, APPLICATION_NAME)
{
    ui.setupUi(this);
    ui.tabWidget->setCurrentWidget(ui.tab_2);
    // The three controls disabled here still receive their stored values further down, so they
    // show the settings although the user cannot change them.
    ui.w_isRunGPU_checkBox->setEnabled(false);
    ui.openTerminalpushButton->setEnabled(false);
    ui.maxLen_checkBox->setEnabled(false);

    modelSavePath = ModelStorage::storageFolder(settings, WHISPER_MODEL_SAVE_PATH_KEY,
                                                WHISPER_MODEL_SAVE_PATH_BOOKMARK_KEY, QStringLiteral("whisperModels"));
    ui.model_save_path_label->setText(modelSavePath);
    connect(ui.model_save_path_pushButton, &QPushButton::clicked, this,
            &WhisperCPPModelsSettingQtWidgetsClass::chooseModelSavePath);
    connect(ui.show_model_path_pushButton, &QPushButton::clicked, this, [this] { ModelStorage::openFolder(modelSavePath); });

    // The handler flag is still false during this first call, so the list is filled without
    // writing. The lines below decide whether the setting needs correcting.
    refreshModelList();
    // The model shown is the model used: a stored file that is no longer listed gives way to the
    // one shown, without waiting for "刷新".
    const QString shown = ui.model_selection_comboBox->currentData().toString();
    // If "/m/old.bin" is stored but gone, the list falls back to row 0, and that row's path
    // replaces the stored one. When the list already shows the model in use, nothing is written.
    if (shown != WhisperModelFile::modelInUse(settings))
        settings.setValue(WHISPER_MODEL_SELECTION_NAME_KEY, shown);
    // refreshModelList left the raw stored text here, which may be empty or name an unlisted file.
    // A check must work on the file the user sees.
    modelPath = shown;
    connect(ui.model_up_pushButton, &QPushButton::clicked, this, &WhisperCPPModelsSettingQtWidgetsClass::refreshModelList);
    connect(ui.model_selection_comboBox, &QComboBox::currentTextChanged, this,
            &WhisperCPPModelsSettingQtWidgetsClass::onModelChanged);
    // From here on refreshModelList calls the handler itself, so this must stay after the
    // constructor's own refresh and correction.
    m_modelHandlerConnected = true;
    connect(ui.model_load_pushButton, &QPushButton::clicked, this, &WhisperCPPModelsSettingQtWidgetsClass::resetModel);
    connect(ui.verify_pushButton, &QPushButton::clicked, this, &WhisperCPPModelsSettingQtWidgetsClass::verifyModel);

    {
        // The engine object is needed only to supply the language list, and the block ends its
        // life once the combo box is filled.
        MyIdentification_engine engines;
        engines.setCurrentEngine(EngineId::Whisper);
        language = settings.value(WHISPER_MODEL_SELECTION_LANGUAGE_KEY).toString();
        ui.language_comboBox->clear();
        int current = 0;
        const QList<MyEngineLanguage> languages = engines.languageList();
        for (int i = 0; i < languages.size(); ++i) {
            ui.language_comboBox->addItem(languages[i].displayName, languages[i].code);
            // If the stored code is third in the list, i = 2 sets current to 2, and later rows
            // with the same code are ignored. Without a match current stays 0.
            if (languages[i].code == language && current == 0)
                current = i;
        }
        // Selected before the handler is connected, so showing row 0 for an unknown code does not
        // overwrite the stored language.
        ui.language_comboBox->setCurrentIndex(current);
        connect(ui.language_comboBox, &QComboBox::currentTextChanged, this,
                &WhisperCPPModelsSettingQtWidgetsClass::onLanguageChanged);
    }

    // These two connect before they show the stored value: a first start stores the limit 10.
    connect(ui.maxLen_checkBox, &QCheckBox::stateChanged, this,
            [this] { settings.setValue(WHISPER_IS_MAX_LEN_KEY, ui.maxLen_checkBox->isChecked()); });
    // The signal fires only on a change, so a stored value equal to the one the form starts with
    // writes nothing.
    ui.maxLen_checkBox->setChecked(settingValue(WHISPER_IS_MAX_LEN_KEY).toBool());
    connect(ui.maxLen_spinBox, &QSpinBox::valueChanged, this,
            [this](int value) { settings.setValue(WHISPER_MAX_LEN_NUM_KEY, value); });
    ui.maxLen_spinBox->setValue(settingValue(WHISPER_MAX_LEN_NUM_KEY).toInt());

    // The base setting is used unchanged, so it must already contain everything that precedes the
    // file name.
    downloads = ModelStorage::makeDownloads(this, kDownloads, settingValue(WHISPER_DOWNLOAD_BASE_KEY).toString(),
                                            modelSavePath);
    ModelStorage::showDownloads(ui.DownloadlistWidget, downloads);

    connect(ui.to_web_d_pushButton, &QPushButton::clicked, this, [] { openModelDownloadHelpPage(); });

    // Shown before the handler is connected, so that displaying the value does not write it back.
    ui.w_isRunGPU_checkBox->setChecked(settingValue(WHISPER_IS_RUN_GPU_KEY).toBool());
    connect(ui.w_isRunGPU_checkBox, &QCheckBox::stateChanged, this,
            [this] { settings.setValue(WHISPER_IS_RUN_GPU_KEY, ui.w_isRunGPU_checkBox->isChecked()); });

    // The language stays free: it presets new audio jobs and has nothing to do with a run's model.
    m_controlsLock = new ModelControlsLock({ui.model_selection_comboBox, ui.model_load_pushButton,
                                            ui.model_up_pushButton, ui.verify_pushButton,
                                            ui.model_save_path_pushButton},
                                           ui.model_lock_label, this);
}

WhisperCPPModelsSettingQtWidgetsClass::~WhisperCPPModelsSettingQtWidgetsClass()
{
    // The pool task works on copies and calls a static method, so it does not touch the page.
    // Waiting here merely delays destruction until the model file has been tried.
    m_check.waitForFinished();
}

void WhisperCPPModelsSettingQtWidgetsClass::refreshModelList()
{
    // Must be read before the list is cleared. Once the handler is connected, clearing and
    // refilling changes the current text, and the handler then overwrites both modelPath and the
    // setting with passing values.
    const QString stored = settings.value(WHISPER_MODEL_SELECTION_NAME_KEY).toString();
    modelPath = stored;
    // The built-in models first (multilingual base, then tiny.en), then the storage folder's files.
    const QStringList builtIn = WhisperModelFile::builtInModels();
    QStringList files;
    // A missing or empty folder leaves the list of files empty, so its return value is not needed.
    listFiles(modelSavePath, files);

    QComboBox *list = ui.model_selection_comboBox;
    list->clear();
    for (const QString &path : builtIn)
        list->addItem(tr("系统自带-") + QFileInfo(path).fileName(), path);
    for (const QString &path : std::as_const(files))
        list->addItem(QFileInfo(path).fileName(), path);
    // No choice means the default model, which a job uses in that case too.
    const int found = list->findData(stored.isEmpty() ? WhisperModelFile::defaultModel() : stored);
    // findData gives -1 for a path that is not listed, and row 0, the first built-in model, is
    // taken instead. A stored path that is still listed keeps its row, whatever its new position.
    list->setCurrentIndex(found >= 0 ? found : 0);
    // The handler writes the choice; the list may already show the chosen entry from before.
    if (m_modelHandlerConnected)
        onModelChanged();
}

void WhisperCPPModelsSettingQtWidgetsClass::onModelChanged()
{
    // The path comes from the row's data, since the visible text is only a file name with a prefix
    // for built-in models.
    modelPath = ui.model_selection_comboBox->currentData().toString();
    settings.setValue(WHISPER_MODEL_SELECTION_NAME_KEY, modelPath);
}

void WhisperCPPModelsSettingQtWidgetsClass::onLanguageChanged()
{
    language = ui.language_comboBox->currentData().toString();
    settings.setValue(WHISPER_MODEL_SELECTION_LANGUAGE_KEY, language);
}

void WhisperCPPModelsSettingQtWidgetsClass::chooseModelSavePath()
{
    ModelStorage::changeFolder(tr("选择保存目录"), settings, WHISPER_MODEL_SAVE_PATH_KEY,
                               WHISPER_MODEL_SAVE_PATH_BOOKMARK_KEY, modelSavePath, ui.model_save_path_label, downloads,
                               [this](const QString &path) {
                                   // Set before the refresh, which reads the folder from this
                                   // member. A choice that pointed into the old folder is usually
                                   // not listed any more, so the refresh stores row 0. A built-in
                                   // choice survives the move.
                                   modelSavePath = path;
                                   refreshModelList();
                               });
}

// Tries the file by really loading it, which takes the time and memory of a full model. An empty
// path counts as a failure and never reaches the library.
bool WhisperCPPModelsSettingQtWidgetsClass::modelLoads(const QString &path)
{
    // The UTF-8 buffer is a temporary that lives until the end of this full expression, long
    // enough for the call but not for keeping the pointer.
    whisper_context *context = path.isEmpty()
        ? nullptr
        : whisper_init_from_file_with_params(path.toUtf8().constData(), whisper_context_default_params());
    if (!context) {
        std::fputs("error: failed to initialize whisper context\n", stderr);
        return false;
    }
    // Frees the private context just created, so the one shared by recognition runs is not
    // affected by a test.
    whisper_free(context);
    return true;
}

bool WhisperCPPModelsSettingQtWidgetsClass::isCheckingModel() const
{
    return m_controlsLock->isLoading();
}

// True means that a check was started, not that the model loads. The outcome arrives later through
// modelCheckFinished.
bool WhisperCPPModelsSettingQtWidgetsClass::verifyModel()
{
    // The check loads a context of its own and needs no lock.
    if (isCheckingModel())
        return false;
    // With false the task neither frees the shared context nor touches the lock, which was not
    // acquired here.
    startCheck(false);
    return true;
}

bool WhisperCPPModelsSettingQtWidgetsClass::resetModel()
{
    // Comes before the lock, because a reset already under way holds it and would make this call
    // report a busy engine.
    if (isCheckingModel())
        return false;
    // The lock first: "the file loads" is said only when the release can follow.
    if (!RecognitionLock::tryAcquire()) {
        ModelStorage::tellEngineBusy();
        return false;
    }
    // Ownership of the lock passes to the task with this call, so the method must not release it
    // afterwards.
    startCheck(true);
    return true;
}

// When release is true the caller must already hold the recognition lock, since the task gives it
// back without acquiring it.
void WhisperCPPModelsSettingQtWidgetsClass::startCheck(bool release)
{
    // A copy, so the tested file and the one named in the result box stay the same even if the
    // selection changes meanwhile.
    const QString path = modelPath;
    m_controlsLock->setLoading(true);
    // The pool thread does everything with the lock itself: the release follows the check at once,
    // and the lock goes back whatever becomes of the page.
    m_check = QtConcurrent::run([path, release] {
        const bool loaded = modelLoads(path);
        // The shared context is freed only if the file loaded, but the lock is returned either
        // way. Freeing comes first, so that no run can take the lock and use a context about to
        // disappear.
        if (release) {
            if (loaded)
                Whisper_bin_GPU_strategy::free_whisper_context();
            RecognitionLock::release();
        }
        return loaded;
    });
    auto *watcher = new QFutureWatcher<bool>(this);
    // The handler is connected before the future is set, so a quick result is not lost. The page
    // is the receiver, so the handler runs on its thread and may open boxes.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, path, release] {
        watcher->deleteLater();
        const bool loaded = watcher->result();
        // Cleared before the boxes, so the model controls are usable again unless a recognition
        // run holds the lock by then.
        m_controlsLock->setLoading(false);
        // The last argument says whether the shared context was really freed: a plain check gives
        // false, a reset gives true only for a file that loaded.
        showCheckResult(path, loaded, release && loaded);
        emit modelCheckFinished(loaded);
    });
    watcher->setFuture(m_check);
}

// A plain check or a failed load shows one box. A successful reset shows two, first that the file
// loads and then that the shared context was reset.
void WhisperCPPModelsSettingQtWidgetsClass::showCheckResult(const QString &path, bool loaded, bool released)
{
    PromptRequest request;
    request.parent = this;
    if (loaded) {
        request.kind = PromptRequest::Plain;
        request.text = tr("可加载模型") + QLatin1Char('\n') + path;
    } else {
        request.kind = PromptRequest::Warning;
        request.title = tr("不可加载模型");
        request.text = tr("不可加载模型") + QLatin1Char('\n') + path;
        request.acceptButton = QMessageBox::Yes;
    }
    Prompts::ask(request);
    if (!released)
        return; // a file that does not load leaves the shared context loaded
    PromptRequest notice;
    notice.kind = PromptRequest::Plain;
    notice.parent = this;
    notice.text = tr("完成") + QStringLiteral("!\n") + tr("已经重置Whisper模型加载\n");
    Prompts::ask(notice);
}
