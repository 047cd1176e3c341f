#include "job/video_dcode.h"
#include "model/cpu_cores.h"

#include <QDebug>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QFuture>

#include "ocr/inference_image.h"
#include "job/recognition_resources.h"
#include "media/keep_awake.h"
#include "media/ffmpeg_media.h"
#include "ocr/ort_support.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_change.h"

namespace {

constexpr int kMaxRecognitionThreads = 8;
// The share of the frames' full recognition work a run does, with unchanged text reused.
constexpr double kRecognitionShareSpent = 0.5;
constexpr int kInputWidth = 960;
constexpr int kInputHeight = 768;

// One sampled frame on its way through recognition. A frame without a picture (damaged, or its
// cut-out could not be made) has no image and is reported with empty lists.
//
// With PaddleOCR a frame whose text has not changed reuses the work done for an earlier frame:
//   - the detection, when its whole picture is the one that detection ran on, up to compression
//     noise (a TextArea is shared by the frames that use it); or when the letters inside the boxes
//     of the track a few frames back (kLag) are still the same and no letters appeared beside them.
//     The frame a few back is known without waiting for the detections in between, so frames still
//     detect side by side; and a frame after one that skipped the detector checks the same track
//     without waiting at all;
//   - the readings, when its boxes are at the places of the boxes of the frame that began its track
//     and the letters inside them are the same (a Track is the run of such frames). Letters are
//     compared both as the detector sees them and as the recogniser reads them (the line picture
//     of each box, from the full-resolution frame): a digit or a mark that changes in small text
//     is a few pixels of the one and several dozen of the other. A track is read on its first and
//     third frames and on every fourth sampled frame (kReadEvery), also where the picture stands
//     still, so that the text agreed for its block has several readings of its own pixels to
//     outvote a stray mark (a frame due to be read whose line pictures are the ones the track's
//     latest read was given, up to an encoder's noise on a clean still picture, takes that read's
//     readings: the recogniser would give them again); the frames in between take, box by box, what most of the track's latest reads
//     before them agree on (the latest on a tie), so that a stray mark of one read is not copied
//     into the frames after it.
// A run can be told to read every sampled frame instead (readEveryFrame): what it gives is what a
// run with reuse has to give.
// Frames go through this side by side; each one waits only for the plan and the decision of the
// frame before it, which began before it.
struct Track;

struct TextArea
{
    QImage grey; // the picture of the frame that made it
    std::mutex mutex;
    std::condition_variable found;
    bool ready = false;
    std::vector<QRect> boxes; // buffer coordinates, top to bottom
    // Set when no detection ran: the track whose letters were found unchanged (boxes are its own).
    std::shared_ptr<const Track> basis;
};

// The detections and readings of a run that may run at once: one per recognition thread. Frames
// waiting for the frames before them hold none, so that a waiting frame never leaves a core idle.
class WorkPermits
{
public:
    explicit WorkPermits(int count) : m_free(count) {}
    void acquire()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_released.wait(guard, [this] { return m_free > 0; });
        --m_free;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_free;
        }
        m_released.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    int m_free;
};

class PermitHeld
{
public:
    explicit PermitHeld(WorkPermits &permits) : m_permits(permits) { m_permits.acquire(); }
    ~PermitHeld() { m_permits.release(); }
    PermitHeld(const PermitHeld &) = delete;
    PermitHeld &operator=(const PermitHeld &) = delete;

private:
    WorkPermits &m_permits;
};

struct Track
{
    std::vector<QRect> boxes;   // of the frame that began it
    QImage grey;                // that frame's grey picture
    std::vector<TextChange::Letters> patches; // its grey picture inside them
    std::vector<TextChange::Letters> lines;   // the grey of its line pictures of them (null for a box too narrow)
    std::vector<TextChange::LetterTone> tones; // of the letters in each box
    int frames = 0;
    // Readings of its read frames, in frame order; each is filled before its frame is reported.
    std::vector<std::shared_ptr<std::vector<QString>>> reads;
    // The latest frame the recogniser read: its boxes, the line pictures it read and its readings.
    std::vector<QRect> readBoxes;
    std::vector<QImage> readPictures;
    std::shared_ptr<std::vector<QString>> readings;

    // Its grey picture prepared for looking beside its boxes, for letters of either tone (bright
    // first): made by the first frame that looks, shared by the frames after it.
    const TextChange::LettersBeside &beside(bool bright, const TextChange::LetterTone &tone) const
    {
        const int i = bright ? 0 : 1;
        std::call_once(m_besideMade[i], [&] { m_beside[i] = TextChange::lettersBeside(grey, tone); });
        return m_beside[i];
    }

private:
    mutable std::once_flag m_besideMade[2];
    mutable TextChange::LettersBeside m_beside[2];
};

struct Batch
{
    qint64 timeMs = 0;
    std::vector<std::unique_ptr<InferenceImage>> images;
    QList<QStringList> texts;
    QList<QList<QRect>> boxes;
    QString error;             // recognition failed as a whole: the run fails
    QStringList imageErrors;   // per image: why the engine could not read it

    // PaddleOCR's reuse (see above). previous and lagged are dropped once this frame has decided.
    std::shared_ptr<Batch> previous;
    std::shared_ptr<Batch> lagged; // the sampled frame kLag before this one
    qint64 sampleIndex = 0;
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool planned = false;               // area is set
    bool decided = false;               // track, bufferBoxes and readings are set
    std::shared_ptr<TextArea> area;
    std::shared_ptr<Track> track;
    std::vector<QRect> bufferBoxes;
    std::shared_ptr<std::vector<QString>> readings; // its own when read
    // When not read: the latest reads of its track before it, whose agreement it takes.
    std::vector<std::shared_ptr<std::vector<QString>>> readsBefore;
    bool detected = false;
    bool read = false;
    // Due to be read, but its line pictures are those of the track's latest read: that read's
    // readings are its own.
    bool readAgain = false;

    // A frame with nothing to plan or decide (no picture): the next one starts afresh.
    void settle()
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        planned = decided = true;
        previous.reset();
    }
};

// How far back the frame lies whose track tells whether a frame needs the detector. The frames in
// between detect side by side; each of them is a detection wasted where the text changed just before
// it (they would have found the new text still). The same at every core count, so that a run decides
// the same for every frame whatever its cores: four detections at once and the readings and the
// decoding beside them keep eight cores busy.
constexpr qint64 kLag = 4;
// Every this many sampled frames a frame is read whatever the letters say.
constexpr qint64 kReadEvery = 4;

// The line pictures of a frame's boxes (what the recogniser would read there) and their grey, made
// once per box.
class FrameLines
{
public:
    explicit FrameLines(const InferenceImage *image) : m_image(image) {}
    const QImage &picture(const QRect &box) { return made(box).picture; }
    const QImage &grey(const QRect &box) { return made(box).grey; }
    // Makes the line pictures of the boxes now (before a frame waits for the one before it).
    void prepare(const std::vector<QRect> &boxes)
    {
        for (const QRect &box : boxes)
            made(box);
    }

    // What sameLettersAt found for box k of a track on this frame, once asked.
    std::optional<bool> checked(const std::shared_ptr<const Track> &track, size_t k) const
    {
        for (const Checked &c : m_checked)
            if (c.track == track && c.box == k)
                return c.same;
        return std::nullopt;
    }
    void setChecked(const std::shared_ptr<const Track> &track, size_t k, bool same)
    {
        m_checked.push_back({track, k, same});
    }

private:
    struct Checked
    {
        std::shared_ptr<const Track> track;
        size_t box;
        bool same;
    };
    std::vector<Checked> m_checked;

    struct Line
    {
        QRect box;
        QImage picture;
        QImage grey;
    };
    const Line &made(const QRect &box)
    {
        for (const Line &line : m_made)
            if (line.box == box)
                return line;
        Line line{box, QImage(), QImage()};
        if (m_image) {
            line.picture = PPOCR_onnx_strategy::linePicture(*m_image, box);
            line.grey = TextChange::greyOf(line.picture);
        }
        m_made.push_back(std::move(line));
        return m_made.back();
    }

    const InferenceImage *m_image;
    std::deque<Line> m_made;
};

// Two line pictures are the same to the recogniser when no pixel of one is more than this many
// levels off in any channel from the other, and the pixels are off by at most kLineNoiseMean on
// average: what an encoder's noise does to a clean still picture from one frame to another (grain,
// a moving texture behind the letters or a changed letter are far more).
constexpr int kLineNoiseMax = 20;
constexpr int kLineNoiseMean = 2;

bool sameLinePicture(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size() || a.format() != b.format())
        return false;
    if (a == b)
        return true;
    int bytes = 0;
    switch (a.format()) {
    case QImage::Format_Grayscale8:
        bytes = 1;
        break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        bytes = 3;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        bytes = 4;
        break;
    default:
        return false; // only the same pixels
    }
    qint64 total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *ra = a.constScanLine(y);
        const uchar *rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int off = 0;
            for (int c = 0; c < bytes; ++c)
                off = std::max(off, std::abs(int(ra[x * bytes + c]) - int(rb[x * bytes + c])));
            if (off > kLineNoiseMax)
                return false;
            total += off;
        }
    }
    return total <= qint64(kLineNoiseMean) * a.width() * a.height();
}

// The box of the grey picture (clipped to it), as TextChange::patchOf gives it, without a copy:
// valid while grey lives.
QImage patchView(const QImage &grey, const QRect &box)
{
    const QRect area = box.intersected(grey.rect());
    if (area.isEmpty())
        return QImage();
    return QImage(grey.constScanLine(area.top()) + area.left(), area.width(), area.height(), grey.bytesPerLine(),
                  grey.format());
}

// True when the letters in the track's box k are the letters of the frame there, as the detector
// sees them and as the recogniser would read them. A box too narrow to read has no line picture in
// either.
bool sameLettersIn(const Track &track, size_t k, const QImage &grey, FrameLines &lines)
{
    if (!TextChange::sameLetters(track.patches[k], patchView(grey, track.boxes[k])))
        return false;
    const QImage &line = lines.grey(track.boxes[k]);
    if (track.lines[k].patch.isNull() && line.isNull())
        return true;
    return TextChange::sameLetters(track.lines[k], line);
}

// sameLettersIn, asked once per frame, track and box.
bool sameLettersAt(const std::shared_ptr<const Track> &track, size_t k, const QImage &grey, FrameLines &lines)
{
    if (const std::optional<bool> known = lines.checked(track, k))
        return *known;
    const bool same = sameLettersIn(*track, k, grey, lines);
    lines.setChecked(track, k, same);
    return same;
}

// True when the letters of the track are still where they were in the grey picture, and nothing
// that looks like letters appeared beside them: the detector would find the same boxes. A track may
// hold letters of both tones (white letters in a black outline read as dark in a small box): beside
// the boxes, no new letters of either.
bool textStill(const std::shared_ptr<const Track> &known, const QImage &grey, FrameLines &lines)
{
    const Track &track = *known;
    if (track.boxes.empty() || track.grey.size() != grey.size())
        return false;
    for (const TextChange::LetterTone &tone : track.tones)
        if (!tone.valid)
            return false;
    for (size_t k = 0; k < track.boxes.size(); ++k)
        if (!sameLettersAt(known, k, grey, lines))
            return false;
    for (const bool bright : {true, false}) {
        // The threshold that takes in the faintest letters of this tone.
        std::optional<TextChange::LetterTone> outside;
        for (const TextChange::LetterTone &tone : track.tones) {
            if (tone.bright != bright)
                continue;
            if (!outside) {
                outside = tone;
            } else {
                outside->threshold = bright ? std::min(outside->threshold, tone.threshold)
                                            : std::max(outside->threshold, tone.threshold);
                outside->slack = std::max(outside->slack, tone.slack);
            }
        }
        if (outside && !TextChange::noNewLetters(track.beside(bright, *outside), grey, track.boxes))
            return false;
    }
    return true;
}

// The reads of a track a frame that reuses them looks at: the latest ones.
constexpr size_t kAgreeingReads = 5;

// What reads (in frame order) agree on, box by box: the reading most of them have, the latest of
// the most common ones on a tie. Called once those reads are done.
std::shared_ptr<std::vector<QString>> agreedReadings(const std::vector<std::shared_ptr<std::vector<QString>>> &reads,
                                                     size_t boxes)
{
    auto agreed = std::make_shared<std::vector<QString>>(boxes);
    for (size_t box = 0; box < boxes; ++box) {
        int best = 0;
        for (size_t i = reads.size(); i-- > 0;) {
            const std::vector<QString> &read = *reads[i];
            if (box >= read.size())
                continue;
            int votes = 0;
            for (const auto &other : reads)
                votes += (box < other->size() && (*other)[box] == read[box]) ? 1 : 0;
            if (votes > best) {
                best = votes;
                (*agreed)[box] = read[box];
            }
        }
    }
    return agreed;
}

// Reads one frame with PaddleOCR, reusing what the frames before it found where its text has not
// changed; never throws.
void readWithReuse(PPOCR_onnx_strategy *strategy, WorkPermits *permits, Batch *batch)
{
    std::shared_ptr<Batch> previous = std::move(batch->previous);
    auto waitFor = [](Batch &other, bool Batch::*flag) {
        std::unique_lock<std::mutex> guard(other.stateMutex);
        other.stateChanged.wait(guard, [&] { return other.*flag; });
    };
    auto publish = [batch](bool Batch::*flag) {
        {
            std::lock_guard<std::mutex> guard(batch->stateMutex);
            batch->*flag = true;
        }
        batch->stateChanged.notify_all();
    };
    InferenceImage *image = batch->images.empty() ? nullptr : batch->images.front().get();
    const QImage grey = image ? TextChange::greyOf(image->toQImage()) : QImage();
    FrameLines lines(image);

    // The line pictures the checks below will most likely compare, made before waiting for the frames
    // before this one: those of the boxes of the latest track already known.
    auto trackKnown = [](Batch *other) -> std::shared_ptr<Track> {
        if (!other)
            return nullptr;
        std::lock_guard<std::mutex> guard(other->stateMutex);
        return other->decided ? other->track : nullptr;
    };
    std::shared_ptr<Track> likely = trackKnown(previous.get());
    if (!likely)
        likely = trackKnown(batch->lagged.get());
    if (likely)
        lines.prepare(likely->boxes);
    likely.reset();

    // The plan: the detection of the frame before, or one of this frame's own.
    std::shared_ptr<TextArea> previousArea;
    if (previous) {
        waitFor(*previous, &Batch::planned);
        previousArea = previous->area;
    }
    std::shared_ptr<Batch> lagged = std::move(batch->lagged);
    const bool due = batch->sampleIndex % kReadEvery == 0;
    std::shared_ptr<TextArea> area;
    if (previousArea && TextChange::bandUnchanged(previousArea->grey, grey)) {
        area = previousArea;
    } else {
        std::shared_ptr<const Track> known;
        if (previousArea && previousArea->basis) {
            known = previousArea->basis;
        } else if (lagged) {
            waitFor(*lagged, &Batch::decided);
            known = lagged->track;
        }
        area = std::make_shared<TextArea>();
        area->grey = grey;
        if (known && textStill(known, grey, lines)) {
            area->boxes = known->boxes;
            area->basis = known;
            area->ready = true;
        } else {
            batch->detected = true;
        }
    }
    lagged.reset();
    batch->area = area;
    publish(&Batch::planned);

    std::vector<QRect> boxes;
    if (batch->detected) {
        try {
            const PermitHeld permit(*permits);
            strategy->detectBoxes(image, &boxes, &batch->error);
        } catch (const std::exception &e) {
            batch->error = VideoDcode::tr("识别失败: %1").arg(QString::fromUtf8(e.what()));
        } catch (...) {
            batch->error = VideoDcode::tr("识别失败");
        }
        {
            std::lock_guard<std::mutex> guard(area->mutex);
            area->boxes = boxes;
            area->ready = true;
        }
        area->found.notify_all();
    } else {
        std::unique_lock<std::mutex> guard(area->mutex);
        area->found.wait(guard, [&] { return area->ready; });
        boxes = area->boxes;
    }

    // The decision: the track of the frame before goes on, or this frame begins one.
    lines.prepare(boxes);
    std::shared_ptr<Track> track;
    if (previous) {
        waitFor(*previous, &Batch::decided);
        track = previous->track;
    }
    previous.reset();
    bool same = track && TextChange::sameBoxes(track->boxes, boxes);
    for (size_t k = 0; same && k < boxes.size(); ++k)
        same = sameLettersAt(track, k, grey, lines);
    if (!same) {
        track = std::make_shared<Track>();
        track->boxes = boxes;
        track->grey = grey;
        for (const QRect &box : boxes) {
            track->patches.push_back(TextChange::lettersOf(TextChange::patchOf(grey, box)));
            track->lines.push_back(TextChange::lettersOf(lines.grey(box)));
            track->tones.push_back(track->patches.back().tone);
        }
    }
    const int position = track->frames++;
    batch->read = !boxes.empty() && batch->error.isEmpty() && (position == 0 || position == 2 || due);
    if (batch->read) {
        // The recogniser reads the line pictures of the boxes; where they are those of the track's
        // latest read up to compression noise (a clean still picture), it would read the same
        // again: this frame's reading is that one.
        bool again = track->readings && track->readBoxes == boxes;
        for (size_t k = 0; again && k < boxes.size(); ++k)
            again = sameLinePicture(lines.picture(boxes[k]), track->readPictures[k]);
        if (again) {
            batch->readings = track->readings;
            batch->read = false;
            batch->readAgain = true;
        } else {
            batch->readings = std::make_shared<std::vector<QString>>();
            track->readBoxes = boxes;
            track->readPictures.clear();
            for (const QRect &box : boxes)
                track->readPictures.push_back(lines.picture(box));
            track->readings = batch->readings;
        }
        track->reads.push_back(batch->readings);
    } else {
        const size_t from = track->reads.size() > kAgreeingReads ? track->reads.size() - kAgreeingReads : 0;
        batch->readsBefore.assign(track->reads.begin() + std::ptrdiff_t(from), track->reads.end());
    }
    batch->track = track;
    batch->bufferBoxes = boxes;
    publish(&Batch::decided);

    if (!batch->read)
        return;
    try {
        const PermitHeld permit(*permits);
        std::vector<QImage> pictures;
        for (const QRect &box : boxes)
            pictures.push_back(lines.picture(box));
        strategy->readBoxes(image, boxes, batch->readings.get(), &batch->error, &pictures);
    } catch (const std::exception &e) {
        batch->error = VideoDcode::tr("识别失败: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        batch->error = VideoDcode::tr("识别失败");
    }
}

// Recognises one batch in place; never throws. The batch's error is the one of its own call.
void recognizeBatch(PPOCR_onnx_strategy *strategy, int engineId, Batch *batch)
{
    std::vector<InferenceImage *> images;
    images.reserve(batch->images.size());
    for (auto &image : batch->images)
        images.push_back(image.get());
    if (images.empty())
        return;
    try {
        if (engineId == 0)
            strategy->appleOCRRecognizeBatch(images, batch->texts, batch->boxes, &batch->imageErrors);
        else
            strategy->recognizeBatch(images, batch->texts, batch->boxes, &batch->error);
    } catch (const std::exception &e) {
        batch->error = VideoDcode::tr("识别失败: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        batch->error = VideoDcode::tr("识别失败");
    }
}

// What a run could not read: the damaged frames the source handed out (sampled or not), and the
// sampled frames the engine could not read. Frames come in presentation order.
class DamageLedger
{
public:
    struct Stretch
    {
        double fromMs = 0;
        double toMs = 0;
        QString why;
    };

    // A frame of the range; a sampled frame counts as touched when it, or any frame since the
    // previous sampled one, is damaged.
    void frame(double ms, double durationMs, bool damaged, const QString &why, bool sampled)
    {
        if (damaged) {
            // One stretch for damage without a good frame in between, naming each cause once.
            if (m_open) {
                Stretch &last = m_decoding.back();
                last.toMs = ms + durationMs;
                const QString comma = VideoDcode::tr("、");
                if (!last.why.split(comma).contains(why))
                    last.why += comma + why;
            } else {
                m_decoding.push_back({ms, ms + durationMs, why});
            }
            m_sinceSample = true;
        }
        m_open = damaged;
        if (sampled) {
            ++m_sampled;
            if (m_sinceSample)
                ++m_touched;
            m_sinceSample = false;
        }
    }
    // A stretch of `count` damaged frames from ms on, `sampledCount` of them sampled, the last one
    // sampled or not: the same as that many calls of frame(), in one step.
    void damagedStretch(double ms, double durationMs, qint64 count, const QString &why, qint64 sampledCount,
                        bool endsOnSample)
    {
        const double toMs = ms + durationMs * double(count);
        if (m_open) {
            Stretch &last = m_decoding.back();
            last.toMs = toMs;
            if (!last.why.split(QStringLiteral("、")).contains(why))
                last.why += QStringLiteral("、") + why;
        } else {
            m_decoding.push_back({ms, toMs, why});
        }
        m_open = true;
        m_sampled += int(std::min<qint64>(sampledCount, std::numeric_limits<int>::max() - m_sampled));
        m_touched += int(std::min<qint64>(sampledCount, std::numeric_limits<int>::max() - m_touched));
        m_sinceSample = !endsOnSample;
    }
    // A sampled frame the engine could not read; spanMs is the stretch it stands for.
    void unreadable(double ms, double spanMs, const QString &why)
    {
        ++m_touched;
        if (!m_recognition.empty() && m_recognition.back().toMs >= ms - 1 && m_recognition.back().why == why)
            m_recognition.back().toMs = ms + spanMs;
        else
            m_recognition.push_back({ms, ms + spanMs, why});
    }
    void end()
    {
        if (m_sinceSample)
            ++m_touched; // damage after the last sampled frame
        m_sinceSample = false;
    }

    int sampled() const { return m_sampled; }
    int touched() const { return m_touched; }
    bool any() const { return m_touched > 0 || !m_decoding.empty() || !m_recognition.empty(); }
    double longestMs() const
    {
        double longest = 0;
        for (const auto *list : {&m_decoding, &m_recognition})
            for (const Stretch &s : *list)
                longest = std::max(longest, s.toMs - s.fromMs);
        return longest;
    }
    bool tooMuch() const
    {
        return m_touched > VideoDcode::kDamagedShareLimit * std::max(1, m_sampled)
               || longestMs() >= VideoDcode::kDamagedStretchLimitMs - 0.5;
    }
    // "2.64–5.52 秒（数据损坏）" for the first few stretches, in time order.
    QString where() const
    {
        std::vector<Stretch> all(m_decoding);
        all.insert(all.end(), m_recognition.begin(), m_recognition.end());
        std::stable_sort(all.begin(), all.end(), [](const Stretch &a, const Stretch &b) { return a.fromMs < b.fromMs; });
        QStringList parts;
        for (size_t i = 0; i < all.size() && i < 3; ++i)
            parts << VideoDcode::tr("%1–%2 秒（%3）")
                         .arg(all[i].fromMs / 1000.0, 0, 'f', 2)
                         .arg(all[i].toMs / 1000.0, 0, 'f', 2)
                         .arg(all[i].why);
        if (all.size() > 3)
            parts << VideoDcode::tr("另有 %1 处").arg(all.size() - 3);
        return parts.join(VideoDcode::tr("；"));
    }

private:
    std::vector<Stretch> m_decoding;
    std::vector<Stretch> m_recognition;
    bool m_open = false;
    bool m_sinceSample = false;
    int m_sampled = 0;
    int m_touched = 0;
};

} // namespace

bool VideoDcode::readEveryFrame()
{
    return qEnvironmentVariableIntValue("LQXOCR_READ_EVERY_FRAME") != 0;
}

VideoDcode::VideoDcode(QObject *parent) : QThread(parent)
{
    qDebug() << "创建视频解码";
}

VideoDcode::~VideoDcode()
{
    wait();
}

QSize VideoDcode::pictureSizeFor(const QSize &cutout)
{
    if (cutout.width() <= 0 || cutout.height() <= 0)
        return QSize(kInputWidth, 32);
    const QSize scaled = cutout.scaled(inputSizeFor(cutout), Qt::KeepAspectRatio);
    return QSize(std::max(1, scaled.width()), std::max(1, scaled.height()));
}

VideoDcode::ThreadBudget VideoDcode::threadBudget(int cores, double decodeMsPerSample, const QSize &input,
                                                  int recognitionThreads, bool reuse, double bitsPerPixel)
{
    cores = std::max(1, cores);
    ThreadBudget budget;
    if (recognitionThreads > 0) {
        budget.recognition = recognitionThreads;
        budget.decoding = std::max(1, cores - recognitionThreads);
        return budget;
    }
    if (cores == 1 && !reuse)
        return budget; // one decoding (the reading thread itself) and one recognising
    // The work per sampled frame: decoding the frames up to it, against detecting and reading its
    // text (about 0.7 ms per thousand pixels of engine input on one core, of which about half is
    // spent: unchanged text takes the readings of the frames before it). A busy or grainy picture
    // keeps its letters unchanged less often: a quarter more per bit a pixel (a textured 720p clip
    // at 0.14 bits spent 32 ms a sampled frame, a grainy one at 2.4 bits 69 ms).
    const double spent = reuse ? kRecognitionShareSpent * (1.0 + 0.25 * std::max(0.0, bitsPerPixel)) : 1.0;
    const double recognizeMs =
        std::min(1.0, spent) * 0.7e-3 * double(std::max(1, input.width())) * std::max(1, input.height());
    const double decodeMs = std::max(0.0, decodeMsPerSample);
    // The split that samples the most frames a second: the slower of the two sides sets the pace.
    // FFmpeg's frame threads give about 0.7 of a core each beside a running recognition (two of
    // them 1.4 times one thread); the fewer decoding threads on a tie.
    auto framesPerMs = [&](int decoding) {
        const double decoders = decoding == 1 ? 1.0 : 0.7 * decoding;
        const double decoded = decodeMs > 0 ? decoders / decodeMs : std::numeric_limits<double>::infinity();
        return std::min(decoded, double(cores - decoding) / recognizeMs);
    };
    budget.decoding = 1;
    for (int decoding = 2; decoding < cores; ++decoding)
        if (framesPerMs(decoding) > framesPerMs(budget.decoding))
            budget.decoding = decoding;
    if (budget.decoding == 1 && reuse) {
        budget.readerShares = true;
        budget.recognition = std::min(cores, kMaxRecognitionThreads);
        return budget;
    }
    budget.recognition = std::min(cores - budget.decoding, kMaxRecognitionThreads);
    budget.decoding = cores - budget.recognition;
    return budget;
}

QSize VideoDcode::inputSizeFor(const QSize &cutout)
{
    if (cutout.width() <= 0 || cutout.height() <= 0)
        return QSize(kInputWidth, 32);
    const QSize scaled = cutout.scaled(kInputWidth, kInputHeight, Qt::KeepAspectRatio);
    const int h = std::clamp((scaled.height() + 16) / 32 * 32, 32, kInputHeight);
    return QSize(std::max(1, scaled.width()), h);
}

bool VideoDcode::setVideoSource(const QString &path, const QRect &crop, double frameInterval)
{
    videoPath = path;
    cropRect = crop;
    const double interval = std::isfinite(frameInterval) ? frameInterval : 1.0;
    frameStep = std::max(1, static_cast<int>(std::lround(interval)));
    errorText.clear();
    m_openedSource.reset();
    m_openedPath.clear();
    std::unique_ptr<FrameSource> source = frameSourceFactory ? frameSourceFactory() : nullptr;
    if (!source) {
        errorText = tr("没有帧来源");
        return false;
    }
    if (!source->open(path, 0)) {
        errorText = source->errorString();
        return false;
    }
    m_openedSource = std::move(source);
    m_openedPath = path;
    return true;
}

void VideoDcode::releaseSource()
{
    if (isRunning())
        return; // the run owns it
    m_openedSource.reset();
    m_openedPath.clear();
}

bool VideoDcode::stopRequested() const
{
    return stopFlag && stopFlag->load(std::memory_order_relaxed);
}

void VideoDcode::run()
{
    runBatched();
}

void VideoDcode::decode()
{
    runBatched();
}

void VideoDcode::runBatched()
{
    errorText.clear();
    warningText.clear();
    KeepAwake awake;
    const int awakeResult = awake.begin(QStringLiteral("LQXOCR"), QStringLiteral("正在识别视频字幕"));
    if (awakeResult == KeepAwake::Success)
        qDebug() << "开始禁用休眠 Sleep disabled successfully.";
    else
        qDebug().noquote() << QStringLiteral("失败禁用休眠Failed to disable sleep. Error code: %1").arg(awakeResult);

    auto finish = [&] {
        qDebug() << "结束";
        emit completedSig();
        if (awake.isHeld()) {
            const int released = awake.end();
            if (released == KeepAwake::Success)
                qDebug() << "恢复休眠Sleep enabled successfully.";
            else
                qDebug().noquote() << QStringLiteral("失败恢复休眠Failed to enable sleep. Error code: %1").arg(released);
        }
    };
    auto fail = [&](const QString &reason) {
        errorText = reason;
        qWarning().noquote() << reason;
        emit failedSig(reason);
        finish();
    };

    if (!strategy) {
        fail(tr("没有识别引擎"));
        return;
    }
    if (engineId != 0 && engineId != 4) {
        fail(tr("不是光学识别引擎: %1").arg(engineId));
        return;
    }

    // The file setVideoSource opened; a run started without it opens the file itself. Either way
    // the run's source is closed when the run ends.
    std::unique_ptr<FrameSource> sourceOwner;
    if (m_openedSource && m_openedPath == videoPath) {
        sourceOwner = std::move(m_openedSource);
    } else {
        m_openedSource.reset();
        sourceOwner = frameSourceFactory ? frameSourceFactory() : nullptr;
        if (!sourceOwner) {
            fail(tr("没有帧来源"));
            return;
        }
        if (!sourceOwner->open(videoPath, 0)) {
            fail(sourceOwner->errorString());
            return;
        }
    }
    m_openedPath.clear();
    FrameSource &source = *sourceOwner;
    const double startSec = startMs / 1000.0;
    // An end at or before the start (a stream whose length nobody could tell): to the end of the stream.
    const double endSec = endMs > startMs ? endMs / 1000.0 : -1.0;
    const QRect wholeArea = (cropRect.isNull() || cropRect.isEmpty()) ? QRect() : cropRect;

    // Recognition runs beside decoding on threads of its own. PaddleOCR threads all use the job's
    // strategy, whose one model pair runs several frames at once (each call keeps its tensors to
    // itself, each session runs a call on its caller's thread). System text recognition has one
    // engine per thread, kept by the recognition resources for the run's languages. Decoding
    // threads and recognition threads together use no more than the run's cores.
    const int cores = CpuCores::available();
    QSize frame = wholeArea.isNull() ? QSize() : wholeArea.size();
    if (frame.isEmpty()) {
        if (auto *file = dynamic_cast<VideoFrameSource *>(&source))
            frame = file->frameSize();
    }
    // PaddleOCR reuses the work of frames whose text has not changed, unless told to read every
    // sampled frame.
    const bool reuse = engineId == 4 && !readEveryFrame();
    // The step first: the cost of decoding leaves out the frames the step lets the decoder skip.
    source.setFrameStep(frameStep);
    const ThreadBudget budget = threadBudget(cores, source.decodeCostMs() * frameStep,
                                             frame.isValid() ? inputSizeFor(frame) : QSize(kInputWidth, kInputHeight),
                                             recognitionThreads, reuse,
                                             source.bitsPerPixel());
    source.setDecoderThreads(budget.decoding);
    if (!source.setRange(startSec, endSec)) {
        fail(source.errorString());
        return;
    }
    int threads = budget.recognition;
    // Held for the whole run: a release meanwhile frees them only once the run has ended.
    std::vector<std::shared_ptr<PPOCR_onnx_strategy>> heldStrategies;
    std::vector<PPOCR_onnx_strategy *> freeStrategies;
    if (engineId == 4) {
        freeStrategies.assign(size_t(threads), strategy);
    } else {
        heldStrategies = RecognitionResources::instance().systemOcrStrategies(ocrLanguages, threads);
        for (const auto &held : heldStrategies)
            freeStrategies.push_back(held.get());
    }
    if (freeStrategies.empty())
        freeStrategies.push_back(strategy);
    if (engineId == 0) {
        // An engine that cannot start would fail every frame: the run fails at once with its reason.
        QString why;
        if (!freeStrategies.front()->startAppleOCR(&why)) {
            fail(tr("系统文字识别无法启动: %1").arg(why));
            return;
        }
    }
    threads = static_cast<int>(freeStrategies.size());
    // A waiting thread may run a queued recognition itself, so more tasks than pool threads can run
    // at once: each one waits for a free strategy.
    std::mutex freeMutex;
    std::condition_variable strategyFreed;
    auto recognizeWithAnyStrategy = [&](Batch *batch) {
        PPOCR_onnx_strategy *mine = nullptr;
        {
            std::unique_lock<std::mutex> guard(freeMutex);
            strategyFreed.wait(guard, [&] { return !freeStrategies.empty(); });
            mine = freeStrategies.back();
            freeStrategies.pop_back();
        }
        recognizeBatch(mine, engineId, batch);
        {
            std::lock_guard<std::mutex> guard(freeMutex);
            freeStrategies.push_back(mine);
        }
        strategyFreed.notify_one();
    };
    // PaddleOCR frames wait for the frames before them: twice the threads, of which only `threads`
    // detect or read at once. (The permits outlive the pool, which waits for its tasks.)
    WorkPermits permits(threads);
    QThreadPool pool;
    pool.setMaxThreadCount(reuse ? threads * 2 : threads);
    // One batch per frame: frames are spread over the recognition threads and reported in order.
    // Frames that reuse earlier work finish at once: the window lets the threads run ahead of a frame
    // still being read.
    const int maxInFlight = reuse ? threads * 3 + 2 : threads + 2;
    std::deque<std::pair<std::shared_ptr<Batch>, QFuture<void>>> inFlight;
    std::shared_ptr<Batch> lastSampled; // the frame the next one follows, for PaddleOCR's reuse
    std::deque<std::shared_ptr<Batch>> recentSampled; // the last kLag sampled frames, oldest first
    qint64 sampledFrames = 0;
    auto followed = [&](const std::shared_ptr<Batch> &batch) {
        lastSampled = batch;
        ++sampledFrames;
        recentSampled.push_back(batch);
        if (qint64(recentSampled.size()) > kLag)
            recentSampled.pop_front();
    };
    framesRead = framesReused = detectionsRun = 0;

    const double rangeMs = endSec < 0 ? -1.0 : (endSec - startSec) * 1000.0;
    bool cancelled = false;
    QString failure;
    DamageLedger damage;
    const double stepSpanMs = source.frameDurationMs() * frameStep;

    auto report = [&](Batch &batch) {
        if (reuse && !batch.images.empty()) {
            QStringList texts;
            QList<QRect> boxes;
            if (!batch.read && !batch.readAgain && !batch.readsBefore.empty())
                batch.readings = agreedReadings(batch.readsBefore, batch.bufferBoxes.size());
            if (batch.readings)
                PPOCR_onnx_strategy::collectReadings(*batch.images.front(), batch.bufferBoxes, *batch.readings, &texts,
                                                     &boxes);
            batch.texts = {texts};
            batch.boxes = {boxes};
            if (batch.detected)
                ++detectionsRun;
            if (batch.read)
                ++framesRead;
            else if (!batch.bufferBoxes.empty())
                ++framesReused;
        } else if (engineId == 4 && !batch.images.empty()) {
            ++detectionsRun;
            if (!batch.texts.value(0).isEmpty())
                ++framesRead;
        }
        My_sub sub;
        sub.time = batch.timeMs;
        sub.has_rect = 1;
        if (!batch.texts.isEmpty())
            sub.text_list = batch.texts.first();
        if (!batch.boxes.isEmpty())
            sub.rect_list = batch.boxes.first();
        const QString unreadable = batch.imageErrors.value(0);
        if (!unreadable.isEmpty())
            damage.unreadable(batch.timeMs, stepSpanMs, tr("文字识别失败: %1").arg(unreadable));
        emit addTextSig(sub);
        if (rangeMs > 0) {
            const float progress = float((batch.timeMs - startSec * 1000.0) / rangeMs);
            emit progress_updataSig(progress);
        }
        batch.images.clear();
    };
    // Reports the oldest batch once it is recognised; false when recognition failed.
    auto drainOne = [&]() -> bool {
        auto [batch, future] = std::move(inFlight.front());
        inFlight.pop_front();
        future.waitForFinished();
        if (!batch->error.isEmpty()) {
            failure = batch->error;
            return false;
        }
        if (!stopRequested())
            report(*batch);
        return true;
    };

    qint64 counter = 0;
    qint64 decodedFrames = 0;
    // The reading thread that decodes on a core the recognition threads may use holds a permit
    // while it decodes and cuts a frame.
    std::optional<PermitHeld> readerPermit;
    while (failure.isEmpty()) {
        readerPermit.reset();
        if (budget.readerShares)
            readerPermit.emplace(permits);
        if (!source.next())
            break;
        if (const qint64 count = source.currentFrameCount(); count > 1) {
            // Missing frames, counted as one stretch. Its sampled frames are reported with empty
            // lists, unless the stretch alone fails the run: then nothing of it would be kept.
            const double fromMs = source.currentTimeMs();
            const double durationMs = source.frameDurationMs();
            const qint64 firstSampled = (counter + frameStep - 1) / frameStep * frameStep;
            const qint64 last = counter + count - 1;
            const qint64 sampledCount = firstSampled <= last ? (last - firstSampled) / frameStep + 1 : 0;
            damage.damagedStretch(fromMs, durationMs, count, source.currentDamageText(), sampledCount,
                                  last % frameStep == 0);
            if (durationMs * double(count) < kDamagedStretchLimitMs - 0.5) {
                for (qint64 at = firstSampled; at <= last; at += frameStep) {
                    auto batch = std::make_shared<Batch>();
                    batch->timeMs = static_cast<qint64>(std::trunc(fromMs + durationMs * double(at - counter)));
                    batch->settle();
                    followed(batch);
                    inFlight.emplace_back(std::move(batch), QtFuture::makeReadyFuture());
                }
            }
            counter += count;
            readerPermit.reset();
            if (stopRequested()) {
                cancelled = true;
                break;
            }
            while (!inFlight.empty() && (static_cast<int>(inFlight.size()) >= maxInFlight || inFlight.front().second.isFinished())) {
                if (!drainOne())
                    break;
            }
            continue;
        }
        const bool sampled = counter % frameStep == 0;
        const FrameDamage frameDamage = source.currentDamage();
        if (frameDamage == FrameDamage::None)
            ++decodedFrames;
        QString why = source.currentDamageText();
        if (sampled) {
            auto batch = std::make_shared<Batch>();
            batch->timeMs = static_cast<qint64>(std::trunc(source.currentTimeMs()));
            // The cut-out goes to the engine's size in one step from the decoded picture; the
            // picture stays with the record, for the recogniser's crops at full resolution.
            const std::shared_ptr<const FramePicture> picture =
                frameDamage == FrameDamage::Missing ? nullptr : source.currentPicture();
            if (picture) {
                const QRect area = wholeArea.isNull() ? QRect(QPoint(0, 0), picture->size()) : wholeArea;
                const QSize input = inputSizeFor(area.size());
                const QImage cut = picture->scaled(area, pictureSizeFor(area.size()));
                if (!cut.isNull()) {
                    auto image = std::make_unique<InferenceImage>(cut, input.width(), input.height(), batch->timeMs);
                    image->sourceSize = area.size();
                    image->cropRect = wholeArea;
                    image->source = picture;
                    batch->images.push_back(std::move(image));
                } else if (frameDamage == FrameDamage::None) {
                    why = tr("画面无法转换");
                }
            }
            // Reported with empty lists when there is nothing to read.
            const bool readable = !batch->images.empty();
            damage.frame(source.currentTimeMs(), source.frameDurationMs(), frameDamage != FrameDamage::None || !readable,
                         why, true);
            QFuture<void> future;
            if (!readable) {
                batch->settle();
                future = QtFuture::makeReadyFuture();
            } else if (reuse) {
                batch->previous = lastSampled;
                if (qint64(recentSampled.size()) == kLag)
                    batch->lagged = recentSampled.front();
                batch->sampleIndex = sampledFrames;
                future = QtConcurrent::run(&pool, [engine = strategy, &permits, batch] { readWithReuse(engine, &permits, batch.get()); });
            } else {
                future = QtConcurrent::run(&pool, [&recognizeWithAnyStrategy, batch] { recognizeWithAnyStrategy(batch.get()); });
            }
            followed(batch);
            inFlight.emplace_back(std::move(batch), std::move(future));
        } else {
            damage.frame(source.currentTimeMs(), source.frameDurationMs(), frameDamage != FrameDamage::None, why, false);
        }
        ++counter;
        // Released before waiting for a frame's recognition, which may need the permit (or run here).
        readerPermit.reset();
        if (stopRequested()) {
            cancelled = true;
            break;
        }
        while (!inFlight.empty() && (static_cast<int>(inFlight.size()) >= maxInFlight || inFlight.front().second.isFinished())) {
            if (!drainOne())
                break;
        }
    }
    readerPermit.reset();
    if (cancelled) {
        emit cancelSig(0);
        // Recognitions in progress cannot be interrupted: wait for them and drop their frames.
        for (auto &entry : inFlight)
            entry.second.waitForFinished();
        inFlight.clear();
        finish();
        return;
    }
    while (!inFlight.empty() && failure.isEmpty())
        drainOne();
    for (auto &entry : inFlight)
        entry.second.waitForFinished();
    inFlight.clear();
    if (failure.isEmpty() && source.hasError())
        failure = source.errorString();
    if (stopRequested()) {
        emit cancelSig(0);
        finish();
        return;
    }
    damage.end();
    // A run that decoded no frame has read nothing of its video: it never completes.
    if (failure.isEmpty() && decodedFrames == 0) {
        failure = counter == 0 ? tr("识别范围内没有视频帧：文件里找不到可以解码的画面")
                               : tr("视频没有一帧能够解码（共 %1 帧）").arg(counter);
    }
    QStringList notes;
    if (failure.isEmpty() && counter > 0 && frameStep > counter) {
        // Every N-th frame, with N beyond the frames there are: only the first one was read.
        notes << tr("识别间隔（每 %1 帧）比视频的帧数（%2 帧）还长：只识别了第一帧").arg(frameStep).arg(counter);
    }
    if (failure.isEmpty() && damage.any()) {
        const double share = 100.0 * damage.touched() / std::max(1, damage.sampled());
        if (damage.tooMuch()) {
            failure = tr("视频有 %1 个抽样帧无法读取或识别（共 %2 个，%3%），位置：%4")
                          .arg(damage.touched())
                          .arg(damage.sampled())
                          .arg(share, 0, 'f', 1)
                          .arg(damage.where());
        } else {
            notes << tr("有 %1 个抽样帧无法读取或识别（共 %2 个），位置：%3")
                             .arg(damage.touched())
                             .arg(damage.sampled())
                             .arg(damage.where());
        }
    }
    if (failure.isEmpty() && !notes.isEmpty()) {
        warningText = notes.join(QLatin1Char('\n'));
        qWarning().noquote() << warningText;
        emit warningSig(warningText);
    }
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    finish();
}
