#pragma once
// Writing exported subtitle files: whole or not at all, and never over a file the export did not
// make itself.

#include <QString>

class QDir;

namespace SubtitleExport {

// Writes text as UTF-8 to path through a temporary file that replaces the target only when complete.
// False with the reason in *error; the target is then as it was.
bool writeAtomically(const QString &path, const QString &text, QString *error = nullptr);

// Claims the first free name of base + "." + suffix, base + "_1." + suffix, base + "_2." + suffix ...
// in folder by creating it empty (a name that exists, or appears meanwhile, is never taken). The path
// claimed, or an empty string with the reason in *error when the folder takes no new file.
QString claimFreeName(const QDir &folder, const QString &base, const QString &suffix, QString *error = nullptr);

} // namespace SubtitleExport
