#pragma once
// Helpers shared by the tests that drive recognition jobs.
#include <QBuffer>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "model/srt_time.h"

namespace JobTestSupport {

// The titles and the texts of the boxes a prompt handler was asked, in order.
inline QStringList titlesOf(const QList<PromptRequest> &asked)
{
    QStringList t;
    for (const PromptRequest &r : asked)
        t << r.title;
    return t;
}
inline QStringList textsOf(const QList<PromptRequest> &asked)
{
    QStringList t;
    for (const PromptRequest &r : asked)
        t << r.text;
    return t;
}

// The job's subtitles as SRT, parsed back into entries.
inline std::vector<SRTEntry> srtOf(const My_video_subORC &job)
{
    QByteArray bytes = job.getSRTText().toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString encoding;
    return parseSRT(&buffer, encoding);
}

// Records every question and answers it with `answer`; file dialogs get `paths`.
class RecordingHandler : public PromptHandler
{
public:
    bool answer = false;
    QStringList paths;
    QList<PromptRequest> asked;
    QStringList titles;

    bool ask(const PromptRequest &r) override
    {
        asked << r;
        titles << r.title;
        return answer;
    }
    QStringList choosePaths(const FileRequest &) override { return paths; }
};

// A job bound to a media file, its media information read; null when it never arrived.
inline std::unique_ptr<My_video_subORC> boundJob(const QString &path, int timeoutMs = 30000)
{
    auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(path));
    QSignalSpy ready(job.get(), &My_video_subORC::loadThumbnail_ok);
    if (!ready.wait(timeoutMs) && ready.isEmpty())
        return nullptr;
    return job;
}

// Whatever a finished run might still deliver late has been delivered: a marker run begun now that
// fails at its start (a failed start ends after the longest delay a run may still owe) has ended.
// Tests show that "nothing more happens" after a run's end with it.
inline bool drainLateSignals(int timeoutMs = 30000)
{
    My_video_subORC marker(nullptr);
    marker.status = JobStatus::Waiting;
    marker.mode = 9; // no way of recognition: the run fails at its start
    QSignalSpy done(&marker, &My_video_subORC::completedSig);
    marker.run_mian();
    return done.wait(timeoutMs) || !done.isEmpty();
}

} // namespace JobTestSupport
