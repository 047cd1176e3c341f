#pragma once
// Primitives shared by the subtitle post-filters: text likeness, the majority text of a run of
// frames, the overlap of two boxes, and line tracking (chaining the lines of successive frames into
// one track per line of text that stays on screen).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

#include "model/my_sub.h"

#include <algorithm>
#include <vector>

// Length of the longest common subsequence of two byte strings.
int lcsLength(const QByteArray &a, const QByteArray &b);

// Likeness of two texts in [0, 1]: 1 for equal texts (two empty texts included), 0 when exactly one
// is empty, otherwise the longest common subsequence of their UTF-8 bytes over the longer byte length,
// in single precision. Symmetric.
float textSimilarity(const QString &a, const QString &b);

// The same measure over texts already converted to UTF-8.
float utf8Similarity(const QByteArray &a, const QByteArray &b);

// The most frequent text of the records (each record's lines joined by "\n", trimmed; empty texts
// not counted); among equally frequent texts the smallest in QString order. Empty when none counted.
QString majorityText(const QList<My_sub> &records);

// Intersection over union of two boxes with inclusive corners; 0 when either is invalid or they
// do not overlap.
float rectIoU(const QRect &a, const QRect &b);

// The median of the post-filters: the upper middle value (index n / 2 once sorted); 0 for none.
inline qint64 medianOf(std::vector<qint64> values)
{
    if (values.empty())
        return 0;
    const auto mid = values.begin() + qptrdiff(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// The most frequent key of a count table; the smallest among equally frequent ones (0 when empty).
template <typename Key>
Key smallestMostFrequent(const QHash<Key, int> &counts)
{
    Key best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// One line of text followed through the frames: one single-line record per frame it was seen in.
struct LineTrack
{
    QList<My_sub> subs;   // {time, [trimmed line], 1, [box]} per frame, in the order added
    QList<QRect> rects;   // the same boxes (the null box when the line had none)
};

// The least time back to a track's last record that a line may join it from.
constexpr qint64 kChainWindowMs = 500;

// Chains the lines of the frames (in list order) into tracks, returned in creation order.
// A line joins the best-scoring track whose last record is at most kChainWindowMs before the frame,
// or no earlier than the frame two frames before it (frames far apart: a slow sampling, or a file
// that stores a frame only when its picture changes), and whose majority text is more than 0.9
// similar, or overlaps its last box by more than 0.4 with a similarity above overlapSimilarity;
// otherwise it starts a new track.
QList<LineTrack> buildLineTracks(const QList<My_sub> &frames, float overlapSimilarity, bool skipEmptyLines);

// Running majority of a growing list of texts: the same answer as majorityText over the records
// added so far, kept up to date in constant time per added text.
class RunningMajority
{
public:
    void add(const QString &key);   // key: a record's lines joined by "\n" and trimmed
    const QString &text() const { return best; }
    const QByteArray &utf8() const { return bestUtf8; }

private:
    QHash<QString, int> counts;
    QString best;
    QByteArray bestUtf8;
    int bestCount = 0;
};
