// The one owner of the shared recognition models: what it keeps, what a release frees, and the one
// PaddleOCR pair that recognition threads share.
#include <QDir>
#include <QSettings>
#include <QtTest>

#include <limits>
#include <memory>

#include "job/recognition_lock.h"
#include "job/recognition_resources.h"
#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"
#include "speech/whisper_bin_gpu_strategy.h"

namespace {
// Threads of this process now.
int processThreads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Why a recognition of a blank picture through strategy failed; empty when it ran.
QString recognizeBlank(PPOCR_onnx_strategy *strategy)
{
    QImage blank(320, 96, QImage::Format_RGB32);
    blank.fill(Qt::black);
    InferenceImage image(blank, 320, 96, 0);
    QList<QStringList> texts;
    QList<QList<QRect>> boxes;
    QString error;
    strategy->recognizeBatch({&image}, texts, boxes, &error);
    return error;
}

} // namespace

class TestRecognitionResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The built-in models.
        QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr")).remove(QStringLiteral("PPOCRSetting/modelFolder_name"));
    }

    void cleanup() { RecognitionResources::instance().releaseAll(); }

    void resourcesHoldTheLock() { QCOMPARE(&recognitionLock(), &RecognitionResources::instance().lock()); }

    void oneSharedPairRunsOnItsCallersThreads()
    {
        RecognitionResources &resources = RecognitionResources::instance();
        QVERIFY(resources.paddleOcrAvailable());
        PPOCR_onnx_strategy *job = resources.jobStrategy();
        QVERIFY(job->loadModel());
        // The sessions keep no thread pools of their own: a run's recognition threads use them side
        // by side, each call on its caller's thread.
        QCOMPARE(job->det->intraOpThreads(), 1);
        QCOMPARE(job->rec->intraOpThreads(), 1);
        const int threadsBefore = processThreads();
        const QString error = recognizeBlank(job);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(processThreads(), threadsBefore);
        QCOMPARE(resources.publishedPair().detector, job->det);
    }

    void releaseFreesWhatNoRunHolds()
    {
        RecognitionResources &resources = RecognitionResources::instance();
        PPOCR_onnx_strategy *job = resources.jobStrategy();
        QVERIFY(job->loadModel());
        std::weak_ptr<TextDetector> shared = resources.publishedPair().detector;
        std::weak_ptr<TextRecognizer> sharedRecognizer = resources.publishedPair().recognizer;
        QVERIFY(!shared.expired());
        // A run in progress holds the pair (as a recognition holds what it uses until it returns).
        PaddleModelPair running = resources.publishedPair();

        QVERIFY(PPOCR_onnx_strategy::del_PPOCR_instance());
        QCOMPARE(resources.holdings().paddlePair, false);
        QVERIFY(!job->det && !job->rec);
        QVERIFY(!shared.expired());
        running = PaddleModelPair();
        QVERIFY(shared.expired());
        QVERIFY(sharedRecognizer.expired());

        // The job's strategy loads again before its next recognition, and publishes the new pair.
        const QString error = recognizeBlank(job);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(job->loaded);
        QVERIFY(resources.holdings().paddlePair);
    }

    void systemOcrEnginesAreKeptPerLanguageSet()
    {
        RecognitionResources &resources = RecognitionResources::instance();
        const auto english = resources.systemOcrStrategies({QStringLiteral("en-US")}, 2);
        QCOMPARE(int(english.size()), 2);
        QVERIFY(english[0] != english[1]);
        QCOMPARE(english[0]->appleOCR.languages, QStringList{QStringLiteral("en-US")});
        const auto chinese = resources.systemOcrStrategies({QStringLiteral("zh-Hans")}, 1);
        QCOMPARE(chinese[0]->appleOCR.languages, QStringList{QStringLiteral("zh-Hans")});
        // The next run of the same languages gets the same engines, more when it has more threads.
        const auto englishAgain = resources.systemOcrStrategies({QStringLiteral("en-US")}, 3);
        QCOMPARE(int(englishAgain.size()), 3);
        QCOMPARE(englishAgain[0], english[0]);
        QCOMPARE(englishAgain[1], english[1]);
        QCOMPARE(resources.holdings().systemOcrEngines, 4);

        resources.releaseAll();
        QCOMPARE(resources.holdings().systemOcrEngines, 0);
        QVERIFY(resources.systemOcrStrategies({QStringLiteral("en-US")}, 1)[0] != english[0]);
    }

    void releaseAllDropsTheSpeechModels()
    {
        RecognitionResources &resources = RecognitionResources::instance();
        std::weak_ptr<SileroVad> vad;
        {
            // A runner loads no detector until a run asks for detection.
            Whisper_bin_GPU_strategy runner;
            QVERIFY(!runner.vad);
            QVERIFY(!resources.holdings().voiceActivityModel);
            const std::shared_ptr<SileroVad> held = resources.obtainVoiceActivityModel([] {
                return std::make_shared<SileroVad>(Whisper_bin_GPU_strategy::vadModelPath().toStdWString(), 16000, 32,
                                                   0.5f, 1500, 400, 250, std::numeric_limits<float>::infinity());
            });
            QVERIFY(held && held->isLoaded());
            vad = held;
            QVERIFY(resources.holdings().voiceActivityModel);
        }
        QVERIFY(!vad.expired());
        resources.releaseAll();
        QVERIFY(vad.expired());
        const RecognitionResources::Holdings none = resources.holdings();
        QVERIFY(!none.paddlePair && !none.whisperContext && !none.voiceActivityModel);
        QCOMPARE(none.systemOcrEngines, 0);
    }
};

QTEST_GUILESS_MAIN(TestRecognitionResources)
#include "tst_recognition_resources.moc"
