#pragma once
// The widget dialogs behind the prompts interface: message boxes and file dialogs.

#include "model/prompts.h"

class QAbstractButton;
class QMessageBox;

namespace Prompts {
// The message box that the widget dialogs show for the request, not shown yet, without a parent
// (the caller owns it); acceptButton receives its accepting button when given, alternateButton its
// third one. Texts are shown as plain text, never as rich text.
QMessageBox *makeBox(const PromptRequest &request, QAbstractButton **acceptButton = nullptr,
                     QAbstractButton **alternateButton = nullptr);
} // namespace Prompts

class WidgetPrompts : public PromptHandler
{
public:
    bool ask(const PromptRequest &request) override;
    PromptAnswer choose(const PromptRequest &request) override;
    QStringList choosePaths(const FileRequest &request) override;
};

// Installs the widget dialogs as the prompts' dialogs for the life of the process.
void installWidgetPrompts();
