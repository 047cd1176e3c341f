#include "tasks/task_results.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include "job/my_video_suborc.h"

namespace {
// The job's property that holds the digest of its blocks as its last run left them: it goes with the
// job.
constexpr char kRunBlocks[] = "lqxRunBlocksDigest";

// The digest of what a user sees of the blocks and can change: times, texts, translations.
QByteArray digestOf(const QList<My_sub_ok> &blocks)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint64(blocks.size());
    for (const My_sub_ok &block : blocks)
        out << block.intime << block.outtime << block.text << block.translations;
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}
} // namespace

namespace TaskResults {

void rememberRun(My_video_subORC *job)
{
    if (job)
        job->setProperty(kRunBlocks, digestOf(job->sub_ok_list));
}

bool blocksEdited(const My_video_subORC *job)
{
    if (!job || job->sub_ok_list.isEmpty())
        return false;
    const QByteArray remembered = job->property(kRunBlocks).toByteArray();
    return remembered.isEmpty() || remembered != digestOf(job->sub_ok_list);
}

int blockCount(const My_video_subORC *job)
{
    return job ? int(job->sub_ok_list.size()) : 0;
}

bool hasResults(const My_video_subORC *job)
{
    return job && (!job->sub_ok_list.isEmpty() || !job->sub_list.isEmpty());
}

} // namespace TaskResults
