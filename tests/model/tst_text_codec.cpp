/*
 * Checks that wstringToUtf8 turns wide text into valid UTF-8 whatever units it is given. The rows
 * go from plain text through one- to four-byte characters to units that are no Unicode scalar
 * value.
 */
#include <QtTest>

#include "model/text_codec.h"

// Lets std::wstring be stored in a QVariant, which test columns need.
Q_DECLARE_METATYPE(std::wstring)

class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void wideToUtf8_data()
    {
        QTest::addColumn<std::wstring>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << std::wstring() << QByteArray();
        QTest::newRow("ascii path") << std::wstring(L"/tmp/a b/test.wav") << QByteArray("/tmp/a b/test.wav");
        QTest::newRow("two-byte") << std::wstring(L"\u00e9") << QByteArray("\xc3\xa9");
        QTest::newRow("chinese") << std::wstring(L"/视频/字幕") << QByteArray("/\xe8\xa7\x86\xe9\xa2\x91/\xe5\xad\x97\xe5\xb9\x95");
        QTest::newRow("astral") << std::wstring(L"\U0001F600") << QByteArray("\xf0\x9f\x98\x80");
        QTest::newRow("highest scalar") << std::wstring(1, wchar_t(0x10FFFF)) << QByteArray("\xf4\x8f\xbf\xbf");
        // The length is passed because construction from the bare literal would already stop at
        // the nul, before the function sees it.
        QTest::newRow("cut at first nul") << std::wstring(L"ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("leading nul") << std::wstring(L"\0x", 2) << QByteArray();
        // EF BF BD is U+FFFD, the replacement character. "b" stands in a literal of its own, as it
        // would otherwise extend the hex escape.
        QTest::newRow("lone high surrogate") << std::wstring{L'a', wchar_t(0xD800), L'b'} << QByteArray("a\xef\xbf\xbd" "b");
        QTest::newRow("lone low surrogate") << std::wstring(1, wchar_t(0xDFFF)) << QByteArray("\xef\xbf\xbd");
        // Units are judged one by one: a UTF-16 pair is not joined into one character, so two
        // replacements come out.
        QTest::newRow("surrogate pair is two faults")
            << std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)} << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
        QTest::newRow("above unicode") << std::wstring(1, wchar_t(0x110000)) << QByteArray("\xef\xbf\xbd");
        QTest::newRow("negative unit") << std::wstring{wchar_t(-1), L'z'} << QByteArray("\xef\xbf\xbd" "z");
    }

    void wideToUtf8()
    {
        QFETCH(std::wstring, text);
        QFETCH(QByteArray, utf8);
        const std::string out = wstringToUtf8(text);
        QCOMPARE(QByteArray::fromStdString(out), utf8);
        QVERIFY(QByteArray::fromStdString(out).isValidUtf8());
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_text_codec.moc"
