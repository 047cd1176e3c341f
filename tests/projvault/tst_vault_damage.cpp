// Damaged and hostile archives: each is refused with its reason, never with a crash, a hang or
// runaway memory.

#include "projvault/archive_classes.h"
#include "projvault/archive_fixtures.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace projvault;

namespace {

QString archivePath(const QString &name) { return archiveFixture(name); }

// The empty listener drops the messages it is handed; the tests take the reason for a refusal from
// readError instead.
Console silent()
{
    Console c;
    c.listener = [](const std::string &) {};
    return c;
}

// Gives an empty array when the file cannot be opened, so callers check the size before they loop
// over the bytes; a loop over nothing would pass without testing anything.
QByteArray fileBytes(const QString &name)
{
    QFile f(archivePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool readBytes(const QByteArray &bytes, Save_all_task_obj &list)
{
    return readArchiveBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size()),
                            silent(), list);
}

} // namespace

class TestVaultDamage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void truncatedEverywhere();
    void flippedBytes();

private:
    // Shared by all rows of refused(), which put their special files here under different names.
    // "missing.lqxocr" must not be created by any of them.
    QTemporaryDir dir_;
};

void TestVaultDamage::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(archivePath("two_tasks")), "the archive fixtures are missing");
}

void TestVaultDamage::refused_data()
{
    // A part of the expected message, not the whole: refused() looks for it inside readError.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("reason");
    auto row = [](const char *name, const char *archive, const char *reason) {
        QTest::newRow(name) << QString::fromLatin1(archive) << QString::fromUtf8(reason);
    };
    row("empty file", "empty_file", "too short");
    row("text file", "text_file", "not a binary property list");
    row("property list that is no keyed archive", "not_keyed", "not a keyed archive");
    row("root of another class", "other_root", "the root object is not a task list");
    row("null root", "null_root", "the archive has no root object");
    row("$top without root", "top_without_root", "\"$top\" has no \"root\"");
    row("$objects not an array", "objects_not_array", "\"$objects\" is not an array");
    row("self-referencing object", "self_reference", "cyclic reference");
    row("two-object UID cycle", "uid_cycle", "cyclic reference");
    row("UID past the object table", "uid_past_table", "UID 9999 lies past the object table");
    row("UID wider than 32 bits", "uid_beyond_32_bits", "object 1 is a damaged UID");
    row("string where an array belongs", "string_for_array", "has no \"NS.objects\" list");
    row("class record of the wrong shape", "class_record_wrong", "has no \"$classname\"");
    row("unknown class", "unknown_class", "unknown class \"LQX_OCR.Something_else\"");
    row("references shared a billion times", "shared_uid_bomb", "referred to far more often");
    row("187-byte shared-reference file", "shared_container_bomb", "shared references would expand");
    row("long text shared by reference", "long_text_shared", "bytes");
    row("long text shared by UID", "long_text_uid_shared", "texts would be copied far more often");
    row("nesting 100,000 deep", "deep_nesting", "nest deeper than 64");
    row("array claiming 2^40 elements", "huge_count", "claims 1099511627776 elements");
    row("array containing itself", "container_cycle", "contains itself");
    // A name with a colon in front is no fixture; refused() prepares its path in the temporary
    // folder.
    row("missing file", ":missing", "cannot open the file");
    row("folder", ":folder", "not a regular file");
    row("pipe", ":pipe", "not a regular file");
    // The file made for this row has 129 MB, one more than the bound named in the reason.
    row("file beyond the size bound", ":large", "larger than 128 MB");
}

void TestVaultDamage::refused()
{
    QFETCH(QString, archive);
    QFETCH(QString, reason);
    QString path = archivePath(archive);
    if (archive == QLatin1String(":missing")) {
        path = dir_.filePath("missing.lqxocr");
    } else if (archive == QLatin1String(":folder")) {
        path = dir_.filePath("folder.lqxocr");
        QVERIFY(QDir().mkpath(path));
    } else if (archive == QLatin1String(":pipe")) {
        // Nobody writes into the pipe: a reader that opened it for reading would wait forever.
        path = dir_.filePath("pipe.lqxocr");
        // A pipe that is already there will do, as will a folder above, so the row can run again
        // in the same temporary folder.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 || errno == EEXIST);
    } else if (archive == QLatin1String(":large")) {
        path = dir_.filePath("large.lqxocr");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(129) << 20)); // sparse: costs no disk
    }
    // The constructor does the reading and reports a failure through the members: an empty task
    // list, the version still at 1.0 and the reason in readError.
    Save_all_task_obj list(FileUrl::fromPath(path.toStdString()), silent());
    QVERIFY(list.Save_Run_task_list.empty());
    QCOMPARE(list.version, 1.0f);
    const QString why = QString::fromStdString(list.readError);
    QVERIFY2(why.contains(reason), qPrintable(QStringLiteral("reason: \"%1\"").arg(why)));
}

// Cut anywhere, the archive loses its trailer: every length short of the whole is refused.
void TestVaultDamage::truncatedEverywhere()
{
    const QByteArray whole = fileBytes("two_tasks");
    QVERIFY(whole.size() > 1000);
    // One list serves for all lengths. It holds two tasks after the whole archive is read, so the
    // first refusal, at length 0, also shows that earlier contents are cleared.
    Save_all_task_obj list;
    QVERIFY(readBytes(whole, list));
    QCOMPARE(list.Save_Run_task_list.size(), std::size_t(2));
    // Stops one byte short of the whole, the one length that is readable.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        QVERIFY2(!readBytes(whole.left(n), list), qPrintable(QStringLiteral("length %1 was read").arg(n)));
        QVERIFY(list.Save_Run_task_list.empty());
        QVERIFY(!list.readError.empty());
    }
}

// A flipped byte may land in a text and change nothing that matters, or break the structure; the
// reader either reads the archive or refuses it with a reason, and a refusal leaves nothing.
void TestVaultDamage::flippedBytes()
{
    const QByteArray whole = fileBytes("two_tasks");
    QVERIFY(!whole.isEmpty());
    // Counted over all three masks. For an archive of 1,200 bytes that is 3,600 attempts, of which
    // more than 300 must be refused; this shows that the flips reach the structure at all.
    int refusals = 0;
    // The lowest bit, the highest bit and all bits: 0x41 becomes 0x40, 0xc1 and 0xbe. The highest
    // bit also turns ASCII text into bytes that are not ASCII.
    for (const char mask : {char(0x01), char(0x80), char(0xff)}) {
        for (qsizetype i = 0; i < whole.size(); ++i) {
            QByteArray damaged = whole;
            damaged[i] = char(damaged[i] ^ mask);
            // A new list for each flip, so that tasks or a reason from the attempt before cannot
            // be taken for the result of this one.
            Save_all_task_obj list;
            if (!readBytes(damaged, list)) {
                ++refusals;
                QVERIFY(list.Save_Run_task_list.empty());
                QVERIFY(!list.readError.empty());
            } else {
                // Damage may cost a task but must not add one to the two in the archive.
                QVERIFY(list.Save_Run_task_list.size() <= 2);
            }
        }
    }
    // Flips in the trailer, the offset table and the markers break the structure.
    QVERIFY(refusals > whole.size() / 4);
}

QTEST_GUILESS_MAIN(TestVaultDamage)
#include "tst_vault_damage.moc"
