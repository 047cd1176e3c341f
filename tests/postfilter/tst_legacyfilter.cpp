// The older post-filter: groups of alike neighbouring frames.

#include <QtTest>

#include "model/post_filter.h"

namespace {

// Frames from "time:line|line" entries; "time:" alone is a frame without lines.
QList<My_sub> frames(const QStringList &entries)
{
    QList<My_sub> list;
    for (const QString &e : entries) {
        const int colon = int(e.indexOf(':'));
        My_sub f;
        f.time = e.left(colon).toLongLong();
        const QString rest = e.mid(colon + 1);
        if (!rest.isEmpty())
            f.text_list = rest.split('|');
        list << f;
    }
    return list;
}

QStringList describe(const QList<My_sub_ok> &blocks)
{
    QStringList out;
    for (const My_sub_ok &b : blocks)
        out << QStringLiteral("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
    return out;
}

} // namespace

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
        QTest::newRow("gap of 700 ms stays apart")
            << QStringList{"0:hello there", "500:hello there", "1000:zzzzzzzz", "1700:hello there",
                           "1750:hello there", "1875:hello there", "2500:mmmmmmmm", "3000:kkkkkkkk"}
            << QStringList{"0-1000 hello there", "1700-2000 hello there"};
        QTest::newRow("frames without lines never make a block")
            << QStringList{"0:", "500:", "1000:", "1500:"} << QStringList();
        // A block whose text trims to nothing goes unless it is the last.
        QTest::newRow("blank block before another goes")
            << QStringList{"0: ", "500: ", "1000:hello there", "1500:hello there", "2000:hello there",
                           "2500:hello there"}
            << QStringList{"1000-2500 hello there"};
        QTest::newRow("blank last block stays")
            << QStringList{"0:hello there", "500:hello there", "1000: ", "1500: ", "2000: ", "2500: "}
            << QStringList{"0-1000 hello there", "1500-2500 "};
    }

    void blocks()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        const QList<My_sub_ok> result = PostFilter::processText(frames(input));
        QCOMPARE(describe(result), expected);
        for (const My_sub_ok &b : result) {
            QVERIFY(!b.list.isEmpty());
            QCOMPARE(b.test_text, QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestLegacyFilter)
#include "tst_legacyfilter.moc"
