#include "tasks/window_prompts.h"

namespace WindowPrompts {

bool warn(QWidget *parent, const QString &title, const QString &text, PromptRequest::Buttons buttons,
          PromptRequest::DefaultButton defaultButton)
{
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.parent = parent;
    return Prompts::ask(request);
}

} // namespace WindowPrompts
