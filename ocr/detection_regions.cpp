/*
 * Finds connected regions in pictures and probability maps, and converts boxes between picture
 * sizes. One stack-based flood fill, given a foreground test, feeds both componentRects and
 * growRegions, which widen the region bounds sideways, remember the largest area and then drop
 * boxes that are small beside it. labelAndDrawRegions works apart from that fill, with its own
 * label grid and a narrower idea of connection. Boxes are QRects whose right and bottom edges are
 * inclusive, and nothing here clamps them to the picture, so widened or grown ones may have
 * negative coordinates.
 */
#include "ocr/detection_regions.h"

#include <QColor>
#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

const QList<QPoint> &neighbourOffsets()
{
    // The order decides only how components() walks a region, not the bounds it finds. (0, 0) is
    // left out because the fill has already taken the pixel itself.
    static const QList<QPoint> offsets{QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0),
                                       QPoint(1, 0),   QPoint(-1, 1), QPoint(0, 1),  QPoint(1, 1)};
    return offsets;
}

QRect unclipRect(const QRect &rect, double ratio)
{
    // 64-bit sides keep h * w from overflowing int for very large boxes.
    const qint64 w = rect.width();
    const qint64 h = rect.height();
    const double perimeter = 2.0 * double(h + w);
    // A 100 x 20 box with ratio 1.9 gives 2000 * 1.9 / 240 = 15.8, so d is 15 and the result is
    // 130 x 50. The zero test spares an empty 0 x 0 rectangle the division.
    const int d = perimeter == 0.0 ? 0 : int(std::trunc(double(h * w) * ratio / perimeter));
    const QRect grown(QPoint(rect.left() - d, rect.top() - d), QPoint(rect.right() + d, rect.bottom() + d));
    qDebug() << "Original Rect: " << rect << "Expanded Rect: " << grown;
    return grown;
}

QList<QRect> unclipRects(const QList<QRect> &rects, double ratio)
{
    QList<QRect> out;
    out.reserve(rects.size());
    for (const QRect &r : rects)
        out.append(unclipRect(r, ratio));
    return out;
}

QList<QRect> scaleRects(const QList<QRect> &rects, int fromWidth, int fromHeight, int toWidth, int toHeight)
{
    if (fromWidth <= 0 || fromHeight <= 0)
        return rects;
    const double fx = double(toWidth) / fromWidth;
    const double fy = double(toHeight) / fromHeight;
    QList<QRect> out;
    out.reserve(rects.size());
    // Position and size are truncated separately, so the far edge can move too: at factor 0.5,
    // left 3 and width 5 become 1 and 2.
    for (const QRect &r : rects)
        out.append(QRect(int(std::trunc(r.left() * fx)), int(std::trunc(r.top() * fy)),
                         int(std::trunc(r.width() * fx)), int(std::trunc(r.height() * fy))));
    return out;
}

QList<QRect> unletterboxRects(const QList<QRect> &rects, int canvasWidth, int canvasHeight, int width, int height)
{
    if (width <= 0 || height <= 0)
        return rects;
    // The factor by which the picture was shrunk to fit. A 1920 x 1080 picture on a 960 x 960
    // canvas gives min(1, 0.5, 0.89) = 0.5, so a box at x = 100 goes back to 200. The cap at 1
    // means a smaller picture counts as not enlarged, and its boxes return unchanged. No offset is
    // subtracted: the picture is taken to start at the canvas origin.
    const double s = std::min(1.0, std::min(double(canvasWidth) / width, double(canvasHeight) / height));
    if (s >= 1.0 || s <= 0.0)
        return rects;
    QList<QRect> out;
    out.reserve(rects.size());
    for (const QRect &r : rects)
        out.append(QRect(int(std::trunc(r.left() / s)), int(std::trunc(r.top() / s)),
                         int(std::trunc(r.width() / s)), int(std::trunc(r.height() / s))));
    return out;
}

bool mergeIfIntersecting(QRect &a, const QRect &b)
{
    // Boxes that merely touch share no pixel and do not intersect; a then stays as it was.
    if (!a.intersects(b))
        return false;
    a = a.united(b);
    return true;
}

namespace {

// Bounds of one region in pixels, both ends inclusive, so its width is maxX - minX + 1.
struct Component
{
    int minX, minY, maxX, maxY;
};

// Flood fill of 8-connected foreground pixels with a stack, in the neighbour order above.
template<typename IsForeground>
std::vector<Component> components(int width, int height, IsForeground isForeground)
{
    std::vector<Component> found;
    if (width <= 0 || height <= 0)
        return found;
    std::vector<char> visited(size_t(width) * height, 0);
    std::vector<QPoint> stack;
    const QList<QPoint> &offsets = neighbourOffsets();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The fill below exhausts a region before the scan goes on, so an unvisited foreground
            // pixel here belongs to a new one. Components come out in the scan order of their
            // first pixel.
            if (visited[size_t(y) * width + x] || !isForeground(x, y))
                continue;
            Component c{x, y, x, y};
            stack.clear();
            stack.emplace_back(x, y);
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                // Marking happens on popping, so a pixel may lie on the stack several times. A
                // repeat is harmless: the neighbours pushed by the first visit have been popped by
                // then, so it pushes nothing and leaves the bounds alone.
                visited[size_t(p.y()) * width + p.x()] = 1;
                c.minX = std::min(c.minX, p.x());
                c.maxX = std::max(c.maxX, p.x());
                c.minY = std::min(c.minY, p.y());
                c.maxY = std::max(c.maxY, p.y());
                for (const QPoint &o : offsets) {
                    const int nx = p.x() + o.x();
                    const int ny = p.y() + o.y();
                    // This must precede the index below, since nx = -1 would address the previous
                    // row's last pixel.
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    if (visited[size_t(ny) * width + nx] || !isForeground(nx, ny))
                        continue;
                    stack.emplace_back(nx, ny);
                }
            }
            found.push_back(c);
        }
    }
    return found;
}

} // namespace

QList<QRect> componentRects(const QImage &image)
{
    QList<QRect> boxes;
    if (image.isNull())
        return boxes;
    // The test below reads rows as 32-bit QRgb values, which holds only for a 32-bit format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    auto white = [&argb](int x, int y) {
        return reinterpret_cast<const QRgb *>(argb.constScanLine(y))[x] == 0xffffffffu;
    };
    qint64 largest = 0;
    for (const Component &c : components(width, height, white)) {
        // One long side is enough: a 10 x 1 stroke stays, a 3 x 3 speck goes.
        if (c.maxX - c.minX + 1 > 3 || c.maxY - c.minY + 1 > 3) {
            boxes.append(QRect(QPoint(c.minX - 7, c.minY), QPoint(c.maxX + 7, c.maxY)));
            // The area of the widened box: 1 for the inclusive bounds plus 7 on either side makes
            // 15.
            largest = std::max<qint64>(largest, qint64(c.maxX - c.minX + 15) * (c.maxY - c.minY + 1));
        }
    }
    if (boxes.size() < 2 || largest <= 0)
        return boxes;
    QList<QRect> kept;
    // The comparison is strict. If the largest box is 54 x 20 = 1080, a 4 x 6 component widened to
    // 18 x 6 = 108 is exactly a tenth and is dropped.
    for (const QRect &b : boxes)
        if (double(qint64(b.width()) * b.height()) / double(largest) > 0.1)
            kept.append(b);
    return kept;
}

QImage labelAndDrawRegions(const QImage &mask, int shrink)
{
    if (mask.isNull())
        return QImage();
    if (shrink < 1)
        shrink = 1;
    const int width = mask.width() / shrink;
    const int height = mask.height() / shrink;
    if (width <= 0 || height <= 0)
        return QImage();
    // Fast scaling picks existing pixels instead of blending, so no grey edge values appear that
    // would count as foreground below.
    QImage scaled = mask.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage argb = scaled.convertToFormat(QImage::Format_ARGB32);

    std::vector<int> labels(size_t(width) * height, 0);
    int nextLabel = 1;
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qRed(row[x]) == 0)
                continue;
            int collected[2];
            int count = 0;
            // Only the pixels above and to the left are consulted, so regions that touch just at a
            // corner keep separate labels, unlike in components().
            if (y > 0 && labels[size_t(y - 1) * width + x] > 0)
                collected[count++] = labels[size_t(y - 1) * width + x];
            if (x > 0 && labels[size_t(y) * width + x - 1] > 0)
                collected[count++] = labels[size_t(y) * width + x - 1];
            if (count == 0) {
                labels[size_t(y) * width + x] = nextLabel++;
                continue;
            }
            labels[size_t(y) * width + x] = collected[0];
            // Two arms of one region met. In a U shape the right arm has label 2 above and the
            // bottom row brings 1 from the left: the pixel takes 2 and every 1 becomes 2.
            // Rewriting the grid at once keeps labels final, at the cost of a full pass per merge.
            if (count == 2 && collected[1] != collected[0])
                std::replace(labels.begin(), labels.end(), collected[1], collected[0]);
        }
    }

    const int last = nextLabel - 1;
    // Slot 0 is the background, so labels index directly. The bounds start inverted, so that the
    // first pixel of a label sets all four.
    std::vector<Component> bounds(size_t(std::max(last, 0)) + 1, Component{width - 1, height - 1, 0, 0});
    std::vector<char> used(bounds.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int l = labels[size_t(y) * width + x];
            if (l <= 0)
                continue;
            Component &c = bounds[size_t(l)];
            used[size_t(l)] = 1;
            c.minX = std::min(c.minX, x);
            c.minY = std::min(c.minY, y);
            c.maxX = std::max(c.maxX, x);
            c.maxY = std::max(c.maxY, y);
        }
    }

    QImage result = scaled.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&result);
    painter.setPen(QPen(Qt::red));
    for (int l = 1; l <= last; ++l) {
        // A label merged into another covers no pixel any more and describes no region.
        if (!used[size_t(l)])
            continue;
        const Component &c = bounds[size_t(l)];
        painter.drawRect(QRect(QPoint(c.minX * shrink, c.minY * shrink),
                               QPoint((c.maxX + 1) * shrink - 1, (c.maxY + 1) * shrink - 1)));
    }
    painter.end();
    return result;
}

std::vector<QRect> growRegions(const float *map, int rows, int cols)
{
    std::vector<QRect> boxes;
    if (!map || rows <= 0 || cols <= 0)
        return boxes;
    auto foreground = [map, cols](int x, int y) {
        const float p = map[size_t(y) * cols + x] * 255.0f;
        // Truncation to a byte decides: 0.004 * 255 = 1.02 counts as foreground, 0.003 * 255 =
        // 0.77 does not.
        return int(std::min(std::max(p, 0.0f), 255.0f)) != 0;
    };
    qint64 largest = 0;
    for (const Component &c : components(cols, rows, foreground)) {
        // Both sides must exceed 3 here, whereas componentRects accepts one.
        if (c.maxX - c.minX + 1 > 3 && c.maxY - c.minY + 1 > 3) {
            boxes.push_back(QRect(QPoint(c.minX - 7, c.minY), QPoint(c.maxX + 7, c.maxY)));
            largest = std::max<qint64>(largest, qint64(c.maxY - c.minY + 1) * (c.maxX - c.minX + 15));
        }
    }
    if (boxes.size() < 2 || largest <= 0)
        return boxes;
    std::vector<QRect> kept;
    // Widened boxes are at least 18 wide, so only the height test can bite: a box 4 rows high
    // falls here, yet survives the early return above when it is alone.
    for (const QRect &b : boxes)
        if (double(qint64(b.width()) * b.height()) / double(largest) > 0.1 && b.width() > 4 && b.height() > 4)
            kept.push_back(b);
    return kept;
}

QList<QList<QPoint>> binarizeAndOutline(const QImage &image, int threshold)
{
    QList<QList<QPoint>> outlines;
    if (image.isNull())
        return outlines;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage binary(argb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *out = binary.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            // The weights add up to 32, hence the shift by 5. Pure red gives 11 * 255 >> 5 = 87; a
            // grey equal to the threshold becomes white.
            const int grey = (11 * qRed(in[x]) + 16 * qGreen(in[x]) + 5 * qBlue(in[x])) >> 5;
            out[x] = grey < threshold ? 0 : 255;
        }
    }
    QPainterPath imagePath;
    imagePath.addRect(0, 0, binary.width(), binary.height());
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(0);
    const QPainterPath reversed = imagePath.toReversed();
    for (int y = 0; y < binary.height(); ++y) {
        const uchar *row = binary.constScanLine(y);
        for (int x = 0; x < binary.width(); ++x) {
            // The result gets one entry per white pixel, in row order, not one per region.
            if (row[x] != 255)
                continue;
            QPainterPath pixelPath(QPointF(x + 0.5, y + 0.5));
            const QPainterPath stroke = stroker.createStroke(reversed.intersected(pixelPath));
            const QPolygon polygon = stroke.toFillPolygon().toPolygon();
            QList<QPoint> points(polygon.begin(), polygon.end());
            outlines.append(points);
        }
    }
    return outlines;
}
