#pragma once
// What the two model settings pages share: the storage folder (default, bookmark, chooser, opening
// it), the download entries of a page, and telling the user that the engine is busy.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class DownloadListOBJ;
class DownloadListWidgetsClass;
class QLabel;
class QObject;
class QSettings;

namespace ModelStorage {

// The default storage folder of one kind of models, <XDG data>/kelvo/lqxocr/<name>, created when
// missing. Nothing is stored.
QString defaultFolder(const QString &name);

// The stored storage folder, or the default one; a stored bookmark is resolved first.
QString storageFolder(const QSettings &settings, const QString &pathKey, const QString &bookmarkKey,
                      const QString &defaultName);

// Asks for a new storage folder (the prompts interface, with `title`), starting in `current`. When
// one is chosen: its path is stored, `label` shows it, the downloads look into it, `refresh`
// rebuilds the page's list, and its bookmark is stored. The new folder, or empty when cancelled.
QString changeFolder(const QString &title, QSettings &settings, const QString &pathKey, const QString &bookmarkKey,
                     const QString &current, QLabel *label, const QList<DownloadListOBJ *> &downloads,
                     const std::function<void(const QString &)> &refresh);

// Opens a folder in the desktop's file manager (a local-file address, so any character works).
void openFolder(const QString &path);

// One entry per (name, size text) pair, with the page as parent: address = base + name.
QList<DownloadListOBJ *> makeDownloads(QObject *page, const QList<QPair<QString, QString>> &models,
                                       const QString &base, const QString &folder);
// Hands the entries to the page's list and builds its rows.
void showDownloads(DownloadListWidgetsClass *list, const QList<DownloadListOBJ *> &downloads);

// Tells the user that a recognition run holds the models and the action must wait.
void tellEngineBusy();

} // namespace ModelStorage
