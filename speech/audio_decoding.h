#pragma once
// Decoding the sound of a media file's time range to 16 kHz mono float samples through Qt
// Multimedia's audio decoder. Audio decoding is reliable headless with the ffmpeg media backend:
// programs that link this file select it (QT_MEDIA_BACKEND=ffmpeg) before the application object
// exists, unless the environment already names a backend.

#include <vector>

#include <QString>
#include <QtGlobal>

struct AudioDecodeResult
{
    std::vector<float> samples; // 16000 Hz, one channel
    QString errorText;          // empty unless the decoder reported an error
    bool hadAudio = false;      // the decoder delivered at least one buffer (inside the range or not)
};

// Decodes [startMs, endMs) of the file's sound (endMs < 0: to the end) to 16 kHz mono samples and
// writes them as a 16-bit WAV file to wavPath (when not empty). Runs on the calling thread with a
// local event loop; returns when the range is complete, the file ends or the decoder fails.
AudioDecodeResult decodeAudioTrackChecked(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath);

// The same, returning only the samples (empty when nothing could be decoded).
std::vector<float> decodeAudioTrack(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath);

// Writes 16 kHz mono samples as a 16-bit PCM WAV file. False when the file cannot be written.
bool writeSpeechWav(const std::vector<float> &samples, const QString &wavPath);
