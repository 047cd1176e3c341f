/*
 * Converts between float samples and the bytes of WAV files, and encodes sample rates for AIFF.
 * saveWav builds the whole file in memory from the public fields of WavAudioFile, checks its size
 * and only then opens the target. readWavFile goes the other way on its own: it takes the format
 * from fixed header offsets, walks the chunks to the sound and scales the values to floats. The
 * byte helpers shift and combine single bytes, so the results do not depend on the byte order of
 * the machine.
 */
#include "speech/wav_audio_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

enum class Endianness { Little, Big };

void addText(std::vector<uint8_t> &bytes, const char *text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

void addInt32(std::vector<uint8_t> &bytes, uint32_t value, Endianness order)
{
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (order == Endianness::Big)
        std::reverse(b, b + 4);
    bytes.insert(bytes.end(), b, b + 4);
}

void addInt16(std::vector<uint8_t> &bytes, uint16_t value, Endianness order)
{
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    if (order == Endianness::Big)
        std::swap(b[0], b[1]);
    bytes.insert(bytes.end(), b, b + 2);
}

// Each byte is widened before its shift, because shifting a plain int by 24 could run into the
// sign bit. Reading bytewise also works at any alignment.
uint32_t readU32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t readU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

// A new object has one channel without samples, so channelCount() is 1 and sampleCount() is 0.
WavAudioFile::WavAudioFile() : channels(1) {}

void WavAudioFile::setChannelCount(int n)
{
    if (n < 0)
        return;
    const size_t length = channels.empty() ? 0 : channels[0].size();
    const size_t before = channels.size();
    channels.resize(size_t(n));
    for (size_t c = before; c < channels.size(); ++c)
        channels[c].assign(length, 0.0f);
}

bool WavAudioFile::setSamples(const std::vector<std::vector<float>> &buffer)
{
    if (buffer.empty())
        return false;
    const size_t length = buffer[0].size();
    channels.assign(buffer.size(), {});
    for (size_t c = 0; c < buffer.size(); ++c) {
        const auto &source = buffer[c];
        // Starting from zeros pads a channel shorter than channel 0 with silence, so all channels
        // end up equally long.
        channels[c].assign(length, 0.0f);
        std::copy_n(source.begin(), std::min(length, source.size()), channels[c].begin());
    }
    return true;
}

bool WavAudioFile::saveWav(const std::string &path)
{
    const uint32_t numChannels = uint32_t(channelCount());
    const uint32_t numSamples = uint32_t(sampleCount());
    const uint32_t bytesPerSample = uint32_t(std::max(bitDepth, 0) / 8);
    const uint32_t dataSize = numSamples * numChannels * bytesPerSample;
    const uint32_t formatChunkSize = bitDepth == 32 ? 18 : 16;
    // Counts everything after the size field: "WAVE", the format chunk with its 8-byte header, the
    // data header and the samples. 100 mono samples of 16 bits give 4 + 24 + 8 + 200 = 236, and a
    // file of 244 bytes.
    uint32_t riffSize = 4 + formatChunkSize + 8 + 8 + dataSize;
    if (!ixmlChunk.empty())
        riffSize += 8 + uint32_t(ixmlChunk.size());

    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(riffSize) + 8);
    addText(bytes, "RIFF");
    addInt32(bytes, riffSize, Endianness::Little);
    addText(bytes, "WAVE");
    addText(bytes, "fmt ");
    addInt32(bytes, formatChunkSize, Endianness::Little);
    // Format 3 is IEEE float and 1 is integer PCM. The float form has the 18-byte chunk, whose
    // last two bytes are the zero extension size added below.
    addInt16(bytes, bitDepth == 32 ? 3 : 1, Endianness::Little);
    addInt16(bytes, uint16_t(numChannels), Endianness::Little);
    addInt32(bytes, sampleRate, Endianness::Little);
    addInt32(bytes, numChannels * sampleRate * uint32_t(std::max(bitDepth, 0)) / 8, Endianness::Little);
    addInt16(bytes, uint16_t(numChannels * bytesPerSample), Endianness::Little);
    addInt16(bytes, uint16_t(bitDepth), Endianness::Little);
    if (bitDepth == 32)
        addInt16(bytes, 0, Endianness::Little);
    addText(bytes, "data");
    addInt32(bytes, dataSize, Endianness::Little);

    // The count comes from channel 0, so every other channel must be at least as long. setSamples
    // and setChannelCount keep them equal; code that fills channels directly has to do so itself.
    for (uint32_t i = 0; i < numSamples; ++i) {
        for (uint32_t c = 0; c < numChannels; ++c) {
            const float raw = channels[c][i];
            const float s = std::clamp(raw, -1.0f, 1.0f);
            switch (bitDepth) {
            case 8:
                // 8-bit WAV samples are unsigned with silence at 128: -1 becomes 1, 0 becomes 128
                // and 1 becomes 255.
                bytes.push_back(uint8_t(1 + int(std::floor((s + 1.0f) / 2.0f * 254.0f))));
                break;
            case 16:
                addInt16(bytes, uint16_t(int16_t(s * 32767.0f)), Endianness::Little);
                break;
            case 24: {
                // The low three bytes of the two's complement value are written, lowest first:
                // -1.0 gives -8388607, stored as 01 00 80.
                const int32_t v = int32_t(double(s) * 8388607.0);
                bytes.push_back(uint8_t(v));
                bytes.push_back(uint8_t(v >> 8));
                bytes.push_back(uint8_t(v >> 16));
                break;
            }
            case 32: {
                uint32_t bits;
                // Floats are stored bit for bit from the unclamped value, so samples beyond full
                // scale survive in this format only.
                std::memcpy(&bits, &raw, 4);
                addInt32(bytes, bits, Endianness::Little);
                break;
            }
            default:
                return false;
            }
        }
    }

    if (!ixmlChunk.empty()) {
        addText(bytes, "iXML");
        addInt32(bytes, uint32_t(ixmlChunk.size()), Endianness::Little);
        bytes.insert(bytes.end(), ixmlChunk.begin(), ixmlChunk.end());
    }

    // The sizes above are 32-bit and wrap when the sound is too large for a WAV file; the real
    // byte count then no longer matches.
    if (bytes.size() - 8 != riffSize || dataSize != numSamples * numChannels * bytesPerSample) {
        logError("ERROR: couldn't save file to " + path);
        return false;
    }

    // Opening truncates an existing file, so it waits until the bytes have passed the check.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return false;
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

void WavAudioFile::logError(const std::string &message) const
{
    if (logErrors)
        std::cout << message << std::endl;
}

bool readWavFile(const std::string &path, WavSamples &out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        std::cout << "Error in read " << path << std::endl;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    file.seekg(0, std::ios::beg);

    // With a 16-byte format chunk the next chunk header sits at offset 36, and these 44 bytes end
    // exactly where that chunk's content begins.
    uint8_t header[44] = {};
    file.read(reinterpret_cast<char *>(header), 44);
    if (file.gcount() < 44) {
        std::cout << "WaveData: file too short for a WAV header: " << path << std::endl;
        return false;
    }
    const uint32_t fmtSize = readU32(header + 16);
    const uint16_t formatTag = readU16(header + 20);
    const uint16_t numChannels = readU16(header + 22);
    const uint32_t rate = readU32(header + 24);
    const uint16_t bits = readU16(header + 34);
    if (fmtSize < 16) {
        std::cout << "WaveData: expect PCM format data to have fmt chunk of at least size 16." << std::endl;
        return false;
    }

    char chunkId[4];
    std::memcpy(chunkId, header + 36, 4);
    uint32_t chunkSize = readU32(header + 40);
    auto readChunkHeader = [&]() {
        uint8_t b[8];
        file.read(reinterpret_cast<char *>(b), 8);
        if (file.gcount() < 8)
            return false;
        std::memcpy(chunkId, b, 4);
        chunkSize = readU32(b + 4);
        return true;
    };
    // A longer format chunk moves the next header to 20 + fmtSize, so an 18-byte one puts it at
    // 38; the id and size taken from offset 36 are replaced.
    if (fmtSize > 16) {
        file.clear();
        file.seekg(std::streamoff(20) + std::streamoff(fmtSize), std::ios::beg);
        if (!readChunkHeader()) {
            std::cout << "WaveData: no data chunk in " << path << std::endl;
            return false;
        }
    }
    // Chunks before the sound are skipped by their size. A seek beyond the end may itself succeed,
    // but the header read after it then comes up short and ends the search.
    while (std::memcmp(chunkId, "data", 4) != 0) {
        file.seekg(std::streamoff(chunkSize), std::ios::cur);
        if (!file || !readChunkHeader()) {
            std::cout << "WaveData: no data chunk in " << path << std::endl;
            return false;
        }
    }

    const std::streamoff dataStart = file.tellg();
    const uint32_t available = uint32_t(std::max<std::streamoff>(0, fileSize - dataStart));
    // 0 and 0xFFFFFFFF are the markers of a writer that could not go back to fill in the length (a
    // pipe): the sound runs to the end of the file. Any other length is held to.
    const bool openEnded = chunkSize == 0 || chunkSize == 0xFFFFFFFFu;
    if (!openEnded && chunkSize > available) {
        std::cout << "WaveData: the data chunk claims " << chunkSize << " bytes, the file holds " << available
                  << ": incomplete: " << path << std::endl;
        return false;
    }
    uint32_t dataSize = openEnded ? available : chunkSize;

    out.channelCount = numChannels;
    out.sampleRate = int(rate);
    out.bitsPerSample = bits;
    out.samples.clear();
    out.frameCount = 0;
    const uint32_t bytesPerValue = bits / 8;
    // A depth below 8 bits gives zero bytes per value, which must not become a divisor. Bytes that
    // do not fill a whole value at the end are dropped.
    const uint32_t values = bytesPerValue ? dataSize / bytesPerValue : 0;
    out.frameCount = numChannels ? int(values / numChannels) : 0;
    std::cout << "num_channel_    :" << numChannels << "\n"
              << "sample_rate_    :" << rate << "\n"
              << "bits_per_sample_:" << bits << "\n"
              << "num_samples     :" << values << "\n"
              << "num_data_size   :" << dataSize << std::endl;

    const bool supported = numChannels > 0
        && (bits == 8 || bits == 16 || (bits == 32 && (formatTag == 1 || formatTag == 3)));
    // This case still returns true with the format fields and frameCount filled in, so a caller
    // has to look at samples to know whether there is sound.
    if (!supported) {
        std::cout << "unsupported quantization bits" << std::endl;
        return true;
    }

    std::vector<uint8_t> data(size_t(values) * bytesPerValue);
    file.read(reinterpret_cast<char *>(data.data()), std::streamsize(data.size()));
    out.samples.resize(values);
    for (uint32_t i = 0; i < values; ++i) {
        const uint8_t *p = data.data() + size_t(i) * bytesPerValue;
        switch (bits) {
        case 8:
            // Byte 128 is silence; 0 maps to -1 and 255 to just under 1.
            out.samples[i] = (float(p[0]) - 128.0f) / 128.0f;
            break;
        case 16:
            out.samples[i] = float(int16_t(readU16(p))) / 32768.0f;
            break;
        default:
            if (formatTag == 3) {
                uint32_t v = readU32(p);
                std::memcpy(&out.samples[i], &v, 4);
            } else {
                // The largest integer, 2147483647, rounds to exactly 1.0 as a float.
                out.samples[i] = float(double(int32_t(readU32(p))) / 2147483648.0);
            }
        }
    }
    return true;
}

std::vector<uint8_t> aiffSampleRateBytes(uint32_t rate)
{
    std::vector<uint8_t> bytes(10, 0);
    if (rate == 0)
        return bytes;
    // Finds the highest set bit; a rate of zero has none and has already returned. For 44100 it is
    // bit 15, so the biased exponent is 16398 (40 0E). The shift by 48 moves that bit to the top
    // of the significand, where this format stores the leading one explicitly, and the bytes
    // continue AC 44 and six zeros.
    int exponent = 31;
    while (!(rate & (1u << exponent)))
        --exponent;
    const uint16_t biased = uint16_t(16383 + exponent);
    const uint64_t significand = uint64_t(rate) << (63 - exponent);
    bytes[0] = uint8_t(biased >> 8);
    bytes[1] = uint8_t(biased);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = uint8_t(significand >> (56 - 8 * i));
    return bytes;
}

const std::map<uint32_t, std::vector<uint8_t>> &aiffSampleRateTable()
{
    // Built once on the first call, which C++ makes thread-safe for a local static; the returned
    // reference stays valid until the program exits.
    static const std::map<uint32_t, std::vector<uint8_t>> table = [] {
        std::map<uint32_t, std::vector<uint8_t>> t;
        for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 37800u, 44056u, 44100u, 47250u, 48000u,
                              50000u, 50400u, 88200u, 96000u, 176400u, 192000u, 352800u, 2822400u, 5644800u})
            t.emplace(rate, aiffSampleRateBytes(rate));
        return t;
    }();
    return table;
}
