/*
 * Runs a detection model and a recognition model through the Core ML platform layer and turns
 * their raw outputs into text boxes and strings. Detection expands half floats into a probability
 * map and hands it to the contour post-processing; recognition decodes class indexes through the
 * dictionary. The models, and the dictionary for recognition, must be loaded first: a batch call
 * without its model logs and yields nothing. Loading failures collect in errorLog, while
 * prediction failures are only logged.
 */
#include "ocr/coreml_runner.h"

#include "ocr/detection_postprocess.h"
#include "ocr/inference_image.h"

#include <QDebug>

#include <cstring>
#include <fstream>
#include <iostream>

bool isAppleCoreMLAvailable()
{
    if (!CoreMLPlatform::systemVersionSupported()) {
        qDebug() << "系统不符合版本要求 Core ML";
        return false;
    }
    if (!CoreMLPlatform::requestClassAvailable()) {
        qDebug() << "Core ML 不可用，系统虽然符合版本要求但可能不支持 Core ML";
        return false;
    }
    return true;
}

float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1fu;
    uint32_t mantissa = h & 0x3ffu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise it.
            exponent = 127 - 15 + 1;
            // The value has no implied leading one, so it is shifted until one appears, lowering
            // the exponent each time. For 0x0200 one shift takes the exponent from 113 to 112,
            // which is 2^-15. The loop ends because the mantissa is not zero here.
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                --exponent;
            }
            // The leading one is implied in the wider format and must not be stored.
            mantissa &= 0x3ffu;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 0x1f) {
        // An exponent of all ones stays all ones: a zero mantissa is infinity, anything else NaN.
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        // The exponent moves from bias 15 to bias 127. For 0x3c00 it is 15 + 112 = 127, which is
        // 1.0.
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string decodeClassIndices(const std::vector<float> &indices, const std::vector<std::string> &keys)
{
    std::string text;
    for (size_t j = 0; j < indices.size(); ++j) {
        const long long v = (long long)indices[j];
        // The comparison is with the previous raw index, blanks included, so a blank separates a
        // real double letter: 5, 5, 0, 5 yields entry 4 twice.
        if (v == 0 || (j > 0 && v == (long long)indices[j - 1]))
            continue;
        const long long index = v - 1;
        if (index < 0 || index >= (long long)keys.size())
            continue;
        text += keys[size_t(index)];
    }
    return text;
}

PPOCR_AppleCoreML::PPOCR_AppleCoreML()
{
    std::cout << "加载完成" << std::endl;
}

PPOCR_AppleCoreML::~PPOCR_AppleCoreML() = default;

int PPOCR_AppleCoreML::loadModel(const std::string &path, CoreMLPlatform::ModelRef &model, std::string &errorText)
{
    std::string error;
    // The caller's model is replaced even when loading fails, so a failed reload does not keep the
    // earlier one.
    model = CoreMLPlatform::loadModel(path, &error);
    if (model) {
        qDebug() << "Model加载完成:" << QString::fromStdString(path);
        return 0;
    }
    qDebug() << "Error model_det loading model:" << QString::fromStdString(error);
    errorText += error;
    return -1;
}

int PPOCR_AppleCoreML::loadDetModel(const std::string &path)
{
    return loadModel(path, detModel, errorLog);
}

int PPOCR_AppleCoreML::loadRecModel(const std::string &path, const std::string &keysPath)
{
    if (loadModel(path, recModel, errorLog) != 0)
        return -1;
    keys = readKeys(keysPath);
    // A file that opens gives at least the closing space entry, so an empty list means that it
    // could not be opened. The recognition model stays loaded in that case although the call
    // reports failure.
    if (keys.empty()) {
        errorLog += "字典加载为空\n";
        return -1;
    }
    return 0;
}

std::vector<std::string> PPOCR_AppleCoreML::readKeys(const std::string &path)
{
    std::vector<std::string> entries;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        std::cout << "不能打开文件：" << path;
        return entries;
    }
    std::string line;
    // Binary mode can leave a carriage return at the end of a line; kept, it would become part of
    // the recognised text. Empty lines must stay, as dropping one would shift every later class by
    // one entry.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        entries.push_back(line);
    }
    // The space comes after the file's own entries, so with N lines it is reached by class N + 1.
    entries.emplace_back(" ");
    return entries;
}

std::vector<std::vector<QRect>> PPOCR_AppleCoreML::detectBatch(const std::vector<InferenceImage *> &images)
{
    std::vector<std::vector<QRect>> result;
    if (images.empty()) {
        qDebug() << "错误！输入推理数据为空";
        return result;
    }
    if (!detModel) {
        qDebug() << "Error: model_det is NULL";
        return result;
    }
    std::string error;
    const auto outputs = CoreMLPlatform::predictBatch(detModel, images, &error);
    if (!outputs) {
        qDebug() << "Error:  outBatch is NULL" << QString::fromStdString(error);
        return result;
    }
    constexpr int rows = 768;
    constexpr int cols = 960;
    for (const CoreMLPlatform::Output &output : *outputs) {
        std::vector<float> map(size_t(rows) * cols, 0.0f);
        // A shorter output leaves the rest of the map at 0.0, which reads as no text, and a longer
        // one is cut off.
        const size_t n = std::min(map.size(), output.halfValues.size());
        for (size_t i = 0; i < n; ++i)
            map[i] = halfToFloat(output.halfValues[i]);
        // The boxes are in the coordinates of the 960 x 768 map; they are not scaled back to the
        // pictures here.
        result.push_back(extractTextBoxes(map.data(), rows, cols));
    }
    return result;
}

void PPOCR_AppleCoreML::recPredictions(const std::vector<InferenceImage *> &images,
                                       std::vector<std::vector<float>> &out)
{
    if (images.empty()) {
        qDebug() << "错误！输入推理数据为空";
        return;
    }
    if (!recModel) {
        qDebug() << "Error: model_det is NULL";
        return;
    }
    std::string error;
    const auto outputs = CoreMLPlatform::predictBatch(recModel, images, &error);
    if (!outputs) {
        qDebug() << "Error:  outBatch is NULL" << QString::fromStdString(error);
        return;
    }
    // Results are appended, and every failure above returns with the list untouched.
    // recognizeBatch therefore gives an empty list for a failed batch, not one empty string per
    // picture.
    for (const CoreMLPlatform::Output &output : *outputs)
        out.push_back(output.values);
}

std::vector<std::string> PPOCR_AppleCoreML::recognizeBatch(const std::vector<InferenceImage *> &images)
{
    std::vector<std::vector<float>> predictions;
    recPredictions(images, predictions);
    std::vector<std::string> texts;
    texts.reserve(predictions.size());
    for (const std::vector<float> &values : predictions)
        texts.push_back(decodeClassIndices(values, keys));
    return texts;
}
