/*
 * Saves and restores the job list through a QDataStream; the header is read back purely by
 * position, so both functions must keep the same field order.
 */
#include "job/task_list_stream.h"

#include <QDebug>

#include "job/my_video_suborc.h"

void writeTaskList(QDataStream &out, qint16 formatVersion, const QString &platformTag,
                   const QList<My_video_subORC *> &jobs)
{
    // The cast keeps the count at the 64 bits the reader expects.
    out << formatVersion << platformTag << qint64(jobs.size());
    for (const My_video_subORC *job : jobs)
        out << *job;
}

bool readTaskList(QDataStream &in, TaskListHeader &header, QList<My_video_subORC *> &jobs)
{
    in >> header.formatVersion >> header.platformTag >> header.count;
    // A failed read leaves the count 0, which would otherwise pass for an empty list.
    if (in.status() != QDataStream::Ok)
        return false;
    // The count is taken as unsigned; a damaged one is only believed as far as the data goes.
    const quint64 count = quint64(header.count);
    for (quint64 i = 0; i < count; ++i) {
        // With a count of -1 and two records, both are appended before this returns false.
        if (in.atEnd()) {
            qDebug() << "project holds" << i << "of" << count << "task records";
            return false;
        }
        auto *job = new My_video_subORC(nullptr);
        in >> *job;
        if (in.status() != QDataStream::Ok) {
            qDebug() << "task record" << i << "of" << count << "is damaged; reading stops";
            delete job;
            return false;
        }
        qDebug() << job->raw_path;
        jobs.append(job);
    }
    return true;
}
