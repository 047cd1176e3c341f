#include "app/widget_prompts.h"

#include <QAbstractButton>
#include <QFileDialog>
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
    case PromptRequest::Information: break;
    }
    return QMessageBox::Information;
}
} // namespace

QMessageBox *Prompts::makeBox(const PromptRequest &request, QAbstractButton **acceptButton)
{
    auto *box = new QMessageBox(iconOf(request.kind), request.title, request.text, QMessageBox::NoButton,
                                request.parent);
    QAbstractButton *accept = nullptr;
    QAbstractButton *reject = nullptr;
    if (request.buttons != PromptRequest::TextButtons) {
        accept = box->addButton(QMessageBox::Yes);
        if (request.buttons == PromptRequest::YesNo)
            reject = box->addButton(QMessageBox::No);
    } else {
        if (request.acceptText.isEmpty())
            accept = box->addButton(QMessageBox::Ok);
        else
            accept = box->addButton(request.acceptText, QMessageBox::AcceptRole);
        if (!request.rejectText.isEmpty())
            reject = box->addButton(request.rejectText, QMessageBox::RejectRole);
        else if (request.kind == PromptRequest::Question)
            reject = box->addButton(QMessageBox::Cancel);
    }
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
        for (QAbstractButton *button : box->buttons())
            if (auto *push = qobject_cast<QPushButton *>(button))
                push->setAutoDefault(false);
        break;
    }
    if (acceptButton)
        *acceptButton = accept;
    return box;
}

bool WidgetPrompts::ask(const PromptRequest &request)
{
    QAbstractButton *accept = nullptr;
    QMessageBox *box = Prompts::makeBox(request, &accept);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (request.autoCloseMs > 0)
        QTimer::singleShot(request.autoCloseMs, box, &QMessageBox::close);
    QAbstractButton *clicked = nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&clicked](QAbstractButton *b) { clicked = b; });
    box->exec();
    return clicked != nullptr && clicked == accept;
}

QStringList WidgetPrompts::choosePaths(const FileRequest &request)
{
    QWidget *parent = request.parent;
    switch (request.kind) {
    case FileRequest::OpenFile: {
        const QString p = QFileDialog::getOpenFileName(parent, request.title, request.directory, request.filter);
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
    static WidgetPrompts *const dialogs = new WidgetPrompts; // lives until the process ends
    Prompts::setDialogHandler(dialogs);
}
