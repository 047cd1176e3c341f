#include "speech/speech_blocks.h"

#include <algorithm>
#include <limits>

#include <QChar>

#include "speech/speech_timing.h"

namespace SpeechTiming {

namespace {

// --- Which span a word goes to: costs in ms of a word's distance from its span ---
// whisper's stamps drift by seconds within a window: a word farther than this from a span counts
// as far, however far, so that a few badly stamped words never outweigh where the text changes. A
// word stamped in a pause is near both spans beside it.
constexpr qint64 kFarMs = 1500;
// What changing span costs after a word (after the end of a sentence: nothing). A sentence's last
// word stamped at the start of the next sentence is about as far from its own span as kFarMs: it
// stays with its sentence unless whisper saw no sentence end near it.
constexpr qint64 kChangeAtSegmentAndClause = 500;
constexpr qint64 kChangeAtClause = 1000;
constexpr qint64 kChangeAtSegment = 1500;
constexpr qint64 kChangeElsewhere = 2500; // two words far from their span outweigh it
// A span's first word stamped this much after the span starts (its last one this much before it
// ends): something else was heard there (music, noise), and the block starts (ends) at the word.
// Nearer, the span's edge is the better time: whisper's stamps of a sentence are often seconds early
// or late.
constexpr qint64 kTrustedStampGapMs = 5000;

// --- How a span's words are cut into blocks: costs of a cut ---
constexpr int kBlockCost = 10;         // every block: fewer, fuller blocks
constexpr int kBreakAtClause = 4;      // a block that ends on a clause
constexpr int kBreakAtSegment = 6;     // at the end of a whisper segment
constexpr int kBreakElsewhere = 12;    // inside a sentence, between two words
constexpr int kShortBlockCost = 8;     // a block shown less than kShortBlockMs
constexpr qint64 kShortBlockMs = 1000;
constexpr int kTooShortCost = 100;     // a block shown less than kMinBlockMs

bool isCjk(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FFFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)
        || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F)
        || (c >= 0xFF66 && c <= 0xFF9F);
}

bool isWordCharacter(char32_t c)
{
    return isCjk(c) || QChar::isLetterOrNumber(c);
}

bool isMusicSign(char32_t c)
{
    return c == U'♪' || c == U'♫' || c == U'♬' || c == U'♩' || c == 0x1F3B5 || c == 0x1F3B6;
}

bool opensNonSpeech(char32_t c)
{
    return c == U'[' || c == U'(' || c == U'（' || c == U'【';
}

bool closesNonSpeech(char32_t c)
{
    return c == U']' || c == U')' || c == U'）' || c == U'】';
}

bool endsSentenceMark(char32_t c)
{
    return c == U'.' || c == U'?' || c == U'!' || c == U'…' || c == U'。' || c == U'？' || c == U'！';
}

bool endsClauseMark(char32_t c)
{
    return c == U',' || c == U';' || c == U':' || c == U'，' || c == U'、' || c == U'；' || c == U'：' || c == U'—'
        || c == U'–';
}

bool isClosingQuote(char32_t c)
{
    return c == U'"' || c == U'\'' || c == U'”' || c == U'’' || c == U'」' || c == U'』' || c == U'》' || c == U'»';
}

struct Character
{
    char32_t code = 0;
    int token = 0;   // index into the window's tokens
    int segment = 0;
    bool kept = true;
};

// Decodes the UTF-8 bytes of the tokens of one segment, [from, to): each character knows the token
// its first byte came from. Bytes that form no character are left out.
void decodeSegment(const std::vector<TimedToken> &tokens, size_t from, size_t to, std::vector<Character> &out)
{
    QByteArray bytes;
    std::vector<int> owner;
    for (size_t t = from; t < to; ++t) {
        bytes += tokens[t].text;
        owner.insert(owner.end(), size_t(tokens[t].text.size()), int(t));
    }
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = int(bytes.size());
    for (int i = 0; i < n;) {
        const unsigned char lead = b[i];
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool whole = length > 0 && i + length <= n;
        for (int k = 1; whole && k < length; ++k) {
            whole = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        if (!whole) {
            ++i;
            continue;
        }
        out.push_back({code, owner[size_t(i)], tokens[from].segment, true});
        i += length;
    }
}

// Leaves out whisper's tags and bracketed non-speech ("[BLANK_AUDIO]", "[Music]", "(music)") and
// music signs. A bracket left open at the end of a segment is closed there; when the next segment
// then closes it, what comes before the closing bracket in that segment goes too ("[Music" "]").
void leaveOutNonSpeech(std::vector<Character> &chars)
{
    int depth = 0;
    bool openBefore = false;
    size_t segmentStart = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || chars[i].segment != chars[i - 1].segment) {
            openBefore = depth > 0;
            depth = 0;
            segmentStart = i;
        }
        Character &c = chars[i];
        if (isMusicSign(c.code)) {
            c.kept = false;
        } else if (opensNonSpeech(c.code)) {
            c.kept = false;
            ++depth;
        } else if (closesNonSpeech(c.code)) {
            c.kept = false;
            if (depth > 0) {
                --depth;
            } else if (openBefore) {
                for (size_t k = segmentStart; k < i; ++k)
                    chars[k].kept = false;
                openBefore = false;
            }
        } else if (depth > 0) {
            c.kept = false;
        }
    }
}

void markEnds(SpokenWord &word)
{
    const QList<uint> codes = word.text.toUcs4();
    int k = int(codes.size()) - 1;
    while (k >= 0 && isClosingQuote(codes[k]))
        --k;
    word.endsSentence = k >= 0 && endsSentenceMark(codes[k]);
    word.endsClause = k >= 0 && endsClauseMark(codes[k]);
}

QString joinedText(const std::vector<SpokenWord> &words, int first, int last)
{
    QString text = words[size_t(first)].text;
    for (int k = first + 1; k <= last; ++k) {
        if (words[size_t(k)].spaceBefore)
            text += QLatin1Char(' ');
        text += words[size_t(k)].text;
    }
    return text;
}

int lengthOf(const QString &text)
{
    int surrogates = 0;
    for (const QChar c : text)
        surrogates += c.isLowSurrogate() ? 1 : 0;
    return int(text.size()) - surrogates;
}

qint64 spanStartMs(const SpeechSegment &span)
{
    return qint64(span.start) * 1000 / kSampleRate;
}

qint64 spanEndMs(const SpeechSegment &span)
{
    return qint64(span.end) * 1000 / kSampleRate;
}

// The cost of moving on to the next span after word w.
qint64 changeCost(const SpokenWord &w)
{
    if (w.endsSentence)
        return 0;
    if (w.endsSegment && w.endsClause)
        return kChangeAtSegmentAndClause;
    if (w.endsClause)
        return kChangeAtClause;
    if (w.endsSegment)
        return kChangeAtSegment;
    return kChangeElsewhere;
}

int breakCost(const SpokenWord &w)
{
    if (w.endsSentence)
        return 0;
    if (w.endsClause)
        return kBreakAtClause;
    if (w.endsSegment)
        return kBreakAtSegment;
    return kBreakElsewhere;
}

// Which span (0 .. spans.size() - 1) each word goes to: in text order never back in time, at the
// least cost of distances and changes (one pass over words and spans).
std::vector<int> spansOfWords(const std::vector<SpokenWord> &words, const std::vector<std::pair<qint64, qint64>> &spans)
{
    const size_t n = words.size(), m = spans.size();
    constexpr qint64 kEver = std::numeric_limits<qint64>::max() / 4;
    auto distance = [&](size_t i, size_t j) {
        const SpokenWord &w = words[i];
        // A word stamped in a pause beside the span is as near to it as to the span across the pause:
        // whisper's stamps in pauses tell nothing (the sentence's punctuation decides).
        const qint64 pauseBefore = j == 0 ? -kEver : spans[j - 1].second;
        const qint64 pauseAfter = j + 1 == m ? kEver : spans[j + 1].first;
        if ((w.endMs <= spans[j].first && w.startMs >= pauseBefore) || (w.startMs >= spans[j].second && w.endMs <= pauseAfter))
            return qint64(0);
        const qint64 d = std::max({qint64(0), spans[j].first - w.endMs, w.startMs - spans[j].second});
        return std::min(d, kFarMs);
    };
    constexpr qint64 kNone = std::numeric_limits<qint64>::max() / 4;
    std::vector<qint64> cost(m), next(m);
    // from[i * m + j]: the span of word i - 1 when word i goes to span j
    std::vector<int> from(n * m, 0);
    for (size_t j = 0; j < m; ++j)
        cost[j] = distance(0, j);
    for (size_t i = 1; i < n; ++i) {
        const qint64 change = changeCost(words[i - 1]);
        qint64 bestBefore = kNone;
        int bestBeforeSpan = 0;
        for (size_t j = 0; j < m; ++j) {
            // Staying in the span wins a tie.
            qint64 best = cost[j];
            int source = int(j);
            if (bestBefore + change < best) {
                best = bestBefore + change;
                source = bestBeforeSpan;
            }
            next[j] = best + distance(i, j);
            from[i * m + j] = source;
            if (cost[j] < bestBefore) {
                bestBefore = cost[j];
                bestBeforeSpan = int(j);
            }
        }
        std::swap(cost, next);
    }
    std::vector<int> assigned(n);
    assigned[n - 1] = int(std::min_element(cost.begin(), cost.end()) - cost.begin());
    for (size_t i = n - 1; i > 0; --i)
        assigned[i - 1] = from[i * m + size_t(assigned[i])];
    return assigned;
}

// The blocks of the words [first, last] of one span [spanFrom, spanTo] (ms).
void blocksOfSpan(const std::vector<SpokenWord> &words, int first, int last, qint64 spanFrom, qint64 spanTo,
                  QList<My_sub_ok> &blocks)
{
    // Where each word's time on screen starts: the span's start for the first word (unless it was
    // stamped well inside the span), whisper's stamp kept in order and inside the span for the others.
    const int count = last - first + 1;
    std::vector<qint64> start(size_t(count) + 1);
    const SpokenWord &opening = words[size_t(first)];
    const SpokenWord &closing = words[size_t(last)];
    start[0] = opening.startMs > spanFrom + kTrustedStampGapMs ? std::min(opening.startMs, spanTo) : spanFrom;
    const qint64 end = closing.endMs < spanTo - kTrustedStampGapMs ? std::max(closing.endMs, start[0]) : spanTo;
    for (int k = 1; k < count; ++k)
        start[size_t(k)] = std::clamp(words[size_t(first + k)].startMs, start[size_t(k - 1)], std::max(end, start[size_t(k - 1)]));
    start[size_t(count)] = std::max(end, start[size_t(count - 1)]);

    // The cheapest cut into blocks that fit: best[k] is the cost of the words before k.
    constexpr int kNone = std::numeric_limits<int>::max() / 4;
    std::vector<int> best(size_t(count) + 1, kNone), cut(size_t(count) + 1, 0);
    best[0] = 0;
    for (int k = 1; k <= count; ++k) {
        for (int i = k - 1; i >= 0; --i) {
            const qint64 shown = start[size_t(k)] - start[size_t(i)];
            const bool single = i == k - 1;
            // A longer block (an earlier first word) is longer in text and time: none fits either.
            if (!single && (shown > kMaxBlockMs || laidOutText(words, first + i, first + k - 1).isEmpty()))
                break;
            if (best[size_t(i)] >= kNone)
                continue;
            int cost = best[size_t(i)] + kBlockCost;
            if (k < count)
                cost += breakCost(words[size_t(first + k - 1)]);
            if (shown < kMinBlockMs)
                cost += kTooShortCost;
            else if (shown < kShortBlockMs)
                cost += kShortBlockCost;
            if (cost < best[size_t(k)]) {
                best[size_t(k)] = cost;
                cut[size_t(k)] = i;
            }
        }
    }
    std::vector<std::pair<int, int>> parts;
    for (int k = count; k > 0; k = cut[size_t(k)])
        parts.emplace_back(cut[size_t(k)], k);
    std::reverse(parts.begin(), parts.end());
    for (const auto &[i, k] : parts) {
        My_sub_ok block;
        block.intime = start[size_t(i)];
        block.outtime = std::min(start[size_t(k)], block.intime + kMaxBlockMs);
        block.text = laidOutText(words, first + i, first + k - 1);
        blocks.append(block);
    }
}

} // namespace

std::vector<SpokenWord> spokenWords(const std::vector<TimedToken> &tokens)
{
    std::vector<Character> chars;
    for (size_t t = 0; t < tokens.size();) {
        size_t end = t + 1;
        while (end < tokens.size() && tokens[end].segment == tokens[t].segment)
            ++end;
        decodeSegment(tokens, t, end, chars);
        t = end;
    }
    leaveOutNonSpeech(chars);

    std::vector<SpokenWord> words;
    SpokenWord word;
    bool hasLetters = false;
    bool spaceBefore = false;
    int lastLetterToken = -1;
    char32_t previous = 0; // the last character put into the word
    QString prefix;        // punctuation before the first word (an opening quote, a dash)
    auto finish = [&] {
        if (word.text.isEmpty())
            return;
        if (!hasLetters) {
            // Punctuation alone joins the word before it, or the next one.
            if (!words.empty() && words.back().segment == word.segment) {
                words.back().text += (word.spaceBefore ? QStringLiteral(" ") : QString()) + word.text;
                markEnds(words.back());
            } else {
                prefix += word.text;
            }
        } else {
            word.text.prepend(prefix);
            prefix.clear();
            markEnds(word);
            words.push_back(word);
        }
        word = SpokenWord();
        hasLetters = false;
        lastLetterToken = -1;
        previous = 0;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const Character &c = chars[i];
        if (i > 0 && c.segment != chars[i - 1].segment) {
            finish();
            if (!words.empty())
                words.back().endsSegment = true;
            spaceBefore = false;
        }
        if (!c.kept)
            continue;
        if (QChar::isSpace(c.code)) {
            finish();
            spaceBefore = true;
            continue;
        }
        const bool letter = isWordCharacter(c.code);
        if (letter && hasLetters) {
            const bool cjk = isCjk(c.code);
            const bool previousCjk = isCjk(previous);
            const bool afterMark = !isWordCharacter(previous) && (endsSentenceMark(previous) || endsClauseMark(previous))
                && (cjk || previous > 0x2FFF);
            // Chinese and Japanese words are whisper's tokens; a change of script parts words too.
            if (afterMark || (cjk && (c.token != lastLetterToken || !previousCjk)) || (!cjk && previousCjk))
                finish();
        }
        if (word.text.isEmpty()) {
            word.spaceBefore = spaceBefore;
            word.segment = c.segment;
            spaceBefore = false;
        }
        word.text += QString::fromUcs4(&c.code, 1);
        if (letter) {
            const TimedToken &token = tokens[size_t(c.token)];
            if (!hasLetters) {
                word.startMs = token.startMs;
                word.endMs = token.endMs;
            } else {
                word.startMs = std::min(word.startMs, token.startMs);
                word.endMs = std::max(word.endMs, token.endMs);
            }
            hasLetters = true;
            lastLetterToken = c.token;
        }
        previous = c.code;
    }
    finish();
    if (!words.empty())
        words.back().endsSegment = true;
    return words;
}

bool isCjkText(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    return std::any_of(codes.begin(), codes.end(), [](uint c) { return isCjk(c); });
}

QString laidOutText(const std::vector<SpokenWord> &words, int first, int last)
{
    const QString text = joinedText(words, first, last);
    const int limit = isCjkText(text) ? kCjkLineChars : kLineChars;
    if (lengthOf(text) <= limit || first == last)
        return text;
    if (lengthOf(text) > kMaxLines * limit + 1)
        return QString();
    int bestBreak = -1, bestLongest = 0;
    for (int k = first + 1; k <= last; ++k) {
        const int top = lengthOf(joinedText(words, first, k - 1));
        const int bottom = lengthOf(joinedText(words, k, last));
        const int longest = std::max(top, bottom);
        // The more even break; of two as even, the one with the shorter top line.
        if (top <= limit && bottom <= limit && (bestBreak < 0 || longest < bestLongest)) {
            bestBreak = k;
            bestLongest = longest;
        }
    }
    if (bestBreak < 0)
        return QString();
    return joinedText(words, first, bestBreak - 1) + QLatin1Char('\n') + joinedText(words, bestBreak, last);
}

QList<My_sub_ok> blocksFromTokens(const std::vector<TimedToken> &tokens, const std::vector<SpeechSegment> &spans,
                                  int firstSpan, int spanCount)
{
    QList<My_sub_ok> blocks;
    const std::vector<SpokenWord> words = spokenWords(tokens);
    if (words.empty() || spanCount <= 0)
        return blocks;
    std::vector<std::pair<qint64, qint64>> times;
    for (int s = firstSpan; s < firstSpan + spanCount; ++s)
        times.emplace_back(spanStartMs(spans[size_t(s)]), spanEndMs(spans[size_t(s)]));
    const std::vector<int> assigned = spansOfWords(words, times);
    for (size_t i = 0; i < words.size();) {
        size_t last = i;
        while (last + 1 < words.size() && assigned[last + 1] == assigned[i])
            ++last;
        const auto &span = times[size_t(assigned[i])];
        blocksOfSpan(words, int(i), int(last), span.first, span.second, blocks);
        i = last + 1;
    }
    return blocks;
}

void finishBlocks(QList<My_sub_ok> &blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const My_sub_ok &a, const My_sub_ok &b) { return a.intime < b.intime; });
    for (int i = 0; i < blocks.size(); ++i) {
        My_sub_ok &b = blocks[i];
        if (b.outtime - b.intime >= kMinBlockMs)
            continue;
        // Into the pause after it, then into the one before it.
        const qint64 after = i + 1 < blocks.size() ? blocks[i + 1].intime : std::numeric_limits<qint64>::max();
        b.outtime = std::max(b.outtime, std::min(b.intime + kMinBlockMs, after));
        const qint64 before = i > 0 ? blocks[i - 1].outtime : 0;
        b.intime = std::min(b.intime, std::max(b.outtime - kMinBlockMs, before));
        // Squeezed between its neighbours: a longer neighbour gives some of its time.
        if (i + 1 < blocks.size() && b.outtime - b.intime < kMinBlockMs) {
            My_sub_ok &next = blocks[i + 1];
            const qint64 give = std::min(kMinBlockMs - (b.outtime - b.intime), next.outtime - next.intime - kMinBlockMs);
            if (give > 0 && next.intime == b.outtime) {
                next.intime += give;
                b.outtime += give;
            }
        }
        if (i > 0 && b.outtime - b.intime < kMinBlockMs) {
            My_sub_ok &previous = blocks[i - 1];
            const qint64 give = std::min(kMinBlockMs - (b.outtime - b.intime),
                                         previous.outtime - previous.intime - kMinBlockMs);
            if (give > 0 && previous.outtime == b.intime) {
                previous.outtime -= give;
                b.intime -= give;
            }
        }
    }
}

} // namespace SpeechTiming
