#pragma once
// The PaddleOCR text recogniser: a CRNN network run through ONNX Runtime whose per-step class scores
// are read off with greedy CTC decoding against the dictionary keys.txt.

#include <QImage>
#include <QString>

#include <onnxruntime_cxx_api.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct InferenceImage;
class PPOCR_AppleCoreML;

class TextRecognizer
{
public:
    // Loads rec.onnx and its dictionary into a session with intraOpThreads inference threads (0: one
    // per available core). Never throws: a failure leaves loaded false and the reason in statusText.
    //
    // Recognitions may run side by side on several threads: each call keeps its tensors and decoding
    // to itself (the score tensor is read in place) and the session allows concurrent runs; nothing
    // of the recogniser changes after loading.
    TextRecognizer(const QString &modelPath, const QString &keysPath, bool useGPU, int intraOpThreads = 0);
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer &) = delete;
    TextRecognizer &operator=(const TextRecognizer &) = delete;

    void init(const QString &modelPath, const QString &keysPath, bool useGPU);

    // One UTF-8 text per crop, in crop order. One crop runs at its own size (width rounded up to a
    // multiple of 32); several run as one [n, 3, height, width] tensor. A runtime failure logs the
    // reason, gives no texts and, when error is given, says why there (empty after a call that ran):
    // the error belongs to this call, whatever other threads do with the recogniser meanwhile.
    std::vector<std::string> recognizeBatch(const std::vector<InferenceImage *> &images, int width, int height,
                                            QString *error = nullptr);

    // The text of one line picture of any size (scaled to the model's height).
    std::string recognize(const QImage &image, QString *error = nullptr);
    // The steps of recognize on their own: the picture scaled to the model's height (a dynamic height
    // becomes 48 and is written back to imgH), and its tensor into inputData with imgW its width.
    // recognize itself works on values of its own call and changes no member.
    QImage resizeToHeight(const QImage &image);
    void imageToInput(const QImage &image);

    // Writes one picture into its slot of a batch tensor of tensorWidth x tensorHeight planes,
    // (v/255 - 0.5) * 2 per channel; pixels beyond the slot are not written.
    static void qimageTovector_v2(const QImage &image, int tensorWidth, int tensorHeight, float *slot);

    // Tensor width of a single crop: its width rounded up to a multiple of 32 (0 gives 32).
    static int singleTensorWidth(int width);

    // Index of the best score (the first of equal maxima; 0 when there are none).
    static int bestClass(const float *scores, int64_t count);
    // Greedy CTC decoding: blanks (0) and repeats skipped, class k is keys[k - 1]; indexes outside the
    // dictionary are skipped. spaceScores, when given, holds the score of the space class at each
    // step: between two letters of a script written with spaces (Latin, Cyrillic, ...) a space is read
    // where the space scored kSpaceScore or more at a step between them, even though the blank
    // scored higher there. The recogniser is sure of the narrow gap between two words far less often
    // than of a letter: on a busy picture it reads "dry until" as "dryuntil" in most frames, with the
    // space at 0.15 to 0.5 between the "y" and the "u", while between two letters of one word the
    // space hardly ever scores above 0.1.
    static std::string ctcDecode(const std::vector<int> &classes, const std::vector<std::string> &keys,
                                 const std::vector<float> &spaceScores = {});
    static constexpr float kSpaceScore = 0.15f;
    // The texts of a score tensor [N, T, C] read in place, one per item. Throws Ort::Exception for a
    // shape that does not fit count values.
    static std::vector<std::string> decodeScores(const float *scores, size_t count, const std::vector<int64_t> &shape,
                                                 const std::vector<std::string> &keys);
    // The dictionary file: one entry per line (a trailing carriage return removed, empty lines kept),
    // then " ". ok tells whether the file could be read.
    static std::vector<std::string> readDictionary(const QString &path, bool *ok = nullptr);

    bool useGPU = false;
    int imgW = 320;              // width of the last imageToInput
    int imgH = 48;               // the model's input height (-1: dynamic)
    std::vector<float> inputData; // tensor of the last imageToInput
    std::vector<std::string> keys;
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    std::vector<std::vector<int64_t>> inputShapes;
    std::vector<std::vector<int64_t>> outputShapes;
    bool loaded = false;
    QString statusText;
    bool coreMLInUse = false;
    std::unique_ptr<PPOCR_AppleCoreML> coreML;
    // The message of the last runtime failure of any call; empty after a call that ran. With the
    // recogniser shared between threads another call may change it at any time: a caller that needs
    // the outcome of its own call passes the call its error argument.
    QString lastError() const;
    // The inference threads the session was made with.
    int intraOpThreads() const { return m_intraOpThreads; }

private:
    // Runs the session on input shaped [n, channels, h, w] and decodes output 0 in place.
    std::vector<std::string> runAndDecode(std::vector<float> &input, int64_t n, int64_t channels, int64_t h,
                                          int64_t w);
    static QImage scaledToHeight(const QImage &image, int height);
    static void fillSingleInput(const QImage &scaled, std::vector<float> &input);

    std::unique_ptr<Ort::Env> env;
    std::unique_ptr<Ort::SessionOptions> sessionOptions;
    std::unique_ptr<Ort::Session> session;
    // Records the outcome of one call: in the call's own error and in lastError.
    void reportError(const QString &message, QString *error);

    mutable std::mutex errorMutex;
    QString m_lastError;
    int m_intraOpThreads = 0;
};
