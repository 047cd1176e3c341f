#include "media/media_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "scheme:" at the start of a relative path: FFmpeg would take the scheme for a protocol.
bool looksLikeUrl(const QString &path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !QDir::isAbsolutePath(path) && scheme.match(path).hasMatch();
}

QString missingText(const QString &path)
{
    return QCoreApplication::translate("MediaFile", "媒体文件不存在: %1").arg(path);
}

QString notRegularText(const QString &path)
{
    return QCoreApplication::translate("MediaFile", "媒体路径不是普通文件: %1").arg(path);
}

QString unreadableText(const QString &path)
{
    return QCoreApplication::translate("MediaFile", "媒体文件不可读: %1").arg(path);
}

QString systemErrorText(const QString &path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return missingText(path);
    if (error == EACCES || error == EPERM)
        return unreadableText(path);
    return QCoreApplication::translate("MediaFile", "无法打开媒体文件 %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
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

OpenMediaFile::OpenMediaFile(OpenMediaFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_resolved(std::move(other.m_resolved)), m_error(std::move(other.m_error))
{
}

OpenMediaFile &OpenMediaFile::operator=(OpenMediaFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_resolved = std::move(other.m_resolved);
        m_error = std::move(other.m_error);
    }
    return *this;
}

OpenMediaFile::~OpenMediaFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int OpenMediaFile::release()
{
    return std::exchange(m_fd, -1);
}

OpenMediaFile openMediaFile(const QString &path)
{
    OpenMediaFile file;
    file.m_error = mediaPathProblem(path);
    if (!file.m_error.isEmpty())
        return file;
    const QByteArray native = QFile::encodeName(path);
    if (native.contains('\0')) {
        file.m_error = missingText(path);
        return file;
    }
    // Resolved by the system, once: "link/../x" is the parent of the link's target, not the folder
    // the text names.
    char *real = ::realpath(native.constData(), nullptr);
    if (!real) {
        file.m_error = systemErrorText(path, errno);
        return file;
    }
    const QByteArray resolved(real);
    std::free(real);
    file.m_resolved = QFile::decodeName(resolved);
    // Anything but a regular file is refused before it is opened: opening a device may do
    // something by itself.
    struct stat st{};
    if (::stat(resolved.constData(), &st) != 0) {
        file.m_error = systemErrorText(path, errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.m_error = notRegularText(path);
        return file;
    }
    // Opened without waiting: should the name have become a pipe since, the open returns at once
    // and the descriptor is refused below.
    const int fd = ::open(resolved.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        file.m_error = systemErrorText(path, errno);
        return file;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        file.m_error = notRegularText(path);
        return file;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.m_fd = fd;
    return file;
}

QString mediaFileProblem(const QString &path)
{
    return openMediaFile(path).error();
}
