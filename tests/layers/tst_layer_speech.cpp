// The speech layer on its own: without the recognition resources of the job layer no whisper
// context is kept for the process, and the sound check goes through the media layer.
#include <QTemporaryDir>
#include <QtTest>

#include "speech/audio_decoding.h"
#include "speech/speech_models.h"
#include "speech/whisper_bin_gpu_strategy.h"

class TestLayerSpeech : public QObject
{
    Q_OBJECT

private slots:
    void standsAlone()
    {
        QVERIFY(!sharedSpeechModels());
        QVERIFY(Whisper_bin_GPU_strategy::free_whisper_context());
        QVERIFY(!Whisper_bin_GPU_strategy::isWhisperContextLoaded());
        QCOMPARE(Whisper_bin_GPU_strategy::whisperLanguageCodes().first(), QStringLiteral("auto"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(1), QStringLiteral("zh"));

        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.wav"));
        const AudioDecodeResult decoded = decodeAudioTrackChecked(missing, 0, -1, QString());
        QVERIFY(decoded.samples.empty());
        QVERIFY2(decoded.errorText.contains(missing), qPrintable(decoded.errorText));
    }
};

QTEST_GUILESS_MAIN(TestLayerSpeech)
#include "tst_layer_speech.moc"
