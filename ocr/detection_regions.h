#pragma once
// Rectangle and region operations of the single-picture text detection.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <vector>

// The 8 neighbour offsets in scan order: (-1,-1), (0,-1), (1,-1), (-1,0), (1,0), (-1,1), (0,1), (1,1).
const QList<QPoint> &neighbourOffsets();

// Grows a rectangle by d = trunc(h*w*ratio / (2*(h+w))) on every side.
QRect unclipRect(const QRect &rect, double ratio);
QList<QRect> unclipRects(const QList<QRect> &rects, double ratio);

QList<QRect> scaleRects(const QList<QRect> &rects, int fromWidth, int fromHeight, int toWidth, int toHeight);

// Undoes TextDetector::letterboxImage: maps rectangles of the canvas back to a width x height picture.
QList<QRect> unletterboxRects(const QList<QRect> &rects, int canvasWidth, int canvasHeight, int width,
                              int height);

// a becomes the union of a and b when they intersect; returns whether they did.
bool mergeIfIntersecting(QRect &a, const QRect &b);

// Boxes of the 8-connected components of opaque white pixels, 7 pixels wider on each side; components
// of at most 3 x 3 pixels are dropped, and so are boxes below a tenth of the largest box's area.
QList<QRect> componentRects(const QImage &image);

// A copy of the (shrunk) mask with the bounding box of every labelled region drawn in red.
QImage labelAndDrawRegions(const QImage &mask, int shrink);

// Regions of a probability map grown the way componentRects grows them (development use).
std::vector<QRect> growRegions(const float *map, int rows, int cols);

// Outlines of the white pixels of a thresholded picture.
QList<QList<QPoint>> binarizeAndOutline(const QImage &image, int threshold);
