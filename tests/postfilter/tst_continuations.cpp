// Subtitles that follow each other on one line: back-to-back texts where one extends the other stay
// apart, the steps of a text revealed bit by bit join the text they grow into.

#include <QtTest>

#include "model/post_filter.h"
#include "scenario.h"

using scenario::Shown;

using scenario::describe;

namespace {

// A line whose first character sits at x: 24 pixels per character, 48 high.
QRect fromLeft(const QString &text, int x = 400, int cy = 640)
{
    // The box keeps its left edge at x and grows to the right, so "Wait" spans 400 to 495 and
    // "Wait for" 400 to 591. This imitates text typed out in place, while a centred box moves its
    // left edge with every added letter.
    return QRect(x, cy - 24, int(text.size()) * 24, 48);
}

// Texts shown one after another at one place from `start`, each for its duration (ms).
QList<Shown> oneAfterAnother(qint64 start, const QList<std::pair<QString, qint64>> &texts, bool centred,
                             int cy = 640)
{
    QList<Shown> shown;
    for (const auto &[text, duration] : texts) {
        // The end is inclusive, one millisecond before the next start, so a sampled moment falls
        // into one text at most. From 500 with two durations of 2000 the spans are 500-2499 and
        // 2500-4499.
        shown << Shown{text, start, start + duration - 1,
                       centred ? scenario::subtitleBox(text, cy) : fromLeft(text, 400, cy)};
        start += duration;
    }
    return shown;
}

} // namespace

// Two table-driven tests at two levels: the text predicates extendsText and addsWords alone, then
// processTextV2 on sampled frames, where text, timing and position act together. A change to the
// predicates can leave the first table green and still move block borders in the second.
class TestContinuations : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the expected answer of both predicates for one pair. In these rows addsWords
    // is true only where extendsText is true as well; "Hom" to "Home." separates them, as it
    // finishes a word without adding one.
    void wordsAddedOrCompleted_data()
    {
        QTest::addColumn<QString>("longer");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("extends");
        QTest::addColumn<bool>("addsWords");
        QTest::newRow("a word added") << "I know that." << "I know." << true << true;
        // The first row with its arguments swapped: the order matters, and the longer text has to
        // come first.
        QTest::newRow("the shorter one is no extension") << "I know." << "I know that." << false << false;
        QTest::newRow("a word completed") << "Home." << "Hom" << true << false;
        QTest::newRow("first word of a reveal") << "Wait for it now" << "Wait" << true << true;
        // Without spaces between words, a single further character (six against five) already
        // counts as an added word.
        QTest::newRow("Chinese: every character counts") << "我们明天见吧" << "我们明天见" << true << true;
        // Letters and digits agree here, and the two readings differ by one blank and one full
        // stop, which must not count as growth in either predicate.
        QTest::newRow("spacing and punctuation are no extension") << "NEWS24" << "NEWS 24." << false << false;
        // One wrong letter among the 19 characters of the prefix must be tolerated, so an exact
        // startsWith check would fail this row.
        QTest::newRow("a misread in the prefix") << "Where are you going now" << "Wherc are you going" << true
                                                 << true;
    }

    void wordsAddedOrCompleted()
    {
        QFETCH(QString, longer);
        QFETCH(QString, prefix);
        QFETCH(bool, extends);
        QFETCH(bool, addsWords);
        // QCOMPARE leaves the function on a mismatch, so addsWords is not checked for a row whose
        // extendsText answer is wrong.
        QCOMPARE(PostFilter::extendsText(longer, prefix), extends);
        QCOMPARE(PostFilter::addsWords(longer, prefix), addsWords);
    }

    // Expected strings read "start-end text" with times taken from the sampled frames, not from
    // the spans given. A text shown 500-2499 and sampled every 200 ms is first met at 600 and last
    // at 2400, hence "600-2400". Changing a sampling step therefore changes the expected times
    // too.
    void blocks_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<QStringList>("expected");

        // Back-to-back subtitles, 2 s each, the second extending the first: two subtitles.
        QTest::newRow("I know. / I know that.")
            << scenario::sample(oneAfterAnother(500, {{"I know.", 2000}, {"I know that.", 2000}}, true), 200, 5000)
            << QStringList{"600-2400 I know.", "2600-4400 I know that."};
        // Only one word is added, so the two readings are very much alike; likeness alone must not
        // fuse them when the first stood for 2 s.
        QTest::newRow("alike enough to share a track")
            << scenario::sample(
                   oneAfterAnother(0, {{"Where are you going?", 2000}, {"Where are you going now?", 2000}}, true),
                   200, 5000)
            << QStringList{"0-1800 Where are you going?", "2000-3800 Where are you going now?"};
        QTest::newRow("Chinese, alike enough to continue")
            << scenario::sample(oneAfterAnother(0, {{"我们明天见", 2000}, {"我们明天见吧", 2000}}, true), 200, 5000)
            << QStringList{"0-1800 我们明天见", "2000-3800 我们明天见吧"};
        // The first text ends at 1999 and the second starts at 2200, so the frame at 2000 shows
        // neither. The blocks end at 1800 and start at 2200 accordingly.
        QTest::newRow("0.2 s apart")
            << scenario::sample(QList<Shown>{Shown{"Maybe tomorrow.", 0, 1999, scenario::subtitleBox("Maybe tomorrow.")},
                                             Shown{"Maybe tomorrow then.", 2200, 4199,
                                                   scenario::subtitleBox("Maybe tomorrow then.")}},
                                200, 5000)
            << QStringList{"0-1800 Maybe tomorrow.", "2200-4000 Maybe tomorrow then."};
        // "Yes." lasts 1.2 s and is found again at the start of the next text, yet stays a
        // subtitle. The reveals below hold their early steps for 0.3 to 0.7 s.
        QTest::newRow("a reply of 1.2 s, then its extension")
            << scenario::sample(oneAfterAnother(1000, {{"Yes.", 1200}, {"Yes, I do.", 2000}}, true), 200, 4200)
            << QStringList{"1000-2000 Yes.", "2200-4000 Yes, I do."};

        // Reveals: one block with the whole text from the first step.
        const QList<std::pair<QString, qint64>> typed{
            {"Wait", 300}, {"Wait for", 300}, {"Wait for it", 300}, {"Wait for it now", 2000}};
        // The short steps give one or two frames each: 1000 and 1200 read "Wait", 1400 reads "Wait
        // for", 1600 and 1800 read "Wait for it". The block must still start at 1000 and carry the
        // final text.
        QTest::newRow("typewriter, four steps of 0.3 s")
            << scenario::sample(oneAfterAnother(1000, typed, false), 200, 4000)
            << QStringList{"1000-3800 Wait for it now"};
        // Here the left edge moves at every step, so a common left edge cannot be required for a
        // reveal. The times are multiples of 160: 1120 is the first from 1000 on, 3840 the last
        // before 3900.
        QTest::newRow("typewriter centring every step, sampled every 160 ms")
            << scenario::sample(oneAfterAnother(1000, typed, true), 160, 4000)
            << QStringList{"1120-3840 Wait for it now"};
        QTest::newRow("Chinese typewriter")
            << scenario::sample(
                   oneAfterAnother(1000, {{"今天", 300}, {"今天天气", 300}, {"今天天气真", 300}, {"今天天气真好", 2000}}, false),
                   200, 4000)
            << QStringList{"1000-3800 今天天气真好"};
        // A single jump from one word to four, after a first step seen in three frames (1000,
        // 1200, 1400).
        QTest::newRow("a first step read for 0.6 s")
            << scenario::sample(oneAfterAnother(1000, {{"Wait", 600}, {"Wait for it now", 2000}}, false), 200, 4000)
            << QStringList{"1000-3400 Wait for it now"};
        // The first two steps together take 1.4 s, but each is judged as a step of its own and the
        // block starts at 0.
        QTest::newRow("growing in three steps of 0.7 s")
            << scenario::sample(oneAfterAnother(0, {{"One", 700}, {"One two", 700}, {"One two three", 2000}}, false),
                                200, 4000)
            << QStringList{"0-3200 One two three"};
        // The upper line starts at 500 and the lower at 1100, and both end at 4499. The lower line
        // joins the block of the upper one, whose start of 600 is kept, and the two texts are
        // parted by a line feed.
        QTest::newRow("two lines, each revealed")
            << scenario::sample(oneAfterAnother(500, {{"Where are", 300}, {"Where are you going", 3700}}, false, 580)
                                    + oneAfterAnother(1100, {{"at this", 300}, {"at this hour?", 3100}}, false, 640),
                                200, 5000)
            << QStringList{"600-4400 Where are you going\nat this hour?"};

        // A whole word followed by a longer line that begins with its letters: two subtitles.
        QTest::newRow("No! / Nobody move!")
            << scenario::sample(oneAfterAnother(500, {{"No!", 600}, {"Nobody move!", 2000}}, true), 160, 3500)
            << QStringList{"640-960 No!", "1120-3040 Nobody move!"};
        // With the same left edge the position looks just like a reveal, so the text has to
        // decide: the "!" of the first reading is gone in "Nobody".
        QTest::newRow("No! / Nobody move!, from one left edge")
            << scenario::sample(oneAfterAnother(500, {{"No!", 600}, {"Nobody move!", 2000}}, false), 160, 3500)
            << QStringList{"640-960 No!", "1120-3040 Nobody move!"};
        QTest::newRow("Yes. / Yesterday I saw him.")
            << scenario::sample(oneAfterAnother(500, {{"Yes.", 600}, {"Yesterday I saw him.", 2000}}, true), 160, 3500)
            << QStringList{"640-960 Yes.", "1120-3040 Yesterday I saw him."};
        // No punctuation helps here: "Yes" is merely the beginning of the word "Yesterday". The
        // first text covers 500-1299, giving frames 640 to 1280.
        QTest::newRow("Yes / Yesterday I saw him., 0.8 s")
            << scenario::sample(oneAfterAnother(500, {{"Yes", 800}, {"Yesterday I saw him.", 2000}}, true), 160, 3500)
            << QStringList{"640-1280 Yes", "1440-3200 Yesterday I saw him."};
        // A step that keeps its mark in the longer line is a step.
        QTest::newRow("No! / No! Nobody move!")
            << scenario::sample(oneAfterAnother(500, {{"No!", 600}, {"No! Nobody move!", 2000}}, false), 160, 3500)
            << QStringList{"640-3040 No! Nobody move!"};

        // Readings of one subtitle.
        QTest::newRow("a word read cut short for 0.6 s")
            << scenario::sample(oneAfterAnother(1000, {{"Hom", 600}, {"Home.", 1400}}, false), 200, 3000)
            << QStringList{"1000-2800 Home."};
        QList<My_sub> spaced = scenario::sample(oneAfterAnother(0, {{"Thank you so much", 3000}}, true), 200, 2800);
        // Sampling gives 15 frames, 0 to 2800. The seven odd ones get the reading without the
        // blank and eight keep it, so the readings alternate and the spaced one leads by a single
        // frame.
        for (int i = 1; i < spaced.size(); i += 2)
            spaced[i].text_list.replace(0, "Thankyou so much");
        QTest::newRow("spacing read two ways") << spaced << QStringList{"0-2800 Thank you so much"};
    }

    void blocks()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(QStringList, expected);
        // The whole list is compared at once, so a surplus block, a lost block or a shifted border
        // fails just like a wrong text.
        QCOMPARE(describe(PostFilter::processTextV2(frames)), expected);
    }
};

// The guiless main creates a QCoreApplication, which is enough for QRect and needs no display. The
// moc file has to be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestContinuations)
#include "tst_continuations.moc"
