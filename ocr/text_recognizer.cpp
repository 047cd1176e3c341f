/*
 * Turns pictures of single text lines into UTF-8 strings. Loading sets up the ONNX Runtime
 * session, an optional Core ML model and the dictionary; after that a picture becomes a planar
 * float tensor, the session gives class scores per time step, and greedy CTC decoding turns the
 * scores into dictionary entries. recognizeBatch and recognize differ in how they size and fill
 * the tensor, then share runAndDecode. Both build their tensors in local variables, so the mutex
 * guards only the last error message.
 */
#include "ocr/text_recognizer.h"

#include "model/post_filter.h"
#include "ocr/coreml_runner.h"
#include "ocr/inference_image.h"
#include "ocr/ort_support.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

TextRecognizer::TextRecognizer(const QString &modelPath, const QString &keysPath, bool gpu, int intraOpThreads)
    : m_intraOpThreads(OrtSupport::intraOpThreadsFor(intraOpThreads))
{
    // Set before init, because init only lowers the flag: it clears loaded for a model of the
    // wrong form, and an exception clears it in the handler below.
    loaded = true;
    try {
        env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "CRNN");
        sessionOptions = std::make_unique<Ort::SessionOptions>();
        init(modelPath, keysPath, gpu);
    } catch (const std::exception &e) {
        statusText = QString::fromUtf8(e.what());
        loaded = false;
        session.reset();
    }
}

TextRecognizer::~TextRecognizer()
{
    qDebug() << "清理TextRecognizer";
    std::vector<float>().swap(inputData);
    std::vector<std::string>().swap(keys);
    coreML.reset();
    // The session goes while env is still alive; env is a member and is destroyed after this body
    // has run.
    session.reset();
    qDebug() << "清理TextRecognizer完成";
}

// Splits on line feeds by hand so that empty lines survive: an entry's position is its class
// number minus one, and dropping a line would shift the entries after it. A final line feed adds
// no entry, so "a\nb\n" gives "a", "b" and the added " ".
std::vector<std::string> TextRecognizer::readDictionary(const QString &path, bool *ok)
{
    std::vector<std::string> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return entries;
    }
    const QByteArray content = file.readAll();
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArray line = content.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        entries.emplace_back(line.constData(), size_t(line.size()));
        start = end + 1;
    }
    entries.emplace_back(" ");
    if (ok)
        *ok = true;
    return entries;
}

// Creates the ONNX session even when Core ML will serve the batches, since recognize runs on the
// session alone. Exceptions from the runtime pass through to the constructor, which records them.
void TextRecognizer::init(const QString &modelPath, const QString &keysPath, bool gpu)
{
    useGPU = gpu;
    if (!sessionOptions)
        sessionOptions = std::make_unique<Ort::SessionOptions>();
    if (!env)
        env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "CRNN");
    // The options have to be complete here: the session takes them over when it is created, and
    // later changes would not reach it.
    OrtSupport::configure(*sessionOptions, m_intraOpThreads);
    session = std::make_unique<Ort::Session>(*env, OrtSupport::modelPath(modelPath).c_str(), *sessionOptions);

    coreML = std::make_unique<PPOCR_AppleCoreML>();
    const QString folder = QFileInfo(modelPath).absolutePath() + QStringLiteral("/macOSGPU");
    const QString compiled = folder + QStringLiteral("/rec.mlmodelc");
    const QString compiledKeys = folder + QStringLiteral("/keys.txt");
    // The compiled model is loaded whether or not the GPU was asked for; only the condition below
    // decides if it is used. It is looked up in the folder macOSGPU beside the ONNX file.
    const bool compiledLoaded = coreML->loadRecModel(compiled.toStdString(), compiledKeys.toStdString()) == 0;
    if (useGPU && compiledLoaded && isAppleCoreMLAvailable()) {
        coreMLInUse = true;
        statusText += compiled + QStringLiteral(" is OK ✅ \n") + compiledKeys + QStringLiteral(" is OK ✅ \n");
        qDebug() << "true" << "PPOCR_AppleCoreML可以用";
    } else {
        if (useGPU)
            qDebug() << "GPU acceleration unavailable, running on the CPU:"
                     << QString::fromStdString(coreML->errorLog);
        coreMLInUse = false;
        qDebug() << "手动关闭 MAC GPU加速";
    }

    inputNames = OrtSupport::inputNames(*session);
    inputShapes = OrtSupport::inputShapes(*session);
    outputNames = OrtSupport::outputNames(*session);
    outputShapes = OrtSupport::outputShapes(*session);
    // The input must have four dimensions, [n, channels, height, width], because the height is
    // read from index 2 below.
    if (inputNames.empty() || outputNames.empty() || inputShapes.front().size() != 4) {
        loaded = false;
        statusText = modelPath + QStringLiteral(": not a text recognition model");
        return;
    }
    // A dynamic dimension arrives as -1; the methods that use imgH replace values of 0 or less
    // with 48.
    imgH = int(inputShapes.front()[2]);

    bool ok = false;
    keys = readDictionary(keysPath, &ok);
    if (!ok) {
        qDebug() << "解码字典错误:" << keysPath;
        return;
    }
    if (loaded && !coreMLInUse)
        statusText += modelPath + QStringLiteral(" is OK \n") + keysPath + QStringLiteral(" is OK \n");
}

// Integer division after adding 31 rounds up: 100 gives 131 / 32 = 4, so 128, while 96 gives 127 /
// 32 = 3 and stays 96.
int TextRecognizer::singleTensorWidth(int width)
{
    if (width <= 0)
        return 32;
    return ((width + 31) / 32) * 32;
}

int TextRecognizer::bestClass(const float *scores, int64_t count)
{
    float best = -10000.0f;
    int index = 0;
    for (int64_t c = 0; c < count; ++c) {
        // The strict comparison keeps the first of equal scores. If no score beats the starting
        // value, the index stays 0, which ctcDecode reads as a blank.
        if (scores[c] > best) {
            best = scores[c];
            index = int(c);
        }
    }
    return index;
}

namespace {

// A letter of a script that puts spaces between its words.
bool spacedLetter(char32_t ch) { return QChar::isLetter(ch) && !PostFilter::writtenWithoutSpaces(ch); }

bool digit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

// Two characters that may stand in two words of such a script: letters, or a letter and a digit
// ("at 89:59", "rose 3.5%", "Gate 6"; written together, as in "MP3" or "A4", the space scores
// nothing between them). Two digits are one number.
bool maySpace(char32_t a, char32_t b)
{
    return (spacedLetter(a) && spacedLetter(b)) || (spacedLetter(a) && digit(b)) || (digit(a) && spacedLetter(b));
}

// An entry may hold several characters, so the space rule looks at the end of one entry and the
// start of the next. An empty entry gives 0, which is neither letter nor digit and so gets no
// space.
char32_t firstOf(const std::string &entry)
{
    const QList<uint> ucs = QString::fromStdString(entry).toUcs4();
    return ucs.isEmpty() ? 0 : ucs.front();
}

char32_t lastOf(const std::string &entry)
{
    const QList<uint> ucs = QString::fromStdString(entry).toUcs4();
    return ucs.isEmpty() ? 0 : ucs.back();
}

} // namespace

// Walks the steps once, appending an entry where the class changes to a non-blank one. Classes 3,
// 3, 0, 3 give entry 3 twice: the second step is a repeat, but the blank separates the last one
// from it.
std::string TextRecognizer::ctcDecode(const std::vector<int> &classes, const std::vector<std::string> &dictionary,
                                      const std::vector<float> &spaceScores)
{
    std::string text;
    // The dictionary entry of the last character decoded, and the highest score of the space since.
    const std::string *previous = nullptr;
    float spaceSince = 0.0f;
    for (size_t t = 0; t < classes.size(); ++t) {
        const int k = classes[t];
        // Runs before the skips below, so that blank and repeated steps count towards the space
        // score as well as the step of the next character. With 0.05, 0.2 and 0.1 since the last
        // letter the maximum is 0.2, which reaches kSpaceScore and puts a space before the next
        // letter.
        if (t < spaceScores.size() && previous)
            spaceSince = std::max(spaceSince, spaceScores[t]);
        if (k == 0 || (t > 0 && k == classes[t - 1]))
            continue;
        const size_t index = size_t(k - 1);
        // A negative class would wrap to a huge index, hence the test of k itself. A skipped class
        // leaves previous and spaceSince as they are.
        if (k < 1 || index >= dictionary.size())
            continue;
        const std::string &entry = dictionary[index];
        // If the space class won a step itself, it is already in the text as an entry; the
        // comparisons with " " prevent a second one beside it.
        if (previous && spaceSince >= kSpaceScore && *previous != " " && entry != " "
            && maySpace(lastOf(*previous), firstOf(entry)))
            text += ' ';
        text += entry;
        previous = &entry;
        // Starts the count afresh, so the score at this character's own step does not carry over
        // to the next gap.
        spaceSince = 0.0f;
    }
    return text;
}

void TextRecognizer::qimageTovector_v2(const QImage &image, int tensorWidth, int tensorHeight, float *slot)
{
    // The slot keeps what the caller put there; recognizeBatch fills its tensor with -1, the value
    // of black, beforehand.
    if (image.isNull()) {
        qDebug() << "qimageTovector_v2是空的";
        return;
    }
    // The same scaling for every channel: bytes to [-1, 1].
    static const auto table = [] {
        // Three runs of 256 values, one per channel, all alike here: byte 0 gives -1 and 255 gives
        // 1. The static is built once, and C++ makes that initialisation thread-safe.
        std::vector<float> t(3 * 256);
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = t[256 + size_t(v)] = t[512 + size_t(v)] = (float(v) / 255.0f - 0.5f) * 2.0f;
        return t;
    }();
    fillPlanarTensor(image, tensorWidth, tensorHeight, slot, table.data());
}

std::vector<std::string> TextRecognizer::decodeScores(const float *scores, size_t count,
                                                      const std::vector<int64_t> &shape,
                                                      const std::vector<std::string> &dictionary)
{
    std::vector<std::string> texts;
    if (shape.size() != 3)
        throw Ort::Exception("unexpected shape of the recognition output", ORT_FAIL);
    const int64_t N = shape[0], T = shape[1], C = shape[2];
    // Checked before any score is read, as the loops below index up to N * T * C values.
    if (N < 0 || T < 0 || C < 0 || size_t(N) * size_t(T) * size_t(C) > count)
        throw Ort::Exception("unexpected size of the recognition output", ORT_FAIL);
    // Shared by all items of the batch; each item overwrites all T elements before they are
    // decoded.
    std::vector<int> classes(size_t(T), 0);
    // The class of the space: the dictionary's last entry (readDictionary adds it).
    const int64_t space = !dictionary.empty() && dictionary.back() == " " ? int64_t(dictionary.size()) : -1;
    // Stays empty when the dictionary has no closing space or the model has no class for it, and
    // ctcDecode then inserts no spaces of its own. With a dictionary of 3 entries the space is
    // class 3, so the model needs at least 4 classes.
    std::vector<float> spaceScores(space >= 0 && space < C ? size_t(T) : 0, 0.0f);
    texts.reserve(size_t(N));
    for (int64_t b = 0; b < N; ++b) {
        const float *item = scores + size_t(b) * size_t(T) * size_t(C);
        for (int64_t t = 0; t < T; ++t) {
            classes[size_t(t)] = bestClass(item + t * C, C);
            if (!spaceScores.empty())
                spaceScores[size_t(t)] = item[t * C + space];
        }
        texts.push_back(ctcDecode(classes, dictionary, spaceScores));
    }
    return texts;
}

std::vector<std::string> TextRecognizer::runAndDecode(std::vector<float> &input, int64_t n, int64_t channels,
                                                      int64_t h, int64_t w)
{
    // output owns the scores that are decoded in place, so it must outlive the decodeScores call.
    const Ort::Value output =
        OrtSupport::runFirstOutput(*session, inputNames, outputNames, input, {n, channels, h, w}, "recognition");
    const Ort::TensorTypeAndShapeInfo info = output.GetTensorTypeAndShapeInfo();
    // The scores (time steps x classes per line) are decoded where the runtime left them.
    return decodeScores(output.GetTensorData<float>(), info.GetElementCount(), info.GetShape(), keys);
}

std::vector<std::string> TextRecognizer::recognizeBatch(const std::vector<InferenceImage *> &images, int width,
                                                        int height, QString *error)
{
    std::vector<std::string> texts;
    if (error)
        error->clear();
    if (images.empty())
        return texts;
    // Resets lastError as well, so that a call which runs through leaves no message of an earlier
    // one. An empty batch returns before this and leaves lastError alone.
    reportError(QString(), error);
    if (coreMLInUse && coreML)
        return coreML->recognizeBatch(images);
    if (!session) {
        reportError(QStringLiteral("the text recogniser is not loaded"), error);
        return texts;
    }
    int W = width;
    int H = height;
    // A single crop ignores the width and height arguments. One 100 wide and 48 high gets a 128 x
    // 48 tensor, whose right-hand columns keep the fill value.
    if (images.size() == 1) {
        const InferenceImage *only = images.front();
        W = singleTensorWidth(only ? int(only->width) : 0);
        H = only ? int(only->height) : 0;
    }
    if (H <= 0)
        H = imgH > 0 ? imgH : 48;
    if (W <= 0)
        W = 32;
    const size_t slot = size_t(3) * W * H;
    try {
        // The tensor belongs to this call: recognitions of other threads run beside it.
        std::vector<float> input(images.size() * slot, -1.0f);
        for (size_t i = 0; i < images.size(); ++i) {
            const QImage view = images[i] ? images[i]->toQImage() : QImage();
            qimageTovector_v2(view, W, H, input.data() + i * slot);
        }
        texts = runAndDecode(input, int64_t(images.size()), 3, H, W);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()), error);
        qWarning() << "text recognition failed:" << e.what();
        texts.clear();
    }
    return texts;
}

QImage TextRecognizer::scaledToHeight(const QImage &image, int height)
{
    if (image.isNull() || image.height() <= 0 || height <= 0)
        return QImage();
    // Rounds the width up: a 101 x 20 picture at height 48 becomes 48 * 5.05 = 242.4, so 243 wide.
    const int W = std::max(1, int(std::ceil(float(height) * (float(image.width()) / float(image.height())))));
    return image.scaled(W, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage TextRecognizer::resizeToHeight(const QImage &image)
{
    if (imgH <= 0)
        imgH = 48;
    return scaledToHeight(image, imgH);
}

// Expects a picture already at the model's height and sizes the tensor after it, without padding.
void TextRecognizer::fillSingleInput(const QImage &scaled, std::vector<float> &input)
{
    const QImage rgb = scaled.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    input.assign(size_t(3) * w * h, -1.0f);
    const size_t plane = size_t(w) * h;
    for (int y = 0; y < h; ++y) {
        // Rows of a QImage are padded to multiples of 4 bytes, so each row is fetched by its own
        // pointer.
        const uchar *line = rgb.constScanLine(y);
        // Turns interleaved RGB into three planes. For 100 x 48 a plane has 4800 values, and the
        // green value at x = 5, y = 1 lands at 4800 + 100 + 5 = 4905.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                input[c * plane + size_t(y) * w + x] = (float(line[3 * x + c]) / 255.0f - 0.5f) * 2.0f;
    }
}

// Does not scale; a picture for the model goes through resizeToHeight first.
void TextRecognizer::imageToInput(const QImage &image)
{
    imgW = image.width();
    fillSingleInput(image, inputData);
}

// Unlike a single crop in recognizeBatch, the picture is scaled to the model's height and its
// width is not rounded to a multiple of 32.
std::string TextRecognizer::recognize(const QImage &image, QString *error)
{
    if (error)
        error->clear();
    reportError(QString(), error);
    if (!session || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::string();
    try {
        // A dynamic model height reads 48 rows.
        const int H = imgH > 0 ? imgH : 48;
        const QImage scaled = scaledToHeight(image, H);
        std::vector<float> input;
        fillSingleInput(scaled, input);
        // A dynamic channel dimension is not positive and falls back to the 3 planes that
        // fillSingleInput writes.
        const int64_t channels = inputShapes.front().size() > 1 && inputShapes.front()[1] > 0
                                     ? inputShapes.front()[1]
                                     : 3;
        const std::vector<std::string> texts = runAndDecode(input, 1, channels, H, scaled.width());
        return texts.empty() ? std::string() : texts.front();
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()), error);
        qWarning() << "text recognition failed:" << e.what();
        return std::string();
    }
}

QString TextRecognizer::lastError() const
{
    std::lock_guard<std::mutex> guard(errorMutex);
    return m_lastError;
}

// The caller's string belongs to one call and needs no lock; m_lastError is shared between threads
// and does.
void TextRecognizer::reportError(const QString &message, QString *error)
{
    if (error)
        *error = message;
    std::lock_guard<std::mutex> guard(errorMutex);
    m_lastError = message;
}
