/*
 * Turns the arguments of a warning box into a PromptRequest, hands it to Prompts::ask and returns
 * that call's answer to the caller.
 */
#include "tasks/window_prompts.h"

#include <QMessageBox>

namespace WindowPrompts {

bool warn(QWidget *parent, const QString &title, const QString &text, Buttons buttons,
          PromptRequest::DefaultButton defaultButton)
{
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = title;
    request.text = text;
    // YesNo and YesOnly both accept with Yes; for Ok the request keeps the buttons it was created
    // with.
    if (buttons != Ok)
        request.acceptButton = QMessageBox::Yes;
    if (buttons == YesNo)
        request.rejectButton = QMessageBox::No;
    request.defaultButton = defaultButton;
    request.parent = parent;
    return Prompts::ask(request);
}

} // namespace WindowPrompts
