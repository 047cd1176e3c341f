#include "tasks/legacy_import.h"

std::vector<VaultMy_video_subORC> LegacyImport::readArchive(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    std::string unused; // the library neither reads nor writes it
    return getVaultMy_video_subORC_List(std::string(utf8.constData(), std::size_t(utf8.size())), unused);
}
