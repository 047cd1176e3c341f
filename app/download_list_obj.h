#pragma once
// One downloadable model file of a settings page: its name, size text, address and target folder,
// whether it is installed there, and its transfer (a DownloadTool it owns).

#include <QObject>
#include <QString>

class DownloadTool;

class DownloadListOBJ : public QObject
{
    Q_OBJECT

public:
    explicit DownloadListOBJ(QObject *parent = nullptr);
    ~DownloadListOBJ() override;

    // Sets the entry up; called once, right after construction.
    void init(const QString &name, const QString &text, const QString &url, const QString &targetDir);
    // Starts the transfer; a failure to start turns the entry idle again with the reason.
    void start();
    // Stops the transfer: idle, percent 0, no partial file left.
    void stop();
    // A new target folder: a running transfer is stopped, the installed state recomputed.
    void setTargetDir(const QString &dir);
    // Installed: a file or folder named like the address's last path segment is in the target folder.
    void checkInstalled();

    bool isDownloading = false;
    int percent = 0;
    QString name;
    QString text;
    bool isInstalled = false;
    QString url;
    QString targetDir;
    // Why the last transfer failed; empty when it did not (cleared by each start).
    QString errorText;
    DownloadTool *tool = nullptr;

signals:
    // Emitted after every change that a row shows.
    void updataSig();

private:
    void onProgress(qint64 bytesRead, qint64 totalBytes, double progress);
    void onFinished();
    void onFailed(const QString &reason);
};
