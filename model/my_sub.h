#pragma once
// Subtitle records: one recognised frame (My_sub) and one timed subtitle block (My_sub_ok).

#include <QDataStream>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QStringList>

struct My_sub
{
    qint64 time = 0;          // presentation time of the frame, ms
    QStringList text_list;    // recognised lines, in the engine's order
    qint16 has_rect = 1;      // -1 only for a record read from a stream without boxes
    QList<QRect> rect_list;   // boxes of the lines in whole-frame coordinates
};

bool operator==(const My_sub &a, const My_sub &b);
inline bool operator!=(const My_sub &a, const My_sub &b) { return !(a == b); }

QDataStream &operator<<(QDataStream &out, const My_sub &sub);
QDataStream &operator>>(QDataStream &in, My_sub &sub);
QDataStream &operator>>(QDataStream &in, QList<My_sub> &list);
QDebug operator<<(QDebug dbg, const My_sub &sub);

struct My_sub_ok
{
    My_sub_ok();
    My_sub_ok(qint64 intime, qint64 outtime, QString text, QList<My_sub> list);

    qint64 intime = 0;
    qint64 outtime = 0;
    QString text;
    QList<My_sub> list;
    QString test_text;                  // position tag of the post-filter
    QString uuid;                       // identity while the program runs; never streamed
    QString version_mark;               // "2": translations follow in the stream
    QMap<QString, QString> translations; // by target language code
};

QDataStream &operator<<(QDataStream &out, const My_sub_ok &sub);
QDataStream &operator>>(QDataStream &in, My_sub_ok &sub);
QDebug operator<<(QDebug dbg, const My_sub_ok &sub);

Q_DECLARE_METATYPE(My_sub)
Q_DECLARE_METATYPE(My_sub_ok)

// Registers the records with the meta-type system (queued signals, stream hooks). Idempotent.
void registerSubtitleMetaTypes();
