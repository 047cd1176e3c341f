// The same subtitle clip at every common resolution, read over the whole frame and over a bottom
// band in that resolution's pixels: every subtitle with its exact text, its times within one
// sampling step, nothing else. A band cut from a large frame reads at least as well as the whole one.
#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "job/recognition_lock.h"
#include "model/prompts.h"
#include "model/srt_time.h"
#include "support/job_test_support.h"

namespace {
constexpr int kRunTimeoutMs = 300000;
constexpr int kInterval = 4;
constexpr int kFrameMs = 40;

struct Cue
{
    const char *text;
    qint64 startMs;
    qint64 endMs;
};
const Cue kCues[] = {{"Perfect day for a long walk", 400, 1600},
                     {"First coffee, then the river", 2000, 3000},
                     {"See you at the old bridge", 3400, 4600}};
} // namespace

class TestJobResolution : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setNonInteractive(true);
    }
    void cleanupTestCase() { Prompts::setNonInteractive(false); }

    void everyLineExactAtEveryResolution_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("band");
        for (const QSize size : {QSize(854, 480), QSize(1280, 720), QSize(1920, 1080), QSize(2560, 1440),
                                 QSize(3840, 2160)}) {
            QTest::addRow("%dx%d whole frame", size.width(), size.height()) << size << false;
            QTest::addRow("%dx%d bottom band", size.width(), size.height()) << size << true;
        }
    }
    void everyLineExactAtEveryResolution()
    {
        QFETCH(QSize, size);
        QFETCH(bool, band);
        const QString path =
            qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/resolution/res%1.mp4").arg(size.height());
        auto job = JobTestSupport::boundJob(path, 60000);
        QVERIFY(job);
        QCOMPARE(job->resolution, size);
        if (band) {
            // The band of a phone video's subtitles: (0, 1700, 3840, 460) at 4K, the same share elsewhere.
            const int top = size.height() * 1700 / 2160;
            job->setCropRect(QRect(0, top, size.width(), size.height() - top));
        }
        job->setEngine(RecognitionMode::PaddleOcr);
        job->setFrameNumber_orc(kInterval);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QVERIFY(done.wait(kRunTimeoutMs) || !done.isEmpty());
        QVERIFY2(job->status == JobStatus::Completed, qPrintable(job->info));
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));

        QByteArray bytes = job->getSRTText().toUtf8();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString encoding;
        const std::vector<SRTEntry> srt = parseSRT(&buffer, encoding);
        QStringList got;
        for (const SRTEntry &e : srt)
            got << QStringLiteral("%1 [%2-%3]").arg(e.text.trimmed()).arg(e.startMs).arg(e.endMs);
        const QString seen = got.join(QStringLiteral(" | "));
        QVERIFY2(srt.size() == std::size(kCues), qPrintable(seen));
        // One sampling step, and the frame a time is rounded to.
        const qint64 tolerance = kInterval * kFrameMs + kFrameMs;
        for (size_t i = 0; i < srt.size(); ++i) {
            QVERIFY2(srt[i].text.trimmed() == QString::fromUtf8(kCues[i].text), qPrintable(seen));
            QVERIFY2(qAbs(srt[i].startMs - kCues[i].startMs) <= tolerance, qPrintable(seen));
            QVERIFY2(qAbs(srt[i].endMs - kCues[i].endMs) <= tolerance, qPrintable(seen));
        }
        QTRY_VERIFY(!RecognitionLock::isHeld());
    }
};

QTEST_MAIN(TestJobResolution)
#include "tst_job_resolution.moc"
