#pragma once
// Showing a file in the desktop's file manager from the task list, through a function that can be
// replaced (tests record what would be shown).

#include <functional>

class QUrl;

using RevealFunction = std::function<void(const QUrl &url)>;

// Installs the function (an empty function restores the file manager).
void setRevealFunction(RevealFunction function);

// Shows the local file or folder of url selected in the file manager; an empty url shows nothing.
void revealFile(const QUrl &url);
