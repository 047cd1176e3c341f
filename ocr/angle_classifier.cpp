/*
 * Scores one text-line picture with an ONNX Runtime session and returns the index of the winning
 * class. Construction opens the session and caches its names, shapes and class count, which run
 * relies on later. From there a picture is scaled to the input height, normalised into a
 * three-plane tensor, inferred, and reduced to the index of its best score. run keeps its tensor
 * local, while imageToInput writes the inputData member through the same fill routine.
 */
#include "ocr/angle_classifier.h"

#include "ocr/ort_support.h"

#include <QDebug>

#include <array>
#include <cmath>

AngleClassifier::AngleClassifier(const QString &modelPath)
    : env(std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "Angle classify"))
    , sessionOptions(std::make_unique<Ort::SessionOptions>())
{
    createSession(modelPath);
}

AngleClassifier::~AngleClassifier() = default;

void AngleClassifier::createSession(const QString &modelPath)
{
    // The options have to be complete before the session is built, because the session takes them
    // at creation. The optimisation level is set after the common configuration, so this value has
    // the last word.
    OrtSupport::configure(*sessionOptions);
    sessionOptions->SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_BASIC);
    session = std::make_unique<Ort::Session>(*env, OrtSupport::modelPath(modelPath).c_str(), *sessionOptions);
    inputNames = OrtSupport::inputNames(*session);
    inputShapes = OrtSupport::inputShapes(*session);
    outputNames = OrtSupport::outputNames(*session);
    outputShapes = OrtSupport::outputShapes(*session);
    for (const std::string &name : outputNames)
        qDebug().noquote() << QString::fromStdString(name);
    // The class count is the second dimension of the first output: a shape of [1, 2] gives 2. With
    // fewer than two dimensions it is 0, and run then answers 0.
    classCount = (!outputShapes.empty() && outputShapes.front().size() > 1) ? int(outputShapes.front()[1]) : 0;
}

QImage AngleClassifier::resizeImage(const QImage &image) const
{
    if (image.isNull() || image.height() <= 0)
        return QImage();
    const float ratio = float(image.width()) / float(image.height());
    // A 100 x 50 picture has ratio 2 and becomes 96 x 48. A 300 x 60 one would need width 240, is
    // held to 192, and keeping the aspect ratio then leaves it only 38 rows high.
    const int w = std::min(imgW, std::max(1, int(std::ceil(float(imgH) * ratio))));
    return image.scaled(w, imgH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void AngleClassifier::imageToInput(const QImage &image)
{
    fillInput(image, inputData);
}

void AngleClassifier::fillInput(const QImage &image, std::vector<float> &tensor) const
{
    tensor.assign(size_t(3) * imgH * imgW, 0.0f);
    if (image.isNull())
        return;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const size_t plane = size_t(imgH) * imgW;
    // The planes are 48 x 192; a scaled picture that came out lower leaves its last rows at 0.0.
    const int rows = std::min(argb.height(), imgH);
    const int cols = std::min(argb.width(), imgW);
    for (int y = 0; y < rows; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < cols; ++x) {
            const size_t at = size_t(y) * imgW + x;
            // Channel values 0 to 255 map to -1.0 to 1.0, so the 0.0 padding equals mid grey, not
            // black. Red, green and blue go to separate consecutive planes.
            tensor[at] = (qRed(line[x]) / 255.0f - 0.5f) * 2.0f;
            tensor[plane + at] = (qGreen(line[x]) / 255.0f - 0.5f) * 2.0f;
            tensor[2 * plane + at] = (qBlue(line[x]) / 255.0f - 0.5f) * 2.0f;
        }
    }
}

int AngleClassifier::bestIndex(const float *scores, int count)
{
    float best = -1.0f;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        if (scores[i] > best) {
            best = scores[i];
            index = i;
        }
    }
    return index;
}

int AngleClassifier::run(const QImage &lineImage)
{
    if (lineImage.isNull() || lineImage.height() <= 0 || lineImage.width() <= 0)
        return 0;
    // The tensor belongs to this call, so runs may go side by side.
    std::vector<float> tensor;
    fillInput(resizeImage(lineImage), tensor);
    const Ort::Value output = OrtSupport::runFirstOutput(*session, inputNames, outputNames, tensor,
                                                         {1, 3, imgH, imgW}, "angle classification");
    const Ort::TensorTypeAndShapeInfo info = output.GetTensorTypeAndShapeInfo();
    // The count is held to what the output really contains, so bestIndex does not read past the
    // buffer. A negative class count is raised to 0 first, since the cast to size_t would make it
    // huge.
    const int available = int(std::min<size_t>(info.GetElementCount(), size_t(std::max(classCount, 0))));
    return bestIndex(output.GetTensorData<float>(), available);
}
