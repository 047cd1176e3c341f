// Development aids: the raw frame dump, its reader, the offline replay (library and lqx_replay
// program), and the filter variant that judges lines by their boxes.

#include <QtTest>

#include "model/post_filter.h"
#include "model/raw_sub_dump.h"
#include "scenario.h"

using scenario::describe;

namespace {

// A block shown by one frame whose lines have boxes of width 200 centred at the given columns.
My_sub_ok blk(qint64 in, qint64 out, const QStringList &lines, const QList<int> &centres, int height = 40)
{
    // The single record carries everything positionFilter can judge by, so lines and centres pair
    // up by index: {"台标", "字幕"} with {100, 640} puts the first line at column 100.
    My_sub f{in, lines, 1, {}};
    for (int c : centres)
        f.rect_list << QRect(c - 100, 600, 200, height);
    return My_sub_ok(in, out, lines.join('\n'), {f});
}

// The base gives the filter its norm: four blocks centred at 640 and 40 high, with different texts
// so that they do not merge. The last one ends at 7000, and the gaps in the merge rows count from
// there.
QList<My_sub_ok> withBase(const QList<My_sub_ok> &extra)
{
    QList<My_sub_ok> blocks;
    for (int i = 0; i < 4; ++i)
        blocks << blk(i * 2000, i * 2000 + 1000, {QStringLiteral("基准%1").arg(i)}, {640});
    return blocks + extra;
}

} // namespace

class TestRawDump : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Passes the wanted blocks through formatBlocks, as the replayed ones are, so only the listing
    // is compared. Their record lists are left empty and must not influence it.
    QString expectedListing() const
    {
        QList<My_sub_ok> want;
        for (const scenario::Expected &e : scenario::expected())
            want << My_sub_ok(e.intime, e.outtime, e.text, {});
        return RawSubDump::formatBlocks(want);
    }

private slots:
    void roundTripKeepsEveryRecord()
    {
        QList<My_sub> frames = scenario::frames();
        // A record with neither lines nor boxes has to be stored like the others, not dropped.
        frames << My_sub{99999, {}, 1, {}};
        // The folder "nested" does not exist yet, so save has to create it.
        QString path = dir.filePath("nested/run.dat");
        QVERIFY(RawSubDump::save(frames, path));
        QString error;
        const QList<My_sub> back = RawSubDump::load(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(back, frames);
        // Boxes are compared by themselves, so the check does not depend on whether My_sub's
        // equality looks at them.
        for (int i = 0; i < back.size(); ++i)
            QCOMPARE(back[i].rect_list, frames[i].rect_list);

        // The file starts with a qint32 count.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        qint32 count = 0;
        in >> count;
        QCOMPARE(count, qint32(frames.size()));
    }

    // save takes the path by reference and fills in the default location when it is empty, so the
    // caller learns where the file went; load then reads that same path.
    void emptyPathMeansTheDocumentsFolder()
    {
        QString path;
        QVERIFY(RawSubDump::save({My_sub{40, {"a"}, 1, {QRect(1, 2, 3, 4)}}}, path));
        QCOMPARE(path, QDir::homePath() + "/Documents/LQXOCR_Debug/debug_raw_sub.dat");
        QCOMPARE(RawSubDump::load(path).size(), 1);
    }

    void badFilesGiveNoFramesAndSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("create");
        QTest::newRow("missing") << QByteArray() << false;
        QByteArray whole;
        {
            QDataStream out(&whole, QIODevice::WriteOnly);
            out << qint32(2) << My_sub{0, {"第一行"}, 1, {QRect(0, 0, 9, 9)}} << My_sub{160, {"第二行"}, 1, {}};
        }
        // Three bytes less cut into the second record. The first is still whole, yet load must
        // return nothing rather than a partial list.
        QTest::newRow("truncated") << whole.left(whole.size() - 3) << true;
        // The first four bytes are the count, big-endian as QDataStream writes by default:
        // 7fffffff claims 2147483647 records where two follow.
        QTest::newRow("count too large") << QByteArray::fromHex("7fffffff") + whole.mid(4) << true;
    }

    void badFilesGiveNoFramesAndSayWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, create);
        const QString path = dir.filePath(QString("bad-%1.dat").arg(QTest::currentDataTag()));
        if (create) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QString error;
        QVERIFY(RawSubDump::load(path, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(RawSubDump::replay(path).isEmpty());
    }

    void replayGivesExactlyTheSubtitles()
    {
        QString path = dir.filePath("film.dat");
        QVERIFY(RawSubDump::save(scenario::frames(), path));
        const QList<My_sub_ok> blocks = RawSubDump::replay(path);
        QCOMPARE(RawSubDump::formatBlocks(blocks), expectedListing());
    }

    void replayProgramPrintsTheBlocks()
    {
        QString path = dir.filePath("film-tool.dat");
        QVERIFY(RawSubDump::save(scenario::frames(), path));
        QProcess tool;
        // The program is looked up beside the test binary, so both must be built into one folder.
        tool.start(QCoreApplication::applicationDirPath() + "/lqx_replay", {path});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
        // The comparison is exact: one extra line on standard output, such as a log message, fails
        // the slot.
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), expectedListing());
    }

    void positionFilter_data()
    {
        QTest::addColumn<QList<My_sub_ok>>("blocks");
        QTest::addColumn<int>("frameWidth");
        QTest::addColumn<QStringList>("expected");
        const QStringList base{"0-1000 基准0", "2000-3000 基准1", "4000-5000 基准2", "6000-7000 基准3"};
        // The limit agrees with a tenth of the frame width, border included: 832 - 640 = 192
        // stays, 193 goes.
        QTest::newRow("width 1920: centre 192 off stays")
            << withBase({blk(8000, 9000, {"字幕"}, {832})}) << 1920 << base + QStringList{"8000-9000 字幕"};
        QTest::newRow("width 1920: centre 193 off goes") << withBase({blk(8000, 9000, {"字幕"}, {833})}) << 1920
                                                         << base;
        // A tenth of 100 would be 10, but 20 off still stays: on narrow frames the tolerance does
        // not shrink that far.
        QTest::newRow("width 100: tolerance 20") << withBase({blk(8000, 9000, {"字幕"}, {660})}) << 100
                                                 << base + QStringList{"8000-9000 字幕"};
        QTest::newRow("width 100: 21 off goes") << withBase({blk(8000, 9000, {"字幕"}, {619})}) << 100 << base;
        // Height is judged against the usual 40: a ratio of 64 / 40 = 1.6 still passes.
        QTest::newRow("height 64 of 40 stays") << withBase({blk(8000, 9000, {"字幕"}, {640}, 64)}) << 1920
                                               << base + QStringList{"8000-9000 字幕"};
        QTest::newRow("height 65 of 40 goes") << withBase({blk(8000, 9000, {"字幕"}, {640}, 65)}) << 1920 << base;
        // The box at 100 lies 540 off and takes only its own line away; the block's text is
        // rebuilt from what is left.
        QTest::newRow("a bad line leaves the good one")
            << withBase({blk(8000, 9000, {"台标", "字幕"}, {100, 640})}) << 1920
            << base + QStringList{"8000-9000 字幕"};
        // The gap is 7499 - 7000 = 499 ms: one block remains, with the intime of the first and the
        // outtime of the second.
        QTest::newRow("equal text 499 ms later merges")
            << withBase({blk(7499, 9000, {"基准3"}, {640})}) << 1920
            << QStringList{"0-1000 基准0", "2000-3000 基准1", "4000-5000 基准2", "6000-9000 基准3"};
        QTest::newRow("equal text 500 ms later stays")
            << withBase({blk(7500, 9000, {"基准3"}, {640})}) << 1920 << base + QStringList{"7500-9000 基准3"};
        // At 1200 the extra line is 560 off and would go, but without boxes in the first block's
        // record the filter hands everything back.
        QList<My_sub_ok> noBoxes = withBase({blk(8000, 9000, {"字幕"}, {1200})});
        noBoxes[0].list[0].rect_list.clear();
        QTest::newRow("no boxes in the first frame: unchanged")
            << noBoxes << 1920 << base + QStringList{"8000-9000 字幕"};
    }

    void positionFilter()
    {
        QFETCH(QList<My_sub_ok>, blocks);
        QFETCH(int, frameWidth);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(PostFilter::positionFilter(blocks, frameWidth)), expected);
    }

    void replayProgramFailsOnAMissingDump()
    {
        QProcess tool;
        tool.start(QCoreApplication::applicationDirPath() + "/lqx_replay", {dir.filePath("none.dat")});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(tool.readAllStandardOutput().isEmpty());
        QVERIFY(tool.readAllStandardError().contains("none.dat"));
    }
};

QTEST_GUILESS_MAIN(TestRawDump)
#include "tst_rawdump.moc"
