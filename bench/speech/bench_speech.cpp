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
// second.
//
// Internal: bench_speech --ours <model> <file> <threads> <vad 0|1> runs the runner once;
// bench_speech --decode <file> decodes the file's sound once.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <whisper.h>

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
};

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
// resident memory.
Measured runChild(const QStringList &argv, int cores, const QStringList &env = {})
{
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
        dup2(devnull, 2);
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

int runOurs(const QString &model, const QString &file, int threads, bool vad)
{
    QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
    settings.setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
    settings.setValue(QStringLiteral("PPOCRSetting/PPselection_MaxThreadCount"), threads);
    settings.sync();
    std::atomic_bool stop{false};
    float progress = 0;
    Whisper_bin_GPU_strategy runner;
    runner.init_task(file, 0, -1, &stop, &progress, QStringLiteral("en"));
    runner.useVad = vad;
    if (!runner.is_model_loaded())
        return 2;
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&runner, &Whisper_bin_GPU_strategy::failed, &loop, [&] { failed = true; });
    QObject::connect(&runner, &QThread::finished, &loop, &QEventLoop::quit);
    runner.start();
    loop.exec();
    return failed ? 3 : 0;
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
    if (args.size() == 6 && args[1] == QLatin1String("--ours")) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        whisper_log_set([](ggml_log_level, const char *, void *) {}, nullptr);
        return runOurs(args[2], args[3], args[4].toInt(), args[5] == QLatin1String("1"));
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
        return QString::asprintf("%7.2f s %5ld MB%s", m.seconds, m.peakMb, m.status ? " (failed)" : "");
    };
    std::printf("%-18s %7s | %-19s | %-19s | %-19s | %-19s | %s\n", "model", "threads", "ours", "ours + VAD",
                "whisper-cli -nt", "whisper-cli -ojf", "ours / cli -ojf");
    const QString cliOut = home.filePath(QStringLiteral("cli"));
    for (const QString &model : models) {
        for (const int threads : threadCounts) {
            const QString n = QString::number(threads);
            const QStringList cliArgs{QString::fromLatin1(kCli), "-m", model, "-f", file, "-l", "en", "-t", n,
                                      "-bs", "1", "-np"};
            const Measured ours = runChild({self, "--ours", model, file, n, "0"}, threads, env);
            const Measured vad = runChild({self, "--ours", model, file, n, "1"}, threads, env);
            const Measured cli = runChild(cliArgs + QStringList{"-nt"}, threads, env);
            const Measured cliTimed = runChild(cliArgs + QStringList{"-ojf", "-of", cliOut}, threads, env);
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
            for (const auto &[path, what] : {std::pair<QString, const char *>{hour, "speech"}, {quiet, "quiet (silence)"}}) {
                for (const bool vad : {false, true}) {
                    const Measured m = runChild({self, "--ours", model, path, QString::number(threads), vad ? "1" : "0"},
                                                threads, env);
                    std::printf("one hour of %s (%s, %d threads, %s): %.1f s, peak %ld MB%s\n", what,
                                qPrintable(QFileInfo(model).fileName()), threads, vad ? "detection" : "no detection",
                                m.seconds, m.peakMb, m.status ? " (failed)" : "");
                }
            }
        }
    }
    return 0;
}
