// A job whose models are not configured asks to configure them; the answer leads to the settings
// panel of the main window on the right tab.
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "shell_test_support.h"
#include "support/job_test_support.h"
#include "ui_main_window.h"

using namespace ShellTest;
using namespace GlobalConstants;

namespace {
// Runs jobs whose models cannot be found and checks where the resulting prompt leads. The setup
// shows one main window that all the tests share, and each test first moves it to a known page. A
// job is then bound to a fixture file, given an engine and started, while the prompter records the
// question and gives the preset answer. Accepting must open the settings page on the matching tab,
// and cancelling must leave the page alone; either way the job must still report completion.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}
} // namespace

class NotConfiguredTest : public QObject
{
    Q_OBJECT

private:
    Prompter prompts;
    // Stays empty, so as a model folder it offers no models, and a file path inside it names a
    // file that does not exist.
    QTemporaryDir m_empty;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        QApplication::setQuitOnLastWindowClosed(false);
        Startup::installHooks();
        MainWindow::getInstance()->show();
    }

    void leadsToTheModelTab_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("titleStart");
        QTest::addColumn<QString>("tab");
        // Each row ties an engine number to its prompt and tab: engine 4 must ask about PaddleOCR
        // and end on "ppocr_tab", engine 1 about Whisper and end on "whisper_tab".
        QTest::newRow("PaddleOCR without models") << "subs8.mp4" << 4 << "PaddleOCR模型(光学识别)" << "ppocr_tab";
        QTest::newRow("whisper model gone") << "tone.m4a" << 1 << "Whisper模型(声学识别)" << "whisper_tab";
    }
    void leadsToTheModelTab()
    {
        QFETCH(QString, file);
        QFETCH(int, engine);
        QFETCH(QString, titleStart);
        QFETCH(QString, tab);
        // A model folder without models; a whisper model chosen that is gone (with none chosen the
        // built-in model is used).
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, m_empty.path());
        settings().setValue(WHISPER_MODEL_SELECTION_NAME_KEY, m_empty.filePath("ggml-gone.bin"));
        MainWindow *w = MainWindow::getInstance();
        w->showTaskListPage();
        // Starting from page 1 makes the later check for page 2 meaningful, since the previous row
        // leaves the window on the settings.
        QCOMPARE(w->currentPage, 1);

        auto job = JobTestSupport::boundJob(fixture(file));
        QVERIFY(job);
        job->setEngine(engine);
        // The prompter is shared by all tests, so old questions are dropped to let the count of
        // one below refer to this run alone.
        prompts.clear();
        prompts.answer = true;
        // The spy is connected before the job starts, so a completion signalled during the call
        // itself is counted too.
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY2(prompts.asked[0].title.startsWith(titleStart), qPrintable(prompts.asked[0].title));
        QCOMPARE(prompts.asked[0].acceptText, QString("去配置"));

        QCOMPARE(w->currentPage, 2);
        QCOMPARE(w->ui->stackedWidget->currentWidget(), static_cast<QWidget *>(w->settingsPanel));
        QCOMPARE(w->settingsPanel->ui.tabWidget->currentWidget()->objectName(), tab);
        QCOMPARE(w->windowTitle(), QString("设置"));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(job->status, 4);
    }

    // Cancel keeps the window where it was.
    void cancelKeepsThePage()
    {
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, m_empty.path());
        MainWindow *w = MainWindow::getInstance();
        // Page 0 differs from the settings page 2, so an unwanted jump would show in the check
        // below.
        w->showHomePage();
        auto job = JobTestSupport::boundJob(fixture("subs8.mp4"));
        QVERIFY(job);
        job->setEngine(4);
        prompts.clear();
        prompts.answer = false;
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(w->currentPage, 0);
        // A cancelled prompt must still finish the job, exactly once.
        QTRY_COMPARE(done.count(), 1);
    }
};

QTEST_MAIN(NotConfiguredTest)
#include "tst_not_configured.moc"
