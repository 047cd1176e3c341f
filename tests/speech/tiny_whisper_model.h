/*
 * Builds the file strictly front to back, with no seeking: header counts, mel filters, vocabulary,
 * then the named tensors. The counts at the top of write() also set the tensor shapes, so header
 * and weights agree. Small lambdas build on each other: layerNorm, attention and mlp only compose
 * names and shapes, while tensor writes the record and draws its values. One random generator
 * feeds all weights, and write errors are collected by the stream and looked at once, at the end.
 */
#pragma once
// Writes a tiny whisper model in the ggml format with random weights (about 8 MB). Its text is
// garbage; it exercises the whole recognition path without downloadable weights.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace TinyWhisperModel {

// Repacks the bits of a 32-bit float as a 16-bit one: the exponent bias goes from 127 to 15 and
// the mantissa from 23 bits to 10, cut off rather than rounded. 0.05f is 1.6 * 2^-5, so its
// exponent field is 10 and the result 0x2a66.
inline uint16_t toHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint16_t sign = uint16_t((x >> 16) & 0x8000);
    int exponent = int((x >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = x & 0x7fffff;
    // Anything below 2^-14 in magnitude ends here, as subnormal halves are not produced; the sign
    // is kept.
    if (exponent <= 0)
        return sign; // tiny values become zero
    // Too large values are clamped to the largest finite half, 65504, which keeps infinities out
    // of the weights.
    if (exponent >= 31)
        return uint16_t(sign | 0x7bff);
    return uint16_t(sign | (exponent << 10) | (mantissa >> 13));
}

// Writes the model to path; false when the file cannot be written.
inline bool write(const std::string &path, unsigned seed = 1)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // All tensors draw from this one sequence, so adding, removing or reordering a tensor changes
    // the weights of those after it, even with the same seed.
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 0.05f);
    auto i32 = [&](int32_t v) { std::fwrite(&v, 4, 1, f); };

    const int32_t nVocab = 51865, nAudioCtx = 1500, nAudioState = 64, nAudioHead = 2, nAudioLayer = 1;
    const int32_t nTextCtx = 448, nTextState = 64, nTextHead = 2, nTextLayer = 1, nMels = 80, ftype = 1;
    i32(0x67676d6c);
    // These fields carry no names in the file, so their order is the format. nVocab exceeds the
    // number of words written below; it sizes the token embedding.
    for (int32_t v : {nVocab, nAudioCtx, nAudioState, nAudioHead, nAudioLayer, nTextCtx, nTextState, nTextHead,
                      nTextLayer, nMels, ftype})
        i32(v);

    // mel filters: a smooth positive bank
    i32(80);
    i32(201);
    std::vector<float> filters(80 * 201);
    // Row m peaks at bin 2.5 * m with the value 0.01; the last row peaks at 197.5, still inside
    // the 201 bins.
    for (int m = 0; m < 80; ++m)
        for (int k = 0; k < 201; ++k)
            filters[size_t(m * 201 + k)] = std::exp(-0.5f * std::pow((k - 2.5f * m) / 3.0f, 2.0f)) * 0.01f;
    std::fwrite(filters.data(), 4, filters.size(), f);

    // vocabulary: token 220 is the blank, which whisper needs
    const int32_t nTokens = 50257;
    i32(nTokens);
    for (int32_t i = 0; i < nTokens; ++i) {
        // Gives distinct words: 0 is "a", 25 is "z", 26 is " w26". Each is stored as its byte
        // length and its bytes, without a terminator.
        std::string word = i == 220 ? std::string(" ") : (i < 26 ? std::string(1, char('a' + i)) : " w" + std::to_string(i));
        const uint32_t len = uint32_t(word.size());
        std::fwrite(&len, 4, 1, f);
        std::fwrite(word.data(), 1, len, f);
    }

    // A record is the dimension count, name length, type flag, dimensions, name and data. The
    // innermost dimension comes first, and the data length is not stored but follows from the
    // product: {64, 1500} means 96000 values.
    auto tensor = [&](const std::string &name, std::vector<int32_t> dims, bool half) {
        i32(int32_t(dims.size()));
        i32(int32_t(name.size()));
        i32(half ? 1 : 0);
        size_t n = 1;
        for (int32_t d : dims) {
            i32(d);
            n *= size_t(d);
        }
        std::fwrite(name.data(), 1, name.size(), f);
        if (half) {
            std::vector<uint16_t> data(n);
            for (auto &v : data)
                v = toHalf(normal(rng));
            std::fwrite(data.data(), 2, n, f);
        } else {
            std::vector<float> data(n);
            for (auto &v : data)
                v = normal(rng);
            std::fwrite(data.data(), 4, n, f);
        }
    };
    auto layerNorm = [&](const std::string &prefix, int32_t n) {
        tensor(prefix + ".weight", {n}, false);
        tensor(prefix + ".bias", {n}, false);
    };
    auto attention = [&](const std::string &prefix, int32_t n) {
        tensor(prefix + ".query.weight", {n, n}, true);
        tensor(prefix + ".query.bias", {n}, false);
        // The key projection has no bias in Whisper, unlike query, value and out.
        tensor(prefix + ".key.weight", {n, n}, true);
        tensor(prefix + ".value.weight", {n, n}, true);
        tensor(prefix + ".value.bias", {n}, false);
        tensor(prefix + ".out.weight", {n, n}, true);
        tensor(prefix + ".out.bias", {n}, false);
    };
    auto mlp = [&](const std::string &prefix, int32_t n) {
        layerNorm(prefix + ".mlp_ln", n);
        tensor(prefix + ".mlp.0.weight", {n, 4 * n}, true);
        tensor(prefix + ".mlp.0.bias", {4 * n}, false);
        tensor(prefix + ".mlp.2.weight", {4 * n, n}, true);
        tensor(prefix + ".mlp.2.bias", {n}, false);
    };

    tensor("encoder.positional_embedding", {nAudioState, nAudioCtx}, false);
    tensor("encoder.conv1.weight", {3, nMels, nAudioState}, true);
    tensor("encoder.conv1.bias", {1, nAudioState}, false);
    tensor("encoder.conv2.weight", {3, nAudioState, nAudioState}, true);
    tensor("encoder.conv2.bias", {1, nAudioState}, false);
    layerNorm("encoder.ln_post", nAudioState);
    for (int i = 0; i < nAudioLayer; ++i) {
        const std::string p = "encoder.blocks." + std::to_string(i);
        mlp(p, nAudioState);
        layerNorm(p + ".attn_ln", nAudioState);
        attention(p + ".attn", nAudioState);
    }
    tensor("decoder.positional_embedding", {nTextState, nTextCtx}, false);
    // By far the largest tensor: 64 * 51865 halves are about 6.6 MB of the file.
    tensor("decoder.token_embedding.weight", {nTextState, nVocab}, true);
    layerNorm("decoder.ln", nTextState);
    for (int i = 0; i < nTextLayer; ++i) {
        const std::string p = "decoder.blocks." + std::to_string(i);
        mlp(p, nTextState);
        layerNorm(p + ".attn_ln", nTextState);
        attention(p + ".attn", nTextState);
        layerNorm(p + ".cross_attn_ln", nTextState);
        attention(p + ".cross_attn", nTextState);
    }
    // The error flag must be read before fclose, which ends the stream's life. The fclose stands
    // first in the return so that the file is closed even after a failed write, and it can itself
    // fail when flushing the last bytes.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace TinyWhisperModel
