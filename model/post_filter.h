#pragma once
// The subtitle post-filters of the OCR road: they turn the recognised frames of a run (one My_sub
// per sampled frame) into timed subtitle blocks (My_sub_ok). Pure functions: they read nothing but
// their arguments and may run on any thread; diagnostics go to the "lqx.postfilter" debug category.

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QSet>
#include <QString>

#include "model/my_sub.h"
#include "model/text_similarity.h"

Q_DECLARE_LOGGING_CATEGORY(lcPostFilter)

namespace PostFilter {

// The current filter: static overlays stripped, lines tracked, tracks audited against the layout
// of the subtitles, blocks ordered, continuations joined, two-line subtitles stacked.
QList<My_sub_ok> processTextV2(QList<My_sub> frames);

// The older filter: groups of alike neighbouring frames, each with its most frequent text.
QList<My_sub_ok> processText(QList<My_sub> frames);

enum class AlignmentMode { Left, Center, Right };
QString alignmentName(AlignmentMode mode);

// Where the subtitles sit, measured once per run after the static overlays are gone.
struct LayoutStats
{
    int medianH = 40;        // median box height (robust: heights of 20 and more when there are any)
    int leftMedian = 0;      // median x1
    int centerMedian = 0;    // median (x1 + x2) / 2
    int rightMedian = 0;     // median x2
    int vCenterY = 0;        // median vertical centre of the boxes of normal height
    AlignmentMode alignment = AlignmentMode::Center;
    int leftVotes = 0;       // boxes near each median, as counted by the alignment vote
    int centerVotes = 0;
    int rightVotes = 0;
    QMap<int, QSet<QString>> bandTexts;   // 20-pixel band of the box centre -> distinct trimmed lines
};

// Removes from every frame the lines of text that stay on screen for more than 10 s and more than
// half the span of the list (logos, watermarks, titles). Lists of fewer than 21 frames are left alone.
void stripStaticOverlays(QList<My_sub> &frames);

LayoutStats computeLayoutStats(const QList<My_sub> &frames);

// The verdict on one track and, when it passes, its candidate block.
struct TrackAudit
{
    bool audited = false;    // false: fewer than 2 records or under 100 ms, dropped without a word
    QString reason;          // empty when the track passes
    QString text;
    float purity = 0.0f;
    float hRatio = 0.0f;
    int diversity = 0;
    float offX = 0.0f;
    float offY = 0.0f;
    bool inLane = false;
    My_sub_ok block;         // valid when audited and reason is empty
    bool passed() const { return audited && reason.isEmpty(); }
};

TrackAudit auditTrack(const LineTrack &track, const LayoutStats &stats);

// Sorts the frames by time, tracks their lines and returns the blocks of the tracks that pass the
// audit, in track creation order.
QList<My_sub_ok> buildCandidates(QList<My_sub> &frames, const LayoutStats &stats);

// Reading order: by start time when the starts are more than 200 ms apart, else the upper line first.
bool subOkLessThan(const My_sub_ok &a, const My_sub_ok &b);

// Sorts blocks by subOkLessThan. The order is not transitive for three or more blocks starting within
// 200 ms whose order by time and by top disagree: the sort stays inside the list and ends all the
// same, and is exact wherever the order is consistent.
void sortByReadingOrder(QList<My_sub_ok> &blocks);

// Orders the candidates, joins continuations, stacks lines shown together, cuts a block from a quiet
// band where a block from a busy band starts, and keeps 40 ms between consecutive blocks.
QList<My_sub_ok> orderAndMerge(QList<My_sub_ok> candidates, const LayoutStats &stats);

// Judges the lines of each block by the position and height of their boxes: boxes away from the
// most frequent centre (by a tenth of the frame width) or of a height far from the most frequent
// one lose their line; blocks left without text go; equal neighbours at most 499 ms apart merge.
// A list whose first frame has no boxes is returned unchanged.
QList<My_sub_ok> positionFilter(const QList<My_sub_ok> &blocks, int frameWidth);

// The position tag of a candidate: "diversity,avgTop,avgHeight".
QString positionTag(int diversity, float avgTop, float avgHeight);

} // namespace PostFilter
