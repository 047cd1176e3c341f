// Reading order of the blocks, continuation and two-line stacking, the diversity cut and the gap.

#include <QRandomGenerator>
#include <QtTest>

#include "model/post_filter.h"
#include "scenario.h"

using scenario::describe;

namespace {

// Checks how PostFilter sorts candidate blocks into reading order and joins them: a line may
// continue or two lines stack, then diversity cuts a block short, then a gap of 40 ms is kept.
// Each candidate carries a tag of the form diversity,top,height in test_text, and the rules on
// place and size are decided from it. Table rows sit right at the limits for a medianH of 40.
// Random candidates then go through both orderAndMerge and referenceMerge, a plain implementation
// of the same rules, so a changed rule has to be changed in both.
My_sub_ok cand(qint64 in, qint64 out, const QString &text, const QString &tag)
{
    My_sub_ok b(in, out, text, {});
    b.test_text = tag;
    return b;
}

// A medianH of 40 fixes the distance limits used in the rows: a line continues below 16 pixels and
// stacks between 24 and 100, the ends not included.
PostFilter::LayoutStats layout()
{
    PostFilter::LayoutStats s;
    s.medianH = 40;
    return s;
}

// A missing field and one that is not a number both read as 0, so "0,abc,40" has its top at 0. A
// missing height is the exception: referenceMerge tests the number of fields first and takes the
// median instead.
float field(const QString &tag, int i)
{
    const QStringList parts = tag.split(',');
    return i < parts.size() ? parts[i].toFloat() : 0.0f;
}

// Merging step by step as described, after the same sort: every block of the result visited for
// every candidate, every pair visited in the diversity cut, tags read anew at every comparison.
QList<My_sub_ok> referenceMerge(QList<My_sub_ok> cands, float mH)
{
    // The sort is PostFilter's own, so the comparison covers the merging only; the order itself is
    // tested by the slots on sorting.
    PostFilter::sortByReadingOrder(cands);
    QList<My_sub_ok> r;
    for (const My_sub_ok &c : cands) {
        const float cY = field(c.test_text, 1);
        const float cH = c.test_text.split(',').size() >= 3 ? field(c.test_text, 2) : mH;
        bool merged = false;
        // Blocks are tried in the order they were made, and the first one that fits takes the
        // candidate, even if a later one would fit better.
        for (My_sub_ok &b : r) {
            const float rY = field(b.test_text, 1);
            const float rH = b.test_text.split(',').size() >= 3 ? field(b.test_text, 2) : mH;
            const float dy = std::fabs(cY - rY);
            const qint64 gap = c.intime - b.outtime;
            // Continuation is tested before stacking. The gap is negative when the candidate
            // starts before the block has ended: a start at 950 against an end at 1000 gives -50
            // and still counts. Added words are checked in both directions, since either text may
            // be the longer one.
            if (dy < 0.4f * mH && gap >= -50 && gap <= 799 && textSimilarity(c.text, b.text) > 0.85f
                && !PostFilter::addsWords(c.text, b.text) && !PostFilter::addsWords(b.text, c.text)) {
                // Only the end moves. The block keeps the text, tag and start of its first
                // candidate, so the next candidate is again compared with those.
                b.outtime = c.outtime;
                merged = true;
            } else if (std::min(c.outtime, b.outtime) - std::max(c.intime, b.intime) > 150 && 0.6f * mH < dy
                       && dy < 2.5f * mH && 0.5f < cH / (rH + 0.000001f) && cH / (rH + 0.000001f) < 2.0f) {
                // The two tops cannot be equal here, as they are more than 0.6 medianH apart. The
                // tag stays that of the first line, so a third line is measured from there and not
                // from the middle of the stack.
                b.text = cY > rY ? b.text + "\n" + c.text : c.text + "\n" + b.text;
                // A candidate sorted behind a block can start up to 200 ms before it, because tops
                // decide within that span; hence the minimum.
                b.intime = std::min(c.intime, b.intime);
                b.outtime = std::max(c.outtime, b.outtime);
                merged = true;
            }
            if (merged)
                break;
        }
        if (!merged)
            r << c;
    }
    // Of two blocks that overlap in time, the one whose diversity is higher by at least 5 cuts the
    // other, but only if the other started earlier. Ends are changed in place, so a cut made for
    // one pair already counts for the pairs after it.
    for (int j = 0; j < r.size(); ++j)
        for (int k = j + 1; k < r.size(); ++k) {
            if (!(r[j].outtime > r[k].intime && r[k].outtime > r[j].intime))
                continue;
            const int dJ = r[j].test_text.split(',')[0].toInt();
            const int dK = r[k].test_text.split(',')[0].toInt();
            if (dJ > dK + 4 && r[k].intime < r[j].intime)
                r[k].outtime = std::min(r[k].outtime, r[j].intime);
            else if (dK > dJ + 4 && r[j].intime < r[k].intime)
                r[j].outtime = std::min(r[j].outtime, r[k].intime);
        }
    // Runs last, on the ends left by the cut. When a block is removed, the index stays where it
    // is, so the next block is measured against the same predecessor and not against the one just
    // dropped.
    for (int i = 0; i < r.size();) {
        if (i > 0 && r[i].intime < r[i - 1].outtime + 40)
            r[i].intime = r[i - 1].outtime + 40;
        if (r[i].intime >= r[i].outtime)
            r.removeAt(i);
        else
            ++i;
    }
    return r;
}

} // namespace

class TestBlockMerge : public QObject
{
    Q_OBJECT

private slots:
    // Starts more than 200 ms apart decide by time; closer ones decide by top. False in both
    // columns means a tie, which is also the answer when a tag has no top at all. A top that is
    // present but unreadable is different: it reads 0 and so sorts above 10.
    void readingOrder_data()
    {
        QTest::addColumn<My_sub_ok>("a");
        QTest::addColumn<My_sub_ok>("b");
        QTest::addColumn<bool>("aFirst");
        QTest::addColumn<bool>("bFirst");
        QTest::newRow("201 ms apart: by time") << cand(0, 500, "a", "0,100,40") << cand(201, 500, "b", "0,10,40")
                                               << true << false;
        QTest::newRow("200 ms apart: upper first") << cand(0, 500, "a", "0,100,40") << cand(200, 500, "b", "0,10,40")
                                                   << false << true;
        QTest::newRow("same top") << cand(0, 500, "a", "0,10,40") << cand(100, 500, "b", "0,10,40") << false << false;
        QTest::newRow("one field only") << cand(0, 500, "a", "5") << cand(100, 500, "b", "0,10,40") << false << false;
        QTest::newRow("empty tag") << cand(0, 500, "a", "") << cand(100, 500, "b", "0,10,40") << false << false;
        QTest::newRow("unreadable top reads 0") << cand(100, 500, "a", "0,abc,40") << cand(0, 500, "b", "0,10,40")
                                                << true << false;
    }

    void readingOrder()
    {
        QFETCH(My_sub_ok, a);
        QFETCH(My_sub_ok, b);
        QFETCH(bool, aFirst);
        QFETCH(bool, bFirst);
        // Asked both ways round, because a single false could mean either a tie or the opposite
        // order.
        QCOMPARE(PostFilter::subOkLessThan(a, b), aFirst);
        QCOMPARE(PostFilter::subOkLessThan(b, a), bFirst);
    }

    void sortSurvivesInconsistentOrder()
    {
        // 0 before 300 by time, 300 before 150 by top, 150 before 0 by top.
        QList<My_sub_ok> trio{cand(0, 1, "a", "0,100,40"), cand(150, 1, "b", "0,50,40"), cand(300, 1, "c", "0,10,40")};
        PostFilter::sortByReadingOrder(trio);
        QStringList texts;
        for (const My_sub_ok &b : trio)
            texts << b.text;
        // In a circle no order is the right one, so the result is sorted by letter and only its
        // content is compared. A plain std::sort with such a comparison has undefined behaviour,
        // which is why sortByReadingOrder is tested on it.
        std::sort(texts.begin(), texts.end());
        QCOMPARE(texts, (QStringList{"a", "b", "c"}));

        // Many blocks crowded in time with random tops: every block stays, none is made up.
        QRandomGenerator rng(7);
        QList<My_sub_ok> crowd;
        for (int i = 0; i < 3000; ++i)
            crowd << cand(rng.bounded(0, 5000), 1, QString::number(i),
                          QStringLiteral("0,%1,40").arg(rng.bounded(0, 1000)));
        QList<My_sub_ok> sorted = crowd;
        PostFilter::sortByReadingOrder(sorted);
        QStringList before, after;
        // Blocks are compared by uuid, as sorted lists: a block lost or doubled by the sort would
        // show as a difference.
        for (const My_sub_ok &b : crowd)
            before << b.uuid;
        for (const My_sub_ok &b : sorted)
            after << b.uuid;
        before.sort();
        after.sort();
        QCOMPARE(after, before);

        // Where the order is consistent the result is sorted.
        QList<My_sub_ok> apart;
        // Starts are multiples of 1000, so two of them are either equal or well over 200 ms apart.
        // Tops never decide then, and the order by time has no circles.
        for (int i = 0; i < 500; ++i)
            apart << cand(qint64(rng.bounded(0, 100000)) * 1000, 1, QString::number(i), "0,0,40");
        PostFilter::sortByReadingOrder(apart);
        for (int i = 1; i < apart.size(); ++i)
            QVERIFY(apart[i - 1].intime <= apart[i].intime);
    }

    void merge_data()
    {
        QTest::addColumn<QList<My_sub_ok>>("candidates");
        QTest::addColumn<QStringList>("expected");
        const QString line = "今天天气很好";
        QTest::newRow("empty") << QList<My_sub_ok>() << QStringList();

        // Continuation on the same line.
        QTest::newRow("continues 799 ms later")
            << QList<My_sub_ok>{cand(0, 1000, line, "3,620,40"), cand(1799, 2500, line, "3,620,40")}
            << QStringList{"0-2500 " + line};
        QTest::newRow("800 ms later is a block of its own")
            << QList<My_sub_ok>{cand(0, 1000, line, "3,620,40"), cand(1800, 2500, line, "3,620,40")}
            << QStringList{"0-1000 " + line, "1800-2500 " + line};
        QTest::newRow("continues from 50 ms before the end")
            << QList<My_sub_ok>{cand(0, 1000, line, "3,620,40"), cand(950, 2500, line, "3,620,40")}
            << QStringList{"0-2500 " + line};
        // The start at 949 gives a gap of -51. The second block stays separate and is moved to
        // 1000 + 40 = 1040 to keep the distance.
        QTest::newRow("51 ms before the end does not continue")
            << QList<My_sub_ok>{cand(0, 1000, line, "3,620,40"), cand(949, 2500, line, "3,620,40")}
            << QStringList{"0-1000 " + line, "1040-2500 " + line};
        QTest::newRow("similarity 0.9 continues")
            << QList<My_sub_ok>{cand(0, 1000, "abcdefghijklmnopqrst", "3,620,40"),
                                cand(1100, 2500, "abcdefghijklmnopqrXY", "3,620,40")}
            << QStringList{"0-2500 abcdefghijklmnopqrst"};
        // 17 of 20 characters agree, which is 0.85, and the similarity has to be above that. The
        // row before has 18 of 20 and continues with the text of the first block.
        QTest::newRow("similarity 0.85 does not")
            << QList<My_sub_ok>{cand(0, 1000, "abcdefghijklmnopqrst", "3,620,40"),
                                cand(1100, 2500, "abcdefghijklmnopqXYZ", "3,620,40")}
            << QStringList{"0-1000 abcdefghijklmnopqrst", "1100-2500 abcdefghijklmnopqXYZ"};
        // A text that extends the block by words is a subtitle of its own, however alike.
        QTest::newRow("extended by a word: no continuation")
            << QList<My_sub_ok>{cand(0, 1000, "我们明天见", "3,620,40"), cand(1100, 2500, "我们明天见吧", "3,620,40")}
            << QStringList{"0-1000 我们明天见", "1100-2500 我们明天见吧"};
        QTest::newRow("shortened by a word: no continuation")
            << QList<My_sub_ok>{cand(0, 1000, "I would like to go home with you now", "3,620,40"),
                                cand(1100, 2500, "I would like to go home with you", "3,620,40")}
            << QStringList{"0-1000 I would like to go home with you now", "1100-2500 I would like to go home with you"};
        // A full stop does not count as an added word, unlike the 吧 in the row further up. The
        // block keeps the text it began with, here the one without the stop.
        QTest::newRow("closing punctuation read or not continues")
            << QList<My_sub_ok>{cand(0, 1000, "今天天气很好", "3,620,40"), cand(1100, 2500, "今天天气很好。", "3,620,40")}
            << QStringList{"0-2500 今天天气很好"};
        // 635.6 - 620 = 15.6, just under the 16 allowed.
        QTest::newRow("0.39 x medianH apart continues")
            << QList<My_sub_ok>{cand(0, 1000, line, "3,620,40"), cand(1100, 2500, line, "3,635.6,40")}
            << QStringList{"0-2500 " + line};
        // The overlap of 500 ms would be enough to stack, but a distance of 20 is not above 24.
        // The second block is then pushed from 500 to 1040.
        QTest::newRow("0.5 x medianH apart neither continues nor stacks")
            << QList<My_sub_ok>{cand(0, 1000, line, "3,620,40"), cand(500, 1500, line, "3,640,40")}
            << QStringList{"0-1000 " + line, "1040-1500 " + line};

        // Two lines shown together.
        QTest::newRow("overlap 150 stays apart")
            << QList<My_sub_ok>{cand(0, 1000, "上一行", "3,600,40"), cand(850, 2000, "下一行", "3,640,40")}
            << QStringList{"0-1000 上一行", "1040-2000 下一行"};
        QTest::newRow("overlap 151 stacks")
            << QList<My_sub_ok>{cand(0, 1000, "上一行", "3,600,40"), cand(849, 2000, "下一行", "3,640,40")}
            << QStringList{"0-2000 上一行\n下一行"};
        // The lower line starts 300 ms earlier and so is sorted first and founds the block; the
        // upper line joins later but is put in front of its text.
        QTest::newRow("upper line joining a lower block goes first")
            << QList<My_sub_ok>{cand(0, 1000, "下一行", "3,640,40"), cand(300, 1200, "上一行", "3,600,40")}
            << QStringList{"0-1200 上一行\n下一行"};
        // The distance of 100 is exactly 2.5 x 40, and the limit itself is outside.
        QTest::newRow("2.5 x medianH apart stays apart")
            << QList<My_sub_ok>{cand(0, 1000, "上一行", "3,500,40"), cand(300, 2000, "下一行", "3,600,40")}
            << QStringList{"0-1000 上一行", "1040-2000 下一行"};
        // The ratio of heights is exactly 2 and must stay below it. The small number added to the
        // divisor is lost at 40, where neighbouring float values lie further apart.
        QTest::newRow("height 80 beside 40 stays apart")
            << QList<My_sub_ok>{cand(0, 1000, "上一行", "3,600,40"), cand(300, 2000, "下一行", "3,650,80")}
            << QStringList{"0-1000 上一行", "1040-2000 下一行"};
        // Again twice the height, yet this stacks: at 10 the added 0.000001 is large enough to
        // change the float, so the ratio comes out just under 2. The two rows would no longer
        // differ if the division were written another way.
        QTest::newRow("height 20 beside 10 stacks")
            << QList<My_sub_ok>{cand(0, 1000, "上一行", "3,600,10"), cand(300, 2000, "下一行", "3,650,20")}
            << QStringList{"0-2000 上一行\n下一行"};
        QTest::newRow("missing height reads as medianH")
            << QList<My_sub_ok>{cand(0, 1000, "上一行", "3,600"), cand(300, 2000, "下一行", "3,650,40")}
            << QStringList{"0-2000 上一行\n下一行"};

        // Busy band cuts the quiet one short.
        QTest::newRow("diversity 10 over 5 cuts the earlier quiet block")
            << QList<My_sub_ok>{cand(0, 3000, "甲甲甲", "5,100,40"), cand(1000, 2000, "乙乙乙", "10,620,40")}
            << QStringList{"0-1000 甲甲甲", "1040-2000 乙乙乙"};
        // 9 is not more than 5 + 4, so nothing is cut. The gap then moves the second block's start
        // to 3040, past its end at 2000, and it is dropped.
        QTest::newRow("diversity 9 over 5 does not")
            << QList<My_sub_ok>{cand(0, 3000, "甲甲甲", "5,100,40"), cand(1000, 2000, "乙乙乙", "9,620,40")}
            << QStringList{"0-3000 甲甲甲"};
        // The quiet block starts after the busy one, so there is no cut; only the gap applies and
        // moves its start to 2040.
        QTest::newRow("quiet block starting later is not cut")
            << QList<My_sub_ok>{cand(0, 2000, "乙乙乙", "10,620,40"), cand(1000, 3000, "甲甲甲", "5,100,40")}
            << QStringList{"0-2000 乙乙乙", "2040-3000 甲甲甲"};
        QTest::newRow("unreadable diversity reads 0")
            << QList<My_sub_ok>{cand(0, 3000, "甲甲甲", "x,100,40"), cand(1000, 2000, "乙乙乙", "5,620,40")}
            << QStringList{"0-1000 甲甲甲", "1040-2000 乙乙乙"};

        // Gap of 40 ms.
        QTest::newRow("10 ms gap becomes 40")
            << QList<My_sub_ok>{cand(0, 1000, "甲甲甲", "3,620,40"), cand(1010, 2000, "乙乙乙", "3,620,40")}
            << QStringList{"0-1000 甲甲甲", "1040-2000 乙乙乙"};
        // The middle block is moved to 1040, which is also its end, and goes. The last one is then
        // held against the end at 1000 and starts at 1040.
        QTest::newRow("block left without time goes; next measured against the same predecessor")
            << QList<My_sub_ok>{cand(0, 1000, "甲甲甲", "3,620,40"), cand(1010, 1040, "乙乙乙", "3,620,40"),
                                cand(1030, 2000, "丙丙丙", "3,620,40")}
            << QStringList{"0-1000 甲甲甲", "1040-2000 丙丙丙"};
    }

    void merge()
    {
        QFETCH(QList<My_sub_ok>, candidates);
        QFETCH(QStringList, expected);
        const QList<My_sub_ok> result = PostFilter::orderAndMerge(candidates, layout());
        QCOMPARE(describe(result), expected);
    }

    void mergeMatchesTheStepByStepAlgorithm()
    {
        // Some texts differ by one character, one is longer by a word and others have nothing in
        // common. The lanes lie close enough to give distances below, between and above the limits
        // of 16 and 24, so the random rounds reach the different branches.
        const QStringList texts{"今天天气很好", "今天天气很妤", "我们出去走走吧", "abcdefghij", "abcdefghiX", "甲甲甲",
                                "今天天气很好吧"};
        const QList<int> lanes{100, 580, 600, 620, 630, 640, 660};
        QRandomGenerator rng(5);
        for (int round = 0; round < 60; ++round) {
            QList<My_sub_ok> cands;
            qint64 t = 0;
            for (int i = 0; i < 120; ++i) {
                t += rng.bounded(900);
                // Stepping back by up to 299 ms lets starts run out of order, so the sort has work
                // to do.
                const qint64 in = t - rng.bounded(300);
                cands << cand(in, in + 120 + rng.bounded(3000), texts[int(rng.bounded(int(texts.size())))],
                              QStringLiteral("%1,%2,%3")
                                  .arg(rng.bounded(13))
                                  .arg(lanes[int(rng.bounded(int(lanes.size())))] + rng.bounded(10) / 4.0)
                                  .arg(rng.bounded(4) == 0 ? 80 : 40));
            }
            // The 40 passed here must be the medianH of layout(), or the two sides would apply
            // different limits. Times and texts are compared, while uuid, tag and records are left
            // to the next slot.
            QCOMPARE(describe(PostFilter::orderAndMerge(cands, layout())), describe(referenceMerge(cands, 40.0f)));
        }
    }

    void blockKeepsItsFoundersRecordsAndTag()
    {
        My_sub_ok upper = cand(0, 1000, "上一行", "3,600,40");
        upper.list << My_sub{0, {"上一行"}, 1, {QRect(0, 580, 100, 40)}};
        My_sub_ok lower = cand(300, 2000, "下一行", "7,640,40");
        lower.list << My_sub{300, {"下一行"}, 1, {QRect(0, 620, 100, 40)}};
        // The upper line starts 300 ms earlier and founds the block. The lower line adds its text
        // and its end, but its uuid, its tag and its frame record do not reach the result.
        const QList<My_sub_ok> result = PostFilter::orderAndMerge({upper, lower}, layout());
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0].uuid, upper.uuid);
        QCOMPARE(result[0].test_text, upper.test_text);
        QCOMPARE(result[0].list, upper.list);
    }
};

// No GUI application is created, as the filter works on times, texts and tags alone.
QTEST_GUILESS_MAIN(TestBlockMerge)
#include "tst_blockmerge.moc"
