#include "app/startup.h"

#include "account/translation_vc.h"
#include "account/update_check.h"
#include "app/configuration_manager.h"
#include "app/main_window.h"
#include "app/setting_spanel_qt_widgets_class.h"
#include "editor/translation_hook.h"
#include "editor/video_qt_widgets.h"
#include "model/global_constants.h"
#include "model/prompts.h"
#include "media/ffmpeg_media.h"

#include <QApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QThread>
#include <QTranslator>

void Startup::prepareWindowless()
{
    // Nobody is there to answer: prompts are logged and answered "no" at once.
    Prompts::setNonInteractive(true);
}

void Startup::installHooks()
{
    // The window never waits for a file: a media read here would freeze it for as long as the file
    // takes, so one is reported.
    QThread *const gui = QThread::currentThread();
    setMediaReadObserver([gui](const char *what, const QString &path) {
        if (QThread::currentThread() == gui)
            qWarning().noquote() << "media read on the GUI thread:" << what << path;
    });
    installSettingPageHook();
    // The task list opens editors, and the editor the translation dialog, through hooks: both lie
    // below the windows they open.
    installEditorOpener();
    setTranslationDialogFactory(makeTranslationDialog);
}

void Startup::checkForUpdates()
{
    showUpdateDialog();
}

bool Startup::installTranslator(QTranslator &translator)
{
    QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
    if (settings.value(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, QStringLiteral("zh")).toString()
        != QLatin1String("en"))
        return false;
    return translator.load(QStringLiteral(":/new/i18n/Translation_en.qm")) && QApplication::installTranslator(&translator);
}

bool Startup::installQtTranslator(QTranslator &translator)
{
    QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
    if (settings.value(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, QStringLiteral("zh")).toString()
        == QLatin1String("en"))
        return false; // Qt's own texts are English
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        qWarning() << "Qt's Chinese texts are missing in" << folder;
        return false;
    }
    return QApplication::installTranslator(&translator);
}

void Startup::ensureDefaults()
{
    ConfigurationManager::getInstance().ensureDefaults();
}

void Startup::showMainWindow()
{
    MainWindow::getInstance()->show();
}
