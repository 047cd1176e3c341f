// The text of a block: what the readings of its frames agree on. A subtitle stays still for many
// sampled frames while the picture behind it moves, so each frame's reading has its own misreads
// (specks next to letters read as punctuation, a letter lost in the noise). The readings are aligned
// character by character with the most central one, and each character and each gap between two
// characters takes what most frames read there, among the frames whose box reached that part of the
// line. What the frames agree on stays, marks included: a number read without its decimal point in a
// few frames keeps it.

#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace PostFilter {

namespace {

// Where a record's box reached across the line: its left and right edges (the whole line when it
// has none).
struct Span
{
    int left = 0;
    int right = 0;
    bool known = false;
};

struct Reading
{
    QString text;
    std::vector<std::u32string> tokens;
    int count = 0;
    int first = 0;            // index of its first record, for a stable order
    std::vector<Span> spans;  // of its records

    Span span() const;
};

// The middle of the boxes: the median left and right edge.
Span middleOf(const std::vector<Span> &spans)
{
    std::vector<int> lefts, rights;
    for (const Span &s : spans)
        if (s.known) {
            lefts.push_back(s.left);
            rights.push_back(s.right);
        }
    if (lefts.empty())
        return Span();
    std::nth_element(lefts.begin(), lefts.begin() + std::ptrdiff_t(lefts.size() / 2), lefts.end());
    std::nth_element(rights.begin(), rights.begin() + std::ptrdiff_t(rights.size() / 2), rights.end());
    return Span{lefts[lefts.size() / 2], rights[rights.size() / 2], true};
}

Span Reading::span() const { return middleOf(spans); }

bool isMark(char32_t ch)
{
    const QChar::Category c = QChar::category(ch);
    return (c >= QChar::Punctuation_Connector && c <= QChar::Punctuation_Other)
           || (c >= QChar::Symbol_Math && c <= QChar::Symbol_Other);
}

bool isDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

// Characters that are not part of the words of a line: a reading with fewer of them inside the line
// is the cleaner one (stray marks are the common misread on busy pictures). The marks that end the
// line ("Yes." "好吗？" "Wait...") are the line's own, and so is a mark between two digits ("3.5%",
// "5:30", "1,250"): without it the number is another.
int strayMarks(const QString &text)
{
    const QList<uint> t = text.trimmed().toUcs4();
    qsizetype end = t.size();
    while (end > 0 && isMark(t.at(end - 1)))
        --end;
    int marks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (!isMark(t.at(i)))
            continue;
        if (i > 0 && isDigit(t.at(i - 1)) && isDigit(t.at(i + 1)))
            continue;
        ++marks;
    }
    return marks;
}

// A reading is aligned by tokens: a character, or a run of marks ("...", "?!", "……"), so that an
// ellipsis read with a dot fewer in some frames is one place whose readings differ, not a dot that
// some frames lost.
using Token = std::u32string;

std::vector<Token> tokensOf(const QString &text)
{
    std::vector<Token> tokens;
    for (const uint ch : text.toUcs4()) {
        if (isMark(ch) && !tokens.empty() && isMark(tokens.back().back()))
            tokens.back().push_back(ch);
        else
            tokens.push_back(Token(1, ch));
    }
    return tokens;
}

// One reading aligned with the centre reading: for each of its tokens the token read there (empty
// when the reading lost it), and for each gap (before the first token, between two, after the last)
// what the reading has there that the centre has not.
struct Alignment
{
    std::vector<Token> at;
    std::vector<std::u32string> gap;
};

// What reading `b` at the place of `a` costs: nothing for the same token, one for another of its
// kind, and more than losing one and adding the other for a mark in place of a character or the
// other way round: a comma read beside a digit ("1,250" against "1250") is a mark more, not a digit
// misread as a comma and the next digit misread as the first.
int substitution(const Token &a, const Token &b)
{
    if (a == b)
        return 0;
    return isMark(a.front()) == isMark(b.front()) ? 1 : 3;
}

Alignment align(const std::vector<Token> &centre, const std::vector<Token> &other)
{
    const size_t m = centre.size(), n = other.size();
    // Edit distance table, (m + 1) x (n + 1).
    std::vector<int> d((m + 1) * (n + 1), 0);
    auto cell = [&](size_t i, size_t j) -> int & { return d[i * (n + 1) + j]; };
    for (size_t i = 0; i <= m; ++i)
        cell(i, 0) = int(i);
    for (size_t j = 0; j <= n; ++j)
        cell(0, j) = int(j);
    for (size_t i = 1; i <= m; ++i)
        for (size_t j = 1; j <= n; ++j) {
            const int diagonal = cell(i - 1, j - 1) + substitution(centre[i - 1], other[j - 1]);
            cell(i, j) = std::min({diagonal, cell(i - 1, j) + 1, cell(i, j - 1) + 1});
        }

    Alignment a;
    a.at.assign(m, Token());
    a.gap.assign(m + 1, std::u32string());
    // Back from the end: a match or substitution first, then a token the other reading lacks, then
    // one it has in addition (collected in reverse and turned round below).
    std::vector<std::vector<Token>> inserted(m + 1);
    size_t i = m, j = n;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && cell(i, j) == cell(i - 1, j - 1) + substitution(centre[i - 1], other[j - 1])) {
            a.at[i - 1] = other[j - 1];
            --i;
            --j;
        } else if (i > 0 && cell(i, j) == cell(i - 1, j) + 1) {
            --i;
        } else {
            inserted[i].push_back(other[j - 1]);
            --j;
        }
    }
    for (size_t g = 0; g <= m; ++g)
        for (auto t = inserted[g].crbegin(); t != inserted[g].crend(); ++t)
            a.gap[g] += *t;
    return a;
}

bool hasMark(const std::u32string &s) { return std::any_of(s.cbegin(), s.cend(), isMark); }

// Marks that are one mark written in another width or form ("!" and "！", ":" and "："): the same
// after compatibility folding.
std::u32string folded(const std::u32string &s)
{
    const QList<uint> f = QString::fromUcs4(s.data(), qsizetype(s.size()))
                              .normalized(QString::NormalizationForm_KC)
                              .toUcs4();
    return std::u32string(f.cbegin(), f.cend());
}

using Votes = std::vector<std::pair<std::u32string, int>>;

void addVote(Votes &votes, const std::u32string &key, int n)
{
    for (auto &v : votes)
        if (v.first == key) {
            v.second += n;
            return;
        }
    votes.emplace_back(key, n);
}

// The key with the most votes among those `eligible` lets through, own on a tie; empty when none.
template <typename Eligible>
std::u32string mostVoted(const Votes &votes, const std::u32string &own, Eligible eligible)
{
    std::u32string best;
    int bestVotes = -1;
    for (const auto &[key, n] : votes)
        if (eligible(key) && (n > bestVotes || (n == bestVotes && key == own))) {
            best = key;
            bestVotes = n;
        }
    return best;
}

// Marks that end a sentence ("?", "!", "。", "！", "？", an ellipsis): specks are read as dots,
// commas, colons and quotes, hardly ever as these.
bool endsSentence(const std::u32string &mark)
{
    if (mark.size() >= 2 && std::all_of(mark.cbegin(), mark.cend(), [](char32_t ch) { return ch == U'.'; }))
        return true;
    return std::all_of(mark.cbegin(), mark.cend(), [](char32_t ch) {
        return ch == U'?' || ch == U'!' || ch == U'\u3002' || ch == U'\uFF01' || ch == U'\uFF1F' || ch == U'\u2026';
    });
}

int spacesIn(const Votes &votes)
{
    int n = 0;
    for (const auto &[key, count] : votes)
        if (key == U" ")
            n += count;
    return n;
}

// A letter or digit of a script that puts spaces between its words.
bool inSpacedWord(char32_t ch) { return ch && QChar::isLetterOrNumber(ch) && !writtenWithoutSpaces(ch); }

// Marks that join two words without a space: "don't", "well-known".
bool joinsWords(const std::u32string &mark)
{
    return mark.size() == 1 && (mark[0] == U'\'' || mark[0] == U'\u2019' || mark[0] == U'-' || mark[0] == U'\u2010');
}

// What a place (a token of the centre, own being its token, or a gap, own empty) takes: what most
// readings have there, with two rules for what the recogniser adds or loses on busy pictures:
// - a mark (punctuation or a symbol) stays where enough of the readings have a mark and those agree
//   (the most read mark, its other widths with it, holds more than half of them). Specks next to
//   letters are read as dots, commas and colons, and a speck drifting slowly stays beside a letter
//   for several frames: such a mark needs more than two thirds of the readings. A mark between two
//   digits needs half of them (without it the number is another: "3.5%", "5:30", "1,250"), in the
//   shape most of them read, and one that ends a sentence ("?", "!", "。", "！", "？", "...", "……")
//   more than half. In a gap between two words that some readings read as a space, a mark other than
//   an apostrophe or a hyphen needs two thirds of the readings itself (a speck sits in the gap).
//   Where no mark stays the most read choice without one wins;
// - the recogniser loses the narrow gap between two words far more often than it makes one up: a
//   space that a third of the readings have stays (in a gap between two words the readings with a
//   speck there count with it), but not next to a character of a script written without spaces,
//   where a space is a misread like any other.
// A place that a quarter of the readings or fewer looked at (the boxes of the others did not reach
// it) takes nothing. The choice without a mark, the space and the marks of numbers and sentence ends
// are made among the readings that looked there (the detector often ends a box before the final "？");
// the other marks count against all readings, so that a speck beyond the end of most boxes never
// gets a say of its own.
// votes: of the readings that looked there, covering of them; total: all readings.
// before: the last character agreed on so far, after: the centre's next character (0: none).
// spacesNear: the readings with a space at the place or (for a mark of the centre) beside it.
std::u32string agreedAt(const Votes &votes, const std::u32string &own, int covering, int total, char32_t before,
                        char32_t after, int spacesNear)
{
    if (4 * covering <= total)
        return std::u32string();
    const int spaceVotes = spacesIn(votes);
    const bool numberMark = isDigit(before) && isDigit(after);
    // A gap between two words of a script written with spaces, which some readings read as one.
    const bool wordGap = spacesNear > 0 && (own.empty() || hasMark(own)) && inSpacedWord(before) && inSpacedWord(after);
    int markVotes = 0;
    for (const auto &[key, n] : votes)
        if (hasMark(key))
            markVotes += n;
    if (markVotes > 0) {
        const std::u32string mark = mostVoted(votes, own, [](const std::u32string &key) { return hasMark(key); });
        const std::u32string family = folded(mark);
        int familyVotes = 0;
        for (const auto &[key, n] : votes)
            if (hasMark(key) && folded(key) == family)
                familyVotes += n;
        bool enough = 3 * markVotes > 2 * total;
        if (numberMark) {
            // Half the readings see a mark inside the number: it is one, in whichever shape most
            // readings give it ("3.5" read "3.5", "3:5", "3'5" is still no "35").
            if (2 * markVotes >= covering)
                return 2 * familyVotes > markVotes
                    ? mostVoted(votes, own, [&](const std::u32string &key) { return hasMark(key) && folded(key) == family; })
                    : mark;
        } else if (endsSentence(family)) {
            enough = 2 * markVotes > covering;
        } else if (wordGap && !joinsWords(family)) {
            // A speck in the gap between two words: the mark itself needs two thirds of the readings.
            enough = 3 * familyVotes > 2 * total;
        }
        // The most read form of the mark.
        if (enough && 2 * familyVotes > markVotes)
            return mostVoted(votes, own, [&](const std::u32string &key) { return hasMark(key) && folded(key) == family; });
    }
    const std::u32string best = mostVoted(votes, own, [](const std::u32string &key) { return !hasMark(key); });
    if (best != U" " && !writtenWithoutSpaces(before) && !writtenWithoutSpaces(after)) {
        // In the gap between two words the readings with a speck there saw the gap as well.
        int gapVotes = wordGap ? spacesNear : spaceVotes;
        if (wordGap)
            for (const auto &[key, n] : votes)
                if (hasMark(key) && key.find(U' ') == std::u32string::npos)
                    gapVotes += n;
        if (gapVotes > 0 && 3 * gapVotes >= covering)
            return U" ";
    }
    return best;
}

// How wide a character of the line is drawn, in units of a narrow one: Chinese and Japanese
// characters and full-width marks take about two.
int widthUnits(char32_t ch)
{
    return writtenWithoutSpaces(ch) || (ch >= 0xFF00 && ch <= 0xFFEF) ? 2 : 1;
}

// Where the tokens of a reading lie across its box: the box divided by the drawn width of each.
struct Layout
{
    double unit = 0.0;             // a narrow character's width
    std::vector<double> start;     // of each token, and one more entry for the end of the last
};

Layout layoutOf(const std::vector<Token> &tokens, const Span &box)
{
    Layout layout;
    int units = 0;
    std::vector<int> before;
    for (const Token &t : tokens) {
        before.push_back(units);
        for (const char32_t ch : t)
            units += widthUnits(ch);
    }
    before.push_back(units);
    layout.unit = double(box.right - box.left + 1) / double(std::max(1, units));
    for (const int b : before)
        layout.start.push_back(double(box.left) + double(b) * layout.unit);
    return layout;
}

// Whether a record's box reached a place of the line: the token from `from` to `to`, or a gap at
// from == to, whose characters lie on both sides of it. Half a character is allowed.
bool reaches(const Span &span, double from, double to, double unit)
{
    if (!span.known)
        return true;
    if (from == to)
        return span.left <= from - unit / 2 && span.right >= to + unit / 2;
    return span.left <= from + unit / 2 && span.right >= to - unit / 2;
}

// At most this many of the most frequent readings are weighed as the centre.
constexpr int kCentreCandidates = 8;

} // namespace

QString consensusText(const QList<My_sub> &records)
{
    std::vector<Reading> readings;
    QHash<QString, int> index;
    int total = 0;
    for (int r = 0; r < records.size(); ++r) {
        const QStringList &lines = records.at(r).text_list;
        const QString key = lines.size() == 1 ? lines.front().trimmed() : lines.join(QLatin1Char('\n')).trimmed();
        if (key.isEmpty())
            continue;
        ++total;
        Span span;
        const QList<QRect> &boxes = records.at(r).rect_list;
        if (lines.size() == 1 && !boxes.isEmpty() && boxes.front().isValid())
            span = Span{boxes.front().left(), boxes.front().right(), true};
        if (!readings.empty() && readings.back().text == key) {
            ++readings.back().count;
            readings.back().spans.push_back(span);
            continue;
        }
        const auto it = index.constFind(key);
        if (it != index.cend()) {
            ++readings[size_t(it.value())].count;
            readings[size_t(it.value())].spans.push_back(span);
            continue;
        }
        index.insert(key, int(readings.size()));
        readings.push_back(Reading{key, {}, 1, r, {span}});
    }
    if (readings.empty())
        return QString();
    if (readings.size() == 1)
        return readings.front().text;

    for (Reading &r : readings)
        r.tokens = tokensOf(r.text);
    // Most frequent first; among equals the cleaner reading, then the one whose box reached further
    // (the detector cuts a line short on a busy picture, a letter at its start is lost with it), then
    // the smaller text.
    std::sort(readings.begin(), readings.end(), [](const Reading &a, const Reading &b) {
        if (a.count != b.count)
            return a.count > b.count;
        const int ma = strayMarks(a.text), mb = strayMarks(b.text);
        if (ma != mb)
            return ma < mb;
        const Span sa = a.span(), sb = b.span();
        if (sa.known && sb.known && sa.right - sa.left != sb.right - sb.left)
            return sa.right - sa.left > sb.right - sb.left;
        return a.text < b.text;
    });
    // One or two frames: nothing to vote with, the best reading stands. A reading of more than two
    // thirds of the frames wins every character and every gap of the vote, unless a quarter of the
    // frames or more had boxes reaching beyond its own: what they saw there is voted on.
    if (total <= 2)
        return readings.front().text;
    // Where the line lies: the middle of all boxes, so that neither a box cut short nor one grown by
    // a speck beside the line sets it.
    std::vector<Span> allSpans;
    for (const Reading &r : readings)
        allSpans.insert(allSpans.end(), r.spans.cbegin(), r.spans.cend());
    const Span line = middleOf(allSpans);
    if (readings.front().count * 3 > total * 2) {
        const Reading &front = readings.front();
        if (!line.known)
            return front.text;
        const Layout layout = layoutOf(front.tokens, line);
        int beyond = 0;
        for (const Reading &r : readings)
            for (const Span &s : r.spans)
                if (reaches(s, layout.start.front(), layout.start.front(), layout.unit)
                    || reaches(s, layout.start.back(), layout.start.back(), layout.unit))
                    ++beyond;
        if (4 * beyond < total)
            return front.text;
    }

    // The centre: the reading most like all the others, weighed by how often each was read.
    size_t centre = 0;
    double bestLikeness = -1.0;
    const size_t candidates = std::min(readings.size(), size_t(kCentreCandidates));
    std::vector<QByteArray> utf8;
    utf8.reserve(readings.size());
    for (const Reading &r : readings)
        utf8.push_back(r.text.toUtf8());
    for (size_t c = 0; c < candidates; ++c) {
        double likeness = 0.0;
        for (size_t o = 0; o < readings.size(); ++o)
            likeness += double(readings[o].count) * double(o == c ? 1.0f : utf8Similarity(utf8[c], utf8[o]));
        if (likeness > bestLikeness) {
            bestLikeness = likeness;
            centre = c;
        }
    }

    // A reading votes only on the places of the line its box reached: a frame whose box began after
    // the first word never saw it.
    const std::vector<Token> &base = readings[centre].tokens;
    const Layout layout = line.known ? layoutOf(base, line) : Layout();
    auto reaching = [&](const Reading &r, double from, double to) {
        int n = 0;
        for (const Span &s : r.spans)
            n += !line.known || reaches(s, from, to, layout.unit) ? 1 : 0;
        return n;
    };
    std::vector<Votes> tokenVotes(base.size());
    std::vector<Votes> gapVotes(base.size() + 1);
    std::vector<int> tokenCovering(base.size(), 0), gapCovering(base.size() + 1, 0);
    for (const Reading &r : readings) {
        const Alignment a = align(base, r.tokens);
        for (size_t i = 0; i <= base.size(); ++i) {
            const double at = line.known ? layout.start[i] : 0.0;
            int n = reaching(r, at, at);
            if (n > 0) {
                addVote(gapVotes[i], a.gap[i], n);
                gapCovering[i] += n;
            }
            if (i == base.size())
                break;
            n = reaching(r, at, line.known ? layout.start[i + 1] : 0.0);
            if (n > 0) {
                addVote(tokenVotes[i], a.at[i], n);
                tokenCovering[i] += n;
            }
        }
    }

    std::u32string agreed;
    auto append = [&agreed](const std::u32string &text) {
        for (const char32_t ch : text) {
            // A character lost between two spaces leaves one space, not two.
            if (ch == U' ' && (agreed.empty() || agreed.back() == U' '))
                continue;
            agreed.push_back(ch);
        }
    };
    auto last = [&agreed]() -> char32_t { return agreed.empty() ? 0 : agreed.back(); };
    auto firstOf = [&base](size_t i) -> char32_t { return i < base.size() ? base[i].front() : 0; };
    for (size_t i = 0; i <= base.size(); ++i) {
        append(agreedAt(gapVotes[i], std::u32string(), gapCovering[i], total, last(), firstOf(i), spacesIn(gapVotes[i])));
        if (i == base.size())
            break;
        // A reading with a space where the centre has a mark aligns the space beside the mark.
        const int spacesNear = spacesIn(tokenVotes[i])
            + (isMark(base[i].front()) ? spacesIn(gapVotes[i]) + spacesIn(gapVotes[i + 1]) : 0);
        append(agreedAt(tokenVotes[i], base[i], tokenCovering[i], total, last(), firstOf(i + 1), spacesNear));
    }
    const QString text = QString::fromUcs4(agreed.data(), qsizetype(agreed.size())).trimmed();
    return text.isEmpty() ? readings[centre].text : text;
}

} // namespace PostFilter
