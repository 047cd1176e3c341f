#pragma once
// The maker's web pages, opened in the desktop's browser, and the About box.
//
// Every address lies on the maker's web host (a setting). While it is still the shipped placeholder
// (reserved ".invalid" domain) nothing is opened: the user is told that the service is not
// configured.

#include <QString>

// Opens an address in the browser (tolerant parsing); a placeholder address is not opened and the
// user is told so. False when nothing was handed to the browser.
bool openWebPage(const QString &address);

// The maker's other software.
void openMoreAppsPage();
// The maker's contact page.
void openContactPage();
// This product's page.
void openProductPage();
// Help on downloading whisper models by hand.
void openModelDownloadHelpPage();
// Help on downloading PaddleOCR models by hand.
void openPPOCRModelDownloadHelpPage();

// The About box: version, an empty line, "more information" and the web host's name; modal.
void showAboutBox();
