/*
 * Runs the local input checks of the account dialogs, words their boxes, and keeps widgets
 * disabled for the length of a scope. inputsAccepted() takes the first message from refusal() and
 * hands it to showRefusal(), which goes through showFailure() to the shared prompts; an empty
 * message means that the inputs passed.
 */
#include "account/account_prompts.h"

#include "model/prompts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace AccountPrompts {

DisabledWhileWaiting::DisabledWhileWaiting(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        // A widget that is already disabled stays out of m_disabled, so the destructor does not
        // enable something that another rule had turned off.
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            m_disabled.append(widget);
        }
    }
}

DisabledWhileWaiting::~DisabledWhileWaiting()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_disabled)) {
        // The pointer is null when the widget was destroyed during the wait.
        if (widget)
            widget->setEnabled(true);
    }
}

QString refusal(bool anyRequiredEmpty, const QString &email, const QString &password, const QString &confirmation)
{
    static const QRegularExpression emailForm(
        QStringLiteral("^\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b$"));
    if (anyRequiredEmpty)
        return QCoreApplication::translate("RegisterWndow", "输入不能为空");
    if (!emailForm.match(email).hasMatch())
        return QCoreApplication::translate("RegisterWndow", "邮箱格式不对,请重新输入");
    if (password != confirmation)
        return QCoreApplication::translate("RegisterWndow", "2次输入密码不一致!");
    // The two passwords are equal by now, so the length of one stands for both.
    if (password.size() < 6)
        return QCoreApplication::translate("RegisterWndow", "请输入6-20个非空白字符密码");
    return QString();
}

bool inputsAccepted(bool anyRequiredEmpty, const QString &email, const QString &password, const QString &confirmation)
{
    const QString message = refusal(anyRequiredEmpty, email, password, confirmation);
    if (message.isEmpty())
        return true;
    showRefusal(message);
    return false;
}

void showRefusal(const QString &message)
{
    showFailure(QCoreApplication::translate("RegisterWndow", "错误!"), message, true);
}

void showFailure(const QString &title, const QString &reason, bool critical)
{
    Prompts::inform(title, title + QStringLiteral("\n\n") + reason,
                    critical ? PromptRequest::Critical : PromptRequest::Warning);
}

void showNotice(const QString &text)
{
    PromptRequest notice;
    notice.kind = PromptRequest::Plain;
    notice.text = text;
    Prompts::ask(notice);
}

} // namespace AccountPrompts
