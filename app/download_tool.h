#pragma once
// One HTTP GET of one file into a folder, with progress, completion and failure signals.
//
// The data goes, as it arrives, into a hidden partial file beside the target (".<name>.part"), so a
// file of that name that is already there is never touched by a transfer that does not complete.
// Only a transfer that ended without error, with as many bytes as the server announced (when it
// announced a length), replaces the target; a stop or a failure removes the partial file.

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class DownloadTool : public QObject
{
    Q_OBJECT

public:
    // Redirects the tool follows itself (beyond those the network layer follows) before it gives up;
    // also the bound handed to the network layer for each request.
    static constexpr int maxRedirects = 10;

    DownloadTool(const QString &address, const QString &saveDir, QObject *parent = nullptr);
    // Ends a running transfer and removes its partial file.
    ~DownloadTool() override;

    // Starts the transfer; a failure to start is reported through sigDownloadFailed before it returns.
    void startDownload();
    // Ends the transfer as asked by the user: nothing is emitted afterwards, no partial file stays.
    void cancelDownload();

    // The file a completed transfer writes, and the partial file it writes meanwhile.
    QString targetPath() const;
    QString partialPath() const;

    // Moves `from` over `to` in one step (a rename within one file system), replacing a file that
    // is there; false with the system's reason otherwise.
    static bool replaceFile(const QString &from, const QString &to, QString *why);

    QString urlText;
    QString saveDir;
    QString fileName = QStringLiteral("tmp");
    QUrl url;
    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    bool httpRequestAborted = false;

signals:
    void sigProgress(qint64 bytesRead, qint64 totalBytes, double progress);
    // The file is complete under targetPath().
    void sigDownloadFinished();
    // The transfer ended without a file; reason says why, for the user.
    void sigDownloadFailed(QString reason);

private slots:
    void httpFinished();
    void httpReadyRead();
    void networkReplyProgress(qint64 bytesRead, qint64 totalBytes);

private:
    void startRequest(const QUrl &requestUrl);
    // Drops the current reply without letting it report anything more.
    void detachReply();
    void closeAndRemovePartial();
    void fail(const QString &reason);

    int m_redirects = 0;
    qint64 m_written = 0;
};
