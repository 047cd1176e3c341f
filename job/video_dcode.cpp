#include "job/video_dcode.h"

#include <QDebug>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ocr/inference_image.h"
#include "job/recognition_resources.h"
#include "media/keep_awake.h"
#include "ocr/ort_support.h"
#include "ocr/ppocr_onnx_strategy.h"

namespace {

constexpr int kInputWidth = 960;
constexpr int kInputHeight = 768;

struct Batch
{
    std::vector<std::unique_ptr<InferenceImage>> images;
    QList<QStringList> texts;
    QList<QList<QRect>> boxes;
    QString error;
};

// Recognises one batch in place; never throws. The batch's error is the one of its own call.
void recognizeBatch(PPOCR_onnx_strategy *strategy, int engineId, Batch *batch)
{
    std::vector<InferenceImage *> images;
    images.reserve(batch->images.size());
    for (auto &image : batch->images)
        images.push_back(image.get());
    try {
        if (engineId == 0)
            strategy->appleOCRRecognizeBatch(images, batch->texts, batch->boxes);
        else
            strategy->recognizeBatch(images, batch->texts, batch->boxes, &batch->error);
    } catch (const std::exception &e) {
        batch->error = QStringLiteral("识别失败: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        batch->error = QStringLiteral("识别失败");
    }
}

constexpr int kMaxRecognitionThreads = 8;

} // namespace

VideoDcode::VideoDcode(QObject *parent) : QThread(parent)
{
    qDebug() << "创建视频解码";
}

VideoDcode::~VideoDcode()
{
    wait();
}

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
    frameStep = std::max(1, static_cast<int>(std::lround(interval)));
    errorText.clear();
    m_openedSource.reset();
    m_openedPath.clear();
    std::unique_ptr<FrameSource> source = frameSourceFactory ? frameSourceFactory() : nullptr;
    if (!source) {
        errorText = QStringLiteral("没有帧来源");
        return false;
    }
    if (!source->open(path, 0)) {
        errorText = source->errorString();
        return false;
    }
    m_openedSource = std::move(source);
    m_openedPath = path;
    return true;
}

void VideoDcode::releaseSource()
{
    if (isRunning())
        return; // the run owns it
    m_openedSource.reset();
    m_openedPath.clear();
}

bool VideoDcode::stopRequested() const
{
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

    // The file setVideoSource opened; a run started without it opens the file itself. Either way
    // the run's source is closed when the run ends.
    std::unique_ptr<FrameSource> sourceOwner;
    if (m_openedSource && m_openedPath == videoPath) {
        sourceOwner = std::move(m_openedSource);
    } else {
        m_openedSource.reset();
        sourceOwner = frameSourceFactory ? frameSourceFactory() : nullptr;
        if (!sourceOwner) {
            fail(QStringLiteral("没有帧来源"));
            return;
        }
        if (!sourceOwner->open(videoPath, 0)) {
            fail(sourceOwner->errorString());
            return;
        }
    }
    m_openedPath.clear();
    FrameSource &source = *sourceOwner;
    const double startSec = startMs / 1000.0;
    const double endSec = endMs / 1000.0;
    if (!source.setRange(startSec, endSec)) {
        fail(source.errorString());
        return;
    }

    // Recognition runs beside decoding on threads of its own. PaddleOCR threads all use the job's
    // strategy, whose one model pair runs several frames at once (each call keeps its tensors to
    // itself, each session runs a call on its caller's thread). System text recognition has one
    // engine per thread, kept by the recognition resources for the run's languages.
    const int cores = OrtSupport::availableCores();
    int threads = recognitionThreads > 0 ? recognitionThreads : std::clamp(cores, 1, kMaxRecognitionThreads);
    // Held for the whole run: a release meanwhile frees them only once the run has ended.
    std::vector<std::shared_ptr<PPOCR_onnx_strategy>> heldStrategies;
    std::vector<PPOCR_onnx_strategy *> freeStrategies;
    if (engineId == 4) {
        freeStrategies.assign(size_t(threads), strategy);
    } else {
        heldStrategies = RecognitionResources::instance().systemOcrStrategies(ocrLanguages, threads);
        for (const auto &held : heldStrategies)
            freeStrategies.push_back(held.get());
    }
    if (freeStrategies.empty())
        freeStrategies.push_back(strategy);
    threads = static_cast<int>(freeStrategies.size());
    // A waiting thread may run a queued recognition itself, so more tasks than pool threads can run
    // at once: each one waits for a free strategy.
    std::mutex freeMutex;
    std::condition_variable strategyFreed;
    auto recognizeWithAnyStrategy = [&](Batch *batch) {
        PPOCR_onnx_strategy *mine = nullptr;
        {
            std::unique_lock<std::mutex> guard(freeMutex);
            strategyFreed.wait(guard, [&] { return !freeStrategies.empty(); });
            mine = freeStrategies.back();
            freeStrategies.pop_back();
        }
        recognizeBatch(mine, engineId, batch);
        {
            std::lock_guard<std::mutex> guard(freeMutex);
            freeStrategies.push_back(mine);
        }
        strategyFreed.notify_one();
    };
    QThreadPool pool;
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
            if (static_cast<qsizetype>(i) < batch.texts.size())
                sub.text_list = batch.texts.at(static_cast<qsizetype>(i));
            if (static_cast<qsizetype>(i) < batch.boxes.size())
                sub.rect_list = batch.boxes.at(static_cast<qsizetype>(i));
            emit addTextSig(sub);
            const float progress = rangeMs > 0 ? static_cast<float>((image.timestampMs - startSec * 1000.0) / rangeMs) : 1.0f;
            emit progress_updataSig(progress);
        }
        batch.images.clear();
    };
    // Reports the oldest batch once it is recognised; false when recognition failed.
    auto drainOne = [&]() -> bool {
        auto [batch, future] = std::move(inFlight.front());
        inFlight.pop_front();
        future.waitForFinished();
        if (!batch->error.isEmpty()) {
            failure = batch->error;
            return false;
        }
        if (!stopRequested())
            report(*batch);
        return true;
    };

    qint64 counter = 0;
    while (failure.isEmpty()) {
        if (!source.next())
            break;
        if (counter % frameStep == 0) {
            const QImage cut = source.currentImage(cropRect);
            if (!cut.isNull()) {
                const QSize size = inputSizeFor(cut.size());
                auto image = std::make_unique<InferenceImage>(cut, size.width(), size.height(),
                                                              static_cast<qint64>(std::trunc(source.currentTimeMs())));
                image->cropRect = (cropRect.isNull() || cropRect.isEmpty()) ? QRect() : cropRect;
                auto batch = std::make_shared<Batch>();
                batch->images.push_back(std::move(image));
                QFuture<void> future = QtConcurrent::run(&pool, [&recognizeWithAnyStrategy, batch] { recognizeWithAnyStrategy(batch.get()); });
                inFlight.emplace_back(std::move(batch), std::move(future));
            }
        }
        ++counter;
        if (stopRequested()) {
            cancelled = true;
            break;
        }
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
    for (auto &entry : inFlight)
        entry.second.waitForFinished();
    inFlight.clear();
    if (failure.isEmpty() && source.hasError())
        failure = source.errorString();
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
