#include "ocr/text_change.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace TextChange {

namespace {

// Mean difference of a pixel that compression noise alone reaches over a whole picture, and over
// one cell of it.
constexpr int kBandMeanNoise = 3;
constexpr int kCell = 16;
constexpr int kCellMeanNoise = 10;
// A mark as small as a full stop changes a cell's mean by less than that noise: a cell with this
// many pixels changed by at least a letter's contrast has something new in it.
constexpr int kCellStrongPixels = 4;

// Letters need this much contrast against the middle tone of their box to be told from it.
constexpr int kLetterContrast = 48;
// Letter pixels of one patch without a counterpart in the other that compression noise explains:
// this share of the letter pixels, and at least this many. The fill of letters lies far from the
// threshold: the same line over a moving picture at a low bitrate leaves none; a digit of a small
// clock that changes leaves a few dozen.
constexpr double kUnmatchedShare = 0.002;
constexpr int kUnmatchedFloor = 4;
// The letter pixel counts of the two patches may differ by this share.
constexpr double kCountShare = 0.12;
// Letter pixels beside the boxes that compression noise explains (a small new letter has several
// times as many).
constexpr int kNewLetterPixels = 12;
// Beside the boxes a pixel of the letters' tone is a letter pixel only where a pixel this close
// (within a square of twice this plus one) stands off from it by a letter's contrast: letters have
// edges, a light or dark area of the picture has none, and new letters over it are new.
constexpr int kEdgeReach = 2;

// The mask of letter pixels of grey (1 where a pixel is at or beyond threshold on the letters' side).
std::vector<quint8> letterMask(const QImage &grey, int threshold, bool bright, int *count)
{
    const int w = grey.width();
    const int h = grey.height();
    std::vector<quint8> mask(size_t(w) * size_t(h), 0);
    int n = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        quint8 *out = mask.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const bool letter = bright ? row[x] >= threshold : row[x] <= threshold;
            out[x] = letter ? 1 : 0;
            n += letter ? 1 : 0;
        }
    }
    *count = n;
    return mask;
}

// The darkest (or brightest) pixel of grey within kEdgeReach of each pixel.
std::vector<quint8> extremeNear(const QImage &grey, bool darkest)
{
    const int w = grey.width();
    const int h = grey.height();
    auto pick = [darkest](quint8 a, quint8 b) { return darkest ? std::min(a, b) : std::max(a, b); };
    // Along the rows first, one shift at a time (loops the compiler turns into vector operations).
    std::vector<quint8> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        quint8 *out = across.data() + size_t(y) * size_t(w);
        std::copy(row, row + w, out);
        for (int shift = 1; shift <= kEdgeReach && shift < w; ++shift) {
            for (int x = shift; x < w; ++x)
                out[x] = pick(out[x], row[x - shift]);
            for (int x = 0; x + shift < w; ++x)
                out[x] = pick(out[x], row[x + shift]);
        }
    }
    std::vector<quint8> near(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        quint8 *out = near.data() + size_t(y) * size_t(w);
        const quint8 *own = across.data() + size_t(y) * size_t(w);
        std::copy(own, own + w, out);
        for (int yy = std::max(0, y - kEdgeReach); yy <= std::min(h - 1, y + kEdgeReach); ++yy) {
            const quint8 *other = across.data() + size_t(yy) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = pick(out[x], other[x]);
        }
    }
    return near;
}

// The mask of letter pixels of grey that have an edge: at or beyond threshold on the letters' side,
// and a pixel within kEdgeReach at least `contrast` away on the other side.
std::vector<quint8> edgedLetterMask(const QImage &grey, int threshold, bool bright, int contrast)
{
    const int w = grey.width();
    const int h = grey.height();
    const std::vector<quint8> other = extremeNear(grey, bright);
    std::vector<quint8> mask(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        const quint8 *near = other.data() + size_t(y) * size_t(w);
        quint8 *out = mask.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int v = row[x];
            out[x] = bright ? (v >= threshold && v - near[x] >= contrast) : (v <= threshold && near[x] - v >= contrast);
        }
    }
    return mask;
}

// The threshold a pixel of the other picture has to reach to match a letter pixel of the tone.
int lenientThreshold(const LetterTone &tone)
{
    return tone.bright ? tone.threshold - tone.slack : tone.threshold + tone.slack;
}

// Pixels of `mask` with no pixel of `other` within one pixel of them.
int unmatched(const std::vector<quint8> &mask, const std::vector<quint8> &other, int w, int h)
{
    int n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!mask[size_t(y) * size_t(w) + size_t(x)])
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if (xx >= 0 && xx < w && other[size_t(yy) * size_t(w) + size_t(xx)]) {
                        found = true;
                        break;
                    }
                }
            }
            n += found ? 0 : 1;
        }
    }
    return n;
}

} // namespace

QImage greyOf(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    const QImage grey =
        picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
    // Smoothed by a small bell (1 2 1 across, 1 2 1 down): the grain of film or of a camera leaves
    // a third of its strength, so that pixels of a flat tone near a letter threshold do not flicker
    // across it from frame to frame, while a letter, many pixels wide, stays what it was.
    const int w = grey.width();
    const int h = grey.height();
    std::vector<quint16> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        quint16 *out = across.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = quint16(row[std::max(0, x - 1)] + 2 * row[x] + row[std::min(w - 1, x + 1)]);
    }
    QImage smooth(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const quint16 *above = across.data() + size_t(std::max(0, y - 1)) * size_t(w);
        const quint16 *row = across.data() + size_t(y) * size_t(w);
        const quint16 *below = across.data() + size_t(std::min(h - 1, y + 1)) * size_t(w);
        uchar *out = smooth.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((above[x] + 2 * row[x] + below[x] + 8) / 16);
    }
    return smooth;
}

bool bandUnchanged(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size() || a.format() != QImage::Format_Grayscale8
        || b.format() != QImage::Format_Grayscale8)
        return false;
    const int w = a.width();
    const int h = a.height();
    const int cellsX = (w + kCell - 1) / kCell;
    const int cellsY = (h + kCell - 1) / kCell;
    std::vector<qint64> cellSum(size_t(cellsX) * size_t(cellsY), 0);
    std::vector<int> cellStrong(size_t(cellsX) * size_t(cellsY), 0);
    qint64 total = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *ra = a.constScanLine(y);
        const uchar *rb = b.constScanLine(y);
        qint64 *cells = cellSum.data() + size_t(y / kCell) * size_t(cellsX);
        int *strong = cellStrong.data() + size_t(y / kCell) * size_t(cellsX);
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(int(ra[x]) - int(rb[x]));
            cells[x / kCell] += d;
            strong[x / kCell] += d >= kLetterContrast ? 1 : 0;
            total += d;
        }
    }
    if (total > qint64(kBandMeanNoise) * w * h)
        return false;
    for (int cy = 0; cy < cellsY; ++cy) {
        const int ch = std::min(kCell, h - cy * kCell);
        for (int cx = 0; cx < cellsX; ++cx) {
            const int cw = std::min(kCell, w - cx * kCell);
            const size_t cell = size_t(cy) * size_t(cellsX) + size_t(cx);
            if (cellSum[cell] > qint64(kCellMeanNoise) * cw * ch || cellStrong[cell] >= kCellStrongPixels)
                return false;
        }
    }
    return true;
}

bool sameBoxes(const std::vector<QRect> &a, const std::vector<QRect> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const int slack = std::max(3, std::min(a[i].height(), b[i].height()) / 4);
        if (std::abs(a[i].left() - b[i].left()) > slack || std::abs(a[i].right() - b[i].right()) > slack
            || std::abs(a[i].top() - b[i].top()) > slack || std::abs(a[i].bottom() - b[i].bottom()) > slack)
            return false;
    }
    return true;
}

QImage patchOf(const QImage &grey, const QRect &box)
{
    const QRect area = box.intersected(grey.rect());
    if (area.isEmpty())
        return QImage();
    return grey.copy(area);
}

LetterTone letterTone(const QImage &a)
{
    LetterTone tone;
    if (a.isNull() || a.format() != QImage::Format_Grayscale8)
        return tone;
    const int w = a.width();
    const int h = a.height();
    const qint64 pixels = qint64(w) * h;
    if (pixels < 16)
        return tone;
    // The tones of a: its median, and the mean of its brightest and of its darkest twelfth.
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < h; ++y) {
        const uchar *row = a.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ++histogram[row[x]];
    }
    auto meanOfEnd = [&](bool top) {
        const qint64 want = std::max<qint64>(1, pixels / 12);
        qint64 taken = 0;
        qint64 sum = 0;
        for (int i = 0; i < 256 && taken < want; ++i) {
            const int v = top ? 255 - i : i;
            const qint64 take = std::min(histogram[size_t(v)], want - taken);
            taken += take;
            sum += take * v;
        }
        return int(sum / taken);
    };
    int median = 0;
    for (qint64 seen = 0; median < 256; ++median) {
        seen += histogram[size_t(median)];
        if (seen * 2 >= pixels)
            break;
    }
    const int high = meanOfEnd(true);
    const int low = meanOfEnd(false);
    tone.bright = high - median >= median - low;
    const int level = tone.bright ? high : low;
    const int contrast = std::abs(level - median);
    if (contrast < kLetterContrast)
        return tone; // no letters to tell from their background
    const int tolerance = contrast / 3;
    tone.threshold = tone.bright ? level - tolerance : level + tolerance;
    tone.slack = std::max(4, contrast / 12);
    tone.valid = true;
    return tone;
}

bool sameLetters(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size() || a.format() != QImage::Format_Grayscale8
        || b.format() != QImage::Format_Grayscale8)
        return false;
    const LetterTone tone = letterTone(a);
    if (!tone.valid)
        return false;
    const int w = a.width();
    const int h = a.height();
    int countA = 0;
    int countB = 0;
    const std::vector<quint8> maskA = letterMask(a, tone.threshold, tone.bright, &countA);
    const std::vector<quint8> maskB = letterMask(b, tone.threshold, tone.bright, &countB);
    if (std::abs(countA - countB) > kCountShare * std::max(countA, countB) + kUnmatchedFloor)
        return false;
    const int allowed = std::max(kUnmatchedFloor, int(kUnmatchedShare * (countA + countB) / 2));
    const int lenient = lenientThreshold(tone);
    int unused = 0;
    const int missing = unmatched(maskA, letterMask(b, lenient, tone.bright, &unused), w, h);
    if (missing > allowed)
        return false;
    return unmatched(maskB, letterMask(a, lenient, tone.bright, &unused), w, h) <= allowed;
}

bool noNewLetters(const QImage &a, const QImage &b, const std::vector<QRect> &boxes, const LetterTone &tone)
{
    if (!tone.valid || a.isNull() || b.isNull() || a.size() != b.size() || a.format() != QImage::Format_Grayscale8
        || b.format() != QImage::Format_Grayscale8)
        return false;
    const int w = a.width();
    const int h = a.height();
    // Letter pixels of a match with half the contrast, as they match with the tone's slack.
    const std::vector<quint8> maskA = edgedLetterMask(a, lenientThreshold(tone), tone.bright, kLetterContrast / 2);
    std::vector<quint8> maskB = edgedLetterMask(b, tone.threshold, tone.bright, kLetterContrast);
    // The boxes (and a pixel around them) are judged by sameLetters.
    for (const QRect &box : boxes) {
        const QRect area = box.adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, w, h));
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(maskB.begin() + std::ptrdiff_t(size_t(y) * size_t(w) + size_t(area.left())), area.width(), quint8(0));
    }
    return unmatched(maskB, maskA, w, h) <= kNewLetterPixels;
}

} // namespace TextChange
