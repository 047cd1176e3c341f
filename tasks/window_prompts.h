#pragma once
// The warning boxes of the batch page, over the window that shows them.

#include "model/prompts.h"

class QWidget;

namespace WindowPrompts {

// A warning box over parent; true when it was accepted (OK or Yes).
bool warn(QWidget *parent, const QString &title, const QString &text,
          PromptRequest::Buttons buttons = PromptRequest::TextButtons,
          PromptRequest::DefaultButton defaultButton = PromptRequest::AutomaticDefault);

} // namespace WindowPrompts
