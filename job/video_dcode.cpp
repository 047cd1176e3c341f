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
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ocr/inference_image.h"
#include "ocr/platform/ffmpeg_media.h"
#include "ocr/platform/keep_awake.h"
#include "ocr/ort_support.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"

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

// Recognises one batch in place; never throws.
void recognizeBatch(PPOCR_onnx_strategy *strategy, int engineId, Batch *batch)
{
    std::vector<InferenceImage *> images;
    images.reserve(batch->images.size());
    for (auto &image : batch->images)
        images.push_back(image.get());
    try {
        if (engineId == 0) {
            strategy->appleOCRRecognizeBatch(images, batch->texts, batch->boxes);
        } else {
            strategy->recognizeBatch(images, batch->texts, batch->boxes);
            if (!strategy->lastError.isEmpty())
                batch->error = strategy->lastError;
        }
    } catch (const std::exception &e) {
        batch->error = QStringLiteral("识别失败: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        batch->error = QStringLiteral("识别失败");
    }
}

constexpr int kMaxRecognitionThreads = 8;

// PaddleOCR strategies with model pairs of their own (one inference thread each), kept for the
// process and made again when the shared pair changes. Runs hold the recognition lock, so one run
// at a time uses them.
struct PrivatePairCache
{
    std::mutex mutex;
    std::shared_ptr<TextDetector> basis;
    std::vector<std::unique_ptr<PPOCR_onnx_strategy>> strategies;
};

std::vector<PPOCR_onnx_strategy *> privatePairStrategies(int count)
{
    static auto *cache = new PrivatePairCache; // lives until the process ends
    std::lock_guard<std::mutex> guard(cache->mutex);
    const std::shared_ptr<TextDetector> basis = PPOCR_onnx_strategy::sharedTextDetector();
    if (!basis)
        return {};
    if (cache->basis != basis) {
        cache->strategies.clear();
        cache->basis = basis;
    }
    const size_t first = cache->strategies.size();
    std::vector<std::unique_ptr<PPOCR_onnx_strategy>> made;
    for (size_t i = first; i < size_t(count); ++i)
        made.push_back(std::make_unique<PPOCR_onnx_strategy>(nullptr));
    // Loading a pair takes a few hundred milliseconds: load the new ones side by side.
    std::vector<std::thread> loaders;
    std::vector<char> ok(made.size(), 0);
    for (size_t i = 0; i < made.size(); ++i)
        loaders.emplace_back([&, i] { ok[i] = made[i]->loadPrivatePair(1) ? 1 : 0; });
    for (std::thread &t : loaders)
        t.join();
    for (size_t i = 0; i < made.size(); ++i)
        if (ok[i])
            cache->strategies.push_back(std::move(made[i]));
    std::vector<PPOCR_onnx_strategy *> list;
    for (size_t i = 0; i < cache->strategies.size() && i < size_t(count); ++i)
        list.push_back(cache->strategies[i].get());
    return list;
}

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
    VideoFrameSource probe;
    if (!probe.open(path, 1)) {
        errorText = probe.errorString();
        return false;
    }
    return true;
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

    // Recognition runs beside decoding on threads of its own. Each thread works through a strategy
    // of its own over the shared models; a PaddleOCR frame goes through detection then recognition,
    // which two threads keep busy at once; system text recognition has one engine per thread.
    const int cores = OrtSupport::availableCores();
    int threads = recognitionThreads > 0 ? recognitionThreads
                                         : (engineId == 4 ? std::min(cores, kMaxRecognitionThreads)
                                                          : std::clamp(cores, 1, kMaxRecognitionThreads));
    std::vector<std::unique_ptr<PPOCR_onnx_strategy>> ownStrategies;
    std::vector<PPOCR_onnx_strategy *> freeStrategies;
    if (engineId == 4 && threads >= 3)
        freeStrategies = privatePairStrategies(threads);
    if (freeStrategies.empty()) {
        // Few cores (or no pair of their own): the shared models, detection of one frame beside
        // recognition of the previous one.
        if (engineId == 4)
            threads = std::min(threads, 2);
        freeStrategies.push_back(strategy);
        for (int i = 1; i < threads; ++i) {
            auto extra = std::make_unique<PPOCR_onnx_strategy>(nullptr);
            if (engineId == 4 && !extra->loadModel())
                break;
            if (engineId == 0)
                extra->setAppleOCRLanguages(ocrLanguages);
            freeStrategies.push_back(extra.get());
            ownStrategies.push_back(std::move(extra));
        }
    }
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
