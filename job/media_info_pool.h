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
// `prepare`, when given, runs on a thread of its own with the media information, beside the reading
// of the picture, and ends before the delivery: what the receiver's handling of the result needs for
// such a file and would otherwise make on its own thread.
std::shared_ptr<MediaInfoRequest> request(QObject *receiver, const QString &path,
                                          std::function<void(const Result &)> deliver,
                                          std::function<void(const MediaProbeResult &)> prepare = {});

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
    // The file's media information, read on the calling thread unless the pool's task is reading it
    // already (then waits for that) or has read it (then returns it): the file is probed once.
    MediaProbeResult probe();
    bool isCancelled() const;
    // Someone waits for this file: a request still in line goes before those nobody waits for.
    void hurry();

    struct State; // shared with the pool's task

private:
    friend std::shared_ptr<MediaInfoRequest> MediaInfoPool::request(QObject *, const QString &,
                                                                    std::function<void(const MediaInfoPool::Result &)>,
                                                                    std::function<void(const MediaProbeResult &)>);
    std::shared_ptr<State> m_state;
};
