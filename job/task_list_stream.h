#pragma once
// The task-list stream: a small header, a task count and one task record per job.

#include <QDataStream>
#include <QList>
#include <QString>

class My_video_subORC;

struct TaskListHeader
{
    qint16 formatVersion = 1;
    QString platformTag{QStringLiteral("win")};
    qint64 count = 0; // number of task records that follow
};

// Writes the header with the number of jobs, then each job's task record in list order.
void writeTaskList(QDataStream &out, qint16 formatVersion, const QString &platformTag,
                   const QList<My_video_subORC *> &jobs);

// Reads the header into `header` and appends one new job (no parent, owned by the caller) per task
// record to `jobs`. Reading stops at the first record after which the stream is no longer sound;
// that record's job is dropped. Returns true when every counted record was read.
bool readTaskList(QDataStream &in, TaskListHeader &header, QList<My_video_subORC *> &jobs);
