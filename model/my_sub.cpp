/*
 * Streams subtitle blocks and the frame records nested in them, and gives them equality, debug
 * output and meta-type registration. Both readers take optional data at the end of a record: they
 * remember the device position, read a mark, and seek back when it says that nothing follows. This
 * needs a device that can seek. Writers and readers must keep the same field order.
 */
#include "model/my_sub.h"

#include <QIODevice>
#include <QUuid>

#include "model/stream_lists.h"

// Boxes and has_rect are left out, so records with equal time and text are equal wherever the text
// stood.
bool operator==(const My_sub &a, const My_sub &b)
{
    return a.time == b.time && a.text_list == b.text_list;
}

QDataStream &operator<<(QDataStream &out, const My_sub &sub)
{
    // A record read without boxes (marker -1) is written with the marker 1 and an empty box list:
    // writing the -1 marker would make the reader give those two bytes back to the next record.
    out << sub.time << sub.text_list << qint16(1) << quint32(sub.rect_list.size());
    for (const QRect &r : sub.rect_list)
        out << r;
    return out;
}

QDataStream &operator>>(QDataStream &in, My_sub &sub)
{
    in >> sub.time;
    readStoredList(in, sub.text_list);
    if (in.status() != QDataStream::Ok)
        return in; // a record cut short stays a failed read
    QIODevice *device = in.device();
    // QDataStream has no buffer of its own here, so the device position is exactly where the
    // marker starts.
    const qint64 mark = device ? device->pos() : -1;
    qint16 marker = -1;
    in >> marker;
    if (marker == -1) {
        sub.has_rect = -1;
        sub.rect_list.clear();
        if (device && mark >= 0) {
            device->seek(mark);
            // Stream status of a short read here belongs to whatever follows, not to this record.
            if (in.status() == QDataStream::ReadPastEnd)
                in.resetStatus();
        }
        return in;
    }
    // has_rect is not touched on this path; a freshly made record keeps its 1.
    readStoredList(in, sub.rect_list);
    return in;
}

QDataStream &operator>>(QDataStream &in, QList<My_sub> &list)
{
    // Reading a block's list ends up here, so each element goes through the My_sub reader with its
    // marker handling.
    return readStoredList(in, list);
}

QDebug operator<<(QDebug dbg, const My_sub &sub)
{
    dbg << "时间:" << sub.time << sub.text_list << sub.rect_list << "\n";
    return dbg;
}

// Each new block gets its own uuid; reading a block from a stream leaves that uuid alone.
My_sub_ok::My_sub_ok()
    : text(QLatin1String("")),
      test_text(QLatin1String("")),
      uuid(QUuid::createUuid().toString(QUuid::WithBraces)),
      version_mark(QStringLiteral("2"))
{
}

My_sub_ok::My_sub_ok(qint64 in, qint64 out, QString t, QList<My_sub> l)
    : intime(in),
      outtime(out),
      text(std::move(t)),
      list(std::move(l)),
      test_text(QLatin1String("")),
      uuid(QUuid::createUuid().toString(QUuid::WithBraces)),
      version_mark(QStringLiteral("2"))
{
}

QDataStream &operator<<(QDataStream &out, const My_sub_ok &sub)
{
    out << sub.intime << sub.outtime << sub.text << quint32(sub.list.size());
    for (const My_sub &s : sub.list)
        out << s;
    // The mark stands directly before the translations because the reader takes them only after a
    // mark that is not empty.
    out << sub.test_text << sub.version_mark << sub.translations;
    return out;
}

QDataStream &operator>>(QDataStream &in, My_sub_ok &sub)
{
    in >> sub.intime >> sub.outtime >> sub.text >> sub.list >> sub.test_text;
    if (in.status() != QDataStream::Ok)
        return in; // a record cut short stays a failed read
    QIODevice *device = in.device();
    const qint64 mark = device ? device->pos() : -1;
    QString mark_text;
    in >> mark_text;
    if (!mark_text.isEmpty()) {
        in >> sub.translations;
    } else if (device && mark >= 0) {
        // Without a mark, the bytes just read belong to what follows. If that is a block with
        // intime 1000, its first four bytes are zero and read as an empty string; seeking back
        // lets the next read see all eight. At the end of the data the failed read is cleared, so
        // the block still counts as complete.
        device->seek(mark);
        if (in.status() == QDataStream::ReadPastEnd)
            in.resetStatus();
    }
    // An empty tag therefore does not survive a round trip: it is read back as this default text.
    if (sub.test_text.isEmpty())
        sub.test_text = QStringLiteral("默认文字");
    return in;
}

QDebug operator<<(QDebug dbg, const My_sub_ok &sub)
{
    dbg << "intime:" << sub.intime << "\n"
        << "outtime:" << sub.outtime << "\n"
        << "text:" << sub.text << "\n"
        << "test_text:" << sub.test_text << "\n"
        << "list:" << sub.list << "\n";
    return dbg;
}

void registerSubtitleMetaTypes()
{
    qRegisterMetaType<My_sub>("My_sub");
    qRegisterMetaType<My_sub_ok>("My_sub_ok");
    qRegisterMetaType<QList<My_sub>>("QList<My_sub>");
    qRegisterMetaType<QList<My_sub_ok>>("QList<My_sub_ok>");
}
