/*
 * Turns the requests of the prompts interface into modal Qt dialogs. For a message, a box is built
 * with its accept, third and reject buttons, run until it closes, and the clicked button is mapped
 * to an answer; file requests go straight to the static file dialogs. The handler keeps no state
 * between requests, and it serves them once it has been installed.
 */
#include "app/widget_prompts.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
QMessageBox::Icon iconOf(PromptRequest::Kind kind)
{
    switch (kind) {
    case PromptRequest::Warning: return QMessageBox::Warning;
    case PromptRequest::Critical: return QMessageBox::Critical;
    case PromptRequest::Question: return QMessageBox::Question;
    case PromptRequest::Plain: return QMessageBox::NoIcon;
    case PromptRequest::Information: break;
    }
    return QMessageBox::Information;
}
} // namespace

QMessageBox *Prompts::makeBox(const PromptRequest &request, QAbstractButton **acceptButton,
                              QAbstractButton **alternateButton)
{
    auto *box = new QMessageBox(iconOf(request.kind), request.title, request.text, QMessageBox::NoButton,
                                request.parent);
    box->setTextFormat(Qt::PlainText);
    if (!request.informativeText.isEmpty()) {
        box->setInformativeText(request.informativeText);
        // Qt creates this label inside setInformativeText, and the box's own text format does not
        // reach it, so the lookup has to come after that call.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QAbstractButton *accept = nullptr;
    // A standard button wins over acceptText and becomes the default at once; with neither given,
    // the box gets OK.
    if (request.acceptButton != 0) {
        accept = box->addButton(QMessageBox::StandardButton(request.acceptButton));
        box->setDefaultButton(static_cast<QPushButton *>(accept));
    } else if (request.acceptText.isEmpty()) {
        accept = box->addButton(QMessageBox::Ok);
    } else {
        accept = box->addButton(request.acceptText, QMessageBox::AcceptRole);
    }
    QAbstractButton *alternate = nullptr;
    if (!request.alternateText.isEmpty())
        alternate = box->addButton(request.alternateText, QMessageBox::ActionRole);
    QAbstractButton *reject = nullptr;
    // Only a Question gets Cancel unasked; other kinds may end up without a reject button, and
    // reject stays null.
    if (request.rejectButton != 0)
        reject = box->addButton(QMessageBox::StandardButton(request.rejectButton));
    else if (!request.rejectText.isEmpty())
        reject = box->addButton(request.rejectText, QMessageBox::RejectRole);
    else if (request.kind == PromptRequest::Question)
        reject = box->addButton(QMessageBox::Cancel);
    // Runs after all buttons exist and overrides the default set with a standard accept button.
    // RejectDefault without a reject button leaves that earlier choice in place.
    switch (request.defaultButton) {
    case PromptRequest::AutomaticDefault:
        break;
    case PromptRequest::AcceptDefault:
        box->setDefaultButton(qobject_cast<QPushButton *>(accept));
        break;
    case PromptRequest::RejectDefault:
        if (reject)
            box->setDefaultButton(qobject_cast<QPushButton *>(reject));
        break;
    case PromptRequest::NoDefault:
        box->setDefaultButton(static_cast<QPushButton *>(nullptr));
        // Push buttons in a dialog start out auto-default, so clearing the default alone would
        // still let them take Enter.
        for (QAbstractButton *button : box->buttons())
            if (auto *push = qobject_cast<QPushButton *>(button))
                push->setAutoDefault(false);
        break;
    }
    if (acceptButton)
        *acceptButton = accept;
    if (alternateButton)
        *alternateButton = alternate;
    return box;
}

// The third button counts as false here; callers that must tell it from a rejection need choose.
bool WidgetPrompts::ask(const PromptRequest &request)
{
    return choose(request) == PromptAnswer::Accepted;
}

PromptAnswer WidgetPrompts::choose(const PromptRequest &request)
{
    QAbstractButton *accept = nullptr;
    QAbstractButton *alternate = nullptr;
    QMessageBox *box = Prompts::makeBox(request, &accept, &alternate);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With the box as context, the timer dies with it when the user answers first; zero or less
    // means no time limit.
    if (request.autoCloseMs > 0)
        QTimer::singleShot(request.autoCloseMs, box, &QMessageBox::close);
    QAbstractButton *clicked = nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&clicked](QAbstractButton *b) { clicked = b; });
    // The box is deleted by the time exec returns, so the click is recorded by the signal and the
    // button pointers are only compared afterwards, never dereferenced.
    box->exec();
    if (clicked != nullptr && clicked == accept)
        return PromptAnswer::Accepted;
    // Without the null test, a box closed with no click and no third button would compare null
    // with null and answer Alternate instead of Rejected.
    if (clicked != nullptr && clicked == alternate)
        return PromptAnswer::Alternate;
    return PromptAnswer::Rejected;
}

QStringList WidgetPrompts::choosePaths(const FileRequest &request)
{
    QWidget *parent = request.parent;
    switch (request.kind) {
    case FileRequest::OpenFile: {
        const QString p = QFileDialog::getOpenFileName(parent, request.title, request.directory, request.filter);
        // A cancelled dialog returns an empty string, which becomes an empty list rather than a
        // list holding one empty path.
        return p.isEmpty() ? QStringList() : QStringList{p};
    }
    case FileRequest::OpenFiles:
        return QFileDialog::getOpenFileNames(parent, request.title, request.directory, request.filter);
    case FileRequest::SaveFile: {
        const QString p = QFileDialog::getSaveFileName(parent, request.title, request.directory, request.filter);
        return p.isEmpty() ? QStringList() : QStringList{p};
    }
    case FileRequest::Folder: {
        const QString p = QFileDialog::getExistingDirectory(parent, request.title, request.directory);
        return p.isEmpty() ? QStringList() : QStringList{p};
    }
    }
    return {};
}

void installWidgetPrompts()
{
    // Created on the first call and reused by later ones, so installing twice registers the same
    // object.
    static WidgetPrompts *const dialogs = new WidgetPrompts; // lives until the process ends
    Prompts::setDialogHandler(dialogs);
}
