#pragma once
// The account page of the main window: the user-info and points tabs above a row with the busy
// indicator and the buttons for sign-in/sign-out, registration, devices and account deletion. It
// turns the account client's error signals into message boxes.

#include <QWidget>

#include "account/login_window.h"
#include "account/register_wndow.h"

namespace Ui {
class UserMainWindow;
}
class QProgressIndicator;
class UserModule;

class UserMainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit UserMainWindow(QWidget *parent = nullptr);
    ~UserMainWindow() override;

    // 0 user info, 1 points.
    void setCurrentTab(int index);
    // Takes the client and connects its signals (first show only).
    void initUserModule();
    // The button row from the client's signed-in state.
    void updateLoginButton();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onLoginButtonClicked();
    // Runs the held sign-in dialog; once signed in, the user-info tab reloads.
    void runLoginDialog();
    // The boxes that offer to sign in again.
    void askToSignInAgainAfterRefusal(const QString &message);
    void askToSignInAgainForUserData(const QString &message);

    Ui::UserMainWindow *ui;
    UserModule *userModule = nullptr;
    LoginWindow loginWindow;
    RegisterWndow registerWindow;
    QProgressIndicator *progressIndicator = nullptr;
    bool isFirstShow = true;
};
