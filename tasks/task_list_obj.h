#pragma once
// The task list of the batch page: the ordered jobs (row N shows job N), their owner, and the batch
// runner that works through the waiting jobs one at a time.
//
// Everything here runs on the GUI thread. A batch runs inside runTasks(): each job is started and
// awaited in a local event loop, so the window stays usable while the job's own threads work. The
// runner follows the job it runs by pointer, so rows added or deleted during a batch neither skip
// nor repeat a waiting job.

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include "job/my_video_suborc.h"

class TaskListOBJ : public QObject
{
    Q_OBJECT

public:
    explicit TaskListOBJ(QObject *parent = nullptr);
    // Frees the list only: the jobs belong to whoever took them over (the panel deletes its own).
    ~TaskListOBJ() override;

    // A job for a local media file, appended; it reads its media while the event loop runs.
    bool addFile(const QUrl &url);
    // Appends an existing job, which from now on belongs to the list.
    void addTask(My_video_subORC *job);
    // Removes the job at index and deletes it. The job a batch is running is never removed (false).
    bool removeAt(int index);
    QList<My_video_subORC *> taskList() const { return tasks; }

    // True when the file is media the program can read: a synchronous, bounded probe of the file
    // (never on the GUI thread: it waits for the file).
    static bool isMediaReadable(const QUrl &url);
    // True when what a probe found is media the program can read (the rule of isMediaReadable).
    static bool isReadableMedia(const MediaProbeResult &media);
    // Why a probe's file is no media the program can read, in the interface language; empty when it is.
    // With the file's path the reason says what is wrong with the file itself (missing, unreadable,
    // empty, cut short or damaged, no media at all): the file's first bytes are read, so never on the
    // GUI thread.
    static QString unreadableReason(const MediaProbeResult &media, const QString &path = QString());

    // True while runTasks() is working.
    bool isBatchRunning() const { return m_batchRunning; }
    // The job the batch is running now (null between jobs and outside a batch).
    My_video_subORC *runningJob() const { return m_current; }
    // True when the job may not be freed or reset now: the batch runs it (or waits for its threads at
    // the end), or a run of it is in progress.
    bool isBusy(const My_video_subORC *job) const;

    // Asked before a waiting job whose subtitle blocks were edited since they were made
    // (TaskResults::blocksEdited) runs again: false passes over the job, which stays waiting. Not
    // set: such jobs run.
    std::function<bool(My_video_subORC *)> confirmRerun;

    QList<My_video_subORC *> tasks;
    bool stop = false;
    qint16 formatVersion = 1;
    QString platformTag{QStringLiteral("win")};
    qint64 readCount = 0;
    QMutex stopLock;

signals:
    // The running job reported progress; tag is its row now.
    void progress_updataSig(int tag);
    // The batch is over and the threads of the jobs it ran have ended.
    void completedSig();
    void stopSig();
    // A job's run ended (whatever its status) and no stop was requested during it; tag is its row.
    void completeOneSig(int tag);
    // A job's run ended, whatever its status and whether or not a stop came (before completeOneSig).
    void taskEndedSig(int tag);

public slots:
    void runTasks();
    void stopTasks();

private:
    bool stopRequested();
    // Starts the job and waits in a local event loop until the run it started has ended.
    void runOne(My_video_subORC *job);
    // Waits in a local event loop until the job's recognition threads have ended.
    static void waitForJobThreads(My_video_subORC *job);

    bool m_batchRunning = false;
    QPointer<My_video_subORC> m_current;
};

Q_DECLARE_METATYPE(TaskListOBJ *)

// The project list stream: format version, platform tag, task count, then one task record per job.
QDataStream &operator<<(QDataStream &out, const TaskListOBJ &list);
// Reads the header and the task records into the list (new jobs without parent). When the data ends
// before the counted records, or a record is damaged, no job of this read stays and the stream
// status says ReadPastEnd or ReadCorruptData.
QDataStream &operator>>(QDataStream &in, TaskListOBJ &list);
