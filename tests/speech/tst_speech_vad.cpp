/*
 * Checks the voice activity detector in two ways: by decoding fixture recordings and comparing the
 * detected spans with known ones, and by feeding chosen probabilities straight into its state
 * machine. Tests that need a detector build their own through makeVad, so no detector state passes
 * from one test to another. Spans are counted in samples at 16 kHz.
 */
#include <QtTest>

#include "model/app_paths.h"
#include "speech/audio_decoding.h"
#include "speech/silero_vad.h"
#include "speech_fixtures.h"

namespace {
std::unique_ptr<SileroVad> makeVad(const QString &path)
{
    return std::make_unique<SileroVad>(path.toStdWString(), 16000, 32, 0.5f, 1500, 400, 250,
                                       std::numeric_limits<float>::infinity());
}
QString modelPath() { return AppPaths::resourcePath("models/silerovad/silero_vad.onnx"); }
} // namespace

class TestSpeechVad : public QObject
{
    Q_OBJECT

private slots:
    void findsTheTwoSentences_data()
    {
        // Qt Test runs the function without the _data suffix once per row, so both containers must
        // yield the same two spans.
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << "speech_two.wav";
        QTest::newRow("mp4") << "speech_two.mp4";
    }
    void findsTheTwoSentences()
    {
        QFETCH(QString, file);
        auto vad = makeVad(modelPath());
        QVERIFY2(vad->isLoaded(), qPrintable(vad->statusText()));
        const std::vector<int16_t> samples = decodeAudioTrack(SpeechFixtures::path(file), 0, -1, QString());
        QVERIFY(vad->detect(samples));
        const auto found = vad->segments();
        const auto truth = SpeechFixtures::spans();
        // A failed QCOMPARE returns from the test, so the loop below indexes the lists only when
        // both hold two spans.
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(truth.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // One millisecond is 16 samples at 16 kHz, so sample 24064 becomes 1504 ms.
            const qint64 startMs = found[size_t(i)].start / 16, endMs = found[size_t(i)].end / 16;
            // Onsets come within 0.3 s; an end is the first window of the closing silence and the
            // model's probability decays for a few windows after the sound stops.
            QVERIFY2(std::llabs(startMs - truth[i].first) <= 300 && endMs >= truth[i].second - 300
                         && endMs <= truth[i].second + 500,
                     qPrintable(QString("span %1: %2-%3 ms, truth %4-%5").arg(i).arg(startMs).arg(endMs)
                                    .arg(truth[i].first).arg(truth[i].second)));
        }

        // keepSpeech / removeSpeech split the recording between them; a second detect is independent.
        std::vector<int16_t> kept, removed;
        vad->keepSpeech(samples, kept);
        vad->removeSpeech(samples, removed);
        QCOMPARE(kept.size() + removed.size(), samples.size());
        QVERIFY(vad->detect(samples));
        QCOMPARE(vad->segments(), found);
    }

    void emptyAndShortRecordings()
    {
        auto vad = makeVad(modelPath());
        // No audio counts as a successful detection without spans, not as a failure.
        QVERIFY(vad->detect({}));
        QVERIFY(vad->segments().empty());
        QVERIFY(vad->detect(std::vector<int16_t>(1000, 0)));
        QVERIFY(vad->segments().empty());
    }

    // The state machine, fed with chosen probabilities, one per 512-sample window.
    void stateMachine_data()
    {
        QTest::addColumn<QList<float>>("probabilities");
        QTest::addColumn<int>("audioLength");
        // Expected spans as start-end in samples, joined by commas; a bare number marks the row
        // that is checked on its first span only.
        QTest::addColumn<QString>("segments");
        auto windows = [](std::initializer_list<std::pair<float, int>> runs) {
            QList<float> p;
            for (auto [value, count] : runs)
                for (int i = 0; i < count; ++i)
                    p << value;
            return p;
        };
        // An open span closes at the audio length, not at a window edge: five windows end at 2560,
        // and the extra 100 samples give 2660.
        QTest::newRow("speech to the end") << windows({{0.1f, 2}, {0.9f, 3}}) << 5 * 512 + 100 << "1024-2660";
        // The span ends at the far edge of the first silent window, 8 * 512 = 4096. The 48th
        // silent window ends at 28160, which is 24064 samples later.
        QTest::newRow("seven windows then 48 silent") << windows({{0.9f, 7}, {0.1f, 48}}) << 55 * 512
                                                      << "0-4096";
        QTest::newRow("six windows stay open") << windows({{0.9f, 6}, {0.1f, 60}}) << 66 * 512 << "0-33792";
        QTest::newRow("47 silent windows keep it open") << windows({{0.9f, 10}, {0.1f, 47}, {0.9f, 3}})
                                                        << 60 * 512 << "0-30720";
        // The silence counts 20 + 10 + 18 windows to reach 48. If the 0.4 band reset it, the last
        // run of 28 would be too short to close the span.
        QTest::newRow("band below threshold neither ends nor resets")
            << windows({{0.9f, 10}, {0.1f, 20}, {0.4f, 10}, {0.1f, 28}, {0.9f, 2}}) << 70 * 512 << "5632";
        // The 0.5 window splits the silence into two runs of 40, both short of 48, so the span
        // stays open to 93 * 512 = 47616.
        QTest::newRow("a window at threshold resets the silence")
            << windows({{0.9f, 10}, {0.1f, 40}, {0.5f, 1}, {0.1f, 40}, {0.9f, 2}}) << 93 * 512 << "0-47616";
    }
    void stateMachine()
    {
        QFETCH(QList<float>, probabilities);
        QFETCH(int, audioLength);
        QFETCH(QString, segments);
        auto vad = makeVad(modelPath());
        // Without detect, the test itself must reset the state, advance once per window and then
        // finish.
        vad->clearState();
        for (float p : probabilities)
            vad->advance(p);
        vad->finish(audioLength);
        QStringList got;
        for (const SpeechSegment &s : vad->segments())
            got << QString("%1-%2").arg(s.start).arg(s.end);
        if (segments == "5632") {
            // the silence started at window 11 (5632) and reached 48 windows at window 58
            QCOMPARE(got.first(), QString("0-5632"));
        } else {
            QCOMPARE(got.join(','), segments);
        }
    }

    void segmentText()
    {
        // Numbers are padded to eight characters, and a minus sign takes one of them.
        QCOMPARE(SpeechSegment(512, 24064).toText(), std::string("{start:00000512,end:00024064}"));
        QCOMPARE(SpeechSegment(-1, -1).toText(), std::string("{start:-0000001,end:-0000001}"));
    }

    void missingModelIsReportedNotThrown()
    {
        auto vad = makeVad(QDir::temp().filePath("no-such-model.onnx"));
        QVERIFY(!vad->isLoaded());
        QVERIFY(!vad->statusText().isEmpty());
        // The false result tells a detector that cannot run from one that found no speech.
        QVERIFY(!vad->detect(std::vector<int16_t>(16000, 3277)));
        QVERIFY(vad->segments().empty());
    }
};

QTEST_GUILESS_MAIN(TestSpeechVad)
#include "tst_speech_vad.moc"
