#pragma once
// Deletes the signed-in cloud account for good: the notice, the password, one more confirmation,
// then the account client's blocking deletion; success signs out.

#include <QDialog>

namespace Ui {
class DeleteAccountDialog;
}
class UserModule;

class DeleteAccountDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeleteAccountDialog(QWidget *parent = nullptr);
    ~DeleteAccountDialog() override;

    // The confirmation and the local check of the password.
    void confirmDelete();
    // The request and its outcome.
    void deleteAccount(const QString &password);
    // Does not close while the deletion waits for its answer.
    void reject() override;

private:
    bool waiting = false;
    Ui::DeleteAccountDialog *ui;
    UserModule *userModule;
};
