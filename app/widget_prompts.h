#pragma once
// The widget dialogs behind the prompts interface: message boxes and file dialogs.

#include "model/prompts.h"

class QAbstractButton;
class QMessageBox;

namespace Prompts {
// The message box that the widget dialogs show for the request, not shown yet, without a parent
// (the caller owns it); acceptButton receives its accepting button when given.
QMessageBox *makeBox(const PromptRequest &request, QAbstractButton **acceptButton = nullptr);
} // namespace Prompts

class WidgetPrompts : public PromptHandler
{
public:
    bool ask(const PromptRequest &request) override;
    QStringList choosePaths(const FileRequest &request) override;
};

// Installs the widget dialogs as the prompts' dialogs for the life of the process.
void installWidgetPrompts();
