/*
 * Turns button clicks into client calls or modal dialogs, and redraws the button row from
 * UserModule::isLoggedIn. The client is taken and connected on the first show; until then
 * userModule is null, which the login handlers check. Client errors arrive as signals and become
 * boxes, two of which can lead back into the sign-in dialog, after which the user-info tab asks
 * for its data again.
 */
#include "account/user_main_window.h"
#include "ui_user_main_window.h"

#include "account/account_prompts.h"
#include "account/custom_dialog.h"
#include "account/delete_account_dialog.h"
#include "account/user_module.h"
#include "editor/q_progress_indicator.h"
#include "model/prompts.h"

#include <QDebug>

UserMainWindow::UserMainWindow(QWidget *parent)
    : QWidget(parent), ui(new Ui::UserMainWindow), loginWindow(nullptr), registerWindow(nullptr)
{
    ui->setupUi(this);
    ui->deleteU_pushButton->hide();

    progressIndicator = new QProgressIndicator(this);
    progressIndicator->setColor(Qt::gray);
    // The animation is started once and left running; the client's busy signals later just show
    // and hide the widget.
    progressIndicator->startAnimation();
    progressIndicator->hide();
    ui->qProg_horizontalLayout->addWidget(progressIndicator);

    connect(ui->loan_pushButton, &QPushButton::clicked, this, &UserMainWindow::onLoginButtonClicked);
    connect(ui->re_pushButton, &QPushButton::clicked, this, [this] {
        registerWindow.setWindowModality(Qt::ApplicationModal);
        registerWindow.exec();
    });
    connect(ui->device_pushButton, &QPushButton::clicked, this, [] {
        CustomDialog devices(nullptr);
        devices.reloadDevices();
        devices.exec();
    });
    connect(ui->deleteU_pushButton, &QPushButton::clicked, this, [] {
        DeleteAccountDialog deletion(nullptr);
        deletion.exec();
    });
}

UserMainWindow::~UserMainWindow()
{
    delete ui;
}

void UserMainWindow::setCurrentTab(int index)
{
    ui->tabWidget->setCurrentIndex(index);
}

void UserMainWindow::showEvent(QShowEvent *event)
{
    if (isFirstShow) {
        qDebug() << "第一次";
        // Cleared before the setup, so a later show does not repeat the connections; a doubled
        // connection would open the same error box twice.
        isFirstShow = false;
        initUserModule();
    }
    QWidget::showEvent(event);
    updateLoginButton();
}

void UserMainWindow::initUserModule()
{
    userModule = UserModule::instance();
    connect(userModule, &UserModule::end_qProgressSig, this, [this] { progressIndicator->hide(); });
    connect(userModule, &UserModule::start_qProgressSig, this, [this] { progressIndicator->show(); });
    connect(userModule, &UserModule::UpdataDataSig, this, &UserMainWindow::updateLoginButton);
    connect(userModule, &UserModule::signOutSuccess, this, [] { AccountPrompts::showNotice(tr("退出登录成功")); });
    connect(userModule, &UserModule::net_errorFailure, this, [](const QString &message) {
        Prompts::inform(tr("网络请求错误"), tr("网络请求错误") + QStringLiteral("\n") + message, PromptRequest::Warning);
    });
    connect(userModule, &UserModule::net_error403Failure, this, &UserMainWindow::askToSignInAgainAfterRefusal);
    connect(userModule, &UserModule::getUserInfoFailure, this, &UserMainWindow::askToSignInAgainForUserData);
    // The connections stand before resumeSession because that call can emit at once when the
    // service address is invalid. Its normal result comes later and reaches the buttons through
    // UpdataDataSig.
    updateLoginButton();
    // A token kept from an earlier run is tried once; its success counts as signed in.
    userModule->resumeSession();
}

void UserMainWindow::updateLoginButton()
{
    if (!userModule)
        return;
    const bool signedIn = userModule->isLoggedIn();
    ui->loan_pushButton->setText(signedIn ? tr("退出登录") : tr("登录"));
    // Says that nobody is signed in (a kept token being tried counts as nobody yet).
    ui->label->setText(signedIn ? QString() : tr("未登录"));
    ui->re_pushButton->setVisible(!signedIn);
    ui->device_pushButton->setVisible(signedIn);
    ui->deleteU_pushButton->setVisible(signedIn);
}

void UserMainWindow::onLoginButtonClicked()
{
    if (!userModule)
        return;
    if (userModule->isLoggedIn()) {
        userModule->signOut();
        return;
    }
    runLoginDialog();
}

void UserMainWindow::runLoginDialog()
{
    loginWindow.setWindowModality(Qt::ApplicationModal);
    loginWindow.exec();
    // exec returns when the dialog closes, whether or not a sign-in succeeded, so the client's
    // state decides and not the dialog's result.
    if (userModule && userModule->isLoggedIn())
        ui->userInfoWidget->requestUserInfo();
}

void UserMainWindow::askToSignInAgainAfterRefusal(const QString &message)
{
    PromptRequest box;
    box.kind = PromptRequest::Warning;
    box.text = tr("服务器拒绝请求!请重新登录");
    box.informativeText = tr("服务器拒绝请求!请重新登录") + QStringLiteral("\n") + message;
    box.acceptText = tr("去登录");
    box.rejectText = tr("取消");
    if (Prompts::ask(box)) {
        runLoginDialog();
        qDebug() << "User clicked 去登录 button";
    } else {
        qDebug() << "User clicked 取消 button or closed the dialog";
    }
}

void UserMainWindow::askToSignInAgainForUserData(const QString &message)
{
    PromptRequest box;
    box.kind = PromptRequest::Warning;
    box.title = tr("获取信息失败");
    box.text = tr("需要重新登录才能继续");
    // The service's reason, when it gave one (a call made without a token carries none).
    box.informativeText = message.trimmed();
    // The client reports a missing token with a single space as its message, which trims to
    // nothing. Together with no session and no token this selects the wording for nobody signed
    // in; an empty message during a session keeps the text about signing in again.
    if (box.informativeText.isEmpty() && !userModule->isLoggedIn() && !userModule->hasToken()) {
        // No session to renew: nobody is signed in.
        box.title = tr("未登录");
        box.text = tr("没有登录的账号，请先登录");
    }
    box.acceptText = tr("去登录");
    box.rejectText = tr("取消");
    if (Prompts::ask(box))
        runLoginDialog();
}
