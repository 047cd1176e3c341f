#pragma once
// The PaddleOCR text detector: a DB text-detection network run through ONNX Runtime, whose
// probability map is turned into axis-aligned text boxes.

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <onnxruntime_cxx_api.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct InferenceImage;
class PPOCR_AppleCoreML;

class TextDetector
{
public:
    // Loads the detection model at modelPath ("det.onnx" of a model folder) into a session with
    // intraOpThreads inference threads (0: one per available core). Never throws: a failure leaves
    // loaded false and the reason in statusText.
    //
    // The detections may run side by side on several threads: each call keeps its tensors to itself
    // and the session allows concurrent runs. With one inference thread per session (the default of
    // the PaddleOCR pair, OrtSupport::kPaddleIntraOpThreads) every call runs on its caller's thread,
    // and callers that want more speed run several calls at once.
    TextDetector(const QString &modelPath, bool useGPU, int intraOpThreads = 0);
    // Development use: fixed values only, no session; must not be asked to detect.
    TextDetector();
    ~TextDetector();
    TextDetector(const TextDetector &) = delete;
    TextDetector &operator=(const TextDetector &) = delete;

    void init(const QString &modelPath, bool useGPU);

    // Boxes per image, in each image's own pixel coordinates, one entry per image. The probability
    // map of every image is searched inside a canvas of canvasWidth x canvasHeight (960 x 768) at its
    // top-left corner. A runtime failure logs the reason, gives empty entries and, when error is
    // given, says why there (empty after a call that ran): the error belongs to this call, whatever
    // other threads do with the detector meanwhile. The batchSize argument is accepted from callers
    // that pass their batch size; the whole batch always runs in one go.
    std::vector<std::vector<QRect>> detectBatch(const std::vector<InferenceImage *> &images,
                                                int canvasWidth = 960, int canvasHeight = 768,
                                                int batchSize = 0, QString *error = nullptr);

    // Single picture of any size, letterboxed into a 960 x 960 canvas; boxes in the picture's pixels.
    QList<QRect> detect(const QImage &image, QString *error = nullptr);
    // Older single-picture operation thresholding the map into a mask first.
    QList<QRect> detectWithMask(const QImage &image, QString *error = nullptr);

    // Fills inputData with the tensor of one picture of its own size (the detections themselves use
    // tensors of their own call, never this member).
    void imageToInput(const QImage &image);
    QImage letterboxImage(const QImage &image, const QSize &size) const;
    QImage cropLetterboxContent(const QImage &canvasImage, int width, int height) const;
    QImage resizeShortSide(const QImage &image) const;
    QImage resizeLimitSide(const QImage &image, int limit) const;

    // Writes one picture into its slot of a batch tensor whose planes are tensorWidth x tensorHeight
    // values (red, green, blue; (v/255 - mean)/std). Pixels beyond the slot's size are not written.
    static void qimageTovector_v2(const QImage &image, int tensorWidth, int tensorHeight, float *slot);

    // Tensor size used for a picture of width x height: both rounded up to a multiple of 32, at least 32.
    static QSize tensorSizeFor(int width, int height);

    bool useGPU = false;
    float binaryThreshold = 0.3f;
    int limitSideLength = 960;
    float normMean[3] = {0.485f, 0.456f, 0.406f};
    float normStd[3] = {0.229f, 0.224f, 0.225f};
    std::vector<float> inputData; // filled by imageToInput only
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    int downscaleFactor = 1;
    int optimizeRegionWidth = 60;
    int optimizeRegionHeight = 20;
    bool loaded = false;
    QString statusText;
    bool isMergeRect = false;
    bool coreMLInUse = false;
    std::unique_ptr<PPOCR_AppleCoreML> coreML;
    // The message of the last runtime failure of any call; empty after a call that ran. With the
    // detector shared between threads another call may change it at any time: a caller that needs
    // the outcome of its own call passes the call its error argument.
    QString lastError() const;
    // The inference threads the session was made with.
    int intraOpThreads() const { return m_intraOpThreads; }

private:
    // Runs the session on input shaped [n, 3, h, w]; returns the session's output 0, whose data is read
    // in place (it lives as long as the returned value).
    Ort::Value run(std::vector<float> &input, int64_t n, int64_t h, int64_t w);
    QList<QRect> detectSingle(const QImage &image, bool withMask, QString *error);
    // The tensor of one picture of its own size, into input.
    void fillInput(const QImage &image, std::vector<float> &input) const;

    std::unique_ptr<Ort::Env> env;
    std::unique_ptr<Ort::SessionOptions> sessionOptions;
    std::unique_ptr<Ort::Session> session;
    // Records the outcome of one call: in the call's own error and in lastError.
    void reportError(const QString &message, QString *error);

    mutable std::mutex errorMutex;
    QString m_lastError;
    int m_intraOpThreads = 0;
};
