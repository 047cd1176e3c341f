#include "ocr/text_change.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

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

// 1 where a pixel of mask lies within one pixel (a 3 x 3 square) of the pixel.
std::vector<quint8> withinOnePixel(const std::vector<quint8> &mask, int w, int h)
{
    std::vector<quint8> across(mask.size());
    for (int y = 0; y < h; ++y) {
        const quint8 *in = mask.data() + size_t(y) * size_t(w);
        quint8 *out = across.data() + size_t(y) * size_t(w);
        std::copy(in, in + w, out);
        for (int x = 1; x < w; ++x)
            out[x] |= in[x - 1];
        for (int x = 0; x + 1 < w; ++x)
            out[x] |= in[x + 1];
    }
    std::vector<quint8> near(mask.size());
    for (int y = 0; y < h; ++y) {
        quint8 *out = near.data() + size_t(y) * size_t(w);
        const quint8 *own = across.data() + size_t(y) * size_t(w);
        std::copy(own, own + w, out);
        if (y > 0) {
            const quint8 *above = own - w;
            for (int x = 0; x < w; ++x)
                out[x] |= above[x];
        }
        if (y + 1 < h) {
            const quint8 *below = own + w;
            for (int x = 0; x < w; ++x)
                out[x] |= below[x];
        }
    }
    return near;
}

// Pixels of `mask` with no pixel of the other mask within one pixel of them, `near` being that
// mask's withinOnePixel. Counting stops once past `limit` (any count above it is as good).
int unmatched(const std::vector<quint8> &mask, const std::vector<quint8> &near, int w, int h, int limit)
{
    int n = 0;
    for (int y = 0; y < h && n <= limit; ++y) {
        const quint8 *m = mask.data() + size_t(y) * size_t(w);
        const quint8 *o = near.data() + size_t(y) * size_t(w);
        int row = 0;
        for (int x = 0; x < w; ++x)
            row += m[x] & (o[x] ^ 1);
        n += row;
    }
    return n;
}

// The picture converted to 8-bit grey, as QImage::convertToFormat(Format_Grayscale8) converts it.
// That conversion gives each pixel a grey of its own colour alone, and is slow: of a picture of 32
// bits a pixel, each run of equal pixels along a row is converted once (a flat background or the
// fill of letters is a few runs a row). A picture with few such runs is converted whole.
QImage greyPixels(const QImage &picture)
{
    const QImage::Format format = picture.format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = picture.width();
    const int h = picture.height();
    const qint64 pixels = qint64(w) * h;
    // Worth it when the runs are at most half the pixels.
    const qint64 most = pixels / 2;
    std::vector<QRgb> runs;
    runs.reserve(size_t(std::min<qint64>(most, 1 << 16)));
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        runs.push_back(row[0]);
        for (int x = 1; x < w; ++x)
            if (row[x] != row[x - 1])
                runs.push_back(row[x]);
        if (qint64(runs.size()) > most)
            return picture.convertToFormat(QImage::Format_Grayscale8);
    }
    if (runs.size() > size_t(std::numeric_limits<int>::max()))
        return picture.convertToFormat(QImage::Format_Grayscale8);
    // The runs' pixels side by side, in the picture's format and colour space.
    QImage line(reinterpret_cast<const uchar *>(runs.data()), int(runs.size()), 1, qsizetype(runs.size()) * 4, format);
    line.setColorSpace(picture.colorSpace());
    const QImage runGrey = line.convertToFormat(QImage::Format_Grayscale8);
    if (runGrey.isNull())
        return picture.convertToFormat(QImage::Format_Grayscale8);
    const uchar *levels = runGrey.constScanLine(0);
    QImage grey(w, h, QImage::Format_Grayscale8);
    size_t run = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        uchar *out = grey.scanLine(y);
        out[0] = levels[run];
        for (int x = 1; x < w; ++x) {
            run += row[x] != row[x - 1] ? 1 : 0;
            out[x] = levels[run];
        }
        ++run;
    }
    return grey;
}

} // namespace

QImage greyOf(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    const QImage grey = picture.format() == QImage::Format_Grayscale8 ? picture : greyPixels(picture);
    // Smoothed by a small bell (1 2 1 across, 1 2 1 down): the grain of film or of a camera leaves
    // a third of its strength, so that pixels of a flat tone near a letter threshold do not flicker
    // across it from frame to frame, while a letter, many pixels wide, stays what it was.
    const int w = grey.width();
    const int h = grey.height();
    std::vector<quint16> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        quint16 *out = across.data() + size_t(y) * size_t(w);
        // The edges take their own pixel for the one beyond them.
        if (w == 1) {
            out[0] = quint16(4 * row[0]);
            continue;
        }
        out[0] = quint16(3 * row[0] + row[1]);
        for (int x = 1; x + 1 < w; ++x)
            out[x] = quint16(row[x - 1] + 2 * row[x] + row[x + 1]);
        out[w - 1] = quint16(row[w - 2] + 3 * row[w - 1]);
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
    const qint64 totalLimit = qint64(kBandMeanNoise) * w * h;
    // One row of cells at a time: the first cell that shows something new settles it.
    std::vector<int> cellSum(static_cast<size_t>(cellsX));
    std::vector<int> cellStrong(static_cast<size_t>(cellsX));
    qint64 total = 0;
    for (int top = 0; top < h; top += kCell) {
        const int ch = std::min(kCell, h - top);
        std::fill(cellSum.begin(), cellSum.end(), 0);
        std::fill(cellStrong.begin(), cellStrong.end(), 0);
        for (int y = top; y < top + ch; ++y) {
            const uchar *ra = a.constScanLine(y);
            const uchar *rb = b.constScanLine(y);
            for (int cx = 0; cx < cellsX; ++cx) {
                const int left = cx * kCell;
                const int right = std::min(w, left + kCell);
                int sum = 0;
                int strong = 0;
                for (int x = left; x < right; ++x) {
                    const int d = std::abs(int(ra[x]) - int(rb[x]));
                    sum += d;
                    strong += d >= kLetterContrast ? 1 : 0;
                }
                cellSum[size_t(cx)] += sum;
                cellStrong[size_t(cx)] += strong;
            }
        }
        for (int cx = 0; cx < cellsX; ++cx) {
            const int cw = std::min(kCell, w - cx * kCell);
            if (cellSum[size_t(cx)] > kCellMeanNoise * cw * ch || cellStrong[size_t(cx)] >= kCellStrongPixels)
                return false;
            total += cellSum[size_t(cx)];
        }
        if (total > totalLimit)
            return false;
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

Letters lettersOf(const QImage &patch)
{
    Letters letters;
    letters.patch = patch;
    letters.tone = letterTone(patch);
    if (!letters.tone.valid)
        return letters;
    const int w = patch.width();
    const int h = patch.height();
    letters.mask = letterMask(patch, letters.tone.threshold, letters.tone.bright, &letters.count);
    int unused = 0;
    letters.lenientNear =
        withinOnePixel(letterMask(patch, lenientThreshold(letters.tone), letters.tone.bright, &unused), w, h);
    return letters;
}

bool sameLetters(const Letters &a, const QImage &b)
{
    if (!a.tone.valid || b.isNull() || a.patch.size() != b.size() || b.format() != QImage::Format_Grayscale8)
        return false;
    const LetterTone &tone = a.tone;
    const int w = b.width();
    const int h = b.height();
    const int countA = a.count;
    int countB = 0;
    const std::vector<quint8> maskB = letterMask(b, tone.threshold, tone.bright, &countB);
    if (std::abs(countA - countB) > kCountShare * std::max(countA, countB) + kUnmatchedFloor)
        return false;
    const int allowed = std::max(kUnmatchedFloor, int(kUnmatchedShare * (countA + countB) / 2));
    int unused = 0;
    const std::vector<quint8> lenientNearB =
        withinOnePixel(letterMask(b, lenientThreshold(tone), tone.bright, &unused), w, h);
    if (unmatched(a.mask, lenientNearB, w, h, allowed) > allowed)
        return false;
    return unmatched(maskB, a.lenientNear, w, h, allowed) <= allowed;
}

bool sameLetters(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.format() != QImage::Format_Grayscale8)
        return false;
    return sameLetters(lettersOf(a), b);
}

LettersBeside lettersBeside(const QImage &a, const LetterTone &tone)
{
    LettersBeside beside;
    if (!tone.valid || a.isNull() || a.format() != QImage::Format_Grayscale8)
        return beside;
    beside.size = a.size();
    beside.tone = tone;
    // Letter pixels of a match with half the contrast, as they match with the tone's slack.
    beside.near = withinOnePixel(edgedLetterMask(a, lenientThreshold(tone), tone.bright, kLetterContrast / 2),
                                 a.width(), a.height());
    return beside;
}

bool noNewLetters(const LettersBeside &a, const QImage &b, const std::vector<QRect> &boxes)
{
    const LetterTone &tone = a.tone;
    if (!tone.valid || a.size.isEmpty() || b.isNull() || a.size != b.size() || b.format() != QImage::Format_Grayscale8)
        return false;
    const int w = b.width();
    const int h = b.height();
    std::vector<quint8> maskB = edgedLetterMask(b, tone.threshold, tone.bright, kLetterContrast);
    // The boxes (and a pixel around them) are judged by sameLetters.
    for (const QRect &box : boxes) {
        const QRect area = box.adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, w, h));
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(maskB.begin() + std::ptrdiff_t(size_t(y) * size_t(w) + size_t(area.left())), area.width(), quint8(0));
    }
    return unmatched(maskB, a.near, w, h, kNewLetterPixels) <= kNewLetterPixels;
}

bool noNewLetters(const QImage &a, const QImage &b, const std::vector<QRect> &boxes, const LetterTone &tone)
{
    return noNewLetters(lettersBeside(a, tone), b, boxes);
}

} // namespace TextChange
