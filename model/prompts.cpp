/*
 * Routes each prompt and file chooser to one of three ends: an installed handler, the
 * application's dialogs, or a log line with the negative answer. The handler pointers and the
 * windowless switch are process-wide atomics, so they can be set on one thread and read on
 * another. An installed handler goes first and skips the windowless and thread checks, so it may
 * be called on any thread that asks. File choosers also read the last folder from the settings
 * before the call and write the new one after it.
 */
#include "model/prompts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QThread>

#include "model/global_constants.h"

#include <atomic>

PromptHandler::~PromptHandler() = default;

// Fallback for handlers that know two answers: it never returns Alternate, so a third button needs
// an override.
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

// Where the folder last chosen for a kind of file is kept.
QString folderKey(const QString &fileKind)
{
    return QStringLiteral("fileDialogs/") + fileKind;
}

QSettings appSettings()
{
    // QSettings can't be copied; returning the temporary directly works because C++17 builds it in
    // the caller's place.
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

// The request as the dialog gets it: in the remembered folder of its kind, when there is one.
FileRequest withRememberedFolder(const FileRequest &request)
{
    FileRequest r = request;
    const QString folder = Prompts::rememberedFolder(request.fileKind);
    if (folder.isEmpty())
        return r;
    // A save path that is not an existing folder is taken as a proposed file name: "/old/a.srt"
    // with remembered "/subs" becomes "/subs/a.srt". An empty path or an existing folder is
    // replaced whole.
    if (r.kind == FileRequest::SaveFile && !r.directory.isEmpty() && !QFileInfo(r.directory).isDir())
        r.directory = QDir(folder).filePath(QFileInfo(r.directory).fileName());
    else
        r.directory = folder;
    return r;
}

void rememberFolder(const FileRequest &request, const QString &chosen)
{
    if (request.fileKind.isEmpty() || chosen.isEmpty())
        return;
    // A chosen folder is kept itself; for a file, the folder that holds it.
    const QString folder = request.kind == FileRequest::Folder ? chosen : QFileInfo(chosen).absolutePath();
    appSettings().setValue(folderKey(request.fileKind), QDir::cleanPath(folder));
}

// A name to save without an extension gets the one extension the filter names ("Files (*.srt)").
QString withExtension(const QString &path, const QString &filter)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    QSet<QString> extensions;
    QString extension;
    for (auto it = pattern.globalMatch(filter); it.hasNext();) {
        extension = it.next().captured(1);
        // Lower case makes "*.srt *.SRT" count as one extension, while the last spelling found is
        // the one appended. "*.srt *.txt" gives two and "*.*" gives none, so both leave the path
        // unchanged.
        extensions.insert(extension.toLower());
    }
    if (extensions.size() != 1)
        return path;
    return path + QLatin1Char('.') + extension;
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
    // The class is checked by name, which needs no widgets header here; a plain QCoreApplication
    // or QGuiApplication can't show widgets.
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
    // Two-button requests go through ask(), so a handler's choose() gets only requests with a
    // third button from here.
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
    // An empty text would otherwise leave the choice of reject button to the handler; an empty
    // acceptText is passed on as it is.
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
    PromptHandler *h = handler();
    if (!h)
        h = shownDialogs();
    if (!h) {
        logUnshown("file dialog", request.title, request.directory);
        return {};
    }
    QStringList chosen = h->choosePaths(withRememberedFolder(request));
    if (request.kind == FileRequest::SaveFile && !chosen.isEmpty())
        chosen.first() = withExtension(chosen.first(), request.filter);
    // With several files chosen, the first one decides the folder. A cancelled dialog leaves the
    // stored folder as it was.
    if (!chosen.isEmpty())
        rememberFolder(request, chosen.first());
    return chosen;
}

QString rememberedFolder(const QString &fileKind)
{
    if (fileKind.isEmpty())
        return QString();
    const QString folder = appSettings().value(folderKey(fileKind)).toString();
    // A missing folder counts as none, but its setting stays, so it is used again once the folder
    // is back, as with a reconnected drive.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace Prompts

int showAutoCloseMessage(const QString &text)
{
    PromptRequest r;
    r.kind = PromptRequest::Plain;
    r.text = text;
    r.autoCloseMs = 2000;
    // Same order of handler, dialogs and log as Prompts::ask(), repeated here so that the log
    // entry says "message".
    PromptHandler *h = Prompts::handler();
    if (!h)
        h = shownDialogs();
    if (!h) {
        logUnshown("message", QString(), text);
        return 0;
    }
    return h->ask(r) ? kMessageBoxOk : 0;
}
