#pragma once
// Audio files in the RIFF/WAVE format: an in-memory buffer that writes itself as a WAV file, and a
// plain reader that fills float samples from one.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class AudioFileKind { Error = 0, NotLoaded = 1, Wave = 2, Aiff = 3 };

class WavAudioFile
{
public:
    WavAudioFile();

    // Resizes the channel list; added channels get as many zero samples as channel 0 had.
    void setChannelCount(int n);
    // Takes the given channels, each cut to the length of channel 0. False for an empty buffer
    // (the object is then left unchanged).
    bool setSamples(const std::vector<std::vector<float>> &buffer);
    // Writes the file (path in UTF-8). False when the bytes fail their size check, the bit depth
    // cannot be encoded, or the file cannot be opened.
    bool saveWav(const std::string &path);

    int sampleCount() const { return channels.empty() ? 0 : int(channels[0].size()); }
    int channelCount() const { return int(channels.size()); }

    std::vector<std::vector<float>> channels;
    std::string ixmlChunk;
    AudioFileKind fileKind = AudioFileKind::NotLoaded;
    uint32_t sampleRate = 44100;
    int bitDepth = 16;
    bool logErrors = true;

private:
    void logError(const std::string &message) const;
};

// What readWavFile fills. The samples are interleaved as in the file.
struct WavSamples
{
    int channelCount = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int frameCount = 0;
    std::vector<float> samples;
};

// Reads a WAV file (path in UTF-8). False for a missing file, a short format chunk, a file without
// a data chunk or one whose data chunk claims more than the file holds (a length left as 0 or
// 0xFFFFFFFF, as a writer to a pipe leaves it, runs to the end of the file). An unsupported sample encoding prints a message and leaves the samples empty.
bool readWavFile(const std::string &path, WavSamples &out);

// The standard sample rates in the 80-bit extended form of the AIFF format (big-endian).
const std::map<uint32_t, std::vector<uint8_t>> &aiffSampleRateTable();
// One rate in that form.
std::vector<uint8_t> aiffSampleRateBytes(uint32_t rate);
