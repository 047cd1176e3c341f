// The translation dialog on a job of three Chinese blocks, against the stand-in service: the
// language boxes, the display switch, the confirmation, the request it sends, where the answer
// lands, and each refusal.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QSignalSpy>
#include <QtTest>

#include "account/login_window.h"
#include "account/translation_vc.h"
#include "account/user_module.h"
#include "editor/q_progress_indicator.h"
#include "model/al_language.h"
#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "support/account_standin.h"
#include "support/account_test_support.h"

using namespace AccountTestSupport;

namespace {
const QString kEmail = QStringLiteral("translator@example.org");
const QString kPassword = QStringLiteral("translate-me-1");
// Used both to plant answers and to filter the recorded requests, so it has to equal the path the
// client posts to.
const QString kPath = QStringLiteral("/api/v1/shop/utils/translation/");

// A fresh job with no translations and no languages set. The first text is padded with blanks on
// purpose: translationLands expects it trimmed in the request and in the SRT text. The dialog gets
// a raw pointer, so each test declares the job before the dialog and the job is destroyed after
// it.
std::unique_ptr<My_video_subORC> threeBlocks()
{
    auto job = std::make_unique<My_video_subORC>();
    job->sub_ok_list << My_sub_ok(0, 1500, QStringLiteral("  你好，世界 "), {})
                     << My_sub_ok(2000, 3250, QStringLiteral("今天天气很好"), {})
                     << My_sub_ok(4000, 5000, QStringLiteral("再见"), {});
    return job;
}

// An entry without data gives a default-constructed Al_Language here, not an error. That is why
// the divider entries are checked with isValid() instead.
QString codeAt(QComboBox *box, int index)
{
    return box->itemData(index).value<Al_Language>().code;
}
} // namespace

class TestTranslationVC : public QObject
{
    Q_OBJECT

private:
    AccountStandIn *service = nullptr;
    UserModule *client = nullptr;
    AnsweringHandler *handler = nullptr;

    // Returns at once when an earlier test left the client signed in. Otherwise the login is
    // asynchronous, and the wait runs the event loop until the client reports it.
    void signIn()
    {
        if (client->isLoggedIn())
            return;
        ClientEvents events(client);
        client->login(kEmail, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(client->isLoggedIn(), 60000);
    }

    // Searches the whole tree below the dialog by object name and type. It gives null when either
    // does not match, and the callers dereference the result at once, so renaming a widget in the
    // dialog means changing its name here too.
    template <typename T = QWidget>
    static T *child(QObject *dialog, const char *name)
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        // Cleared before the client is created, so that nothing in this process finds a session
        // bus through this variable.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        service = new AccountStandIn;
        service->useAsServices();
        service->addUser(kEmail, QStringLiteral("译者"), kPassword, 100);
        client = UserModule::instance();
        handler = new AnsweringHandler;
        // From here on prompts go to the handler, which records them and answers by the rules a
        // test sets with on(). No person has to click a box.
        Prompts::setHandler(handler);
        // languageBoxes derives its expected order from this list. A failure in initTestCase keeps
        // the test functions from running at all.
        QVERIFY(!Al_LanguageInfo::instance()->sortedLanguages().isEmpty());
    }

    void init()
    {
        // The tests compare exact counts and look at the first or last prompt, so leftovers of an
        // earlier test or data row would break them.
        handler->asked.clear();
        handler->rules.clear();
        service->clearAnswers();
        service->clearRequests();
    }

    // The dialog writes each choice straight into the job, so the test changes a box and then
    // reads the job, the preview label and the count of leavingPage. The target box has no "auto"
    // entry, which puts each of its languages one index lower than in the source box: "zh" is 1 in
    // the source box and 0 in the target box.
    void languageBoxes()
    {
        auto job = threeBlocks();
        TranslationVC dialog;
        QSignalSpy leaving(&dialog, &TranslationVC::leavingPage);
        dialog.setTask(job.get());
        auto *source = child<QComboBox>(&dialog, "raw_tr_comboBox");
        auto *target = child<QComboBox>(&dialog, "target_comboBox");

        QCOMPARE(source->itemText(0), QStringLiteral("自动监测"));
        QCOMPARE((QStringList{codeAt(source, 1), codeAt(source, 2), codeAt(source, 3), codeAt(source, 4)}),
                 (QStringList{"zh", "en", "ja", "ko"}));
        QCOMPARE((QStringList{codeAt(target, 0), codeAt(target, 1), codeAt(target, 2), codeAt(target, 3)}),
                 (QStringList{"zh", "en", "ja", "ko"}));
        // The entry after the four common languages carries no language. It divides them from the
        // rest: index 5 behind "auto" and four languages, index 4 behind four languages alone.
        QVERIFY(!source->itemData(5).isValid());
        QVERIFY(!target->itemData(4).isValid());
        // The rest in id order.
        QStringList rest;
        // The expected order is taken from the language list with the four common codes left out,
        // so adding a language there needs no change here.
        for (const Al_Language &language : Al_LanguageInfo::instance()->sortedLanguages())
            if (!QStringList{"zh", "en", "ja", "ko"}.contains(language.code))
                rest << language.code;
        QStringList sourceRest, targetRest;
        // Starts behind the divider at 5. The target loop starts behind its own divider at 4, and
        // both must then yield the same codes.
        for (int i = 6; i < source->count(); ++i)
            sourceRest << codeAt(source, i);
        for (int i = 5; i < target->count(); ++i)
            targetRest << codeAt(target, i);
        QCOMPARE(sourceRest, rest);
        QCOMPARE(targetRest, rest);

        // A new job: source "auto", and the empty target list becomes "en".
        QCOMPARE(source->currentIndex(), 0);
        QCOMPARE(job->translation_languages, QStringList{"en"});
        QCOMPARE(codeAt(target, target->currentIndex()), QStringLiteral("en"));
        auto *preview = child<QLabel>(&dialog, "translation_info_label");
        // Compares the first line of the preview alone. What follows the line break is left open.
        QVERIFY2(preview->text().startsWith(QStringLiteral("自动监测 -> 英语\n")), qPrintable(preview->text()));
        QCOMPARE(leaving.count(), 0);

        // Choosing Japanese moves it to the front and turns the display on, without leaving the page.
        target->setCurrentIndex(2);
        // Index 2 is "ja" after "zh" and "en". The former target is kept behind it, and the first
        // entry of the list is the one the box shows.
        QCOMPARE(job->translation_languages, (QStringList{"ja", "en"}));
        QVERIFY(job->isShowTranslation);
        QVERIFY(preview->text().startsWith(QStringLiteral("自动监测 -> 日语\n")));
        // Choosing a target sets the flag in the job but leaves the check box as it was, so the
        // two differ at this point.
        QVERIFY(!child<QCheckBox>(&dialog, "isMultilingualTr_checkBox")->isChecked());
        QCOMPARE(leaving.count(), 0);

        // Index 1 is "zh", because 0 is the automatic entry. The target half of the preview must
        // stay Japanese.
        source->setCurrentIndex(1);
        QCOMPARE(job->source_language, QStringLiteral("zh"));
        QVERIFY(preview->text().startsWith(QStringLiteral("简体中文 -> 日语\n")));

        // The display switch writes the job at once and leaves the page for the editor's rebuild.
        child<QCheckBox>(&dialog, "isMultilingualTr_checkBox")->click();
        QCOMPARE(leaving.count(), 1);
        // The box was still unchecked while the flag was already on, so the first click checks it
        // and the flag stays true. The second click unchecks it and turns the flag off. Both
        // clicks emit leavingPage, whether or not the flag changed.
        QVERIFY(job->isShowTranslation);
        child<QCheckBox>(&dialog, "isMultilingualTr_checkBox")->click();
        QCOMPARE(leaving.count(), 2);
        QVERIFY(!job->isShowTranslation);
    }

    // The opposite direction to languageBoxes: setTask() has to bring the widgets in line with the
    // job. One language comes from the common four ("ko") and one from the list behind the divider
    // ("fr").
    void boxesFollowAJobThatWasSetBefore()
    {
        auto job = threeBlocks();
        job->source_language = QStringLiteral("ko");
        job->translation_languages = QStringList{"fr", "en"};
        job->isShowTranslation = true;
        TranslationVC dialog;
        QSignalSpy leaving(&dialog, &TranslationVC::leavingPage);
        dialog.setTask(job.get());
        QVERIFY(child<QCheckBox>(&dialog, "isMultilingualTr_checkBox")->isChecked());
        // setTask() checks the box itself here. That must not pass for a click by the user, which
        // would leave the page as soon as a job is opened.
        QCOMPARE(leaving.count(), 0);
        auto *source = child<QComboBox>(&dialog, "raw_tr_comboBox");
        auto *target = child<QComboBox>(&dialog, "target_comboBox");
        QCOMPARE(codeAt(source, source->currentIndex()), QStringLiteral("ko"));
        QCOMPARE(codeAt(target, target->currentIndex()), QStringLiteral("fr"));
    }

    // The client is signed in first, so the refused confirmation is the one thing that can hold
    // the request back.
    void cancelSendsNothing()
    {
        signIn();
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        // The rule has to be set before the click, because the prompt is raised and answered while
        // the click is still being handled.
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Rejected);
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QCOMPARE(handler->asked.size(), 1);
        QCOMPARE(handler->asked.first().acceptText, QStringLiteral("去翻译"));
        QCOMPARE(handler->asked.first().rejectText, QStringLiteral("取消"));
        // The text goes on after this opening, and the rest is not compared.
        QVERIFY(handler->asked.first().text.startsWith(QStringLiteral("本功能将消耗积分\n\n ")));
        QCOMPARE(client->requestsInFlight(), 0);
        QVERIFY(!dialog.isWaiting());
        QVERIFY(!dialog.findChild<QProgressIndicator *>()->isVisible());
    }

    // The same translated job is written out in two line orders, selected by the number given to
    // setSRTLayout(). Times are the blocks' milliseconds, so 3250 becomes 00:00:03,250, and each
    // block ends with an empty line.
    void translationLands_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("srt");
        QTest::newRow("source above translation")
            << 2
            << QStringLiteral("1\n00:00:00,000 --> 00:00:01,500\n你好，世界\n[en] 你好，世界\n\n"
                              "2\n00:00:02,000 --> 00:00:03,250\n今天天气很好\n[en] 今天天气很好\n\n"
                              "3\n00:00:04,000 --> 00:00:05,000\n再见\n[en] 再见\n\n");
        QTest::newRow("translation above source")
            << 3
            << QStringLiteral("1\n00:00:00,000 --> 00:00:01,500\n[en] 你好，世界\n你好，世界\n\n"
                              "2\n00:00:02,000 --> 00:00:03,250\n[en] 今天天气很好\n今天天气很好\n\n"
                              "3\n00:00:04,000 --> 00:00:05,000\n[en] 再见\n再见\n\n");
    }

    // The complete successful path: confirm, wait, land in the job, close. It checks what the
    // service received as well as what the job holds afterwards, because a wrong key in either
    // direction would put a text on the wrong block.
    void translationLands()
    {
        QFETCH(int, layout);
        QFETCH(QString, srt);
        signIn();
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        dialog.show();
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        // The click returns while the request is still open. The answer can be handled once the
        // event loop runs in the wait below, so the waiting state is visible here.
        QVERIFY(dialog.isWaiting());
        QVERIFY(dialog.findChild<QProgressIndicator *>()->isVisible());
        // On success the dialog hides itself. After a refusal it stays visible, so those tests
        // wait for isWaiting() to end instead.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
        // The part before the bar is empty here, where noJobSendsNothing has "错误!" in that place.
        QCOMPARE(handler->shown().last(), QStringLiteral("|翻译成功请求完成"));

        const QList<AccountStandIn::Recorded> sent = service->requestsTo(kPath);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().hasToken);
        const QJsonObject body = sent.first().json();
        QCOMPARE(body.value("format_type").toString(), QStringLiteral("mysrt"));
        // The job was never given a source language, so the request carries "auto" and the default
        // target "en".
        QCOMPARE(body.value("source_language").toString(), QStringLiteral("auto"));
        QCOMPARE(body.value("target_language").toString(), QStringLiteral("en"));
        // Keys are block indexes from 0, while the SRT text counts from 1. The first text has lost
        // its outer blanks: "  你好，世界 " is sent as "你好，世界".
        QCOMPARE(body.value("source_text").toObject(),
                 (QJsonObject{{"0", "你好，世界"}, {"1", "今天天气很好"}, {"2", "再见"}}));

        // Set after the translation has landed, so the layout affects the written text and not the
        // request.
        job->setSRTLayout(layout);
        QCOMPARE(job->getSRTText(), srt);
    }

    // The service answers with code 3 and a message of its own. The user must see that message,
    // and the dialog must stop waiting but stay open with the job untouched.
    void notEnoughPointsKeepsTheDialog()
    {
        signIn();
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        dialog.show();
        AccountStandIn::Answer broke;
        broke.code = 3;
        broke.msg = QStringLiteral("余额不足");
        service->setAnswer("POST", kPath, broke);
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isWaiting(), 60000);
        const PromptRequest box = handler->asked.last();
        QCOMPARE(box.title, QStringLiteral("积分不足!"));
        // The fixed notice and the service's message are joined: "积分不足!" followed by "余额不足".
        QCOMPARE(box.text, QStringLiteral("积分不足!余额不足"));
        QCOMPARE(box.acceptText, QStringLiteral("取消"));
        // With no reject text the box has a single button, and the accept role carries the label
        // "取消".
        QVERIFY(box.rejectText.isEmpty());
        QVERIFY(dialog.isVisible());
        for (const My_sub_ok &block : job->sub_ok_list)
            QVERIFY(block.translations.isEmpty());
    }

    // The first row parses and even reports success but brings no texts, so code 0 alone must not
    // count as a translation. The second row cannot be parsed at all.
    void failuresChangeNoBlock_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("code 0 without data") << QByteArray("{\"code\": 0, \"msg\": \"ok\"}");
        QTest::newRow("not JSON") << QByteArray("<html>gateway</html>");
    }

    void failuresChangeNoBlock()
    {
        QFETCH(QByteArray, raw);
        signIn();
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        dialog.show();
        AccountStandIn::Answer odd;
        // The raw bytes are sent as the answer's body, which allows replies that are not well
        // formed.
        odd.raw = raw;
        service->setAnswer("POST", kPath, odd);
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isWaiting(), 60000);
        QVERIFY(handler->asked.last().text.startsWith(QStringLiteral("翻译失败")));
        // The box has to say more than the bare failure notice, so some reason must follow it,
        // whatever its wording.
        QVERIFY(handler->asked.last().text.size() > QStringLiteral("翻译失败").size());
        QVERIFY(dialog.isVisible());
        for (const My_sub_ok &block : job->sub_ok_list)
            QVERIFY(block.translations.isEmpty());
    }

    // The answer is merged by block index. It brings "0" and "1" but no "2", so the third block
    // must keep the text entered before the request instead of being emptied.
    void blockLeftOutKeepsItsTranslation()
    {
        signIn();
        auto job = threeBlocks();
        // Stored under the same language that is requested, since a text under another language
        // would survive an overwrite and prove nothing.
        job->sub_ok_list[2].translations.insert(QStringLiteral("en"), QStringLiteral("goodbye (by hand)"));
        TranslationVC dialog;
        dialog.setTask(job.get());
        AccountStandIn::Answer partial;
        partial.raw = QByteArray(R"({"code": 0, "data": {"target_language": "", "translated_text": {"0": "Hello, world", "1": "Fine weather today"}}})");
        service->setAnswer("POST", kPath, partial);
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isWaiting(), 60000);
        // An empty "target_language" means the language asked for.
        QCOMPARE(job->sub_ok_list[0].translations.value("en"), QStringLiteral("Hello, world"));
        QCOMPARE(job->sub_ok_list[1].translations.value("en"), QStringLiteral("Fine weather today"));
        QCOMPARE(job->sub_ok_list[2].translations.value("en"), QStringLiteral("goodbye (by hand)"));
        // Reading "en" would not reveal a second entry beside it, so this looks for one under an
        // empty language code.
        QVERIFY(!job->sub_ok_list[0].translations.contains(QString()));
    }

    // Follows the order of the prompts: first the confirmation, then the offer to sign in, then
    // the login window. Closing that window without signing in must end the attempt with nothing
    // sent.
    void withoutTokenOffersTheSignIn()
    {
        if (client->isLoggedIn())
            client->signOut();
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        handler->on(QStringLiteral("登录才能继续"), PromptAnswer::Accepted);
        bool loginOpened = false;
        // Has to be armed before the click. The login window is modal and opens inside the click's
        // handling, so the click returns after this callback has closed it.
        whenModal<LoginWindow>([&](LoginWindow *login) {
            loginOpened = true;
            login->close();
        });
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QVERIFY(loginOpened);
        const PromptRequest box = handler->asked.last();
        QCOMPARE(box.title, QStringLiteral("登录才能继续"));
        QCOMPARE(box.acceptText, QStringLiteral("去登录"));
        QCOMPARE(box.rejectText, QStringLiteral("取消"));
        // The whole list is checked, not just the translation path, so a login request would fail
        // the test too.
        QVERIFY(service->requests().isEmpty());
        QVERIFY(!dialog.isWaiting());
    }

    // Signing in from the translation ("登录才能继续" -> "去登录" -> "登录") tells why it failed, in
    // the sign-in dialog, as the account page tells a failed request: the service refused the
    // credentials, refused the request, failed, or could not be reached. The dialog stays for another
    // try; nobody is signed in.
    void signInFromTheTranslationSaysWhy_data()
    {
        QTest::addColumn<int>("status"); // of the service's answer; 0: as the service answers; -1: out of reach
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong password") << 0 << QByteArray() << "not-the-password" << "邮箱或密码错误";
        QTest::newRow("refused") << 403 << QByteArray() << kPassword << "网络请求错误\n\nstatusCode:403\n";
        // Same status as the row above, but the body carries a message, and that message replaces
        // the general text with the status code.
        QTest::newRow("refused with the service's reason")
            << 403 << QByteArray("{\"code\": 9, \"msg\": \"设备数量已达上限\"}") << kPassword << "设备数量已达上限";
        QTest::newRow("service error") << 500 << QByteArray() << kPassword << "网络请求错误\n\nstatusCode:500\n";
        // No HTTP answer arrives, so the text shows status code 0. The -1 merely selects this case
        // in the test and never reaches the dialog.
        QTest::newRow("out of reach") << -1 << QByteArray() << kPassword << "网络请求错误\n\nstatusCode:0\n";
    }
    // Prepares the failure by status, then signs in through the real login window while the click
    // on the translation button is still being handled. What happens inside the window is noted in
    // flags and checked after it has closed.
    void signInFromTheTranslationSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, password);
        QFETCH(QString, says);
        if (client->isLoggedIn())
            client->signOut();
        if (status > 0) {
            AccountStandIn::Answer answer;
            answer.status = status;
            if (body.isEmpty())
                answer.code = status;
            else
                answer.raw = body;
            service->setAnswer("POST", "/api/v2/user/login/", answer);
        } else if (status < 0) {
            // Listening for a moment lets the system pick a free port. Once the probe is closed
            // nobody listens there, so the connection is refused quickly instead of running into a
            // timeout.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 closedPort = probe.serverPort();
            probe.close();
            settings().setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        }
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        dialog.show();
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        handler->on(QStringLiteral("登录才能继续"), PromptAnswer::Accepted);
        bool signInTried = false;
        bool stayedOpen = false;
        // Runs while the login window is open. The wait inside keeps the event loop going, so the
        // login request can fail and its message appear before the window is closed.
        whenModal<LoginWindow>([&](LoginWindow *login) {
            child<QLineEdit>(login, "emailLineEdit")->setText(kEmail);
            child<QLineEdit>(login, "passwordLineEdit")->setText(password);
            QTest::mouseClick(child<QPushButton>(login, "loginButton"), Qt::LeftButton);
            signInTried = true;
            QTRY_VERIFY_WITH_TIMEOUT(handler->count(QStringLiteral("登录失败")) > 0, 60000);
            // Must be read before close(), since afterwards the window is hidden in either case.
            stayedOpen = login->isVisible();
            login->close();
        });
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        // Restores the address before the checks below. A failed check leaves the function at
        // once, and later tests would then still use the closed port.
        service->useAsServices();
        QVERIFY(signInTried);
        QVERIFY(stayedOpen);
        // One failure gives one message, so no second part of the program may report it as well.
        QCOMPARE(handler->count(QStringLiteral("登录失败")), 1);
        const PromptRequest box = handler->asked.last();
        QCOMPARE(box.title, QStringLiteral("登录失败"));
        QCOMPARE(box.kind, PromptRequest::Warning);
        // Compared by its beginning, because further detail may follow the expected text.
        QVERIFY2(box.text.startsWith(says), qPrintable(box.text));
        QVERIFY(!client->isLoggedIn());
        QVERIFY(dialog.isVisible());
        for (const My_sub_ok &block : job->sub_ok_list)
            QVERIFY(block.translations.isEmpty());
    }

    // "取消" in "登录才能继续" opens no sign-in and sends nothing.
    void signInDeclined()
    {
        if (client->isLoggedIn())
            client->signOut();
        auto job = threeBlocks();
        TranslationVC dialog;
        dialog.setTask(job.get());
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        handler->on(QStringLiteral("登录才能继续"), PromptAnswer::Rejected);
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QCOMPARE(handler->asked.last().title, QStringLiteral("登录才能继续"));
        // A login window that exists but is hidden is accepted. What must not happen is a visible
        // one.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<LoginWindow *>(top) || !top->isVisible());
        QVERIFY(service->requests().isEmpty());
    }

    // Closing the dialog has to cancel the request in the client, not merely hide the window. The
    // dialog lives on the heap so that it can be deleted while the service still holds its answer
    // back.
    void closingWhileWaitingDropsTheRequest()
    {
        signIn();
        auto job = threeBlocks();
        auto *dialog = new TranslationVC;
        dialog->setTask(job.get());
        dialog->show();
        AccountStandIn::Answer slow;
        // Two seconds leave time to close and delete the dialog before the service gives its
        // normal answer.
        slow.delayMs = 2000;
        slow.thenNormal = true;
        service->setAnswer("POST", kPath, slow);
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        QTest::mouseClick(child<QPushButton>(dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        // Waits until the service has received the request, so that the close below interrupts a
        // request under way and not one still to be sent.
        QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kPath).size(), 1, 60000);
        QVERIFY(client->isTranslating());
        dialog->close();
        // Checked without running the event loop first: the cancelling is finished by the time
        // close() returns.
        QVERIFY(!client->isTranslating());
        QCOMPARE(client->requestsInFlight(), 0);
        delete dialog;
        // The service answers later; nothing of it reaches the job.
        QTRY_COMPARE_WITH_TIMEOUT(service->answeredCount(), service->requests().size(), 60000);
        // A second request makes a full trip through the same client. A late translation result
        // would have had its chance to arrive by the time this one completes, so its absence means
        // something.
        ClientEvents roundTrip(client);
        client->getUserInfo();
        QTRY_VERIFY_WITH_TIMEOUT(roundTrip.has("getUserInfoSuccess"), 60000);
        QVERIFY(!roundTrip.has("translationCompleted"));
        // The confirmation is the one prompt. Cancelling by closing raises no failure message.
        QCOMPARE(handler->asked.size(), 1);
        for (const My_sub_ok &block : job->sub_ok_list)
            QVERIFY(block.translations.isEmpty());
    }

    // setTask() is never called. The error is the only box shown, so the missing job is noticed
    // before the confirmation is asked.
    void noJobSendsNothing()
    {
        TranslationVC dialog;
        QTest::mouseClick(child<QPushButton>(&dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QCOMPARE(handler->shown(), QStringList{"错误!|错误!没有处理对象"});
        QCOMPARE(client->requestsInFlight(), 0);
    }

    void cleanupTestCase()
    {
        // Detaches the handler first, so that no prompt is passed to it while the rest is taken
        // down.
        Prompts::setHandler(nullptr);
        delete service;
    }
};

// The test class is declared in this source file, so its moc output has to be included below for
// the slots to be found.
QTEST_MAIN(TestTranslationVC)
#include "tst_translation_vc.moc"
