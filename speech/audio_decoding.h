#pragma once
// The sound of a job's time range as the speech runner takes it: 16 kHz mono 16-bit samples decoded
// by the media layer (media/sound_decoder.h), and the same samples as a 16-bit WAV file for the
// external recogniser.

#include <cstdint>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "media/sound_decoder.h"

using AudioDecodeResult = SoundDecodeResult;

// How long a decoder may deliver nothing before it counts as stalled.
constexpr int kAudioStallTimeoutMs = kSoundStallTimeoutMs;

// Decodes [startMs, endMs) of the file's sound (endMs < 0: to the end) to 16 kHz mono samples
// (decodeSoundTrack) and writes them as a 16-bit WAV file to wavPath (when not empty).
AudioDecodeResult decodeAudioTrackChecked(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath,
                                          int stallTimeoutMs = kAudioStallTimeoutMs,
                                          const std::atomic_bool *stop = nullptr);

// The same, returning only the samples (empty when nothing could be decoded).
std::vector<int16_t> decodeAudioTrack(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath);

// Writes 16 kHz mono samples as a 16-bit PCM WAV file, a block at a time (no copy of the samples).
// False when the file cannot be written.
bool writeSpeechWav(const std::vector<int16_t> &samples, const QString &wavPath);
