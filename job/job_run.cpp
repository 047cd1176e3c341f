// Running a job: the run starts, the handlers of the workers' signals, stopping, completion with
// post-processing, play-through and the "not configured" prompts. Every run that starts ends with
// completedSig.

#include <QDebug>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>

#include "job/job_run_state.h"
#include "model/post_filter.h"
#include "model/prompts.h"
#include "model/setting_page_hook.h"
#include "media/media_path.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/recognition_lock.h"
#include "job/recognition_resources.h"
#include "job/video_dcode.h"
#include "speech/whisper_bin_gpu_strategy.h"

namespace {
const QString kNothingPassed = QStringLiteral(" frames had text, no subtitle block passed the filter");
constexpr int kFailedStartDelayMs = 500;
constexpr int kPlayWatchMs = 200;
constexpr int kPlayStallTicks = 50; // 10 s without any progress of the playback position
enum PromptKind { NoPrompt = 0, WhisperPrompt = 1, PaddlePrompt = 2 };

bool askToConfigure(const QString &title, const QString &text)
{
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = title;
    request.text = text;
    request.acceptText = QObject::tr("去配置");
    request.rejectText = QObject::tr("取消");
    return Prompts::ask(request);
}
} // namespace

void My_video_subORC::run_mian()
{
    // The batch runner calls from its own thread: the run starts on the job's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &My_video_subORC::run_mian, Qt::QueuedConnection);
        return;
    }
    if (status != JobStatus::Waiting) {
        info = tr("状态不是就绪");
        emit err(info);
        return;
    }
    if (runState()->workerBusy(this)) {
        // A relink made the job Waiting while its last run is still ending: never restart a worker.
        failStart(tr("上一次识别还没有结束"), NoPrompt);
        return;
    }
    isStop.store(false, std::memory_order_relaxed);
    switch (mode) {
    case RecognitionMode::SystemOcr:
    case RecognitionMode::PaddleOcr:
        run_ocr();
        break;
    case RecognitionMode::Whisper:
    case RecognitionMode::RestWhisper:
        run_whisper();
        break;
    case RecognitionMode::PlayThrough:
        startPlayThrough();
        break;
    default:
        failStart(tr("未知的识别方式: %1").arg(mode), NoPrompt);
        break;
    }
}

void My_video_subORC::stop_slots()
{
    isStop.store(true, std::memory_order_relaxed);
    qDebug() << "点击：" << (isStop.load(std::memory_order_relaxed) ? "true" : "false");
    QMetaObject::invokeMethod(this, &My_video_subORC::cancelWaitForLock, Qt::QueuedConnection);
}

void My_video_subORC::failStart(const QString &reason, int promptKind)
{
    status = JobStatus::Failed;
    info = reason;
    emit err(info);
    if (promptKind == WhisperPrompt)
        showWhisperNotConfigured();
    else if (promptKind == PaddlePrompt)
        showPPOCRNotConfigured();
    QTimer::singleShot(kFailedStartDelayMs, this, &My_video_subORC::onRunFinished);
}

void My_video_subORC::startWhenLocked(QThread *worker)
{
    RunState *state = runState();
    state->pendingWorker = worker;
    if (!state->turn) {
        // Another run may hold the recognition resources: wait for them in line, in the event loop,
        // never blocking the job's thread.
        state->turn = new RecognitionTurn(this);
        connect(state->turn, &RecognitionTurn::granted, this, &My_video_subORC::onLockGranted);
    }
    if (state->turn->request())
        onLockGranted();
}

void My_video_subORC::onLockGranted()
{
    RunState *s = runState();
    s->holdsLock = true;
    QThread *next = s->pendingWorker;
    s->pendingWorker = nullptr;
    if (next && !isStop.load(std::memory_order_relaxed)) {
        next->start(QThread::InheritPriority);
        return;
    }
    s->holdsLock = false;
    RecognitionLock::release();
    if (next) {
        // Stopped while it waited for its turn.
        if (next == decoder)
            decoder->releaseSource();
        qDebug() << "取消";
        status = JobStatus::Cancelled;
        emit completedSig();
    }
}

// A stop while the run still waits for its turn ends it at once.
void My_video_subORC::cancelWaitForLock()
{
    RunState *s = m_runState;
    if (!s || !s->turn || !s->turn->isWaiting() || !isStop.load(std::memory_order_relaxed))
        return;
    s->turn->cancel();
    if (decoder && s->pendingWorker == decoder)
        decoder->releaseSource();
    s->pendingWorker = nullptr;
    qDebug() << "取消";
    status = JobStatus::Cancelled;
    emit completedSig();
}

void My_video_subORC::run_ocr()
{
    // A task started before its media information arrived (a stored task) takes the strategy now.
    if (!ocrStrategy && !raw_path.isEmpty())
        ocrStrategy = RecognitionResources::instance().jobStrategy();
    if (!ocrStrategy) {
        failStart(tr("没有绑定媒体文件"), NoPrompt);
        return;
    }
    if (mode == RecognitionMode::SystemOcr)
        ocrStrategy->setAppleOCRLanguages(languages);
    if (mode == RecognitionMode::PaddleOcr && !ocrStrategy->loaded) {
        // The models may have been configured since the strategy last tried (the settings pages):
        // one more load before the run is refused.
        ocrStrategy->errorText.clear();
        ocrStrategy->loadModel();
    }
    if (mode == RecognitionMode::PaddleOcr && !ocrStrategy->loaded) {
        const QString reason = ocrStrategy->errorText.isEmpty() ? tr("PaddleOCR模型未加载")
                                                                : ocrStrategy->errorText;
        failStart(reason, PaddlePrompt);
        return;
    }
    if (!decoder) {
        decoder = new VideoDcode(nullptr);
        connect(decoder, &VideoDcode::progress_updataSig, this, &My_video_subORC::onDecodeProgress);
        connect(decoder, &VideoDcode::addTextSig, this, &My_video_subORC::onDecodeText);
        connect(decoder, &VideoDcode::completedSig, this, &My_video_subORC::onDecodeCompleted);
        connect(decoder, &VideoDcode::cancelSig, this, &My_video_subORC::onDecodeCancelled);
        connect(decoder, &VideoDcode::failedSig, this, &My_video_subORC::onDecodeFailed);
        connect(decoder, &VideoDcode::warningSig, this, &My_video_subORC::onDecodeWarning);
        // The recognition lock goes back once the decoding thread has really ended.
        connect(decoder, &QThread::finished, this, [this] {
            if (m_runState && m_runState->holdsLock) {
                m_runState->holdsLock = false;
                RecognitionLock::release();
            }
        });
    }
    decoder->startMs = qMax<qint64>(0, timeRange_in);
    // A stream whose length is unknown (duration 0) is read to its end.
    decoder->endMs = timeRange_out > 0 ? timeRange_out : (duration > 0 ? duration : -1);
    decoder->stopFlag = &isStop;
    decoder->engineId = mode;
    decoder->strategy = ocrStrategy;
    decoder->ocrLanguages = languages;
    info.clear(); // the run's own warning or reason replaces an earlier one
    // Only a regular local file is opened: a URL would be read from elsewhere, a pipe would hang.
    if (const QString unreadable = mediaFileProblem(raw_path); !unreadable.isEmpty()) {
        failStart(unreadable, NoPrompt);
        return;
    }
    if (!decoder->setVideoSource(raw_path, cropRect, frameNumber_orc)) {
        failStart(decoder->errorText, NoPrompt);
        return;
    }
    status = JobStatus::Identifying;
    progress = 0.01f;
    emit progress_updata(0.01f);
    startWhenLocked(decoder);
}

void My_video_subORC::run_whisper()
{
    speechRunner();
    info.clear(); // the run's own reason replaces an earlier one
    whisperRunner->init_task(raw_path, timeRange_in, timeRange_out, &isStop, &progress,
                             languages.isEmpty() ? QString() : languages.first());
    whisperRunner->useVad = isVAD;
    if (!whisperRunner->is_model_loaded()) {
        failStart(whisperRunner->modelError, WhisperPrompt);
        return;
    }
    status = JobStatus::Identifying;
    progress = 0.01f;
    emit progress_updata(0.01f);
    RunState *state = runState();
    state->whisperConnections
        << connect(whisperRunner, &Whisper_bin_GPU_strategy::progress_updataSig, this, &My_video_subORC::onWhisperProgress)
        << connect(whisperRunner, &Whisper_bin_GPU_strategy::failed, this, &My_video_subORC::onWhisperFailed)
        // A note (no speech found, no voice-activity model) stays with the completed run, like a warning.
        << connect(whisperRunner, &Whisper_bin_GPU_strategy::note, this, &My_video_subORC::onDecodeWarning)
        << connect(whisperRunner, qOverload<QList<My_sub_ok>>(&Whisper_bin_GPU_strategy::finished), this,
                   &My_video_subORC::onWhisperFinished);
    startWhenLocked(whisperRunner);
}

void My_video_subORC::onDecodeProgress(float value)
{
    progress = value;
    emit progress_updata(value);
}

void My_video_subORC::onDecodeText(My_sub sub)
{
    sub_list.append(sub);
}

void My_video_subORC::onDecodeCompleted()
{
    onRunFinished();
}

void My_video_subORC::onDecodeCancelled(qint64 position)
{
    qDebug() << "取消";
    status = JobStatus::Cancelled;
    resume_position = position;
    emit completedSig();
}

void My_video_subORC::onDecodeFailed(QString reason)
{
    status = JobStatus::Failed;
    info = reason;
    emit err(info);
}

void My_video_subORC::onDecodeWarning(QString text)
{
    // Kept when the run completes: the result stands, with what could not be read.
    info = text;
}

void My_video_subORC::onWhisperProgress(float value)
{
    // A run's progress never goes back: the runner's first reports lie below the start mark.
    if (value <= progress)
        return;
    progress = value;
    emit progress_updata(value);
}

void My_video_subORC::onWhisperFailed(QString text)
{
    status = JobStatus::Failed;
    info = text;
}

void My_video_subORC::onWhisperFinished(QList<My_sub_ok> list)
{
    qDebug() << "完成GPU";
    RunState *state = runState();
    for (const QMetaObject::Connection &c : std::as_const(state->whisperConnections))
        disconnect(c);
    state->whisperConnections.clear();
    if (isStop.load(std::memory_order_relaxed)) {
        status = JobStatus::Cancelled;
    } else {
        for (My_sub_ok &block : list) {
            block.intime += timeRange_in;
            block.outtime += timeRange_in;
            qDebug() << block.text;
        }
        sub_ok_list = list;
        if (status == JobStatus::Identifying)
            status = JobStatus::Completed;
        if (status == JobStatus::Completed && !whisperRunner->languageNote.isEmpty())
            info = info.isEmpty() ? whisperRunner->languageNote : info + QLatin1Char('\n') + whisperRunner->languageNote;
        if (status == JobStatus::Completed)
            postProcess();
    }
    emit completedSig();
}

void My_video_subORC::onRunFinished()
{
    if (status == JobStatus::Completed) {
        postProcess();
    } else if (status == JobStatus::Identifying) {
        status = JobStatus::Completed;
        postProcess();
    }
    emit completedSig();
}

QList<My_sub_ok> My_video_subORC::process_text_v2(QList<My_sub> frames) const
{
    return PostFilter::processTextV2(std::move(frames));
}

void My_video_subORC::postProcess()
{
    // Speech results are final as the runner delivered them; only frames of an OCR run are filtered.
    if (!RecognitionMode::isOptical(mode))
        return;
    if (isProcessTextV2)
        sub_ok_list = process_text_v2(sub_list);
    else
        sub_ok_list = PostFilter::processText(sub_list);

    // A run that read text but kept none says so (the note of an earlier run of the job goes first).
    static const QRegularExpression earlierNote(QStringLiteral("\\n?\\d+") + QRegularExpression::escape(kNothingPassed));
    info.remove(earlierNote);
    if (!sub_ok_list.isEmpty())
        return;
    const auto withText = std::count_if(sub_list.cbegin(), sub_list.cend(), [](const My_sub &frame) {
        return std::any_of(frame.text_list.cbegin(), frame.text_list.cend(),
                           [](const QString &line) { return !line.trimmed().isEmpty(); });
    });
    if (withText == 0)
        return;
    if (!info.isEmpty())
        info += QLatin1Char('\n');
    info += QString::number(withText) + kNothingPassed;
}

void My_video_subORC::showWhisperNotConfigured()
{
    const QString title = tr("Whisper模型(声学识别)") + tr("未配置好");
    // The reason names the model file, what is wrong with it and the setting that fixes it.
    if (askToConfigure(title, title + "\n" + info + "\n" + tr("是否去配置")))
        showSettingPage(1);
    else
        qDebug() << "cancel!";
}

void My_video_subORC::showPPOCRNotConfigured()
{
    const QString title = tr("PaddleOCR模型(光学识别)") + tr("未配置好");
    if (askToConfigure(title, title + "\n" + tr("配置完成重新添加文件") + "\n" + tr("是否去配置")))
        showSettingPage(2);
    else
        qDebug() << "cancel!";
}

// Play-through: plays the range at the rate frameNumber_orc and ends at the out point, at the end of
// the media, on an error, when playback stalls, or when the job is stopped.
void My_video_subORC::startPlayThrough()
{
    RunState *state = runState();
    if (raw_path.isEmpty() || (state->mediaKnown && state->media.videoTracks == 0 && state->media.audioTracks == 0)) {
        failStart(info.isEmpty() ? QStringLiteral("File is not supported") : info, NoPrompt);
        return;
    }
    mediaPlayer(); // the job's player is made here, where something plays
    qint64 start = qMax<qint64>(0, timeRange_in);
    if (resume_position != 0 && resume_position > timeRange_in && resume_position < timeRange_out)
        start = resume_position;
    state->playing = true;
    state->lastPlayPosition = -1;
    state->stalledTicks = 0;
    state->playConnections
        << connect(player, &QMediaPlayer::positionChanged, this,
                   [this](qint64 position) {
                       if (timeRange_out > 0 && position >= timeRange_out)
                           finishPlayThrough(JobStatus::Completed, QString());
                   })
        << connect(player, &QMediaPlayer::mediaStatusChanged, this,
                   [this](QMediaPlayer::MediaStatus s) {
                       if (s == QMediaPlayer::EndOfMedia)
                           finishPlayThrough(JobStatus::Completed, QString());
                       else if (s == QMediaPlayer::InvalidMedia)
                           finishPlayThrough(JobStatus::Failed, player->errorString().isEmpty()
                                                                    ? QStringLiteral("File is not supported")
                                                                    : player->errorString());
                   })
        << connect(player, &QMediaPlayer::errorOccurred, this,
                   [this](QMediaPlayer::Error, const QString &text) { finishPlayThrough(JobStatus::Failed, text); });
    if (!state->playWatch) {
        state->playWatch = new QTimer(this);
        state->playWatch->setInterval(kPlayWatchMs);
        connect(state->playWatch, &QTimer::timeout, this, [this] {
            RunState *s = runState();
            if (isStop.load(std::memory_order_relaxed)) {
                finishPlayThrough(JobStatus::Cancelled, QString());
                return;
            }
            const qint64 position = player->position();
            s->stalledTicks = position == s->lastPlayPosition ? s->stalledTicks + 1 : 0;
            s->lastPlayPosition = position;
            if (s->stalledTicks >= kPlayStallTicks)
                finishPlayThrough(JobStatus::Failed, tr("播放没有进展"));
        });
    }
    state->playWatch->start();
    player->setPosition(start);
    player->setPlaybackRate(frameNumber_orc);
    status = JobStatus::Identifying;
    player->play();
}

void My_video_subORC::finishPlayThrough(int newStatus, const QString &text)
{
    RunState *state = runState();
    if (!state->playing)
        return;
    state->playing = false;
    for (const QMetaObject::Connection &c : std::as_const(state->playConnections))
        disconnect(c);
    state->playConnections.clear();
    if (state->playWatch)
        state->playWatch->stop();
    if (player)
        player->pause();
    if (newStatus == JobStatus::Cancelled && player)
        resume_position = player->position();
    status = newStatus;
    if (!text.isEmpty())
        info = text;
    emit completedSig();
}
