#pragma once
// The widget dialogs behind the prompts interface: message boxes and file dialogs.

#include "model/prompts.h"

class WidgetPrompts : public PromptHandler
{
public:
    bool ask(const PromptRequest &request) override;
    QStringList choosePaths(const FileRequest &request) override;
};

// Installs the widget dialogs as the prompts' dialogs for the life of the process.
void installWidgetPrompts();
