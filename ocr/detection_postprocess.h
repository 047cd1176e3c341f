#pragma once
// Turns the probability map of the DB text-detection network into axis-aligned text boxes.

#include <QList>
#include <QRect>

#include <opencv2/core.hpp>

#include <vector>

// The live post-processing of batch detection: binarise (> 0.3), widen horizontally, take the outer
// contours, keep text-like ones with a mean probability of at least 0.6, grow them (unclip 1.9) and
// unite the boxes of each text line. map holds rows x cols floats, row after row.
std::vector<QRect> extractTextBoxes(const float *map, int rows, int cols);

// The older variant: no dilation, fewer shape tests, no line merging.
std::vector<QRect> extractTextBoxesPlain(const float *map, int rows, int cols);

// Mean probability inside a contour (computed over the contour's bounding region only).
float contourScore(const cv::Mat &probabilityMap, const std::vector<cv::Point> &contour);

// Moves every edge of a polygon outward by area * 1.9 / perimeter. A degenerate polygon (an edge of
// length 0 after rounding, or no area) gives an empty result.
std::vector<cv::Point2f> unclipPolygon(const std::vector<cv::Point2f> &box);

// Unites boxes that lie on one text line, pass after pass, until a pass unites nothing.
std::vector<QRect> mergeSameLineBoxes(std::vector<QRect> boxes);

// Replaces the first intersecting pair (in list order) by its union, again and again, until no two
// rectangles intersect.
QList<QRect> mergeIntersectingRects(const QList<QRect> &rects);
