/*
 * Sends the typed e-mail and password to UserModule and reports the answer, which comes back as a
 * signal. onLoginClicked() sets awaitingAnswer, and the success and failure handlers act only
 * while it is set, since signals of the common UserModule also reach a dialog that did not ask.
 * Hiding the dialog drops both the flag and the password. The address and the state of its
 * checkbox are kept in QSettings.
 */
#include "account/login_window.h"
#include "ui_login_window.h"

#include "account/account_prompts.h"
#include "account/link_label.h"
#include "account/register_wndow.h"
#include "account/resetpassword_dialog.h"
#include "account/user_module.h"
#include "account/web_addresses.h"
#include "model/global_constants.h"
#include "model/prompts.h"

LoginWindow::LoginWindow(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::LoginWindow),
      userModule(nullptr),
      userEmailKey(GlobalConstants::ACCOUNT_USER_EMAIL_KEY),
      isSaveEmailKey(GlobalConstants::ACCOUNT_IS_SAVE_EMAIL_KEY),
      settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
{
    ui->setupUi(this);
    setWindowTitle(tr("登录"));

    ui->emailLineEdit->setText(settings.value(userEmailKey, QString()).toString());
    ui->isSaveEmail_checkBox->setChecked(settings.value(isSaveEmailKey, false).toBool());
    // clicked is emitted for user actions only, so the setChecked() above writes nothing back. The
    // address itself is stored later, by saveEmail().
    connect(ui->isSaveEmail_checkBox, &QCheckBox::clicked, this,
            [this](bool checked) { settings.setValue(isSaveEmailKey, checked); });

    ui->passwordLineEdit->setEchoMode(QLineEdit::Password);
    connect(ui->loginButton, &QPushButton::clicked, this, &LoginWindow::onLoginClicked);
    connect(ui->showpassword_checkBox, &QCheckBox::clicked, this, &LoginWindow::onShowPasswordClicked);

    connect(ui->toRegisterW_pushButton, &QPushButton::clicked, this, [this] {
        // accept() hides this dialog, which also clears the password, before the registration
        // dialog starts its own event loop in exec().
        accept();
        RegisterWndow registration(nullptr);
        registration.exec();
    });

    setLabelLink(ui->resetpassword_label, WebAddresses::resetPasswordPage());
    ui->resetpassword_label->hide();
    connect(ui->resetpassword_pushButton, &QPushButton::clicked, this, [] {
        ResetpasswordDialog reset(nullptr);
        reset.exec();
    });

    userModule = UserModule::instance();
    connect(userModule, &UserModule::loginSuccess, this, [this](const QString &) {
        if (!awaitingAnswer)
            return;
        awaitingAnswer = false;
        // Closing comes first, so the sign-in dialog is already gone when the notice appears.
        close();
        AccountPrompts::showNotice(tr("登录成功"));
    });
    // Why the sign-in failed: the service's refusal, or the reason it could not be reached. The box
    // waits for the user outside the network reply's own signal.
    connect(
        userModule, &UserModule::loginFailure, this,
        [this](const QString &message) {
            // The queued call runs later than the signal. If the dialog was hidden in between,
            // hideEvent() has cleared the flag and no box appears.
            if (!awaitingAnswer)
                return;
            awaitingAnswer = false;
            Prompts::inform(tr("登录失败"), message, PromptRequest::Warning);
        },
        Qt::QueuedConnection);
    // The password typed for a session that has ended is not kept.
    connect(userModule, &UserModule::signOutSuccess, this, &LoginWindow::forgetPassword);
}

LoginWindow::~LoginWindow()
{
    delete ui;
}

void LoginWindow::onLoginClicked()
{
    const QString email = ui->emailLineEdit->text();
    const QString password = ui->passwordLineEdit->text();
    if (email.isEmpty() || password.isEmpty()) {
        Prompts::inform(tr("登录失败"), tr("邮箱或密码不能为空"), PromptRequest::Warning);
        return;
    }
    // The address is stored when the request is sent, whatever the answer will be.
    saveEmail();
    // This must come before login(): a success signal emitted within that call would otherwise be
    // ignored.
    awaitingAnswer = true;
    userModule->login(email, password);
}

void LoginWindow::onShowPasswordClicked()
{
    ui->passwordLineEdit->setEchoMode(ui->showpassword_checkBox->isChecked() ? QLineEdit::Normal
                                                                             : QLineEdit::Password);
}

void LoginWindow::saveEmail()
{
    // The empty text overwrites an address kept from an earlier sign-in, so unchecking the box
    // removes it at the next one.
    settings.setValue(userEmailKey, ui->isSaveEmail_checkBox->isChecked() ? ui->emailLineEdit->text() : QString());
}

void LoginWindow::hideEvent(QHideEvent *event)
{
    awaitingAnswer = false;
    // Nobody finds the password in the dialog once it is closed, hidden or shown.
    forgetPassword();
    QDialog::hideEvent(event);
}

void LoginWindow::forgetPassword()
{
    ui->passwordLineEdit->clear();
    // setChecked() does not emit clicked, so onShowPasswordClicked() does not run and the echo
    // mode has to be reset separately.
    ui->showpassword_checkBox->setChecked(false);
    ui->passwordLineEdit->setEchoMode(QLineEdit::Password);
}
