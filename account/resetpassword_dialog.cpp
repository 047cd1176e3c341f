/*
 * Asks the account client for a mailed code and then for the password change, with local checks
 * before either request. Both handlers validate the fields, run a blocking call inside a scope
 * that holds the waiting flag and disables the buttons, and show the outcome after that scope has
 * ended. The flag links them to reject(), which ignores attempts to leave while a call is pending.
 */
#include "account/resetpassword_dialog.h"
#include "ui_resetpassword_dialog.h"

#include "account/account_prompts.h"
#include "account/user_module.h"
#include "model/prompts.h"

#include <QScopedValueRollback>

ResetpasswordDialog::ResetpasswordDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::ResetpasswordDialog), userModule(UserModule::instance())
{
    ui->setupUi(this);
    connect(ui->send_email_pushButton, &QPushButton::clicked, this, &ResetpasswordDialog::onSendCodeClicked);
    connect(ui->register_pushButton, &QPushButton::clicked, this, &ResetpasswordDialog::onResetClicked);
}

ResetpasswordDialog::~ResetpasswordDialog()
{
    delete ui;
}

bool ResetpasswordDialog::validateInputs()
{
    const bool anyEmpty = ui->email_lineEdit->text().isEmpty() || ui->password_lineEdit->text().isEmpty()
                          || ui->password_2_lineEdit->text().isEmpty();
    return AccountPrompts::inputsAccepted(anyEmpty, ui->email_lineEdit->text(), ui->password_lineEdit->text(),
                                          ui->password_2_lineEdit->text());
}

void ResetpasswordDialog::onSendCodeClicked()
{
    if (!validateInputs())
        return;
    QString errorText;
    int result = -1;
    {
        // The inner block ends before any message appears, so the flag and both buttons are back
        // to normal while the user reads the outcome.
        const QScopedValueRollback<bool> busy(waiting, true);
        const AccountPrompts::DisabledWhileWaiting disabled(buttons());
        result = userModule->getResetPasswordCode(ui->email_lineEdit->text(), errorText);
    }
    if (result != 0) {
        AccountPrompts::showFailure(tr("验证码发送失败"), errorText);
        return;
    }
    AccountPrompts::showNotice(tr("验证码发送成功"));
}

void ResetpasswordDialog::onResetClicked()
{
    if (!validateInputs())
        return;
    // The code is checked only here, since the request for it needs no code yet.
    if (ui->emailCode_lineEdit->text().isEmpty()) {
        AccountPrompts::showRefusal(tr("邮箱验证码不能为空"));
        return;
    }
    QString errorText;
    int result = -1;
    {
        const QScopedValueRollback<bool> busy(waiting, true);
        const AccountPrompts::DisabledWhileWaiting disabled(buttons());
        result = userModule->resetPassword(ui->email_lineEdit->text(), ui->password_lineEdit->text(),
                                           ui->emailCode_lineEdit->text(), errorText);
    }
    if (result != 0) {
        AccountPrompts::showFailure(tr("重置失败"), errorText, true);
        return;
    }
    AccountPrompts::showNotice(tr("重置成功"));
    // Reached only after a successful reset; a failure keeps the dialog open for another try.
    accept();
}

QList<QWidget *> ResetpasswordDialog::buttons() const
{
    return {ui->send_email_pushButton, ui->register_pushButton};
}

void ResetpasswordDialog::reject()
{
    if (!waiting)
        QDialog::reject();
}
