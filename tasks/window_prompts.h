#pragma once
// The warning boxes of the batch page, over the window that shows them.

#include "model/prompts.h"

class QWidget;

namespace WindowPrompts {

// The buttons of a box: OK, the standard Yes and No, or Yes alone.
enum Buttons { Ok, YesNo, YesOnly };

// A warning box over parent; true when it was accepted (OK or Yes).
bool warn(QWidget *parent, const QString &title, const QString &text, Buttons buttons = Ok,
          PromptRequest::DefaultButton defaultButton = PromptRequest::AutomaticDefault);

} // namespace WindowPrompts
