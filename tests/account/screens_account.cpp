// Pictures of the account windows with the stand-in service populated: the account window signed
// out and signed in on both tabs, the sign-in, sign-up, password reset, deletion and device
// dialogs, the translation dialog on a job, the update box and the boxes that offer a new sign-in.
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

#include "account/custom_dialog.h"
#include "account/delete_account_dialog.h"
#include "account/login_window.h"
#include "account/register_wndow.h"
#include "account/resetpassword_dialog.h"
#include "account/translation_vc.h"
#include "account/update_check.h"
#include "account/user_main_window.h"
#include "account/user_module.h"
#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "support/account_standin.h"
#include "support/account_test_support.h"
#include "support/screens.h"

namespace {
const QString kEmail = QStringLiteral("lin.wei@example.org");
const QString kPassword = QStringLiteral("screens-pass-1");

// The name must be the object name of a QLineEdit somewhere below dialog, because the result of
// findChild is used directly.
void fill(QObject *dialog, const char *name, const QString &text)
{
    dialog->findChild<QLineEdit *>(QLatin1String(name))->setText(text);
}
} // namespace

// The slots run in the order they are declared and share one service, one client and one box
// handler. The order matters: accountWindow leaves the client signed in, and dialogs needs that
// session to fetch the device list.
class AccountScreens : public QObject
{
    Q_OBJECT

private:
    AccountStandIn *service = nullptr;
    UserModule *client = nullptr;
    // A test puts the picture names of the boxes it expects into names before it triggers them;
    // the list running empty tells that the boxes came.
    Screens::CapturingHandler *boxes = nullptr;

private slots:
    void initTestCase()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The version must stay below the 3.0 that updateBox puts on the update page, otherwise
        // there would be no newer version to show a box for.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.9"));
        service = new AccountStandIn;
        service->useAsServices();
        // The last argument is the starting balance of the account, which the points tab shows.
        service->addUser(kEmail, QStringLiteral("林伟"), kPassword, 1280);
        QList<AccountStandIn::LogEntry> log;
        log << AccountStandIn::LogEntry{QStringLiteral("云翻译 (字幕 312 行)"), -50, QStringLiteral("2024-05-01T08:00:00Z")}
            << AccountStandIn::LogEntry{QStringLiteral("注册赠送积分"), 1000, QStringLiteral("2024-04-28T02:12:45Z")}
            << AccountStandIn::LogEntry{QStringLiteral("邀请好友奖励"), 300, QStringLiteral("2024-04-20T11:03:09Z")}
            << AccountStandIn::LogEntry{QStringLiteral("云翻译 (字幕 96 行)"), -20, QStringLiteral("2024-04-18T15:40:00Z")};
        // With ten entries to a page the four entries fit on one page, so accountWindow can wait
        // for exactly four rows.
        service->setPointLog(kEmail, log, 10);
        // A second device next to the one that signing in registers for this machine; together
        // they make the two rows that dialogs waits for.
        service->addDevice(kEmail, QStringLiteral("a1b2c3d4_macos"), QStringLiteral("林伟的 MacBook Pro"),
                           QStringLiteral("2024-03-02T09:15:00.000+08:00"));
        client = UserModule::instance();
        boxes = new Screens::CapturingHandler(QStringLiteral("account"));
        Prompts::setHandler(boxes);
    }

    void accountWindow()
    {
        UserMainWindow window;
        window.resize(632, 431);
        window.setCurrentTab(1);
        QVERIFY(Screens::save(&window, QStringLiteral("account_signed_out_points")));
        window.setCurrentTab(0);
        QVERIFY(Screens::save(&window, QStringLiteral("account_signed_out_info")));
        // User data asked for with nobody signed in.
        boxes->names = QStringList{QStringLiteral("box_nobody_signed_in")};
        // With nobody signed in this call ends in a box, which the handler saves under the name
        // queued above. The wait keeps that box from appearing during the sign-in below.
        client->getUserInfo();
        QTRY_VERIFY_WITH_TIMEOUT(boxes->names.isEmpty(), 60000);

        client->login(kEmail, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(client->isLoggedIn(), 60000);
        client->getUserInfo();
        // The label stays empty until the user data has arrived; a picture taken earlier would
        // show a blank page.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QLabel *>("name_label")->text().isEmpty(), 60000);
        QVERIFY(Screens::save(&window, QStringLiteral("account_signed_in_info")));
        window.setCurrentTab(1);
        auto *list = window.findChild<QListWidget *>("listWidget");
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 4, 60000);
        QVERIFY(Screens::save(&window, QStringLiteral("account_signed_in_points")));
        QVERIFY(boxes->allSaved);
    }

    // Each dialog lives in its own block, so it is destroyed before the next one is built and only
    // one exists at a time.
    void dialogs()
    {
        {
            LoginWindow login;
            fill(&login, "emailLineEdit", kEmail);
            fill(&login, "passwordLineEdit", kPassword);
            QVERIFY(Screens::save(&login, QStringLiteral("login")));
        }
        {
            RegisterWndow registration;
            fill(&registration, "name_lineEdit", QStringLiteral("林伟"));
            fill(&registration, "email_lineEdit", kEmail);
            fill(&registration, "password_lineEdit", kPassword);
            fill(&registration, "password_2_lineEdit", kPassword);
            QVERIFY(Screens::save(&registration, QStringLiteral("register")));
        }
        {
            ResetpasswordDialog reset;
            fill(&reset, "email_lineEdit", kEmail);
            QVERIFY(Screens::save(&reset, QStringLiteral("reset_password")));
        }
        {
            DeleteAccountDialog deletion;
            QVERIFY(Screens::save(&deletion, QStringLiteral("delete_account")));
        }
        {
            // The session comes from accountWindow; without it the device list could not be
            // loaded, and this check fails at once instead of after the long wait below.
            QVERIFY(client->isLoggedIn());
            CustomDialog devices;
            devices.reloadDevices();
            QTRY_COMPARE_WITH_TIMEOUT(devices.findChildren<QPushButton *>("unbind_pushButton").size(), 2, 60000);
            devices.resize(460, 120);
            QVERIFY(Screens::save(&devices, QStringLiteral("devices")));
        }
    }

    void translationDialog()
    {
        // The job is declared before the dialog and therefore destroyed after it, so the pointer
        // given to setTask stays valid for the dialog's whole life.
        My_video_subORC job;
        job.sub_ok_list << My_sub_ok(0, 1500, QStringLiteral("你好，世界"), {})
                        << My_sub_ok(2000, 3250, QStringLiteral("今天天气很好"), {})
                        << My_sub_ok(4000, 5000, QStringLiteral("再见"), {});
        TranslationVC dialog;
        dialog.setTask(&job);
        // Index 2 picks the third target language, so the picture shows a choice other than the
        // first entry.
        dialog.findChild<QComboBox *>("target_comboBox")->setCurrentIndex(2);
        QVERIFY(Screens::save(&dialog, QStringLiteral("translation_dialog")));
    }

    void boxesOfTheAccount()
    {
        // Both requests are built by hand and drawn by saveBox, so neither the service nor the
        // session is touched. The detail text repeats the main text and adds the network error on
        // a new line.
        PromptRequest refused;
        refused.kind = PromptRequest::Warning;
        refused.text = QCoreApplication::translate("UserMainWindow", "服务器拒绝请求!请重新登录");
        refused.informativeText = refused.text + QStringLiteral("\nError transferring https://api.example/ - server replied: Forbidden");
        refused.acceptText = QCoreApplication::translate("UserMainWindow", "去登录");
        refused.rejectText = QCoreApplication::translate("UserMainWindow", "取消");
        QVERIFY(Screens::saveBox(refused, QStringLiteral("box_sign_in_again")));
        PromptRequest devices;
        devices.kind = PromptRequest::Plain;
        // Two messages in one box, one to a line: the device was unbound and, as it was this
        // machine, the session ended too.
        devices.text = QCoreApplication::translate("CustomDialog", "解除成功") + QStringLiteral("\n")
                       + QCoreApplication::translate("CustomDialog", "注销成功");
        QVERIFY(Screens::saveBox(devices, QStringLiteral("box_unbound_this_device")));
    }

    // A sign-in that does not reach the service says why in the sign-in dialog (wherever it was
    // opened from: the translation dialog's "去登录" opens the same one).
    void signInFailureBox()
    {
        // Finds a port where nobody listens: the system assigns a free one to the probe, which is
        // then closed. The number has to be read before close(), since serverPort() gives 0 once
        // the server no longer listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        LoginWindow login;
        fill(&login, "emailLineEdit", kEmail);
        fill(&login, "passwordLineEdit", kPassword);
        login.show();
        // The name is queued before the click, because the box can come while the click is still
        // being handled.
        boxes->names = QStringList{QStringLiteral("box_sign_in_unreachable")};
        QTest::mouseClick(login.findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(boxes->names.isEmpty(), 60000);
        service->useAsServices();
        QVERIFY(boxes->allSaved);
    }

    void updateBox()
    {
        // In the raw string the \n stays a backslash and an n, which the JSON parser turns into a
        // line break; a real line break inside a JSON string would be invalid.
        service->setUpdatePage(200, QByteArray(R"([{"acf": {"win_version": 3.0, "win_new_content": "1. 新增 whisper 大模型支持\n2. 修复导出 SRT 时的时间偏移"}}])"));
        boxes->names = QStringList{QStringLiteral("update_box")};
        // The check finishes through the event loop, which the wait below keeps running. Once it
        // has finished, an empty name list proves that the box was shown on the way.
        QFuture<void> check = showUpdateDialog();
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 60000);
        QVERIFY(boxes->names.isEmpty());
        QVERIFY(boxes->allSaved);
    }

    void cleanupTestCase()
    {
        // The handler is unregistered before it is deleted, so Prompts never holds a pointer to a
        // dead object.
        Prompts::setHandler(nullptr);
        delete boxes;
        delete service;
    }
};

QTEST_MAIN(AccountScreens)
#include "screens_account.moc"
