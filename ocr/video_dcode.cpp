/*
 * Reads a video range on a worker thread, recognises the text of every frameStep-th frame and
 * reports it by signals. The thread decodes and crops frames, hands each one as a batch to a
 * thread pool, and keeps the batches in a queue so that results leave in frame order. The queue is
 * bounded, which holds decoding back when recognition is slower. A run ends with completedSig,
 * preceded by failedSig after a failure or cancelSig after a stop.
 */
#include "ocr/video_dcode.h"

#include <QDebug>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include "ocr/inference_image.h"
#include "ocr/platform/ffmpeg_media.h"
#include "ocr/platform/keep_awake.h"
#include "ocr/ppocr_onnx_strategy.h"

namespace {

constexpr int kInputWidth = 960;
constexpr int kInputHeight = 768;

// The work and outcome of one task; texts and boxes at index i belong to images[i]. The task
// writes it and the decoding thread reads it only after waiting for the task's future, so it needs
// no lock. A non-empty error marks failure.
struct Batch
{
    std::vector<std::unique_ptr<InferenceImage>> images;
    QList<QStringList> texts;
    QList<QList<QRect>> boxes;
    QString error;
};

// Recognises one batch in place; never throws.
void recognizeBatch(PPOCR_onnx_strategy *strategy, int engineId, Batch *batch)
{
    // Borrowed pointers: the batch keeps ownership and outlives the call.
    std::vector<InferenceImage *> images;
    images.reserve(batch->images.size());
    for (auto &image : batch->images)
        images.push_back(image.get());
    try {
        if (engineId == 0) {
            strategy->appleOCRRecognizeBatch(images, batch->texts, batch->boxes);
        } else {
            strategy->recognizeBatch(images, batch->texts, batch->boxes);
            // The error is read from the strategy object, which all tasks share, so it belongs to
            // this batch only while recognitions run one at a time.
            if (!strategy->lastError.isEmpty())
                batch->error = strategy->lastError;
        }
    } catch (const std::exception &e) {
        // Kept as text because an exception leaving the task would be thrown again in the decoding
        // thread when it waits for the future.
        batch->error = QStringLiteral("识别失败: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        batch->error = QStringLiteral("识别失败");
    }
}

// Whether two batches may be recognised at the same time through one strategy.
bool concurrentRecognitionSafe(int engineId)
{
    Q_UNUSED(engineId);
    // False for every engine, which makes runBatched use one recognition thread whatever
    // recognitionThreads says.
    return false;
}

} // namespace

VideoDcode::VideoDcode(QObject *parent) : QThread(parent)
{
    qDebug() << "创建视频解码";
}

VideoDcode::~VideoDcode()
{
    // A QThread must not be destroyed while running. This does not request a stop, so it blocks
    // until the run ends by itself or through the stop flag.
    wait();
}

// Fits the cutout into the canvas, enlarging small ones too, then rounds the height down to a
// multiple of 32. 1920 x 200 scales to 960 x 100 and gives 960 x 96; 4000 x 50 scales to a height
// of 12, which the clamp raises to 32.
QSize VideoDcode::inputSizeFor(const QSize &cutout)
{
    if (cutout.width() <= 0 || cutout.height() <= 0)
        return QSize(kInputWidth, 32);
    const QSize scaled = cutout.scaled(kInputWidth, kInputHeight, Qt::KeepAspectRatio);
    const int h = std::clamp(scaled.height() / 32 * 32, 32, kInputHeight);
    return QSize(std::max(1, scaled.width()), h);
}

bool VideoDcode::setVideoSource(const QString &path, const QRect &crop, double frameInterval)
{
    videoPath = path;
    cropRect = crop;
    const double interval = std::isfinite(frameInterval) ? frameInterval : 1.0;
    // An interval of 2.5 rounds to 3, and 0.4 rounds to 0 and is raised to 1; the step is a
    // divisor in runBatched and must not be 0.
    frameStep = std::max(1, static_cast<int>(std::lround(interval)));
    errorText.clear();
    // Opened only to report an unusable video before the thread starts; runBatched opens a source
    // of its own.
    VideoFrameSource probe;
    if (!probe.open(path, 1)) {
        errorText = probe.errorString();
        return false;
    }
    return true;
}

bool VideoDcode::stopRequested() const
{
    // Without a flag the run cannot be stopped. Relaxed order is enough, since the flag announces
    // no other data.
    return stopFlag && stopFlag->load(std::memory_order_relaxed);
}

void VideoDcode::run()
{
    runBatched();
}

void VideoDcode::runBatched()
{
    errorText.clear();
    KeepAwake awake;
    const int awakeResult = awake.begin(QStringLiteral("LQXOCR"), QStringLiteral("正在识别视频字幕"));
    if (awakeResult == KeepAwake::Success)
        qDebug() << "开始禁用休眠 Sleep disabled successfully.";
    else
        qDebug().noquote() << QStringLiteral("失败禁用休眠Failed to disable sleep. Error code: %1").arg(awakeResult);

    // Shared by all endings, so completedSig also follows failures and cancellations. Sleep is
    // restored only if it was really held off.
    auto finish = [&] {
        qDebug() << "结束";
        emit completedSig();
        if (awake.isHeld()) {
            const int released = awake.end();
            if (released == KeepAwake::Success)
                qDebug() << "恢复休眠Sleep enabled successfully.";
            else
                qDebug().noquote() << QStringLiteral("失败恢复休眠Failed to enable sleep. Error code: %1").arg(released);
        }
    };
    auto fail = [&](const QString &reason) {
        errorText = reason;
        qWarning().noquote() << reason;
        emit failedSig(reason);
        finish();
    };

    if (!strategy) {
        fail(QStringLiteral("没有识别引擎"));
        return;
    }
    if (engineId != 0 && engineId != 4) {
        fail(QStringLiteral("不是光学识别引擎: %1").arg(engineId));
        return;
    }

    VideoFrameSource source;
    if (!source.open(videoPath, 0)) {
        fail(source.errorString());
        return;
    }
    const double startSec = startMs / 1000.0;
    const double endSec = endMs / 1000.0;
    if (!source.setRange(startSec, endSec)) {
        fail(source.errorString());
        return;
    }

    int threads = recognitionThreads > 0 ? recognitionThreads : std::clamp(QThread::idealThreadCount(), 1, 8);
    if (!concurrentRecognitionSafe(engineId))
        threads = 1;
    QThreadPool pool;
    // With one thread up to 3 frames are in flight, which keeps the worker supplied while limiting
    // the decoded pictures in memory.
    pool.setMaxThreadCount(threads);
    // One batch per frame: frames are spread over the recognition threads and reported in order.
    const int maxInFlight = threads + 2;
    std::deque<std::pair<std::shared_ptr<Batch>, QFuture<void>>> inFlight;

    const double rangeMs = (endSec - startSec) * 1000.0;
    bool cancelled = false;
    QString failure;

    auto report = [&](Batch &batch) {
        for (size_t i = 0; i < batch.images.size(); ++i) {
            const InferenceImage &image = *batch.images[i];
            My_sub sub;
            sub.time = image.timestampMs;
            sub.has_rect = 1;
            // The engine may return fewer entries than images; such a frame is still reported,
            // with empty lists.
            if (static_cast<qsizetype>(i) < batch.texts.size())
                sub.text_list = batch.texts.at(static_cast<qsizetype>(i));
            if (static_cast<qsizetype>(i) < batch.boxes.size())
                sub.rect_list = batch.boxes.at(static_cast<qsizetype>(i));
            emit addTextSig(sub);
            // Progress is relative to the chosen range: a frame at 12500 ms in 10000 to 20000 ms
            // gives 0.25.
            const float progress = rangeMs > 0 ? static_cast<float>((image.timestampMs - startSec * 1000.0) / rangeMs) : 1.0f;
            emit progress_updataSig(progress);
        }
        batch.images.clear();
    };
    // Reports the oldest batch once it is recognised; false when recognition failed.
    auto drainOne = [&]() -> bool {
        auto [batch, future] = std::move(inFlight.front());
        inFlight.pop_front();
        // Waits for the oldest batch even if later ones are done, which keeps the reports in frame
        // order.
        future.waitForFinished();
        if (!batch->error.isEmpty()) {
            failure = batch->error;
            return false;
        }
        // After a stop the result is dropped but still counts as success; the callers test the
        // flag themselves.
        if (!stopRequested())
            report(*batch);
        return true;
    };

    qint64 counter = 0;
    while (failure.isEmpty()) {
        if (!source.next())
            break;
        // Skipped frames are still read from the source; with frameStep 3, frames 0, 3 and 6 are
        // recognised.
        if (counter % frameStep == 0) {
            const QImage cut = source.currentImage(cropRect);
            if (!cut.isNull()) {
                const QSize size = inputSizeFor(cut.size());
                auto image = std::make_unique<InferenceImage>(cut, size.width(), size.height(),
                                                              static_cast<qint64>(std::trunc(source.currentTimeMs())));
                image->cropRect = (cropRect.isNull() || cropRect.isEmpty()) ? QRect() : cropRect;
                auto batch = std::make_shared<Batch>();
                batch->images.push_back(std::move(image));
                // The task holds its own reference to the batch. Capturing this is sound because
                // every way out of the function waits for the tasks.
                QFuture<void> future = QtConcurrent::run(&pool, [this, batch] { recognizeBatch(strategy, engineId, batch.get()); });
                inFlight.emplace_back(std::move(batch), std::move(future));
            }
        }
        ++counter;
        if (stopRequested()) {
            cancelled = true;
            break;
        }
        // Blocks only when the queue is full; otherwise it just collects batches that are already
        // finished. A failure leaves this loop, and the outer condition then ends decoding.
        while (!inFlight.empty() && (static_cast<int>(inFlight.size()) >= maxInFlight || inFlight.front().second.isFinished())) {
            if (!drainOne())
                break;
        }
    }
    if (cancelled) {
        emit cancelSig(0);
        // Recognitions in progress cannot be interrupted: wait for them and drop their frames.
        for (auto &entry : inFlight)
            entry.second.waitForFinished();
        inFlight.clear();
        finish();
        return;
    }
    while (!inFlight.empty() && failure.isEmpty())
        drainOne();
    // After a failure, later tasks may still be using the strategy, so they are waited for and
    // their results dropped.
    for (auto &entry : inFlight)
        entry.second.waitForFinished();
    inFlight.clear();
    // next() gives false both at the end of the range and on a decoding error; hasError tells them
    // apart. A recognition failure that came first keeps its message.
    if (failure.isEmpty() && source.hasError())
        failure = source.errorString();
    // A stop during the final draining counts as a cancellation, even if a failure was recorded as
    // well.
    if (stopRequested()) {
        emit cancelSig(0);
        finish();
        return;
    }
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    finish();
}
