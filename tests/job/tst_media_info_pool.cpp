// The background read of a job's picture and media information: every job gets its own, a job that
// needs the information earlier reads it at once, and nothing reaches a job that went away or was
// bound to another file meanwhile.
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWaitCondition>
#include <QtTest>

#include <memory>
#include <vector>

#include "support/media_read_gate.h"
#include "job/media_info_pool.h"
#include "media/ffmpeg_media.h"
#include "job_test_main.h"

namespace {
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}
} // namespace

class TestMediaInfoPool : public QObject
{
    Q_OBJECT

private slots:
    void manyJobsEachGetTheirOwn()
    {
        const QStringList files{"subs8.mp4", "tone.m4a", "portrait.mp4"};
        std::vector<std::unique_ptr<My_video_subORC>> jobs;
        for (int i = 0; i < 30; ++i)
            jobs.push_back(std::make_unique<My_video_subORC>(QUrl::fromLocalFile(fixture(files.at(i % 3)))));
        // Nothing is read on the way in: it all comes through the event loop.
        for (const auto &job : jobs) {
            QCOMPARE(job->status, 0);
            QCOMPARE(job->duration, qint64(0));
            QVERIFY(!job->thumbnail_loaded);
        }
        for (const auto &job : jobs)
            QTRY_VERIFY_WITH_TIMEOUT(job->thumbnail_loaded, 60000);
        const QList<qint64> durations{8000, 3000, 2000};
        for (int i = 0; i < 30; ++i) {
            My_video_subORC *job = jobs.at(size_t(i)).get();
            QCOMPARE(job->status, 1);
            QVERIFY2(qAbs(job->duration - durations.at(i % 3)) <= 100, qPrintable(job->raw_path));
            QVERIFY(!job->thumbnail_pixmap.isNull());
            QVERIFY(job->thumbnail_pixmap.width() <= 112 && job->thumbnail_pixmap.height() <= 63);
        }
        QCOMPARE(jobs.at(2)->cropRect, QRect(0, 0, 360, 640));
    }

    // Whoever needs the information first reads it at once; the picture arriving later changes no
    // setting made meanwhile.
    void neededAtOnce()
    {
        My_video_subORC job{QUrl::fromLocalFile(fixture("subs8.mp4"))};
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        job.ensureMediaInfo();
        QCOMPARE(job.status, 1);
        QVERIFY(qAbs(job.duration - 8000) <= 100);
        QCOMPARE(job.cropRect, QRect(0, 0, 1280, 720));
        QCOMPARE(job.mediaInfo().frameSize, QSize(1280, 720));
        job.setCropRect(QRect(0, 560, 1280, 160));
        job.status = JobStatus::Completed;
        QVERIFY(ready.wait(60000));
        QCOMPARE(job.status, 3);
        QCOMPARE(job.cropRect, QRect(0, 560, 1280, 160));
        QVERIFY(job.thumbnail_loaded);
        // Once read, asking again reads nothing and changes nothing.
        job.ensureMediaInfo();
        QCOMPARE(job.status, 3);
    }

    void nothingReachesWhatWentAway()
    {
        // Requests cancelled before the loop runs deliver nothing, even when their read is done.
        QObject receiver;
        int delivered = 0;
        std::vector<std::shared_ptr<MediaInfoRequest>> cancelled;
        for (int i = 0; i < 10; ++i) {
            cancelled.push_back(MediaInfoPool::request(&receiver, fixture("subs8.mp4"),
                                                       [&delivered](const MediaInfoPool::Result &) { ++delivered; }));
            cancelled.back()->cancel();
        }
        // Jobs deleted right after they were made.
        for (int i = 0; i < 10; ++i)
            delete new My_video_subORC(QUrl::fromLocalFile(fixture("tone.m4a")));
        // A job bound to one file, then to another: only the second file's read reaches it.
        My_video_subORC job{QUrl::fromLocalFile(fixture("subs8.mp4"))};
        job.setFile(fixture("tone.m4a"));
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        int last = 0;
        auto probe = MediaInfoPool::request(&receiver, fixture("portrait.mp4"),
                                            [&last](const MediaInfoPool::Result &r) { last = int(r.media.durationMs); });
        QTRY_VERIFY_WITH_TIMEOUT(last > 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 60000);
        QCOMPARE(delivered, 0);
        QCOMPARE(job.mode, int(RecognitionMode::Whisper));
        QVERIFY(qAbs(job.duration - 3000) <= 100);
        QCOMPARE(ready.count(), 1);
    }

    // A read someone waits for goes first: with the pool's threads held at a gate and a line of
    // reads behind them, the awaited one is delivered before the rest of the line. A wait for a job's
    // information ends when it arrives, or when the job goes.
    void awaitedReadGoesFirst()
    {
        MediaReadGate gate;
        const auto held = [&gate] { return gate.held(); };

        // A job whose read is held: the wait ends when the job goes.
        auto *gone = new My_video_subORC(QUrl::fromLocalFile(fixture("tone.m4a")));
        QTRY_COMPARE_WITH_TIMEOUT(held(), 1, 30000);
        QTimer::singleShot(0, gone, [gone] { delete gone; });
        waitForMediaInfo({QPointer<My_video_subORC>(gone)});

        QObject receiver;
        QStringList order;
        std::vector<std::shared_ptr<MediaInfoRequest>> line;
        for (int i = 0; i < 12; ++i)
            line.push_back(MediaInfoPool::request(&receiver, fixture("subs8.mp4"), [&order, i](const MediaInfoPool::Result &) {
                order << QString::number(i);
            }));
        QTRY_COMPARE_WITH_TIMEOUT(held(), MediaInfoPool::maxThreads(), 30000);
        line.back()->hurry();
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 12, 120000);
        QVERIFY2(order.indexOf(QStringLiteral("11")) <= MediaInfoPool::maxThreads() + 1, qPrintable(order.join(' ')));

        // A job's own wait: its read is moved up and the wait ends once the job knows its media.
        My_video_subORC job{QUrl::fromLocalFile(fixture("portrait.mp4"))};
        waitForMediaInfo({QPointer<My_video_subORC>(&job)});
        QVERIFY(job.hasMediaInfo());
        QCOMPARE(job.mediaInfo().frameSize, QSize(360, 640));
    }
};

LQX_JOB_TEST_MAIN(TestMediaInfoPool)
#include "tst_media_info_pool.moc"
