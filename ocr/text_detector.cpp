/*
 * Finds text boxes in pictures by running a detection network and turning its score map into
 * rectangles. init builds an ONNX Runtime session and tries to load a Core ML model beside it.
 * detectBatch sends a list of pictures through Core ML when that is in use, otherwise through the
 * session as one tensor, while detect and detectWithMask both go through detectSingle, which uses
 * the session alone on a square letterboxed canvas. Tensors are local to each call; the session
 * and the last error message are shared, the message under a mutex. Inference exceptions come back
 * as empty results with an error text.
 */
#include "ocr/text_detector.h"

#include "ocr/coreml_runner.h"
#include "ocr/detection_postprocess.h"
#include "ocr/detection_regions.h"
#include "ocr/inference_image.h"
#include "ocr/ort_support.h"

#include <QDebug>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Creates no session, so until init has run detectSingle returns no boxes and reports that the
// detector is not loaded.
TextDetector::TextDetector()
{
    loaded = false;
}

TextDetector::TextDetector(const QString &modelPath, bool gpu, int intraOpThreads)
    : m_intraOpThreads(OrtSupport::intraOpThreadsFor(intraOpThreads))
{
    // Set before init because init may only lower it: it clears the flag when the model has no
    // inputs or outputs, and the catch below clears it when loading throws.
    loaded = true;
    try {
        env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "DBNet");
        sessionOptions = std::make_unique<Ort::SessionOptions>();
        init(modelPath, gpu);
    } catch (const std::exception &e) {
        statusText = QString::fromUtf8(e.what());
        loaded = false;
        // detectBatch and detectSingle test session, not loaded, so a session left from a partly
        // failed init must go too.
        session.reset();
    }
}

TextDetector::~TextDetector()
{
    qDebug() << "~TextDetector";
}

void TextDetector::init(const QString &modelPath, bool gpu)
{
    useGPU = gpu;
    binaryThreshold = 0.3f;
    limitSideLength = 960;
    downscaleFactor = 1;
    if (!sessionOptions)
        sessionOptions = std::make_unique<Ort::SessionOptions>();
    if (!env)
        env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "DBNet");
    OrtSupport::configure(*sessionOptions, m_intraOpThreads);
    // Created even when Core ML ends up in use, because detectSingle runs only on this session.
    session = std::make_unique<Ort::Session>(*env, OrtSupport::modelPath(modelPath).c_str(), *sessionOptions);

    coreML = std::make_unique<PPOCR_AppleCoreML>();
    const QString compiled = QFileInfo(modelPath).absolutePath() + QStringLiteral("/macOSGPU/det.mlmodelc");
    const bool compiledLoaded = coreML->loadDetModel(compiled.toStdString()) == 0;
    if (compiledLoaded && isAppleCoreMLAvailable()) {
        coreMLInUse = true;
        if (useGPU)
            statusText += compiled + QStringLiteral(" is OK ✅ \n");
        qDebug() << "true" << "PPOCR_AppleCoreML可以用";
    } else if (useGPU) {
        // The GPU path is not available here; the CPU session serves instead of leaving the
        // detector unusable.
        qDebug() << "GPU acceleration unavailable, running on the CPU:"
                 << QString::fromStdString(coreML->errorLog);
    }
    // Core ML stays in use only if its model loaded, the platform supports it and the caller asked
    // for the GPU. With gpu false the model may have loaded above, and this puts detectBatch back
    // on the CPU session.
    if (!(coreMLInUse && useGPU)) {
        coreMLInUse = false;
        qDebug() << "手动关闭 MAC GPU加速";
    }

    inputNames = OrtSupport::inputNames(*session);
    outputNames = OrtSupport::outputNames(*session);
    for (const std::string &name : inputNames)
        qDebug().noquote() << "输入名称:" << QString::fromStdString(name);
    for (const std::string &name : outputNames)
        qDebug().noquote() << "输出名称:" << QString::fromStdString(name);
    if (inputNames.empty() || outputNames.empty()) {
        loaded = false;
        statusText = modelPath + QStringLiteral(": the model has no inputs or outputs");
        return;
    }
    // When Core ML is in use the status line was already added above, so the text names only the
    // model that serves detectBatch.
    if (loaded && !coreMLInUse)
        statusText += modelPath + QStringLiteral(" is OK \n");
}

// Rounds each side up to a multiple of 32, with 32 as the smallest: 0 gives 32, 33 gives 64, 960
// stays 960 and 1000 gives 1024. Rounding up means the picture fits without being shrunk.
QSize TextDetector::tensorSizeFor(int width, int height)
{
    auto up = [](int v) { return v <= 32 ? 32 : ((v + 31) / 32) * 32; };
    return QSize(up(width), up(height));
}

// Writes one picture into its slot of the batch tensor. A null picture leaves the slot untouched,
// so the caller must have zeroed it beforehand.
void TextDetector::qimageTovector_v2(const QImage &image, int tensorWidth, int tensorHeight, float *slot)
{
    if (image.isNull()) {
        qDebug() << "qimageTovector_v2是空的";
        return;
    }
    static const float mean[3] = {0.485f, 0.456f, 0.406f};
    static const float stdev[3] = {0.229f, 0.224f, 0.225f};
    // Lookup tables: one normalised value per byte value and channel.
    static const auto table = [] {
        std::vector<float> t(3 * 256);
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                t[size_t(c) * 256 + v] = (float(v) / 255.0f - mean[c]) / stdev[c];
        return t;
    }();
    fillPlanarTensor(image, tensorWidth, tensorHeight, slot, table.data());
}

Ort::Value TextDetector::run(std::vector<float> &input, int64_t n, int64_t h, int64_t w)
{
    return OrtSupport::runFirstOutput(*session, inputNames, outputNames, input, {n, 3, h, w}, "detection");
}

// Returns one list per picture, in the order given, even when inference fails. The unnamed int is
// ignored. On the session path the first picture's size fixes the tensor and the searched area for
// the whole batch, so the pictures are expected to share one size.
std::vector<std::vector<QRect>> TextDetector::detectBatch(const std::vector<InferenceImage *> &images,
                                                          int canvasWidth, int canvasHeight, int, QString *error)
{
    std::vector<std::vector<QRect>> result;
    if (error)
        error->clear();
    if (images.empty())
        return result;
    // Clears the message of an earlier call, so that lastError does not report an old failure
    // after a success.
    reportError(QString(), error);
    if (coreMLInUse && coreML) {
        result = coreML->detectBatch(images);
        // Keeps the promise of one entry per picture if Core ML returned a list of another length.
        result.resize(images.size());
        return result;
    }
    result.resize(images.size());
    if (!session) {
        reportError(QStringLiteral("the text detector is not loaded"), error);
        return result;
    }
    // One missing side replaces both, so a canvas of 1280 x 0 becomes 960 x 768.
    if (canvasWidth <= 0 || canvasHeight <= 0) {
        canvasWidth = 960;
        canvasHeight = 768;
    }

    const InferenceImage *first = images.front();
    // A null first picture counts as 0 x 0: the tensor is then 32 x 32, and no rows or columns of
    // the map are searched.
    const int imageW = first ? int(std::max<qint64>(0, first->width)) : 0;
    const int imageH = first ? int(std::max<qint64>(0, first->height)) : 0;
    const QSize tensor = tensorSizeFor(imageW, imageH);
    const int W = tensor.width();
    const int H = tensor.height();
    // The leading size_t makes the whole product 64-bit on 64-bit platforms. A first picture of
    // 1000 x 100 gives a tensor of 1024 x 128 and a slot of 3 * 1024 * 128 = 393216 floats.
    const size_t slotSize = size_t(3) * W * H;
    const size_t n = images.size();

    try {
        // The tensors belong to this call: detections of other threads run beside it.
        std::vector<float> input(n * slotSize, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            const QImage view = images[i] ? images[i]->toQImage() : QImage();
            qimageTovector_v2(view, W, H, input.data() + i * slotSize);
        }
        const Ort::Value output = run(input, int64_t(n), H, W);
        const Ort::TensorTypeAndShapeInfo info = output.GetTensorTypeAndShapeInfo();
        const std::vector<int64_t> shape = info.GetShape();
        if (shape.size() != 4)
            throw Ort::Exception("unexpected shape of the detection output", ORT_FAIL);
        const int64_t N = shape[0], C = shape[1], Ho = shape[2], Wo = shape[3];
        // The maps are read through a raw pointer below, so the shape must be proved to lie within
        // the output's element count first.
        if (N < 0 || C < 1 || Ho < 0 || Wo < 0 || size_t(N * C * Ho * Wo) > info.GetElementCount())
            throw Ort::Exception("unexpected size of the detection output", ORT_FAIL);
        // The maps are read in place.
        const float *maps = output.GetTensorData<float>();
        // Only the pictures' own pixels are searched: the padding to a multiple of 32 is not.
        const int rows = int(std::min<int64_t>({Ho, imageH, canvasHeight}));
        const int cols = int(std::min<int64_t>({Wo, imageW, canvasWidth}));
        // The canvas beyond the map is all zero, where nothing is found: searching the map with a
        // zero margin of two pixels (room for the horizontal widening and the score's clipping)
        // gives the same boxes as searching the whole canvas, at a fraction of the work.
        const int searchRows = std::min(canvasHeight, rows + 2);
        const int searchCols = std::min(canvasWidth, cols + 2);
        std::vector<float> canvas;
        // Both bounds are needed: extra maps in the output must not write past result, and missing
        // ones leave their lists empty.
        for (int64_t b = 0; b < N && b < int64_t(n); ++b) {
            canvas.assign(size_t(searchCols) * searchRows, 0.0f);
            // The stride includes C, so only the first channel of each picture is read, however
            // many the model gives.
            const float *map = maps + size_t(b) * C * Ho * Wo;
            // Copied row by row because the row lengths differ: the map has Wo values a row, the
            // canvas searchCols, and only the first cols are taken.
            for (int y = 0; y < rows; ++y)
                std::memcpy(canvas.data() + size_t(y) * searchCols, map + size_t(y) * Wo, sizeof(float) * cols);
            std::vector<QRect> boxes = extractTextBoxes(canvas.data(), searchRows, searchCols);
            if (isMergeRect) {
                const QList<QRect> merged = mergeIntersectingRects(QList<QRect>(boxes.begin(), boxes.end()));
                boxes.assign(merged.begin(), merged.end());
            }
            result[size_t(b)] = std::move(boxes);
        }
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()), error);
        qWarning() << "text detection failed:" << e.what();
        // Lists filled before the exception are dropped too, so a failed batch never looks like a
        // partly successful one.
        for (auto &entry : result)
            entry.clear();
    }
    return result;
}

void TextDetector::imageToInput(const QImage &image)
{
    fillInput(image, inputData);
}

// Writes three planes one after another, red, green, blue, each normalised with normMean and
// normStd. For a 960 x 960 canvas a plane is 921600 floats, so the green value of the top left
// pixel is at index 921600. The vector is resized to the picture, whose size the caller must pass
// on to run.
void TextDetector::fillInput(const QImage &image, std::vector<float> &input) const
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    input.assign(size_t(3) * w * h, 0.0f);
    const size_t plane = size_t(w) * h;
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int values[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int c = 0; c < 3; ++c)
                input[c * plane + size_t(y) * w + x] =
                    float((values[c] / 255.0 - double(normMean[c])) / double(normStd[c]));
        }
    }
}

// Scales the picture to fit and puts it at the top left, with black to the right and below. The
// scale is capped at 1, so small pictures are not enlarged: in a 960 x 960 canvas, 1920 x 1080
// becomes 960 x 540 and 640 x 480 stays as it is.
QImage TextDetector::letterboxImage(const QImage &image, const QSize &size) const
{
    QImage canvasImage(size, QImage::Format_RGB32);
    canvasImage.fill(Qt::black);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return canvasImage;
    const double s = std::min(1.0, std::min(double(size.width()) / image.width(),
                                            double(size.height()) / image.height()));
    QPainter painter(&canvasImage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(0, 0, int(s * image.width()), int(s * image.height())), image);
    painter.end();
    return canvasImage;
}

// Undoes letterboxImage for a square canvas of limitSideLength; width and height are those of the
// source picture. The scale must be computed as it is there, or the crop would miss the content.
// For 1920 x 1080 it takes 960 x 540 and enlarges it without smoothing, so a mask of 0 and 255
// gains no values in between.
QImage TextDetector::cropLetterboxContent(const QImage &canvasImage, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return QImage();
    const double s = std::min(1.0, std::min(double(limitSideLength) / width, double(limitSideLength) / height));
    return canvasImage.copy(0, 0, int(s * width), int(s * height))
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Brings the shorter side to limitSideLength and rounds the longer one down to a multiple of 32.
// With a limit of 960, 1920 x 1080 scales to 1706 x 960 and ends as 1696 x 960.
QImage TextDetector::resizeShortSide(const QImage &image) const
{
    if (image.isNull())
        return image;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    int w = rgb.width();
    int h = rgb.height();
    if (h < w) {
        const double s = double(limitSideLength) / h;
        const int scaled = int(s * w);
        w = std::max(32, scaled - scaled % 32);
        h = limitSideLength;
    } else {
        const double s = double(limitSideLength) / w;
        const int scaled = int(s * h);
        h = std::max(32, scaled - scaled % 32);
        w = limitSideLength;
    }
    return rgb.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Shrinks so that the longer side meets limit, then rounds each side to the nearest multiple of
// 32, at least 96, so the proportions can shift slightly. With a limit of 960, 1920 x 1080 becomes
// 960 x 544, since 540 / 32 = 16.875 rounds to 17.
QImage TextDetector::resizeLimitSide(const QImage &image, int limit) const
{
    if (image.isNull())
        return image;
    const int w = image.width();
    const int h = image.height();
    double s = 1.0;
    if (w > limit && w > h)
        s = double(limit) / w;
    else if (h > limit)
        s = double(limit) / h;
    auto side = [s](int v) { return std::max(96, int(std::round(std::trunc(s * v) / 32.0)) * 32); };
    return image.scaled(side(w), side(h), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QList<QRect> TextDetector::detect(const QImage &image, QString *error)
{
    return detectSingle(image, false, error);
}

QList<QRect> TextDetector::detectWithMask(const QImage &image, QString *error)
{
    qDebug() << "进来大小 " << image.height() << image.width();
    return detectSingle(image, true, error);
}

// Two routes from the same map. Without the mask, boxes are found in canvas coordinates and then
// mapped back to the picture; with it, the thresholded map itself is brought to the picture's size
// first, so its boxes need no mapping.
QList<QRect> TextDetector::detectSingle(const QImage &image, bool withMask, QString *error)
{
    QList<QRect> boxes;
    if (error)
        error->clear();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return boxes;
    reportError(QString(), error);
    if (!session) {
        reportError(QStringLiteral("the text detector is not loaded"), error);
        return boxes;
    }
    // The canvas must be limitSideLength square, because cropLetterboxContent assumes that size
    // when it works out the scale again.
    const QImage canvasImage = letterboxImage(image, QSize(limitSideLength, limitSideLength));
    try {
        std::vector<float> input;
        fillInput(canvasImage, input);
        const Ort::Value output = run(input, 1, canvasImage.height(), canvasImage.width());
        const Ort::TensorTypeAndShapeInfo info = output.GetTensorTypeAndShapeInfo();
        const std::vector<int64_t> shape = info.GetShape();
        if (shape.size() != 4)
            throw Ort::Exception("unexpected shape of the detection output", ORT_FAIL);
        const int Ho = int(shape[2]);
        const int Wo = int(shape[3]);
        if (Ho < 0 || Wo < 0 || size_t(Ho) * size_t(Wo) > info.GetElementCount())
            throw Ort::Exception("unexpected size of the detection output", ORT_FAIL);
        const float *maps = output.GetTensorData<float>();
        QImage grey(canvasImage.size(), QImage::Format_Grayscale8);
        grey.fill(0);
        for (int y = 0; y < std::min(Ho, grey.height()); ++y) {
            uchar *line = grey.scanLine(y);
            const float *map = maps + size_t(y) * Wo;
            for (int x = 0; x < std::min(Wo, grey.width()); ++x) {
                if (withMask)
                    line[x] = map[x] >= binaryThreshold ? 255 : 0;
                else
                    line[x] = uchar(std::clamp(map[x] * 255.0f, 0.0f, 255.0f));
            }
        }
        if (!withMask) {
            // Boxes are widened while still in canvas coordinates, then mapped back, and merged
            // last, so that merging sees the overlaps the widening created.
            boxes = unclipRects(componentRects(grey), 2.0);
            boxes = unletterboxRects(boxes, canvasImage.width(), canvasImage.height(), image.width(), image.height());
            if (isMergeRect)
                boxes = mergeIntersectingRects(boxes);
            return boxes;
        }
        QImage mask = cropLetterboxContent(grey, image.width(), image.height());
        if (isMergeRect)
            mask = labelAndDrawRegions(mask, downscaleFactor);
        return mergeIntersectingRects(componentRects(mask));
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()), error);
        qWarning() << "text detection failed:" << e.what();
        return {};
    }
}

QString TextDetector::lastError() const
{
    std::lock_guard<std::mutex> guard(errorMutex);
    return m_lastError;
}

// Writes the message to the caller's string and to the shared one; an empty message clears both.
// With detections on several threads the shared text is that of whichever call wrote last, so a
// caller needing its own result should pass error.
void TextDetector::reportError(const QString &message, QString *error)
{
    if (error)
        *error = message;
    std::lock_guard<std::mutex> guard(errorMutex);
    m_lastError = message;
}
