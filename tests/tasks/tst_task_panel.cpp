// The batch page driven as a user drives it: drops, buttons, keys, the context menu, the paste
// chooser, the rows, exports and the editor hook, with prompts answered by a test handler.
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QScopeGuard>
#include <QWaitCondition>
#include <QLabel>
#include <QMessageBox>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>

#include "support/media_read_gate.h"
#include "editor/q_progress_indicator.h"
#include "model/global_constants.h"
#include "model/my_clip_data.h"
#include "job/my_video_suborc.h"
#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"
#include "speech/tiny_whisper_model.h"
#include "task_test_support.h"
#include "tasks/editor_opener.h"
#include "tasks/reveal_hook.h"
#include "tasks/task_clipboard.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

using TaskTest::appSettings;
using TaskTest::child;
using TaskTest::chooseFromMenu;
using TaskTest::kBatchTimeoutMs;
using TaskTest::fixture;
using TaskTest::whenOpen;

namespace {

// Several tests declare a local variable named view, which hides this function inside them, so
// view(panel) can be called only where there is no such variable.
TaskQListWidget *view(QWidget &panel)
{
    return child<TaskQListWidget>(panel, "listWidget");
}

// Ticks the paste chooser's groups (by option id) and presses its OK button, once it is shown.
void answerPasteChooser(QSet<int> ticked, bool *shown)
{
    // Call this before the action that opens the chooser, because that action does not return
    // until the chooser is closed. The flag behind shown must outlive the callback. It stays false
    // when no chooser appeared, which the callers check afterwards.
    whenOpen(false, [ticked, shown](QWidget *w) {
        *shown = true;
        // Every box is set, ticked or not, so the result does not depend on the chooser's
        // defaults. With {5}, for example, groups 1 to 4 are switched off even if they were
        // offered ticked.
        for (QCheckBox *box : w->findChildren<QCheckBox *>())
            box->setChecked(ticked.contains(box->property("optionId").toInt()));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("pasteOkButton")), Qt::LeftButton);
    });
}

// Builds the clipboard text of a copied task without needing a source task. The default rectangle
// lies inside a 640x360 picture (10 + 600 = 610 and 300 + 50 = 350). useVad and smartFilter hold
// opposite values, so a paste that mixed them up would be noticed, and the range 500 to 1500
// differs from the whole length of the clips.
QString clipText(QSize size, QRect rect = QRect(10, 300, 600, 50), double interval = 3)
{
    MyClipData clip;
    // The tag marks the record as a task's settings. A record with tag 1 is refused by the paste,
    // as pasteRefusesWhatIsNoTaskRecord checks.
    clip.formatTag = 2;
    clip.cropRect = rect;
    clip.videoSize = size;
    clip.frameInterval = interval;
    clip.engineId = RecognitionMode::PaddleOcr;
    clip.languages = QStringList{QStringLiteral("ch")};
    clip.useVad = true;
    clip.smartFilter = false;
    clip.inTimeMs = 500;
    clip.outTimeMs = 1500;
    return TaskClipboard::encode(clip);
}

// A test window standing in for the editor: the two signals the task list listens to.
class FakeEditor : public QWidget
{
    Q_OBJECT
public:
    // The job is kept so that a test can check which task the opener was called for.
    explicit FakeEditor(My_video_subORC *j) : job(j) {}
    My_video_subORC *job;
signals:
    // The opener hands the list a plain QWidget, and this class is local to the file, so the list
    // can find the two signals only by name at run time. Renaming either one, or changing its
    // arguments, would cut the connection without a compile error.
    void closeSig();
    void CopyAndPasteClick();
};
} // namespace

// Each test builds its own panel and drives it through its widgets, then reads the result from the
// job objects, the row labels and the recorded prompts. What the tests share is the prompt
// handler, the reveal list, the clipboard, the editor opener and the application settings. init()
// resets the first four; a test that changes a setting others rely on has to put it back. A click
// on the run button returns only when the batch is over, so anything to be done during a batch
// hangs on the progress signal.
class TestTaskPanel : public QObject
{
    Q_OBJECT

    TaskTest::ScriptedHandler prompts;
    QList<QUrl> revealed;

    // Prepares a job for a quick run: the interval of 25 is far above the 2 or 3 used elsewhere,
    // so fewer frames are recognised. Call it after addAndWait, because the media step also works
    // on the engine and the interval.
    static void makeShort(My_video_subORC *job)
    {
        job->setEngine(RecognitionMode::PaddleOcr);
        job->frameNumber_orc = 25;
    }

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&prompts);
        setRevealFunction([this](const QUrl &url) { revealed << url; });
        // With automatic saving on and no project path, a batch asks where to save. Switching it
        // off here keeps that question out of the tests that count prompts; automaticSave and
        // declinedAutomaticSaveHoldsForTheBatch switch it on for themselves.
        appSettings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
    }
    // QtTest calls this before each test function and again before each of its data rows, so
    // recorded prompts and queued answers do not leak from one row into the next.
    void init()
    {
        prompts.clear();
        revealed.clear();
        // The openers installed by the tests capture a local list by reference. One left over from
        // an earlier test would write to a list that no longer exists.
        setEditorOpener(nullptr);
        // The "empty clipboard" row of the paste test relies on this: it puts nothing on the
        // clipboard itself.
        QApplication::clipboard()->clear();
    }

    void dropSortsTheFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("on the empty hint") << "Drag_ui_widget";
        QTest::newRow("on the list") << "listWidget";
    }
    // Three paths are dropped and two tasks appear, because the folder makes none. The text file
    // is taken at first and leaves once its content has been read, so the count goes from before +
    // 2 to before + 1. The same steps run for both drop targets.
    void dropSortsTheFiles()
    {
        QFETCH(QString, target);
        TaskListWidgetsClass panel;
        panel.show();
        QTemporaryDir folder;
        QWidget *hint = child<QWidget>(panel, "Drag_ui_widget");
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        QVERIFY(hint->isVisible());
        QVERIFY(!view->isVisible());
        if (target == "listWidget") {
            // The list shows once a task is in it; then drops go to the list.
            QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4")}));
            QVERIFY(view->isVisible());
        }
        // This is 0 for the hint and 1 for the list, where one task was added to make the list
        // visible. The later counts and row numbers are relative to it.
        const int before = int(panel.tasks->tasks.size());
        // An item view takes its drops on the viewport, the child widget that covers its scrolling
        // area, so the event has to go there and not to the list itself.
        QWidget *on = target == "listWidget" ? view->viewport() : hint;
        QVERIFY(TaskTest::dropFiles(on, {fixture("small.mp4"), fixture("notes.txt"), folder.path()}));
        // Both files are tasks at once, their information read in the background; the text file
        // leaves the list once it is known to be no media.
        QCOMPARE(panel.tasks->tasks.size(), before + 2);
        // The warning comes from the background read, so the test waits up to a minute for it.
        // Only after it has arrived may the shorter list be checked.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.asked.size(), 1, 60000);
        QCOMPARE(panel.tasks->tasks.size(), before + 1);
        QCOMPARE(panel.tasks->tasks.last()->raw_path, fixture("small.mp4"));
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().title, QStringLiteral("以下文件不能导入"));
        // The text names the file and the reason. The dropped folder is not mentioned, since the
        // comparison covers the whole message.
        QCOMPARE(prompts.asked.first().text, fixture("notes.txt") + "\n（不是音频或视频文件）\n");
        QVERIFY(!hint->isVisible());
        QVERIFY(view->isVisible());
        QCOMPARE(view->count(), before + 1);
        // The new task sits right after those that were there, and rows count from 0: with one
        // task before, the new one is row 1 and becomes current.
        QCOMPARE(view->currentRow(), before);

        // The new row shows the job as its media arrive.
        My_video_subORC *job = panel.tasks->tasks.last();
        QVERIFY(TaskTest::waitReady(job));
        TaskCustomItem *row = view->rowWidget(before);
        // The label may be redrawn a little after the job reports ready, so this comparison
        // retries. The ones after it can then be made directly.
        QTRY_COMPARE(row->findChild<QLabel *>("state_label")->text(), QStringLiteral("读取"));
        QCOMPARE(row->findChild<QLabel *>("durationlabel")->text(), QStringLiteral("00:00:03"));
        QVERIFY(!row->findChild<QLabel *>("thumbnaillabel")->pixmap().isNull());

        // Deleting every task shows the hint again.
        view->selectAll();
        QTest::mouseClick(child(panel, "delpushButton"), Qt::LeftButton);
        QCOMPARE(panel.tasks->tasks.size(), 0);
        QVERIFY(hint->isVisible());
        QVERIFY(!view->isVisible());
    }

    // The second click is made from inside the progress signal, while the first click is still on
    // the call stack and isRunning is set. It must be swallowed: one runSig and one batchEndedSig
    // for the two clicks.
    void startTwiceStartsOneBatch()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4"), fixture("small.mp4")}));
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
            makeShort(job);
        QSignalSpy runs(&panel, &TaskListWidgetsClass::runSig);
        QSignalSpy ended(&panel, &TaskListWidgetsClass::batchEndedSig);
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        bool clickedAgain = false;
        int progressShown = -1;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&](int row) {
            // Progress is signalled repeatedly. The flag lets the body run once, and the check
            // after the batch shows that it ran at all, as a lambda that was not called would
            // otherwise pass unnoticed.
            if (clickedAgain)
                return;
            clickedAgain = true;
            // A failing check inside the lambda returns from the lambda only. QtTest still records
            // the failure, but the batch goes on to its end.
            QVERIFY(panel.isRunning);
            QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
            // The running row shows its state and progress bar.
            TaskCustomItem *item = view->rowWidget(row);
            QCOMPARE(item->findChild<QLabel *>("state_label")->text(), QStringLiteral("识别中"));
            QVERIFY(item->findChild<QProgressBar *>("progressBar")->isVisibleTo(item));
            progressShown = item->findChild<QProgressBar *>("progressBar")->value();
        });
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton); // returns when the batch is over
        QVERIFY(clickedAgain);
        // The value was taken at the first progress signal. The bar stands at 1 by then and not at
        // 0, so the row shows at once that the task has begun.
        QCOMPARE(progressShown, 1);
        QCOMPARE(runs.count(), 1);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!panel.isRunning);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(panel.tasks->tasks.at(i)->status, 3);
            // A test picture holds no text: the run kept no block, and the row says so.
            QCOMPARE(view->rowWidget(i)->findChild<QLabel *>("state_label")->text(), QStringLiteral("完成（无字幕）"));
            QVERIFY(!view->rowWidget(i)->findChild<QProgressBar *>("progressBar")->isVisibleTo(view->rowWidget(i)));
        }
    }

    // A start with no tasks still ends in one batchEndedSig and leaves isRunning false, so whoever
    // waits for the end of a batch is released. The box has a Yes button and no second one, hence
    // the reject button 0.
    void emptyListStartWarns()
    {
        TaskListWidgetsClass panel;
        QSignalSpy ended(&panel, &TaskListWidgetsClass::batchEndedSig);
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        QCOMPARE(prompts.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(prompts.asked.first().text, QStringLiteral("列表为空,先添加文件"));
        QCOMPARE(prompts.asked.first().acceptButton, int(QMessageBox::Yes));
        QCOMPARE(prompts.asked.first().rejectButton, 0);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!panel.isRunning);
    }

    // Stop during job 0 of three, by the button and by the main window's close handler.
    void stopEndsTheBatchAfterTheRunningJob_data()
    {
        QTest::addColumn<bool>("programmatic");
        QTest::newRow("stop button") << false;
        QTest::newRow("clickStopButton") << true;
    }
    // The stop is requested from the first progress signal, while job 0 is running. Job 0 must end
    // as cancelled and jobs 1 and 2 must stay waiting, without a completeOneSig for any of them.
    // The second start then shows that a stopped batch leaves the panel ready for another.
    void stopEndsTheBatchAfterTheRunningJob()
    {
        QFETCH(bool, programmatic);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4"), fixture("small.mp4"), fixture("small.mp4")}));
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
            makeShort(job);
        auto *spinner = child<QProgressIndicator>(panel, "Cancel_pIndicator");
        QVERIFY(!spinner->isVisible());
        QSignalSpy ones(panel.tasks, &TaskListOBJ::completeOneSig);
        QSignalSpy ended(&panel, &TaskListWidgetsClass::batchEndedSig);
        bool spinnerWhileStopping = false;
        bool stopped = false;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&] {
            if (stopped)
                return;
            stopped = true;
            if (programmatic)
                panel.clickStopButton();
            else
                QTest::mouseClick(child(panel, "stoppushButton"), Qt::LeftButton);
            // Read right after the request, while the job is still running, and checked only after
            // the batch. By then the spinner is hidden again, so it could not be observed later.
            spinnerWhileStopping = spinner->isVisible() && spinner->isAnimated();
            // The running task may be neither deleted nor reset while it runs.
            auto *view = child<TaskQListWidget>(panel, "listWidget");
            // Row 0 is the running task. Delete and reset are both tried on it, and each must
            // answer with its own message while the list keeps its three tasks.
            view->clearSelection();
            view->item(0)->setSelected(true);
            QTest::keyClick(&panel, Qt::Key_Delete);
            QCOMPARE(panel.tasks->tasks.size(), 3);
            QVERIFY(prompts.texts().last().startsWith(QStringLiteral("正在识别的任务不能删除")));
            view->resetSelected(0);
            QVERIFY(prompts.texts().last().startsWith(QStringLiteral("正在识别的任务不能重置")));
        });
        // This runs during the signal, before the click returns, so it checks the state that a
        // listener of batchEndedSig meets. A job that was not started may have no decoder, which
        // is why a null pointer counts as ended.
        connect(&panel, &TaskListWidgetsClass::batchEndedSig, &panel, [&] {
            // Every job thread has ended by now.
            for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
                QVERIFY(!job->decoder || !job->decoder->isRunning());
        });
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        QVERIFY(spinnerWhileStopping);
        QVERIFY(!spinner->isVisible());
        QCOMPARE(ended.count(), 1);
        // A cancelled task is not reported as completed. The spy is used again below, so this 0 is
        // also the starting point for the later count of 2.
        QCOMPARE(ones.count(), 0);
        QCOMPARE(panel.tasks->tasks.at(0)->status, 5);
        QCOMPARE(panel.tasks->tasks.at(1)->status, 1);
        QCOMPARE(panel.tasks->tasks.at(2)->status, 1);
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        QCOMPARE(view->rowWidget(0)->findChild<QLabel *>("state_label")->text(), QStringLiteral("取消"));
        QCOMPARE(view->rowWidget(1)->findChild<QLabel *>("state_label")->text(), QStringLiteral("读取"));

        // Stop with no batch running does nothing; a new start runs the two waiting jobs.
        QTest::mouseClick(child(panel, "stoppushButton"), Qt::LeftButton);
        QVERIFY(!spinner->isVisible());
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        // The new start takes the tasks with status 1 only. Task 0 has status 5 and is left alone,
        // so the count goes from 0 to 2 and not to 3.
        QCOMPARE(ones.count(), 2);
        QCOMPARE(panel.tasks->tasks.at(1)->status, 3);
        QCOMPARE(panel.tasks->tasks.at(2)->status, 3);
    }

    // What the main window does when it is closed during a batch: stop, and close once the batch has
    // really ended. The page and its jobs then go without waiting for any thread.
    void stopThenQuitEndsCleanly()
    {
        // The panel lives on the heap because the end of the batch deletes it. The QPointer turns
        // null at that moment, which is how the test sees that it has gone.
        QPointer<TaskListWidgetsClass> panel = new TaskListWidgetsClass;
        panel->show();
        QVERIFY(TaskTest::addAndWait(*panel, {fixture("small.mp4"), fixture("small.mp4")}));
        // The jobs are watched through guarded pointers too: they must be destroyed along with the
        // page, and a plain pointer could not show that.
        QList<QPointer<My_video_subORC>> jobs;
        for (My_video_subORC *job : std::as_const(panel->tasks->tasks)) {
            makeShort(job);
            jobs << job;
        }
        bool asked = false;
        connect(panel->tasks, &TaskListOBJ::progress_updataSig, panel, [&] {
            if (asked)
                return;
            asked = true;
            QVERIFY(panel->isRunning);
            panel->clickStopButton();
        });
        connect(panel, &TaskListWidgetsClass::batchEndedSig, panel, [&] {
            for (const QPointer<My_video_subORC> &job : std::as_const(jobs))
                QVERIFY(!job->decoder || !job->decoder->isRunning());
            // The signal is emitted while the panel is still inside its own run call, so deleting
            // it directly would pull the object from under that call. deleteLater puts the
            // deletion off until control is back in the event loop.
            panel->deleteLater();
        });
        QTest::mouseClick(panel->findChild<QPushButton *>("runpushButton"), Qt::LeftButton);
        QVERIFY(asked);
        // The deferred deletion needs the event loop, which this macro keeps running while it
        // waits.
        QTRY_VERIFY(panel.isNull());
        for (const QPointer<My_video_subORC> &job : std::as_const(jobs))
            QVERIFY(job.isNull());
    }

    void deletingRowsTwoToFour()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QStringList six;
        for (int i = 0; i < 6; ++i)
            six << fixture("small.mp4");
        // No waiting for the media here: deleting and selecting rows work on tasks whose
        // information has not been read yet.
        panel.addFiles(six);
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        // These two calls move the current row to 4. Clearing the selection afterwards leaves the
        // current row in place, and rows 2 to 4 are then selected one by one.
        view->setCurrentRow(2);
        view->setCurrentRow(4, QItemSelectionModel::SelectCurrent);
        view->clearSelection();
        view->item(2)->setSelected(true);
        view->item(3)->setSelected(true);
        view->item(4)->setSelected(true);
        QSignalSpy deleted(view, &TaskQListWidget::delitemSig);
        const QStringList offered = chooseFromMenu(view, 3, QStringLiteral("删除"));
        QCOMPARE(offered, (QStringList{"显示源文件", "显示输出文件", "打开编辑器", "拷贝属性", "粘贴属性", "重置", "仅重置状态",
                                       "状态设置完成", "导出srt字幕", "导出txt文本", "删除"}));
        // One signal per row, from the highest index down. Were row 2 removed first, the old row 3
        // would become row 2 and the remaining indexes would point at the wrong tasks.
        QCOMPARE(deleted.count(), 3);
        QCOMPARE(deleted.at(0).first().toInt(), 4);
        QCOMPARE(deleted.at(1).first().toInt(), 3);
        QCOMPARE(deleted.at(2).first().toInt(), 2);
        QCOMPARE(panel.tasks->tasks, (QList<My_video_subORC *>{jobs[0], jobs[1], jobs[5]}));
        QCOMPARE(view->count(), 3);
        // After rows 2 to 4 have gone, the sixth job has moved up to row 2, and that row becomes
        // current.
        QCOMPARE(view->currentRow(), 2);
        QCOMPARE(view->rowWidget(2)->job, jobs[5]);
        // Deleting the last row leaves no current row.
        view->clearSelection();
        view->item(2)->setSelected(true);
        view->deleteSelected();
        QCOMPARE(view->currentRow(), -1);
    }

    // Rows are made for what is in view: scrolling through a long list shows every job in its row.
    void rowsFollowTheView()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        QList<My_video_subORC *> jobs;
        for (int i = 0; i < 60; ++i) {
            // The jobs are made by hand with no file behind them, so sixty rows cost no media
            // reading. Odd rows are completed and even rows waiting, so a row widget showing its
            // neighbour's job would be caught by its label.
            auto *job = new My_video_subORC;
            job->file_name = QStringLiteral("task %1").arg(i);
            job->status = i % 2 ? JobStatus::Completed : JobStatus::Waiting;
            panel.tasks->addTask(job);
            jobs << job;
        }
        // Adding to the task list directly bypasses the panel's own way of adding files. The rows
        // and the switch from the hint to the list therefore have to be brought up to date by
        // hand.
        panel.listView()->rebuildRows();
        panel.updateEmptyHint();
        panel.show();
        TaskQListWidget *view = panel.listView();
        QVERIFY(view->existingRowWidget(0));
        QVERIFY(!view->existingRowWidget(59));
        // Bottom, top and then middle. Ending in the middle puts both row 0 and row 59 out of
        // view, which the last two checks need.
        for (int value : {view->verticalScrollBar()->maximum(), 0, view->verticalScrollBar()->maximum() / 2}) {
            view->verticalScrollBar()->setValue(value);
            // The first and last visible rows are found by asking what lies near the top and
            // bottom edge of the viewport. Rows cut off by an edge are therefore included and must
            // have their widget as well.
            const int first = view->indexAt(QPoint(1, 1)).row();
            int last = view->indexAt(QPoint(1, view->viewport()->height() - 2)).row();
            if (last < 0)
                last = view->count() - 1; // the view ends below the last row
            QVERIFY(first >= 0 && last >= first);
            for (int r = first; r <= last; ++r) {
                TaskCustomItem *row = view->existingRowWidget(r);
                QVERIFY(row);
                QVERIFY(row->isVisible());
                QCOMPARE(row->job, jobs.at(r));
                QCOMPARE(row->findChild<QLabel *>("name_label")->text(), jobs.at(r)->file_name);
                QCOMPARE(row->findChild<QLabel *>("state_label")->text(),
                         r % 2 ? QStringLiteral("完成（无字幕）") : QStringLiteral("读取"));
            }
        }
        // Rows far from the view are not kept.
        QVERIFY(!view->existingRowWidget(0));
        QVERIFY(!view->existingRowWidget(59));
    }

    // An empty action name makes chooseFromMenu return the offered entries without picking one, so
    // an empty list means that no menu was shown. The current row is cleared as well as the
    // selection, leaving the menu no row to work on.
    void noMenuWithoutSelection()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        panel.show();
        panel.addFiles({fixture("small.mp4")});
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->clearSelection();
        view->setCurrentRow(-1);
        QVERIFY(chooseFromMenu(view, -1, QString()).isEmpty());
        view->item(0)->setSelected(true);
        QVERIFY(!chooseFromMenu(view, 0, QString()).isEmpty());
    }

    void resetActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QRect>("crop");
        // A full reset drops the block and returns the rectangle to the whole 640x360 picture. The
        // other two actions touch the status alone, so the block and the odd rectangle set by the
        // test must survive.
        QTest::newRow("reset") << "重置" << 1 << 0 << QRect(0, 0, 640, 360);
        QTest::newRow("reset state only") << "仅重置状态" << 1 << 1 << QRect(1, 2, 3, 4);
        QTest::newRow("mark completed") << "状态设置完成" << 3 << 1 << QRect(1, 2, 3, 4);
    }
    void resetActions()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(int, blocks);
        QFETCH(QRect, crop);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        // The task starts in a status other than the expected one, so an action that did nothing
        // would fail: Failed when the result should be 3, Completed when it should be 1.
        job->status = action == "状态设置完成" ? JobStatus::Failed : JobStatus::Completed;
        job->sub_ok_list << My_sub_ok(0, 1000, QStringLiteral("a block"), {});
        job->cropRect = QRect(1, 2, 3, 4);
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->item(0)->setSelected(true);
        prompts.answers = {true}; // "重置" asks first: the task has a block
        chooseFromMenu(view, 0, action);
        QCOMPARE(prompts.asked.size(), action == "重置" ? 1 : 0);
        QCOMPARE(job->status, status);
        QCOMPARE(job->sub_ok_list.size(), blocks);
        QCOMPARE(job->cropRect, crop);
        // The completed case still has its one block, so the label is the plain one and not the
        // variant for a task without subtitles.
        QCOMPARE(view->rowWidget(0)->findChild<QLabel *>("state_label")->text(),
                 status == 1 ? QStringLiteral("读取") : QStringLiteral("完成"));
    }

    void exportOne()
    {
        QTemporaryDir dir;
        // The name has two dots so that the suggested file name can be checked: it is cut at the
        // first one, giving "talk" and not "talk.final".
        const QString source = dir.filePath("talk.final.mp4");
        QVERIFY(QFile::copy(fixture("small.mp4"), source));
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {source}));
        My_video_subORC *job = panel.tasks->tasks.first();
        job->status = JobStatus::Completed;
        job->sub_ok_list << My_sub_ok(1000, 2500, QStringLiteral("第一行"), {}) << My_sub_ok(3000, 4000, "second", {});
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->item(0)->setSelected(true);

        const QString target = dir.filePath("out.srt");
        prompts.files.push_back({target});
        chooseFromMenu(view, 0, QStringLiteral("导出srt字幕"));
        QCOMPARE(prompts.fileRequests.size(), 1);
        QCOMPARE(prompts.fileRequests.first().kind, FileRequest::SaveFile);
        QCOMPARE(prompts.fileRequests.first().directory, QStringLiteral("talk"));
        QCOMPARE(prompts.fileRequests.first().title, QStringLiteral("保存srt文件"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), job->getSRTText());
        // Exporting a single task does not set out_path. That field is filled by the export of the
        // whole list, as exportAllNumbersClashingNames checks.
        QVERIFY(job->out_path.isEmpty());

        // A target that cannot be written: a message names it.
        const QString bad = dir.filePath("no/such/folder/out.txt");
        prompts.files.push_back({bad});
        view->item(0)->setSelected(true);
        chooseFromMenu(view, 0, QStringLiteral("导出txt文本"));
        QCOMPARE(prompts.fileRequests.last().title, QStringLiteral("保存txt文件"));
        // This is the first prompt of the test, so the successful export before it said nothing.
        // Only the failed one opens a box.
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY2(prompts.asked.first().text.contains(bad), qPrintable(prompts.asked.first().text));
        QVERIFY(!QFileInfo::exists(bad));
    }

    void rowShowsItsStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QString>("tip");
        // This reason is also given to states that must not show it, such as waiting or cancelled.
        // Their empty tooltip then proves that the text is left out on purpose and not merely
        // absent.
        const QString why = QStringLiteral("the reason it failed");
        const QString note = QStringLiteral("12 frames had text, no subtitle block passed the filter");
        QTest::newRow("unknown") << 0 << false << 0 << why << "未知状态" << QColor(81, 79, 189) << false << "";
        QTest::newRow("waiting") << 1 << false << 0 << why << "读取" << QColor(142, 142, 146) << false << "";
        QTest::newRow("identifying") << 2 << false << 0 << why << "识别中" << QColor(78, 201, 176) << true << "";
        QTest::newRow("completed") << 3 << false << 2 << QString() << "完成" << QColor(0, 220, 84) << false << "";
        QTest::newRow("completed with a warning")
            << 3 << false << 2 << "3 frames could not be read" << "完成" << QColor(0, 220, 84) << false
            << "3 frames could not be read";
        // Completed without a block has a label of its own. The tooltip gives the job's note if it
        // has one; the next row covers the empty note, where a fixed sentence takes its place.
        QTest::newRow("completed, no block kept")
            << 3 << false << 0 << note << "完成（无字幕）" << QColor(0, 220, 84) << false << note;
        QTest::newRow("completed, nothing read")
            << 3 << false << 0 << QString() << "完成（无字幕）" << QColor(0, 220, 84) << false << "识别完成，但没有得到字幕";
        QTest::newRow("failed") << 4 << false << 0 << why << "错误" << QColor(255, 59, 48) << false << why;
        QTest::newRow("cancelled") << 5 << false << 0 << why << "取消" << QColor(255, 142, 0) << false << "";
        // A missing file outranks the status: the job is completed and has a block, yet the label,
        // dot and tooltip are those of the missing state.
        QTest::newRow("missing, whatever its status")
            << 3 << true << 1 << why << "文件丢失" << QColor(255, 59, 48) << false << "";
    }
    // The row is built straight from a job on the stack, with no panel or list around it, so what
    // it shows can depend on the job's fields alone. The job is declared before the row and so
    // outlives it.
    void rowShowsItsStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, missing);
        QFETCH(int, blocks);
        QFETCH(QString, info);
        QFETCH(QString, text);
        QFETCH(QColor, dot);
        QFETCH(bool, bar);
        QFETCH(QString, tip);
        My_video_subORC job;
        job.status = status;
        job.file_missing = missing;
        // The bar shows whole percent: 0.374 becomes 37.
        job.progress = 0.374f;
        // 3725000 ms are 3725 seconds, that is 1 hour, 2 minutes and 5 seconds, so the hour,
        // minute and second fields each hold a different number.
        job.duration = 3725000;
        job.info = info;
        job.file_name = QStringLiteral("clip.mp4");
        for (int i = 0; i < blocks; ++i)
            job.sub_ok_list << My_sub_ok(i * 1000, i * 1000 + 800, QStringLiteral("line %1").arg(i), {});
        TaskCustomItem row(&job, 0);
        row.show();
        QCOMPARE(row.findChild<QLabel *>("state_label")->text(), text);
        QCOMPARE(row.findChild<QLabel *>("state_image_label")->pixmap().toImage().pixelColor(5, 5), dot);
        auto *progress = row.findChild<QProgressBar *>("progressBar");
        QCOMPARE(progress->isVisible(), bar);
        if (bar)
            QCOMPARE(progress->value(), 37);
        QCOMPARE(row.findChild<QPushButton *>("Relink_pushButton")->isVisible(), missing);
        QCOMPARE(row.findChild<QLabel *>("state_label")->toolTip(), tip);
        QCOMPARE(row.findChild<QLabel *>("durationlabel")->text(), QStringLiteral("01:02:05"));
        QCOMPARE(row.findChild<QLabel *>("name_label")->text(), QStringLiteral("clip.mp4"));
        QCOMPARE(row.findChild<QLabel *>("name_label")->toolTip(), QString());
    }

    // A name longer than its column shows both of its ends around "…", and whole in the tooltip:
    // never a name cut off by the text beside it.
    void longNameFitsItsColumn()
    {
        My_video_subORC job;
        job.file_name = QStringLiteral("interview_with_the_harbour_master_part_two.mp3");
        TaskCustomItem row(&job, 0);
        row.show();
        auto *name = row.findChild<QLabel *>("name_label");
        QVERIFY(name->text().contains(QChar(0x2026)));
        QVERIFY(name->text().endsWith(QStringLiteral(".mp3")));
        // The width is measured with the label's own font, so the check holds whatever font the
        // machine uses. An ellipsis alone would not prove that the shortened name fits.
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());
        QCOMPARE(name->toolTip(), job.file_name);
    }

    // The questions column counts every box. With a yes there are two: the question itself and the
    // note that the file was saved. With automatic saving off, the answer prepared in the row is
    // not used.
    void automaticSave_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("written");
        QTest::newRow("on, with a path: written silently") << true << true << false << 0 << true;
        QTest::newRow("on, no path, answered no") << true << false << false << 1 << false;
        QTest::newRow("on, no path, answered yes") << true << false << true << 2 << true;
        QTest::newRow("off, with a path") << false << true << true << 0 << false;
        QTest::newRow("off, no path") << false << false << true << 0 << false;
    }
    // The only task is completed before the start, so no recognition takes place and what remains
    // to be seen is the saving that goes with a batch.
    void automaticSave()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, withPath);
        QFETCH(bool, answerYes);
        QFETCH(int, questions);
        QFETCH(bool, written);
        appSettings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, enabled);
        QTemporaryDir dir;
        const QString project = dir.filePath("auto.wlqxocr");
        TaskListWidgetsClass panel;
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        panel.tasks->tasks.first()->status = JobStatus::Completed; // the batch then has nothing to run
        if (withPath)
            panel.projectPath = project;
        else
            prompts.files.push_back({project});
        prompts.answer = answerYes;
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        // Put back before the first comparison, because a failing QCOMPARE leaves the function at
        // once and the setting would stay on for the tests that follow.
        appSettings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        QCOMPARE(prompts.asked.size(), questions);
        if (questions > 0) {
            QCOMPARE(prompts.asked.first().text, QStringLiteral("自动保存必须设置保存工程文件"));
            QCOMPARE(prompts.asked.first().acceptButton, int(QMessageBox::Yes));
            QCOMPARE(prompts.asked.first().rejectButton, int(QMessageBox::No));
            QCOMPARE(prompts.asked.first().defaultButton, PromptRequest::NoDefault);
        }
        if (questions > 1)
            QCOMPARE(prompts.asked.at(1).text, QStringLiteral("保存成功\n") + project);
        QCOMPARE(QFileInfo::exists(project), written);
        // The path is kept if it was there before, and taken over if the user chose a file. After
        // a "no" it stays empty, so no half-made choice is remembered.
        QCOMPARE(panel.projectPath, written || withPath ? project : QString());
    }

    void controlSSaves_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Ctrl+S") << int(Qt::ControlModifier) << true;
        QTest::newRow("S alone") << int(Qt::NoModifier) << false;
        // A further modifier must stop the shortcut, so the key handling has to compare the whole
        // set of modifiers and not just look for Ctrl.
        QTest::newRow("Shift+Ctrl+S") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    }
    void controlSSaves()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, saves);
        QTemporaryDir dir;
        TaskListWidgetsClass panel;
        panel.show();
        panel.addFiles({fixture("small.mp4")});
        // The chosen name has no suffix. The save has to add it, which is why the file looked for
        // below is keys.wlqxocr.
        prompts.files.push_back({dir.filePath("keys")});
        QTest::keyClick(&panel, Qt::Key_S, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(prompts.fileRequests.size(), saves ? 1 : 0);
        QCOMPARE(QFileInfo::exists(dir.filePath("keys.wlqxocr")), saves);
    }

    // A 1920x1080 template pasted on the 640x360 job: the rectangle moves, a warning names both sizes.
    void pasteWarnsAboutTheVideoSize()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        // The rectangle starts at y = 900, far below the 360 rows of the target video. The paste
        // is expected to take it over unchanged, neither scaled nor clipped, and leave the
        // judgement to the user through the warning.
        QApplication::clipboard()->setText(clipText(QSize(1920, 1080), QRect(0, 900, 1920, 180), 0.25));
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->item(0)->setSelected(true);
        bool shown = false;
        // Group 5, the time range, is left out here and has a test of its own.
        answerPasteChooser({1, 2, 3, 4}, &shown);
        chooseFromMenu(view, 0, QStringLiteral("粘贴属性"));
        QVERIFY(shown);
        QCOMPARE(job->cropRect, QRect(0, 900, 1920, 180));
        QCOMPARE(job->frameNumber_orc, 1.0); // an interval below 1 enters as 1
        QCOMPARE(job->mode, 4);
        QCOMPARE(job->languages, QStringList{"ch"});
        QVERIFY(job->isVAD);
        QVERIFY(!job->isProcessTextV2);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().title, QStringLiteral("粘贴完成"));
        QCOMPARE(prompts.asked.first().text,
                 QStringLiteral("粘贴完成\n以下视频尺寸不一致！可能导致错位\n1  small....  模板：1920x1080  视频：640x360 \n"));
    }

    void pasteOfTheRangeAloneClearsTheFrames()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4"), fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.at(1);
        // A frame result and a resume position stand for a run that was interrupted. They belong
        // to the old time range, so pasting a new range must discard them, or the next run would
        // go on from a place that no longer fits.
        job->sub_list << My_sub();
        job->resume_position = 700;
        const QRect crop = job->cropRect;
        const int mode = job->mode;
        // The template's size differs from the video's, yet the box below carries no warning. The
        // sizes matter only when the rectangle is pasted, and group 5 does not include it.
        QApplication::clipboard()->setText(clipText(QSize(1920, 1080)));
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->item(1)->setSelected(true);
        bool shown = false;
        answerPasteChooser({5}, &shown);
        chooseFromMenu(view, 1, QStringLiteral("粘贴属性"));
        QVERIFY(shown);
        QCOMPARE(job->timeRange_in, qint64(500));
        QCOMPARE(job->timeRange_out, qint64(1500));
        QVERIFY(job->sub_list.isEmpty());
        QCOMPARE(job->resume_position, qint64(0));
        QCOMPARE(job->cropRect, crop);
        QCOMPARE(job->mode, mode);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text, QStringLiteral("粘贴完成"));
        QCOMPARE(prompts.asked.first().autoCloseMs, 2000);
        QCOMPARE(panel.tasks->tasks.at(0)->timeRange_in, qint64(0)); // not selected, untouched
    }

    void pasteRefusesWhatIsNoTaskRecord_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString record = clipText(QSize(640, 360));
        // The text is turned back into bytes so that the record itself can be cut. Dropping three
        // bytes and encoding again gives well-formed Base64 around an incomplete record; cutting
        // the text would have tested the encoding instead.
        const QByteArray bytes = QByteArray::fromBase64(record.toLatin1());
        // This record is complete and readable but has another tag, so only the check of the tag
        // can refuse it.
        MyClipData other;
        other.formatTag = 1;
        QByteArray otherBytes;
        QDataStream out(&otherBytes, QIODevice::WriteOnly);
        out << other;
        QTest::newRow("empty clipboard") << QString() << "错误" << "粘贴板没有内容";
        QTest::newRow("plain text") << "Hello, this is ordinary text" << "错误" << "粘贴板内容格式不正确！请从新复制";
        QTest::newRow("truncated record") << QString::fromLatin1(bytes.left(bytes.size() - 3).toBase64()) << "错误"
                                          << "粘贴板内容格式不正确！请从新复制";
        QTest::newRow("record of another kind") << QString::fromLatin1(otherBytes.toBase64()) << "错误"
                                                << "粘贴板内容格式不正确！请从新复制";
    }
    // No answer for the chooser is prepared, so the refusal has to come before a chooser is shown.
    // One box appears and the rectangle stays as it was.
    void pasteRefusesWhatIsNoTaskRecord()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        const QRect crop = job->cropRect;
        if (!clipboard.isEmpty())
            QApplication::clipboard()->setText(clipboard);
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->item(0)->setSelected(true);
        chooseFromMenu(view, 0, QStringLiteral("粘贴属性"));
        QCOMPARE(prompts.titles(), QStringList{title});
        QCOMPARE(prompts.asked.first().text, text);
        QCOMPARE(job->cropRect, crop);
    }

    void clipboardRecord()
    {
        MyClipData clip;
        clip.formatTag = 2;
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << clip;
        // The size pins the stored layout. Adding a field or changing a type shifts it, and copies
        // made with the old layout could then no longer be read.
        QCOMPARE(bytes.size(), 62);
        MyClipData read;
        QVERIFY(TaskClipboard::decode(TaskClipboard::encode(clip), read));
        // Four characters of Base64 hold three bytes, far fewer than the 62 of a record.
        QVERIFY(!TaskClipboard::decode(QStringLiteral("AAAA"), read));
        // Surplus data is refused as well: a record must fill the text exactly, so decode may not
        // stop at the last field and ignore what follows.
        QVERIFY(!TaskClipboard::decode(TaskClipboard::encode(clip) + QStringLiteral("AAAA"), read));
    }

    void copyNote_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("message");
        QTest::newRow("two rows") << 2 << "拷贝完成";
        QTest::newRow("three rows") << 3 << "拷贝完成\n 仅拷贝选中的第一项";
    }
    void copyNote()
    {
        QFETCH(int, selected);
        QFETCH(QString, message);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("small.mp4"), fixture("small.mp4")}));
        // The first task gets a rectangle of its own, and its video is the only one of 1280x720.
        // The decoded record therefore shows without doubt which of the selected tasks was copied.
        panel.tasks->tasks.first()->cropRect = QRect(0, 560, 1280, 160);
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        view->clearSelection();
        for (int i = 0; i < selected; ++i)
            view->item(i)->setSelected(true);
        chooseFromMenu(view, 0, QStringLiteral("拷贝属性"));
        QCOMPARE(prompts.texts().join("|"), message);
        // Copying clears the selection, so a test that pastes afterwards has to select its target
        // rows anew.
        QVERIFY(view->selectedItems().isEmpty());
        MyClipData clip;
        QVERIFY(TaskClipboard::decode(QApplication::clipboard()->text(), clip));
        QCOMPARE(clip.cropRect, QRect(0, 560, 1280, 160));
        QCOMPARE(clip.videoSize, QSize(1280, 720));
    }

    // A copy right after adding reads the task's media information at once.
    void copyRightAfterAdding()
    {
        TaskListWidgetsClass panel;
        panel.show();
        panel.addFiles({fixture("first.mp4")});
        My_video_subORC *job = panel.tasks->tasks.first();
        // Status 0 shows that the information has not been read yet. The test leaves out the usual
        // wait on purpose, so the copy itself has to fetch the information; without it the record
        // would have no size or time range.
        QCOMPARE(job->status, 0);
        chooseFromMenu(panel.listView(), 0, QStringLiteral("拷贝属性"));
        MyClipData clip;
        QVERIFY(TaskClipboard::decode(QApplication::clipboard()->text(), clip));
        QCOMPARE(clip.videoSize, QSize(1280, 720));
        QCOMPARE(clip.cropRect, QRect(0, 0, 1280, 720));
        // An untouched task covers its whole length, so the end of the copied range equals the
        // duration that has just been read.
        QCOMPARE(clip.outTimeMs, job->duration);
        QVERIFY(qAbs(job->duration - 6000) <= 100);
        // Reading the information for the copy also moves the task from 0 to 1, so it is ready for
        // a batch.
        QCOMPARE(job->status, 1);
    }

    void exportAllNumbersClashingNames()
    {
        QTemporaryDir a, b, out;
        // Two sources in different folders share the base name "clip". Both would like to write
        // clip.srt, which forces the export to number one of them.
        QVERIFY(QFile::copy(fixture("small.mp4"), a.filePath("clip.mp4")));
        QVERIFY(QFile::copy(fixture("small.mp4"), b.filePath("clip.mov")));
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {a.filePath("clip.mp4"), b.filePath("clip.mov")}));
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks)) {
            job->status = JobStatus::Completed;
            // The text of the block is the file's own name, so the two written files differ and
            // the content check below can tell whose subtitles went into which one.
            job->sub_ok_list << My_sub_ok(0, 1000, job->file_name, {});
        }
        // The second round exports into the same folder. Files already there must not be
        // overwritten: the first round leaves clip.srt and clip_1.srt, and the second adds
        // clip_2.srt and clip_3.srt.
        for (int round = 0; round < 2; ++round) {
            prompts.clear();
            prompts.files.push_back({out.path()});
            prompts.answer = round == 1; // the second time: show the folder
            QTest::mouseClick(child(panel, "toallsrt_pushButton"), Qt::LeftButton);
            QCOMPARE(prompts.fileRequests.first().kind, FileRequest::Folder);
            QCOMPARE(prompts.fileRequests.first().title, QStringLiteral("选择保存目录"));
            QCOMPARE(prompts.asked.size(), 1);
            QCOMPARE(prompts.asked.first().title, QStringLiteral("导出统计"));
            QCOMPARE(prompts.asked.first().text, QStringLiteral("成功： 2 / 2\n\n失败: 0 / 2\n"));
            QCOMPARE(prompts.asked.first().acceptText, QStringLiteral("显示输出文件夹"));
            QCOMPARE(prompts.asked.first().rejectText, QStringLiteral("关闭"));
        }
        QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"clip.srt", "clip_1.srt", "clip_2.srt", "clip_3.srt"}));
        // Each task remembers the file of its latest export, so the numbers are those of the
        // second round.
        QCOMPARE(panel.tasks->tasks.at(0)->out_path, out.filePath("clip_2.srt"));
        QCOMPARE(panel.tasks->tasks.at(1)->out_path, out.filePath("clip_3.srt"));
        QFile last(out.filePath("clip_3.srt"));
        QVERIFY(last.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(last.readAll()), panel.tasks->tasks.at(1)->getSRTText());
        // A single entry for two rounds: the folder is shown only after the round in which the
        // button for it was pressed.
        QCOMPARE(revealed, QList<QUrl>{QUrl::fromLocalFile(out.path())});
        QCOMPARE(panel.outputDir, out.path());
        QCOMPARE(appSettings().value("info/outpath").toString(), out.path());

        // "显示输出文件" shows the file written for the row; "显示源文件" its source.
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        revealed.clear();
        view->item(1)->setSelected(true);
        chooseFromMenu(view, 1, QStringLiteral("显示输出文件"));
        view->item(1)->setSelected(true);
        chooseFromMenu(view, 1, QStringLiteral("显示源文件"));
        QCOMPARE(revealed, (QList<QUrl>{QUrl::fromLocalFile(out.filePath("clip_3.srt")),
                                        QUrl::fromLocalFile(b.filePath("clip.mov"))}));
    }

    void exportAllStatistics_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("files");
        // Only completed tasks are exported. The waiting and the failed one count as failures and
        // are listed by name, so 3, 1, 4 gives 1 of 3 and names b.mp4 and c.mp4.
        QTest::newRow("one of three completed")
            << QList<int>{3, 1, 4} << false << "成功： 1 / 3\n\n失败: 2 / 3\nb.mp4\nc.mp4\n" << 1;
        QTest::newRow("empty list") << QList<int>{} << false << "成功： 0 / 0\n\n失败: 0 / 0\n" << 0;
        QTest::newRow("a folder that takes no file")
            << QList<int>{3, 3} << true << "成功： 0 / 2\n\n失败: 2 / 2\na.mp4\nb.mp4\n" << 0;
    }
    // The statuses are set by hand after the files have been read, and the tasks hold no blocks. A
    // completed task without subtitles still gets its file and counts as a success.
    void exportAllStatistics()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, folderGone);
        QFETCH(QString, text);
        QFETCH(int, files);
        QTemporaryDir sources, out;
        TaskListWidgetsClass panel;
        QStringList paths;
        for (int i = 0; i < statuses.size(); ++i) {
            // The files are named by letter, a.mp4, b.mp4 and so on, so the expected text can name
            // the failed tasks in list order.
            paths << sources.filePath(QStringLiteral("%1.mp4").arg(QChar('a' + i)));
            QVERIFY(QFile::copy(fixture("small.mp4"), paths.last()));
        }
        QVERIFY(TaskTest::addAndWait(panel, paths));
        for (int i = 0; i < statuses.size(); ++i)
            panel.tasks->tasks.at(i)->status = statuses.at(i);
        // The folder "removed" is not created, so every write into it fails.
        const QString folder = folderGone ? out.filePath("removed") : out.path();
        prompts.files.push_back({folder});
        QTest::mouseClick(child(panel, "toalltxt_pushButton"), Qt::LeftButton);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text, text);
        // Folders are counted along with files, so the check would also notice an export that
        // created the missing folder by itself.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), files);
        QCOMPARE(appSettings().value("info/outpath").toString(), folder);
        // out_path is filled only when a file was really written: the task must be completed and
        // the folder must exist.
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
            QCOMPARE(job->out_path.isEmpty(), job->status != 3 || folderGone);
    }

    // No file answer is queued, so the folder chooser returns empty-handed, as if the user had
    // cancelled. There must be no statistics box, and both the remembered folder and the stored
    // setting must stay as they were.
    void exportAllCancelledChangesNothing()
    {
        appSettings().setValue("info/outpath", QStringLiteral("/kept"));
        TaskListWidgetsClass panel;
        const QString before = panel.outputDir;
        QTest::mouseClick(child(panel, "toallsrt_pushButton"), Qt::LeftButton);
        QCOMPARE(prompts.fileRequests.size(), 1);
        QVERIFY(prompts.asked.isEmpty());
        QCOMPARE(panel.outputDir, before);
        QCOMPARE(appSettings().value("info/outpath").toString(), QStringLiteral("/kept"));
    }

    // The editor is reached through the opener the editor library installs.
    void editorOpensThroughTheHook()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("small.mp4"), fixture("small.mp4")}));
        auto *view = child<TaskQListWidget>(panel, "listWidget");

        // No opener: nothing happens.
        QTest::mouseClick(view->rowWidget(1)->findChild<QPushButton *>("editpushButt"), Qt::LeftButton);

        QList<FakeEditor *> opened;
        // The opener keeps each window it makes, together with the job it was called for, so the
        // test can count the windows and later send the signals an editor would send.
        setEditorOpener([&opened](My_video_subORC *job) -> QWidget * {
            auto *w = new FakeEditor(job);
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
            opened << w;
            return w;
        });
        QTest::mouseClick(view->rowWidget(1)->findChild<QPushButton *>("editpushButt"), Qt::LeftButton);
        // A second click on the same row calls the opener again. The list does not hold back a
        // repeated request, hence three windows for two tasks.
        QTest::mouseClick(view->rowWidget(1)->findChild<QPushButton *>("editpushButt"), Qt::LeftButton);
        view->item(2)->setSelected(true);
        chooseFromMenu(view, 2, QStringLiteral("打开编辑器"));
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.at(0)->job, panel.tasks->tasks.at(1));
        QCOMPARE(opened.at(1)->job, panel.tasks->tasks.at(1));
        QCOMPARE(opened.at(2)->job, panel.tasks->tasks.at(2));

        // Closing the editor redraws the rows with what it changed.
        panel.tasks->tasks.at(1)->status = JobStatus::Cancelled;
        // The status was changed directly on the job, which tells no one. The row can show it only
        // if the list redraws in answer to this signal.
        emit opened.at(0)->closeSig();
        QCOMPARE(view->rowWidget(1)->findChild<QLabel *>("state_label")->text(), QStringLiteral("取消"));

        // "Apply to all": the edited job's settings go onto every task through the paste chooser.
        My_video_subORC *edited = panel.tasks->tasks.at(2);
        edited->cropRect = QRect(5, 200, 600, 100);
        edited->frameNumber_orc = 6;
        bool shown = false;
        answerPasteChooser({1, 2}, &shown);
        // The chooser opens inside this emit, which does not return until it is closed. That is
        // why its answer was prepared beforehand.
        emit opened.at(2)->CopyAndPasteClick();
        QVERIFY(shown);
        // The loop covers the edited task as well: its own settings pasted back onto it must leave
        // it unchanged.
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks)) {
            QCOMPARE(job->cropRect, QRect(5, 200, 600, 100));
            QCOMPARE(job->frameNumber_orc, 6.0);
        }
        // The first video is 1280x720, the template 640x360.
        QCOMPARE(prompts.asked.last().text,
                 QStringLiteral("粘贴完成\n以下视频尺寸不一致！可能导致错位\n1  first....  模板：640x360  视频：1280x720 \n"));
        // The signals were sent without closing the windows, so WA_DeleteOnClose has not acted and
        // all three are still there to be deleted.
        qDeleteAll(opened);
    }

    // A paste during a batch never reaches the task being recognised (a speech task keeps its engine
    // and range and still ends with its speech result); a sound file keeps its own engine and gets no
    // rectangle; the closing box names both.
    void pasteSkipsTheRunningTask()
    {
        QTemporaryDir dir;
        const QString model = dir.filePath("ggml-tiny.bin");
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        appSettings().setValue(GlobalConstants::WHISPER_MODEL_SELECTION_NAME_KEY, model);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("voice.m4a"), fixture("voice.m4a"), fixture("small.mp4")}));
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        QCOMPARE(jobs.at(0)->mode, int(RecognitionMode::Whisper));
        makeShort(jobs.at(2));
        // The values before the batch are kept for comparison. The pasted range would be 500 to
        // 1500, so a paste that reached one of the sound files could not go unnoticed.
        const qint64 speechOut = jobs.at(0)->timeRange_out;
        const QRect audioCrop = jobs.at(1)->cropRect;
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        bool pasted = false;
        bool shown = false;
        bool runningWasBusy = false;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&](int row) {
            // Only the first progress of row 0 starts the paste, which makes the first sound file
            // the running task while the other two are still waiting.
            if (pasted || row != 0)
                return;
            pasted = true;
            // From the event loop of the batch, as a user's click arrives.
            QMetaObject::invokeMethod(&panel, [&] {
                // Noted at the moment of the paste and checked after the batch. If the task had
                // already finished, the paste would be allowed to change it and the test would
                // prove nothing.
                runningWasBusy = panel.tasks->isBusy(jobs.at(0));
                // The template's size equals that of small.mp4, so the closing box holds no size
                // warning besides the two lists under test.
                QApplication::clipboard()->setText(clipText(QSize(640, 360)));
                view->selectAll();
                answerPasteChooser({1, 2, 3, 4, 5}, &shown);
                chooseFromMenu(view, 1, QStringLiteral("粘贴属性"));
            }, Qt::QueuedConnection);
        });
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        QVERIFY(pasted && shown && runningWasBusy);
        const QStringList boxes = prompts.texts();
        QVERIFY2(boxes.contains(QStringLiteral("粘贴完成\n以下任务正在识别，没有粘贴：\n1  voice.m4a\n"
                                               "以下任务的文件不支持所复制的识别引擎，保留了原来的引擎和语言：\n2  voice.m4a\n")),
                 qPrintable(boxes.join(" | ")));
        // The running speech task: untouched, and its run ended with a speech result.
        QCOMPARE(jobs.at(0)->mode, int(RecognitionMode::Whisper));
        QCOMPARE(jobs.at(0)->timeRange_in, qint64(0));
        QCOMPARE(jobs.at(0)->timeRange_out, speechOut);
        // The template switches this on, so a false here shows that not even this group reached
        // the running task.
        QVERIFY(!jobs.at(0)->isVAD);
        QCOMPARE(jobs.at(0)->status, int(JobStatus::Completed));
        // The waiting sound file: its own engine, no rectangle, the other groups pasted.
        QCOMPARE(jobs.at(1)->mode, int(RecognitionMode::Whisper));
        // The rectangle group was ticked, but a sound file has no picture to lay it on. The
        // remaining groups are applied to it as usual.
        QCOMPARE(jobs.at(1)->cropRect, audioCrop);
        QCOMPARE(jobs.at(1)->timeRange_in, qint64(500));
        QVERIFY(jobs.at(1)->isVAD);
        // The video: everything.
        QCOMPARE(jobs.at(2)->mode, int(RecognitionMode::PaddleOcr));
        QCOMPARE(jobs.at(2)->cropRect, QRect(10, 300, 600, 50));
        QCOMPARE(jobs.at(2)->frameNumber_orc, 3.0);
        QVERIFY(panel.isModified());
    }

    // "Apply to all" from a video's editor over a list with a sound file: the sound file keeps its
    // speech engine and language, gets no rectangle and no size warning, and the box says why.
    void applyToAllOverASoundFile()
    {
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("voice.m4a")}));
        My_video_subORC *video = panel.tasks->tasks.at(0);
        My_video_subORC *sound = panel.tasks->tasks.at(1);
        const QStringList soundLanguages = sound->languages;
        const QRect soundCrop = sound->cropRect;
        QList<QPointer<FakeEditor>> opened;
        setEditorOpener([&opened](My_video_subORC *job) -> QWidget * {
            auto *w = new FakeEditor(job);
            w->show();
            opened << w;
            return w;
        });
        auto *view = child<TaskQListWidget>(panel, "listWidget");
        QTest::mouseClick(view->rowWidget(0)->findChild<QPushButton *>("editpushButt"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        // The settings are made after the editor was opened, as a user would. The signal must
        // therefore pass on the job's values of that moment and not those at opening time.
        video->setEngine(RecognitionMode::PaddleOcr);
        video->cropRect = QRect(0, 560, 1280, 160);
        video->isVAD = true;
        bool shown = false;
        answerPasteChooser({1, 2, 3, 4}, &shown);
        emit opened.first()->CopyAndPasteClick();
        QVERIFY(shown);
        QCOMPARE(sound->mode, int(RecognitionMode::Whisper));
        QCOMPARE(sound->languages, soundLanguages);
        QCOMPARE(sound->cropRect, soundCrop);
        QVERIFY(sound->isVAD);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text,
                 QStringLiteral("粘贴完成\n以下任务的文件不支持所复制的识别引擎，保留了原来的引擎和语言：\n2  voice.m4a\n"));
        // An invalid QSize prints as -1x-1. A sound file has no picture size, so comparing it with
        // the template like a video's would put that text into the box.
        QVERIFY(!prompts.asked.first().text.contains(QStringLiteral("-1x-1")));

        // From the sound file's editor the other way round: the video keeps its rectangle (a sound
        // file has none, and the box says so) and takes the speech engine, which its sound track offers.
        const QRect videoCrop = video->cropRect;
        prompts.clear();
        QTest::mouseClick(view->rowWidget(1)->findChild<QPushButton *>("editpushButt"), Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        shown = false;
        // The rectangle is ticked on purpose although the source has none. The paste has to skip
        // that group, say so, and still apply the engine.
        answerPasteChooser({1, 3}, &shown);
        emit opened.last()->CopyAndPasteClick();
        QVERIFY(shown);
        QCOMPARE(video->cropRect, videoCrop);
        QCOMPARE(video->mode, int(RecognitionMode::Whisper));
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text,
                 QStringLiteral("粘贴完成\n复制的任务没有识别框（文件没有画面），各任务保留原来的识别框。\n"));
        qDeleteAll(opened);
    }

    // With automatic saving on and no project file, "No" holds for the rest of the batch: an
    // unattended batch runs to its end. The next batch asks again.
    void declinedAutomaticSaveHoldsForTheBatch()
    {
        appSettings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, true);
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4"), fixture("small.mp4"), fixture("small.mp4")}));
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
            makeShort(job);
        // Stands for every question of both batches. Without a file answer queued, a save dialog
        // would bring nothing either.
        prompts.answer = false;
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        // Three tasks finish in this batch, and each is an occasion to save. One entry shows that
        // the refusal was remembered after the first question.
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("自动保存必须设置保存工程文件")});
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
            QCOMPARE(job->status, int(JobStatus::Completed));
        // The tasks are completed by now, and a start would pass them over. Resetting the state
        // alone makes them waiting again, so the second batch has work to do.
        view(panel)->selectAll();
        chooseFromMenu(view(panel), 0, QStringLiteral("仅重置状态"));
        prompts.clear();
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        appSettings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("自动保存必须设置保存工程文件")});
        // Declining twice must leave the project without a path, or the next batch would save
        // silently to a place nobody chose.
        QVERIFY(panel.projectPath.isEmpty());
    }

    // Start with nothing to run says so when failed or cancelled tasks are there to be reset.
    void startWithNothingWaitingSaysSo_data()
    {
        // One failed or cancelled task is enough for the message, as 5 together with 3 shows. If
        // everything is completed there is nothing to reset, and the start stays silent on this
        // point.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("told");
        QTest::newRow("failed and cancelled") << QList<int>{4, 5} << true;
        QTest::newRow("cancelled and completed") << QList<int>{5, 3} << true;
        QTest::newRow("all completed") << QList<int>{3, 3} << false;
    }
    void startWithNothingWaitingSaysSo()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, told);
        TaskListWidgetsClass panel;
        QStringList files;
        for (int i = 0; i < statuses.size(); ++i)
            files << fixture("small.mp4");
        QVERIFY(TaskTest::addAndWait(panel, files));
        for (int i = 0; i < statuses.size(); ++i)
            panel.tasks->tasks.at(i)->status = statuses.at(i);
        QSignalSpy ended(&panel, &TaskListWidgetsClass::batchEndedSig);
        QTest::mouseClick(child(panel, "runpushButton"), Qt::LeftButton);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(prompts.titles().contains(QStringLiteral("没有等待识别的任务")), told);
        // A start does not reset tasks on its own account: the message points to them, and their
        // statuses stay for the user to decide.
        for (int i = 0; i < statuses.size(); ++i)
            QCOMPARE(panel.tasks->tasks.at(i)->status, statuses.at(i));
    }

    // Relinking takes only a readable media file: anything else is refused with the reason, and the
    // task stays missing.
    void relinkTakesOnlyMedia()
    {
        QTemporaryDir dir;
        const QString moved = dir.filePath("moved.mp4");
        QVERIFY(QFile::copy(fixture("small.mp4"), moved));
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {moved}));
        My_video_subORC *job = panel.tasks->tasks.first();
        // Set before the file goes missing, so the end of the test can show that relinking does
        // not send a finished task back to waiting.
        job->status = JobStatus::Completed;
        QVERIFY(QFile::remove(moved));
        // The flag is set by hand and the rows are updated afterwards, because the button appears
        // only when a row is redrawn from its job.
        job->file_missing = true; // as a project whose source moved
        view(panel)->updateRows();
        auto *relink = view(panel)->rowWidget(0)->findChild<QPushButton *>("Relink_pushButton");
        QVERIFY(relink->isVisible());
        QSignalSpy changed(view(panel), &TaskQListWidget::tasksChangedSig);

        prompts.files.push_back({fixture("notes.txt")});
        QTest::mouseClick(relink, Qt::LeftButton);
        QCOMPARE(prompts.titles(), QStringList{QStringLiteral("不能链接文件")});
        QVERIFY(prompts.asked.first().text.contains(fixture("notes.txt")));
        QVERIFY(job->file_missing);
        QCOMPARE(job->raw_path, moved);
        // A refused file must not count as a change, or the project would be marked as modified
        // although nothing in it is different.
        QCOMPARE(changed.count(), 0);

        prompts.clear();
        prompts.files.push_back({fixture("small.mp4")});
        // The button is looked up again and not taken from the earlier pointer, as the row may
        // have been built anew in the meantime.
        QTest::mouseClick(view(panel)->rowWidget(0)->findChild<QPushButton *>("Relink_pushButton"), Qt::LeftButton);
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(!job->file_missing);
        QCOMPARE(job->raw_path, fixture("small.mp4"));
        QCOMPARE(job->status, int(JobStatus::Completed)); // a relinked task keeps its state
        QCOMPARE(changed.count(), 1);
    }

    // Two hundred files dropped at once: the window's event loop keeps turning (the files are read
    // in the background, never on the window's thread), the rows show their tasks at once, and each
    // task gets its information; the files that are no media leave the list in one warning. A paste
    // onto all rows while their information is still on its way waits in the event loop too.
    void largeDropKeepsTheWindowResponsive()
    {
        QTemporaryDir dir;
        QStringList paths;
        QStringList junk;
        for (int i = 0; i < 200; ++i) {
            // The number is padded to three digits, clip000.mp4 to clip199.mp4, so the order by
            // name is the order of adding.
            paths << dir.filePath(QStringLiteral("clip%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(QFile::copy(fixture("small.mp4"), paths.last()));
        }
        for (int i = 0; i < 5; ++i) {
            junk << dir.filePath(QStringLiteral("notes%1.mp4").arg(i));
            // Text under a media suffix: the name raises no doubt, so only reading the content can
            // sort these files out.
            QVERIFY(QFile::copy(fixture("notes.txt"), junk.last()));
        }
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        panel.show();
        QWidget *hint = child<QWidget>(panel, "Drag_ui_widget");
        // What keeps the window from freezing, whatever the machine's speed or load: no file is read
        // on this (the window's) thread, and the window never waits for a read elsewhere. The
        // background reads are held at a gate until the drop's handler has returned: a handler that
        // waited for them would not return, and the gate opens by itself only after a minute.
        MediaReadGate gate(60000);

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longest = 0;
        QEventLoop loop;
        QTimer ticker;
        ticker.setInterval(5);
        // The warning is looked for first. A list without tasks, or one whose unreadable files
        // have not been reported yet, would otherwise pass the loop below too early.
        const auto allKnown = [&] {
            if (!prompts.titles().contains(QStringLiteral("以下文件不能导入")))
                return false;
            for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
                if (job->status != JobStatus::Waiting)
                    return false;
            return true;
        };
        bool pasteShown = false;
        bool pasted = false;
        connect(&ticker, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.elapsed();
            // The ticker is due every 5 ms, so the time between two ticks measures how long the
            // event loop was held up. The longest gap is checked at the end.
            longest = std::max(longest, now - lastTick);
            lastTick = now;
            // 200 clips and 5 text files make 205. The paste starts at the first tick that sees
            // them all, when the tasks may still lack their information.
            if (!pasted && panel.tasks->tasks.size() == 205) {
                // Settings onto every row as soon as all are there: the paste waits for the
                // information the rows still lack.
                pasted = true;
                QCOMPARE(view(panel)->count(), 205);
                QApplication::clipboard()->setText(clipText(QSize(640, 360)));
                view(panel)->selectAll();
                answerPasteChooser({2, 4}, &pasteShown);
                // The paste blocks until the chooser is closed and the information has come.
                // Started from a timer of its own, it lets this slot return first, so the ticker
                // keeps ticking and goes on measuring during that wait.
                QTimer::singleShot(0, &loop, [&] { view(panel)->copyPasteProperties(true); });
            }
            if (pasteShown && allKnown())
                loop.quit();
        });
        QTimer::singleShot(0, &loop, [&] {
            QVERIFY(TaskTest::dropFiles(hint, paths + junk));
            // Opened only after the drop has returned. If the drop waited for a read, this line
            // would not be reached and the gate would open by force, which is checked below.
            gate.open();
            // The first rows are there at once, showing their tasks' state; no file has been read.
            QVERIFY(panel.tasks->tasks.size() > 0);
            QCOMPARE(view(panel)->count(), panel.tasks->tasks.size());
            // Unknown is the status before the information is read, so it proves that the rows
            // were shown without it.
            for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
                QCOMPARE(job->status, int(JobStatus::Unknown));
        });
        // A guard against a hang only: the loop ends when every task is known.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        // Started right before the loop, since lastTick begins at 0: copying the files and
        // building the panel must not count as a pause.
        clock.start();
        ticker.start();
        loop.exec();
        ticker.stop();

        QCOMPARE(gate.ownThreadReads(), 0);
        QVERIFY2(!gate.forced(), "the window waited for the reads of the files");
        QVERIFY(allKnown());
        QVERIFY(pasteShown);
        // The five text files have left the list again: 205 - 5 = 200.
        QCOMPARE(panel.tasks->tasks.size(), 200);
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks)) {
            QVERIFY(qAbs(job->duration - 3000) <= 100);
            // The 3 is the default interval of clipText. Without the paste, or if the media step
            // had overwritten it afterwards, another value would stand here.
            QCOMPARE(job->frameNumber_orc, 3.0); // pasted, once its information was there
        }
        // The box is found by its title and not by its position, because the note of the paste may
        // come before or after it.
        const QString refused = prompts.asked.at(int(prompts.titles().indexOf(QStringLiteral("以下文件不能导入")))).text;
        for (const QString &path : std::as_const(junk))
            QVERIFY2(refused.contains(path), qPrintable(refused));
        qInfo("longest pause of the event loop during the drop: %lld ms", longest);
        // The figure the window aims at is 100 ms; the bound here is generous, because a loaded
        // machine may hold the thread back for a while between two turns of the loop.
        QVERIFY2(longest < 2000, qPrintable(QStringLiteral("the event loop paused for %1 ms").arg(longest)));
    }

    void englishInterface()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/new/i18n/Translation_en.qm")));
        // Installed before the panel is built, because the widgets take their texts while they are
        // being set up.
        QCoreApplication::installTranslator(&translator);
        {
            // The panel has a scope of its own and is destroyed before the translator is removed,
            // so no widget is left to react to the change of language.
            TaskListWidgetsClass panel;
            panel.show();
            QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
            QCOMPARE(child(panel, "runpushButton")->text(), QStringLiteral("start"));
            QCOMPARE(child(panel, "stoppushButton")->text(), QStringLiteral("stop"));
            QCOMPARE(child(panel, "openproject_pushButton")->text(), QStringLiteral("open project"));
            QCOMPARE(child<QLabel>(panel, "label_2")->text(), QStringLiteral("Drag and drop audio or video files here"));
            auto *view = child<TaskQListWidget>(panel, "listWidget");
            view->updateRows();
            QCOMPARE(view->rowWidget(0)->findChild<QLabel *>("state_label")->text(), QStringLiteral("waiting"));
            QCOMPARE(view->rowWidget(0)->findChild<QPushButton *>("editpushButt")->text(), QStringLiteral("edit"));
            view->item(0)->setSelected(true);
            const QStringList offered = chooseFromMenu(view, 0, QString());
            QVERIFY2(offered.contains(QStringLiteral("Copy Attributes")), qPrintable(offered.join(", ")));
            QVERIFY(offered.contains(QStringLiteral("Paste Attributes")));
        }
        // The texts of the program are Chinese without a translation, and the other tests compare
        // against them, so the translator must not stay installed.
        QCoreApplication::removeTranslator(&translator);
    }
};

TASK_TEST_MAIN(TestTaskPanel)
#include "tst_task_panel.moc"
