/*
 * Turns pictures into texts with boxes: a detector finds boxes, each box is cut out and brought to
 * a line picture up to 48 pixels high, a recogniser reads it, and batch results are mapped back to
 * source coordinates. PaddleOCR recognitions start in currentPair, which under m_mutex hands out a
 * matching detector and recogniser, loading them if needed; inference then runs without the mutex.
 * The load writes the paths, loaded and errorText, so loadModelLocked must be entered with the
 * mutex held. The batch route and the detectBoxes/readBoxes route share the crop helpers, while
 * recognize cuts its own crops and joins boxes into lines. The Apple calls go straight to appleOCR
 * and use neither the pair nor the mutex.
 */
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/ort_support.h"

#include "model/app_paths.h"
#include "model/global_constants.h"
#include "ocr/coreml_runner.h"
#include "ocr/inference_image.h"
#include "ocr/text_detector.h"
#include "ocr/text_recognizer.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>

// The comparison is strict, so boxes with equal tops count as equivalent and the stable sorts here
// keep them in the detector's order.
bool boxTopLess(const QRect &a, const QRect &b)
{
    return a.top() < b.top();
}

bool boxLeftLess(const QRect &a, const QRect &b)
{
    return a.left() < b.left();
}

// No model is loaded here; that waits for loadModel or the first recognition.
PPOCR_onnx_strategy::PPOCR_onnx_strategy(QObject *parent)
    : QObject(parent)
    , settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
    , recNameKey(GlobalConstants::PPOCR_MODEL_SELECTION_REC_NAME_KEY)
    , detNameKey(GlobalConstants::PPOCR_MODEL_SELECTION_DET_NAME_KEY)
    , clsNameKey(GlobalConstants::PPOCR_MODEL_SELECTION_CLS_NAME_KEY)
{
    qDebug() << "创建PPOCR_onnx_strategy";
}

// No lock is taken, so no other thread may still be inside a call on this object.
PPOCR_onnx_strategy::~PPOCR_onnx_strategy()
{
    qDebug() << "PPOCR_onnx_strategy" << this << "清理内存";
    // Only this strategy's references go; the process-wide pair stays for everyone else.
    rec.reset();
    det.reset();
    qDebug() << "清理内存";
}

QString PPOCR_onnx_strategy::resolveModelFolder(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String("isSystemModel isSystemModel"))
        return AppPaths::resourcePath(QStringLiteral("ppOCRModel"));
    if (value == QLatin1String("isSystemModel isSystemModel2"))
        return AppPaths::resourcePath(QStringLiteral("models/PPOCRv5_SC_TC_EN_JP"));
    // The folder is not checked here; a wrong one shows up later as missing files in
    // checkModelFiles.
    return value;
}

bool PPOCR_onnx_strategy::loadModel()
{
    // Held through the whole load, so lastError, textDetector and a recognition asking for its
    // pair wait until it ends.
    std::lock_guard<std::mutex> guard(m_mutex);
    return loadModelLocked();
}

void PPOCR_onnx_strategy::dropPair()
{
    // Declared outside the locked block so that the models, if these are the last references, are
    // destroyed after the mutex is released. Emptying both members also lets currentPair try again
    // after a failed load, since it takes a non-null member with loaded false as a failure already
    // reported.
    std::shared_ptr<TextRecognizer> oldRec;
    std::shared_ptr<TextDetector> oldDet;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        oldRec.swap(rec);
        oldDet.swap(det);
    }
    // Freed here unless a recognition in progress still holds them.
}

QString PPOCR_onnx_strategy::lastError() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastError;
}

void PPOCR_onnx_strategy::setLastError(const QString &error)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lastError = error;
}

// The caller holds m_mutex, which is not recursive, so nothing called from here may lock it again.
bool PPOCR_onnx_strategy::loadModelLocked()
{
    bool reused = false;
    PaddleModelPair pair;
    if (SharedPaddleModels *holder = sharedPaddleModels()) {
        pair = holder->obtainPair([this](bool *publish) { return loadFromDisk(publish); }, &reused);
    } else {
        bool unused = false;
        pair = loadFromDisk(&unused);
    }
    // Stored even when the load failed: the non-null pointers together with loaded being false are
    // how currentPair knows that an attempt was made.
    rec = pair.recognizer;
    det = pair.detector;
    // loadFromDisk sets loaded itself. For a reused pair the flag would still describe this
    // strategy's earlier attempt, so it is worked out from the models.
    if (reused) {
        loaded = rec && det && rec->loaded && det->loaded;
        qDebug() << "直接用唯一" << __FILE__;
    }
    return loaded;
}

PaddleModelPair PPOCR_onnx_strategy::loadFromDisk(bool *publish)
{
    // A settings object of this call: loads also happen on the decoding threads, and the member
    // belongs to the thread that made the strategy.
    QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
    setModelPaths(settings);
    qDebug() << "模型路径：" << detPath;

    bool useGPU = settings.value(GlobalConstants::PPOCR_IS_RUN_GPU_KEY, false).toBool();
    // Until the first-time key exists, a machine with CoreML gets the GPU switched on and saved,
    // whatever was stored before. The key then keeps this from happening again, so a user who
    // later turns the GPU off keeps that choice.
    if (!settings.contains(GlobalConstants::PPOCR_IS_RUN_GPU_FIRST_TIME_KEY) && isAppleCoreMLAvailable()) {
        settings.setValue(GlobalConstants::PPOCR_IS_RUN_GPU_KEY, true);
        settings.setValue(GlobalConstants::PPOCR_IS_RUN_GPU_FIRST_TIME_KEY, 1);
        useGPU = true;
    }

    PaddleModelPair pair;
    // Sessions of one inference thread: a run calls them from several threads at once. The two load
    // side by side: most of a load is the optimisation of its graph, on the loading thread.
    std::future<std::shared_ptr<TextDetector>> detector = std::async(std::launch::async, [this, useGPU] {
        return std::make_shared<TextDetector>(detPath, useGPU, OrtSupport::kPaddleIntraOpThreads);
    });
    pair.recognizer = std::make_shared<TextRecognizer>(recPath, keysPath, useGPU, OrtSupport::kPaddleIntraOpThreads);
    // Waits for the detector's thread and rethrows an exception thrown there. Until then both
    // threads only read the path members, so they need no lock between them.
    pair.detector = detector.get();

    // Read from the settings only on a load from disk; loadModelLocked does not apply them to a
    // reused pair.
    pair.detector->optimizeRegionWidth = settings.value(GlobalConstants::PPOCR_OPTIMIZE_REGION_W_KEY, 60).toInt();
    pair.detector->optimizeRegionHeight = settings.value(GlobalConstants::PPOCR_OPTIMIZE_REGION_H_KEY, 20).toInt();
    pair.detector->isMergeRect = settings.value(GlobalConstants::PPOCR_IS_MERGE_RECT_KEY, false).toBool();

    // Starts as true and can only be lowered by the checks below, so this has to come before
    // checkModelFiles.
    loaded = true;
    checkModelFiles();

    if (!pair.recognizer->loaded) {
        loaded = false;
        errorText += tr("rec error:") + QLatin1Char('\n');
    }
    // Status texts are collected for models that loaded too, so a non-empty errorText does not
    // mean failure; loaded decides.
    errorText += pair.recognizer->statusText + QLatin1Char('\n');
    if (!pair.detector->loaded) {
        loaded = false;
        errorText += tr("det error:") + QLatin1Char('\n');
    }
    errorText += pair.detector->statusText + QLatin1Char('\n');

    *publish = loaded;
    return pair;
}

// Goes on after a missing file so that all of them are reported. The classifier file counts
// although no session is made from it here: without it loaded becomes false even if both models
// loaded. It writes members guarded by m_mutex without locking, so a caller sharing the strategy
// between threads must hold it.
void PPOCR_onnx_strategy::checkModelFiles()
{
    for (const QString &path : {recPath, detPath, clsPath, keysPath}) {
        if (!QFileInfo::exists(path)) {
            loaded = false;
            errorText += tr("文件不存在：") + path + QLatin1Char('\n');
        }
    }
}

bool PPOCR_onnx_strategy::del_PPOCR_instance()
{
    qDebug() << "删除唯一对象" << "del_PPOCR_instance";
    if (SharedPaddleModels *holder = sharedPaddleModels())
        holder->releasePair();
    // True as well when there is no holder and so nothing to release.
    return true;
}

std::shared_ptr<TextDetector> PPOCR_onnx_strategy::textDetector() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The returned copy shares ownership, so the model outlives a later dropPair for as long as
    // the caller keeps it. A detector held from a failed load is not handed out.
    return loaded ? det : nullptr;
}

std::shared_ptr<TextRecognizer> PPOCR_onnx_strategy::textRecognizer() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return loaded ? rec : nullptr;
}

std::shared_ptr<TextDetector> PPOCR_onnx_strategy::sharedTextDetector()
{
    SharedPaddleModels *holder = sharedPaddleModels();
    return holder ? holder->publishedPair().detector : nullptr;
}

std::shared_ptr<TextRecognizer> PPOCR_onnx_strategy::sharedTextRecognizer()
{
    // Asks the holder anew, so a detector fetched by a separate call may belong to another pair if
    // the pair was replaced in between. currentPair avoids this by taking both from one call.
    SharedPaddleModels *holder = sharedPaddleModels();
    return holder ? holder->publishedPair().recognizer : nullptr;
}

void PPOCR_onnx_strategy::setModelPaths(const QSettings &settings)
{
    // An unset key gives an empty string, which resolves to the built-in folder.
    const QString folder = resolveModelFolder(settings.value(GlobalConstants::PPOCR_MODEL_FOLDER_NAME_KEY).toString());
    recPath = folder + QStringLiteral("/rec.onnx");
    detPath = folder + QStringLiteral("/det.onnx");
    clsPath = folder + QStringLiteral("/cls.onnx");
    keysPath = folder + QStringLiteral("/keys.txt");
}

PaddleModelPair PPOCR_onnx_strategy::currentPair(QString *failure)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Reads errorText, so it may run only while the guard above is held.
    auto fail = [&] {
        *failure = errorText.isEmpty() ? tr("PaddleOCR模型未加载") : errorText;
        return PaddleModelPair();
    };
    SharedPaddleModels *holder = sharedPaddleModels();
    if (!holder) {
        // No process-wide pair: the strategy's own pair, loaded once.
        if (!rec && !det)
            loadModelLocked();
        return loaded && rec && det ? PaddleModelPair{det, rec} : fail();
    }
    // Taken once, so that both comparisons below are made against the same pair.
    const PaddleModelPair published = holder->publishedPair();
    // The usual path: pointer identity shows that this strategy still holds what is published. If
    // the pair was released, published is empty, the comparison fails and the code goes on to
    // load.
    if (loaded && rec && det && rec == published.recognizer && det == published.detector)
        return published;
    // The last load from disk failed and nothing was published since: loading again would only
    // repeat the same report for every frame.
    if (!loaded && (rec || det) && !published.isSet())
        return fail();
    // Never loaded, or the pair this strategy held was released or replaced: take the current one,
    // or load again.
    if (!loadModelLocked() || !rec || !det)
        return fail();
    return PaddleModelPair{det, rec};
}

QImage PPOCR_onnx_strategy::recognitionLine(const QImage &crop)
{
    if (crop.isNull())
        return crop;
    // Rounds up to a multiple of 32: a crop 100 wide gives 131 / 32 * 32 = 128, leaving 28 grey
    // columns. A crop wider than 960 is cut at the right, not scaled, so callers bring it to size
    // first.
    const int width = std::min(960, (crop.width() + 31) / 32 * 32);
    if (width == crop.width() && crop.height() == 48)
        return crop;
    QImage line(width, 48, QImage::Format_ARGB32);
    line.fill(QColor(128, 128, 128));
    // The rows are copied as raw bytes, so both pictures must have the same layout of four bytes a
    // pixel.
    const QImage argb = crop.convertToFormat(QImage::Format_ARGB32);
    // A picture lower than 48 keeps its place at the top, with grey below it.
    const int rows = std::min(48, argb.height());
    const size_t bytes = size_t(std::min(width, argb.width())) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(line.scanLine(y), argb.constScanLine(y), bytes);
    return line;
}

QSize PPOCR_onnx_strategy::recognitionCropSize(const QSize &cropSize)
{
    if (cropSize.width() <= 0 || cropSize.height() <= 0)
        return QSize(0, 48);
    // A 200 x 40 crop gives 240 x 48. A 2000 x 40 crop would be 2400 wide, so it is fitted into
    // 960 x 48 below and comes out as 960 x 19.
    const int natural = int(std::lround(48.0 * cropSize.width() / cropSize.height()));
    // A very tall, thin crop can round to 0; at least one column is kept so that the size stays
    // valid.
    if (natural <= 960)
        return QSize(std::max(1, natural), 48);
    return cropSize.scaled(960, 48, Qt::KeepAspectRatio);
}

int PPOCR_onnx_strategy::recognitionCropWidth(const QSize &cropSize, bool coreML)
{
    // With CoreML the input width is fixed, so no box is turned away as too narrow, whatever its
    // size.
    if (coreML)
        return 960;
    if (cropSize.width() <= 0 || cropSize.height() <= 0)
        return 0;
    const QSize scaled = cropSize.scaled(960, 48, Qt::KeepAspectRatio);
    // Rounding down makes this the test for too narrow: a 20 x 40 crop scales to 24 x 48 and gives
    // 0, while 30 x 40 scales to 36 x 48 and gives 32. Boxes narrower than about two thirds of
    // their height are thus left out.
    return std::min(960, (scaled.width() / 32) * 32);
}

QImage PPOCR_onnx_strategy::linePicture(const InferenceImage &image, const QRect &box, bool coreML)
{
    const std::shared_ptr<const FramePicture> full = image.source;
    QImage view;
    QRect area;
    if (full) {
        // The aligned rectangle is the smallest whole-pixel one that contains the mapped box, so
        // fractions at its edges do not cut off strokes.
        area = image.mapRectToSourceF(box).toAlignedRect();
    } else {
        view = image.toQImage();
        if (view.isNull())
            return QImage();
        // A box reaching over the edge is clipped; one lying wholly outside becomes empty and,
        // without CoreML, fails the width test below.
        area = box.intersected(view.rect());
    }
    if (recognitionCropWidth(area.size(), coreML) <= 0)
        return QImage(); // too narrow to hold a character
    const QSize size = coreML ? area.size().scaled(960, 48, Qt::KeepAspectRatio) : recognitionCropSize(area.size());
    if (full)
        return full->scaled(area, size);
    return ImageFramePicture(view).scaled(area, size);
}

void PPOCR_onnx_strategy::recognizeBatch(const std::vector<InferenceImage *> &images, QList<QStringList> &texts,
                                         QList<QList<QRect>> &boxes, QString *error)
{
    QString failure;
    recognizeBatchChecked(images, texts, boxes, &failure);
    // currentPair has let go of the mutex by now, and setLastError takes it itself. An empty
    // failure is stored too, which clears the message of an earlier call.
    setLastError(failure);
    if (error)
        *error = failure;
}

namespace {

// One line of a picture on its way to the recogniser: the crop, the picture it belongs to and the
// index of its box there.
struct LineCrop
{
    // Held by pointer so that the image keeps its address while the vector of crops grows;
    // readCrops passes on raw pointers to it.
    std::unique_ptr<InferenceImage> image;
    size_t owner;
    // Refers to the box list as it stood when the crops were made; sorting that list afterwards
    // would give readings to the wrong boxes.
    size_t box;
};

// The recogniser's crops of the boxes (buffer coordinates, top to bottom) of one picture, each its
// line picture padded for the recogniser (made here unless given, without CoreML). Boxes too
// narrow to hold a character get no crop.
void appendLineCrops(const InferenceImage &image, size_t owner, const std::vector<QRect> &boxes, bool coreML,
                     std::vector<LineCrop> *crops, const std::vector<QImage> *linePictures = nullptr)
{
    // Ready-made pictures are matched to boxes by index alone, so a list of another length is
    // ignored and the pictures are made again.
    const bool given = linePictures && !coreML && linePictures->size() == boxes.size();
    for (size_t b = 0; b < boxes.size(); ++b) {
        const QImage picture =
            given ? (*linePictures)[b] : PPOCR_onnx_strategy::linePicture(image, boxes[b], coreML);
        // Skipping leaves no gap in crops, which is why each crop carries its box index instead of
        // relying on its position.
        if (picture.isNull())
            continue; // too narrow to hold a character
        if (coreML) {
            // One fixed size for every crop lets readCrops send them all as a single batch; in the
            // other branch widths differ, for instance 256 for a picture 240 wide.
            crops->push_back({std::make_unique<InferenceImage>(picture, 960, 48, -1), owner, b});
        } else {
            const QImage line = PPOCR_onnx_strategy::recognitionLine(picture);
            crops->push_back({std::make_unique<InferenceImage>(line, line.width(), 48, -1), owner, b});
        }
    }
}

// Reads every crop; false with the reason in failure.
bool readCrops(TextRecognizer &recognizer, bool coreML, std::vector<LineCrop> &crops,
               std::vector<std::string> *recognised, QString *failure)
{
    if (coreML) {
        std::vector<InferenceImage *> all;
        for (LineCrop &c : crops)
            all.push_back(c.image.get());
        *recognised = recognizer.recognizeBatch(all, 960, 48, failure);
        // Success is judged by failure alone, so it must be empty on entry.
        return failure->isEmpty();
    }
    recognised->reserve(crops.size());
    for (LineCrop &c : crops) {
        const std::vector<std::string> one = recognizer.recognizeBatch({c.image.get()}, 960, 48, failure);
        if (!failure->isEmpty())
            return false;
        // An entry is added even when nothing came back, so that recognised[k] stays the reading
        // of crops[k].
        recognised->push_back(one.empty() ? std::string() : one.front());
    }
    return true;
}

} // namespace

void PPOCR_onnx_strategy::recognizeBatchChecked(const std::vector<InferenceImage *> &images,
                                                QList<QStringList> &texts, QList<QList<QRect>> &boxes,
                                                QString *failure)
{
    const qsizetype n = qsizetype(images.size());
    if (n == 0)
        return;
    // The lists are only lengthened, never cleared, and readings are appended to their entries; a
    // caller reusing them gets new results after the old ones.
    while (texts.size() < n)
        texts.append(QStringList());
    while (boxes.size() < n)
        boxes.append(QList<QRect>());

    // Held for the whole recognition, whatever happens to the process-wide pair meanwhile.
    const PaddleModelPair pair = currentPair(failure);
    if (!pair.isSet())
        return;
    const std::shared_ptr<TextDetector> detector = pair.detector;
    const std::shared_ptr<TextRecognizer> recognizer = pair.recognizer;

    std::vector<std::vector<QRect>> found = detector->detectBatch(images, 960, 768, 0, failure);
    if (!failure->isEmpty())
        return;
    // Guarantees one box list per image, so the indexing by i below is valid even if fewer lists
    // came back.
    found.resize(images.size());

    std::vector<LineCrop> crops;
    const bool coreML = detector->coreMLInUse;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i])
            continue;
        // Has to come before the crops are made, since they store positions in the sorted list.
        std::stable_sort(found[i].begin(), found[i].end(), boxTopLess);
        appendLineCrops(*images[i], i, found[i], coreML, &crops);
    }
    // Finding no text is not an error: failure stays empty and so do the entries.
    if (crops.empty())
        return;

    std::vector<std::string> recognised;
    if (!readCrops(*recognizer, coreML, crops, &recognised, failure))
        return;

    // Every box starts with an empty reading; those without a crop keep it and are dropped by
    // collectReadings.
    std::vector<std::vector<QString>> readings(images.size());
    for (size_t i = 0; i < images.size(); ++i)
        readings[i].resize(found[i].size());
    // Hands the flat list back to its pictures. With two boxes in image 0, none in image 1 and one
    // in image 2, the owners are 0, 0, 2, and the third reading goes to readings[2][0].
    for (size_t k = 0; k < recognised.size() && k < crops.size(); ++k)
        readings[crops[k].owner][crops[k].box] = QString::fromStdString(recognised[k]);
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i])
            collectReadings(*images[i], found[i], readings[i], &texts[qsizetype(i)], &boxes[qsizetype(i)]);
    }
}

bool PPOCR_onnx_strategy::detectBoxes(InferenceImage *image, std::vector<QRect> *boxes, QString *failure)
{
    boxes->clear();
    // A null record counts as a picture without boxes, not as a failure.
    if (!image)
        return true;
    const PaddleModelPair pair = currentPair(failure);
    if (!pair.isSet())
        return false;
    std::vector<std::vector<QRect>> found = pair.detector->detectBatch({image}, 960, 768, 0, failure);
    if (!failure->isEmpty())
        return false;
    if (!found.empty())
        *boxes = std::move(found.front());
    // The same order as in recognizeBatchChecked, so both routes list a frame's texts alike.
    std::stable_sort(boxes->begin(), boxes->end(), boxTopLess);
    return true;
}

bool PPOCR_onnx_strategy::readBoxes(InferenceImage *image, const std::vector<QRect> &boxes,
                                    std::vector<QString> *readings, QString *failure,
                                    const std::vector<QImage> *linePictures)
{
    // Done before any return, so that there is one entry per box even when the call fails.
    readings->assign(boxes.size(), QString());
    if (!image || boxes.empty())
        return true;
    // Asked for separately from detectBoxes, so the two steps may use different pairs if the
    // published one changed between them.
    const PaddleModelPair pair = currentPair(failure);
    if (!pair.isSet())
        return false;
    std::vector<LineCrop> crops;
    const bool coreML = pair.detector->coreMLInUse;
    appendLineCrops(*image, 0, boxes, coreML, &crops, linePictures);
    if (crops.empty())
        return true;
    std::vector<std::string> recognised;
    if (!readCrops(*pair.recognizer, coreML, crops, &recognised, failure))
        return false;
    for (size_t k = 0; k < recognised.size() && k < crops.size(); ++k)
        (*readings)[crops[k].box] = QString::fromStdString(recognised[k]);
    return true;
}

void PPOCR_onnx_strategy::collectReadings(const InferenceImage &image, const std::vector<QRect> &boxes,
                                          const std::vector<QString> &readings, QStringList *texts,
                                          QList<QRect> *frameBoxes)
{
    for (size_t b = 0; b < boxes.size() && b < readings.size(); ++b) {
        // Trimming serves only this test; a reading that is kept goes in with its spaces. Box and
        // text are appended together, so both lists stay parallel.
        if (readings[b].trimmed().isEmpty())
            continue;
        frameBoxes->append(image.mapRectToSource(boxes[b]));
        texts->append(readings[b]);
    }
}

void PPOCR_onnx_strategy::recognize(const QImage &image, QStringList &lines, QList<QRect> &boxes)
{
    // Cleared before the null check, so an empty picture does not leave an earlier message
    // standing.
    setLastError(QString());
    if (image.isNull())
        return;
    QString failure;
    const PaddleModelPair pair = currentPair(&failure);
    if (!pair.isSet()) {
        setLastError(failure);
        return;
    }
    const std::shared_ptr<TextDetector> detector = pair.detector;
    const std::shared_ptr<TextRecognizer> recognizer = pair.recognizer;

    QList<QRect> found = detector->detect(image, &failure);
    if (!failure.isEmpty()) {
        setLastError(failure);
        return;
    }
    std::stable_sort(found.begin(), found.end(), boxTopLess);
    QList<QPair<QRect, QString>> pairs;
    for (const QRect &box : found)
        pairs.append({box, QString::fromStdString(recognizer->recognize(image.copy(box)))});

    // Marks boxes already taken into the line of a higher box, so that none starts a second line.
    std::vector<char> member(size_t(pairs.size()), 0);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (member[size_t(i)])
            continue;
        QList<QPair<QRect, QString>> line{pairs[i]};
        const QRect &key = pairs[i].first;
        for (qsizetype j = i + 1; j < pairs.size(); ++j) {
            const int top = pairs[j].first.top();
            // A box joins when its top lies in the upper 70 percent of the line's first box: with
            // top 100 and height 40, tops 100 to 127 join. Later boxes are measured against that
            // first box, not the last one added, so a slanting row cannot pull the line further
            // and further down.
            if (!member[size_t(j)] && key.top() <= top && top < key.top() + 0.7 * key.height()) {
                member[size_t(j)] = 1;
                line.append(pairs[j]);
            }
        }
        // The boxes were gathered by height, so they are put into reading order here.
        std::stable_sort(line.begin(), line.end(),
                         [](const auto &a, const auto &b) { return boxLeftLess(a.first, b.first); });
        QString text;
        for (const auto &pair : line) {
            // One entry per box but one text per line, so the two output lists can differ in
            // length.
            boxes.append(pair.first);
            if (line.size() >= 2)
                text += QLatin1Char(' ');
            text += pair.second;
        }
        lines.append(text);
    }
}

QStringList PPOCR_onnx_strategy::recognizeLines(const QImage &image)
{
    QStringList lines;
    QList<QRect> boxes;
    recognize(image, lines, boxes);
    return lines;
}

void PPOCR_onnx_strategy::setAppleOCRLanguages(const QStringList &codes)
{
    appleOCR.setRecognitionLanguages(codes);
}

void PPOCR_onnx_strategy::appleOCRRecognize(const QImage &image, QStringList &texts, QList<QRect> &boxes)
{
    // lastError is not touched by the Apple calls; it tells of PaddleOCR recognitions only.
    appleOCR.recognize(image, &texts, &boxes);
}

QStringList PPOCR_onnx_strategy::appleOCRRecognizeLines(const QImage &image)
{
    QStringList texts;
    appleOCR.recognize(image, &texts, nullptr);
    return texts;
}

void PPOCR_onnx_strategy::appleOCRRecognizeBatch(const std::vector<InferenceImage *> &images,
                                                 QList<QStringList> &texts, QList<QList<QRect>> &boxes,
                                                 QStringList *errors)
{
    appleOCR.recognizeBatch(images, &texts, &boxes, errors);
}

bool PPOCR_onnx_strategy::startAppleOCR(QString *error)
{
    return appleOCR.start(error);
}

QRect mapRectFromScaled(const QRect &r, const QImage &image, int w, int h)
{
    if (image.width() <= 0 || image.height() <= 0)
        return r;
    // Repeats the scaling to learn the copy's real size, which is usually not w x h: 1920 x 1080
    // into 960 x 768 gives 960 x 540. Both factors are then 0.5, and a box at (10, 20) of 100 x 30
    // maps to (20, 40) of 200 x 60.
    const QSize scaled = image.size().scaled(w, h, Qt::KeepAspectRatio);
    const double fx = double(scaled.width()) / image.width();
    // Kept apart from fx because the scaled size is cut to whole pixels: 1000 x 333 becomes 960 x
    // 319, so the two factors differ slightly.
    const double fy = double(scaled.height()) / image.height();
    // An extremely flat picture can scale to a height of 0, such as 2000 x 1 into 960 x 768; the
    // rectangle is then returned as it came instead of being divided by zero.
    if (fx <= 0 || fy <= 0)
        return r;
    return QRect(int(std::trunc(r.left() / fx)), int(std::trunc(r.top() / fy)), int(std::trunc(r.width() / fx)),
                 int(std::trunc(r.height() / fy)));
}

QList<QRect> mapRectsFromScaled(const QList<QRect> &rects, const QImage &image, int w, int h)
{
    QList<QRect> out;
    out.reserve(rects.size());
    for (const QRect &r : rects)
        out.append(mapRectFromScaled(r, image, w, h));
    return out;
}
