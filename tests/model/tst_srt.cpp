/*
 * Checks the conversion between milliseconds and SRT time text, and the reading of whole subtitle
 * files, against tables of input and expected result. Qt Test runs a slot once per row of the
 * _data slot with the same name plus that suffix, and the slot fetches its columns by name. Parser
 * rows go through one helper that reads the bytes from memory and flattens each entry into a list
 * of variants, so a single comparison covers number, times and text of a whole result. Warnings
 * are gathered only where a test hands in a list for them.
 */
#include <QBuffer>
#include <QtTest>

#include "model/srt_time.h"

using Entries = QList<QList<QVariant>>; // index, start, end, text

namespace {

// Runs parseSRT on an in-memory copy of data and drops the encoding it reports, which
// encodingArgument checks instead. With warnings left null the parser receives a null list, so
// parsesBlocks also covers a caller that wants no messages.
Entries parse(const QByteArray &data, QStringList *warnings = nullptr)
{
    // QBuffer takes a pointer to a modifiable array and does not own it. The copy is declared
    // before the buffer, so it outlives it.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString encoding;
    Entries out;
    for (const SRTEntry &e : parseSRT(&buffer, encoding, warnings))
        out.append({e.index, e.startMs, e.endMs, e.text});
    return out;
}

// Builds one expected row in the field order that parse uses; the comparison goes by position, so
// both must change together.
QList<QVariant> entry(qint64 index, qint64 start, qint64 end, const QString &text)
{
    return {index, start, end, text};
}

} // namespace

class TestSrt : public QObject
{
    Q_OBJECT

private slots:
    void timeFromMilliseconds_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // 1 x 3600000 + 2 x 60000 + 3 x 1000 + 4 = 3723004.
        QTest::newRow("1 h 2 min 3 s 4 ms") << qint64(3723004) << "01:02:03,004";
        QTest::newRow("zero") << qint64(0) << "00:00:00,000";
        QTest::newRow("last millisecond of the day") << qint64(86399999) << "23:59:59,999";
        // A recording may run past a day: its times are written on, never lost.
        QTest::newRow("24 hours") << qint64(86400000) << "24:00:00,000";
        QTest::newRow("25 hours 1 ms") << qint64(90000001) << "25:00:00,001";
        // The hour field is padded to two digits but not limited to them: 360000000 / 3600000
        // gives 100, written with three.
        QTest::newRow("100 hours") << qint64(360000000) << "100:00:00,000";
        // Negative counts make an invalid time. The empty text stands for that in the test below,
        // which then expects isValid() to be false.
        QTest::newRow("minus one") << qint64(-1) << "";
        QTest::newRow("minus one hour") << qint64(-3600000) << "";
    }
    void timeFromMilliseconds()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        const SRTQTime time(ms);
        QCOMPARE(time.toString("hh:mm:ss,zzz"), text);
        QCOMPARE(time.isValid(), !text.isEmpty());
        if (time.isValid())
            QCOMPARE(time.toMsecs(), ms);
    }

    void setTimeFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("ms"); // held afterwards; 5000 is the value before
        QTest::newRow("srt form") << "01:02:03,004" << true << qint64(3723004);
        QTest::newRow("one-digit hour") << "1:02:03,004" << false << qint64(5000);
        QTest::newRow("point before milliseconds") << "01:02:03.004" << false << qint64(5000);
        // Hours have no upper limit when read, matching the output rows above: 24 x 3600000 =
        // 86400000.
        QTest::newRow("hour 24") << "24:00:00,000" << true << qint64(86400000);
        QTest::newRow("hour 125") << "125:00:00,500" << true << qint64(450000500);
        // setSRTTime refuses seconds and minutes of 60 or more. parseSRT is more lenient with such
        // values: it carries them over and warns, as unusualBlocksAreNamed_data shows.
        QTest::newRow("seconds 60") << "00:00:60,000" << false << qint64(5000);
        QTest::newRow("minute 60") << "00:60:00,000" << false << qint64(5000);
        QTest::newRow("trailing text") << "01:02:03,004x" << false << qint64(5000);
        QTest::newRow("empty") << "" << false << qint64(5000);
    }
    void setTimeFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, ms);
        // Starting from 5000 rather than zero makes a refused text distinguishable from one that
        // reset the time.
        SRTQTime time(5000);
        QCOMPARE(time.setSRTTime(text), ok);
        QCOMPARE(time.toMsecs(), ms);
    }

    void timeIsAValueType()
    {
        const SRTQTime a(1500);
        SRTQTime b = a;
        // The casts compare the two as plain QTime values, apart from any comparison SRTQTime has
        // of its own.
        QCOMPARE(static_cast<const QTime &>(b), static_cast<const QTime &>(a));
        const QVariant v = QVariant::fromValue(a);
        QCOMPARE(v.value<SRTQTime>().toMsecs(), qint64(1500));
        QVERIFY(!SRTQTime().isValid());
        // comparisons, debug print and stream form are those of the time of day
        QVERIFY(SRTQTime(1000) == SRTQTime(1000));
        QVERIFY(SRTQTime(999) < SRTQTime(1000));
        QVERIFY(QVariant::fromValue(SRTQTime(5)) == QVariant::fromValue(SRTQTime(5)));
        QString printed;
        // The temporary QDebug is destroyed at the end of the statement, which flushes its text
        // into the string before the comparison.
        QDebug(&printed) << SRTQTime(3723004);
        QString expected;
        QDebug(&expected) << QTime(1, 2, 3, 4);
        QCOMPARE(printed, expected);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << SRTQTime(3723004);
        }
        // Four big-endian bytes holding the milliseconds: 0x0038CEFC = 3723004.
        QCOMPARE(bytes, QByteArray::fromHex("0038CEFC"));
        SRTQTime back;
        QDataStream in(bytes);
        in >> back;
        QCOMPARE(back.toMsecs(), qint64(3723004));
        // The fields arrive as text, and leading zeros must not change their value: "004" is 4 ms.
        QCOMPARE(srtTimeToMs("01", "02", "03", "004"), qint64(3723004));
    }

    void parsesBlocks_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Entries>("expected");

        // The line feed between two text lines belongs to the text; those that end the block do
        // not.
        QTest::newRow("two blocks, two-line text")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nline one\nline two\n\n"
                          "2\n00:00:03,000 --> 00:00:04,000\nsecond\n\n")
            << Entries{entry(1, 1000, 2000, "line one\nline two"), entry(2, 3000, 4000, "second")};
        // Only the leading digits of the number line count, and what follows the end time is left
        // out of the entry.
        QTest::newRow("number with a word, time with a position hint")
            << QByteArray("12 word\n00:00:01,000 --> 00:00:02,500 X1:40 X2:600\nthe text\n\n")
            << Entries{entry(12, 1000, 2500, "the text")};
        QTest::newRow("last block ends with one line feed")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n2\n00:00:03,000 --> 00:00:04,000\nlast\n")
            << Entries{entry(1, 1000, 2000, "first"), entry(2, 3000, 4000, "last")};
        QTest::newRow("last block ends without a line feed")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nonly")
            << Entries{entry(1, 1000, 2000, "only")};
        // The blank line directly after the times ends the block with an empty text. Were it
        // skipped, "2" and the next time line would be taken for the text of block 1.
        QTest::newRow("block without text keeps the next block")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nsecond\n\n")
            << Entries{entry(1, 1000, 2000, ""), entry(2, 3000, 4000, "second")};
        // A number line followed by a time line starts a new block even inside text, so "2" must
        // not end up in the text of the first entry.
        QTest::newRow("blocks without blank line between them")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nfirst\n2\n00:00:03,000 --> 00:00:04,000\nsecond\n")
            << Entries{entry(1, 1000, 2000, "first"), entry(2, 3000, 4000, "second")};
        QTest::newRow("carriage returns")
            << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\nb\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nc\r\n")
            << Entries{entry(1, 1000, 2000, "a\nb"), entry(2, 3000, 4000, "c")};
        QTest::newRow("start equal to previous end is kept")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:02,000 --> 00:00:03,000\nb\n\n")
            << Entries{entry(1, 1000, 2000, "a"), entry(2, 2000, 3000, "b")};
        // 1999 is below the previous end of 2000, so block 2 is left out. Block 3 shows that
        // reading goes on after a skip.
        QTest::newRow("start 1 ms before previous end is skipped")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:01,999 --> 00:00:03,000\nb\n\n"
                          "3\n00:00:04,000 --> 00:00:05,000\nc\n\n")
            << Entries{entry(1, 1000, 2000, "a"), entry(3, 4000, 5000, "c")};
        QTest::newRow("out of order is skipped")
            << QByteArray("1\n00:00:05,000 --> 00:00:06,000\na\n\n2\n00:00:01,000 --> 00:00:02,000\nb\n\n")
            << Entries{entry(1, 5000, 6000, "a")};
        // 25 x 3600000 + 1 = 90000001, so the end stays after the start instead of wrapping round
        // to one in the morning.
        QTest::newRow("times past a day")
            << QByteArray("1\n23:59:59,000 --> 25:00:00,001\na\n\n2\n100:00:01,000 --> 100:00:02,000\nb\n\n")
            << Entries{entry(1, 86399000, 90000001, "a"), entry(2, 360001000, 360002000, "b")};
        // The literal is split after the byte order mark because a hex escape takes in as many hex
        // digits as follow: "\xBF1" would be one escape.
        QTest::newRow("byte order mark and carriage returns")
            << QByteArray("\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\nà\r\n")
            << Entries{entry(1, 1000, 2000, "à")};
        QTest::newRow("chinese text")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n你好，世界\n\n")
            << Entries{entry(1, 1000, 2000, "你好，世界")};
        QTest::newRow("nothing") << QByteArray() << Entries{};
        QTest::newRow("not srt") << QByteArray("hello\nworld\n") << Entries{};
    }
    void parsesBlocks()
    {
        QFETCH(QByteArray, data);
        QFETCH(Entries, expected);
        QCOMPARE(parse(data), expected);
    }

    // What is no SRT time, or no order, is still read (or skipped) as before, but never in silence:
    // each block says what was wrong with it.
    void unusualBlocksAreNamed_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Entries>("expected");
        QTest::addColumn<QStringList>("warnings"); // a pattern for each warning, in order

        // A start equal to the previous end is in order, so it brings no warning.
        QTest::newRow("ordinary blocks")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:02,000 --> 00:00:03,000\nb\n\n")
            << Entries{entry(1, 1000, 2000, "a"), entry(2, 2000, 3000, "b")} << QStringList{};
        // 75 seconds are kept as 75000 ms, which reads as 00:01:15,000. The message must hold the
        // entry number, the time as written and the time as read. The end, 60000 + 20500 = 80500,
        // is an ordinary time and adds no second warning.
        QTest::newRow("seconds of 75")
            << QByteArray("7\n00:00:75,000 --> 00:01:20,500\na\n\n")
            << Entries{entry(7, 75000, 80500, "a")} << QStringList{"^第 7 条字幕的时间 00:00:75,000 .*按 00:01:15,000 读入$"};
        QTest::newRow("minutes of 60 in the end")
            << QByteArray("3\n00:59:00,000 --> 00:60:00,000\na\n\n")
            << Entries{entry(3, 3540000, 3600000, "a")} << QStringList{"^第 3 条字幕的时间 00:60:00,000 .*按 01:00:00,000 读入$"};
        // An end before its own start is reported but the entry is kept with both times unchanged,
        // unlike an overlap with the previous entry, which drops the block. The parentheses are
        // escaped because the text is a regular expression.
        QTest::newRow("ends before it starts")
            << QByteArray("4\n00:00:05,000 --> 00:00:04,000\na\n\n5\n00:00:06,000 --> 00:00:07,000\nb\n\n")
            << Entries{entry(4, 5000, 4000, "a"), entry(5, 6000, 7000, "b")}
            << QStringList{"^第 4 条字幕在开始 \\(00:00:05,000\\) 之前就结束了 \\(00:00:04,000\\)$"};
        QTest::newRow("starts before the previous one ends")
            << QByteArray("1\n00:00:01,000 --> 00:00:03,000\na\n\n2\n00:00:02,000 --> 00:00:04,000\nb\n\n")
            << Entries{entry(1, 1000, 3000, "a")} << QStringList{"^第 2 条字幕在上一条结束之前开始，已跳过$"};
    }
    void unusualBlocksAreNamed()
    {
        QFETCH(QByteArray, data);
        QFETCH(Entries, expected);
        QFETCH(QStringList, warnings);
        QStringList said;
        QCOMPARE(parse(data, &said), expected);
        // QCOMPARE leaves the function when it fails, so the loop below cannot index past the end
        // of warnings.
        QCOMPARE(said.size(), warnings.size());
        for (int i = 0; i < said.size(); ++i)
            QVERIFY2(QRegularExpression(warnings.at(i)).match(said.at(i)).hasMatch(), qPrintable(said.at(i)));
    }

    // The encoding argument works both ways: an empty string is filled with the encoding found,
    // and a name given by the caller is used and left as it is.
    void encodingArgument()
    {
        QByteArray bytes("1\n00:00:01,000 --> 00:00:02,000\na\n\n");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString empty;
        QCOMPARE(parseSRT(&buffer, empty).size(), size_t(1));
        QCOMPARE(empty, QString("UTF-8"));

        // The first call has read the buffer to its end. Without going back, the second would find
        // nothing and front() would be called on an empty result.
        buffer.seek(0);
        // The data is plain ASCII, which has the same bytes in GBK and UTF-8, so the text comes
        // out alike under either name.
        QString gbk("GBK");
        QCOMPARE(parseSRT(&buffer, gbk).front().text, QString("a"));
        QCOMPARE(gbk, QString("GBK"));

        // A null device gives an empty result rather than a crash.
        QString none;
        QVERIFY(parseSRT(nullptr, none).empty());
    }
};

// Starts a QCoreApplication without GUI support, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSrt)
#include "tst_srt.moc"
