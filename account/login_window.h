#pragma once
// The modal sign-in dialog of the cloud account: e-mail, password, "remember e-mail", the way to
// the password reset and to the registration. The password is kept only while the dialog is open.

#include <QDialog>
#include <QSettings>
#include <QString>

namespace Ui {
class LoginWindow;
}
class UserModule;

class LoginWindow : public QDialog
{
    Q_OBJECT

public:
    explicit LoginWindow(QWidget *parent = nullptr);
    ~LoginWindow() override;

    void onLoginClicked();
    void onShowPasswordClicked();
    // Stores the e-mail address when "记住邮箱" is checked, an empty text otherwise.
    void saveEmail();
    // Empties the password field and hides its text again (on sign-out and whenever the dialog closes).
    void forgetPassword();

protected:
    // A dialog that is closed no longer waits for the answer to its sign-in.
    void hideEvent(QHideEvent *event) override;

private:
    Ui::LoginWindow *ui;
    UserModule *userModule;
    const QString userEmailKey;
    const QString isSaveEmailKey;
    QSettings settings;
    bool awaitingAnswer = false; // this dialog sent the sign-in that is being answered
};
