#pragma once
// Decoding the sound of a media file's time range to 16 kHz mono 16-bit samples through FFmpeg
// (libavformat, libavcodec, libswresample): any sound track FFmpeg reads (MP3, AAC, Opus, FLAC,
// AC-3, PCM, ...) at any rate and with any number of channels, in a sound file or beside a video.
//
// The decoding runs on a thread of its own under a watchdog: a read that delivers nothing for the
// stall time-out (a read on a dead network share never returns) is abandoned, and the decoding
// starts once more from the beginning; a second stall ends the call with the reason. The call never
// waits on a stuck read for longer than the watchdog allows.
//
// The samples of the range are held once, as 16-bit integers (an hour is 115 MB): the result vector
// is sized from the length the file declares before the first sample is written, and nothing else
// keeps a copy. Whoever needs them as float converts a stretch at a time (soundSampleToFloat). A
// caller that needs no more than a pass over them has them handed to a sink as they are decoded, and
// nothing holds the range.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QtGlobal>

struct SoundDecodeResult
{
    std::vector<int16_t> samples; // 16000 Hz, one channel, the first at the range start (none with a sink)
    qint64 sampleCount = 0;       // how many samples of the range were decoded (kept or handed to the sink)
    QString errorText;          // why the sound of the range could not be decoded whole; empty when it was
    QString note;               // what a result without error still lacks: sound missing at the end of the range
    bool hadAudio = false;      // the decoder delivered sound (inside the range or not)
    int stalls = 0;             // attempts the watchdog ended
    // Stretches (ms of the media) the decoder could not read: where the file is damaged. Their
    // samples are silence, so that everything after them keeps its time.
    struct Stretch
    {
        qint64 fromMs = 0;
        qint64 toMs = 0;
    };
    std::vector<Stretch> damaged;
};

constexpr int kSoundSampleRate = 16000;
// How long a read may deliver nothing before it counts as stalled.
constexpr int kSoundStallTimeoutMs = 30000;

// A sample as a float in [-1, 1), scaled as whisper.cpp's own reader scales 16-bit sound.
inline float soundSampleToFloat(int16_t s)
{
    return float(s) / 32768.0f;
}

// Decodes [startMs, endMs) of the file's first sound track (endMs < 0: to the end). Returns when the
// range is complete, the file ends, decoding fails or stop becomes true. Everything that keeps the
// result from being the sound of the range is an error, also after part of it has been decoded: a
// file that cannot be opened or holds no sound, a decoder that cannot be made, a damaged stretch,
// a stall that comes back, and sound that ends well before the range and the track do (a file cut
// short: more than 2 % of the range, at least half a second, missing); the samples decoded so far are
// still returned. Less missing, but more than half a second, is said in the note.
SoundDecodeResult decodeSoundTrack(const QString &path, qint64 startMs, qint64 endMs,
                                   int stallTimeoutMs = kSoundStallTimeoutMs, const std::atomic_bool *stop = nullptr);

// Receives the samples of a range in order, a stretch at a time: count samples that follow those
// of the call before. Called on the decoding thread.
using SoundSink = std::function<void(const int16_t *samples, qint64 count)>;

// decodeSoundTrack for a range given in samples of the 16 kHz sound, [firstSample, endSample)
// (endSample < 0: to the end): the range starts and ends on the sample asked for, wherever the file
// is entered. With a sink, the samples go to it as they are decoded instead of into the result: after
// a stall the decoding starts again from the beginning and the sink gets only the samples it has not
// had; once the call has returned, the sink is never called again.
SoundDecodeResult decodeSoundSamples(const QString &path, qint64 firstSample, qint64 endSample,
                                     int stallTimeoutMs = kSoundStallTimeoutMs, const std::atomic_bool *stop = nullptr,
                                     const SoundSink &sink = {});
