#pragma once
// The points tab of the account window: the balance and the paged log of point movements. Every
// show and the refresh button reload both from scratch; further log pages come as the list is
// scrolled to its end, and on their own until the list can scroll.

#include <QJsonObject>
#include <QString>
#include <QWidget>

namespace Ui {
class PointForm;
}
class UserModule;

class PointForm : public QWidget
{
    Q_OBJECT

public:
    explicit PointForm(QWidget *parent = nullptr);
    ~PointForm() override;

    // Requests the page at nextPageUrl unless none is left or one is in flight.
    void loadNextPage();
    // Clears the list and asks for the balance again; the log follows the balance. Without a token
    // nothing is asked and the balance reads "未登录".
    void reload();
    // Empties the balance and the log (after a sign-out).
    void clear();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addPage(const QJsonObject &data);
    int rowsHeight() const;

    Ui::PointForm *ui;
    UserModule *userModule;
    QString nextPageUrl;
    bool isLoading = false;
};
