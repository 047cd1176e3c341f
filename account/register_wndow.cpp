/*
 * Checks the registration form and asks UserModule for an e-mail code and then for the
 * registration itself. Each request raises its own flag, awaitingCode or awaitingRegistration; the
 * matching handlers clear it and ignore a signal that finds it down. Hiding the dialog clears both
 * flags, so a late answer opens no box. A successful registration closes this dialog and runs the
 * sign-in dialog.
 */
#include "account/register_wndow.h"
#include "ui_register_wndow.h"

#include "account/account_prompts.h"
#include "account/link_label.h"
#include "account/login_window.h"
#include "account/user_module.h"
#include "account/web_addresses.h"
#include "model/prompts.h"

RegisterWndow::RegisterWndow(QWidget *parent) : QDialog(parent), ui(new Ui::RegisterWndow)
{
    ui->setupUi(this);
    setWindowTitle(tr("注册"));

    connect(ui->send_email_pushButton, &QPushButton::clicked, this, &RegisterWndow::onSendCodeClicked);
    connect(ui->register_pushButton, &QPushButton::clicked, this, &RegisterWndow::onRegisterClicked);
    connect(ui->to_longWinpushButton, &QPushButton::clicked, this, [this] {
        // accept() hides this dialog before the other one starts its event loop, so the two are
        // not on screen together.
        accept();
        LoginWindow login(nullptr);
        login.exec();
    });
    setLabelLink(ui->link_tk_label, WebAddresses::agreementPage());

    userModule = UserModule::instance();
    connect(userModule, &UserModule::getRegisterCodeSuccess, this, [this] {
        // std::exchange reads and clears the flag in one step, before the box opens, so a second
        // signal arriving while the box is up is dropped.
        if (!std::exchange(awaitingCode, false))
            return;
        AccountPrompts::showNotice(tr("验证码发送成功"));
    });
    connect(userModule, &UserModule::getRegisterCodeFailure, this, [this](const QString &message) {
        if (!std::exchange(awaitingCode, false))
            return;
        AccountPrompts::showFailure(tr("验证码发送失败"), message);
    });
    connect(userModule, &UserModule::emailRegisterCodeSuccess, this, [this] {
        if (!std::exchange(awaitingRegistration, false))
            return;
        AccountPrompts::showNotice(tr("注册成功"));
        accept();
        LoginWindow login(nullptr);
        login.exec();
    });
    connect(userModule, &UserModule::emailRegisterFailure, this, [this](const QString &message) {
        if (!std::exchange(awaitingRegistration, false))
            return;
        AccountPrompts::showFailure(tr("注册失败"), message);
    });
}

RegisterWndow::~RegisterWndow()
{
    delete ui;
}

bool RegisterWndow::validateInputs()
{
    // The e-mail code is not counted here, because requesting it runs this same check before the
    // user can have one.
    const bool anyEmpty = ui->name_lineEdit->text().isEmpty() || ui->email_lineEdit->text().isEmpty()
                          || ui->password_lineEdit->text().isEmpty() || ui->password_2_lineEdit->text().isEmpty();
    return AccountPrompts::inputsAccepted(anyEmpty, ui->email_lineEdit->text(), ui->password_lineEdit->text(),
                                          ui->password_2_lineEdit->text());
}

void RegisterWndow::onSendCodeClicked()
{
    // The whole form has to pass, passwords included, although only the name and the address are
    // sent for the code.
    if (!validateInputs())
        return;
    awaitingCode = true;
    userModule->getRegisterCode(ui->name_lineEdit->text(), ui->email_lineEdit->text());
}

void RegisterWndow::onRegisterClicked()
{
    if (!validateInputs())
        return;
    if (ui->emailCode_lineEdit->text().isEmpty()) {
        AccountPrompts::showRefusal(tr("邮箱验证码不能为空"));
        return;
    }
    if (!ui->checkBox->isChecked()) {
        AccountPrompts::showRefusal(tr("需要勾选注册协议和条款"));
        return;
    }
    // Raised after the last check, so a refused form leaves no flag set, and before the call, so
    // an answer given within it is not lost.
    awaitingRegistration = true;
    // The invitation code is passed on unchecked and may be empty.
    userModule->emailRegister(ui->name_lineEdit->text(), ui->email_lineEdit->text(), ui->emailCode_lineEdit->text(),
                              ui->password_lineEdit->text(), ui->Invitation_code_lineEdit->text());
}

void RegisterWndow::hideEvent(QHideEvent *event)
{
    // Accepting, rejecting and closing all hide the dialog, so clearing the flags here covers each
    // way out.
    awaitingCode = false;
    awaitingRegistration = false;
    QDialog::hideEvent(event);
}
