// Project archives of the older edition (".lqxocr") opened through the panel's open button: the
// notice, one task per archived task with its values whatever the order of the media step, missing
// and irregular sources, the batch over the imported list, damaged archives, and a later save.
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "model/global_constants.h"
#include "task_test_support.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

using TaskTest::fixture;

namespace {
QString archive(const QString &name)
{
    return fixture(QStringLiteral("legacy/") + name + QStringLiteral(".lqxocr"));
}

QString stateText(TaskListWidgetsClass &panel, int row)
{
    return panel.listView()->rowWidget(row)->findChild<QLabel *>("state_label")->text();
}

QStringList blockTexts(const My_video_subORC *job)
{
    QStringList texts;
    for (const My_sub_ok &block : job->sub_ok_list)
        texts << QStringLiteral("%1-%2 %3").arg(block.intime).arg(block.outtime).arg(block.text);
    return texts;
}
} // namespace

class TestTaskImport : public QObject
{
    Q_OBJECT

    TaskTest::ScriptedHandler prompts;

    // Opens path through the button, agreeing to replace a list that is not empty.
    // Opens the file through the open button: a list with unsaved work is not saved, another one
    // overwritten.
    void openThroughButton(TaskListWidgetsClass &panel, const QString &path)
    {
        if (panel.isModified())
            prompts.choices.push_back(PromptAnswer::Alternate);
        else if (!panel.tasks->tasks.isEmpty())
            prompts.answers.push_back(true);
        prompts.files.push_back({path});
        QTest::mouseClick(panel.findChild<QPushButton *>("openproject_pushButton"), Qt::LeftButton);
    }

    static const QString kNotice;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&prompts);
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
    }
    void init() { prompts.clear(); }

    // The three-task archive: a completed task with two blocks, a waiting one with its rectangle
    // and frame interval, and one whose file is gone. The archived values hold whether the media
    // step runs at once (a run, the editor, a copy) or whenever the background read delivers it.
    void threeTasks_data()
    {
        QTest::addColumn<bool>("mediaStepAtOnce");
        QTest::newRow("media step from the background read") << false;
        QTest::newRow("media step at once") << true;
    }
    void threeTasks()
    {
        QFETCH(bool, mediaStepAtOnce);
        QTemporaryDir dir;
        TaskListWidgetsClass panel;
        panel.show();
        QVERIFY(TaskTest::addAndWait(panel, {fixture("first.mp4")}));
        const QString project = dir.filePath("kept.wlqxocr");
        panel.projectPath = project;

        openThroughButton(panel, archive("three_tasks"));
        // The added task was never saved: the list asks about it first.
        QCOMPARE(prompts.titles(), (QStringList{QStringLiteral("未保存的更改"), QStringLiteral("警告")}));
        QCOMPARE(prompts.asked.at(1).text, kNotice);
        QCOMPARE(prompts.asked.at(1).kind, PromptRequest::Plain);
        QCOMPARE(prompts.asked.at(1).parent, &panel);

        // Three rows at once, with their archived values.
        QCOMPARE(panel.tasks->tasks.size(), 3);
        QCOMPARE(panel.listView()->count(), 3);
        QVERIFY(panel.listView()->isVisible());
        QVERIFY(!panel.findChild<QWidget *>("Drag_ui_widget")->isVisible());
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        if (mediaStepAtOnce) {
            jobs[0]->ensureMediaInfo();
            jobs[1]->ensureMediaInfo();
        }
        const QStringList blocks{QStringLiteral("500-1200 第一句：你好"), QStringLiteral("1500-2750 第二句字幕")};
        auto checkValues = [&] {
            QCOMPARE(jobs[0]->status, int(JobStatus::Completed));
            QCOMPARE(blockTexts(jobs[0]), blocks);
            QCOMPARE(jobs[0]->mode, int(RecognitionMode::PaddleOcr));
            QCOMPARE(jobs[0]->cropRect, QRect(0, 280, 640, 80));
            QCOMPARE(jobs[1]->cropRect, QRect(10, 20, 100, 50));
            QCOMPARE(jobs[1]->cropRect.right(), 109);
            QCOMPARE(jobs[1]->cropRect.bottom(), 69);
            QCOMPARE(jobs[1]->frameNumber_orc, 5.0);
            QCOMPARE(jobs[1]->timeRange_in, 500);
            QCOMPARE(jobs[1]->timeRange_out, 2000);
            QVERIFY(jobs[1]->sub_ok_list.isEmpty());
            QVERIFY(jobs[2]->file_missing);
            QVERIFY(jobs[2]->raw_path.endsWith(QStringLiteral("/legacy/不在这里.mp4")));
        };
        checkValues();
        QVERIFY(TaskTest::waitReady(jobs[0]));
        QVERIFY(TaskTest::waitReady(jobs[1]));
        checkValues();
        QCOMPARE(jobs[1]->status, int(JobStatus::Waiting));
        QCOMPARE(jobs[1]->mode, int(RecognitionMode::PaddleOcr));
        QVERIFY(!jobs[2]->thumbnail_loaded);
        QCOMPARE(stateText(panel, 0), QStringLiteral("完成"));
        QCOMPARE(stateText(panel, 1), QStringLiteral("读取"));
        QCOMPARE(stateText(panel, 2), QStringLiteral("文件丢失"));
        QCOMPARE(panel.projectPath, project);

        // The batch runs the waiting task only: the completed one keeps its blocks, the missing one
        // is passed over until it is relinked.
        QSignalSpy ones(panel.tasks, &TaskListOBJ::completeOneSig);
        QTest::mouseClick(panel.findChild<QPushButton *>("runpushButton"), Qt::LeftButton);
        QCOMPARE(ones.count(), 1);
        QCOMPARE(ones.first().first().toInt(), 1);
        QCOMPARE(jobs[1]->status, int(JobStatus::Completed));
        QCOMPARE(blockTexts(jobs[0]), blocks);
        QCOMPARE(jobs[2]->status, int(JobStatus::Waiting));

        // A later save writes the panel's own format at the kept path; it reopens with the values.
        panel.saveProject(false);
        TaskListWidgetsClass reopened;
        reopened.readProject(project);
        QCOMPARE(reopened.tasks->tasks.size(), 3);
        const QList<My_video_subORC *> again = reopened.tasks->tasks;
        QCOMPARE(again[0]->status, int(JobStatus::Completed));
        QCOMPARE(blockTexts(again[0]), blocks);
        QCOMPARE(again[1]->cropRect, QRect(10, 20, 100, 50));
        QCOMPARE(again[1]->frameNumber_orc, 5.0);
        QCOMPARE(again[1]->timeRange_in, 500);
        QCOMPARE(again[1]->timeRange_out, 2000);
        QCOMPARE(blockTexts(again[1]), blockTexts(jobs[1]));
        QVERIFY(again[2]->file_missing);
        QCOMPARE(again[2]->raw_path, jobs[2]->raw_path);
    }

    // Values the media step fills or mends, and sources that are no regular file (a pipe would
    // hang whoever opened it).
    void valuesLeftToTheMediaStep()
    {
        TaskListWidgetsClass panel;
        openThroughButton(panel, archive("odd_values"));
        QCOMPARE(prompts.texts(), QStringList{kNotice});
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        QCOMPARE(jobs.size(), 4);
        QVERIFY(TaskTest::waitReady(jobs[0]));
        QVERIFY(TaskTest::waitReady(jobs[1]));
        const QRect wholeFrame(0, 0, 640, 360);
        // Status 0, interval 0, a range ending before it starts, an empty rectangle, engine 9.
        QCOMPARE(jobs[0]->status, int(JobStatus::Waiting));
        QCOMPARE(jobs[0]->frameNumber_orc, 1.0);
        QCOMPARE(jobs[0]->timeRange_in, 0);
        QCOMPARE(jobs[0]->timeRange_out, jobs[0]->duration);
        QVERIFY(jobs[0]->duration > 2900);
        QCOMPARE(jobs[0]->cropRect, wholeFrame);
        QVERIFY(RecognitionMode::isOptical(jobs[0]->mode));
        // Running when saved, a negative interval, a rectangle that is not a number, engine 0 kept.
        QCOMPARE(jobs[1]->status, int(JobStatus::Waiting));
        QCOMPARE(jobs[1]->frameNumber_orc, 1.0);
        QCOMPARE(jobs[1]->cropRect, wholeFrame);
        QCOMPARE(jobs[1]->mode, int(RecognitionMode::SystemOcr));
        QCOMPARE(jobs[1]->progress, 0.4f);
        QCOMPARE(jobs[1]->resume_position, 1250);
        // A folder and a pipe: missing, never read.
        for (int i : {2, 3}) {
            QVERIFY(jobs[i]->file_missing);
            QVERIFY(!jobs[i]->thumbnail_loaded);
            QCOMPARE(jobs[i]->status, int(JobStatus::Waiting));
        }
        QVERIFY(jobs[3]->raw_path.endsWith(QStringLiteral("a pipe.mp4")));
    }

    // An archive that yields no task leaves the list and the project path as they were, and says why.
    void damagedArchivesChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("notice"); // the older edition's notice comes before the refusal
        QTest::newRow("cut in half") << "half" << true;
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("text with the suffix") << "text" << true;
        QTest::newRow("a folder with the suffix") << "folder" << false;
    }
    void damagedArchivesChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, notice);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("旧工程.lqxocr"));
        QFile source(archive("three_tasks"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray whole = source.readAll();
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == "half")
                file.write(whole.left(whole.size() / 2));
            else if (kind == "text")
                file.write("这不是工程文件\n");
        }
        TaskListWidgetsClass panel;
        QVERIFY(TaskTest::addAndWait(panel, {fixture("small.mp4"), fixture("first.mp4")}));
        const QList<My_video_subORC *> before = panel.tasks->tasks;
        panel.projectPath = dir.filePath("kept.wlqxocr");
        openThroughButton(panel, path);
        QCOMPARE(prompts.asked.size(), notice ? 3 : 2);
        if (notice)
            QCOMPARE(prompts.asked.at(1).text, kNotice);
        QCOMPARE(prompts.asked.last().title, QStringLiteral("打开工程失败"));
        QVERIFY(prompts.asked.last().text.startsWith(QStringLiteral("无法打开工程文件：") + path + "\n"));
        QCOMPARE(panel.tasks->tasks, before);
        QCOMPARE(panel.listView()->count(), 2);
        QCOMPARE(panel.projectPath, dir.filePath("kept.wlqxocr"));
    }
};

const QString TestTaskImport::kNotice =
    QStringLiteral("本工程文件为mac专用工程文件\n\n再次保存将另存为mac和win通用的工程");

TASK_TEST_MAIN(TestTaskImport)
#include "tst_task_import.moc"
