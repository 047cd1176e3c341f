#pragma once
// The PaddleOCR tab of the settings panel: which model folder recognition loads (one of the two
// built-in models or a subfolder of the model storage folder), GPU use, the default frame interval
// of new jobs, two detector options, the folder check and the model downloads.
//
// The model the page shows is the model the next run uses: choosing a folder releases the shared
// pair, so that the next recognition loads the chosen one; a stored folder that is gone is shown as
// such. While a recognition run holds the shared models the model controls are locked (the page says
// so). Releasing or loading the pair takes the recognition lock without waiting; the check loads the
// models on a pool thread while the window goes on, and gives the lock back before its box shows.

#include "ui_ppocr_setting_qt_widgets_class.h"

#include <QFuture>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

class DownloadListOBJ;
class ModelControlsLock;

class PPOCRSettingQtWidgetsClass : public QWidget
{
    Q_OBJECT

public:
    explicit PPOCRSettingQtWidgetsClass(QWidget *parent = nullptr);
    // Waits for a check under way.
    ~PPOCRSettingQtWidgetsClass() override;

    // The setting values of the two built-in models.
    static const QString systemModel;
    static const QString systemModel2;

    void chooseModelSavePath();
    // Rebuilds the folder list and selects the stored choice (a stored folder that is not listed is
    // added, marked when it is gone). Writes nothing.
    void refreshModelFolders();
    void onModelFolderChanged();
    // Stores a model folder choice and releases the shared pair, so that the next recognition loads
    // it. Declined with the busy message while a run holds the models: the list shows the stored
    // choice again (false).
    bool chooseModelFolder(const QString &value);
    // Releases the shared pair and loads the stored folder on a pool thread; tells the result. False
    // when nothing was started (a check under way, or a run holds the models: the busy message).
    bool verifyModelFolder();
    // True while a check of the page runs.
    bool isCheckingModel() const;
    void onGpuToggled();

    Ui::PPOCRSettingQtWidgetsClassClass ui;
    QList<DownloadListOBJ *> downloads;
    QString modelSavePath;
    QSettings settings;
    QString folderName;

signals:
    // A check of the page has ended and its box was answered.
    void modelCheckFinished(bool loaded);

private:
    // Shows the stored choice in the list without running the change handler.
    void showStoredChoice();

    ModelControlsLock *m_controlsLock = nullptr;
    QFuture<QPair<bool, QString>> m_check;
};

// Appends the full path of every subfolder of folder to out (name order ignoring case); 0, or -1
// when the folder does not exist (out unchanged).
int listSubfolders(const QString &folder, QStringList &out);
