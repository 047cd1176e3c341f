// A job in whisper mode runs end to end through its own run control.
#include <QSignalSpy>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "job/recognition_lock.h"
#include "job/recognition_resources.h"
#include "speech_fixtures.h"
#include "speech_test_support.h"
#include "support/job_test_support.h"

using namespace SpeechTestSupport;

namespace {
using NoPrompts = JobTestSupport::RecordingHandler;

std::unique_ptr<My_video_subORC> boundJob(const QString &file)
{
    return JobTestSupport::boundJob(SpeechFixtures::path(file));
}
} // namespace

class TestSpeechJob : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    NoPrompts m_prompts;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
        QVERIFY(!installTinyModel(m_dir).isEmpty());
        // whisper's threads wait busily: two of them keep a loaded machine moving.
        QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr")).setValue(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"), 2);
    }

    // A speech task over a sound file loads what speech needs: no text recognition models, and no
    // voice-activity detector when it runs without detection.
    void soundFileLoadsOnlySpeechModels()
    {
        auto job = boundJob("speech_two.wav");
        QVERIFY(job);
        QCOMPARE(job->mode, 1);
        job->isVAD = false;
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 120000);
        QCOMPARE(job->status, 3);
        QVERIFY(!job->ocrStrategy);
        const RecognitionResources::Holdings held = RecognitionResources::instance().holdings();
        QVERIFY(held.whisperContext);
        QVERIFY(!held.paddlePair);
        QVERIFY(!held.voiceActivityModel);
        QCOMPARE(held.systemOcrEngines, 0);
    }

    // Ten minutes, two sentences at the start of every minute, read with detection: the row's progress
    // (and REST's, which takes the job's reports) rises from the start mark through the decoding pass
    // and every window whisper reads, never back, to the end.
    void progressRisesThroughALongFile()
    {
        auto job = boundJob("long_talk.mp3");
        QVERIFY(job);
        QCOMPARE(job->mode, 1);
        QVERIFY(job->timeRange_out >= 599000);
        job->isVAD = true;
        QList<float> values;
        connect(job.get(), &My_video_subORC::progress_updata, job.get(), [&](float value) { values << value; });
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 280000);
        QCOMPARE(job->status, 3);
        QCOMPARE(values.first(), 0.01f);
        for (int i = 1; i < values.size(); ++i)
            QVERIFY2(values[i] > values[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(values[i]).arg(values[i - 1])));
        // The decoding pass reports as it goes; then every window read (one a minute) moves it on, the
        // last one to the end.
        const auto decoding = std::count_if(values.begin(), values.end(), [](float v) {
            return v < float(Whisper_bin_GPU_strategy::kDecodingShare);
        });
        QVERIFY2(decoding >= 20, qPrintable(QString::number(decoding)));
        const auto reading = values.size() - decoding;
        QVERIFY2(reading >= 10, qPrintable(QString::number(reading)));
        QCOMPARE(values.last(), 1.0f);
        QCOMPARE(job->progress, 1.0f);
    }

    void whisperJobCompletes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("useVad");
        QTest::addColumn<qint64>("inMs");
        QTest::newRow("audio file with detection") << "speech_two.wav" << true << qint64(0);
        QTest::newRow("video file, range from 1 s") << "speech_two.mp4" << true << qint64(1000);
        QTest::newRow("audio file, whole range") << "speech_two.wav" << false << qint64(0);
    }
    void whisperJobCompletes()
    {
        QFETCH(QString, file);
        QFETCH(bool, useVad);
        QFETCH(qint64, inMs);
        auto job = boundJob(file);
        QVERIFY(job);
        QCOMPARE(job->status, 1);
        if (job->mode != 1)
            job->setEngine(1);
        QCOMPARE(job->mode, 1);
        job->isVAD = useVad;
        job->setInTimeRange(inMs);
        const qint64 outMs = job->timeRange_out;
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        QSignalSpy progress(job.get(), &My_video_subORC::progress_updata);
        job->run_mian();
        QCOMPARE(job->status, 2);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 120000);
        QVERIFY2(job->status == 3, qPrintable(job->info));
        QVERIFY(!job->sub_ok_list.isEmpty());
        for (const My_sub_ok &block : job->sub_ok_list)
            QVERIFY(block.intime >= inMs && block.intime <= block.outtime && block.outtime <= outMs + 50);
        QVERIFY(progress.count() >= 2);
        QCOMPARE(progress.first().first().toFloat(), 0.01f);
        QVERIFY(progress.last().first().toFloat() <= 1.0f);
        QTRY_VERIFY(!RecognitionLock::isHeld());
        QVERIFY(m_prompts.titles.isEmpty());
    }

    void silentFileCompletesWithoutBlocks()
    {
        auto job = boundJob("silent.wav");
        QVERIFY(job);
        QCOMPARE(job->mode, 1);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        QCOMPARE(job->status, 3);
        QVERIFY(job->sub_ok_list.isEmpty());
        QVERIFY2(!job->info.isEmpty(), "a run that found no speech says so");
    }

    void stopCancelsTheRun()
    {
        auto job = boundJob("speech_two.wav");
        QVERIFY(job);
        job->isVAD = true;
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        // Stop as soon as recognition reports progress beyond the start.
        connect(job.get(), &My_video_subORC::progress_updata, job.get(), [&](float value) {
            if (value > 0.01f)
                job->stop_slots();
        });
        job->run_mian();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        QCOMPARE(job->status, 5);
        QVERIFY(job->sub_ok_list.isEmpty());
        QTRY_VERIFY(!RecognitionLock::isHeld());
        QTest::qWait(100);
        QCOMPARE(done.count(), 1);
    }
};

QTEST_MAIN(TestSpeechJob)
#include "tst_speech_job.moc"
