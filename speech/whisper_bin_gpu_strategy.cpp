#include "speech/whisper_bin_gpu_strategy.h"
#include "model/global_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <whisper.h>

#include "model/app_paths.h"
#include "model/speech_languages.h"
#include "speech/whisper_model_file.h"
#include "speech/audio_decoding.h"
#include "speech/speech_models.h"
#include "speech/speech_timing.h"

namespace {

const char *const kChinesePrompt = "这是简体中文内容";
constexpr int kPromptLimit = 1024;
// whisper always gets more than one second of audio: shorter windows are padded with silence.
constexpr qint64 kMinBuffer = 16011;
// Fewer words than this per second of speech in a window: whisper lost its way in it (speech runs at
// about three words a second).
constexpr double kSparseTokensPerSecond = 0.5;
// A window's sound decoded again may come out this many samples short at the end of the file (the
// resampler's last samples); more is a file that has changed since the first reading.
constexpr qint64 kReadAgainTolerance = 320;
// recognise()'s status for a window whose sound could not be decoded again (whisper's own are >= -10).
constexpr int kSoundUnread = -1000;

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

// The context a model file loads into; with word times, the alignment heads whisper.cpp knows for the
// model's size (from the file's header: its audio layers, vocabulary, mel bands and text layers), else
// every head of its upper half of text layers. Timing by attention is not done with flash attention.
whisper_context_params contextParams(const QString &path, bool wordTimes)
{
    whisper_context_params params = whisper_context_default_params();
    if (!wordTimes)
        return params;
    params.flash_attn = false;
    params.dtw_token_timestamps = true;
    params.dtw_aheads_preset = WHISPER_AHEADS_N_TOP_MOST;
    QFile file(path);
    qint32 h[12] = {};
    if (!file.open(QIODevice::ReadOnly) || file.read(reinterpret_cast<char *>(h), sizeof h) != qint64(sizeof h))
        return params;
    const qint32 vocabulary = h[1], audioLayers = h[5], textLayers = h[9], melBands = h[10];
    params.dtw_n_top = std::max(1, textLayers / 2);
    const bool english = vocabulary < 51865;
    switch (audioLayers) {
    case 4: params.dtw_aheads_preset = english ? WHISPER_AHEADS_TINY_EN : WHISPER_AHEADS_TINY; break;
    case 6: params.dtw_aheads_preset = english ? WHISPER_AHEADS_BASE_EN : WHISPER_AHEADS_BASE; break;
    case 12: params.dtw_aheads_preset = english ? WHISPER_AHEADS_SMALL_EN : WHISPER_AHEADS_SMALL; break;
    case 24: params.dtw_aheads_preset = english ? WHISPER_AHEADS_MEDIUM_EN : WHISPER_AHEADS_MEDIUM; break;
    case 32:
        params.dtw_aheads_preset = textLayers == 4 ? WHISPER_AHEADS_LARGE_V3_TURBO
            : melBands == 128                      ? WHISPER_AHEADS_LARGE_V3
                                                   : WHISPER_AHEADS_LARGE_V2;
        break;
    default: break;
    }
    return params;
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
    // The voice-activity detector is loaded by the first run that asks for detection.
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
    prepare_task(mediaPath_, startMs_, endMs_, stopFlag_, progress_, language_);
    loadModel();
}

void Whisper_bin_GPU_strategy::prepare_task(QString mediaPath_, qint64 startMs_, qint64 endMs_,
                                            std::atomic_bool *stopFlag_, float *progress_, QString language_)
{
    mediaPath = mediaPath_;
    startMs = startMs_;
    endMs = endMs_;
    stopFlag = stopFlag_;
    progress = progress_;
    language = language_.trimmed().toLower();
    if (language.isEmpty())
        language = QStringLiteral("auto");
    m_abort = false;
    modelPath = WhisperModelFile::modelInUse(appSettings());
    modelError.clear();
    languageNote.clear();
    languageError.clear();
    const QStringList codes = whisperLanguageCodes();
    if (!codes.contains(language))
        languageError = tr("语音识别不认识语言代码“%1”。可用的代码: %2").arg(language_, codes.join(QStringLiteral(", ")));
    modelLoaded = false;
    context.reset();
}

bool Whisper_bin_GPU_strategy::loadModel()
{
    modelError.clear();
    const QString path = modelPath;
    const bool wordTimes = useVad;
    auto load = [path, wordTimes]() -> std::shared_ptr<whisper_context> {
        whisper_context *ctx = path.isEmpty()
            ? nullptr
            : whisper_init_from_file_with_params(path.toUtf8().constData(), contextParams(path, wordTimes));
        return ctx ? std::shared_ptr<whisper_context>(ctx, whisper_free) : nullptr;
    };
    SharedSpeechModels *holder = sharedSpeechModels();
    // The context with word times is another one of the same file.
    std::string key = QFileInfo(path).absoluteFilePath().toStdString();
    if (wordTimes)
        key += "\n(word times)";
    context = holder ? holder->obtainWhisperContext(key, load) : load();
    if (context) {
        modelLoaded = true;
        wordTimesLoaded = wordTimes;
        // An English-only model reads English whatever is asked; the run says so when another
        // language was asked for.
        if (languageError.isEmpty() && !whisper_is_multilingual(context.get())) {
            if (!language.isEmpty() && language != QLatin1String("auto") && language != QLatin1String("en"))
                languageNote = WhisperModelFile::englishOnlyNote(modelPath, language);
            language = QStringLiteral("en");
        }
        return true;
    }
    std::fputs("error: failed to initialize whisper context\n", stderr);
    modelLoaded = false;
    context.reset();
    modelError = WhisperModelFile::loadFailure(modelPath);
    emit failed(modelError);
    return false;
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
    // A run prepared without its model loads it here, on its own thread (as does a run with
    // detection prepared with the model as a run without loads it, and the other way round).
    if ((!modelLoaded && modelError.isEmpty()) || (modelLoaded && wordTimesLoaded != useVad))
        loadModel();
    run_slots();
}

bool Whisper_bin_GPU_strategy::stopRequested() const
{
    return m_abort.load(std::memory_order_relaxed) || (stopFlag && stopFlag->load(std::memory_order_relaxed));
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

void Whisper_bin_GPU_strategy::reportProgress(double value)
{
    value = std::min(value, 1.0);
    if (value <= m_progressShown)
        return;
    m_progressShown = value;
    emit progress_updataSig(float(value));
}

void Whisper_bin_GPU_strategy::whisperProgressCallback(whisper_context *, whisper_state *, int percent, void *userData)
{
    if (!userData)
        return;
    auto *self = static_cast<Whisper_bin_GPU_strategy *>(userData);
    const size_t i = size_t(self->pieceIndex);
    if (i >= self->m_windowBefore.size() || self->m_windowTotal <= 0)
        return;
    // whisper's own figure can pass 100 when its last window runs past the end of the audio
    const double within = double(std::clamp(percent, 0, 100)) / 100.0;
    const qint64 length = (i + 1 < self->m_windowBefore.size() ? self->m_windowBefore[i + 1] : self->m_windowTotal)
        - self->m_windowBefore[i];
    const double read = (double(self->m_windowBefore[i]) + within * double(length)) / double(self->m_windowTotal);
    self->reportProgress(kDecodingShare + (1.0 - kDecodingShare) * read);
}

bool Whisper_bin_GPU_strategy::whisperAbortCallback(void *userData)
{
    return userData && static_cast<Whisper_bin_GPU_strategy *>(userData)->stopRequested();
}

void Whisper_bin_GPU_strategy::run_slots()
{
#if defined(__GLIBC__)
    // A run allocates and frees buffers of some MB for every window (whisper's copy of the sound, its
    // spectrum, the sound's energy; the window's samples). glibc would move such blocks from mapped
    // memory into its heaps after the first one is freed and keep them there, scattered, for the rest
    // of the process: over a long range that grows by some 70 MB. Blocks of 4 MB and more stay mapped
    // and go back to the system when freed.
    static const bool mappedLargeBlocks = mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1;
    Q_UNUSED(mappedLargeBlocks);
#endif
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
    pieceCount = 0;
    pieceIndex = 0;
    m_progressShown = 0;
    m_windowBefore.clear();
    m_windowTotal = 0;

    if (!ctx) {
        // A model that did not load has said why already.
        if (modelError.isEmpty())
            emit failed(tr("音频识别核心文件丢失 error: failed to initialize whisper context"));
        endRun();
        return;
    }
    if (!languageError.isEmpty()) {
        qWarning().noquote() << languageError;
        emit failed(languageError);
        endRun();
        return;
    }

    // The range's sound is decoded once, a stretch at a time, and what the plan needs is taken on the
    // way: the voice-activity detector runs over it, the levels of its frames are kept. The samples
    // themselves are kept only for a range of up to heldRangeSamples; a longer one has each window's
    // sound decoded again when whisper reads it, so that a long range never sits in memory whole. The
    // in-process run writes no WAV file.
    std::atomic_bool noStop{false};
    const std::atomic_bool *decodeStop = stopFlag ? stopFlag : &noStop;
    if (useVad && !vad)
        vad = sharedVad();
    bool detecting = useVad && vad && vad->begin();
    SpeechTiming::SoundLevels levels;
    std::vector<int16_t> held;
    bool holding = true;
    held.reserve(size_t(std::max<qint64>(0, heldRangeSamples)));
    const qint64 rangeStart = std::max<qint64>(0, startMs) * SpeechTiming::kSampleRate / 1000;
    const qint64 rangeEnd = endMs < 0 ? -1 : endMs * SpeechTiming::kSampleRate / 1000;
    // The decoding pass reports its share as it goes where the range's length is known.
    qint64 decodedSamples = 0;
    auto take = [&](const int16_t *data, qint64 count) {
        decodedSamples += count;
        // (a report every 1/200 of the pass at most)
        const double share = rangeEnd > rangeStart ? kDecodingShare * double(decodedSamples) / double(rangeEnd - rangeStart) : 0;
        if (share >= m_progressShown + kDecodingShare / 200)
            reportProgress(share);
        levels.add(data, count);
        if (detecting)
            detecting = vad->feed(data, count);
        if (holding && qint64(held.size()) + count <= heldRangeSamples) {
            held.insert(held.end(), data, data + count);
        } else if (holding) {
            holding = false;
            std::vector<int16_t>().swap(held);
        }
    };
    const AudioDecodeResult decoded = decodeSoundSamples(mediaPath, rangeStart, rangeEnd, kAudioStallTimeoutMs,
                                                         decodeStop, take);
    const qint64 sampleCount = decoded.sampleCount;
    if (stopRequested()) {
        endRun();
        return;
    }
    // Part of the sound is no result: a decoder that failed or stalled after some audio, a damaged
    // stretch, or sound that ends well before the range, fails the run like no sound at all.
    if (sampleCount == 0 || !decoded.errorText.isEmpty()) {
        const QString reason = !decoded.errorText.isEmpty()
            ? tr("音频解码失败: %1").arg(decoded.errorText)
            : (decoded.hadAudio ? tr("所选时间范围内没有声音") : tr("文件中没有可识别的声音"));
        qWarning().noquote() << reason << mediaPath;
        emit failed(reason);
        endRun();
        return;
    }
    if (!decoded.note.isEmpty())
        emit note(tr("声音不完整: %1").arg(decoded.note));

    // Where the speech lies: the loud parts of the voice-activity detector's spans, or without it
    // the stretches that stand out from the quiet parts. Whisper gets windows of neighbouring spans (one encoder
    // pass each) or, without detection, the whole range (a long one in windows of some minutes cut in
    // its pauses); every block is bound to its span.
    std::vector<SpeechSegment> spans;
    bool detected = false;
    if (useVad) {
        if (detecting && vad->end()) {
            spans = SpeechTiming::loudPartsOf(vad->segments(), SpeechTiming::loudStretches(levels));
            detected = true;
        } else {
            const QString why = vad ? vad->statusText() : tr("没有找到模型文件 %1").arg(vadModelPath());
            qWarning().noquote() << "语音活动检测不可用, 整段识别:" << why;
            emit note(tr("语音活动检测不可用（%1），已不经检测识别整段声音").arg(why));
        }
    }
    if (!detected)
        spans = SpeechTiming::loudStretches(levels);
    if (spans.empty()) {
        qDebug() << "没有声音, 不识别";
        emit note(tr("声音里没有找到语音，没有生成字幕"));
        endRun();
        return;
    }
    std::vector<SpeechTiming::Window> windows;
    if (detected) {
        windows = SpeechTiming::planWindows(spans, sampleCount);
    } else {
        SpeechTiming::RangePlan plan = SpeechTiming::planRangeWindows(spans, levels, longWindowSamples);
        spans = std::move(plan.spans);
        windows = std::move(plan.windows);
    }
    pieceCount = int(windows.size());
    qDebug() << "被切开成" << pieceCount;
    for (const SpeechTiming::Window &w : windows) {
        m_windowBefore.push_back(m_windowTotal);
        m_windowTotal += std::max<qint64>(1, w.audioEnd - w.audioStart);
    }
    reportProgress(kDecodingShare);

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    const int threads = SpeechTiming::threadCount();
    qDebug() << "线程" << threads;

    QString languageCopy = language;
    qDebug() << "语言" << languageCopy;

    // Without detection whisper reads the windows as whisper.cpp's own program reads a file in its
    // steps of 30 s: each one with what it decoded before as its context, tokens and timestamps as
    // whisper made them (its last n_text_ctx / 2). Earlier text alone as a prompt, without its
    // timestamps, has whisper leave its own out, make one segment of a whole window and fall back to
    // higher temperatures again and again. With detection the windows are the stretches of speech
    // with the pauses between them left out, and timestamps carried across those gaps cost words
    // (some 2 to 4 in 200): there the context is the earlier text alone, and the words are timed by
    // the attention of the model's alignment heads instead of whisper's timestamps, which come out one
    // pair per window. Chinese gets a fixed sentence in simplified characters first, so that whisper
    // writes those.
    QString prompt;
    if (languageCopy == QLatin1String("zh"))
        prompt += QString::fromUtf8(kChinesePrompt);

    whisper_reset_timings(ctx.get());
    bool languageFixed = false;
    bool runFailed = false;
    std::vector<float> buffer;
    // The sound of a window decoded again (a window's spans read one by one come from it as well).
    std::vector<int16_t> again;
    qint64 againFrom = 0;
    QString readFailure;
    // The samples [from, to) of the range: held, or decoded again. Null when they cannot be had
    // (readFailure says why) or the run is stopped.
    auto soundOf = [&](qint64 from, qint64 to) -> const int16_t * {
        if (holding)
            return held.data() + from;
        if (from >= againFrom && to <= againFrom + qint64(again.size()))
            return again.data() + (from - againFrom);
        std::vector<int16_t>().swap(again);
        AudioDecodeResult read = decodeSoundSamples(mediaPath, rangeStart + from, rangeStart + to, kAudioStallTimeoutMs,
                                                    decodeStop);
        if (stopRequested())
            return nullptr;
        if (read.errorText.isEmpty() && read.sampleCount < to - from - kReadAgainTolerance)
            read.errorText = QStringLiteral("the sound ends at %1 s although it ran to %2 s when it was first read: "
                                            "the file is incomplete or has changed")
                                 .arg((rangeStart + from + read.sampleCount) / double(SpeechTiming::kSampleRate), 0, 'f', 1)
                                 .arg((rangeStart + to) / double(SpeechTiming::kSampleRate), 0, 'f', 1);
        if (!read.errorText.isEmpty()) {
            readFailure = read.errorText;
            return nullptr;
        }
        // A few samples short at the very end are silence.
        read.samples.resize(size_t(to - from), 0);
        again = std::move(read.samples);
        againFrom = from;
        return again.data();
    };
    const whisper_token firstSpecial = whisper_token_eot(ctx.get());
    const whisper_token firstTimestamp = whisper_token_beg(ctx.get());
    const size_t carriedLimit = size_t(std::max(0, whisper_n_text_ctx(ctx.get()) / 2));
    std::vector<whisper_token> carried;
    std::vector<whisper_token> promptTokens;
    // Reads [from, to) of the samples; appends its words (times in the range) to tokens. Returns
    // whisper's status; kSoundUnread when the sound could not be had.
    auto recognise = [&](qint64 from, qint64 to, std::vector<SpeechTiming::TimedToken> &tokens, int &segmentBase) -> int {
        const qint64 count = to - from;
        const qint64 offsetMs = from * 1000 / SpeechTiming::kSampleRate;
        const int16_t *sound = soundOf(from, to);
        if (!sound)
            return kSoundUnread;
        qDebug() << "准备数据" << count << from << to;
        // The window alone as float, as whisper takes it.
        buffer.assign(size_t(std::max(count, kMinBuffer)), 0.0f);
        std::transform(sound, sound + count, buffer.begin(), soundSampleToFloat);
        // Without detection no window is read again: its sound is not kept while whisper reads it.
        if (!detected)
            std::vector<int16_t>().swap(again);

        const QByteArray languageBytes = languageCopy.toUtf8();
        const QByteArray promptBytes = promptForWhisper(prompt);
        qDebug() << "提示" << QString::fromUtf8(promptBytes);
        promptTokens.assign(carriedLimit + promptBytes.size() + 8, 0);
        const int fixed = promptBytes.isEmpty()
            ? 0
            : std::max(0, whisper_tokenize(ctx.get(), promptBytes.constData(), promptTokens.data(), int(promptTokens.size())));
        promptTokens.resize(size_t(fixed));
        promptTokens.insert(promptTokens.end(), carried.begin(), carried.end());
        params.strategy = WHISPER_SAMPLING_GREEDY;
        params.n_threads = threads;
        params.offset_ms = 0;
        params.translate = false;
        params.no_context = true;
        params.single_segment = false;
        params.token_timestamps = true;
        params.print_special = false;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = true;
        params.language = languageBytes.constData();
        params.initial_prompt = nullptr;
        params.prompt_tokens = promptTokens.empty() ? nullptr : promptTokens.data();
        params.prompt_n_tokens = int(promptTokens.size());
        params.progress_callback = &Whisper_bin_GPU_strategy::whisperProgressCallback;
        params.progress_callback_user_data = this;
        params.abort_callback = &Whisper_bin_GPU_strategy::whisperAbortCallback;
        params.abort_callback_user_data = this;

        const int status = whisper_full(ctx.get(), params, buffer.data(), int(buffer.size()));
        if (status != 0 || stopRequested())
            return status;
        // None of the words lies in the zero padding.
        const qint64 endMs = offsetMs + count * 1000 / SpeechTiming::kSampleRate;
        const int segmentCount = whisper_full_n_segments(ctx.get());
        for (int k = 0; k < segmentCount; ++k) {
            const char *raw = whisper_full_get_segment_text(ctx.get(), k);
            qDebug() << "识别" << offsetMs + whisper_full_get_segment_t0(ctx.get(), k) * 10
                     << offsetMs + whisper_full_get_segment_t1(ctx.get(), k) * 10 << QString::fromUtf8(raw ? raw : "");
            const int tokenCount = whisper_full_n_tokens(ctx.get(), k);
            for (int t = 0; t < tokenCount; ++t) {
                const whisper_token_data data = whisper_full_get_token_data(ctx.get(), k, t);
                if (data.id < firstSpecial || (data.id >= firstTimestamp && !detected))
                    carried.push_back(data.id);
                if (data.id >= firstSpecial)
                    continue;
                SpeechTiming::TimedToken token;
                token.text = whisper_full_get_token_text(ctx.get(), k, t);
                if (detected && wordTimesLoaded && data.t_dtw >= 0) {
                    // the moment the token was heard
                    token.startMs = std::min(offsetMs + data.t_dtw * 10, endMs);
                    token.endMs = token.startMs;
                } else {
                    token.startMs = std::min(offsetMs + data.t0 * 10, endMs);
                    token.endMs = std::clamp(offsetMs + data.t1 * 10, token.startMs, endMs);
                }
                token.segment = segmentBase + k;
                tokens.push_back(std::move(token));
            }
        }
        segmentBase += segmentCount;
        if (carried.size() > carriedLimit)
            carried.erase(carried.begin(), carried.end() - qptrdiff(carriedLimit));
        return status;
    };

    for (int i = 0; i < pieceCount; ++i) {
        pieceIndex = i;
        const SpeechTiming::Window &window = windows[size_t(i)];
        std::printf("%s\n", SpeechSegment(int(window.audioStart), int(window.audioEnd)).toText().c_str());
        std::fflush(stdout);
        std::vector<SpeechTiming::TimedToken> tokens;
        int segmentBase = 0;
        const std::vector<whisper_token> carriedBefore = carried;
        int status = recognise(window.audioStart, window.audioEnd, tokens, segmentBase);
        // Whisper sometimes loses its way in a window (over noise above all): a few words for many
        // seconds of speech. Such a window is read again span by span.
        qint64 speech = 0;
        for (int s = window.firstSpan; s < window.firstSpan + window.spanCount; ++s)
            speech += spans[size_t(s)].end - spans[size_t(s)].start;
        if (status == 0 && !stopRequested() && detected && window.spanCount > 1
            && double(tokens.size()) < kSparseTokensPerSecond * double(speech) / SpeechTiming::kSampleRate) {
            qDebug() << "重新逐段识别" << tokens.size() << speech;
            // What it lost its way in is no context for the spans.
            tokens.clear();
            carried = carriedBefore;
            segmentBase = 0;
            for (int s = window.firstSpan; status == 0 && !stopRequested() && s < window.firstSpan + window.spanCount; ++s)
                status = recognise(std::max<qint64>(0, spans[size_t(s)].start - SpeechTiming::kWindowMargin),
                                   std::min<qint64>(sampleCount, spans[size_t(s)].end + SpeechTiming::kWindowMargin),
                                   tokens, segmentBase);
        }
        if (stopRequested())
            break;
        if (status == kSoundUnread) {
            const QString reason = tr("音频解码失败: %1").arg(readFailure);
            qWarning().noquote() << reason << mediaPath;
            emit failed(reason);
            result.clear();
            runFailed = true;
            break;
        }
        if (status != 0) {
            emit failed(tr("语音识别失败（whisper 错误 %1）").arg(status));
            result.clear();
            runFailed = true;
            break;
        }
        result += SpeechTiming::blocksFromTokens(tokens, spans, window.firstSpan, window.spanCount);
        const qint64 readSoFar = size_t(i + 1) < m_windowBefore.size() ? m_windowBefore[size_t(i + 1)] : m_windowTotal;
        reportProgress(kDecodingShare + (1.0 - kDecodingShare) * double(readSoFar) / double(m_windowTotal));

        if (language == QLatin1String("auto") && result.size() >= 3 && !languageFixed) {
            languageFixed = true;
            const int id = whisper_full_lang_id(ctx.get());
            languageCopy = codeForLanguageId(id);
            if (id == 1)
                prompt += QString::fromUtf8(kChinesePrompt);
            qDebug() << "语言id:" << id << languageCopy;
        }
    }

    SpeechTiming::finishBlocks(result);
    if (result.isEmpty() && !runFailed && !stopRequested()) {
        // whisper heard only its own tags or non-speech ("[BLANK_AUDIO]", "[Music]").
        qDebug() << "没有语音, 没有字幕";
        emit note(tr("声音里没有找到语音，没有生成字幕"));
    }
    endRun();
}
