#pragma once
// Subtitle times ("hh:mm:ss,zzz") and reading SRT files.

#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTime>

class QIODevice;

// A subtitle time: a time of day below 24 hours, or invalid.
class SRTQTime : public QObject, public QTime
{
    Q_OBJECT

public:
    SRTQTime();                      // invalid
    explicit SRTQTime(qint64 msecs); // invalid for a negative value or one of 24 hours or more
    SRTQTime(const SRTQTime &other);
    SRTQTime &operator=(const SRTQTime &other);
    ~SRTQTime() override;

    qint64 toMsecs() const;
    // Parses exactly "hh:mm:ss,zzz"; on failure the held time is left unchanged.
    bool setSRTTime(const QString &text);
};

Q_DECLARE_METATYPE(SRTQTime)

struct SRTEntry
{
    qint64 index = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text; // lines joined by line feeds
};

// Reads every block of an SRT stream. The text is decoded as UTF-8; an empty encoding comes back
// as "UTF-8". A block that starts before the end of the previous kept block is skipped.
std::vector<SRTEntry> parseSRT(QIODevice *device, QString &encoding);

qint64 srtTimeToMs(const QString &hours, const QString &minutes, const QString &seconds,
                   const QString &milliseconds);

void registerSrtTimeMetaType();
