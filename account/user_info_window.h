#pragma once
// The user information tab of the account window: the signed-in account's name and e-mail.

#include <QWidget>

namespace Ui {
class UserInfoWindow;
}
class UserModule;

class UserInfoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit UserInfoWindow(QWidget *parent = nullptr);
    ~UserInfoWindow() override;

    // Asks the account client for the user data, when it holds a token.
    void requestUserInfo();

protected:
    // The first show asks for the user data once.
    void showEvent(QShowEvent *event) override;

private:
    void clearLabels();

    Ui::UserInfoWindow *ui;
    UserModule *userModule;
    bool isFirstShow = true;
};
