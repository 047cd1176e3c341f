/*
 * Checks the setting keys, their defaults and the web addresses built from them against a real
 * QSettings store. The store is shared state: init() empties it, tests write to it through
 * QSettings objects of their own, and settingValue() and the address functions then read it back.
 * A test that expects defaults therefore depends on that clearing, and one that expects a changed
 * value has to write it before it reads.
 */
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include "model/global_constants.h"

using namespace GlobalConstants;

class TestGlobalConstants : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test runs this before each test function and each data row, so a value stored by one
        // does not reach the next.
        QSettings(ORGANIZATION_NAME, APPLICATION_NAME).clear();
    }

    void emptyStoreReadsDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("frame interval") << PPOCR_FRAME_NUMBER_ORC_KEY << QVariant(4);
        QTest::newRow("region width") << PPOCR_OPTIMIZE_REGION_W_KEY << QVariant(60);
        QTest::newRow("region height") << PPOCR_OPTIMIZE_REGION_H_KEY << QVariant(20);
        QTest::newRow("whisper gpu") << WHISPER_IS_RUN_GPU_KEY << QVariant(true);
        QTest::newRow("max len") << WHISPER_MAX_LEN_NUM_KEY << QVariant(10);
        QTest::newRow("ppocr gpu") << PPOCR_IS_RUN_GPU_KEY << QVariant(false);
        QTest::newRow("auto save") << GENERAL_IS_AUTO_SAVE_PROJECT_KEY << QVariant(true);
        QTest::newRow("interface language") << GENERAL_RJ_LANGUAGE_KEY << QVariant(QStringLiteral("zh"));
        QTest::newRow("rest port") << REST_PORT_KEY << QVariant(8099);
        QTest::newRow("cli key") << CLI_ACCESS_KEY_KEY << QVariant(QStringLiteral("mpqrz39684028"));
        // A known key without a default gives an invalid QVariant, the same result as the unknown
        // key in the next row, so the result alone does not tell the two apart.
        QTest::newRow("model folder: none") << PPOCR_MODEL_SAVE_PATH_KEY << QVariant();
        QTest::newRow("unknown key: none") << QStringLiteral("no/such/key") << QVariant();
    }

    void emptyStoreReadsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QCOMPARE(settingValue(key), expected);
    }

    void storeIsTheNativeFileSharedByEveryOpener()
    {
        {
            // The inner block destroys the writer before the reader is opened, and its destructor
            // writes pending changes out.
            QSettings writer(ORGANIZATION_NAME, APPLICATION_NAME);
            writer.setValue(PPOCR_FRAME_NUMBER_ORC_KEY, 7);
        }
        QSettings reader(ORGANIZATION_NAME, APPLICATION_NAME);
        QCOMPARE(reader.value(PPOCR_FRAME_NUMBER_ORC_KEY).toInt(), 7);
        // The stored 7 wins over the default of 4.
        QCOMPARE(settingValue(PPOCR_FRAME_NUMBER_ORC_KEY).toInt(), 7);
        // This path is the one Qt uses for its native format on Unix systems with plain
        // configuration files: a folder for the organization and a .conf file for the application.
        const QString expectedFile =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("kelvo/lqxocr.conf");
        QCOMPARE(reader.fileName(), expectedFile);
        QCOMPARE(reader.format(), QSettings::NativeFormat);
    }

    void interfaceLanguageKeyKeepsItsLeadingBlank()
    {
        // The blank is part of the key. With a trimmed key a stored language would no longer be
        // found, and the default zh would be read in its place.
        QCOMPARE(GENERAL_RJ_LANGUAGE_KEY, QStringLiteral(" QSettings_KEY_GeneralSettin_rj_language"));
        QSettings settings(ORGANIZATION_NAME, APPLICATION_NAME);
        settings.setValue(GENERAL_RJ_LANGUAGE_KEY, "en");
        settings.sync();
        // The name without the blank is a different key, and writing the real one must not create
        // it.
        QVERIFY(!settings.contains(GENERAL_RJ_LANGUAGE_KEY.trimmed()));
        QCOMPARE(settingValue(GENERAL_RJ_LANGUAGE_KEY).toString(), QStringLiteral("en"));
    }

    void keyTableHoldsEachKeyOnce()
    {
        QSet<QString> seen;
        for (const SettingKey &entry : settingKeys()) {
            // The key is passed as the failure message, so a duplicate is named in the test
            // output.
            QVERIFY2(!seen.contains(entry.key), qPrintable(entry.key));
            seen.insert(entry.key);
        }
        QVERIFY(seen.contains(PPOCR_MODEL_SAVE_PATH_BOOKMARK_KEY));
        QCOMPARE(settingKeys().first().key, WHISPER_MODEL_SAVE_PATH_KEY);
    }

    void shippedAddressesArePlaceholdersAndFollowTheHostSetting()
    {
        // The store is empty at this point, so these are the defaults, and each has to be
        // recognised as a placeholder.
        for (const QString &key : {WEB_HOST_KEY, UPDATE_HOST_KEY, ACCOUNT_API_BASE_KEY, PPOCR_DOWNLOAD_BASE_KEY,
                                   WHISPER_DOWNLOAD_BASE_KEY, ONLINE_EXTRACTION_PAGE_KEY})
            QVERIFY2(isPlaceholderAddress(settingValue(key).toString()), qPrintable(key));
        QVERIFY(settingValue(ACCOUNT_API_BASE_KEY).toString().endsWith('/'));
        QVERIFY(settingValue(WHISPER_DOWNLOAD_BASE_KEY).toString().endsWith("/resolve/main/"));

        // The host is stored with a slash at its end, yet the addresses below have a single slash
        // before the path, so joining has to drop one. The address functions have to pick up the
        // stored host rather than the default.
        QSettings(ORGANIZATION_NAME, APPLICATION_NAME).setValue(WEB_HOST_KEY, "http://127.0.0.1:8123/");
        QCOMPARE(productPageAddress(), std::string("http://127.0.0.1:8123/voruzevez"));
        QCOMPARE(appsPageAddress(), std::string("http://127.0.0.1:8123/apps"));
        QCOMPARE(contactPageAddress(), std::string("http://127.0.0.1:8123/contact"));
        QCOMPARE(languageHelpAddress(), std::string("http://127.0.0.1:8123/voruzevez#languagehelp"));
        QVERIFY(!isPlaceholderAddress(QString::fromStdString(webHost())));
    }

    void placeholderDetection_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("invalid host") << "https://lqxocr.invalid" << true;
        QTest::newRow("upper case") << "https://API.LQXOCR.INVALID/" << true;
        // Here the whole host is the reserved name, with no dot before it, so a test for the
        // ending ".invalid" alone would miss it.
        QTest::newRow("bare invalid") << "https://invalid/" << true;
        QTest::newRow("empty") << "" << true;
        // Text from which no host can be read counts as a placeholder, like the empty address
        // above.
        QTest::newRow("no host") << "not an address" << true;
        QTest::newRow("loopback") << "http://127.0.0.1:9000/" << false;
        // Only the host decides; the same ending in the path does not count.
        QTest::newRow("invalid only in path") << "https://example.org/x.invalid" << false;
        // The reserved word has to be the last label of the host; here it is the first, and the
        // host ends in org.
        QTest::newRow("look-alike host") << "https://invalid.example.org" << false;
    }

    void placeholderDetection()
    {
        QFETCH(QString, address);
        QFETCH(bool, placeholder);
        QCOMPARE(isPlaceholderAddress(address), placeholder);
    }
};

QTEST_GUILESS_MAIN(TestGlobalConstants)
#include "tst_global_constants.moc"
