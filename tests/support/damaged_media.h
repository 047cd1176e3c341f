#pragma once
// The table of damaged and unusual media (made by tests/job/make_damaged_media.sh) and what a run
// over each must end with: the job test and the REST test run the same rows.
#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <vector>

#include "model/srt_time.h"

namespace DamagedMedia {

// The clip's three subtitles: text and the times they are shown.
struct Cue
{
    QString text;
    qint64 startMs;
    qint64 endMs;
};
inline const std::vector<Cue> &cues()
{
    static const std::vector<Cue> all{{QStringLiteral("Open the door slowly"), 500, 2500},
                                      {QStringLiteral("Nobody was waiting there"), 3000, 5000},
                                      {QStringLiteral("The lights went out again"), 5500, 7500}};
    return all;
}

struct Row
{
    QString file;       // in the fixtures' "damaged" folder; "@concat" and "@http" are made by the test
    bool speech = false;
    int interval = 4;   // frame interval of an OCR run
    bool success = false;
    // For a failure: a pattern the reason matches; for a success: a warning's pattern (empty: none).
    QString reason;
    // Where the damage lies, when the reason names a stretch (seconds; -1: not checked).
    double fromMin = -1, fromMax = -1, toMin = -1, toMax = -1;
    int timeToleranceMs = 200; // of a block's start and end against its cue
};

inline void addColumns()
{
    QTest::addColumn<DamagedMedia::Row>("row");
}

inline void addRows()
{
    auto row = [](const char *name, Row r) { QTest::newRow(name) << r; };
    const QString notLocal = QStringLiteral("不是本地文件|not a local file");
    row("a third zeroed", {"zeroed_third.mp4", false, 4, false, "数据损坏", 1.5, 3.5, 4.5, 6.5});
    row("cut at 10%", {"cut10.mp4", false, 4, false, "文件提前结束", 0.2, 1.2, 7.9, 8.1});
    row("cut at 50%", {"cut50.mp4", false, 4, false, "文件提前结束", 3.0, 4.5, 7.9, 8.1});
    row("cut at 90%", {"cut90.mp4", false, 4, false, "文件提前结束", 6.5, 7.5, 7.9, 8.1});
    row("one damaged frame in 200", {"one_frame.mp4", false, 1, true, "数据损坏", 3.5, 4.2, 3.5, 4.2});
    row("raw .h264", {"raw.h264", false, 4, true});
    row("MKV through a pipe", {"piped.mkv", false, 4, true});
    row("WebM through a pipe", {"piped.webm", false, 4, true});
    row("rotation tag", {"rotated.mp4", false, 4, true});
    Row vfr{"vfr.mp4", false, 4, true};
    vfr.timeToleranceMs = 600; // after 3 s only every third frame is left: one sampling step is 480 ms
    row("variable frame rate", vfr);
    row("audio with a damaged middle", {"speech_damaged.m4a", true, 4, false, "incomplete or damaged"});
    row("audio cut short", {"speech_cut.m4a", true, 4, false, "incomplete or damaged"});
    row("concat: path", {"@concat", false, 4, false, notLocal});
    row("http://127.0.0.1 path", {"@http", false, 4, false, notLocal});
}

inline QString folder()
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/damaged/");
}

// A loopback server that counts connections: a URL path must never reach it.
class CountingServer : public QTcpServer
{
public:
    int connections = 0;
    CountingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }
};

// The path a row runs on.
inline QString pathOf(const Row &row, const CountingServer &server)
{
    if (row.file == QLatin1String("@concat"))
        return QStringLiteral("concat:%1clip.mp4|%1clip.mp4").arg(folder());
    if (row.file == QLatin1String("@http"))
        return QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(server.serverPort());
    return folder() + row.file;
}

// Checks what a run ended with; empty when it is right, otherwise what is wrong.
inline QString check(const Row &row, bool success, const QString &reason, const std::vector<SRTEntry> &srt)
{
    if (success != row.success)
        return QStringLiteral("ended with success %1 (%2)").arg(success).arg(reason);
    if (!row.reason.isEmpty() && !QRegularExpression(row.reason).match(reason).hasMatch())
        return QStringLiteral("the reason does not say %1: %2").arg(row.reason, reason);
    if (row.reason.isEmpty() && !reason.isEmpty())
        return QStringLiteral("a complete read with a warning: %1").arg(reason);
    if (row.fromMin >= 0) {
        // "a–b 秒（...）": where the first stretch the reason names begins, and where the last one
        // ends (how a damaged tail splits into stretches depends on the decoder's threads).
        static const QRegularExpression stretch(QStringLiteral("(\\d+\\.\\d+)–(\\d+\\.\\d+) 秒"));
        QRegularExpressionMatchIterator all = stretch.globalMatch(reason);
        if (!all.hasNext())
            return QStringLiteral("the reason names no stretch: %1").arg(reason);
        QRegularExpressionMatch m = all.next();
        const double from = m.captured(1).toDouble();
        while (all.hasNext())
            m = all.next();
        const double to = m.captured(2).toDouble();
        if (from < row.fromMin || from > row.fromMax || to < row.toMin || to > row.toMax)
            return QStringLiteral("the damage is placed at %1–%2 s: %3").arg(from).arg(to).arg(reason);
    }
    if (!success) {
        if (!srt.empty())
            return QStringLiteral("a failed run with %1 subtitles").arg(srt.size());
        return QString();
    }
    // Every subtitle, exactly, at its time; nothing else.
    QStringList got;
    for (const SRTEntry &e : srt)
        got << QStringLiteral("%1 [%2-%3]").arg(e.text.trimmed()).arg(e.startMs).arg(e.endMs);
    if (srt.size() != cues().size())
        return QStringLiteral("subtitles: %1").arg(got.join(QStringLiteral(" | ")));
    for (size_t i = 0; i < srt.size(); ++i) {
        const Cue &cue = cues()[i];
        if (srt[i].text.trimmed() != cue.text || qAbs(srt[i].startMs - cue.startMs) > row.timeToleranceMs
            || qAbs(srt[i].endMs - cue.endMs) > row.timeToleranceMs)
            return QStringLiteral("subtitles: %1").arg(got.join(QStringLiteral(" | ")));
    }
    return QString();
}

} // namespace DamagedMedia

Q_DECLARE_METATYPE(DamagedMedia::Row)
