// The detector, recogniser and angle classifier on their own, with the real installed models.

#include "ocr/angle_classifier.h"
#include "ocr/apple_vision_ocr.h"
#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

#include <QPainter>
#include <QtTest>

#include "support/drawn_text.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Runs the text detector, recogniser and angle classifier on the model files on disk and checks
// their load reports, results, failure handling and use from several threads. One detector and one
// recogniser are loaded in initTestCase and shared by the later slots, so a slot that changes a
// setting on them must put it back. Fixture frames or pictures drawn on the spot are wrapped in
// InferenceImage at a target size and passed by pointer in batches; results are matched to the
// input by position. AppleVisionOCR is held to the same rule of one output entry per image.
QString modelFile(const char *name)
{
    return PPOCR_onnx_strategy::resolveModelFolder(QString()) + QLatin1Char('/') + QLatin1String(name);
}

// An unset variable or a missing file gives a null QImage, not an error, and crops cut from it are
// null too. Slots that would otherwise fail in a confusing way check isNull() first.
QImage fixturePicture(const QString &name)
{
    return QImage(qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/ocr/") + name);
}

} // namespace

class TestTextModels : public QObject
{
    Q_OBJECT

    std::unique_ptr<TextDetector> detector;
    std::unique_ptr<TextRecognizer> recognizer;

private slots:
    // Qt Test calls this slot once before the others and skips them if a check here fails, so they
    // can use both pointers without testing them.
    void initTestCase()
    {
        detector = std::make_unique<TextDetector>(modelFile("det.onnx"), false);
        recognizer = std::make_unique<TextRecognizer>(modelFile("rec.onnx"), modelFile("keys.txt"), false);
        QVERIFY2(detector->loaded, qPrintable(detector->statusText));
        QVERIFY2(recognizer->loaded, qPrintable(recognizer->statusText));
    }

    void loadReports()
    {
        // The comparison is exact, down to the space before the line break. The recogniser's
        // report has two such lines, the model's first and the key file's second.
        QCOMPARE(detector->statusText, modelFile("det.onnx") + QStringLiteral(" is OK \n"));
        QCOMPARE(recognizer->statusText, modelFile("rec.onnx") + QStringLiteral(" is OK \n") + modelFile("keys.txt") +
                                             QStringLiteral(" is OK \n"));
        QVERIFY(!detector->coreMLInUse);
        QCOMPARE(recognizer->imgH, 48);
        // 6623 dictionary lines plus the appended space: one entry per class after the blank.
        QCOMPARE(int(recognizer->keys.size()), 6624);
        // A class finds its text by position, so the added space has to come last: put in front,
        // it would shift all 6623 dictionary entries by one.
        QCOMPARE(recognizer->keys.back(), std::string(" "));
    }

    // Passing true is a request, not a demand: both models must still load, and coreMLInUse must
    // stay false just as it does when false is passed.
    void gpuRequestStillRunsOnTheCpu()
    {
        TextDetector gpuDetector(modelFile("det.onnx"), true);
        QVERIFY(gpuDetector.loaded);
        QVERIFY(!gpuDetector.coreMLInUse);
        TextRecognizer gpuRecognizer(modelFile("rec.onnx"), modelFile("keys.txt"), true);
        QVERIFY(gpuRecognizer.loaded);
        QVERIFY(!gpuRecognizer.coreMLInUse);
    }

    // An object whose model did not load can still be called, but the two kinds answer
    // differently. The detector keeps one empty box list per image, so callers can go on indexing
    // by image; the recogniser returns no texts at all, so its result must be checked for size
    // before it is indexed.
    void missingModelIsReported()
    {
        TextDetector missing(QStringLiteral("/nonexistent/det.onnx"), false);
        QVERIFY(!missing.loaded);
        QVERIFY(!missing.statusText.isEmpty());
        InferenceImage image(QImage(), 64, 64, 0);
        const auto boxes = missing.detectBatch({&image});
        QCOMPARE(int(boxes.size()), 1);
        QVERIFY(boxes[0].empty());
        TextRecognizer missingRec(QStringLiteral("/nonexistent/rec.onnx"), QStringLiteral("/nonexistent/keys.txt"), false);
        QVERIFY(!missingRec.loaded);
        QVERIFY(missingRec.recognizeBatch({&image}, 960, 48).empty());
    }

    void recogniserGivesOneTextPerCrop()
    {
        // Three crops of the two lines (and a blank one) run as one [3, 3, 48, 960] tensor.
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        QVERIFY(!frame.isNull());
        const QImage zh = frame.copy(QRect(480, 530, 320, 70));
        const QImage en = frame.copy(QRect(410, 610, 460, 70));
        // One flat colour holds nothing to read, yet the crop must still get its own entry. Were
        // it dropped, the texts of crops behind it would move up by one.
        QImage blank(300, 60, QImage::Format_RGB32);
        blank.fill(QColor(0x20, 0x30, 0x40));
        InferenceImage a(zh, 960, 48, -1), b(en, 960, 48, -1), c(blank, 960, 48, -1);
        const std::vector<std::string> texts = recognizer->recognizeBatch({&a, &b, &c}, 960, 48);
        QCOMPARE(int(texts.size()), 3);
        QCOMPARE(QString::fromStdString(texts[0]), QStringLiteral("今天天气很好"));
        // Padded far to the right the model may lose a word gap; the letters are all there.
        QCOMPARE(QString::fromStdString(texts[1]).remove(QLatin1Char(' ')), QStringLiteral("Hellosubtitleworld"));
        QVERIFY(QString::fromStdString(texts[2]).trimmed().isEmpty());
        // The single-image form reads the same line.
        QCOMPARE(QString::fromStdString(recognizer->recognize(en)).trimmed(), QStringLiteral("Hello subtitle world"));
        // An empty batch is a valid call and gives an empty result, with no tensor of zero images
        // to run.
        QVERIFY(recognizer->recognizeBatch({}, 960, 48).empty());
    }

    void runtimeFailureGivesNoTexts()
    {
        // The recognition model takes 48 rows only: a 30-row crop makes the runtime fail.
        QImage picture(100, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The target height of 30 is what makes this call fail. The batch call still asks for 48
        // rows, and the same picture passes below once it is wrapped at height 48.
        InferenceImage crop(picture, 100, 30, -1);
        QString error;
        QVERIFY(recognizer->recognizeBatch({&crop}, 960, 48, &error).empty());
        QVERIFY(!error.isEmpty());
        // The message reaches the caller twice, through the pointer and through lastError(). With
        // a single thread both must agree.
        QCOMPARE(recognizer->lastError(), error);
        // The next call works again.
        InferenceImage good(picture, 100, 48, -1);
        // The error string still holds the failure from before, so finding it empty afterwards
        // shows that a successful call clears it. The result has one entry even though the picture
        // is plain white, since entries are counted per image and not per text found.
        QCOMPARE(int(recognizer->recognizeBatch({&good}, 960, 48, &error).size()), 1);
        QVERIFY(error.isEmpty());
    }

    void errorsBelongToTheirCall()
    {
        // One recogniser shared by two threads: one keeps failing, the other keeps reading. Each call
        // gets its own outcome, whatever the other thread's calls did meanwhile.
        QImage picture(100, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        InferenceImage bad(picture, 100, 30, -1);
        InferenceImage good(frame.copy(QRect(410, 610, 460, 70)), 960, 48, -1);
        constexpr int kCalls = 20;
        // The threads only count, and the checks come after the joins. A QCOMPARE inside a lambda
        // would return from the lambda alone and let the slot run on.
        std::atomic<int> lostFailures{0}, foreignFailures{0}, wrongTexts{0};
        std::thread failing([&] {
            for (int i = 0; i < kCalls; ++i) {
                // A fresh string for each call, so that a message left from an earlier round
                // cannot pass for this one's. The threads read their own string and not
                // lastError(), which belongs to the recogniser they share.
                QString error;
                if (!recognizer->recognizeBatch({&bad}, 960, 48, &error).empty() || error.isEmpty())
                    ++lostFailures;
            }
        });
        std::thread reading([&] {
            for (int i = 0; i < kCalls; ++i) {
                QString error;
                const std::vector<std::string> texts = recognizer->recognizeBatch({&good}, 960, 48, &error);
                if (!error.isEmpty())
                    ++foreignFailures;
                if (texts.size() != 1 || QString::fromStdString(texts[0]).remove(' ') != "Hellosubtitleworld")
                    ++wrongTexts;
            }
        });
        // Both threads must be joined before the first check: a failing check returns from the
        // slot, and destroying a thread that is still joinable ends the whole program.
        failing.join();
        reading.join();
        QCOMPARE(lostFailures.load(), 0);
        QCOMPARE(foreignFailures.load(), 0);
        QCOMPARE(wrongTexts.load(), 0);
    }

    void sideBySideCallsGiveTheResultsOfOneThread()
    {
        // Pictures and line crops of different sizes and texts, so that a call reading another
        // call's tensors, its shape or its scores would give a wrong answer. The reference comes
        // from one thread; then eight threads call the same detector, recogniser and classifier at
        // once, each starting at another picture.
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        QVERIFY(!frame.isNull());
        // Held through pointers, the images stay at their addresses while the vectors grow.
        std::vector<std::unique_ptr<InferenceImage>> pictures;
        pictures.push_back(std::make_unique<InferenceImage>(frame.copy(0, 500, 1280, 200), 960, 160, 0));
        pictures.push_back(std::make_unique<InferenceImage>(
            TestPictures::drawnText(QSize(640, 96), QStringLiteral("Seven quiet rivers")), 640, 96, 0));
        pictures.push_back(std::make_unique<InferenceImage>(
            TestPictures::drawnText(QSize(900, 120), QStringLiteral("一二三四五六七八")), 900, 128, 0));
        pictures.push_back(std::make_unique<InferenceImage>(
            TestPictures::drawnText(QSize(400, 64), QStringLiteral("42")), 400, 64, 0));
        std::vector<std::vector<QRect>> boxes;
        std::vector<std::unique_ptr<InferenceImage>> lines;
        std::vector<std::string> texts;
        for (const auto &picture : pictures) {
            QString error;
            boxes.push_back(detector->detectBatch({picture.get()}, 960, 768, 0, &error).at(0));
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(!boxes.back().empty());
            const QImage view = picture->toQImage();
            for (const QRect &box : boxes.back()) {
                // The boxes are in the pixels of the wrapped image, so the crops are cut from its
                // own view and not from the frame or the drawn picture it was made from.
                const QImage crop = view.copy(box);
                // The crop width follows from the shape of the box, with a floor of 32 columns for
                // very narrow ones. The lines therefore differ in width, which lets a mix-up of
                // tensor shapes between threads show.
                const int width = std::max(32, PPOCR_onnx_strategy::recognitionCropWidth(crop.size(), false));
                lines.push_back(std::make_unique<InferenceImage>(crop, width, 48, -1));
                texts.push_back(recognizer->recognizeBatch({lines.back().get()}, 960, 48, &error).at(0));
                QVERIFY2(error.isEmpty(), qPrintable(error));
            }
        }
        // Guards the reference itself. If the single thread had already read everything wrongly,
        // eight threads repeating the same mistakes would still match it.
        QVERIFY(std::find(texts.begin(), texts.end(), std::string("Seven quiet rivers")) != texts.end());
        AngleClassifier classifier(modelFile("cls.onnx"));
        const QImage upright = frame.copy(QRect(485, 530, 140, 70));
        const QImage turned = upright.transformed(QTransform().rotate(180));

        constexpr int kThreads = 8;
        std::atomic<int> wrongBoxes{0}, wrongTexts{0}, wrongClasses{0}, failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes t while the threads
            // run. The rest is captured by reference and outlives them, since they are joined in
            // this slot.
            threads.emplace_back([&, t] {
                QString error;
                for (size_t k = 0; k < 2 * pictures.size(); ++k) {
                    // Thread t starts at entry t and wraps around. With four pictures, thread 5
                    // begins at picture 1 and goes on with 2, 3 and 0, so neighbouring threads
                    // start on different pictures.
                    const size_t i = (k + size_t(t)) % pictures.size();
                    const auto found = detector->detectBatch({pictures[i].get()}, 960, 768, 0, &error);
                    failures += error.isEmpty() ? 0 : 1;
                    // The size is tested before the index, so an empty result counts as one wrong
                    // answer instead of reading past the end. Boxes must be equal to the pixel and
                    // in the same order.
                    wrongBoxes += found.size() == 1 && found[0] == boxes[i] ? 0 : 1;
                }
                for (size_t k = 0; k < 12 * lines.size(); ++k) {
                    const size_t i = (k + size_t(t)) % lines.size();
                    const auto read = recognizer->recognizeBatch({lines[i].get()}, 960, 48, &error);
                    failures += error.isEmpty() ? 0 : 1;
                    wrongTexts += read.size() == 1 && read[0] == texts[i] ? 0 : 1;
                }
                // The parity of k + t picks the picture and is also the expected class: thread 3
                // at k = 0 gives 1, so it passes the turned line and expects class 1.
                for (int k = 0; k < 6; ++k)
                    wrongClasses += classifier.run((k + t) % 2 ? turned : upright) == (k + t) % 2 ? 0 : 1;
            });
        }
        // Joining comes before the checks here too, as a failed one would leave the slot with
        // threads still running.
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(wrongBoxes.load(), 0);
        QCOMPARE(wrongTexts.load(), 0);
        QCOMPARE(wrongClasses.load(), 0);
    }

    void detectorBatchEntries()
    {
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        InferenceImage text(frame, 960, 768, 0);
        InferenceImage bgra(frame, 960, 768, 0);
        bgra.pixelFormat = 2; // no view: its slot stays zero
        // An image that cannot be read must neither fail the batch nor disturb its neighbour: the
        // first still gives its two lines, the second an empty list in its own place.
        const auto boxes = detector->detectBatch({&text, &bgra}, 960, 768);
        QCOMPARE(int(boxes.size()), 2);
        QCOMPARE(int(boxes[0].size()), 2);
        QVERIFY(boxes[1].empty());
        QVERIFY(detector->detectBatch({}).empty());
    }

    void boxesStayInsideSmallPictures()
    {
        // A 640 x 480 picture with text near its bottom: the boxes lie inside it.
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        InferenceImage image(frame.copy(320, 240, 640, 480), 640, 480, 0);
        const auto boxes = detector->detectBatch({&image});
        QCOMPARE(int(boxes.size()), 1);
        // The loop below would pass without checking anything if no box were found, so the list
        // must have entries first.
        QVERIFY(!boxes[0].empty());
        for (const QRect &box : boxes[0])
            QVERIFY2(box.top() < 480 && box.left() < 640, qPrintable(QDebug::toString(box)));
    }

    void mergedBoxesDoNotOverlap()
    {
        // Two lines drawn close together give overlapping grown boxes; with merging none overlap.
        QImage picture(960, 200, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 28));
        painter.drawText(QRect(0, 40, 960, 50), Qt::AlignCenter, QStringLiteral("First line of text"));
        painter.drawText(QRect(0, 82, 960, 50), Qt::AlignCenter, QStringLiteral("Second line of text"));
        painter.end();
        InferenceImage image(picture, 960, 224, 0);
        // The flag sits on the detector shared by the slots. It is put back right after the call
        // and before the first check, because a failing check returns at once and would leave
        // merging on for the slots that follow.
        detector->isMergeRect = true;
        const auto merged = detector->detectBatch({&image});
        detector->isMergeRect = false;
        QCOMPARE(int(merged.size()), 1);
        QVERIFY(!merged[0].empty());
        for (size_t i = 0; i < merged[0].size(); ++i)
            for (size_t j = i + 1; j < merged[0].size(); ++j)
                QVERIFY(!merged[0][i].intersects(merged[0][j]));
    }

    void singlePictureDetectionScalesBack()
    {
        // A 1920 x 1080 picture is detected at 960 x 540 inside the 960 x 960 canvas; boxes come back
        // in the picture's own pixels.
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"))
                                 .scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QList<QRect> boxes = detector->detect(frame);
        QVERIFY(!boxes.isEmpty());
        bool englishFound = false;
        for (const QRect &box : boxes)
            englishFound = englishFound || box.intersects(QRect(640, 930, 640, 60));
        QVERIFY(englishFound);
        // This bound shows that the scaling back took place: inside the canvas the picture covers
        // only 540 rows, so a box left in canvas pixels could not have a top above 700.
        for (const QRect &box : boxes)
            QVERIFY2(box.top() > 700, qPrintable(QDebug::toString(box)));
        QVERIFY(detector->detect(QImage()).isEmpty());
    }

    void angleClassifier()
    {
        AngleClassifier classifier(modelFile("cls.onnx"));
        QCOMPARE(classifier.classCount, 2);
        // 96 x 24 fills the whole 192 x 48 tensor; 50 x 100 leaves columns 24 to 191 at 0.0.
        QImage wide(96, 24, QImage::Format_RGB32);
        wide.fill(Qt::white);
        classifier.imageToInput(classifier.resizeImage(wide));
        // Index 191 is the last column of the first row, and 47 * 192 + 191 = 9215 the last value
        // of row 47. White at both means the picture reaches the right and bottom edges.
        QCOMPARE(classifier.inputData[191], 1.0f);
        QCOMPARE(classifier.inputData[47 * 192 + 191], 1.0f);
        QImage tall(50, 100, QImage::Format_RGB32);
        tall.fill(Qt::white);
        // The height is brought to 48 and the width follows: 50 * 48 / 100 = 24.
        QCOMPARE(classifier.resizeImage(tall).size(), QSize(24, 48));
        classifier.imageToInput(classifier.resizeImage(tall));
        QCOMPARE(classifier.inputData[23], 1.0f);
        // Column 23 is the last one the picture covers and 24 the first beside it. The tensor was
        // filled by the wide picture just before, so the zero also shows that old values do not
        // survive the next call.
        QCOMPARE(classifier.inputData[24], 0.0f);
        QCOMPARE(classifier.inputData[47 * 192 + 191], 0.0f);

        // An upright line is class 0, the same line turned over is class 1.
        const QImage line = fixturePicture(QStringLiteral("two_lines.png")).copy(QRect(485, 530, 140, 70));
        QCOMPARE(classifier.run(line), 0);
        QCOMPARE(classifier.run(line.transformed(QTransform().rotate(180))), 1);
        // A null picture is answered with class 0, the same as an upright line, so callers will
        // not turn it.
        QCOMPARE(classifier.run(QImage()), 0);
    }

    void systemBridgeKeepsOutputsAligned()
    {
        AppleVisionOCR bridge;
        bridge.setRecognitionLanguages({QStringLiteral("en-US")});
        const QImage frame = fixturePicture(QStringLiteral("two_lines.png"));
        // The first and third images hold the same pixels and differ only in cropRect, so any
        // difference between their boxes must come from the crop origin.
        InferenceImage first(frame.copy(0, 600, 1280, 100), 1280, 100, 0);
        InferenceImage unreadable(frame, 640, 360, 0);
        unreadable.pixelFormat = 1;
        InferenceImage third(frame.copy(0, 600, 1280, 100), 1280, 100, 0);
        third.cropRect = QRect(0, 600, 1280, 100);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        // The expected warning has to be announced before the call that prints it, and the slot
        // fails if it never appears. It thus also proves that the middle image took the failing
        // path.
        QTest::ignoreMessage(QtWarningMsg, "Failed to create CVPixelBufferRef from InferenceImage");
        bridge.recognizeBatch({&first, &unreadable, &third}, &texts, &boxes);
        QCOMPARE(texts.size(), 3);
        QCOMPARE(boxes.size(), 3);
        QVERIFY(texts[1].isEmpty() && boxes[1].isEmpty());
        QCOMPARE(texts[0], QStringList{QStringLiteral("Hello subtitle world")});
        QCOMPARE(texts[2], texts[0]);
        QCOMPARE(boxes[0].size(), 1);
        // The crop origin moves the third image's box into frame coordinates.
        QCOMPARE(boxes[2][0], boxes[0][0].translated(0, 600));

        QList<QStringList> none;
        QTest::ignoreMessage(QtWarningMsg, "Image data is empty!");
        // The box output may be null here, as the text output is further down; each of the two can
        // be asked for alone.
        bridge.recognizeBatch({}, &none, nullptr);
        QVERIFY(none.isEmpty());

        // Only a box output: still every box.
        QList<QRect> onlyBoxes;
        bridge.recognize(frame.copy(0, 600, 1280, 100), nullptr, &onlyBoxes);
        QCOMPARE(onlyBoxes.size(), 1);
        QCOMPARE(onlyBoxes[0], boxes[0][0]);
    }

    void systemLanguages()
    {
        // Only two codes are looked for, because the full list depends on the system the test runs
        // on.
        const QStringList codes = AppleVisionOCR::supportedLanguages();
        QVERIFY(codes.contains(QStringLiteral("en-US")));
        QVERIFY(codes.contains(QStringLiteral("zh-Hans")));
        // A code without a known name comes back unchanged, so a caller always has something to
        // display.
        QCOMPARE(AppleVisionOCR::localeDisplayName(QStringLiteral("xx-unknown")), QStringLiteral("xx-unknown"));
        QVERIFY(!AppleVisionOCR::currentLanguageCode().isEmpty());
    }
};

// The plain QTEST_MAIN is needed because drawing text with QPainter and QFont requires a GUI
// application object.
QTEST_MAIN(TestTextModels)
#include "tst_text_models.moc"
