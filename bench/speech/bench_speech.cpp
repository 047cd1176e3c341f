// Speech benchmark: voice-activity detection cost per second of audio, the runner's overhead over a
// bare whisper_full on the same audio (same model, same threads), and the runner with and without
// voice-activity detection on audio that is half silence.
//
// Usage: bench_speech [fixtures folder]   (default: $LQX_FIXTURES, else <bin>/../fixtures; run the
// speech tests once to make the fixtures). $LQX_WHISPER_MODEL names a real ggml model; without it a
// tiny random-weight model is generated.

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <whisper.h>

#include "model/app_paths.h"
#include "speech/audio_decoding.h"
#include "speech/silero_vad.h"
#include "speech/wav_audio_file.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "speech_fixtures.h"
#include "tiny_whisper_model.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the runner once over the file; wall time in ms.
double timeRunner(const QString &file, bool useVad, int *blocks = nullptr)
{
    std::atomic_bool stop{false};
    float progress = 0;
    // A freshly loaded context for every measurement: whisper's sampling state carries over from one
    // call to the next, and a random-weight model then decodes differently each time.
    Whisper_bin_GPU_strategy::free_whisper_context();
    Whisper_bin_GPU_strategy runner;
    runner.init_task(file, 0, -1, &stop, &progress, QStringLiteral("en"));
    runner.useVad = useVad;
    QEventLoop loop;
    QObject::connect(&runner, &Whisper_bin_GPU_strategy::finished, &loop,
                     [&](QList<My_sub_ok> list) { if (blocks) *blocks = int(list.size()); });
    QObject::connect(&runner, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    runner.start();
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::printf("runner: %.1f ms, %d blocks\n", ms, blocks ? *blocks : -1);
    return ms;
}

// A bare whisper_full over the samples with the runner's parameters, on a freshly loaded context.
double timeBare(const QString &model, const std::vector<float> &samples)
{
    whisper_context *ctx = whisper_init_from_file_with_params(model.toUtf8().constData(), whisper_context_default_params());
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = std::max(1, std::min(6, QThread::idealThreadCount()));
    p.no_context = true;
    p.print_progress = true;
    p.print_realtime = true;
    p.print_timestamps = true;
    p.language = "en";
    p.initial_prompt = "";
    // The runner's callbacks too: with an abort callback whisper runs several times faster here.
    p.abort_callback = [](void *) { return false; };
    p.progress_callback = [](whisper_context *, whisper_state *, int, void *) {};
    QElapsedTimer clock;
    clock.start();
    whisper_full(ctx, p, samples.data(), int(samples.size()));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::printf("bare: %.1f ms, %d segments\n", ms, whisper_full_n_segments(ctx));
    whisper_free(ctx);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int reps = qEnvironmentVariableIntValue("BENCH_REPS") > 0 ? qEnvironmentVariableIntValue("BENCH_REPS") : 3;
    const QString fixtures = argc > 1 ? QString::fromLocal8Bit(argv[1])
                             : !qEnvironmentVariableIsEmpty("LQX_FIXTURES")
                                 ? qEnvironmentVariable("LQX_FIXTURES")
                                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../fixtures");
    qputenv("LQX_FIXTURES", fixtures.toUtf8());
    QTemporaryDir dir;
    QString model = qEnvironmentVariable("LQX_WHISPER_MODEL");
    if (model.isEmpty()) {
        model = dir.filePath(QStringLiteral("tiny.bin"));
        TinyWhisperModel::write(model.toStdString());
    }
    QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"))
        .setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    whisper_log_set([](ggml_log_level, const char *, void *) {}, nullptr);

    // Audio that is half silence: runs of speech (the fixture's sentences, 0.3 s apart) each
    // followed by as much silence, twice. $BENCH_RUN_SECONDS sets the run length (default 12 s).
    const int runSeconds = qEnvironmentVariableIntValue("BENCH_RUN_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_RUN_SECONDS") : 12;
    const std::vector<float> two = decodeAudioTrack(SpeechFixtures::path(QStringLiteral("speech_two.wav")), 0, -1, QString());
    const auto spans = SpeechFixtures::spans();
    if (two.empty() || spans.size() != 2) {
        std::fprintf(stderr, "fixtures missing in %s\n", qPrintable(fixtures));
        return 1;
    }
    std::vector<float> halfSilent;
    for (int run = 0; run < 2; ++run) {
        const size_t runStart = halfSilent.size();
        while (halfSilent.size() - runStart < size_t(runSeconds) * 16000) {
            for (const auto &span : spans) {
                halfSilent.insert(halfSilent.end(), two.begin() + span.first * 16, two.begin() + span.second * 16);
                halfSilent.insert(halfSilent.end(), 16000 * 3 / 10, 0.0f);
            }
        }
        halfSilent.resize(runStart + size_t(runSeconds) * 16000);
        halfSilent.insert(halfSilent.end(), size_t(runSeconds) * 16000, 0.0f);
    }
    const QString halfPath = dir.filePath(QStringLiteral("half_silent.wav"));
    writeSpeechWav(halfSilent, halfPath);
    const double seconds = double(halfSilent.size()) / 16000.0;

    // 1. Voice-activity detection.
    SileroVad vad(Whisper_bin_GPU_strategy::vadModelPath().toStdWString(), 16000, 32, 0.5f, 1500, 400, 250,
                  std::numeric_limits<float>::infinity());
    std::vector<double> vadMs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        vad.detect(halfSilent);
        vadMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("model: %s\n", qPrintable(model == dir.filePath("tiny.bin") ? QStringLiteral("tiny random-weight") : model));
    std::printf("VAD: %.2f ms per second of audio (%.0f s, %zu spans, median of 5 runs)\n", median(vadMs) / seconds, seconds,
                vad.segments().size());

    // 2. Runner overhead against a bare whisper_full over the same audio (no VAD: one piece).
    // The runner reads the file back, so the bare call gets the same (16-bit) samples.
    const std::vector<float> fromFile = decodeAudioTrack(halfPath, 0, -1, QString());
    std::vector<double> decodeMs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        decodeAudioTrackChecked(halfPath, 0, -1, dir.filePath(QStringLiteral("test.wav")));
        decodeMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("decoding and writing the WAV: %.1f ms for %.0f s of audio (median of 5 runs)\n", median(decodeMs),
                seconds);
    std::vector<double> bare, runner;
    for (int i = 0; i < reps; ++i) {
        // On a thread of its own, like the runner's.
        double ms = 0;
        QThread *thread = QThread::create([&] { ms = timeBare(model, fromFile); });
        thread->start();
        thread->wait();
        delete thread;
        bare.push_back(ms);
        int n = 0;
        runner.push_back(timeRunner(halfPath, false, &n));
    }
    const double b = median(bare), r = median(runner);
    std::printf("runner without VAD: %.1f ms, bare whisper_full: %.1f ms, overhead %.1f ms (%.1f %%)\n", r, b, r - b,
                100.0 * (r - b) / b);

    // 3. With and without VAD on the half-silent audio.
    std::vector<double> withVad;
    int blocks = 0;
    for (int i = 0; i < reps; ++i)
        withVad.push_back(timeRunner(halfPath, true, &blocks));
    const double v = median(withVad);
    std::printf("runner with VAD: %.1f ms, without: %.1f ms (%.2fx faster)\n", v, r, r / v);
    return 0;
}
