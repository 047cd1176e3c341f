#include "media/media_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// "scheme:" at the start of a relative path: FFmpeg would take the scheme for a protocol.
bool looksLikeUrl(const QString &path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !QDir::isAbsolutePath(path) && scheme.match(path).hasMatch();
}

} // namespace

QString mediaPathProblem(const QString &path)
{
    if (path.isEmpty())
        return QCoreApplication::translate("MediaFile", "没有媒体文件路径");
    if (looksLikeUrl(path))
        return QCoreApplication::translate("MediaFile", "媒体路径不是本地文件 (不接受网址和协议): %1").arg(path);
    return QString();
}

QString mediaFileProblem(const QString &path)
{
    const QString problem = mediaPathProblem(path);
    if (!problem.isEmpty())
        return problem;
    const QFileInfo file(path);
    if (!file.exists())
        return QCoreApplication::translate("MediaFile", "媒体文件不存在: %1").arg(path);
    if (!file.isFile())
        return QCoreApplication::translate("MediaFile", "媒体路径不是普通文件: %1").arg(path);
    if (!file.isReadable())
        return QCoreApplication::translate("MediaFile", "媒体文件不可读: %1").arg(path);
    return QString();
}

QByteArray ffmpegFileName(const QString &path)
{
    return QByteArrayLiteral("file:") + QFileInfo(path).absoluteFilePath().toUtf8();
}
