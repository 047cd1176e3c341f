#pragma once
// The task settings copied from one task and pasted onto others (carried on the clipboard).

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QStringList>

class MyClipData : public QObject
{
    Q_OBJECT

public:
    explicit MyClipData(QObject *parent = nullptr) : QObject(parent) {}

    qint32 formatTag = 0;        // 2 = task properties
    QRect cropRect;              // the job's subtitle rectangle in video pixels
    QSize videoSize{-1, -1};     // the source job's video size
    double frameInterval = 0.0;
    qint32 engineId = 0;         // the job's recognition mode
    QStringList languages;
    bool useVad = false;
    bool smartFilter = false;
    qint64 inTimeMs = 0;
    qint64 outTimeMs = 0;
};

QDataStream &operator<<(QDataStream &out, const MyClipData &clip);
QDataStream &operator>>(QDataStream &in, MyClipData &clip);

Q_DECLARE_METATYPE(MyClipData *)
