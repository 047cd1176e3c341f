/*
 * Fills the labels of one row from a JSON object; a missing field leaves an empty text or 0.
 */
#include "account/point_cell_form.h"
#include "ui_point_cell_form.h"

#include <QDateTime>

PointCellForm::PointCellForm(QWidget *parent) : QWidget(parent), ui(new Ui::PointCellForm)
{
    ui->setupUi(this);
}

PointCellForm::~PointCellForm()
{
    delete ui;
}

void PointCellForm::setEntry(const QJsonObject &entry)
{
    ui->name_label->setText(entry.value(QStringLiteral("remarks")).toString());
    const QDateTime created =
        QDateTime::fromString(entry.value(QStringLiteral("created")).toString(), Qt::ISODateWithMs);
    // Shown in the machine's local time: 08:30:00Z reads 10:30:00 two hours east of UTC.
    ui->date_label->setText(created.isValid() ? created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                              : QString());
    // toInt(0) also yields 0 when the value is not a whole number.
    ui->point_num_label->setText(QString::number(entry.value(QStringLiteral("fee")).toInt(0)));
}
