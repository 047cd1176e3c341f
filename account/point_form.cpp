#include "account/point_form.h"
#include "ui_point_form.h"

#include "account/point_cell_form.h"
#include "account/user_module.h"

#include <QDebug>
#include <QJsonArray>
#include <QListWidgetItem>
#include <QScrollBar>

PointForm::PointForm(QWidget *parent) : QWidget(parent), ui(new Ui::PointForm), userModule(UserModule::instance())
{
    ui->setupUi(this);
    connect(ui->flushed_pushButton, &QPushButton::clicked, this, &PointForm::reload);
    connect(userModule, &UserModule::getPointSuccess, this, [this](const QJsonObject &) {
        ui->point_num_label->setText(QString::number(userModule->pointBalance));
        loadNextPage();
    });
    connect(userModule, &UserModule::getPointFailure, this,
            [](const QString &message) { qDebug().noquote() << "错误" << message; });
    connect(ui->listWidget->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Only a list that can scroll has a bottom to reach; a shorter one is filled by addPage.
        const int bottom = ui->listWidget->verticalScrollBar()->maximum();
        if (bottom > 0 && value == bottom && !isLoading) {
            loadNextPage();
            qDebug() << "加载更多数据";
        }
    });
    connect(userModule, &UserModule::getPointLogFailure, this,
            [](const QString &message) { qDebug().noquote() << "列表错误" << message; });
    connect(userModule, &UserModule::getPointLogSuccess, this, &PointForm::addPage);
    // The balance and log of an account whose session ended are not shown any longer.
    connect(userModule, &UserModule::signOutSuccess, this, &PointForm::clear);
    connect(userModule, &UserModule::UpdataDataSig, this, [this] {
        if (!userModule->isLoggedIn() && !userModule->hasToken())
            clear();
    });
}

PointForm::~PointForm()
{
    delete ui;
}

void PointForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

void PointForm::reload()
{
    clear();
    // Nobody signed in: the page says so instead of asking the service.
    if (!userModule->hasToken())
        return;
    ui->point_num_label->setText(tr("未加载..."));
    nextPageUrl = userModule->firstPointLogAddress();
    userModule->getPoint();
}

void PointForm::clear()
{
    // Back to the top first: a list left at its bottom would otherwise be taken as scrolled to the
    // bottom once the new rows are laid out (the scroll bar keeps its old range until then), and
    // ask for a page nobody scrolled to.
    ui->listWidget->verticalScrollBar()->setValue(0);
    ui->listWidget->clear();
    // A page still on its way belongs to the list just cleared.
    userModule->cancelPointLog();
    isLoading = false;
    nextPageUrl.clear();
    ui->point_num_label->setText(userModule->hasToken() ? tr("未加载...") : tr("未登录"));
}

void PointForm::loadNextPage()
{
    if (nextPageUrl.isEmpty() || isLoading)
        return;
    isLoading = true;
    userModule->getPointLog(nextPageUrl);
}

void PointForm::addPage(const QJsonObject &data)
{
    const QJsonArray results = data.value(QStringLiteral("results")).toArray();
    for (const QJsonValue &value : results) {
        if (!value.isObject())
            continue;
        auto *cell = new PointCellForm(nullptr);
        cell->setEntry(value.toObject());
        auto *item = new QListWidgetItem(ui->listWidget);
        item->setSizeHint(QSize(431, 51));
        ui->listWidget->setItemWidget(item, cell);
    }
    nextPageUrl = data.value(QStringLiteral("next")).toString();
    isLoading = false;
    // Pages keep coming until the rows fill the list and it can scroll for more. The rows' own
    // heights decide, not the scroll bar, which shows only after the view's next layout.
    if (rowsHeight() <= ui->listWidget->viewport()->height())
        loadNextPage();
}

int PointForm::rowsHeight() const
{
    int height = 0;
    for (int row = 0; row < ui->listWidget->count(); ++row)
        height += ui->listWidget->item(row)->sizeHint().height();
    return height;
}
