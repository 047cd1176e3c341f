// The batch runner over real jobs: which jobs run and in what order, what it reports, stopping,
// changes of the list during a batch, and the media probe that sorts dropped files.
#include <QMutex>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtTest>

#include <memory>

#include "support/media_read_gate.h"
#include "job/my_video_suborc.h"
#include "model/global_constants.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/recognition_lock.h"
#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"
#include "rest/rest_client.h"
#include "task_test_support.h"
#include "tasks/cli_parser.h"
#include "tasks/task_list_obj.h"

using TaskTest::fixture;

namespace {
constexpr int kBatchTimeoutMs = 240000;

enum Kind { Waiting, Completed, FailsToStart, PlayThrough };
enum Action { NoAction, AddFileAtFirstProgress, DeleteFirstRowWhileSecondRuns, StopAtFirstProgress, StopWhileLockHeld };

// A short PaddleOCR job over the small video: three frames.
My_video_subORC *shortJob()
{
    auto *job = new My_video_subORC(QUrl::fromLocalFile(fixture("small.mp4")));
    if (!TaskTest::waitReady(job)) {
        delete job;
        return nullptr;
    }
    job->setEngine(RecognitionMode::PaddleOcr);
    job->frameNumber_orc = 25;
    return job;
}

// Everything the runner reported, in order: "progress N", "one N", "done".
struct Recorder
{
    QStringList events;
    QList<int> ones;
    explicit Recorder(TaskListOBJ &list)
    {
        QObject::connect(&list, &TaskListOBJ::progress_updataSig, &list, [this](int i) {
            if (events.isEmpty() || events.last() != QStringLiteral("progress %1").arg(i))
                events << QStringLiteral("progress %1").arg(i);
        });
        QObject::connect(&list, &TaskListOBJ::completeOneSig, &list, [this](int i) {
            events << QStringLiteral("one %1").arg(i);
            ones << i;
        });
        QObject::connect(&list, &TaskListOBJ::completedSig, &list, [this] { events << QStringLiteral("done"); });
    }
};

struct OwnedJobs
{
    QList<My_video_subORC *> jobs;
    ~OwnedJobs() { qDeleteAll(jobs); }
};
} // namespace

class TestTaskRunner : public QObject
{
    Q_OBJECT

    TaskTest::ScriptedHandler prompts;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&prompts);
        // New jobs recognise every 25th frame: three frames of the small video.
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(GlobalConstants::PPOCR_FRAME_NUMBER_ORC_KEY, 25);
    }
    void init() { prompts.clear(); }

    void batch_data()
    {
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<int>("action");
        QTest::addColumn<QList<int>>("ones");     // completeOneSig rows, in order
        QTest::addColumn<QList<int>>("statuses"); // final status of each job made at the start, then added ones
        QTest::newRow("empty list") << QList<int>{} << int(NoAction) << QList<int>{} << QList<int>{};
        QTest::newRow("waiting, completed, waiting")
            << QList<int>{Waiting, Completed, Waiting} << int(NoAction) << QList<int>{0, 2} << QList<int>{3, 3, 3};
        QTest::newRow("a failed start goes on")
            << QList<int>{FailsToStart, Waiting} << int(NoAction) << QList<int>{0, 1} << QList<int>{4, 3};
        QTest::newRow("play-through passed over, left waiting")
            << QList<int>{PlayThrough, Waiting} << int(NoAction) << QList<int>{1} << QList<int>{1, 3};
        QTest::newRow("file added during the batch runs")
            << QList<int>{Waiting, Waiting} << int(AddFileAtFirstProgress) << QList<int>{0, 1, 2} << QList<int>{3, 3, 3};
        QTest::newRow("a row deleted before the running one skips nothing")
            << QList<int>{Waiting, Waiting, Waiting} << int(DeleteFirstRowWhileSecondRuns) << QList<int>{0, 0, 1}
            << QList<int>{-1, 3, 3};
        QTest::newRow("stop at the first progress report")
            << QList<int>{Waiting, Waiting, Waiting} << int(StopAtFirstProgress) << QList<int>{} << QList<int>{5, 1, 1};
        QTest::newRow("stop while waiting for the recognition lock")
            << QList<int>{Waiting, Waiting} << int(StopWhileLockHeld) << QList<int>{} << QList<int>{5, 1};
    }
    void batch()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(int, action);
        QFETCH(QList<int>, ones);
        QFETCH(QList<int>, statuses);

        TaskListOBJ list;
        OwnedJobs owned;
        for (int kind : kinds) {
            My_video_subORC *job = shortJob();
            QVERIFY(job);
            if (kind == Completed) {
                job->status = JobStatus::Completed;
                job->sub_ok_list << My_sub_ok(0, 1000, QStringLiteral("kept"), {});
            } else if (kind == FailsToStart) {
                // Its source is no video after all: the decoder refuses it and the run cannot start.
                job->raw_path = fixture("notes.txt");
            } else if (kind == PlayThrough) {
                job->setEngine(RecognitionMode::PlayThrough);
            }
            list.addTask(job);
        }
        QList<My_video_subORC *> all = list.tasks;
        owned.jobs = all;
        Recorder recorder(list);

        std::unique_ptr<RecognitionLockGuard> heldLock;
        if (action == StopWhileLockHeld) {
            heldLock = std::make_unique<RecognitionLockGuard>(false);
            QVERIFY(heldLock->owns());
        }
        bool acted = false;
        connect(&list, &TaskListOBJ::progress_updataSig, this, [&](int row) {
            if (acted)
                return;
            switch (action) {
            case AddFileAtFirstProgress: {
                acted = true;
                // Its media information is still on its way when the runner reaches it.
                QVERIFY(list.addFile(QUrl::fromLocalFile(fixture("small.mp4"))));
                My_video_subORC *added = list.tasks.last();
                QCOMPARE(added->status, 0);
                all << added;
                owned.jobs << added;
                break;
            }
            case DeleteFirstRowWhileSecondRuns:
                if (row != 1)
                    return;
                acted = true;
                QVERIFY(!list.removeAt(1)); // the running job stays
                QVERIFY(list.removeAt(0));
                owned.jobs.removeAll(all.at(0));
                all[0] = nullptr;
                break;
            case StopAtFirstProgress:
            case StopWhileLockHeld:
                acted = true;
                list.stopTasks();
                break;
            default:
                break;
            }
        });

        QSignalSpy done(&list, &TaskListOBJ::completedSig);
        list.runTasks(); // returns when the batch is over
        QCOMPARE(done.count(), 1);
        QCOMPARE(recorder.events.last(), QStringLiteral("done"));
        QCOMPARE(recorder.ones, ones);
        QCOMPARE(all.size(), statuses.size());
        for (int i = 0; i < all.size(); ++i) {
            if (!all.at(i))
                continue;
            QVERIFY2(all.at(i)->status == statuses.at(i),
                     qPrintable(QStringLiteral("job %1: status %2 (%3)").arg(i).arg(all.at(i)->status).arg(all.at(i)->info)));
            // The batch is over only when its job threads have ended.
            QVERIFY(!all.at(i)->decoder || !all.at(i)->decoder->isRunning());
        }
        if (kinds.size() == 3 && kinds.at(1) == Completed)
            QCOMPARE(all.at(1)->sub_ok_list.size(), 1); // untouched
        if (action == StopWhileLockHeld) {
            QVERIFY(all.at(0)->sub_list.isEmpty());
            heldLock.reset();
        }
        // A job's lock goes back when the event loop hears that its thread ended, which may come
        // just after the batch's end.
        QTRY_VERIFY_WITH_TIMEOUT(!RecognitionLock::isHeld(), 60000);
        QVERIFY(!list.isBatchRunning());
    }

    // A batch that waits for a task's media information (its file on a stalled mount: the read is held
    // here) ends at the stop button; the task stays as it was, and runs once its information is there.
    void stopWhileMediaIsAwaited()
    {
        MediaReadGate gate;
        TaskListOBJ list;
        OwnedJobs owned;
        QVERIFY(list.addFile(QUrl::fromLocalFile(fixture("small.mp4"))));
        owned.jobs = list.tasks;
        My_video_subORC *job = list.tasks.first();
        QTRY_VERIFY_WITH_TIMEOUT(gate.held() > 0, 60000);
        Recorder recorder(list);
        QTimer::singleShot(0, &list, [&list] { list.stopTasks(); });
        list.runTasks();
        QCOMPARE(recorder.events, QStringList{QStringLiteral("done")});
        QCOMPARE(job->status, int(JobStatus::Unknown));

        gate.open();
        QVERIFY(TaskTest::waitReady(job));
        job->setEngine(RecognitionMode::PaddleOcr);
        job->frameNumber_orc = 25;
        list.runTasks();
        QCOMPARE(recorder.ones, QList<int>{0});
        QCOMPARE(job->status, int(JobStatus::Completed));
        QCOMPARE(gate.ownThreadReads(), 0);
    }

    // After a stop the next batch goes on with the jobs that are still waiting.
    void stopThenStartAgain()
    {
        TaskListOBJ list;
        OwnedJobs owned;
        for (int i = 0; i < 3; ++i) {
            My_video_subORC *job = shortJob();
            QVERIFY(job);
            list.addTask(job);
        }
        owned.jobs = list.tasks;
        QSignalSpy ones(&list, &TaskListOBJ::completeOneSig);
        QMetaObject::Connection stopper = connect(&list, &TaskListOBJ::progress_updataSig, &list, &TaskListOBJ::stopTasks);
        list.runTasks();
        disconnect(stopper);
        QCOMPARE(ones.count(), 0);
        QCOMPARE(list.tasks.at(0)->status, 5);
        // A stop outside a batch changes nothing visible.
        list.stopTasks();
        list.runTasks();
        QCOMPARE(ones.count(), 2);
        QCOMPARE(ones.at(0).first().toInt(), 1);
        QCOMPARE(ones.at(1).first().toInt(), 2);
        QCOMPARE(list.tasks.at(0)->status, 5);
        QCOMPARE(list.tasks.at(1)->status, 3);
        QCOMPARE(list.tasks.at(2)->status, 3);
    }

    // The links of a run go with it: a reset job run again reports each progress once.
    void resetJobRunTwiceForwardsEachProgressOnce()
    {
        TaskListOBJ list;
        OwnedJobs owned;
        My_video_subORC *job = shortJob();
        QVERIFY(job);
        list.addTask(job);
        owned.jobs = list.tasks;
        for (int run = 0; run < 2; ++run) {
            if (run == 1) {
                job->reset();
                job->setEngine(RecognitionMode::PaddleOcr);
                job->frameNumber_orc = 25;
            }
            QSignalSpy fromJob(job, &My_video_subORC::progress_updata);
            QSignalSpy forwarded(&list, &TaskListOBJ::progress_updataSig);
            list.runTasks();
            QCOMPARE(job->status, 3);
            QVERIFY(fromJob.count() >= 2);
            QCOMPARE(forwarded.count(), fromJob.count());
        }
    }

    // A task posted to the REST interface during a batch waits for the running job, runs, and the
    // batch's next job waits for it in turn; the window answers requests all the while.
    void restTaskTakesTurnsWithTheBatch()
    {
        const quint16 port = RestTest::useFreePort();
        CliParser cli;
        QVERIFY(!cli.serverPorts().isEmpty());
        TaskListOBJ list;
        OwnedJobs owned;
        for (int i = 0; i < 2; ++i) {
            auto *job = new My_video_subORC(QUrl::fromLocalFile(fixture("first.mp4")));
            QVERIFY(TaskTest::waitReady(job));
            job->setEngine(RecognitionMode::PaddleOcr);
            job->cropRect = QRect(0, 560, 1280, 160);
            job->frameNumber_orc = 5;
            list.addTask(job);
        }
        owned.jobs = list.tasks;

        QString taskId;
        bool restInLineWhenFirstEnded = false;
        bool restDoneWhenSecondDecoded = false;
        bool secondDecoding = false;
        int helloAnswers = 0;
        connect(list.tasks.at(0), &My_video_subORC::progress_updata, this, [&](float f) {
            // Sent once the first job decodes, that is once it holds the models (0.01 is its start).
            if (!taskId.isEmpty() || f <= 0.011f)
                return;
            const QByteArray body = QJsonDocument(QJsonObject{
                {"input", fixture("second.mp4")}, {"engine_type", "PPOCR"}, {"frame_number", 5},
                {"region_list", "[{\"x\":0,\"y\":560,\"width\":1280,\"height\":160,\"regionType\":\"subtitle\"}]"}})
                                        .toJson(QJsonDocument::Compact);
            const RestTest::Reply r = RestTest::request("POST", RestTest::base(port) + "/process", body);
            QCOMPARE(r.status, 200);
            taskId = r.json().value("task_id").toString();
            // The task is in line for the models before the batch may go on, however long its set-up
            // takes on a busy machine: its job reports its start right before it asks for them.
            const bool inLine = QTest::qWaitFor([&] {
                CliTaskRecord record;
                return cli.taskRecord(taskId, &record) && (record.progress > 0 || record.finished);
            }, 600000);
            QVERIFY(inLine);
        });
        connect(list.tasks.at(0), &My_video_subORC::completedSig, this, [&] {
            CliTaskRecord record;
            restInLineWhenFirstEnded = cli.taskRecord(taskId, &record) && !record.finished;
        });
        connect(list.tasks.at(1), &My_video_subORC::progress_updata, this, [&](float f) {
            if (f <= 0.011f || secondDecoding)
                return; // 0.01 is the start; the decoder's own reports come once the lock is the job's
            secondDecoding = true;
            CliTaskRecord record;
            QVERIFY(cli.taskRecord(taskId, &record));
            restDoneWhenSecondDecoded = record.finished;
            if (RestTest::request("GET", RestTest::base(port) + "/hello").status == 200)
                ++helloAnswers;
        });
        QSignalSpy ones(&list, &TaskListOBJ::completeOneSig);
        list.runTasks();
        QCOMPARE(ones.count(), 2);
        QVERIFY(!taskId.isEmpty());
        QVERIFY(restInLineWhenFirstEnded);
        QVERIFY(secondDecoding);
        QVERIFY(restDoneWhenSecondDecoded);
        QCOMPARE(helloAnswers, 1);
        cli.waitForTasks();
        CliTaskRecord record;
        QVERIFY(cli.taskRecord(taskId, &record));
        QVERIFY2(record.success, qPrintable(record.outinfo));
        QVERIFY2(record.srtResult.contains(QStringLiteral("Second video first line")), qPrintable(record.srtResult));
        for (My_video_subORC *job : std::as_const(list.tasks))
            QVERIFY2(job->getSRTText().contains(QStringLiteral("Good morning everyone")), qPrintable(job->getSRTText()));
    }

    void mediaProbe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("readable");
        QTest::newRow("video") << fixture("first.mp4") << true;
        QTest::newRow("small video") << fixture("small.mp4") << true;
        QTest::newRow("audio") << fixture("voice.m4a") << true;
        QTest::newRow("text file") << fixture("notes.txt") << false;
        QTest::newRow("missing file") << fixture("gone.mp4") << false;
        QTest::newRow("folder") << fixture(QString()) << false;
    }
    void mediaProbe()
    {
        QFETCH(QString, path);
        QFETCH(bool, readable);
        QCOMPARE(TaskListOBJ::isMediaReadable(QUrl::fromLocalFile(path)), readable);
    }
};

TASK_TEST_MAIN(TestTaskRunner)
#include "tst_task_runner.moc"
