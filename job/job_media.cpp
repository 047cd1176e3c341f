// Binding a job to its media file: bookmark, player, thumbnail thread, speech runner, the media
// information with the engine choice, reset and relinking.

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QSettings>
#include <QVideoSink>

#include "model/global_constants.h"
#include "job/job_run_state.h"
#include "media/file_access.h"
#include "media/media_path.h"
#include "job/recognition_lock.h"
#include "job/recognition_resources.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/video_dcode.h"
#include "speech/whisper_bin_gpu_strategy.h"

namespace {

QSettings appSettings()
{
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

double frameIntervalSetting()
{
    return appSettings().value(GlobalConstants::PPOCR_FRAME_NUMBER_ORC_KEY, 4).toInt();
}

QMediaMetaData metaDataOf(const MediaProbeResult &media)
{
    QMediaMetaData data;
    if (!media.opened)
        return data;
    data.insert(QMediaMetaData::Duration, media.durationMs);
    if (media.frameSize.isValid())
        data.insert(QMediaMetaData::Resolution, media.frameSize);
    if (media.frameRate > 0)
        data.insert(QMediaMetaData::VideoFrameRate, media.frameRate);
    return data;
}

QSize resolutionOf(const QMediaMetaData &data)
{
    const QVariant value = data.value(QMediaMetaData::Resolution);
    return value.canConvert<QSize>() && value.toSize().isValid() ? value.toSize() : QSize(-1, -1);
}

} // namespace

bool My_video_subORC::RunState::workerBusy(const My_video_subORC *job) const
{
    return (job->decoder && job->decoder->isRunning()) || (job->whisperRunner && job->whisperRunner->isRunning())
           || (turn && turn->isWaiting()) || playing;
}

namespace {
// A file of sound alone: speech is all that can be read from it.
bool isSoundOnly(const MediaProbeResult &media)
{
    return media.audioTracks > 0 && media.videoTracks == 0;
}
} // namespace

My_video_subORC::RunState *My_video_subORC::runState()
{
    if (!m_runState)
        m_runState = new RunState;
    return m_runState;
}

My_video_subORC::My_video_subORC(const QUrl &url) : My_video_subORC(static_cast<QObject *>(nullptr))
{
    setBookmark(url);
    frameNumber_orc = sanitizedFrameInterval(frameIntervalSetting());
    setFile(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

int My_video_subORC::setBookmark(const QUrl &url)
{
    bookmark = createBookmarkData(url);
    return bookmark.isEmpty() ? -1 : 0;
}

const MediaProbeResult &My_video_subORC::mediaInfo() const
{
    static const MediaProbeResult none;
    return m_runState ? m_runState->media : none;
}

void My_video_subORC::setFile(const QString &path)
{
    // The process-wide strategy loads its models when it is first made: for a file with pictures
    // that happens on the background pool before the media information arrives (on the thread that
    // needs it at once, for ensureMediaInfo), never on the window's thread as files are added. A
    // sound file loads no text recognition models.
    raw_path = path;
    file_name = QFileInfo(path).fileName();

    // The picture and the media information come from the background pool; whoever needs the media
    // information before then reads it at once (ensureMediaInfo). The player gets the file only when
    // a play-through needs it.
    RunState *state = runState();
    state->mediaKnown = false;
    state->mediaApplied = false;
    state->mediaRequest = MediaInfoPool::request(this, path, [this](const MediaInfoPool::Result &result) {
        RunState *s = runState();
        if (!s->mediaKnown) {
            s->media = result.media;
            s->mediaKnown = true;
        }
        onThumbnailReady(QPixmap::fromImage(result.thumbnail));
    }, [](const MediaProbeResult &media) {
        if (!isSoundOnly(media))
            RecognitionResources::instance().jobStrategy();
    });
}

Whisper_bin_GPU_strategy *My_video_subORC::speechRunner()
{
    // Made by the first speech run: a list of many tasks makes none ahead.
    if (!whisperRunner) {
        whisperRunner = new Whisper_bin_GPU_strategy(nullptr);
        // The recognition lock of a speech run goes back once the runner's thread has ended.
        connect(static_cast<QThread *>(whisperRunner), &QThread::finished, this, [this] {
            if (m_runState && m_runState->holdsLock) {
                m_runState->holdsLock = false;
                RecognitionLock::release();
            }
        });
    }
    return whisperRunner;
}

void My_video_subORC::ensureMediaInfo()
{
    RunState *state = runState();
    if (state->mediaApplied || raw_path.isEmpty())
        return;
    if (!state->mediaKnown) {
        // Shared with the background pool's request: the file is never probed twice at once.
        state->media = state->mediaRequest ? state->mediaRequest->probe() : probeLocalMedia(raw_path);
        state->mediaKnown = true;
    }
    readMediaInfo();
}

bool My_video_subORC::hasMediaInfo() const
{
    if (raw_path.isEmpty() || !m_runState)
        return true;
    return m_runState->mediaKnown || !m_runState->mediaRequest || m_runState->mediaRequest->isCancelled();
}

void My_video_subORC::hurryMediaInfo()
{
    if (m_runState && m_runState->mediaRequest && !m_runState->mediaKnown)
        m_runState->mediaRequest->hurry();
}

void waitForMediaInfo(const QList<QPointer<My_video_subORC>> &jobs, const QObject *stopper, const char *stopSignal)
{
    auto allKnown = [&jobs] {
        for (const QPointer<My_video_subORC> &job : jobs)
            if (job && !job->hasMediaInfo())
                return false;
        return true;
    };
    if (allKnown())
        return;
    QEventLoop loop;
    for (const QPointer<My_video_subORC> &job : jobs) {
        if (!job || job->hasMediaInfo())
            continue;
        job->hurryMediaInfo();
        QObject::connect(job, &My_video_subORC::loadThumbnail_ok, &loop, [&] {
            if (allKnown())
                loop.quit();
        });
        QObject::connect(job, &QObject::destroyed, &loop, [&] {
            if (allKnown())
                loop.quit();
        }, Qt::QueuedConnection);
    }
    if (stopper && stopSignal)
        QObject::connect(stopper, stopSignal, &loop, SLOT(quit()));
    loop.exec();
}

void My_video_subORC::onThumbnailReady(QPixmap image)
{
    thumbnail_pixmap = image;
    thumbnail_loaded = true;
    if (!runState()->mediaApplied)
        readMediaInfo();
    loaded_from_project = false;
    emit loadThumbnail_ok();
}

void My_video_subORC::readMediaInfo()
{
    RunState *state = runState();
    if (!state->mediaKnown) {
        state->media = state->mediaRequest ? state->mediaRequest->probe() : probeLocalMedia(raw_path);
        state->mediaKnown = true;
    }
    // Text is read from pictures only: a sound file needs no text recognition models.
    if (!ocrStrategy && !isSoundOnly(state->media))
        ocrStrategy = RecognitionResources::instance().jobStrategy();
    // A run in progress keeps its settings and status: a late thumbnail or a relink changes nothing
    // until it has ended.
    if (state->workerBusy(this) || status == JobStatus::Identifying) {
        qDebug() << "readMediaInfo: a run is in progress, media set-up left for later" << raw_path;
        return;
    }
    state->mediaApplied = true;
    // A task from a project whose source cannot be read now keeps what the project says; its row
    // shows the file as missing until it is relinked.
    if (loaded_from_project && !state->media.opened) {
        qDebug() << "readMediaInfo: the source of a stored task cannot be read, the task is kept" << raw_path;
        return;
    }
    duration = state->media.durationMs;
    metaData = metaDataOf(state->media);

    checkTracks();
    chooseEngineAndLanguage();
    resolution = resolutionOf(metaData);
    if (!loaded_from_project) {
        status = JobStatus::Waiting;
        cropRect = QRect(QPoint(0, 0), resolution);
    } else {
        // A stored task keeps what it holds; what it left unset is filled as for a new task.
        if (status == JobStatus::Unknown)
            status = JobStatus::Waiting;
        if (!cropRect.isValid())
            cropRect = QRect(QPoint(0, 0), resolution);
    }
    if (timeRange_in == -1)
        timeRange_in = 0;
    if (timeRange_out == -1)
        timeRange_out = duration;
}

void My_video_subORC::checkTracks()
{
    const MediaProbeResult &media = runState()->media;
    engine.offeredEngineIds.clear();
    if (media.videoTracks > 0) {
        engine.addEngineId(EngineId::SystemOcr);
        engine.addEngineId(EngineId::PaddleOcr);
        if (media.audioTracks > 0)
            engine.addEngineId(EngineId::Whisper);
        if (!keepsMode())
            mode = RecognitionMode::SystemOcr;
        if (!languages.isEmpty())
            engine.setLanguage(languages.first());
    } else if (media.audioTracks == 0) {
        status = JobStatus::Failed;
        const QString notLocal = mediaPathProblem(raw_path);
        // What the media layer found says why, when it says anything.
        info = !notLocal.isEmpty()          ? notLocal
               : media.error.isEmpty()      ? QStringLiteral("File is not supported")
                                            : QStringLiteral("File is not supported: %1").arg(media.error);
    } else {
        engine.addEngineId(EngineId::Whisper);
        if (!keepsMode()) {
            mode = RecognitionMode::Whisper;
            QString language = appSettings().value(GlobalConstants::WHISPER_MODEL_SELECTION_LANGUAGE_KEY).toString();
            if (language.isEmpty())
                language = QStringLiteral("auto");
            languages = QStringList{language};
        }
        if (!languages.isEmpty())
            engine.setLanguage(languages.first());
    }
}

void My_video_subORC::chooseEngineAndLanguage()
{
    chooseEngine();
    engine.setCurrentEngine(mode);
    if (mode == RecognitionMode::PaddleOcr) {
        const QList<MyEngineLanguage> list = engine.languageList();
        if (!list.isEmpty())
            setLanguage(list.first().code);
    }
}

bool My_video_subORC::keepsMode() const
{
    // A stored task keeps its engine, unless the number names none this program knows.
    return loaded_from_project && RecognitionMode::isKnown(mode);
}

void My_video_subORC::chooseEngine()
{
    if (keepsMode())
        return;
    for (int id : engine.offeredEngineIds) {
        MyWhisperUtils *descriptor = engine.engine(id);
        Q_UNUSED(descriptor);
        if (id == EngineId::SystemOcr) {
            // The GPU runner's availability check stands here for "PaddleOCR runs here": a video
            // gets PaddleOCR whenever its models load, the system text recognition otherwise.
            if (RecognitionResources::instance().paddleOcrAvailable()) {
                mode = RecognitionMode::PaddleOcr;
                if (!languages.isEmpty())
                    engine.setLanguage(languages.first());
            } else {
                mode = RecognitionMode::SystemOcr;
                engine.setCurrentEngine(EngineId::SystemOcr);
                MyWhisperUtils *systemOcr = engine.engine(EngineId::SystemOcr);
                setLanguage(systemOcr ? systemOcr->codeForNumber(systemOcr->defaultLanguageIndex())
                                      : QStringLiteral("en"));
            }
            return;
        }
        if (id == EngineId::Whisper) {
            setLanguage(QStringLiteral("auto"));
            return;
        }
    }
}

int My_video_subORC::setEngine(int newMode)
{
    mode = newMode;
    engine.setCurrentEngine(newMode);
    // A text engine's language (PaddleOCR's "other", "zh-Hans") means nothing to speech recognition,
    // which refuses codes it does not know: speech finds the language out instead.
    if ((newMode == RecognitionMode::Whisper || newMode == RecognitionMode::RestWhisper) && !languages.isEmpty()
        && !Whisper_bin_GPU_strategy::whisperLanguageCodes().contains(languages.first()))
        setLanguage(QStringLiteral("auto"));
    return 0;
}

bool My_video_subORC::setLanguage(QString language)
{
    engine.setLanguage(language);
    languages.clear();
    languages.append(language);
    return true;
}

void My_video_subORC::reset()
{
    resume_position = 0;
    sub_list.clear();
    status = JobStatus::Waiting;
    sub_ok_list.clear();
    isStop.store(false, std::memory_order_relaxed);
    if (player)
        player->stop();
    timeRange_in = 0;
    timeRange_out = duration;
    progress = 0;
    frameNumber_orc = sanitizedFrameInterval(frameIntervalSetting());
    languages.clear();
    chooseEngineAndLanguage();
    cropRect = QRect(QPoint(0, 0), resolutionOf(metaData));
    isVAD = false;
    isProcessTextV2 = false;
    markChanged();
}

void My_video_subORC::markChanged()
{
    emit m_changes.changedSig();
}

void My_video_subORC::reloadFile(const QUrl &url)
{
    // A task relinked to its moved source keeps its settings, status and results.
    if (file_missing)
        loaded_from_project = true;
    if (setBookmark(url) == 0)
        qDebug() << "有数据";
    setFile(url.isLocalFile() ? url.toLocalFile() : url.toString());
    file_missing = false;
}
