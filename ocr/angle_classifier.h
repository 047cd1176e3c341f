#pragma once
// The PaddleOCR text-direction classifier ("cls.onnx"): the index of the winning class for one
// line picture. The recognition flow does not use it.

#include <QImage>
#include <QString>

#include <onnxruntime_cxx_api.h>

#include <memory>
#include <string>
#include <vector>

class AngleClassifier
{
public:
    // Creates the session; a runtime failure leaves the constructor as Ort::Exception.
    explicit AngleClassifier(const QString &modelPath);
    ~AngleClassifier();
    AngleClassifier(const AngleClassifier &) = delete;
    AngleClassifier &operator=(const AngleClassifier &) = delete;

    void createSession(const QString &modelPath);
    // Index of the best class (the first of equal maxima; 0 with no classes or a null picture).
    int run(const QImage &lineImage);
    // Scaled to height 48 keeping the aspect ratio, width at most 192.
    QImage resizeImage(const QImage &image) const;
    // Fills inputData ([1, 3, 48, 192], (v/255 - 0.5) * 2, 0.0 beyond the picture). run uses a
    // tensor of its own call, so runs may go side by side on several threads.
    void imageToInput(const QImage &image);
    // Index of the greatest score, starting from -1.0: the first of equal maxima, 0 when none exceeds -1.
    static int bestIndex(const float *scores, int count);

    int imgW = 192;
    int imgH = 48;
    int classCount = 0;
    std::vector<float> inputData;
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    std::vector<std::vector<int64_t>> inputShapes;
    std::vector<std::vector<int64_t>> outputShapes;

private:
    void fillInput(const QImage &image, std::vector<float> &tensor) const;

    std::unique_ptr<Ort::Env> env;
    std::unique_ptr<Ort::SessionOptions> sessionOptions;
    std::unique_ptr<Ort::Session> session;
};
