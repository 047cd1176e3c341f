/*
 * Checks what a subtitle job holds and does without running recognition: its starting values, what
 * its setters store or clear, when it announces a change, how it filters blocks by position, and
 * the names other code connects to. Each test builds its own job, so no job state passes between
 * tests. The raw-frame test does write a file under the home directory and removes it at the end.
 * Where a test has rows, its _data method supplies them and the method of the same name runs once
 * for each row.
 */
#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QSignalSpy>
#include <QVideoSink>

#include "job_test_main.h"

// Qt Test runs each private slot as a test, except the _data ones, which fill the table for their
// namesake. The class sits in a .cpp file, so its moc output has to be included at the end.
class TestJob : public QObject
{
    Q_OBJECT

private slots:
    void newJobHasItsDefaults()
    {
        // A failing check returns from the test at once; the owner on the stack then still deletes
        // the job.
        QObject owner;
        auto *job = new My_video_subORC(&owner);
        QCOMPARE(job->parent(), &owner);
        QCOMPARE(job->version, qint16(5));
        QCOMPARE(job->status, int(JobStatus::Unknown));
        QCOMPARE(job->mode, int(RecognitionMode::PlayThrough));
        QCOMPARE(job->languages, QStringList{"en"});
        QCOMPARE(job->source_language, QString("auto"));
        QCOMPARE(job->frameNumber_orc, 4.0);
        QVERIFY(job->isProcessTextV2);
        QVERIFY(!job->isVAD);
        QVERIFY(!job->isStop.load());
        QCOMPARE(job->timeRange_in, qint64(-1));
        QCOMPARE(job->timeRange_out, qint64(-1));
        QVERIFY(job->cropRect.isNull());
        QCOMPARE(job->resolution, QSize(-1, -1));
        QCOMPARE(job->srt_layout, int(SrtLayout::SourceOnly));
        QVERIFY(job->translation_languages.isEmpty());
        // No player until something plays; then one without parent, its sink with it.
        QVERIFY(!job->player && !job->sink);
        QVERIFY(!job->whisperRunner && !job->decoder && !job->ocrStrategy);
        QCOMPARE(job->engine.parent(), job);
        QCOMPARE(job->engine.currentEngineId, EngineId::NoEngine);
        QVERIFY(job->thumbnail().isNull());
        QVERIFY(!job->loaded_from_project && !job->file_missing && !job->thumbnail_loaded);

        // The order matters: mediaPlayer() creates the player and its sink, and && reads job->sink
        // only after that call.
        QVERIFY(job->mediaPlayer() && job->sink);
        QCOMPARE(job->mediaPlayer(), job->player);
        QVERIFY(!job->player->parent() && !job->sink->parent());

        // The owner frees the job, and the job frees its player.
        QPointer<QMediaPlayer> player = job->player;
        // A QPointer turns null when its object is destroyed. Player and sink have no parent, so
        // null pointers after the delete show that the job itself freed them.
        QPointer<QVideoSink> sink = job->sink;
        QPointer<My_video_subORC> guard = job;
        delete job;
        QVERIFY(guard.isNull() && player.isNull() && sink.isNull());
        QVERIFY(owner.children().isEmpty());
    }

    void rangeSettersClearFramesButKeepBlocks_data()
    {
        QTest::addColumn<bool>("outPoint");
        QTest::newRow("in point") << false;
        QTest::newRow("out point") << true;
    }
    // Raw frames and the resume position belong to the old range, so moving either end must drop
    // them, while finished blocks stay.
    void rangeSettersClearFramesButKeepBlocks()
    {
        QFETCH(bool, outPoint);
        My_video_subORC job;
        job.sub_list = {My_sub{40, {"a"}, 1, {}}};
        job.sub_ok_list = {My_sub_ok(0, 100, "a", {})};
        // Any value but 0 will do here, so that the reset to 0 can be seen.
        job.resume_position = 1234;
        if (outPoint)
            job.setoutTimeRange(9000);
        else
            job.setInTimeRange(500);
        QCOMPARE(outPoint ? job.timeRange_out : job.timeRange_in, outPoint ? qint64(9000) : qint64(500));
        // The end that was not set must keep -1, the value a new job starts with.
        QCOMPARE(outPoint ? job.timeRange_in : job.timeRange_out, qint64(-1));
        QVERIFY(job.sub_list.isEmpty());
        QCOMPARE(job.resume_position, qint64(0));
        QCOMPARE(job.sub_ok_list.size(), 1);
    }

    void frameIntervalBelowOneBecomesOne_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("kept");
        QTest::newRow("half") << 0.5 << 1.0;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -3.0 << 1.0;
        // Every comparison with NaN is false, so a plain "below 1" test would let it through; it
        // needs catching as well.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
        QTest::newRow("one") << 1.0 << 1.0;
        QTest::newRow("fraction above one") << 2.5 << 2.5;
        QTest::newRow("ten") << 10.0 << 10.0;
    }
    void frameIntervalBelowOneBecomesOne()
    {
        QFETCH(double, given);
        QFETCH(double, kept);
        My_video_subORC job;
        job.setFrameNumber_orc(given);
        QCOMPARE(job.frameNumber_orc, kept);
    }

    void plainSettersStoreTheirValue()
    {
        My_video_subORC job;
        job.setCropRect(QRect(10, 20, 300, 40));
        QCOMPARE(job.cropRect, QRect(10, 20, 300, 40));
        job.setCropRect(QRect(0, 0, -1, -1)); // stored unchecked
        QCOMPARE(job.cropRect, QRect(0, 0, -1, -1));
        job.setSRTLayout(7);
        QCOMPARE(job.srt_layout, 7);
    }

    // A reset is a change of what the project keeps (announced); setting values as a project is read
    // or a run is set up is not.
    void resetIsAnnouncedAsAChange()
    {
        My_video_subORC job;
        // The spy is connected before the setters run, so an announcement from any of them would
        // be counted. Its count adds up: 0 after the setters, 1 after the reset, 2 after
        // markChanged().
        QSignalSpy changes(job.changes(), &JobChanges::changedSig);
        job.setCropRect(QRect(10, 20, 300, 40));
        job.setInTimeRange(1000);
        job.setFrameNumber_orc(6);
        job.sub_ok_list.append(My_sub_ok(0, 1000, QStringLiteral("a"), {}));
        QCOMPARE(changes.size(), 0);
        job.reset();
        QCOMPARE(changes.size(), 1);
        QVERIFY(job.sub_ok_list.isEmpty());
        job.markChanged();
        QCOMPARE(changes.size(), 2);
    }

    void positionFilterJudgesBoxesAgainstTheFrameWidth_data()
    {
        QTest::addColumn<int>("frameWidth");
        QTest::addColumn<QStringList>("kept");
        // Two boxes centred at 50, one at 80. A tenth of the frame width is the tolerance (20 below 110).
        QTest::newRow("narrow frame drops the stray line") << 100 << QStringList{"A", "B"};
        QTest::newRow("wide frame keeps it") << 1920 << QStringList{"A", "B", "C"};
    }
    void positionFilterJudgesBoxesAgainstTheFrameWidth()
    {
        QFETCH(int, frameWidth);
        QFETCH(QStringList, kept);
        My_video_subORC job;
        job.resolution = QSize(frameWidth, 720);
        // Builds a block of one second from a single raw frame whose box is 20 wide, so left alone
        // moves the centre: 40 gives 50, 70 gives 80.
        auto block = [](qint64 in, const QString &text, int left) {
            return My_sub_ok(in, in + 1000, text, {My_sub{in, {text}, 1, {QRect(left, 10, 20, 20)}}});
        };
        job.sub_ok_list = {block(0, "A", 40), block(2000, "B", 40), block(4000, "C", 70)};
        QStringList texts;
        // C lies 30 from the other two. At width 100 the tolerance is 20, so C goes; at 1920 it is
        // 192, so C stays.
        for (const My_sub_ok &b : job.positionFilter(job.sub_ok_list))
            texts << b.text;
        QCOMPARE(texts, kept);
        job.runPositionFilter();
        // Holds for the narrow frame too, where the filter returned two blocks: neither call may
        // shorten the job's own list.
        QCOMPARE(job.sub_ok_list.size(), 3);
    }

    void rawFramesGoToTheDebugFileAndBack()
    {
        My_video_subORC job;
        QString path;
        QVERIFY(job.offlineTestPostFilter().isEmpty()); // no data yet
        QList<My_sub> frames;
        // Eleven frames, 200 ms apart, with the same text and box, which the post filter must join
        // into one block.
        for (qint64 t = 0; t <= 2000; t += 200)
            frames << My_sub{t, {"Hello there"}, 1, {QRect(100, 600, 300, 40)}};
        QVERIFY(job.saveRawSubData(frames, path));
        QCOMPARE(path, QDir::homePath() + "/Documents/LQXOCR_Debug/debug_raw_sub.dat");
        QString readPath;
        QCOMPARE(job.loadRawSubData(readPath), frames);
        QCOMPARE(readPath, path);
        const QList<My_sub_ok> blocks = job.offlineTestPostFilter();
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().text, QString("Hello there"));
        // The file must go, because the first check of this test expects no data to be there.
        QVERIFY(QFile::remove(path));
    }

    void signalsAndSlotsKeepTheirNames()
    {
        // Callers connect by these names (task list, REST interface, editor).
        const QMetaObject *meta = &My_video_subORC::staticMetaObject;
        for (const char *signature : {"err(QString)", "test_info(QString)", "progress_updata(float)",
                                      "completedSig()", "loadThumbnail_ok()"})
            QVERIFY2(meta->indexOfSignal(signature) >= 0, signature);
        // ... and the public slots keep their order after the signals
        const QList<const char *> slotsInOrder{"run_mian()", "stop_slots()", "preview_ORC(qint64,QString*,QImage*)",
                                               "preview_ORC_V2(QImage*,QString*,QImage*)", "setVideoPosition(qint64)",
                                               "setCropRect(QRect)", "setInTimeRange(qint64)", "setoutTimeRange(qint64)",
                                               "setLanguage(QString)", "setFrameNumber_orc(double)"};
        // Signals and slots share one numbering in the meta-object, signals first. With
        // loadThumbnail_ok() at n, run_mian() must be n + 1 and setFrameNumber_orc(double) n + 10.
        // A signal added after loadThumbnail_ok(), or a slot put between these, breaks the chain.
        int previous = meta->indexOfSignal("loadThumbnail_ok()");
        for (const char *signature : slotsInOrder) {
            const int index = meta->indexOfSlot(signature);
            // A slot that is not found gives -1, which never equals previous + 1, as previous
            // starts from a signal already found above.
            QVERIFY2(index == previous + 1, signature);
            previous = index;
        }
        // The pointer type must be known to the meta-type system by this exact name.
        QVERIFY(QMetaType::fromName("My_video_subORC*").isValid());
    }
};

LQX_JOB_TEST_MAIN(TestJob)
#include "tst_job.moc"
