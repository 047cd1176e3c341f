#pragma once
// Private state of a job's run control, shared by the files that implement the job's media set-up,
// runs and previews. Nothing outside the job includes it.

#include <QList>
#include <QMetaObject>

#include <memory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "job/get_video_thumbnail.h"
#include "job/media_info_pool.h"
#include "job/my_video_suborc.h"
#include "media/ffmpeg_media.h"
#include "job/recognition_lock.h"

struct My_video_subORC::RunState
{
    MediaProbeResult media;            // what the last probe of raw_path found
    bool mediaKnown = false;
    bool mediaApplied = false;         // readMediaInfo's media step ran for the bound file
    std::shared_ptr<MediaInfoRequest> mediaRequest; // the background read of the bound file

    bool holdsLock = false;            // this job's run holds the recognition lock
    RecognitionTurn *turn = nullptr;   // the run's place in line for the lock, in the job's event loop
    QPointer<QThread> pendingWorker;   // started once the lock is ours

    QList<QMetaObject::Connection> whisperConnections; // removed by the speech result handler

    bool playing = false;              // a play-through is running
    QList<QMetaObject::Connection> playConnections;
    QTimer *playWatch = nullptr;
    qint64 lastPlayPosition = -1;
    int stalledTicks = 0;

    bool workerBusy(const My_video_subORC *job) const;
};
