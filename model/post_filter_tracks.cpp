// Subtitle tracks of the post-filter: one track per text that stays. The line tracker chains alike
// lines at one place, so two subtitles shown back to back at the same place, the second extending
// the first ("I know." / "I know that."), end in one track; a text revealed bit by bit, on the other
// hand, may leave its first steps in tracks of their own. Here the first are cut apart and the
// second joined.

#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>
#include <QSet>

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

namespace {

// The reading key of a line, worked out once per distinct line of a track.
class ReadingKeys
{
public:
    const QString &of(const QString &line)
    {
        auto known = m_keys.constFind(line);
        if (known == m_keys.cend())
            known = m_keys.insert(line, readingKey(line));
        return known.value();
    }

private:
    QHash<QString, QString> m_keys;
};

} // namespace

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

bool writtenWithoutSpaces(const char32_t ch)
{
    switch (QChar::script(ch)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        // Full-width punctuation of those scripts.
        return ch >= 0x3000 && ch <= 0x303F;
    }
}

namespace {

// Letters and digits of scripts written with spaces between words.
bool inWord(const QChar ch)
{
    return ch.isLetterOrNumber() && !writtenWithoutSpaces(ch);
}

// Whether two readings that each stayed a reading time are one subtitle: the same reading, a partial
// read of it (cut inside a word), or alike enough that the merge joins them as a continuation.
bool oneSubtitle(const QString &a, const QString &b)
{
    if (sameReading(a, b))
        return true;
    if (extendsText(a, b))
        return !addsWords(a, b) && !standsApart(a, b, true);
    if (extendsText(b, a))
        return !addsWords(b, a) && !standsApart(b, a, true);
    return textSimilarity(a, b) > 0.85f;
}

bool keyed(const QChar ch) { return !ch.isSpace() && !ch.isPunct(); }

} // namespace

bool standsApart(const QString &longer, const QString &prefix, bool stayed)
{
    if (!extendsText(longer, prefix))
        return false;
    const QString shorter = prefix.trimmed();
    const QString text = longer.trimmed();
    // Where the prefix's letters end in the longer text, and what follows them up to the next letter.
    const qsizetype keep = readingKey(prefix).size();
    qsizetype counted = 0, at = 0;
    QChar last;
    for (; at < text.size() && counted < keep; ++at) {
        if (keyed(text.at(at))) {
            last = text.at(at);
            ++counted;
        }
    }
    qsizetype next = at;
    while (next < text.size() && !keyed(text.at(next)))
        ++next;
    const QStringView between = QStringView(text).mid(at, next - at);
    // A mark that ends the shorter text and that the longer one does not have there.
    qsizetype end = shorter.size();
    while (end > 0 && !keyed(shorter.at(end - 1)))
        --end;
    const QStringView tail = QStringView(shorter).mid(end);
    const auto isMark = [](QChar ch) { return ch.isPunct(); };
    if (std::any_of(tail.cbegin(), tail.cend(), isMark) && std::none_of(between.cbegin(), between.cend(), isMark))
        return true;
    // Cut inside a word, read so for a reading time, and the longer text goes on past that word.
    if (!stayed || next > at || next >= text.size() || !inWord(last) || !inWord(text.at(next)))
        return false;
    qsizetype word = next;
    while (word < text.size() && inWord(text.at(word)))
        ++word;
    return std::any_of(text.cbegin() + word, text.cend(), keyed);
}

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
    ReadingKeys keys;
    for (int i = 0; i < n; ++i) {
        const QString line = lineOf(track.subs.at(i));
        const QString &key = keys.of(line);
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
        const bool stayed = tracks.at(i).subs.size() >= 2 && p.shown >= kReadingMs;
        for (; it != byFirst.end() && pieces[size_t(*it)].first <= p.last + within; ++it) {
            Piece &q = pieces[size_t(*it)];
            describe(q, tracks.at(*it));
            if (q.placed && onLineOf(p, q) && extendsText(q.text, p.text) && !standsApart(q.text, p.text, stayed)) {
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

namespace {

// b continues a on its row: about the same height, most of the lower one level with the other, b
// starting right of a's middle and at most a line height after a's end.
bool continuesRow(const QRect &a, const QRect &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const int h = std::max(a.height(), b.height());
    const int low = std::min(a.height(), b.height());
    if (low * 2 < h)
        return false;
    const qint64 overlap = qint64(std::min(a.bottom(), b.bottom())) - std::max(a.top(), b.top()) + 1;
    if (overlap * 3 < qint64(low) * 2)
        return false;
    return b.left() > a.center().x() && b.left() - a.right() <= h;
}

} // namespace

void joinLinePieces(QList<My_sub> &frames)
{
    for (My_sub &frame : frames) {
        const int n = int(std::min(frame.text_list.size(), frame.rect_list.size()));
        if (n < 2)
            continue;
        // Most frames hold no pieces: nothing to sort out then.
        bool pieces = false;
        for (int a = 0; a < n && !pieces; ++a)
            for (int b = 0; b < n && !pieces; ++b)
                pieces = a != b && continuesRow(frame.rect_list.at(a), frame.rect_list.at(b));
        if (!pieces)
            continue;
        // Pieces left to right; a piece joins the line whose last piece it continues.
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            if (frame.rect_list.at(i).isValid() && !frame.text_list.at(i).trimmed().isEmpty())
                order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return frame.rect_list.at(a).left() < frame.rect_list.at(b).left(); });
        std::vector<int> lineOf(size_t(n), -1);   // piece -> the piece that starts its line
        std::vector<int> lastOf(size_t(n), -1);   // line start -> its last piece so far
        bool joined = false;
        for (size_t k = 0; k < order.size(); ++k) {
            const int piece = order[k];
            for (size_t j = 0; j < k && lineOf[size_t(piece)] < 0; ++j) {
                const int start = order[j];
                if (lineOf[size_t(start)] != start)
                    continue;
                if (continuesRow(frame.rect_list.at(lastOf[size_t(start)]), frame.rect_list.at(piece))) {
                    lineOf[size_t(piece)] = start;
                    lastOf[size_t(start)] = piece;
                    joined = true;
                }
            }
            if (lineOf[size_t(piece)] < 0) {
                lineOf[size_t(piece)] = piece;
                lastOf[size_t(piece)] = piece;
            }
        }
        if (!joined)
            continue;
        // Each line at the place of its first piece in the frame's order.
        QStringList texts;
        QList<QRect> rects;
        std::vector<int> at(size_t(n), -1);   // line start -> its index in the new lists
        for (int i = 0; i < frame.text_list.size(); ++i) {
            const int start = i < n ? lineOf[size_t(i)] : -1;
            if (start < 0) {
                texts.append(frame.text_list.at(i));
                if (i < frame.rect_list.size())
                    rects.append(frame.rect_list.at(i));
                continue;
            }
            if (at[size_t(start)] < 0) {
                at[size_t(start)] = int(texts.size());
                texts.append(QString());
                rects.append(QRect());
            }
        }
        for (const int piece : order) {
            const int line = at[size_t(lineOf[size_t(piece)])];
            QString &text = texts[line];
            const QString part = frame.text_list.at(piece).trimmed();
            if (!text.isEmpty() && !(writtenWithoutSpaces(text.back()) && writtenWithoutSpaces(part.front())))
                text += QLatin1Char(' ');
            text += part;
            rects[line] = rects[line].isValid() ? rects[line].united(frame.rect_list.at(piece)) : frame.rect_list.at(piece);
        }
        frame.text_list = texts;
        frame.rect_list = rects;
    }
}

FramePlaces::FramePlaces(const QList<My_sub> &frames)
{
    m_step = sampleStep(frames);
    m_times.reserve(size_t(frames.size()));
    m_first.reserve(size_t(frames.size()) + 1);
    for (const My_sub &frame : frames) {
        if (m_times.empty() || m_times.back() != frame.time) {
            m_times.push_back(frame.time);
            m_first.push_back(int(m_boxes.size()));
        }
        for (int i = 0; i < frame.text_list.size() && i < frame.rect_list.size(); ++i) {
            const QString &line = frame.text_list.at(i);
            if (frame.rect_list.at(i).isValid() && std::any_of(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); }))
                m_boxes.push_back(frame.rect_list.at(i));
        }
    }
    m_first.push_back(int(m_boxes.size()));
}

namespace {

// A line at the place of box: overlapping it across, and by half the lower height or more down.
bool atPlace(const QRect &line, const QRect &box)
{
    if (line.right() < box.left() || box.right() < line.left())
        return false;
    const qint64 overlap = qint64(std::min(line.bottom(), box.bottom())) - std::max(line.top(), box.top()) + 1;
    return overlap * 2 >= std::min(line.height(), box.height());
}

} // namespace

int FramePlaces::emptyBetween(const QRect &box, qint64 after, qint64 before, qint64 *standing) const
{
    if (standing)
        *standing = 0;
    if (!box.isValid())
        return 0;
    int empty = 0;
    auto it = std::upper_bound(m_times.cbegin(), m_times.cend(), after);
    for (; it != m_times.cend() && *it < before; ++it) {
        const size_t k = size_t(it - m_times.cbegin());
        const auto first = m_boxes.cbegin() + m_first[k], last = m_boxes.cbegin() + m_first[k + 1];
        if (std::none_of(first, last, [&](const QRect &line) { return atPlace(line, box); })) {
            ++empty;
            if (standing)
                *standing += std::min(standsFor(*it), before - *it);
        }
    }
    return empty;
}

bool FramePlaces::blankBetween(const QRect &box, qint64 after, qint64 before) const
{
    qint64 standing = 0;
    const int empty = emptyBetween(box, after, before, &standing);
    return empty >= 2 || (empty == 1 && standing >= kBlankMs);
}

qint64 FramePlaces::nextFrame(qint64 time) const
{
    const auto next = std::upper_bound(m_times.cbegin(), m_times.cend(), time);
    return next == m_times.cend() ? -1 : *next;
}

qint64 FramePlaces::previousFrame(qint64 time) const
{
    const auto next = std::lower_bound(m_times.cbegin(), m_times.cend(), time);
    return next == m_times.cbegin() ? time : *(next - 1);
}

qint64 FramePlaces::standsFor(qint64 time) const
{
    const auto next = std::upper_bound(m_times.cbegin(), m_times.cend(), time);
    return next == m_times.cend() ? m_step : *next - time;
}

namespace {

// The track cut where its place was visibly blank between two of its frames.
QList<LineTrack> splitAtBlanks(const LineTrack &track, const FramePlaces &places)
{
    QList<LineTrack> parts;
    int from = 0;
    for (int i = 1; i < track.subs.size(); ++i) {
        const qint64 before = track.subs.at(i - 1).time;
        const qint64 after = track.subs.at(i).time;
        if (after - before <= places.step())
            continue;
        if (!places.blankBetween(track.rects.at(i - 1), before, after))
            continue;
        parts.append(slice(track, from, i));
        from = i;
    }
    if (from == 0)
        return {track};
    parts.append(slice(track, from, int(track.subs.size())));
    return parts;
}

} // namespace

bool scrolledOn(const QString &earlier, const QString &later)
{
    const QString a = readingKey(earlier);
    const QString b = readingKey(later);
    if (a == b)
        return false;
    constexpr qsizetype kLeast = 4;   // characters the two readings share
    for (qsizetype k = 1; k <= a.size() / 2 && a.size() - k >= kLeast; ++k) {
        const QString tail = a.mid(k);
        if (b.size() <= tail.size())
            continue;
        // Character by character: a likeness of subsequences would match any text shifted by one.
        qsizetype same = 0;
        for (qsizetype i = 0; i < tail.size(); ++i)
            same += tail.at(i) == b.at(i);
        if (same * 10 >= tail.size() * 9)
            return true;
    }
    return false;
}

bool textScrolls(const LineTrack &track)
{
    int steps = 0, scrolls = 0;
    for (int i = 1; i < track.subs.size(); ++i) {
        const QString a = lineOf(track.subs.at(i - 1));
        const QString b = lineOf(track.subs.at(i));
        if (a == b)
            continue;
        ++steps;
        scrolls += scrolledOn(a, b);
    }
    return scrolls > 0 && scrolls * 2 >= steps;
}

bool readingRepeats(const LineTrack &track)
{
    // Most tracks read one text in frame after frame.
    for (int i = 1; i < track.subs.size(); ++i)
        if (lineOf(track.subs.at(i)) == lineOf(track.subs.at(i - 1)) && !readingKey(lineOf(track.subs.at(i))).isEmpty())
            return true;
    QSet<QString> seen;
    ReadingKeys keys;
    for (const My_sub &record : track.subs) {
        const QString &key = keys.of(lineOf(record));
        if (key.isEmpty())
            continue;
        if (seen.contains(key))
            return true;
        seen.insert(key);
    }
    return false;
}

bool readingStays(const LineTrack &track, qint64 step) { return !stayingReading(track, step).isEmpty(); }

QString stayingReading(const LineTrack &track, qint64 step)
{
    if (track.subs.size() == 1)
        return step >= kLoneFrameMs ? readingKey(lineOf(track.subs.first())) : QString();
    // Most tracks read one text in frame after frame: a run of equal lines that lasts a reading time.
    int from = 0;
    for (int i = 1; i < track.subs.size(); ++i) {
        if (lineOf(track.subs.at(i)) != lineOf(track.subs.at(from))) {
            from = i;
            continue;
        }
        if (track.subs.at(i).time - track.subs.at(from).time + step >= kReadingMs
            && track.subs.at(i).time > track.subs.at(from).time) {
            const QString key = readingKey(lineOf(track.subs.at(i)));
            if (!key.isEmpty())
                return key;
        }
    }
    QHash<QString, std::pair<qint64, qint64>> shown;   // reading key -> first and last time
    ReadingKeys keys;
    for (const My_sub &record : track.subs) {
        const QString &key = keys.of(lineOf(record));
        if (key.isEmpty())
            continue;
        auto it = shown.find(key);
        if (it == shown.end()) {
            shown.insert(key, {record.time, record.time});
            continue;
        }
        it->first = std::min(it->first, record.time);
        it->second = std::max(it->second, record.time);
        if (it->second > it->first && it->second - it->first + step >= kReadingMs)
            return key;
    }
    return QString();
}

QList<LineTrack> subtitleTracks(QList<My_sub> &frames, FramePlaces *placesOut)
{
    std::stable_sort(frames.begin(), frames.end(), [](const My_sub &a, const My_sub &b) { return a.time < b.time; });
    FramePlaces own;
    FramePlaces &places = placesOut ? *placesOut : own;
    places = FramePlaces(frames);
    const qint64 step = places.step();
    QList<LineTrack> tracks;
    for (const LineTrack &track : buildLineTracks(frames, 0.6f, true))
        for (const LineTrack &part : splitAtTextChanges(track, step))
            tracks.append(splitAtBlanks(part, places));
    joinRevealSteps(tracks, step);
    return tracks;
}

} // namespace PostFilter
