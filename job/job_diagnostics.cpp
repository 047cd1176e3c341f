// Development aids of a job: the position filter over its blocks, its raw frames dumped to a file
// and read back, and an offline run of the post-filter over the dump.

#include "job/my_video_suborc.h"
#include "model/post_filter.h"
#include "model/raw_sub_dump.h"

QList<My_sub_ok> My_video_subORC::positionFilter(const QList<My_sub_ok> &blocks) const
{
    return PostFilter::positionFilter(blocks, resolution.width());
}

void My_video_subORC::runPositionFilter()
{
    (void)positionFilter(sub_ok_list);
}

bool My_video_subORC::saveRawSubData(const QList<My_sub> &frames, QString &path)
{
    return RawSubDump::save(frames, path);
}

QList<My_sub> My_video_subORC::loadRawSubData(QString &path)
{
    if (path.isEmpty())
        path = RawSubDump::defaultPath();
    return RawSubDump::load(path);
}

QList<My_sub_ok> My_video_subORC::offlineTestPostFilter()
{
    return RawSubDump::replay(RawSubDump::defaultPath());
}
