// The main window in Chinese: pages and side bar, menu and web pages, the About box, tinted icons,
// and the question before closing during a batch.
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "job/my_video_suborc.h"
#include "job/video_dcode.h"
#include "tasks/task_list_obj.h"
#include "model/setting_page_hook.h"
#include "shell_test_support.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/task_test_support.h"
#include "ui_main_window.h"

using namespace ShellTest;

namespace {
const QString kProductTitle = QStringLiteral("蓝杉视频字幕提取(LQX OCR)");
const QString kHost = QStringLiteral("https://www.kelvo.test");

QString accented(QString styleSheet)
{
    return styleSheet.replace("#0099cc", "#24A5DE");
}
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    MainWindow *w = nullptr;
    Prompter prompts;
    UrlRecorder urls;

    QToolButton *button(const char *name) { return child<QToolButton>(w, name); }
    QWidget *shownPage() { return w->ui->stackedWidget->currentWidget(); }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationVersion("2.9");
        QApplication::setQuitOnLastWindowClosed(false);
        Startup::installHooks();
        w = MainWindow::getInstance();
        QVERIFY(w);
        w->show();
    }

    void startsOnTheTaskList()
    {
        QCOMPARE(MainWindow::getInstance(), w);
        QCOMPARE(w->objectName(), QString("MainWindow"));
        QCOMPARE(shownPage(), static_cast<QWidget *>(&w->taskList));
        QCOMPARE(w->currentPage, 1);
        QCOMPARE(w->windowTitle(), kProductTitle);
        QCOMPARE(child<QLabel>(w, "version_label")->text(), QString("2.9"));
        QCOMPARE(button("lqxocr_toolButton")->styleSheet(), accented(MainWindow::sideButtonSelectedStyleSheet));
        QVERIFY(button("lqxocr_toolButton")->styleSheet().contains("#24A5DE"));
        QVERIFY(!button("lqxocr_toolButton")->styleSheet().contains("#0099cc"));
        QCOMPARE(button("home_toolButton")->styleSheet(), accented(MainWindow::sideButtonStyleSheet));
        QCOMPARE(w->sideButtons, (QList<QToolButton *>{button("home_toolButton"), button("setting_toolButton"),
                                                        button("user_toolButton"), button("lqxocr_toolButton")}));
        // Stack order: home, task list, account, settings.
        QStackedWidget *stack = w->ui->stackedWidget;
        QCOMPARE(stack->count(), 4);
        QCOMPARE(stack->widget(0), w->ui->home_Whm);
        QCOMPARE(stack->widget(1), static_cast<QWidget *>(&w->taskList));
        QCOMPARE(stack->widget(2), static_cast<QWidget *>(&w->userWindow));
        QCOMPARE(stack->widget(3), static_cast<QWidget *>(w->settingsPanel));
        QCOMPARE(w->settingsPanel->ui.tabWidget->currentIndex(), 2);
        for (const char *name : {"home_toolButton", "lqxocr_toolButton", "setting_toolButton", "user_toolButton"}) {
            QCOMPARE(button(name)->size(), QSize(45, 30));
            QCOMPARE(button(name)->iconSize(), QSize(25, 25));
            QCOMPARE(button(name)->toolTip(), button(name)->text());
        }
        QCOMPARE(button("toMoreTool_toolButton")->iconSize(), QSize(18, 18));
    }

    // Each side button shows its page, selects itself and names the window.
    void sideButtonsShowTheirPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("home") << "home_toolButton" << 0 << "主页";
        QTest::newRow("settings") << "setting_toolButton" << 2 << "设置";
        QTest::newRow("user") << "user_toolButton" << 3 << "用户";
        QTest::newRow("task list") << "lqxocr_toolButton" << 1 << "项目列表";
    }
    void sideButtonsShowTheirPages()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(QString, title);
        QTest::mouseClick(button(qPrintable(name)), Qt::LeftButton);
        QCOMPARE(w->currentPage, page);
        QCOMPARE(w->windowTitle(), title);
        const QList<QWidget *> pages{w->ui->home_Whm, &w->taskList, w->settingsPanel, &w->userWindow};
        QCOMPARE(shownPage(), pages[page]);
        for (QToolButton *b : std::as_const(w->sideButtons))
            QCOMPARE(b->styleSheet(), accented(b->objectName() == name ? MainWindow::sideButtonSelectedStyleSheet
                                                                        : MainWindow::sideButtonStyleSheet));
        // The more-software button is no page: its look never changes.
        QCOMPARE(button("toMoreTool_toolButton")->styleSheet(), accented(MainWindow::sideButtonStyleSheet));
    }

    // The settings button keeps the tab; showSettingPage(2) picks the PaddleOCR tab, 1 the whisper tab.
    void settingsKeepTheirTab()
    {
        QTabWidget *tabs = w->settingsPanel->ui.tabWidget;
        QTest::mouseClick(button("home_toolButton"), Qt::LeftButton);
        QCOMPARE(showSettingPage(2), nullptr);
        QCOMPARE(shownPage(), static_cast<QWidget *>(w->settingsPanel));
        QCOMPARE(tabs->currentWidget(), w->settingsPanel->ui.ppocr_tab);
        QCOMPARE(w->windowTitle(), QString("设置"));
        QTest::mouseClick(button("home_toolButton"), Qt::LeftButton);
        QTest::mouseClick(button("setting_toolButton"), Qt::LeftButton);
        QCOMPARE(tabs->currentWidget(), w->settingsPanel->ui.ppocr_tab);
        showSettingPage(1);
        QCOMPARE(tabs->currentWidget(), w->settingsPanel->ui.whisper_tab);
        showSettingPage(7);
        QCOMPARE(tabs->currentWidget(), w->settingsPanel->ui.whisper_tab);
    }

    // The side button shows the account window on its first tab; the points tab of a signed-out
    // user says that nobody is signed in, and no box asks to sign in again.
    void userButtonOpensTheFirstAccountTab()
    {
        auto *tabs = w->userWindow.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        prompts.clear();
        prompts.answers = {false, false};
        w->userWindow.setCurrentTab(1);
        QTest::mouseClick(button("user_toolButton"), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(w->ui->stackedWidget->currentWidget(), static_cast<QWidget *>(&w->userWindow));
        w->showUserPage(-1);
        QCOMPARE(tabs->currentIndex(), 0);
        w->userWindow.setCurrentTab(1);
        w->showUserPage(-1);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(prompts.titles().isEmpty());
        QCOMPARE(w->userWindow.findChild<QWidget *>(QStringLiteral("widget"))
                     ->findChild<QLabel *>(QStringLiteral("point_num_label"))->text(),
                 QStringLiteral("未登录"));
        // Back to the first tab, so that the window shown again later asks nothing.
        w->userWindow.setCurrentTab(0);
        w->showTaskListPage();
        prompts.answers.clear();
    }

    // Drawn pixels of every side icon take the accent colour.
    void iconsAreTinted()
    {
        for (const char *name :
             {"home_toolButton", "lqxocr_toolButton", "setting_toolButton", "user_toolButton", "toMoreTool_toolButton"}) {
            const QImage image = button(name)->icon().pixmap(QSize(200, 200)).toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qAlpha(p) == 255) {
                        ++opaque;
                        QCOMPARE(QColor(p).name(), QString("#24a5de"));
                    }
                }
            QVERIFY2(opaque > 100, name);
        }
    }

    // Menu entries and buttons open their addresses on the maker's web host.
    void webPagesOpenTheirAddresses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("more software (menu)") << "moreappaction" << kHost + "/apps";
        QTest::newRow("contact") << "action" << kHost + "/contact";
        QTest::newRow("about the software") << "action_2" << kHost + "/voruzevez";
        QTest::newRow("more software (side bar)") << "toMoreTool_toolButton" << kHost + "/apps";
        QTest::newRow("online extraction") << "pushButton" << "https://tools.kelvo.test/ocr?from=lqx#top";
    }
    void webPagesOpenTheirAddresses()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        settings().setValue(GlobalConstants::WEB_HOST_KEY, kHost);
        settings().setValue(GlobalConstants::ONLINE_EXTRACTION_PAGE_KEY, "https://tools.kelvo.test/ocr?from=lqx#top");
        urls.opened.clear();
        prompts.clear();
        if (auto *action = w->findChild<QAction *>(name))
            action->trigger();
        else
            QTest::mouseClick(child<QAbstractButton>(w, qPrintable(name)), Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(address)});
        QVERIFY(prompts.asked.isEmpty());
    }

    // With the shipped placeholder host nothing reaches the browser: the user is told.
    void placeholderAddressesAreNotOpened()
    {
        settings().remove(GlobalConstants::WEB_HOST_KEY);
        settings().remove(GlobalConstants::ONLINE_EXTRACTION_PAGE_KEY);
        urls.opened.clear();
        prompts.clear();
        w->findChild<QAction *>("action")->trigger();
        QTest::mouseClick(child<QPushButton>(w, "pushButton"), Qt::LeftButton);
        QVERIFY(urls.opened.isEmpty());
        QCOMPARE(prompts.asked.size(), 2);
        QVERIFY(prompts.asked[0].text.contains("https://lqxocr.invalid/contact"));
        QVERIFY(prompts.asked[1].text.contains("tools.lqxocr.invalid"));
        QCOMPARE(prompts.asked[0].kind, PromptRequest::Warning);
    }

    void aboutBox()
    {
        settings().setValue(GlobalConstants::WEB_HOST_KEY, kHost);
        prompts.clear();
        w->findChild<QAction *>("about_action")->trigger();
        QCOMPARE(prompts.asked.size(), 1);
        const PromptRequest &about = prompts.asked.first();
        QCOMPARE(about.title, QString("关于软件"));
        QCOMPARE(about.text, QString("版本:2.9\n\n更多信息www.kelvo.test\n"));
        QCOMPARE(about.kind, PromptRequest::Plain);
        QVERIFY(about.rejectText.isEmpty() && about.rejectButton == 0);
    }

    // Menu bar entries in order, with their texts.
    void menus()
    {
        QStringList titles;
        for (QAction *menu : w->menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, QStringList({"菜单", "更多软件", "联系我们"}));
        QCOMPARE(w->findChild<QAction *>("about_action")->text(), QString("关于"));
        QCOMPARE(w->findChild<QAction *>("action_2")->text(), QString("关于软件"));
    }

    // Closing while a batch runs (PaddleOCR over two short videos): No keeps window and batch; Yes,
    // then "don't save", stops the batch and the window closes only when the batch has ended, its job
    // threads included. A batch that ends later closes nothing; without a batch the window closes at
    // once, unasked.
    void closeDuringABatch()
    {
        // Boxes of other pages (the account page asking to sign in) are declined; each close gets
        // its own answer.
        prompts.answer = false;
        settings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        w->showTaskListPage();
        TaskListWidgetsClass &panel = w->taskList;
        const QString video = qEnvironmentVariable("LQX_FIXTURES") + "/tasks/small.mp4";
        panel.addFiles({video, video});
        QCOMPARE(panel.tasks->tasks.size(), 2);
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks)) {
            QSignalSpy ready(job, &My_video_subORC::loadThumbnail_ok);
            QVERIFY(job->thumbnail_loaded || ready.wait(60000));
            job->setEngine(RecognitionMode::PaddleOcr);
            job->frameNumber_orc = 25;
        }
        auto *spinner = child<QWidget>(&panel, "Cancel_pIndicator");
        bool asked = false;
        // The handlers go with this test (they use its locals).
        QObject scope;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &scope, [&] {
            if (asked)
                return;
            asked = true;
            QVERIFY(panel.isRunning);
            const qsizetype before = prompts.asked.size();
            prompts.answers = {false};
            QVERIFY(!w->close());
            QVERIFY(w->isVisible());
            QVERIFY(!spinner->isVisible());
            QCOMPARE(prompts.asked.size(), before + 1);
            const PromptRequest question = prompts.asked.last();
            QCOMPARE(question.title, QString("确认"));
            QCOMPARE(question.text, QString("正在运行！确定要关闭吗？"));
            QCOMPARE(question.acceptButton, int(QMessageBox::Yes));
            QCOMPARE(question.rejectButton, int(QMessageBox::No));

            prompts.answers = {true};
            // The unsaved list is offered for saving before anything stops: not saved here.
            prompts.choices = {PromptAnswer::Alternate};
            QVERIFY(!w->close());
            QVERIFY(w->isVisible());
            QVERIFY(panel.isRunning);
            QVERIFY(spinner->isVisible()); // stopping
            QCOMPARE(prompts.asked.size(), before + 3);
            QCOMPARE(prompts.titles().mid(int(before) + 1), QStringList({QString("确认"), QString("未保存的更改")}));
            // A second close while stopping asks nothing more.
            QVERIFY(!w->close());
            QCOMPARE(prompts.asked.size(), before + 3);
        });
        bool threadsEnded = false;
        connect(&panel, &TaskListWidgetsClass::batchEndedSig, &scope, [&] {
            threadsEnded = true;
            for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
                threadsEnded = threadsEnded && !(job->decoder && job->decoder->isRunning());
        });
        QTest::mouseClick(child<QPushButton>(&panel, "runpushButton"), Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(threadsEnded);
        QVERIFY(!w->isVisible());
        QVERIFY(!panel.isRunning);
        QCOMPARE(prompts.titles().last(), QString("未保存的更改"));
        QVERIFY(prompts.choices.isEmpty());
        QCOMPARE(panel.tasks->tasks.at(0)->status, int(JobStatus::Cancelled));
        QCOMPARE(panel.tasks->tasks.at(1)->status, int(JobStatus::Waiting));

        // The next batch runs to its end with the window open, and leaves it open.
        w->show();
        prompts.clear();
        QSignalSpy ended(&panel, &TaskListWidgetsClass::batchEndedSig);
        QTest::mouseClick(child<QPushButton>(&panel, "runpushButton"), Qt::LeftButton);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(panel.tasks->tasks.at(1)->status, int(JobStatus::Completed));
        QVERIFY(w->isVisible());
        prompts.choices = {PromptAnswer::Alternate};
        QVERIFY(w->close());
        QVERIFY(!prompts.texts().contains(QString("正在运行！确定要关闭吗？")));
        QCOMPARE(prompts.titles(), QStringList{QString("未保存的更改")});
    }

    // Closing during a batch asks every question before anything stops: the running question, then
    // the unsaved-work box (a stopped run changes its task, so it comes whenever a batch runs). Any
    // "no" or "cancel" leaves the window open and the batch running; "save" writes the project once
    // the batch has stopped, with the stopped task as it ended.
    void closeQuestionsComeBeforeTheStop_data()
    {
        QTest::addColumn<int>("answer");    // of the unsaved-work box
        QTest::addColumn<bool>("withPath"); // the project has a file
        QTest::addColumn<bool>("closes");
        QTest::newRow("cancel keeps the window and the batch") << int(PromptAnswer::Rejected) << true << false;
        QTest::newRow("save, its file dialog cancelled: the batch goes on") << int(PromptAnswer::Accepted) << false
                                                                               << false;
        QTest::newRow("save: written once the batch has stopped, then closed") << int(PromptAnswer::Accepted) << true
                                                                                  << true;
    }
    void closeQuestionsComeBeforeTheStop()
    {
        QFETCH(int, answer);
        QFETCH(bool, withPath);
        QFETCH(bool, closes);
        settings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        w->show();
        w->showTaskListPage();
        TaskListWidgetsClass &panel = w->taskList;
        prompts.answer = true;
        panel.listView()->selectAll();
        panel.listView()->deleteSelected();
        QVERIFY(TaskTest::addAndWait(panel, {TaskTest::fixture("small.mp4"), TaskTest::fixture("small.mp4")}));
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks)) {
            job->setEngine(RecognitionMode::PaddleOcr);
            job->frameNumber_orc = 25;
        }
        QTemporaryDir dir;
        const QString project = dir.filePath("closing.wlqxocr");
        panel.projectPath = withPath ? project : QString();
        auto *spinner = child<QWidget>(&panel, "Cancel_pIndicator");
        bool closed = true, stopping = true, running = false;
        int statusAtClose = -1;
        bool asked = false;
        const QMetaObject::Connection once = connect(panel.tasks, &TaskListOBJ::progress_updataSig, this, [&] {
            if (asked)
                return;
            asked = true;
            prompts.clear();
            prompts.answers = {true};
            prompts.choices = {PromptAnswer(answer)};
            prompts.paths.clear();
            closed = w->close();
            stopping = spinner->isVisible();
            running = panel.isRunning;
            statusAtClose = panel.tasks->tasks.at(0)->status;
        });
        QSignalSpy ended(&panel, &TaskListWidgetsClass::batchEndedSig);
        QTest::mouseClick(child<QPushButton>(&panel, "runpushButton"), Qt::LeftButton);
        disconnect(once);
        QVERIFY(asked);
        QVERIFY(!closed);
        QVERIFY(running);
        QCOMPARE(prompts.titles(), QStringList({QString("确认"), QString("未保存的更改")}));
        QCOMPARE(prompts.files.size(), withPath ? 0 : 1);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(w->isVisible(), !closes);
        QCOMPARE(stopping, closes);
        if (!closes) {
            // The batch was never stopped: both tasks ran to their end, and the window stays.
            QCOMPARE(statusAtClose, int(JobStatus::Identifying));
            QCOMPARE(panel.tasks->tasks.at(0)->status, int(JobStatus::Completed));
            QCOMPARE(panel.tasks->tasks.at(1)->status, int(JobStatus::Completed));
            QVERIFY(!QFileInfo::exists(project));
        } else {
            QCOMPARE(panel.tasks->tasks.at(0)->status, int(JobStatus::Cancelled));
            QCOMPARE(panel.tasks->tasks.at(1)->status, int(JobStatus::Waiting));
            // The file holds the list as the batch left it.
            QFile file(project);
            QVERIFY(file.open(QIODevice::ReadOnly));
            TaskListOBJ read;
            QDataStream in(&file);
            in >> read;
            QCOMPARE(in.status(), QDataStream::Ok);
            QCOMPARE(read.tasks.size(), 2);
            QCOMPARE(read.tasks.at(0)->status, int(JobStatus::Cancelled));
            QCOMPARE(read.tasks.at(1)->status, int(JobStatus::Waiting));
            qDeleteAll(read.tasks);
            QVERIFY(!panel.isModified());
        }
        w->show();
        prompts.clear();
        prompts.answer = true;
        panel.listView()->selectAll();
        panel.listView()->deleteSelected();
    }

    // Closing with unsaved work asks: save, don't save, cancel. What counts as unsaved: a task reset
    // since the last save, or an edit an open editor made in its task (it writes into the task in
    // place; the task list compares the task with what it was when the editor opened).
    void closeAsksToSaveUnsavedWork_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("cancel keeps the window open")
            << "reset" << int(PromptAnswer::Rejected) << true << false << false;
        QTest::newRow("don't save closes, nothing is written")
            << "reset" << int(PromptAnswer::Alternate) << true << true << false;
        QTest::newRow("save writes the project, then closes")
            << "reset" << int(PromptAnswer::Accepted) << true << true << true;
        QTest::newRow("save, its file dialog cancelled: the window stays")
            << "reset" << int(PromptAnswer::Accepted) << false << false << false;
        QTest::newRow("an edit made in an open editor, saved")
            << "editor" << int(PromptAnswer::Accepted) << true << true << true;
        QTest::newRow("an edit made in an open editor, cancelled")
            << "editor" << int(PromptAnswer::Rejected) << true << false << false;
    }
    void closeAsksToSaveUnsavedWork()
    {
        QFETCH(QString, change);
        QFETCH(int, answer);
        QFETCH(bool, withPath);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        settings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        w->show();
        w->showTaskListPage();
        TaskListWidgetsClass &panel = w->taskList;
        TaskQListWidget *view = panel.listView();
        prompts.answer = true; // tasks with results go only when the user says yes
        view->selectAll();
        view->deleteSelected();
        QVERIFY(TaskTest::addAndWait(panel, {TaskTest::fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        job->status = JobStatus::Completed;
        job->sub_ok_list = {My_sub_ok(0, 1000, QStringLiteral("第一行"), {})};
        QTemporaryDir dir;
        const QString project = dir.filePath("work.wlqxocr");
        panel.projectPath = project;
        QVERIFY(panel.saveProject(false));
        if (!withPath)
            panel.projectPath.clear();
        const QByteArray before = readFile(project);
        QPointer<QWidget> editor;
        if (change == "editor") {
            panel.openEditor(0);
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("VideoQtWidgets") && top->isVisible())
                    editor = top;
            QVERIFY(editor);
            QVERIFY(!panel.isModified());
            job->sub_ok_list[0].text = QStringLiteral("在编辑器里改过"); // what the block list writes
        } else {
            view->selectAll();
            view->resetSelected(1); // back to waiting
        }
        QVERIFY(panel.isModified());

        prompts.clear();
        prompts.choices = {PromptAnswer(answer)};
        QCOMPARE(w->close(), closes);
        QCOMPARE(w->isVisible(), !closes);
        QCOMPARE(prompts.titles(), QStringList{QString("未保存的更改")});
        QCOMPARE(prompts.files.size(), withPath ? 0 : int(answer == int(PromptAnswer::Accepted)));
        QCOMPARE(readFile(project) != before, written);
        QCOMPARE(panel.isModified(), !written);
        if (change == "editor") {
            // The editor goes with the main window, or stays open with it.
            QCOMPARE(editor.isNull() || !editor->isVisible(), closes);
            if (editor)
                editor->close();
            QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 60000);
        }
        w->show();
        view->selectAll();
        view->deleteSelected();
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
