/*
 * Rewrites a label's text as an anchor that QLabel opens by itself, and adds an event filter that
 * swallows left presses before the label sees them.
 */
#include "account/link_label.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

LinkHandler::LinkHandler(QObject *parent) : QObject(parent)
{
}

bool LinkHandler::eventFilter(QObject *watched, QEvent *event)
{
    // buttons() holds every button that is down, so a right press made while the left one is held
    // is swallowed too.
    if (event->type() == QEvent::MouseButtonPress
        && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton))
        return true;
    return QObject::eventFilter(watched, event);
}

void setLabelLink(QLabel *label, const QString &address)
{
    const QString text = label->text();
    // Both values go into a single arg() call, so a %2 inside the address is not taken for the
    // second placeholder.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                   | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(true);
    // The label is the handler's parent and deletes it.
    label->installEventFilter(new LinkHandler(label));
}
