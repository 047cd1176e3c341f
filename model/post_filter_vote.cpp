// The text of a block: what the readings of its frames agree on. A subtitle stays still for many
// sampled frames while the picture behind it moves, so each frame's reading has its own misreads
// (specks next to letters read as punctuation, a letter lost in the noise). The readings are aligned
// character by character with the most central one, and each character and each gap between two
// characters takes what most frames read there.

#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace PostFilter {

namespace {

struct Reading
{
    QString text;
    std::u32string chars;
    int count = 0;
    int first = 0;   // index of its first record, for a stable order
};

// Characters that are not part of the words of a line: a reading with fewer of them inside the line
// is the cleaner one (stray marks are the common misread on busy pictures).
int strayMarks(const QString &text)
{
    int marks = 0;
    const QString t = text.trimmed();
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        if (!(ch.isPunct() || ch.isSymbol()))
            continue;
        // A mark that ends the line ("Yes." "好吗？") is the line's own punctuation.
        if (i == t.size() - 1)
            continue;
        ++marks;
    }
    return marks;
}

// One reading aligned with the centre reading: for each of its characters the character read there
// (0 when the reading lost it), and for each gap (before the first character, between two, after
// the last) what the reading has there that the centre has not.
struct Alignment
{
    std::vector<char32_t> at;
    std::vector<std::u32string> gap;
};

Alignment align(const std::u32string &centre, const std::u32string &other)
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
            const int diagonal = cell(i - 1, j - 1) + (centre[i - 1] == other[j - 1] ? 0 : 1);
            cell(i, j) = std::min({diagonal, cell(i - 1, j) + 1, cell(i, j - 1) + 1});
        }

    Alignment a;
    a.at.assign(m, 0);
    a.gap.assign(m + 1, std::u32string());
    // Back from the end: a match or substitution first, then a character the other reading lacks,
    // then one it has in addition (collected in reverse and turned round below).
    size_t i = m, j = n;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && cell(i, j) == cell(i - 1, j - 1) + (centre[i - 1] == other[j - 1] ? 0 : 1)) {
            a.at[i - 1] = other[j - 1];
            --i;
            --j;
        } else if (i > 0 && cell(i, j) == cell(i - 1, j) + 1) {
            a.at[i - 1] = 0;
            --i;
        } else {
            a.gap[i].push_back(other[j - 1]);
            --j;
        }
    }
    for (std::u32string &g : a.gap)
        std::reverse(g.begin(), g.end());
    return a;
}

bool isMark(char32_t ch)
{
    const QChar::Category c = QChar::category(ch);
    return (c >= QChar::Punctuation_Connector && c <= QChar::Punctuation_Other)
           || (c >= QChar::Symbol_Math && c <= QChar::Symbol_Other);
}

bool hasMark(const std::u32string &s) { return std::any_of(s.cbegin(), s.cend(), isMark); }
bool hasMark(char32_t ch) { return isMark(ch); }

bool isSpace(const std::u32string &s) { return s == U" "; }
bool isSpace(char32_t ch) { return ch == U' '; }

// The winner of a vote: the most votes, the centre's own choice among equals. A mark (punctuation or
// a symbol) wins only where more than two thirds of the readings have it: specks and noise add marks
// here and there, a real comma or full stop is read in (nearly) every frame. Where a mark falls short,
// the best choice without one wins. A space, on the other hand, needs only a third.
template <typename Key>
Key winner(const std::vector<std::pair<Key, int>> &votes, const Key &own, int total)
{
    auto pick = [&](bool marksAllowed) {
        Key best = own;
        int bestVotes = -1;
        if (marksAllowed || !hasMark(own))
            for (const auto &[key, n] : votes)
                if (key == own)
                    bestVotes = n;
        for (const auto &[key, n] : votes) {
            if (!marksAllowed && hasMark(key))
                continue;
            if (n > bestVotes) {
                best = key;
                bestVotes = n;
            }
        }
        return std::make_pair(best, bestVotes);
    };
    auto [best, n] = pick(true);
    if (hasMark(best) && 3 * n <= 2 * total) {
        const auto [plain, m] = pick(false);
        best = m >= 0 ? plain : Key();
    }
    // The recogniser loses the narrow gap between two words far more often than it makes one up: a
    // space that a third of the readings have stays.
    if (!isSpace(best))
        for (const auto &[key, votes] : votes)
            if (isSpace(key) && 3 * votes >= total)
                return key;
    return best;
}

template <typename Key>
void addVote(std::vector<std::pair<Key, int>> &votes, const Key &key, int n)
{
    for (auto &v : votes)
        if (v.first == key) {
            v.second += n;
            return;
        }
    votes.emplace_back(key, n);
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
        if (!readings.empty() && readings.back().text == key) {
            ++readings.back().count;
            continue;
        }
        const auto it = index.constFind(key);
        if (it != index.cend()) {
            ++readings[size_t(it.value())].count;
            continue;
        }
        index.insert(key, int(readings.size()));
        readings.push_back(Reading{key, std::u32string(), 1, r});
    }
    if (readings.empty())
        return QString();
    if (readings.size() == 1)
        return readings.front().text;

    // Most frequent first; among equals the cleaner reading, then the smaller text.
    std::sort(readings.begin(), readings.end(), [](const Reading &a, const Reading &b) {
        if (a.count != b.count)
            return a.count > b.count;
        const int ma = strayMarks(a.text), mb = strayMarks(b.text);
        if (ma != mb)
            return ma < mb;
        return a.text < b.text;
    });
    // One or two frames: nothing to vote with, the best reading stands. A reading of more than two
    // thirds of the frames wins every character and every gap of the vote.
    if (total <= 2 || readings.front().count * 3 > total * 2)
        return readings.front().text;

    for (Reading &r : readings) {
        const QList<uint> ucs = r.text.toUcs4();
        r.chars.assign(ucs.cbegin(), ucs.cend());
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

    const std::u32string &base = readings[centre].chars;
    std::vector<std::vector<std::pair<char32_t, int>>> charVotes(base.size());
    std::vector<std::vector<std::pair<std::u32string, int>>> gapVotes(base.size() + 1);
    for (const Reading &r : readings) {
        const Alignment a = align(base, r.chars);
        for (size_t i = 0; i < base.size(); ++i)
            addVote(charVotes[i], a.at[i], r.count);
        for (size_t g = 0; g <= base.size(); ++g)
            addVote(gapVotes[g], a.gap[g], r.count);
    }

    std::u32string agreed;
    auto append = [&agreed](char32_t ch) {
        // A character lost between two spaces leaves one space, not two.
        if (ch == U' ' && (agreed.empty() || agreed.back() == U' '))
            return;
        agreed.push_back(ch);
    };
    for (size_t i = 0; i <= base.size(); ++i) {
        for (char32_t ch : winner<std::u32string>(gapVotes[i], std::u32string(), total))
            append(ch);
        if (i == base.size())
            break;
        const char32_t ch = winner<char32_t>(charVotes[i], base[i], total);
        if (ch != 0)
            append(ch);
    }
    const QString text = QString::fromUcs4(agreed.data(), qsizetype(agreed.size())).trimmed();
    return text.isEmpty() ? readings[centre].text : text;
}

} // namespace PostFilter
