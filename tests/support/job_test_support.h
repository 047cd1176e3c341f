#pragma once
// Helpers shared by the tests that drive recognition jobs.
#include <QSignalSpy>
#include <QUrl>

#include <memory>

#include "job/my_video_suborc.h"
#include "model/prompts.h"

namespace JobTestSupport {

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

} // namespace JobTestSupport
