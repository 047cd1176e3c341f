#pragma once
// The steps of start-up that main calls in order.

class QTranslator;

namespace Startup {

// Before the application object of the windowless mode exists: no prompt is ever shown in it.
void prepareWindowless();

// Both modes: the core's way to the settings panel reaches the main window's panel; reads of media
// files on this (the GUI) thread are reported as warnings, for none may happen here.
void installHooks();

// Window mode, from a timer about two seconds after the event loop started.
void checkForUpdates();

// Window mode: loads the English interface into the translator and installs it when the interface
// language setting is exactly "en"; true when it was installed.
bool installTranslator(QTranslator &translator);

// Window mode: Qt's own texts (the standard buttons Yes, No, OK, Cancel, the file dialogs) follow
// the interface language: Qt's Chinese translation is installed unless the interface is English.
// True when a translation was installed.
bool installQtTranslator(QTranslator &translator);

// Window mode: writes the missing settings defaults before any page reads them.
void ensureDefaults();

// Window mode: shows the main window (built on first use).
void showMainWindow();

} // namespace Startup
