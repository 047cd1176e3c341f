#pragma once
// How recognised words become subtitle blocks a viewer can read.
//
// whisper times its words loosely: the first word of a sentence is often stamped in the pause
// before it, the last one (and its full stop) in the pause after it or at the start of the next
// sentence, and a segment's stamps can drift by seconds. What it does well is the text, the order of
// the words and where its segments and sentences end. So the words keep to their sentences, and a
// sentence to the stretch of speech it was spoken in; the token times only choose between places
// where nothing else decides:
// - Words are whole words: a word's tokens stay together, punctuation stays with the word before it;
//   whisper's tags and bracketed non-speech ("[BLANK_AUDIO]", "[Music]", "(music)", "♪") are no words.
// - Each word goes to one speech span of its window. Words in text order go to spans in time order,
//   and a sentence moves to another span as a whole: the text changes span at the end of a sentence,
//   else of a whisper segment or a clause, and only where none of these lies near at any word.
// - A span's words are cut into blocks of at most two lines of kLineChars characters (kCjkLineChars
//   in Chinese, Japanese or Korean text) and at most kMaxBlockMs, at word boundaries, ending blocks at
//   sentence ends where they can. No block reaches into another span, so none runs through a pause.
// - No block is shorter than kMinBlockMs (finishBlocks), and every block holds a word.

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

#include "model/my_sub.h"
#include "speech/silero_vad.h"

namespace SpeechTiming {

// Readable blocks: at most kMaxLines lines of at most kLineChars characters (kCjkLineChars where the
// text is Chinese, Japanese or Korean, whose characters are twice as wide), on screen at most
// kMaxBlockMs and at least kMinBlockMs (a shorter block is gone before it is read, a 0-ms one is
// never shown).
constexpr int kLineChars = 42;
constexpr int kCjkLineChars = 20;
constexpr int kMaxLines = 2;
constexpr qint64 kMaxBlockMs = 7000;
constexpr qint64 kMinBlockMs = 500;

// A recognised token: its UTF-8 text (a character may be split over two tokens), its times (ms of
// the recording), and the whisper segment it belongs to.
struct TimedToken
{
    QByteArray text;
    qint64 startMs = 0;
    qint64 endMs = 0;
    int segment = 0;
};

// A word of the recognised text: a run of letters with the punctuation around it (a Chinese or
// Japanese word is one of whisper's tokens), and where it may end a block.
struct SpokenWord
{
    QString text;
    bool spaceBefore = false; // written with a space before it
    qint64 startMs = 0;       // whisper's times of its tokens that hold letters
    qint64 endMs = 0;
    int segment = 0;
    bool endsSentence = false; // ends in . ? ! and the like
    bool endsClause = false;   // ends in , ; : and the like
    bool endsSegment = false;  // the last word of its whisper segment
};

// The words of a window's tokens, in order: tags and bracketed non-speech left out, every word with
// at least one letter or digit.
std::vector<SpokenWord> spokenWords(const std::vector<TimedToken> &tokens);

// Whether text is written in Chinese, Japanese or Korean characters (lines of kCjkLineChars).
bool isCjkText(const QString &text);

// The words [first, last] as a block's text: one line when it fits, else two lines broken at the
// word boundary that evens them out. Empty when the words do not fit in kMaxLines lines (a single
// word always fits: it cannot be split).
QString laidOutText(const std::vector<SpokenWord> &words, int first, int last);

// Blocks from the tokens of one window, whose speech spans are spans[firstSpan .. firstSpan +
// spanCount). Times count from the start of the range.
QList<My_sub_ok> blocksFromTokens(const std::vector<TimedToken> &tokens, const std::vector<SpeechSegment> &spans,
                                  int firstSpan, int spanCount);

// The blocks of a whole run, in time order, made readable where windows meet: a block shorter than
// kMinBlockMs is lengthened into the pause after it (or before it) as far as its neighbours leave
// room.
void finishBlocks(QList<My_sub_ok> &blocks);

} // namespace SpeechTiming
