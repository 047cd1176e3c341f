// A recognition job end to end: media set-up, OCR runs with both engines, stop, failures, the
// recognition lock, previews and deleting a job while its threads run.
#include <QBuffer>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "model/srt_time.h"
#include "media/ffmpeg_media.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/recognition_lock.h"
#include "job/recognition_resources.h"
#include "media/frame_source.h"
#include "job/video_dcode.h"
#include "support/drawn_text.h"
#include "support/job_test_support.h"

namespace {
// A wait ends as soon as its condition holds, so this long limit costs time only when a run hangs
// or fails.
constexpr int kRunTimeoutMs = 240000;
// The bottom strip of a 1280x720 picture: 560 + 160 = 720. It is in whole-frame pixels, as are the
// boxes the job reports.
const QRect kBand(0, 560, 1280, 160);
const QString kFirst = QStringLiteral("Hello from the first line");
const QString kSecond = QStringLiteral("Second subtitle shows here");

// With LQX_FIXTURES unset the path becomes "/job/<name>", so the variable has to be set before the
// tests start.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}

using JobTestSupport::RecordingHandler;

// Frames drawn in memory at 25 frames per second for two seconds: "First second" during the first
// second, "Second second" during the next.
class DrawnFrames : public FrameSource
{
public:
    // The path is ignored, so any label can stand in for a file name.
    bool open(const QString &, int) override { return true; }
    // Widens the range to whole seconds: the start is rounded down, the end up, and a negative end
    // means all 50 frames. A range of 0.5 s to 1.2 s gives m_next = 0 and m_end = 50.
    bool setRange(double startSec, double endSec) override
    {
        m_next = int(std::floor(startSec)) * 25;
        m_end = std::min(50, endSec < 0 ? 50 : int(std::ceil(endSec)) * 25);
        return true;
    }
    // m_end is exclusive. At the end m_current keeps the last frame, so its time and picture stay
    // readable.
    bool next() override
    {
        if (m_next >= m_end)
            return false;
        m_current = m_next++;
        return true;
    }
    // 25 frames per second is 40 ms a frame, so frame 25, the first with the second text, is at
    // 1000 ms.
    double currentTimeMs() const override { return m_current * 40.0; }
    // A null crop means the whole frame; any other is cut out in frame pixels.
    QImage currentImage(const QRect &crop) const override
    {
        const QImage frame = TestPictures::drawnText(
            QSize(640, 120), m_current < 25 ? QStringLiteral("First second") : QStringLiteral("Second second"));
        return crop.isNull() ? frame : frame.copy(crop);
    }
    bool hasError() const override { return false; }
    QString errorString() const override { return QString(); }

private:
    // With both limits at 0, next() yields nothing until setRange() has been called.
    int m_next = 0;
    int m_end = 0;
    int m_current = -1;
};

// A job bound to a fixture, its media information read.
std::unique_ptr<My_video_subORC> boundJob(const QString &file)
{
    return JobTestSupport::boundJob(fixture(file));
}

using JobTestSupport::srtOf;
} // namespace

// The tests compare plain numbers. status: 0 nothing read yet, 1 waiting, 2 running, 3 completed,
// 4 failed, 5 cancelled. mode after reading a file: 4 video, 1 audio, 2 not media. Engine: 4
// PaddleOCR, 0 system text recognition, 1 speech, 2 play-through.
class TestJobRun : public QObject
{
    Q_OBJECT

private slots:
    // The meta types have to be registered before job signals carry them through queued
    // connections or signal spies.
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }

    void mediaSetup_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<qint64>("out");
        // Lists compare element by element, so the order in which the engines are offered is
        // checked too.
        QTest::addColumn<QList<int>>("engines");
        QTest::addColumn<QString>("info");
        // The PaddleOCR models load here, so a new video job reads with them.
        QTest::newRow("video") << "subs8.mp4" << 1 << 4 << QRect(0, 0, 1280, 720) << qint64(8000) << QList<int>{0, 4, 1}
                               << QString();
        QTest::newRow("portrait") << "portrait.mp4" << 1 << 4 << QRect(0, 0, 360, 640) << qint64(2000)
                                  << QList<int>{0, 4} << QString();
        // QRect(0, 0, -1, -1) is empty but not null, so it does not compare equal to QRect(). It
        // is what a job without a picture holds as its crop.
        QTest::newRow("audio") << "tone.m4a" << 1 << 1 << QRect(0, 0, -1, -1) << qint64(3000) << QList<int>{1}
                               << QString();
        // Even a file that cannot be read ends up waiting (status 1), with the reason in info; the
        // failure status comes when it is run.
        QTest::newRow("not media") << "notmedia.mp4" << 1 << 2 << QRect(0, 0, -1, -1) << qint64(0) << QList<int>{}
                                   << QString("File is not supported");
    }
    void mediaSetup()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(QRect, crop);
        QFETCH(qint64, out);
        QFETCH(QList<int>, engines);
        QFETCH(QString, info);
        auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(fixture(file)));
        // Read in the background: nothing is known yet.
        QCOMPARE(job->status, 0);
        // wait() runs the event loop until the next emission, so the spy has to exist before the
        // loop gets a chance to deliver the signal.
        QSignalSpy ready(job.get(), &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        // The duration comes from the file itself.
        QVERIFY(qAbs(job->duration - out) <= 100);
        QCOMPARE(job->status, status);
        QCOMPARE(job->mode, mode);
        QCOMPARE(job->cropRect, crop);
        QCOMPARE(job->timeRange_in, qint64(0));
        QVERIFY(qAbs(job->timeRange_out - out) <= 100);
        QCOMPARE(job->engine.offeredEngineIds, engines);
        // A file that is no media says so first, then what the media layer found.
        QVERIFY2(info.isEmpty() ? job->info.isEmpty() : job->info.startsWith(info), qPrintable(job->info));
        QVERIFY(job->thumbnail_loaded);
        QVERIFY(!job->thumbnail_pixmap.isNull());
        // Holds for every row, also for the file that is no media, whose one entry is not checked
        // further.
        QCOMPARE(job->languages.size(), 1);
        if (mode == 1)
            QCOMPARE(job->languages, QStringList{"auto"});
        if (mode == 4) {
            QCOMPARE(job->languages, QStringList{"other"});
            QCOMPARE(job->engine.currentEngineId, 4);
        }
        QCOMPARE(job->bookmark, fixture(file).toUtf8());
    }

    void ocrRunGivesTheTwoSubtitles_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("language");
        QTest::newRow("PaddleOCR") << 4 << "other";
        QTest::newRow("system text recognition") << 0 << "en";
    }
    // Both engines must pass the same checks on the same clip, so the texts are compared exactly
    // while the times get some room.
    void ocrRunGivesTheTwoSubtitles()
    {
        QFETCH(int, engine);
        QFETCH(QString, language);
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        job->setCropRect(kBand);
        job->setInTimeRange(0);
        job->setoutTimeRange(8000);
        job->setFrameNumber_orc(2);
        job->setEngine(engine);
        job->setLanguage(language);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        QSignalSpy progress(job.get(), &My_video_subORC::progress_updata);
        job->run_mian();
        // run_mian() returns once the run is under way; the work goes on while the event loop
        // turns below.
        QCOMPARE(job->status, 2);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kRunTimeoutMs);
        QCOMPARE(job->status, 3);
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));
        QVERIFY(!job->player); // nothing played
        QCOMPARE(job->sub_list.size(), 100); // 200 frames, every second one, in order
        for (int i = 1; i < job->sub_list.size(); ++i)
            QVERIFY(job->sub_list[i].time > job->sub_list[i - 1].time);
        QVERIFY(progress.count() >= 100);
        // The first value reported is 0.01. waitingRunsStartInTheOrderTheyAsked() looks past it
        // with its limit of 0.011.
        QCOMPARE(progress.first().first().toFloat(), 0.01f);

        const std::vector<SRTEntry> srt = srtOf(*job);
        QVERIFY2(srt.size() == 2, qPrintable(job->getSRTText()));
        QCOMPARE(srt[0].text.trimmed(), kFirst);
        QCOMPARE(srt[1].text.trimmed(), kSecond);
        // Sampling every second frame gives steps of 80 ms, so 250 ms allows about three steps at
        // either end.
        QVERIFY2(qAbs(srt[0].startMs - 1000) <= 250 && qAbs(srt[0].endMs - 3000) <= 250, qPrintable(job->getSRTText()));
        QVERIFY2(qAbs(srt[1].startMs - 4500) <= 250 && qAbs(srt[1].endMs - 6500) <= 250, qPrintable(job->getSRTText()));
        // The boxes are in whole-frame coordinates, inside the band.
        for (const My_sub &sub : std::as_const(job->sub_list))
            for (const QRect &box : sub.rect_list)
                QVERIFY(kBand.adjusted(-2, -2, 2, 2).contains(box));
    }

    // Runs the decoder without a media file: the factory supplies DrawnFrames, so the expected
    // text and time of each sample follow from the drawing code.
    void decodingThreadReadsAnyFrameSource()
    {
        VideoDcode decoder;
        int sourcesMade = 0;
        // The counter can be a plain int because it is read after decoder.wait(), when the
        // decoding thread has ended.
        decoder.frameSourceFactory = [&sourcesMade] {
            ++sourcesMade;
            return std::make_unique<DrawnFrames>();
        };
        std::atomic<bool> stop{false};
        // The decoder gets a pointer, not a copy, so the flag has to outlive its thread.
        decoder.stopFlag = &stop;
        decoder.engineId = 4;
        decoder.strategy = RecognitionResources::instance().jobStrategy();
        decoder.startMs = 0;
        decoder.endMs = 2000;
        // The null rectangle asks for the whole frame and 5 is the sampling interval: 50 frames
        // give 10 samples.
        QVERIFY(decoder.setVideoSource(QStringLiteral("drawn frames"), QRect(), 5));
        QList<My_sub> frames;
        // The test object as context brings the calls to this thread, so the list needs no lock,
        // but frames arrive only when events are processed.
        connect(&decoder, &VideoDcode::addTextSig, this, [&frames](My_sub sub) { frames << sub; });
        QSignalSpy done(&decoder, &VideoDcode::completedSig);
        QSignalSpy failed(&decoder, &VideoDcode::failedSig);
        decoder.start();
        QVERIFY(done.wait(kRunTimeoutMs));
        // completedSig can arrive while the thread is still winding down, and a QThread must not
        // be destroyed while it runs.
        QVERIFY(decoder.wait(60000));
        QCoreApplication::processEvents(); // the frames queued before completedSig
        QCOMPARE(failed.count(), 0);
        // The source opened to check the file is the one the run read.
        QCOMPARE(sourcesMade, 1);
        // Every fifth frame, in order, each with what it shows.
        QCOMPARE(frames.size(), 10);
        for (int i = 0; i < frames.size(); ++i) {
            // Sample i is frame 5 * i, at 5 * 40 = 200 ms per sample. Sample 5 is frame 25, at
            // 1000 ms, where the text changes.
            QCOMPARE(frames[i].time, qint64(i * 200));
            QCOMPARE(frames[i].text_list, QStringList{i < 5 ? QStringLiteral("First second") : QStringLiteral("Second second")});
        }
    }

    void sameFramesAtAnyThreadCount()
    {
        // Recognition threads share one model pair and finish out of order: whatever their number,
        // the run reports the same frames with the same texts and boxes, in frame order.
        auto runWith = [](int threads, QList<My_sub> *frames) {
            // Each run has its own decoder, destroyed on return, so the thread has to be finished
            // before the lambda ends.
            VideoDcode decoder;
            std::atomic<bool> stop{false};
            decoder.stopFlag = &stop;
            decoder.engineId = 4;
            decoder.strategy = RecognitionResources::instance().jobStrategy();
            // Not on a whole second on purpose of the count below: 500 ms is rounded down to 0 s,
            // so sampling starts at frame 0.
            decoder.startMs = 500;
            decoder.endMs = 7000;
            decoder.recognitionThreads = threads;
            if (!decoder.setVideoSource(fixture("subs8.mp4"), kBand, 5))
                return false;
            // The decoder object belongs to the calling thread although its run does not, so the
            // frames are appended here, in the order they were emitted.
            QObject::connect(&decoder, &VideoDcode::addTextSig, &decoder, [frames](My_sub sub) { *frames << sub; });
            QSignalSpy done(&decoder, &VideoDcode::completedSig);
            QSignalSpy failed(&decoder, &VideoDcode::failedSig);
            decoder.start();
            if (!done.wait(kRunTimeoutMs) || !decoder.wait(30000))
                return false;
            // Delivers frames still in the queue; without it the list could be short when the
            // caller compares it.
            QCoreApplication::processEvents();
            return failed.isEmpty();
        };
        QList<My_sub> reference;
        // One thread cannot finish out of order, so its result serves as the reference for the
        // larger counts.
        QVERIFY(runWith(1, &reference));
        QCOMPARE(reference.size(), 35); // frames 0 to 174 (0 s to 7 s), every fifth
        int withText = 0;
        for (const My_sub &sub : std::as_const(reference))
            withText += sub.text_list.isEmpty() ? 0 : 1;
        // Guards against comparing empty results with each other. Text shows from 1 s to 3 s and
        // from 4.5 s to 6.5 s, about 20 samples at 200 ms, and 18 leaves room at the edges.
        QVERIFY2(withText >= 18, qPrintable(QString::number(withText)));
        for (int threads : {3, 8}) {
            QList<My_sub> frames;
            QVERIFY(runWith(threads, &frames));
            QCOMPARE(frames.size(), reference.size());
            for (int i = 0; i < frames.size(); ++i) {
                QCOMPARE(frames[i].time, reference[i].time);
                QCOMPARE(frames[i].text_list, reference[i].text_list);
                QCOMPARE(frames[i].rect_list, reference[i].rect_list);
            }
        }
    }

    // Stops a run that has really begun, and checks that it ends as cancelled, leaves no finished
    // subtitles and gives the lock back.
    void stopEndsTheRunCancelled()
    {
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        job->setCropRect(kBand);
        job->setFrameNumber_orc(0.3); // below 1: every frame
        job->setEngine(4);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        QSignalSpy progress(job.get(), &My_video_subORC::progress_updata);
        job->run_mian();
        // Several progress reports show that the decoder is at work, so the stop below does not
        // hit a run that is still starting.
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 3, kRunTimeoutMs);
        // A late media information step (a REST job's thumbnail, a relink) leaves the run alone.
        job->readMediaInfo();
        QCOMPARE(job->status, 2);
        QCOMPARE(job->cropRect, kBand);
        job->stop_slots();
        QTRY_COMPARE_WITH_TIMEOUT(job->status, 5, 60000);
        // The status can change before the thread has ended, so the thread's end is awaited
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(job->decoder && job->decoder->isFinished(), 60000);
        QTRY_COMPARE(done.count(), 2); // once on cancelling, once when the decoder ends
        QCOMPARE(job->resume_position, qint64(0));
        // The clip has 200 frames and each is sampled here, so a smaller count shows that the stop
        // cut the run short.
        QVERIFY(job->sub_list.size() < 200);
        QVERIFY(job->sub_ok_list.isEmpty());
        QTRY_VERIFY(!RecognitionLock::isHeld());
    }

    void failuresEndOnceWithAReason_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("engine");
        QTest::newRow("not media, PaddleOCR") << "notmedia.mp4" << 4;
        QTest::newRow("not media, system OCR") << "notmedia.mp4" << 0;
        QTest::newRow("no video track") << "tone.m4a" << 4;
        QTest::newRow("file gone") << "gone.mp4" << 4;
    }
    // Whatever the cause, a failing run must report one error and one completion, give a reason in
    // info and leave the lock free.
    void failuresEndOnceWithAReason()
    {
        QFETCH(QString, file);
        QFETCH(int, engine);
        QTemporaryDir dir;
        QString path = fixture(file);
        // There is no fixture of this name: a readable clip is copied to a temporary folder and
        // removed after its media information is read, so the file is missing only when the run
        // starts.
        if (file == "gone.mp4") {
            path = dir.filePath(file);
            QVERIFY(QFile::copy(fixture("subs8.mp4"), path));
        }
        My_video_subORC job{QUrl::fromLocalFile(path)};
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        if (file == "gone.mp4")
            QVERIFY(QFile::remove(path));
        job.setEngine(engine);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        QSignalSpy errors(&job, &My_video_subORC::err);
        job.run_mian();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        QCOMPARE(job.status, 4);
        QVERIFY(!job.info.isEmpty());
        QCOMPARE(errors.count(), 1);
        // Lets late signals arrive, so that a second completion would show in the count below.
        QVERIFY(JobTestSupport::drainLateSignals());
        QCOMPARE(done.count(), 1);
        QVERIFY(!RecognitionLock::isHeld());
    }

    // A job without a file stays at status 0. Running it is refused with an error, and since no
    // run began, no completion follows.
    void runOnlyFromWaiting()
    {
        My_video_subORC job(nullptr);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        QSignalSpy errors(&job, &My_video_subORC::err);
        job.run_mian();
        QCOMPARE(job.info, QString("状态不是就绪"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(job.status, 0);
        // A completion that was merely queued would be delivered here and counted.
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);
    }

    void unknownModeAndPlayThroughOfNothingEnd()
    {
        auto job = boundJob("notmedia.mp4");
        QVERIFY(job);
        QCOMPARE(job->mode, 2);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(job->status, 4);

        // run_mian() starts from the waiting status alone, so the failed job is put back there by
        // hand before trying a mode that does not exist.
        job->status = 1;
        job->mode = 9;
        job->run_mian();
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(job->status, 4);
    }

    void runFromAnotherThreadStartsOnTheJobsThread()
    {
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        job->setCropRect(kBand);
        job->setInTimeRange(1000);
        job->setoutTimeRange(2000);
        job->setEngine(4);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        std::unique_ptr<QThread> caller(QThread::create([&] { job->run_mian(); }));
        caller->start();
        // This blocks the job's own thread, so run_mian() has to return without waiting for it;
        // otherwise the wait would time out. The run gets going in the event loop below.
        QVERIFY(caller->wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kRunTimeoutMs);
        QCOMPARE(job->status, 3);
        // No interval is set, so the default of every fourth frame applies: frames 25, 29, 33, 37,
        // 41, 45 and 49.
        QCOMPARE(job->sub_list.size(), 7);
    }

    // Engine 2 plays the media instead of decoding frames. Nothing is awaited but the stop, which
    // must give exactly one completion.
    void playThroughEndsWhenStopped()
    {
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        job->setEngine(2);
        QVERIFY(!job->player);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QCOMPARE(job->status, 2);
        QVERIFY(job->player); // made where something plays
        QCOMPARE(job->player->source(), QUrl::fromLocalFile(fixture("subs8.mp4")));
        job->stop_slots();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(job->status, 5);
        QVERIFY(JobTestSupport::drainLateSignals());
        QCOMPARE(done.count(), 1);
    }

    // A run waits for the recognition lock without blocking its thread, and a stop while it waits
    // cancels it.
    void runWaitsForTheRecognitionLock()
    {
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        job->setCropRect(kBand);
        job->setInTimeRange(1000);
        job->setoutTimeRange(2000);
        job->setEngine(4);
        // The test takes the lock itself, playing the part of another run.
        QVERIFY(RecognitionLock::acquire(0));
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QCOMPARE(job->status, 2);
        QCOMPARE(RecognitionLock::waitingCount(), 1); // in line, its decoder not started
        QVERIFY(!job->decoder->isRunning());
        QCOMPARE(done.count(), 0);
        // Lets the waiting run have its turn, which it takes while the event loop runs in the next
        // line.
        RecognitionLock::release();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kRunTimeoutMs);
        QCOMPARE(job->status, 3);
        QCOMPARE(job->sub_list.size(), 7); // 1 s .. 2 s read as whole seconds: 25 frames, every 4th
        QTRY_VERIFY(!RecognitionLock::isHeld());

        // Makes the completed job runnable again for the second half, the stop while waiting.
        job->reset();
        job->setEngine(4);
        QVERIFY(RecognitionLock::acquire(0));
        job->run_mian();
        job->stop_slots();
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(job->status, 5);
        // The stopped run must have left the line; otherwise the release below would hand the lock
        // to a run that is already cancelled.
        QCOMPARE(RecognitionLock::waitingCount(), 0);
        RecognitionLock::release();
        QVERIFY(!RecognitionLock::isHeld());
    }

    // Runs that wait for the recognition lock start in the order they asked for it.
    void waitingRunsStartInTheOrderTheyAsked()
    {
        std::vector<std::unique_ptr<My_video_subORC>> jobs;
        QList<int> started, completed;
        QVERIFY(RecognitionLock::acquire(0));
        for (int i = 0; i < 3; ++i) {
            jobs.push_back(boundJob("subs8.mp4"));
            My_video_subORC *job = jobs.back().get();
            QVERIFY(job);
            job->setCropRect(kBand);
            // Each job reads its own second of the clip: job 2 covers 2000 ms to 3000 ms.
            job->setInTimeRange(1000 * i);
            job->setoutTimeRange(1000 * i + 1000);
            job->setEngine(4);
            // The index is captured by value since the loop goes on changing it; the lists are
            // shared by reference.
            connect(job, &My_video_subORC::progress_updata, this, [&started, i](float f) {
                // Values up to 0.011 are skipped because the opening report of 0.01 does not show
                // that frames are being read. contains() records each job once.
                if (f > 0.011f && !started.contains(i))
                    started << i;
            });
            connect(job, &My_video_subORC::completedSig, this, [&completed, i] { completed << i; });
            job->run_mian();
            // Nothing can start while the test holds the lock, so the line grows by one with each
            // job.
            QCOMPARE(RecognitionLock::waitingCount(), i + 1);
        }
        RecognitionLock::release();
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 3, kRunTimeoutMs);
        QCOMPARE(completed, (QList<int>{ 0, 1, 2 }));
        QCOMPARE(started, (QList<int>{ 0, 1, 2 }));
        for (const auto &job : jobs)
            QCOMPARE(job->status, 3);
        QTRY_VERIFY(!RecognitionLock::isHeld());
    }

    void previewReadsOneFrame()
    {
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        // At 2000 ms the first subtitle is on screen (1 s to 3 s). The whole frame is handed over;
        // the job cuts out the band itself.
        QImage frame = grabVideoFrame(fixture("subs8.mp4"), 2000);
        QVERIFY(!frame.isNull());
        job->setCropRect(kBand);
        job->setEngine(4);
        QString text;
        QImage picture;
        QVERIFY(job->preview_ORC_V2(&frame, &text, &picture));
        QCOMPARE(text, kFirst + "\n");
        QCOMPARE(picture.size(), kBand.size());

        // A speech job previews nothing; an empty crop fails.
        job->setEngine(1);
        QVERIFY(job->preview_ORC_V2(&frame, &text, &picture));
        QCOMPARE(text, QString());
        QCOMPARE(picture, frame.copy(kBand));
        job->setCropRect(QRect(0, 0, -1, -1));
        QVERIFY(!job->preview_ORC_V2(&frame, &text, &picture));
        QCOMPARE(job->info, QString("为获取图像数据正在重试..."));

        // While a run holds the recognition lock, the preview on the GUI thread does not wait.
        job->setCropRect(kBand);
        job->setEngine(4);
        QVERIFY(RecognitionLock::acquire(0));
        // The test holds the lock on this same thread, so a preview that waited for it would never
        // return.
        QVERIFY(!job->preview_ORC_V2(&frame, &text, &picture));
        RecognitionLock::release();
    }

    void deletingAJobWhileItsThreadsRun()
    {
        // Thumbnail thread still reading.
        for (int i = 0; i < 3; ++i)
            delete new My_video_subORC(QUrl::fromLocalFile(fixture("subs8.mp4")));

        // Decoding thread running.
        auto job = boundJob("subs8.mp4");
        QVERIFY(job);
        job->setCropRect(kBand);
        job->setFrameNumber_orc(1);
        job->setEngine(4);
        QSignalSpy progress(job.get(), &My_video_subORC::progress_updata);
        job->run_mian();
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 2, kRunTimeoutMs);
        // If the run had already ended, deleting the job would prove nothing about a running
        // thread.
        QVERIFY(job->decoder->isRunning());
        // The destructor has to end the thread and give the lock back before it returns: the next
        // check does not poll.
        job.reset();
        QVERIFY(!RecognitionLock::isHeld());

        // Waiting for the lock.
        auto waiting = boundJob("subs8.mp4");
        QVERIFY(waiting);
        waiting->setEngine(4);
        QVERIFY(RecognitionLock::acquire(0));
        waiting->run_mian();
        // The deleted job must also leave the line, or the release below would pass the lock to an
        // object that is gone.
        waiting.reset();
        RecognitionLock::release();
        QVERIFY(!RecognitionLock::isHeld());
    }

    // The handler is a member of this object, so it is unregistered before the object goes away.
    void cleanupTestCase() { Prompts::setHandler(nullptr); }

private:
    RecordingHandler m_prompts;
};

QTEST_MAIN(TestJobRun)
#include "tst_job_run.moc"
