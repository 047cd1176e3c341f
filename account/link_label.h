#pragma once
// Turns a label into a link that opens a web address in the system's browser.

#include <QObject>
#include <QString>

class QLabel;

// Keeps a left-button press on the label from starting a text selection; the label then opens its
// link once, when the button is released over it.
class LinkHandler : public QObject
{
    Q_OBJECT

public:
    explicit LinkHandler(QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The label's text becomes the text of a link to the address; mouse and keyboard open it.
void setLabelLink(QLabel *label, const QString &address);
