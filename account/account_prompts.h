#pragma once
// The message boxes that the account dialogs share, and the local checks of the registration and
// password-reset dialogs.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace AccountPrompts {

// Disables the widgets while it lives (a blocking request of their dialog is on its way, so that
// no second request starts inside the wait) and enables again those that were enabled.
class DisabledWhileWaiting
{
public:
    explicit DisabledWhileWaiting(const QList<QWidget *> &widgets);
    ~DisabledWhileWaiting();
    DisabledWhileWaiting(const DisabledWhileWaiting &) = delete;
    DisabledWhileWaiting &operator=(const DisabledWhileWaiting &) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
};

// The first refusal for the inputs, in this order: an empty input among the required ones, an
// e-mail address of the wrong form, a confirmation that differs from the password, a password
// shorter than 6 characters. Empty when they pass. Nothing is trimmed.
QString refusal(bool anyRequiredEmpty, const QString &email, const QString &password, const QString &confirmation);

// True when the inputs pass refusal(); otherwise the refusal is shown and the result is false.
bool inputsAccepted(bool anyRequiredEmpty, const QString &email, const QString &password, const QString &confirmation);

// The critical box "错误!" with the message under an empty line (a local refusal).
void showRefusal(const QString &message);

// A refusal or failure: a box titled with the failed action whose text is that title, an empty line
// and the reason.
void showFailure(const QString &title, const QString &reason, bool critical = false);

// A success: a box without title or icon holding the text, one Ok button.
void showNotice(const QString &text);

} // namespace AccountPrompts
