#pragma once
// Media paths are local files, never URLs: a path from a project record, the command line or the
// REST interface is outside input, and FFmpeg would otherwise read "http://...", "concat:..." and the
// like as protocols. Every FFmpeg open of the media layer goes through ffmpegFileName and allows the
// file protocol only.

#include <QByteArray>
#include <QString>

// Why `path` cannot name a local media file at all: empty, or written as a URL (a scheme such as
// "http:" or "concat:" in front of a relative path). Empty for any local path, existing or not.
QString mediaPathProblem(const QString &path);

// Why a local media file cannot be read: mediaPathProblem, then a file that does not exist, is not a
// regular file (a folder, a pipe, a device) or cannot be read. Empty when it can be opened.
QString mediaFileProblem(const QString &path);

// The name FFmpeg opens for a local path: "file:" followed by the absolute path, so that no part of
// a file name is taken for a protocol.
QByteArray ffmpegFileName(const QString &path);
