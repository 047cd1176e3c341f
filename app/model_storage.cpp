#include "app/model_storage.h"

#include "app/download_list_obj.h"
#include "app/download_list_widgets_class.h"
#include "model/global_constants.h"
#include "media/file_access.h"
#include "model/prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace ModelStorage {

QString defaultFolder(const QString &name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + GlobalConstants::ORGANIZATION_NAME + QLatin1Char('/') + GlobalConstants::APPLICATION_NAME
        + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

QString storageFolder(const QSettings &settings, const QString &pathKey, const QString &bookmarkKey,
                      const QString &defaultName)
{
    const QString stored = settings.value(pathKey).toString();
    const QByteArray bookmark = settings.value(bookmarkKey).toByteArray();
    if (!bookmark.isEmpty())
        resolveBookmarkData(bookmark);
    return stored.isEmpty() ? defaultFolder(defaultName) : stored;
}

QString changeFolder(const QString &title, QSettings &settings, const QString &pathKey, const QString &bookmarkKey,
                     const QString &current, QLabel *label, const QList<DownloadListOBJ *> &downloads,
                     const std::function<void(const QString &)> &refresh)
{
    FileRequest request;
    request.kind = FileRequest::Folder;
    request.title = title;
    request.directory = current;
    const QStringList chosen = Prompts::choosePaths(request);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return QString();
    const QString path = chosen.first();
    label->setText(path);
    settings.setValue(pathKey, path);
    for (DownloadListOBJ *entry : downloads)
        entry->setTargetDir(path);
    refresh(path);
    settings.setValue(bookmarkKey, createBookmarkData(QUrl::fromLocalFile(path)));
    return path;
}

void openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QList<DownloadListOBJ *> makeDownloads(QObject *page, const QList<QPair<QString, QString>> &models,
                                       const QString &base, const QString &folder)
{
    QList<DownloadListOBJ *> downloads;
    for (const auto &model : models) {
        auto *entry = new DownloadListOBJ(page);
        entry->init(model.first, model.second, base + model.first, folder);
        downloads << entry;
    }
    return downloads;
}

void showDownloads(DownloadListWidgetsClass *list, const QList<DownloadListOBJ *> &downloads)
{
    list->setList(downloads);
    list->populate();
}

void tellEngineBusy()
{
    Prompts::inform(QCoreApplication::translate("ModelStorage", "提示"),
                    QCoreApplication::translate("ModelStorage", "识别引擎正忙，请稍后再试"), PromptRequest::Warning);
}

} // namespace ModelStorage
