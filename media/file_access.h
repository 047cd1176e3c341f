#pragma once
// File access services: bookmarks that keep a file reachable across launches, showing a file in the
// desktop's file manager, and the application's own folder.
//
// A bookmark is the file's absolute path as UTF-8; resolving it checks that the file still exists.

#include <QByteArray>
#include <QString>
#include <QUrl>

// The bookmark of a local file or folder that exists; empty bytes otherwise.
QByteArray createBookmarkData(const QUrl &url);

// The URL a bookmark stands for; an empty URL (and the log line "Failed to resolve the bookmark
// data.") when the bytes are empty or the file is gone.
QUrl resolveBookmarkData(const QByteArray &data);

// Shows the file selected in the desktop's file manager (FileManager1 over D-Bus), falling back to
// opening its folder. Never runs a shell. Needs an event loop on the calling thread for the fall-back
// after a D-Bus failure.
void revealInFinder(const QUrl &url);

// The folder one level above the executable's folder (where "Resources" lies); also logged.
QString getBundlePath();
