#pragma once
// Media paths are local files, never URLs: a path from a project record, the command line or the
// REST interface is outside input, and FFmpeg would otherwise read "http://...", "concat:..." and the
// like as protocols. Every FFmpeg open of the media layer reads the descriptor openMediaFile gives
// and allows the file protocol only.
//
// What is checked is what is read: the path is resolved once (links and ".." as the system follows
// them, never cleaned as text), the file is opened without waiting (a named pipe or a device would
// hold the opening thread for good) and the open descriptor must be a regular file. A link that
// flips between the look and the open finds the descriptor refused, not a hung thread.

#include <QByteArray>
#include <QString>

// Why `path` cannot name a local media file at all: empty, or written as a URL (a scheme such as
// "http:" or "concat:" in front of a relative path). Empty for any local path, existing or not.
QString mediaPathProblem(const QString &path);

// A regular file open for reading (the descriptor is closed with the object), or why there is none.
class OpenMediaFile
{
public:
    OpenMediaFile() = default;
    OpenMediaFile(OpenMediaFile &&other) noexcept;
    OpenMediaFile &operator=(OpenMediaFile &&other) noexcept;
    OpenMediaFile(const OpenMediaFile &) = delete;
    OpenMediaFile &operator=(const OpenMediaFile &) = delete;
    ~OpenMediaFile();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Hands the descriptor over: the caller closes it.
    int release();
    // The absolute path with every link and ".." resolved (empty when the path does not resolve).
    const QString &resolvedPath() const { return m_resolved; }
    // Why the file cannot be read; empty when it is open.
    const QString &error() const { return m_error; }

private:
    friend OpenMediaFile openMediaFile(const QString &path);
    int m_fd = -1;
    QString m_resolved;
    QString m_error;
};

// Opens a local media file for reading: mediaPathProblem, then a path that does not resolve, names
// no regular file (a folder, a pipe, a device: never opened) or cannot be read, is refused with
// the reason. Never blocks.
OpenMediaFile openMediaFile(const QString &path);

// Why a local media file cannot be read (openMediaFile's reason); empty when it can be opened.
QString mediaFileProblem(const QString &path);
