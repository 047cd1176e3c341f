#pragma once
// A job over one of the benchmark clips that recognises the subtitle band of every 4th frame.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUrl>

#include <cstdio>
#include <memory>

#include "bench/common/bench_clips.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"

namespace BenchClips {

constexpr int kInterval = 4;

// Binds a job to video, runs it with engine (4 PaddleOCR, 0 the system OCR) and waits for its end.
// Null (with the reason on standard error) when it did not complete; runSeconds gets the time from
// run_mian to completedSig.
inline std::unique_ptr<My_video_subORC> runBandJob(const QString &video, int engine, double *runSeconds = nullptr)
{
    Prompts::setNonInteractive(true);
    registerJobMetaTypes();
    auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(video));
    QSignalSpy ready(job.get(), &My_video_subORC::loadThumbnail_ok);
    if (!ready.wait(60000)) {
        std::fprintf(stderr, "no media information for %s\n", qPrintable(video));
        return nullptr;
    }
    job->setCropRect(kBand);
    job->setFrameNumber_orc(kInterval);
    job->setEngine(engine);
    job->setLanguage(engine == 4 ? QStringLiteral("other") : QStringLiteral("en-US"));
    QSignalSpy done(job.get(), &My_video_subORC::completedSig);
    QElapsedTimer timer;
    timer.start();
    job->run_mian();
    while (done.isEmpty())
        done.wait(600000);
    if (runSeconds)
        *runSeconds = timer.elapsed() / 1000.0;
    if (job->status != 3) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(job->info));
        return nullptr;
    }
    return job;
}

} // namespace BenchClips
