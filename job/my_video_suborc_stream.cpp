// The job's project record (task record) and its debug print.
#include "job/my_video_suborc.h"

#include "media/file_access.h"
#include "model/stream_lists.h"

QDataStream &operator<<(QDataStream &out, const My_video_subORC &job)
{
    out << job.version << job.raw_path << job.file_name << job.timeRange_in << job.timeRange_out
        << job.resume_position << job.progress << job.out_path << job.duration << qint32(job.status)
        << job.frameNumber_orc << job.info << job.languages << job.cropRect << job.sub_list
        << job.sub_ok_list << job.isStop.load(std::memory_order_relaxed) << qint32(job.mode);
    // from version 3
    out << job.isShowTranslation << job.source_language << job.translation_languages
        << qint32(job.srt_layout);
    // from version 4
    out << job.bookmark;
    // from version 5
    out << job.isVAD << job.isProcessTextV2;
    return out;
}

QDataStream &operator>>(QDataStream &in, My_video_subORC &job)
{
    qint16 recordVersion = 0;
    in >> recordVersion;

    qint32 status = 0;
    double frameInterval = 0;
    bool stop = false;
    qint32 mode = 0;
    in >> job.raw_path >> job.file_name >> job.timeRange_in >> job.timeRange_out >> job.resume_position
        >> job.progress >> job.out_path >> job.duration >> status >> frameInterval >> job.info;
    readStoredList(in, job.languages);
    in >> job.cropRect >> job.sub_list;
    readStoredList(in, job.sub_ok_list);
    in >> stop >> mode;
    // A job saved in the middle of a run is ready to run again, not running.
    job.status = status == JobStatus::Identifying ? int(JobStatus::Waiting) : int(status);
    job.frameNumber_orc = My_video_subORC::sanitizedFrameInterval(frameInterval);
    job.isStop.store(stop, std::memory_order_relaxed);
    job.mode = mode;

    if (recordVersion >= 3) {
        qint32 layout = 0;
        in >> job.isShowTranslation >> job.source_language;
        readStoredList(in, job.translation_languages);
        in >> layout;
        job.srt_layout = layout;
    }
    if (recordVersion >= 4) {
        in >> job.bookmark;
        // Reaching the file again; the job still opens its path when this fails (logged).
        if (!job.bookmark.isEmpty())
            resolveBookmarkData(job.bookmark);
    }
    if (recordVersion >= 5)
        in >> job.isVAD >> job.isProcessTextV2;

    job.loaded_from_project = true;

    // Bind the job to its file (media information, thumbnail, speech runner). A damaged record is
    // not bound: its reader drops it. A file that cannot be read now keeps the stored duration.
    if (in.status() == QDataStream::Ok) {
        const qint64 storedDuration = job.duration;
        job.setFile(QString(job.raw_path));
        if (job.duration <= 0)
            job.duration = storedDuration;
    }
    return in;
}

QDebug operator<<(QDebug dbg, const My_video_subORC &job)
{
    dbg << "raw_path:" << job.raw_path << "duration:" << job.duration << "info:" << job.info;
    return dbg;
}
