#pragma once
// The steps of start-up that main calls in order.

namespace Startup {

// Before the application object of the windowless mode exists: no prompt is ever shown in it.
void prepareWindowless();

// Window mode, from a timer about two seconds after the event loop started.
void checkForUpdates();

// Window mode: writes the missing settings defaults before any page reads them.
void ensureDefaults();

// Window mode: shows the main window.
void showMainWindow();

} // namespace Startup
