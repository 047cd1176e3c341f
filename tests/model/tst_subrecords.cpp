/*
 * Pins down the QDataStream form of subtitle records: the exact bytes of default ones, what
 * survives a round trip, and how reading ends on old, damaged or shortened data. Records are
 * written to a byte array and read back from it, with contents and stream status checked
 * afterwards. Stored data depends on this layout, so a change in field order or width shows up
 * here first.
 */
#include <QBuffer>
#include <QtTest>

#include "model/my_sub.h"

class TestSubRecords : public QObject
{
    Q_OBJECT

private:
    template <typename T>
    static QByteArray bytesOf(const T &value)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << value;
        return bytes;
    }

private slots:
    void defaultRecordsHaveTheirExactBytes()
    {
        // In order: a 64-bit frame number, a 32-bit count of text lines, the 16-bit has_rect
        // marker, which is 1 by default, and a 32-bit count of boxes.
        QCOMPARE(bytesOf(My_sub()), QByteArray::fromHex("0000000000000000" "00000000" "0001" "00000000"));
        QCOMPARE(bytesOf(My_sub_ok()),
                 QByteArray::fromHex("0000000000000000" "0000000000000000" "00000000" "00000000" "00000000"
                                     "00000002" "0032" "00000000"));
    }

    // Because boxes do not take part in ==, tests that care about them have to compare rect_list
    // directly.
    void equalityIgnoresBoxes()
    {
        My_sub a{100, {"a"}, 1, {QRect(0, 0, 5, 5)}};
        My_sub b{100, {"a"}, 1, {}};
        My_sub c{200, {"a"}, 1, {}};
        QVERIFY(a == b);
        QVERIFY(!(a == c));
    }

    void markerMinusOneLeavesDeviceAtMarkerAndStaysReadable()
    {
        // An old record without boxes, followed by another record: the marker belongs to what follows.
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The record stops at the marker: with -1 no box count follows.
            out << qint64(5) << QStringList{"x"} << qint16(-1);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        My_sub sub;
        in >> sub;
        QCOMPARE(sub.has_rect, qint16(-1));
        QVERIFY(sub.rect_list.isEmpty());
        // The marker takes two bytes, so the reader has to step back over it after seeing -1. The
        // next read then starts at those same bytes.
        QCOMPARE(buffer.pos(), bytes.size() - 2);

        // Such a record written again and read back is the same record, and what follows is intact.
        QByteArray again;
        {
            QDataStream out(&again, QIODevice::WriteOnly);
            out << sub << My_sub{9, {"y"}, 1, {QRect(1, 2, 3, 4)}};
        }
        QDataStream in2(again);
        My_sub first, second;
        in2 >> first >> second;
        QCOMPARE(in2.status(), QDataStream::Ok);
        QCOMPARE(first, sub);
        QCOMPARE(second.rect_list, QList<QRect>{QRect(1, 2, 3, 4)});
    }

    void subOkReadKeepsTranslationsAndTags()
    {
        My_sub_ok block(1000, 2000, "你好", {My_sub{1000, {"你好"}, 1, {QRect(0, 0, 10, 10)}}});
        // The constructor takes no translations, so they are added afterwards.
        block.translations.insert("en", "hello");
        QDataStream in(bytesOf(block));
        My_sub_ok read;
        in >> read;
        QCOMPARE(read.text, block.text);
        QCOMPARE(read.list, block.list);
        QCOMPARE(read.translations, block.translations);
        QCOMPARE(read.test_text, QString("默认文字"));
        // The uuid is not restored from the stream; a record that is read gets one of its own. 38
        // characters is a UUID with hyphens and braces. Copying, unlike reading, keeps it.
        QVERIFY(read.uuid != block.uuid);
        QCOMPARE(read.uuid.size(), 38);
        My_sub_ok copy = read;
        QCOMPARE(copy.uuid, read.uuid);
    }

    void damagedCountsAreNotTrusted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 0xFFFFFFF0 announces over four billion elements with next to no data behind them.
        // Reading must end with ReadPastEnd and empty lists, not with an attempt to reserve that
        // much.
        QTest::newRow("line count") << QByteArray::fromHex("0000000000000001" "FFFFFFF0" "00000000");
        QTest::newRow("box count") << QByteArray::fromHex("0000000000000001" "00000000" "0001" "FFFFFFF0");
        QTest::newRow("frame count") << QByteArray::fromHex("FFFFFFF0" "0000000000000001");
    }
    void damagedCountsAreNotTrusted()
    {
        QFETCH(QByteArray, bytes);
        QDataStream in(bytes);
        QList<My_sub> frames;
        // This row holds a list of records and the others a single one. The branch goes by the
        // row's name, so renaming the row means changing this text too.
        if (QByteArray(QTest::currentDataTag()) == "frame count") {
            in >> frames;
        } else {
            My_sub sub;
            in >> sub;
            QVERIFY(sub.text_list.isEmpty() && sub.rect_list.isEmpty());
        }
        QVERIFY(frames.isEmpty());
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    }

    void truncatedListIsEmptyAndReadPastEnd()
    {
        QByteArray bytes = bytesOf(QList<My_sub>{My_sub{1, {"a"}, 1, {}}, My_sub{2, {"b"}, 1, {}}});
        // Seven bytes are the second record's box count (4), its marker (2) and one byte of its
        // text. The first record is still complete, yet the list must come back empty: it is all
        // or nothing.
        bytes.chop(7);
        QDataStream in(bytes);
        QList<My_sub> list;
        in >> list;
        QVERIFY(list.isEmpty());
        QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    }
};

QTEST_GUILESS_MAIN(TestSubRecords)
#include "tst_subrecords.moc"
