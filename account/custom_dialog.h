#pragma once
// The modal "设备管理" dialog: the devices bound to the signed-in account, each with its unbind
// button; "本机" marks this installation. Unbinding this installation also signs out.

#include <QDialog>
#include <QJsonArray>

class QLayout;
class QVBoxLayout;
class UserModule;

class CustomDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CustomDialog(QWidget *parent = nullptr);

    // Empties the rows and asks for the list again.
    void reloadDevices();
    // Appends one row per device.
    void fillDeviceList(const QJsonArray &devices);
    // Takes every item out of the layout; widgets go by deferred deletion, because the clicked
    // unbind button is among them while its own handler reloads the list.
    static void clearLayout(QLayout *layout);

public slots:
    void onUnbindButtonClicked(int deviceId, QString device_uuid);
    // Does not close while an unbinding waits for its answer.
    void reject() override;

private:
    bool waiting = false;
    QVBoxLayout *rowsLayout;
    UserModule *userModule;
};
