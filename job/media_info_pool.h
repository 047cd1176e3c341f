#pragma once
// Reading the media information and the small picture of many jobs in the background, a few at a
// time: a task list of a thousand files starts no thousand threads, probes or players at once.
//
// A request belongs to one job. The pool reads the file on one of its threads and hands the result
// to the job's own thread; a job that goes away first cancels its request, and nothing reaches it.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "media/ffmpeg_media.h"

class MediaInfoRequest;

namespace MediaInfoPool {

// What the pool read of one file.
struct Result
{
    MediaProbeResult media;
    QImage thumbnail; // the job's picture, already scaled; the fallback picture for files without video
};

// Reads path in the background and calls `deliver` with the result on the thread of `receiver`,
// unless the request was cancelled first. The returned request cancels on cancel() or destruction.
std::shared_ptr<MediaInfoRequest> request(QObject *receiver, const QString &path,
                                          std::function<void(const Result &)> deliver);

// The picture of a file as the rows show it (what the pool delivers); reads the file on the
// calling thread.
QImage thumbnailOf(const QString &path, const MediaProbeResult &media);

// How many files the pool reads at the same time.
int maxThreads();

} // namespace MediaInfoPool

class MediaInfoRequest
{
public:
    ~MediaInfoRequest();
    // After this returns nothing of the request reaches its receiver.
    void cancel();
    bool isCancelled() const;

    struct State; // shared with the pool's task

private:
    friend std::shared_ptr<MediaInfoRequest> MediaInfoPool::request(QObject *, const QString &,
                                                                    std::function<void(const MediaInfoPool::Result &)>);
    std::shared_ptr<State> m_state;
};
