#pragma once
// Opening a file with FFmpeg for the media layer's own units: a local file through the file protocol
// only, its stream information read, every read bounded like the other reads of the layer.

#include <memory>

#include <QString>

struct AVFormatContext;

struct LocalFormatCloser
{
    void operator()(AVFormatContext *ctx) const;
};
using LocalFormatPtr = std::unique_ptr<AVFormatContext, LocalFormatCloser>;

// Null with the reason in error (when given) when the file cannot be opened or read.
LocalFormatPtr openLocalFormat(const QString &path, QString *error);

// Whether a RIFF/WAVE file opened by openLocalFormat leaves the length of its sound open: a data
// chunk whose size is one of the markers a writer to a pipe leaves there (0 or 0xFFFFFFFF), so that
// the sound runs to the end of the file and a short last packet is no damage. A header that states a
// length is held to it.
bool localFormatOpenEndedWav(AVFormatContext *ctx);

// Tells the read bound of a context from openLocalFormat that a packet came out: a reader that goes
// through a long file calls it for every packet it takes.
void localFormatPacketOut(AVFormatContext *ctx);
