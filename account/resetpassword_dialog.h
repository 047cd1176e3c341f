#pragma once
// The modal password reset: e-mail and the new password twice, a mailed code, then the reset.
// Both steps use the account client's blocking calls.

#include <QDialog>

namespace Ui {
class ResetpasswordDialog;
}
class UserModule;

class ResetpasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ResetpasswordDialog(QWidget *parent = nullptr);
    ~ResetpasswordDialog() override;

    // The local checks of e-mail and both passwords; shows the refusal and returns false.
    bool validateInputs();
    void onSendCodeClicked();
    void onResetClicked();
    // Does not close while a request waits for its answer.
    void reject() override;

private:
    // The two buttons that send a request; both wait for the answer of either.
    QList<QWidget *> buttons() const;

    bool waiting = false;
    Ui::ResetpasswordDialog *ui;
    UserModule *userModule;
};
