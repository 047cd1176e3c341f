#pragma once
// The task list's way into project archives of the older edition (".lqxocr"): the projvault
// library reads them and hands back plain records, which the import turns into jobs.

#include "projvault/vault_records.h"

#include <QString>

#include <vector>

namespace LegacyImport {

// Reads the archive at `path` through the projvault library: one record per archived task, in
// archive order; empty when the file holds no task or cannot be read as an archive (the library
// writes the reason to standard error).
std::vector<VaultMy_video_subORC> readArchive(const QString &path);

} // namespace LegacyImport
