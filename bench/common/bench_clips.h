#pragma once
// The clips the job benchmarks read, made once with ffmpeg into <build>/fixtures/bench/, with their
// known subtitles beside them, and the character error rate of a result against those subtitles.
//
// Both clips are 60 s of 1280 x 720 at 25 frames per second with twenty English lines, a new one
// every 3 s shown for 2.5 s, burned in by libass in the bottom band (0, 560, 1280, 160):
//   plain     a flat dark background, fast settings: the easy case.
//   textured  a moving Game of Life pattern with temporal noise under the text, coded at crf 32:
//             what video at low bitrate with a busy background looks like. The pattern and the
//             noise start from fixed seeds, so that every machine makes the same clip.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "model/srt_time.h"

namespace BenchClips {

const QRect kBand(0, 560, 1280, 160);
constexpr int kFrameRate = 25;

inline QString folder()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../fixtures/bench"));
}

inline QStringList names() { return {QStringLiteral("plain"), QStringLiteral("textured")}; }

inline QString videoPath(const QString &name)
{
    return folder() + (name == QLatin1String("plain") ? QStringLiteral("/subs60.mp4") : QStringLiteral("/textured60.mp4"));
}

// The known subtitles of every clip.
inline QString srtPath() { return folder() + QStringLiteral("/subs60.srt"); }

inline QString srtStamp(int ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

inline bool writeSrt()
{
    if (QFileInfo::exists(srtPath()))
        return true;
    static const char *const kLines[] = {
        "The morning train left the station early", "Nobody noticed the letter on the table",
        "She counted the steps down to the river", "We will meet again before the winter",
        "His old radio still played the same song", "Bring the lantern and close the door",
        "The market opens when the bells ring", "Every window in the street was open",
        "They painted the boat a bright yellow", "Keep the map dry until we reach the hills",
        "A quiet dog slept under the bench", "The baker sold out of bread by noon",
        "Turn left at the tower and walk on", "Rain fell softly on the garden wall",
        "He wrote the numbers in a small notebook", "The bridge was closed for the night",
        "Our guests arrived with flowers and tea", "Listen to the wind across the field",
        "The clock in the hall stopped at nine", "Thank you for watching this film"};
    QDir().mkpath(folder());
    QFile srt(srtPath());
    if (!srt.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int i = 0; i < 20; ++i)
        srt.write(QStringLiteral("%1\n%2 --> %3\n%4\n\n")
                      .arg(i + 1)
                      .arg(srtStamp(i * 3000), srtStamp(i * 3000 + 2500), QString::fromUtf8(kLines[i]))
                      .toUtf8());
    return true;
}

// Makes the clip unless it exists; false when ffmpeg fails.
inline bool make(const QString &name)
{
    const QString path = videoPath(name);
    if (!writeSrt())
        return false;
    if (QFileInfo::exists(path))
        return true;
    const QString subtitles =
        QStringLiteral("subtitles=%1:force_style='FontName=WenQuanYi Micro Hei,FontSize=24,Outline=2'").arg(srtPath());
    QStringList args{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi"};
    if (name == QLatin1String("plain")) {
        args << "-i" << "color=c=0x203040:s=1280x720:r=25:d=60" << "-vf" << subtitles << "-c:v" << "libx264"
             << "-preset" << "ultrafast";
    } else {
        args << "-i" << "life=s=1280x720:r=25:ratio=0.12:mold=8:seed=1:life_color=#9a8a60:death_color=#203040:mold_color=#405060"
             << "-t" << "60" << "-vf" << QStringLiteral("noise=alls=18:allf=t:all_seed=1,%1").arg(subtitles) << "-c:v"
             << "libx264" << "-preset" << "veryfast" << "-crf" << "32";
    }
    const QString partial = path + QStringLiteral(".part.mp4");
    args << "-pix_fmt" << "yuv420p" << "-g" << "50" << partial;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(900000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return false;
    return QFile::rename(partial, path);
}

// The known subtitles, in time order.
inline std::vector<SRTEntry> reference()
{
    QFile file(srtPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString encoding;
    return parseSRT(&file, encoding);
}

// The texts of a result's blocks in time order, one line each, white space collapsed: what a viewer
// reads, in the order it comes.
inline QString transcript(const QStringList &blockTexts)
{
    QStringList lines;
    for (const QString &text : blockTexts) {
        const QString line = text.simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString referenceTranscript()
{
    QStringList texts;
    for (const SRTEntry &entry : reference())
        texts << entry.text;
    return transcript(texts);
}

// Edit distance (insertions, deletions, substitutions of characters) over the reference's length.
inline double characterErrorRate(const QString &referenceText, const QString &hypothesis)
{
    const qsizetype n = referenceText.size();
    const qsizetype m = hypothesis.size();
    if (n == 0)
        return m == 0 ? 0.0 : 1.0;
    std::vector<qsizetype> previous(size_t(m) + 1), current(size_t(m) + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (referenceText[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return double(previous[size_t(m)]) / double(n);
}

// One minute of load average and the runnable tasks, as /proc/loadavg tells them ("23.1 (25 running)").
inline QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QStringList fields = QString::fromLatin1(file.readAll()).split(QLatin1Char(' '));
    return QStringLiteral("%1 (%2 running)").arg(fields.value(0), fields.value(3).section(QLatin1Char('/'), 0, 0));
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

} // namespace BenchClips
