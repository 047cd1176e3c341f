#pragma once
// One row of the point log: what the movement was for, when it happened, how many points it moved.

#include <QJsonObject>
#include <QWidget>

namespace Ui {
class PointCellForm;
}

class PointCellForm : public QWidget
{
    Q_OBJECT

public:
    explicit PointCellForm(QWidget *parent = nullptr);
    ~PointCellForm() override;

    // Fills the row from one entry of a log page ("remarks", "created", "fee").
    void setEntry(const QJsonObject &entry);

private:
    Ui::PointCellForm *ui;
};
