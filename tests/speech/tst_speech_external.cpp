/*
 * Drives Whisper_bin_GPU_strategy against a shell script installed under both executable paths,
 * and checks the command line, subtitles, progress, signals and clean-up. Tests that run the
 * process configure a runner with setUp, attach signal spies, call run_slots_del and look at what
 * was emitted; the script reports its arguments back through a file named in the environment. Two
 * tests skip the process and give readSrtResult a handwritten SRT. The temporary folder, stop
 * flag, progress value, environment and stored settings are shared by the tests, so each change to
 * them can reach the next one.
 */
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "speech/whisper_bin_gpu_strategy.h"
#include "speech_fixtures.h"

namespace {

// The stand-in recogniser: records its arguments (one a line) and whether the WAV exists, prints
// progress and a timestamp like whisper, reports a model it cannot load when the model's name says
// "broken", waits when asked to, and leaves an SRT at the output base.
const char *const kStandIn = R"(#!/bin/sh
printf '%s\n' "$@" > "$STANDIN_ARGS"
prev=""; base=""; wav=""; model=""
for a in "$@"; do
  [ "$prev" = "-osrt" ] && [ "$a" != "-of" ] && base="$a"
  [ "$prev" = "-of" ] && base="$a"
  [ "$prev" = "--file" ] && wav="$a"
  [ "$prev" = "--model" ] && model="$a"
  prev="$a"
done
[ -s "$wav" ] && echo "wav present" >> "$STANDIN_ARGS"
echo "whisper_full: progress =  45%" >&2
case "$model" in *broken*) echo "whisper_init: failed to load the model: $model" >&2 ;; esac
sleep 0.3
echo "[00:01:30.000 --> 00:01:32.500]  hello"
[ -n "$STANDIN_WAIT" ] && sleep "$STANDIN_WAIT"
cat > "$base.srt" <<'SRT'
1
00:00:01,000 --> 00:00:02,000
Same text

2
00:00:02,600 --> 00:00:03,000
Same text

3
00:00:04,000 00:00:05,000
dropped

4
00:00:05,000 --> 00:00:06,500
aaa bbb ccc ddd
SRT
)";

} // namespace

class TestSpeechExternal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The runner gets the addresses of this flag and of m_progress, so both must outlive it; the
    // runners here are locals of the test methods.
    std::atomic_bool m_stop{false};
    float m_progress = 0;

    // Points the runner at the fake executables and at a range of three minutes, the length by
    // which the progress check divides. It also clears the stop flag, so a test that wants to stop
    // must set the flag after this call.
    void setUp(Whisper_bin_GPU_strategy &runner, const QString &media, const QString &language, const QString &model)
    {
        runner.gpuExePath = m_dir.filePath("whisperbin/whisper_main.exe");
        runner.cpuExePath = m_dir.filePath("whisperbin/CPU/whisper_main.exe");
        runner.mediaPath = media;
        runner.startMs = 0;
        runner.endMs = 180000;
        runner.language = language;
        runner.modelPath = model;
        runner.stopFlag = &m_stop;
        runner.progress = &m_progress;
        m_stop = false;
        m_progress = 0;
    }

    // Returns one entry per line the script wrote, or an empty list when it never ran. Empty lines
    // are skipped because of the final newline, so an empty argument would not show up either.
    QStringList recordedArguments() const
    {
        QFile f(m_dir.filePath("args.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Writes to the user's persistent settings rather than to m_dir, so a value outlasts the test
    // and the whole process.
    static void setSetting(const QString &key, const QVariant &value)
    {
        QSettings("kelvo", "lqxocr").setValue(key, value);
    }

private slots:
    void initTestCase()
    {
        // Both paths get the same script, so GPU and CPU runs are told apart by their arguments
        // alone. The .exe ending does not matter: the system goes by the #! line and the execute
        // permission, which a newly written file lacks.
        for (const QString &exe : {QString("whisperbin/whisper_main.exe"), QString("whisperbin/CPU/whisper_main.exe")}) {
            QVERIFY(QDir().mkpath(QFileInfo(m_dir.filePath(exe)).path()));
            QFile f(m_dir.filePath(exe));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kStandIn);
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        // The second dot in the name matters: the "gpu zh" row expects a prompt ending in "movie",
        // the part before the first dot.
        QVERIFY(QFile::copy(SpeechFixtures::path("speech_two.mp4"), m_dir.filePath("movie.part1.mp4")));
        // The script inherits this variable from the test process, so it has to be set before a
        // run starts.
        qputenv("STANDIN_ARGS", m_dir.filePath("args.txt").toUtf8());
    }

    void runsTheExecutableAndReadsItsSrt_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("arguments"); // WAV and base shown as <wav>, <base>
        QTest::addColumn<QString>("failure");
        QTest::newRow("gpu auto") << true << "auto" << "m.bin"
                                  << QStringList{"--model", "m.bin", "--file", "<wav>", "-osrt", "<base>"} << "";
        QTest::newRow("gpu zh") << true << "zh" << "m.bin"
                                << QStringList{"--model", "m.bin", "-l", "zh", "--prompt", "这是一个简体中文的视频movie",
                                               "--file", "<wav>", "-osrt", "<base>"}
                                << "";
        // The CPU form differs from the GPU one: it adds -pp, has no prompt, and names the output
        // base after -of instead of directly after -osrt.
        QTest::newRow("cpu zh") << false << "zh" << "m.bin"
                                << QStringList{"-pp", "--model", "m.bin", "-l", "zh", "--file", "<wav>", "-osrt",
                                               "-of", "<base>"}
                                << "";
        // The spaces and the semicolon in the model name must arrive inside one argument, which
        // shows that no shell splits or interprets the command line.
        QTest::newRow("model that cannot load") << true << "auto" << "broken; rm -rf x.bin"
                                                << QStringList{"--model", "broken; rm -rf x.bin", "--file", "<wav>",
                                                               "-osrt", "<base>"}
                                                << "failed to load the model: broken; rm -rf x.bin\n";
    }
    void runsTheExecutableAndReadsItsSrt()
    {
        QFETCH(bool, gpu);
        QFETCH(QString, language);
        QFETCH(QString, model);
        QFETCH(QStringList, arguments);
        QFETCH(QString, failure);
        setSetting("WhisperSetting/IsRunGPU", gpu);
        setSetting("WhisperSetting/is_max_len", false);
        // Without this, a run that never started the script could pass on the arguments of the row
        // before.
        QFile::remove(m_dir.filePath("args.txt"));

        Whisper_bin_GPU_strategy runner;
        setUp(runner, m_dir.filePath("movie.part1.mp4"), language, model);
        // Both spies are attached before the start, since a signal can be emitted while
        // run_slots_del is still running.
        QSignalSpy finished(&runner, &Whisper_bin_GPU_strategy::finished);
        QSignalSpy failed(&runner, &Whisper_bin_GPU_strategy::failed);
        runner.run_slots_del();
        // The folder's name is known only once the run has set outputBase; it is kept for the
        // placeholders and for the check that the folder is gone.
        const QString folder = QFileInfo(runner.outputBase).path();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.size(), 1);

        for (QString &a : arguments)
            a.replace("<wav>", folder + "/test.wav").replace("<base>", folder + "/test");
        // The script adds "wav present" only if the WAV exists and is not empty, so the sound must
        // have been written before the process started.
        QCOMPARE(recordedArguments(), arguments + QStringList{"wav present"});

        // Two equal neighbours 600 ms apart merge; the entry without " --> " is dropped.
        const auto blocks = finished.first().first().value<QList<My_sub_ok>>();
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].text, QString("Same text"));
        QCOMPARE(blocks[0].intime, 1000);
        // A merged block keeps the end of its first entry: 2000, not the 3000 of the second.
        QCOMPARE(blocks[0].outtime, 2000);
        QCOMPARE(blocks[1].text, QString("aaa bbb ccc ddd"));
        // 45 % from the progress line, then the last timestamp over the range: 92.5 s of 180 s.
        QCOMPARE(m_progress, float(92500.0 / 180000.0));
        // A reported failure does not replace the result: the broken model row emits failed once
        // and still delivers finished with the two blocks above.
        QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty())
            QCOMPARE(failed.first().first().toString(), failure);
        // The runner is still alive here, so the folder is removed by the end of the run and not
        // merely by the runner's destructor.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void stopKillsTheProcess()
    {
        setSetting("WhisperSetting/IsRunGPU", true);
        // The stand-in would wait five minutes: a run that ends well before has been stopped.
        qputenv("STANDIN_WAIT", "300");
        Whisper_bin_GPU_strategy runner;
        setUp(runner, SpeechFixtures::path("speech_two.wav"), "auto", "m.bin");
        // Set after setUp, which clears the flag, and before the start, so the run finds the stop
        // request already there.
        m_stop = true;
        QSignalSpy finished(&runner, &Whisper_bin_GPU_strategy::finished);
        QElapsedTimer clock;
        clock.start();
        runner.run_slots_del();
        // The limit lies below the script's 300 s of waiting, so a process that was not killed
        // fails here instead of ending by itself.
        QVERIFY(finished.wait(290000));
        qunsetenv("STANDIN_WAIT");
        QVERIFY(clock.elapsed() < 290000);
        // The script writes its SRT only after the wait, so a killed run has no subtitles to
        // deliver.
        QVERIFY(finished.first().first().value<QList<My_sub_ok>>().isEmpty());
    }

    void missingExecutablesFailAndEnd()
    {
        Whisper_bin_GPU_strategy runner;
        setUp(runner, SpeechFixtures::path("speech_two.wav"), "auto", "m.bin");
        // Only the CPU path is broken; the GPU file from initTestCase still exists, and the run
        // must fail all the same.
        runner.cpuExePath = m_dir.filePath("nowhere/whisper_main.exe");
        QSignalSpy finished(&runner, &Whisper_bin_GPU_strategy::finished);
        QSignalSpy failed(&runner, &Whisper_bin_GPU_strategy::failed);
        runner.run_slots_del();
        // There is no wait before these checks: both signals must come from within run_slots_del
        // itself, and no temporary folder may be left.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!runner.tempDir);
    }

    void longLinesAreSplit()
    {
        // Lines of more than 10 characters are to be split. The first text has 15 characters over
        // 1500 ms, 100 ms each: "aaa bbb" with its following space takes 800 ms, 5000 to 5800, and
        // "ccc ddd" the remaining 700.
        setSetting("WhisperSetting/is_max_len", true);
        setSetting("WhisperSetting/max_len_num", 10);
        QFile srt(m_dir.filePath("split.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:05,000 --> 00:00:06,500\naaa bbb ccc ddd\n\n2\n00:00:07,000 --> 00:00:08,000\nabcdefghijklmno\n");
        srt.close();
        Whisper_bin_GPU_strategy runner;
        const auto blocks = runner.readSrtResult(srt.fileName());
        // Switched off before the checks, so that a failing one cannot leave splitting on in the
        // stored settings.
        setSetting("WhisperSetting/is_max_len", false);
        QStringList got;
        for (const My_sub_ok &b : blocks)
            got << QString("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
        // The over-long word stands alone; the empty line before it is dropped.
        QCOMPARE(got, (QStringList{"5000-5800 aaa bbb", "5800-6500 ccc ddd", "7000-8000 abcdefghijklmno"}));
        // An SRT that does not exist gives an empty list rather than an error.
        QVERIFY(runner.readSrtResult(m_dir.filePath("none.srt")).isEmpty());
    }

    // The gap runs from the end of the first entry, 2000, to the start of the second: 699 ms still
    // merges, 700 ms does not.
    void neighboursMergeOnlyWhenClose_data()
    {
        QTest::addColumn<int>("secondStart");
        QTest::addColumn<int>("count");
        QTest::newRow("600 ms apart") << 2600 << 1;
        QTest::newRow("699 ms apart") << 2699 << 1;
        QTest::newRow("700 ms apart") << 2700 << 2;
    }
    void neighboursMergeOnlyWhenClose()
    {
        QFETCH(int, secondStart);
        QFile srt(m_dir.filePath("pair.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        // Only the milliseconds are filled in, padded to three digits: 2699 becomes 00:00:02,699.
        // A row's start must therefore lie between 2000 and 2999.
        srt.write(QString("1\n00:00:01,000 --> 00:00:02,000\nx\n\n2\n00:00:02,%1 --> 00:00:03,000\nx\n")
                      .arg(secondStart - 2000, 3, 10, QChar('0')).toUtf8());
        srt.close();
        Whisper_bin_GPU_strategy runner;
        const auto blocks = runner.readSrtResult(srt.fileName());
        QTEST(int(blocks.size()), "count");
        // Holds for all rows, as a merge does not extend the first block.
        QCOMPARE(blocks[0].outtime, 2000);
    }
};

// Creates a QCoreApplication, which gives the waiting spies their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestSpeechExternal)
#include "tst_speech_external.moc"
