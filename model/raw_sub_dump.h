#pragma once
// Development aids: the raw frame results of a run written to a file, read back, and run through
// the post-filter offline.

#include <QList>
#include <QString>

#include "model/my_sub.h"

namespace RawSubDump {

// ~/Documents/LQXOCR_Debug/debug_raw_sub.dat
QString defaultPath();

// Writes the frames as a Qt data stream: a qint32 count, then the records. An empty path is set to
// defaultPath(); the folder is made when missing. The file is replaced atomically. Returns success.
bool save(const QList<My_sub> &frames, QString &path);

// Reads a file written by save(). A missing, unreadable or damaged file gives an empty list and,
// when error is given, a text saying why.
QList<My_sub> load(const QString &path, QString *error = nullptr);

// Loads the file, logs every frame, runs the post-filter and logs every block. Returns the blocks;
// an empty list when there is no data ("Abort: No raw data found.").
QList<My_sub_ok> replay(const QString &path);
QList<My_sub_ok> replay(const QList<My_sub> &frames);

// The blocks as numbered entries with "hh:mm:ss,zzz --> hh:mm:ss,zzz" times and their text.
QString formatBlocks(const QList<My_sub_ok> &blocks);

} // namespace RawSubDump
