#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(lcPostFilter, "lqx.postfilter")

namespace PostFilter {

namespace {

const QString kFilteredMarker = QStringLiteral("[FILTERED]");

qint64 medianOf(std::vector<qint64> &values)
{
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + qptrdiff(mid), values.end());
    return values[mid];
}

qint64 half(qint64 a, qint64 b) { return (a + b) / 2; }

bool hasCommonCjk(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FA5)
            return true;
    return false;
}

// The three fields of a position tag, read as the merge stage reads them.
struct Tag
{
    int fields = 0;
    int diversity = 0;
    float top = 0.0f;
    float height = 0.0f;
};

Tag parseTag(const QString &tag)
{
    const QStringList parts = tag.split(QLatin1Char(','), Qt::KeepEmptyParts);
    Tag t;
    t.fields = int(parts.size());
    bool ok = false;
    if (parts.size() >= 1) {
        t.diversity = parts.at(0).toInt(&ok, 10);
        if (!ok)
            t.diversity = 0;
    }
    if (parts.size() >= 2) {
        t.top = parts.at(1).toFloat(&ok);
        if (!ok)
            t.top = 0.0f;
    }
    if (parts.size() >= 3) {
        t.height = parts.at(2).toFloat(&ok);
        if (!ok)
            t.height = 0.0f;
    }
    return t;
}

struct OrderKey
{
    qint64 intime = 0;
    Tag tag;
};

bool keyLess(const OrderKey &a, const OrderKey &b)
{
    if (std::llabs(a.intime - b.intime) > 200)
        return a.intime < b.intime;
    if (a.tag.fields < 2 || b.tag.fields < 2)
        return false;
    return a.tag.top < b.tag.top;
}

// Bottom-up merge sort: it only compares elements inside the list, so it stays in bounds and ends
// even when the comparison is not transitive, and it sorts correctly wherever the order is consistent.
std::vector<int> mergeSortIndexes(const std::vector<OrderKey> &keys)
{
    const int n = int(keys.size());
    std::vector<int> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = i;
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            const int mid = std::min(lo + width, n);
            const int hi = std::min(lo + 2 * width, n);
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (keyLess(keys[size_t(a[size_t(j)])], keys[size_t(a[size_t(i)])]))
                    b[size_t(k++)] = a[size_t(j++)];
                else
                    b[size_t(k++)] = a[size_t(i++)];
            }
            while (i < mid)
                b[size_t(k++)] = a[size_t(i++)];
            while (j < hi)
                b[size_t(k++)] = a[size_t(j++)];
        }
        a.swap(b);
    }
    return a;
}

struct Block
{
    My_sub_ok ok;
    Tag tag;
};

} // namespace

QString alignmentName(AlignmentMode mode)
{
    switch (mode) {
    case AlignmentMode::Left:
        return QStringLiteral("Left");
    case AlignmentMode::Right:
        return QStringLiteral("Right");
    case AlignmentMode::Center:
        break;
    }
    return QStringLiteral("Center");
}

QString positionTag(int diversity, float avgTop, float avgHeight)
{
    return QStringLiteral("%1,%2,%3")
        .arg(QString::number(diversity), QString::number(double(avgTop), 'g', 6),
             QString::number(double(avgHeight), 'g', 6));
}

// ---------------------------------------------------------------------------------------------
// Static overlays

void stripStaticOverlays(QList<My_sub> &frames)
{
    if (frames.size() < 21)
        return;
    const qint64 span = frames.last().time - frames.first().time;
    const QList<LineTrack> tracks = buildLineTracks(frames, 0.4f, false);

    QStringList overlays;
    for (const LineTrack &track : tracks) {
        const qint64 duration = track.subs.last().time - track.subs.first().time;
        if (duration > 10000 && double(duration) > 0.5 * double(span)) {
            const QString text = majorityText(track.subs);
            qCDebug(lcPostFilter) << "[v4.7 Pre-Filter] Stripping Static UI (Watermark/Title):" << text
                                  << "Dur:" << duration << "ms";
            overlays.append(text);
        }
    }

    QHash<QString, bool> isOverlay;   // per distinct line: similar to some overlay by more than 0.8
    if (!overlays.isEmpty()) {
        for (My_sub &frame : frames) {
            for (QString &line : frame.text_list) {
                auto it = isOverlay.constFind(line);
                if (it == isOverlay.cend()) {
                    bool hit = false;
                    for (const QString &text : overlays) {
                        if (textSimilarity(line, text) > 0.8f) {
                            hit = true;
                            break;
                        }
                    }
                    it = isOverlay.insert(line, hit);
                }
                if (it.value())
                    line = kFilteredMarker;
            }
        }
    }

    for (My_sub &frame : frames) {
        for (int i = int(frame.text_list.size()) - 1; i >= 0; --i) {
            if (frame.text_list.at(i) != kFilteredMarker)
                continue;
            frame.text_list.removeAt(i);
            if (i < frame.rect_list.size())
                frame.rect_list.removeAt(i);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Layout statistics

LayoutStats computeLayoutStats(const QList<My_sub> &frames)
{
    LayoutStats stats;
    std::vector<qint64> centres, lefts, rights, heights;
    for (const My_sub &frame : frames) {
        for (int i = 0; i < frame.text_list.size(); ++i) {
            const QRect box = i < frame.rect_list.size() ? frame.rect_list.at(i) : QRect();
            const qint64 h = qint64(box.bottom()) - box.top() + 1;
            if (h < 5)
                continue;
            const qint64 band = half(box.top(), box.bottom()) / 20;
            stats.bandTexts[int(band)].insert(frame.text_list.at(i).trimmed());
            centres.push_back(half(box.left(), box.right()));
            lefts.push_back(box.left());
            rights.push_back(box.right());
            heights.push_back(h);
        }
    }

    std::vector<qint64> tall;
    for (qint64 h : heights)
        if (h >= 20)
            tall.push_back(h);
    if (!tall.empty())
        stats.medianH = int(medianOf(tall));
    else if (!heights.empty())
        stats.medianH = int(medianOf(heights));
    else
        stats.medianH = 40;
    qCDebug(lcPostFilter) << "Adaptive Median Height (Robust):" << stats.medianH;

    if (!centres.empty()) {
        stats.centerMedian = int(medianOf(centres));
        std::vector<qint64> normal, all;
        const float mH = float(stats.medianH);
        for (const My_sub &frame : frames) {
            for (const QRect &box : frame.rect_list) {
                const qint64 h = qint64(box.bottom()) - box.top() + 1;
                const qint64 cy = half(box.top(), box.bottom());
                all.push_back(cy);
                if (0.3f * mH > std::fabs(float(h - stats.medianH)))
                    normal.push_back(cy);
            }
        }
        if (!normal.empty())
            stats.vCenterY = int(medianOf(normal));
        else if (!all.empty())
            stats.vCenterY = int(medianOf(all));
    }
    if (!lefts.empty())
        stats.leftMedian = int(medianOf(lefts));
    if (!rights.empty())
        stats.rightMedian = int(medianOf(rights));
    qCDebug(lcPostFilter) << "[v4.7 Global Statistics] MedianH:" << stats.medianH << "L-Median:" << stats.leftMedian
                          << "C-Median:" << stats.centerMedian << "R-Median:" << stats.rightMedian
                          << "V-CenterY:" << stats.vCenterY;

    const qint64 tolerance = stats.medianH / 2 >= 21 ? stats.medianH / 2 : 20;
    qint64 left = 0, centre = 0, right = 0;
    for (const My_sub &frame : frames) {
        for (const QRect &box : frame.rect_list) {
            if (std::llabs(qint64(box.left()) - stats.leftMedian) < tolerance)
                ++left;
            if (std::llabs(half(box.left(), box.right()) - stats.centerMedian) < tolerance)
                ++centre;
            if (std::llabs(qint64(box.right()) - stats.rightMedian) < tolerance)
                ++right;
        }
    }
    stats.leftVotes = int(left);
    stats.centerVotes = int(centre);
    stats.rightVotes = int(right);
    if (left > centre && left > right)
        stats.alignment = AlignmentMode::Left;
    else if (right > centre && right > left)
        stats.alignment = AlignmentMode::Right;
    else
        stats.alignment = AlignmentMode::Center;
    qCDebug(lcPostFilter).noquote() << "Alignment Vote Results - L:" << left << "C:" << centre << "R:" << right
                                    << "Winner Mode:" << alignmentName(stats.alignment);
    return stats;
}

// ---------------------------------------------------------------------------------------------
// Track audit

TrackAudit auditTrack(const LineTrack &track, const LayoutStats &stats)
{
    TrackAudit audit;
    const int n = int(track.subs.size());
    if (n < 1)
        return audit;
    const qint64 firstTime = track.subs.first().time;
    const qint64 duration = track.subs.last().time - firstTime;
    if (n < 2 || duration < 100)
        return audit;
    audit.audited = true;

    const QString text = majorityText(track.subs);
    audit.text = text;

    int pure = 0;
    QHash<QString, bool> similar;
    for (const My_sub &record : track.subs) {
        const QString key = record.text_list.join(QLatin1Char('\n')).trimmed();
        auto it = similar.constFind(key);
        if (it == similar.cend())
            it = similar.insert(key, textSimilarity(key, text) > 0.8f);
        if (it.value())
            ++pure;
    }
    audit.purity = float(pure) / float(n);

    const float mH = float(stats.medianH);
    float sumHeight = 0.0f, sumTop = 0.0f;
    QHash<qint64, int> x1Count, cxCount, x2Count, cyCount;
    for (const QRect &box : track.rects) {
        sumHeight += float(qint64(box.bottom()) - box.top() + 1);
        sumTop += float(box.top());
        ++x1Count[box.left()];
        ++cxCount[half(box.left(), box.right())];
        ++x2Count[box.right()];
        ++cyCount[half(box.top(), box.bottom())];
    }
    const float boxes = float(track.rects.size());
    const float avgHeight = sumHeight / boxes;
    const float avgTop = sumTop / boxes;
    audit.hRatio = avgHeight / mH;

    const int bandKey = int(avgTop / 20.0f);
    for (int band = bandKey - 1; band <= bandKey + 1; ++band) {
        const auto it = stats.bandTexts.constFind(band);
        if (it != stats.bandTexts.cend())
            audit.diversity = std::max(audit.diversity, int(it.value().size()));
    }

    const qint64 modeY = smallestMostFrequent(cyCount);
    qint64 modeX = 0, medianX = 0;
    switch (stats.alignment) {
    case AlignmentMode::Left:
        modeX = smallestMostFrequent(x1Count);
        medianX = stats.leftMedian;
        break;
    case AlignmentMode::Center:
        modeX = smallestMostFrequent(cxCount);
        medianX = stats.centerMedian;
        break;
    case AlignmentMode::Right:
        modeX = smallestMostFrequent(x2Count);
        medianX = stats.rightMedian;
        break;
    }
    audit.offX = float(std::llabs(modeX - medianX));
    audit.offY = float(std::llabs(modeY - stats.vCenterY));
    const float limX = 2.5f * mH;
    const float limY = 3.5f * mH;
    const float debrisOffY = 0.25f * mH;
    audit.inLane = audit.offY <= limY && audit.offX <= limX;

    qCDebug(lcPostFilter) << "  [Audit Track]" << text.left(5) << "at" << firstTime << "Mode(X,Y): (" << modeX << ","
                          << modeY << ")" << "Median(X,Y): (" << medianX << "," << stats.vCenterY << ")"
                          << "Off(X:" << qint64(audit.offX) << ",Y:" << qint64(audit.offY) << ")"
                          << "Limit(X:" << qint64(limX) << ",Y:" << qint64(limY) << ")"
                          << "InLane:" << (audit.inLane ? "Y" : "N");

    QString reason;
    if (!audit.inLane)
        reason = QStringLiteral("Spatial Outlier (OffX:%1, OffY:%2)").arg(qint64(audit.offX)).arg(qint64(audit.offY));
    else if ((audit.hRatio < 0.82f || audit.hRatio > 1.6f) && duration < 500)
        reason = QStringLiteral("Non-Standard Height In-Lane");
    else if (audit.purity < 0.6f && text.size() <= 1)
        reason = QStringLiteral("Low Text Purity (Single Char)");
    if (duration < 120)
        reason = QStringLiteral("Too Short Time (<120ms)");
    if (reason.isEmpty() && text.size() <= 2) {
        int score = hasCommonCjk(text) ? -40 : 40;
        if (audit.offY > debrisOffY)
            score += 40;
        if (std::fabs(audit.hRatio - 1.0f) > 0.2f)
            score += 30;
        if (score >= 51)
            reason = QStringLiteral("Physical Debris (Score:%1)").arg(score);
    }
    audit.reason = reason;

    if (!reason.isEmpty()) {
        qCDebug(lcPostFilter) << "  [Discard Track]" << text << "at" << firstTime << "Dur:" << duration
                              << "ms InLane:" << (audit.inLane ? "Y" : "N") << "Off:" << qint64(audit.offX)
                              << "Reason:" << reason << "h_ratio:" << audit.hRatio << "diversity:" << audit.diversity;
        return audit;
    }

    audit.block = My_sub_ok(firstTime, track.subs.last().time, text, track.subs);
    audit.block.test_text = positionTag(audit.diversity, avgTop, avgHeight);
    return audit;
}

QList<My_sub_ok> buildCandidates(QList<My_sub> &frames, const LayoutStats &stats)
{
    std::stable_sort(frames.begin(), frames.end(),
                     [](const My_sub &a, const My_sub &b) { return a.time < b.time; });
    const QList<LineTrack> tracks = buildLineTracks(frames, 0.6f, true);
    QList<My_sub_ok> candidates;
    for (const LineTrack &track : tracks) {
        TrackAudit audit = auditTrack(track, stats);
        if (audit.passed())
            candidates.append(std::move(audit.block));
    }
    return candidates;
}

// ---------------------------------------------------------------------------------------------
// Ordering and merging

bool subOkLessThan(const My_sub_ok &a, const My_sub_ok &b)
{
    return keyLess(OrderKey{a.intime, parseTag(a.test_text)}, OrderKey{b.intime, parseTag(b.test_text)});
}

void sortByReadingOrder(QList<My_sub_ok> &blocks)
{
    std::vector<OrderKey> keys;
    keys.reserve(size_t(blocks.size()));
    for (const My_sub_ok &b : blocks)
        keys.push_back(OrderKey{b.intime, parseTag(b.test_text)});
    const std::vector<int> order = mergeSortIndexes(keys);
    QList<My_sub_ok> sorted;
    sorted.reserve(blocks.size());
    for (int idx : order)
        sorted.append(blocks.at(idx));
    blocks = sorted;
}

QList<My_sub_ok> orderAndMerge(QList<My_sub_ok> candidates, const LayoutStats &stats)
{
    if (candidates.isEmpty())
        return {};
    const float mH = float(stats.medianH);

    std::vector<OrderKey> keys;
    keys.reserve(size_t(candidates.size()));
    for (const My_sub_ok &c : candidates)
        keys.push_back(OrderKey{c.intime, parseTag(c.test_text)});
    const std::vector<int> order = mergeSortIndexes(keys);

    // Smallest start among the candidates still to come: a block that ended more than 799 ms before
    // it can neither be continued nor stacked on by any of them.
    std::vector<qint64> laterStart(order.size());
    qint64 running = std::numeric_limits<qint64>::max();
    for (size_t k = order.size(); k-- > 0;) {
        running = std::min(running, candidates.at(order[k]).intime);
        laterStart[k] = running;
    }

    std::vector<Block> result;
    std::vector<int> live;   // indexes of result that may still take a candidate, ascending
    for (size_t k = 0; k < order.size(); ++k) {
        const My_sub_ok &c = candidates.at(order[k]);
        const Tag &ct = keys[size_t(order[k])].tag;
        const qint64 cutoff = laterStart[k] - 799;
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [&](int idx) { return result[size_t(idx)].ok.outtime < cutoff; }),
                   live.end());

        const float cY = ct.top;
        const float cH = ct.fields >= 3 ? ct.height : mH;
        bool merged = false;
        for (int idx : live) {
            Block &r = result[size_t(idx)];
            const float rY = r.tag.top;
            const float rH = r.tag.fields >= 3 ? r.tag.height : mH;
            const float dy = std::fabs(cY - rY);
            const qint64 gap = c.intime - r.ok.outtime;
            if (dy < 0.4f * mH && gap >= -50 && gap <= 799 && textSimilarity(c.text, r.ok.text) > 0.85f) {
                r.ok.outtime = c.outtime;
                merged = true;
            } else {
                const qint64 overlap = std::min(c.outtime, r.ok.outtime) - std::max(c.intime, r.ok.intime);
                const float ratio = cH / (rH + 0.000001f);
                if (overlap > 150 && 0.6f * mH < dy && dy < 2.5f * mH && 0.5f < ratio && ratio < 2.0f) {
                    r.ok.text = cY > rY ? r.ok.text + QLatin1Char('\n') + c.text
                                        : c.text + QLatin1Char('\n') + r.ok.text;
                    r.ok.intime = std::min(c.intime, r.ok.intime);
                    r.ok.outtime = std::max(c.outtime, r.ok.outtime);
                    merged = true;
                }
            }
            if (merged)
                break;
        }
        if (!merged) {
            live.push_back(int(result.size()));
            result.push_back(Block{c, ct});
        }
    }

    // Overlap cut by band diversity. Out times only shrink here, so only pairs that overlap now can
    // overlap later; they are visited in the order (J, K), J < K, with their current times.
    const size_t n = result.size();
    bool proper = true;
    for (const Block &b : result)
        if (b.ok.intime >= b.ok.outtime)
            proper = false;
    std::vector<std::pair<int, int>> pairs;
    if (proper) {
        std::vector<int> byStart(n, 0);
        for (size_t i = 0; i < n; ++i)
            byStart[i] = int(i);
        std::stable_sort(byStart.begin(), byStart.end(), [&](int a, int b) {
            return result[size_t(a)].ok.intime < result[size_t(b)].ok.intime;
        });
        std::vector<int> open;
        for (int idx : byStart) {
            const qint64 start = result[size_t(idx)].ok.intime;
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [&](int o) { return result[size_t(o)].ok.outtime <= start; }),
                       open.end());
            for (int o : open)
                pairs.emplace_back(std::min(o, idx), std::max(o, idx));
            open.push_back(idx);
        }
        std::sort(pairs.begin(), pairs.end());
    } else {
        for (size_t j = 0; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                pairs.emplace_back(int(j), int(k));
    }
    for (const auto &[j, k] : pairs) {
        My_sub_ok &rj = result[size_t(j)].ok;
        My_sub_ok &rk = result[size_t(k)].ok;
        if (!(rj.outtime > rk.intime && rk.outtime > rj.intime))
            continue;
        const int dJ = result[size_t(j)].tag.diversity;
        const int dK = result[size_t(k)].tag.diversity;
        if (dJ > dK + 4 && rk.intime < rj.intime)
            rk.outtime = std::min(rk.outtime, rj.intime);
        else if (dK > dJ + 4 && rj.intime < rk.intime)
            rj.outtime = std::min(rj.outtime, rk.intime);
    }

    // Minimum gap of 40 ms; blocks left without time are removed.
    QList<My_sub_ok> out;
    out.reserve(qsizetype(n));
    for (Block &b : result) {
        if (!out.isEmpty() && b.ok.intime < out.last().outtime + 40)
            b.ok.intime = out.last().outtime + 40;
        if (b.ok.intime >= b.ok.outtime)
            continue;
        out.append(std::move(b.ok));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

QList<My_sub_ok> processTextV2(QList<My_sub> frames)
{
    qCDebug(lcPostFilter) << "Entering process_text_v2 v4.7 [Pre-Filter Refactor], count:" << frames.size();
    if (frames.isEmpty())
        return {};
    stripStaticOverlays(frames);
    const LayoutStats stats = computeLayoutStats(frames);
    QList<My_sub_ok> candidates = buildCandidates(frames, stats);
    return orderAndMerge(std::move(candidates), stats);
}

} // namespace PostFilter
