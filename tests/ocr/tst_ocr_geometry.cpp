// Golden values of the engines' geometry and decoding: inference images, tensor layout, crop widths,
// CTC decoding, dictionaries and the GPU runner's platform-free logic.

#include "ocr/angle_classifier.h"
#include "ocr/apple_vision_ocr.h"
#include "ocr/coreml_runner.h"
#include "ocr/inference_image.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;
using Floats = std::vector<float>;
// Lets these vectors travel through QVariant, which is how addColumn and QFETCH pass test data.
// The macro has to stand at global scope, before the types are used as columns.
Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(Ints)
Q_DECLARE_METATYPE(Floats)

class TestOcrGeometry : public QObject
{
    Q_OBJECT

private slots:
    void inferenceImageLayout()
    {
        QImage frame(1920, 1080, QImage::Format_RGB32);
        frame.fill(Qt::white);
        InferenceImage image(frame, 960, 768, 500);
        // Layout 3 stores one 32-bit word per pixel, hence the four bytes per pixel in the row
        // length below.
        QCOMPARE(image.pixelFormat, quint8(3));
        QCOMPARE(image.bytesPerRow, qint64(960 * 4));
        QCOMPARE(image.sourceSize, QSize(1920, 1080));
        QVERIFY(image.cropRect.isNull());
        QCOMPARE(image.timestampMs, qint64(500));
        // The returned QImage borrows the buffer, so the InferenceImage has to outlive it.
        const QImage view = image.toQImage();
        QCOMPARE(view.size(), QSize(960, 768));
        // The picture fills 960 x 540 at the top; the lower 228 rows stay zero.
        QCOMPARE(view.pixel(959, 539), qRgb(255, 255, 255));
        QCOMPARE(reinterpret_cast<const quint32 *>(view.constScanLine(540))[0], 0u);
        QCOMPARE(reinterpret_cast<const quint32 *>(view.constScanLine(767))[959], 0u);
        QCOMPARE(view.constBits(), image.data); // a view, not a copy
    }

    void inferenceImageFromNothing()
    {
        // A null picture still gets a full buffer of zeros, so later steps can read width times
        // height pixels without a special case.
        InferenceImage image(QImage(), 64, 32, -1);
        QCOMPARE(image.sourceSize, QSize(0, 0));
        QVERIFY(image.data);
        for (qint64 i = 0; i < image.bytesPerRow * image.height; ++i)
            QCOMPARE(image.data[i], uchar(0));
        // With no area there is nothing to view, and toQImage returns a null image.
        InferenceImage zero(QImage(), 0, 0, -1);
        QVERIFY(zero.toQImage().isNull());
    }

    void viewsByLayout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("hasView");
        QTest::newRow("RGB bytes") << 0 << true;
        QTest::newRow("BGRA bytes") << 2 << false;
        QTest::newRow("ARGB words") << 3 << true;
        QTest::newRow("unknown") << 1 << false;
    }
    void viewsByLayout()
    {
        QFETCH(int, layout);
        QFETCH(bool, hasView);
        InferenceImage image(QImage(), 16, 8, -1);
        // The layout is overwritten after construction, since the constructor sets it itself.
        // toQImage looks at the field when it is called and gives a null image for layouts it does
        // not map to a QImage format.
        image.pixelFormat = quint8(layout);
        QCOMPARE(!image.toQImage().isNull(), hasView);
    }

    void mappingBackToTheFrame()
    {
        // A 1920 x 200 cut-out at (0, 860) built into 960 x 768 (picture 960 x 100 in the buffer).
        QImage cut(1920, 200, QImage::Format_RGB32);
        cut.fill(Qt::black);
        InferenceImage image(cut, 960, 768, 0);
        image.cropRect = QRect(0, 860, 1920, 200);
        // The cut-out was scaled by 960 / 1920 = 0.5, so coordinates double: (10, 20, 100, 30)
        // becomes (20, 40, 200, 60). Adding the crop origin (0, 860) then gives y = 900. Scaling
        // has to come before the shift, because the origin is already in frame pixels.
        QCOMPARE(image.mapRectToSource(QRect(10, 20, 100, 30)), QRect(20, 900, 200, 60));
        // Without a source size only the crop origin applies.
        InferenceImage bare;
        bare.cropRect = QRect(5, 7, 10, 10);
        QCOMPARE(bare.mapRectToSource(QRect(1, 2, 3, 4)), QRect(6, 9, 3, 4));
    }

    void growingClamped()
    {
        // Factor 1.5 adds 5 to a side of 10, that is 2.5 at either end. At the origin the left and
        // top edges would become negative and are held at 0, while the right and bottom still grow
        // to 12. There is no upper limit, as the function is not given a picture size.
        QCOMPARE(growRectClamped(QRect(0, 0, 10, 10), 1.5), QRect(QPoint(0, 0), QPoint(12, 12)));
        // Away from the border both ends move: 50 becomes 47 and the last pixel 59 becomes 62.
        // Corner points are inclusive in QRect, so the side is 16 pixels after rounding.
        QCOMPARE(growRectClamped(QRect(50, 50, 10, 10), 1.5), QRect(QPoint(47, 47), QPoint(62, 62)));
        const std::vector<QRect> grown = growRectsClamped({QRect(0, 0, 10, 10), QRect(50, 50, 10, 10)}, 1.5);
        QCOMPARE(int(grown.size()), 2);
        QCOMPARE(grown[1], QRect(QPoint(47, 47), QPoint(62, 62)));
    }

    void mappingFromScaledCopies()
    {
        QImage picture(1920, 1080, QImage::Format_RGB32);
        // One factor serves both axes. Width limits the fit at 960 / 1920 = 0.5, so y = 20 maps to
        // 40; using the height ratio 1080 / 768 for y would give about 28.
        QCOMPARE(mapRectFromScaled(QRect(10, 20, 100, 30), picture, 960, 768), QRect(20, 40, 200, 60));
        QCOMPARE(mapRectsFromScaled({QRect(1, 1, 2, 2)}, picture, 960, 768), QList<QRect>{QRect(2, 2, 4, 4)});
    }

    void detectorTensorSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("tensor");
        QTest::newRow("multiples stay") << QSize(960, 544) << QSize(960, 544);
        // Each side is rounded up to a multiple of 32, so 540 becomes 17 * 32 = 544 and no picture
        // row is lost. The smallest side is 32, even for an empty picture.
        QTest::newRow("rounded up") << QSize(960, 540) << QSize(960, 544);
        QTest::newRow("thin band") << QSize(1280, 4) << QSize(1280, 32);
        QTest::newRow("empty") << QSize(0, 0) << QSize(32, 32);
        QTest::newRow("odd") << QSize(33, 65) << QSize(64, 96);
    }
    void detectorTensorSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, tensor);
        QCOMPARE(TextDetector::tensorSizeFor(picture.width(), picture.height()), tensor);
    }

    void detectorSlotValues()
    {
        // A 2 x 1 picture (red, white) in a 4 x 2 slot: planes red, green, blue, normalised per channel,
        // the rest untouched.
        QImage picture(2, 1, QImage::Format_ARGB32);
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        picture.setPixel(1, 0, qRgb(255, 255, 255));
        // Each plane holds 4 * 2 = 8 floats, and a value sits at plane * 8 + y * 4 + x. Index 17
        // is therefore the blue value of the white pixel at x = 1. The filler 42 shows which
        // entries were written.
        std::vector<float> slot(3 * 4 * 2, 42.0f);
        TextDetector::qimageTovector_v2(picture, 4, 2, slot.data());
        QCOMPARE(slot[0], (1.0f - 0.485f) / 0.229f);
        QCOMPARE(slot[8], (0.0f - 0.456f) / 0.224f);
        QCOMPARE(slot[16], (0.0f - 0.406f) / 0.225f);
        QCOMPARE(slot[17], (1.0f - 0.406f) / 0.225f);
        // Index 2 lies to the right of the picture and index 4 in the row below it. Neither is
        // written, so the caller has to clear a slot before reusing it for a smaller picture.
        QCOMPARE(slot[2], 42.0f);
        QCOMPARE(slot[4], 42.0f);
        // A null picture writes nothing.
        TextDetector::qimageTovector_v2(QImage(), 4, 2, slot.data());
        QCOMPARE(slot[4], 42.0f);
    }

    void singlePicturePreparation()
    {
        // Scaling and cutting need no loaded model, so a default-constructed detector is enough.
        const TextDetector detector; // fixed values only, no session
        QImage wide(1920, 1080, QImage::Format_RGB32);
        wide.fill(Qt::white);
        // Letterboxed into 960 x 960: the picture at 960 x 540 in the top-left corner, black below.
        const QImage canvas = detector.letterboxImage(wide, QSize(960, 960));
        QCOMPARE(canvas.size(), QSize(960, 960));
        QCOMPARE(canvas.pixel(959, 539), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(0, 540), qRgb(0, 0, 0));
        // Small pictures are never enlarged.
        QImage small(100, 50, QImage::Format_RGB32);
        small.fill(Qt::white);
        const QImage smallCanvas = detector.letterboxImage(small, QSize(960, 960));
        QCOMPARE(smallCanvas.pixel(99, 49), qRgb(255, 255, 255));
        // The first pixel right of the 100-pixel-wide picture is already padding, which shows that
        // it was placed at its own size.
        QCOMPARE(smallCanvas.pixel(100, 0), qRgb(0, 0, 0));
        // And back: the content cut out and stretched to the picture's size.
        QCOMPARE(detector.cropLetterboxContent(canvas, 1920, 1080).size(), QSize(1920, 1080));
        // The original size is needed to work out which part of the canvas holds the picture, here
        // the upper 540 rows. If black padding were cut out with it, the last pixel would not be
        // white.
        QCOMPARE(detector.cropLetterboxContent(canvas, 1920, 1080).pixel(1919, 1079), qRgb(255, 255, 255));

        // The long side is limited to 960, which makes the height 540, and that is then moved to
        // 544 so that both sides are multiples of 32.
        QCOMPARE(detector.resizeLimitSide(wide, 960).size(), QSize(960, 544));
        // The sides are adjusted separately, so the proportions can change: 100 x 50 becomes a
        // square of 96.
        QCOMPARE(detector.resizeLimitSide(small, 960).size(), QSize(96, 96));
        // Here the short side decides: 1080 becomes 960, the width follows as 1920 * 960 / 1080 =
        // 1706.67 and is brought to 53 * 32 = 1696.
        QCOMPARE(detector.resizeShortSide(wide).size(), QSize(1696, 960));
    }

    void recognizerSlotValues()
    {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setPixel(0, 0, qRgb(0, 0, 0));
        // Three planes of 48 rows with 32 values each; a value sits at plane * 48 * 32 + y * 32 +
        // x. Colours are mapped from 0..255 to -1..1, so the filler -1 is the same as black, and
        // the area beyond the picture reads as black padding.
        std::vector<float> slot(3 * 48 * 32, -1.0f);
        TextRecognizer::qimageTovector_v2(picture, 32, 48, slot.data());
        QCOMPARE(slot[0], -1.0f);
        QCOMPARE(slot[1], 1.0f);
        QCOMPARE(slot[32], 1.0f);            // row 1
        QCOMPARE(slot[3], -1.0f);            // beyond the picture
        QCOMPARE(slot[48 * 32 + 1], 1.0f);   // green plane
        QCOMPARE(slot[2 * 48 * 32 + 1], 1.0f);
    }

    void recognizerWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tensor");
        // The tensor width is rounded up to a multiple of 32, with 32 as the minimum, so the
        // padding goes to the right and no text is cut off.
        QTest::newRow("100 -> 128") << 100 << 128;
        QTest::newRow("0 -> 32") << 0 << 32;
        QTest::newRow("64 stays") << 64 << 64;
        QTest::newRow("960 stays") << 960 << 960;
    }
    void recognizerWidths()
    {
        QFETCH(int, width);
        QFETCH(int, tensor);
        QCOMPARE(TextRecognizer::singleTensorWidth(width), tensor);
    }

    void cropWidths_data()
    {
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<int>("width");
        // The crop is first scaled to a height of 48, 100 * 48 / 40 = 120, and then rounded down
        // to a multiple of 32. This is the opposite direction from singleTensorWidth.
        QTest::newRow("100x40 -> 120 -> 96") << QSize(100, 40) << 96;
        // A scaled width below 32 rounds down to 0, so callers have to expect a width of 0 for
        // narrow crops as well as for empty ones.
        QTest::newRow("20x40 -> 24 -> 0") << QSize(20, 40) << 0;
        // 3000 * 48 / 40 = 3600 is far beyond the limit, so the line is squeezed into 960.
        QTest::newRow("wide line is limited to 960") << QSize(3000, 40) << 960;
        QTest::newRow("exact 48 high") << QSize(320, 48) << 320;
        QTest::newRow("empty") << QSize(0, 0) << 0;
    }
    void cropWidths()
    {
        QFETCH(QSize, crop);
        QFETCH(int, width);
        QCOMPARE(PPOCR_onnx_strategy::recognitionCropWidth(crop, false), width);
        // With the flag set, the width is a fixed 960 whatever the crop, even an empty one.
        QCOMPARE(PPOCR_onnx_strategy::recognitionCropWidth(crop, true), 960);
    }

    void ctcDecoding_data()
    {
        QTest::addColumn<Ints>("classes");
        QTest::addColumn<std::string>("text");
        // Class 0 is the blank and class n stands for keys[n - 1]. Repeats are merged unless a
        // blank separates them: 5 5 gives one "e", the 5 after the blank a second one, and 7 the
        // space at the end of the keys.
        QTest::newRow("5 5 0 5 7 -> 4 4 6") << Ints{5, 5, 0, 5, 7} << std::string("ee ");
        QTest::newRow("3 3 3 -> one") << Ints{3, 3, 3} << std::string("c");
        QTest::newRow("3 0 3 -> two") << Ints{3, 0, 3} << std::string("cc");
        QTest::newRow("blanks only") << Ints{0, 0, 0} << std::string();
        QTest::newRow("last class is the space") << Ints{6, 7} << std::string("f ");
        // Class 99 lies beyond the seven keys and -4 below them. They add no text, and the
        // characters around them are kept.
        QTest::newRow("outside the dictionary skipped") << Ints{1, 99, 2, -4} << std::string("ab");
        QTest::newRow("nothing") << Ints{} << std::string();
    }
    void ctcDecoding()
    {
        QFETCH(Ints, classes);
        QFETCH(std::string, text);
        const Strings keys{"a", "b", "c", "d", "e", "f", " "};
        QCOMPARE(TextRecognizer::ctcDecode(classes, keys), text);
    }

    // The space between two words as the recogniser scores it on a busy picture: the scores of the
    // gaps are those of real readings of a line over a moving texture ("Keep the map dry until ...",
    // read "dryuntil" in 12 of 16 frames). Steps: a character scored 1.0, or a number: the space
    // scored that and the blank the rest (above 0.5 the space itself wins).
    void spaceBetweenWords_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("text");
        QTest::newRow("space at 0.31 between two words") << "d r y 0.31 0.12 u n" << "dry un";
        QTest::newRow("space at 0.16 between two words") << "d r y 0.16 u n" << "dry un";
        // Together with the 0.16 row above and the 0.11 row below, this pins the limit between
        // letters: a losing space is still read at 0.16 but no longer at 0.11.
        QTest::newRow("space at 0.09 between two words is not read") << "d r y 0.09 0.02 u n" << "dryun";
        QTest::newRow("space at 0.11 inside a word") << "h i l 0.11 l s" << "hills";
        // The space wins the middle step with 0.51. The weaker scores on either side belong to the
        // same gap and must not add further spaces.
        QTest::newRow("a space that won is read once") << "d r y 0.3 0.51 0.2 u n" << "dry un";
        // The neighbours count as well as the score: between Chinese characters even 0.4 gives no
        // space, though that is more than enough between letters.
        QTest::newRow("between two Chinese characters") << "我 0.4 们" << "我们";
        QTest::newRow("between a letter and a mark") << "R e a l 0 l y 0.3 ?" << "Really?";
        // A gap needs a character on both sides, so a losing space at either end of the line is
        // dropped.
        QTest::newRow("before the first and after the last character") << "0.4 d r y 0.4" << "dry";
        // The blank wins the gap step, which keeps the two letters apart, and the space score then
        // puts a space between them. Both rules act on the same step.
        QTest::newRow("a letter repeated across a gap") << "l 0.3 l" << "l l";
        // Scores read over "at 89:59", "costs 1,250", "MP3", "A4", "5km" and "1250".
        QTest::newRow("space at 0.42 between a word and a number") << "a 0.42 #8 #9" << "a 89";
        QTest::newRow("space at 0.16 between a word and a number") << "s 0.16 #1" << "s 1";
        QTest::newRow("space at 0.3 between a number and a word") << "#5 0.3 d a y" << "5 day";
        // A score of 0 makes the step a pure blank, so a change from letter to digit does not
        // bring a space by itself.
        QTest::newRow("a letter and a digit written together") << "R 0 #3 d 0 #5" << "R3d5";
        QTest::newRow("no space inside a number") << "#1 0.3 #2 #5" << "125";
        QTest::newRow("no space between a digit and a Chinese character") << "#5 0.4 我" << "5我";
    }
    void spaceBetweenWords()
    {
        QFETCH(QString, steps);
        QFETCH(QString, text);
        const Strings keys{"d", "r", "y", "u", "n", "h", "i", "l", "s", "e", "a", "R", "?", "我", "们",
                           "1", "2", "3", "5", "8", "9", " "};
        // One class more than there are keys, for the blank at 0. The space is the last key and so
        // the last class: 22 keys give 23 classes, with the space at 22.
        const int classes = int(keys.size()) + 1;
        const int space = int(keys.size());
        std::vector<float> scores;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            std::vector<float> column(size_t(classes), 0.0f);
            // a score of the space, or a key ("#" before a digit)
            bool number = false;
            // A bare "8" would parse as a score, so digits carry a "#", and that prefix is tested
            // before trying to parse the step.
            const float value = step.startsWith(QLatin1Char('#')) ? 0.0f : step.toFloat(&number);
            if (number) {
                column[size_t(space)] = value;
                // The two scores add up to 1, so the blank wins as long as the space is below 0.5.
                // That is the case the decoder has to rescue.
                column[0] = 1.0f - value;
            } else {
                const QString name = step.startsWith(QLatin1Char('#')) ? step.mid(1) : step;
                const auto key = std::find(keys.cbegin(), keys.cend(), name.toStdString());
                QVERIFY(key != keys.cend());
                // Plus one, because class 0 is the blank.
                column[size_t(key - keys.cbegin()) + 1] = 1.0f;
            }
            // Columns are appended step after step, the order the shape below describes: one line,
            // then steps, then classes. Six steps make 6 * 23 = 138 scores.
            scores.insert(scores.end(), column.cbegin(), column.cend());
        }
        const std::vector<int64_t> shape{1, int64_t(scores.size()) / classes, classes};
        const Strings texts = TextRecognizer::decodeScores(scores.data(), scores.size(), shape, keys);
        QCOMPARE(texts.size(), size_t(1));
        QCOMPARE(QString::fromStdString(texts.front()), text);
    }

    void bestClassTies()
    {
        const float tie[] = {0.1f, 0.7f, 0.7f, 0.2f};
        // On a tie the lower index wins, so the result does not depend on anything but the scores.
        // A count of 0 gives index 0 without reading the array.
        QCOMPARE(TextRecognizer::bestClass(tie, 4), 1);
        QCOMPARE(TextRecognizer::bestClass(tie, 0), 0);
        // Scores far below zero must still give a valid index, so a search cannot use -1 to say
        // that nothing was found.
        const float low[] = {-20000.0f, -20000.0f};
        QCOMPARE(TextRecognizer::bestClass(low, 2), 0);
        const float cls[] = {0.5f, 0.5f};
        QCOMPARE(AngleClassifier::bestIndex(cls, 2), 0);
        const float none[] = {-1.0f, -3.0f};
        QCOMPARE(AngleClassifier::bestIndex(none, 2), 0);
        const float second[] = {0.1f, 0.9f};
        QCOMPARE(AngleClassifier::bestIndex(second, 2), 1);
    }

    void dictionaries_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Strings>("entries");
        // The empty line in the middle stays as an entry, because a key's position is its class
        // number and dropping it would shift the keys after it. The final newline adds no entry,
        // and a space is appended as the last key.
        QTest::newRow("LF") << QByteArray("a\nb\n\nc\n") << Strings{"a", "b", "", "c", " "};
        // The carriage return has to be removed too, or it would become part of the recognised
        // text and the empty line would no longer be empty.
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n\r\nc\r\n") << Strings{"a", "b", "", "c", " "};
        QTest::newRow("no final newline") << QByteArray("a\nb") << Strings{"a", "b", " "};
        QTest::newRow("empty file") << QByteArray() << Strings{" "};
        QTest::newRow("UTF-8") << QByteArray("你\n好\n") << Strings{"你", "好", " "};
    }
    void dictionaries()
    {
        QFETCH(QByteArray, content);
        QFETCH(Strings, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keys.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes, so the readers below see the full content.
        file.close();
        bool ok = false;
        QCOMPARE(TextRecognizer::readDictionary(path, &ok), entries);
        QVERIFY(ok);
        // The GPU runner reads the same file with its own function. The two must agree, or the
        // same class would mean different characters on the two paths.
        QCOMPARE(PPOCR_AppleCoreML::readKeys(path.toStdString()), entries);
    }

    void missingDictionary()
    {
        // Starts as true, so the check below proves that the call itself reports the failure.
        bool ok = true;
        // A missing file gives no entries at all, while an empty file still gives the appended
        // space.
        QVERIFY(TextRecognizer::readDictionary(QStringLiteral("/nonexistent/keys.txt"), &ok).empty());
        QVERIFY(!ok);
        QVERIFY(PPOCR_AppleCoreML::readKeys("/nonexistent/keys.txt").empty());
    }

    void gpuRunnerLogic_data()
    {
        QTest::addColumn<Floats>("values");
        QTest::addColumn<std::string>("text");
        // Class indices arrive as floats here, and the decoding follows the same rules as
        // ctcDecode: 12 12 merges into one "l", the blank allows a second, and 7 is "g".
        QTest::newRow("12 12 0 12 7 -> 11 11 6") << Floats{12, 12, 0, 12, 7} << std::string("llg");
        QTest::newRow("0 0 -> empty") << Floats{0, 0} << std::string();
        QTest::newRow("last class -> space") << Floats{13} << std::string(" ");
        // With 13 keys the highest valid class is 13, the space, so 14 is the first to be skipped.
        QTest::newRow("beyond the dictionary skipped") << Floats{14, 500, 1} << std::string("a");
    }
    void gpuRunnerLogic()
    {
        QFETCH(Floats, values);
        QFETCH(std::string, text);
        const Strings keys{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", " "};
        QCOMPARE(decodeClassIndices(values, keys), text);
    }

    void halfFloats_data()
    {
        QTest::addColumn<int>("half");
        QTest::addColumn<float>("value");
        QTest::newRow("zero") << 0x0000 << 0.0f;
        // The layout is one sign bit, five exponent bits with a bias of 15, and ten fraction bits.
        // 0x3c00 has exponent 15 and fraction 0, which is 2^0 = 1.
        QTest::newRow("one") << 0x3c00 << 1.0f;
        QTest::newRow("minus two") << 0xc000 << -2.0f;
        QTest::newRow("half") << 0x3800 << 0.5f;
        QTest::newRow("largest") << 0x7bff << 65504.0f;
        // Exponent 0 means a subnormal without the implied leading one, so this is 2^-24 and needs
        // a branch of its own.
        QTest::newRow("smallest subnormal") << 0x0001 << 5.9604644775390625e-08f;
        // Exponent 13 and fraction 205 give 2^-2 * (1 + 205 / 1024), about 0.30005. QCOMPARE
        // allows a small relative difference for floats, so the shortened decimal is close enough.
        QTest::newRow("0.3 rounded") << 0x34cd << 0.30004882812f;
    }
    void halfFloats()
    {
        QFETCH(int, half);
        QFETCH(float, value);
        QCOMPARE(halfToFloat(uint16_t(half)), value);
    }

    void gpuRunnerIsUnavailableHere()
    {
        QVERIFY(!isAppleCoreMLAvailable());
        PPOCR_AppleCoreML runner;
        // Where the platform lacks Core ML, a load must fail with -1 and leave a message in
        // errorLog, so that a caller can go on with another engine.
        QCOMPARE(runner.loadDetModel("/nonexistent/macOSGPU/det.mlmodelc"), -1);
        QVERIFY(!runner.errorLog.empty());
        QCOMPARE(runner.loadRecModel("/nonexistent/macOSGPU/rec.mlmodelc", "/nonexistent/keys.txt"), -1);
        // Without a loaded model the batch calls return no results, for an empty batch as well as
        // for one that holds an image.
        QVERIFY(runner.detectBatch({}).empty());
        InferenceImage image(QImage(), 960, 768, 0);
        QVERIFY(runner.detectBatch({&image}).empty());
        QVERIFY(runner.recognizeBatch({&image}).empty());
    }

    void bridgeBoxConversion_data()
    {
        QTest::addColumn<QRectF>("normalised");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("box");
        // The normalised box has its origin at the bottom left, pixels have theirs at the top
        // left, so y is flipped: (1 - 0.5 - 0.25) * 80 = 20. The box height has to be subtracted
        // too, because the pixel box starts at its upper edge.
        QTest::newRow("quarter box") << QRectF(0.25, 0.5, 0.5, 0.25) << QSize(100, 80) << QRect(25, 20, 50, 20);
        QTest::newRow("whole picture") << QRectF(0, 0, 1, 1) << QSize(640, 360) << QRect(0, 0, 640, 360);
        // A box resting on the bottom edge has y = 0 and ends up at (1 - 0 - 0.1) * 500 = 450, the
        // last 50 rows.
        QTest::newRow("bottom strip") << QRectF(0.1, 0.0, 0.8, 0.1) << QSize(1000, 500) << QRect(100, 450, 800, 50);
    }
    void bridgeBoxConversion()
    {
        QFETCH(QRectF, normalised);
        QFETCH(QSize, picture);
        QFETCH(QRect, box);
        QCOMPARE(normalizedBoxToPixels(normalised, picture.width(), picture.height()), box);
    }
};

// QImage works without a window system, so a QCoreApplication is enough for these tests.
QTEST_GUILESS_MAIN(TestOcrGeometry)
#include "tst_ocr_geometry.moc"
