/*
 * Takes an account deletion through its stages in one chain of calls. The button starts
 * confirmDelete(), which asks, checks the length of the password and hands it to deleteAccount();
 * that method blocks for the reply and reports the outcome. The waiting flag ties it to reject(),
 * which ignores attempts to close while the flag is set.
 */
#include "account/delete_account_dialog.h"
#include "ui_delete_account_dialog.h"

#include "account/account_prompts.h"
#include "account/user_module.h"
#include "model/prompts.h"

#include <QDebug>
#include <QScopedValueRollback>

DeleteAccountDialog::DeleteAccountDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::DeleteAccountDialog), userModule(UserModule::instance())
{
    ui->setupUi(this);
    connect(ui->del_cl_pushButton, &QPushButton::clicked, this, &DeleteAccountDialog::confirmDelete);
}

DeleteAccountDialog::~DeleteAccountDialog()
{
    delete ui;
}

void DeleteAccountDialog::confirmDelete()
{
    PromptRequest confirm;
    confirm.kind = PromptRequest::Warning;
    confirm.title = tr("确定删除用户");
    confirm.text = tr("删除将无法恢复!相关权限权益将被一起删除");
    confirm.acceptText = tr("确定删除");
    confirm.rejectText = tr("取消");
    if (!Prompts::ask(confirm)) {
        qDebug() << "用户选择了取消";
        return;
    }
    qDebug() << "用户选择了确定删除";
    const QString password = ui->password_lineEdit->text();
    if (password.size() < 5) {
        AccountPrompts::showRefusal(tr("输入不能为空"));
        return;
    }
    deleteAccount(password);
}

void DeleteAccountDialog::deleteAccount(const QString &password)
{
    // Leaving the braces enables the button and the field first and then restores waiting, in
    // reverse order of construction. The boxes below therefore open over a dialog that can be used
    // and closed again.
    AccountReply reply;
    {
        // The button waits for the answer, and the dialog stays open meanwhile.
        const QScopedValueRollback<bool> busy(waiting, true);
        const AccountPrompts::DisabledWhileWaiting disabled({ui->del_cl_pushButton, ui->password_lineEdit});
        reply = userModule->deleteAccount(password);
    }
    if (!reply.sent)
        return; // nobody signed in: the client has said so
    QString reason;
    if (reply.refused(&reason)) {
        // The reason is shown for every refusal, but logged only when failed() holds as well.
        if (reply.failed())
            qDebug().noquote() << "Request error: " << reason;
        Prompts::inform(tr("失败"), tr("删除失败") + QStringLiteral("\n\n") + reason, PromptRequest::Warning);
        return;
    }
    // The refusal path has returned by now, so only an accepted deletion ends the session.
    userModule->signOut();
    AccountPrompts::showNotice(tr("成功") + QStringLiteral("\n") + tr("删除账号成功"));
}

void DeleteAccountDialog::reject()
{
    if (!waiting)
        QDialog::reject();
}
