#pragma once
// The task clipboard text: Base64 of one MyClipData record in a Qt data stream.

#include <QString>

class MyClipData;

namespace TaskClipboard {

// The clipboard text of a record.
QString encode(const MyClipData &clip);

// Reads a clipboard text. True only for a whole task record: clean Base64, every field read, nothing
// left over and the task-properties tag 2.
bool decode(const QString &text, MyClipData &clip);

} // namespace TaskClipboard
