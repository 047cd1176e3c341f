#pragma once
// Every message box, question and file dialog of the program goes through this one interface.
//
// A handler can be installed in its place (tests answer prompts with it). Without one, a prompt is
// shown by the dialogs the application installs (setDialogHandler), and only on the GUI thread of a
// widget application that is not in the windowless mode; anywhere else, or before the dialogs are
// installed, its text is logged and the caller gets the "no / cancel" answer at once.

#include <QString>
#include <QStringList>

class QWidget;

struct PromptRequest
{
    enum Kind { Information, Warning, Critical, Question, Plain }; // Plain: a box without an icon

    Kind kind = Information;
    QString title;
    QString text;
    QString acceptText;  // text of the accepting button (OK / Yes); empty: the standard text
    QString rejectText;  // text of the rejecting button; empty: no rejecting button (Information) or the standard one
    int autoCloseMs = 0; // > 0: the box closes by itself after this time (answer: not accepted)
    QString informativeText; // a second text below the first; empty: none
    QString alternateText;   // a third button between the accepting and the rejecting one; empty: none
    // Standard buttons (QMessageBox::StandardButton values) in place of the texts above; 0: none.
    // An accepting standard button is also the default button.
    int acceptButton = 0;
    int rejectButton = 0;
    // Which button Return presses: the box's own choice, the accepting one, the rejecting one, none.
    enum DefaultButton { AutomaticDefault, AcceptDefault, RejectDefault, NoDefault };
    DefaultButton defaultButton = AutomaticDefault;
    QWidget *parent = nullptr; // the box is modal over this window when given
};

// The answer to a box: its accepting button, its third button, or anything else (rejecting button,
// Escape, closing the box, nothing shown).
enum class PromptAnswer { Accepted, Alternate, Rejected };

// The kinds of file whose dialogs remember their folder (FileRequest::fileKind).
namespace FileKind {
inline const QString Media = QStringLiteral("media");         // video and audio files added or relinked
inline const QString Project = QStringLiteral("project");     // project files opened and saved
inline const QString Subtitles = QStringLiteral("subtitles"); // SRT files read into the editor
inline const QString Export = QStringLiteral("export");       // subtitle and text files written, export folders
} // namespace FileKind

struct FileRequest
{
    enum Kind { OpenFile, OpenFiles, SaveFile, Folder };

    Kind kind = OpenFile;
    QString title;
    QString directory;   // start folder; for SaveFile also the proposed file name
    QString filter;
    QWidget *parent = nullptr; // the dialog is modal over this window when given
    // The kind of file (FileKind): the dialog starts in the folder last chosen for that kind (in place
    // of the folder of `directory`, whose file name stays proposed), and a choice is remembered.
    // Empty: no memory.
    QString fileKind;
};

class PromptHandler
{
public:
    virtual ~PromptHandler();
    // True when the user accepted (OK, Yes, the accepting button).
    virtual bool ask(const PromptRequest &request) = 0;
    // The chosen paths; empty when cancelled.
    virtual QStringList choosePaths(const FileRequest &request) = 0;
    // The answer to a box with a third button; by default ask() decides between accepting and rejecting.
    virtual PromptAnswer choose(const PromptRequest &request);
};

namespace Prompts {

// Installs a handler in place of the dialogs (null: the dialogs again). Not owned.
void setHandler(PromptHandler *handler);
PromptHandler *handler();

// The dialogs that show prompts in the window mode: the application installs its widget dialogs at
// start. Consulted only where canShowDialogs() holds. Not owned.
void setDialogHandler(PromptHandler *handler);
PromptHandler *dialogHandler();

// The process-wide windowless switch: while set, nothing is ever shown.
void setNonInteractive(bool on);
bool isNonInteractive();

// True when a dialog may be shown here and now (no handler involved).
bool canShowDialogs();

// Shows (or hands to the handler, or logs) the prompt; true when it was accepted.
bool ask(const PromptRequest &request);
// The same for a box that may carry a third button (alternateText): which button was chosen.
PromptAnswer choose(const PromptRequest &request);
// A modal question with the given buttons; true for the accepting one.
bool question(const QString &title, const QString &text, const QString &acceptText = QString(),
              const QString &rejectText = QString(), PromptRequest::Kind kind = PromptRequest::Question);
// An information box with one button.
void inform(const QString &title, const QString &text, PromptRequest::Kind kind = PromptRequest::Information);
// File and folder choosers; empty when cancelled or when nothing may be shown. A request with a file
// kind starts in the folder last chosen for that kind, and the folder of what is chosen is
// remembered (in the settings). A file to save whose name has no extension gets the filter's one
// when the filter names a single extension.
QStringList choosePaths(const FileRequest &request);
// The folder last chosen for a kind of file; empty when none was, or when it is gone.
QString rememberedFolder(const QString &fileKind);

} // namespace Prompts

// A parentless information box that deletes itself and closes after 2000 ms; returns the value of the
// message box's Ok button (0x400) when it was accepted, 0 when it closed otherwise or nothing could be
// shown.
int showAutoCloseMessage(const QString &text);
