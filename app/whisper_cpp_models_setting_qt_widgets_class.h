#pragma once
// The whisper tab of the settings panel: the model storage folder, the model file speech
// recognition loads, the default language of audio jobs, the model check, "load model" (the next
// speech job loads the chosen file) and the model downloads.
//
// Releasing the shared whisper context takes the recognition lock without waiting: while a run holds
// it, "load model" is declined and the user is told that the engine is busy.

#include "ui_whisper_cpp_models_setting_qt_widgets_class.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

class DownloadListOBJ;

class WhisperCPPModelsSettingQtWidgetsClass : public QWidget
{
    Q_OBJECT

public:
    explicit WhisperCPPModelsSettingQtWidgetsClass(QWidget *parent = nullptr);

    void chooseModelSavePath();
    // Rebuilds the model list and selects the stored choice.
    void refreshModelList();
    // Loads the chosen file into a context of its own and frees it; says whether it loads.
    bool verifyModel();
    // "Load model": when the chosen file loads, the shared context is released.
    void resetModel();

    Ui::WhisperCPPModelsSettingQtWidgetsClassClass ui;
    QList<DownloadListOBJ *> downloads;
    QString modelSavePath;
    QSettings settings;
    QString modelPath;
    QString language;

private:
    void onModelChanged();
    void onLanguageChanged();
    bool m_modelHandlerConnected = false;
};

// Appends the full path of every entry of folder that is not a folder (hidden entries excluded,
// name order, case-sensitive) to out; 0, or -1 when the folder does not exist or is empty.
int listFiles(const QString &folder, QStringList &out);
