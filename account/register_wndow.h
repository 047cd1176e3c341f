#pragma once
// The modal sign-up dialog: nickname, e-mail, password twice, the mailed code, an invitation code
// and the agreement; after a successful sign-up it opens the sign-in dialog.

#include <QDialog>

namespace Ui {
class RegisterWndow;
}
class UserModule;

class RegisterWndow : public QDialog
{
    Q_OBJECT

public:
    explicit RegisterWndow(QWidget *parent = nullptr);
    ~RegisterWndow() override;

    // The local checks of nickname, e-mail and both passwords; shows the refusal and returns false.
    bool validateInputs();
    void onSendCodeClicked();
    void onRegisterClicked();

protected:
    // A dialog that is closed no longer waits for the answers to its requests.
    void hideEvent(QHideEvent *event) override;

private:
    Ui::RegisterWndow *ui;
    UserModule *userModule = nullptr;
    bool awaitingCode = false;         // this dialog asked for the mail code being answered
    bool awaitingRegistration = false; // this dialog sent the sign-up being answered
};
