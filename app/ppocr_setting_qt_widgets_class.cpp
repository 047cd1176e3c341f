/*
 * Lets the user pick, check and download OCR models, and keeps the stored choice, the list on
 * screen and the shared model pair in step. A choice goes from the combo box through the
 * recognition lock into the settings, and then the shared pair is released so that a later
 * recognition loads afresh. When the lock is taken, the control goes back to its stored value and
 * a busy message appears. The check holds the lock across threads: the window acquires it, and a
 * pool thread loads the models and gives it back. Its result returns to the window through a
 * future watcher.
 */
#include "app/ppocr_setting_qt_widgets_class.h"

#include "account/web_pages.h"
#include "app/download_list_obj.h"
#include "app/model_storage.h"
#include "model/global_constants.h"
#include "model/prompts.h"
#include "ocr/coreml_runner.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/recognition_lock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QtConcurrent>

using namespace GlobalConstants;

// Both markers are stored under the same key as real folders. They are not absolute paths, so they
// cannot equal the paths that listSubfolders delivers.
const QString PPOCRSettingQtWidgetsClass::systemModel = QStringLiteral("isSystemModel isSystemModel");
const QString PPOCRSettingQtWidgetsClass::systemModel2 = QStringLiteral("isSystemModel isSystemModel2");

namespace {

// The model files offered for download: name, size text.
const QList<QPair<QString, QString>> kDownloads{
    {QStringLiteral("ch_ppocr_server_v2.0_rec_infer.onnx"), QStringLiteral("(112MB)")},
    {QStringLiteral("ch_ppocr_server_v2.0_det_infer.onnx"), QStringLiteral("(48.9MB)")},
};

// Shows a check box's value without running its handlers.
void setCheckedQuietly(QCheckBox *box, bool checked)
{
    // The previous blocking state is put back, not simply cleared, so a caller that had already
    // blocked the box keeps it blocked.
    const bool blocked = box->blockSignals(true);
    box->setChecked(checked);
    box->blockSignals(blocked);
}

} // namespace

int listSubfolders(const QString &folder, QStringList &out)
{
    QDir dir(folder);
    // A missing folder gives -1, while an existing folder without subfolders gives 0. In both
    // cases nothing is appended, and entries already in the list stay.
    if (!dir.exists())
        return -1;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        qDebug().noquote() << entry.absoluteFilePath() << ":" << entry.fileName();
        out << entry.absoluteFilePath();
    }
    return 0;
}

PPOCRSettingQtWidgetsClass::PPOCRSettingQtWidgetsClass(QWidget *parent)
    : QWidget(parent), settings(ORGANIZATION_NAME, APPLICATION_NAME)
{
    ui.setupUi(this);
    ui.tabWidget->setCurrentWidget(ui.tab_2);
    ui.optimize_Region_h_spinBox->hide();

    for (QWidget *w : std::initializer_list<QWidget *>{ui.gpu_Device_location_spinBox, ui.maxThreadCount_spinBox,
                                                       ui.label_11, ui.label_2, ui.gpuhelp_toolButton})
        w->setEnabled(false);

    // This must come before the folder list and the downloads are built, since both start from
    // this path.
    modelSavePath = ModelStorage::storageFolder(settings, PPOCR_MODEL_SAVE_PATH_KEY, PPOCR_MODEL_SAVE_PATH_BOOKMARK_KEY,
                                                QStringLiteral("PPOCRModels"));
    ui.model_save_path_label->setText(modelSavePath);
    connect(ui.model_save_path_pushButton, &QPushButton::clicked, this, &PPOCRSettingQtWidgetsClass::chooseModelSavePath);
    connect(ui.show_model_path_pushButton, &QPushButton::clicked, this, [this] { ModelStorage::openFolder(modelSavePath); });

    refreshModelFolders();
    connect(ui.model_allModel_selection_comboBox, &QComboBox::currentTextChanged, this,
            &PPOCRSettingQtWidgetsClass::onModelFolderChanged);
    connect(ui.model_up_pushButton, &QPushButton::clicked, this, &PPOCRSettingQtWidgetsClass::refreshModelFolders);
    connect(ui.verify_pushButton, &QPushButton::clicked, this, &PPOCRSettingQtWidgetsClass::verifyModelFolder);

    // Each control shows its stored value first and writes changes afterwards: building writes nothing.
    auto bindSpin = [this](QSpinBox *box, const QString &key) {
        // A spin box clamps to its range, so a stored value outside it is shown clamped, while the
        // setting keeps its old value until the user changes the box.
        box->setValue(settingValue(key).toInt());
        // The key is captured by value because the handler outlives both this helper and the
        // reference passed to it.
        connect(box, &QSpinBox::valueChanged, this, [this, key](int value) { settings.setValue(key, value); });
    };
    setCheckedQuietly(ui.isRunGPU_checkBox, settings.value(PPOCR_IS_RUN_GPU_KEY, false).toBool());
    connect(ui.isRunGPU_checkBox, &QCheckBox::stateChanged, this, &PPOCRSettingQtWidgetsClass::onGpuToggled);
    bindSpin(ui.gpu_Device_location_spinBox, PPOCR_GPU_DEVICE_LOCATION_KEY);
    // Does not use the helper because a missing key must show 10 here.
    ui.maxThreadCount_spinBox->setValue(settings.value(PPOCR_MAX_THREAD_COUNT_KEY, 10).toInt());
    connect(ui.maxThreadCount_spinBox, &QSpinBox::valueChanged, this,
            [this](int value) { settings.setValue(PPOCR_MAX_THREAD_COUNT_KEY, value); });
    bindSpin(ui.frameNumber_orc_spinBox, PPOCR_FRAME_NUMBER_ORC_KEY);
    ui.isMergeRect_checkBox->setChecked(settingValue(PPOCR_IS_MERGE_RECT_KEY).toBool());
    connect(ui.isMergeRect_checkBox, &QCheckBox::stateChanged, this,
            [this] { settings.setValue(PPOCR_IS_MERGE_RECT_KEY, ui.isMergeRect_checkBox->isChecked()); });
    bindSpin(ui.optimize_Region_w_spinBox, PPOCR_OPTIMIZE_REGION_W_KEY);
    bindSpin(ui.optimize_Region_h_spinBox, PPOCR_OPTIMIZE_REGION_H_KEY);

    // The setting holds only the front part of the address. The fixed part added here ends in a
    // slash, as makeDownloads needs.
    downloads = ModelStorage::makeDownloads(
        this, kDownloads, settingValue(PPOCR_DOWNLOAD_BASE_KEY).toString() + QStringLiteral("/kelvo/LQXOCR/resolve/main/"),
        modelSavePath);
    ModelStorage::showDownloads(ui.DownloadlistWidget, downloads);

    connect(ui.to_web_d_pushButton, &QPushButton::clicked, this, [] { openPPOCRModelDownloadHelpPage(); });

    // The frame interval and the detector options stay free: they do not change the model a run holds.
    m_controlsLock = new ModelControlsLock({ui.model_allModel_selection_comboBox, ui.model_up_pushButton,
                                            ui.verify_pushButton, ui.model_save_path_pushButton,
                                            ui.isRunGPU_checkBox},
                                           ui.model_lock_label, this);
}

PPOCRSettingQtWidgetsClass::~PPOCRSettingQtWidgetsClass()
{
    // Returns at once when no check was ever started, because a default-constructed future counts
    // as finished. The watcher is a child of the page, so no result box appears after the page is
    // gone.
    m_check.waitForFinished();
}

void PPOCRSettingQtWidgetsClass::refreshModelFolders()
{
    // Read again from the settings, so the list follows the stored value even if it was changed
    // elsewhere.
    folderName = settings.value(PPOCR_MODEL_FOLDER_NAME_KEY).toString();
    qDebug().noquote() << "选择：" << folderName;
    QStringList folders;
    // The return value can be ignored: for a missing folder the list stays empty and just the
    // built-in rows are offered.
    listSubfolders(modelSavePath, folders);

    QComboBox *list = ui.model_allModel_selection_comboBox;
    // Clearing and filling the combo box changes its current text. Without the blocker, each such
    // change would run onModelFolderChanged and could store a choice the user never made.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(tr("系统自带-简体中文-轻量模型"), systemModel);
    list->addItem(tr("系统自带-简体繁体英文日文-轻量模型"), systemModel2);
    // Rows 0 and 1 are the built-in models and row 2 is the separator, so folders start at row 3.
    list->insertSeparator(2);
    // The row shows the short name but carries the full path as data, and it is the data that is
    // compared and stored.
    for (const QString &path : std::as_const(folders))
        list->addItem(QFileInfo(path).fileName(), path);

    showStoredChoice();
}

void PPOCRSettingQtWidgetsClass::showStoredChoice()
{
    QComboBox *list = ui.model_allModel_selection_comboBox;
    const QSignalBlocker quiet(list);
    // An empty choice is the first built-in model (the separator has no data).
    const QString shown = folderName.isEmpty() ? systemModel : folderName;
    int found = -1;
    // With folders "/m/a" and "/m/b" and "/m/b" stored, the match is at row 4, after two models,
    // the separator and "/m/a".
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i).toString() == shown) {
            found = i;
            qDebug().noquote() << "匹配成功！设置 ComboBox 选中项为索引: " << i << " (显示文本: '" << list->itemText(i)
                               << "')";
            break;
        }
    }
    if (found < 0) {
        // A stored folder outside the list is still the one the next run loads: it is shown, and
        // marked when it is gone (the run then names the missing files).
        const QString name = QFileInfo(shown).fileName().isEmpty() ? shown : QFileInfo(shown).fileName();
        // A path ending in a slash has no file name, so it is shown whole: "/m/rec" appears as
        // "rec", "/m/rec/" unchanged. The row keeps the stored path as data, so a later call finds
        // it in the loop and does not add it twice.
        list->addItem(QDir(shown).exists() ? name : tr("%1（文件夹不存在）").arg(name), shown);
        found = list->count() - 1;
    }
    list->setCurrentIndex(found);
}

void PPOCRSettingQtWidgetsClass::onModelFolderChanged()
{
    const QString chosen = ui.model_allModel_selection_comboBox->currentData().toString();
    qDebug().noquote() << "x选择模型文件夹的名称：" << chosen;
    chooseModelFolder(chosen);
}

bool PPOCRSettingQtWidgetsClass::chooseModelFolder(const QString &value)
{
    if (value.isEmpty())
        return false; // the separator
    // Choosing the stored value again returns before the lock is asked for. It therefore succeeds
    // even during a run, and the loaded pair is kept.
    const bool stored = settings.contains(PPOCR_MODEL_FOLDER_NAME_KEY);
    if (stored && value == settings.value(PPOCR_MODEL_FOLDER_NAME_KEY).toString())
        return true;
    // The pair a run holds is not released under it: the choice is declined until the run has ended.
    RecognitionLockGuard lock(false);
    if (!lock.owns()) {
        // folderName still holds the old choice at this point, which is what puts the list back.
        // Assigning the new value before the lock test would break this.
        showStoredChoice();
        ModelStorage::tellEngineBusy();
        return false;
    }
    folderName = value;
    // The choice is stored before the pair is released, and both happen under the guard, so a load
    // that follows the release finds the new value in the settings.
    settings.setValue(PPOCR_MODEL_FOLDER_NAME_KEY, folderName);
    // The next recognition (a run, a preview, the position analysis) loads the chosen folder.
    PPOCR_onnx_strategy::del_PPOCR_instance();
    return true;
}

// The callback runs inside changeFolder and only after a folder was chosen. Cancelling therefore
// leaves the model choice and the shared pair alone.
void PPOCRSettingQtWidgetsClass::chooseModelSavePath()
{
    // A new storage folder starts again with the first built-in model, stored.
    ModelStorage::changeFolder(tr("选择保存目录"), settings, PPOCR_MODEL_SAVE_PATH_KEY,
                               PPOCR_MODEL_SAVE_PATH_BOOKMARK_KEY, modelSavePath, ui.model_save_path_label, downloads,
                               [this](const QString &path) {
                                   // Must be set first, because refreshModelFolders lists whatever
                                   // this member names.
                                   modelSavePath = path;
                                   refreshModelFolders();
                                   // The first refresh still selects the old choice, perhaps as an
                                   // extra row from the previous folder. Once the built-in model
                                   // is stored, the second refresh selects it and drops that row.
                                   // If a run declines the change, the old choice stays visible.
                                   if (chooseModelFolder(systemModel))
                                       refreshModelFolders();
                               });
}

void PPOCRSettingQtWidgetsClass::onGpuToggled()
{
    RecognitionLockGuard lock(false);
    if (!lock.owns()) {
        // The setting is written only further down, so it still holds the value from before the
        // click. Restoring it quietly keeps this handler from running again.
        setCheckedQuietly(ui.isRunGPU_checkBox, settings.value(PPOCR_IS_RUN_GPU_KEY, false).toBool());
        ModelStorage::tellEngineBusy();
        return;
    }
    if (ui.isRunGPU_checkBox->isChecked() && !isAppleCoreMLAvailable()) {
        Prompts::inform(tr("警告"), tr("电脑系统必须大于macOS 14.0\n才能启用GPU加速"), PromptRequest::Warning);
        setCheckedQuietly(ui.isRunGPU_checkBox, false);
        Prompts::inform(tr("警告"), tr("电脑没有检查GPU设备！"), PromptRequest::Warning);
        setCheckedQuietly(ui.isRunGPU_checkBox, false);
    }
    // Reads the box again instead of remembering the click: where Core ML is unavailable it was
    // unticked above, and false is what gets stored.
    settings.setValue(PPOCR_IS_RUN_GPU_KEY, ui.isRunGPU_checkBox->isChecked());
    PPOCR_onnx_strategy::del_PPOCR_instance();
}

bool PPOCRSettingQtWidgetsClass::isCheckingModel() const
{
    // The flag stays true until the finished handler has run on the window's thread, slightly
    // longer than the pool task itself.
    return m_controlsLock->isLoading();
}

bool PPOCRSettingQtWidgetsClass::verifyModelFolder()
{
    // Tested before the lock, because a check under way holds that lock itself, and a second call
    // would otherwise report a busy engine.
    if (isCheckingModel())
        return false;
    // Acquired by hand and not with a guard, since the lock must outlive this method and is
    // released on another thread.
    if (!RecognitionLock::tryAcquire()) {
        ModelStorage::tellEngineBusy();
        return false;
    }
    m_controlsLock->setLoading(true);
    // The pool thread gives the lock back itself, whatever becomes of the page. A pair that loads
    // stays as the shared pair for the next recognition.
    m_check = QtConcurrent::run([] {
        QPair<bool, QString> outcome;
        {
            // The inner block destroys the strategy object before the lock is given back, so no
            // other holder can start while it still exists.
            PPOCR_onnx_strategy strategy;
            PPOCR_onnx_strategy::del_PPOCR_instance();
            outcome.first = strategy.loadModel();
            // The error text is read after the load, while the object that owns it is still alive.
            // It is copied into the outcome for the window's thread.
            outcome.second = strategy.errorText + QLatin1Char('\n');
        }
        RecognitionLock::release();
        return outcome;
    });
    auto *watcher = new QFutureWatcher<QPair<bool, QString>>(this);
    connect(watcher, &QFutureWatcher<QPair<bool, QString>>::finished, this, [this, watcher] {
        // Deletion is deferred because this code runs inside the watcher's own signal and still
        // reads its result below.
        watcher->deleteLater();
        const auto [loaded, detail] = watcher->result();
        // Unlocked before the box opens, so the controls do not stay disabled while the user reads
        // the answer.
        m_controlsLock->setLoading(false);
        PromptRequest request;
        request.parent = this;
        if (loaded) {
            request.kind = PromptRequest::Plain;
            request.text = tr("可加载模型文件夹") + QLatin1Char('\n') + detail;
        } else {
            request.kind = PromptRequest::Warning;
            request.title = tr("不可加载模型文件夹");
            request.text = tr("不可加模型文件夹") + QStringLiteral("\n\n") + detail;
            request.acceptButton = QMessageBox::Yes;
        }
        Prompts::ask(request);
        // Sent for success and failure alike, and only after the prompt call has returned.
        emit modelCheckFinished(loaded);
    });
    // The future is set after the handler is connected, so even a check that ends at once is
    // reported.
    watcher->setFuture(m_check);
    return true;
}
