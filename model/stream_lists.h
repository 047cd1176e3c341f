#pragma once
// Reading lists from stored data without trusting their stored count for memory: the count of a
// damaged file can be anything, so nothing is reserved ahead; the list grows with what is read and
// is cleared when an element cannot be read (the stream status says why).

#include <QDataStream>
#include <QList>

template <typename T>
QDataStream &readStoredList(QDataStream &in, QList<T> &list)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        T value;
        in >> value;
        if (in.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(std::move(value));
    }
    return in;
}
