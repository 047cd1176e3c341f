// Pictures of the application shell: the main window on each page, both model tabs with models in
// their folders and download rows installed, running and failed, and every message box of the
// shell. Built twice: in Chinese, and in English (LQX_SCREENS_ENGLISH) as the language setting "en"
// starts it.
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "account/web_pages.h"
#include "app/download_custom_item.h"
#include "app/download_list_obj.h"
#include "app/general_setting.h"
#include "app/main_window.h"
#include "app/model_storage.h"
#include "app/ppocr_setting_qt_widgets_class.h"
#include "app/startup.h"
#include "app/whisper_cpp_models_setting_qt_widgets_class.h"
#include "model/app_paths.h"
#include "job/recognition_lock.h"
#include "shell_test_support.h"
#include "support/http_file_server.h"
#include "support/screens.h"

using namespace ShellTest;
using namespace GlobalConstants;

namespace {
#ifdef LQX_SCREENS_ENGLISH
// The same value prefixes the picture names, is stored as the language setting, and decides
// whether a translator is expected.
const QString kLanguage = QStringLiteral("en");
#else
const QString kLanguage = QStringLiteral("zh");
#endif

// Puts the language first, so both builds can save side by side: "box_about" becomes
// "en_box_about" or "zh_box_about".
QString picture(const QString &name)
{
    return kLanguage + QLatin1Char('_') + name;
}

// The cast gives null when the item has no widget of this class. Callers use the result unchecked,
// so the index must name an existing row.
DownloadCustomItem *row(DownloadListWidgetsClass *list, int index)
{
    return qobject_cast<DownloadCustomItem *>(list->itemWidget(list->item(index)));
}
} // namespace

// The slots run in the order they are declared and share one window, one server and two model
// folders. initTestCase() prepares the settings and files that the later slots count on, so a slot
// that takes the lock, sets a loading state or starts a held transfer ends it again before it
// returns.
class ShellScreens : public QObject
{
    Q_OBJECT

private:
    // Members rather than locals: the settings hold these paths, and the folders must exist until
    // the last slot is done.
    QTemporaryDir m_ppocrFolder, m_whisperFolder;
    HttpFileServer m_server;
    MainWindow *w = nullptr;
    // Before a step that raises a box, boxes() puts the picture name into `names`. An empty list
    // at the end shows that the expected boxes really came.
    Screens::CapturingHandler m_boxes{picture("shell")};

    bool saveWindow(const QString &name) { return Screens::save(w, picture(name)); }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationVersion("2.9");
        // Without this, closing the last visible window could quit the application while a slot is
        // still waiting in an event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        Prompts::setHandler(&m_boxes);
        QVERIFY(m_server.listen());
        const QByteArray model = pattern(4 * 1024 * 1024);
        // The path is the download base stored below ("/ppocr") plus the fixed part the page adds.
        // It must match exactly, or the row would fail instead of being held half way.
        m_server.stall("/ppocr/kelvo/LQXOCR/resolve/main/ch_ppocr_server_v2.0_rec_infer.onnx", model);
        m_server.stall("/whisper/ggml-tiny.en.bin", model);
        m_server.status("/whisper/ggml-base.bin", 404);

        // Models in both storage folders: a PaddleOCR model folder and two whisper files; one
        // download of each page is installed.
        QVERIFY(QDir(m_ppocrFolder.path()).mkpath("PP-OCRv4"));
        for (const char *f : {"det.onnx", "rec.onnx", "cls.onnx", "keys.txt"})
            QVERIFY(QFile::copy(AppPaths::resourcePath(QStringLiteral("ppOCRModel/") + f),
                                m_ppocrFolder.filePath(QStringLiteral("PP-OCRv4/") + f)));
        QVERIFY(QDir(m_ppocrFolder.path()).mkpath("PP-OCRv5-en"));
        // One byte is enough, because an entry counts as installed by its name alone. This is the
        // second PaddleOCR row, which downloadRows() expects to be installed.
        QVERIFY(writeFile(m_ppocrFolder.filePath("ch_ppocr_server_v2.0_det_infer.onnx"), "x"));
        QVERIFY(writeFile(m_whisperFolder.filePath("ggml-tiny.bin"), "x"));
        // The selected whisper model. It is a single byte and no real model, so the check in
        // boxes() ends with the failure box.
        QVERIFY(writeFile(m_whisperFolder.filePath("ggml-medium.bin"), "x"));

        // The settings are written before the translator is chosen and the window is built, since
        // both start from them.
        auto s = settings();
        s.setValue(GENERAL_RJ_LANGUAGE_KEY, kLanguage);
        s.setValue(WEB_HOST_KEY, "https://www.kelvo.test");
        s.setValue(PPOCR_MODEL_SAVE_PATH_KEY, m_ppocrFolder.path());
        s.setValue(PPOCR_MODEL_FOLDER_NAME_KEY, m_ppocrFolder.filePath("PP-OCRv4"));
        s.setValue(PPOCR_DOWNLOAD_BASE_KEY, m_server.url("/ppocr"));
        s.setValue(WHISPER_MODEL_SAVE_PATH_KEY, m_whisperFolder.path());
        s.setValue(WHISPER_MODEL_SELECTION_NAME_KEY, m_whisperFolder.filePath("ggml-medium.bin"));
        s.setValue(WHISPER_DOWNLOAD_BASE_KEY, m_server.url("/whisper/"));
        s.setValue(WHISPER_MODEL_SELECTION_LANGUAGE_KEY, "zh");

        // Static because the application keeps only a pointer to an installed translator. A local
        // one would be removed when this function returns, and the later pictures would lose their
        // English texts.
        static QTranslator translator;
        // The source texts are Chinese, so a translator is installed for "en" only, and the call
        // must return false for "zh".
        QCOMPARE(Startup::installTranslator(translator), kLanguage == "en");
        Startup::installHooks();
        Startup::ensureDefaults();
        w = MainWindow::getInstance();
        w->resize(1000, 760);
        w->show();
    }

    void pages()
    {
        // Taken before a page is selected, so it shows the page the window starts on.
        QVERIFY(saveWindow("main_tasklist"));
        w->showHomePage();
        QVERIFY(saveWindow("main_home"));
        w->showUserPage(0);
        QVERIFY(saveWindow("main_account"));
        w->showSettingsPanel(0);
        QVERIFY(saveWindow("settings_general"));
        w->showSettingsPanel(1);
        QVERIFY(saveWindow("settings_whisper"));
        w->showSettingsPanel(2);
        QVERIFY(saveWindow("settings_ppocr"));

        // Both model tabs while a run holds the models, and while the page loads a model.
        auto *ppocr = w->settingsPanel->findChild<PPOCRSettingQtWidgetsClass *>("widget_2");
        auto *whisper = w->settingsPanel->findChild<WhisperCPPModelsSettingQtWidgetsClass *>("widget");
        QVERIFY(ppocr && whisper);
        // Holding the lock here stands in for a running recognition. The PaddleOCR panel is still
        // current from the step above, so the first locked picture needs no switch.
        QVERIFY(RecognitionLock::acquire(1000));
        QVERIFY(saveWindow("settings_ppocr_locked"));
        w->showSettingsPanel(1);
        QVERIFY(saveWindow("settings_whisper_locked"));
        RecognitionLock::release();
        // Looked up after the lock is released, so that the next picture shows the loading state
        // alone.
        auto *loading = whisper->findChild<ModelControlsLock *>();
        QVERIFY(loading);
        loading->setLoading(true);
        QVERIFY(saveWindow("settings_whisper_loading"));
        loading->setLoading(false);
    }

    // The automatic download lists: installed rows, a row half way (the server holds it), a failed row.
    void downloadRows()
    {
        auto *ppocr = w->settingsPanel->findChild<PPOCRSettingQtWidgetsClass *>("widget_2");
        auto *whisper = w->settingsPanel->findChild<WhisperCPPModelsSettingQtWidgetsClass *>("widget");
        QVERIFY(ppocr && whisper);

        w->showSettingsPanel(2);
        ppocr->ui.tabWidget->setCurrentWidget(ppocr->ui.tab);
        QVERIFY(ppocr->downloads[1]->isInstalled);
        // One button both starts and stops. This click starts the held transfer, the second stops
        // it so the row is idle, and the third starts it again after the route has been changed to
        // 404.
        QTest::mouseClick(row(ppocr->ui.DownloadlistWidget, 0)->ui.pushButton, Qt::LeftButton);
        // The server holds the transfer about half way, so 40 percent is reached but the download
        // can't finish before the picture is taken.
        QTRY_VERIFY_WITH_TIMEOUT(ppocr->downloads[0]->percent >= 40, 60000);
        QVERIFY(saveWindow("settings_ppocr_downloading"));
        QTest::mouseClick(row(ppocr->ui.DownloadlistWidget, 0)->ui.pushButton, Qt::LeftButton);
        m_server.status("/ppocr/kelvo/LQXOCR/resolve/main/ch_ppocr_server_v2.0_rec_infer.onnx", 404);
        QTest::mouseClick(row(ppocr->ui.DownloadlistWidget, 0)->ui.pushButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ppocr->downloads[0]->errorText.isEmpty(), 60000);
        QVERIFY(saveWindow("settings_ppocr_failed"));

        w->showSettingsPanel(1);
        whisper->ui.tabWidget->setCurrentWidget(whisper->ui.tab);
        // Row 1 is held by the server and row 2 gets the 404, while row 0 is already installed.
        // One picture thus shows all three states.
        QTest::mouseClick(row(whisper->ui.DownloadlistWidget, 1)->ui.pushButton, Qt::LeftButton);
        QTest::mouseClick(row(whisper->ui.DownloadlistWidget, 2)->ui.pushButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(whisper->downloads[1]->percent >= 40, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!whisper->downloads[2]->errorText.isEmpty(), 60000);
        QVERIFY(whisper->downloads[0]->isInstalled);
        QVERIFY(saveWindow("settings_whisper_downloads"));
        // Stops the held transfer, so that it isn't still running when boxes() begins.
        QTest::mouseClick(row(whisper->ui.DownloadlistWidget, 1)->ui.pushButton, Qt::LeftButton);
    }

    // Every message box of the shell, as the user meets it.
    void boxes()
    {
        auto *ppocr = w->settingsPanel->findChild<PPOCRSettingQtWidgetsClass *>("widget_2");
        auto *whisper = w->settingsPanel->findChild<WhisperCPPModelsSettingQtWidgetsClass *>("widget");
        auto *general = w->settingsPanel->findChild<GeneralSetting *>("widget_3");

        m_boxes.names = {picture("box_about")};
        showAboutBox();

        m_boxes.names = {picture("box_close_question")};
        // Setting the flag by hand makes close() ask its question without a real run. It is
        // cleared afterwards so the later steps see an idle list.
        w->taskList.isRunning = true;
        w->close();
        w->taskList.isRunning = false;

        // One click raises two boxes in a row, so two names are queued.
        m_boxes.names = {picture("box_gpu_warning_1"), picture("box_gpu_warning_2")};
        clickCheckBox(ppocr->ui.isRunGPU_checkBox);

        // The checks run on the pool; their boxes come when they are done.
        auto checked = [](QObject *page, const std::function<bool()> &start) {
            // The signal is given as a string, so one lambda serves both page classes through
            // QObject. wait() runs the event loop that delivers the result, for up to two minutes,
            // and is skipped when start() returns false.
            QSignalSpy finished(page, SIGNAL(modelCheckFinished(bool)));
            return start() && finished.wait(120000);
        };
        m_boxes.names = {picture("box_ppocr_check_ok")};
        QVERIFY(checked(ppocr, [ppocr] { return ppocr->verifyModelFolder(); }));
        // The first check used the complete folder copied in initTestCase(). Selecting another
        // model here makes the same call end in the failure box.
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, PPOCRSettingQtWidgetsClass::systemModel2);
        m_boxes.names = {picture("box_ppocr_check_failed")};
        QVERIFY(checked(ppocr, [ppocr] { return ppocr->verifyModelFolder(); }));

        m_boxes.names = {picture("box_whisper_check_failed")};
        QVERIFY(checked(whisper, [whisper] { return whisper->verifyModel(); }));

        m_boxes.names = {picture("box_engine_busy")};
        // With the lock taken, resetModel() reports that the engine is busy.
        QVERIFY(RecognitionLock::acquire(1000));
        whisper->resetModel();
        RecognitionLock::release();

        m_boxes.names = {picture("box_language_notice")};
        // Flips between the first two entries: index 0 gives 1 and index 1 gives 0. Either build
        // therefore makes a real change, which brings up the notice.
        general->ui.rj_language_comboBox->setCurrentIndex(1 - general->ui.rj_language_comboBox->currentIndex());

        m_boxes.names = {picture("box_service_not_configured")};
        settings().remove(WEB_HOST_KEY);
        openContactPage();

        // Checked before the boxes below, which are saved directly through Screens::saveBox() and
        // don't use the queued names.
        QVERIFY(m_boxes.allSaved);
        QVERIFY(m_boxes.names.isEmpty());

        // Boxes whose texts come from a run: the reset notice and the self-closing message.
        PromptRequest notice;
        notice.kind = PromptRequest::Plain;
        // The context and the source text must match the translation entries exactly. translate()
        // returns the source text when it finds none, which is what the Chinese build shows.
        notice.text = QCoreApplication::translate("WhisperCPPModelsSettingQtWidgetsClass", "完成") + "!\n"
            + QCoreApplication::translate("WhisperCPPModelsSettingQtWidgetsClass", "已经重置Whisper模型加载\n");
        QVERIFY(Screens::saveBox(notice, picture("box_whisper_reset")));
        PromptRequest check;
        check.kind = PromptRequest::Plain;
        check.text = QCoreApplication::translate("WhisperCPPModelsSettingQtWidgetsClass", "可加载模型") + "\n"
            + m_whisperFolder.filePath("ggml-medium.bin");
        QVERIFY(Screens::saveBox(check, picture("box_whisper_check_ok")));
        PromptRequest autoClose;
        autoClose.kind = PromptRequest::Plain;
        autoClose.text = QStringLiteral("导出成功！");
        QVERIFY(Screens::saveBox(autoClose, picture("box_auto_close")));
    }
};

QTEST_MAIN(ShellScreens)
#include "screens_shell.moc"
