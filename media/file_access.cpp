/*
 * Stores files as path bookmarks and shows them in the desktop's file manager. A bookmark holds
 * only a path, so it does not follow a file that is moved or renamed. Showing a file tries D-Bus
 * first and opens a folder instead when the bus or the call fails.
 */
#include "media/file_access.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

QByteArray createBookmarkData(const QUrl &url)
{
    if (!url.isLocalFile())
        return QByteArray();
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return QByteArray();
    return info.absoluteFilePath().toUtf8();
}

QUrl resolveBookmarkData(const QByteArray &data)
{
    const QString path = QString::fromUtf8(data);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qWarning() << "Failed to resolve the bookmark data.";
        return QUrl();
    }
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void revealInFinder(const QUrl &url)
{
    if (url.isEmpty())
        return;
    // A URL without the file scheme is used as path text, so a bare /v/a.mp4 works too.
    const QString local = url.isLocalFile() ? url.toLocalFile() : url.toString();
    const QFileInfo info(local);
    const QUrl folder = QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // The call does not block; its reply may take up to 3000 ms. The lambda copies folder because
    // this function has returned by then, and the watcher frees itself.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError()) {
            qDebug() << "FileManager1 not available:" << watcher->error().message();
            QDesktopServices::openUrl(folder);
        }
        watcher->deleteLater();
    });
}

QString getBundlePath()
{
    // cleanPath resolves the dots as text: /opt/app/bin/.. becomes /opt/app.
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    qDebug() << "Bundle path =" << path;
    return path;
}
