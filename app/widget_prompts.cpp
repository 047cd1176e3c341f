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
    auto *box = new QMessageBox(iconOf(request.kind), request.title, request.text);
    box->setTextFormat(Qt::PlainText);
    if (!request.informativeText.isEmpty()) {
        box->setInformativeText(request.informativeText);
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QAbstractButton *accept = nullptr;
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
    if (request.rejectButton != 0)
        box->addButton(QMessageBox::StandardButton(request.rejectButton));
    else if (!request.rejectText.isEmpty())
        box->addButton(request.rejectText, QMessageBox::RejectRole);
    else if (request.kind == PromptRequest::Question)
        box->addButton(QMessageBox::Cancel);
    if (acceptButton)
        *acceptButton = accept;
    if (alternateButton)
        *alternateButton = alternate;
    return box;
}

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
    if (request.autoCloseMs > 0)
        QTimer::singleShot(request.autoCloseMs, box, &QMessageBox::close);
    QAbstractButton *clicked = nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&clicked](QAbstractButton *b) { clicked = b; });
    box->exec();
    if (clicked != nullptr && clicked == accept)
        return PromptAnswer::Accepted;
    if (clicked != nullptr && clicked == alternate)
        return PromptAnswer::Alternate;
    return PromptAnswer::Rejected;
}

QStringList WidgetPrompts::choosePaths(const FileRequest &request)
{
    switch (request.kind) {
    case FileRequest::OpenFile: {
        const QString p = QFileDialog::getOpenFileName(nullptr, request.title, request.directory, request.filter);
        return p.isEmpty() ? QStringList() : QStringList{p};
    }
    case FileRequest::OpenFiles:
        return QFileDialog::getOpenFileNames(nullptr, request.title, request.directory, request.filter);
    case FileRequest::SaveFile: {
        const QString p = QFileDialog::getSaveFileName(nullptr, request.title, request.directory, request.filter);
        return p.isEmpty() ? QStringList() : QStringList{p};
    }
    case FileRequest::Folder: {
        const QString p = QFileDialog::getExistingDirectory(nullptr, request.title, request.directory);
        return p.isEmpty() ? QStringList() : QStringList{p};
    }
    }
    return {};
}

void installWidgetPrompts()
{
    static WidgetPrompts *const dialogs = new WidgetPrompts; // lives until the process ends
    Prompts::setDialogHandler(dialogs);
}
