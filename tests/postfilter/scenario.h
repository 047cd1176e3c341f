#pragma once
// Frame lists as an OCR run sees them: texts shown at places for stretches of time, sampled at a
// step. The short film: 30 s sampled every 160 ms on a 1280x720 frame, with a channel logo in every
// frame, a title card in the middle of the picture, a subtitle with one misread frame, a second
// subtitle, a two-line subtitle, a stray one-character box and a short two-character line.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "model/my_sub.h"

namespace scenario {

// A box centred at (cx, cy) of the given size, inclusive corners.
inline QRect box(int cx, int cy, int w, int h)
{
    return QRect(QPoint(cx - w / 2, cy - h / 2), QPoint(cx - w / 2 + w - 1, cy - h / 2 + h - 1));
}

struct Shown
{
    QString text;
    qint64 from;
    qint64 to;   // inclusive
    QRect rect;
};

struct Expected
{
    QString text;
    qint64 intime;
    qint64 outtime;
};

constexpr qint64 kStep = 160;
constexpr qint64 kSpan = 30000;

inline qint64 firstSample(qint64 from) { return (from + kStep - 1) / kStep * kStep; }
inline qint64 lastSample(qint64 to) { return to / kStep * kStep; }

inline QList<Shown> shown()
{
    const QString first = QStringLiteral("你好，欢迎来到这里");
    return {
        {QStringLiteral("CCTV-6 电影频道"), 0, kSpan, QRect(QPoint(1080, 30), QPoint(1239, 69))},
        {QStringLiteral("第一章 重逢"), 0, 2900, box(640, 340, 480, 80)},
        {first, 3200, 5600, box(640, 640, first.size() * 40, 40)},
        {QStringLiteral("我们明天再见吧"), 6000, 8000, box(640, 640, 280, 40)},
        {QStringLiteral("今天天气很好"), 9000, 11500, box(640, 590, 240, 40)},
        {QStringLiteral("我们出去走走吧"), 9000, 11500, box(640, 640, 280, 40)},
        {QStringLiteral("l"), 12000, 12400, box(300, 646, 10, 13)},
        {QStringLiteral("再见"), 13000, 15000, box(640, 640, 80, 40)},
    };
}

inline QList<Expected> expected()
{
    const QList<Shown> all = shown();
    auto block = [&](int i) { return Expected{all[i].text, firstSample(all[i].from), lastSample(all[i].to)}; };
    Expected twoLines{all[4].text + "\n" + all[5].text, firstSample(9000), lastSample(11500)};
    return {block(2), block(3), twoLines, block(7)};
}

// The frames a run sampling every `step` ms from 0 to `span` sees of the shown texts (each shown
// from `from` to `to`, both included), in time order.
inline QList<My_sub> sample(const QList<Shown> &all, qint64 step, qint64 span)
{
    QList<My_sub> list;
    for (qint64 t = 0; t <= span; t += step) {
        My_sub f;
        f.time = t;
        for (const Shown &s : all) {
            if (t < s.from || t > s.to)
                continue;
            f.text_list << s.text;
            f.rect_list << s.rect;
        }
        list << f;
    }
    return list;
}

// A subtitle line at the bottom of a 1280x720 frame: 24 pixels per character and 20 more, 48 high.
inline QRect subtitleBox(const QString &text, int cy = 640) { return box(640, cy, int(text.size()) * 24 + 20, 48); }

// The film's frames in the order the decoder delivers them. One frame of the first subtitle is misread.
inline QList<My_sub> frames()
{
    QList<My_sub> list = sample(shown(), kStep, kSpan);
    for (My_sub &f : list)
        if (f.time == 4480)
            for (QString &line : f.text_list)
                line.replace(QStringLiteral("这里"), QStringLiteral("这黑"));
    return list;
}

// Blocks as "intime-outtime text", for comparing lists of blocks.
inline QStringList describe(const QList<My_sub_ok> &blocks)
{
    QStringList out;
    for (const My_sub_ok &b : blocks)
        out << QStringLiteral("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
    return out;
}

} // namespace scenario
