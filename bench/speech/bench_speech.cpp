// Speech benchmark: the speech runner against whisper.cpp's own example program (whisper-cli) on the
// same file, model, thread count and cores, one run each, wall time and peak memory; and the peak
// memory of runs over an hour of speech and a quiet hour, with and without detection.
//
// Usage: bench_speech [file]   (default: the two-minute clip real_pauses.wav of the speech fixtures,
// $LQX_FIXTURES, else <bin>/../fixtures; run the speech tests once to make them).
//   $BENCH_MODELS  ggml models, separated by ':' (default: the built-in tiny.en and base)
//   $BENCH_THREADS thread counts, separated by ',' (default: 1,2,4)
//   $BENCH_HOUR=0  skips the hours of sound (an hour of speech, a quiet hour; with and without detection)
// Every measurement runs in a process of its own, pinned to the first N of the cores the benchmark
// itself may use (run it under taskset to choose them) for N threads, with a settings folder of its
// own; whisper-cli decodes greedily (-bs 1) like the runner. The runner has whisper decode segment
// timestamps and take the times of single tokens; whisper-cli plain (-nt, as it is mostly run)
// decodes no timestamps at all, so it runs twice: plain, and with timestamps and its full JSON
// output (-ojf, token times), the runner's work token for token. The ratio is taken against the
// second. Each run also says how often whisper fell back to a higher temperature (a window decoded
// again: whisper's timing report, which whisper-cli prints on its standard error unless told -np),
// and for the runner the longest time its progress stood still.
//
// Internal: bench_speech --ours <model> <file> <threads> <vad 0|1> <report file> runs the runner
// once and writes its fallbacks and longest progress stall there; bench_speech --decode <file>
// decodes the file's sound once.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <whisper.h>

#include "media/ffmpeg_media.h"
#include "media/sound_decoder.h"
#include "speech/whisper_bin_gpu_strategy.h"

extern char **environ;

namespace {

const char *const kCli = "/opt/whisper.cpp/bin/whisper-cli";

struct Measured
{
    double seconds = -1;
    long peakMb = -1;
    int status = -1;
    int fallbacks = -1;    // whisper's temperature fallbacks (its timing report)
    double stalled = -1;   // the longest time without a progress report, s (the runner only)
};

// The fallbacks of whisper's timing report ("fallbacks =   3 p /   0 h") in text; -1 when absent.
int fallbacksIn(const QByteArray &text)
{
    const int at = int(text.lastIndexOf("fallbacks ="));
    if (at < 0)
        return -1;
    int p = 0, h = 0;
    if (std::sscanf(text.constData() + at, "fallbacks = %d p / %d h", &p, &h) != 2)
        return -1;
    return p + h;
}

// The cores this process may use, in order.
std::vector<int> allowedCores()
{
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set))
                cores.push_back(i);
    return cores;
}

// Runs argv on the first `cores` of the allowed cores with extra environment; wall time and peak
// resident memory. Standard error goes to errorFile when one is named.
Measured runChild(const QStringList &argv, int cores, const QStringList &env = {}, const QString &errorFile = {})
{
    const QByteArray errorPath = errorFile.toLocal8Bit();
    static const std::vector<int> allowed = allowedCores();
    std::vector<QByteArray> args, envs;
    for (const QString &a : argv)
        args.push_back(a.toLocal8Bit());
    for (char **e = environ; *e; ++e)
        envs.emplace_back(*e);
    for (const QString &e : env)
        envs.push_back(e.toLocal8Bit());
    std::vector<char *> argp, envp;
    for (QByteArray &a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (QByteArray &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Measured m;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < cores && i < int(allowed.size()); ++i)
            CPU_SET(allowed[size_t(i)], &set);
        sched_setaffinity(0, sizeof(set), &set);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        const int errors = errorPath.isEmpty() ? devnull : ::open(errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors >= 0 ? errors : devnull, 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakMb = usage.ru_maxrss / 1024;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

QByteArray g_whisperLog;

int runOurs(const QString &model, const QString &file, int threads, bool vad, const QString &reportPath)
{
    QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
    settings.setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
    settings.setValue(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"), threads);
    settings.sync();
    std::atomic_bool stop{false};
    float progress = 0;
    Whisper_bin_GPU_strategy runner;
    // The whole file as a job gives it: its range ends at the file's duration.
    const qint64 durationMs = probeMedia(file).durationMs;
    runner.init_task(file, 0, durationMs > 0 ? durationMs : -1, &stop, &progress, QStringLiteral("en"));
    runner.useVad = vad;
    if (!runner.is_model_loaded())
        return 2;
    bool failed = false;
    QEventLoop loop;
    // The longest stretch without a progress report, from the start to the end of the run.
    auto last = std::chrono::steady_clock::now();
    double stalled = 0;
    auto progressed = [&] {
        const auto now = std::chrono::steady_clock::now();
        stalled = std::max(stalled, std::chrono::duration<double>(now - last).count());
        last = now;
    };
    QObject::connect(&runner, &Whisper_bin_GPU_strategy::progress_updataSig, &runner, progressed, Qt::DirectConnection);
    QObject::connect(&runner, &Whisper_bin_GPU_strategy::failed, &loop, [&] { failed = true; });
    QObject::connect(&runner, &QThread::finished, &loop, &QEventLoop::quit);
    runner.start();
    loop.exec();
    progressed();
    QFile report(reportPath);
    if (report.open(QIODevice::WriteOnly))
        report.write(QByteArray::number(fallbacksIn(g_whisperLog)) + ' ' + QByteArray::number(stalled, 'f', 1) + '\n');
    return failed ? 3 : 0;
}

// One run of the runner in a child: its measures with its fallbacks and longest stall.
Measured runOursChild(const QString &self, const QString &model, const QString &file, int threads, bool vad,
                      const QStringList &env, const QString &reportPath)
{
    QFile::remove(reportPath);
    Measured m = runChild({self, "--ours", model, file, QString::number(threads), vad ? "1" : "0", reportPath}, threads, env);
    QFile report(reportPath);
    if (report.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = report.readAll().trimmed().split(' ');
        if (parts.size() == 2) {
            m.fallbacks = parts[0].toInt();
            m.stalled = parts[1].toDouble();
        }
    }
    return m;
}

// whisper-cli in a child: its measures with its fallbacks.
Measured runCliChild(const QStringList &argv, int threads, const QStringList &env, const QString &errorPath)
{
    Measured m = runChild(argv, threads, env, errorPath);
    QFile errors(errorPath);
    if (errors.open(QIODevice::ReadOnly))
        m.fallbacks = fallbacksIn(errors.readAll());
    return m;
}

QString builtIn(const char *name)
{
    return QStringLiteral("/opt/lqxocr-models/whisper/") + QLatin1String(name);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--ours")) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // whisper's log is kept for its timing report (the fallbacks).
        whisper_log_set([](ggml_log_level, const char *text, void *) {
            if (text && std::strstr(text, "fallbacks"))
                g_whisperLog += text;
        }, nullptr);
        return runOurs(args[2], args[3], args[4].toInt(), args[5] == QLatin1String("1"), args[6]);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--decode")) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return decodeSoundTrack(args[2], 0, -1).errorText.isEmpty() ? 0 : 3;
    }

    const QString fixtures = !qEnvironmentVariableIsEmpty("LQX_FIXTURES")
        ? qEnvironmentVariable("LQX_FIXTURES")
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../fixtures");
    const QString file = args.size() > 1 ? args[1] : fixtures + QStringLiteral("/real_pauses.wav");
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "%s is missing: run the speech tests once to make the fixtures\n", qPrintable(file));
        return 1;
    }
    const QStringList models = qEnvironmentVariableIsEmpty("BENCH_MODELS")
        ? QStringList{builtIn("ggml-tiny.en.bin"), builtIn("ggml-base.bin")}
        : qEnvironmentVariable("BENCH_MODELS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QList<int> threadCounts;
    for (const QString &t : (qEnvironmentVariableIsEmpty("BENCH_THREADS") ? QStringLiteral("1,2,4")
                                                                          : qEnvironmentVariable("BENCH_THREADS"))
                                .split(QLatin1Char(',')))
        threadCounts << std::max(1, t.toInt());

    QTemporaryDir home;
    const QStringList env{QStringLiteral("XDG_CONFIG_HOME=") + home.path(), QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    const QString self = QCoreApplication::applicationFilePath();
    QString coreList;
    for (const int core : allowedCores())
        coreList += (coreList.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(core);
    std::printf("file: %s; one run each; cores %s; load average at start: ", qPrintable(file), qPrintable(coreList));
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("%s", load.readLine().constData());
    auto cell = [](const Measured &m) {
        QString text = QString::asprintf("%7.2f s %5ld MB %3d fb", m.seconds, m.peakMb, m.fallbacks);
        if (m.stalled >= 0)
            text += QString::asprintf(" %4.1f s still", m.stalled);
        return text + (m.status ? " (failed)" : "");
    };
    std::printf("%-18s %7s | %-38s | %-38s | %-27s | %-27s | %s\n", "model", "threads", "ours", "ours + VAD",
                "whisper-cli -nt", "whisper-cli -ojf", "ours / cli -ojf");
    const QString cliOut = home.filePath(QStringLiteral("cli"));
    const QString report = home.filePath(QStringLiteral("report"));
    const QString cliErrors = home.filePath(QStringLiteral("cli.err"));
    for (const QString &model : models) {
        for (const int threads : threadCounts) {
            const QString n = QString::number(threads);
            const QStringList cliArgs{QString::fromLatin1(kCli), "-m", model, "-f", file, "-l", "en", "-t", n,
                                      "-bs", "1"};
            const Measured ours = runOursChild(self, model, file, threads, false, env, report);
            const Measured vad = runOursChild(self, model, file, threads, true, env, report);
            const Measured cli = runCliChild(cliArgs + QStringList{"-nt"}, threads, env, cliErrors);
            const Measured cliTimed = runCliChild(cliArgs + QStringList{"-ojf", "-of", cliOut}, threads, env, cliErrors);
            std::printf("%-18s %7d | %s | %s | %s | %s | %.2fx\n", qPrintable(QFileInfo(model).fileName()), threads,
                        qPrintable(cell(ours)), qPrintable(cell(vad)), qPrintable(cell(cli)), qPrintable(cell(cliTimed)),
                        ours.seconds / cliTimed.seconds);
        }
    }

    if (qEnvironmentVariable("BENCH_HOUR") != QLatin1String("0")) {
        // An hour of speech as MP3 (44.1 kHz stereo): the clip looped, so that a sentence comes every
        // few seconds; and a quiet hour (silence) in the same form. Each is decoded once for the plan
        // and, being longer than a range that is held, decoded again window by window.
        const QString hour = home.filePath(QStringLiteral("hour.mp3"));
        const QString quiet = home.filePath(QStringLiteral("quiet.mp3"));
        const QStringList encoding{"-t", "3600", "-ar", "44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k"};
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-stream_loop", "-1", "-i", file} + encoding + QStringList{hour});
        ffmpeg.waitForFinished(-1);
        const bool made = ffmpeg.exitCode() == 0;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo"}
                                                   + encoding + QStringList{quiet});
        ffmpeg.waitForFinished(-1);
        if (!made || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make the hours of sound\n");
            return 1;
        }
        const int threads = threadCounts.last();
        const Measured decoded = runChild({self, "--decode", hour}, threads, env);
        std::printf("one hour of sound, decoding alone: %.1f s, peak %ld MB%s\n", decoded.seconds, decoded.peakMb,
                    decoded.status ? " (failed)" : "");
        for (const QString &model : models) {
            // whisper-cli on the hour of speech, with token times like the runner.
            const Measured cli = runCliChild({QString::fromLatin1(kCli), "-m", model, "-f", hour, "-l", "en", "-t",
                                              QString::number(threads), "-bs", "1", "-ojf", "-of", cliOut},
                                             threads, env, cliErrors);
            std::printf("one hour of speech (%s, %d threads, whisper-cli -ojf): %.1f s, peak %ld MB, %d fallbacks%s\n",
                        qPrintable(QFileInfo(model).fileName()), threads, cli.seconds, cli.peakMb, cli.fallbacks,
                        cli.status ? " (failed)" : "");
            for (const auto &[path, what] : {std::pair<QString, const char *>{hour, "speech"}, {quiet, "quiet (silence)"}}) {
                for (const bool vad : {false, true}) {
                    const Measured m = runOursChild(self, model, path, threads, vad, env, report);
                    std::printf("one hour of %s (%s, %d threads, %s): %.1f s, peak %ld MB, %d fallbacks, progress still "
                                "for %.1f s at most%s",
                                what, qPrintable(QFileInfo(model).fileName()), threads, vad ? "detection" : "no detection",
                                m.seconds, m.peakMb, m.fallbacks, m.stalled, m.status ? " (failed)" : "");
                    if (path == hour && !vad)
                        std::printf(" (%.2fx whisper-cli)", m.seconds / cli.seconds);
                    std::printf("\n");
                }
            }
        }
    }
    return 0;
}
