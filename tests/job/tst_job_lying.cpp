// Files whose headers lie, added as the task list adds them: the picture and the media information
// are read in the background, then the file runs. Whatever a file claims, the memory of the process
// stays bounded (its peak, as the kernel counts it) and the run fails with its reason.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include "job/my_video_suborc.h"
#include "job/recognition_lock.h"
#include "model/prompts.h"
#include "support/job_test_support.h"
#include "support/lying_media.h"

namespace {
constexpr int kWaitMs = 600000; // a busy machine
}

class TestJobLying : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setNonInteractive(true);
        QVERIFY(dir.isValid());
        // Two cores, as CI may have: the recognition threads, and so their memory, are those of such
        // a machine here too (the run takes one engine per core).
        cpu_set_t mine, two;
        CPU_ZERO(&mine);
        CPU_ZERO(&two);
        QVERIFY(::sched_getaffinity(0, sizeof mine, &mine) == 0);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        QVERIFY(::sched_setaffinity(0, sizeof two, &two) == 0);
    }

    void lyingFileFailsWithinBoundedMemory_data()
    {
        QTest::addColumn<bool>("zeros");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("peakMb");
        QTest::newRow("a 30 KB MKV that claims 1,000 hours") << false << "文件提前结束" << qint64(300);
        QTest::newRow("3 GB of zeros named .h264") << true << "找不到一帧画面" << qint64(500);
    }

    void lyingFileFailsWithinBoundedMemory()
    {
        QFETCH(bool, zeros);
        QFETCH(QString, reason);
        QFETCH(qint64, peakMb);
        QString error;
        const QString path = zeros ? LyingMedia::zeroFilledH264(dir.path(), 3LL << 30, &error)
                                   : LyingMedia::longClaimMkv(dir.path(), &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));

        auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(path));
        QSignalSpy ready(job.get(), &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(kWaitMs) || !ready.isEmpty());
        const auto peak = [] { return LyingMedia::statusKb(::getpid(), "VmHWM") / 1024; };
        QVERIFY2(peak() < peakMb, qPrintable(QStringLiteral("peak %1 MB after the picture").arg(peak())));

        if (job->status == JobStatus::Waiting) {
            job->setEngine(RecognitionMode::SystemOcr);
            QSignalSpy done(job.get(), &My_video_subORC::completedSig);
            job->run_mian();
            QVERIFY(done.wait(kWaitMs) || !done.isEmpty());
        }
        QCOMPARE(job->status, int(JobStatus::Failed));
        QVERIFY2(job->info.contains(reason), qPrintable(job->info));
        QVERIFY2(peak() < peakMb, qPrintable(QStringLiteral("peak %1 MB after the run").arg(peak())));
        QTRY_VERIFY_WITH_TIMEOUT(!RecognitionLock::isHeld(), kWaitMs);
    }

    void cleanupTestCase() { Prompts::setNonInteractive(false); }
};

QTEST_MAIN(TestJobLying)
#include "tst_job_lying.moc"
