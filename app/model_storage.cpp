/*
 * Supplies the folder, download and busy-message helpers that two model pages share, and an object
 * that enables or disables a page's model controls. The folder helpers work on the settings object
 * and keys handed in, so the same steps serve either page. A folder change travels outward from
 * the chosen path to the label, the settings, the download entries and then the page's own
 * callback. The controls lock combines two conditions, the page's own load and the recognition
 * lock, and works out its state again when either one changes.
 */
#include "app/model_storage.h"

#include "app/download_list_obj.h"
#include "app/download_list_widgets_class.h"
#include "model/global_constants.h"
#include "media/file_access.h"
#include "model/prompts.h"
#include "job/recognition_lock.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

ModelControlsLock::ModelControlsLock(const QList<QWidget *> &controls, QLabel *note, QObject *parent)
    : QObject(parent), m_note(note)
{
    for (QWidget *control : controls)
        m_controls << control;
    connect(RecognitionLock::watch(), &RecognitionLockWatch::heldChanged, this, &ModelControlsLock::update);
    // The signal reports later changes only, so a page built while a run is under way needs this
    // first call to start out locked.
    update();
}

void ModelControlsLock::setLoading(bool loading)
{
    m_loading = loading;
    update();
}

void ModelControlsLock::update()
{
    const bool held = RecognitionLock::isHeld();
    m_locked = m_loading || held;
    // The guarded pointers turn null when a widget is destroyed, so the lock may outlive some of
    // its controls.
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control)
            control->setEnabled(!m_locked);
    if (!m_note)
        return;
    // Loading is tested first because a page's check can itself hold the recognition lock. With
    // both conditions true, the note must speak of the load and not of a running job.
    if (m_loading)
        m_note->setText(QCoreApplication::translate("ModelStorage", "正在加载模型，请稍候……"));
    else if (held)
        m_note->setText(QCoreApplication::translate("ModelStorage",
                                                    "识别任务正在使用模型：任务结束后才能更换、验证或加载模型。"));
    m_note->setVisible(m_locked);
}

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
    // The result of resolving is not used here: the returned path comes from the path key alone,
    // and the default folder is created only when that key is empty.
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
    // Cancelling leaves before the label, the settings or the downloads are touched, so the page
    // keeps its old folder.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return QString();
    const QString path = chosen.first();
    label->setText(path);
    settings.setValue(pathKey, path);
    for (DownloadListOBJ *entry : downloads)
        entry->setTargetDir(path);
    // Runs after the path is stored and the entries are retargeted, so a callback that reads
    // either one finds the new folder.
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
        // The address is plain concatenation, so the base must already end with its separator:
        // "x/main/" and "a.onnx" give "x/main/a.onnx".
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
