// Without PaddleOCR models a run fails with the strategy's reason, once, after the prompt; with
// no window nothing waits for an answer.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "support/job_test_support.h"

namespace {
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}

using JobTestSupport::RecordingHandler;
} // namespace

class TestJobNoModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An empty resources folder: the built-in model folder does not exist.
        QVERIFY(m_resources.isValid());
        qputenv("LQXOCR_RESOURCES", m_resources.path().toUtf8());
        registerJobMetaTypes();
    }

    void paddleRunFailsWithTheReason_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::newRow("prompt answered") << true;
        QTest::newRow("windowless") << false;
    }
    void paddleRunFailsWithTheReason()
    {
        QFETCH(bool, withHandler);
        RecordingHandler handler;
        if (withHandler)
            Prompts::setHandler(&handler);
        else
            Prompts::setNonInteractive(true);

        My_video_subORC job{QUrl::fromLocalFile(fixture("subs8.mp4"))};
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        QVERIFY(job.ocrStrategy);
        QVERIFY(!job.ocrStrategy->loaded);
        // Where the PaddleOCR models do not load, a new video reads with the system text recognition.
        QCOMPARE(job.mode, 0);
        QCOMPARE(job.engine.currentEngineId, 0);
        job.setEngine(4);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        QSignalSpy errors(&job, &My_video_subORC::err);
        job.run_mian();
        QCOMPARE(job.status, 4);
        QVERIFY2(job.info.contains("det.onnx"), qPrintable(job.info));
        QCOMPARE(job.info, job.ocrStrategy->errorText);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(done.count(), 0); // 500 ms after the prompt
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(JobTestSupport::drainLateSignals());
        QCOMPARE(done.count(), 1);
        if (withHandler) {
            QCOMPARE(handler.asked.size(), 1);
            QVERIFY(handler.asked.first().title.startsWith("PaddleOCR模型(光学识别)"));
            QCOMPARE(handler.asked.first().acceptText, QString("去配置"));
        }

        // The preview says the same through the prompt and reads nothing.
        QImage frame(1280, 720, QImage::Format_ARGB32);
        frame.fill(Qt::black);
        QString text = "unchanged";
        QVERIFY(!job.preview_ORC_V2(&frame, &text, &frame));
        QCOMPARE(text, QString("unchanged"));
        if (withHandler)
            QCOMPARE(handler.asked.size(), 2);

        Prompts::setHandler(nullptr);
        Prompts::setNonInteractive(false);
    }

    void speechRunWithoutModelFails()
    {
        RecordingHandler handler;
        Prompts::setHandler(&handler);
        My_video_subORC job{QUrl::fromLocalFile(fixture("tone.m4a"))};
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        QCOMPARE(job.mode, 1);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        job.run_mian();
        QCOMPARE(job.status, 4);
        QCOMPARE(job.info, QString("load Model failed"));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(handler.asked.size(), 1);
        QVERIFY(handler.asked.first().title.startsWith("Whisper模型(声学识别)"));
        Prompts::setHandler(nullptr);
    }

private:
    QTemporaryDir m_resources;
};

QTEST_MAIN(TestJobNoModels)
#include "tst_job_nomodels.moc"
