// The two built-in PaddleOCR models side by side (PP-OCRv4 "系统自带-简体中文-轻量模型" and PP-OCRv5
// mobile "系统自带-简体繁体英文日文-轻量模型") on the OCR test pictures: characters wrong against
// the known lines (edit distance, spaces ignored), milliseconds per picture (median wall time) and
// the caller's CPU time per picture, sessions of one inference thread (what a run uses per caller).
//
// Run: build/bin/bench_ocr_models [iterations [fixtures folder]]   (fixtures: build/fixtures, made by
// the OCR tests' fixture step, scripts/test or ctest -R tst_ppocr_strategy)

#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Picture
{
    QString name;
    QImage band;        // the subtitle band of the frame
    QStringList lines;  // what it says, top to bottom
};

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Levenshtein distance over characters, spaces left out (the recogniser may join or split words).
int charactersWrong(QString read, QString expected)
{
    read.remove(QLatin1Char(' '));
    expected.remove(QLatin1Char(' '));
    const QList<uint> a = read.toUcs4(), b = expected.toUcs4();
    std::vector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// CPU time of the calling thread: with one inference thread ONNX Runtime works on the caller, so this
// is the cost of a picture even on a machine busy with other work.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QGuiApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString fixtures = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                      : QCoreApplication::applicationDirPath() + QStringLiteral("/../fixtures");
    const QString ocr = QDir::cleanPath(fixtures + QStringLiteral("/ocr"));

    std::vector<Picture> pictures;
    const QRect band(0, 500, 1280, 200);
    auto add = [&](const QString &name, const QString &file, const QStringList &textFiles) {
        Picture p{name, QImage(ocr + QLatin1Char('/') + file).copy(band), {}};
        for (const QString &t : textFiles)
            p.lines << readText(ocr + QLatin1Char('/') + t);
        if (p.band.isNull() || p.lines.contains(QString())) {
            std::fprintf(stderr, "missing fixture %s in %s\n", qPrintable(file), qPrintable(ocr));
            return false;
        }
        pictures.push_back(p);
        return true;
    };
    if (!add(QStringLiteral("Simplified Chinese + English"), QStringLiteral("two_lines.png"), {"zh.txt", "en.txt"})
        || !add(QStringLiteral("Traditional Chinese + Japanese 1"), QStringLiteral("tc_ja_0.png"), {"tc_0.txt", "ja_0.txt"})
        || !add(QStringLiteral("Traditional Chinese + Japanese 2"), QStringLiteral("tc_ja_1.png"), {"tc_1.txt", "ja_1.txt"}))
        return 1;

    std::printf("%d iterations per picture, 1280x200 bands, one inference thread per session\n", iterations);
    std::printf("%-34s %-8s %6s %8s %8s   %s\n", "picture", "model", "wrong", "ms", "cpu ms", "read");
    QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
    const QString stored = settings.value(QStringLiteral("PPOCRSetting/modelFolder_name")).toString();
    struct Total { int wrong = 0; int characters = 0; double ms = 0; double cpu = 0; };
    Total totals[2];
    const char *names[2] = {"PP-OCRv4", "PP-OCRv5"};
    for (const Picture &p : pictures) {
        for (int m = 0; m < 2; ++m) {
            settings.setValue(QStringLiteral("PPOCRSetting/modelFolder_name"),
                              m == 0 ? QStringLiteral("isSystemModel isSystemModel") : QStringLiteral("isSystemModel isSystemModel2"));
            settings.sync();
            PPOCR_onnx_strategy strategy;
            if (!strategy.loadModel()) {
                std::fprintf(stderr, "%s did not load: %s\n", names[m], qPrintable(strategy.errorText));
                return 1;
            }
            strategy.rec = std::make_shared<TextRecognizer>(strategy.recPath, strategy.keysPath, false, 1);
            strategy.det = std::make_shared<TextDetector>(strategy.detPath, false, 1);
            InferenceImage image(p.band, p.band.width(), p.band.height(), 0);
            QList<QStringList> texts;
            QList<QList<QRect>> boxes;
            strategy.recognizeBatch({&image}, texts, boxes); // warm-up
            std::vector<double> ms;
            const double cpuStart = threadCpuMs();
            for (int i = 0; i < iterations; ++i) {
                QElapsedTimer timer;
                timer.start();
                texts.clear();
                boxes.clear();
                strategy.recognizeBatch({&image}, texts, boxes);
                ms.push_back(timer.nsecsElapsed() / 1e6);
            }
            const double cpu = (threadCpuMs() - cpuStart) / iterations;
            std::sort(ms.begin(), ms.end());
            const QString read = texts.value(0).join(QStringLiteral(" | "));
            const int wrong = charactersWrong(texts.value(0).join(QString()), p.lines.join(QString()));
            totals[m].wrong += wrong;
            totals[m].characters += p.lines.join(QString()).remove(QLatin1Char(' ')).size();
            totals[m].ms += ms[ms.size() / 2];
            totals[m].cpu += cpu;
            std::printf("%-34s %-8s %6d %8.1f %8.1f   %s\n", qPrintable(p.name), names[m], wrong, ms[ms.size() / 2],
                        cpu, qPrintable(read));
            PPOCR_onnx_strategy::del_PPOCR_instance();
        }
    }
    for (int m = 0; m < 2; ++m)
        std::printf("%-8s total: %d of %d characters wrong; per picture %.1f ms (median wall time), %.1f ms cpu\n",
                    names[m], totals[m].wrong, totals[m].characters, totals[m].ms / double(pictures.size()),
                    totals[m].cpu / double(pictures.size()));
    settings.setValue(QStringLiteral("PPOCRSetting/modelFolder_name"), stored);
    return 0;
}
