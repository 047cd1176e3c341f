#pragma once
// Opening the settings panel on one of its model tabs, from code below the application shell.
// The shell installs the function that does it; until then a request is only logged.

#include <functional>

class QWidget;

// tab 1: the whisper model tab, 2: the PaddleOCR model tab, other values keep the current tab.
using ShowSettingPageFunction = std::function<void(int tab)>;
void setShowSettingPageFunction(ShowSettingPageFunction function);

// Switches the main window to the settings panel (GUI thread only). Always returns null.
QWidget *showSettingPage(int tab);
