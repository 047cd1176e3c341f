#pragma once
// The PaddleOCR tab of the settings panel: which model folder recognition loads (one of the two
// built-in models or a subfolder of the model storage folder), GPU use, the default frame interval
// of new jobs, two detector options, the folder check and the model downloads.
//
// Releasing or loading the shared model pair takes the recognition lock without waiting: while a
// run holds it, the action is declined and the user is told that the engine is busy.

#include "ui_ppocr_setting_qt_widgets_class.h"

#include <QList>
#include <QMetaObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

class DownloadListOBJ;

class PPOCRSettingQtWidgetsClass : public QWidget
{
    Q_OBJECT

public:
    explicit PPOCRSettingQtWidgetsClass(QWidget *parent = nullptr);

    // The setting values of the two built-in models.
    static const QString systemModel;
    static const QString systemModel2;

    void chooseModelSavePath();
    // Rebuilds the folder list and selects the stored choice.
    void refreshModelFolders();
    void onModelFolderChanged();
    void verifyModelFolder();
    void onGpuToggled();

    Ui::PPOCRSettingQtWidgetsClassClass ui;
    QList<DownloadListOBJ *> downloads;
    QString modelSavePath;
    QSettings settings;
    QString folderName;

private:
    void refreshKeepingChoice();
    void connectFolderList();

    QMetaObject::Connection m_folderListConnection;
};

// Appends the full path of every subfolder of folder to out (name order ignoring case); 0, or -1
// when the folder does not exist (out unchanged).
int listSubfolders(const QString &folder, QStringList &out);
