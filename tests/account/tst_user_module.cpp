// The account client against the stand-in service: what each endpoint sends, the order of the
// client's signals, expired tokens, the token store and the refusals that keep secrets at home.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

#include "account/token_store.h"
#include "account/user_module.h"
#include "model/global_constants.h"
#include "support/account_standin.h"
#include "support/account_test_support.h"

using namespace AccountTestSupport;

namespace {
const QString kEmail = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("correct-horse-7");
// Registered with the service as well as planted in the settings, so that it can be accepted when
// the client resumes with it.
const QString kLegacyToken = QStringLiteral("legacy-token-9f2c");

// Gives the field names in a fixed order, so a body can be compared with a literal list whatever
// order its fields were written in. The expected lists must therefore be in alphabetical order
// too.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}
} // namespace

// One service and one client are shared by the whole run, and Qt Test calls the private slots in
// the order they are declared. The first two tests rely on that: one finds the planted token moved
// to its file, the next resumes with it. From then on init() signs out between tests, and those
// that need a token call signIn(). Tokens gathered on the way are searched for in the log and the
// configuration folder at the end.
class TestUserModule : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase. The client beside it is the module's
    // shared instance and is not deleted here.
    AccountStandIn *service = nullptr;
    UserModule *client = nullptr;
    // Tokens met during the run, including ones since replaced or signed out. cleanupTestCase
    // looks for each of them, so a test that obtains a new token should add it here.
    QStringList tokensSeen;

    // Signs in and waits for UpdataDataSig, which follows loginSuccess, so the token argument is
    // there to be read. A failed check inside returns from this helper alone; the calling test
    // carries on with the failure already recorded.
    void signIn()
    {
        ClientEvents events(client);
        client->login(kEmail, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("UpdataDataSig")), 60000);
        QVERIFY(client->isLoggedIn());
        tokensSeen << events.last(QStringLiteral("loginSuccess")).toString();
    }

    // Learns the token by making a real request and looking at what arrived, so it works even
    // while isLoggedIn() is false. It wipes the recorded requests first and leaves its own point
    // request behind: callers that count requests must clear again afterwards, and must do their
    // own counting before the call.
    QString heldToken()
    {
        // The token the client sends: read back from the next recorded request.
        service->clearRequests();
        ClientEvents events(client);
        client->getPoint();
        // The wait macro contains a bare return, which does not compile in a function returning
        // QString, hence the lambda. After a timeout just the lambda is left, and the lines below
        // still run, giving an empty string if nothing was recorded.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("end_qProgressSig")), 60000); }();
        const QList<AccountStandIn::Recorded> sent = service->requests();
        return sent.isEmpty() ? QString() : sent.first().token;
    }

private slots:
    // The order matters: capture the log, start the service, plant the old token, and then create
    // the client, so that the client finds all of it in place.
    void initTestCase()
    {
        // No session bus: the token goes to its own file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Installed before the client exists, so that messages written while it starts up are
        // searched for secrets as well.
        MessageCapture::install();
        service = new AccountStandIn;
        service->useAsServices();
        service->addUser(kEmail, QStringLiteral("Ada"), kPassword, 120);
        service->addToken(kEmail, kLegacyToken);
        // An older install kept the token in the settings, in the device-bound encoding.
        settings().setValue(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY,
                            TokenStore::encode(kLegacyToken, UserModule::localDeviceKey()));
        // Has to come after the settings are filled: the first test expects the old entry to be
        // gone without making any further call that would move it.
        client = UserModule::instance();
        tokensSeen << kLegacyToken;
    }

    // Needs to run before any test signs in, since a sign-in would replace the planted token and
    // there would be no move left to observe.
    void legacyTokenMovesToItsOwnFile()
    {
        QCOMPARE(settings().value(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY).toString(), QString());
        QFile file(TokenStore::filePath());
        QVERIFY(file.exists());
        // The mask keeps the group and other bits and ignores the owner's. A file with mode 0600
        // leaves nothing and passes; 0640 leaves ReadGroup and fails.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                       | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the encoded form, so the token's plain bytes must not turn up anywhere in
        // it.
        QVERIFY(!file.readAll().contains(kLegacyToken.toUtf8()));
        QCOMPARE(client->tokenStore().backend(), TokenStore::Backend::File);
        // Held, but nobody is signed in until the service has accepted it again.
        QVERIFY(!client->isLoggedIn());
        // Shows that the move kept the value intact: the token decoded from the new place is the
        // one planted in the settings.
        QCOMPARE(heldToken(), kLegacyToken);
    }

    // Continues from the state the previous test left. init() ran in between but signs out just
    // when isLoggedIn() is true, so the token that was held without being accepted is still there
    // to resume with.
    void keptTokenIsResumedWithOneRefresh()
    {
        ClientEvents events(client);
        service->clearRequests();
        client->resumeSession();
        QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("UpdataDataSig")), 60000);
        QVERIFY(client->isLoggedIn());
        // Counted before heldToken() is called, because that helper clears the recorded requests.
        QCOMPARE(service->requestsTo(QStringLiteral("/api/v2/user/token/refresh/")).size(), 1);
        const QString renewed = heldToken();
        // The refresh has to hand out a new token, and the client has to send that one from now on
        // instead of the one it resumed with.
        QVERIFY(!renewed.isEmpty() && renewed != kLegacyToken);
        tokensSeen << renewed;
    }

    void init()
    {
        service->clearAnswers();
        service->useAsServices();
        if (client->isLoggedIn())
            client->signOut();
        service->clearRequests();
    }

    // One row per call: the operation name picks the branch in endpoints(), the rest is what the
    // service should have recorded. The token column says whether the request carries one, and the
    // fields are the exact set of body keys in sorted order, empty for requests without a body.
    void endpoints_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QStringList>("fields");
        // The three fields that describe the device. The refresh sends just these, while the
        // sign-in row lists them together with email and password.
        const QStringList identity{"client_type", "device_name", "device_uuid"};
        QTest::newRow("login") << "login" << "POST" << "/api/v2/user/login/" << false
                               << QStringList{"client_type", "device_name", "device_uuid", "email", "password"};
        QTest::newRow("registration mail code") << "registerCode" << "POST" << "/api/v1/user/mailcode/" << false
                                                << QStringList{"email", "username"};
        QTest::newRow("registration") << "register" << "POST" << "/api/v2/user/signin/" << false
                                      << QStringList{"email", "invite", "mailcode", "password", "username"};
        QTest::newRow("user info") << "userInfo" << "GET" << "/api/v2/user/user/" << true << QStringList();
        QTest::newRow("token refresh") << "refresh" << "POST" << "/api/v2/user/token/refresh/" << true << identity;
        // The recorded path includes the query string, so the client type is checked here as part
        // of the address and not as a body field.
        QTest::newRow("device list") << "devices" << "GET" << "/api/v1/user/device/?client_type=0102" << true
                                     << QStringList();
        // The 42 must match the id that endpoints() passes to unbindWebDevice.
        QTest::newRow("device unbinding") << "unbind" << "DELETE" << "/api/v1/user/device/42/" << true << QStringList();
        QTest::newRow("point balance") << "point" << "GET" << "/api/v1/user/point/" << true << QStringList();
        QTest::newRow("point log") << "pointLog" << "GET" << "/api/v1/user/pointlog/" << true << QStringList();
        QTest::newRow("translation") << "translation" << "POST" << "/api/v1/shop/utils/translation/" << true
                                     << QStringList{"format_type", "source_language", "source_text", "target_language"};
        QTest::newRow("account deletion") << "delete" << "POST" << "/api/v2/user/delete/" << true
                                          << QStringList{"password"};
        QTest::newRow("password-reset mail code") << "resetCode" << "POST" << "/api/v1/user/password/reset/" << false
                                                  << QStringList{"email"};
        QTest::newRow("password reset") << "reset" << "PATCH" << "/api/v1/user/password/reset/" << false
                                        << QStringList{"email", "mailcode", "password"};
    }

    // Makes one call while signed in and compares the single request that results. A second
    // request, such as a refresh or a repeat, would break the count, so the token has to be fresh
    // when the call is made.
    void endpoints()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, token);
        QFETCH(QStringList, fields);

        // A token is held for every row: the rows without one must still send none.
        signIn();
        // heldToken() leaves its own request on record, which is why the list is cleared again
        // before the call under test.
        const QString held = heldToken();
        service->clearRequests();
        QString errorText;
        // Several branches use values the service turns down on purpose: a wrong password for
        // sign-in and deletion, a wrong mail code for the reset. The request still goes out in
        // full, but the account and its password survive for the following rows.
        if (operation == "login")
            client->login(kEmail, QStringLiteral("wrong"));
        else if (operation == "registerCode")
            client->getRegisterCode(QStringLiteral("nick"), QStringLiteral("new@example.org"));
        else if (operation == "register")
            client->emailRegister(QStringLiteral("nick"), QStringLiteral("new@example.org"), QStringLiteral("1"),
                                  QStringLiteral("secret-pw"), QString());
        else if (operation == "userInfo")
            client->getUserInfo();
        else if (operation == "refresh")
            client->tokenRefresh();
        else if (operation == "devices")
            client->getWebDevicelist();
        else if (operation == "unbind")
            client->unbindWebDevice(42);
        else if (operation == "point")
            client->getPoint();
        else if (operation == "pointLog")
            client->getPointLog(QString());
        else if (operation == "translation")
            client->requestTranslation(QStringLiteral("mysrt"), QStringLiteral("zh"), QStringLiteral("en"),
                                       QJsonObject{{QStringLiteral("0"), QStringLiteral("你好")}});
        else if (operation == "delete")
            client->deleteAccount(QStringLiteral("not-the-password"));
        else if (operation == "resetCode")
            QCOMPARE(client->getResetPasswordCode(kEmail, errorText), 0);
        else if (operation == "reset")
            QCOMPARE(client->resetPassword(kEmail, QStringLiteral("newer-pw"), QStringLiteral("000000"), errorText), -1);

        // Most of these calls return before the request has arrived, so the count is waited for.
        // The two password-reset calls block and have their result by now.
        QTRY_COMPARE_WITH_TIMEOUT(service->requests().size(), 1, 60000);
        const AccountStandIn::Recorded sent = service->requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // Expected for requests without a body too, since this check runs for the GET and DELETE
        // rows as well.
        QCOMPARE(sent.contentType, QStringLiteral("application/json"));
        QCOMPARE(sent.hasToken, token);
        if (token)
            QCOMPARE(sent.token, held);
        QCOMPARE(sortedKeys(sent.json()), fields);
        const QJsonObject body = sent.json();
        // Applies to the sign-in and refresh rows. The field names were compared above; here the
        // values are tied to what the client and the system report about this machine.
        if (body.contains("device_uuid")) {
            QCOMPARE(body.value("device_uuid").toString(), client->deviceUuid());
            QCOMPARE(body.value("client_type").toString(), QStringLiteral("0102"));
            QCOMPARE(body.value("device_name").toString(), QSysInfo::machineHostName());
        }
        // The texts travel as a nested object keyed by line number, not as a string holding JSON.
        if (body.contains("source_text"))
            QVERIFY(body.value("source_text").isObject());
        // Lets the reply be handled before the row ends, so its signals and state changes do not
        // land in the next row.
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
    }

    // A status of 0 means no prepared answer: the service judges the password itself. An empty
    // message means the text is not checked for that row. The expected list gives the signals in
    // their exact order.
    void loginSignals_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("signedIn");
        // A judged sign-in ends with UpdataDataSig whether it was accepted or refused; the failed
        // list further down, for HTTP errors, stops at loginFailure.
        const QStringList ok{"start_qProgressSig", "end_qProgressSig", "loginSuccess", "UpdataDataSig"};
        const QStringList refused{"start_qProgressSig", "end_qProgressSig", "loginFailure", "UpdataDataSig"};
        QTest::newRow("accepted") << kPassword << 0 << QByteArray() << ok << QString() << true;
        QTest::newRow("refused") << "wrong" << 0 << QByteArray() << refused << QStringLiteral("邮箱或密码错误") << false;
        // A sign-in that the service refuses, or that fails on the way, is answered by its own signal
        // (the sign-in dialog shows it): the service's message when it gave one, else the status.
        const QStringList failed{"start_qProgressSig", "end_qProgressSig", "loginFailure"};
        QTest::newRow("403") << kPassword << 403 << QByteArray() << failed
                             << QStringLiteral("网络请求错误\n\nstatusCode:403\n") << false;
        QTest::newRow("403 with the service's message")
            << kPassword << 403 << QByteArray("{\"code\": 7, \"msg\": \"账号已停用\"}") << failed
            << QStringLiteral("账号已停用") << false;
        QTest::newRow("500") << kPassword << 500 << QByteArray() << failed
                             << QStringLiteral("网络请求错误\n\nstatusCode:500\n") << false;
        // Arrives with status 200, so it takes the path of a refusal, with UpdataDataSig at the
        // end, and not that of a network error.
        QTest::newRow("portal page, not JSON") << kPassword << 200 << QByteArray("<html><body>Wi-Fi login</body></html>")
                                               << refused << QString() << false;
        QTest::newRow("code 0 without a token") << kPassword << 200 << QByteArray("{\"code\": 0, \"msg\": \"\"}") << refused
                                                << QString() << false;
        // Together with the row above it this shows that the token decides: code 0 without a token
        // is a refusal, while a token without any code is a sign-in.
        QTest::newRow("no code, with a token") << kPassword << 200
                                               << QByteArray("{\"token\": \"tok-without-code\", \"msg\": \"\"}") << ok
                                               << QString() << true;
    }

    // Runs each row signed out, as init() leaves it, so isLoggedIn() afterwards reflects this
    // sign-in alone.
    void loginSignals()
    {
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QByteArray, raw);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        QFETCH(bool, signedIn);
        // A raw body replaces the service's usual JSON; without one the status doubles as the
        // code. The plain 403 row thus answers with status 403 and code 403, the row with a
        // message sends its own body under status 403.
        if (status != 0) {
            AccountStandIn::Answer answer;
            answer.status = status;
            if (!raw.isEmpty())
                answer.raw = raw;
            else
                answer.code = status;
            service->setAnswer("POST", "/api/v2/user/login/", answer);
        }
        ClientEvents events(client);
        client->login(kEmail, password);
        // Waiting for the number of signals and then comparing the names gives a readable
        // difference when the order is wrong.
        QTRY_COMPARE_WITH_TIMEOUT(events.events.size(), expected.size(), 60000);
        QCOMPARE(events.events, expected);
        QCOMPARE(client->isLoggedIn(), signedIn);
        // Index 2 is the third signal, which is loginSuccess or loginFailure in each expected
        // list. Its argument is the token in the first case and the error text in the second.
        const QString last = events.arguments.at(2).toString();
        // Compared as a prefix, because the network error text may go on after the status line
        // with details that depend on the system.
        if (!message.isEmpty())
            QVERIFY2(last.startsWith(message) || last == message, qPrintable(last));
        if (signedIn) {
            tokensSeen << last;
            QVERIFY(!last.isEmpty());
        }
    }

    // With no server there is no HTTP answer and so no status, which the client reports as 0. The
    // changed address is put right by init() before the next test.
    void closedPortReportsStatusZero()
    {
        // Listening without naming a port lets the system pick a free one. Closing the probe again
        // leaves a port number on which nothing answers.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        settings().setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, QStringLiteral("http://127.0.0.1:%1/").arg(port));
        ClientEvents events(client);
        client->login(kEmail, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(events.has("loginFailure"), 60000);
        QVERIFY(events.last("loginFailure").toString().startsWith("网络请求错误\n\nstatusCode:0\n"));
        // A sign-in reports its failure through loginFailure alone; the general network signal
        // would tell the user a second time.
        QVERIFY(!events.has("net_errorFailure"));
    }

    // The row name and the operation are the same string, which endpoints like unbind and delete
    // also use to decide whether a returned reply is checked.
    void tokenRequiredCallsSendNothingWithoutOne_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *op : {"userInfo", "refresh", "devices", "point", "pointLog", "unbind", "delete"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }

    // The signal list is compared straight after the call with no waiting, so the refusal has to
    // be raised before the call returns.
    void tokenRequiredCallsSendNothingWithoutOne()
    {
        QFETCH(QString, operation);
        QVERIFY(!client->isLoggedIn());
        ClientEvents events(client);
        AccountReply reply;
        // Set to true beforehand so that the check at the end proves something: a reply that came
        // back unset would otherwise look the same as one marked not sent.
        reply.sent = true;
        if (operation == "userInfo")
            client->getUserInfo();
        else if (operation == "refresh")
            client->tokenRefresh();
        else if (operation == "devices")
            client->getWebDevicelist();
        else if (operation == "point")
            client->getPoint();
        else if (operation == "pointLog")
            client->getPointLog(QString());
        else if (operation == "unbind")
            reply = client->unbindWebDevice(7);
        else if (operation == "delete")
            reply = client->deleteAccount(QStringLiteral("whatever"));
        QCOMPARE(events.events, QStringList{"getUserInfoFailure"});
        // The argument is a single space, not an empty string, and the comparison is exact.
        QCOMPARE(events.last("getUserInfoFailure").toString(), QStringLiteral(" "));
        QCOMPARE(client->requestsInFlight(), 0);
        if (operation == "unbind" || operation == "delete")
            QVERIFY(!reply.sent);
    }

    // The first row breaks two rules at once, no token and no text, and expects code 4, which
    // fixes the order of the checks. The other refusals share code 1, so the message is what tells
    // them apart.
    void translationRefusals_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token, no text: the token comes first") << false << "zh" << "en" << false << 4 << "没有token";
        QTest::newRow("no token") << false << "zh" << "en" << true << 4 << "没有token";
        QTest::newRow("empty texts") << true << "zh" << "en" << false << 1 << "内容为空!不能翻译";
        QTest::newRow("empty target") << true << "zh" << "" << true << 1 << "内容为空!不能翻译";
        QTest::newRow("same languages") << true << "ja" << "ja" << true << 1 << "译文语言和原文不能相同";
    }

    // A refusal still ends in translationCompleted, so a caller waiting for that signal is
    // answered. It is raised before requestTranslation returns, as the comparison without a wait
    // requires.
    void translationRefusals()
    {
        QFETCH(bool, withToken);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, withText);
        QFETCH(int, code);
        QFETCH(QString, message);
        if (withToken)
            signIn();
        service->clearRequests();
        ClientEvents events(client);
        const QJsonObject texts = withText ? QJsonObject{{"0", "你好"}} : QJsonObject();
        client->requestTranslation(QStringLiteral("mysrt"), source, target, texts);
        QCOMPARE(events.events, QStringList{"translationCompleted"});
        // The signal's arguments in order: success, code, message and, read in
        // translationReplies(), the service's JSON.
        const QVariantList completion = events.last("translationCompleted").toList();
        QCOMPARE(completion.at(0).toBool(), false);
        QCOMPARE(completion.at(1).toInt(), code);
        QCOMPARE(completion.at(2).toString(), message);
        QCOMPARE(client->requestsInFlight(), 0);
    }

    // An empty raw body lets the service translate by itself. The last two rows carry code 0 and
    // still count as failures because there is no translated text, so callers must look at the
    // success flag and not at the code.
    void translationReplies_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("code");
        QTest::newRow("translated") << QByteArray() << true << 0;
        QTest::newRow("not enough points") << QByteArray("{\"code\": 3, \"msg\": \"余额不足\"}") << false << 3;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << false << 1;
        QTest::newRow("code 0 without data") << QByteArray("{\"code\": 0, \"msg\": \"ok\"}") << false << 0;
        QTest::newRow("data without translated_text")
            << QByteArray("{\"code\": 0, \"data\": {\"target_language\": \"en\"}}") << false << 0;
    }

    // Unlike the refusals these replies come over the network, so the signal is waited for.
    void translationReplies()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, success);
        QFETCH(int, code);
        signIn();
        if (!raw.isEmpty()) {
            AccountStandIn::Answer answer;
            answer.raw = raw;
            service->setAnswer("POST", "/api/v1/shop/utils/translation/", answer);
        }
        ClientEvents events(client);
        client->requestTranslation(QStringLiteral("mysrt"), QStringLiteral("zh"), QStringLiteral("en"),
                                   QJsonObject{{"0", "你好"}, {"1", "再见"}});
        QTRY_VERIFY_WITH_TIMEOUT(events.has("translationCompleted"), 60000);
        const QVariantList completion = events.last("translationCompleted").toList();
        QCOMPARE(completion.at(0).toBool(), success);
        QCOMPARE(completion.at(1).toInt(), code);
        if (success) {
            const QJsonObject data = completion.at(3).toJsonObject().value("data").toObject();
            // The reply keeps the keys of the request, which is how each translation finds its
            // line: key 1 went out as the second text and has to come back as that text's
            // translation.
            QCOMPARE(data.value("translated_text").toObject().value("1").toString(), QStringLiteral("[en] 再见"));
        } else {
            QVERIFY(!completion.at(2).toString().isEmpty());
        }
    }

    // Unbinding waits for its answer inside the call, so a silent service would hold up the
    // caller. The client cancels instead, and the reply and the general network signal both report
    // it.
    void blockingCallGivesUpAfterFiveSeconds()
    {
        signIn();
        AccountStandIn::Answer slow;
        // Has to stay above the client's own limit. With a shorter delay the answer would arrive
        // in time and nothing would be cancelled.
        slow.delayMs = 8000;
        slow.code = 0;
        service->setAnswer("DELETE", "/api/v1/user/device/42/", slow);
        ClientEvents events(client);
        const AccountReply reply = client->unbindWebDevice(42);
        QVERIFY(reply.sent);
        QCOMPARE(reply.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!reply.errorText.isEmpty());
        // The request was abandoned before any answer, so the status is 0, and no service message
        // stands in front of it.
        QVERIFY(events.last("net_errorFailure").toString().startsWith("\nstatusCode:0\n"));
    }

    // Goes through the sources of an error text in turn: the client's own check for empty input,
    // the service's message for an unknown address, and a reply that is not JSON. The result is -1
    // in each case and the text comes back through errorText.
    void resetCallsReportTheServiceMessage()
    {
        QString errorText;
        QCOMPARE(client->getResetPasswordCode(QString(), errorText), -1);
        QCOMPARE(errorText, QStringLiteral("email is Empty"));
        QCOMPARE(client->resetPassword(kEmail, QStringLiteral("x"), QString(), errorText), -1);
        QCOMPARE(errorText, QStringLiteral("email or password or mailcode is Empty"));
        QCOMPARE(client->requestsInFlight(), 0);
        QCOMPARE(client->getResetPasswordCode(QStringLiteral("nobody@example.org"), errorText), -1);
        QCOMPARE(errorText, QStringLiteral("邮箱未注册"));
        AccountStandIn::Answer portal;
        portal.raw = QByteArray("<html>portal</html>");
        service->setAnswer("POST", "/api/v1/user/password/reset/", portal);
        QCOMPARE(client->getResetPasswordCode(kEmail, errorText), -1);
        QVERIFY(!errorText.isEmpty());
    }

    // Each operation, once its token has expired, is refreshed once and sent again.
    void expiredTokenIsRefreshedOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::newRow("user info") << "userInfo" << "/api/v2/user/user/";
        QTest::newRow("point log") << "pointLog" << "/api/v1/user/pointlog/";
        QTest::newRow("translation") << "translation" << "/api/v1/shop/utils/translation/";
        QTest::newRow("unbinding (blocking)") << "unbind" << "/api/v1/user/device/";
    }

    // The full exchange is three requests: the call with the old token, the refresh, and the call
    // again with the new one. The caller sees an ordinary success.
    void expiredTokenIsRefreshedOnce()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        signIn();
        const int device = service->addDevice(kEmail, QStringLiteral("other-machine"), QStringLiteral("Laptop"),
                                              QStringLiteral("2024-05-01T08:00:00.000Z"));
        // Read before the tokens expire. Afterwards the helper's own request would set off the
        // refresh and leave nothing for the call under test.
        const QString before = heldToken();
        service->expireTokens();
        service->clearRequests();
        ClientEvents events(client);
        bool done = false;
        if (operation == "userInfo") {
            client->getUserInfo();
        } else if (operation == "pointLog") {
            client->getPointLog(QString());
        } else if (operation == "translation") {
            client->requestTranslation("mysrt", "zh", "en", QJsonObject{{"0", "你好"}});
        } else {
            // The blocking call goes through refresh and repeat before it returns, so its result
            // is checked at once and the wait below is skipped.
            const AccountReply reply = client->unbindWebDevice(device);
            QString reason;
            QVERIFY(!reply.refused(&reason));
            done = true;
        }
        // For a translation the signal alone is not enough, since it is also raised on failure;
        // the first argument has to be true.
        if (!done)
            QTRY_VERIFY_WITH_TIMEOUT(events.has("getUserInfoSuccess") || events.has("getPointLogSuccess")
                                         || (events.has("translationCompleted")
                                             && events.last("translationCompleted").toList().value(0).toBool()),
                                     60000);
        const QList<AccountStandIn::Recorded> sent = service->requests();
        QCOMPARE(sent.size(), 3);
        // A prefix is compared because the unbinding address goes on with the device's id, which
        // the service assigned above.
        QVERIFY(sent.at(0).path.startsWith(path));
        QCOMPARE(sent.at(0).token, before);
        QCOMPARE(sent.at(1).path, QStringLiteral("/api/v2/user/token/refresh/"));
        QVERIFY(sent.at(2).path.startsWith(path));
        QVERIFY(sent.at(2).token != before);
        tokensSeen << sent.at(2).token;
        QVERIFY(events.has("tokenRefreshSuccess"));
        QVERIFY(client->isLoggedIn());
    }

    // When the refresh itself is turned down the token is useless, so the client drops it from
    // memory and from disk and passes on the service's message through net_error403Failure.
    void refusedRefreshSignsOut()
    {
        signIn();
        service->expireTokens();
        AccountStandIn::Answer refuse;
        refuse.code = 1;
        refuse.msg = QStringLiteral("refresh refused");
        service->setAnswer("POST", "/api/v2/user/token/refresh/", refuse);
        service->clearRequests();
        ClientEvents events(client);
        client->getUserInfo();
        QTRY_VERIFY_WITH_TIMEOUT(events.has("net_error403Failure"), 60000);
        QVERIFY(!client->isLoggedIn());
        QVERIFY(!QFile::exists(TokenStore::filePath()));
        QCOMPARE(events.last("net_error403Failure").toString(), QStringLiteral("refresh refused"));
        QCOMPARE(service->requestsTo("/api/v2/user/token/refresh/").size(), 1);
        // Nothing is left to send: the next call asks for a sign-in instead of a second refresh.
        client->getUserInfo();
        // The same answer as for a client that never had a token, given without a request.
        QCOMPARE(events.last("getUserInfoFailure").toString(), QStringLiteral(" "));
        QCOMPARE(service->requestsTo("/api/v2/user/token/refresh/").size(), 1);
    }

    // Here the refresh succeeds but the call is still answered with 403. The client must stop
    // after one repeat, two calls and one refresh in total, or it would go round for as long as
    // the service refuses.
    void refusalAfterRefreshIsNotRefreshedAgain()
    {
        signIn();
        AccountStandIn::Answer forbidden;
        forbidden.status = 403;
        forbidden.code = 403;
        service->setAnswer("GET", "/api/v2/user/user/", forbidden);
        service->clearRequests();
        ClientEvents events(client);
        client->getUserInfo();
        QTRY_VERIFY_WITH_TIMEOUT(events.has("net_error403Failure"), 60000);
        QCOMPARE(service->requestsTo("/api/v2/user/token/refresh/").size(), 1);
        QCOMPARE(service->requestsTo("/api/v2/user/user/").size(), 2);
        QCOMPARE(client->requestsInFlight(), 0);
    }

    // An empty base stands for removing the setting, which leaves the client with its built-in
    // address. The first two rows expect the message for an address that is not configured, the
    // other two the one that asks for https.
    void unsafeAddressesSendNothing_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("reason");
        QTest::newRow("shipped placeholder") << QString() << "未配置";
        QTest::newRow("http on a .invalid host") << "http://api.lqxocr.invalid/" << "未配置";
        QTest::newRow("plain http to another host") << "http://192.0.2.10/" << "https";
        QTest::newRow("another scheme") << "ftp://files.example.org/" << "https";
    }

    // The address is checked before anything leaves the machine, because these calls would carry a
    // password or a token.
    void unsafeAddressesSendNothing()
    {
        QFETCH(QString, base);
        QFETCH(QString, reason);
        signIn();
        service->clearRequests();
        if (base.isEmpty())
            settings().remove(GlobalConstants::ACCOUNT_API_BASE_KEY);
        else
            settings().setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, base);
        ClientEvents events(client);
        client->login(kEmail, kPassword);
        client->getUserInfo();
        client->getPointLog(QString());
        client->requestTranslation("mysrt", "zh", "en", QJsonObject{{"0", "你好"}});
        QString errorText;
        QCOMPARE(client->getResetPasswordCode(kEmail, errorText), -1);
        const AccountReply unbound = client->unbindWebDevice(1);
        QCOMPARE(client->requestsInFlight(), 0);
        // Four signals for six calls: the two blocking ones report through errorText and the
        // returned reply instead. The sign-in raises no progress signals either, as it never
        // starts a request.
        QCOMPARE(events.events, (QStringList{"loginFailure", "net_errorFailure", "getPointLogFailure",
                                             "translationCompleted"}));
        QVERIFY2(events.last("loginFailure").toString().contains(reason),
                 qPrintable(events.last("loginFailure").toString()));
        QVERIFY2(events.last("net_errorFailure").toString().contains(reason),
                 qPrintable(events.last("net_errorFailure").toString()));
        QVERIFY(events.last("getPointLogFailure").toString().contains(reason));
        QVERIFY(errorText.contains(reason));
        QString unboundReason;
        QVERIFY(unbound.refused(&unboundReason));
        QVERIFY(unboundReason.contains(reason));
        QVERIFY(service->requests().isEmpty());
    }

    // The service names the address of the next page, and the client would send its token there. A
    // link to another server must therefore be refused even though it came from the service
    // itself.
    void nextPageElsewhereIsNotRequested()
    {
        AccountStandIn elsewhere;
        signIn();
        QList<AccountStandIn::LogEntry> entries;
        for (int i = 0; i < 4; ++i)
            entries << AccountStandIn::LogEntry{QStringLiteral("entry %1").arg(i), -i, "2024-05-01T08:00:00Z"};
        // Four entries with a limit of 2 do not fit on one page, so the first reply has to contain
        // a next link, and setNextBase makes that link point to the second server.
        service->setPointLog(kEmail, entries, 2);
        service->setNextBase(elsewhere.baseUrl());
        ClientEvents events(client);
        client->getPointLog(QString());
        QTRY_VERIFY_WITH_TIMEOUT(events.has("getPointLogSuccess"), 60000);
        const QString next = events.last("getPointLogSuccess").toJsonObject().value("next").toString();
        QVERIFY(next.startsWith(elsewhere.baseUrl()));
        client->getPointLog(next);
        // No wait is needed: the refusal is raised within the call.
        QVERIFY(events.has("getPointLogFailure"));
        QCOMPARE(client->requestsInFlight(), 0);
        QVERIFY(elsewhere.requests().isEmpty());
        // Puts the links back on the service's own address for the tests that follow.
        service->setNextBase(service->baseUrl());
    }

    // Signing out takes effect within the call: both signals have been raised and the file is gone
    // by the time it returns, with no request pending.
    void signOutRemovesTheToken()
    {
        signIn();
        QVERIFY(QFile::exists(TokenStore::filePath()));
        ClientEvents events(client);
        client->signOut();
        QCOMPARE(events.events, (QStringList{"signOutSuccess", "UpdataDataSig"}));
        QVERIFY(!QFile::exists(TokenStore::filePath()));
        QCOMPARE(client->requestsInFlight(), 0);
    }

    // A stored token copied to another machine must not decode there. The test asks just that the
    // result differs, not what a wrong key yields.
    void encodingIsBoundToTheDevice()
    {
        const QString stored = TokenStore::encode(QStringLiteral("tok-abc"), QStringLiteral("device-a"));
        QCOMPARE(TokenStore::decode(stored, QStringLiteral("device-a")), QStringLiteral("tok-abc"));
        QVERIFY(TokenStore::decode(stored, QStringLiteral("device-b")) != QStringLiteral("tok-abc"));
        QVERIFY(!stored.contains(QStringLiteral("tok")));
    }

    // The identifier sent to the service is a keyed one-way hash of the machine's id: the same for
    // the same machine, different for another, and without the machine's id in any form.
    void deviceIdentifierIsAOneWayHash()
    {
        const QByteArray machine = QByteArray::fromHex("4f1c2a9be07d4c55a3e812f06b9d3c21");
        const QByteArray other = QByteArray::fromHex("4f1c2a9be07d4c55a3e812f06b9d3c22");
        const QString id = UserModule::deviceUuidFor(machine, QStringLiteral("debian"));
        QCOMPARE(UserModule::deviceUuidFor(machine, QStringLiteral("debian")), id);
        QVERIFY(UserModule::deviceUuidFor(other, QStringLiteral("debian")) != id);
        // The shape is 32 lowercase hex digits, an underscore and the system's product type.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}_debian$")).match(id).hasMatch());
        for (const QByteArray &form : {machine.toHex(), machine.toBase64(), machine.toHex().toUpper(), machine})
            QVERIFY(!id.toLatin1().contains(form));
        // Plain hashes of the id are not it either (the key makes it this application's own).
        for (auto algorithm : {QCryptographicHash::Sha256, QCryptographicHash::Md5, QCryptographicHash::Sha1})
            QVERIFY(!id.startsWith(QString::fromLatin1(QCryptographicHash::hash(machine, algorithm).toHex().left(32))));

        // This installation: what the service receives is not the machine's id.
        const QByteArray mine = QSysInfo::machineUniqueId();
        QCOMPARE(client->deviceUuid(), UserModule::deviceUuidFor(mine, QSysInfo::productType()));
        // The system may not supply a machine id. An empty string is contained in any string, so
        // the check would fail without this guard.
        if (!mine.isEmpty())
            QVERIFY(!client->deviceUuid().contains(QString::fromLatin1(mine.toHex())));
        // The key that protects the stored token must differ from the identifier the service is
        // told, or anyone who knows the identifier would hold the key. Without a machine id the
        // two are allowed to coincide.
        QVERIFY(client->deviceUuid() != UserModule::localDeviceKey() || mine.isEmpty());
    }

    // Runs after the last test and searches what the whole run left behind in the log and in the
    // configuration folder.
    void cleanupTestCase()
    {
        if (client->isLoggedIn())
            client->signOut();
        QStringList secrets = tokensSeen;
        for (const AccountStandIn::Recorded &r : service->requests())
            secrets << r.token;
        secrets << kPassword << QStringLiteral("secret-pw") << QStringLiteral("not-the-password")
                << QStringLiteral("newer-pw");
        // Requests without a token add empty strings, and an empty string is found in any line, so
        // they have to go before the search.
        secrets.removeAll(QString());
        for (const QString &line : MessageCapture::lines())
            for (const QString &secret : std::as_const(secrets))
                QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("a secret in the log: ") + line));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Compared with an empty list, so that a failure shows what was found instead of a bare
        // false.
        QCOMPARE(secretsInFolder(config, secrets), QStringList());
        delete service;
    }
};

// Supplies main(), which creates the application object and runs the slots. The moc file has to be
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestUserModule)
#include "tst_user_module.moc"
