// The token store with the desktop's Secret Service (gnome-keyring on a private session bus): the
// token goes there and nowhere else, a token left in the settings by an older install moves there,
// and sign-out removes it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include "account/platform/secret_service.h"
#include "account/token_store.h"
#include "model/global_constants.h"
#include "support/account_test_support.h"

#include <signal.h>

// Drives the token store against a running Secret Service and looks at each place a token can be:
// the keyring, the old settings value and the file. Tests plant a token in one place, let load()
// or clear() act, then check the others. They share one keyring, settings and file path, so the
// earlier ones clear up after themselves. Order matters: the search for leaked tokens needs the
// messages and files of the tests before it, and the last test suspends the keyring process.
class TestTokenKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip all the test functions, so none runs without a session
        // bus.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run through run_with_keyring.sh");
        AccountTestSupport::MessageCapture::install();
    }

    void theSecretServiceIsChosen()
    {
        QVERIFY(DesktopSecrets::available());
        TokenStore store(QStringLiteral("device-1"));
        QCOMPARE(store.backend(), TokenStore::Backend::SecretService);
    }

    void tokenIsKeptInTheKeyringOnly()
    {
        TokenStore store(QStringLiteral("device-1"));
        QVERIFY(store.save(QStringLiteral("tok-keyring-1")));
        QVERIFY(!QFile::exists(TokenStore::filePath()));
        // A new store object does the loading, so the token has to come from storage and not from
        // the memory of the object that saved it.
        QCOMPARE(TokenStore(QStringLiteral("device-1")).load(), QStringLiteral("tok-keyring-1"));
        store.clear();
        QCOMPARE(TokenStore(QStringLiteral("device-1")).load(), QString());
        // lookup() returns an optional, and the "failed" fallback keeps a failed lookup from
        // passing as an empty one: only a lookup that worked and found nothing compares equal to
        // the empty string.
        QCOMPARE(DesktopSecrets::lookup(QStringLiteral("account-token")).value_or(QStringLiteral("failed")), QString());
    }

    void legacySettingsValueMovesIntoTheKeyring()
    {
        QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
        settings.setValue(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY,
                          TokenStore::encode(QStringLiteral("tok-legacy-2"), QStringLiteral("device-1")));
        // Writes the planted value out before the store looks for it; the sync() after load()
        // picks up what the store changed.
        settings.sync();
        TokenStore store(QStringLiteral("device-1"));
        QCOMPARE(store.load(), QStringLiteral("tok-legacy-2"));
        settings.sync();
        QCOMPARE(settings.value(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY).toString(), QString());
        // Here an empty fallback is enough, since a failed lookup would not equal the expected
        // token.
        QCOMPARE(DesktopSecrets::lookup(QStringLiteral("account-token")).value_or(QString()),
                 QStringLiteral("tok-legacy-2"));
        QVERIFY(!QFile::exists(TokenStore::filePath()));
        store.clear();
    }

    void tokenWrittenWithoutTheServiceMovesThere()
    {
        // A token that went to the file while no Secret Service answered.
        {
            // The inner block closes the file, which flushes it to disk before load() reads it.
            QFile file(TokenStore::filePath());
            QDir().mkpath(QFileInfo(file).absolutePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TokenStore::encode(QStringLiteral("tok-file-3"), QStringLiteral("device-1")).toLatin1());
        }
        QCOMPARE(TokenStore(QStringLiteral("device-1")).load(), QStringLiteral("tok-file-3"));
        QVERIFY(!QFile::exists(TokenStore::filePath()));
        // The file is gone by now, so this second load can only succeed if the first one moved the
        // token into the keyring.
        QCOMPARE(TokenStore(QStringLiteral("device-1")).load(), QStringLiteral("tok-file-3"));
        TokenStore(QStringLiteral("device-1")).clear();
    }

    void nothingInTheClear()
    {
        // These are the tokens used by the tests above, which Qt Test has already run because it
        // calls the slots in declaration order. A new token in an earlier test belongs in this
        // list too.
        const QStringList secrets{"tok-keyring-1", "tok-legacy-2", "tok-file-3"};
        for (const QString &line : AccountTestSupport::MessageCapture::lines())
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        QCOMPARE(AccountTestSupport::secretsInFolder(
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), secrets),
                 QStringList());
    }

    // Last: it takes the keyring away. A keyring that cannot remove the token is reported (the next
    // start would sign in with it), and the file copy goes all the same.
    void failedRemovalIsReportedAndTheFileCopyGoes()
    {
        TokenStore store(QStringLiteral("device-1"));
        // The same token is put in the keyring and, below, in the file, so that clear() has two
        // copies to deal with.
        QVERIFY(store.save(QStringLiteral("tok-keyring-5")));
        {
            QFile file(TokenStore::filePath());
            QDir().mkpath(QFileInfo(file).absolutePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TokenStore::encode(QStringLiteral("tok-keyring-5"), QStringLiteral("device-1")).toLatin1());
        }
        // Asks the bus itself which process owns the Secret Service name, so the process stopped
        // below is the one that serves this session.
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  { "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets" });
        QVERIFY(ask.waitForFinished(60000));
        // The process number is the last word of the reply: text ending in "uint32 4321" gives
        // 4321.
        const QList<QByteArray> words = ask.readAllStandardOutput().simplified().split(' ');
        const qint64 keyring = words.isEmpty() ? 0 : words.last().toLongLong();
        // Text that is not a number converts to 0, and kill() treats 0 and negative numbers as
        // groups of processes, so only a positive number may go further.
        QVERIFY(keyring > 0);
        // Stopped, not killed: the service neither answers nor is started anew in its place.
        QCOMPARE(::kill(pid_t(keyring), SIGSTOP), 0);
        // Resumes the keyring however the function ends, including the early return of a failed
        // check; otherwise it would stay suspended.
        const auto resume = qScopeGuard([keyring] { ::kill(pid_t(keyring), SIGCONT); });
        // False reports the copy left in the keyring, even though the file has been removed, as
        // the next check shows.
        QCOMPARE(store.clear(), false);
        QVERIFY(!QFile::exists(TokenStore::filePath()));
        bool reported = false;
        for (const QString &line : AccountTestSupport::MessageCapture::lines())
            reported = reported || line.contains(QLatin1String("could not be removed from the desktop keyring"));
        QVERIFY(reported);
    }
};

QTEST_MAIN(TestTokenKeyring)
#include "tst_token_keyring.moc"
