/*
 * Reserves names for exported files and fills files in one step: claimFreeName leaves an empty
 * file under the name it found, and writeAtomically can then replace that file with the finished
 * text.
 */
#include "tasks/subtitle_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Far beyond any real folder; a folder that takes no new file fails at the first candidate anyway.
constexpr int kMaxNumberedNames = 100000;
} // namespace

namespace SubtitleExport {

bool writeAtomically(const QString &path, const QString &text, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // Compared in bytes, not characters: "é" is one character of text but two bytes in UTF-8.
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString claimFreeName(const QDir &folder, const QString &base, const QString &suffix, QString *error)
{
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        // For base "film" and suffix "srt" the candidates are "film.srt", "film_1.srt",
        // "film_2.srt" and so on.
        const QString name = n == 0 ? QStringLiteral("%1.%2").arg(base, suffix)
                                    : QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix);
        const QString path = folder.absoluteFilePath(name);
        if (QFileInfo::exists(path))
            continue;
        QFile claim(path);
        // NewOnly makes the creation itself fail when the name exists, so two exports cannot both
        // claim it. The file closes on return and stays behind empty as the claim.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // Tells a name lost in the meantime, where the next number may work, from a folder that
        // refuses new files, where no number would.
        if (QFileInfo::exists(path))
            continue; // taken by someone else meanwhile
        if (error)
            *error = claim.errorString();
        return QString();
    }
    if (error)
        *error = QStringLiteral("no free file name");
    return QString();
}

} // namespace SubtitleExport
