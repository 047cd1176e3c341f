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
    case PromptRequest::Plain: return QMessageBox::NoIcon;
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
    auto *box = new QMessageBox(iconOf(request.kind), request.title, request.text);
    QAbstractButton *accept = nullptr;
    if (request.acceptButton != 0) {
        accept = box->addButton(QMessageBox::StandardButton(request.acceptButton));
        box->setDefaultButton(static_cast<QPushButton *>(accept));
    } else if (request.acceptText.isEmpty()) {
        accept = box->addButton(QMessageBox::Ok);
    } else {
        accept = box->addButton(request.acceptText, QMessageBox::AcceptRole);
    }
    if (request.rejectButton != 0)
        box->addButton(QMessageBox::StandardButton(request.rejectButton));
    else if (!request.rejectText.isEmpty())
        box->addButton(request.rejectText, QMessageBox::RejectRole);
    else if (request.kind == PromptRequest::Question)
        box->addButton(QMessageBox::Cancel);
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

} // namespace Prompts

int showAutoCloseMessage(const QString &text)
{
    PromptRequest r;
    r.kind = PromptRequest::Plain;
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
