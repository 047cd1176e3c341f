// Binary property lists read in place: every value kind and width, texts in both encodings (also
// the damaged UTF-16 that plistlib never writes), and dictionary look-up, from the hand-packed
// plist_values archive of make_archives.py.

#include "projvault/binary_plist.h"
#include "projvault/archive_fixtures.h"

#include <QtTest>

using namespace projvault;

namespace {

using Type = BinaryPlist::Type;

QString typeName(Type t)
{
    // The number of the enumerator is the index, so the names must stand in the order in which
    // BinaryPlist::Type declares its values. A value added at its end without a name here would
    // index past the array.
    static const char *names[] = {"none", "boolean", "integer", "real", "date", "data", "string", "uid", "array", "dict"};
    return QString::fromLatin1(names[int(t)]);
}

// A value as the table writes it: its type, then what it holds.
QVariant valueOf(const BinaryPlist &plist, BinaryPlist::Object object)
{
    switch (plist.type(object)) {
    case Type::String: {
        // The length goes along with the bytes, so a NUL inside a text counts in the comparison:
        // "ab\0cd" is compared as five bytes, not two.
        const std::string s = plist.string(object);
        return QByteArray(s.data(), qsizetype(s.size()));
    }
    case Type::Integer:
        return QVariant(qulonglong(plist.integer(object)));
    case Type::Real:
        return plist.real(object);
    case Type::Boolean:
        return plist.boolean(object);
    case Type::Uid:
        return QVariant(qulonglong(plist.uid(object)));
    case Type::Data: {
        const std::string_view d = plist.data(object);
        return QByteArray(d.data(), qsizetype(d.size()));
    }
    // Dates, containers and kNone give an invalid QVariant. The "date" and "absent" rows expect
    // just that, so for them the type name is the real check.
    default:
        return QVariant();
    }
}

} // namespace

class TestBinaryPlist : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void values_data();
    void values();
    void lookUp();

private:
    // plist_ reads these bytes in place, so they live as long as it does and must not change once
    // initTestCase() has opened them.
    QByteArray bytes_;
    BinaryPlist plist_;
};

void TestBinaryPlist::initTestCase()
{
    QFile f(archiveFixture(QStringLiteral("plist_values")));
    QVERIFY2(f.open(QIODevice::ReadOnly), "the archive fixtures are missing");
    bytes_ = f.readAll();
    ContainerFacts facts;
    std::string reason;
    QVERIFY2(plist_.open(reinterpret_cast<const uint8_t *>(bytes_.constData()), std::size_t(bytes_.size()),
                         ContainerLimits(), facts, reason),
             reason.c_str());
    QCOMPARE(plist_.type(plist_.top()), Type::Dict);
}

void TestBinaryPlist::values_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("expected");
    // The row's name is also the dictionary key. It is taken as UTF-8 here because one key is not
    // ASCII; the keys given to number() are plain ASCII.
    auto text = [](const char *name, const QByteArray &utf8) {
        QTest::newRow(name) << QString::fromUtf8(name) << QStringLiteral("string") << QVariant(utf8);
    };
    auto number = [](const char *name, const char *type, const QVariant &v) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(type) << v;
    };
    const QByteArray replacement = QStringLiteral("\uFFFD").toUtf8();

    text("ascii", "plain");
    text("ascii with nul", QByteArray("ab\0cd", 5));
    text("ascii of 20 bytes", QByteArray(20, 'x'));
    text("utf16", QStringLiteral("中文").toUtf8());
    text("utf16 pair", QStringLiteral("🎬").toUtf8());
    // A surrogate without its partner becomes one U+FFFD and the unit after it is kept, so "B"
    // must still follow.
    text("utf16 lone high", "A" + replacement + "B");
    text("utf16 lone low", "A" + replacement + "B");
    text("utf16 high at end", "A" + replacement);
    // The first high surrogate has no partner and becomes U+FFFD; the second pairs with the low
    // one to give U+10400. A decoder that skipped the unit it had looked ahead at would lose that
    // pair.
    text("utf16 high high low", replacement + QString::fromUcs4(U"\U00010400").toUtf8());
    text("utf16 empty", QByteArray(""));
    text("utf16 nul", QByteArray("A\0B", 3));
    text("utf16 of 20 units", QString(20, QChar(0x5B57)).toUtf8());
    text("twice", "first");
    text("键", "in utf16 key");

    number("int1", "integer", qulonglong(255));
    // Two different bytes show the byte order: read the wrong way round, 0x0102 (258) would come
    // out as 0x0201 (513).
    number("int2", "integer", qulonglong(0x0102));
    number("int4", "integer", qulonglong(0xffffffffu));
    // integer() returns the bits unsigned, so -5 is expected as 18446744073709551611.
    number("int8 negative", "integer", qulonglong(-5LL));
    number("int16", "integer", qulonglong((1ULL << 63) + 9)); // the low 64 bits
    number("real4", "real", 1.5);
    number("real8", "real", 3.141592653589793);
    number("true", "boolean", true);
    number("false", "boolean", false);
    number("uid1", "uid", qulonglong(7));
    number("uid4", "uid", qulonglong(0xffffffffu));
    number("data", "data", QByteArray("\0\1\xff", 3));
    number("date", "date", QVariant());
    number("absent", "none", QVariant());
}

void TestBinaryPlist::values()
{
    QFETCH(QString, key);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);
    const QByteArray name = key.toUtf8();
    const BinaryPlist::Object object = plist_.value(plist_.top(), std::string_view(name.constData(), name.size()));
    // The type is compared first, so a value of the wrong kind is reported as such and not as a
    // puzzling difference in content.
    QCOMPARE(typeName(plist_.type(object)), type);
    QCOMPARE(valueOf(plist_, object), expected);
}

// Keys made of two parts, values asked of the wrong kind, and containers asked of scalars.
void TestBinaryPlist::lookUp()
{
    const BinaryPlist::Object top = plist_.top();
    // A key in two parts must find the very object that the joined key finds: "int" and "16"
    // together are "int16".
    QCOMPARE(plist_.value(top, "int", "16"), plist_.value(top, "int16"));
    QCOMPARE(plist_.value(top, "in", "t1"), plist_.value(top, "int1"));
    QCOMPARE(plist_.value(top, "int1", ""), plist_.value(top, "int1"));
    // Nothing is trimmed: "int1 " with its blank is another key than "int1".
    QCOMPARE(plist_.value(top, "int", "1 "), BinaryPlist::kNone);
    // The cut falls inside the three UTF-8 bytes of one character, so the parts must be joined as
    // bytes and not decoded one by one.
    QCOMPARE(plist_.value(top, "\xe9\x94", "\xae"), plist_.value(top, "键"));
    QCOMPARE(plist_.value(top, "键", "x"), BinaryPlist::kNone);
    QVERIFY(plist_.stringEquals(plist_.value(top, "utf16"), "中", "文"));
    QVERIFY(!plist_.stringEquals(plist_.value(top, "utf16"), "中"));
    QVERIFY(!plist_.stringEquals(plist_.value(top, "int1"), "255"));
    // The table has rows for 27 keys that are found, all but "absent"; the dictionary counts one
    // entry more. A key added to the archive changes this number too.
    QCOMPARE(plist_.count(top), uint64_t(28));

    // Asked for the wrong kind, the accessors give zero, an empty value or kNone. A caller who
    // must tell a stored 0 from a wrong kind has to look at type() first.
    const BinaryPlist::Object text = plist_.value(top, "ascii");
    QCOMPARE(plist_.integer(text), uint64_t(0));
    QCOMPARE(plist_.uid(text), uint64_t(0));
    QCOMPARE(plist_.real(text), 0.0);
    QVERIFY(plist_.data(text).empty());
    QCOMPARE(plist_.count(text), uint64_t(0));
    QCOMPARE(plist_.value(text, "ascii"), BinaryPlist::kNone);
    QCOMPARE(plist_.element(text, 0), BinaryPlist::kNone);
    QCOMPARE(plist_.array(text).size, uint64_t(0));
    QVERIFY(plist_.string(plist_.value(top, "int1")).empty());
    QCOMPARE(plist_.type(BinaryPlist::kNone), Type::None);
}

QTEST_GUILESS_MAIN(TestBinaryPlist)
#include "tst_binary_plist.moc"
