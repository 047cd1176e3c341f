// What a run over the whole frame brings to the filter besides the subtitles: text that changes all
// the time (counters, clocks, tickers), debris of a busy picture, lines the detector boxed in pieces,
// readings with stray marks, and the same line shown twice with a blank between.

#include <QtTest>

#include "model/post_filter.h"
#include "scenario.h"

using scenario::Shown;

namespace {

QList<My_sub> readings(const QStringList &texts)
{
    // Records start at 0 and come 160 ms apart, each boxed to fit its own text, so a longer
    // reading may get a different box.
    QList<My_sub> records;
    for (int i = 0; i < texts.size(); ++i)
        records << My_sub{i * 160, {texts[i]}, 1, {scenario::subtitleBox(texts[i])}};
    return records;
}

// Texts that change at one place every `hold` ms from `from` to `to`: "0", "1", ... or stem + number.
QList<Shown> changing(const QString &stem, qint64 from, qint64 to, qint64 hold, const QRect &where)
{
    // Each text ends 1 ms before the next begins, so no sample sees two of them, and the last is
    // cut off at `to`. With from 3000, to 18000 and hold 1000 this makes 15 texts, the first shown
    // from 3000 to 3999.
    QList<Shown> shown;
    for (qint64 t = from, i = 0; t < to; t += hold, ++i)
        shown << Shown{stem + QString::number(i), t, std::min(t + hold, to) - 1, where};
    return shown;
}

QList<Shown> subtitles(const QStringList &lines, qint64 first, qint64 every, qint64 shownMs, int cy = 640)
{
    // Both ends of a Shown are inclusive, hence the minus one: first 500, every 3000 and shownMs
    // 2200 give 500-2699, then 3500-5699, with 800 ms between the lines.
    QList<Shown> shown;
    for (int i = 0; i < lines.size(); ++i)
        shown << Shown{lines[i], first + i * every, first + i * every + shownMs - 1, scenario::subtitleBox(lines[i], cy)};
    return shown;
}

// What a block list says: "in-out text" per block.
QStringList blocksOf(const QList<My_sub> &frames) { return scenario::describe(PostFilter::processTextV2(frames)); }

// The expected description of shown subtitles sampled every `step` ms.
QStringList expectedOf(const QList<Shown> &shown, qint64 step)
{
    // Samples fall on multiples of step, so the start rounds up and the end rounds down: 500-2699
    // at 300 ms becomes 600-2400. The text is filled in last, so that a percent sign followed by a
    // digit in it is not taken for a placeholder.
    QStringList out;
    for (const Shown &s : shown)
        out << QStringLiteral("%1-%2 %3").arg((s.from + step - 1) / step * step).arg(s.to / step * step).arg(s.text);
    return out;
}

const QStringList kLines{"We should have left an hour ago", "路上车太多了", "Nobody told me about the road works",
                         "Next time we take the train", "我同意", "Is that the station over there"};

} // namespace

// The tests enter the filter at three depths: consensusText for the vote on one line,
// joinLinePieces for one frame, and processTextV2 for whole runs, whose blocks are compared as
// "in-out text" strings.
class TestWholeFrame : public QObject
{
    Q_OBJECT

private slots:
    void blockText_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("agreed");

        QTest::newRow("one reading") << QStringList{"Hello there"} << "Hello there";
        // Two readings cannot outvote each other, so the one with fewer stray marks wins. The next
        // row shows the limit: a stop inside a word is stray, one at the end is not.
        QTest::newRow("two readings: the one without stray marks")
            << QStringList{"have to.leave", "have to leave"} << "have to leave";
        QTest::newRow("two readings, a final full stop is the line's own")
            << QStringList{"Ye.s", "Yes."} << "Yes.";
        QTest::newRow("stray marks, each in a few frames")
            << QStringList{"We have to.leave right now", "We have to leave.right now", "We have to leave right now",
                           "We.have to leave right now", "We have to leave right now"}
            << "We have to leave right now";
        QTest::newRow("a full stop that five of six frames read stays")
            << QStringList{"See you at the old bridge.", "See you at the old bridge.", "See you at the old bridge",
                           "See you at the old bridge.", "See you at the old bridge.", "See you at the old bridge."}
            << "See you at the old bridge.";
        // Three of five is not enough for a final full stop, while a question mark or a Chinese
        // full stop with the same share, 6 of 10, stays in rows further down. A speck easily
        // passes for a dot, so the dot needs more votes.
        QTest::newRow("a full stop that three of five frames read goes")
            << QStringList{"The quick brown fox jumps.", "The quick brown fox jumps", "The quick brown fox jumps.",
                           "The quick brown fox jumps", "The quick brown fox jumps."}
            << "The quick brown fox jumps";
        // After "to" three of five frames read a stop and three of five read a space. The space is
        // kept and the stop is not.
        QTest::newRow("a speck read as a full stop after a word in three of five frames")
            << QStringList{"We have to.leave:right now", "We. have to. leave right now", "We have to leave right now",
                           "We have to leave right now", "We have to.leave right now"}
            << "We have to leave right now";
        QTest::newRow("a comma that every frame reads")
            << QStringList{"First coffee, then the river", "First coffee, then the river",
                           "First coffee, then the rivcr", "First coffee, then the river"}
            << "First coffee, then the river";
        // Only three of eight frames read the space after the comma, and it still stays. Between
        // Latin words a space counts as more easily lost than invented; the Chinese and Japanese
        // rows below expect the opposite for 4 of 10.
        QTest::newRow("a space that three of eight frames read")
            << QStringList{"Cut,that was perfect", "Cut, that was perfect", "Cut, that was perfect",
                           "Cut,thatwasperfect", "Cut, that was perfect", "Cut,that was-perfect",
                           "Cut,thatwas perfect", "Cut,thatwasperfect"}
            << "Cut, that was perfect";
        // The vote goes character by character: each l of "all" is read rightly in three of four
        // frames, though only two readings are right as a whole.
        QTest::newRow("a letter misread two ways")
            << QStringList{"See you all in the next video", "See you ail in the next video",
                           "See you ali in the next video", "See you all in the next video"}
            << "See you all in the next video";
        QTest::newRow("a letter lost in one frame") << QStringList{"Tomorrow", "Tomorow", "Tomorrow"} << "Tomorrow";
        QTest::newRow("Chinese") << QStringList{"我们明天见", "我们明夭见", "我们明天见", "我们明天见。"}
                                 << "我们明天见";
        QTest::newRow("a quote mark in every frame")
            << QStringList{"I'll be there", "I'll be there", "I'll be there."} << "I'll be there";

        // Marks that carry meaning stay where most frames read them; the rows marked "issue" are the
        // reading sets that lost them.
        // n frames read `right`, m read `wrong`, the two interleaved.
        auto times = [](const QString &right, int n, const QString &wrong, int m) {
            QStringList texts;
            // The right reading comes first in each round and the longer supply runs on alone: 6
            // and 4 give four pairs, then two more right ones. The counters may drop below zero,
            // which the tests for > 0 allow.
            while (n > 0 || m > 0) {
                if (n-- > 0)
                    texts << right;
                if (m-- > 0)
                    texts << wrong;
            }
            return texts;
        };
        QTest::newRow("decimal point in 6 of 10") << times("Prices rose 3.5% in May", 6, "Prices rose 35% in May", 4)
                                                  << "Prices rose 3.5% in May";
        // Here the mark has exactly half of the votes and stays; with 4 of 10 in the next row it
        // goes. Dropping it would turn 3.5 into 35, so a tie leaves the number as it is.
        QTest::newRow("decimal point in 5 of 10, a number is not changed on a tie")
            << times("It is 3.5 km away", 5, "It is 35 km away", 5) << "It is 3.5 km away";
        QTest::newRow("decimal point in 4 of 10 goes") << times("It is 3.5 km away", 4, "It is 35 km away", 6)
                                                       << "It is 35 km away";
        QTest::newRow("colon of a time in 6 of 10") << times("See you at 5:30", 6, "See you at 530", 4)
                                                    << "See you at 5:30";
        QTest::newRow("thousands separator in 6 of 10") << times("It costs 1,250 dollars", 6, "It costs 1250 dollars", 4)
                                                        << "It costs 1,250 dollars";
        QTest::newRow("final question mark in 6 of 10") << times("Really?", 6, "Really", 4) << "Really?";
        // Each frame reads at least two dots and six of ten read the third. A lone final stop
        // would be dropped at that share, so the dots must be judged as one ellipsis.
        QTest::newRow("ellipsis in 6 of 10, two dots in the others") << times("Wait...", 6, "Wait..", 4) << "Wait...";
        QTest::newRow("Chinese full stop in 6 of 10") << times("我们明天见。", 6, "我们明天见", 4) << "我们明天见。";
        QTest::newRow("Chinese exclamation mark in 5 of 8")
            << QStringList{"太好了！", "太好了", "太好了！", "太好了", "太好了！", "太好了！", "太好了", "太好了！"}
            << "太好了！";
        QTest::newRow("Chinese ellipsis in 6 of 10") << times("等一下……", 6, "等一下", 4) << "等一下……";
        // Of seven readings four end in the wide mark, two in the narrow one and one in none. Both
        // widths speak for the same mark, and the commoner shape is written.
        QTest::newRow("a mark in either width") << times("真的吗？", 3, "真的吗?", 2) + QStringList{"真的吗", "真的吗？"}
                                               << "真的吗？";
        // The added misreading leaves the right text with five of ten readings, so no whole
        // reading has a majority and the characters must be voted on one by one.
        QTest::newRow("a space in 4 of 10 inside Chinese")
            << times("我们走吧", 5, "我们 走吧", 4) + QStringList{"我门走吧"} << "我们走吧";
        QTest::newRow("a space in 4 of 10 inside Japanese")
            << times("ありがとう", 5, "あり がとう", 4) + QStringList{"ありがと"} << "ありがとう";
        // All five frames see a mark between the digits, so its presence is not in doubt. The
        // votes only settle its shape, three to two for the point.
        QTest::newRow("decimal point read as a colon in some frames")
            << QStringList{"Prices rose 3:5% in May", "Prices rose 3.5% in May", "Prices rose 3.5% in May",
                           "Prices rose 3.5% in May", "Prices rose 3:5% in May"}
            << "Prices rose 3.5% in May";
        // Three of five frames read something after the word, but each a different mark. At the
        // end of a line such votes are not added up, unlike those for a mark between two digits.
        QTest::newRow("marks of every kind at the end: none stays")
            << QStringList{"Wait", "Wait.", "Wait:", "Wait?", "Wait"} << "Wait";
        // Only two of five frames read a space after "costs"; one reads a stop there and two read
        // nothing. The space must still win, while the comma inside the number keeps its four
        // votes.
        QTest::newRow("specks read as marks at varying places")
            << QStringList{"It costs1,250dollars", "It costs1,250 dollars", "It c0sts.1.250 dollars",
                           "It.costs 1,250.dollars", "It costs 1,250 dollars"}
            << "It costs 1,250 dollars";
        // The comma has three of five votes, and each frame that has it differs elsewhere: a lost
        // space, a stray stop, or nothing wrong. Faults elsewhere in a reading must not cost the
        // comma its vote.
        QTest::newRow("a thousands separator read beside a lost space")
            << QStringList{"It costs1,250 dollars", "It costs 1250 dollars", "It costs 1250 dollars",
                           "Itcosts 1,250.dollars", "It costs 1,250 dollars"}
            << "It costs 1,250 dollars";
        // Four readings of one subtitle over white specks, sampled every 4th frame.
        QTest::newRow("decimal point read in three shapes")
            << QStringList{"Prices.rose·3.5% in May", "Prices rose 3:5% in: May.", "Prices rose3.5% in May",
                           "Prices:rose 3'5% in May"}
            << "Prices rose 3.5% in May";
        // Only one frame reads a plain space after "The train"; the others see a colon or a dot. A
        // mark in the gap between two words speaks for the gap, so the result is a space, while
        // the colon of 5:30, read in all four, stays.
        QTest::newRow("specks in the gap between two words")
            << QStringList{"The train leaves at 5:30.", "The train:leaves at 5:30", "The train·leaves at 5:30",
                           "The train:leaves at 5:30"}
            << "The train leaves at 5:30";
        // One frame of four reads the space after "costs", two read a mark there and one reads
        // nothing. The marks again speak for a gap, which outweighs the lost space.
        QTest::newRow("a speck where most readings lost the space")
            << QStringList{"It costs:1,250'dollars", "It costs1,250 dollars", "itcosts.1,250 dollars",
                           "It costs 1,250 dollars"}
            << "It costs 1,250 dollars";
        // These marks also stand between letters, but there is no gap between two words to explain
        // them. Three of four frames read both, so the spaces of the third reading lose.
        QTest::newRow("an apostrophe and a hyphen join words")
            << QStringList{"Don't be well-known", "Don't be well-known", "Don t be well known", "Don't be well-known"}
            << "Don't be well-known";
        QTest::newRow("a colon before a space stays")
            << QStringList{"Note: it is late", "Note: it is late", "Note it is late", "Note:it is late"}
            << "Note: it is late";
        // With two readings the one without marks usually wins, as in the second row of this
        // table. Between two digits the mark is part of the number, so here the reading that has
        // it wins.
        QTest::newRow("two readings: a decimal point is no stray mark")
            << QStringList{"It is 35 km away", "It is 3.5 km away"} << "It is 3.5 km away";
    }

    void blockText()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, agreed);
        // The vote is checked on its own first, so a failure here lies in consensusText and one
        // further down in the way blocks are built.
        QCOMPARE(PostFilter::consensusText(readings(texts)), agreed);
        // The block of a track with these readings carries that text.
        QList<My_sub> frames;
        // Three passes over the readings make the track longer without changing any share: 6 of 10
        // becomes 18 of 30. Times run on across the passes because they come from the size of the
        // list so far.
        for (int i = 0; i < 3; ++i)
            for (const My_sub &r : readings(texts))
                frames << My_sub{qint64(frames.size()) * 160, r.text_list, 1, r.rect_list};
        // Sets of one or two readings are left out here: repeated three times they would no longer
        // test the rule for so few readings.
        if (texts.size() >= 3) {
            const QList<My_sub_ok> blocks = PostFilter::processTextV2(frames);
            QCOMPARE(blocks.size(), 1);
            QCOMPARE(blocks.first().text, agreed);
        }
    }

    // On a busy picture the detector often ends a box short of the line's first or last letters: a
    // frame votes only on the part of the line its box reached.
    void blockTextWhereBoxesReached_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("lefts");
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<QString>("agreed");

        // The left edges near 326 take in the whole line, 360 cuts off the "I" and 380 the whole
        // first word. Only three of six frames read "I", but they are the three whose boxes reach
        // it.
        QTest::newRow("first word outside most boxes")
            << QStringList{"costs1,250 dollars", "costs-1,250 dollars", "It costs.1.250 dollars", "Itcosts 1,250.dollars.",
                           "tcosts 1,250 dollars", "It costs 1,250 dollars"}
            << QList<int>{381, 380, 328, 325, 360, 326} << QList<int>{950, 972, 951, 949, 952, 958}
            << "It costs 1,250 dollars";
        // The "S" is read in three of seven frames and would lose a plain vote. The other four
        // boxes start at 244 or later, against 204 to 210, so they have no say on it.
        QTest::newRow("first letter outside most boxes, the rest read alike")
            << QStringList{"ee you all in the next video", "ee you all in the next video", "See you all in the next video",
                           "ee you all in the next video", "See you all in the next video",
                           "See you all in the next video", "ee you all in the next video"}
            << QList<int>{245, 248, 204, 244, 210, 208, 245} << QList<int>{1076, 1067, 1071, 1068, 1072, 1083, 1066}
            << "See you all in the next video";
        // Two of five frames read the question mark, with right edges at 818 and 800. The rest end
        // at 781 or before, and one of them reads a stop instead.
        QTest::newRow("final question mark outside most boxes")
            << QStringList{"你真的要走吗", "你真的要走吗？", "你真的要走吗？", "你真的要走吗", "你真的要走吗."}
            << QList<int>{457, 457, 461, 460, 458} << QList<int>{778, 818, 800, 771, 781} << "你真的要走吗？";
        // The counterpart of the row before: again two boxes reach further right and read a mark
        // there, but it is a full stop. Five boxes agree on an end near 1071, so the stop is taken
        // for a speck.
        QTest::newRow("a speck beyond the end of a few boxes")
            << QStringList{"See you all in the next video.", "See you all in the next video.", "See you all in the next video",
                           "See you all in the next video", "See you all in the next video",
                           "See you all in the next video", "See you all in the next video"}
            << QList<int>{208, 210, 204, 208, 209, 207, 206} << QList<int>{1110, 1112, 1071, 1072, 1070, 1073, 1072}
            << "See you all in the next video";
    }

    void blockTextWhereBoxesReached()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, lefts);
        QFETCH(QList<int>, rights);
        QFETCH(QString, agreed);
        QList<My_sub> records;
        // Only the left and right edges differ between the records; top and bottom are fixed, so
        // horizontal reach is all that can sway the vote.
        for (int i = 0; i < texts.size(); ++i)
            records << My_sub{i * 160, {texts[i]}, 1, {QRect(QPoint(lefts[i], 600), QPoint(rights[i], 660))}};
        QCOMPARE(PostFilter::consensusText(records), agreed);
    }

    // A blank of two sampled frames or more, or of frames that stand for 300 ms or more, ends a block;
    // one frame without the line at a finer step is a reading lost while the text stays.
    void blanks_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<QStringList>("expected");

        const QRect yes = scenario::subtitleBox("Yes.");
        // The blank runs from 2500 to 2899. At 160 ms it covers the samples 2560, 2720 and 2880,
        // at 200 ms those at 2600 and 2800, so either step sees at least two empty frames.
        const QList<Shown> twice{{"Yes.", 1000, 2499, yes}, {"Yes.", 2900, 4399, yes}};
        QTest::newRow("0.4 s blank, every 160 ms") << scenario::sample(twice, 160, 5000) << expectedOf(twice, 160);
        QTest::newRow("0.4 s blank, every 200 ms") << scenario::sample(twice, 200, 5000) << expectedOf(twice, 200);
        const QRect go = scenario::subtitleBox("Then let us go.");
        // At 300 ms the blank covers the samples 1500 and 1800, at 100 ms the five from 1500 to
        // 1900.
        const QList<Shown> again{{"Then let us go.", 0, 1499, go}, {"Then let us go.", 2000, 3499, go}};
        QTest::newRow("0.5 s blank, every 300 ms") << scenario::sample(again, 300, 4000) << expectedOf(again, 300);
        QTest::newRow("0.5 s blank, every 100 ms") << scenario::sample(again, 100, 4000) << expectedOf(again, 100);

        const QList<Shown> once{{"Then let us go.", 0, 3499, go}};
        QList<My_sub> lost = scenario::sample(once, 160, 4000);
        // Texts and boxes are parallel lists, so both must be emptied. Frame 10 stands for 160 ms,
        // which is neither two frames nor 300 ms, and the block goes on.
        lost[10].text_list.clear();
        lost[10].rect_list.clear();
        QTest::newRow("one frame without the line, every 160 ms") << lost << expectedOf(once, 160);
        QList<My_sub> misread = scenario::sample(once, 160, 4000);
        // Three frames would be enough for a blank, but here the box stays and only its text
        // changes. The line's place is never empty, so one block is expected.
        for (int i : {9, 10, 11})
            misread[i].text_list = QStringList{"Tl1en"};
        QTest::newRow("three frames read otherwise") << misread << expectedOf(once, 160);
        // At 300 ms one frame already stands for the 300 ms of a blank a viewer sees.
        QList<My_sub> coarse = scenario::sample(once, 300, 4000);
        // Frame 5 is the sample at 1500. The same single loss that is bridged at 160 ms splits the
        // line here into 0-1200 and 1800-3300.
        coarse[5].text_list.clear();
        coarse[5].rect_list.clear();
        QTest::newRow("one frame without the line, every 300 ms")
            << coarse << QStringList{"0-1200 Then let us go.", "1800-3300 Then let us go."};
        // Other text somewhere else does not fill the blank.
        QList<My_sub> elsewhere = scenario::sample(twice, 160, 5000);
        // This fills the three empty samples between the two showings, so no frame of the blank is
        // without text. The split must still come, and the brief "NEWS" must not make a block of
        // its own.
        for (My_sub &f : elsewhere)
            if (f.text_list.isEmpty() && f.time > 2400 && f.time < 2900)
                f = My_sub{f.time, {"NEWS"}, 1, {scenario::box(1100, 60, 120, 40)}};
        QTest::newRow("text elsewhere in the blank") << elsewhere << expectedOf(twice, 160);
    }

    void blanks()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(QStringList, expected);
        QCOMPARE(blocksOf(frames), expected);
    }

    // Text that changes all the time, or stays everywhere in small pieces, never decides where the
    // subtitles are, however many boxes and frames it has.
    void overlaysNeverOutvote_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<QStringList>("expected");

        // The six lines run from 500 to 17699, inside the 18000 ms that the rows sample. Each row
        // adds an overlay to them and expects the same blocks, so nothing of the overlay may come
        // through.
        const QList<Shown> subs = subtitles(kLines, 500, 3000, 2200);
        const QStringList want = expectedOf(subs, 300);
        // The counter changes every 100 ms and is sampled every 300 ms, so the samples read "0",
        // "3", "6" and so on, and no reading comes twice.
        QTest::newRow("frame counter in a corner")
            << scenario::sample(subs + changing("", 0, 18000, 100, scenario::box(60, 40, 60, 40)), 300, 18000) << want;
        QTest::newRow("timecode at the top")
            << scenario::sample(subs + changing("01:00:0", 0, 18000, 100, scenario::box(640, 40, 230, 36)), 300, 18000)
            << want;
        // A clock ticking every second in a corner for most of the run (not throughout, so that it
        // is not stripped as an overlay): its readings stay, but they are look-alikes of one another.
        QTest::newRow("clock ticking every second")
            << scenario::sample(subs + changing("22:13:", 3000, 18000, 1000, scenario::box(1150, 40, 160, 38)), 300, 18000)
            << want;
        // A ticker scrolling along the bottom, right under the subtitles.
        const QString headline = QStringLiteral("Markets close higher as shares rally +++ Sunny spells and light winds "
                                                "tomorrow +++ Roads clear after the storm +++ ");
        QList<Shown> ticker;
        // The window of 50 characters moves on by three per sample in an unmoving box. The
        // headline is doubled so that a window starting near its end still finds 50 characters.
        for (qint64 t = 0, i = 0; t < 18000; t += 300, ++i)
            ticker << Shown{(headline + headline).mid(int(i * 3) % int(headline.size()), 50), t, t + 299,
                            scenario::box(640, 700, 1280, 40)};
        QTest::newRow("ticker under the subtitles") << scenario::sample(subs + ticker, 300, 18000) << want;
        // Debris of a busy picture: short readings that stay half a second here and there, more of
        // them than subtitles, and a logo.
        QList<Shown> debris;
        // Forty pieces stand against six subtitles. A new one starts every 450 ms and stays 600
        // ms, so neighbours overlap in time, and the modulo steps scatter them across the picture
        // above the subtitles.
        for (int i = 0; i < 40; ++i)
            debris << Shown{QString(QChar(u'a' + i % 26)) + QString::number(i % 7), i * 450, i * 450 + 599,
                            scenario::box(100 + (i * 370) % 1080, 100 + (i * 130) % 420, 40, 30)};
        QTest::newRow("debris and a logo")
            << scenario::sample(subs + debris + QList<Shown>{{"NEWS 24", 0, 18000, scenario::box(1150, 40, 140, 40)}}, 300,
                                18000)
            << want;
    }

    // A texture the recogniser reads glyphs in: one-character readings that stay a second here and
    // there, more of them than subtitles and smaller, all over the band of the subtitles.
    void textureGlyphsNeverOutvote_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<QStringList>("expected");

        const QStringList english{"The train leaves at noon", "We should pack tonight", "Did you call your mother",
                                  "She will meet us there", "Bring the blue umbrella", "It might rain later",
                                  "See you at the station"};
        // The seven lines are 200 ms apart and last until 14299, within the 15000 ms sampled. With
        // cy = 620 they lie in the range of heights where the glyphs below are placed.
        const QList<Shown> subs = subtitles(english, 500, 2000, 1800, 620);
        const QStringList glyphs{"中", "口", "田", "回", "日", "中", "中", "目"};
        QList<Shown> texture, alike;
        // A glyph starts every 230 ms and stays 1100 ms, so up to five are visible at once. Both
        // textures use the same places and times, so the rows built from them differ only in
        // whether the glyphs vary.
        for (int i = 0; i < 60; ++i) {
            // Left of the subtitles, clear of their rows' ends (a glyph right beside a line would be
            // read as a piece of it).
            const QRect at = scenario::box(60 + (i * 97) % 200, 500 + (i * 53) % 200, 30, 30);
            texture << Shown{glyphs[i % glyphs.size()], i * 230, i * 230 + 1099, at};
            alike << Shown{QStringLiteral("中"), i * 230, i * 230 + 1099, at};
        }
        QTest::newRow("unlike glyphs") << scenario::sample(subs + texture, 160, 15000) << expectedOf(subs, 160);
        // One row of the texture read as more unlike glyphs than there are subtitles.
        const QString many = QStringLiteral("中口田回日目山川土王玉主");
        QList<Shown> row;
        // The 12 glyphs outnumber the 7 subtitles as distinct texts, and the fixed 520 gathers
        // them in one row. Rejecting them therefore cannot rest on counting texts per row, nor on
        // the readings being alike.
        for (int i = 0; i < 48; ++i)
            row << Shown{QString(many[i % many.size()]), i * 300, i * 300 + 1099,
                         scenario::box(60 + (i * 97) % 200, 520, 30, 30)};
        QTest::newRow("a row of unlike glyphs") << scenario::sample(subs + row, 160, 15000) << expectedOf(subs, 160);
        QTest::newRow("one glyph") << scenario::sample(subs + alike, 160, 15000) << expectedOf(subs, 160);
    }

    // The body matches that of overlaysNeverOutvote(), but Qt Test finds a table by the slot's
    // name, so each table needs a slot of its own.
    void textureGlyphsNeverOutvote()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(QStringList, expected);
        QCOMPARE(blocksOf(frames), expected);
    }

    void overlaysNeverOutvote()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(QStringList, expected);
        QCOMPARE(blocksOf(frames), expected);
    }

    void linePieces_data()
    {
        QTest::addColumn<My_sub>("frame");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QRect>>("boxes");

        const QRect left(236, 588, 342, 69), right(564, 600, 478, 50);
        // The right piece comes first in the frame, so the order must come from the boxes. They
        // overlap by 14 pixels, 564 to 577, which must not stop the join.
        QTest::newRow("two pieces of one line")
            << My_sub{0, {"leave right now", "We have to"}, 1, {right, left}} << QStringList{"We have to leave right now"}
            << QList<QRect>{left.united(right)};
        // The boxes are 6 pixels apart. The union runs from 478 to 803, which is the width 326,
        // and its height covers both pieces.
        QTest::newRow("Chinese pieces meet without a space")
            << My_sub{0, {"路上车", "太多了"}, 1, {QRect(478, 590, 160, 64), QRect(644, 592, 160, 62)}}
            << QStringList{"路上车太多了"} << QList<QRect>{QRect(478, 590, 326, 64)};
        const QRect upper(400, 540, 480, 48), lower(420, 600, 440, 48), logo(1100, 600, 120, 48);
        QTest::newRow("two lines, one above the other")
            << My_sub{0, {"Where are you going", "at this hour?"}, 1, {upper, lower}}
            << QStringList{"Where are you going", "at this hour?"} << QList<QRect>{upper, lower};
        // The gap from 860 to 1100 is 240 pixels, five times the height of the boxes. The pieces
        // that are joined in the last row are only 30 apart.
        QTest::newRow("a mark far along the row stays apart")
            << My_sub{0, {"at this hour?", "24"}, 1, {lower, logo}} << QStringList{"at this hour?", "24"}
            << QList<QRect>{lower, logo};
        // Shifted by 4 pixels, the boxes cover almost the same place. These are two readings of
        // one spot, and joining them would write the text twice.
        QTest::newRow("boxes over one another are no pieces")
            << My_sub{0, {"abc", "abd"}, 1, {lower, lower.adjusted(4, 0, 4, 0)}} << QStringList{"abc", "abd"}
            << QList<QRect>{lower, lower.adjusted(4, 0, 4, 0)};
        // The joined line takes the place of its first piece in the list, "now", though that is
        // the rightmost one. The text without a box has no position to join by and keeps its null
        // box, so both lists stay parallel.
        QTest::newRow("three pieces and a line without a box")
            << My_sub{0, {"now", "no box", "We have", "to leave"}, 1,
                      {QRect(900, 600, 100, 48), QRect(), QRect(400, 600, 200, 48), QRect(630, 600, 240, 48)}}
            << QStringList{"We have to leave now", "no box"}
            << QList<QRect>{QRect(400, 600, 600, 48), QRect()};
    }

    void linePieces()
    {
        QFETCH(My_sub, frame);
        QFETCH(QStringList, lines);
        QFETCH(QList<QRect>, boxes);
        // joinLinePieces changes the frames in place, so the row's frame goes into a list of its
        // own. Texts and boxes are both compared, since entry i of one belongs to entry i of the
        // other.
        QList<My_sub> frames{frame};
        PostFilter::joinLinePieces(frames);
        QCOMPARE(frames.first().text_list, lines);
        QCOMPARE(frames.first().rect_list, boxes);
    }
};

// This main creates no GUI application, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestWholeFrame)
#include "tst_wholeframe.moc"
