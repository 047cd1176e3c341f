#pragma once
// Grouping of the text boxes found in sampled frames, used to estimate where a video's subtitles sit.

#include <QList>
#include <QRect>
#include <QSize>

struct FrameBoxes
{
    int frameIndex = 0;
    QList<QRect> boxes;
};

struct BoxGroup
{
    int firstFrame = 0;
    int lastFrame = 0;
    QList<QRect> boxes;
    QList<FrameBoxes> entries;
};

struct RectCluster
{
    QRect rect;
    int count = 0;
};

// Intersection over union; areas are integer width x height with inclusive corners.
double iouOfRects(const QRect &a, const QRect &b);
// Overlap of the largest boxes of two lists; 1.0 when both are empty, 0 when only one is.
double iouOfLargestBoxes(const QList<QRect> &a, const QList<QRect> &b);
double iouOfFrameBoxes(const FrameBoxes &a, const FrameBoxes &b);

// Runs of consecutive frames whose largest boxes overlap by at least iouThreshold; runs shorter than
// minCount join the adjacent following group or are dropped.
QList<BoxGroup> groupFrameBoxes(const QList<FrameBoxes> &frames, int minCount, double iouThreshold);

// The first box of the cluster (boxes equal within tolerance in left, top, width and height) that
// occurs most often over all groups; a null rectangle when there are no boxes.
QRect mostFrequentRect(const QList<BoxGroup> &groups, int tolerance);

// r grown by factor about its centre and cut to bounds; a null rectangle for invalid input.
QRect inflateAndClampRect(const QRect &r, const QSize &bounds, double factor);

// r grown on every side by the DB box-expansion distance for ratio (no clamping).
QRect growRect(const QRect &r, double ratio);
