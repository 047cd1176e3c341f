// The task list's call into the projvault library: a QString path in, the library's records out.

#include "projvault/archive_fixtures.h"
#include "tasks/legacy_import.h"

#include <QtTest>

class TestLegacyImportRead : public QObject
{
    Q_OBJECT

private slots:
    void readArchive_data();
    void readArchive();
};

void TestLegacyImportRead::readArchive_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("records");
    QTest::newRow("plain name") << QStringLiteral("project.lqxocr") << true << 2;
    // Blanks, brackets and Chinese characters show that the path survives the conversion from
    // QString to the library's string.
    QTest::newRow("Chinese name with blanks") << QStringLiteral("旧 工程 (1).lqxocr") << true << 2;
    // Nothing is copied for this row, so the path leads nowhere; the call must then return an
    // empty list.
    QTest::newRow("missing file") << QStringLiteral("缺少.lqxocr") << false << 0;
}

void TestLegacyImportRead::readArchive()
{
    QFETCH(QString, fileName);
    QFETCH(bool, copy);
    QFETCH(int, records);
    // Each row gets a folder of its own, removed with its contents when the function returns.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fixtures = archiveFixtures() + QLatin1Char('/');
    const QString path = dir.filePath(fileName);
    if (copy)
        QVERIFY(QFile::copy(fixtures + QStringLiteral("two_tasks.lqxocr"), path));
    const std::vector<VaultMy_video_subORC> list = LegacyImport::readArchive(path);
    QCOMPARE(int(list.size()), records);
    if (records > 0) {
        // The path comes from inside the archive and names the media folder of the fixtures, not
        // the folder the archive was copied to.
        QCOMPARE(QString::fromStdString(list[0].path), fixtures + QStringLiteral("media/first 文件.mp4"));
        QCOMPARE(list[0].my_sub_ok_list.size(), std::size_t(2));
    }
}

QTEST_GUILESS_MAIN(TestLegacyImportRead)
#include "tst_legacy_import_read.moc"
