#pragma once
// Tells whether the text of a sampled frame is still the text of an earlier one, so that a run can
// reuse the earlier detection and readings instead of running the models again.
//
// Two questions, both asked on grey pictures of the detector's input (the band as the detector sees
// it):
//   - is the whole picture the same, up to compression noise (then the detector would find the same
//     boxes: bandUnchanged);
//   - inside the boxes, are the letters the same, whatever moves behind them (then the recogniser
//     would read the same: sameLetters).
// Both answer "changed" whenever in doubt: a frame read once too often costs time, a frame not read
// when its text changed loses a subtitle.

#include <QImage>
#include <QRect>

#include <vector>

namespace TextChange {

// The grey picture both questions are asked on (8 bits a pixel, the picture's own size), smoothed
// so that the grain of film or of a camera does not look like letters changing.
QImage greyOf(const QImage &picture);

// True when b differs from a only by compression noise: small differences everywhere, and no
// 16 x 16 cell whose mean difference, or whose few pixels changed by a letter's contrast, show
// something new (a letter appearing is enough, and so is a full stop). Pictures of different sizes
// differ.
bool bandUnchanged(const QImage &a, const QImage &b);

// True when the two lists hold boxes at the same places, in the same order: each edge within a
// quarter of the box's height (at least 3 pixels) of its counterpart.
bool sameBoxes(const std::vector<QRect> &a, const std::vector<QRect> &b);

// The box of the grey picture (clipped to it), copied.
QImage patchOf(const QImage &grey, const QRect &box);

// The tone of the letters of a patch: the pixels at or beyond threshold on the bright (or dark)
// side. Not valid when the patch has no tone far enough from its middle tone to be letters.
struct LetterTone
{
    bool valid = false;
    bool bright = true;
    int threshold = 0;
    // How far short of the threshold a pixel of the other picture still matches a letter pixel:
    // grain moves the pixels of a stroke's edge across the threshold from frame to frame.
    int slack = 0;
};
LetterTone letterTone(const QImage &patch);

// True when picture b (grey, the size of a) shows no letters of the tone outside the boxes that a
// does not show there too (within a pixel and the tone's slack): nothing new to detect beside the
// boxes. Letters have edges: a pixel of the tone counts only beside a pixel that stands off from it
// by a letter's contrast, so that a light (or dark) area of a never counts as letters already there,
// whatever appears over it. A background moving in that tone counts as new.
bool noNewLetters(const QImage &a, const QImage &b, const std::vector<QRect> &boxes, const LetterTone &tone);

// Picture a and the tone prepared for noNewLetters against several pictures: its letter pixels
// (with an edge), grown by a pixel, worked out once.
struct LettersBeside
{
    QSize size;
    LetterTone tone;
    std::vector<quint8> near;
};
LettersBeside lettersBeside(const QImage &a, const LetterTone &tone);
bool noNewLetters(const LettersBeside &a, const QImage &b, const std::vector<QRect> &boxes);

// True when the letters of patch b are the letters of patch a (the same box of two frames). The
// letters are the pixels near a's most extreme tone (the one farthest from its median: the fill
// of bright letters, or of dark ones); a background moving behind them is ignored, and so is a
// shift of a pixel. Any letter pixel of one without a counterpart in the other (a pixel within the
// tone's slack of the threshold) beyond a small allowance for compression noise means the text
// changed.
bool sameLetters(const QImage &a, const QImage &b);

// Patch a prepared for sameLetters against the same box of several frames: its tone and letter
// pixels, worked out once.
struct Letters
{
    QImage patch;
    LetterTone tone;
    std::vector<quint8> mask; // its letter pixels
    int count = 0;            // how many
    std::vector<quint8> lenientNear; // within a pixel of a letter pixel within the tone's slack
};
Letters lettersOf(const QImage &patch);
bool sameLetters(const Letters &a, const QImage &b);

} // namespace TextChange
