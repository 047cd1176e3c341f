#include "app/model_storage.h"

#include "app/download_list_obj.h"
#include "app/download_list_widgets_class.h"
#include "model/global_constants.h"
#include "model/platform/file_access.h"
#include "model/prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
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

QString chooseFolder(const QString &title, const QString &start)
{
    FileRequest request;
    request.kind = FileRequest::Folder;
    request.title = title;
    request.directory = start;
    const QStringList chosen = Prompts::choosePaths(request);
    return chosen.isEmpty() ? QString() : chosen.first();
}

void storeFolder(QSettings &settings, const QString &pathKey, const QString &bookmarkKey, const QString &path)
{
    settings.setValue(pathKey, path);
    settings.setValue(bookmarkKey, createBookmarkData(QUrl::fromLocalFile(path)));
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

void retarget(const QList<DownloadListOBJ *> &downloads, const QString &folder)
{
    for (DownloadListOBJ *entry : downloads)
        entry->setTargetDir(folder);
}

void tellEngineBusy()
{
    Prompts::inform(QCoreApplication::translate("ModelStorage", "提示"),
                    QCoreApplication::translate("ModelStorage", "识别引擎正忙，请稍后再试"), PromptRequest::Warning);
}

} // namespace ModelStorage
