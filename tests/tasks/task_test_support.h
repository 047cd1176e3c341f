#pragma once
// Shared by the task list tests: fixtures, a prompt handler that records every box and file dialog
// and answers from a script, and small helpers over the panel's widgets.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <deque>
#include <functional>

#include "media/media_backend.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"

// main() of the task list tests: jobs own media players, whose FFmpeg backend is chosen before the
// application object exists.
#define TASK_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        AppPaths::selectMediaBackend();                                                            \
        QApplication app(argc, argv);                                                              \
        registerJobMetaTypes();                                                                    \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

namespace TaskTest {

inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/tasks/") + name;
}

// Records every prompt; answers boxes with the next scripted answer (else `answer`) and file dialogs
// with the next scripted list of paths (else nothing). `onAsk` runs for every box before it is answered.
class ScriptedHandler : public PromptHandler
{
public:
    bool answer = false;
    std::deque<bool> answers;
    std::deque<QStringList> files;
    QList<PromptRequest> asked;
    QList<FileRequest> fileRequests;
    std::function<void(const PromptRequest &)> onAsk;

    bool ask(const PromptRequest &r) override
    {
        asked << r;
        if (onAsk)
            onAsk(r);
        if (answers.empty())
            return answer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList choosePaths(const FileRequest &r) override
    {
        fileRequests << r;
        if (files.empty())
            return {};
        QStringList p = files.front();
        files.pop_front();
        return p;
    }
    QStringList titles() const
    {
        QStringList t;
        for (const PromptRequest &r : asked)
            t << r.title;
        return t;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const PromptRequest &r : asked)
            t << r.text;
        return t;
    }
    void clear()
    {
        asked.clear();
        fileRequests.clear();
        answers.clear();
        files.clear();
        onAsk = nullptr;
        answer = false;
    }
};

// Waits until the job has read its picture and media information.
inline bool waitReady(My_video_subORC *job, int timeoutMs = 30000)
{
    if (job->thumbnail_loaded)
        return true;
    QSignalSpy ready(job, &My_video_subORC::loadThumbnail_ok);
    return ready.wait(timeoutMs) || job->thumbnail_loaded;
}

// Sends a drag entering the widget and a drop of the files on it, as the window system delivers them.
inline bool dropFiles(QWidget *target, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

} // namespace TaskTest
