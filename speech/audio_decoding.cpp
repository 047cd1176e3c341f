/*
 * Fetches a time range of a file's sound from the media layer and can store the same samples as a
 * WAV file. decodeAudioTrack() wraps decodeAudioTrackChecked(), which calls decodeSoundTrack() and
 * then writeSpeechWav(). Loading this unit also selects the media backend.
 */
#include "speech/audio_decoding.h"

#include <algorithm>
#include <cstring>

#include <QDebug>
#include <QSaveFile>
#include <QtEndian>

#include "media/media_backend.h"

namespace {

// Programs that link the speech layer have always had Qt Multimedia's ffmpeg backend selected before
// their application object exists (the editor's player relies on it), unless the environment names one.
void selectMediaBackendAtLoad()
{
    AppPaths::selectMediaBackend();
}
Q_CONSTRUCTOR_FUNCTION(selectMediaBackendAtLoad)

} // namespace

bool writeSpeechWav(const std::vector<int16_t> &samples, const QString &wavPath)
{
    const quint64 dataBytes = quint64(samples.size()) * 2;
    // The RIFF size field has 32 bits and holds the data size plus 36, the 44 header bytes less
    // the first 8.
    if (dataBytes > 0xFFFFFFFFull - 36)
        return false; // more than a WAV file can say
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an early
    // return leaves an existing file as it was.
    QSaveFile file(wavPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    char header[44];
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header + at); };
    std::memcpy(header, "RIFF", 4);
    put32(4, quint32(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, quint32(kSoundSampleRate));
    // Bytes per second: 16000 samples of 2 bytes make 32000.
    put32(28, quint32(kSoundSampleRate * 2));
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(40, quint32(dataBytes));
    file.write(header, sizeof header);
    std::vector<char> block;
    constexpr size_t kBlock = 65536;
    // Converts to little-endian in blocks of up to 65536 samples (128 KiB), whatever the host's
    // byte order.
    for (size_t at = 0; at < samples.size(); at += kBlock) {
        const size_t n = std::min(kBlock, samples.size() - at);
        block.resize(n * 2);
        qToLittleEndian<qint16>(samples.data() + at, qsizetype(n), block.data());
        if (file.write(block.data(), qint64(block.size())) != qint64(block.size()))
            return false;
    }
    return file.commit();
}

AudioDecodeResult decodeAudioTrackChecked(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath,
                                          int stallTimeoutMs, const std::atomic_bool *stop)
{
    AudioDecodeResult result = decodeSoundTrack(path, startMs, endMs, stallTimeoutMs, stop);
    // A failed WAV write is only logged; the decoded samples are still returned.
    if (!wavPath.isEmpty() && !writeSpeechWav(result.samples, wavPath))
        qWarning() << "could not write" << wavPath;
    return result;
}

std::vector<int16_t> decodeAudioTrack(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath)
{
    return decodeAudioTrackChecked(path, startMs, endMs, wavPath).samples;
}
