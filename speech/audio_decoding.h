#pragma once
// Decoding the sound of a media file's time range to 16 kHz mono float samples through Qt
// Multimedia's audio decoder. Audio decoding is reliable headless with the ffmpeg media backend:
// programs that link this file select it (QT_MEDIA_BACKEND=ffmpeg) before the application object
// exists, unless the environment already names a backend.
//
// The decoder works on a thread of its own under a watchdog: a decoder that delivers nothing for
// the stall time-out (Qt's decoder sometimes loses a wake-up between its threads; a read on a dead
// network share never returns) is abandoned, and the decoding starts once more from the beginning.
// A second stall ends the call with the reason; the call never waits on a stuck read for longer
// than the watchdog allows.

#include <vector>

#include <QString>
#include <QtGlobal>

struct AudioDecodeResult
{
    std::vector<float> samples; // 16000 Hz, one channel
    QString errorText;          // why the sound of the range could not be decoded whole; empty when it was
    bool hadAudio = false;      // the decoder delivered at least one buffer (inside the range or not)
    int stalls = 0;             // attempts the watchdog ended
};

// How long a decoder may deliver nothing before it counts as stalled.
constexpr int kAudioStallTimeoutMs = 30000;

// Decodes [startMs, endMs) of the file's sound (endMs < 0: to the end) to 16 kHz mono samples and
// writes them as a 16-bit WAV file to wavPath (when not empty). Returns when the range is complete,
// the file ends or decoding fails. Everything that keeps the result from being the sound of the
// range is an error, also after part of it has been decoded: a decoder error, a stall that comes
// back, and sound that ends well before the range and the track do (a file cut short, a damaged
// stretch the decoder skipped); the samples decoded so far are still returned.
AudioDecodeResult decodeAudioTrackChecked(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath,
                                          int stallTimeoutMs = kAudioStallTimeoutMs);

// The same, returning only the samples (empty when nothing could be decoded).
std::vector<float> decodeAudioTrack(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath);

// Writes 16 kHz mono samples as a 16-bit PCM WAV file. False when the file cannot be written.
bool writeSpeechWav(const std::vector<float> &samples, const QString &wavPath);
