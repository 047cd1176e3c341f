// Milliseconds per frame of the OCR engines on a 1280 x 160 subtitle band holding a Chinese and an
// English line: PaddleOCR detection + recognition on one ONNX Runtime thread and on every available
// core, detection and recognition on their own, and the system text recognition (Tesseract).
//
// Run: build/bin/bench_ocr_engines [iterations]

#include "model/app_paths.h"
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
#include <cstdio>
#include <functional>
#include <numeric>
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
    std::printf("1280x160 band, %d iterations, %d cores available\n", iterations, OrtSupport::availableCores());

    for (int threads : {1, 0})
    for (InferenceImage *input : {&oneLine, &runImage, &fullImage}) {
        InferenceImage &image = *input;
        const QImage picture = image.toQImage().copy();
        PPOCR_onnx_strategy strategy;
        if (!strategy.loadModel()) {
            std::fprintf(stderr, "models did not load: %s\n", qPrintable(strategy.errorText));
            return 1;
        }
        if (threads > 0) {
            // The same models with sessions of the requested thread count.
            strategy.rec = std::make_shared<TextRecognizer>(strategy.recPath, strategy.keysPath, false, threads);
            strategy.det = std::make_shared<TextDetector>(strategy.detPath, false, threads);
        }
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
