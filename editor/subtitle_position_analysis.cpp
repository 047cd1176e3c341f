#include "editor/subtitle_position_analysis.h"

#include <QDebug>
#include <QSize>

#include <algorithm>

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

QRect analyze(qint64 durationMs, const std::function<bool()> &cancelled, const std::function<void(int)> &progress,
              const Hooks &hooks)
{
    const int n = sampleInterval(durationMs);
    const int f = jitterHalfRange(n);
    QList<FrameBoxes> samples;
    QSize frameSize(0, 0);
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
        QImage image = hooks.capture(t);
        if (image.isNull()) {
            qWarning() << "同步捕获: 在时间点 " << t << " 无法获取有效帧。";
            continue;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        frameSize = image.size();
        QList<QRect> boxes;
        if (!hooks.detect(image, &boxes))
            continue;
        // Samples are numbered in sampling order: the grouping joins consecutive samples.
        samples.append(FrameBoxes{i, boxes});
    }
    const QList<BoxGroup> groups = groupFrameBoxes(samples, kMinRun, kOverlap);
    const QRect box = mostFrequentRect(groups, kTolerance);
    const QRect result = inflateAndClampRect(box, frameSize, kGrowth);
    progress(100);
    return result;
}

} // namespace SubtitlePositionAnalysis
