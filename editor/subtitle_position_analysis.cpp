#include "editor/subtitle_position_analysis.h"

#include <QDebug>
#include <QSize>

#include <algorithm>
#include <vector>

#include "model/post_filter.h"
#include "ocr/box_grouping.h"

namespace SubtitlePositionAnalysis {

int sampleInterval(qint64 durationMs)
{
    if (durationMs >= 1 && durationMs <= kSamples - 1) {
        qWarning() << "视频时长过短，每帧间隔不足1ms。将尝试每隔1ms取帧。";
        return 1;
    }
    return int(durationMs / kSamples);
}

int jitterHalfRange(int interval)
{
    return std::max(interval / 2, kSmallestJitter);
}

int progressBefore(int sample)
{
    return int(sample / double(kSamples) * 100 - 2);
}

namespace {

PostFilter::StayingText stayingText(const QRect &box, const QString &key)
{
    return PostFilter::StayingText{(qint64(box.top()) + box.bottom()) / 2, std::max(box.height(), 1), key};
}

// The band of the lane: the boxes on it, and those of the line just above or below it that overlap
// it across (the other line of two-line subtitles).
QRect laneBand(const std::vector<PostFilter::StayingText> &texts, const QList<QRect> &boxes, int lane)
{
    const PostFilter::StayingText &line = texts[size_t(lane)];
    QRect band;
    for (size_t k = 0; k < texts.size(); ++k)
        if (PostFilter::onLane(line, texts[k]))
            band = band.isValid() ? band.united(boxes.at(qsizetype(k))) : boxes.at(qsizetype(k));
    QRect grown = band;
    for (size_t k = 0; k < texts.size(); ++k) {
        const PostFilter::StayingText &other = texts[k];
        const QRect &box = boxes.at(qsizetype(k));
        // A line of about the same height, its centre within 1.6 heights of the lane's.
        const bool next = std::llabs(other.centreY - line.centreY) * 5 <= line.height * 8
                          && other.height * 2 <= line.height * 3 && line.height * 2 <= other.height * 3;
        const bool across = box.left() <= band.right() && band.left() <= box.right();
        if (next && across)
            grown = grown.united(box);
    }
    return grown;
}

} // namespace

QRect analyze(qint64 durationMs, const std::function<bool()> &cancelled, const std::function<void(int)> &progress,
              const Hooks &hooks)
{
    const int n = sampleInterval(durationMs);
    const int f = jitterHalfRange(n);
    std::vector<PostFilter::StayingText> staying;
    QList<QRect> stayingBoxes;
    QSize frameSize(0, 0);
    bool stopped = false;
    for (int i = 0; i < kSamples; ++i) {
        if (cancelled())
            break;
        const int p = progressBefore(i);
        qDebug() << "分析进度" << p;
        progress(p);
        qint64 t = qint64(n) * i + hooks.random(-f, f);
        if (t <= 0)
            t = 0;
        if (t >= durationMs)
            t = durationMs - 1;
        qint64 shown = -1;
        QImage image = hooks.capture(t, &shown);
        if (image.isNull()) {
            qWarning() << "同步捕获: 在时间点 " << t << " 无法获取有效帧。";
            continue;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        frameSize = image.size();
        QList<QRect> boxes;
        if (!hooks.detect(image, &boxes) || boxes.isEmpty())
            continue;
        const QStringList first = hooks.read(image, boxes);
        if (first.size() != boxes.size())
            continue;
        // The same boxes a moment later: what is read alike there stayed.
        const qint64 later = t + kSecondLookMs < durationMs ? t + kSecondLookMs : std::max<qint64>(0, t - kSecondLookMs);
        qint64 shownLater = -1;
        QImage second = hooks.capture(later, &shownLater);
        if (second.isNull() || second.size() != image.size() || (shown >= 0 && shownLater == shown))
            continue;   // no second frame, or the same frame again: nothing can be told to stay
        const QStringList again = hooks.read(second.convertToFormat(QImage::Format_ARGB32), boxes);
        if (again.size() != boxes.size())
            continue;
        for (int k = 0; k < boxes.size(); ++k) {
            const QString key = PostFilter::readingKey(first.at(k));
            if (first.at(k).trimmed().isEmpty() || key != PostFilter::readingKey(again.at(k)))
                continue;
            qDebug() << "停留的文字" << first.at(k) << boxes.at(k);
            staying.push_back(stayingText(boxes.at(k), key));
            stayingBoxes.append(boxes.at(k));
        }
    }
    QRect result;
    stopped = cancelled();
    if (stopped) {
        qDebug() << "分析已取消";
    } else {
        int count = 0;
        const int lane = PostFilter::subtitleLaneOf(staying, &count);
        qDebug() << "字幕行" << lane << "不同文字" << count;
        // One text that stays is a title or a logo as much as a subtitle: subtitles change.
        const QRect band = lane >= 0 && count >= kLeastTexts ? laneBand(staying, stayingBoxes, lane) : QRect();
        result = inflateAndClampRect(band, frameSize, kGrowth);
    }
    progress(100);
    return result;
}

} // namespace SubtitlePositionAnalysis
