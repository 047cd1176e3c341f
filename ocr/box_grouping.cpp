/*
 * Works out where text sits across a series of frames. Neighbouring frames whose largest boxes
 * overlap enough are chained into runs, each run becomes a group represented by the boxes of one
 * frame, and short groups are folded into the next or dropped. Such groups are then the input for
 * finding the rectangle that recurs most, by clustering near-equal boxes. The remaining functions
 * enlarge a rectangle, with or without clamping. Everything is a free function without shared
 * state.
 */
#include "ocr/box_grouping.h"

#include <QDebug>

#include <cmath>
#include <cstdlib>

namespace {

// The product is formed in 64 bits so that large rectangles cannot overflow, and empty or inverted
// ones count as 0 instead of giving a negative or misleading product.
qint64 area(const QRect &r)
{
    if (r.isNull() || r.width() <= 0 || r.height() <= 0)
        return 0;
    return qint64(r.width()) * r.height();
}

// The first box strictly larger than every earlier one (boxes of area 0 are never taken).
QRect firstLargest(const QList<QRect> &boxes)
{
    QRect best;
    qint64 bestArea = 0;
    for (const QRect &b : boxes) {
        if (area(b) > bestArea) {
            best = b;
            bestArea = area(b);
        }
    }
    return best;
}

// The last box of greatest area.
QRect lastLargest(const QList<QRect> &boxes)
{
    QRect best;
    qint64 bestArea = 0;
    for (const QRect &b : boxes) {
        if (area(b) >= bestArea) {
            best = b;
            bestArea = area(b);
        }
    }
    return best;
}

} // namespace

double iouOfRects(const QRect &a, const QRect &b)
{
    // Two 10 x 10 boxes shifted sideways by 5 share 50 pixels out of a union of 150, which gives
    // about 0.33.
    const qint64 intersection = a.intersects(b) ? area(a.intersected(b)) : 0;
    const qint64 unionArea = area(a) + area(b) - intersection;
    if (unionArea <= 0)
        return 0.0;
    return double(intersection) / double(unionArea);
}

double iouOfLargestBoxes(const QList<QRect> &a, const QList<QRect> &b)
{
    // Two frames without boxes count as a full match, so a stretch without text forms a run of its
    // own. This must be decided here, because iouOfRects gives 0.0 for two empty rectangles.
    if (a.isEmpty() && b.isEmpty())
        return 1.0;
    return iouOfRects(firstLargest(a), firstLargest(b));
}

double iouOfFrameBoxes(const FrameBoxes &a, const FrameBoxes &b)
{
    return iouOfLargestBoxes(a.boxes, b.boxes);
}

QList<BoxGroup> groupFrameBoxes(const QList<FrameBoxes> &frames, int minCount, double iouThreshold)
{
    QList<BoxGroup> result;
    if (frames.size() < 2)
        return result;

    // Runs.
    QList<QList<FrameBoxes>> runs;
    // Each step compares frames i and i + 1 but files only frame i; the last pair also files its
    // second frame, which would otherwise be lost.
    const qsizetype lastPair = frames.size() - 2;
    for (qsizetype i = 0; i <= lastPair; ++i) {
        const bool matching = iouOfLargestBoxes(frames[i].boxes, frames[i + 1].boxes) >= iouThreshold;
        if (matching) {
            if (runs.isEmpty())
                runs.append(QList<FrameBoxes>{frames[i]});
            else
                runs.last().append(frames[i]);
            if (i == lastPair)
                runs.last().append(frames[i + 1]);
        } else {
            // Until a first match has opened a run, frames that do not match their successor are
            // left out.
            if (runs.isEmpty())
                continue;
            // Frame i still belongs to the run it ends, and the new empty run waits for frame i +
            // 1. With five frames and a break only between 1 and 2, the runs are 0, 1 and 2, 3, 4.
            runs.last().append(frames[i]);
            runs.append(QList<FrameBoxes>());
            if (i == lastPair)
                runs.last().append(frames[i + 1]);
        }
    }

    // Groups.
    QList<BoxGroup> groups;
    for (const QList<FrameBoxes> &run : runs) {
        if (run.isEmpty())
            continue;
        BoxGroup group;
        group.firstFrame = run.first().frameIndex;
        group.lastFrame = run.last().frameIndex;
        group.entries = run;
        qint64 bestArea = 0;
        for (const FrameBoxes &entry : run) {
            const qint64 entryArea = area(lastLargest(entry.boxes));
            // The group takes the boxes of a single frame, the one with the largest box, and of
            // equals the latest. Boxes of different frames are not combined.
            if (entryArea >= bestArea) {
                bestArea = entryArea;
                group.boxes = entry.boxes;
            }
        }
        groups.append(group);
    }

    // Small groups join the adjacent next group or are dropped.
    for (qsizetype g = 0; g + 1 < groups.size(); ++g) {
        BoxGroup &group = groups[g];
        BoxGroup &next = groups[g + 1];
        qDebug() << "数量:" << group.entries.size() << group.boxes.size() << "下一个数量:" << next.entries.size();
        // The minimum length applies only to groups that have boxes; a group without boxes passes
        // on at any length.
        if (group.entries.size() < minCount && !group.boxes.isEmpty()) {
            // Adjacent means that the frame indexes differ by at most 1: a group ending at 4 joins
            // one starting at 5, but is dropped if the next starts at 14. The next group is
            // changed before its own turn, so its length then includes the absorbed entries.
            if (qint64(next.firstFrame) - group.lastFrame <= 1) {
                next.firstFrame = group.firstFrame;
                for (const FrameBoxes &entry : group.entries)
                    next.entries.prepend(entry);
            }
            continue;
        }
        result.append(group);
    }
    // The last group has no successor to join, so it is judged alone and kept only with more than
    // minCount entries.
    if (!groups.isEmpty() && groups.last().entries.size() > minCount)
        result.append(groups.last());
    return result;
}

QRect mostFrequentRect(const QList<BoxGroup> &groups, int tolerance)
{
    QList<RectCluster> clusters;
    for (const BoxGroup &group : groups) {
        for (const QRect &box : group.boxes) {
            bool joined = false;
            for (RectCluster &c : clusters) {
                // Boxes are compared with the cluster's first box, which does not move, so a
                // cluster cannot drift. With tolerance 5 and lefts of 100, 104 and 108, the second
                // joins the first but the third starts a new cluster.
                if (std::abs(c.rect.left() - box.left()) <= tolerance && std::abs(c.rect.top() - box.top()) <= tolerance &&
                    std::abs(c.rect.width() - box.width()) <= tolerance &&
                    std::abs(c.rect.height() - box.height()) <= tolerance) {
                    ++c.count;
                    joined = true;
                    break;
                }
            }
            if (!joined)
                clusters.append(RectCluster{box, 1});
        }
    }
    QRect best;
    int bestCount = 0;
    for (const RectCluster &c : clusters) {
        // The strict comparison gives a tie to the cluster that was opened first.
        if (c.count > bestCount) {
            best = c.rect;
            bestCount = c.count;
        }
    }
    return best;
}

QRect inflateAndClampRect(const QRect &r, const QSize &bounds, double factor)
{
    if (r.isNull() || bounds.width() <= 0 || bounds.height() <= 0) {
        qWarning() << "inflateAndClampRect: Invalid input rect or boundary size.";
        return QRect();
    }
    const int W = r.width();
    const int H = r.height();
    const int newW = int(std::trunc(W * factor));
    const int newH = int(std::trunc(H * factor));
    // Half the old size leads to the centre and half the new size back from it. Left 100, width
    // 200 and factor 1.5 give a new width of 300 and a left edge of 50.
    int left = r.left() + W / 2 - newW / 2;
    int top = r.top() + H / 2 - newH / 2;
    if (left <= 0)
        left = 0;
    if (top <= 0)
        top = 0;
    // The size is limited by what remains right of and below the corner: left 50 in bounds 320
    // wide leaves 270 of a wanted 300. A corner beyond the bounds makes this negative, which the
    // next steps turn into 0.
    int width = std::min(bounds.width() - left, newW);
    int height = std::min(bounds.height() - top, newH);
    if (width <= 0)
        width = 0;
    if (height <= 0)
        height = 0;
    return QRect(left, top, width, height);
}

QRect growRect(const QRect &r, double ratio)
{
    const qint64 W = r.width();
    const qint64 H = r.height();
    const qint64 perimeter = 2 * (W + H);
    // The distance is area times ratio over perimeter: 200 x 50 with ratio 1.5 gives 15000 / 500 =
    // 30, so the result is 260 x 110. A zero perimeter would divide by zero and gives no growth.
    const int d = perimeter == 0 ? 0 : int(std::trunc(double(W * H) * ratio / double(perimeter)));
    return QRect(QPoint(r.left() - d, r.top() - d), QPoint(r.right() + d, r.bottom() + d));
}
