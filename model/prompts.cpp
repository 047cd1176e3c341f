#include "model/prompts.h"

#include <QApplication>
#include <QAbstractButton>
#include <QPushButton>
#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>

PromptHandler::~PromptHandler() = default;

namespace {
std::atomic<PromptHandler *> g_handler{nullptr};
std::atomic<bool> g_nonInteractive{false};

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

void logUnshown(const char *what, const QString &title, const QString &text)
{
    qInfo().noquote() << "[" << what << "not shown]" << title << "-" << text;
}
} // namespace

namespace Prompts {

void setHandler(PromptHandler *h) { g_handler.store(h); }
PromptHandler *handler() { return g_handler.load(); }
void setNonInteractive(bool on) { g_nonInteractive.store(on); }
bool isNonInteractive() { return g_nonInteractive.load(); }

bool canShowDialogs()
{
    if (isNonInteractive())
        return false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

QMessageBox *makeBox(const PromptRequest &request, QAbstractButton **acceptButton)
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

bool ask(const PromptRequest &request)
{
    if (PromptHandler *h = handler())
        return h->ask(request);
    if (!canShowDialogs()) {
        logUnshown("prompt", request.title, request.text);
        return false;
    }
    QAbstractButton *accept = nullptr;
    QMessageBox *box = makeBox(request, &accept);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (request.autoCloseMs > 0)
        QTimer::singleShot(request.autoCloseMs, box, &QMessageBox::close);
    QAbstractButton *clicked = nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&clicked](QAbstractButton *b) { clicked = b; });
    box->exec();
    return clicked != nullptr && clicked == accept;
}

bool question(const QString &title, const QString &text, const QString &acceptText, const QString &rejectText,
              PromptRequest::Kind kind)
{
    PromptRequest r;
    r.kind = kind;
    r.title = title;
    r.text = text;
    r.acceptText = acceptText;
    r.rejectText = rejectText.isEmpty() ? QObject::tr("取消") : rejectText;
    return ask(r);
}

void inform(const QString &title, const QString &text, PromptRequest::Kind kind)
{
    PromptRequest r;
    r.kind = kind;
    r.title = title;
    r.text = text;
    ask(r);
}

QStringList choosePaths(const FileRequest &request)
{
    if (PromptHandler *h = handler())
        return h->choosePaths(request);
    if (!canShowDialogs()) {
        logUnshown("file dialog", request.title, request.directory);
        return {};
    }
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

} // namespace Prompts

int showAutoCloseMessage(const QString &text)
{
    PromptRequest r;
    r.kind = PromptRequest::Information;
    r.text = text;
    r.autoCloseMs = 2000;
    if (PromptHandler *h = Prompts::handler())
        return h->ask(r) ? QMessageBox::Ok : 0;
    if (!Prompts::canShowDialogs()) {
        logUnshown("message", QString(), text);
        return 0;
    }
    auto *box = new QMessageBox;
    box->setText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(2000, box, &QMessageBox::close);
    return box->exec();
}
