// Speech recognition on real whisper weights (tiny.en and base, installed by the set-up): the
// recorded sample of the whisper.cpp sources read exactly; spoken English clips read about as well as
// whisper.cpp's own example program reads them, with and without voice-activity detection, from
// every common sound format, also over noise and music; blocks timed on their sentences, every word
// in a block of its own sentence, none running through a pause, every block readable; music and
// tones alone make no block.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "speech/speech_timing.h"
#include "model/cpu_cores.h"
#include "speech_fixtures.h"
#include "speech_test_support.h"

using namespace SpeechTestSupport;

namespace {

QString modelPath()
{
    const QString env = qEnvironmentVariable("LQX_WHISPER_MODEL");
    return env.isEmpty() ? QStringLiteral("/opt/lqxocr-models/whisper/ggml-tiny.en.bin") : env;
}
// The second model of the tables: the built-in default.
const QString kBase = QStringLiteral("/opt/lqxocr-models/whisper/ggml-base.bin");
const QString kCli = QStringLiteral("/opt/whisper.cpp/bin/whisper-cli");
const QString kJfk = QStringLiteral("/opt/lqxocr-models/jfk.wav");

// Words for the error rate: lower case, without punctuation.
QStringList words(const QString &text)
{
    QString plain = text.toLower();
    plain.remove(QLatin1Char('\''));
    plain.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral(" "));
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Words changed, added or left out to make hyp of ref.
int wordEdits(const QStringList &r, const QStringList &h)
{
    std::vector<int> prev(size_t(h.size()) + 1), cur(size_t(h.size()) + 1);
    for (int j = 0; j <= h.size(); ++j)
        prev[size_t(j)] = j;
    for (int i = 1; i <= r.size(); ++i) {
        cur[0] = i;
        for (int j = 1; j <= h.size(); ++j)
            cur[size_t(j)] = std::min({prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1,
                                       prev[size_t(j - 1)] + (r[i - 1] == h[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    return prev[size_t(h.size())];
}

// Word error rate of hyp against ref, in percent.
double wordErrorRate(const QString &ref, const QString &hyp)
{
    const QStringList r = words(ref);
    return r.isEmpty() ? 0.0 : 100.0 * wordEdits(r, words(hyp)) / r.size();
}

QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// whisper.cpp's example program on a file, greedy like our runner; its text without timestamps. It
// reads WAV and MP3 itself; other formats get it the same sound as a 16 kHz WAV made by ffmpeg.
QString cliText(const QString &file, const QString &model = modelPath())
{
    static QMap<QString, QString> cache;
    static QTemporaryDir converted;
    const QString key = model + QLatin1Char('|') + file;
    if (cache.contains(key))
        return cache.value(key);
    QString input = file;
    if (!file.endsWith(QLatin1String(".wav")) && !file.endsWith(QLatin1String(".mp3"))) {
        input = converted.filePath(QFileInfo(file).fileName() + QStringLiteral(".wav"));
        if (QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", file, "-ar", "16000", "-ac", "1", input}) != 0)
            return QString();
    }
    QProcess cli;
    cli.start(kCli, {"-m", model, "-f", input, "-l", "en", "-t", QString::number(CpuCores::available()),
                     "-bs", "1", "-nt", "-np"});
    if (!cli.waitForFinished(600000) || cli.exitCode() != 0)
        return QString();
    const QString text = QString::fromUtf8(cli.readAllStandardOutput());
    cache.insert(key, text);
    return text;
}

QString joined(const QList<My_sub_ok> &blocks)
{
    QStringList texts;
    for (const My_sub_ok &b : blocks)
        texts << b.text;
    return texts.join(QLatin1Char(' '));
}

QList<QPair<qint64, qint64>> sentenceTimes()
{
    QList<QPair<qint64, qint64>> sentences;
    QFile file(SpeechFixtures::path(QStringLiteral("real_pauses.times")));
    if (!file.open(QIODevice::ReadOnly))
        return sentences;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            sentences.append({parts[0].toLongLong(), parts[1].toLongLong()});
    }
    return sentences;
}

// What a viewer could not read: a block under 0.5 s or over 7 s, of more than two lines or a line of
// more than 42 characters, without a word, or holding a tag or bracketed non-speech.
QString readabilityProblem(const QList<My_sub_ok> &blocks)
{
    static const QRegularExpression nonSpeech(QStringLiteral("[\\[\\]()♪]|BLANK_AUDIO"));
    static const QRegularExpression word(QStringLiteral("\\w"));
    QStringList problems;
    for (const My_sub_ok &b : blocks) {
        const qint64 shown = b.outtime - b.intime;
        const QStringList lines = b.text.split(QLatin1Char('\n'));
        const bool longLine = std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.size() > 42; });
        if (shown < 500 || shown > 7000 || lines.size() > 2 || longLine || !b.text.contains(word)
            || b.text.contains(nonSpeech))
            problems << QStringLiteral("%1-%2 (%3 ms) \"%4\"").arg(b.intime).arg(b.outtime).arg(shown).arg(b.text);
    }
    return problems.join(QLatin1Char('\n'));
}

} // namespace

class TestSpeechReal : public QObject
{
    Q_OBJECT

    std::atomic_bool m_stop{false};
    float m_progress = 0;

    // windowLimit: the longest window read without detection; windows: how many windows were read;
    // heldLimit: the longest range held (a longer one is decoded again window by window).
    QList<My_sub_ok> recognise(const QString &file, bool useVad, QStringList *notes = nullptr,
                               qint64 windowLimit = SpeechTiming::kLongWindowSamples, int *windows = nullptr,
                               qint64 heldLimit = SpeechTiming::kLongWindowSamples, const QString &model = modelPath())
    {
        setModelSetting(model);
        Whisper_bin_GPU_strategy runner;
        m_stop = false;
        runner.init_task(file, 0, -1, &m_stop, &m_progress, QStringLiteral("en"));
        runner.useVad = useVad;
        runner.longWindowSamples = windowLimit;
        runner.heldRangeSamples = heldLimit;
        if (!runner.is_model_loaded())
            return {};
        QSignalSpy noted(&runner, &Whisper_bin_GPU_strategy::note);
        const RunResult r = run(runner, 600000);
        if (windows)
            *windows = runner.pieceCount;
        if (notes)
            for (const auto &args : noted)
                *notes << args.first().toString();
        if (!r.failures.isEmpty())
            qWarning() << r.failures;
        const QString problem = readabilityProblem(r.blocks);
        if (!problem.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("blocks nobody can read:\n") + problem), __FILE__, __LINE__);
        return r.blocks;
    }

    // Every sentence's blocks start and end within 300 ms of it; no block reaches into two sentences;
    // every word is shown with its own sentence: read sentence by sentence, the blocks have no more
    // words wrong than read as a whole (a word torn off into the next sentence's block is wrong twice
    // there, as missing and as added; one more is a misheard word aligned across a sentence end).
    static QString timingProblem(const QList<My_sub_ok> &blocks)
    {
        const QList<QPair<qint64, qint64>> sentences = sentenceTimes();
        if (sentences.isEmpty())
            return QStringLiteral("no sentence times");
        const QStringList spoken = fileText(SpeechFixtures::path(QStringLiteral("real_pauses.txt")))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (spoken.size() != sentences.size())
            return QStringLiteral("%1 sentences, %2 times").arg(spoken.size()).arg(sentences.size());
        QStringList problems;
        int bySentence = 0;
        for (int i = 0; i < sentences.size(); ++i) {
            QStringList shown;
            for (const My_sub_ok &b : blocks)
                if (b.intime < sentences[i].second + 300 && b.outtime > sentences[i].first - 300)
                    shown << b.text;
            bySentence += wordEdits(words(spoken[i]), words(shown.join(QLatin1Char(' '))));
        }
        const int whole = wordEdits(words(spoken.join(QLatin1Char(' '))), words(joined(blocks)));
        if (bySentence > whole + 1) {
            problems << QStringLiteral("%1 words wrong sentence by sentence, %2 as a whole:").arg(bySentence).arg(whole);
            for (const My_sub_ok &b : blocks)
                problems << QStringLiteral("  %1-%2 %3").arg(b.intime).arg(b.outtime).arg(QString(b.text).replace(QLatin1Char('\n'), QLatin1Char('|')));
        }
        for (const My_sub_ok &b : blocks) {
            int touched = 0;
            for (const auto &s : sentences)
                touched += b.intime < s.second + 300 && b.outtime > s.first - 300 ? 1 : 0;
            if (touched != 1)
                problems << QStringLiteral("block %1-%2 \"%3\" touches %4 sentences").arg(b.intime).arg(b.outtime).arg(b.text).arg(touched);
        }
        for (const auto &s : sentences) {
            qint64 first = -1, last = -1;
            for (const My_sub_ok &b : blocks) {
                if (b.intime < s.second + 300 && b.outtime > s.first - 300) {
                    first = first < 0 ? b.intime : std::min(first, b.intime);
                    last = std::max(last, b.outtime);
                }
            }
            if (first < 0)
                problems << QStringLiteral("no block for %1-%2").arg(s.first).arg(s.second);
            else if (std::llabs(first - s.first) > 300 || std::llabs(last - s.second) > 300)
                problems << QStringLiteral("%1-%2 shown %3-%4").arg(s.first).arg(s.second).arg(first).arg(last);
        }
        return problems.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(modelPath()), qPrintable(modelPath() + " is missing: run scripts/setup"));
        QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli + " is missing: run scripts/setup"));
        setModelSetting(modelPath());
    }

    void cleanup() { qInstallMessageHandler(nullptr); }

    void recordedSampleReadsExactly()
    {
        for (const bool vad : {false, true}) {
            const QString text = joined(recognise(kJfk, vad));
            QVERIFY2(words(text) == words(QStringLiteral("And so, my fellow Americans, ask not what your country can do for "
                                                       "you, ask what you can do for your country.")),
                     qPrintable(text));
        }
    }

    // The clips in 16 kHz WAV and whisper.cpp's example program on the same file.
    void readsAsWellAsWhisperCli_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<QString>("model");
        for (const bool vad : {false, true}) {
            const char *mode = vad ? "detection" : "whole";
            QTest::addRow("30 s, %s", mode) << "real_para30.wav" << "real_para30.txt" << vad << modelPath();
            QTest::addRow("2 min with pauses, %s", mode) << "real_pauses.wav" << "real_pauses.txt" << vad << modelPath();
            QTest::addRow("2 min with noise, %s", mode) << "real_pauses_noise.wav" << "real_pauses.txt" << vad << modelPath();
            QTest::addRow("2 min over music, %s", mode) << "real_pauses_music.wav" << "real_pauses.txt" << vad << modelPath();
            QTest::addRow("2 min with pauses, base, %s", mode) << "real_pauses.wav" << "real_pauses.txt" << vad << kBase;
        }
    }
    void readsAsWellAsWhisperCli()
    {
        QFETCH(QString, clip);
        QFETCH(QString, text);
        QFETCH(bool, vad);
        QFETCH(QString, model);
        const QString path = SpeechFixtures::path(clip);
        const QString reference = fileText(SpeechFixtures::path(text));
        const QString cli = cliText(path, model);
        QVERIFY2(!cli.isEmpty(), "whisper-cli gave no text");
        const QList<My_sub_ok> blocks = recognise(path, vad, nullptr, SpeechTiming::kLongWindowSamples, nullptr,
                                                  SpeechTiming::kLongWindowSamples, model);
        const double ours = wordErrorRate(reference, joined(blocks));
        const double theirs = wordErrorRate(reference, cli);
        qInfo().noquote() << QStringLiteral("%1: word error rate %2 % (whisper-cli %3 %)").arg(clip).arg(ours, 0, 'f', 1).arg(theirs, 0, 'f', 1);
        QVERIFY2(ours <= theirs + 2.0, qPrintable(QStringLiteral("%1 % against %2 %: %3").arg(ours).arg(theirs).arg(joined(blocks))));
        // Without detection music fills the pauses: nothing in the sound parts the sentences, and the
        // blocks follow whisper's own stamps (readable, but not bound to their sentences).
        const bool pausesHeard = vad || !clip.contains(QLatin1String("music"));
        if (clip.startsWith(QLatin1String("real_pauses")) && pausesHeard) {
            const QString problem = timingProblem(blocks);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // Without detection a long range is read in windows cut in its pauses, each token kept at its
    // time: the two-minute clip read in windows of at most 30 s gives the words of one pass, and
    // every sentence keeps its time. Whisper's encoder sees its whole 30-s read at once, so where a
    // read starts and ends changes what it makes of a word here and there (one pass starts its reads
    // at other places): a few words may differ, and the windows read as well as whisper-cli does.
    void shortWindowsReadLikeOnePass()
    {
        const QString path = SpeechFixtures::path(QStringLiteral("real_pauses.wav"));
        const QString reference = fileText(SpeechFixtures::path(QStringLiteral("real_pauses.txt")));
        int onePass = 0, windowed = 0;
        const QList<My_sub_ok> whole = recognise(path, false, nullptr, SpeechTiming::kLongWindowSamples, &onePass);
        const QList<My_sub_ok> parts = recognise(path, false, nullptr, 30 * SpeechTiming::kSampleRate, &windowed);
        QCOMPARE(onePass, 1);
        QVERIFY2(windowed >= 4, qPrintable(QString::number(windowed)));
        QVERIFY(!whole.isEmpty());
        const double apart = wordErrorRate(joined(whole), joined(parts));
        const double wholeErrors = wordErrorRate(reference, joined(whole));
        const double partErrors = wordErrorRate(reference, joined(parts));
        const QString cli = cliText(path);
        QVERIFY2(!cli.isEmpty(), "whisper-cli gave no text");
        const double cliErrors = wordErrorRate(reference, cli);
        qInfo().noquote() << QStringLiteral("%1 windows: %2 % of the words differ from one pass; word error rate %3 % "
                                            "(one pass %4 %, whisper-cli %5 %)")
                                 .arg(windowed).arg(apart, 0, 'f', 1).arg(partErrors, 0, 'f', 1).arg(wholeErrors, 0, 'f', 1)
                                 .arg(cliErrors, 0, 'f', 1);
        QVERIFY2(apart <= 15.0 && partErrors <= cliErrors + 2.0,
                 qPrintable(QStringLiteral("one pass: %1\nwindows: %2").arg(joined(whole), joined(parts))));
        const QString problem = timingProblem(parts);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A range too long to be held is decoded once for its plan and each window again as whisper reads
    // it: the same blocks, word for word and to the ms, as the same range held, with and without
    // detection (a WAV gives the same samples on both readings). From an MP3 (resampled, entered
    // after a seek) the windows come out within a sample of the first reading: the same plan, and the
    // blocks at the same times within a 20-ms frame.
    void windowsDecodedAgainReadLikeHeld_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<bool>("same");
        QTest::newRow("WAV, detection") << "real_pauses.wav" << true << true;
        QTest::newRow("WAV, whole in 30-s windows") << "real_pauses.wav" << false << true;
        QTest::newRow("MP3, detection") << "real_pauses.mp3" << true << false;
    }
    void windowsDecodedAgainReadLikeHeld()
    {
        QFETCH(QString, clip);
        QFETCH(bool, vad);
        QFETCH(bool, same);
        const QString path = SpeechFixtures::path(clip);
        const qint64 limit = 30 * SpeechTiming::kSampleRate;
        int heldWindows = 0, readWindows = 0;
        const QList<My_sub_ok> held = recognise(path, vad, nullptr, limit, &heldWindows);
        const QList<My_sub_ok> again = recognise(path, vad, nullptr, limit, &readWindows, 0);
        QVERIFY2(heldWindows >= 4, qPrintable(QString::number(heldWindows)));
        QCOMPARE(readWindows, heldWindows);
        QVERIFY(!held.isEmpty());
        auto listed = [](const QList<My_sub_ok> &blocks) {
            QStringList lines;
            for (const My_sub_ok &b : blocks)
                lines << QStringLiteral("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
            return lines.join(QLatin1Char('\n'));
        };
        const QString both = QStringLiteral("held:\n%1\nread again:\n%2").arg(listed(held), listed(again));
        QVERIFY2(again.size() == held.size(), qPrintable(both));
        for (int i = 0; i < held.size(); ++i) {
            const qint64 slack = same ? 0 : 20;
            QVERIFY2(std::llabs(again[i].intime - held[i].intime) <= slack
                         && std::llabs(again[i].outtime - held[i].outtime) <= slack,
                     qPrintable(both));
            if (same)
                QVERIFY2(again[i].text == held[i].text, qPrintable(both));
        }
    }

    // The two-minute clip in other formats: read as well as whisper-cli reads the same sound, at the
    // same times.
    void everyCommonFormat_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<QString>("model");
        QTest::newRow("MP3 44.1 kHz stereo") << "real_pauses.mp3" << true << modelPath();
        QTest::newRow("AAC in MP4 with video") << "real_pauses.mp4" << true << modelPath();
        QTest::newRow("Opus in WebM") << "real_pauses.webm" << true << modelPath();
        QTest::newRow("8 kHz WAV") << "real_pauses_8k.wav" << true << modelPath();
        QTest::newRow("MP3, base, whole") << "real_pauses.mp3" << false << kBase;
        QTest::newRow("AAC in MP4, base, detection") << "real_pauses.mp4" << true << kBase;
    }
    void everyCommonFormat()
    {
        QFETCH(QString, clip);
        QFETCH(bool, vad);
        QFETCH(QString, model);
        const QString reference = fileText(SpeechFixtures::path(QStringLiteral("real_pauses.txt")));
        const QString cli = cliText(SpeechFixtures::path(clip), model);
        QVERIFY2(!cli.isEmpty(), "whisper-cli gave no text");
        const double theirs = wordErrorRate(reference, cli);
        const QList<My_sub_ok> blocks = recognise(SpeechFixtures::path(clip), vad, nullptr, SpeechTiming::kLongWindowSamples,
                                                  nullptr, SpeechTiming::kLongWindowSamples, model);
        const double ours = wordErrorRate(reference, joined(blocks));
        qInfo().noquote() << QStringLiteral("%1: word error rate %2 % (whisper-cli %3 %)").arg(clip).arg(ours, 0, 'f', 1).arg(theirs, 0, 'f', 1);
        QVERIFY2(ours <= theirs + 2.0, qPrintable(QStringLiteral("%1 % against %2 %: %3").arg(ours).arg(theirs).arg(joined(blocks))));
        const QString problem = timingProblem(blocks);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Music alone and a short tone: whisper hears only its tags ("[Music]", "[BLANK_AUDIO]"), which
    // make no block; the run completes and says that no speech was found.
    void nonSpeechMakesNoBlocks_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<QString>("model");
        for (const bool vad : {false, true}) {
            const char *mode = vad ? "detection" : "whole";
            QTest::addRow("music, %s", mode) << "music_only.wav" << vad << modelPath();
            QTest::addRow("music, base, %s", mode) << "music_only.wav" << vad << kBase;
            QTest::addRow("a tone of 0.3 s, %s", mode) << "short_tone.wav" << vad << modelPath();
        }
    }
    void nonSpeechMakesNoBlocks()
    {
        QFETCH(QString, clip);
        QFETCH(bool, vad);
        QFETCH(QString, model);
        QStringList notes;
        const QList<My_sub_ok> blocks = recognise(SpeechFixtures::path(clip), vad, &notes, SpeechTiming::kLongWindowSamples,
                                                  nullptr, SpeechTiming::kLongWindowSamples, model);
        QVERIFY2(blocks.isEmpty(), qPrintable(joined(blocks)));
        QCOMPARE(notes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSpeechReal)
#include "tst_speech_real.moc"
