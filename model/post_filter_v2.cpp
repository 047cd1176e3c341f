#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcPostFilter, "lqx.postfilter")

namespace PostFilter {

namespace {

const QString kFilteredMarker = QStringLiteral("[FILTERED]");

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

// One line of a block: its own text, place and times.
struct StackedLine
{
    QString text;
    float top = 0.0f;
    float height = 0.0f;
    qint64 in = 0;
    qint64 out = 0;
    QList<My_sub> records;
};

struct Block
{
    My_sub_ok ok;
    Tag tag;
    QRect lastBox;   // where the block's line was last seen
    std::vector<StackedLine> lines;   // the founder's line first, then the lines stacked on it
};

QRect lastBoxOf(const My_sub_ok &b)
{
    return b.list.isEmpty() ? QRect() : b.list.last().rect_list.value(0);
}

// The texts of the lines, top to bottom.
QString linesInOrder(const std::vector<StackedLine> &lines, const std::vector<char> *on = nullptr)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!on || (*on)[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lines[a].top < lines[b].top; });
    QStringList texts;
    for (size_t i : order)
        texts << lines[i].text;
    return texts.join(QLatin1Char('\n'));
}

// A candidate that stacks beside a line of the block other than its first: on a neighbouring line
// of one of them while both are on screen (as the founder's rule measures it), and at the place of
// none of them while it is on screen. ("A" over "C", then "B" over "C": "B" goes with "C".)
bool besideLine(const Block &r, const My_sub_ok &c, float cY, float cH, float mH)
{
    bool beside = false;
    for (const StackedLine &l : r.lines) {
        const qint64 overlap = std::min(c.outtime, l.out) - std::max(c.intime, l.in);
        if (overlap <= 150)
            continue;
        const float dy = std::fabs(cY - l.top);
        if (dy <= 0.6f * mH)
            return false;
        const float ratio = cH / (l.height + 0.000001f);
        beside = beside || (dy < 2.5f * mH && 0.5f < ratio && ratio < 2.0f);
    }
    return beside;
}

// A block of stacked lines whose lines were not all on screen together the whole time, cut where
// the lines on screen change: "A" alone, then "A" over "B", then "A" alone again are three blocks.
// A first or last stretch that shows only some of the lines of the stretch beside it, for less than
// kRevealStepMs, goes with that stretch: a line revealed a little before the other, or found a frame
// later. Appends the pieces (or the block itself) to out.
void splitByLinesShown(Block &&block, const FramePlaces &places, std::vector<Block> &out)
{
    const std::vector<StackedLine> &lines = block.lines;
    if (lines.size() < 2) {
        out.push_back(std::move(block));
        return;
    }
    struct Stretch
    {
        qint64 start = 0;
        qint64 end = 0;     // the last time shown
        qint64 shown = 0;   // until the next stretch starts
        std::vector<char> on;   // per line
    };
    // A stretch starts where a line starts, or at the first sampled frame after a line ends.
    std::vector<qint64> starts;
    for (const StackedLine &line : lines) {
        starts.push_back(line.in);
        const qint64 after = places.nextFrame(line.out);
        if (after >= 0)
            starts.push_back(after);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    qint64 last = 0;
    for (const StackedLine &line : lines)
        last = std::max(last, line.out);
    std::vector<Stretch> stretches;
    for (size_t k = 0; k < starts.size() && starts[k] <= last; ++k) {
        const bool lastStretch = k + 1 == starts.size() || starts[k + 1] > last;
        Stretch s;
        s.start = starts[k];
        s.on.assign(lines.size(), 0);
        bool any = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const StackedLine &line = lines[i];
            if (line.in > s.start || line.out < s.start)
                continue;
            s.on[i] = 1;
            any = true;
            const qint64 end = lastStretch || line.out < starts[k + 1] ? line.out : places.previousFrame(starts[k + 1]);
            s.end = std::max(s.end, end);
        }
        if (!any)
            continue;
        s.shown = (lastStretch ? s.end + places.standsFor(s.end) : starts[k + 1]) - s.start;
        stretches.push_back(std::move(s));
    }
    // A short first or last stretch of some of the lines of the stretch beside it goes with it.
    const auto within = [](const Stretch &part, const Stretch &whole) {
        for (size_t i = 0; i < part.on.size(); ++i)
            if (part.on[i] && !whole.on[i])
                return false;
        return true;
    };
    const auto join = [&](size_t from, size_t into) {
        Stretch &s = stretches[into];
        s.start = std::min(s.start, stretches[from].start);
        s.end = std::max(s.end, stretches[from].end);
        s.shown += stretches[from].shown;
        stretches.erase(stretches.begin() + qptrdiff(from));
    };
    while (stretches.size() > 1 && stretches[0].shown < kRevealStepMs && within(stretches[0], stretches[1]))
        join(0, 1);
    while (stretches.size() > 1 && stretches.back().shown < kRevealStepMs
           && within(stretches.back(), stretches[stretches.size() - 2]))
        join(stretches.size() - 1, stretches.size() - 2);
    // Neighbours that read the same (one line read apart in two tracks) are one stretch.
    for (size_t k = 1; k < stretches.size();) {
        if (linesInOrder(lines, &stretches[k - 1].on) == linesInOrder(lines, &stretches[k].on)) {
            join(k, k - 1);
        } else {
            ++k;
        }
    }
    if (stretches.size() < 2) {
        out.push_back(std::move(block));
        return;
    }
    for (const Stretch &s : stretches) {
        size_t top = 0;
        bool found = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (s.on[i] && (!found || lines[i].top < lines[top].top))
                top = i;
            found = found || s.on[i];
        }
        QList<My_sub> records;
        for (const My_sub &record : lines[top].records)
            if (record.time >= s.start && record.time <= s.end)
                records << record;
        Block piece{My_sub_ok(s.start, s.end, linesInOrder(lines, &s.on), records), block.tag, block.lastBox, {}};
        piece.ok.test_text = block.ok.test_text;
        if (!records.isEmpty())
            piece.lastBox = lastBoxOf(piece.ok);
        out.push_back(std::move(piece));
    }
}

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

namespace {

constexpr qint64 kClockHoldMs = 1500;

qint64 trackDuration(const LineTrack &track) { return track.subs.last().time - track.subs.first().time; }

// How many frames of their own the records hold (records of one frame share its time).
qint64 framesOf(const QList<My_sub> &records)
{
    qint64 count = 0;
    for (int i = 0; i < records.size(); ++i)
        count += i == 0 || records.at(i).time != records.at(i - 1).time;
    return count;
}

// A running clock or counter: nearly every reading alike, replaced by the next one at least four
// times, typically within kClockHoldMs, and (misreads aside) never coming back.
bool isRunningClock(const LineTrack &track, const QString &text)
{
    const int n = int(track.subs.size());
    int alike = 0;
    QHash<QString, bool> likeness;
    QStringList runKeys;
    std::vector<qint64> runStarts;
    for (const My_sub &record : track.subs) {
        const QString line = record.text_list.value(0);
        auto it = likeness.constFind(line);
        if (it == likeness.cend())
            it = likeness.insert(line, textSimilarity(line, text) > 0.6f);
        if (it.value())
            ++alike;
        const QString key = readingKey(line);
        if (runKeys.isEmpty() || runKeys.last() != key) {
            runKeys.append(key);
            runStarts.push_back(record.time);
        }
    }
    if (alike * 10 < n * 9 || runKeys.size() < 4)
        return false;
    const qsizetype readings = QSet<QString>(runKeys.cbegin(), runKeys.cend()).size();
    if (readings * 5 < runKeys.size() * 4)
        return false;
    std::vector<qint64> holds;
    for (size_t i = 1; i < runStarts.size(); ++i)
        holds.push_back(runStarts[i] - runStarts[i - 1]);
    return medianOf(std::move(holds)) <= kClockHoldMs;
}

} // namespace

void stripStaticOverlays(QList<My_sub> &frames)
{
    if (frames.isEmpty())
        return;
    const bool longRun = frames.size() >= 21;
    const qint64 span = frames.last().time - frames.first().time;
    // Frames and the records of a track come in list order: a new time starts a new frame.
    const double throughout = 0.9 * double(framesOf(frames));
    const QList<LineTrack> tracks = buildLineTracks(frames, 0.4f, false);

    QStringList overlays;             // lines more than 0.8 like one of these go from every frame
    QHash<qint64, QSet<QString>> clockLines;   // frame time -> lines of a running clock
    std::vector<char> overlay(size_t(tracks.size()), 0);
    QList<int> clocks;                // running clocks: overlays if other text comes and goes
    for (int i = 0; i < tracks.size(); ++i) {
        const LineTrack &track = tracks.at(i);
        // Neither long enough nor in enough frames to be an overlay by any rule.
        const qint64 length = trackDuration(track);
        if (double(track.subs.size()) < throughout && !(longRun && length > 10000 && double(length) > 0.5 * double(span)))
            continue;
        const QString text = majorityText(track.subs);
        // The records that read the track's text, misreads of it included.
        int reads = 0;
        qint64 readFirst = 0, readLast = 0, allFrames = 0;
        qint64 lastAll = 0;
        QHash<QString, bool> same;
        for (const My_sub &record : track.subs) {
            allFrames += allFrames == 0 || record.time != lastAll;
            lastAll = record.time;
            const QString line = record.text_list.value(0);
            auto it = same.constFind(line);
            if (it == same.cend())
                it = same.insert(line, sameReading(line, text));
            if (!it.value())
                continue;
            if (reads++ == 0)
                readFirst = record.time;
            readLast = record.time;
        }
        // One text that stays, rather than a run of changing look-alike texts at one place.
        const bool oneText = reads * 2 >= track.subs.size();
        const qint64 duration = readLast - readFirst;
        if (oneText && longRun && duration > 10000 && double(duration) > 0.5 * double(span)) {
            qCDebug(lcPostFilter) << "[v4.7 Pre-Filter] Stripping Static UI (Watermark/Title):" << text
                                  << "Dur:" << duration << "ms";
            overlays.append(text);
            overlay[size_t(i)] = 1;
        } else if (!oneText && double(allFrames) >= throughout && isRunningClock(track, text)) {
            clocks.append(i);
        }
    }

    if (!clocks.isEmpty()) {
        // Clocks are overlays only beside text that comes and goes: a track that could be a
        // subtitle and would not go with them.
        bool otherText = false;
        for (int i = 0; i < tracks.size() && !otherText; ++i) {
            const LineTrack &track = tracks.at(i);
            if (overlay[size_t(i)] || clocks.contains(i) || track.subs.size() < 2 || trackDuration(track) < 120)
                continue;
            const QString text = majorityText(track.subs);
            if (text.isEmpty())
                continue;
            otherText = std::none_of(overlays.cbegin(), overlays.cend(),
                                     [&](const QString &o) { return textSimilarity(text, o) > 0.8f; });
        }
        if (otherText) {
            for (int i : std::as_const(clocks)) {
                const LineTrack &track = tracks.at(i);
                qCDebug(lcPostFilter) << "[v4.7 Pre-Filter] Stripping Running UI (Clock/Counter):"
                                      << majorityText(track.subs) << "Dur:" << trackDuration(track) << "ms";
                for (const My_sub &record : track.subs)
                    clockLines[record.time].insert(record.text_list.value(0));
            }
        }
    }

    if (!overlays.isEmpty() || !clockLines.isEmpty()) {
        QHash<QString, bool> isOverlay;   // per distinct line: similar to some overlay by more than 0.8
        for (My_sub &frame : frames) {
            const auto clock = clockLines.constFind(frame.time);
            for (QString &line : frame.text_list) {
                if (clock != clockLines.cend() && clock.value().contains(line.trimmed())) {
                    line = kFilteredMarker;
                    continue;
                }
                auto it = isOverlay.constFind(line);
                if (it == isOverlay.cend()) {
                    bool hit = false;
                    for (const QString &text : std::as_const(overlays)) {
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
    } else if (!longRun) {
        return;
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

namespace {

// One track as the statistics see it: the medians of its boxes.
struct Unit
{
    bool measured = false;           // has boxes of height 5 or more
    qint64 left = 0, centre = 0, right = 0, height = 0;   // of the measured boxes
    qint64 voteLeft = 0, voteCentre = 0, voteRight = 0;   // of all its boxes
    qint64 centreY = 0, allHeight = 0;                    // of all its boxes
};

Unit unitOf(const LineTrack &track)
{
    Unit u;
    std::vector<qint64> l, c, r, h, vl, vc, vr, vy, vh;
    for (const QRect &box : track.rects) {
        const qint64 height = qint64(box.bottom()) - box.top() + 1;
        vl.push_back(box.left());
        vc.push_back(half(box.left(), box.right()));
        vr.push_back(box.right());
        vy.push_back(half(box.top(), box.bottom()));
        vh.push_back(height);
        if (height < 5)
            continue;
        l.push_back(box.left());
        c.push_back(half(box.left(), box.right()));
        r.push_back(box.right());
        h.push_back(height);
    }
    u.measured = !h.empty();
    if (u.measured) {
        u.left = medianOf(std::move(l));
        u.centre = medianOf(std::move(c));
        u.right = medianOf(std::move(r));
        u.height = medianOf(std::move(h));
    }
    if (!vl.empty()) {
        u.voteLeft = medianOf(std::move(vl));
        u.voteCentre = medianOf(std::move(vc));
        u.voteRight = medianOf(std::move(vr));
        u.centreY = medianOf(std::move(vy));
        u.allHeight = medianOf(std::move(vh));
    }
    return u;
}

// The tracks that stay near the subtitle lane (subtitleLaneOf over the tracks whose reading stays);
// empty when there is none. units receives the place of each track that stays. frameCount: the
// frames of the run. The lane is looked for first among the texts that come and go: a text on
// screen through the whole run (a logo, or a line of dialogue through a short run) decides it only
// when nothing else does, so that one logo beside one subtitle does not leave the lane undecided.
std::vector<int> subtitleLane(const QList<LineTrack> &tracks, qint64 step, qint64 frameCount,
                              std::vector<Unit> &units)
{
    std::vector<StayingText> staying, changing;
    std::vector<int> trackOf, changingAt;
    for (int i = 0; i < tracks.size(); ++i) {
        const LineTrack &track = tracks.at(i);
        const QString key = stayingReading(track, step);
        if (key.isEmpty())
            continue;
        const Unit &u = units[size_t(i)] = unitOf(track);
        if (!u.measured)
            continue;
        const StayingText text{u.centreY, std::max<qint64>(u.height, 1), key};
        if (double(framesOf(track.subs)) < 0.9 * double(frameCount)) {
            changing.push_back(text);
            changingAt.push_back(int(staying.size()));
        }
        staying.push_back(text);
        trackOf.push_back(i);
    }
    int count = 0;
    int best = changing.size() < staying.size() ? subtitleLaneOf(changing, &count) : -1;
    best = best >= 0 ? changingAt[size_t(best)] : subtitleLaneOf(staying, &count);
    if (best < 0)
        return {};
    const StayingText &lane = staying[size_t(best)];
    qCDebug(lcPostFilter) << "[Subtitle Lane] CenterY:" << lane.centreY << "Height:" << lane.height
                          << "Unlike texts that stay:" << count;

    // The tracks that stay within the audit's reach of the lane and are as tall as its texts: the
    // subtitles, their other lines; each reading once, so that a glyph read again and again in a
    // texture counts as one text.
    std::vector<int> near;
    QSet<QString> counted;
    for (size_t k = 0; k < staying.size(); ++k) {
        const StayingText &t = staying[k];
        if (float(std::llabs(t.centreY - lane.centreY)) > 3.5f * float(lane.height)
            || t.height * 2 > lane.height * 3 || lane.height * 2 > t.height * 3 || counted.contains(t.key))
            continue;
        counted.insert(t.key);
        near.push_back(trackOf[k]);
    }
    std::sort(near.begin(), near.end());
    return near;
}

} // namespace

bool onLane(const StayingText &lane, const StayingText &text)
{
    if (std::llabs(text.centreY - lane.centreY) * 2 > std::max(text.height, lane.height))
        return false;
    return text.height * 2 <= lane.height * 3 && lane.height * 2 <= text.height * 3;
}

int unlikeTexts(const QStringList &keys, int cap)
{
    QList<QByteArray> clusters;
    for (const QString &key : keys) {
        const QByteArray utf8 = key.toUtf8();
        bool alike = false;
        for (const QByteArray &c : std::as_const(clusters)) {
            // The likeness cannot exceed the shorter length over the longer one.
            if (float(std::min(c.size(), utf8.size())) <= 0.6f * float(std::max(c.size(), utf8.size())))
                continue;
            if (utf8Similarity(c, utf8) > 0.6f) {
                alike = true;
                break;
            }
        }
        if (!alike) {
            clusters.append(utf8);
            if (clusters.size() >= cap)
                break;
        }
    }
    return int(clusters.size());
}

int subtitleLaneOf(const std::vector<StayingText> &texts, int *count)
{
    if (count)
        *count = 0;
    // Texts of one character (a glyph read in a texture, a stray mark) count only where no line has
    // longer ones.
    int best = -1, bestScore = 0;
    std::vector<int> scores(texts.size(), 0);
    for (const qsizetype shortest : {2, 1}) {
        // Lines with the same centre and height are scored once.
        QHash<QPair<qint64, qint64>, int> scored;
        for (size_t a = 0; a < texts.size(); ++a) {
            const StayingText &anchor = texts[a];
            const QPair<qint64, qint64> place(anchor.centreY, anchor.height);
            auto known = scored.constFind(place);
            if (known == scored.cend()) {
                QStringList keys;
                for (const StayingText &t : texts)
                    if (onLane(anchor, t) && t.key.size() >= shortest)
                        keys.append(t.key);
                keys.removeDuplicates();
                known = scored.insert(place, unlikeTexts(keys));
            }
            scores[a] = known.value();
            if (scores[a] > bestScore) {
                bestScore = scores[a];
                best = int(a);
            }
        }
        if (best >= 0)
            break;
    }
    if (best < 0)
        return -1;
    // Another line as rich as the best one, away from it (farther than the other lines of a
    // subtitle would be): no lane stands out.
    const StayingText &lane = texts[size_t(best)];
    for (size_t a = 0; a < texts.size(); ++a)
        if (scores[a] == bestScore
            && float(std::llabs(texts[a].centreY - lane.centreY)) > 2.5f * float(std::max(texts[a].height, lane.height)))
            return -1;
    if (count)
        *count = bestScore;
    return best;
}

LayoutStats computeLayoutStats(const QList<My_sub> &frames, const QList<LineTrack> &tracks)
{
    LayoutStats stats;
    for (const My_sub &frame : frames) {
        for (int i = 0; i < frame.text_list.size(); ++i) {
            const QRect box = i < frame.rect_list.size() ? frame.rect_list.at(i) : QRect();
            const qint64 h = qint64(box.bottom()) - box.top() + 1;
            if (h < 5)
                continue;
            const qint64 band = half(box.top(), box.bottom()) / 20;
            stats.bandTexts[int(band)].insert(frame.text_list.at(i).trimmed());
        }
    }

    // Each track counts once: the tracks near the subtitle lane when there is one; otherwise the
    // tracks that last (two frames, 120 ms) when there are any.
    std::vector<Unit> units;
    std::vector<Unit> steadyUnits(size_t(tracks.size()));
    const std::vector<int> lane = subtitleLane(tracks, sampleStep(frames), framesOf(frames), steadyUnits);
    if (!lane.empty()) {
        for (int i : lane)
            units.push_back(steadyUnits[size_t(i)]);
    } else {
        bool anyLasting = false;
        for (const LineTrack &track : tracks)
            anyLasting = anyLasting || (track.subs.size() >= 2 && trackDuration(track) >= 120);
        for (const LineTrack &track : tracks)
            if (!anyLasting || (track.subs.size() >= 2 && trackDuration(track) >= 120))
                units.push_back(unitOf(track));
    }

    std::vector<qint64> centres, lefts, rights, heights;
    for (const Unit &u : units) {
        if (!u.measured)
            continue;
        centres.push_back(u.centre);
        lefts.push_back(u.left);
        rights.push_back(u.right);
        heights.push_back(u.height);
    }

    std::vector<qint64> tall;
    for (qint64 h : heights)
        if (h >= 20)
            tall.push_back(h);
    if (!tall.empty())
        stats.medianH = int(medianOf(std::move(tall)));
    else if (!heights.empty())
        stats.medianH = int(medianOf(std::move(heights)));
    else
        stats.medianH = 40;
    qCDebug(lcPostFilter) << "Adaptive Median Height (Robust):" << stats.medianH;

    if (!centres.empty()) {
        stats.centerMedian = int(medianOf(std::move(centres)));
        std::vector<qint64> normal, all;
        const float mH = float(stats.medianH);
        for (const Unit &u : units) {
            all.push_back(u.centreY);
            if (0.3f * mH > std::fabs(float(u.allHeight - stats.medianH)))
                normal.push_back(u.centreY);
        }
        if (!normal.empty())
            stats.vCenterY = int(medianOf(std::move(normal)));
        else if (!all.empty())
            stats.vCenterY = int(medianOf(std::move(all)));
    }
    if (!lefts.empty())
        stats.leftMedian = int(medianOf(std::move(lefts)));
    if (!rights.empty())
        stats.rightMedian = int(medianOf(std::move(rights)));
    qCDebug(lcPostFilter) << "[v4.7 Global Statistics] MedianH:" << stats.medianH << "L-Median:" << stats.leftMedian
                          << "C-Median:" << stats.centerMedian << "R-Median:" << stats.rightMedian
                          << "V-CenterY:" << stats.vCenterY;

    const qint64 tolerance = stats.medianH / 2 >= 21 ? stats.medianH / 2 : 20;
    qint64 left = 0, centre = 0, right = 0;
    for (const Unit &u : units) {
        if (std::llabs(u.voteLeft - stats.leftMedian) < tolerance)
            ++left;
        if (std::llabs(u.voteCentre - stats.centerMedian) < tolerance)
            ++centre;
        if (std::llabs(u.voteRight - stats.rightMedian) < tolerance)
            ++right;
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

namespace {

// Whether the boxes of the track jump about: for more than half of its records, no box of the
// track's frame before lies near (a column in common, centres at most the taller one's height
// apart). A box misplaced now and then is a misdetection of a line that stays; the same text on two
// lines of one frame is near one of them in the next.
bool boxesJump(const LineTrack &track)
{
    auto near = [](const QRect &a, const QRect &b) {
        return a.left() <= b.right() && b.left() <= a.right()
               && std::llabs(qint64(a.top()) + a.bottom() - b.top() - b.bottom())
                      <= 2 * qint64(std::max(a.height(), b.height()));
    };
    int steps = 0, jumps = 0;
    std::vector<QRect> before, current; // the boxes of the frame before, and of this frame
    for (qsizetype i = 0; i < track.rects.size(); ++i) {
        if (i > 0 && track.subs.at(i).time != track.subs.at(i - 1).time && !current.empty()) {
            before.swap(current);
            current.clear();
        }
        const QRect &box = track.rects.at(i);
        if (!box.isValid())
            continue;
        current.push_back(box);
        if (before.empty())
            continue;
        ++steps;
        if (std::none_of(before.cbegin(), before.cend(), [&](const QRect &b) { return near(b, box); }))
            ++jumps;
    }
    return 2 * jumps > steps;
}

} // namespace

TrackAudit auditTrack(const LineTrack &track, const LayoutStats &stats, const FramePlaces *places)
{
    TrackAudit audit;
    const int n = int(track.subs.size());
    if (n < 1)
        return audit;
    const qint64 firstTime = track.subs.first().time;
    qint64 lastTime = track.subs.last().time;
    // A line seen in one sampled frame only: a subtitle when that frame stands for long enough that
    // any subtitle shown there would have been seen once at most; it ends halfway to the next frame.
    if (n == 1 && places) {
        const qint64 standing = places->standsFor(firstTime);
        if (standing >= kLoneFrameMs)
            lastTime = firstTime + standing / 2;
    }
    const qint64 duration = lastTime - firstTime;
    if (duration < 100)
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
    else if ((audit.hRatio < 0.82f || audit.hRatio > 1.6f) && (duration < 500 || text.size() <= 1))
        reason = QStringLiteral("Non-Standard Height In-Lane");
    else if (audit.purity < 0.6f && text.size() <= 1)
        reason = QStringLiteral("Low Text Purity (Single Char)");
    if (duration < 120)
        reason = QStringLiteral("Too Short Time (<120ms)");
    // A text that changes from every frame to the next (a counter, a timecode, a ticker) is no
    // subtitle, wherever it sits.
    if (reason.isEmpty() && n >= 3 && !readingRepeats(track))
        reason = QStringLiteral("Changing Text (No Reading Repeats)");
    if (reason.isEmpty() && textScrolls(track))
        reason = QStringLiteral("Scrolling Text");
    // A busy picture is read as stray glyphs here and there, and the same glyph read at two places
    // chains into one track by its text alone; a line on screen stays where it is.
    if (reason.isEmpty() && boxesJump(track))
        reason = QStringLiteral("Jumping Boxes");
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

    // The block's text is what its frames agree on, not one frame's reading.
    audit.block = My_sub_ok(firstTime, lastTime, consensusText(track.subs), track.subs);
    audit.block.test_text = positionTag(audit.diversity, avgTop, avgHeight);
    return audit;
}

QList<My_sub_ok> buildCandidates(const QList<LineTrack> &tracks, const LayoutStats &stats, const FramePlaces *places)
{
    QList<My_sub_ok> candidates;
    for (const LineTrack &track : tracks) {
        TrackAudit audit = auditTrack(track, stats, places);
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

QList<My_sub_ok> orderAndMerge(QList<My_sub_ok> candidates, const LayoutStats &stats, const FramePlaces *places)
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
            if (dy < 0.4f * mH && gap >= -50 && gap <= 799 && textSimilarity(c.text, r.ok.text) > 0.85f
                && !addsWords(c.text, r.ok.text) && !addsWords(r.ok.text, c.text)
                && !(places && places->blankBetween(r.lastBox, r.ok.outtime, c.intime))) {
                r.ok.outtime = c.outtime;
                r.lastBox = lastBoxOf(c);
                StackedLine &own = r.lines.front();
                own.out = std::max(own.out, c.outtime);
                own.records += c.list;
                merged = true;
            } else {
                const qint64 overlap = std::min(c.outtime, r.ok.outtime) - std::max(c.intime, r.ok.intime);
                const float ratio = cH / (rH + 0.000001f);
                if (overlap > 150 && 0.6f * mH < dy && dy < 2.5f * mH && 0.5f < ratio && ratio < 2.0f) {
                    r.ok.text = cY > rY ? r.ok.text + QLatin1Char('\n') + c.text
                                        : c.text + QLatin1Char('\n') + r.ok.text;
                    r.ok.intime = std::min(c.intime, r.ok.intime);
                    r.ok.outtime = std::max(c.outtime, r.ok.outtime);
                    r.lines.push_back(StackedLine{c.text, cY, cH, c.intime, c.outtime, c.list});
                    merged = true;
                } else if (places && besideLine(r, c, cY, cH, mH)) {
                    // The line beside one of the block's other lines: it keeps its own times
                    // when the block is cut where its lines change.
                    r.lines.push_back(StackedLine{c.text, cY, cH, c.intime, c.outtime, c.list});
                    r.ok.text = linesInOrder(r.lines);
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
            result.push_back(Block{c, ct, lastBoxOf(c), {StackedLine{c.text, ct.top, cH, c.intime, c.outtime, c.list}}});
        }
    }

    if (places) {
        std::vector<Block> pieces;
        pieces.reserve(result.size());
        for (Block &b : result)
            splitByLinesShown(std::move(b), *places, pieces);
        result.swap(pieces);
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
    joinLinePieces(frames);
    stripStaticOverlays(frames);
    FramePlaces places;
    const QList<LineTrack> tracks = subtitleTracks(frames, &places);
    const LayoutStats stats = computeLayoutStats(frames, tracks);
    QList<My_sub_ok> candidates = buildCandidates(tracks, stats, &places);
    return orderAndMerge(std::move(candidates), stats, &places);
}

} // namespace PostFilter
