// The older post-filter: groups of alike neighbouring frames.

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

#include "model/post_filter.h"

namespace {

// Frames from "time:line|line" entries; "time:" alone is a frame without lines.
QList<My_sub> frames(const QStringList &entries)
{
    QList<My_sub> list;
    for (const QString &e : entries) {
        // Only the first colon separates time and text, so later colons stay in the text. Each
        // entry needs one.
        const int colon = int(e.indexOf(':'));
        My_sub f;
        f.time = e.left(colon).toLongLong();
        const QString rest = e.mid(colon + 1);
        // Splitting an empty string would give a list with one empty line; the check keeps "0:" a
        // frame with no lines, which the filter may treat differently from a blank line.
        if (!rest.isEmpty())
            f.text_list = rest.split('|');
        list << f;
    }
    return list;
}

QStringList describe(const QList<My_sub_ok> &blocks)
{
    QStringList out;
    // The text is filled in last, so a percent sign followed by a digit inside it is not taken for
    // a placeholder.
    for (const My_sub_ok &b : blocks)
        out << QStringLiteral("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
    return out;
}

// Common length divided by the longer length, both in UTF-8 bytes, so a Chinese character weighs
// three times as much as a Latin letter. "hello there" against "hello thert" gives 10 / 11 = 0.91.
double likeness(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    const qsizetype longer = std::max(x.size(), y.size());
    // Two empty texts give NaN, and every comparison with it below is false. In the grouping "s <
    // 0.7" fails, so empty neighbours stay in one group; in the widening "> 0.7" fails, so it
    // stops there.
    return longer == 0 ? std::numeric_limits<double>::quiet_NaN() : double(lcsLength(x, y)) / double(longer);
}

// The filter step by step as described, with linear searches and removals in place.
QList<My_sub_ok> referenceFilter(QList<My_sub> F)
{
    // The stable sort keeps the input order of frames with equal times, which the random test
    // produces on purpose.
    std::stable_sort(F.begin(), F.end(), [](const My_sub &a, const My_sub &b) { return a.time < b.time; });
    const int n = int(F.size());
    // Grouping compares the joined lines as they are, widening compares them trimmed. Trailing
    // blanks can thus split two groups that later widen over each other.
    auto plain = [&](int i) { return F[i].text_list.join(QString()); };
    auto trimmed = [&](int i) { return plain(i).trimmed(); };
    QList<QList<My_sub>> G;
    QList<My_sub> C;
    // P tells whether the previous step left a run open, C collects the current run and G the
    // finished ones. Frame i-1 is added at step i, so the last frame of the list is never put into
    // a group.
    bool P = false;
    for (int i = 0; i < n; ++i) {
        bool N = true;
        if (i > 0) {
            C << F[i - 1];
            const double s = likeness(plain(i - 1), plain(i));
            bool closed = false;
            if (s < 0.7) {
                // A change of text closes an open run. Without one, C keeps collecting unlike
                // frames until a run begins and clears it.
                if (P) {
                    G << C;
                    C.clear();
                    closed = true;
                }
                N = false;
            } else {
                // A new run starts by clearing C, which also drops the frame i-1 just added. For
                // one odd frame followed by four alike, at 1000 to 4000, the group is 2000 and
                // 3000; the widening below brings 1000 back.
                if (!P)
                    C.clear();
                N = true;
            }
            // The end of the list closes what is still collected, unless this very step has closed
            // a group already. With two alike frames the group holds just the first of them and is
            // dropped later as too small.
            if (!closed && i == n - 1) {
                G << C;
                N = false;
            }
        }
        P = N;
    }
    // Finds the first frame with the same time and lines. Groups are copied from F, so a match
    // exists; among identical twins at one time the earliest index is returned.
    auto find = [&](const My_sub &s) {
        for (int k = 0; k < n; ++k)
            if (F[k].time == s.time && F[k].text_list == s.text_list)
                return k;
        return -1;
    };
    QList<My_sub_ok> r;
    for (const QList<My_sub> &g : G) {
        if (g.size() < 2)
            continue;
        QString all;
        for (const My_sub &f : g)
            all += f.text_list.join(QString());
        // A group of frames without lines ends here, while one of blank lines passes, because a
        // space is not empty. Such a block is left to the last loop.
        if (all.isEmpty())
            continue;
        // The winning lines must be strictly more frequent than the current choice, so a tie keeps
        // the earliest frame's. The complete line lists are counted, not single lines.
        QStringList lines = g[0].text_list;
        for (const My_sub &f : g)
            if (std::count_if(g.begin(), g.end(), [&](const My_sub &o) { return o.text_list == f.text_list; })
                    > std::count_if(g.begin(), g.end(), [&](const My_sub &o) { return o.text_list == lines; }))
                lines = f.text_list;
        qint64 start = g.first().time, end = g.last().time;
        int k = find(g.first());
        // Widening backwards needs a likeness above 0.7, while grouping splits below 0.7:
        // neighbours at exactly 0.7 stay grouped but are not reached by widening. Blank neighbours
        // stop it.
        while (k > 0) {
            if (trimmed(k).isEmpty() && trimmed(k - 1).isEmpty())
                break;
            if (likeness(trimmed(k), trimmed(k - 1)) > 0.7)
                --k;
            else
                break;
        }
        start = F[k].time;
        k = find(g.last());
        // The walk forward stops at the last frame but one at the latest; the end computed below
        // then adds one more step.
        while (k < n - 2) {
            if (trimmed(k).isEmpty() && trimmed(k + 1).isEmpty())
                break;
            if (likeness(trimmed(k), trimmed(k + 1)) > 0.7)
                ++k;
            else
                break;
        }
        // The end is the time of frame k plus the distance to the frame before it: 2 * 1850 - 1700
        // = 2000. Frame 0 has no predecessor, so its own time is used.
        end = k > 0 ? 2 * F[k].time - F[k - 1].time : F[0].time;
        QString text;
        for (const QString &l : lines)
            text += l + "\n";
        r << My_sub_ok(start, end, text.trimmed(), g);
    }
    // After a merge the index stays, so a third block with the same text can join as well. The
    // merged block takes over the end of its successor but keeps its own frame list. Overlapping
    // blocks have a negative gap and pass the limit too.
    for (int i = 0; i < r.size() - 1;) {
        if (r[i].text == r[i + 1].text && r[i + 1].intime - r[i].outtime <= 699) {
            r[i].outtime = r[i + 1].outtime;
            r.removeAt(i + 1);
        } else {
            ++i;
        }
    }
    // Clipping comes before the check, so a block cut down to nothing goes in the same step. The
    // last block has no successor and is not examined, which is why a blank one may survive.
    for (int i = 0; i < r.size() - 1;) {
        if (r[i].outtime > r[i + 1].intime)
            r[i].outtime = r[i + 1].intime;
        if (r[i].intime >= r[i].outtime || r[i].text.trimmed().isEmpty())
            r.removeAt(i);
        else
            ++i;
    }
    return r;
}

} // namespace

// Fixed rows pin down single rules with times that can be worked out by hand; the random test then
// compares processText with referenceFilter. A deliberate change of the algorithm has to be made
// in both.
class TestLegacyFilter : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("single frame") << QStringList{"0:hello there"} << QStringList();
        // The single closing group holds one frame, below the minimum of two, so two identical
        // frames give no block.
        QTest::newRow("two frames") << QStringList{"0:hello there", "1000:hello there"} << QStringList();
        QTest::newRow("three frames") << QStringList{"0:hello there", "1000:hello there", "2000:hello there"}
                                      << QStringList{"0-2000 hello there"};
        QTest::newRow("order by time first")
            << QStringList{"2000:hello there", "0:hello there", "1000:hello there"}
            << QStringList{"0-2000 hello there"};
        // The first group has one frame; the second line's block is widened back to 1000 and ends one
        // frame step past its last grouped frame.
        QTest::newRow("one frame, then four")
            << QStringList{"0:zzzzzzzz", "1000:hello there", "2000:hello there", "3000:hello there",
                           "4000:hello there"}
            << QStringList{"1000-4000 hello there"};
        // The counts are two to one for "hello there". The last grouped frame is at 1000, 500
        // after its predecessor, so the end is 1500.
        QTest::newRow("most frequent lines of the group")
            << QStringList{"0:hello thert", "500:hello there", "1000:hello there", "1500:qqqqqqqq", "2000:kkkkkkkk"}
            << QStringList{"0-1500 hello there"};
        QTest::newRow("tie: earliest frame's lines")
            << QStringList{"0:hello thert", "500:hello there", "1000:qqqqqqqq", "1500:kkkkkkkk"}
            << QStringList{"0-1000 hello thert"};
        QTest::newRow("lines joined by line feeds")
            << QStringList{"0:top line|bottom line", "500:top line|bottom line", "1000:top line|bottom line"}
            << QStringList{"0-1000 top line\nbottom line"};
        // Equal text 600 ms apart merges, 700 ms apart stays apart.
        QTest::newRow("gap of 600 ms merges")
            << QStringList{"0:hello there", "500:hello there", "1000:zzzzzzzz", "1600:hello there",
                           "1700:hello there", "1850:hello there", "2500:mmmmmmmm", "3000:kkkkkkkk"}
            << QStringList{"0-2000 hello there"};
        // The first block ends at 2 * 500 - 0 = 1000 and the second is widened back to 1700. The
        // gap of 700 is above the limit of 699.
        QTest::newRow("gap of 700 ms stays apart")
            << QStringList{"0:hello there", "500:hello there", "1000:zzzzzzzz", "1700:hello there",
                           "1750:hello there", "1875:hello there", "2500:mmmmmmmm", "3000:kkkkkkkk"}
            << QStringList{"0-1000 hello there", "1700-2000 hello there"};
        // The second group differs only by trailing blanks, so both blocks widen over each other; the
        // first is clipped to the start of the second and goes.
        QTest::newRow("block clipped to nothing by its successor goes")
            << QStringList{"0:hello there", "500:hello there", "1000:hello therx          ",
                           "1500:hello therx          ", "2000:hello therx          ", "2500:zzzz", "3000:kkkk"}
            << QStringList{"0-2500 hello therx"};
        QTest::newRow("frames without lines never make a block")
            << QStringList{"0:", "500:", "1000:", "1500:"} << QStringList();
        // A block whose text trims to nothing goes unless it is the last.
        QTest::newRow("blank block before another goes")
            << QStringList{"0: ", "500: ", "1000:hello there", "1500:hello there", "2000:hello there",
                           "2500:hello there"}
            << QStringList{"1000-2500 hello there"};
        // Both neighbours are blank, so the second block is not widened back to 1000 and starts at
        // 1500, the first frame left in its group.
        QTest::newRow("blank last block stays")
            << QStringList{"0:hello there", "500:hello there", "1000: ", "1500: ", "2000: ", "2500: "}
            << QStringList{"0-1000 hello there", "1500-2500 "};
    }

    void matchesTheStepByStepAlgorithm()
    {
        // Chosen around the limit of 0.7: "hello thera" is 0.91 like the first text, three
        // trailing blanks give 11 / 14 = 0.79, "hello" gives 5 / 11 = 0.45. The blank and the
        // empty text reach the special cases.
        const QStringList texts{"hello there", "hello thera", "hello", "hello there   ", "zzzzzzzz", " ", ""};
        // The fixed seed gives the same lists in every run, so a failure can be repeated.
        QRandomGenerator rng(3);
        for (int round = 0; round < 200; ++round) {
            QList<My_sub> list;
            qint64 t = 0;
            for (int i = 0; i < 60; ++i) {
                // At least one step in four on average adds nothing, which yields equal times; the
                // others add 0 to 699 ms.
                t += rng.bounded(4) == 0 ? 0 : rng.bounded(700);
                My_sub f{t, {}, 1, {}};
                // One frame in six gets two lines; of the rest one in eight gets none and the
                // others get one.
                const int lines = rng.bounded(6) == 0 ? 2 : (rng.bounded(8) == 0 ? 0 : 1);
                for (int l = 0; l < lines; ++l)
                    f.text_list << texts[int(rng.bounded(int(texts.size())))];
                list << f;
            }
            QCOMPARE(describe(PostFilter::processText(list)), describe(referenceFilter(list)));
        }
    }

    void blocks()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        const QList<My_sub_ok> result = PostFilter::processText(frames(input));
        QCOMPARE(describe(result), expected);
        for (const My_sub_ok &b : result) {
            // Every block must carry the frames it was made from and leave test_text empty; the
            // description compared above shows neither.
            QVERIFY(!b.list.isEmpty());
            QCOMPARE(b.test_text, QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestLegacyFilter)
#include "tst_legacyfilter.moc"
