// A process whose resources folder lacks the voice-activity model: runs that ask for detection go
// on over the whole range and say so.
#include <QtTest>

#include "speech_fixtures.h"
#include "speech_test_support.h"

using namespace SpeechTestSupport;

class TestSpeechWithoutVadModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        qputenv("LQXOCR_RESOURCES", m_dir.filePath("empty-resources").toUtf8());
        QVERIFY(!installTinyModel(m_dir).isEmpty());
    }

    void runGoesOnWithoutDetection()
    {
        startCapture();
        Whisper_bin_GPU_strategy runner;
        QVERIFY(!runner.vad);
        std::atomic_bool stop{false};
        float progress = 0;
        runner.init_task(SpeechFixtures::path("speech_two.wav"), 0, -1, &stop, &progress, "en");
        runner.useVad = true;
        QSignalSpy noted(&runner, &Whisper_bin_GPU_strategy::note);
        const RunResult r = run(runner);
        qInstallMessageHandler(nullptr);
        QCOMPARE(r.finishedCount, 1);
        QVERIFY(r.failures.isEmpty());
        QCOMPARE(runner.pieceCount, 1);
        QCOMPARE(captured(QStringLiteral("准备数据")).size(), 1);
        QVERIFY(!captured(QStringLiteral("语音活动检测不可用,")).isEmpty());
        // The run completes and says that it ran without the detection it was asked for.
        QCOMPARE(noted.size(), 1);
        QVERIFY(noted.first().first().toString().contains(QLatin1String("silero_vad.onnx")));
    }
};

QTEST_GUILESS_MAIN(TestSpeechWithoutVadModel)
#include "tst_speech_novad.moc"
