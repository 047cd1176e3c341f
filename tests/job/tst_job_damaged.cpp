// A job over damaged and unusual media ends with the right status and a reason that names the
// problem; none completes with a wrong or an empty result.
#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "job/recognition_lock.h"
#include "model/prompts.h"
#include "speech/tiny_whisper_model.h"
#include "support/damaged_media.h"
#include "support/job_test_support.h"

namespace {
constexpr int kRunTimeoutMs = 240000;

using JobTestSupport::srtOf;
} // namespace

class TestJobDamaged : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setNonInteractive(true);
        // Speech rows fail while decoding, before a model is asked for anything; a model must load.
        QVERIFY(m_dir.isValid());
        const QString model = m_dir.filePath("ggml-tiny-random.bin");
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"))
            .setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
    }

    void runEndsTruthfully_data()
    {
        DamagedMedia::addColumns();
        DamagedMedia::addRows();
    }
    void runEndsTruthfully()
    {
        QFETCH(DamagedMedia::Row, row);
        DamagedMedia::CountingServer server;
        QVERIFY(server.isListening());
        const QString path = DamagedMedia::pathOf(row, server);

        // A URL arrives as one (a dropped link); a "concat:" path as a project record holds it.
        std::unique_ptr<My_video_subORC> job;
        if (row.file == QLatin1String("@http")) {
            job = std::make_unique<My_video_subORC>(QUrl(path));
        } else if (row.file == QLatin1String("@concat")) {
            job = std::make_unique<My_video_subORC>(nullptr);
            job->setFile(path);
        } else {
            job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(path));
        }
        QSignalSpy ready(job.get(), &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        QCOMPARE(job->status, int(JobStatus::Waiting));
        if (row.speech) {
            QCOMPARE(job->mode, int(RecognitionMode::Whisper));
        } else {
            job->setEngine(RecognitionMode::PaddleOcr);
            job->setFrameNumber_orc(row.interval);
        }

        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QVERIFY(done.wait(kRunTimeoutMs) || !done.isEmpty());
        const bool success = job->status == JobStatus::Completed;
        if (!success)
            QCOMPARE(job->status, int(JobStatus::Failed));
        const QString problem = DamagedMedia::check(row, success, job->info, srtOf(*job));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(server.connections, 0);
        QTRY_VERIFY(!RecognitionLock::isHeld());
    }

    void systemOcrThatCannotStartFailsTheRun()
    {
        // Language data that cannot be loaded: the engine cannot start, so the run fails at once with
        // the engine's reason instead of failing every frame silently and completing empty.
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        const QByteArray before = qgetenv("TESSDATA_PREFIX");
        qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
        My_video_subORC job(QUrl::fromLocalFile(DamagedMedia::folder() + QStringLiteral("clip.mp4")));
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        job.setEngine(RecognitionMode::SystemOcr);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        job.run_mian();
        QVERIFY(done.wait(kRunTimeoutMs) || !done.isEmpty());
        if (before.isEmpty())
            qunsetenv("TESSDATA_PREFIX");
        else
            qputenv("TESSDATA_PREFIX", before);
        QCOMPARE(job.status, int(JobStatus::Failed));
        QVERIFY2(job.info.contains(QLatin1String("Tesseract could not load")), qPrintable(job.info));
        QVERIFY2(job.info.contains(empty.path()), qPrintable(job.info));
        QVERIFY(srtOf(job).empty());
        QTRY_VERIFY(!RecognitionLock::isHeld());
    }

    void cleanupTestCase() { Prompts::setNonInteractive(false); }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestJobDamaged)
#include "tst_job_damaged.moc"
