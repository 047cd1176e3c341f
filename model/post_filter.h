#pragma once
// The subtitle post-filters of the OCR road: they turn the recognised frames of a run (one My_sub
// per sampled frame) into timed subtitle blocks (My_sub_ok). Pure functions: they read nothing but
// their arguments and may run on any thread; diagnostics go to the "lqx.postfilter" debug category.

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QSet>
#include <QString>

#include <vector>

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

// Removes from every frame the lines of the overlays: logos, watermarks, titles, handles and running
// clocks. An overlay is one text that stays at one place (misreads of it aside), for more than 10 s
// and more than half the span of a list of 21 frames or more; or a running clock beside text that
// comes and goes: look-alike readings at one place in at least 90% of the frames, each replaced by
// the next within 1.5 s and never coming back. A run of changing texts at one place is no overlay,
// and neither is a text on screen through most of a short run: that may be a line of dialogue (a
// logo of a short run is left to the layout, which finds it off the subtitle lane).
void stripStaticOverlays(QList<My_sub> &frames);

// Joins the pieces of one line that the detector boxed apart in a frame (a box per word or two):
// boxes on one row, each starting right of the other's middle, at most a line height apart, become one
// line, left to right, its box their union; the pieces are joined by a space unless the characters
// that meet are of a script written without spaces.
void joinLinePieces(QList<My_sub> &frames);

// The sampled frames of a run, to tell where a place stayed empty.
class FramePlaces
{
public:
    FramePlaces() = default;
    // frames: in time order.
    explicit FramePlaces(const QList<My_sub> &frames);
    // How many sampled frames strictly between the two times show no line at the place of box (a box
    // of theirs overlapping it by half a line height or more). standing, when given, receives the
    // time those frames stand for (each until the next sampled frame, at most until `before`).
    int emptyBetween(const QRect &box, qint64 after, qint64 before, qint64 *standing = nullptr) const;
    // Whether the place was visibly blank between the two times: two sampled frames or more without a
    // line there, or a frame that stands for kBlankMs or more. One frame at a finer step is a reading
    // lost while the text stays.
    bool blankBetween(const QRect &box, qint64 after, qint64 before) const;
    // How long the picture of the sampled frame at `time` stands: until the next sampled frame (the
    // usual step after the last one).
    qint64 standsFor(qint64 time) const;
    // The first sampled frame after `time` (-1 when none), the last one before it (`time` itself
    // when none).
    qint64 nextFrame(qint64 time) const;
    qint64 previousFrame(qint64 time) const;
    qint64 step() const { return m_step; }

private:
    std::vector<qint64> m_times;
    std::vector<int> m_first;   // per time: index of its first box in m_boxes (one more entry at the end)
    std::vector<QRect> m_boxes;
    qint64 m_step = 0;
};

// The frames sorted by time (in place) and their lines chained into tracks, one track per text that
// stays: a track that shows two texts, each for a reading time, is split in two, and so is one whose
// place was visibly blank between two of its frames; a short step of a text revealed bit by bit is
// joined to the text that extends it.
// places, when given, receives the places of the sorted frames.
QList<LineTrack> subtitleTracks(QList<My_sub> &frames, FramePlaces *places = nullptr);

// Whether a track's text stays: one reading (white space, punctuation and case aside) seen in two
// frames or more, from the first to the last of them (plus a sampling step) for kReadingMs or more,
// or, where the sampled frames are kLoneFrameMs apart or more, seen at all.
// Counters, clocks that change with every frame, timecodes and tickers never do; subtitles do.
bool readingStays(const LineTrack &track, qint64 step);
// The reading key that stays (the first found), empty when none does.
QString stayingReading(const LineTrack &track, qint64 step);

// Whether some reading of the track (as readingStays reads them) is seen in two frames or more.
bool readingRepeats(const LineTrack &track);

// Whether `later` reads `earlier` scrolled on: without its first few characters and with new ones at
// the end (a ticker), up to a misread (reading keys).
bool scrolledOn(const QString &earlier, const QString &later);

// Whether at least half of the steps from one frame of the track to the next (one at least) scroll
// its text on.
bool textScrolls(const LineTrack &track);

// The text the readings of the records agree on: with three readings or more, each character (a run
// of marks counting as one) and each gap between two characters of the most central reading takes
// what most of the readings whose box reached that place have there (a mark, that is punctuation or
// a symbol, when those that have one agree on it and are more than two thirds of the readings; half
// between two digits, more than half for a mark that ends a sentence; a space when a third of them
// have it, unless it would stand next to Chinese or Japanese); with one or two, the most frequent
// reading, the one with fewer marks inside the line among equals, then the one whose box reached
// further.
QString consensusText(const QList<My_sub> &records);

// Band diversity from the distinct lines of the frames; the medians and the alignment vote from the
// tracks, each track counting once, so that a text on screen throughout does not outweigh the
// subtitles that come and go. The tracks counted are those near the subtitle lane: the line of the
// frame where the most unlike texts stay, each for a reading time (look-alike texts, as the readings
// of a clock, count as one), when no line far from it has as many (texts that come and go are asked
// first, texts through the whole run only when those decide nothing); otherwise every track that
// lasts (two frames, 120 ms), or all when none does.
LayoutStats computeLayoutStats(const QList<My_sub> &frames, const QList<LineTrack> &tracks);

// A text that stays a reading time, where it stays: the vertical centre and height of its line and
// its reading key.
struct StayingText
{
    qint64 centreY = 0;
    qint64 height = 1;
    QString key;
};

// Whether a text is on the line of another: centres less than half the larger height apart, heights
// within 1.5 times of each other.
bool onLane(const StayingText &lane, const StayingText &text);

// How many unlike texts the keys hold: texts more than 0.6 alike (a clock's readings, numbered lines)
// count as one; counted up to cap.
int unlikeTexts(const QStringList &keys, int cap = 64);

// The subtitle lane among texts that stay: the index of a text on the line where the most unlike
// texts stay, or -1 when none stays or a line farther than 2.5 line heights away has as many. count
// receives that number. Texts of one character count only where no line has longer ones.
// This is what tells subtitles from overlays: counters, timecodes and tickers never stay a reading
// time, a logo or a clock is one text however long it stays, the debris of a busy picture is
// scattered over many lines, and the glyphs read in a texture are single characters.
int subtitleLaneOf(const std::vector<StayingText> &texts, int *count = nullptr);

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

// places: the sampled frames, to tell how long a frame stands; without them a track needs two
// frames or more.
TrackAudit auditTrack(const LineTrack &track, const LayoutStats &stats, const FramePlaces *places = nullptr);

// The blocks of the tracks that pass the audit, in track order.
QList<My_sub_ok> buildCandidates(const QList<LineTrack> &tracks, const LayoutStats &stats,
                                 const FramePlaces *places = nullptr);

// Reading order: by start time when the starts are more than 200 ms apart, else the upper line first.
bool subOkLessThan(const My_sub_ok &a, const My_sub_ok &b);

// Sorts blocks by subOkLessThan. The order is not transitive for three or more blocks starting within
// 200 ms whose order by time and by top disagree: the sort stays inside the list and ends all the
// same, and is exact wherever the order is consistent.
void sortByReadingOrder(QList<My_sub_ok> &blocks);

// Orders the candidates, joins continuations (never a block with one whose text extends it: those
// are two subtitles; nor across a visible blank at the place, when places are given: the same line
// shown twice), stacks lines shown together (and, when places are given, also a line beside any
// line of the block, and cuts the stack where the lines on screen change, so that each line keeps
// its own times), cuts a block from a quiet band where a block from a busy band starts, and keeps
// 40 ms between consecutive blocks.
QList<My_sub_ok> orderAndMerge(QList<My_sub_ok> candidates, const LayoutStats &stats,
                               const FramePlaces *places = nullptr);

// Judges the lines of each block by the position and height of their boxes: boxes away from the
// most frequent centre (by a tenth of the frame width) or of a height far from the most frequent
// one lose their line; blocks left without text go; equal neighbours at most 499 ms apart merge.
// A list whose first frame has no boxes is returned unchanged.
QList<My_sub_ok> positionFilter(const QList<My_sub_ok> &blocks, int frameWidth);

// The position tag of a candidate: "diversity,avgTop,avgHeight".
QString positionTag(int diversity, float avgTop, float avgHeight);

// Chinese, Japanese and the like may break a line between any two characters (and their full-width
// punctuation belongs with them); other scripts put spaces between words.
bool writtenWithoutSpaces(char32_t ch);
inline bool writtenWithoutSpaces(QChar ch) { return writtenWithoutSpaces(char32_t(ch.unicode())); }

// How a line reads with white space and punctuation set aside, in lower case: readings of one text
// often differ only there ("NEWS 24" and "NEWS24", "more" and "more."). A text of nothing but those
// keeps its trimmed self.
QString readingKey(const QString &text);

// Whether two readings are of one text: equal reading keys, or a likeness above 0.9 (one misread
// character in a longer line).
bool sameReading(const QString &a, const QString &b);

// Whether `longer` begins with `prefix`, up to a misread, and goes on beyond it (reading keys).
bool extendsText(const QString &longer, const QString &prefix);

// Whether `longer` extends `prefix` by whole words ("I know." / "I know that."), rather than
// completing a word cut short ("Hom" / "Home."); in Chinese and other scripts written without spaces
// every character counts as a word.
bool addsWords(const QString &longer, const QString &prefix);

// Whether `prefix`, which `longer` extends, reads as a text of its own rather than a step of `longer`
// being revealed: it ends with a mark where the longer text has none ("No!" / "Nobody move!",
// "Yes." / "Yesterday I saw him."), or, when it stayed a reading time, it stops inside a word after
// which the longer text goes on with more words ("Yes" / "Yesterday I saw him."). A word completed
// and nothing more ("Hom" / "Home.") is a reading cut short, and a step adds whole words.
bool standsApart(const QString &longer, const QString &prefix, bool stayed);

// The time between sampled frames: the median of the positive gaps between consecutive frame times
// of a list in time order; 0 when it has fewer than two distinct times.
qint64 sampleStep(const QList<My_sub> &frames);

// A track cut where its text changes from one reading that stays to another that is not the same
// subtitle: runs of one reading lasting kReadingMs or more stand on their own unless the merge would
// join them as a continuation (more than 0.85 alike, neither adding words to the other) or one is
// cut short inside a word; shorter runs (misreads, reveal steps) go with a neighbour. step: the time
// between sampled frames.
QList<LineTrack> splitAtTextChanges(const LineTrack &track, qint64 step);

// Joins the steps of texts revealed bit by bit: a track on screen for less than kRevealStepMs and
// followed at once, on the same line, by a track whose text extends its own (and which does not
// stand apart from it) is merged into it, so that the revealed text starts with its first step. A
// prefix that stayed longer is a subtitle.
void joinRevealSteps(QList<LineTrack> &tracks, qint64 step);

// A reading that stays this long (first to last frame, plus a sampling step) stands on its own in
// a track; a step of a reveal is on screen for less than kRevealStepMs.
constexpr qint64 kReadingMs = 500;
constexpr qint64 kRevealStepMs = 1000;
// A place empty for this long between two readings of one text was a blank the viewer saw.
constexpr qint64 kBlankMs = 300;
// Sampled frames this far apart may see a subtitle in one frame only: a line seen once is enough.
// (Closer together, every subtitle shown for a second or more is seen twice.)
constexpr qint64 kLoneFrameMs = 1000;

} // namespace PostFilter
