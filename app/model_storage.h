#pragma once
// What the two model settings pages share: the storage folder (default, bookmark, chooser, opening
// it), the download entries of a page, telling the user that the engine is busy, and the lock of a
// page's model controls while a run holds the models.

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class DownloadListOBJ;
class DownloadListWidgetsClass;
class QLabel;
class QSettings;
class QWidget;

// Keeps a page's model controls (the model choice, its check and loading, the storage folder)
// disabled while a recognition run holds the shared models, and while the page loads a model in the
// background, with a note that says why. It follows the recognition lock: the controls come back
// when the lock is free again.
class ModelControlsLock : public QObject
{
    Q_OBJECT

public:
    ModelControlsLock(const QList<QWidget *> &controls, QLabel *note, QObject *parent);

    // The page's own background load (it locks the controls too, with its own note).
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // True while the controls are locked.
    bool isLocked() const { return m_locked; }

private:
    void update();

    QList<QPointer<QWidget>> m_controls;
    QPointer<QLabel> m_note;
    bool m_loading = false;
    bool m_locked = false;
};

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
