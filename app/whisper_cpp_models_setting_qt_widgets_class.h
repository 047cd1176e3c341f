#pragma once
// The whisper tab of the settings panel: the model storage folder, the model file speech
// recognition loads, the default language of audio jobs, the model check, "load model" (the next
// speech job loads the chosen file) and the model downloads.
//
// While a recognition run holds the shared models, the model controls are locked (the page says so):
// a model chosen then would be stored and used by the next file of a batch. The check and "load
// model" read the whole file, which takes seconds for the larger models: they run on a pool thread
// while the window goes on, and tell their result when done. "Load model" takes the recognition lock
// before it checks the file and gives it back before any box shows, so a run can neither slip in
// between its check and its release nor wait for the user.

#include "ui_whisper_cpp_models_setting_qt_widgets_class.h"

#include <QFuture>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

class DownloadListOBJ;
class ModelControlsLock;

class WhisperCPPModelsSettingQtWidgetsClass : public QWidget
{
    Q_OBJECT

public:
    explicit WhisperCPPModelsSettingQtWidgetsClass(QWidget *parent = nullptr);
    // Waits for a check or load under way.
    ~WhisperCPPModelsSettingQtWidgetsClass() override;

    void chooseModelSavePath();
    // Rebuilds the model list and selects the stored choice.
    void refreshModelList();
    // Loads the chosen file into a context of its own on a pool thread, frees it and tells whether it
    // loads. False when nothing was started (a check or load of the page is under way).
    bool verifyModel();
    // "Load model": the chosen file is checked, and when it loads the shared context is released, so
    // the next speech job loads the chosen file. Declined with the busy message while a run holds the
    // models (false).
    bool resetModel();
    // True while a check or load of the page runs.
    bool isCheckingModel() const;
    // Whether a file loads as a whisper model (a context of its own, freed at once).
    static bool modelLoads(const QString &path);

    Ui::WhisperCPPModelsSettingQtWidgetsClassClass ui;
    QList<DownloadListOBJ *> downloads;
    QString modelSavePath;
    QSettings settings;
    QString modelPath;
    QString language;

signals:
    // A check or "load model" of the page has ended and its boxes were answered.
    void modelCheckFinished(bool loaded);

private:
    void onModelChanged();
    void onLanguageChanged();
    // Runs a check (release: also "load model", holding the recognition lock) on a pool thread.
    void startCheck(bool release);
    // Shows the outcome of a check or load.
    void showCheckResult(const QString &path, bool loaded, bool released);

    bool m_modelHandlerConnected = false;
    ModelControlsLock *m_controlsLock = nullptr;
    QFuture<bool> m_check;
};

// Appends the full path of every entry of folder that is not a folder (hidden entries excluded,
// name order, case-sensitive) to out; 0, or -1 when the folder does not exist or is empty.
int listFiles(const QString &folder, QStringList &out);
