/*
 * Fills the account labels from the account client's signals: a request goes out through the
 * shared UserModule and the answer comes back later as getUserInfoSuccess. Sign-out empties the
 * labels, and so does a change reported while nobody is signed in, so the data of an ended session
 * does not stay on screen.
 */
#include "account/user_info_window.h"
#include "ui_user_info_window.h"

#include "account/user_module.h"

#include <QDebug>
#include <QTimer>

UserInfoWindow::UserInfoWindow(QWidget *parent)
    : QWidget(parent), ui(new Ui::UserInfoWindow), userModule(UserModule::instance())
{
    ui->setupUi(this);
    qDebug() << "加载";
    ui->SignOutpushButton->hide();
    clearLabels();
    ui->jb_label->hide();
    ui->label_3->hide();
    connect(userModule, &UserModule::getUserInfoSuccess, this,
            [this](const QString &username, const QString &email, const QString &balance) {
                ui->name_label->setText(username);
                ui->email_label->setText(email);
                ui->jb_label->setText(balance);
            });
    connect(userModule, &UserModule::signOutSuccess, this, &UserInfoWindow::clearLabels);
    // A session that ended without a sign-out (its token refused) leaves nothing behind either.
    connect(userModule, &UserModule::UpdataDataSig, this, [this] {
        if (!userModule->isLoggedIn())
            clearLabels();
    });
}

UserInfoWindow::~UserInfoWindow()
{
    delete ui;
}

void UserInfoWindow::requestUserInfo()
{
    // Nobody signed in: there is nothing to ask for (the account page says so).
    if (userModule->hasToken())
        userModule->getUserInfo();
}

void UserInfoWindow::showEvent(QShowEvent *event)
{
    if (isFirstShow) {
        qDebug() << "第一次";
        isFirstShow = false;
        // The 1 ms timer lets the show event finish first. getUserInfo can emit synchronously, for
        // instance when the service address is invalid, and a slot opening a box would otherwise
        // run inside the event.
        QTimer::singleShot(1, this, &UserInfoWindow::requestUserInfo);
    }
    QWidget::showEvent(event);
}

void UserInfoWindow::clearLabels()
{
    ui->name_label->clear();
    ui->email_label->clear();
    ui->jb_label->clear();
}
