// The PaddleOCR strategy and the system text recognition bridge against the real installed models
// and pictures with known text.

#include "job/recognition_resources.h"
#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

const QString kChinese = QStringLiteral("今天天气很好");
const QString kEnglish = QStringLiteral("Hello subtitle world");
// Where drawtext put the two lines in the 1280x720 frame (glyph extents, approximately).
const QRect kChineseArea(430, 530, 420, 70);
const QRect kEnglishArea(420, 610, 440, 70);

// The folder comes from LQX_FIXTURES. A file that cannot be read gives a null image, not a stop:
// the warning names the path, and a test that goes on without checking fails later where it
// expects text.
QImage fixturePicture(const QString &name)
{
    const QString path = qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/ocr/") + name;
    QImage image(path);
    if (image.isNull())
        qWarning() << "missing fixture" << path;
    return image;
}

// Writes to the stored settings of kelvo/lqxocr, where the value stays after a test function ends;
// init() therefore puts it back to empty, which stands for the built-in folder.
void setModelFolder(const QString &value)
{
    QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
    settings.setValue(QStringLiteral("PPOCRSetting/modelFolder_name"), value);
    settings.sync();
}

// Whether box lies (with a margin for the detector's growing) around the area where the text is.
bool near(const QRect &box, const QRect &area)
{
    // Two conditions, since the margin alone would accept a box beside the text. kChineseArea
    // covers y 530 to 599 and grows to 500 to 629: a box at y 602 to 628 fits the grown area but
    // touches no text, so intersects() refuses it.
    return area.adjusted(-40, -30, 40, 30).contains(box) && box.intersects(area);
}

} // namespace

// Instances of the strategy share a process-wide model pair and read the stored settings. Both
// outlive a test function, so the order matters: init() resets them, the test stores its settings,
// and only then loads.
class TestPPOCRStrategy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The process shares its pair through the recognition resources, as the application does.
        RecognitionResources::instance();
    }

    // Qt Test calls this before each test function and each data row, so the first loadModel() of
    // a test finds no published pair to take over and has to read the model files.
    void init()
    {
        PPOCR_onnx_strategy::del_PPOCR_instance();
        setModelFolder(QString());
    }

    // An empty crop means the whole frame. The targets scale the two axes differently: 1280x200
    // into 960x160 is 0.75 across and 0.8 down. A line at frame y 530 is at 30 in the band and at
    // 24 in the target, and must come back as 24 / 0.8 + 500 = 530.
    void recognizesBothLinesInFrameCoordinates_data()
    {
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QSize>("target");
        QTest::newRow("whole frame into 960x544") << QRect() << QSize(960, 544);
        QTest::newRow("subtitle band into 960x160") << QRect(0, 500, 1280, 200) << QSize(960, 160);
        QTest::newRow("band at its own size") << QRect(0, 500, 1280, 200) << QSize(1280, 200);
    }
    void recognizesBothLinesInFrameCoordinates()
    {
        QFETCH(QRect, crop);
        QFETCH(QSize, target);
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        QVERIFY(!frame.isNull());
        PPOCR_onnx_strategy strategy;
        QVERIFY2(strategy.loadModel(), qPrintable(strategy.errorText));

        const QImage source = crop.isNull() ? frame : frame.copy(crop);
        InferenceImage image(source, target.width(), target.height(), 1234);
        // The picture holds only the cropped pixels, so this rectangle is the link back to frame
        // coordinates. Without it nothing would tell that the band starts 500 rows down.
        image.cropRect = crop;
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.recognizeBatch({&image}, texts, boxes);

        QCOMPARE(texts.size(), 1);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(texts[0], QStringList({kChinese, kEnglish}));
        QCOMPARE(boxes[0].size(), 2);
        QVERIFY2(near(boxes[0][0], kChineseArea), qPrintable(QDebug::toString(boxes[0][0])));
        QVERIFY2(near(boxes[0][1], kEnglishArea), qPrintable(QDebug::toString(boxes[0][1])));
        QVERIFY(strategy.lastError().isEmpty());
    }

    // The picture without text goes first: if its empty entry were dropped, the lines of the
    // second picture would move to index 0 and the checks of both would fail.
    void batchKeepsOneEntryPerImage()
    {
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        PPOCR_onnx_strategy strategy;
        QVERIFY(strategy.loadModel());
        QImage blank(1280, 720, QImage::Format_RGB32);
        blank.fill(QColor(0x20, 0x30, 0x40));
        InferenceImage empty(blank, 960, 544, 0);
        InferenceImage text(frame, 960, 544, 40);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.recognizeBatch({&empty, &text}, texts, boxes);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(boxes.size(), 2);
        QVERIFY(texts[0].isEmpty());
        QVERIFY(boxes[0].isEmpty());
        QCOMPARE(texts[1], QStringList({kChinese, kEnglish}));
    }

    void systemBridgeReadsTheEnglishLine_data()
    {
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QSize>("target");
        QTest::newRow("whole frame") << QRect() << QSize(1280, 720);
        QTest::newRow("band") << QRect(0, 600, 1280, 100) << QSize(1280, 100);
    }
    // Goes through the platform's text recognition and makes no loadModel() call, so it does not
    // depend on the ONNX files. Only en-US is set, so the Chinese line may come out as anything
    // and is not checked.
    void systemBridgeReadsTheEnglishLine()
    {
        QFETCH(QRect, crop);
        QFETCH(QSize, target);
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        PPOCR_onnx_strategy strategy;
        strategy.setAppleOCRLanguages({QStringLiteral("en-US")});
        const QImage source = crop.isNull() ? frame : frame.copy(crop);
        InferenceImage image(source, target.width(), target.height(), 0);
        image.cropRect = crop;
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.appleOCRRecognizeBatch({&image}, texts, boxes);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(boxes.size(), 1);
        // The line is searched for because others may be found too. Texts and boxes run in
        // parallel, so the index found here also picks the box; it is checked first, as indexOf()
        // gives -1 for no match.
        const qsizetype at = texts[0].indexOf(kEnglish);
        QVERIFY2(at >= 0, qPrintable(texts[0].join(QLatin1Char('|'))));
        QVERIFY2(near(boxes[0][at], kEnglishArea), qPrintable(QDebug::toString(boxes[0][at])));
    }

    // Follows one strategy from a failed load to a working state. The steps build on each other:
    // strategy keeps its failure until a pair loaded by another strategy is there to pick up.
    void missingModelFilesAreNamed()
    {
        QTemporaryDir folder;
        setModelFolder(folder.path());
        PPOCR_onnx_strategy strategy;
        QVERIFY(!strategy.loadModel());
        for (const char *name : {"rec.onnx", "det.onnx", "cls.onnx", "keys.txt"})
            QVERIFY2(strategy.errorText.contains(QStringLiteral("文件不存在：") + folder.path() + '/' + name),
                     qPrintable(strategy.errorText));
        QVERIFY(!PPOCR_onnx_strategy::sharedTextDetector());
        QVERIFY(!strategy.textDetector());

        // A recognition with models that cannot load gives empty entries and says why.
        QImage picture(320, 96, QImage::Format_RGB32);
        picture.fill(Qt::white);
        InferenceImage image(picture, 320, 96, 0);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.recognizeBatch({&image}, texts, boxes);
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].isEmpty());
        QVERIFY(!strategy.lastError().isEmpty());
        // A failed load is not repeated frame after frame.
        const QString report = strategy.errorText;
        strategy.recognizeBatch({&image}, texts, boxes);
        QCOMPARE(strategy.errorText, report);

        // Once a usable pair is published (the settings page verified a folder), the strategy uses it.
        setModelFolder(QString());
        // Here page does the loading; strategy gets no second loadModel() call. That loaded is
        // true below shows that recognizeBatch() takes up a published pair even after a failure,
        // and that its success clears the earlier lastError().
        PPOCR_onnx_strategy page;
        QVERIFY(page.loadModel());
        texts.clear();
        boxes.clear();
        strategy.recognizeBatch({&image}, texts, boxes);
        QVERIFY(strategy.loaded);
        QVERIFY(strategy.lastError().isEmpty());
    }

    void gpuSettingIsLeftAloneWithoutAGpu()
    {
        PPOCR_onnx_strategy strategy;
        QVERIFY(strategy.loadModel());
        QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
        // contains() tells an absent key from one stored as false: loading must not write it. The
        // next check accepts both, since false is also its default.
        QVERIFY(!settings.contains(QStringLiteral("PPOCRSetting/model_selection_IsRunGPU_mac_For_first_time")));
        QVERIFY(!settings.value(QStringLiteral("PPOCRSetting/model_selection_IsRunGPU"), false).toBool());

        // A stored GPU choice still recognises, on the CPU.
        PPOCR_onnx_strategy::del_PPOCR_instance();
        settings.setValue(QStringLiteral("PPOCRSetting/model_selection_IsRunGPU"), true);
        settings.sync();
        PPOCR_onnx_strategy gpu;
        QVERIFY2(gpu.loadModel(), qPrintable(gpu.errorText));
        QVERIFY(!gpu.det->coreMLInUse);
        settings.remove(QStringLiteral("PPOCRSetting/model_selection_IsRunGPU"));
    }

    // Three good files are copied beside one bad one, so det.onnx is the one thing wrong. The
    // report must name that model and not blame rec, and one unusable model is enough to leave no
    // detector published.
    void brokenModelFileIsReportedNotFatal()
    {
        QTemporaryDir folder;
        const QString builtIn = PPOCR_onnx_strategy::resolveModelFolder(QString());
        for (const char *name : {"rec.onnx", "cls.onnx", "keys.txt"})
            QVERIFY(QFile::copy(builtIn + '/' + name, folder.filePath(name)));
        QFile broken(folder.filePath(QStringLiteral("det.onnx")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is not a model");
        broken.close();
        setModelFolder(folder.path());
        PPOCR_onnx_strategy strategy;
        QVERIFY(!strategy.loadModel());
        QVERIFY2(strategy.errorText.contains(QStringLiteral("det error:")), qPrintable(strategy.errorText));
        QVERIFY(!strategy.errorText.contains(QStringLiteral("rec error:")));
        QVERIFY(!PPOCR_onnx_strategy::sharedTextDetector());
    }

    // The second built-in set (PP-OCRv5 mobile) reads Traditional Chinese and Japanese lines exactly.
    void secondBuiltInModelReadsTraditionalChineseAndJapanese_data()
    {
        QTest::addColumn<int>("picture");
        QTest::newRow("library, hot day") << 0;
        QTest::newRow("film ending, bus") << 1;
    }
    void secondBuiltInModelReadsTraditionalChineseAndJapanese()
    {
        QFETCH(int, picture);
        const QString fixtures = qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/ocr/");
        // Reads an expected line, with %1 in the name replaced by the picture's number. The
        // content is not trimmed, so a line break at the end of the text file would count as a
        // difference.
        auto text = [&](const QString &name) {
            QFile file(fixtures + name.arg(picture));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QImage frame = fixturePicture(QStringLiteral("tc_ja_%1.png").arg(picture));
        QVERIFY(!frame.isNull());
        setModelFolder(QStringLiteral("isSystemModel isSystemModel2"));
        PPOCR_onnx_strategy strategy;
        QVERIFY2(strategy.loadModel(), qPrintable(strategy.errorText));

        const QRect band(0, 500, 1280, 200);
        InferenceImage image(frame.copy(band), 1280, 200, 0);
        image.cropRect = band;
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.recognizeBatch({&image}, texts, boxes);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0], QStringList({text(QStringLiteral("tc_%1.txt")), text(QStringLiteral("ja_%1.txt"))}));
    }

    void sharedPairOutlivesReleaseAndStrategies()
    {
        auto first = std::make_unique<PPOCR_onnx_strategy>();
        QVERIFY(first->loadModel());
        // Kept to the end of the test: besides serving as the value to compare with, this
        // reference keeps the first detector alive, so a newly loaded one cannot get the same
        // address and make the last check fail by chance.
        const std::shared_ptr<TextDetector> published = PPOCR_onnx_strategy::sharedTextDetector();
        QVERIFY(published);
        QCOMPARE(first->textDetector(), published);

        // A second strategy reuses the pair without touching its error text.
        PPOCR_onnx_strategy second;
        QVERIFY(second.loadModel());
        QVERIFY(second.errorText.isEmpty());
        QCOMPARE(second.det, published);

        // Destroying a strategy never releases the pair others use.
        first.reset();
        QCOMPARE(PPOCR_onnx_strategy::sharedTextDetector(), published);

        // Releasing drops only the process-wide reference; the holder still recognises, loading again.
        QVERIFY(PPOCR_onnx_strategy::del_PPOCR_instance());
        QVERIFY(!PPOCR_onnx_strategy::sharedTextDetector());
        QVERIFY(second.det);
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        InferenceImage image(frame, 960, 544, 0);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        second.recognizeBatch({&image}, texts, boxes);
        QCOMPARE(texts[0], QStringList({kChinese, kEnglish}));
        QVERIFY(PPOCR_onnx_strategy::sharedTextDetector());
        QVERIFY(PPOCR_onnx_strategy::sharedTextDetector() != published);
    }

    void degeneratePicturesGiveEmptyResults_data()
    {
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<QSize>("target");
        QTest::newRow("null picture") << QSize() << QSize(960, 160);
        QTest::newRow("band 4 pixels high") << QSize(1280, 4) << QSize(1280, 4);
        QTest::newRow("band 1 pixel wide") << QSize(1, 300) << QSize(1, 300);
        QTest::newRow("zero target") << QSize(1280, 720) << QSize(0, 0);
    }
    void degeneratePicturesGiveEmptyResults()
    {
        QFETCH(QSize, pictureSize);
        QFETCH(QSize, target);
        PPOCR_onnx_strategy strategy;
        // The models have to load here, or the empty results below would prove nothing: a failed
        // load gives an empty entry as well.
        QVERIFY(strategy.loadModel());
        QImage picture;
        if (pictureSize.isValid()) {
            picture = QImage(pictureSize, QImage::Format_RGB32);
            picture.fill(Qt::white);
        }
        InferenceImage image(picture, target.width(), target.height(), 0);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        strategy.recognizeBatch({&image}, texts, boxes);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(boxes.size(), 1);
        QVERIFY(texts[0].isEmpty());
    }

    void oneStrategyOnSeveralThreads()
    {
        // A run's recognition threads all use the job's strategy: calls side by side on one strategy
        // and one model pair give what one thread gives, picture by picture, whichever thread asks.
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        PPOCR_onnx_strategy strategy;
        QVERIFY(strategy.loadModel());
        const QList<QPair<QImage, QSize>> pictures{
            {frame, QSize(960, 544)},
            {frame.copy(0, 500, 1280, 200), QSize(960, 160)},
            {frame.copy(400, 590, 480, 100), QSize(480, 96)},
            {QImage(), QSize(960, 160)}, // nothing to read
        };
        // Reads the pictures once, starting at first and wrapping around: first = 1 reads pictures
        // 1, 2, 3, 0. Threads with different starts tend to be on different pictures at one
        // moment, where results mixed up between calls would show.
        auto read = [&strategy, &pictures](int first) {
            QList<QStringList> all;
            for (qsizetype k = 0; k < pictures.size(); ++k) {
                const auto &picture = pictures[(k + first) % pictures.size()];
                InferenceImage image(picture.first, picture.second.width(), picture.second.height(), k);
                QList<QStringList> texts;
                QList<QList<QRect>> boxes;
                // One error text per call: lastError() belongs to the strategy and could not tell
                // which thread it came from. A failure goes into the list as text, so it shows
                // even for the null picture, whose expected result is empty.
                QString error;
                strategy.recognizeBatch({&image}, texts, boxes, &error);
                all << (error.isEmpty() ? texts.value(0) : QStringList{QStringLiteral("failed: ") + error});
            }
            return all;
        };
        const QList<QStringList> expected{{kChinese, kEnglish}, {kChinese, kEnglish}, {kEnglish}, {}};
        QCOMPARE(read(0), expected);
        QList<QFuture<QList<QStringList>>> readers;
        for (int t = 0; t < 6; ++t)
            readers << QtConcurrent::run([&read, t] { return read(t); });
        // result() waits for its thread. The expected list is turned by the same t: for t = 1 it
        // is both lines, English, nothing, both lines. With four pictures, t = 4 and t = 5 repeat
        // the starts 0 and 1.
        for (int t = 0; t < readers.size(); ++t) {
            QList<QStringList> rotated;
            for (qsizetype k = 0; k < expected.size(); ++k)
                rotated << expected[(k + t) % expected.size()];
            QCOMPARE(readers[t].result(), rotated);
        }
        QVERIFY(strategy.lastError().isEmpty());
    }

    void singlePictureRecognitionJoinsLines()
    {
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        PPOCR_onnx_strategy strategy;
        QVERIFY(strategy.loadModel());
        QStringList lines;
        QList<QRect> boxes;
        strategy.recognize(frame, lines, boxes);
        QCOMPARE(lines, QStringList({kChinese, kEnglish}));
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].top() < boxes[1].top());
    }
};

// A QCoreApplication is enough, since the tests use QImage but no fonts, pixmaps or windows. The
// .moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPPOCRStrategy)
#include "tst_ppocr_strategy.moc"
