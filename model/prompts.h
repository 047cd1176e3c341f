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
    enum Kind { Information, Warning, Critical, Question };

    Kind kind = Information;
    QString title;
    QString text;
    QString acceptText;  // text of the accepting button (OK / Yes); empty: the standard text
    QString rejectText;  // text of the rejecting button; empty: no rejecting button (Information) or the standard one
    int autoCloseMs = 0; // > 0: the box closes by itself after this time (answer: not accepted)

    // The standard Yes (accepting) and No (rejecting) buttons in place of the two texts: YesNo shows
    // both, YesOnly the Yes button alone.
    enum Buttons { TextButtons, YesNo, YesOnly };
    Buttons buttons = TextButtons;
    // Which button Return presses: the box's own choice, the accepting one, the rejecting one, none.
    enum DefaultButton { AutomaticDefault, AcceptDefault, RejectDefault, NoDefault };
    DefaultButton defaultButton = AutomaticDefault;
    QWidget *parent = nullptr; // the box is modal over this window when given
};

struct FileRequest
{
    enum Kind { OpenFile, OpenFiles, SaveFile, Folder };

    Kind kind = OpenFile;
    QString title;
    QString directory;   // start folder; for SaveFile also the proposed file name
    QString filter;
    QWidget *parent = nullptr; // the dialog is modal over this window when given
};

class PromptHandler
{
public:
    virtual ~PromptHandler();
    // True when the user accepted (OK, Yes, the accepting button).
    virtual bool ask(const PromptRequest &request) = 0;
    // The chosen paths; empty when cancelled.
    virtual QStringList choosePaths(const FileRequest &request) = 0;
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
// A modal question with the given buttons; true for the accepting one.
bool question(const QString &title, const QString &text, const QString &acceptText = QString(),
              const QString &rejectText = QString(), PromptRequest::Kind kind = PromptRequest::Question);
// An information box with one button.
void inform(const QString &title, const QString &text, PromptRequest::Kind kind = PromptRequest::Information);
// File and folder choosers; empty when cancelled or when nothing may be shown.
QStringList choosePaths(const FileRequest &request);

} // namespace Prompts

// A parentless information box that deletes itself and closes after 2000 ms; returns the value of the
// message box's Ok button (0x400) when it was accepted, 0 when it closed otherwise or nothing could be
// shown.
int showAutoCloseMessage(const QString &text);
