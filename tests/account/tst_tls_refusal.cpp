// Certificate errors are never ignored: the account client and the update check both refuse a
// service on 127.0.0.1 whose certificate nobody vouches for, and send it no request.
#include <httplib.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include "account/update_check.h"
#include "account/user_module.h"
#include "model/global_constants.h"
#include "support/account_test_support.h"

using namespace AccountTestSupport;

// Runs a local HTTPS server with a self-signed certificate on its own thread and points the
// account client and the update check at it through the settings. Each must fail during the TLS
// handshake, so the server's handlers, which count requests, must never run. The counter is not
// reset between tests, so its last check covers both clients.
class TestTlsRefusal : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<httplib::SSLServer> server;
    // Must be joined before this object goes, since destroying a joinable std::thread ends the
    // program; cleanupTestCase() does that.
    std::thread thread;
    // Atomic because the server's threads raise it while the test thread reads it.
    std::atomic<int> requests{0};
    int port = 0;

private slots:
    void initTestCase()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        MessageCapture::install();
        const QString key = folder.filePath("key.pem");
        const QString cert = folder.filePath("cert.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                  "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        server = std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
        QVERIFY(server->is_valid());
        const auto count = [this](const httplib::Request &, httplib::Response &response) {
            ++requests;
            // A usable answer offering version 9.0, newer than the 2.9 that the update test starts
            // from.
            response.set_content("[{\"acf\": {\"win_version\": 9.0, \"win_new_content\": \"x\"}}]", "application/json");
        };
        server->Get(".*", count);
        server->Post(".*", count);
        // The system picks a free port, and binding before the thread starts makes the number
        // known in time for the settings below.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
        settings.setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, QStringLiteral("https://127.0.0.1:%1/").arg(port));
        settings.setValue(GlobalConstants::UPDATE_HOST_KEY, QStringLiteral("https://127.0.0.1:%1").arg(port));
    }

    void accountClientRefusesTheCertificate()
    {
        UserModule *client = UserModule::instance();
        ClientEvents events(client);
        client->login(QStringLiteral("a@example.org"), QStringLiteral("pw-123456"));
        // The login result arrives through the event loop, which this macro keeps running until
        // the event is recorded or a minute has passed.
        QTRY_VERIFY_WITH_TIMEOUT(events.has("loginFailure"), 60000);
        QVERIFY(!events.has("loginSuccess") && !events.has("net_errorFailure"));
        // Status code 0 means that no HTTP response was received.
        QVERIFY(events.last("loginFailure").toString().startsWith("网络请求错误\n\nstatusCode:0\n"));
        QCOMPARE(requests.load(), 0);
    }

    void updateCheckRefusesTheCertificate()
    {
        UpdateInfo info(2.9);
        // Remembering the line count limits the search below to messages logged by this check.
        const int before = MessageCapture::lines().size();
        QVERIFY(!requestLatestVersion(info));
        QVERIFY(!info.hasNewVersion);
        QVERIFY(MessageCapture::lines().mid(before).contains(QStringLiteral("HTTP error: SSLServerVerification")));
        QCOMPARE(requests.load(), 0);
    }

    void cleanupTestCase()
    {
        // stop() makes listen_after_bind() return; without it the join would wait forever.
        server->stop();
        thread.join();
    }
};

QTEST_MAIN(TestTlsRefusal)
#include "tst_tls_refusal.moc"
