// The legacy archive reader: keys, defaults, derived milliseconds and console lines, read from
// archives that make_archives.py writes.

#include "projvault/archive_classes.h"
#include "projvault/archive_fixtures.h"

#include <QtTest>

using namespace projvault;

namespace {

QString fixtures() { return archiveFixtures(); }
QString archivePath(const QString &name) { return archiveFixture(name); }
// Archive strings are UTF-8 in std::string. Converting them here lets the table compare them as
// QString, Chinese text and emoji included.
QString text(const std::string &s) { return fromUtf8(s); }
// Passing integers through qlonglong gives every integer row the same QVariant type, whatever
// width the class member has, and leaves room for the int64 limits used below.
QVariant L(qlonglong v) { return QVariant(v); }
// The order is x, y, width, height. The value is a list and not a double, so fields() compares it
// as a QVariant without narrowing to float.
QVariant rect(double x, double y, double w, double h) { return QVariantList{x, y, w, h}; }

// What one read leaves behind: the decoded task list and, in the order they were printed, the
// console lines that came with it.
struct Reading
{
    Save_all_task_obj list;
    QStringList console;
};

Reading readArchive(const QString &name)
{
    Reading r;
    Console console;
    // The listener must be set before the list is constructed, because reading happens inside that
    // constructor and a line printed earlier would be lost. It refers to the local r, so it is
    // valid only while this function runs.
    console.listener = [&r](const std::string &line) { r.console << text(line); };
    r.list = Save_all_task_obj(FileUrl::fromPath(archivePath(name).toStdString()), console);
    return r;
}

// A missing colour becomes the text "none" and not a list of zeros, so a row can tell "no colour"
// from a colour whose components are all 0. Otherwise the order is red, green, blue, alpha.
QVariant colourOf(const My_video_subORC &job)
{
    if (!job.tagColor)
        return QStringLiteral("none");
    return QVariantList{job.tagColor->red, job.tagColor->green, job.tagColor->blue, job.tagColor->alpha};
}

// Order and duplicates are kept, and an empty vector gives an empty QStringList, which the
// language rows distinguish from the default list.
QVariant stringList(const std::vector<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << text(s);
    return out;
}

// One field of the archive (root fields when task is -1), by the name the table uses.
QVariant fieldValue(const Save_all_task_obj &list, int task, const QString &name)
{
    // Root fields are answered before the task index is looked at, which is why their rows can
    // pass -1.
    if (name == QLatin1String("tasks"))
        return L(qlonglong(list.Save_Run_task_list.size()));
    // The cast makes the QVariant hold a double, the type on which fields() switches to its float
    // comparison.
    if (name == QLatin1String("version"))
        return double(list.version);
    if (name == QLatin1String("refused"))
        return !list.readError.empty();
    // A row that asks for a task the archive did not yield gets this text as its actual value, so
    // it fails with a readable message and not through an out-of-range access.
    if (task < 0 || std::size_t(task) >= list.Save_Run_task_list.size())
        return QStringLiteral("no such task");
    const Save_Run_task_obj &t = list.Save_Run_task_list[std::size_t(task)];
    const My_video_subORC &j = t.out_subORC;
    // A named empty vector stands in for an absent block list, so that blocks can be a reference
    // in either case and stays valid until the function returns. A missing list and an empty one
    // therefore both count 0 blocks; only hasBlockList tells them apart.
    const std::vector<My_sub_ok> noBlocks;
    const std::vector<My_sub_ok> &blocks = j.my_sub_ok_list ? *j.my_sub_ok_list : noBlocks;
    // The table maps names to functions, not values, so only the requested field is evaluated. The
    // entries that index into frames or blocks check the size first and return an invalid QVariant
    // when the element is absent. Capturing locals by reference is fine because the chosen
    // function is called before this one returns.
    const QHash<QString, std::function<QVariant()>> fields = {
        {"path", [&] { return QVariant(text(t.raw_url.path)); }},
        {"state", [&] { return QVariant(QString::fromLatin1(stateName(t.state))); }},
        {"bookmark", [&] {
             // The size is passed explicitly because bookmark data is binary: a constructor that
             // looks for a terminator would stop at the first zero byte.
             return t.bookmarkData ? QVariant(QByteArray(reinterpret_cast<const char *>(t.bookmarkData->data()),
                                                         qsizetype(t.bookmarkData->size())))
                                   : QVariant(QStringLiteral("none"));
         }},
        {"asset", [&] { return j.in_assset ? QVariant(text(j.in_assset->path)) : QVariant(QStringLiteral("none")); }},
        {"hasTimeRange", [&] { return QVariant(j.timeRange.has_value()); }},
        {"timeRange_in", [&] { return L(j.timeRange_in); }},
        {"timeRange_out", [&] { return L(j.timeRange_out); }},
        {"log_nowtime_int", [&] { return L(j.log_nowtime_int); }},
        {"status_int", [&] { return L(j.status_int); }},
        {"status", [&] { return L(j.status); }},
        {"frameNumber_orc", [&] { return L(j.frameNumber_orc); }},
        {"cropRect", [&] { return rect(j.cropRect.x, j.cropRect.y, j.cropRect.width, j.cropRect.height); }},
        {"languages", [&] { return stringList(j.recognitionLanguages); }},
        {"out_progress", [&] { return QVariant(double(j.out_progress)); }},
        {"out_info_str", [&] { return QVariant(text(j.out_info_str)); }},
        {"jobVersion", [&] { return L(j.version); }},
        {"engine", [&] { return L(j.Identification_engine); }},
        {"Subtype", [&] { return L(j.Subtype); }},
        {"tagColor", [&] { return colourOf(j); }},
        {"frames", [&] { return L(qlonglong(j.sub_list.size())); }},
        {"frame1.time_int", [&] { return j.sub_list.size() > 1 ? L(j.sub_list[1].time_int) : QVariant(); }},
        {"frame1.text_list", [&] { return j.sub_list.size() > 1 ? stringList(j.sub_list[1].text_list) : QVariant(); }},
        {"hasBlockList", [&] { return QVariant(j.my_sub_ok_list.has_value()); }},
        {"blocks", [&] { return L(qlonglong(blocks.size())); }},
        {"block0.frames", [&] { return blocks.empty() ? QVariant() : L(qlonglong(blocks[0].my_sub_list.size())); }},
        {"block0.frame1.time_int",
         [&] { return blocks.empty() || blocks[0].my_sub_list.size() < 2 ? QVariant() : L(blocks[0].my_sub_list[1].time_int); }},
        {"block1.in_time_int", [&] { return blocks.size() < 2 ? QVariant() : L(blocks[1].in_time_int); }},
        {"block1.out_time_int", [&] { return blocks.size() < 2 ? QVariant() : L(blocks[1].out_time_int); }},
        {"block1.text", [&] { return blocks.size() < 2 ? QVariant() : QVariant(text(blocks[1].text)); }},
    };
    // For an unknown name QHash returns a default-constructed std::function, which tests false and
    // would throw if called. A misspelt field in the table thus shows up as "unknown field" with
    // its name.
    const auto get = fields.value(name);
    return get ? get() : QVariant(QStringLiteral("unknown field ") + name);
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. Rows
// share no state, since each run reads its archive again.
class TestVaultReader : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void consoleLines_data();
    void consoleLines();
};

// A row names an archive, a task index or -1 for the root, a field known to fieldValue(), and the
// expected value. The column order here must match the order in which the row helper streams its
// values.
void TestVaultReader::fields_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    const QString media = fixtures() + QStringLiteral("/media/");
    // The archive and field names go through fromLatin1, so they must stay within Latin-1.
    // Expected texts in Chinese are built separately as QStringLiteral.
    auto row = [](const char *name, const char *archive, int task, const char *field, const QVariant &expected) {
        QTest::newRow(name) << QString::fromLatin1(archive) << task << QString::fromLatin1(field) << expected;
    };

    // Every key of every class, read back.
    row("two tasks", "two_tasks", -1, "tasks", L(2));
    row("root version", "two_tasks", -1, "version", 2.5);
    row("source path", "two_tasks", 0, "path", media + QStringLiteral("first 文件.mp4"));
    row("asset url", "two_tasks", 0, "asset", media + QStringLiteral("first 文件.mp4"));
    row("status 3", "two_tasks", 0, "status_int", L(3));
    row("frame interval 10", "two_tasks", 0, "frameNumber_orc", L(10));
    row("range 1.5 s + 2.25 s: in", "two_tasks", 0, "timeRange_in", L(1500));
    // The out time is start plus duration: 1500 ms + 2250 ms = 3750 ms.
    row("range 1.5 s + 2.25 s: out", "two_tasks", 0, "timeRange_out", L(3750));
    row("resume position", "two_tasks", 0, "log_nowtime_int", L(3000));
    row("progress", "two_tasks", 0, "out_progress", 1.0);
    row("rectangle", "two_tasks", 0, "cropRect", rect(10.9, 20.2, 100.7, 50.5));
    row("languages in order", "two_tasks", 0, "languages", QStringList{"en", "zh-Hans"});
    row("job version", "two_tasks", 0, "jobVersion", L(7));
    row("engine", "two_tasks", 0, "engine", L(4));
    row("subtype", "two_tasks", 0, "Subtype", L(2));
    row("message text", "two_tasks", 0, "out_info_str", QStringLiteral("完成"));
    row("four-number colour", "two_tasks", 0, "tagColor", QVariantList{0.1, 0.2, 0.3, 1.0});
    row("state 5", "two_tasks", 0, "state", QStringLiteral("carry_out"));
    // Ten bytes: one zero, eight letters and 0xff. Without the length the literal would end at its
    // leading zero and the expected value would be empty.
    row("bookmark bytes kept", "two_tasks", 0, "bookmark", QByteArray("\0bookmark\xff", 10));
    row("raw frames", "two_tasks", 0, "frames", L(2));
    row("frame time", "two_tasks", 0, "frame1.time_int", L(1500));
    row("frame text", "two_tasks", 0, "frame1.text_list", QStringList{QStringLiteral("第一句字幕")});
    row("blocks", "two_tasks", 0, "blocks", L(2));
    row("frames of a block", "two_tasks", 0, "block0.frames", L(2));
    row("frame of a block", "two_tasks", 0, "block0.frame1.time_int", L(1500));
    // 12.3456 s is 12345.6 ms, and the fraction is cut off, not rounded, which would give 12346.
    row("in_time 12.3456 s", "two_tasks", 0, "block1.in_time_int", L(12345));
    row("block out time", "two_tasks", 0, "block1.out_time_int", L(14000));
    row("block text", "two_tasks", 0, "block1.text", QStringLiteral("第二句字幕：“引号”与emoji🎬"));
    row("second task in order", "two_tasks", 1, "path", media + QStringLiteral("second.mp4"));
    row("no range: in", "two_tasks", 1, "timeRange_in", L(0));
    row("no range: out", "two_tasks", 1, "timeRange_out", L(0));
    // Both times read 0 without a range, just as they could for a range at zero, so the presence
    // of the range object is checked on its own.
    row("no range object", "two_tasks", 1, "hasTimeRange", false);
    row("no block list", "two_tasks", 1, "hasBlockList", false);
    row("no colour", "two_tasks", 1, "tagColor", QStringLiteral("none"));
    row("no bookmark", "two_tasks", 1, "bookmark", QStringLiteral("none"));

    // Strings and data in their object form; a URL relative to a base URL.
    row("boxed status", "boxed_values", 0, "status_int", L(4));
    row("boxed frame interval", "boxed_values", 0, "frameNumber_orc", L(12));
    row("boxed language", "boxed_values", 0, "languages", QStringList{"ja"});
    // The expected path is absolute and already joined with the base, with a plain blank and not
    // %20.
    row("relative url", "boxed_values", 0, "path", QStringLiteral("/media/films/clip one.mp4"));
    row("boxed bookmark", "boxed_values", 0, "bookmark", QByteArray("abc"));
    row("state 2", "boxed_values", 0, "state", QStringLiteral("parsing"));

    // Numbers written as text.
    row("\"x\" status", "numbers", 1, "status_int", L(0));
    // Text that is no number falls back to the default of its own field, so the same kind of bad
    // input gives 0 for the status but 5 for the frame interval.
    row("\"\" frame interval", "numbers", 1, "frameNumber_orc", L(5));
    row("signed status", "numbers", 2, "status_int", L(7));
    // A sign is accepted and the result is not limited to sensible intervals: -2 comes through
    // unchanged.
    row("negative frame interval", "numbers", 2, "frameNumber_orc", L(-2));
    row("blank before digits", "numbers", 3, "status_int", L(0));
    row("exponent", "numbers", 3, "frameNumber_orc", L(5));
    // Overflow counts as unreadable text. The value is not clamped to the int64 limit, and the
    // field takes its default.
    row("overflowing status", "numbers", 4, "status_int", L(0));
    row("overflowing frame interval", "numbers", 4, "frameNumber_orc", L(5));
    row("status at int64 min", "numbers", 5, "status", L(std::numeric_limits<qlonglong>::min()));
    row("frame interval at int64 max", "numbers", 5, "frameNumber_orc", L(std::numeric_limits<qlonglong>::max()));
    row("sign twice", "numbers", 7, "status_int", L(0));
    row("hex", "numbers", 7, "frameNumber_orc", L(5));
    row("negative engine", "numbers", 3, "engine", L(-1));
    // 4294967300 is 2^32 + 4, so a reader that squeezed the engine into 32 bits would return 4
    // here.
    row("64-bit engine", "numbers", 4, "engine", L(4294967300LL));
    row("engine at int64 min", "numbers", 5, "engine", L(std::numeric_limits<qlonglong>::min()));

    // Media times without a finite millisecond count give 0, as does an overflowing end.
    row("in_time 12.3456 s as resume position", "odd_times", 0, "log_nowtime_int", L(12345));
    row("timescale 0", "odd_times", 1, "timeRange_in", L(0));
    // An unusable start counts as 0 and the duration is still added: 0 + 1000 = 1000.
    row("timescale 0: duration still counts", "odd_times", 1, "timeRange_out", L(1000));
    row("timescale 0 resume position", "odd_times", 1, "log_nowtime_int", L(0));
    row("not valid", "odd_times", 2, "timeRange_in", L(0));
    row("not valid resume position", "odd_times", 2, "log_nowtime_int", L(0));
    row("infinite", "odd_times", 3, "timeRange_in", L(0));
    row("indefinite", "odd_times", 3, "log_nowtime_int", L(0));
    row("beyond int64 milliseconds", "odd_times", 4, "timeRange_in", L(0));
    row("beyond int64 resume position", "odd_times", 4, "log_nowtime_int", L(0));
    // 2^62 ms still fits in int64, so the start is kept even though the end computed from it does
    // not fit. In this case the out time, 0, is smaller than the in time.
    row("start of 2^62 ms", "odd_times", 5, "timeRange_in", L(4611686018427387904LL));
    row("overflowing end", "odd_times", 5, "timeRange_out", L(0));
    // Negative times are legitimate and keep their sign; only a negative timescale makes a time
    // unusable, as the next two rows show.
    row("negative time", "odd_times", 5, "log_nowtime_int", L(-1500));
    row("negative timescale", "odd_times", 6, "timeRange_in", L(0));
    row("negative timescale resume position", "odd_times", 6, "log_nowtime_int", L(0));

    // Rectangles written as text.
    row("rectangle without blanks", "rectangles", 1, "cropRect", rect(0, 0, 1920, 1080));
    row("rectangle with blanks and exponent", "rectangles", 2, "cropRect", rect(-5, 75, 1, 2));
    // A rectangle is taken whole or not at all: one bad or missing number, or anything after the
    // end, zeroes all four values and not just the affected one.
    row("rectangle missing a number", "rectangles", 3, "cropRect", rect(0, 0, 0, 0));
    row("rectangle with a tail", "rectangles", 4, "cropRect", rect(0, 0, 0, 0));
    row("rectangle with nan", "rectangles", 5, "cropRect", rect(0, 0, 0, 0));
    row("rectangle beyond double", "rectangles", 6, "cropRect", rect(0, 0, 0, 0));
    row("empty rectangle text", "rectangles", 7, "cropRect", rect(0, 0, 0, 0));

    // Defaults.
    row("no recognitionLanguages", "languages_and_versions", 0, "languages", QStringList{"zh-Hans"});
    // The default language applies only when the key is absent. A list that is present but empty
    // stays empty.
    row("empty language list", "languages_and_versions", 2, "languages", QStringList());
    row("version written", "languages_and_versions", 0, "jobVersion", L(1));
    // A job that is present but carries no version reads 0, whereas a task without any job object
    // reads 1 a few rows below. The two defaults differ and must not be merged.
    row("no version", "languages_and_versions", 3, "jobVersion", L(0));
    row("no out_subORC: frame interval", "task_without_job", 0, "frameNumber_orc", L(5));
    row("no out_subORC: version", "task_without_job", 0, "jobVersion", L(1));
    row("no out_subORC: languages", "task_without_job", 0, "languages", QStringList{"zh-Hans"});
    row("no out_subORC: status", "task_without_job", 0, "status_int", L(0));
    row("no out_subORC: rectangle", "task_without_job", 0, "cropRect", rect(0, 0, 0, 0));
    row("no out_subORC: blocks", "task_without_job", 0, "hasBlockList", false);
    row("no out_subORC: frames", "task_without_job", 0, "frames", L(0));
    // Written as 0.0 because an integer 0 would not take the double branch in fields().
    row("no out_subORC: progress", "task_without_job", 0, "out_progress", 0.0);
    row("no out_subORC: asset", "task_without_job", 0, "asset", QStringLiteral("none"));
    row("state 3", "task_without_job", 0, "state", QStringLiteral("conversion(0.0)"));

    // Keys holding another kind of value keep their defaults.
    row("status as a number", "wrong_kinds", 0, "status_int", L(0));
    row("frame interval as a number", "wrong_kinds", 0, "frameNumber_orc", L(5));
    row("languages as a string", "wrong_kinds", 0, "languages", QStringList{"zh-Hans"});
    row("frames as a string", "wrong_kinds", 0, "frames", L(0));
    // A list with elements of the wrong kind counts as absent, not as an empty block list.
    row("blocks as strings", "wrong_kinds", 0, "hasBlockList", false);
    row("rectangle by reference", "wrong_kinds", 0, "cropRect", rect(0, 0, 0, 0));
    row("progress as text", "wrong_kinds", 0, "out_progress", 0.0);
    // The job itself is readable here, so the version is 0 as for a missing key. When the job as a
    // whole is of the wrong kind, the version is 1.
    row("version as text", "wrong_kinds", 0, "jobVersion", L(0));
    row("engine as a real", "wrong_kinds", 0, "engine", L(0));
    row("message as a number", "wrong_kinds", 0, "out_info_str", QString());
    row("range of another value", "wrong_kinds", 0, "hasTimeRange", false);
    row("asset url as a string", "wrong_kinds", 0, "asset", QStringLiteral("none"));
    row("source url as a string", "wrong_kinds", 1, "path", QString());
    row("state as a number", "wrong_kinds", 1, "state", QStringLiteral("read"));
    row("job as a string", "wrong_kinds", 1, "frameNumber_orc", L(5));
    row("job as a string: version", "wrong_kinds", 1, "jobVersion", L(1));
    row("bookmark as a string", "wrong_kinds", 1, "bookmark", QStringLiteral("none"));
    // One element that is not a string discards the whole list, including its good entries, and
    // the default language takes its place.
    row("languages of mixed kinds", "wrong_kinds", 2, "languages", QStringList{"zh-Hans"});
    row("task list as a string", "list_not_array", -1, "tasks", L(0));
    // A wrong kind under the task list key yields no tasks but does not make the archive
    // unreadable, so readError stays empty.
    row("task list as a string is no refusal", "list_not_array", -1, "refused", false);
    // A readable root with an unsuitable version gives 0.0, unlike a refused file, which keeps
    // 1.0.
    row("root version as an integer", "list_not_array", -1, "version", 0.0);

    // States.
    const char *states[] = {"read", "parsing", "conversion(0.0)", "write", "carry_out", "read", "read", "read", "read"};
    // Parallel to states: the code at index i belongs to task i of the archive and must read as
    // states[i]. For i = 4, code 5 gives carry_out. Everything outside 2 to 5 ends up as read. The
    // codes serve only as row labels, so a change in the archive's task order has to be repeated
    // here, along with the loop bound.
    const char *codes[] = {"1", "2", "3", "4", "5", "6", "0", "empty", "7"};
    for (int i = 0; i < 9; ++i)
        QTest::addRow("state_int %s", codes[i]) << QStringLiteral("states") << i << QStringLiteral("state")
                                                << QVariant(QString::fromLatin1(states[i]));

    // Colours: only a nested archive of exactly four numbers gives one.
    row("three-number colour", "colours", 0, "tagColor", QStringLiteral("none"));
    // Four different numbers, so that swapped components would be noticed.
    row("four-number colour in order", "colours", 1, "tagColor", QVariantList{1.0, 0.5, 0.25, 0.75});
    row("damaged colour archive", "colours", 2, "tagColor", QStringLiteral("none"));
    row("colour bytes that are no archive", "colours", 3, "tagColor", QStringLiteral("none"));
    // A colour that cannot be read costs only that colour; all four tasks still arrive.
    row("tasks after a damaged colour", "colours", -1, "tasks", L(4));

    // Not an archive at all.
    row("text file with the suffix", "text_file", -1, "tasks", L(0));
    row("text file keeps version 1.0", "text_file", -1, "version", 1.0);
    row("text file is refused", "text_file", -1, "refused", true);
}

void TestVaultReader::fields()
{
    QFETCH(QString, archive);
    QFETCH(int, task);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const Reading r = readArchive(archive);
    // Many rows expect defaults, which a refused archive could also produce. Requiring an empty
    // readError first keeps such rows from passing for the wrong reason.
    if (archive != QLatin1String("text_file"))
        QVERIFY2(r.list.readError.empty(), r.list.readError.c_str());
    const QVariant actual = fieldValue(r.list, task, field);
    if (expected.typeId() == QMetaType::Double) {
        QCOMPARE(actual.typeId(), int(QMetaType::Double));
        // Both sides are narrowed to float, so a member stored in single precision matches a
        // double literal from the table.
        QCOMPARE(float(actual.toDouble()), float(expected.toDouble()));
    } else {
        QCOMPARE(actual, expected);
    }
}

// Each row gives the beginning of a line and the exact number of console lines that must start
// with it, so a repeated line fails as surely as a missing one.
void TestVaultReader::consoleLines_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("count");
    // The path is expected percent-encoded from its UTF-8 bytes, with "/" exempted so that the
    // separators do not turn into %2F.
    QTest::newRow("path after the read") << "two_tasks" << QString::fromUtf8("路径 file://" + archivePath("two_tasks").toUtf8().toPercentEncoding("/")) << 1;
    // The path line is printed even when the file turns out to be no archive.
    QTest::newRow("path of a file that is no archive") << "text_file" << QStringLiteral("路径 file://") << 1;
    QTest::newRow("state of every task") << "two_tasks" << QStringLiteral("状态读出前 ") << 2;
    QTest::newRow("state code and state") << "two_tasks" << QStringLiteral("状态读出前 5 carry_out") << 1;
    // The line shows the stored code next to the state it was mapped to, so an unknown code
    // remains visible although the state is just read.
    QTest::newRow("state 6 reads as read") << "states" << QStringLiteral("状态读出前 6 read") << 1;
    QTest::newRow("task without bookmark") << "two_tasks" << QStringLiteral("读出bookmarkData：为空") << 1;
    QTest::newRow("progress of every job") << "two_tasks" << QStringLiteral("对象读出进度 ") << 2;
    QTest::newRow("progress value") << "two_tasks" << QStringLiteral("对象读出进度 0.5") << 1;
    // Three of the four tasks end without a colour, but only two lines are expected: lacking a
    // colour is not in itself reported.
    QTest::newRow("colour that cannot be unarchived") << "colours" << QStringLiteral("读取颜色发生错误 ") << 2;
}

void TestVaultReader::consoleLines()
{
    QFETCH(QString, archive);
    QFETCH(QString, line);
    QFETCH(int, count);
    const Reading r = readArchive(archive);
    int seen = 0;
    for (const QString &l : r.console)
        seen += l.startsWith(line) ? 1 : 0;
    // The last two texts are filled in by a single arg() call. Chained calls could mistake a
    // percent sequence such as %20 in an encoded path for a place marker.
    QVERIFY2(seen == count, qPrintable(QStringLiteral("%1 of \"%2\" in:\n%3").arg(seen).arg(line, r.console.join('\n'))));
}

// Creates a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestVaultReader)
#include "tst_vault_reader.moc"
