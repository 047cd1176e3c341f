#pragma once
// Real PaddleOCR runs over the generated clips (make_clips.sh), compared with the subtitles each
// clip shows.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "job/my_video_suborc.h"
#include "support/job_test_support.h"

namespace ClipRuns {

// A subtitle as the clip shows it: its text, from `fromMs` until `toMs`.
struct Cue
{
    QString text;
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

constexpr int kRunTimeoutMs = 300000;
constexpr qint64 kFrameMs = 100;   // the clips have 10 frames per second

inline QString clip(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/clips/") + name;
}

// Runs a PaddleOCR job over every `interval`-th frame of the clip inside `crop` (null: the whole
// frame, as a new job has it) and returns it once it has ended; null when it never did.
inline std::unique_ptr<My_video_subORC> run(const QString &name, int interval, const QRect &crop = QRect())
{
    auto job = JobTestSupport::boundJob(clip(name));
    if (!job)
        return nullptr;
    if (!crop.isNull())
        job->setCropRect(crop);
    job->setFrameNumber_orc(interval);
    job->setEngine(4);
    QSignalSpy done(job.get(), &My_video_subORC::completedSig);
    job->run_mian();
    if (!done.wait(kRunTimeoutMs) && done.isEmpty())
        return nullptr;
    return job;
}

// Where the blocks differ from the cues: the same number, the exact texts, times within one
// sampling step. Empty when they agree.
inline QString mismatch(const QList<My_sub_ok> &blocks, const QList<Cue> &cues, qint64 stepMs)
{
    QStringList got;
    for (const My_sub_ok &b : blocks)
        got << QStringLiteral("%1-%2 %3").arg(b.intime).arg(b.outtime).arg(b.text);
    const QString all = QStringLiteral("\nblocks:\n") + got.join(QLatin1Char('\n'));
    if (blocks.size() != cues.size())
        return QStringLiteral("%1 blocks for %2 subtitles").arg(blocks.size()).arg(cues.size()) + all;
    for (int i = 0; i < cues.size(); ++i) {
        const My_sub_ok &b = blocks.at(i);
        const Cue &c = cues.at(i);
        if (b.text != c.text)
            return QStringLiteral("block %1 reads \"%2\", not \"%3\"").arg(i + 1).arg(b.text, c.text) + all;
        if (qAbs(b.intime - c.fromMs) > stepMs || qAbs(b.outtime - c.toMs) > stepMs)
            return QStringLiteral("block %1 (%2) is not within %3 ms of %4-%5")
                       .arg(i + 1).arg(c.text).arg(stepMs).arg(c.fromMs).arg(c.toMs) + all;
    }
    return QString();
}

} // namespace ClipRuns

Q_DECLARE_METATYPE(QList<ClipRuns::Cue>)
