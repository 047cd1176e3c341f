#pragma once
// Subtitle times ("hh:mm:ss,zzz") and reading SRT files.

#include <vector>

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

class QIODevice;

// A subtitle time: milliseconds from the start of the media, or invalid. It is no time of day: a
// film or a recording may run past 24 hours, and its times must survive writing and reading back.
// The QTime part holds the time of day the same milliseconds make (for code that asks it as a
// QTime); its text form counts the hours on past 24 ("25:00:00,000").
class SRTQTime : public QObject, public QTime
{
    Q_OBJECT

public:
    SRTQTime();                      // invalid
    explicit SRTQTime(qint64 msecs); // invalid for a negative value
    SRTQTime(const SRTQTime &other);
    SRTQTime &operator=(const SRTQTime &other);
    ~SRTQTime() override;

    bool isValid() const { return m_ms >= 0; }
    qint64 toMsecs() const;
    // QTime's text forms ("hh:mm:ss,zzz", "hh:mm:ss"), with the hours counted on past 23; an
    // invalid time gives an empty text.
    QString toString(const QString &format) const;
    // Parses "hh:mm:ss,zzz" (two or more digits of hours, minutes and seconds below 60); on failure
    // the held time is left unchanged.
    bool setSRTTime(const QString &text);

    bool operator==(const SRTQTime &other) const { return m_ms == other.m_ms; }
    bool operator!=(const SRTQTime &other) const { return m_ms != other.m_ms; }
    bool operator<(const SRTQTime &other) const { return m_ms < other.m_ms; }

private:
    friend QDataStream &operator>>(QDataStream &in, SRTQTime &time);
    void setMsecs(qint64 ms);
    qint64 m_ms = -1;
};

Q_DECLARE_METATYPE(SRTQTime)

// The stream form is that of the QTime part (a time of day); reading it back sets the whole time.
QDataStream &operator<<(QDataStream &out, const SRTQTime &time);
QDataStream &operator>>(QDataStream &in, SRTQTime &time);

struct SRTEntry
{
    qint64 index = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text; // lines joined by line feeds
};

// Reads every block of an SRT stream. The text is decoded as UTF-8; an empty encoding comes back
// as "UTF-8". A block that starts before the end of the previous kept block is skipped. Nothing
// unusual passes in silence: a skipped block, a time with minutes or seconds of 60 or more (read
// counting them on) and a block that ends before it starts (read as written) each add a warning
// (to the list when given, always to the log).
std::vector<SRTEntry> parseSRT(QIODevice *device, QString &encoding, QStringList *warnings = nullptr);

qint64 srtTimeToMs(const QString &hours, const QString &minutes, const QString &seconds,
                   const QString &milliseconds);

void registerSrtTimeMetaType();
