#include "model/prompts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QThread>

#include <atomic>

PromptHandler::~PromptHandler() = default;

PromptAnswer PromptHandler::choose(const PromptRequest &request)
{
    return ask(request) ? PromptAnswer::Accepted : PromptAnswer::Rejected;
}

namespace {
std::atomic<PromptHandler *> g_handler{nullptr};
std::atomic<PromptHandler *> g_dialogs{nullptr};
std::atomic<bool> g_nonInteractive{false};

// The value of the message box's Ok button.
constexpr int kMessageBoxOk = 0x00000400;

void logUnshown(const char *what, const QString &title, const QString &text)
{
    qInfo().noquote() << "[" << what << "not shown]" << title << "-" << text;
}

// The dialogs, when a prompt may be shown here and now.
PromptHandler *shownDialogs()
{
    PromptHandler *dialogs = g_dialogs.load();
    return dialogs && Prompts::canShowDialogs() ? dialogs : nullptr;
}
} // namespace

namespace Prompts {

void setHandler(PromptHandler *h) { g_handler.store(h); }
PromptHandler *handler() { return g_handler.load(); }
void setDialogHandler(PromptHandler *h) { g_dialogs.store(h); }
PromptHandler *dialogHandler() { return g_dialogs.load(); }
void setNonInteractive(bool on) { g_nonInteractive.store(on); }
bool isNonInteractive() { return g_nonInteractive.load(); }

bool canShowDialogs()
{
    if (isNonInteractive())
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    return app && app->inherits("QApplication") && QThread::currentThread() == app->thread();
}

bool ask(const PromptRequest &request)
{
    if (PromptHandler *h = handler())
        return h->ask(request);
    if (PromptHandler *dialogs = shownDialogs())
        return dialogs->ask(request);
    logUnshown("prompt", request.title, request.text);
    return false;
}

PromptAnswer choose(const PromptRequest &request)
{
    PromptHandler *h = handler();
    if (!h)
        h = shownDialogs();
    if (!h) {
        logUnshown("prompt", request.title, request.text);
        return PromptAnswer::Rejected;
    }
    if (request.alternateText.isEmpty())
        return h->ask(request) ? PromptAnswer::Accepted : PromptAnswer::Rejected;
    return h->choose(request);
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
    if (PromptHandler *dialogs = shownDialogs())
        return dialogs->choosePaths(request);
    logUnshown("file dialog", request.title, request.directory);
    return {};
}

} // namespace Prompts

int showAutoCloseMessage(const QString &text)
{
    PromptRequest r;
    r.kind = PromptRequest::Plain;
    r.text = text;
    r.autoCloseMs = 2000;
    PromptHandler *h = Prompts::handler();
    if (!h)
        h = shownDialogs();
    if (!h) {
        logUnshown("message", QString(), text);
        return 0;
    }
    return h->ask(r) ? kMessageBoxOk : 0;
}
