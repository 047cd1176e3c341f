#include <QtTest>

#include "job/recognition_resources.h"
#include "model/cpu_cores.h"
#include "speech/speech_blocks.h"
#include "speech/speech_timing.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "speech_fixtures.h"
#include "speech_test_support.h"

using namespace SpeechTestSupport;
using SpeechTiming::Window;

class TestSpeechRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_model;
    std::atomic_bool m_stop{false};
    float m_progress = 0;

    void prepare(Whisper_bin_GPU_strategy &runner, const QString &file, qint64 startMs, qint64 endMs,
                 const QString &language, bool useVad)
    {
        m_stop = false;
        runner.init_task(SpeechFixtures::path(file), startMs, endMs, &m_stop, &m_progress, language);
        runner.useVad = useVad;
    }

    // "准备数据" lines: count, first sample, end sample of every piece handed to whisper.
    static QList<QList<qint64>> preparedPieces()
    {
        QList<QList<qint64>> pieces;
        for (const QString &line : captured(QStringLiteral("准备数据"))) {
            QList<qint64> numbers;
            for (const QString &n : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                numbers << n.toLongLong();
            pieces << numbers;
        }
        return pieces;
    }

private slots:
    void initTestCase()
    {
        // The process shares its whisper context through the recognition resources, as the
        // application does.
        RecognitionResources::instance();
        m_model = installTinyModel(m_dir);
        QVERIFY(!m_model.isEmpty());
    }

    void cleanup() { qInstallMessageHandler(nullptr); }

    // Neighbouring spans share a window of up to 30 s (one encoder pass); a margin of 320 samples
    // on both sides where the sound has it.
    void windowsJoinNeighbouringSpans()
    {
        const qint64 second = 16000;
        auto plan = [](std::vector<SpeechSegment> spans, qint64 count) { return SpeechTiming::planWindows(spans, count); };
        auto same = [](const Window &w, qint64 from, qint64 to, int first, int n) {
            return w.audioStart == from && w.audioEnd == to && w.firstSpan == first && w.spanCount == n;
        };
        // Two sentences with a pause between them: one window.
        auto w = plan({SpeechSegment(16000, 48000), SpeechSegment(96000, 128000)}, 200000);
        QCOMPARE(w.size(), size_t(1));
        QVERIFY(same(w[0], 16000 - 320, 128000 + 320, 0, 2));
        // Margins stop at the ends of the sound.
        w = plan({SpeechSegment(100, 48000), SpeechSegment(96000, 199900)}, 200000);
        QVERIFY(w.size() == 1 && same(w[0], 0, 200000, 0, 2));
        // Spans that do not fit into 30 s with the first one start the next window.
        w = plan({SpeechSegment(0, 10 * second), SpeechSegment(20 * second, 29 * second),
                  SpeechSegment(int(31 * second), int(35 * second)), SpeechSegment(int(36 * second), int(40 * second))},
                 60 * second);
        QCOMPARE(w.size(), size_t(2));
        QVERIFY(same(w[0], 0, 29 * second + 320, 0, 2));
        QVERIFY(same(w[1], 31 * second - 320, 40 * second + 320, 2, 2));
        // A span longer than 30 s is a window of its own.
        w = plan({SpeechSegment(0, int(45 * second)), SpeechSegment(int(46 * second), int(47 * second))}, 60 * second);
        QCOMPARE(w.size(), size_t(2));
        QVERIFY(same(w[0], 0, 45 * second + 320, 0, 1));
        QVERIFY(plan({}, 1000).empty());
    }

    // Without detection a range longer than the limit is read in windows cut in its pauses. Times
    // in tenths of a second; the sound is silence except for a hiss where a row asks for one (the
    // loud stretches are given, not measured).
    void rangeWindowsCutInPauses_data()
    {
        using Tenths = QList<QList<qint64>>;
        QTest::addColumn<qint64>("length");
        QTest::addColumn<Tenths>("loud");
        QTest::addColumn<Tenths>("hiss");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<Tenths>("windows"); // start, end, first span, span count
        QTest::addColumn<Tenths>("spans");   // the spans after planning; empty: the loud stretches
        auto every10s = [](int n) {
            Tenths loud;
            for (int k = 0; k < n; ++k)
                loud << QList<qint64>{k * 100 + 10, k * 100 + 80};
            return loud;
        };
        QTest::newRow("short range: one window")
            << qint64(1000) << Tenths{{100, 200}, {400, 500}} << Tenths{} << qint64(1200)
            << Tenths{{0, 1000, 0, 2}} << Tenths{};
        QTest::newRow("range at the limit: one window")
            << qint64(1200) << Tenths{{0, 1200}} << Tenths{} << qint64(1200) << Tenths{{0, 1200, 0, 1}} << Tenths{};
        QTest::newRow("long range: cut at the latest pause within the limit")
            << qint64(2500) << every10s(25) << Tenths{} << qint64(1000)
            << Tenths{{0, 995, 0, 10}, {995, 1995, 10, 10}, {1995, 2500, 20, 5}} << Tenths{};
        QTest::newRow("the quietest pause near the limit wins over later ones")
            << qint64(1500) << every10s(15) << Tenths{{880, 910}, {980, 1010}} << qint64(1000)
            << Tenths{{0, 795, 0, 8}, {795, 1500, 8, 7}} << Tenths{};
        QTest::newRow("a pause straddling the limit is cut at the limit")
            << qint64(1500) << Tenths{{10, 900}, {1300, 1400}} << Tenths{} << qint64(1000)
            << Tenths{{0, 1000, 0, 1}, {1000, 1500, 1, 1}} << Tenths{};
        QTest::newRow("no pause near the limit: the latest one before it")
            << qint64(2000) << Tenths{{10, 80}, {110, 500}, {520, 1050}, {1100, 1200}, {1500, 1600}} << Tenths{}
            << qint64(1000) << Tenths{{0, 510, 0, 2}, {510, 1350, 2, 2}, {1350, 2000, 4, 1}} << Tenths{};
        QTest::newRow("no pause at all: hard cuts at the limit")
            << qint64(2500) << Tenths{{0, 2500}} << Tenths{} << qint64(1000)
            << Tenths{{0, 1000, 0, 1}, {1000, 2000, 1, 1}, {2000, 2500, 2, 1}}
            << Tenths{{0, 1000}, {1000, 2000}, {2000, 2500}};
        QTest::newRow("windows without a loud stretch are left out")
            << qint64(4000) << Tenths{{100, 200}, {3500, 3600}} << Tenths{} << qint64(1000)
            << Tenths{{0, 1000, 0, 1}, {3000, 4000, 1, 1}} << Tenths{};
    }
    void rangeWindowsCutInPauses()
    {
        using Tenths = QList<QList<qint64>>;
        QFETCH(qint64, length);
        QFETCH(Tenths, loud);
        QFETCH(Tenths, hiss);
        QFETCH(qint64, limit);
        QFETCH(Tenths, windows);
        QFETCH(Tenths, spans);
        const qint64 tenth = 1600;
        std::vector<int16_t> samples(size_t(length * tenth), 0);
        for (const auto &h : hiss)
            for (qint64 i = h[0] * tenth; i < h[1] * tenth; ++i)
                samples[size_t(i)] = int16_t((i * 7919) % 61 - 30);
        std::vector<SpeechSegment> stretches;
        for (const auto &l : loud)
            stretches.emplace_back(int(l[0] * tenth), int(l[1] * tenth));
        const SpeechTiming::RangePlan plan = SpeechTiming::planRangeWindows(stretches, samples, limit * tenth);

        Tenths planned, parted;
        for (const Window &w : plan.windows) {
            QVERIFY(w.audioEnd - w.audioStart <= limit * tenth);
            planned << QList<qint64>{w.audioStart / tenth, w.audioEnd / tenth, w.firstSpan, w.spanCount};
            // Every span of a window lies inside it.
            for (int k = w.firstSpan; k < w.firstSpan + w.spanCount; ++k)
                QVERIFY(plan.spans[size_t(k)].start >= w.audioStart && plan.spans[size_t(k)].end <= w.audioEnd);
        }
        for (const SpeechSegment &s : plan.spans)
            parted << QList<qint64>{s.start / tenth, s.end / tenth};
        QCOMPARE(planned, windows);
        QCOMPARE(parted, spans.isEmpty() ? loud : spans);
    }

    // Words of whisper's tokens as the runner gets them: "seg t0 t1|text", where text may hold
    // bytes as \xNN (a character split over two tokens).
    static std::vector<SpeechTiming::TimedToken> tokensOf(const QStringList &spec)
    {
        std::vector<SpeechTiming::TimedToken> tokens;
        for (const QString &entry : spec) {
            const int bar = int(entry.indexOf(QLatin1Char('|')));
            const QStringList numbers = entry.left(bar).split(QLatin1Char(' '));
            const QByteArray raw = entry.mid(bar + 1).toUtf8();
            QByteArray text;
            for (int i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                    text += char(raw.mid(i + 2, 2).toInt(nullptr, 16));
                    i += 3;
                } else {
                    text += raw[i];
                }
            }
            tokens.push_back({text, numbers[1].toLongLong(), numbers[2].toLongLong(), numbers[0].toInt()});
        }
        return tokens;
    }

    // Every block fits the rules a viewer needs, whatever its words.
    static QString readabilityProblem(const QList<My_sub_ok> &blocks)
    {
        QStringList problems;
        for (const My_sub_ok &b : blocks) {
            const QString where = QStringLiteral("%1-%2 \"%3\"").arg(b.intime).arg(b.outtime).arg(b.text);
            const QStringList lines = b.text.split(QLatin1Char('\n'));
            const int limit = SpeechTiming::isCjkText(b.text) ? 20 : 42;
            if (b.outtime - b.intime > 7000 || b.outtime - b.intime < 500)
                problems << QStringLiteral("shown %1 ms: %2").arg(b.outtime - b.intime).arg(where);
            if (lines.size() > 2 || std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.size() > limit; }))
                problems << QStringLiteral("too long: %1").arg(where);
            if (!std::any_of(b.text.begin(), b.text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                problems << QStringLiteral("no word: %1").arg(where);
        }
        return problems.join(QLatin1Char('\n'));
    }

    // whisper stamps a sentence's first word in the pause before it and its last word (with the full
    // stop) in the pause after it, or at the start of the next sentence: every word stays in the block
    // of its sentence, and the blocks keep to the sentences' spans. Tags and bracketed non-speech make
    // no block.
    void wordsKeepToTheirSentences_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QList<qint64>>("spans"); // start and end of each, ms
        QTest::addColumn<QStringList>("blocks");  // "span|text" of each block
        QTest::newRow("last word stamped at the next sentence")
            << QStringList{"0 1000 1400| Welcome", "0 1400 1700| to", "0 1700 2000| the", "0 2000 3000| weekly",
                           "0 6657 6657| meeting", "0 6657 6700|.", "1 5000 5560| Today", "1 5560 5780| we",
                           "1 6000 6230| will", "1 6230 6670| talk", "1 10000 10000|."}
            << QList<qint64>{1000, 4657, 6657, 9646}
            << QStringList{"0|Welcome to the weekly meeting.", "1|Today we will talk."};
        QTest::newRow("first word stamped in the pause before")
            << QStringList{"0 6657 7000| Today", "0 7000 7500| we", "0 7500 9000| talk", "0 10000 10000|.",
                           "1 10000 10450| The", "1 10990 11050| best", "1 11050 11640| time", "1 11650 11940| to",
                           "1 11950 12700| plant", "1 12710 12860| a", "1 12860 13620| young", "1 13620 14210| tree",
                           "1 17000 17000|."}
            << QList<qint64>{6657, 9646, 13146, 16212}
            << QStringList{"0|Today we talk.", "1|The best time to plant a young tree."};
        QTest::newRow("one segment over two sentences")
            << QStringList{"0 0 400| Good", "0 900 1500| morning", "0 1500 3000| all", "0 3000 3100|.",
                           "0 4500 5000| Today", "0 5000 6200| we", "0 6200 7500| plant", "0 7500 8800| trees",
                           "0 9000 9000|."}
            << QList<qint64>{1000, 4000, 6000, 9000}
            << QStringList{"0|Good morning all.", "1|Today we plant trees."};
        QTest::newRow("no punctuation: the pause in the stamps")
            << QStringList{"0 1000 1500| one", "0 1500 2500| two", "0 2600 2900| three", "0 5100 5600| four",
                           "0 5600 6500| five"}
            << QList<qint64>{1000, 3000, 5000, 7000} << QStringList{"0|one two three", "1|four five"};
        QTest::newRow("a word in tokens, a quote and a dash")
            << QStringList{"0 1000 1300| \"", "0 1300 1600|Americ", "0 1600 2000|ans", "0 2000 2100|,\"",
                           "0 2100 2500| -", "0 2500 3000| ask"}
            << QList<qint64>{1000, 3000} << QStringList{"0|\"Americans,\" - ask"};
        QTest::newRow("blank audio tag") << QStringList{"0 0 100| [", "0 100 200|BL", "0 200 300|ANK", "0 300 400|_",
                                                        "0 400 500|AUD", "0 500 600|IO", "0 600 700|]"}
                                         << QList<qint64>{0, 3000} << QStringList{};
        QTest::newRow("music tags over segments")
            << QStringList{"0 0 500| [", "0 500 900|Music", "1 1000 1100|]", "2 3000 3100| [", "2 3100 3500|Music",
                           "2 3500 3600|]", "3 4000 4100| (", "3 4100 4500|music", "3 4500 4600|)", "4 5000 5100| ♪"}
            << QList<qint64>{0, 6000} << QStringList{};
        QTest::newRow("music signs around words")
            << QStringList{"0 1000 1200| ♪", "0 1200 2000| Hello", "0 2000 3000| there", "0 3000 3100| ♪"}
            << QList<qint64>{1000, 3200} << QStringList{"0|Hello there"};
        QTest::newRow("a character split over two tokens")
            << QStringList{"0 1000 1200| \\xe4\\xbd", "0 1200 1600|\\xa0好", "0 1600 1700|。", "0 1700 2500|今天",
                           "0 2500 3000|很好"}
            << QList<qint64>{1000, 3000} << QStringList{"0|你好。今天很好"};
    }
    void wordsKeepToTheirSentences()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QList<qint64>, spans);
        QFETCH(QStringList, blocks);
        std::vector<SpeechSegment> segments;
        for (int i = 0; i + 1 < spans.size(); i += 2)
            segments.emplace_back(int(spans[i] * 16), int(spans[i + 1] * 16));
        QList<My_sub_ok> made = SpeechTiming::blocksFromTokens(tokensOf(tokens), segments, 0, int(segments.size()));
        SpeechTiming::finishBlocks(made);
        QStringList texts;
        for (const My_sub_ok &b : made) {
            int span = -1;
            for (int s = 0; s < int(segments.size()); ++s)
                if (b.intime >= spans[2 * s] && b.outtime <= spans[2 * s + 1])
                    span = s;
            texts << QStringLiteral("%1|%2").arg(span).arg(b.text);
        }
        QCOMPARE(texts, blocks);
        // Each sentence shown from the start of its span to its end.
        for (const My_sub_ok &b : made)
            QVERIFY2(std::find(spans.begin(), spans.end(), b.intime) != spans.end()
                         && std::find(spans.begin(), spans.end(), b.outtime) != spans.end(),
                     qPrintable(QStringLiteral("%1-%2").arg(b.intime).arg(b.outtime)));
    }

    // A long stretch of text (whisper over music, a window of 30 s) becomes blocks of at most two lines
    // of 42 characters (20 in Chinese) and 7 s, cut between words (whisper's tokens in Chinese), in
    // order, every word kept; a word alone in a short span is shown for half a second.
    void blocksAreReadable_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("English") << false;
        QTest::newRow("Chinese") << true;
    }
    void blocksAreReadable()
    {
        QFETCH(bool, chinese);
        const QStringList english = QStringLiteral(
            "When the storms came the keeper stayed awake until morning, watching the waves break against the rocks "
            "below while the ships passed far away in the dark and the sailors knew that they were close to home. "
            "Every night he climbed the narrow stairs and lit the great lamp so that its light could be seen from far "
            "away, and in the morning he wrote down what he had seen in a small book that nobody read for many years")
                                        .split(QLatin1Char(' '));
        QStringList pieces = english;
        if (chinese)
            pieces = QStringList(60, QStringLiteral("风雨"));
        std::vector<SpeechTiming::TimedToken> tokens;
        const qint64 from = 1000, to = 30700;
        for (int i = 0; i < pieces.size(); ++i) {
            const QString text = chinese ? pieces[i] + (i % 7 == 6 ? QStringLiteral("，") : QString()) : QLatin1Char(' ') + pieces[i];
            tokens.push_back({text.toUtf8(), from + (to - from) * i / pieces.size(),
                              from + (to - from) * (i + 1) / pieces.size(), i / 40});
        }
        QList<My_sub_ok> blocks = SpeechTiming::blocksFromTokens(tokens, {SpeechSegment(int(from * 16), int(to * 16))}, 0, 1);
        SpeechTiming::finishBlocks(blocks);
        QVERIFY(blocks.size() >= 5);
        const QString problem = readabilityProblem(blocks);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QString shown;
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(blocks[i].intime, i == 0 ? from : blocks[i - 1].outtime);
            shown += (chinese || shown.isEmpty() ? QString() : QStringLiteral(" "))
                + QString(blocks[i].text).replace(QLatin1Char('\n'), chinese ? QString() : QStringLiteral(" "));
            // Chinese: the tokens are whole ("风雨"), so every line holds whole tokens.
            if (chinese)
                for (const QString &line : blocks[i].text.split(QLatin1Char('\n')))
                    QVERIFY2(QString(line).remove(QStringLiteral("，")).size() % 2 == 0, qPrintable(line));
        }
        QCOMPARE(blocks.last().outtime, to);
        QString spoken;
        for (const auto &t : tokens)
            spoken += QString::fromUtf8(t.text);
        QCOMPARE(shown, spoken.trimmed());

        // A word alone in a span of 200 ms, and one squeezed between two blocks.
        QList<My_sub_ok> shortOnes{My_sub_ok(0, 2000, "One.", {}), My_sub_ok(2000, 2150, "Two.", {}),
                                   My_sub_ok(2150, 4000, "Three.", {}), My_sub_ok(9000, 9200, "Four.", {})};
        SpeechTiming::finishBlocks(shortOnes);
        QCOMPARE(std::make_pair(shortOnes[1].intime, shortOnes[1].outtime), std::make_pair(qint64(2000), qint64(2500)));
        QCOMPARE(shortOnes[2].intime, qint64(2500));
        QCOMPARE(std::make_pair(shortOnes[3].intime, shortOnes[3].outtime), std::make_pair(qint64(9000), qint64(9500)));
    }

    // Without detection the loud stretches stand for the speech: silence has none, and a quiet
    // hiss between two sounds parts them.
    void loudStretchesFindTheSpeech()
    {
        std::vector<int16_t> samples(16000 * 10, 0);
        QVERIFY(SpeechTiming::loudStretches(samples).empty());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(33 * ((i * 7919) % 13) / 13); // a hiss far below the tones
        for (size_t i = 16000; i < 48000; ++i)
            samples[i] = int16_t(9830 * std::sin(double(i) * 0.1));
        for (size_t i = 96000; i < 112000; ++i)
            samples[i] = int16_t(9830 * std::sin(double(i) * 0.1));
        const auto stretches = SpeechTiming::loudStretches(samples);
        QCOMPARE(stretches.size(), size_t(2));
        QCOMPARE(stretches[0], SpeechSegment(16000, 48000));
        QCOMPARE(stretches[1], SpeechSegment(96000, 112000));
        // A detector span that runs on past the first sound and over the pause to the second one
        // keeps only the sound; a sound outside every span is dropped.
        QCOMPARE(SpeechTiming::loudPartsOf({SpeechSegment(15000, 120000)}, stretches),
                 (std::vector<SpeechSegment>{SpeechSegment(16000, 48000), SpeechSegment(96000, 112000)}));
        QCOMPARE(SpeechTiming::loudPartsOf({SpeechSegment(90000, 104000)}, stretches),
                 (std::vector<SpeechSegment>{SpeechSegment(96000, 104000)}));
    }

    // Threads come from the general thread-count setting, never more than the cores there are.
    void threadsFollowTheSetting()
    {
        QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
        const int cores = CpuCores::available();
        settings.remove(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"));
        QCOMPARE(SpeechTiming::threadCount(), cores);
        settings.setValue(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"), 1);
        QCOMPARE(SpeechTiming::threadCount(), 1);
        settings.setValue(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"), cores + 5);
        QCOMPARE(SpeechTiming::threadCount(), cores);
        settings.remove(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"));
    }

    void promptAndLanguages()
    {
        const QString longPrompt = QString(600, QChar(u'字')) + QString(600, QLatin1Char('a'));
        QCOMPARE(Whisper_bin_GPU_strategy::promptForWhisper(longPrompt),
                 (QString(424, QChar(u'字')) + QString(600, QLatin1Char('a'))).toUtf8());
        QCOMPARE(Whisper_bin_GPU_strategy::promptForWhisper(QString()), QByteArray());
        const QStringList codes = Whisper_bin_GPU_strategy::whisperLanguageCodes();
        QCOMPARE(codes.first(), QString("auto"));
        QVERIFY(codes.contains("en") && codes.contains("zh") && codes.contains("yue") && !codes.contains("other"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(1), QString("zh"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(-1), QString("auto"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(100000), QString("en"));
    }

    // The whole path with voice-activity detection: the two sentences in one window, blocks timed
    // inside their sentences' spans, progress from 0 to 1, and no temporary file left behind.
    void recognisesWindowByWindow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << "speech_two.wav";
        QTest::newRow("mp4 with video") << "speech_two.mp4";
    }
    void recognisesWindowByWindow()
    {
        QFETCH(QString, file);
        Whisper_bin_GPU_strategy runner;
        prepare(runner, file, 0, -1, "en", true);
        QVERIFY(runner.is_model_loaded());
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join('\n')));
        QCOMPARE(runner.pieceCount, 1);

        // The window handed to whisper runs from the first sentence to the second, with margins.
        const auto spans = SpeechFixtures::spans();
        const auto pieces = preparedPieces();
        // A window whisper reads as too few words is read again span by span (random weights may).
        QVERIFY(pieces.size() == 1 || pieces.size() == 3);
        for (int i = 1; i < pieces.size(); ++i) {
            QVERIFY(std::llabs(pieces[i][1] / 16 + 20 - spans[i - 1].first) <= 300);
            QVERIFY(std::llabs(pieces[i][2] / 16 - 20 - spans[i - 1].second) <= 500);
        }
        const qint64 count = pieces[0][0], from = pieces[0][1], to = pieces[0][2];
        QCOMPARE(count, to - from);
        QVERIFY(std::llabs(from / 16 + 20 - spans[0].first) <= 300);
        QVERIFY(to / 16 - 20 >= spans[1].second - 300 && to / 16 - 20 <= spans[1].second + 500);
        // Every block lies inside one sentence (times count from the range start).
        for (const My_sub_ok &block : r.blocks) {
            bool inside = false;
            for (const auto &s : spans)
                inside = inside || (block.intime >= s.first - 300 && block.outtime <= s.second + 300
                                    && block.intime <= block.outtime);
            QVERIFY2(inside, qPrintable(QString("%1-%2").arg(block.intime).arg(block.outtime)));
        }
        // Progress rises from 0 to 1.
        QVERIFY(!r.progress.isEmpty());
        for (int i = 1; i < r.progress.size(); ++i)
            QVERIFY(r.progress[i] >= r.progress[i - 1]);
        QVERIFY(r.progress.first() >= 0.0f && r.progress.last() <= 1.0f);
        QCOMPARE(captured(QStringLiteral("提示")).value(0), QString("\"\""));
        // The temporary folder is gone.
        const QStringList folders = captured(QStringLiteral("临时文件夹"));
        QCOMPARE(folders.size(), 1);
        QVERIFY(!QFileInfo::exists(folders[0].mid(1, folders[0].size() - 2)));
        QVERIFY(!runner.tempDir);
    }

    void rangeOffsetsCountFromTheRangeStart()
    {
        // Without detection the range is one piece starting at its first sample: offset 0.
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.wav", 6000, 9000, "en", false);
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        const auto pieces = preparedPieces();
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(pieces[0], (QList<qint64>{48000, 0, 48000}));
        for (const My_sub_ok &block : r.blocks)
            QVERIFY(block.intime >= 0 && block.intime <= block.outtime && block.outtime <= 3000);
    }

    // A range too long to be held has each window's sound decoded again as whisper reads it; when the
    // file no longer gives the sound it gave on the first reading, the run fails with the reason and
    // keeps nothing of what it read so far.
    void fileChangedBetweenReadingsFails_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut short") << true << "the file is incomplete";
        QTest::newRow("overwritten") << false << "cannot open";
    }
    void fileChangedBetweenReadingsFails()
    {
        QFETCH(bool, cut);
        QFETCH(QString, reason);
        const QString file = m_dir.filePath("changing.wav");
        QFile::remove(file);
        QVERIFY(QFile::copy(SpeechFixtures::path("speech_two.wav"), file));
        Whisper_bin_GPU_strategy runner;
        m_stop = false;
        runner.init_task(file, 0, -1, &m_stop, &m_progress, "en");
        runner.useVad = false;
        runner.longWindowSamples = 5 * 16000; // a window for each sentence
        runner.heldRangeSamples = 0;          // nothing held
        bool changed = false;
        // While whisper reads the first window (beyond the decoding pass).
        connect(&runner, &Whisper_bin_GPU_strategy::progress_updataSig, &runner, [&](float value) {
            if (changed || value <= float(Whisper_bin_GPU_strategy::kDecodingShare))
                return;
            changed = true;
            QFile f(file);
            if (!f.open(QIODevice::ReadWrite))
                return;
            if (cut)
                f.resize(44 + 2 * 16000 * 3); // the first 3 s are left
            else
                f.write(QByteArray(int(f.size()), 'x'));
        }, Qt::DirectConnection);
        startCapture();
        const RunResult r = run(runner);
        QVERIFY(changed);
        QCOMPARE(r.finishedCount, 1);
        QCOMPARE(runner.pieceCount, 2);
        QCOMPARE(preparedPieces().size(), 1);
        QVERIFY(r.blocks.isEmpty());
        QCOMPARE(r.failures.size(), 1);
        QVERIFY2(r.failures[0].startsWith(QStringLiteral("音频解码失败")) && r.failures[0].contains(reason),
                 qPrintable(r.failures[0]));
    }

    void languageHandling_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("firstPrompt");
        QTest::newRow("zh prompts in Chinese") << "zh" << "zh" << "\"这是简体中文内容\"";
        QTest::newRow("auto") << "auto" << "auto" << "\"\"";
        QTest::newRow("empty runs as auto") << "" << "auto" << "\"\"";
        QTest::newRow("upper case") << "EN" << "en" << "\"\"";
        // A code whisper does not know is refused with the codes it knows, before any decoding.
        QTest::newRow("unknown code xx") << "xx" << "" << "";
        QTest::newRow("unknown code other") << "other" << "" << "";
        QTest::newRow("a system locale") << "en-US" << "" << "";
    }
    void languageHandling()
    {
        QFETCH(QString, requested);
        QFETCH(QString, used);
        QFETCH(QString, firstPrompt);
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.wav", 0, -1, requested, true);
        QVERIFY(runner.is_model_loaded());
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        if (used.isEmpty()) {
            QCOMPARE(r.failures.size(), 1);
            QVERIFY2(r.failures[0].contains(QLatin1Char('"') + requested + QLatin1Char('"')) || r.failures[0].contains(requested),
                     qPrintable(r.failures[0]));
            for (const char *code : {"auto", "en", "zh", "ja", "de", "yue"})
                QVERIFY2(r.failures[0].contains(code), qPrintable(r.failures[0]));
            QVERIFY(r.blocks.isEmpty() && r.progress.isEmpty());
            QVERIFY(preparedPieces().isEmpty());
            return;
        }
        QVERIFY(r.failures.isEmpty());
        QCOMPARE(captured(QStringLiteral("语言")), QStringList{'"' + used + '"'});
        QCOMPARE(captured(QStringLiteral("提示")).value(0), firstPrompt);
        // Detection happens once, only for "auto", and only once three blocks exist.
        const int detections = int(captured(QStringLiteral("语言id:")).size());
        const auto pieces = preparedPieces();
        if (used == "auto" && r.blocks.size() >= 3)
            QCOMPARE(detections, 1);
        else if (used != "auto")
            QCOMPARE(detections, 0);
        else
            QVERIFY(detections <= 1);
    }

    void stopEndsTheRunEarly()
    {
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.wav", 0, -1, "en", true);
        // Raise the stop flag from inside the first whisper call.
        connect(&runner, &Whisper_bin_GPU_strategy::progress_updataSig, &runner,
                [this](float) { m_stop = true; }, Qt::DirectConnection);
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QCOMPARE(runner.pieceCount, 1);
        QCOMPARE(preparedPieces().size(), 1);
        QVERIFY(r.blocks.isEmpty());
        QVERIFY(r.failures.isEmpty());
    }

    void silenceAndBadFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("useVad");
        QTest::addColumn<bool>("fails");
        QTest::newRow("silence") << "silent.wav" << false << false;
        QTest::newRow("silence with detection") << "silent.wav" << true << false;
        QTest::newRow("range after the end") << "speech_two.wav" << false << true;
        QTest::newRow("video without sound") << "video_only.mp4" << false << true;
        QTest::newRow("not a media file") << "speech_two.spans" << true << true;
    }
    void silenceAndBadFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, useVad);
        QFETCH(bool, fails);
        Whisper_bin_GPU_strategy runner;
        const bool pastEnd = QTest::currentDataTag() == QByteArray("range after the end");
        prepare(runner, file, pastEnd ? 60000 : 0, pastEnd ? 70000 : -1, "en", useVad);
        startCapture();
        QSignalSpy noted(&runner, &Whisper_bin_GPU_strategy::note);
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QCOMPARE(noted.size(), fails ? 0 : 1); // a run that found no speech says so
        QVERIFY(r.blocks.isEmpty());       // nothing invented
        QVERIFY(preparedPieces().isEmpty()); // whisper never ran
        QVERIFY(r.progress.isEmpty());
        QCOMPARE(r.failures.size(), fails ? 1 : 0);
    }

    void sharedContextOutlivesRunners()
    {
        Whisper_bin_GPU_strategy first;
        prepare(first, "speech_two.wav", 0, 2000, "en", false);
        QVERIFY(first.is_model_loaded());
        {
            Whisper_bin_GPU_strategy other;
            prepare(other, "speech_two.wav", 0, 2000, "en", false);
            QVERIFY(other.is_model_loaded());
            QCOMPARE(other.context, first.context);
        }
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());

        // Releasing the process-wide context leaves a prepared run its own reference.
        QVERIFY(Whisper_bin_GPU_strategy::free_whisper_context());
        QVERIFY(!Whisper_bin_GPU_strategy::isWhisperContextLoaded());
        startCapture();
        QCOMPARE(run(first).finishedCount, 1);
        QCOMPARE(preparedPieces().size(), 1);
        QVERIFY(!first.context);

        // The next run loads the model again; a model that cannot be loaded is reported.
        setModelSetting(m_dir.filePath("missing.bin"));
        QSignalSpy failed(&first, &Whisper_bin_GPU_strategy::failed);
        prepare(first, "speech_two.wav", 0, 2000, "en", false);
        QVERIFY(!first.is_model_loaded());
        QCOMPARE(failed.size(), 1);
        setModelSetting(m_model);
        prepare(first, "speech_two.wav", 0, 2000, "en", false);
        QVERIFY(first.is_model_loaded());
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());
    }
};

QTEST_GUILESS_MAIN(TestSpeechRunner)
#include "tst_speech_runner.moc"
