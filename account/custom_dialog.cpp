/*
 * Shows the account's devices as rows built in code and unbinds one on request. reloadDevices()
 * empties the layout and asks UserModule, whose success signal brings the array to
 * fillDeviceList(). Each row's button carries its own id and uuid to onUnbindButtonClicked(),
 * which blocks for the answer and, on success, starts the reload again. The constructor only
 * connects the signals and requests nothing.
 */
#include "account/custom_dialog.h"

#include "account/account_prompts.h"
#include "account/user_module.h"
#include "model/prompts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {

// "created" as written by the service, in the offset the text carries; empty when it does not parse.
QString createdText(const QString &created)
{
    // Nothing is converted to local time: a text ending in T08:30:00+02:00 shows 08:30:00 on any
    // machine.
    const QDateTime time = QDateTime::fromString(created, Qt::ISODateWithMs);
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

CustomDialog::CustomDialog(QWidget *parent) : QDialog(parent), rowsLayout(new QVBoxLayout(this))
{
    setWindowTitle(tr("设备管理"));
    userModule = UserModule::instance();
    connect(userModule, &UserModule::getWebDevicelistSuccess, this, &CustomDialog::fillDeviceList);
    connect(userModule, &UserModule::getWebDevicelistFailure, this, [this](const QString &message) {
        AccountPrompts::showFailure(tr("获取设备列表失败"), message);
    });
}

void CustomDialog::clearLayout(QLayout *layout)
{
    // takeAt(0) hands over the ownership of the item, so it has to be deleted here, and returns
    // null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A row is itself a layout item: its widgets are cleared first, and the delete below then
        // destroys that same row layout.
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        if (QWidget *widget = item->widget()) {
            // Until the deferred deletion runs, the widget is still a child of the dialog but has
            // no place in a layout; hiding it keeps it from showing among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void CustomDialog::reloadDevices()
{
    clearLayout(rowsLayout);
    rowsLayout->update();
    userModule->getWebDevicelist();
}

void CustomDialog::fillDeviceList(const QJsonArray &devices)
{
    for (const QJsonValue &value : devices) {
        const QJsonObject device = value.toObject();
        const QString uuid = device.value(QStringLiteral("device_uuid")).toString();
        const int id = device.value(QStringLiteral("id")).toInt(0);

        auto *row = new QHBoxLayout;
        auto *name = new QLabel(device.value(QStringLiteral("device_name")).toString(), this);
        // The name is outside data; as plain text, any markup in it is shown literally instead of
        // being rendered.
        name->setTextFormat(Qt::PlainText);
        row->addWidget(name);
        row->addWidget(new QLabel(createdText(device.value(QStringLiteral("created")).toString()), this));
        row->addStretch();
        auto *thisMachine = new QLabel(tr("本机"), this);
        thisMachine->setObjectName(QStringLiteral("thisMachine_label"));
        thisMachine->setVisible(uuid == userModule->deviceUuid());
        row->addWidget(thisMachine);
        auto *unbind = new QPushButton(tr("解绑"), this);
        unbind->setObjectName(QStringLiteral("unbind_pushButton"));
        unbind->setProperty("deviceId", id);
        unbind->setProperty("device_uuid", uuid);
        // The button is the context object, so the connection ends together with its row.
        connect(unbind, &QPushButton::clicked, unbind, [this, unbind] {
            onUnbindButtonClicked(unbind->property("deviceId").toInt(), unbind->property("device_uuid").toString());
        }, Qt::DirectConnection);
        row->addWidget(unbind);
        rowsLayout->addLayout(row);
    }
}

void CustomDialog::onUnbindButtonClicked(int deviceId, QString device_uuid)
{
    // The braces end the wait before the reply is examined, so the buttons work again and waiting
    // is back to false when a box opens.
    AccountReply reply;
    {
        // Every unbind button waits for the answer, and the dialog stays open meanwhile.
        const QScopedValueRollback<bool> busy(waiting, true);
        // The buttons are found by the object name given in fillDeviceList(); the two names must
        // stay the same, or the buttons remain clickable during the wait.
        const QList<QPushButton *> buttons = findChildren<QPushButton *>(QStringLiteral("unbind_pushButton"));
        const AccountPrompts::DisabledWhileWaiting disabled(QList<QWidget *>(buttons.begin(), buttons.end()));
        reply = userModule->unbindWebDevice(deviceId);
    }
    if (!reply.sent)
        return; // no token: the client has said so
    QString reason;
    if (reply.refused(&reason)) {
        AccountPrompts::showFailure(tr("解绑失败"), reason);
        return;
    }
    QString message = tr("解除成功");
    if (device_uuid == userModule->deviceUuid()) {
        message += QStringLiteral("\n") + tr("注销成功");
        userModule->signOut();
    }
    AccountPrompts::showNotice(message);
    reloadDevices();
}

void CustomDialog::reject()
{
    // QDialog sends both Escape and the window's close button through reject(), so this one test
    // covers them.
    if (!waiting)
        QDialog::reject();
}
