// Project files through the panel: save, open, the automatic save's path, damaged and foreign
// files, moved sources and relinking.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "task_test_support.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

using TaskTest::fixture;

namespace {
// Looks the button up by its object name, so renaming a widget in the panel's form breaks the
// callers here. findChild gives null for an unknown name, and that null would go straight into
// QTest::mouseClick.
QPushButton *button(QWidget &panel, const char *name)
{
    return panel.findChild<QPushButton *>(QString::fromLatin1(name));
}

// Reads the label as it was last drawn. Callers that change or load jobs run updateRows() or
// refresh() first, or they would compare an old text.
QString stateText(TaskListWidgetsClass &panel, int row)
{
    return panel.listView()->rowWidget(row)->findChild<QLabel *>("state_label")->text();
}

// What a project keeps of a job.
struct Kept
{
    // Plain copies of the values, so a snapshot stays comparable after the job has left the list.
    QString path;
    int status;
    qint64 in, out;
    QRect crop;
    int mode;
    // One string per block in list order, for example "800-2600 Good morning everyone". Reordered
    // blocks therefore count as a difference.
    QStringList blocks;
    bool operator==(const Kept &o) const
    {
        return path == o.path && status == o.status && in == o.in && out == o.out && crop == o.crop
               && mode == o.mode && blocks == o.blocks;
    }
};
Kept keptOf(const My_video_subORC *job)
{
    QStringList blocks;
    for (const My_sub_ok &b : job->sub_ok_list)
        blocks << QStringLiteral("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
    return Kept{job->raw_path, job->status, job->timeRange_in, job->timeRange_out, job->cropRect, job->mode, blocks};
}
// QVERIFY2 takes its message as a const char *, so the text is handed over as the array that
// QTest::toString allocates, which outlives the temporary QString. In the pattern, %10 is read as
// marker ten, not as %1 followed by a zero.
char *describe(const Kept &k)
{
    return QTest::toString(QStringLiteral("%1 status %2 range %3-%4 crop %5,%6 %7x%8 mode %9 blocks [%10]")
                               .arg(k.path).arg(k.status).arg(k.in).arg(k.out).arg(k.crop.x()).arg(k.crop.y())
                               .arg(k.crop.width()).arg(k.crop.height()).arg(k.mode).arg(k.blocks.join("; ")));
}

// Builds the start of a project file: 2 bytes of version, 10 for "win" (a 4-byte length and three
// 2-byte characters) and 8 for the record count. That makes 20 bytes, with the count at offset 12
// and high byte first, QDataStream's default. The tests for damaged and empty projects depend on
// these offsets.
QByteArray header(qint16 version, qint64 count)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << version << QStringLiteral("win") << count;
    return bytes;
}
} // namespace

// Drives the panel through its real buttons, with the dialogs replaced by one scripted handler. A
// test queues its replies before the click (answers for yes/no, choices for three-way questions,
// files for file dialogs) and afterwards checks what was requested in asked and fileRequests.
class TestTaskProjects : public QObject
{
    Q_OBJECT

    TaskTest::ScriptedHandler prompts;

    // Opens a project through the open button, answering the dialogs: over unsaved work "don't save"
    // (or cancel), otherwise the overwrite question.
    void openThroughButton(TaskListWidgetsClass &panel, const QString &path, bool overwrite = true)
    {
        // The modified state decides which question appears, and so which queue must hold the
        // reply; it has to be read before the click changes it. Over an empty list no question
        // comes and the queued reply is left over.
        if (panel.isModified())
            prompts.choices.push_back(overwrite ? PromptAnswer::Alternate : PromptAnswer::Rejected);
        else
            prompts.answers.push_back(overwrite);
        // One entry answers one file dialog, and an entry is itself a list of paths.
        prompts.files.push_back({path});
        QTest::mouseClick(button(panel, "openproject_pushButton"), Qt::LeftButton);
    }

private slots:
    // Runs once before the tests. The automatic save is switched off so that the saves made by the
    // tests are the ones that write files and raise prompts, which keeps the exact counts below
    // valid.
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&prompts);
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
    }
    // Runs before each test function and again before each data row. Without it, unused replies
    // and recorded prompts from one run would leak into the next and upset the counts.
    void init() { prompts.clear(); }

    // A round trip: edit three jobs, save twice, empty the list, open the file and compare with
    // the snapshot taken before saving. The last part checks that declining to open leaves the
    // restored list alone.
    void saveDeleteOpen()
    {
        QTemporaryDir dir;
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4"), fixture("small.mp4"), fixture("voice.m4a")}));
        // Each of the three jobs gets a different final status, so a reset status or a changed
        // order after loading shows up in the comparison. The blocks of this one, 800-2600 and
        // 3400-5200, lie inside its range of 500-5500.
        My_video_subORC *video = panel.tasks->tasks.at(0);
        video->setEngine(RecognitionMode::PaddleOcr);
        video->setCropRect(QRect(0, 560, 1280, 160));
        video->setInTimeRange(500);
        video->setoutTimeRange(5500);
        video->status = JobStatus::Completed;
        video->sub_ok_list << My_sub_ok(800, 2600, QStringLiteral("Good morning everyone"), {})
                           << My_sub_ok(3400, 5200, QStringLiteral("第二行"), {});
        My_video_subORC *small = panel.tasks->tasks.at(1);
        small->status = JobStatus::Failed;
        // Kept has no field for info, so this text takes no part in the comparison after opening.
        small->info = QStringLiteral("it failed");
        small->setCropRect(QRect(10, 20, 300, 40));
        panel.tasks->tasks.at(2)->status = JobStatus::Cancelled;
        QList<Kept> before;
        for (const My_video_subORC *job : std::as_const(panel.tasks->tasks))
            before << keptOf(job);

        // The first save asks for a path and adds the suffix; the second writes there at once.
        prompts.files.push_back({dir.filePath("batch")});
        QTest::mouseClick(button(panel, "saveproject_pushButton"), Qt::LeftButton);
        // The dialog returned "batch" with no suffix; the panel is expected to remember the
        // completed name, not the typed one.
        const QString project = dir.filePath("batch.wlqxocr");
        QCOMPARE(panel.projectPath, project);
        QCOMPARE(prompts.fileRequests.size(), 1);
        QCOMPARE(prompts.fileRequests.first().filter, QStringLiteral("Files (*.wlqxocr)"));
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text, QStringLiteral("保存成功\n") + project);
        QCOMPARE(prompts.asked.first().autoCloseMs, 2000);
        QTest::mouseClick(button(panel, "saveproject_pushButton"), Qt::LeftButton);
        // Still one file request in total, since the second save reuses projectPath. The success
        // notice does appear again, which raises asked to two.
        QCOMPARE(prompts.fileRequests.size(), 1);
        QCOMPARE(prompts.asked.size(), 2);

        // Tasks with results go when the user says yes.
        panel.listView()->selectAll();
        prompts.answers = {true};
        QTest::mouseClick(button(panel, "delpushButton"), Qt::LeftButton);
        QCOMPARE(panel.tasks->tasks.size(), 0);

        // Drops the save notices and the delete question, so the counts after opening start from
        // zero.
        prompts.clear();
        openThroughButton(panel, project);
        QCOMPARE(prompts.asked.size(), 0); // an empty list is replaced without a question
        // Opening accepts both suffixes, while saving above offered .wlqxocr alone.
        QCOMPARE(prompts.fileRequests.first().filter, QStringLiteral("Files (*.wlqxocr *.lqxocr)"));
        QCOMPARE(panel.tasks->tasks.size(), 3);
        QCOMPARE(panel.projectPath, project);
        QVERIFY(panel.listView()->isVisible());
        // Compared straight after opening, before the test waits for the media. A mismatch here
        // points to the writing or reading of the project, one in the second loop to the loading
        // of the media.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(keptOf(panel.tasks->tasks.at(i)) == before.at(i),
                     describe(keptOf(panel.tasks->tasks.at(i))));
        // The jobs then read their media: what the project said stays.
        for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
            QVERIFY(TaskTest::waitReady(job));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(keptOf(panel.tasks->tasks.at(i)) == before.at(i),
                     describe(keptOf(panel.tasks->tasks.at(i))));
        // Brings the row labels up to date with the job states before their texts are read.
        panel.listView()->updateRows();
        QCOMPARE(stateText(panel, 0), QStringLiteral("完成"));
        QCOMPARE(stateText(panel, 1), QStringLiteral("错误"));
        QCOMPARE(stateText(panel, 2), QStringLiteral("取消"));

        // Opening over a list asks first; No keeps the list.
        prompts.clear();
        prompts.answers.push_back(false);
        // The list counts as unmodified after an open, so this is the plain yes/no question and
        // its reply sits in answers, not in choices.
        QTest::mouseClick(button(panel, "openproject_pushButton"), Qt::LeftButton);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text, QStringLiteral("打开新项目，会覆盖当前项目。是否打开"));
        QCOMPARE(prompts.asked.first().defaultButton, PromptRequest::RejectDefault);
        QCOMPARE(prompts.fileRequests.size(), 0);
        QCOMPARE(panel.tasks->tasks.size(), 3);
    }

    // Opening another project over unsaved work offers to save it first: Save writes the current
    // project and opens the other, Don't Save opens the other, Cancel keeps everything as it was.
    void openingOverUnsavedWorkOffersToSave_data()
    {
        // The enum travels as an int, a type QtTest columns already know, and is cast back when
        // the reply is queued. The saved column says whether the bytes of the current project file
        // must change.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << int(PromptAnswer::Accepted) << true << true;
        QTest::newRow("don't save") << int(PromptAnswer::Alternate) << true << false;
        QTest::newRow("cancel") << int(PromptAnswer::Rejected) << false << false;
    }
    void openingOverUnsavedWorkOffersToSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, opened);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString other = dir.filePath("other.wlqxocr");
        {
            // A separate panel, gone at the end of the block, produces the second project. Setting
            // projectPath first lets saveProject write without asking for a path.
            TaskListWidgetsClass maker;
            QVERIFY(TaskTest::addAndWait(maker, {fixture("first.mp4")}));
            maker.projectPath = other;
            QVERIFY(maker.saveProject(false));
        }
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        const QString current = dir.filePath("current.wlqxocr");
        panel.projectPath = current;
        QVERIFY(panel.saveProject(false));
        // The starting point has to be unmodified, or the later question could not be traced to
        // the menu action alone.
        QVERIFY(!panel.isModified());
        QFile file(current);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes before the edit, for deciding at the end whether the answer led to a write.
        const QByteArray before = file.readAll();
        file.close();

        panel.listView()->selectAll();
        // Makes the unsaved change the way a user does, through the context menu on the selected
        // row.
        TaskTest::chooseFromMenu(panel.listView(), 0, QStringLiteral("状态设置完成"));
        QVERIFY(panel.isModified());
        prompts.clear();
        prompts.choices.push_back(PromptAnswer(answer));
        prompts.files.push_back({other});
        QTest::mouseClick(button(panel, "openproject_pushButton"), Qt::LeftButton);
        QCOMPARE(prompts.titles(), QStringList{QStringLiteral("未保存的更改")});
        QCOMPARE(prompts.asked.first().acceptText, QStringLiteral("保存"));
        QCOMPARE(prompts.asked.first().alternateText, QStringLiteral("不保存"));
        QCOMPARE(prompts.asked.first().rejectText, QStringLiteral("取消"));
        // Cancel ends at the question, so no file dialog follows and the queued path stays unused.
        QCOMPARE(prompts.fileRequests.size(), opened ? 1 : 0);
        QCOMPARE(panel.tasks->tasks.size(), 1);
        QCOMPARE(panel.tasks->tasks.first()->raw_path, opened ? fixture("first.mp4") : fixture("small.mp4"));
        QCOMPARE(panel.projectPath, opened ? other : current);
        // Opening again by name reads from the start and also sees a file that the save may have
        // put in place of the old one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The changed status is part of what is written, so saving must alter the bytes; the other
        // two answers must leave them identical.
        QCOMPARE(file.readAll() != before, saved);
        QCOMPARE(panel.isModified(), !opened);
    }

    // Saves a project, moves its video and opens it again. The job must come back marked as
    // missing with its results intact, and pointing it to the new place must clear the mark
    // without losing them.
    void movedSourceIsMissingUntilRelinked()
    {
        QTemporaryDir dir;
        const QString original = dir.filePath("talk.mp4");
        const QString moved = dir.filePath("moved/talk.mp4");
        // Works on a copy, because the source is renamed later and the shared fixture has to stay
        // where it is.
        QVERIFY(QFile::copy(fixture("first.mp4"), original));
        const QString project = dir.filePath("moved.wlqxocr");
        {
            TaskListWidgetsClass panel;
            QVERIFY(TaskTest::addAndWait(panel, {original}));
            My_video_subORC *job = panel.tasks->tasks.first();
            job->status = JobStatus::Completed;
            job->setCropRect(QRect(0, 560, 1280, 160));
            job->sub_ok_list << My_sub_ok(800, 2600, QStringLiteral("kept"), {});
            panel.projectPath = project;
            panel.saveProject(false);
            QVERIFY(QFileInfo::exists(project));
        }
        // QFile::rename does not create folders, so the target folder must exist first.
        QVERIFY(QDir(dir.path()).mkpath("moved"));
        QVERIFY(QFile::rename(original, moved));

        TaskListWidgetsClass panel;
        panel.show();
        openThroughButton(panel, project);
        QCOMPARE(panel.tasks->tasks.size(), 1);
        My_video_subORC *job = panel.tasks->tasks.first();
        QVERIFY(job->file_missing);
        // A job with a missing source must reach the ready state too, not wait for media that
        // cannot be read.
        QVERIFY(TaskTest::waitReady(job));
        panel.listView()->updateRows();
        TaskCustomItem *row = panel.listView()->rowWidget(0);
        QCOMPARE(stateText(panel, 0), QStringLiteral("文件丢失"));
        auto *relink = row->findChild<QPushButton *>("Relink_pushButton");
        QVERIFY(relink->isVisible());

        prompts.files.push_back({moved});
        // Created before the click so that it is connected when the reload starts. The wait
        // further down needs a signal that arrives while it is waiting.
        QSignalSpy reloaded(job, &My_video_subORC::loadThumbnail_ok);
        QTest::mouseClick(relink, Qt::LeftButton);
        QCOMPARE(prompts.fileRequests.last().title, QStringLiteral("链接文件"));
        // The dialog starts from the old path, which helps the user find the moved file.
        QCOMPARE(prompts.fileRequests.last().directory, original);
        QVERIFY(!job->file_missing);
        QCOMPARE(job->raw_path, moved);
        QVERIFY(reloaded.wait(60000));
        row->refresh();
        QVERIFY(!relink->isVisible());
        // The missing mark only covered the saved status in the label; once the file is linked
        // again, the completed state shows as before.
        QCOMPARE(stateText(panel, 0), QStringLiteral("完成"));
        QCOMPARE(job->cropRect, QRect(0, 560, 1280, 160));
        QCOMPARE(job->sub_ok_list.size(), 1);
        // This text comes with the reloaded media, so it shows that the new path was really read.
        QCOMPARE(row->findChild<QLabel *>("durationlabel")->text(), QStringLiteral("00:00:06"));
    }

    void damagedProjectsLeaveTheList_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QByteArray saved;
        {
            // Writes a well-formed project with a single record by hand: the same fields as
            // header(1, 1), then the job. Two of the rows below are made by damaging it.
            QDataStream out(&saved, QIODevice::WriteOnly);
            My_video_subORC job;
            job.raw_path = fixture("small.mp4");
            job.sub_ok_list << My_sub_ok(0, 1000, QStringLiteral("text"), {});
            out << qint16(1) << QStringLiteral("win") << qint64(1) << job;
        }
        // The contents start out undefined, but the loop fills each of the 4096 bytes before use.
        QByteArray random(4096, Qt::Uninitialized);
        quint32 seed = 12345;
        for (char &c : random) {
            // A fixed seed gives the same "random" bytes in each run, so a failure can be
            // repeated. Unsigned arithmetic wraps at 2^32; the first step gives 3554416254, and
            // its bits 16 to 23 make the first byte 0xDC.
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
        }
        // Cuts the last 9 bytes, so the header still promises one record but the data ends inside
        // it. left() copies, so this row must come before the replace() below, which changes saved
        // itself.
        QTest::newRow("truncated") << saved.left(saved.size() - 9) << false;
        // A huge count with no records behind it: the reader must fail on the missing data and not
        // reserve room for what the count claims.
        QTest::newRow("count 2^40") << header(1, qint64(1) << 40) << false;
        // Overwrites the 8 count bytes at offset 12 with 2, so the first record reads well and the
        // second is absent. The list must stay untouched even though one job could be read.
        QTest::newRow("count beyond its one record") << saved.replace(12, 8, QByteArray::fromHex("0000000000000002"))
                                                      << false;
        QTest::newRow("random bytes") << random << false;
        QTest::newRow("empty file") << QByteArray() << false;
        // The path exists but is a folder, so the failure comes from opening it, not from its
        // content.
        QTest::newRow("a folder") << QByteArray() << true;
    }
    void damagedProjectsLeaveTheList()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString path = dir.filePath("damaged.wlqxocr");
        if (folder) {
            // The folder takes the project's own name, so the panel is given the same path as in
            // the other rows.
            QVERIFY(QDir(dir.path()).mkdir("damaged.wlqxocr"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TaskListWidgetsClass panel;
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        // Kept as a pointer: the list must still hold this very job, not an equal one built anew.
        My_video_subORC *kept = panel.tasks->tasks.first();
        // No file is written there; the path is set so that a failed open can be seen to leave it
        // alone.
        panel.projectPath = dir.filePath("current.wlqxocr");
        openThroughButton(panel, path);
        QCOMPARE(panel.tasks->tasks, QList<My_video_subORC *>{kept});
        QCOMPARE(panel.projectPath, dir.filePath("current.wlqxocr"));
        QCOMPARE(panel.listView()->count(), 1);
        QCOMPARE(prompts.asked.size(), 2); // the overwrite question, then why it failed
        QCOMPARE(prompts.asked.last().title, QStringLiteral("打开工程失败"));
        QVERIFY2(prompts.asked.last().text.contains(path), qPrintable(prompts.asked.last().text));
    }

    // Another version number in the header is a warning, not an error: after one notice the record
    // is read as usual and the path is taken over.
    void otherVersionWarnsAndLoads()
    {
        QTemporaryDir dir;
        QByteArray bytes = header(2, 1);
        {
            // Append continues after the 20 header bytes, where plain writing would start over at
            // the beginning.
            QDataStream out(&bytes, QIODevice::Append);
            My_video_subORC job;
            job.raw_path = fixture("small.mp4");
            job.status = JobStatus::Completed;
            out << job;
        }
        const QString path = dir.filePath("v2.wlqxocr");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the data, so the panel reads the complete file.
        file.close();
        TaskListWidgetsClass panel;
        openThroughButton(panel, path);
        // The panel's list is empty, so no overwrite question comes first and the version notice
        // is the sole prompt.
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().text,
                 QStringLiteral("工程版本和本软件版本不一致，可能打不开\n工程版本号:2"));
        QCOMPARE(prompts.asked.first().acceptButton, int(QMessageBox::Yes));
        // Zero means no reject button: the notice can be acknowledged but not declined.
        QCOMPARE(prompts.asked.first().rejectButton, 0);
        QCOMPARE(panel.tasks->tasks.size(), 1);
        // The plain number pins the stored value of JobStatus::Completed, which was set before
        // writing.
        QCOMPARE(panel.tasks->tasks.first()->status, 3);
        QCOMPARE(panel.projectPath, path);
    }

    void emptyProject()
    {
        QTemporaryDir dir;
        TaskListWidgetsClass panel;
        // Saving an empty list asks first: No writes nothing, Yes the bare header.
        prompts.answers = {false};
        // Queued once for two clicks: the refused save ends at its question, so this path is still
        // there for the second.
        prompts.files.push_back({dir.filePath("empty.wlqxocr")});
        QTest::mouseClick(button(panel, "saveproject_pushButton"), Qt::LeftButton);
        QCOMPARE(prompts.asked.first().text, QStringLiteral("列表为空,是否继续保存"));
        QCOMPARE(prompts.asked.first().defaultButton, PromptRequest::RejectDefault);
        QVERIFY(!QFileInfo::exists(dir.filePath("empty.wlqxocr")));
        prompts.answers = {true};
        QTest::mouseClick(button(panel, "saveproject_pushButton"), Qt::LeftButton);
        QFile file(dir.filePath("empty.wlqxocr"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte the header with a count of 0, so 2 + 10 + 8 = 20 bytes and nothing after
        // it.
        QCOMPARE(file.readAll(), header(1, 0));
        QCOMPARE(file.size(), 20);
        // Opening it empties the list.
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        // A count of zero is a valid project, unlike the empty file among the damaged ones, so it
        // does replace the list.
        openThroughButton(panel, dir.filePath("empty.wlqxocr"));
        QCOMPARE(panel.tasks->tasks.size(), 0);
        QVERIFY(!panel.listView()->isVisible());
    }

    void failedSaveKeepsThePath()
    {
        QTemporaryDir dir;
        TaskListWidgetsClass panel;
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        // No path yet, and the chosen folder does not exist.
        prompts.files.push_back({dir.filePath("gone/p.wlqxocr")});
        panel.saveProject(true);
        // The path is taken over after a successful write. Had it been kept here, later saves
        // would go to the missing folder without asking.
        QVERIFY(panel.projectPath.isEmpty());
        // The error is the one message; no success notice may accompany it.
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().title, QStringLiteral("保存工程失败"));
        QVERIFY(prompts.asked.first().text.contains(dir.filePath("gone/p.wlqxocr")));
        // A good path, then a save that cannot be written there: the old file and path stay.
        panel.projectPath = dir.filePath("good.wlqxocr");
        panel.saveProject(false);
        QFile good(dir.filePath("good.wlqxocr"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray before = good.readAll();
        // Windows does not let a file be renamed while it is held open this way.
        good.close();
        QVERIFY(QDir(dir.path()).rename("good.wlqxocr", "moved.wlqxocr"));
        QVERIFY(QDir(dir.path()).mkdir("good.wlqxocr")); // a folder in its place: nothing can replace it
        panel.saveProject(false);
        QCOMPARE(panel.projectPath, dir.filePath("good.wlqxocr"));
        QCOMPARE(prompts.asked.last().title, QStringLiteral("保存工程失败"));
        QFile moved(dir.filePath("moved.wlqxocr"));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // The earlier project, now under its new name, still has the bytes it had before the
        // failed save.
        QCOMPARE(moved.readAll(), before);
    }

    // The suffix is compared with its case: "old.lqxocr" goes to the reader for the older edition,
    // "old.LQXOCR" to the project reader.
    void suffixDecidesTheReader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("imported");
        QTest::newRow("older edition") << "old.lqxocr" << true;
        QTest::newRow("capital suffix is read as a project") << "old.LQXOCR" << false;
    }
    void suffixDecidesTheReader()
    {
        QFETCH(QString, name);
        QFETCH(bool, imported);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Both rows get the same 20 bytes, so the name alone explains the different outcome.
            // As a project they are a valid empty list; for the older reader they hold no task.
            file.write(header(1, 0));
        }
        TaskListWidgetsClass panel;
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        openThroughButton(panel, path);
        // An older archive that holds no task is named as not opened, after the older edition's
        // notice; the list stays.
        QCOMPARE(prompts.asked.size(), imported ? 3 : 1);
        if (imported) {
            QVERIFY(prompts.asked.at(1).text.startsWith(QStringLiteral("本工程文件为mac专用工程文件")));
            QCOMPARE(prompts.asked.last().title, QStringLiteral("打开工程失败"));
            QVERIFY(prompts.asked.last().text.contains(path));
            QCOMPARE(panel.tasks->tasks.size(), 1);
            QVERIFY(panel.projectPath.isEmpty());
        } else {
            // The empty project was accepted, so the job added before is gone and the path now
            // names this file.
            QCOMPARE(panel.tasks->tasks.size(), 0);
            QCOMPARE(panel.projectPath, path);
        }
    }

    // Replacing the list while a batch runs is refused.
    void openingDuringABatchIsRefused()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath("other.wlqxocr");
        {
            // A valid empty project: if the open went through during the batch, the list would be
            // emptied and the check on the job at the end would fail.
            QFile file(project);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(header(1, 0));
        }
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4")}));
        My_video_subORC *job = panel.tasks->tasks.first();
        job->setEngine(RecognitionMode::PaddleOcr);
        job->frameNumber_orc = 25;
        bool tried = false;
        // The progress signal gives a moment at which the batch is surely running. Using the panel
        // as context ends the connection together with it.
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&] {
            if (tried)
                return;
            // Progress is reported repeatedly, but one attempt is enough. The flag is set before
            // the click, so a progress signal arriving during it cannot start a second one.
            tried = true;
            prompts.files.push_back({project});
            QTest::mouseClick(button(panel, "openproject_pushButton"), Qt::LeftButton);
            // A failing QCOMPARE leaves just this lambda, yet QtTest still records the failure for
            // the whole test.
            QCOMPARE(prompts.asked.size(), 1);
            QCOMPARE(prompts.asked.first().text, QStringLiteral("正在运行，请先停止再打开工程"));
            QCOMPARE(prompts.fileRequests.size(), 0);
        });
        QTest::mouseClick(button(panel, "runpushButton"), Qt::LeftButton);
        // Checked right after the click, as the batch is expected to finish before mouseClick
        // returns. It also catches a run that reports no progress, where the checks in the lambda
        // would be skipped.
        QVERIFY(tried);
        QCOMPARE(panel.tasks->tasks, QList<My_video_subORC *>{job});
        // The refused open must not disturb the batch: the job still ends as completed.
        QCOMPARE(job->status, 3);
    }
};

TASK_TEST_MAIN(TestTaskProjects)
#include "tst_task_projects.moc"
