// The editor's subtitle position analysis: a pool task behind a window-modal progress dialog;
// frames come from this editor's player through the GUI thread, boxes from the job's detector.
#include "editor/video_qt_widgets.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QMediaPlayer>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QtConcurrent>

#include <mutex>

#include "editor/player_frame_capture.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "job/recognition_lock.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

namespace {
constexpr int kLockPollMs = 100;
} // namespace

void VideoQtWidgets::setAnalysisHookDecorator(AnalysisHookDecorator decorator)
{
    m_hookDecorator = std::move(decorator);
}

SubtitlePositionAnalysis::Hooks VideoQtWidgets::analysisHooks(const std::shared_ptr<std::atomic<bool>> &cancelFlag)
{
    using namespace SubtitlePositionAnalysis;
    Hooks hooks;
    const std::shared_ptr<PlayerFrameCapture::Channel> channel = m_capture ? m_capture->channel() : nullptr;
    // The frame is taken on the GUI thread and turned into a picture here, on the pool.
    const int rotation = videoRotation();
    hooks.capture = [channel, rotation](qint64 timeMs, qint64 *shownMs) {
        if (!channel)
            return QImage();
        const QVideoFrame frame = PlayerFrameCapture::capture(channel, timeMs);
        *shownMs = frame.isValid() && frame.startTime() >= 0 ? frame.startTime() / 1000 : -1;
        return videoFrameImage(frame, rotation);
    };
    // The models are the process-wide ones, taken by the first detection (on the pool, with the
    // recognition lock held) and kept alive by the task while it runs. When they were released since
    // the job's last run (another model chosen in the settings), that detection loads the chosen ones.
    struct Models
    {
        std::mutex mutex;
        bool taken = false;
        std::shared_ptr<TextDetector> detector;
        std::shared_ptr<TextRecognizer> recognizer;
    };
    auto models = std::make_shared<Models>();
    PPOCR_onnx_strategy *strategy = m_task ? m_task->ocrStrategy : nullptr;
    auto take = [models, strategy] {
        std::lock_guard<std::mutex> guard(models->mutex);
        if (!models->taken && strategy) {
            models->taken = true;
            if (!strategy->textDetector() || !strategy->textRecognizer())
                strategy->loadModel();
            models->detector = strategy->textDetector();
            models->recognizer = strategy->textRecognizer();
        }
        return std::make_pair(models->detector, models->recognizer);
    };
    hooks.detect = [take, cancelFlag](const QImage &frame, QList<QRect> *boxes) {
        // Each detection holds the recognition lock; waiting for it still notices a cancel.
        while (!RecognitionLock::acquire(kLockPollMs)) {
            if (*cancelFlag)
                return false;
        }
        const std::shared_ptr<TextDetector> detector = take().first;
        if (!detector) {
            RecognitionLock::release();
            return false;
        }
        InferenceImage input(frame, kDetectorWidth, kDetectorHeight, -1);
        const std::vector<std::vector<QRect>> found = detector->detectBatch({&input}, kDetectorWidth, kDetectorHeight, 0);
        RecognitionLock::release();
        qDebug() << "检测" << found.size();
        if (found.empty())
            return false;
        for (const QRect &box : found.front())
            boxes->append(input.mapRectToSource(box));
        return true;
    };
    hooks.read = [take, cancelFlag](const QImage &frame, const QList<QRect> &boxes) {
        QStringList texts;
        while (!RecognitionLock::acquire(kLockPollMs)) {
            if (*cancelFlag)
                return texts;
        }
        const std::shared_ptr<TextRecognizer> recognizer = take().second;
        if (!recognizer) {
            RecognitionLock::release();
            return texts;
        }
        // Each line as a run reads it: cut from the frame, scaled to the recogniser's height, padded.
        for (const QRect &box : boxes) {
            const QRect area = box.intersected(frame.rect());
            QString failure;
            std::vector<std::string> read;
            if (!area.isEmpty() && PPOCR_onnx_strategy::recognitionCropWidth(area.size(), false) > 0) {
                const QImage line = PPOCR_onnx_strategy::recognitionLine(
                    frame.copy(area).scaled(PPOCR_onnx_strategy::recognitionCropSize(area.size()), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation));
                InferenceImage input(line, line.width(), 48, -1);
                read = recognizer->recognizeBatch({&input}, line.width(), 48, &failure);
            }
            texts.append(read.empty() ? QString() : QString::fromStdString(read.front()));
        }
        RecognitionLock::release();
        return texts;
    };
    hooks.random = [](int low, int high) { return int(QRandomGenerator::global()->bounded(low, high + 1)); };
    return m_hookDecorator ? m_hookDecorator(hooks) : hooks;
}

QRect VideoQtWidgets::analyzeSubPosTask(qint64 durationMs, const std::function<bool()> &cancelled,
                                        const std::function<void(int)> &progress)
{
    auto flag = std::make_shared<std::atomic<bool>>(false);
    return SubtitlePositionAnalysis::analyze(durationMs, cancelled, progress, analysisHooks(flag));
}

void VideoQtWidgets::analyzeSubPosUI()
{
    if (!m_task || !player)
        return;
    // Models released since they loaded (another model chosen) are loaded again by the analysis.
    if (!m_task->ocrStrategy || !m_task->ocrStrategy->loaded) {
        m_task->promptPaddleOCRSetup();
        return;
    }
    const qint64 duration = player->duration();
    if (duration <= 0) {
        Prompts::inform(QString(), tr("视频时长未知，无法分析字幕位置"), PromptRequest::Warning);
        return;
    }
    // Frames are taken by seeking: playback would put other frames in between.
    player->pause();

    auto *dialog = new QProgressDialog(tr("正在分析字幕位置... 请等待"), tr("取消"), 0, 100, this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(5);
    dialog->show();
    m_analysisDialog = dialog;

    auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
    m_analysisCancel = cancelFlag;
    connect(dialog, &QProgressDialog::canceled, this, [cancelFlag] {
        *cancelFlag = true;
        qDebug() << "取消" << bool(*cancelFlag);
    });
    const QPointer<QProgressDialog> dialogGuard(dialog);
    auto progress = [dialogGuard, cancelFlag](int value) {
        if (value >= 100 || *cancelFlag)
            return;
        // The dialog lives on the GUI thread; a dialog that is gone receives nothing.
        QMetaObject::invokeMethod(
            qApp,
            [dialogGuard, value] {
                if (dialogGuard)
                    dialogGuard->setValue(value);
            },
            Qt::QueuedConnection);
    };
    const SubtitlePositionAnalysis::Hooks hooks = analysisHooks(cancelFlag);
    auto cancelled = [cancelFlag] { return bool(*cancelFlag); };
    QFuture<QRect> future = QtConcurrent::run(QThreadPool::globalInstance(), [duration, cancelled, progress, hooks] {
        return SubtitlePositionAnalysis::analyze(duration, cancelled, progress, hooks);
    });
    auto *watcher = new QFutureWatcher<QRect>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, dialogGuard, cancelFlag] {
        const QRect result = watcher->result();
        // Read before the dialog closes: closing it counts as a cancel.
        const bool cancelled = *cancelFlag;
        watcher->deleteLater();
        if (dialogGuard) {
            dialogGuard->setValue(100);
            dialogGuard->close();
            dialogGuard->deleteLater();
        }
        m_analysisCancel.reset();
        onAnalysisFinished(result, cancelled);
    });
    watcher->setFuture(future);
}

void VideoQtWidgets::onAnalysisFinished(QRect result, bool cancelled)
{
    // A cancelled analysis leaves the rectangle as it was, whatever it had found so far; only a job
    // that still exists gets the rectangle.
    if (cancelled)
        result = QRect();
    if (!result.isNull() && m_task)
        m_task->setCropRect(result);
    fitCropToVideo();
    if (result.isNull() && !cancelled)
        Prompts::inform(QString(), tr("没有找到字幕位置，裁剪区域保持不变"));
    emit analysisFinished(result);
}
