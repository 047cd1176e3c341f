#pragma once
// The subtitle region of a REST request: the first element of its region list whose "regionType" is
// "subtitle". Its "x", "y", "width" and "height" are JSON numbers (rounded to whole pixels) or texts
// holding numbers; a member that is absent or null makes the region unreadable (error says which).

#include <QJsonArray>
#include <QRect>
#include <QSize>
#include <QString>

struct RestRegion
{
    bool found = false;  // the list holds a region of type "subtitle"
    QString error;       // why its numbers cannot be read; empty when they can
    double x = 0, y = 0, width = 0, height = 0; // whole numbers, possibly beyond any frame

    // The first subtitle region of a parsed region list.
    static RestRegion fromList(const QJsonArray &regions);

    // The list as a task keeps it: only the subtitle region it uses, with only the members it reads.
    static QJsonArray keptList(const QJsonArray &regions);

    // The part of the region inside a frame of this size (an invalid size stands for a frame of 2^30
    // pixels a side); an empty rectangle when no pixel of it lies inside.
    QRect insideFrame(const QSize &frame) const;
};
