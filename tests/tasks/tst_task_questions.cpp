// The questions the batch page asks before work is thrown away, with every answer: "重置" and
// deleting (button, Delete key, menu) a task with results, and running a task again over edited
// blocks; and the reason given for each file an addition refuses.
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "task_test_support.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/task_results.h"

using TaskTest::appSettings;
using TaskTest::child;
using TaskTest::chooseFromMenu;
using TaskTest::kBatchTimeoutMs;
using TaskTest::fixture;

namespace {

// The count also numbers the texts, starting at one: blocks(2) gives 0 to 800 with "第1行" and 1000
// to 1800 with "第2行". These texts differ from what a real run reads in the videos, so a test can
// tell planted blocks from recognised ones. A count of zero gives an empty list.
QList<My_sub_ok> blocks(int count)
{
    QList<My_sub_ok> list;
    for (int i = 0; i < count; ++i)
        list << My_sub_ok(i * 1000, i * 1000 + 800, QStringLiteral("第%1行").arg(i + 1), {});
    return list;
}

// Stands in for the raw reads of single frames, which a job keeps in sub_list, apart from the
// finished blocks in sub_ok_list. frames(5) gives the times 0, 160, 320, 480 and 640. Each frame
// gets one text and one rectangle, so the two lists in it stay the same length.
QList<My_sub> frames(int count)
{
    QList<My_sub> list;
    for (int i = 0; i < count; ++i) {
        My_sub frame;
        frame.time = i * 160;
        frame.text_list << QStringLiteral("read");
        frame.rect_list << QRect(10, 10, 50, 20);
        list << frame;
    }
    return list;
}

// The texts of the blocks, in order.
QStringList texts(const My_video_subORC *job)
{
    QStringList out;
    for (const My_sub_ok &block : job->sub_ok_list)
        out << block.text;
    return out;
}
} // namespace

class TaskQuestionsTest : public QObject
{
    Q_OBJECT

private:
    // Answers the boxes in place of a user. A test queues its replies before the action that opens
    // the box (answers for yes or no, choices for the box with three ways out, files for the file
    // dialog) and afterwards reads the requests from asked.
    TaskTest::ScriptedHandler prompts;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&prompts);
        // Written before any test builds a panel, so each panel finds the setting in place.
        appSettings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
    }
    // Qt Test calls this before every data row as well as every test function. Without it,
    // requests recorded for one row would be counted in the next, and checks on asked.size() would
    // fail.
    void init() { prompts.clear(); }

    // "重置" asks before it clears anything: the box names the task, what is lost (the count) and,
    // for a task that reads pictures, that the smart filter goes off. Nothing to lose: no box.
    void resetAsks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("says");    // the box's lines after the first
        QTest::addColumn<bool>("asked");
        const QString defaults = QStringLiteral("识别范围、识别区域、间隔帧、引擎和语言恢复为默认值。");
        const QString filter = QStringLiteral("重置后“智能过滤字幕”将关闭：需要时请在编辑器中重新勾选。");
        // The number in this sentence belongs to blocks(3) in the test body, as the 5 in the row
        // for frames belongs to frames(5). Change them together.
        const QString three = QStringLiteral("3 个字幕块将被清除，对它们的编辑和翻译也一起丢失，无法撤销。");
        QTest::newRow("blocks, reset") << "first.mp4" << "blocks" << true << QStringList{three, defaults, filter} << true;
        QTest::newRow("blocks, cancelled") << "first.mp4" << "blocks" << false << QStringList{three, defaults, filter}
                                           << true;
        QTest::newRow("frames of a stopped run, reset")
            << "first.mp4" << "frames" << true
            << QStringList{QStringLiteral("已识别的 5 帧将被清除，无法撤销。"), defaults, filter} << true;
        QTest::newRow("nothing but the filter, cancelled")
            << "first.mp4" << "nothing" << false << QStringList{defaults, filter} << true;
        // The answer is true although no box appears: here the column only selects the checks
        // further down, which expect the reset to have gone through unasked.
        QTest::newRow("nothing to lose: no question") << "first.mp4" << "filter off" << true << QStringList() << false;
        QTest::newRow("sound: no filter to lose") << "voice.m4a" << "blocks" << false << QStringList{three, defaults}
                                                  << true;
    }
    void resetAsks()
    {
        QFETCH(QString, file);
        QFETCH(QString, state);
        QFETCH(bool, answer);
        QFETCH(QStringList, says);
        QFETCH(bool, asked);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture(file)}));
        My_video_subORC *job = panel.tasks->tasks.first();
        // A crop other than the default, so the cancelled rows can prove that a refused reset
        // leaves the recognition area alone.
        job->setCropRect(QRect(0, 500, 1280, 220));
        // On for every state but "filter off", the sound file included. The sound row therefore
        // shows that the box leaves out the filter line because of the kind of file, not because
        // the flag is off.
        job->isProcessTextV2 = state != "filter off";
        if (state == "blocks") {
            job->status = JobStatus::Completed;
            job->sub_ok_list = blocks(3);
        } else if (state == "frames") {
            job->status = JobStatus::Cancelled;
            job->sub_list = frames(5);
        }
        // Taken after the state was planted: "nothing" keeps the status that adding the file gave
        // it, while the other states set their own.
        const int statusBefore = job->status;
        // The job's fields were written directly, behind the panel's back, so the rows are
        // refreshed by hand before the menu is used.
        panel.listView()->updateRows();
        prompts.answers = {answer};
        // Checking the returned entries makes a missing menu entry fail here, instead of showing
        // up later as a question that was not asked.
        QVERIFY(chooseFromMenu(panel.listView(), 0, QStringLiteral("重置")).contains(QStringLiteral("重置")));
        QCOMPARE(prompts.asked.size(), int(asked));
        if (asked) {
            const PromptRequest box = prompts.asked.first();
            QCOMPARE(box.title, QStringLiteral("重置任务"));
            QCOMPARE(box.text, QStringLiteral("重置“%1”？").arg(file));
            // Compares the whole text, so the order of the lines counts and a surplus line fails
            // too.
            QCOMPARE(box.informativeText, says.join('\n'));
            QCOMPARE(box.acceptText, QStringLiteral("重置"));
            QCOMPARE(box.rejectText, QStringLiteral("取消"));
            QCOMPARE(box.defaultButton, PromptRequest::RejectDefault);
        }
        if (answer) {
            // The status is a plain int, and QCOMPARE wants the same type on both sides, hence the
            // cast.
            QCOMPARE(job->status, int(JobStatus::Waiting));
            QVERIFY(job->sub_ok_list.isEmpty() && job->sub_list.isEmpty());
            QVERIFY(!job->isProcessTextV2);
            // The test does not refresh the rows after the reset, so this label shows that the
            // panel did it by itself.
            QCOMPARE(panel.listView()->rowWidget(0)->findChild<QLabel *>("state_label")->text(), QStringLiteral("读取"));
        } else {
            QCOMPARE(job->status, statusBefore);
            // Each state fills at most one of the two lists; the other must still be empty, and
            // for "nothing" both are.
            QCOMPARE(job->sub_ok_list.size(), state == "blocks" ? 3 : 0);
            QCOMPARE(job->sub_list.size(), state == "frames" ? 5 : 0);
            QVERIFY(job->isProcessTextV2);
            QCOMPARE(job->cropRect, QRect(0, 500, 1280, 220));
        }
    }

    // Several tasks: one box for all, with the sum of what they lose; "仅重置状态" and
    // "状态设置完成" lose nothing and ask nothing.
    void resetOfSeveralTasks()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("second.mp4"), fixture("small.mp4")}));
        // Copies the list but not the jobs: the pointers are the panel's own, so results planted
        // through them are what the menu acts on.
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        jobs[0]->status = JobStatus::Completed;
        jobs[0]->sub_ok_list = blocks(2);
        jobs[1]->status = JobStatus::Completed;
        jobs[1]->sub_ok_list = blocks(4);
        panel.listView()->selectAll();
        // Tried while the blocks are still there; with nothing to lose, the absence of a question
        // would prove nothing.
        for (const QString &entry : {QStringLiteral("仅重置状态"), QStringLiteral("状态设置完成")}) {
            chooseFromMenu(panel.listView(), 0, entry);
            QVERIFY(prompts.asked.isEmpty());
        }
        QCOMPARE(jobs[0]->sub_ok_list.size(), 2);
        prompts.answers = {false};
        chooseFromMenu(panel.listView(), 0, QStringLiteral("重置"));
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked[0].text, QStringLiteral("重置所选的 3 个任务？"));
        // The sum is 2 + 4 + 0: the third task has no results, yet it counts among the 3 tasks
        // named in the question.
        QVERIFY2(prompts.asked[0].informativeText.startsWith(QStringLiteral("6 个字幕块将被清除")),
                 qPrintable(prompts.asked[0].informativeText));
        QCOMPARE(jobs[1]->sub_ok_list.size(), 4);
        // The requests are not cleared after the cancelled try, so asked grows to two here; the
        // checks on its size and first entry have to come before this point.
        prompts.answers = {true};
        chooseFromMenu(panel.listView(), 0, QStringLiteral("重置"));
        for (My_video_subORC *job : jobs)
            QVERIFY(job->sub_ok_list.isEmpty() && job->status == JobStatus::Waiting);
    }

    // Deleting a task with results asks, however it is asked for: the button, the Delete key, the
    // menu. A task without results goes at once.
    void deleteAsks_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("results");
        QTest::addColumn<bool>("answer");
        // Two rows for each way make six, and the row after the loop is the seventh. addRow is
        // used because it formats the row's name, which newRow does not.
        for (const char *way : {"button", "Delete key", "menu"}) {
            QTest::addRow("%s, with results, deleted", way) << way << true << true;
            QTest::addRow("%s, with results, kept", way) << way << true << false;
        }
        QTest::newRow("Delete key, nothing to lose") << "Delete key" << false << false;
    }
    void deleteAsks()
    {
        QFETCH(QString, way);
        QFETCH(bool, results);
        QFETCH(bool, answer);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        if (results) {
            job->status = JobStatus::Completed;
            job->sub_ok_list = blocks(2);
        }
        TaskQListWidget *view = panel.listView();
        // All three ways act on the selection, so it is set to the first row alone, whatever
        // adding the files left selected.
        view->clearSelection();
        view->item(0)->setSelected(true);
        prompts.answers = {answer};
        if (way == "button") {
            QTest::mouseClick(child(panel, "delpushButton"), Qt::LeftButton);
        } else if (way == "Delete key") {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Delete);
        } else {
            chooseFromMenu(view, 0, QStringLiteral("删除"));
        }
        QCOMPARE(prompts.asked.size(), int(results));
        if (results) {
            const PromptRequest box = prompts.asked.first();
            QCOMPARE(box.title, QStringLiteral("删除任务"));
            QCOMPARE(box.text, QStringLiteral("删除“first.mp4”？"));
            QCOMPARE(box.informativeText, QStringLiteral("2 个字幕块将一并删除，对它们的编辑和翻译也一起丢失，无法撤销。\n"
                                                         "媒体文件本身不会被删除。"));
            QCOMPARE(box.acceptText, QStringLiteral("删除"));
            QCOMPARE(box.defaultButton, PromptRequest::RejectDefault);
        }
        // Without results the queued answer is never used. In the last row results and answer are
        // both false, so gone is true: one task is left, although the answer on offer was to keep
        // it.
        const bool gone = answer || !results;
        QCOMPARE(panel.tasks->tasks.size(), gone ? 1 : 2);
        QCOMPARE(view->count(), gone ? 1 : 2);
        // The count alone would not show which task went. After a deletion the second file moves
        // up to the front.
        QCOMPARE(panel.tasks->tasks.first()->raw_path, fixture(gone ? "small.mp4" : "first.mp4"));
        QVERIFY(QFileInfo::exists(fixture("first.mp4")));
    }

    // A run over blocks that were edited since their run asks first: run them again (the edits go),
    // pass the task over, or start nothing. Blocks as their run left them ask nothing.
    void runningAgainOverEditedBlocks()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        job->setEngine(RecognitionMode::PaddleOcr);
        job->setCropRect(QRect(0, 560, 1280, 160));
        job->frameNumber_orc = 5;
        // The two spies tell a batch from a job: runSig fires when the panel starts a batch,
        // progress_updata when this job really works. A skipped task shows up as one more run with
        // no progress.
        QSignalSpy runs(&panel, &TaskListWidgetsClass::runSig);
        QSignalSpy started(job, &My_video_subORC::progress_updata);
        // The click returns only when the batch is over, so the checks after start() need no
        // waiting.
        auto start = [&] { QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton); };
        const QStringList truth{QStringLiteral("Good morning everyone"), QStringLiteral("Welcome to the batch page")};

        start();
        QCOMPARE(job->status, int(JobStatus::Completed));
        QCOMPARE(texts(job), truth);
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(!TaskResults::blocksEdited(job));

        // Untouched blocks: the run goes ahead unasked.
        panel.listView()->item(0)->setSelected(true);
        // Puts the finished task back to waiting and keeps its blocks. A batch passes over
        // completed tasks, so without this the next start would not touch it.
        chooseFromMenu(panel.listView(), 0, QStringLiteral("仅重置状态"));
        // Reports of the first run would otherwise satisfy the check that the second one took
        // place.
        started.clear();
        start();
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(!started.isEmpty());
        QCOMPARE(job->status, int(JobStatus::Completed));

        // An edit as the editor's block list writes it, then back to waiting.
        job->sub_ok_list[1].text = QStringLiteral("Welcome to the batch page (checked)");
        // The text changes in one block and a translation is added to the other, so both kinds of
        // loss can be checked separately later.
        job->sub_ok_list[0].translations.insert(QStringLiteral("zh"), QStringLiteral("大家早上好"));
        QVERIFY(TaskResults::blocksEdited(job));
        chooseFromMenu(panel.listView(), 0, QStringLiteral("仅重置状态"));
        const QList<My_sub_ok> edited = job->sub_ok_list;

        // Cancel: nothing starts.
        prompts.choices = {PromptAnswer::Rejected};
        const int runsBefore = runs.count();
        started.clear();
        start();
        QCOMPARE(prompts.asked.size(), 1);
        const PromptRequest box = prompts.asked.first();
        QCOMPARE(box.title, QStringLiteral("再次识别"));
        QCOMPARE(box.text, QStringLiteral("再次识别会用新的结果替换以下任务的字幕块，对它们的编辑和翻译将丢失："));
        QCOMPARE(box.informativeText, QStringLiteral("first.mp4（2 个字幕块）"));
        QCOMPARE(box.acceptText, QStringLiteral("再次识别"));
        QCOMPARE(box.alternateText, QStringLiteral("跳过这些任务"));
        QCOMPARE(box.rejectText, QStringLiteral("取消"));
        QCOMPARE(box.defaultButton, PromptRequest::RejectDefault);
        // Cancelling stops before the panel even announces a run, unlike skipping, which raises
        // this count by one.
        QCOMPARE(runs.count(), runsBefore);
        QVERIFY(!panel.isRunning);
        QVERIFY(started.isEmpty());
        QCOMPARE(job->status, int(JobStatus::Waiting));
        QCOMPARE(job->sub_ok_list[1].text, edited[1].text);

        // Skip: the batch runs, the task is passed over and keeps its edits.
        prompts.clear();
        prompts.choices = {PromptAnswer::Alternate};
        start();
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(runs.count(), runsBefore + 1);
        QVERIFY(started.isEmpty());
        // Still waiting with its edits, so the next start must ask again; the last part of the
        // test relies on that.
        QCOMPARE(job->status, int(JobStatus::Waiting));
        QCOMPARE(job->sub_ok_list[1].text, edited[1].text);
        QCOMPARE(job->sub_ok_list[0].translations.value("zh"), QStringLiteral("大家早上好"));

        // Run again: the run's own blocks replace the edits.
        prompts.clear();
        prompts.choices = {PromptAnswer::Accepted};
        start();
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY(!started.isEmpty());
        QCOMPARE(job->status, int(JobStatus::Completed));
        QCOMPARE(texts(job), truth);
        QVERIFY(job->sub_ok_list[0].translations.isEmpty());
    }

    // A task made to wait again while a batch runs is asked about when the batch reaches it, on its
    // own; blocks read from a project count as edited (nobody can tell that they were not).
    void runningAgainDuringABatchAndFromAProject_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("skipped") << false;
        QTest::newRow("run again") << true;
    }
    void runningAgainDuringABatchAndFromAProject()
    {
        QFETCH(bool, again);
        QTemporaryDir dir;
        const QString project = dir.filePath("edited.wlqxocr");
        {
            TaskListWidgetsClass panel;
            // The order matters: the small file becomes row 0 and keeps the batch busy while the
            // task with blocks, in row 1, is changed.
            QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4"), fixture("first.mp4")}));
            My_video_subORC *edited = panel.tasks->tasks.at(1);
            edited->status = JobStatus::Completed;
            edited->sub_ok_list = blocks(2);
            panel.projectPath = project;
            QVERIFY(panel.saveProject(false));
        }
        TaskListWidgetsClass panel;
        panel.show();
        // Queued before the click, because the dialog is answered while the click is being
        // handled.
        prompts.files = {{project}};
        QTest::mouseClick(child(panel, "openproject_pushButton"), Qt::LeftButton);
        QCOMPARE(panel.tasks->tasks.size(), 2);
        // Media information arrives after the project has opened, so the jobs are set up only once
        // it is there.
        for (My_video_subORC *job : panel.tasks->tasks)
            QVERIFY(TaskTest::waitReady(job));
        My_video_subORC *first = panel.tasks->tasks.at(0);
        My_video_subORC *second = panel.tasks->tasks.at(1);
        for (My_video_subORC *job : {first, second}) {
            job->setEngine(RecognitionMode::PaddleOcr);
            job->frameNumber_orc = 25;
        }
        second->setCropRect(QRect(0, 560, 1280, 160));
        second->frameNumber_orc = 5;
        QVERIFY(TaskResults::blocksEdited(second));
        QSignalSpy secondRan(second, &My_video_subORC::progress_updata);

        bool madeToWait = false;
        // The second task was saved as completed, so the batch would pass it over. The first
        // progress report of row 0 puts it back to waiting in mid-batch; the flag keeps later
        // reports from doing it again.
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&](int row) {
            if (madeToWait || row != 0)
                return;
            madeToWait = true;
            panel.listView()->clearSelection();
            panel.listView()->item(1)->setSelected(true);
            panel.listView()->resetSelected(1);
        });
        prompts.clear();
        // During a batch the box has two ways out, so it takes a yes or no. The box at the start
        // of a batch has three and reads choices instead.
        prompts.answers = {again};
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        QVERIFY(madeToWait);
        QCOMPARE(prompts.asked.size(), 1);
        const PromptRequest box = prompts.asked.first();
        QCOMPARE(box.title, QStringLiteral("再次识别"));
        QCOMPARE(box.text, QStringLiteral("再次识别会用新的结果替换“first.mp4”的 2 个字幕块，对它们的编辑和翻译将丢失。"));
        QCOMPARE(box.acceptText, QStringLiteral("再次识别"));
        QCOMPARE(box.rejectText, QStringLiteral("跳过"));
        QCOMPARE(first->status, int(JobStatus::Completed));
        if (again) {
            // The run's own blocks replace the edited ones.
            QVERIFY(!secondRan.isEmpty());
            QCOMPARE(second->status, int(JobStatus::Completed));
            QCOMPARE(texts(second),
                     QStringList({QStringLiteral("Good morning everyone"), QStringLiteral("Welcome to the batch page")}));
            QVERIFY(!TaskResults::blocksEdited(second));
            return;
        }
        QVERIFY(secondRan.isEmpty());
        QCOMPARE(second->status, int(JobStatus::Waiting));
        QCOMPARE(texts(second), QStringList({QStringLiteral("第1行"), QStringLiteral("第2行")}));

        // At the next start the question comes before anything runs.
        prompts.clear();
        prompts.choices = {PromptAnswer::Rejected};
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        QCOMPARE(prompts.titles(), QStringList{QStringLiteral("再次识别")});
        QCOMPARE(prompts.asked.first().informativeText, QStringLiteral("first.mp4（2 个字幕块）"));
        // This spy was never cleared, so it covers both the batch that skipped the task and the
        // start that was cancelled.
        QVERIFY(secondRan.isEmpty());
    }

    // Each refused file is named with the reason: no media at all, a file cut short, an empty file,
    // a file that cannot be read.
    void refusedFilesSayWhy_data()
    {
        QTest::addColumn<QString>("kind");
        // Only the beginning of the reason: the one for the unreadable file ends in a colon, with
        // more text to follow.
        QTest::addColumn<QString>("reason");
        QTest::newRow("text") << "text" << "不是音频或视频文件";
        QTest::newRow("cut short") << "cut" << "文件不完整或已损坏，可能没有下载或复制完";
        QTest::newRow("empty") << "empty" << "文件是空的";
        QTest::newRow("unreadable") << "unreadable" << "无法读取文件：";
    }
    void refusedFilesSayWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // File permissions do not stop root from reading, so the refusal could not be provoked.
        if (kind == "unreadable" && geteuid() == 0)
            QSKIP("the superuser reads every file");
        QTemporaryDir dir;
        QString path;
        if (kind == "text") {
            path = fixture("notes.txt");
        } else if (kind == "cut") {
            // An interrupted download: the first third of a video whose index comes at its end.
            QFile whole(fixture("first.mp4"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            path = dir.filePath("interrupted.mp4");
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            // The division drops the remainder: 1000 bytes would leave 333. Both files close when
            // the branch ends, which flushes the shortened copy before the panel opens it.
            QVERIFY(cut.write(whole.read(whole.size() / 3)) > 0);
        } else if (kind == "empty") {
            path = dir.filePath("empty.mp4");
            QFile empty(path);
            // Opening for writing is enough to create the file with no bytes in it.
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else {
            path = dir.filePath("locked.mp4");
            QVERIFY(QFile::copy(fixture("small.mp4"), path));
            // Takes away every permission, and only after the copy is complete. The temporary
            // folder can still remove the file, since that depends on the folder's permissions.
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
        TaskListWidgetsClass panel;
        panel.show();
        // A good file goes along with the bad one, to show that a refusal does not hold up the
        // rest of the addition.
        panel.addFiles({fixture("small.mp4"), path});
        // Files are examined in the background, so the box comes some time after addFiles returns.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.asked.size(), 1, 60000);
        QCOMPARE(panel.tasks->tasks.size(), 1);
        const PromptRequest box = prompts.asked.first();
        QCOMPARE(box.title, QStringLiteral("以下文件不能导入"));
        QVERIFY2(box.text.startsWith(path + QStringLiteral("\n（") + reason), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QStringLiteral("）\n")));
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included below it;
// without that its meta-object would be missing when linking.
TASK_TEST_MAIN(TaskQuestionsTest)
#include "tst_task_questions.moc"
