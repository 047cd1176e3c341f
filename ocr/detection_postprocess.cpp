/*
 * Turns a text-probability map into upright boxes around text. The map is thresholded, contours
 * are traced and scored against the raw probabilities, and each surviving contour is replaced by
 * its minimum-area rectangle, grown outward and boxed. extractTextBoxes widens the bitmap first,
 * filters by shape and joins pieces of the same line, while extractTextBoxesPlain does none of
 * these. mergeIntersectingRects stands apart and unites rectangles that overlap. Nothing is kept
 * between calls.
 */
#include "ocr/detection_postprocess.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// OpenCV's bounding rectangle as a QRect with inclusive corners.
QRect toQRect(const cv::Rect &r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

cv::Mat binaryMap(const cv::Mat &probabilities, bool dilate)
{
    cv::Mat thresholded;
    cv::threshold(probabilities, thresholded, 0.3f, 255.0, cv::THRESH_BINARY);
    cv::Mat bitmap;
    // Thresholding keeps the float type of the map, but contour tracing needs an 8-bit image.
    thresholded.convertTo(bitmap, CV_8U, 1.0);
    if (dilate) {
        // The kernel is 3 wide and 1 high, so shapes grow by one pixel to the left and right only.
        // Gaps of up to two pixels within a line close, while lines above each other stay apart.
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 1));
        cv::dilate(bitmap, bitmap, kernel);
    }
    return bitmap;
}

} // namespace

float contourScore(const cv::Mat &map, const std::vector<cv::Point> &contour)
{
    if (contour.empty() || map.empty())
        return 0.0f;
    const cv::Rect bounds = cv::boundingRect(contour);
    const int xmin = std::max(bounds.x, 0);
    // The maximum is inclusive and may lie one pixel beyond the contour. The mask below excludes
    // such extra pixels from the mean.
    const int xmax = std::min(bounds.x + bounds.width, map.cols - 1);
    const int ymin = std::max(bounds.y, 0);
    const int ymax = std::min(bounds.y + bounds.height, map.rows - 1);
    if (xmax < xmin || ymax < ymin)
        return 0.0f;

    // The mask covers just the contour's surroundings instead of the whole map, so the points are
    // moved to its origin before filling.
    cv::Mat mask = cv::Mat::zeros(ymax - ymin + 1, xmax - xmin + 1, CV_8UC1);
    std::vector<cv::Point> shifted;
    shifted.reserve(contour.size());
    for (const cv::Point &p : contour)
        shifted.emplace_back(p.x - xmin, p.y - ymin);
    const std::vector<std::vector<cv::Point>> polys{shifted};
    cv::fillPoly(mask, polys, cv::Scalar(1), cv::LINE_8, 0);
    if (cv::countNonZero(mask) == 0)
        return 0.0f;
    // The region is a view into the map at the mask's position. The score is the mean probability
    // inside the filled outline, not over the whole bounding rectangle.
    const cv::Mat region = map(cv::Rect(xmin, ymin, xmax - xmin + 1, ymax - ymin + 1));
    return float(cv::mean(region, mask)[0]);
}

std::vector<cv::Point2f> unclipPolygon(const std::vector<cv::Point2f> &box)
{
    const size_t n = box.size();
    if (n < 3)
        return {};
    const double area = std::fabs(cv::contourArea(box));
    const double perimeter = cv::arcLength(box, true);
    if (area <= 0.0 || perimeter <= 0.0)
        return {};
    // The growth distance is area times 1.9 over perimeter, so thicker text grows more. A 100 x 20
    // box gives 3800 / 240, about 15.8 pixels on each side.
    const float distance = float(area * 1.9 / perimeter);

    // Entry i holds the edge from the previous corner to corner i, moved sideways by the distance:
    // a is its end at corner i, b its end at the previous one.
    std::vector<cv::Point2f> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2f &c = box[i];
        const cv::Point2f &p = box[(i + n - 1) % n];
        const cv::Point2f cur(std::nearbyint(c.x), std::nearbyint(c.y));
        const cv::Point2f prev(std::nearbyint(p.x), std::nearbyint(p.y));
        const float dx = cur.x - prev.x;
        const float dy = cur.y - prev.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Two corners that round to the same pixel leave an edge without direction, and dividing
        // by its length would fail. The whole box is given up, and the callers skip an empty
        // result.
        if (length <= 0.0f)
            return {};
        const float g = distance / length;
        // This is the edge's normal scaled to the distance. It points outward for corners that run
        // clockwise on screen, as those of a rotated rectangle do; the opposite order would shrink
        // the box.
        const cv::Point2f shift(dy * g, -dx * g);
        a[i] = cur + shift;
        b[i] = prev + shift;
    }

    std::vector<cv::Point2f> out(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t k = (i + 1) % n;
        const cv::Point2f u = b[i] - a[i];
        const cv::Point2f w = b[k] - a[k];
        const float nu = std::sqrt(u.dot(u));
        const float nw = std::sqrt(w.dot(w));
        const float cosine = (nu > 0 && nw > 0) ? u.dot(w) / (nu * nw) : 1.0f;
        const float denominator = u.y * w.x - u.x * w.y;
        if (std::fabs(cosine) > 0.7f || denominator == 0.0f) {
            out[i] = (b[i] + a[k]) * 0.5f;
        } else {
            // The new corner is where the two moved edges cross, given as a position along the
            // first one. A top-left corner at 0, 0 with distance 15 moves to -15, -15.
            const float t = (w.y * a[i].x - w.x * a[i].y + b[k].x * a[k].y - a[k].x * b[k].y) / denominator;
            out[i] = a[i] + t * u;
        }
    }
    return out;
}

std::vector<QRect> mergeSameLineBoxes(std::vector<QRect> boxes)
{
    bool united = true;
    // A united box can reach neighbours that its parts could not, so passes repeat until one
    // changes nothing. Each uniting pass shortens the list, which ends the loop.
    while (united && boxes.size() >= 2) {
        united = false;
        // Ordering by left edge means that later boxes do not start left of the one they are
        // tested against, so the gap needs measuring in one direction only.
        std::sort(boxes.begin(), boxes.end(),
                  [](const QRect &l, const QRect &r) { return l.left() < r.left(); });
        std::vector<char> taken(boxes.size(), 0);
        std::vector<QRect> result;
        result.reserve(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (taken[i])
                continue;
            // This is a copy that grows during the pass, so later candidates are tested against
            // the height, centre and right edge of the union so far.
            QRect current = boxes[i];
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                if (taken[j])
                    continue;
                const QRect &other = boxes[j];
                const int hc = current.height();
                const int ho = other.height();
                const int cyc = (current.top() + current.bottom()) / 2;
                const int cyo = (other.top() + other.bottom()) / 2;
                const int smallerH = std::min(hc, ho);
                const int largerH = std::max(hc, ho);
                // The centres may differ by a tenth of the smaller height, 4 pixels for a height
                // of 40, or the boxes count as different lines.
                if (std::abs(cyc - cyo) > 0.1 * smallerH)
                    continue;
                // The gap may be up to twice the larger height, 80 pixels for a height of 40.
                // Overlapping boxes give a negative gap and pass.
                if (other.left() - current.right() > 2.0 * largerH)
                    continue;
                const float heightRatio = largerH > 0 ? float(smallerH) / float(largerH) : 1.0f;
                const int smallerW = std::min(current.width(), other.width());
                // This lets small pieces such as a dash or a dot join taller text. Heights 12 and
                // 40 give 0.3, and a width of 30 is below 40, so they join although the heights
                // differ widely.
                const bool narrowJoins = heightRatio < 0.4f && smallerW < largerH;
                // Otherwise the heights must agree within a tenth of the larger: 36 joins 40, 35
                // does not.
                const bool sameHeight = std::abs(hc - ho) <= 0.1 * largerH;
                if (narrowJoins || sameHeight) {
                    current = current.united(other);
                    taken[j] = 1;
                    united = true;
                }
            }
            result.push_back(current);
        }
        boxes.swap(result);
    }
    return boxes;
}

std::vector<QRect> extractTextBoxes(const float *map, int rows, int cols)
{
    std::vector<QRect> boxes;
    if (!map || rows <= 0 || cols <= 0)
        return boxes;
    // The matrix wraps the caller's memory without copying, so the map must outlive this call's
    // use of it. The const is cast away only to suit the constructor; the map is just read.
    const cv::Mat probabilities(rows, cols, CV_32FC1, const_cast<float *>(map));
    cv::Mat bitmap = binaryMap(probabilities, true);

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    // Contours past the first 1000 are ignored, which bounds the work on a noisy map.
    const size_t count = std::min<size_t>(contours.size(), 1000);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<cv::Point> &contour = contours[i];
        // The score comes from the raw probabilities, not from the widened bitmap, so pixels added
        // by widening pull it down when their probability is low.
        if (contourScore(probabilities, contour) < 0.6f)
            continue;
        cv::RotatedRect rect = cv::minAreaRect(contour);
        float w = rect.size.width;
        float h = rect.size.height;
        float angle = rect.angle;
        const float longer = std::max(w, h);
        const float shorter = std::min(w, h);
        if (longer < 8.0f)
            continue;
        const float ratio = shorter > 0.0f ? longer / shorter : 0.0f;
        std::vector<cv::Point> approx;
        cv::approxPolyDP(contour, approx, 0.03 * cv::arcLength(contour, true), true);
        const size_t vertices = approx.size();
        // Compact shapes face stricter tests than long ones: at most 6 outline vertices instead of
        // 12, and at least 0.4 of the rectangle filled. A 20 x 20 rectangle around a contour of
        // area 150 is filled to 0.375 and is dropped.
        if (ratio < 1.5f) {
            if (vertices > 6)
                continue;
            if (w * h > 0.0f && std::fabs(cv::contourArea(contour)) / double(w * h) < 0.4)
                continue;
        } else if (vertices > 12) {
            continue;
        }
        // Swapping the sides together with a quarter turn describes the same rectangle: 20 x 100
        // at 90 degrees becomes 100 x 20 at 0.
        if (h > w || std::fabs(angle) >= 60.0f) {
            std::swap(w, h);
            if (angle < 0)
                angle += 90.0f;
            else if (angle > 0)
                angle -= 90.0f;
        }
        const cv::RotatedRect normalised(rect.center, cv::Size2f(w, h), angle);
        cv::Point2f corners[4];
        normalised.points(corners);
        const std::vector<cv::Point2f> grown = unclipPolygon(std::vector<cv::Point2f>(corners, corners + 4));
        if (grown.empty())
            continue;
        // Slanted text gets the upright rectangle around its grown outline. Growth is not clamped,
        // so a box near the border can reach outside the map, even to negative coordinates.
        boxes.push_back(toQRect(cv::boundingRect(grown)));
    }
    if (boxes.size() >= 2)
        boxes = mergeSameLineBoxes(std::move(boxes));
    return boxes;
}

std::vector<QRect> extractTextBoxesPlain(const float *map, int rows, int cols)
{
    std::vector<QRect> boxes;
    if (!map || rows <= 0 || cols <= 0)
        return boxes;
    const cv::Mat probabilities(rows, cols, CV_32FC1, const_cast<float *>(map));
    cv::Mat bitmap = binaryMap(probabilities, false);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const size_t count = std::min<size_t>(contours.size(), 1000);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<cv::Point> &contour = contours[i];
        // The acceptance score is 0.5 here against 0.6 in extractTextBoxes, and no outline or fill
        // test follows, so fainter and more irregular shapes pass.
        if (contourScore(probabilities, contour) < 0.5f)
            continue;
        const cv::RotatedRect rect = cv::minAreaRect(contour);
        if (std::max(rect.size.width, rect.size.height) < 3.0f)
            continue;
        cv::Point2f corners[4];
        rect.points(corners);
        const std::vector<cv::Point2f> grown = unclipPolygon(std::vector<cv::Point2f>(corners, corners + 4));
        if (grown.empty())
            continue;
        // The grown outline is measured again only for this second size limit; the box itself
        // comes from the outline's upright bounds.
        const cv::RotatedRect grownRect = cv::minAreaRect(grown);
        if (std::max(grownRect.size.width, grownRect.size.height) < 5.0f)
            continue;
        boxes.push_back(toQRect(cv::boundingRect(grown)));
    }
    return boxes;
}

QList<QRect> mergeIntersectingRects(const QList<QRect> &rects)
{
    QList<QRect> list = rects;
    bool merged = true;
    while (merged) {
        merged = false;
        for (qsizetype i = 0; i < list.size() && !merged; ++i) {
            for (qsizetype j = i + 1; j < list.size(); ++j) {
                // After each union the search starts over, because the larger rectangle may now
                // meet one already passed. With spans 0 to 10, 20 to 30 and 8 to 22, the first and
                // third unite to 0 to 22, which then takes in the second. Every union removes an
                // entry, so the loop ends.
                if (list[i].intersects(list[j])) {
                    list[i] = list[i].united(list[j]);
                    list.removeAt(j);
                    merged = true;
                    break;
                }
            }
        }
    }
    return list;
}
