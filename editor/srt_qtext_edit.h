#pragma once
// The text editor of a subtitle row. Tab, and Up with Control, are not handled here: they travel
// up to the block list, which moves its current row.

#include <QTextEdit>

class SRT_QTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit SRT_QTextEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
