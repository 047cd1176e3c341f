// The update check against a stand-in update page: which replies announce a version, the box and
// its three answers, a host that never answers, and the windowless mode.
#include <QDesktopServices>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include "account/update_check.h"
#include "model/global_constants.h"
#include "support/account_standin.h"
#include "support/account_test_support.h"

using namespace AccountTestSupport;

namespace {
// Wraps the given JSON in a list with one page, the shape the check expects. The argument is
// pasted in as it is, so a row can also pass something that is not an object.
QByteArray page(const QByteArray &acf)
{
    return "[{\"id\": 7, \"slug\": \"voruzevez\", \"acf\": " + acf + "}]";
}
} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    AccountStandIn *service = nullptr;
    AnsweringHandler *handler = nullptr;
    UrlRecorder urls;

    // Runs the whole check and waits for its end; false when it did not end.
    bool runCheck()
    {
        // The check runs asynchronously. qWaitFor() keeps the event loop going meanwhile, so the
        // reply and the box can be handled, and gives up after a minute.
        QFuture<void> check = showUpdateDialog();
        return QTest::qWaitFor([&check] { return check.isFinished(); }, 60000);
    }

private slots:
    void initTestCase()
    {
        // The version the replies are compared with. It appears in the box as "2.900".
        QCoreApplication::setApplicationVersion(QStringLiteral("2.9"));
        MessageCapture::install();
        service = new AccountStandIn;
        service->useAsServices();
        // The base of the address opened by "去更新". It is a separate setting from the host that is
        // asked for the version.
        settings().setValue(GlobalConstants::WEB_HOST_KEY, QStringLiteral("https://www.kelvo.example"));
        handler = new AnsweringHandler;
        Prompts::setHandler(handler);
        // https addresses go to the recorder instead of a browser. Its slot is found by the name
        // "open", so renaming it there needs the same change here.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    }

    void init()
    {
        handler->asked.clear();
        handler->rules.clear();
        urls.opened.clear();
        service->clearRequests();
        // One row of answers() stores 3.0 as skipped, which would silence the announcement of 3.0
        // in whatever runs next.
        settings().remove(GlobalConstants::UPDATE_SKIP_VERSION_KEY);
    }

    // Just two rows lead to a box: a number above 2.9 that was not skipped, together with notes.
    // Skipping holds for the skipped version, so with 3.0 stored a reply of 3.0 stays quiet while
    // 3.1 is announced. Malformed replies must end quietly, not with an error box.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("skipped");
        QTest::addColumn<QString>("expected"); // the box's text; empty: no box
        // Both versions are written with three decimals. The line break and the tags in the notes
        // must reach the box unchanged.
        const QString newer = QStringLiteral("本地版本 : 2.900\n最新版本 : 3.000\n\n更新内容: 修复了若干问题\n<b>加粗</b>");
        QTest::newRow("newer") << 200 << page(R"({"win_version": 3.0, "win_new_content": "修复了若干问题\n<b>加粗</b>"})")
                               << QVariant() << newer;
        QTest::newRow("equal") << 200 << page(R"({"win_version": 2.9, "win_new_content": "x"})") << QVariant() << QString();
        QTest::newRow("lower") << 200 << page(R"({"win_version": 2.5, "win_new_content": "x"})") << QVariant() << QString();
        QTest::newRow("skipped") << 200 << page(R"({"win_version": 3.0, "win_new_content": "x"})") << QVariant(3.0)
                                 << QString();
        QTest::newRow("3.1 after skipping 3.0")
            << 200 << page(R"({"win_version": 3.1, "win_new_content": "更快"})") << QVariant(3.0)
            << QStringLiteral("本地版本 : 2.900\n最新版本 : 3.100\n\n更新内容: 更快");
        QTest::newRow("empty list") << 200 << QByteArray("[]") << QVariant() << QString();
        QTest::newRow("first element null") << 200 << QByteArray("[null]") << QVariant() << QString();
        QTest::newRow("404") << 404 << page(R"({"win_version": 3.0, "win_new_content": "x"})") << QVariant() << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << QVariant() << QString();
        QTest::newRow("an object") << 200 << QByteArray("{}") << QVariant() << QString();
        QTest::newRow("version as text") << 200 << page(R"({"win_version": "3.0", "win_new_content": "x"})") << QVariant()
                                         << QString();
        QTest::newRow("no notes") << 200 << page(R"({"win_version": 3.0})") << QVariant() << QString();
        QTest::newRow("acf not an object") << 200 << page(R"("none")") << QVariant() << QString();
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QVariant, skipped);
        QFETCH(QString, expected);
        // An invalid value means that nothing was skipped, and init() has already removed the key.
        if (skipped.isValid())
            settings().setValue(GlobalConstants::UPDATE_SKIP_VERSION_KEY, skipped);
        service->setUpdatePage(status, body);
        QVERIFY(runCheck());
        const QList<AccountStandIn::Recorded> sent = service->requests();
        // Holds for the quiet rows too: one request, not repeated after a bad reply.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QStringLiteral("GET"));
        QCOMPARE(sent.first().path, QStringLiteral("/wp-json/wp/v2/pages?slug=voruzevez"));
        if (expected.isEmpty()) {
            QCOMPARE(handler->asked.size(), 0);
            return;
        }
        QCOMPARE(handler->asked.size(), 1);
        const PromptRequest box = handler->asked.first();
        QCOMPARE(box.title, QStringLiteral("检测到新版本"));
        QCOMPARE(box.text, expected);
        QCOMPARE(box.kind, PromptRequest::Plain);
        QCOMPARE(box.acceptText, QStringLiteral("去更新"));
        QCOMPARE(box.alternateText, QStringLiteral("跳过本版本更新"));
        QCOMPARE(box.rejectText, QStringLiteral("下次再说"));
    }

    void notJsonIsLogged()
    {
        service->setUpdatePage(200, QByteArray("<html>maintenance</html>"));
        // Captured lines pile up over the whole run, so just those added after this point are
        // searched.
        const int before = MessageCapture::lines().size();
        QVERIFY(runCheck());
        // "<" cannot begin a JSON text, so the parser stops at byte 1.
        QVERIFY(MessageCapture::lines().mid(before).join('\n').contains(QStringLiteral("解析发生错误parse error at byte 1")));
    }

    // Each answer leaves a different trace: updating opens the page, skipping stores 3.0, and
    // postponing does neither.
    void answers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("去更新") << int(PromptAnswer::Accepted) << QVariant()
                             << QStringList{"https://www.kelvo.example/voruzevez"};
        QTest::newRow("跳过本版本更新") << int(PromptAnswer::Alternate) << QVariant(3.0) << QStringList();
        QTest::newRow("下次再说") << int(PromptAnswer::Rejected) << QVariant() << QStringList();
    }

    void answers()
    {
        QFETCH(int, answer);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, opened);
        service->setUpdatePage(200, page(R"({"win_version": 3.0, "win_new_content": "x"})"));
        handler->on(QStringLiteral("检测到新版本"), PromptAnswer(answer));
        QVERIFY(runCheck());
        QCOMPARE(handler->asked.size(), 1);
        const QVariant value = settings().value(GlobalConstants::UPDATE_SKIP_VERSION_KEY);
        QCOMPARE(value.isValid(), stored.isValid());
        if (stored.isValid())
            QCOMPARE(value.toDouble(), stored.toDouble());
        QStringList openedUrls;
        for (const QUrl &url : urls.opened)
            openedUrls << url.toString();
        QCOMPARE(openedUrls, opened);
        // A skipped version is not announced again.
        handler->asked.clear();
        // The answering rule is still in force, only the record was cleared. A stored version
        // gives no box this time, while the other two answers lead to the same box again.
        QVERIFY(runCheck());
        QCOMPARE(handler->asked.size(), stored.isValid() ? 0 : 1);
    }

    // A check that blocked the window's thread would stop the timer as well, so the timer's ticks
    // measure whether the event loop kept running.
    void silentHostKeepsTheWindowResponsive()
    {
        // Accepts the connection and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        settings().setValue(GlobalConstants::UPDATE_HOST_KEY, QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        int ticks = 0;
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, this, [&ticks] { ++ticks; });
        heartbeat.start(50);
        const int before = MessageCapture::lines().size();
        QFuture<void> check = showUpdateDialog();
        // showUpdateDialog() must return while the request is still open. The check then has to
        // give up by itself within the minute below.
        QVERIFY(!check.isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 60000);
        heartbeat.stop();
        // At one tick per 50 ms, 20 ticks stand for about a second of running event loop.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        const QStringList lines = MessageCapture::lines().mid(before);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^HTTP error: "))).size(), 1);
        QCOMPARE(handler->asked.size(), 0);
        service->useAsServices();
    }

    void unsafeHostSendsNothing_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("shipped placeholder") << QString();
        QTest::newRow("plain http elsewhere") << "http://updates.kelvo.example";
    }

    void unsafeHostSendsNothing()
    {
        QFETCH(QString, host);
        // An empty column stands for a missing setting, so the built-in default host is used.
        if (host.isEmpty())
            settings().remove(GlobalConstants::UPDATE_HOST_KEY);
        else
            settings().setValue(GlobalConstants::UPDATE_HOST_KEY, host);
        // Calls the request directly, without the asynchronous part and the box, so that its
        // return value and the untouched result can be checked.
        UpdateInfo info(2.9);
        QVERIFY(!requestLatestVersion(info));
        QVERIFY(!info.hasNewVersion);
        QVERIFY(MessageCapture::lines().last().startsWith(QStringLiteral("Update check not sent:")));
        service->useAsServices();
    }

    void windowlessStartSendsNothing()
    {
        service->setUpdatePage(200, page(R"({"win_version": 3.0, "win_new_content": "x"})"));
        // Needed just while the check is started, and switched back before the checks below so
        // that a failure cannot leave later tests without prompts.
        Prompts::setNonInteractive(true);
        QFuture<void> check = showUpdateDialog();
        Prompts::setNonInteractive(false);
        // Nothing was started: the check is over before it began.
        QVERIFY(check.isFinished());
        QVERIFY(service->requests().isEmpty());
    }

    // Versions are plain numbers, not dotted parts: 2.10 is the number 2.1 and so ranks below 2.9.
    // The large row makes sure that no exponent notation appears.
    void versionText_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.9") << 2.9 << "2.900";
        QTest::newRow("3") << 3.0 << "3.000";
        QTest::newRow("2.10 is lower than 2.9") << 2.1 << "2.100";
        QTest::newRow("large") << 123456789.0 << "123456789.000";
    }

    void versionText()
    {
        QFETCH(double, version);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(versionToText(version)), text);
    }

    void cleanupTestCase()
    {
        Prompts::setHandler(nullptr);
        // The recorder is a member of this test object, so it is unregistered before the object
        // goes away.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        delete service;
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
