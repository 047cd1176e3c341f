#include "speech/whisper_bin_gpu_strategy.h"
#include "model/global_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

#include <whisper.h>

#include "model/app_paths.h"
#include "model/speech_languages.h"
#include "speech/whisper_model_file.h"
#include "speech/audio_decoding.h"
#include "speech/speech_models.h"

namespace {

const char *const kChinesePrompt = "这是简体中文内容";
constexpr int kPromptLimit = 1024;
constexpr qint64 kMargin = 320;
constexpr qint64 kMinBuffer = 16011;
// Peak level under which decoded audio counts as silence (about -80 dBFS).
constexpr float kSilencePeak = 1e-4f;

// The voice-activity detector: the shared one (made on first use), or one of the caller's own where
// the process shares none; null when the model cannot be loaded.
std::shared_ptr<SileroVad> sharedVad()
{
    auto load = []() -> std::shared_ptr<SileroVad> {
        auto vad = std::make_shared<SileroVad>(Whisper_bin_GPU_strategy::vadModelPath().toStdWString(), 16000, 32,
                                               0.5f, 1500, 400, 250, std::numeric_limits<float>::infinity());
        return vad->isLoaded() ? vad : nullptr;
    };
    if (SharedSpeechModels *holder = sharedSpeechModels())
        return holder->obtainVoiceActivityModel(load);
    return load();
}

QSettings appSettings()
{
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

} // namespace

Whisper_bin_GPU_strategy::Whisper_bin_GPU_strategy(QObject *)
    : QThread(nullptr)
{
    registerSubtitleMetaTypes();
    process = new QProcess(this);
    const QString appDir = QCoreApplication::applicationDirPath();
    gpuExePath = appDir + QStringLiteral("/whisperbin/whisper_main.exe");
    cpuExePath = appDir + QStringLiteral("/whisperbin/CPU/whisper_main.exe");
    connect(process, &QProcess::readyReadStandardError, this, &Whisper_bin_GPU_strategy::onReadyReadStandardError);
    connect(process, &QProcess::readyReadStandardOutput, this, &Whisper_bin_GPU_strategy::onReadyReadStandardError);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &Whisper_bin_GPU_strategy::onProcessFinished);
    vad = sharedVad();
}

Whisper_bin_GPU_strategy::~Whisper_bin_GPU_strategy()
{
    m_abort = true;
    if (process->state() != QProcess::NotRunning) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
    }
    wait();
    context.reset();
}

QString Whisper_bin_GPU_strategy::vadModelPath()
{
    return AppPaths::resourcePath(QStringLiteral("models/silerovad/silero_vad.onnx"));
}

void Whisper_bin_GPU_strategy::init_task(QString mediaPath_, qint64 startMs_, qint64 endMs_, std::atomic_bool *stopFlag_,
                                         float *progress_, QString language_)
{
    mediaPath = mediaPath_;
    startMs = startMs_;
    endMs = endMs_;
    stopFlag = stopFlag_;
    progress = progress_;
    language = language_;
    m_abort = false;
    modelPath = WhisperModelFile::modelInUse(appSettings());
    modelError.clear();
    languageNote.clear();

    const QString path = modelPath;
    auto load = [path]() -> std::shared_ptr<whisper_context> {
        whisper_context *ctx = path.isEmpty()
            ? nullptr
            : whisper_init_from_file_with_params(path.toUtf8().constData(), whisper_context_default_params());
        return ctx ? std::shared_ptr<whisper_context>(ctx, whisper_free) : nullptr;
    };
    SharedSpeechModels *holder = sharedSpeechModels();
    context = holder ? holder->obtainWhisperContext(load) : load();
    if (context) {
        modelLoaded = true;
        // An English-only model reads English whatever is asked; the run says so when another
        // language was asked for.
        if (!whisper_is_multilingual(context.get())) {
            if (!language.isEmpty() && language != QLatin1String("auto") && language != QLatin1String("en"))
                languageNote = WhisperModelFile::englishOnlyNote(modelPath, language);
            language = QStringLiteral("en");
        }
        return;
    }
    std::fputs("error: failed to initialize whisper context\n", stderr);
    modelLoaded = false;
    context.reset();
    modelError = WhisperModelFile::loadFailure(modelPath);
    emit failed(modelError);
}

bool Whisper_bin_GPU_strategy::free_whisper_context()
{
    if (SharedSpeechModels *holder = sharedSpeechModels())
        holder->releaseWhisperContext();
    return true;
}

bool Whisper_bin_GPU_strategy::isWhisperContextLoaded()
{
    SharedSpeechModels *holder = sharedSpeechModels();
    return holder && holder->whisperContextLoaded();
}

void Whisper_bin_GPU_strategy::run()
{
    run_slots();
}

bool Whisper_bin_GPU_strategy::stopRequested() const
{
    return m_abort.load(std::memory_order_relaxed) || (stopFlag && stopFlag->load(std::memory_order_relaxed));
}

std::vector<Whisper_bin_GPU_strategy::Piece> Whisper_bin_GPU_strategy::planPieces(
    const std::vector<SpeechSegment> &segments, qint64 sampleCount)
{
    std::vector<Piece> pieces;
    pieces.reserve(segments.size());
    for (const SpeechSegment &segment : segments) {
        const qint64 s = segment.start;
        const qint64 e = segment.end;
        Piece piece;
        piece.offsetMs = qint64(double(s) * 0.0625);
        if (s >= kMargin + 1) {
            piece.audioStart = s - kMargin;
            piece.audioEnd = e + kMargin;
        } else {
            piece.audioStart = s;
            piece.audioEnd = e;
        }
        piece.audioStart = std::clamp<qint64>(piece.audioStart, 0, sampleCount);
        piece.audioEnd = std::clamp<qint64>(piece.audioEnd, piece.audioStart, sampleCount);
        piece.bufferLength = std::max(piece.audioEnd - piece.audioStart, kMinBuffer);
        pieces.push_back(piece);
    }
    return pieces;
}

QByteArray Whisper_bin_GPU_strategy::promptForWhisper(const QString &prompt)
{
    return (prompt.size() > kPromptLimit ? prompt.right(kPromptLimit) : prompt).toUtf8();
}

QStringList Whisper_bin_GPU_strategy::whisperLanguageCodes()
{
    QStringList codes;
    for (const std::string &code : speechLanguageCodesById())
        codes << QString::fromStdString(code);
    return codes;
}

QString Whisper_bin_GPU_strategy::codeForLanguageId(int id)
{
    const std::string code = speechLanguageCodeForId(id);
    return code.empty() ? QStringLiteral("en") : QString::fromStdString(code);
}

void Whisper_bin_GPU_strategy::whisperProgressCallback(whisper_context *, whisper_state *, int percent, void *userData)
{
    if (!userData)
        return;
    auto *self = static_cast<Whisper_bin_GPU_strategy *>(userData);
    // whisper's own figure can pass 100 when its last window runs past the end of the audio
    const int bounded = std::clamp(percent, 0, 100);
    const double value = (double(self->pieceIndex) + double(bounded) / 100.0) / double(std::max(1, self->pieceCount));
    emit self->progress_updataSig(float(value));
}

bool Whisper_bin_GPU_strategy::whisperAbortCallback(void *userData)
{
    return userData && static_cast<Whisper_bin_GPU_strategy *>(userData)->stopRequested();
}

void Whisper_bin_GPU_strategy::run_slots()
{
    QList<My_sub_ok> result;
    const std::shared_ptr<whisper_context> ctx = context;
    auto endRun = [&] {
        tempDir.reset(); // removes test.wav with its folder
        emit finished(result);
        emit updateUI();
        if (ctx)
            whisper_print_timings(ctx.get());
        // The shared models are held only while a run uses them: a release frees them once the
        // runs that use them have ended.
        context.reset();
        vad.reset();
    };

    tempDir = std::make_unique<QTemporaryDir>();
    const QString wavPath = tempDir->path() + QStringLiteral("/test.wav");
    outputBase = tempDir->path() + QStringLiteral("/test");
    qDebug() << "临时文件夹" << tempDir->path();

    if (!ctx) {
        emit failed(tr("音频识别核心文件丢失 error: failed to initialize whisper context"));
        endRun();
        return;
    }

    const AudioDecodeResult decoded = decodeAudioTrackChecked(mediaPath, startMs, endMs, tempDir->isValid() ? wavPath : QString());
    const std::vector<float> &samples = decoded.samples;
    // Part of the sound is no result: a decoder that failed or stalled after some audio, or sound
    // that ends well before the range, fails the run like no sound at all.
    if (samples.empty() || !decoded.errorText.isEmpty()) {
        if (!stopRequested()) {
            const QString reason = !decoded.errorText.isEmpty()
                ? tr("音频解码失败: %1").arg(decoded.errorText)
                : (decoded.hadAudio ? tr("所选时间范围内没有声音") : tr("文件中没有可识别的声音"));
            qWarning().noquote() << reason << mediaPath;
            emit failed(reason);
        }
        endRun();
        return;
    }
    if (stopRequested()) {
        endRun();
        return;
    }

    std::vector<SpeechSegment> segments;
    bool cut = false;
    if (useVad) {
        if (!vad)
            vad = sharedVad();
        if (vad && vad->detect(samples)) {
            segments = vad->segments();
            cut = true;
        } else {
            qWarning().noquote() << "语音活动检测不可用, 整段识别:"
                                 << (vad ? vad->statusText() : QStringLiteral("no model at ") + vadModelPath());
        }
    }
    if (!cut) {
        float peak = 0.0f;
        for (float v : samples)
            peak = std::max(peak, std::fabs(v));
        if (peak >= kSilencePeak)
            segments.push_back(SpeechSegment(0, int(samples.size())));
        else
            qDebug() << "没有声音, 不识别";
    }
    pieceCount = int(segments.size());
    qDebug() << "被切开成" << pieceCount;

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);

    const QStringList codes = whisperLanguageCodes();
    QString languageCopy = codes.contains(language) ? language : QStringLiteral("auto");
    qDebug() << "语言" << languageCopy;

    QString prompt;
    if (languageCopy == QLatin1String("zh"))
        prompt += QString::fromUtf8(kChinesePrompt);

    whisper_reset_timings(ctx.get());
    bool languageFixed = false;
    const std::vector<Piece> pieces = planPieces(segments, qint64(samples.size()));
    std::vector<float> buffer;
    for (int i = 0; i < pieceCount; ++i) {
        pieceIndex = i;
        std::printf("%s\n", segments[size_t(i)].toText().c_str());
        std::fflush(stdout);
        const Piece &piece = pieces[size_t(i)];
        const qint64 count = piece.audioEnd - piece.audioStart;
        qDebug() << "数据" << segments[size_t(i)].start;
        qDebug() << "数据" << piece.audioStart;
        qDebug() << "准备数据" << count << piece.audioStart << piece.audioEnd;
        buffer.assign(samples.begin() + piece.audioStart, samples.begin() + piece.audioEnd);
        if (count > kMinBuffer - 1)
            qDebug() << "复制原始数据" << count;
        buffer.resize(size_t(piece.bufferLength), 0.0f);
        qDebug() << "准备数据完成";

        const QByteArray languageBytes = languageCopy.toUtf8();
        const QByteArray promptBytes = promptForWhisper(prompt);
        qDebug() << "提示" << QString::fromUtf8(promptBytes);
        params.strategy = WHISPER_SAMPLING_GREEDY;
        params.n_threads = std::max(1, std::min(6, QThread::idealThreadCount()));
        params.offset_ms = 0;
        params.translate = false;
        params.no_context = true;
        params.single_segment = false;
        params.print_special = false;
        params.print_progress = true;
        params.print_realtime = true;
        params.print_timestamps = true;
        params.language = languageBytes.constData();
        params.initial_prompt = promptBytes.constData();
        params.progress_callback = &Whisper_bin_GPU_strategy::whisperProgressCallback;
        params.progress_callback_user_data = this;
        params.abort_callback = &Whisper_bin_GPU_strategy::whisperAbortCallback;
        params.abort_callback_user_data = this;

        whisper_full(ctx.get(), params, buffer.data(), int(buffer.size()));

        const int segmentCount = whisper_full_n_segments(ctx.get());
        for (int k = 0; k < segmentCount; ++k) {
            const qint64 t0 = whisper_full_get_segment_t0(ctx.get(), k);
            const qint64 t1 = whisper_full_get_segment_t1(ctx.get(), k);
            const char *raw = whisper_full_get_segment_text(ctx.get(), k);
            const QString text = raw ? QString::fromUtf8(raw) : QString();
            prompt += text;
            // Whisper may time text in the zero padding or past the audio it was given; no block
            // reaches beyond the piece.
            const qint64 pieceEndMs = piece.offsetMs + count / 16;
            My_sub_ok block;
            block.outtime = std::min(t1 * 10 + piece.offsetMs, pieceEndMs);
            block.intime = std::min(t0 * 10 + piece.offsetMs, block.outtime);
            block.text = text.trimmed();
            result.append(block);
        }

        if (language == QLatin1String("auto") && result.size() >= 3 && !languageFixed) {
            languageFixed = true;
            const int id = whisper_full_lang_id(ctx.get());
            languageCopy = codeForLanguageId(id);
            if (id == 1)
                prompt += QString::fromUtf8(kChinesePrompt);
            qDebug() << "语言id:" << id << languageCopy;
        }

        if (stopRequested())
            break;
    }

    endRun();
}
