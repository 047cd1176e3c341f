// The account windows driven as a user drives them, offscreen, against the stand-in service: the
// whole journey from sign-up to deletion, the local checks of the dialogs, and the boxes of the
// account window.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTcpServer>
#include <QtTest>

#include "account/custom_dialog.h"
#include "account/delete_account_dialog.h"
#include "account/login_window.h"
#include "account/register_wndow.h"
#include "account/resetpassword_dialog.h"
#include "account/token_store.h"
#include "account/user_info_window.h"
#include "account/user_main_window.h"
#include "account/user_module.h"
#include "model/global_constants.h"
#include "account/translation_vc.h"
#include "job/my_video_suborc.h"
#include "support/account_standin.h"
#include "support/account_test_support.h"
#include "support/english_texts.h"

using namespace AccountTestSupport;

namespace {
// The plus sign and the subdomain make the journey take a less common but valid address through
// sign-up, sign-in and reset.
const QString kEmail = QStringLiteral("lin.wei+subs@mail.example.com");
const QString kPassword = QStringLiteral("first-pass-1");
const QString kNewPassword = QStringLiteral("second-pass-2");
const QString kStaleToken = QStringLiteral("tok-stale-from-last-year");

// T defaults to QWidget, which is enough for visibility checks. A missing child is logged by name
// before null is returned, so the log tells which one it was when a caller then uses the pointer.
template <typename T = QWidget>
T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Replaces the whole text in one step and sends no key events, so a field's earlier content does
// not matter.
void type(QObject *dialog, const char *name, const QString &text)
{
    child<QLineEdit>(dialog, name)->setText(text);
}

// Sends a real mouse click, which a disabled button ignores. The call returns only when the
// button's handlers are done: if they run a modal dialog, that is after the dialog has closed, so
// whatever drives the dialog must be set up before the click.
void click(QObject *dialog, const char *name)
{
    QTest::mouseClick(child<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// Reads the named label of each row widget, from top to bottom. The rows must have their widgets
// already and each must hold a label of that name.
QStringList rowTexts(QListWidget *list, const char *label)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemWidget(list->item(i))->findChild<QLabel *>(QLatin1String(label))->text();
    return texts;
}
} // namespace

// The tests run in declaration order against one service and one client. init() clears boxes,
// rules, prepared answers and recorded requests, but not the session or the accounts, so a test
// that needs a certain sign-in state has to bring it about itself.
class TestAccountWindows : public QObject
{
    Q_OBJECT

private:
    AccountStandIn *service = nullptr;
    UserModule *client = nullptr;
    // Records the boxes in asked and answers them by its rules, so that no box waits for a user.
    AnsweringHandler *handler = nullptr;

private slots:
    void initTestCase()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Installed before the service and the client exist, so that cleanupTestCase can also
        // search their earliest log lines for secrets.
        MessageCapture::install();
        service = new AccountStandIn;
        service->useAsServices();
        // A token kept from an earlier run that the service no longer knows.
        QVERIFY(TokenStore(UserModule::localDeviceKey()).save(kStaleToken));
        // The first call to instance() in this program. The stale token is in the store by then,
        // and firstShowTriesTheKeptTokenQuietly relies on the client finding it.
        client = UserModule::instance();
        handler = new AnsweringHandler;
        Prompts::setHandler(handler);
    }

    // Runs before each test function and each data row, so a rule set with on() or an answer set
    // with setAnswer() holds for one row only.
    void init()
    {
        handler->asked.clear();
        handler->rules.clear();
        service->clearAnswers();
        service->clearRequests();
    }

    void firstShowTriesTheKeptTokenQuietly()
    {
        // The points page asks for the balance with the kept token as well; its refusal comes back
        // only after the refresh's has ended the session (the order a busy machine may give).
        AccountStandIn::Answer held;
        // A held answer stays back until release() is called for its method and path; after that
        // the service answers as usual, which for the stale token is a refusal.
        held.held = true;
        held.thenNormal = true;
        service->setAnswer(QStringLiteral("GET"), QStringLiteral("/api/v1/user/point/"), held);
        service->setAnswer(QStringLiteral("POST"), QStringLiteral("/api/v2/user/token/refresh/"), held);
        UserMainWindow window;
        window.show();
        // Both requests must have arrived before either is answered, otherwise the order of the
        // two refusals would be left to chance.
        QTRY_COMPARE_WITH_TIMEOUT(service->heldCount(), 2, 60000);
        service->release(QStringLiteral("POST"), QStringLiteral("/api/v2/user/token/refresh/"));
        // The token file disappearing is the sign that the refused refresh has ended the session.
        // Only then may the other answer go out.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(TokenStore::filePath()), 60000);
        // One request is left, the one for the balance, which is still held.
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 1, 60000);
        service->release(QStringLiteral("GET"), QStringLiteral("/api/v1/user/point/"));
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        // One request to each address: the late refusal of the balance must not start a second
        // refresh or a repeat of the call.
        QCOMPARE(service->requestsTo("/api/v1/user/point/").size(), 1);
        QCOMPARE(service->requestsTo("/api/v2/user/token/refresh/").size(), 1);
        QCOMPARE(service->requestsTo("/api/v2/user/token/refresh/").first().token, kStaleToken);
        QVERIFY(!client->isLoggedIn());
        // The user did not ask for this sign-in attempt, so its failure must not open a box.
        QCOMPARE(handler->asked.size(), 0);
        QCOMPARE(child<QPushButton>(&window, "loan_pushButton")->text(), QStringLiteral("登录"));
        QVERIFY(child(&window, "re_pushButton")->isVisible());
        QVERIFY(!child(&window, "device_pushButton")->isVisible());
        QVERIFY(!child(&window, "deleteU_pushButton")->isVisible());
    }

    // Seven numbered steps on one window and one account. Each builds on the state the previous
    // one left (the remembered e-mail, the devices, the new password), so they cannot be reordered
    // or run alone.
    void journey()
    {
        UserMainWindow window;
        window.resize(632, 431);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // 1. Sign-up with the mailed code; the sign-in dialog follows.
        bool registered = false;
        // A failing check inside a lambda leaves only the lambda, not the test. Flags like this
        // one, set at the end of the dialog's steps and checked outside, show that the steps were
        // really reached.
        bool signedIn = false;
        // Set up before the click on re_pushButton further down: that click returns only after the
        // dialog has closed, so code placed after it would come too late to drive the dialog.
        whenModal<RegisterWndow>([&](RegisterWndow *dialog) {
            // Closes the dialog even when a check below fails and returns early; otherwise the
            // dialog would stay open and the click that opened it would never return.
            auto closer = qScopeGuard([dialog] { dialog->close(); });
            type(dialog, "name_lineEdit", QStringLiteral("林伟"));
            type(dialog, "email_lineEdit", kEmail);
            type(dialog, "password_lineEdit", kPassword);
            type(dialog, "password_2_lineEdit", kPassword);
            click(dialog, "send_email_pushButton");
            QTRY_VERIFY_WITH_TIMEOUT(!service->mailCode(kEmail).isEmpty(), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(handler->count(QStringLiteral("验证码发送成功")), 1, 60000);
            type(dialog, "emailCode_lineEdit", service->mailCode(kEmail));
            child<QCheckBox>(dialog, "checkBox")->setChecked(true);
            // The sign-in dialog that follows: sign in with "记住邮箱".
            whenModal<LoginWindow>([&](LoginWindow *login) {
                auto loginCloser = qScopeGuard([login] { login->close(); });
                // The sign-in dialog opens only as a consequence of the registration, so reaching
                // this line is the proof that sign-up went through.
                registered = true;
                type(login, "emailLineEdit", kEmail);
                type(login, "passwordLineEdit", kPassword);
                child<QCheckBox>(login, "isSaveEmail_checkBox")->click();
                click(login, "loginButton");
                // The sign-in dialog hides itself on success. That is awaited first, so that the
                // session is settled when it is read on the next line.
                QTRY_VERIFY_WITH_TIMEOUT(!login->isVisible(), 60000);
                signedIn = client->isLoggedIn();
            });
            // This click leads to the sign-in dialog, which is why its whenModal is nested and set
            // up before it.
            click(dialog, "register_pushButton");
            QTRY_VERIFY_WITH_TIMEOUT(signedIn, 60000);
        });
        click(&window, "re_pushButton");
        QVERIFY(registered);
        QVERIFY(signedIn);
        QVERIFY(service->userExists(kEmail));
        QCOMPARE(handler->count(QStringLiteral("注册成功")), 1);
        QCOMPARE(handler->count(QStringLiteral("登录成功")), 1);

        // 2. The e-mail is remembered; the row shows the signed-in buttons.
        {
            // A fresh dialog, so the e-mail and the tick can only come from what the earlier one
            // stored.
            LoginWindow next;
            QCOMPARE(child<QLineEdit>(&next, "emailLineEdit")->text(), kEmail);
            QVERIFY(child<QCheckBox>(&next, "isSaveEmail_checkBox")->isChecked());
        }
        QCOMPARE(child<QPushButton>(&window, "loan_pushButton")->text(), QStringLiteral("退出登录"));
        QVERIFY(!child(&window, "re_pushButton")->isVisible());
        QVERIFY(child(&window, "device_pushButton")->isVisible());
        QVERIFY(child(&window, "deleteU_pushButton")->isVisible());

        // 3. The user-info tab.
        window.setCurrentTab(0);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&window, "name_label")->text(), QStringLiteral("林伟"), 60000);
        QCOMPARE(child<QLabel>(&window, "email_label")->text(), kEmail);

        // 4. Points: the balance and a log of three pages.
        QList<AccountStandIn::LogEntry> entries;
        // Eight entries in total: this one and seven from the loop, dated 2024-05-02 to
        // 2024-05-08. With three to a page they make pages of 3, 3 and 2.
        entries << AccountStandIn::LogEntry{QStringLiteral("云翻译"), -50, QStringLiteral("2024-05-01T08:00:00Z")};
        for (int i = 1; i < 8; ++i)
            entries << AccountStandIn::LogEntry{QStringLiteral("记录 %1").arg(i), i * 10,
                                                QStringLiteral("2024-05-0%1T12:30:00.000Z").arg(i + 1)};
        service->setPointLog(kEmail, entries, 3);
        service->addUser(QStringLiteral("unused@example.org"), QStringLiteral("x"), QStringLiteral("x"));
        // Forgets the requests so far, so that the page counts below start with the switch to the
        // points tab.
        service->clearRequests();
        window.setCurrentTab(1);
        auto *list = child<QListWidget>(&window, "listWidget");
        // The rows of the log hold labels with the same name, so only direct children are
        // searched; a deep search could return a row's amount instead of the balance.
        auto *points = child(&window, "widget")->findChild<QLabel *>("point_num_label", Qt::FindDirectChildrenOnly);
        // Pages come on their own until the list can scroll: two pages of three rows.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 6, 60000);
        // Once the scroll bar is there the automatic loading has to stop, so the request count is
        // taken only after nothing is in flight any more.
        QTRY_VERIFY_WITH_TIMEOUT(list->verticalScrollBar()->isVisible(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        QCOMPARE(service->requestsTo("/api/v1/user/pointlog/").size(), 2);
        // The entries add up to 230 (280 from the loop less 50), yet the label shows 0: the
        // balance is the service's own figure and is not summed from the log.
        QCOMPARE(points->text(), QStringLiteral("0"));
        // The bottom of the list asks for the last page, which ends with "next": null.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // 3 + 3 + 2 rows: the short last page has been added to the two before it.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 8, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        // The list has grown, so its maximum has moved and this really scrolls again. As the last
        // page had no successor, the request count has to stay at three.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(client->requestsInFlight(), 0);
        QCOMPARE(service->requestsTo("/api/v1/user/pointlog/").size(), 3);
        QCOMPARE(rowTexts(list, "name_label").first(), QStringLiteral("云翻译"));
        QCOMPARE(rowTexts(list, "point_num_label").first(), QStringLiteral("-50"));
        // Eight hours east of UTC.
        QCOMPARE(rowTexts(list, "date_label").first(), QStringLiteral("2024-05-01 16:00:00"));
        // The second entry is 2024-05-02T12:30:00.000Z; 12:30 plus eight hours is 20:30. Unlike
        // the first entry it carries milliseconds, so both forms of the time are covered.
        QCOMPARE(rowTexts(list, "date_label").at(1), QStringLiteral("2024-05-02 20:30:00"));

        // A refresh while a page is on its way: the superseded page adds nothing.
        AccountStandIn::Answer slow;
        // Only the first request for the log is delayed (times is 1), so the page asked for by the
        // second click overtakes the one asked for by the first.
        slow.delayMs = 2500;
        slow.thenNormal = true;
        slow.times = 1;
        service->setAnswer("GET", "/api/v1/user/pointlog/", slow);
        service->clearRequests();
        click(&window, "flushed_pushButton");
        // The first request must have reached the service before the second click, otherwise the
        // delayed answer could go to the wrong one.
        QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo("/api/v1/user/pointlog/").size(), 1, 60000);
        click(&window, "flushed_pushButton");
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 6, 60000);
        // Waits until the delayed page has been sent as well; before that, its absence from the
        // list would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(service->answeredCount(), service->requests().size(), 60000);
        {
            // Sent does not yet mean handled by the client. A complete further request and answer
            // gives the client's event loop time to process the late page.
            ClientEvents roundTrip(client);
            client->getUserInfo();
            QTRY_VERIFY_WITH_TIMEOUT(roundTrip.has("getUserInfoSuccess"), 60000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        // Six rows with six different names: if the superseded page had been added, there would be
        // more rows or repeated names.
        const QStringList names = rowTexts(list, "name_label");
        QCOMPARE(names.size(), 6);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 6);
        QCOMPARE(names.first(), QStringLiteral("云翻译"));

        // 5. Devices: "本机" on this machine only; unbinding the other, then this one.
        service->addDevice(kEmail, QStringLiteral("f00dfeed_macos"), QStringLiteral("Office iMac"),
                           QStringLiteral("2024-03-02T09:15:00.000+08:00"));
        // The boxes of this step are checked by position further down, so the list has to start
        // empty.
        handler->asked.clear();
        bool devicesChecked = false;
        whenModal<CustomDialog>([&](CustomDialog *dialog) {
            auto closer = qScopeGuard([dialog] { dialog->close(); });
            QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QPushButton *>("unbind_pushButton").size(), 2, 60000);
            QPushButton *other = nullptr;
            QPushButton *mine = nullptr;
            // The conditional picks which of the two pointers is assigned: the button carrying
            // this client's device id goes to mine, the remaining one to other.
            for (QPushButton *button : dialog->findChildren<QPushButton *>("unbind_pushButton"))
                (button->property("device_uuid").toString() == client->deviceUuid() ? mine : other) = button;
            QVERIFY(mine && other);
            int shownThisMachine = 0;
            // isVisibleTo asks whether the label would show together with the dialog, so a label
            // hidden in its own row is not counted.
            for (QLabel *label : dialog->findChildren<QLabel *>("thisMachine_label"))
                shownThisMachine += label->isVisibleTo(dialog) ? 1 : 0;
            QCOMPARE(shownThisMachine, 1);
            bool foundTime = false;
            // The device was added with 09:15 at +08:00. In the time zone set in main that is
            // again 09:15, now without the T and the offset.
            for (QLabel *label : dialog->findChildren<QLabel *>())
                foundTime = foundTime || label->text() == QStringLiteral("2024-03-02 09:15:00");
            QVERIFY(foundTime);

            QTest::mouseClick(other, Qt::LeftButton);
            // No wait is needed here: the dialog handles the click until the service has answered,
            // so the box has already been shown when the click returns.
            QCOMPARE(handler->shown().last(), QStringLiteral("|解除成功"));
            QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QPushButton *>("unbind_pushButton").size(), 1, 60000);
            // Looked up again, because the row may have been rebuilt when the list went from two
            // devices to one.
            mine = dialog->findChildren<QPushButton *>("unbind_pushButton").first();
            QTest::mouseClick(mine, Qt::LeftButton);
            devicesChecked = true;
        });
        click(&window, "device_pushButton");
        QVERIFY(devicesChecked);
        // Position 0 is the box for the other device. Unbinding this machine adds the sign-out at
        // position 1 and the combined message at position 2, which is what mid(1, 2) takes.
        QCOMPARE(handler->shown().mid(1, 2), (QStringList{"|退出登录成功", "|解除成功\n注销成功"}));
        QVERIFY(!client->isLoggedIn());
        QCOMPARE(service->devices(kEmail).size(), 0);
        QCOMPARE(child<QPushButton>(&window, "loan_pushButton")->text(), QStringLiteral("登录"));

        // 6. Password reset from the sign-in dialog; the old password is refused, the new one works.
        handler->asked.clear();
        // Set as the last step of the reset dialog, so it stays false if a check in there fails.
        bool resetDone = false;
        whenModal<LoginWindow>([&](LoginWindow *login) {
            auto closer = qScopeGuard([login] { login->close(); });
            // Nested, because the reset dialog is opened by a button of the sign-in dialog while
            // that one is still running.
            whenModal<ResetpasswordDialog>([&](ResetpasswordDialog *reset) {
                auto resetCloser = qScopeGuard([reset] { reset->close(); });
                type(reset, "email_lineEdit", kEmail);
                type(reset, "password_lineEdit", kNewPassword);
                type(reset, "password_2_lineEdit", kNewPassword);
                click(reset, "send_email_pushButton");
                QCOMPARE(handler->shown().last(), QStringLiteral("|验证码发送成功"));
                type(reset, "emailCode_lineEdit", service->mailCode(kEmail));
                click(reset, "register_pushButton");
                QCOMPARE(handler->shown().last(), QStringLiteral("|重置成功"));
                // A successful reset closes its own dialog, unlike the deletion in step 7; the
                // guard is only needed for a failed check.
                QVERIFY(!reset->isVisible());
                resetDone = true;
            });
            click(login, "resetpassword_pushButton");
            type(login, "emailLineEdit", kEmail);
            // The old password is tried first. The refusal shows that the reset reached the
            // service, and the same dialog must stay open for the second attempt.
            type(login, "passwordLineEdit", kPassword);
            click(login, "loginButton");
            // Each text from shown() is the title, a bar and the message; boxes without a title
            // therefore start with the bar.
            QTRY_VERIFY_WITH_TIMEOUT(handler->shown().contains(QStringLiteral("登录失败|邮箱或密码错误")), 60000);
            QVERIFY(login->isVisible());
            type(login, "passwordLineEdit", kNewPassword);
            click(login, "loginButton");
            QTRY_VERIFY_WITH_TIMEOUT(!login->isVisible(), 60000);
        });
        click(&window, "loan_pushButton");
        QVERIFY(resetDone);
        QVERIFY(client->isLoggedIn());
        // The boxes were cleared at the start of step 6, so this counts the new sign-in alone and
        // not the one from step 1.
        QCOMPARE(handler->count(QStringLiteral("登录成功")), 1);

        // 7. Deletion signs out; the account's sign-in is refused afterwards.
        handler->asked.clear();
        // The dialog asks for confirmation before it sends anything; this rule answers that
        // question with yes, so the deletion goes ahead.
        handler->on(QStringLiteral("删除将无法恢复"), PromptAnswer::Accepted);
        bool deleted = false;
        whenModal<DeleteAccountDialog>([&](DeleteAccountDialog *dialog) {
            auto closer = qScopeGuard([dialog] { dialog->close(); });
            type(dialog, "password_lineEdit", kNewPassword);
            click(dialog, "del_cl_pushButton");
            // The dialog stays open after the deletion has succeeded and is closed by the guard.
            QVERIFY(dialog->isVisible());
            deleted = true;
        });
        click(&window, "deleteU_pushButton");
        QVERIFY(deleted);
        QVERIFY(handler->shown().contains(QStringLiteral("|成功\n删除账号成功")));
        // The line above finds the box among the others; this one makes sure that it was not shown
        // twice.
        QCOMPARE(handler->count(QStringLiteral("成功\n删除账号成功")), 1);
        QVERIFY(!client->isLoggedIn());
        QVERIFY(!service->userExists(kEmail));
        // The recorder has to exist before login() is called, or it could miss the signal awaited
        // below.
        ClientEvents refused(client);
        client->login(kEmail, kNewPassword);
        QTRY_VERIFY_WITH_TIMEOUT(refused.has("loginFailure"), 60000);
    }

    // Each row fills one dialog and names the button to click and the refusal expected. An empty
    // refusal means that the input passes the local checks. The rows also fix the order of the
    // checks: a missing input is reported before a missing code.
    void localChecks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("inputs"); // name=value
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusal");
        const QString valid = QStringLiteral("first.last+tag@mail.example.com");
        // Fills the sign-up form with a name that is always present, so a row fails on the value
        // it is about. Without a fourth argument the mailed code stays empty.
        const auto form = [](const QString &email, const QString &pw, const QString &pw2, const QString &code = {}) {
            return QStringList{"name_lineEdit=昵称", "email_lineEdit=" + email, "password_lineEdit=" + pw,
                               "password_2_lineEdit=" + pw2, "emailCode_lineEdit=" + code};
        };
        QTest::newRow("sign-up: nothing filled") << "register" << QStringList() << "send_email_pushButton"
                                                 << "输入不能为空";
        QTest::newRow("sign-up: no password, code asked for")
            << "register" << form(valid, "", "") << "send_email_pushButton" << "输入不能为空";
        QTest::newRow("sign-up: one-letter ending") << "register" << form("ann@example.c", "secret1", "secret1")
                                                    << "send_email_pushButton" << "邮箱格式不对,请重新输入";
        QTest::newRow("sign-up: leading blank") << "register" << form(" ann@example.com", "secret1", "secret1")
                                                << "send_email_pushButton" << "邮箱格式不对,请重新输入";
        QTest::newRow("sign-up: passwords differ") << "register" << form(valid, "secret1", "secret2")
                                                   << "send_email_pushButton" << "2次输入密码不一致!";
        // Five characters are refused here and six pass in the next row, where the check moves on
        // to the missing code; together they pin the lower limit at six.
        QTest::newRow("sign-up: five characters") << "register" << form(valid, "abcde", "abcde")
                                                  << "send_email_pushButton" << "请输入6-20个非空白字符密码";
        QTest::newRow("sign-up: six characters pass, no code")
            << "register" << form(valid, "abcdef", "abcdef") << "register_pushButton" << "邮箱验证码不能为空";
        // The code is filled in this time, so the one thing left to refuse is the agreement, which
        // is unticked in a new dialog.
        QTest::newRow("sign-up: agreement not ticked")
            << "register" << form(valid, "abcdef", "abcdef", "123456") << "register_pushButton" << "需要勾选注册协议和条款";
        QTest::newRow("reset: only the e-mail") << "reset" << QStringList{"email_lineEdit=" + valid}
                                                << "send_email_pushButton" << "输入不能为空";
        QTest::newRow("reset: last character differs")
            << "reset" << QStringList{"email_lineEdit=" + valid, "password_lineEdit=abcdef", "password_2_lineEdit=abcdeg"}
            << "send_email_pushButton" << "2次输入密码不一致!";
        QTest::newRow("reset: no code") << "reset"
                                        << QStringList{"email_lineEdit=" + valid, "password_lineEdit=abcdef",
                                                       "password_2_lineEdit=abcdef"}
                                        << "register_pushButton" << "邮箱验证码不能为空";
        // The deletion dialog has a limit of its own: four characters are refused with the text
        // for empty input, and the next row shows that five go through.
        QTest::newRow("deletion: four characters") << "delete" << QStringList{"password_lineEdit=abcd"}
                                                   << "del_cl_pushButton" << "输入不能为空";
        QTest::newRow("deletion: five characters go to the client")
            << "delete" << QStringList{"password_lineEdit=abcde"} << "del_cl_pushButton" << QString();
        QTest::newRow("sign-in: no password") << "login" << QStringList{"emailLineEdit=" + valid} << "loginButton"
                                              << "邮箱或密码不能为空";
        QTest::newRow("sign-in: no e-mail") << "login" << QStringList{"emailLineEdit=", "passwordLineEdit=abcdef"}
                                            << "loginButton" << "邮箱或密码不能为空";
    }

    void localChecks()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, inputs);
        QFETCH(QString, button);
        QFETCH(QString, refusal);
        // An earlier test may have left a session. Without one, even an input that passes the
        // local checks cannot lead to a request.
        if (client->isLoggedIn())
            client->signOut();
        service->clearRequests();
        handler->asked.clear();
        // The deletion rows must get past the confirmation, since the check of the password is
        // what they are about.
        handler->on(QStringLiteral("删除将无法恢复"), PromptAnswer::Accepted);
        std::unique_ptr<QDialog> window;
        if (dialog == "register")
            window = std::make_unique<RegisterWndow>();
        else if (dialog == "reset")
            window = std::make_unique<ResetpasswordDialog>();
        else if (dialog == "delete")
            window = std::make_unique<DeleteAccountDialog>();
        else
            window = std::make_unique<LoginWindow>();
        // Splits at the first equals sign only, so a value may contain more of them and may also
        // be empty. The temporary byte array lives until the call has returned, which keeps the
        // name pointer valid.
        for (const QString &input : inputs)
            type(window.get(), input.section('=', 0, 0).toLatin1().constData(), input.section('=', 1));
        // Created after the fields are filled and before the click, so it records what the click
        // causes.
        ClientEvents events(client);
        click(window.get(), button.toLatin1().constData());
        if (refusal.isEmpty()) {
            // Past the local check: the client is asked, and without a sign-in it sends nothing.
            QCOMPARE(events.events, QStringList{"getUserInfoFailure"});
        } else {
            QVERIFY(!handler->asked.isEmpty());
            const PromptRequest box = handler->asked.last();
            // Compared from the end, because three of the dialogs put a heading before the
            // refusal; the exact form of those is checked below.
            QVERIFY2(box.text.endsWith(refusal), qPrintable(box.text));
            if (dialog != "login") {
                QCOMPARE(box.title, QStringLiteral("错误!"));
                QCOMPARE(box.text, QStringLiteral("错误!\n\n") + refusal);
                QCOMPARE(box.kind, PromptRequest::Critical);
            } else {
                QCOMPARE(box.title, QStringLiteral("登录失败"));
            }
            // A local refusal must stop before the client is involved, so no event may have been
            // recorded.
            QVERIFY(events.events.isEmpty());
        }
        QCOMPARE(client->requestsInFlight(), 0);
        QVERIFY(service->requests().isEmpty());
    }

    // The status selects the setup in windowBoxes: 403 makes the service refuse, 0 takes the
    // service away and -1 skips the sign-in. An empty detail means that the informative text is
    // not checked.
    void windowBoxes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::newRow("403") << 403 << "服务器拒绝请求!请重新登录" << "服务器拒绝请求!请重新登录\n";
        QTest::newRow("unreachable") << 0 << "网络请求错误\n\nstatusCode:0\n" << QString();
        // A call made with nobody signed in: no session to renew, so nobody is signed in.
        QTest::newRow("no token") << -1 << "没有登录的账号，请先登录" << QString();
    }

    void windowBoxes()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        service->addUser(QStringLiteral("box@example.org"), QStringLiteral("Box"), QStringLiteral("box-pass-1"));
        if (client->isLoggedIn())
            client->signOut();
        UserMainWindow window;
        window.show();
        window.hide();
        window.show(); // a second show connects nothing twice
        // Showing the window may send requests of its own; they have to be over before the setup
        // changes the answers.
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        if (status >= 0) {
            ClientEvents events(client);
            client->login(QStringLiteral("box@example.org"), QStringLiteral("box-pass-1"));
            QTRY_VERIFY_WITH_TIMEOUT(events.has("UpdataDataSig"), 60000);
        }
        // Drops the boxes from showing the window and signing in, so that only those of the call
        // below are counted.
        handler->asked.clear();
        if (status == 403) {
            AccountStandIn::Answer forbidden;
            forbidden.status = 403;
            forbidden.code = 403;
            service->setAnswer("GET", "/api/v2/user/user/", forbidden);
            // The refresh is refused along with the data request, so that a renewed token cannot
            // rescue the call and the box has to appear.
            service->setAnswer("POST", "/api/v2/user/token/refresh/", forbidden);
        } else if (status == 0) {
            // Takes a free port from the system and closes it again, so a connection to it is
            // refused. The number is read while the probe still listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 closedPort = probe.serverPort();
            probe.close();
            QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
                .setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        }
        client->getUserInfo();
        QTRY_VERIFY_WITH_TIMEOUT(!handler->asked.isEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        // Restores the address before the checks: a failing check returns at once, and the tests
        // after it would then talk to the closed port.
        service->useAsServices();
        // Exactly one box; if the second show() had connected the window's slots again, there
        // would be two.
        QCOMPARE(handler->asked.size(), 1);
        const PromptRequest box = handler->asked.first();
        QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
        if (!detail.isEmpty())
            QVERIFY2(box.informativeText.startsWith(detail), qPrintable(box.informativeText));
        // Signing in again cannot help when the service is out of reach, so the button for it is
        // expected only in the other two cases.
        if (status != 0) {
            QCOMPARE(box.acceptText, QStringLiteral("去登录"));
            QCOMPARE(box.rejectText, QStringLiteral("取消"));
        }
    }

    void signOutClearsTheRowWithoutRequest()
    {
        service->addUser(QStringLiteral("row@example.org"), QStringLiteral("Row"), QStringLiteral("row-pass-1"));
        UserMainWindow window;
        window.show();
        ClientEvents events(client);
        client->login(QStringLiteral("row@example.org"), QStringLiteral("row-pass-1"));
        // Waits for the user data that follows the sign-in; the row of buttons is compared only
        // after the remaining requests have ended too.
        QTRY_VERIFY_WITH_TIMEOUT(events.has("UpdataDataSig"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
        QCOMPARE(child<QPushButton>(&window, "loan_pushButton")->text(), QStringLiteral("退出登录"));
        // From here on only what the sign-out causes is recorded.
        service->clearRequests();
        handler->asked.clear();
        click(&window, "loan_pushButton");
        // Checked without waiting: signing out is done locally, so the box, the button text and
        // the hidden buttons are there as soon as the click returns.
        QCOMPARE(handler->shown(), QStringList{"|退出登录成功"});
        QCOMPARE(client->requestsInFlight(), 0);
        QCOMPARE(child<QPushButton>(&window, "loan_pushButton")->text(), QStringLiteral("登录"));
        QVERIFY(!child(&window, "device_pushButton")->isVisible());
        QVERIFY(!child(&window, "deleteU_pushButton")->isVisible());
    }

    // The sign-in dialog forgets the typed password when it closes and when the session ends, and
    // hides its text again.
    void passwordIsForgotten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed") << "closed";
        QTest::newRow("signed out") << "signed out";
    }
    void passwordIsForgotten()
    {
        QFETCH(QString, how);
        LoginWindow login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *password = child<QLineEdit>(&login, "passwordLineEdit");
        type(&login, "passwordLineEdit", QStringLiteral("typed-secret-1"));
        // Makes the password readable first, so that the later checks prove a change back to
        // hidden and not merely the initial state.
        child<QCheckBox>(&login, "showpassword_checkBox")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        if (how == "closed") {
            // The same dialog object is shown again, so an empty field means that closing cleared
            // it, not that a new dialog was built.
            login.close();
            login.show();
        } else {
            // The dialog stays open here; it has to react to the end of the session by itself.
            client->signOut();
        }
        QVERIFY(password->text().isEmpty());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!child<QCheckBox>(&login, "showpassword_checkBox")->isChecked());
    }

    // After a sign-out the points tab shows neither the balance nor the log of the account.
    void pointsClearedAfterSignOut()
    {
        const QString email = QStringLiteral("points@example.org");
        service->addUser(email, QStringLiteral("Points"), QStringLiteral("points-pass-1"), 120);
        // One entry with five to a page, so a single page completes the log and no further page is
        // asked for.
        service->setPointLog(email, {AccountStandIn::LogEntry{QStringLiteral("云翻译"), -50, QStringLiteral("2024-05-01T08:00:00Z")}}, 5);
        UserMainWindow window;
        window.setCurrentTab(1);
        window.show();
        ClientEvents events(client);
        client->login(email, QStringLiteral("points-pass-1"));
        QTRY_VERIFY_WITH_TIMEOUT(client->isLoggedIn(), 60000);
        // The window was already showing the points tab before the sign-in; the refresh makes it
        // load the balance and the log of this account.
        click(&window, "flushed_pushButton");
        auto *points = child(&window, "widget")->findChild<QLabel *>("point_num_label", Qt::FindDirectChildrenOnly);
        auto *log = child<QListWidget>(&window, "listWidget");
        // Balance and log must be filled before the sign-out, otherwise finding them empty
        // afterwards would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(points->text(), QStringLiteral("120"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(log->count(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);

        // The same button signs in or out depending on the session; with somebody signed in it
        // signs out directly and opens no dialog.
        click(&window, "loan_pushButton");
        QVERIFY(!client->isLoggedIn());
        QCOMPARE(points->text(), QStringLiteral("未登录"));
        QCOMPARE(log->count(), 0);
        // The client's own copy of the balance is reset too, so a window opened later cannot pick
        // up the old figure.
        QCOMPARE(client->pointBalance, 0);
    }

    // Someone who never signed in: the account page says that nobody is signed in, asks the service
    // nothing and shows no box.
    void nobodySignedIn()
    {
        if (client->isLoggedIn())
            client->signOut();
        // No token may be kept either: as the first test shows, a kept one makes the window send
        // requests when it is shown.
        QVERIFY(!client->hasToken());
        service->clearRequests();
        handler->asked.clear();
        ClientEvents events(client);
        UserMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentTab(0);
        // Asks through the page and not through the client: the client's getUserInfo() would
        // report a failure with nobody signed in, while the page must see that beforehand and
        // leave the client alone.
        child<UserInfoWindow>(&window, "userInfoWidget")->requestUserInfo();
        window.setCurrentTab(1);
        QCOMPARE(child<QLabel>(&window, "label")->text(), QStringLiteral("未登录"));
        auto *points = child(&window, "widget")->findChild<QLabel *>("point_num_label", Qt::FindDirectChildrenOnly);
        QCOMPARE(points->text(), QStringLiteral("未登录"));
        // An empty list shows that the page did not even call the client in vain.
        QCOMPARE(events.events, QStringList());
        QCOMPARE(handler->asked.size(), 0);
        QCOMPARE(client->requestsInFlight(), 0);
        QVERIFY(service->requests().isEmpty());
    }

    // The device, deletion and reset dialogs wait for the service's answer with their buttons
    // disabled and stay open meanwhile: a second click sends nothing.
    void dialogsWaitForTheAnswer_data()
    {
        // The deletion row removes the account that the rows share; the rows after it get a new
        // one from the check at the start of the test.
        QTest::addColumn<QString>("dialog");
        QTest::newRow("device") << "device";
        QTest::newRow("deletion") << "deletion";
        QTest::newRow("reset code") << "reset code";
        QTest::newRow("reset") << "reset";
    }
    void dialogsWaitForTheAnswer()
    {
        QFETCH(QString, dialog);
        const QString email = QStringLiteral("slow@example.org");
        const QString password = QStringLiteral("slow-pass-1");
        // Creates the account only when it is missing, that is for the first row and after the
        // deletion row. The session is checked separately, since deleting the account ended it.
        if (!service->userExists(email))
            service->addUser(email, QStringLiteral("Slow"), password);
        if (!client->isLoggedIn()) {
            client->login(email, password);
            QTRY_VERIFY_WITH_TIMEOUT(client->isLoggedIn(), 60000);
        }
        handler->on(QStringLiteral("删除将无法恢复"), PromptAnswer::Accepted);
        std::unique_ptr<QDialog> window;
        QString method, path;
        QStringList buttons;
        const char *button = nullptr;
        int deviceId = -1;
        if (dialog == "device") {
            // The id returned here forms the path of the expected request and later finds the
            // matching button among the rows.
            const int id = service->addDevice(email, QStringLiteral("cafe0001_other"), QStringLiteral("Other"),
                                              QStringLiteral("2024-01-01T00:00:00.000Z"));
            // The plain pointer is kept for reloadDevices(), which QDialog does not have; the
            // unique_ptr owns the dialog.
            auto *devices = new CustomDialog;
            window.reset(devices);
            devices->reloadDevices();
            QTRY_VERIFY_WITH_TIMEOUT(!devices->findChildren<QPushButton *>("unbind_pushButton").isEmpty(), 60000);
            deviceId = id;
            method = "DELETE";
            path = QStringLiteral("/api/v1/user/device/%1/").arg(id);
            buttons = {"unbind_pushButton"};
            button = "unbind_pushButton";
        } else if (dialog == "deletion") {
            window = std::make_unique<DeleteAccountDialog>();
            type(window.get(), "password_lineEdit", password);
            method = "POST";
            path = "/api/v2/user/delete/";
            buttons = {"del_cl_pushButton"};
            button = "del_cl_pushButton";
        } else {
            window = std::make_unique<ResetpasswordDialog>();
            type(window.get(), "email_lineEdit", email);
            type(window.get(), "password_lineEdit", password);
            type(window.get(), "password_2_lineEdit", password);
            // Whether the service accepts this code does not matter: the checks look at the
            // buttons, at the dialog staying open and at the number of requests.
            type(window.get(), "emailCode_lineEdit", QStringLiteral("000000"));
            // Asking for a code and resetting the password share one path and differ in the
            // method, so the method decides which of the two is delayed and counted.
            method = dialog == "reset" ? "PATCH" : "POST";
            path = "/api/v1/user/password/reset/";
            // Both buttons are listed, because either request must disable the other button as
            // well as its own.
            buttons = {"send_email_pushButton", "register_pushButton"};
            button = dialog == "reset" ? "register_pushButton" : "send_email_pushButton";
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        AccountStandIn::Answer slow;
        // Long enough for the timer below to run while the answer is outstanding. Only the first
        // request is delayed; later ones are answered normally.
        slow.delayMs = 1500;
        slow.thenNormal = true;
        slow.times = 1;
        service->setAnswer(method, path, slow);
        service->clearRequests();

        // The button to click: for the devices, the other device's.
        QPushButton *clicked = window->findChild<QPushButton *>(QLatin1String(button));
        // The rows of the device dialog use one object name for their buttons, so the right one is
        // found by its deviceId. In the other dialogs deviceId is -1 and the button found above is
        // kept.
        for (QPushButton *b : window->findChildren<QPushButton *>(QLatin1String(button)))
            if (deviceId >= 0 && b->property("deviceId").toInt() == deviceId)
                clicked = b;
        // Runs inside the dialog's wait for the answer.
        bool ranInside = false, allDisabled = true, stayedOpen = false;
        // A timer of zero fires on the next turn of an event loop. The next loop to run is the one
        // in which the click below waits for its answer, so this code runs in the middle of that
        // wait.
        QTimer::singleShot(0, window.get(), [&] {
            ranInside = true;
            for (const QString &name : std::as_const(buttons))
                for (QPushButton *b : window->findChildren<QPushButton *>(name))
                    allDisabled = allDisabled && !b->isEnabled();
            // A second click during the wait; if it got through, two requests would be counted
            // below.
            QTest::mouseClick(clicked, Qt::LeftButton);
            // Tries both ways of dismissing the dialog, as Escape and the window's close button
            // would; neither may close it yet.
            window->reject();
            window->close();
            stayedOpen = window->isVisible();
        });
        QTest::mouseClick(clicked, Qt::LeftButton);
        // No event loop runs between the click and this line, so the flag is false if the click
        // returned without waiting for the answer.
        QVERIFY(ranInside);
        QVERIFY(allDisabled);
        QVERIFY(stayedOpen);
        // Lets outstanding requests finish first, so that a second one sent late would still be
        // counted.
        QTRY_COMPARE_WITH_TIMEOUT(service->answeredCount(), service->requests().size(), 60000);
        int sent = 0;
        // Counts by method and path, because other requests, such as a reload of the device list,
        // may follow the answer.
        for (const AccountStandIn::Recorded &r : service->requests())
            sent += r.method == method && r.path == path ? 1 : 0;
        QCOMPARE(sent, 1);
        // The answer has come: the buttons take clicks again (those of rows still shown).
        for (const QString &name : std::as_const(buttons))
            for (QPushButton *b : window->findChildren<QPushButton *>(name))
                if (b->isVisibleTo(window.get()))
                    QVERIFY2(b->isEnabled(), qPrintable(name));
        service->clearAnswers();
        handler->rules.clear();
    }

    // With the English translation installed, every account window and dialog, the translation
    // dialog and their boxes speak English (texts of the service aside).
    void englishTexts()
    {
        // Declared before the windows are built, since they take their texts while being
        // constructed, and in force until the test returns.
        EnglishTexts::Installed english;
        QVERIFY(english.loaded());
        const QString email = QStringLiteral("english@example.org");
        const QString password = QStringLiteral("english-pass-1");
        service->addUser(email, QStringLiteral("Ann"), password, 40);
        service->addDevice(email, QStringLiteral("0badcafe_linux"), QStringLiteral("Office PC"),
                           QStringLiteral("2024-03-02T09:15:00.000+08:00"));
        if (client->isLoggedIn())
            client->signOut();
        handler->asked.clear();
        // Collects the leftover Chinese texts and is checked once at the end, so that a failing
        // run lists them together instead of stopping at the first.
        QStringList found;
        {
            UserMainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (int tab : {0, 1}) {
                window.setCurrentTab(tab);
                found << EnglishTexts::chineseTexts(&window);
            }
            // Asked for user data with nobody signed in.
            client->getUserInfo();
            // The dialogs are deleted at the end of each round. Nothing in the loop leaves it
            // early, so none is left behind.
            for (QDialog *dialog : std::initializer_list<QDialog *>{new LoginWindow, new RegisterWndow,
                                                                   new ResetpasswordDialog, new DeleteAccountDialog}) {
                dialog->show();
                found << EnglishTexts::chineseTexts(dialog);
                // The local checks of each dialog's first button.
                for (const char *name : {"loginButton", "send_email_pushButton", "del_cl_pushButton"})
                    if (auto *button = dialog->findChild<QPushButton *>(QLatin1String(name)))
                        QTest::mouseClick(button, Qt::LeftButton);
                delete dialog;
            }

            ClientEvents events(client);
            client->login(email, password);
            QTRY_VERIFY_WITH_TIMEOUT(client->isLoggedIn(), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
            for (int tab : {0, 1}) {
                window.setCurrentTab(tab);
                // The data of the tab must have arrived before its texts are read, otherwise
                // labels filled by the answer would be missed.
                QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(), 0, 60000);
                found << EnglishTexts::chineseTexts(&window);
            }
            CustomDialog devices;
            devices.reloadDevices();
            // At least two rows, this machine's and the one added above, so that the texts of both
            // kinds of row are read.
            QTRY_VERIFY_WITH_TIMEOUT(devices.findChildren<QPushButton *>("unbind_pushButton").size() >= 2, 60000);
            devices.show();
            found << EnglishTexts::chineseTexts(&devices);

            My_video_subORC job;
            // English blocks, so that the job's own subtitles are not reported as untranslated
            // texts.
            job.sub_ok_list << My_sub_ok(0, 1500, QStringLiteral("Hello"), {}) << My_sub_ok(2000, 3000, QStringLiteral("Bye"), {});
            TranslationVC translation;
            translation.setTask(&job);
            translation.show();
            found << EnglishTexts::chineseTexts(&translation);
            QTest::mouseClick(translation.findChild<QPushButton *>("to_WebTranslation_pushButton"), Qt::LeftButton);
            // Done while the account window still exists, because it is the window that shows the
            // sign-out box counted below.
            client->signOut();
        }
        for (const PromptRequest &box : std::as_const(handler->asked))
            for (const QString &text : {box.title, box.text, box.informativeText, box.acceptText, box.rejectText})
                if (EnglishTexts::hasChinese(text))
                    found << QStringLiteral("box: ") + text;
        // Nobody signed in, three local refusals, the deletion's question, the confirmation of the
        // translation, the sign-out.
        QCOMPARE(handler->asked.size(), 7);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        Prompts::setHandler(nullptr);
        const QStringList secrets{kPassword, kNewPassword, kStaleToken, QStringLiteral("box-pass-1"),
                                  QStringLiteral("row-pass-1")};
        QStringList tokens;
        // The tokens come from the requests recorded since the list was last cleared; the fixed
        // secrets above are searched for in any case.
        for (const AccountStandIn::Recorded &r : service->requests())
            tokens << r.token;
        for (const QString &line : MessageCapture::lines())
            for (const QString &secret : secrets + tokens)
                if (!secret.isEmpty())
                    QVERIFY2(!line.contains(secret), qPrintable(line));
        // The settings and the token store may hold none of these secrets in readable form; the
        // comparison with an empty list prints the findings when it fails.
        QCOMPARE(secretsInFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), secrets),
                 QStringList());
        delete service;
    }
};

// A main of its own instead of QTEST_MAIN, because the time zone has to be set before the
// application exists and before the first conversion to local time.
int main(int argc, char *argv[])
{
    // Local times of the point log are checked eight hours east of UTC.
    qputenv("TZ", "Asia/Shanghai");
    QApplication app(argc, argv);
    TestAccountWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_account_windows.moc"
