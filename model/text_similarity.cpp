/*
 * Measures how alike texts and boxes are, and uses both measures to chain lines of successive
 * frames into tracks. buildLineTracks() compares each line with the running majority text and last
 * box of recently seen tracks, then extends the best match or opens a new track. Likeness rests on
 * a longest common subsequence over UTF-8 bytes, so a character of several bytes weighs more than
 * an ASCII one. Frames are handled in list order, and each line placed changes what later lines
 * are compared with.
 */
#include "model/text_similarity.h"

#include <QMap>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// Bit-parallel longest common subsequence (one bit per byte of the shorter string): the same
// length as the classic (m + 1) x (n + 1) table, in n x ceil(m / 64) word operations.
int lcsSingleWord(const unsigned char *p, int m, const unsigned char *t, int n)
{
    // Bit i of match[c] is set when p[i] == c. The caller guarantees 1 <= m <= 64, so every shift
    // here stays below 64.
    uint64_t match[256] = {};
    for (int i = 0; i < m; ++i)
        match[p[i]] |= uint64_t(1) << i;
    uint64_t v = ~uint64_t(0);
    for (int j = 0; j < n; ++j) {
        const uint64_t u = v & match[t[j]];
        // A cleared bit in v counts one matched byte. For p = "ab" and t = "b", u is binary 10,
        // the sum wraps to 1 and v - u ends in 01; one of the two low bits is clear, so the length
        // is 1.
        v = (v + u) | (v - u);
    }
    // Shifting a 64-bit value by 64 is undefined, so a full word gets its mask directly.
    const uint64_t mask = m == 64 ? ~uint64_t(0) : ((uint64_t(1) << m) - 1);
    return m - __builtin_popcountll(v & mask);
}

int lcsMultiWord(const unsigned char *p, int m, const unsigned char *t, int n)
{
    const int words = (m + 63) / 64;
    // Only bytes that occur in the pattern get a mask; other bytes leave the state unchanged.
    int slot[256];
    std::fill(std::begin(slot), std::end(slot), -1);
    int distinct = 0;
    for (int i = 0; i < m; ++i)
        if (slot[p[i]] < 0)
            slot[p[i]] = distinct++;
    std::vector<uint64_t> match(size_t(distinct) * words, 0);
    for (int i = 0; i < m; ++i)
        match[size_t(slot[p[i]]) * words + i / 64] |= uint64_t(1) << (i % 64);
    std::vector<uint64_t> v(words, ~uint64_t(0));
    for (int j = 0; j < n; ++j) {
        const int s = slot[t[j]];
        // A byte absent from the pattern would make u zero and leave v as it was.
        if (s < 0)
            continue;
        const uint64_t *pm = &match[size_t(s) * words];
        uint64_t carry = 0;
        for (int w = 0; w < words; ++w) {
            const uint64_t u = v[w] & pm[w];
            const uint64_t rest = v[w] & ~pm[w];
            // The addition runs across words, so an overflow must reach the next one; a sum
            // smaller than its operand shows the wrap. The two additions cannot both wrap, so the
            // carry stays 0 or 1.
            const uint64_t s1 = v[w] + u;
            const uint64_t c1 = s1 < v[w];
            const uint64_t s2 = s1 + carry;
            const uint64_t c2 = s2 < s1;
            carry = c1 | c2;
            v[w] = s2 | rest;
        }
    }
    int ones = 0;
    for (int w = 0; w < words; ++w) {
        // The last word may be partly used: m = 100 counts 64 bits, then 36.
        const int bits = std::min(64, m - w * 64);
        const uint64_t mask = bits == 64 ? ~uint64_t(0) : ((uint64_t(1) << bits) - 1);
        ones += __builtin_popcountll(v[w] & mask);
    }
    return m - ones;
}

// What matching needs to know of a track; it shares its index with the track in the result list.
struct TrackState
{
    RunningMajority majority;
    qint64 lastTime = 0;
    QRect lastRect;
};

} // namespace

int lcsLength(const QByteArray &a, const QByteArray &b)
{
    // The shorter string becomes the pattern, which keeps the bit state small and lets more pairs
    // use the single-word form.
    const QByteArray &p = a.size() <= b.size() ? a : b;
    const QByteArray &t = a.size() <= b.size() ? b : a;
    const int m = int(p.size());
    const int n = int(t.size());
    if (m == 0)
        return 0;
    const auto *pp = reinterpret_cast<const unsigned char *>(p.constData());
    const auto *tp = reinterpret_cast<const unsigned char *>(t.constData());
    return m <= 64 ? lcsSingleWord(pp, m, tp, n) : lcsMultiWord(pp, m, tp, n);
}

float utf8Similarity(const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return 1.0f;
    if (a.isEmpty() || b.isEmpty())
        return 0.0f;
    // Both lengths are above zero here. "cat" and "cart" share 3 bytes, giving 3 / 4 = 0.75.
    const int longer = int(std::max(a.size(), b.size()));
    return float(lcsLength(a, b)) / float(longer);
}

float textSimilarity(const QString &a, const QString &b)
{
    if (a == b)
        return 1.0f;
    if (a.isEmpty() || b.isEmpty())
        return 0.0f;
    return utf8Similarity(a.toUtf8(), b.toUtf8());
}

QString majorityText(const QList<My_sub> &records)
{
    QMap<QString, int> counts;
    for (const My_sub &r : records) {
        const QString key = r.text_list.join(QLatin1Char('\n')).trimmed();
        if (!key.isEmpty())
            ++counts[key];
    }
    QString best;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // QMap iterates in ascending key order, so the strict comparison keeps the smallest text
        // on a tie.
        if (it.value() > bestCount) {
            bestCount = it.value();
            best = it.key();
        }
    }
    return best;
}

void RunningMajority::add(const QString &key)
{
    if (key.isEmpty())
        return;
    const int c = ++counts[key];
    // Only the key just counted can take the lead, so no other entry is looked at. After "b" then
    // "a" the tie goes to "a"; another "b" wins with 2.
    if (c > bestCount || (c == bestCount && key < best)) {
        if (key != best) {
            best = key;
            bestUtf8 = key.toUtf8();
        }
        bestCount = c;
    }
}

float rectIoU(const QRect &a, const QRect &b)
{
    if (!a.isValid() || !b.isValid())
        return 0.0f;
    const QRect inter = a.intersected(b);
    if (!inter.isValid())
        return 0.0f;
    // Areas are computed in 64 bits because a product of two int sides can overflow. Two 10 x 10
    // boxes shifted by 5 share 50 of 150, about 0.33.
    const qint64 interArea = qint64(inter.width()) * inter.height();
    const qint64 uni = qint64(a.width()) * a.height() + qint64(b.width()) * b.height() - interArea;
    if (uni <= 0)
        return 0.0f;
    return float(interArea) / float(uni);
}

QList<LineTrack> buildLineTracks(const QList<My_sub> &frames, float overlapSimilarity, bool skipEmptyLines)
{
    QList<LineTrack> tracks;
    std::vector<TrackState> states;
    // Tracks by the time of their last record, so that only tracks seen within the window are visited.
    std::set<std::pair<qint64, int>> byLastTime;

    // A track qualifies with sim > 0.9, or with an overlap above 0.4 and sim > overlapSimilarity.
    const float overlapThreshold = std::min(0.9f, overlapSimilarity);
    // The times of the current frame and of the two frames before it, in list order.
    qint64 times[3] = {0, 0, 0};
    int distinct = 0;

    for (const My_sub &frame : frames) {
        // Frames with the same time count as one, so they do not shorten the reach back.
        if (distinct == 0 || frame.time != times[0]) {
            times[2] = times[1];
            times[1] = times[0];
            times[0] = frame.time;
            distinct = std::min(distinct + 1, 3);
        }
        // Back to the frame two sampled frames before this one, so that a reading lost in one frame
        // keeps the track however far apart the frames are; never less than the usual window.
        const qint64 reach = distinct > 1 ? frame.time - times[distinct - 1] : 0;
        // Frames at 0, 2000 and 4000 give the third a window of 4000; at 100 ms spacing the reach
        // is 200 and the 500 minimum applies.
        const qint64 window = std::max(kChainWindowMs, reach);
        for (int i = 0; i < frame.text_list.size(); ++i) {
            const QString line = frame.text_list.at(i).trimmed();
            // When kept, empty lines chain with each other: the majority ignores them, so their
            // track's text stays empty and compares as equal.
            if (skipEmptyLines && line.isEmpty())
                continue;
            // A line without a box gets the null box, whose overlap is 0, so it can join a track
            // only by a similarity above 0.9.
            const QRect box = i < frame.rect_list.size() ? frame.rect_list.at(i) : QRect();
            const QByteArray utf8 = line.toUtf8();

            int best = -1;
            float bestScore = 0.0f;
            // INT_MIN sorts before every track index, so tracks exactly at the window's edge are
            // included.
            for (auto it = byLastTime.lower_bound({frame.time - window, INT_MIN}); it != byLastTime.end(); ++it) {
                const int idx = it->second;
                const TrackState &st = states[size_t(idx)];
                const float ov = rectIoU(box, st.lastRect);
                const QByteArray &text = st.majority.utf8();
                // The similarity cannot exceed the shorter byte length over the longer one:
                // tracks that cannot qualify are passed over without a table.
                if (utf8 != text) {
                    if (utf8.isEmpty() || text.isEmpty())
                        continue;
                    const float bound = float(std::min(utf8.size(), text.size()))
                                        / float(std::max(utf8.size(), text.size()));
                    // Texts of 6 and 10 bytes can reach 0.6 at most. Equality is rejected too,
                    // because the tests below are strict.
                    if (bound <= (ov > 0.4f ? overlapThreshold : 0.9f))
                        continue;
                }
                const float sim = utf8Similarity(utf8, text);
                if (!(sim > 0.9f || (ov > 0.4f && sim > overlapSimilarity)))
                    continue;
                const float score = 2.0f * sim + ov;
                // Similarity counts double against overlap, and on an equal score the newer track
                // wins.
                if (best < 0 || score > bestScore || (score == bestScore && idx > best)) {
                    best = idx;
                    bestScore = score;
                }
            }

            My_sub record;
            record.time = frame.time;
            record.text_list = QStringList{line};
            record.has_rect = 1;
            record.rect_list = QList<QRect>{box};
            if (best >= 0) {
                LineTrack &track = tracks[best];
                track.subs.append(record);
                track.rects.append(box);
                TrackState &st = states[size_t(best)];
                st.majority.add(line);
                // The old entry must be erased before lastTime changes, since the time is part of
                // its key; a stale one would keep the track listed at its former time.
                byLastTime.erase({st.lastTime, best});
                st.lastTime = frame.time;
                st.lastRect = box;
                byLastTime.insert({st.lastTime, best});
            } else {
                // tracks and states must grow together, because this index addresses both.
                const int idx = int(tracks.size());
                LineTrack track;
                track.subs.append(record);
                track.rects.append(box);
                tracks.append(track);
                TrackState st;
                st.majority.add(line);
                st.lastTime = frame.time;
                st.lastRect = box;
                states.push_back(st);
                byLastTime.insert({st.lastTime, idx});
            }
        }
    }
    return tracks;
}
