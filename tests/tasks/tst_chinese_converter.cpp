// Traditional to simplified Chinese through OpenCC, and what happens when its data is missing.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tasks/chinese_script_converter.h"

namespace {
QString simplified(const QString &text)
{
    return QString::fromStdWString(ChineseScriptConverter::toSimplified(text.toStdWString()));
}
} // namespace

class ChineseConverterTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs first: the process-wide converter is made on the first call that finds its data.
    void missingDataReturnsTextThenRetries()
    {
        QTemporaryDir resources;
        QVERIFY(resources.isValid());
        qputenv("LQXOCR_RESOURCES", resources.path().toUtf8());
        QCOMPARE(simplified(QStringLiteral("漢字")), QStringLiteral("漢字"));
        QCOMPARE(simplified(QStringLiteral("漢字")), QStringLiteral("漢字"));
        // The data comes back: the next call converts.
        QVERIFY(QDir(resources.path()).mkpath(QStringLiteral("models")));
        QVERIFY(QFile::link(QStringLiteral("/usr/share/opencc"), resources.filePath(QStringLiteral("models/OpenCCData"))));
        QCOMPARE(simplified(QStringLiteral("漢字")), QStringLiteral("汉字"));
        qunsetenv("LQXOCR_RESOURCES");
    }

    void converts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("traditional") << QStringLiteral("漢字") << QStringLiteral("汉字");
        QTest::newRow("sentence") << QStringLiteral("歡迎觀看這個節目") << QStringLiteral("欢迎观看这个节目");
        QTest::newRow("plain text unchanged") << QStringLiteral("Hello, world 123") << QStringLiteral("Hello, world 123");
        QTest::newRow("simplified unchanged") << QStringLiteral("汉字") << QStringLiteral("汉字");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line breaks and tags kept") << QStringLiteral("<i>漢</i>\n字") << QStringLiteral("<i>汉</i>\n字");
    }
    void converts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(simplified(input), expected);
    }

    // A character outside the Basic Multilingual Plane stays one wide character.
    void supplementaryCharacter()
    {
        const std::wstring input{wchar_t(0x20000), L'漢'};
        const std::wstring result = ChineseScriptConverter::toSimplified(input);
        QCOMPARE(result.size(), size_t(2));
        QCOMPARE(uint(result[0]), 0x20000u);
        QCOMPARE(uint(result[1]), uint(L'汉'));
    }
};

QTEST_GUILESS_MAIN(ChineseConverterTest)
#include "tst_chinese_converter.moc"
