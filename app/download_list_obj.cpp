/*
 * Keeps the state that a row shows for one download and drives its transfer. init() must run
 * first, since it creates the tool and connects its signals; progress, completion and failure then
 * come back through the on… handlers. Each of these updates the public fields before emitting
 * updataSig(), so a listener reads a consistent state.
 */
#include "app/download_list_obj.h"

#include "app/download_tool.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

DownloadListOBJ::DownloadListOBJ(QObject *parent) : QObject(parent)
{
}

DownloadListOBJ::~DownloadListOBJ()
{
    // The tool has no QObject parent, so it is deleted here; its destructor also ends a running
    // transfer.
    delete tool;
}

void DownloadListOBJ::init(const QString &name_, const QString &text_, const QString &url_, const QString &targetDir_)
{
    name = name_;
    text = text_;
    url = url_;
    targetDir = targetDir_;
    isInstalled = false;
    checkInstalled();
    // The transfer writes into the target folder itself (hidden partial file, renamed when complete).
    tool = new DownloadTool(url, targetDir);
    connect(tool, &DownloadTool::sigProgress, this, &DownloadListOBJ::onProgress);
    connect(tool, &DownloadTool::sigDownloadFinished, this, &DownloadListOBJ::onFinished);
    connect(tool, &DownloadTool::sigDownloadFailed, this, &DownloadListOBJ::onFailed);
}

void DownloadListOBJ::start()
{
    errorText.clear();
    percent = 0;
    // Set before startDownload(), which can fail before it returns: onFailed() then has the last
    // word and the entry ends idle.
    isDownloading = true;
    emit updataSig();
    if (tool)
        tool->startDownload();
}

void DownloadListOBJ::stop()
{
    if (tool)
        tool->cancelDownload();
    isDownloading = false;
    percent = 0;
    emit updataSig();
}

void DownloadListOBJ::setTargetDir(const QString &dir)
{
    // Cancelled before saveDir changes, because the tool builds its partial and target paths from
    // saveDir when the transfer completes.
    if (isDownloading && tool)
        tool->cancelDownload();
    isDownloading = false;
    percent = 0;
    isInstalled = false;
    targetDir = dir;
    if (tool)
        tool->saveDir = dir;
    checkInstalled();
    emit updataSig();
}

void DownloadListOBJ::checkInstalled()
{
    const QString segment = QFileInfo(url).fileName();
    // An address ending in a slash has an empty segment, which would otherwise test the folder
    // itself.
    isInstalled = !segment.isEmpty() && !segment.startsWith(QLatin1Char('.'))
        && QFileInfo::exists(QDir(targetDir).filePath(segment)) && QDir(targetDir).exists();
}

void DownloadListOBJ::onProgress(qint64, qint64, double progress)
{
    isDownloading = true;
    // An unknown total gives a negative value (the row keeps its download look), no total 0.
    const double value = progress * 100.0;
    // 1 of 3 bytes gives 33; 500 bytes of an unknown total (-1) give -50000, bounded to -1;
    // division by zero is not finite and gives 0.
    percent = std::isfinite(value) ? int(qBound(-1.0, value, 100.0)) : 0;
    emit updataSig();
}

void DownloadListOBJ::onFinished()
{
    isDownloading = false;
    const QString source = tool->targetPath();
    const QString destination = QDir(targetDir).filePath(name);
    QString why;
    if (source != destination && !DownloadTool::replaceFile(source, destination, &why)) {
        QFile::remove(source);
        errorText = tr("无法保存文件：%1").arg(why);
    }
    checkInstalled();
    emit updataSig();
}

void DownloadListOBJ::onFailed(const QString &reason)
{
    isDownloading = false;
    percent = 0;
    errorText = reason;
    emit updataSig();
}
