// Text likeness, majority text, box overlap and line tracking.

#include <QRandomGenerator>
#include <QtTest>

#include "model/text_similarity.h"

namespace {

// Both corners belong to the box, as in QRect's two-point constructor: corners(10, 10, 19, 19) is
// 10 by 10.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

My_sub frame(qint64 t, const QStringList &lines, const QList<QRect> &boxes = {})
{
    My_sub f;
    f.time = t;
    f.text_list = lines;
    f.rect_list = boxes;
    return f;
}

// The textbook table, to check the fast routine against.
int referenceLcs(const QByteArray &a, const QByteArray &b)
{
    // Cell [i][j] holds the longest common subsequence of the first i bytes of a and the first j
    // of b. Row and column 0 stay zero for the empty prefix, which lets the loops start at 1.
    std::vector<std::vector<int>> t(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (int i = 1; i <= a.size(); ++i)
        for (int j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[size_t(a.size())][size_t(b.size())];
}

// Line tracking step by step as described: every track visited from the newest, the majority text
// recomputed for every comparison.
QList<LineTrack> referenceTracks(const QList<My_sub> &frames, float overlapSimilarity, bool skipEmpty)
{
    QList<LineTrack> tracks;
    QList<qint64> frameTimes;   // a new frame where the time changes
    for (const My_sub &f : frames) {
        if (frameTimes.isEmpty() || frameTimes.last() != f.time)
            frameTimes << f.time;
        // Back to two frames before this one, and 500 ms at least.
        const qint64 reach = frameTimes.size() > 1 ? f.time - frameTimes[std::max<qsizetype>(0, frameTimes.size() - 3)] : 0;
        // With frames at 0, 2000, 4000 and 6000 the last one looks back to 2000, a window of 4000
        // ms, so a track last seen at 0 is out. With dense frames or a step back in time, reach is
        // small or negative and 500 applies.
        const qint64 window = std::max<qint64>(500, reach);
        for (int i = 0; i < f.text_list.size(); ++i) {
            const QString line = f.text_list[i].trimmed();
            if (skipEmpty && line.isEmpty())
                continue;
            // Boxes pair with lines by index. A line without one gets a null box, whose overlap is
            // 0, so it can join a track only by a similarity over 0.9.
            const QRect box = i < f.rect_list.size() ? f.rect_list[i] : QRect();
            int best = -1;
            float bestScore = 0;
            // Tracks stand in creation order, not in order of last use, so one outside the window
            // says nothing about the older ones: it is skipped and the search goes on.
            for (int t = int(tracks.size()) - 1; t >= 0; --t) {
                if (f.time - tracks[t].subs.last().time > window)
                    continue;
                const float sim = textSimilarity(line, majorityText(tracks[t].subs));
                const float ov = rectIoU(box, tracks[t].rects.last());
                // Both ways in are strict: nearly equal text joins wherever its box is, less
                // similar text only with an overlap over 0.4.
                if (!(sim > 0.9f || (ov > 0.4f && sim > overlapSimilarity)))
                    continue;
                // Text weighs twice as much as place. In the row "highest score wins over newest"
                // both tracks are 0.95 alike: the older one gets 1.9 + 1 = 2.9 for its equal box,
                // the newer one 1.9.
                const float score = 2 * sim + ov;
                // Only a strictly better score replaces the choice; as the search starts at the
                // newest track, a tie stays with the newest.
                if (best < 0 || score > bestScore) {
                    best = t;
                    bestScore = score;
                }
            }
            // The third field is 1 even for a null box, and the text is the trimmed line;
            // buildLineTracks has to give the same record.
            const My_sub record{f.time, {line}, 1, {box}};
            if (best >= 0) {
                tracks[best].subs << record;
                tracks[best].rects << box;
            } else {
                tracks << LineTrack{{record}, {box}};
            }
        }
    }
    return tracks;
}

// Frames with near-alike lines, jittered and missing boxes, blank lines and times that sometimes
// step back.
QList<My_sub> randomFrames(QRandomGenerator &rng, int count)
{
    // Some pairs sit around the limits: abcd and abxy are 0.5 alike, between the 0.4 and 0.6 used
    // for the comparison; abcdefghij and abcdefghiX are 0.9 alike, which is not over 0.9. The
    // blank becomes an empty line after trimming.
    const QStringList texts{"今天天气很好", "今天天气很妤", "今天天气", "我们出去走走吧", "我们出去走走", "abcdefghij",
                            "abcdefghiX", "abcd", "abxy", " ", "x"};
    const QList<QRect> places{corners(500, 620, 779, 659), corners(520, 570, 759, 609), corners(1080, 30, 1239, 69)};
    QList<My_sub> frames;
    qint64 t = 0;
    for (int i = 0; i < count; ++i) {
        // About one step in ten goes back by up to 799 ms, the others go forward by 0 to 299; a
        // step of 0 gives two records of one frame.
        t += rng.bounded(10) == 0 ? -qint64(rng.bounded(800)) : qint64(rng.bounded(300));
        My_sub f{t, {}, 1, {}};
        const int lines = int(rng.bounded(4));
        for (int l = 0; l < lines; ++l) {
            f.text_list << texts[int(rng.bounded(int(texts.size())))];
            // A left-out box is not replaced by a null one: the list gets shorter, later boxes
            // move up to earlier lines and the last lines have none.
            if (rng.bounded(8) != 0) {
                const QRect p = places[int(rng.bounded(int(places.size())))];
                // Two copies of one place can end up 40 columns and 20 rows apart. For the 280 by
                // 40 box that leaves 4800 shared of 17600, or 0.27, so jitter alone can fall on
                // either side of the 0.4 limit.
                f.rect_list << p.translated(int(rng.bounded(41)) - 20, int(rng.bounded(21)) - 10);
            }
        }
        frames << f;
    }
    return frames;
}

} // namespace

class TestTextSimilarity : public QObject
{
    Q_OBJECT

private slots:
    // The expected values are the common subsequence in UTF-8 bytes over the longer byte length.
    // Hello and Hallo share H, l, l, o: 4 of 5. Two empty texts have no length to divide by and
    // count as equal.
    void similarity_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<float>("expected");
        QTest::newRow("two empty texts") << "" << "" << 1.0f;
        QTest::newRow("empty and text") << "" << "abc" << 0.0f;
        QTest::newRow("equal texts") << "字幕文字" << "字幕文字" << 1.0f;
        QTest::newRow("abc abd") << "abc" << "abd" << 2.0f / 3.0f;
        QTest::newRow("Hello Hallo") << "Hello" << "Hallo" << 0.8f;
        QTest::newRow("longer byte length divides") << "abc" << "abcd" << 0.75f;
        // 你 is shared; 好 and 们 share no byte: 3 of 6 bytes.
        QTest::newRow("second CJK character differs") << "你好" << "你们" << 0.5f;
        // 里 and 黑 share their first byte: 25 of 27 bytes.
        QTest::newRow("CJK characters sharing a byte") << "你好，欢迎来到这里" << "你好，欢迎来到这黑" << 25.0f / 27.0f;
        // The function does not trim, so the space is a third byte. Callers that want it ignored
        // must trim first, as the tracks do.
        QTest::newRow("white space counts") << "ab " << "ab" << 2.0f / 3.0f;
    }

    void similarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(float, expected);
        QCOMPARE(textSimilarity(a, b), expected);
        QCOMPARE(textSimilarity(b, a), expected);
    }

    void lcsMatchesTheClassicTable()
    {
        QRandomGenerator rng(20261216);
        for (int round = 0; round < 400; ++round) {
            // Lengths across the word boundaries of the fast routine (64, 128, 192 bytes).
            const int la = int(rng.bounded(0, 210));
            const int lb = int(rng.bounded(0, 210));
            // Two letters give long common parts, five give shorter ones, and 256 allows every
            // byte value, including zero and those above 127, which are negative where char is
            // signed.
            const int alphabet = round % 3 == 0 ? 2 : (round % 3 == 1 ? 5 : 256);
            QByteArray a, b;
            for (int i = 0; i < la; ++i)
                a.append(char(rng.bounded(alphabet)));
            for (int i = 0; i < lb; ++i)
                b.append(char(rng.bounded(alphabet)));
            QCOMPARE(lcsLength(a, b), referenceLcs(a, b));
        }
        // Exactly one full word of matches, then one byte more, which has to carry on into a
        // second word.
        QCOMPARE(lcsLength(QByteArray(64, 'x'), QByteArray(64, 'x')), 64);
        QCOMPARE(lcsLength(QByteArray(65, 'x'), QByteArray(200, 'x')), 65);
    }

    void majority_data()
    {
        QTest::addColumn<QList<My_sub>>("records");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty list") << QList<My_sub>() << "";
        QTest::newRow("tie: smallest text wins")
            << QList<My_sub>{frame(0, {"b"}), frame(1, {"a"}), frame(2, {"b"}), frame(3, {"a"})} << "a";
        QTest::newRow("most frequent wins")
            << QList<My_sub>{frame(0, {"a"}), frame(1, {"b"}), frame(2, {"b"})} << "b";
        QTest::newRow("white space only") << QList<My_sub>{frame(0, {"  "}), frame(1, {"\t"}), frame(2, {})} << "";
        // The lines are joined before trimming, so only the outer blanks go: the first and third
        // record give the same key, against one record with the upper line alone.
        QTest::newRow("two lines are one key")
            << QList<My_sub>{frame(0, {"上", "下"}), frame(1, {"上"}), frame(2, {" 上", "下 "})} << "上\n下";
        QTest::newRow("empty keys not counted")
            << QList<My_sub>{frame(0, {""}), frame(1, {""}), frame(2, {"z"})} << "z";
    }

    void majority()
    {
        QFETCH(QList<My_sub>, records);
        QFETCH(QString, expected);
        QCOMPARE(majorityText(records), expected);
        // The running form gives the same answer record by record.
        RunningMajority running;
        // Keys are built as majorityText has to see them: joined with line breaks, then trimmed.
        // Empty ones are passed too, so add has to leave them out itself.
        for (const My_sub &r : records)
            running.add(r.text_list.join('\n').trimmed());
        QCOMPARE(running.text(), expected);
        QCOMPARE(running.utf8(), expected.toUtf8());
    }

    void overlap_data()
    {
        QTest::addColumn<QRect>("a");
        QTest::addColumn<QRect>("b");
        QTest::addColumn<float>("expected");
        const QRect box = corners(10, 10, 19, 19);
        QTest::newRow("itself") << box << box << 1.0f;
        QTest::newRow("null box") << box << QRect() << 0.0f;
        // Two null boxes are equal, yet give 0: a missing box must not count as the same place,
        // and there is no area to divide by.
        QTest::newRow("both null") << QRect() << QRect() << 0.0f;
        QTest::newRow("inverted box") << box << corners(19, 19, 10, 10) << 0.0f;
        // Column 19 belongs to both: 10 shared pixels, 100 + 100 - 10 = 190 in all. A box starting
        // at column 20 shares nothing.
        QTest::newRow("one shared column") << box << corners(19, 10, 28, 19) << 10.0f / 190.0f;
        QTest::newRow("apart") << box << corners(20, 10, 29, 19) << 0.0f;
        QTest::newRow("half") << corners(0, 0, 9, 9) << corners(5, 0, 14, 9) << 50.0f / 150.0f;
    }

    void overlap()
    {
        QFETCH(QRect, a);
        QFETCH(QRect, b);
        QFETCH(float, expected);
        QCOMPARE(rectIoU(a, b), expected);
        QCOMPARE(rectIoU(b, a), expected);
    }

    void tracks_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<float>("overlapSimilarity");
        QTest::addColumn<bool>("skipEmpty");
        QTest::addColumn<QList<int>>("sizes");   // records per track, in creation order

        const QRect line = corners(500, 620, 779, 659);
        QTest::newRow("500 ms later joins")
            << QList<My_sub>{frame(0, {"字幕"}, {line}), frame(500, {"字幕"}, {line})} << 0.6f << true
            << QList<int>{2};
        // Two frames before 501 is 200, a reach of only 301 ms, so the 500 ms minimum decides, and
        // 501 is over it.
        QTest::newRow("501 ms later, frames between, starts anew")
            << QList<My_sub>{frame(0, {"字幕"}, {line}), frame(100, {}), frame(200, {}), frame(300, {}),
                             frame(501, {"字幕"}, {line})}
            << 0.6f << true << QList<int>{1, 1};
        // Frames far apart: a line joins a track seen up to two frames before.
        QTest::newRow("the next frame, 2 s later, joins")
            << QList<My_sub>{frame(0, {"字幕"}, {line}), frame(2000, {"字幕"}, {line})} << 0.6f << true
            << QList<int>{2};
        QTest::newRow("two frames later, 4 s, joins")
            << QList<My_sub>{frame(0, {"字幕"}, {line}), frame(2000, {}), frame(4000, {"字幕"}, {line})} << 0.6f
            << true << QList<int>{2};
        QTest::newRow("three frames later starts anew")
            << QList<My_sub>{frame(0, {"字幕"}, {line}), frame(2000, {}), frame(4000, {}), frame(6000, {"字幕"}, {line})}
            << 0.6f << true << QList<int>{1, 1};
        // "abcd" / "abxy": similarity 0.5, same box.
        QTest::newRow("overlap and similarity 0.5 over 0.4")
            << QList<My_sub>{frame(0, {"abcd"}, {line}), frame(160, {"abxy"}, {line})} << 0.4f << false
            << QList<int>{2};
        QTest::newRow("overlap and similarity 0.5 under 0.6")
            << QList<My_sub>{frame(0, {"abcd"}, {line}), frame(160, {"abxy"}, {line})} << 0.6f << true
            << QList<int>{1, 1};
        QTest::newRow("no box: similarity 0.9 is not enough")
            << QList<My_sub>{frame(0, {"abcdefghij"}), frame(160, {"abcdefghiX"})} << 0.6f << true
            << QList<int>{1, 1};
        QTest::newRow("no box: similarity 10/11 joins")
            << QList<My_sub>{frame(0, {"abcdefghijk"}), frame(160, {"abcdefghijX"})} << 0.6f << true
            << QList<int>{2};
        // Two tracks with the text "x": the one made at 600 ms was made last and wins the tie, even
        // for a frame that comes earlier than its last record.
        QTest::newRow("tie goes to the newest track")
            << QList<My_sub>{frame(0, {"x"}), frame(200, {}), frame(400, {}), frame(600, {"x"}), frame(400, {"x"})}
            << 0.6f << true << QList<int>{1, 2};
        // A better score on an older track beats a qualifying newer one: every track is visited.
        QTest::newRow("highest score wins over newest")
            << QList<My_sub>{frame(0, {"abcdefghijklmnopqrst"}, {line}),
                             frame(100, {"abcdefghijklmnopqrYZ"}, {corners(0, 0, 9, 9)}),
                             frame(200, {"abcdefghijklmnopqrYt"}, {line})}
            << 0.6f << true << QList<int>{2, 1};
        // Two blank lines are equal after trimming, similarity 1, while "a" and an empty text are
        // 0 alike, so even the equal box does not join them.
        QTest::newRow("empty lines chain only with each other")
            << QList<My_sub>{frame(0, {" "}, {line}), frame(100, {"\t"}, {line}), frame(200, {"a"}, {line})} << 0.4f
            << false << QList<int>{2, 1};
        QTest::newRow("empty lines skipped")
            << QList<My_sub>{frame(0, {" "}, {line}), frame(100, {"\t"}, {line}), frame(200, {"a"}, {line})} << 0.6f
            << true << QList<int>{1};
        QTest::newRow("two lines of one frame")
            << QList<My_sub>{frame(0, {"今天天气很好", "我们出去走走吧"}, {corners(0, 580, 99, 619), line}),
                             frame(160, {"今天天气很好", "我们出去走走吧"}, {corners(0, 580, 99, 619), line})}
            << 0.6f << true << QList<int>{2, 2};
    }

    void tracksMatchTheStepByStepAlgorithm()
    {
        QRandomGenerator rng(99);
        for (int round = 0; round < 40; ++round) {
            const QList<My_sub> frames = randomFrames(rng, 300);
            // The same two pairs as in the table rows: blank lines kept with the lower text limit,
            // skipped with the higher one.
            for (const auto &[overlap, skip] : {std::pair{0.4f, false}, std::pair{0.6f, true}}) {
                const QList<LineTrack> fast = buildLineTracks(frames, overlap, skip);
                const QList<LineTrack> slow = referenceTracks(frames, overlap, skip);
                QCOMPARE(fast.size(), slow.size());
                for (int i = 0; i < fast.size(); ++i) {
                    QCOMPARE(fast[i].subs, slow[i].subs);
                    QCOMPARE(fast[i].rects, slow[i].rects);
                }
            }
        }
    }

    void tracks()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(float, overlapSimilarity);
        QFETCH(bool, skipEmpty);
        QFETCH(QList<int>, sizes);
        const QList<LineTrack> tracks = buildLineTracks(frames, overlapSimilarity, skipEmpty);
        QList<int> got;
        for (const LineTrack &t : tracks) {
            got << int(t.subs.size());
            // rects runs parallel to subs, and each record repeats its box in rect_list, even a
            // null one.
            QCOMPARE(t.rects.size(), t.subs.size());
            for (int i = 0; i < t.subs.size(); ++i) {
                QCOMPARE(t.subs[i].text_list.size(), 1);
                QCOMPARE(t.subs[i].text_list[0], t.subs[i].text_list[0].trimmed());
                QCOMPARE(t.subs[i].rect_list, QList<QRect>{t.rects[i]});
                QCOMPARE(t.subs[i].has_rect, qint16(1));
            }
        }
        QCOMPARE(got, sizes);
    }
};

QTEST_GUILESS_MAIN(TestTextSimilarity)
#include "tst_textsimilarity.moc"
