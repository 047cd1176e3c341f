#include "model/srt_time.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTextStream>

SRTQTime::SRTQTime() = default;

namespace {
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Hours beyond this are no time of any media (and their sums stay far from overflowing).
constexpr int kMaxHourDigits = 6;
} // namespace

SRTQTime::SRTQTime(qint64 ms)
{
    setMsecs(ms);
}

SRTQTime::SRTQTime(const SRTQTime &other) : QObject(), QTime(other), m_ms(other.m_ms) {}

SRTQTime &SRTQTime::operator=(const SRTQTime &other)
{
    QTime::operator=(other);
    m_ms = other.m_ms;
    return *this;
}

SRTQTime::~SRTQTime() = default;

void SRTQTime::setMsecs(qint64 ms)
{
    if (ms < 0) {
        m_ms = -1;
        QTime::operator=(QTime());
        return;
    }
    m_ms = ms;
    QTime::operator=(QTime::fromMSecsSinceStartOfDay(int(ms % kDayMs)));
}

qint64 SRTQTime::toMsecs() const
{
    return m_ms < 0 ? 0 : m_ms;
}

QString SRTQTime::toString(const QString &format) const
{
    if (m_ms < 0)
        return QString();
    if (m_ms < kDayMs)
        return QTime::toString(format);
    // Past a day: the hour fields carry the whole hours, the rest is the time within the hour.
    const qint64 hours = m_ms / 3600000;
    QString withHours = format;
    withHours.replace(QLatin1String("hh"), QString::number(hours).rightJustified(2, QLatin1Char('0')));
    withHours.replace(QLatin1Char('h'), QString::number(hours));
    return QTime::fromMSecsSinceStartOfDay(int(m_ms % 3600000)).toString(withHours);
}

bool SRTQTime::setSRTTime(const QString &text)
{
    static const QRegularExpression shape(
            QStringLiteral("^(\\d{2,%1}):([0-5]\\d):([0-5]\\d),(\\d{3})$").arg(kMaxHourDigits));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return false;
    setMsecs(srtTimeToMs(m.captured(1), m.captured(2), m.captured(3), m.captured(4)));
    return true;
}

QDataStream &operator<<(QDataStream &out, const SRTQTime &time)
{
    return out << static_cast<const QTime &>(time);
}

QDataStream &operator>>(QDataStream &in, SRTQTime &time)
{
    QTime read;
    in >> read;
    time.setMsecs(read.isValid() ? read.msecsSinceStartOfDay() : -1);
    return in;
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
        "^(\\d{2,6}):(\\d{2}):(\\d{2}),(\\d{3}) --> (\\d{2,6}):(\\d{2}):(\\d{2}),(\\d{3})"));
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

// A time of the time line as written, for a warning.
QString writtenTime(const QRegularExpressionMatch &m, int first)
{
    return QStringLiteral("%1:%2:%3,%4").arg(m.captured(first), m.captured(first + 1), m.captured(first + 2),
                                           m.captured(first + 3));
}

void warn(QStringList *warnings, const QString &text)
{
    qWarning().noquote() << "SRT:" << text;
    if (warnings)
        warnings->append(text);
}

} // namespace

std::vector<SRTEntry> parseSRT(QIODevice *device, QString &encoding, QStringList *warnings)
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
        // Minutes or seconds of 60 and more are no SRT time; the block is still read, counting them
        // on (01:00:75,000 as 01:01:15,000), and the reader says so.
        for (int first : {1, 5}) {
            if (t.captured(first + 1).toInt() >= 60 || t.captured(first + 2).toInt() >= 60)
                warn(warnings, QCoreApplication::translate("SRTReader", "第 %1 条字幕的时间 %2 里分钟或秒数超过 59，按 %3 读入")
                                       .arg(entry.index)
                                       .arg(writtenTime(t, first), SRTQTime(first == 1 ? entry.startMs : entry.endMs)
                                                                            .toString(QStringLiteral("hh:mm:ss,zzz"))));
        }
        if (entry.endMs < entry.startMs)
            warn(warnings, QCoreApplication::translate("SRTReader", "第 %1 条字幕在开始 (%2) 之前就结束了 (%3)")
                                   .arg(entry.index)
                                   .arg(writtenTime(t, 1), writtenTime(t, 5)));
        i += 2;

        // The text runs to the first blank line, the end of the data, or the head of the next
        // block when a file leaves out the blank line between blocks.
        QStringList text;
        while (i < lines.size() && !isBlank(lines[i]) && !isBlockHead(lines, i))
            text.append(lines[i++]);
        entry.text = text.join(QLatin1Char('\n'));

        if (!entries.empty() && entry.startMs < entries.back().endMs) {
            qDebug() << "跳过无效的字幕条目，部分编号：" << entry.index;
            warn(warnings, QCoreApplication::translate("SRTReader", "第 %1 条字幕在上一条结束之前开始，已跳过")
                                   .arg(entry.index));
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
