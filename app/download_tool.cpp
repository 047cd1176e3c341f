#include "app/download_tool.h"

#include "model/global_constants.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkRequest>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The network layer keeps at most this much received data before the file takes it: a transfer of
// several gigabytes runs in constant memory, and each write is small enough that the GUI thread
// never waits long on the disk (a 4 MiB write could take 70 ms on a busy disk, 256 KiB about 15).
constexpr qint64 kReadBufferBytes = 256 * 1024;

bool isWebScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

bool DownloadTool::replaceFile(const QString &from, const QString &to, QString *why)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

DownloadTool::DownloadTool(const QString &address, const QString &saveDir_, QObject *parent)
    : QObject(parent), urlText(address), saveDir(saveDir_)
{
    // The program may end while a transfer runs (its pages live until then): no partial file stays.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DownloadTool::cancelDownload);
}

DownloadTool::~DownloadTool()
{
    detachReply();
    closeAndRemovePartial();
}

QString DownloadTool::targetPath() const
{
    return saveDir + QLatin1Char('/') + fileName;
}

QString DownloadTool::partialPath() const
{
    return saveDir + QStringLiteral("/.") + fileName + QStringLiteral(".part");
}

void DownloadTool::startDownload()
{
    detachReply();
    closeAndRemovePartial();
    httpRequestAborted = false;
    m_redirects = 0;
    m_written = 0;

    const QUrl parsed = QUrl::fromUserInput(urlText);
    if (!parsed.isValid() || !isWebScheme(parsed) || parsed.host().isEmpty()) {
        fail(tr("下载地址无效：%1").arg(urlText));
        return;
    }
    if (GlobalConstants::isPlaceholderAddress(parsed.toString())) {
        fail(tr("下载服务尚未配置（%1）").arg(parsed.host()));
        return;
    }
    // The name comes from the address; one that would leave the folder is not taken.
    const QString name = parsed.fileName(QUrl::FullyDecoded);
    fileName = name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        ? QStringLiteral("tmp")
        : name;
    if (saveDir.isEmpty())
        saveDir = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp");
    if (!QDir().mkpath(saveDir)) {
        fail(tr("无法创建文件夹：%1").arg(saveDir));
        return;
    }
    file = std::make_unique<QFile>(partialPath());
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = file->errorString();
        file.reset();
        fail(tr("无法写入文件：%1").arg(why));
        return;
    }
    startRequest(parsed);
}

void DownloadTool::cancelDownload()
{
    httpRequestAborted = true;
    detachReply();
    closeAndRemovePartial();
}

void DownloadTool::startRequest(const QUrl &requestUrl)
{
    url = requestUrl;
    httpRequestAborted = false;
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // The announced length then counts the bytes that reach the file.
    request.setRawHeader("Accept-Encoding", "identity");
    reply = manager.get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::finished, this, &DownloadTool::httpFinished);
    connect(reply, &QIODevice::readyRead, this, &DownloadTool::httpReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadTool::networkReplyProgress);
}

void DownloadTool::httpReadyRead()
{
    if (!file || !reply)
        return;
    const QByteArray data = reply->readAll();
    if (file->write(data) != data.size()) {
        fail(tr("无法写入文件：%1").arg(file->errorString()));
        return;
    }
    m_written += data.size();
}

void DownloadTool::networkReplyProgress(qint64 bytesRead, qint64 totalBytes)
{
    emit sigProgress(bytesRead, totalBytes, double(bytesRead) / double(totalBytes));
}

void DownloadTool::httpFinished()
{
    QNetworkReply *finished = reply;
    if (!finished || httpRequestAborted)
        return;
    httpReadyRead(); // what is still buffered
    if (!file)
        return;
    if (finished->error() != QNetworkReply::NoError) {
        // An answer of the server says so in its own short words; anything else as the network says.
        const QVariant status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400)
            fail(tr("服务器答复：%1 %2")
                     .arg(status.toInt())
                     .arg(finished->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        else
            fail(finished->errorString());
        return;
    }

    // A redirect the network layer did not follow itself.
    const QVariant target = finished->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!target.isNull()) {
        const QUrl next = url.resolved(target.toUrl());
        if (++m_redirects > maxRedirects) {
            fail(tr("重定向次数过多"));
            return;
        }
        if (!next.isValid() || !isWebScheme(next)) {
            fail(tr("下载地址无效：%1").arg(next.toString()));
            return;
        }
        detachReply();
        if (!file->resize(0) || !file->seek(0)) {
            fail(tr("无法写入文件：%1").arg(file->errorString()));
            return;
        }
        m_written = 0;
        startRequest(next);
        return;
    }

    const QVariant announced = finished->header(QNetworkRequest::ContentLengthHeader);
    detachReply();
    if (!file->flush()) {
        fail(tr("无法写入文件：%1").arg(file->errorString()));
        return;
    }
    file->close();
    if (announced.isValid() && announced.toLongLong() != m_written) {
        fail(tr("文件不完整：收到 %1 字节，应为 %2 字节").arg(m_written).arg(announced.toLongLong()));
        return;
    }
    QString why;
    if (!replaceFile(partialPath(), targetPath(), &why)) {
        fail(tr("无法保存文件：%1").arg(why));
        return;
    }
    file.reset();
    emit sigDownloadFinished();
}

void DownloadTool::detachReply()
{
    if (!reply)
        return;
    QNetworkReply *r = reply;
    reply = nullptr;
    r->disconnect(this);
    if (r->isRunning())
        r->abort();
    r->deleteLater();
}

void DownloadTool::closeAndRemovePartial()
{
    if (!file)
        return;
    file->close();
    QFile::remove(file->fileName());
    file.reset();
}

void DownloadTool::fail(const QString &reason)
{
    qDebug().noquote() << "download failed:" << urlText << "-" << reason;
    detachReply();
    closeAndRemovePartial();
    emit sigDownloadFailed(reason);
}
