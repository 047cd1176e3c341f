// Milliseconds per frame of the OCR engines on a 1280 x 160 subtitle band holding a Chinese and an
// English line: PaddleOCR detection + recognition on one ONNX Runtime thread and on every available
// core, detection and recognition on their own, and the system text recognition (Tesseract). Then
// the throughput of one model pair called by 1, 2, 4 and 8 threads side by side, with sessions of one
// inference thread (what a run does) and of one thread per core.
//
// Run: build/bin/bench_ocr_engines [iterations]

#include "model/app_paths.h"
#include "model/cpu_cores.h"
#include "ocr/inference_image.h"
#include "ocr/ort_support.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

namespace {

QImage makeBand(bool twoLines)
{
    QImage band(1280, 160, QImage::Format_RGB32);
    band.fill(QColor(0x20, 0x30, 0x40));
    QPainter painter(&band);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(44);
    painter.setFont(font);
    painter.setPen(Qt::white);
    if (twoLines) {
        painter.drawText(QRect(0, 10, 1280, 70), Qt::AlignCenter, QStringLiteral("今天天气很好，我们去公园散步吧"));
        painter.drawText(QRect(0, 80, 1280, 70), Qt::AlignCenter, QStringLiteral("The weather is fine, let us walk"));
    } else {
        painter.drawText(QRect(0, 45, 1280, 70), Qt::AlignCenter, QStringLiteral("今天天气很好，我们去公园散步吧"));
    }
    painter.end();
    return band;
}

struct Figures
{
    double median, mean, best, cpu;
};

// CPU time of the calling thread: with one intra-op thread ONNX Runtime works on the caller, so
// this is the cost of a frame even on a machine busy with other work.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Figures measure(int iterations, const std::function<void()> &work)
{
    for (int i = 0; i < 3; ++i)
        work();
    std::vector<double> ms;
    QElapsedTimer timer;
    const double cpuStart = threadCpuMs();
    for (int i = 0; i < iterations; ++i) {
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double cpu = (threadCpuMs() - cpuStart) / iterations;
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size(), ms.front(), cpu};
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct Throughput
{
    double framesPerSecond;
    double cpuMsPerFrame; // processor time of the whole process per frame: what side by side costs
};

// `callers` threads recognising `frames` frames each through one strategy.
Throughput sideBySide(PPOCR_onnx_strategy &strategy, InferenceImage &image, int callers, int frames)
{
    const double cpuStart = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < frames; ++i) {
                QList<QStringList> t;
                QList<QList<QRect>> b;
                strategy.recognizeBatch({&image}, t, b);
            }
        });
    for (std::thread &t : threads)
        t.join();
    const double total = double(callers) * frames;
    return {total / (timer.nsecsElapsed() / 1e9), 1000.0 * (processCpuSeconds() - cpuStart) / total};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-42s median %7.1f ms  mean %7.1f ms  best %7.1f ms  caller cpu %7.1f ms\n", what, f.median,
                f.mean, f.best, f.cpu);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QGuiApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
    settings.setValue(QStringLiteral("PPOCRSetting/modelFolder_name"), QStringLiteral("isSystemModel isSystemModel"));

    const QImage band = makeBand(true);
    // What a run hands the engine: the band scaled into 960 x 768 with the height cut down to a
    // multiple of 32 (960 x 96, picture 768 x 96), and the band at its own size.
    InferenceImage oneLine(makeBand(false), 960, 96, 0);
    InferenceImage runImage(band, 960, 96, 0);
    InferenceImage fullImage(band, 1280, 160, 0);
    std::printf("1280x160 band, %d iterations, %d cores available\n", iterations, CpuCores::available());

    const int cores = CpuCores::available();
    for (int threads : {1, cores})
    for (InferenceImage *input : {&oneLine, &runImage, &fullImage}) {
        InferenceImage &image = *input;
        const QImage picture = image.toQImage().copy();
        PPOCR_onnx_strategy strategy;
        if (!strategy.loadModel()) {
            std::fprintf(stderr, "models did not load: %s\n", qPrintable(strategy.errorText));
            return 1;
        }
        // The same models with sessions of the requested thread count.
        strategy.rec = std::make_shared<TextRecognizer>(strategy.recPath, strategy.keysPath, false, threads);
        strategy.det = std::make_shared<TextDetector>(strategy.detPath, false, threads);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.recognizeBatch({&image}, texts, boxes);
        std::printf("\nORT intra-op threads: %d, engine input %lldx%lld   read: %s\n", strategy.det->intraOpThreads(),
                    image.width, image.height, qPrintable(texts.value(0).join(QStringLiteral(" | "))));

        print("det + rec (recognizeBatch)", measure(iterations, [&] {
                  QList<QStringList> t;
                  QList<QList<QRect>> b;
                  strategy.recognizeBatch({&image}, t, b);
              }));
        const std::shared_ptr<TextDetector> detector = strategy.det;
        print("det only (detectBatch)", measure(iterations, [&] { detector->detectBatch({&image}); }));
        const std::vector<QRect> found = detector->detectBatch({&image}).front();
        std::vector<std::unique_ptr<InferenceImage>> crops;
        for (const QRect &box : found) {
            const QImage crop = picture.copy(box);
            const int c = PPOCR_onnx_strategy::recognitionCropWidth(crop.size(), false);
            if (c > 0)
                crops.push_back(std::make_unique<InferenceImage>(
                    crop.scaled(c, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation), c, 48, -1));
        }
        const std::shared_ptr<TextRecognizer> recognizer = strategy.rec;
        print("rec only (every line of the band)", measure(iterations, [&] {
                  for (auto &crop : crops)
                      recognizer->recognizeBatch({crop.get()}, 960, 48);
              }));
    }

    std::printf("\nOne pair called side by side, engine input %lldx%lld: frames per second (processor ms per frame)\n",
                runImage.width, runImage.height);
    std::printf("%8s %24s %24s\n", "callers", "1 thread per session",
                QStringLiteral("%1 per session").arg(cores).toUtf8().constData());
    {
        PPOCR_onnx_strategy single;
        PPOCR_onnx_strategy pooled;
        if (!single.loadModel() || !pooled.loadModel())
            return 1;
        single.rec = std::make_shared<TextRecognizer>(single.recPath, single.keysPath, false, 1);
        single.det = std::make_shared<TextDetector>(single.detPath, false, 1);
        pooled.rec = std::make_shared<TextRecognizer>(pooled.recPath, pooled.keysPath, false, cores);
        pooled.det = std::make_shared<TextDetector>(pooled.detPath, false, cores);
        for (int callers : {1, 2, 4, 8}) {
            if (callers > cores)
                break;
            const int frames = std::max(4, iterations / 2);
            const Throughput one = sideBySide(single, runImage, callers, frames);
            const Throughput many = sideBySide(pooled, runImage, callers, frames);
            std::printf("%8d %15.1f (%5.0f ms) %15.1f (%5.0f ms)\n", callers, one.framesPerSecond, one.cpuMsPerFrame,
                        many.framesPerSecond, many.cpuMsPerFrame);
            std::fflush(stdout);
        }
    }

    PPOCR_onnx_strategy strategy;
    strategy.setAppleOCRLanguages({QStringLiteral("zh-Hans"), QStringLiteral("en-US")});
    QList<QStringList> texts;
    QList<QList<QRect>> boxes;
    InferenceImage &image = fullImage;
    strategy.appleOCRRecognizeBatch({&image}, texts, boxes);
    std::printf("\nTesseract (chi_sim+eng)   read: %s\n", qPrintable(texts.value(0).join(QStringLiteral(" | "))));
    print("system text recognition (Tesseract)", measure(std::max(3, iterations / 3), [&] {
              QList<QStringList> t;
              QList<QList<QRect>> b;
              strategy.appleOCRRecognizeBatch({&image}, t, b);
          }));
    strategy.setAppleOCRLanguages({QStringLiteral("en-US")});
    strategy.appleOCRRecognizeBatch({&image}, texts, boxes);
    print("system text recognition (Tesseract, eng)", measure(std::max(3, iterations / 3), [&] {
              QList<QStringList> t;
              QList<QList<QRect>> b;
              strategy.appleOCRRecognizeBatch({&image}, t, b);
          }));
    return 0;
}
