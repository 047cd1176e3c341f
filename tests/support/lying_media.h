#pragma once
// Files whose headers lie, made by the tests that use them (ffmpeg, a few bytes patched, sparse
// files): nothing large goes into the tree. Also the memory of a process as the kernel counts it.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace LyingMedia {

// A 2 s MKV (320x240, 25 frames/s, no sound) whose header says it lasts 1,000 hours: the segment's
// duration and the track's DURATION tag are patched. Empty with the reason in *error on failure.
inline QString longClaimMkv(const QString &folder, QString *error)
{
    const QString path = folder + QStringLiteral("/claims_1000_hours.mkv");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             { "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2", "-c:v",
               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path });
    if (!ff.waitForFinished(600000) || ff.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ff.readAllStandardError());
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return QString();
    }
    QByteArray bytes = file.readAll();
    // Segment Info: Duration (0x4489), an 8-byte float in units of the 1 ms timecode scale.
    const qsizetype duration = bytes.indexOf(QByteArray::fromHex("448988"));
    // The track's tag: "DURATION" with its text "00:00:02.000000000".
    const qsizetype tag = bytes.indexOf("00:00:02.0");
    if (duration < 0 || tag < 0) {
        *error = QStringLiteral("the MKV has no duration to patch");
        return QString();
    }
    const double claimedMs = 1000.0 * 3600.0 * 1000.0;
    quint64 raw = 0;
    std::memcpy(&raw, &claimedMs, sizeof raw);
    qToBigEndian(raw, bytes.data() + duration + 3);
    bytes.replace(tag, 10, "999:59:59.");
    file.seek(0);
    file.write(bytes);
    return path;
}

// A file of the given size holding nothing but zeros, named as a raw H.264 stream; sparse, so that it
// takes no room on the disk.
inline QString zeroFilledH264(const QString &folder, qint64 size, QString *error)
{
    const QString path = folder + QStringLiteral("/zeros.h264");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        *error = file.errorString();
        return QString();
    }
    return path;
}

// A figure of /proc/PID/status in kB ("VmRSS", "VmHWM": the peak); -1 when it cannot be read.
inline qint64 statusKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace LyingMedia
