// The projvault shared library through its one exported function, as the application calls it.
// Links the library alone: nothing of the reader core is visible here.

#include "projvault/archive_fixtures.h"
#include "projvault/vault_records.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

QString fixtures() { return archiveFixtures(); }
std::string archivePath(const char *name) { return archiveFixture(QLatin1String(name)).toStdString(); }
QString text(const std::string &s) { return fromUtf8(s); }

// Calls the function and keeps what it wrote to standard error.
struct Call
{
    std::vector<VaultMy_video_subORC> records;
    QStringList errorLines;
};

// Standard error is redirected at descriptor 2, not at a stream, so the library's output is caught
// whichever way it writes there. The test's own messages to standard error would be caught too,
// hence no checks between the two dup2 calls.
Call call(const std::string &path, std::string &second)
{
    Call c;
    QTemporaryFile capture;
    // Without a capture file the library is not called, and the result has neither records nor
    // lines.
    if (!capture.open())
        return c;
    // Text still buffered from before must go to the real standard error, or it would turn up
    // among the captured lines.
    std::fflush(stderr);
    // This copy of the descriptor is the only way back to the real standard error once 2 points at
    // the file.
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    c.records = getVaultMy_video_subORC_List(path, second);
    // Flushed before descriptor 2 is put back; buffered text would otherwise go to the real
    // standard error and be missing from the capture.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its file position with the capture, which therefore stands
    // at the end of what the library wrote.
    capture.seek(0);
    c.errorLines = QString::fromUtf8(capture.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return c;
}

Call call(const std::string &path)
{
    std::string second;
    return call(path, second);
}

// Expected and actual integers both pass through here, so the two variants compared hold the same
// type.
QVariant L(qlonglong v) { return QVariant(v); }

QVariant fieldValue(const std::vector<VaultMy_video_subORC> &records, int index, const QString &name)
{
    // Answered before the index is checked, because the rows for unreadable archives ask for the
    // count of an empty list.
    if (name == QLatin1String("count"))
        return L(qlonglong(records.size()));
    // An index out of range gives a text that matches no expected value, so the row fails with a
    // readable cause instead of reading past the vector.
    if (index < 0 || std::size_t(index) >= records.size())
        return QStringLiteral("no such record");
    const VaultMy_video_subORC &r = records[std::size_t(index)];
    QVariantList rect;
    for (double v : r.cropRect)
        rect << v;
    QVariantList frameLists;
    for (const VaultMy_sub_ok &b : r.my_sub_ok_list)
        frameLists << L(qlonglong(b.my_sub_list.size()));
    // The whole table is built whichever field is asked for. Entries for block 1 must therefore
    // check the size themselves: the second record of two_tasks has no blocks, and asking for its
    // path would still index them.
    const QHash<QString, QVariant> fields = {
        {"path", text(r.path)},
        {"status_int", L(r.status_int)},
        {"timeRange_in", L(r.timeRange_in)},
        {"timeRange_out", L(r.timeRange_out)},
        {"out_progress", double(r.out_progress)},
        {"log_nowtime_int", L(r.log_nowtime_int)},
        {"frameNumber_orc", L(r.frameNumber_orc)},
        {"cropRect", rect},
        {"blocks", L(qlonglong(r.my_sub_ok_list.size()))},
        {"blockFrameLists", frameLists},
        {"block1.in_time_int", r.my_sub_ok_list.size() > 1 ? L(r.my_sub_ok_list[1].in_time_int) : QVariant()},
        {"block1.out_time_int", r.my_sub_ok_list.size() > 1 ? L(r.my_sub_ok_list[1].out_time_int) : QVariant()},
        {"block1.text", r.my_sub_ok_list.size() > 1 ? QVariant(QByteArray::fromStdString(r.my_sub_ok_list[1].text))
                                                    : QVariant()},
        {"engine", L(r.Identification_engine)},
        {"language", text(r.language)},
        {"bookmark", QByteArray(reinterpret_cast<const char *>(r.bookmarkData.data()), qsizetype(r.bookmarkData.size()))},
    };
    // A misspelt field name comes back as a text with that name in it and fails the row.
    return fields.value(name, QStringLiteral("unknown field ") + name);
}

} // namespace

class TestVaultBridge : public QObject
{
    Q_OBJECT

private slots:
    void records_data();
    void records();
    void taskLines_data();
    void taskLines();
    void secondArgumentUnchanged();
};

void TestVaultBridge::records_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    const QString media = fixtures() + QStringLiteral("/media/");
    auto row = [](const char *name, const char *archive, int index, const char *field, const QVariant &expected) {
        QTest::newRow(name) << QString::fromLatin1(archive) << index << QString::fromLatin1(field) << expected;
    };
    row("nonexistent path", "no_such_archive", 0, "count", L(0));
    row("damaged archive", "uid_cycle", 0, "count", L(0));
    row("two tasks", "two_tasks", 0, "count", L(2));
    row("first in archive order", "two_tasks", 0, "path", media + QStringLiteral("first 文件.mp4"));
    row("second in archive order", "two_tasks", 1, "path", media + QStringLiteral("second.mp4"));
    row("four-value rectangle", "two_tasks", 0, "cropRect", QVariantList{10.9, 20.2, 100.7, 50.5});
    row("four-value rectangle of the second", "two_tasks", 1, "cropRect", QVariantList{0.0, 600.0, 1280.0, 120.0});
    // A refused rectangle still arrives as four zeros and not as an empty list; records() demands
    // four values of each record.
    row("four-value rectangle of a refused rectangle", "rectangles", 3, "cropRect", QVariantList{0.0, 0.0, 0.0, 0.0});
    row("status", "two_tasks", 0, "status_int", L(3));
    row("frame interval", "two_tasks", 0, "frameNumber_orc", L(10));
    row("range in", "two_tasks", 0, "timeRange_in", L(1500));
    row("range out", "two_tasks", 0, "timeRange_out", L(3750));
    row("progress", "two_tasks", 1, "out_progress", 0.5);
    row("resume position", "two_tasks", 0, "log_nowtime_int", L(3000));
    row("engine", "two_tasks", 0, "engine", L(4));
    row("blocks in order", "two_tasks", 0, "block1.in_time_int", L(12345));
    row("block out time", "two_tasks", 0, "block1.out_time_int", L(14000));
    row("Chinese text as exact UTF-8", "two_tasks", 0, "block1.text",
        QStringLiteral("第二句字幕：“引号”与emoji🎬").toUtf8());
    // One number for each block: two blocks arrive, each with an empty frame list.
    row("no recognised frames handed over", "two_tasks", 0, "blockFrameLists", QVariantList{L(0), L(0)});
    row("job without a block list", "two_tasks", 1, "blocks", L(0));
    // Three cases to keep apart: of several languages the first is handed over, with none written
    // it is zh-Hans, and an empty list gives an empty text.
    row("languages en, zh-Hans", "two_tasks", 0, "language", QStringLiteral("en"));
    row("no languages written", "languages_and_versions", 0, "language", QStringLiteral("zh-Hans"));
    row("empty language list", "languages_and_versions", 2, "language", QString());
    // Ten bytes with a NUL in front and 0xff at the end: a copy made as a C string would be empty.
    row("bookmark copied", "two_tasks", 0, "bookmark", QByteArray("\0bookmark\xff", 10));
    row("no bookmark", "two_tasks", 1, "bookmark", QByteArray());
    row("64-bit status keeps its low 32 bits", "numbers", 6, "status_int", L(3));
    row("64-bit frame interval keeps its low 32 bits", "numbers", 6, "frameNumber_orc", L(5));
    row("64-bit engine keeps its low 32 bits", "numbers", 4, "engine", L(4));
    // The maximum is 0x7fffffffffffffff; its low half, 0xffffffff, is -1 as a signed 32-bit
    // number. The minimum, 0x8000000000000000, has a low half of 0.
    row("int64 max keeps its low 32 bits", "numbers", 5, "frameNumber_orc", L(-1));
    row("int64 min keeps its low 32 bits", "numbers", 5, "status_int", L(0));
}

void TestVaultBridge::records()
{
    QFETCH(QString, archive);
    QFETCH(int, index);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const Call c = call(archivePath(archive.toLatin1().constData()));
    // Checked on all records of the archive, not just the one the row asks about.
    for (const VaultMy_video_subORC &r : c.records)
        QCOMPARE(r.cropRect.size(), std::size_t(4));
    QCOMPARE(fieldValue(c.records, index, field), expected);
}

void TestVaultBridge::taskLines_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("lines");
    const QString media = fixtures() + QStringLiteral("/media/");
    QTest::newRow("nonexistent path") << "no_such_archive" << QStringList();
    QTest::newRow("damaged archive") << "uid_cycle" << QStringList();
    // The lines are compared whole, so each must begin with "Task ID: " and end with the path.
    QTest::newRow("two tasks in order") << "two_tasks"
                                        << QStringList{"Task ID: " + media + QStringLiteral("first 文件.mp4"),
                                                       "Task ID: " + media + QStringLiteral("second.mp4")};
}

void TestVaultBridge::taskLines()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, lines);
    const Call c = call(archivePath(archive.toLatin1().constData()));
    QStringList taskLines;
    for (const QString &l : c.errorLines) {
        // Looks for the words anywhere in the line, so a line with something in front of them is
        // kept and then fails the comparison.
        if (l.contains(QLatin1String("Task ID: ")))
            taskLines << l;
    }
    QCOMPARE(taskLines, lines);
    // When nothing was read, one line must say so, and it must be the only one.
    if (c.records.empty())
        QVERIFY2(c.errorLines.size() == 1 && c.errorLines[0].contains("cannot read"),
                 qPrintable(c.errorLines.join('\n')));
}

void TestVaultBridge::secondArgumentUnchanged()
{
    // Once with an archive that is read and once with a path that is not, since the argument must
    // survive both ways through the function.
    for (const char *archive : {"two_tasks", "no_such_archive"}) {
        std::string second = "left as it was";
        call(archivePath(archive), second);
        QCOMPARE(second, std::string("left as it was"));
    }
}

QTEST_GUILESS_MAIN(TestVaultBridge)
#include "tst_vault_bridge.moc"
