// Subtitle tracks of the post-filter: one track per text that stays. The line tracker chains alike
// lines at one place, so two subtitles shown back to back at the same place, the second extending
// the first ("I know." / "I know that."), end in one track; a text revealed bit by bit, on the other
// hand, may leave its first steps in tracks of their own. Here the first are cut apart and the
// second joined.

#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace PostFilter {

namespace {

QString lineOf(const My_sub &record) { return record.text_list.value(0); }

// A run of one reading inside a track: its occurrences, allowing up to two other records (misreads)
// between two of them.
struct Stretch
{
    QString text;
    int first = 0;
    int last = 0;
    int count = 0;
};

constexpr int kMaxInterruption = 2;

LineTrack slice(const LineTrack &track, int from, int to)
{
    LineTrack part;
    part.subs = track.subs.mid(from, to - from);
    part.rects = track.rects.mid(from, to - from);
    return part;
}

// Where a track sits and how long it was on screen, for joining reveal steps. The text and the
// place are read when first needed.
struct Piece
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 shown = 0;
    bool described = false;
    QString text;
    qint64 cy = 0, x1 = 0, x2 = 0, h = 0;
    bool placed = false;   // has a box to compare
};

void describe(Piece &p, const LineTrack &track)
{
    if (p.described)
        return;
    p.described = true;
    p.text = majorityText(track.subs);
    std::vector<qint64> cys, x1s, x2s, hs;
    for (const QRect &box : track.rects) {
        if (!box.isValid())
            continue;
        cys.push_back((qint64(box.top()) + box.bottom()) / 2);
        x1s.push_back(box.left());
        x2s.push_back(box.right());
        hs.push_back(qint64(box.bottom()) - box.top() + 1);
    }
    p.placed = !hs.empty();
    p.cy = medianOf(std::move(cys));
    p.x1 = medianOf(std::move(x1s));
    p.x2 = medianOf(std::move(x2s));
    p.h = medianOf(std::move(hs));
}

// The earlier piece sits on the later one's line, inside its width (one line height of play).
bool onLineOf(const Piece &earlier, const Piece &later)
{
    const qint64 h = std::max(earlier.h, later.h);
    return std::llabs(earlier.cy - later.cy) * 2 <= h && earlier.x1 >= later.x1 - h && earlier.x2 <= later.x2 + h;
}

} // namespace

QString readingKey(const QString &text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.isSpace() || ch.isPunct())
            continue;
        key += ch.toCaseFolded();
    }
    return key.isEmpty() ? text.trimmed() : key;
}

bool sameReading(const QString &a, const QString &b)
{
    return readingKey(a) == readingKey(b) || textSimilarity(a, b) > 0.9f;
}

bool extendsText(const QString &longer, const QString &prefix)
{
    const QString start = readingKey(prefix);
    const QString whole = readingKey(longer);
    if (start.isEmpty() || whole.size() <= start.size())
        return false;
    return whole.startsWith(start) || textSimilarity(start, whole.left(start.size())) >= 0.8f;
}

namespace {

// Letters and digits of scripts written with spaces between words; Chinese, Japanese and the like
// may break a line between any two characters.
bool inWord(const QChar ch)
{
    if (!ch.isLetterOrNumber())
        return false;
    switch (ch.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return false;
    default:
        return true;
    }
}

// Whether two readings that each stayed a reading time are one subtitle: the same reading, a partial
// read of it (cut inside a word), or alike enough that the merge joins them as a continuation.
bool oneSubtitle(const QString &a, const QString &b)
{
    if (sameReading(a, b))
        return true;
    if (extendsText(a, b) || extendsText(b, a))
        return !addsWords(a, b) && !addsWords(b, a);
    return textSimilarity(a, b) > 0.85f;
}

} // namespace

bool addsWords(const QString &longer, const QString &prefix)
{
    if (!extendsText(longer, prefix))
        return false;
    const qsizetype keep = readingKey(prefix).size();
    const QString text = longer.trimmed();
    qsizetype counted = 0;
    QChar last;
    for (const QChar ch : text) {
        const bool keyed = !ch.isSpace() && !ch.isPunct();
        if (counted == keep)
            return !keyed || !inWord(last) || !inWord(ch);
        if (keyed) {
            last = ch;
            ++counted;
        }
    }
    return true;
}

qint64 sampleStep(const QList<My_sub> &frames)
{
    std::vector<qint64> gaps;
    for (int i = 1; i < frames.size(); ++i) {
        const qint64 gap = frames.at(i).time - frames.at(i - 1).time;
        if (gap > 0)
            gaps.push_back(gap);
    }
    return medianOf(std::move(gaps));
}

QList<LineTrack> splitAtTextChanges(const LineTrack &track, qint64 step)
{
    const int n = int(track.subs.size());
    if (n < 4)
        return {track};

    std::vector<Stretch> stretches;
    QHash<QString, int> current;   // reading key -> its latest stretch
    QHash<QString, QString> keys;  // line -> its reading key
    for (int i = 0; i < n; ++i) {
        const QString line = lineOf(track.subs.at(i));
        auto known = keys.constFind(line);
        if (known == keys.cend())
            known = keys.insert(line, readingKey(line));
        const QString &key = known.value();
        const auto it = current.constFind(key);
        if (it != current.cend() && i - stretches[size_t(it.value())].last <= kMaxInterruption + 1) {
            Stretch &s = stretches[size_t(it.value())];
            s.last = i;
            ++s.count;
        } else {
            current.insert(key, int(stretches.size()));
            stretches.push_back(Stretch{line, i, i, 1});
        }
    }

    // Readings that stay: seen at least twice, for a reading time, in most records of their stretch.
    std::vector<const Stretch *> stays;
    for (const Stretch &s : stretches) {
        const qint64 shown = track.subs.at(s.last).time - track.subs.at(s.first).time + step;
        if (s.count >= 2 && shown >= kReadingMs && s.count * 5 >= (s.last - s.first + 1) * 3)
            stays.push_back(&s);
    }
    if (stays.size() < 2)
        return {track};

    std::vector<int> cuts;
    const Stretch *before = stays.front();
    for (size_t k = 1; k < stays.size(); ++k) {
        const Stretch *next = stays[k];
        if (next->first <= before->last || oneSubtitle(before->text, next->text)) {
            // Interleaved with the reading before it, or the same subtitle read two ways.
            if (next->last > before->last)
                before = next;
            continue;
        }
        // Records between the two readings go with the one they resemble (a step revealing the
        // next one goes with it).
        int cut = next->first;
        for (int i = before->last + 1; i < next->first; ++i) {
            const QString line = lineOf(track.subs.at(i));
            if (extendsText(next->text, line)
                || textSimilarity(line, next->text) >= textSimilarity(line, before->text)) {
                cut = i;
                break;
            }
        }
        cuts.push_back(cut);
        before = next;
    }
    if (cuts.empty())
        return {track};

    QList<LineTrack> parts;
    int from = 0;
    for (int cut : cuts) {
        parts.append(slice(track, from, cut));
        from = cut;
    }
    parts.append(slice(track, from, n));
    return parts;
}

void joinRevealSteps(QList<LineTrack> &tracks, qint64 step)
{
    const int n = int(tracks.size());
    std::vector<Piece> pieces(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Piece &p = pieces[size_t(i)];
        p.first = tracks.at(i).subs.first().time;
        p.last = tracks.at(i).subs.last().time;
        p.shown = p.last - p.first + step;
    }

    std::vector<int> byFirst(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        byFirst[size_t(i)] = i;
    std::stable_sort(byFirst.begin(), byFirst.end(),
                     [&](int a, int b) { return pieces[size_t(a)].first < pieces[size_t(b)].first; });

    // The track that takes each short one on at once: on its line, its text extending the short one's.
    // Every step of a chain is short, so the whole chain joins its last track.
    const qint64 within = std::max<qint64>(2 * step, 200);
    std::vector<int> next(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        Piece &p = pieces[size_t(i)];
        if (p.shown >= kRevealStepMs)
            continue;
        auto it = std::upper_bound(byFirst.begin(), byFirst.end(), p.last,
                                   [&](qint64 t, int idx) { return t < pieces[size_t(idx)].first; });
        if (it == byFirst.end() || pieces[size_t(*it)].first > p.last + within)
            continue;
        describe(p, tracks.at(i));
        if (!p.placed || p.text.isEmpty())
            continue;
        for (; it != byFirst.end() && pieces[size_t(*it)].first <= p.last + within; ++it) {
            Piece &q = pieces[size_t(*it)];
            describe(q, tracks.at(*it));
            if (q.placed && onLineOf(p, q) && extendsText(q.text, p.text)) {
                next[size_t(i)] = *it;
                break;
            }
        }
    }
    // One step before each track: the one that ended last.
    std::vector<int> prev(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const int j = next[size_t(i)];
        if (j < 0)
            continue;
        const int other = prev[size_t(j)];
        if (other < 0 || pieces[size_t(i)].last >= pieces[size_t(other)].last) {
            if (other >= 0)
                next[size_t(other)] = -1;
            prev[size_t(j)] = i;
        } else {
            next[size_t(i)] = -1;
        }
    }

    std::vector<char> gone(static_cast<size_t>(n), 0);
    for (int start = 0; start < n; ++start) {
        if (prev[size_t(start)] >= 0 || next[size_t(start)] < 0)
            continue;
        for (int from = start; next[size_t(from)] >= 0; from = next[size_t(from)]) {
            LineTrack &target = tracks[next[size_t(from)]];
            target.subs = tracks.at(from).subs + target.subs;
            target.rects = tracks.at(from).rects + target.rects;
            gone[size_t(from)] = 1;
        }
    }
    QList<LineTrack> kept;
    kept.reserve(n);
    for (int i = 0; i < n; ++i)
        if (!gone[size_t(i)])
            kept.append(std::move(tracks[i]));
    tracks = std::move(kept);
}

QList<LineTrack> subtitleTracks(QList<My_sub> &frames)
{
    std::stable_sort(frames.begin(), frames.end(), [](const My_sub &a, const My_sub &b) { return a.time < b.time; });
    const qint64 step = sampleStep(frames);
    QList<LineTrack> tracks;
    for (const LineTrack &track : buildLineTracks(frames, 0.6f, true))
        tracks.append(splitAtTextChanges(track, step));
    joinRevealSteps(tracks, step);
    return tracks;
}

} // namespace PostFilter
