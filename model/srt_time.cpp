#include "model/srt_time.h"

#include <QDebug>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTextStream>

SRTQTime::SRTQTime() = default;

SRTQTime::SRTQTime(qint64 ms)
{
    const qint64 hours = ms / 3600000;
    const qint64 secondsInHour = ms / 1000 - hours * 3600;
    const qint64 minutes = secondsInHour / 60;
    const qint64 seconds = secondsInHour % 60;
    const qint64 millis = ms % 1000;
    if (ms >= 0 && hours < 24)
        setHMS(int(hours), int(minutes), int(seconds), int(millis));
}

SRTQTime::SRTQTime(const SRTQTime &other) : QObject(), QTime(other) {}

SRTQTime &SRTQTime::operator=(const SRTQTime &other)
{
    QTime::operator=(other);
    return *this;
}

SRTQTime::~SRTQTime() = default;

qint64 SRTQTime::toMsecs() const
{
    return (qint64(hour()) * 3600 + minute() * 60 + second()) * 1000 + msec();
}

bool SRTQTime::setSRTTime(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{2}:\\d{2}:\\d{2},\\d{3}$"));
    if (!shape.match(text).hasMatch())
        return false;
    const QTime parsed = QTime::fromString(text, QStringLiteral("hh:mm:ss,zzz"));
    if (!parsed.isValid())
        return false;
    setHMS(parsed.hour(), parsed.minute(), parsed.second(), parsed.msec());
    return true;
}

qint64 srtTimeToMs(const QString &hours, const QString &minutes, const QString &seconds,
                   const QString &milliseconds)
{
    return hours.toLongLong() * 3600000 + minutes.toLongLong() * 60000 + seconds.toLongLong() * 1000
           + milliseconds.toLongLong();
}

namespace {

const QRegularExpression &timeLinePattern()
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{2}):(\\d{2}):(\\d{2}),(\\d{3}) --> (\\d{2}):(\\d{2}):(\\d{2}),(\\d{3})"));
    return re;
}

const QRegularExpression &numberPattern()
{
    static const QRegularExpression re(QStringLiteral("\\d+"));
    return re;
}

bool isTimeLine(const QString &line)
{
    return timeLinePattern().match(line).hasMatch();
}

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

// A block head is a line holding a number directly followed by a time line.
bool isBlockHead(const QStringList &lines, qsizetype i)
{
    return i + 1 < lines.size() && numberPattern().match(lines[i]).hasMatch() && isTimeLine(lines[i + 1]);
}

} // namespace

std::vector<SRTEntry> parseSRT(QIODevice *device, QString &encoding)
{
    std::vector<SRTEntry> entries;
    if (encoding.isEmpty())
        encoding = QStringLiteral("UTF-8");
    if (!device)
        return entries;

    QTextStream stream(device);
    stream.setEncoding(QStringConverter::Utf8);
    QString all = stream.readAll();
    all.remove(QLatin1Char('\r'));
    const QStringList lines = all.split(QLatin1Char('\n'));

    qsizetype i = 0;
    while (i < lines.size()) {
        if (!isBlockHead(lines, i)) {
            ++i;
            continue;
        }
        SRTEntry entry;
        entry.index = numberPattern().match(lines[i]).captured(0).toLongLong();
        const QRegularExpressionMatch t = timeLinePattern().match(lines[i + 1]);
        entry.startMs = srtTimeToMs(t.captured(1), t.captured(2), t.captured(3), t.captured(4));
        entry.endMs = srtTimeToMs(t.captured(5), t.captured(6), t.captured(7), t.captured(8));
        i += 2;

        // The text runs to the first blank line, the end of the data, or the head of the next
        // block when a file leaves out the blank line between blocks.
        QStringList text;
        while (i < lines.size() && !isBlank(lines[i]) && !isBlockHead(lines, i))
            text.append(lines[i++]);
        entry.text = text.join(QLatin1Char('\n'));

        if (!entries.empty() && entry.startMs < entries.back().endMs) {
            qDebug() << "跳过无效的字幕条目，部分编号：" << entry.index;
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}

void registerSrtTimeMetaType()
{
    qRegisterMetaType<SRTQTime>("SRTQTime");
}
