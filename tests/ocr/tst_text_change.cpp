// When a frame's text counts as unchanged: outlined subtitle lines drawn over a busy background of
// random cells, the background moved, the picture passed through JPEG, the text changed by a letter.

#include "ocr/text_change.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

// Lets a vector of rectangles travel through QVariant, which addColumn() and QFETCH need for the
// box lists at the end of the file. It has to stand outside the unnamed namespace and before its
// first use.
Q_DECLARE_METATYPE(std::vector<QRect>)

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 120;

// Cells of three tones, as a cellular pattern behind subtitles looks; seed picks the pattern.
QImage background(quint32 seed, bool busy)
{
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    picture.fill(QColor(0x20, 0x30, 0x40));
    if (!busy)
        return picture;
    // The same seed gives the same cells in each run, so seeds 1 and 2 stand for one background
    // before and after it moved. The lightest tone, (154, 138, 96), is about 137 in grey, well
    // below white letters.
    QRandomGenerator random(seed);
    const QColor tones[] = {QColor(0x20, 0x30, 0x40), QColor(0x9a, 0x8a, 0x60), QColor(0x40, 0x50, 0x60)};
    QPainter painter(&picture);
    for (int y = 0; y < kHeight; y += 6)
        for (int x = 0; x < kWidth; x += 6)
            painter.fillRect(x, y, 6, 6, tones[random.bounded(3)]);
    return picture;
}

// Centres the bounds of the text across the picture and ends them at y 70. Bounds from x 2, 500
// wide, move by 230 - 2 = 228. A text of another width is centred anew, so changing the last
// letter can also shift the letters before it.
QPainterPath linePath(const QString &text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(39);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    path.translate((kWidth - bounds.width()) / 2 - bounds.left(), 70 - bounds.bottom());
    return path;
}

// White letters with a black outline, centred near the bottom.
QImage withLine(QImage picture, const QString &text, const QColor &fill = Qt::white)
{
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = linePath(text);
    // The pen is centred on the path, so half of its 5 pixels lies inside the letter. Filling
    // afterwards covers that half and leaves 2.5 pixels of outline; the other way round the
    // letters would get thinner.
    painter.strokePath(path, QPen(Qt::black, 5));
    painter.fillPath(path, fill);
    return picture;
}

// The bounds are those of the letters without their outline. The 8 pixels added around them take
// in the outline, 2.5 wide, and some background.
QRect boxOf(const QString &text)
{
    return linePath(text).boundingRect().toAlignedRect().adjusted(-8, -8, 8, 8);
}

QImage throughJpeg(const QImage &picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", quality);
    return QImage::fromData(bytes, "JPG");
}

// Every pixel brighter or darker by up to 22 levels, as FFmpeg's noise filter at strength 22 makes it.
QImage grainy(QImage picture, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y) {
        // Rows are read as 32-bit pixels, so the picture must have a 32-bit format, as
        // background() gives it. Passed by value, it detaches here and the caller's picture stays
        // unchanged.
        QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // bounded(45) gives 0 to 44, so d runs from -22 to 22, one value for the three
            // channels of a pixel. Clamping matters at the ends: 250 + 10 stays at 255 and does
            // not wrap around to 4.
            const int d = int(random.bounded(45)) - 22;
            auto shift = [d](int v) { return std::clamp(v + d, 0, 255); };
            row[x] = qRgb(shift(qRed(row[x])), shift(qGreen(row[x])), shift(qBlue(row[x])));
        }
    }
    return picture;
}

QImage grey(const QImage &picture)
{
    return TextChange::greyOf(picture);
}

} // namespace

class TestTextChange : public QObject
{
    Q_OBJECT

private slots:
    // The last column is the expected answer. A jpeg of 0 leaves out the compression, an empty
    // second leaves out the line, and moved takes another seed for the second picture, which
    // matters only when busy is set as well.
    void letters_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<int>("jpeg");
        QTest::addColumn<bool>("same");
        const QString line = QStringLiteral("The morning train left the station early");
        QTest::newRow("same line, still flat picture") << line << line << false << false << 0 << true;
        QTest::newRow("same line, compression noise") << line << line << false << false << 50 << true;
        QTest::newRow("same line, background moved behind it") << line << line << true << true << 0 << true;
        QTest::newRow("same line, background moved, compressed") << line << line << true << true << 40 << true;
        QTest::newRow("one word changed") << line << QStringLiteral("The morning train left the station late")
                                          << true << true << 40 << false;
        QTest::newRow("one letter changed in a long line")
            << line << QStringLiteral("The morning train left the station earlY") << true << true << 40 << false;
        QTest::newRow("one digit changed") << QStringLiteral("Take 1") << QStringLiteral("Take 2") << true << true << 40
                                           << false;
        QTest::newRow("one digit changed, flat") << QStringLiteral("Take 1") << QStringLiteral("Take 7") << false
                                                 << false << 50 << false;
        QTest::newRow("other line of the same length")
            << QStringLiteral("Nobody noticed it") << QStringLiteral("Everybody saw it!") << true << true << 40 << false;
        QTest::newRow("line gone") << line << QString() << true << true << 40 << false;
    }

    void letters()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, busy);
        QFETCH(bool, moved);
        QFETCH(int, jpeg);
        QFETCH(bool, same);
        QImage a = withLine(background(1, busy), first);
        QImage b = second.isEmpty() ? background(moved ? 2 : 1, busy) : withLine(background(moved ? 2 : 1, busy), second);
        if (jpeg > 0) {
            a = throughJpeg(a, jpeg);
            b = throughJpeg(b, jpeg);
        }
        // Both patches are cut with the box of the first text, so they cover the same place even
        // when the second line is wider or gone. The question is put both ways round: letters
        // found only in the second picture must count as much as letters found only in the first.
        const QRect box = boxOf(first);
        QCOMPARE(TextChange::sameLetters(TextChange::patchOf(grey(a), box), TextChange::patchOf(grey(b), box)), same);
        QCOMPARE(TextChange::sameLetters(TextChange::patchOf(grey(b), box), TextChange::patchOf(grey(a), box)), same);
    }

    // Grain of film or a camera, new in every frame, over a picture with a tone near the letters'
    // threshold: the same line stays the same, a changed letter is still seen.
    void lettersThroughGrain_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("the same line") << QStringLiteral("The morning train left the station early") << true;
        QTest::newRow("one letter changed") << QStringLiteral("The morning train left the station earlY") << false;
        QTest::newRow("one word changed") << QStringLiteral("The morning train left the station late") << false;
    }

    void lettersThroughGrain()
    {
        QFETCH(QString, second);
        QFETCH(bool, same);
        const QString first = QStringLiteral("The morning train left the station early");
        // Bars of a test picture: a dark blue, and a yellow whose grey lies just under the letters' threshold.
        QImage bars(kWidth, kHeight, QImage::Format_ARGB32);
        bars.fill(QColor(0x20, 0x30, 0x90));
        // The yellow covers x 640 to 959, under the end of the line, where the texts differ. By
        // qGray's weights (200, 180, 32) is about 163, which the grain spreads over 141 to 185,
        // differently in the two pictures.
        QPainter(&bars).fillRect(kWidth * 2 / 3, 0, kWidth / 3, kHeight, QColor(0xc8, 0xb4, 0x20));
        const QImage a = grainy(withLine(bars, first), 1);
        const QImage b = grainy(withLine(bars, second), 2);
        const QRect box = boxOf(first);
        QCOMPARE(TextChange::sameLetters(TextChange::patchOf(grey(a), box), TextChange::patchOf(grey(b), box)), same);
        QCOMPARE(TextChange::sameLetters(TextChange::patchOf(grey(b), box), TextChange::patchOf(grey(a), box)), same);
    }

    void lettersNeedContrast()
    {
        // A box of background alone has no letters to compare: it never counts as unchanged.
        const QImage flat = grey(background(1, false));
        const QRect box(100, 20, 200, 60);
        // Even a patch compared with itself gives false here, because equal pixels are not enough
        // without letters. The same answer is wanted for null pictures and for patches 200 and 201
        // pixels wide.
        QVERIFY(!TextChange::sameLetters(TextChange::patchOf(flat, box), TextChange::patchOf(flat, box)));
        QVERIFY(!TextChange::sameLetters(QImage(), QImage()));
        QVERIFY(!TextChange::sameLetters(TextChange::patchOf(flat, box), TextChange::patchOf(flat, box.adjusted(0, 0, 1, 0))));
    }

    // Beside the boxes of a line: nothing new while the cells move behind it in their dull tones;
    // a word appearing in the letters' tone, or bright specks drifting, is something to detect.
    void besideTheBoxes_data()
    {
        QTest::addColumn<QImage>("b");
        QTest::addColumn<bool>("nothingNew");
        const QString line = QStringLiteral("Keep the map dry until we reach the hills");
        QTest::newRow("the same frame") << withLine(background(1, true), line) << true;
        QTest::newRow("the cells moved, compressed") << throughJpeg(withLine(background(2, true), line), 40) << true;
        QImage added = withLine(background(2, true), line);
        {
            // The inner block ends the painter before the picture is put into a row. The word
            // stands on y 110, below the box of the line, which ends near 78, so it lies in the
            // part that noNewLetters() has to look at.
            QPainter painter(&added);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setBold(true);
            font.setPixelSize(22);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(30, 110), QStringLiteral("NEWS"));
        }
        QTest::newRow("a word appears below") << added << false;
        QImage specks = withLine(background(2, true), line);
        {
            QPainter painter(&specks);
            QRandomGenerator random(9);
            for (int i = 0; i < 40; ++i)
                painter.fillRect(random.bounded(kWidth), random.bounded(kHeight), 3, 3, Qt::white);
        }
        QTest::newRow("bright specks drift in") << specks << false;
    }

    void besideTheBoxes()
    {
        QFETCH(QImage, b);
        QFETCH(bool, nothingNew);
        // Has to be the text used in besideTheBoxes_data(), or the box computed from it would not
        // fit the line in b.
        const QString line = QStringLiteral("Keep the map dry until we reach the hills");
        const QImage a = grey(withLine(background(1, true), line));
        const QRect box = boxOf(line);
        // The tone comes from the letters of the first frame and is then looked for in the second,
        // outside the boxes passed along. Without a valid tone the answer of noNewLetters() would
        // say nothing about the row.
        const TextChange::LetterTone tone = TextChange::letterTone(TextChange::patchOf(a, box));
        QVERIFY(tone.valid);
        QVERIFY(tone.bright);
        QCOMPARE(TextChange::noNewLetters(a, grey(b), {box}, tone), nothingNew);
    }

    // A logo stays in a corner while a subtitle appears over a light or dark part of a still
    // picture. The letters of the logo's tone are what is looked for beside its box: an area of the
    // picture in that tone is not letters already there.
    void besideALogo_data()
    {
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<bool>("whiteLogo");
        const QColor dark(0x20, 0x30, 0x40);
        const QColor light(215, 215, 215);
        QTest::newRow("light picture, white logo") << light << light << true;
        QTest::newRow("half-light picture, white logo") << dark << light << true;
        QTest::newRow("dark picture, black logo") << dark << dark << false;
        QTest::newRow("light picture, black logo") << light << light << false;
    }

    void besideALogo()
    {
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QFETCH(bool, whiteLogo);
        QImage still(960, 540, QImage::Format_ARGB32);
        still.fill(top);
        const QRect logo(780, 20, 150, 40);
        {
            QPainter painter(&still);
            painter.fillRect(0, 270, 960, 270, bottom);
            painter.fillRect(logo, whiteLogo ? Qt::black : Qt::white);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(24);
            painter.setFont(font);
            painter.setPen(whiteLogo ? Qt::white : Qt::black);
            painter.drawText(logo, Qt::AlignCenter, QStringLiteral("NEWS 24"));
        }
        QImage subtitled = still;
        {
            QPainter painter(&subtitled);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path = linePath(QStringLiteral("Keep the light on for me"));
            // linePath() ends the line at y 70, so it now ends at y 450, in the lower half that
            // starts at 270 and far from the logo's rows 20 to 59. The centring still holds, as
            // this picture is 960 wide like kWidth.
            path.translate(0, 380);
            painter.strokePath(path, QPen(Qt::black, 5));
            painter.fillPath(path, Qt::white);
        }
        const QImage a = grey(throughJpeg(still, 60));
        const TextChange::LetterTone tone = TextChange::letterTone(TextChange::patchOf(a, logo));
        QVERIFY(tone.valid);
        QCOMPARE(tone.bright, whiteLogo);
        // Qualities 60 and 45 make the still picture differ from itself in its pixels. This check
        // shows that compression alone is not taken for letters, the next one that a new line is
        // still seen through it.
        QVERIFY(TextChange::noNewLetters(a, grey(throughJpeg(still, 45)), {logo}, tone));
        QVERIFY(!TextChange::noNewLetters(a, grey(throughJpeg(subtitled, 45)), {logo}, tone));
    }

    void band_data()
    {
        // No boxes are involved here: the whole band is compared, so a moved background counts as
        // a change, which letters() accepts. Differences from compression alone must still pass.
        QTest::addColumn<QImage>("a");
        QTest::addColumn<QImage>("b");
        QTest::addColumn<bool>("same");
        const QString line = QStringLiteral("Every window in the street was open");
        const QImage still = withLine(background(1, false), line);
        QTest::newRow("the same picture") << still << still << true;
        QTest::newRow("the same picture, compressed twice") << throughJpeg(still, 60) << throughJpeg(still, 45) << true;
        QImage stamped = still;
        {
            QPainter painter(&stamped);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(20);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(20, 30), QStringLiteral("a"));
        }
        QTest::newRow("a small letter appears") << still << stamped << false;
        // A full stop after the line: nine pixels, less than noise in the mean of their cell.
        QImage stopped = still;
        // The box ends 8 pixels past the letters. If they end at x 792, its right edge is 800 and
        // the stop covers x 794 to 796 and y 64 to 66, just after the last letter and above the
        // line's lower edge at 70.
        QPainter(&stopped).fillRect(QRect(boxOf(line).right() - 6, 64, 3, 3), Qt::white);
        QTest::newRow("a full stop appears") << still << stopped << false;
        QTest::newRow("the line changes") << still << withLine(background(1, false), line.toUpper()) << false;
        QTest::newRow("the background moves") << withLine(background(1, true), line) << withLine(background(2, true), line)
                                              << false;
        QTest::newRow("another size") << still << still.scaled(kWidth / 2, kHeight / 2) << false;
    }

    void band()
    {
        QFETCH(QImage, a);
        QFETCH(QImage, b);
        QFETCH(bool, same);
        QCOMPARE(TextChange::bandUnchanged(grey(a), grey(b)), same);
    }

    // The grey picture is the one Qt's own conversion to grey gives, smoothed alike, whatever the
    // picture: flat areas and letters, busy cells, grain where no two neighbours are equal, pixels
    // of any alpha, the other 32-bit formats, another colour space.
    void greyAsQtConverts_data()
    {
        QTest::addColumn<QImage>("picture");
        const QString line = QStringLiteral("Gate 8 closes at 5:30");
        QTest::newRow("a line over a flat picture") << withLine(background(1, false), line);
        QTest::newRow("a line over busy cells") << withLine(background(2, true), line);
        QTest::newRow("grain") << grainy(withLine(background(3, true), line), 4);
        QImage alpha = withLine(background(1, false), line);
        QRandomGenerator random(5);
        for (int y = 0; y < alpha.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(alpha.scanLine(y));
            // Steps of 1 to 40 pixels change only some of the alphas. The mask keeps the colour
            // bits, and Format_ARGB32 is not premultiplied, so a colour stays as it is whatever
            // its alpha, even 0.
            for (int x = 0; x < alpha.width(); x += 1 + int(random.bounded(40)))
                row[x] = (row[x] & 0xffffffu) | (random.bounded(256u) << 24);
        }
        QTest::newRow("any alpha") << alpha;
        QTest::newRow("RGB32") << withLine(background(1, false), line).convertToFormat(QImage::Format_RGB32);
        QTest::newRow("premultiplied") << alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage wide = withLine(background(1, false), line);
        // This only labels the pixels with another colour space and leaves their values, so a
        // conversion that ignored the label could give other greys than Qt's.
        wide.setColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("Display P3") << wide;
        QTest::newRow("one pixel wide") << withLine(background(1, true), line).copy(480, 0, 1, kHeight);
    }

    void greyAsQtConverts()
    {
        QFETCH(QImage, picture);
        // Both sides go through greyOf(), so both are smoothed. The right one gets a picture Qt
        // has already turned grey, which leaves the conversion to grey as the thing under test,
        // and QCOMPARE allows no pixel to be off.
        QCOMPARE(grey(picture), grey(picture.convertToFormat(QImage::Format_Grayscale8)));
    }

    void boxes_data()
    {
        using Boxes = std::vector<QRect>;
        QTest::addColumn<Boxes>("a");
        QTest::addColumn<Boxes>("b");
        QTest::addColumn<bool>("same");
        const QRect line(200, 40, 560, 48);
        QTest::newRow("none") << Boxes{} << Boxes{} << true;
        QTest::newRow("the same") << Boxes{line} << Boxes{line} << true;
        // The box becomes (197, 42, 567, 41): edges off by 2 to 5 pixels still pass. The next two
        // rows use 40 and 20, so together they hold the tolerance between these values without
        // fixing it.
        QTest::newRow("edges jitter") << Boxes{line} << Boxes{line.adjusted(-3, 2, 4, -5)} << true;
        QTest::newRow("a longer line") << Boxes{line} << Boxes{line.adjusted(-40, 0, 40, 0)} << false;
        QTest::newRow("moved down") << Boxes{line} << Boxes{line.translated(0, 20)} << false;
        QTest::newRow("a line more") << Boxes{line} << Boxes{line, line.translated(0, 60)} << false;
        QTest::newRow("a line gone") << Boxes{line} << Boxes{} << false;
    }

    void boxes()
    {
        using Boxes = std::vector<QRect>;
        QFETCH(Boxes, a);
        QFETCH(Boxes, b);
        QFETCH(bool, same);
        QCOMPARE(TextChange::sameBoxes(a, b), same);
    }
};

// Fonts and QPainterPath::addText() need a GUI application object, so the guiless main would not
// do here.
QTEST_MAIN(TestTextChange)
#include "tst_text_change.moc"
