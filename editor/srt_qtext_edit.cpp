/*
 * Sends two key presses to QWidget's handler, which ignores them, and leaves all others to
 * QTextEdit.
 */
#include "editor/srt_qtext_edit.h"

#include <QKeyEvent>

SRT_QTextEdit::SRT_QTextEdit(QWidget *parent) : QTextEdit(parent) {}

void SRT_QTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab;
    // An exact comparison: Up with Control and Shift stays with the text.
    const bool controlUp = event->key() == Qt::Key_Up && event->modifiers() == Qt::ControlModifier;
    if (tab || controlUp) {
        QWidget::keyPressEvent(event);
        return;
    }
    QTextEdit::keyPressEvent(event);
}
