// Pictures of the batch page: empty, with waiting rows, during a run and while stopping, rows in
// every state, the context menu, the paste chooser, the boxes the page shows and an older project
// archive opened.
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "support/screens.h"
#include "task_test_support.h"
#include "tasks/task_clipboard.h"
#include "model/my_clip_data.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

using TaskTest::fixture;

namespace {
// Opens the row's context menu; `act` gets the menu while it is shown.
void withMenu(TaskQListWidget *view, int row, std::function<void(QMenu *)> act)
{
    // Set up before the click because the menu runs its own event loop inside rightClickRow. `act`
    // has to close the menu, or the click does not return.
    TaskTest::whenOpen(true, [act](QWidget *w) { act(qobject_cast<QMenu *>(w)); });
    TaskTest::rightClickRow(view, row);
}
} // namespace

// Drives the real panel through its buttons and menus. One prompt handler serves all the tests: a
// test puts the picture's name in boxes.names just before the action that raises the box, and
// ask() takes it out again. A box that finds the list empty is saved as tasks_box_1, tasks_box_2
// and so on.
class TaskScreens : public QObject
{
    Q_OBJECT

    Screens::CapturingHandler boxes{QStringLiteral("tasks")};

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        // No test sets boxes.answer, so ask() answers false to every question.
        Prompts::setHandler(&boxes);
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
    }
    // ask() cannot fail a test itself, so a box that was not written or came out blank is reported
    // here. One failure keeps allSaved false, yet the later boxes are still saved.
    void cleanupTestCase() { QVERIFY(boxes.allSaved); }

    void emptyAndWaiting()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        QVERIFY(Screens::save(&panel, QStringLiteral("tasks_panel_empty")));
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("small.mp4"), fixture("voice.m4a")}));
        QVERIFY(Screens::save(&panel, QStringLiteral("tasks_panel_waiting")));
    }

    void runningAndStopping()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("second.mp4"), fixture("small.mp4")}));
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks)) {
            job->setEngine(RecognitionMode::PaddleOcr);
            job->setFrameNumber_orc(1);
        }
        bool saved = false;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&] {
            // A report at 0.29 is passed over; the first one at 0.3 or more gets the pictures.
            if (saved || panel.tasks->tasks.first()->progress < 0.3f)
                return;
            // Set before the pictures are taken: Screens::save processes events, so another
            // progress report can enter this lambda while the first is still in it.
            saved = true;
            // A failing QVERIFY leaves only the lambda. The stop button is then not clicked and
            // the batch goes on.
            QVERIFY(Screens::save(&panel, QStringLiteral("tasks_panel_running")));
            panel.clickStopButton();
            QVERIFY(Screens::save(&panel, QStringLiteral("tasks_panel_stopping")));
        });
        panel.show();
        QTest::mouseClick(panel.findChild<QPushButton *>("runpushButton"), Qt::LeftButton);
        // Checked with no wait, so this relies on the click returning only after the batch has
        // made its progress reports.
        QVERIFY(saved);
    }

    void rowStates()
    {
        QTemporaryDir dir;
        const QString gone = dir.filePath("gone.mp4");
        // A copy under another name gives the fourth row a path of its own beside small.mp4.
        QVERIFY(QFile::copy(fixture("small.mp4"), gone));
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("second.mp4"), fixture("small.mp4"), gone}));
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        jobs.at(0)->status = JobStatus::Completed;
        jobs.at(1)->status = JobStatus::Failed;
        jobs.at(1)->info = QStringLiteral("PaddleOCR模型未加载");
        jobs.at(2)->status = JobStatus::Cancelled;
        // The file is still on the disk; only the flag makes the row count as missing.
        jobs.at(3)->file_missing = true;
        // The states above were written straight into the fields, which signals nothing, so the
        // rows have to be refreshed by hand.
        panel.listView()->updateRows();
        QVERIFY(Screens::save(&panel, QStringLiteral("tasks_rows_states")));

        // The context menu of a row.
        panel.listView()->clearSelection();
        panel.listView()->item(0)->setSelected(true);
        withMenu(panel.listView(), 0, [](QMenu *menu) {
            QVERIFY(Screens::save(menu, QStringLiteral("tasks_context_menu")));
            menu->close();
        });

        // Export statistics: one completed task of four.
        QTemporaryDir out;
        // Unlike names, choices is not used up: choosePaths returns the same list to every file
        // dialog until a test replaces it.
        boxes.choices = {out.path()};
        boxes.names = {QStringLiteral("tasks_export_statistics")};
        QTest::mouseClick(panel.findChild<QPushButton *>("toallsrt_pushButton"), Qt::LeftButton);
    }

    void pasteChooserAndSizeWarning()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        MyClipData clip;
        clip.formatTag = 2;
        // The full width and the lowest sixth of the picture: 900 + 180 = 1080, so the area ends
        // exactly at the bottom edge of videoSize.
        clip.cropRect = QRect(0, 900, 1920, 180);
        clip.videoSize = QSize(1920, 1080);
        clip.frameInterval = 4;
        clip.engineId = RecognitionMode::PaddleOcr;
        // The text goes to the clipboard directly, so the paste can carry a video size that
        // belongs to no task in the list.
        QApplication::clipboard()->setText(TaskClipboard::encode(clip));
        panel.show();
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        // The chooser is modal and blocks chooseFromMenu below, so a timer that is already running
        // has to find it, save it and press its button.
        connect(timer, &QTimer::timeout, timer, [timer] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            // Stopped first, because saving the picture processes events and the next tick would
            // handle the same dialog again.
            timer->stop();
            QVERIFY(Screens::save(dialog, QStringLiteral("tasks_paste_chooser")));
            QTest::mouseClick(dialog->findChild<QPushButton *>("pasteOkButton"), Qt::LeftButton);
        });
        timer->start();
        boxes.names = {QStringLiteral("tasks_size_warning")};
        panel.listView()->item(0)->setSelected(true);
        // The entry is looked up by its translated text, so that it is also found in the English
        // build.
        TaskTest::chooseFromMenu(panel.listView(), 0, QCoreApplication::translate("TaskQListWidget", "粘贴属性"));
        // A timer still active means that no chooser was seen.
        QTRY_VERIFY(!timer->isActive());
    }

    void versionWarning()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("v2.wlqxocr");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        // QDataStream writes 20 bytes: 2 for the number, 4 + 6 for the length and UTF-16 text of
        // "win", and 8 for the zero.
        out << qint16(2) << QStringLiteral("win") << qint64(0);
        // Closed before the panel opens the path, so that the buffered bytes are in the file.
        file.close();
        TaskListWidgetsClass panel;
        boxes.choices = {path};
        boxes.names = {QStringLiteral("tasks_version_warning")};
        QTest::mouseClick(panel.findChild<QPushButton *>("openproject_pushButton"), Qt::LeftButton);
    }

    // What the page says: start with nothing waiting, a relink to a file that is no media, a paste
    // that left the running task and a sound file's engine alone, and unsaved work before opening.
    void notesAndQuestions()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("voice.m4a")}));
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        // With one task failed and the other cancelled, no row is waiting when the run button is
        // clicked.
        jobs.at(0)->status = JobStatus::Failed;
        jobs.at(1)->status = JobStatus::Cancelled;
        boxes.names = {QStringLiteral("tasks_nothing_waiting")};
        QTest::mouseClick(panel.findChild<QPushButton *>("runpushButton"), Qt::LeftButton);

        jobs.at(0)->file_missing = true;
        panel.listView()->updateRows();
        boxes.choices = {fixture("notes.txt")};
        boxes.names = {QStringLiteral("tasks_relink_refused")};
        QTest::mouseClick(panel.listView()->rowWidget(0)->findChild<QPushButton *>("Relink_pushButton"), Qt::LeftButton);
        // Put back by hand, so that the paste below meets an ordinary row.
        jobs.at(0)->file_missing = false;

        // A paste from the video onto both while the video is "being recognised".
        jobs.at(1)->status = JobStatus::Waiting;
        // Only the status says so; no recognition runs here.
        jobs.at(0)->status = JobStatus::Identifying;
        panel.listView()->copyTaskToClipboard(jobs.at(0));
        // Set up first, since copyPasteProperties shows the chooser as a modal dialog. The timer
        // deletes itself once it has found it.
        TaskTest::whenOpen(false, [](QWidget *chooser) {
            QTest::mouseClick(chooser->findChild<QPushButton *>("pasteOkButton"), Qt::LeftButton);
        });
        boxes.names = {QStringLiteral("tasks_paste_notes")};
        panel.listView()->selectAll();
        panel.listView()->copyPasteProperties(true);
        jobs.at(0)->status = JobStatus::Completed;

        boxes.names = {QStringLiteral("tasks_unsaved_question")};
        // An empty list stands for a cancelled file dialog, so no project could be opened even
        // after the question.
        boxes.choices = {};
        QTest::mouseClick(panel.findChild<QPushButton *>("openproject_pushButton"), Qt::LeftButton);
    }

    // The questions before work is thrown away: a reset, a delete, a run over edited blocks (at the
    // start of a batch, and for a task made to wait during one), and the reasons of refused files.
    void questionsBeforeLoss()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath("empty.mp4");
        // The temporary QFile creates the file and closes it at once, leaving it with no bytes.
        QVERIFY(QFile(empty).open(QIODevice::WriteOnly));
        const QString cut = dir.filePath("interrupted.mp4");
        {
            QFile whole(fixture("first.mp4"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            QFile part(cut);
            QVERIFY(part.open(QIODevice::WriteOnly));
            // Only the first third is copied: 300 bytes of a 900-byte file. The end of this block
            // closes the copy before the panel reads it.
            part.write(whole.read(whole.size() / 3));
        }
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        panel.show();
        boxes.names = {QStringLiteral("tasks_import_refused")};
        panel.addFiles({fixture("first.mp4"), fixture("second.mp4"), fixture("notes.txt"), empty, cut});
        // ask() takes the name out when the box is raised, so an empty list means that the refusal
        // was shown.
        QTRY_VERIFY_WITH_TIMEOUT(boxes.names.isEmpty(), 60000);
        // Two of the five files become tasks; the text file, the empty one and the cut one do not.
        QCOMPARE(panel.tasks->tasks.size(), 2);
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        for (My_video_subORC *job : jobs)
            QVERIFY(TaskTest::waitReady(job));
        // Twelve blocks, each 1500 long with a gap of 500: the first runs from 0 to 1500, the last
        // from 22000 to 23500.
        QList<My_sub_ok> blocks;
        for (int i = 0; i < 12; ++i)
            blocks << My_sub_ok(i * 2000, i * 2000 + 1500, QStringLiteral("第%1行").arg(i + 1), {});
        jobs[1]->status = JobStatus::Completed;
        jobs[1]->sub_ok_list = blocks;
        panel.listView()->updateRows();
        TaskQListWidget *view = panel.listView();

        view->clearSelection();
        view->item(1)->setSelected(true);
        boxes.names = {QStringLiteral("tasks_reset_question")};
        TaskTest::chooseFromMenu(view, 1, QCoreApplication::translate("TaskQListWidget", "重置"));
        // The reset and the delete are both answered false. The steps below still use jobs[1] and
        // its blocks, so neither may go through.
        boxes.names = {QStringLiteral("tasks_delete_question")};
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);

        // Blocks of unknown origin, waiting: the question before the batch ("取消" answered).
        jobs[1]->status = JobStatus::Waiting;
        boxes.names = {QStringLiteral("tasks_rerun_question")};
        QTest::mouseClick(panel.findChild<QPushButton *>("runpushButton"), Qt::LeftButton);
        // A question that was never asked would have left its name in the list.
        QVERIFY(boxes.names.isEmpty());

        // The same task made to wait while the first one runs: its own question ("跳过" answered).
        jobs[1]->status = JobStatus::Completed;
        jobs[0]->setEngine(RecognitionMode::PaddleOcr);
        jobs[0]->setFrameNumber_orc(25);
        bool madeToWait = false;
        // Declared after the variables the lambda captures by reference, so it is destroyed first
        // and takes the connection with it.
        QObject scope;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &scope, [&](int row) {
            if (madeToWait || row != 0)
                return;
            madeToWait = true;
            view->clearSelection();
            view->item(1)->setSelected(true);
            view->resetSelected(1);
            // Named only after the reset: the question is expected later, when the batch comes to
            // this row. A box raised by the reset itself would get a numbered name instead.
            boxes.names = {QStringLiteral("tasks_rerun_single_question")};
        });
        QTest::mouseClick(panel.findChild<QPushButton *>("runpushButton"), Qt::LeftButton);
        QVERIFY(madeToWait);
        QVERIFY(boxes.names.isEmpty());
    }

    // The older edition's notice, then the list the three-task archive gives (one file missing).
    void legacyImport()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        boxes.choices = {fixture(QStringLiteral("legacy/three_tasks.lqxocr"))};
        boxes.names = {QStringLiteral("tasks_legacy_notice")};
        QTest::mouseClick(panel.findChild<QPushButton *>("openproject_pushButton"), Qt::LeftButton);
        // Checked before at(0) and at(1), which need those tasks to exist.
        QCOMPARE(panel.tasks->tasks.size(), 3);
        QVERIFY(TaskTest::waitReady(panel.tasks->tasks.at(0)));
        // The third task is not waited for: waitReady would spend a full minute on a file that
        // cannot be read.
        QVERIFY(TaskTest::waitReady(panel.tasks->tasks.at(1)));
        panel.listView()->updateRows();
        QVERIFY(Screens::save(&panel, QStringLiteral("tasks_legacy_imported")));
    }
};

// QTest runs the slots in the order they are declared and cleanupTestCase last, so its check
// covers the boxes of every test.
TASK_TEST_MAIN(TaskScreens)
#include "screens_tasks.moc"
