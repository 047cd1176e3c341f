/*
 * Streams the copied task settings as a bare sequence of fields without names, so both operators
 * must keep the same order and types; a field added to one needs its counterpart in the other.
 */
#include "model/my_clip_data.h"

#include "model/stream_lists.h"

QDataStream &operator<<(QDataStream &out, const MyClipData &clip)
{
    out << clip.formatTag << clip.cropRect << clip.videoSize << clip.frameInterval << clip.engineId
        << clip.languages << clip.useVad << clip.smartFilter << clip.inTimeMs << clip.outTimeMs;
    return out;
}

QDataStream &operator>>(QDataStream &in, MyClipData &clip)
{
    in >> clip.formatTag >> clip.cropRect >> clip.videoSize >> clip.frameInterval >> clip.engineId;
    readStoredList(in, clip.languages);
    in >> clip.useVad >> clip.smartFilter >> clip.inTimeMs >> clip.outTimeMs;
    return in;
}
