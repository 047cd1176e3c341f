#include "media/ffmpeg_media.h"
#include "media/media_path.h"
#include "media/ffmpeg_open.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

QMutex g_observerMutex;
std::shared_ptr<const MediaReadObserver> g_observer; // guarded by g_observerMutex

void noteMediaRead(const char *what, const QString &path)
{
    std::shared_ptr<const MediaReadObserver> observer;
    {
        QMutexLocker locker(&g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        (*observer)(what, path);
}

QString avErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

bool isRealVideo(const AVStream *st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// Clockwise degrees the stored picture is turned for display, from the stream's display matrix.
int streamRotation(const AVStream *st)
{
    const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (std::isnan(angle))
        return 0;
    // av_display_rotation_get gives the counter-clockwise angle.
    int cw = static_cast<int>(std::lround(-angle)) % 360;
    if (cw < 0)
        cw += 360;
    cw = ((cw + 45) / 90 * 90) % 360;
    return cw;
}

// Bounds what a reader of a file may read without getting a packet out of it, and (while a deadline
// is set) how long it may read at all. A raw stream of zeros has no start code in it: FFmpeg's parser
// would gather the whole file into one buffer looking for one (2 GB for a file of zeros). The file
// protocol asks this guard before each read; once it says stop, every further read fails at once.
struct ReadGuard
{
    static constexpr qint64 kMaxBytesWithoutPacket = qint64(64) << 20;

    AVFormatContext *ctx = nullptr;
    qint64 mark = 0;      // bytes read when the last packet came out (or the reading was reset)
    qint64 deadline = 0;  // steady-clock ms after which reading stops; 0: none
    enum Trip { None, Bytes, Time } tripped = None;

    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
    }
    qint64 bytesRead() const { return ctx && ctx->pb ? ctx->pb->bytes_read : 0; }
    // A packet came out, or the reader starts afresh: what follows is counted from here.
    void packetOut() { mark = bytesRead(); }

    static int check(void *opaque)
    {
        auto *g = static_cast<ReadGuard *>(opaque);
        if (g->tripped != None)
            return 1;
        if (g->bytesRead() - g->mark > kMaxBytesWithoutPacket)
            g->tripped = Bytes;
        else if (g->deadline > 0 && nowMs() > g->deadline)
            g->tripped = Time;
        return g->tripped != None ? 1 : 0;
    }

    QString reason() const
    {
        if (tripped == Bytes)
            return QCoreApplication::translate("VideoFrameSource", "视频流的 %1 MB 数据里找不到一帧画面：文件已损坏，或者不是它的扩展名所说的格式")
                    .arg(kMaxBytesWithoutPacket >> 20);
        return QString();
    }

    // The file FFmpeg reads: the descriptor the checks looked at, never the name opened again.
    int fd = -1;
    AVIOContext *io = nullptr;

    ~ReadGuard()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }

    // FFmpeg's reads and seeks of the file, asking the guard before each read as its file protocol does.
    static int readFile(void *opaque, uint8_t *buffer, int size)
    {
        auto *g = static_cast<ReadGuard *>(opaque);
        if (check(g))
            return AVERROR_EXIT;
        for (;;) {
            const ssize_t n = ::read(g->fd, buffer, size_t(size));
            if (n > 0)
                return int(n);
            if (n == 0)
                return AVERROR_EOF;
            if (errno != EINTR)
                return AVERROR(errno);
        }
    }
    static int64_t seekFile(void *opaque, int64_t offset, int whence)
    {
        auto *g = static_cast<ReadGuard *>(opaque);
        if (whence == AVSEEK_SIZE) {
            struct stat st{};
            return ::fstat(g->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(g->fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : int64_t(at);
    }
};

// The size of FFmpeg's read buffer, as its file protocol has it.
constexpr int kFileBufferBytes = 32768;

ReadGuard *guardOf(const AVFormatContext *ctx)
{
    return ctx ? static_cast<ReadGuard *>(ctx->interrupt_callback.opaque) : nullptr;
}

struct FormatCloser
{
    void operator()(AVFormatContext *ctx) const
    {
        ReadGuard *guard = guardOf(ctx);
        avformat_close_input(&ctx);
        delete guard;
    }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Opens a local file with the file protocol only: neither the name nor anything inside the file
// (playlists, references) can make FFmpeg read from elsewhere. FFmpeg reads the descriptor
// openMediaFile opened (a regular file, opened without waiting), not the name again.
FormatPtr openFormat(const QString &path, QString *error)
{
    OpenMediaFile file = openMediaFile(path);
    if (!file.isOpen()) {
        if (error)
            *error = file.error();
        return nullptr;
    }
    const auto outOfMemory = [&] {
        if (error)
            *error = QCoreApplication::translate("VideoFrameSource", "无法打开文件 %1: 内存不足").arg(path);
        return nullptr;
    };
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return outOfMemory();
    auto *guard = new ReadGuard;
    guard->ctx = raw;
    guard->fd = file.release();
    auto *buffer = static_cast<unsigned char *>(av_malloc(kFileBufferBytes));
    guard->io = buffer ? avio_alloc_context(buffer, kFileBufferBytes, 0, guard, &ReadGuard::readFile, nullptr,
                                            &ReadGuard::seekFile)
                       : nullptr;
    if (!guard->io) {
        av_free(buffer);
        avformat_free_context(raw);
        delete guard;
        return outOfMemory();
    }
    raw->pb = guard->io;
    raw->interrupt_callback.callback = &ReadGuard::check;
    raw->interrupt_callback.opaque = guard;
    // The name stands for the file in FFmpeg's messages and for references relative to it.
    const QByteArray name = QByteArrayLiteral("file:") + file.resolvedPath().toUtf8();
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int ret = avformat_open_input(&raw, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        // avformat_open_input has freed the context on failure.
        if (error)
            *error = guard->tripped == ReadGuard::Bytes
                         ? QStringLiteral("%1: %2").arg(path, guard->reason())
                         : QCoreApplication::translate("VideoFrameSource", "无法打开文件 %1: %2").arg(path, avErrorText(ret));
        delete guard;
        return nullptr;
    }
    FormatPtr ctx(raw);
    ret = avformat_find_stream_info(ctx.get(), nullptr);
    if (guard->tripped == ReadGuard::Bytes) {
        // Nothing of the stream could be read: whatever the stream information guessed is no video.
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, guard->reason());
        return nullptr;
    }
    if (ret < 0) {
        if (error)
            *error = QCoreApplication::translate("VideoFrameSource", "无法读取媒体信息 %1: %2").arg(path, avErrorText(ret));
        return nullptr;
    }
    guard->packetOut();
    return ctx;
}

// The container's start in the time base of a stream.
qint64 containerStart(const AVFormatContext *ctx, const AVStream *st)
{
    return ctx->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(ctx->start_time, AV_TIME_BASE_Q, st->time_base);
}

// A "DURATION" tag ("HH:MM:SS.fraction", as Matroska files carry it) in ms; -1 without one.
qint64 durationTagMs(const AVStream *st)
{
    const AVDictionaryEntry *tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
    if (!tag || !tag->value)
        return -1;
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(tag->value, "%d:%d:%lf", &h, &m, &s) != 3 || s < 0)
        return -1;
    return qint64(std::llround((h * 3600.0 + m * 60.0 + s) * 1000.0));
}

// Where a stream ends by what the file says, in ms from the container's start; -1 when unknown.
qint64 declaredStreamEndMs(const AVFormatContext *ctx, const AVStream *st)
{
    // A duration guessed from the bit rate says nothing about where the stream really ends.
    if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return -1;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        const qint64 start = st->start_time == AV_NOPTS_VALUE ? containerStart(ctx, st) : st->start_time;
        return av_rescale_q(start + st->duration - containerStart(ctx, st), st->time_base, {1, 1000});
    }
    const qint64 tagged = durationTagMs(st);
    if (tagged > 0)
        return tagged;
    if (ctx->nb_streams == 1 && ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        return ctx->duration / 1000;
    return -1;
}

// How long finding the end of a stream by reading it may take before it gives up.
constexpr qint64 kFindEndTimeLimitMs = 60000;

// Reads packets (no decoding) to find where the given streams end, for containers that store no
// duration; gives up (timedOut, no ends) after kFindEndTimeLimitMs or the read guard's bound. With timestamps, the last part of the file is enough (read from growing distances before
// its end); a stream without timestamps (raw video) is read whole and its packet durations summed.
void findStreamEnds(AVFormatContext *ctx, const std::vector<int> &wanted, std::map<int, qint64> *endsMs,
                    bool *timedOut)
{
    *timedOut = false;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return;
    std::map<int, qint64> timedEnd;   // stream -> largest packet end, stream time base
    std::map<int, qint64> untimedSum; // stream -> summed packet durations, stream time base
    auto isWanted = [&](int index) { return std::find(wanted.begin(), wanted.end(), index) != wanted.end(); };
    ReadGuard *guard = guardOf(ctx);
    if (guard) {
        guard->packetOut();
        guard->deadline = ReadGuard::nowMs() + kFindEndTimeLimitMs;
    }
    auto readAll = [&](bool sumUntimed) {
        while (av_read_frame(ctx, packet) >= 0) {
            if (guard)
                guard->packetOut();
            const int index = packet->stream_index;
            if (isWanted(index)) {
                const AVStream *st = ctx->streams[index];
                const qint64 ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                qint64 duration = packet->duration;
                if (duration <= 0 && st->avg_frame_rate.num > 0)
                    duration = av_rescale_q(1, av_inv_q(st->avg_frame_rate), st->time_base);
                if (ts != AV_NOPTS_VALUE) {
                    auto it = timedEnd.find(index);
                    const qint64 end = ts + std::max<qint64>(0, duration);
                    if (it == timedEnd.end() || end > it->second)
                        timedEnd[index] = end;
                } else if (sumUntimed) {
                    untimedSum[index] += std::max<qint64>(0, duration);
                }
            }
            av_packet_unref(packet);
        }
    };
    bool timed = true;
    for (int index : wanted)
        timed = timed && ctx->streams[index]->start_time != AV_NOPTS_VALUE;
    const qint64 size = ctx->pb ? avio_size(ctx->pb) : -1;
    bool done = false;
    if (timed && size > 0 && (ctx->pb->seekable & AVIO_SEEKABLE_NORMAL)) {
        for (qint64 window : {qint64(256) << 10, qint64(4) << 20, qint64(64) << 20}) {
            if (window * 2 >= size)
                break;
            timedEnd.clear();
            if (avformat_seek_file(ctx, -1, INT64_MIN, size - window, INT64_MAX, AVSEEK_FLAG_BYTE) < 0)
                break;
            if (guard)
                guard->packetOut();
            readAll(false);
            done = std::all_of(wanted.begin(), wanted.end(), [&](int index) { return timedEnd.count(index) > 0; });
            if (done)
                break;
        }
        if (!done) {
            timedEnd.clear();
            avformat_seek_file(ctx, -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE);
        }
    }
    if (!done)
        readAll(true);
    av_packet_free(&packet);
    if (guard && guard->tripped != ReadGuard::None) {
        // Stopped by the bound: the stream's end stays unknown; what was read says nothing of it.
        qWarning().noquote() << (guard->tripped == ReadGuard::Time
                                     ? QCoreApplication::translate("VideoFrameSource", "媒体长度未知：读到流的结尾需要超过 %1 秒，已停止").arg(kFindEndTimeLimitMs / 1000)
                                     : guard->reason());
        if (guard->tripped == ReadGuard::Time)
            *timedOut = true;
        return;
    }
    if (guard)
        guard->deadline = 0;
    for (int index : wanted) {
        const AVStream *st = ctx->streams[index];
        if (timedEnd.count(index))
            (*endsMs)[index] = av_rescale_q(timedEnd[index] - containerStart(ctx, st), st->time_base, {1, 1000});
        else if (untimedSum.count(index) && untimedSum[index] > 0)
            (*endsMs)[index] = av_rescale_q(untimedSum[index], st->time_base, {1, 1000});
    }
}

// Pixel rows and columns a cut-out of a frame is taken from.
struct SourceArea
{
    const uint8_t *data[4] = {nullptr, nullptr, nullptr, nullptr};
    int stride[4] = {0, 0, 0, 0};
    QRect area; // what the pointers start at, widened to whole chroma samples
};

// Points at the area r (coded coordinates, inside the frame) of the frame's planes. Where the pixel
// layout cannot be offset the area is the whole frame.
bool sourceArea(const AVFrame *frame, const QRect &r, SourceArea *out)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || r.isEmpty())
        return false;
    QRect area = r;
    const bool packedWhole = (desc->flags & AV_PIX_FMT_FLAG_PLANAR) || av_get_padded_bits_per_pixel(desc) % 8 == 0;
    const bool offsetable = packedWhole
                            && !(desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL));
    if (!offsetable)
        area = QRect(0, 0, frame->width, frame->height);
    // Chroma planes start at whole chroma samples: widen the area to the subsampling grid.
    const int gx = 1 << desc->log2_chroma_w, gy = 1 << desc->log2_chroma_h;
    // Odd sizes would make swscale stretch the chroma planes: round the far edges up as well.
    const int x0 = area.left() / gx * gx, y0 = area.top() / gy * gy;
    const int x1 = std::min(frame->width, (area.right() + 1 + gx - 1) / gx * gx);
    const int y1 = std::min(frame->height, (area.bottom() + 1 + gy - 1) / gy * gy);
    area = QRect(x0, y0, x1 - x0, y1 - y0);
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        int step = 0;
        bool chroma = false;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane == p) {
                step = std::max(step, desc->comp[c].step);
                chroma = chroma || ((desc->flags & AV_PIX_FMT_FLAG_RGB) == 0 && (c == 1 || c == 2));
            }
        }
        const bool planar = desc->flags & AV_PIX_FMT_FLAG_PLANAR;
        const int sx = (planar && chroma) ? desc->log2_chroma_w : 0;
        const int sy = (planar && chroma) ? desc->log2_chroma_h : 0;
        ptrdiff_t xOffset = static_cast<ptrdiff_t>(area.left() >> sx) * step;
        if (!planar) // packed: whole pixels of the padded size (YUYV: 2 bytes, x0 on the pair grid)
            xOffset = static_cast<ptrdiff_t>(area.left()) * (av_get_padded_bits_per_pixel(desc) / 8);
        out->data[p] = frame->data[p] + static_cast<ptrdiff_t>(area.top() >> sy) * frame->linesize[p] + xOffset;
        out->stride[p] = frame->linesize[p];
    }
    out->area = area;
    return true;
}

// The scalers of this thread, kept between calls with the same sizes and layout. A thread scales
// several sizes in turn (a frame's cut-out, then the line pictures of its boxes, the same few sizes
// frame after frame): it keeps the latest few, so that none is set up again at every call.
class ThreadScalers
{
public:
    ~ThreadScalers()
    {
        for (Slot &slot : m_slots)
            sws_freeContext(slot.context);
    }

    SwsContext *get(int srcW, int srcH, AVPixelFormat format, int dstW, int dstH, int flags)
    {
        const Key key{srcW, srcH, format, dstW, dstH, flags};
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].key == key) {
                std::rotate(m_slots.begin(), m_slots.begin() + std::ptrdiff_t(i), m_slots.begin() + std::ptrdiff_t(i) + 1);
                return m_slots.front().context;
            }
        }
        SwsContext *context =
            sws_getContext(srcW, srcH, format, dstW, dstH, AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr);
        if (!context)
            return nullptr;
        if (m_slots.size() == kKept) {
            sws_freeContext(m_slots.back().context);
            m_slots.pop_back();
        }
        m_slots.insert(m_slots.begin(), Slot{key, context});
        return context;
    }

private:
    struct Key
    {
        int srcW, srcH;
        AVPixelFormat format;
        int dstW, dstH, flags;
        bool operator==(const Key &o) const
        {
            return srcW == o.srcW && srcH == o.srcH && format == o.format && dstW == o.dstW && dstH == o.dstH
                   && flags == o.flags;
        }
    };
    struct Slot
    {
        Key key;
        SwsContext *context;
    };
    static constexpr size_t kKept = 8;
    std::vector<Slot> m_slots; // the latest used first
};

SwsContext *threadScaler(int srcW, int srcH, AVPixelFormat format, int dstW, int dstH, int flags)
{
    thread_local ThreadScalers scalers;
    return scalers.get(srcW, srcH, format, dstW, dstH, flags);
}

// An ARGB picture whose rows swscale may write in whole vector blocks.
QImage scalerTarget(const QSize &size)
{
    const int stride = FFALIGN(size.width() * 4, 64);
    auto *buffer = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(stride) * (size.height() + 1) + 64));
    if (!buffer)
        return QImage();
    return QImage(buffer, size.width(), size.height(), stride, QImage::Format_ARGB32, av_free, buffer);
}

// The area r (coded coordinates, inside the frame) converted to ARGB words at its own size, exactly.
QImage convertArea(const AVFrame *frame, const QRect &r)
{
    SourceArea source;
    if (!sourceArea(frame, r, &source))
        return QImage();
    const QRect area = source.area;
    SwsContext *sws = threadScaler(area.width(), area.height(), static_cast<AVPixelFormat>(frame->format),
                                   area.width(), area.height(), SWS_POINT);
    if (!sws)
        return QImage();
    QImage out = scalerTarget(area.size());
    if (out.isNull())
        return QImage();
    uint8_t *dst[4] = {out.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, source.data, source.stride, 0, area.height(), dst, dstStride);
    if (area == r)
        return out;
    return out.copy(r.translated(-area.topLeft()));
}

// The area r (coded coordinates, inside the frame) scaled to target in one step: cut, scale and
// convert to ARGB words together. The area is taken from whole chroma samples, which may move it by
// less than one source pixel.
QImage scaleArea(const AVFrame *frame, const QRect &r, const QSize &target)
{
    if (target == r.size() && cutoutScaling() == CutoutScaling::Area)
        return convertArea(frame, r);
    SourceArea source;
    if (!sourceArea(frame, r, &source) || target.isEmpty())
        return QImage();
    const QRect area = source.area;
    const int flags = cutoutScaling() == CutoutScaling::Area ? SWS_AREA : SWS_POINT;
    SwsContext *sws = threadScaler(area.width(), area.height(), static_cast<AVPixelFormat>(frame->format),
                                   target.width(), target.height(), flags);
    if (!sws)
        return QImage();
    QImage out = scalerTarget(target);
    if (out.isNull())
        return QImage();
    uint8_t *dst[4] = {out.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, source.data, source.stride, 0, area.height(), dst, dstStride);
    return out;
}

QSize shownSize(const QSize &coded, int rotation)
{
    return (rotation == 90 || rotation == 270) ? coded.transposed() : coded;
}

// A rectangle of the displayed picture in the stored (coded) picture's coordinates.
QRect codedRect(const QRect &shown, const QSize &coded, int rotation)
{
    switch (rotation) {
    case 90:
        return QRect(shown.top(), coded.height() - shown.left() - shown.width(), shown.height(), shown.width());
    case 180:
        return QRect(coded.width() - shown.left() - shown.width(), coded.height() - shown.top() - shown.height(),
                     shown.width(), shown.height());
    case 270:
        return QRect(coded.width() - shown.top() - shown.height(), shown.left(), shown.height(), shown.width());
    default:
        return shown;
    }
}

// A decoded frame kept by reference; its cut-outs come straight from the decoded planes.
class DecodedPicture : public FramePicture
{
public:
    DecodedPicture(const AVFrame *frame, int rotation) : m_frame(av_frame_clone(frame)), m_rotation(rotation) {}
    ~DecodedPicture() override { av_frame_free(&m_frame); }

    bool isValid() const { return m_frame != nullptr; }
    QSize size() const override { return shownSize(coded(), m_rotation); }

    QImage scaled(const QRect &area, const QSize &target) const override
    {
        if (!m_frame || area.isEmpty() || target.isEmpty())
            return QImage();
        const QRect frame(QPoint(0, 0), size());
        const QRect inside = area.intersected(frame);
        if (inside == area)
            return scaledInside(area, target);
        // Parts outside the frame are transparent black: scale the part inside to its share of the target.
        QImage out(target, QImage::Format_ARGB32);
        out.fill(0);
        if (inside.isEmpty())
            return out;
        const double fx = double(target.width()) / area.width();
        const double fy = double(target.height()) / area.height();
        const QRect placed(QPoint(int(std::lround((inside.left() - area.left()) * fx)),
                                  int(std::lround((inside.top() - area.top()) * fy))),
                           QPoint(int(std::lround((inside.right() + 1 - area.left()) * fx)) - 1,
                                  int(std::lround((inside.bottom() + 1 - area.top()) * fy)) - 1));
        if (placed.isEmpty())
            return out;
        const QImage part = scaledInside(inside, placed.size());
        if (part.isNull())
            return QImage();
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(placed.topLeft(), part);
        return out;
    }

private:
    QSize coded() const { return QSize(m_frame->width, m_frame->height); }

    QImage scaledInside(const QRect &area, const QSize &target) const
    {
        if (m_rotation == 0)
            return scaleArea(m_frame, area, target);
        // Scale the stored picture's part, then turn the small result upright.
        const QRect stored = codedRect(area, coded(), m_rotation);
        const QImage part = scaleArea(m_frame, stored, shownSize(target, m_rotation));
        if (part.isNull())
            return QImage();
        return part.transformed(QTransform().rotate(m_rotation));
    }

    AVFrame *m_frame;
    int m_rotation;
};

} // namespace

void setMediaReadObserver(MediaReadObserver observer)
{
    auto made = observer ? std::make_shared<const MediaReadObserver>(std::move(observer)) : nullptr;
    QMutexLocker locker(&g_observerMutex);
    g_observer = std::move(made);
}

MediaProbeResult probeMedia(const QString &path)
{
    noteMediaRead("probe", path);
    MediaProbeResult r;
    FormatPtr ctx = openFormat(path, &r.error);
    if (!ctx)
        return r;
    r.opened = true;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        r.durationMs = ctx->duration / 1000;
    int videoIndex = -1, audioIndex = -1;
    qint64 longest = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            longest = std::max<qint64>(longest, av_rescale_q(st->duration, st->time_base, {1, 1000}));
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (r.audioTracks++ == 0)
                audioIndex = int(i);
        } else if (isRealVideo(st)) {
            if (r.videoTracks++ == 0) {
                videoIndex = int(i);
                const int w = st->codecpar->width, h = st->codecpar->height;
                if (w > 0 && h > 0) {
                    r.codedSize = QSize(w, h);
                    r.rotation = streamRotation(st);
                    r.frameSize = shownSize(r.codedSize, r.rotation);
                }
                AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
                if (fr.num > 0 && fr.den > 0)
                    r.frameRate = av_q2d(fr);
            }
        }
    }
    if (r.durationMs <= 0)
        r.durationMs = longest;
    if (videoIndex >= 0)
        r.videoEndMs = declaredStreamEndMs(ctx.get(), ctx->streams[videoIndex]);
    if (audioIndex >= 0)
        r.audioEndMs = declaredStreamEndMs(ctx.get(), ctx->streams[audioIndex]);
    if (r.durationMs <= 0 && (videoIndex >= 0 || audioIndex >= 0)) {
        // No stored duration: the stream itself says how long it is.
        std::vector<int> wanted;
        for (int index : {videoIndex, audioIndex})
            if (index >= 0)
                wanted.push_back(index);
        std::map<int, qint64> ends;
        bool timedOut = false;
        findStreamEnds(ctx.get(), wanted, &ends, &timedOut);
        if (timedOut)
            r.lengthUnknown = QCoreApplication::translate("VideoFrameSource", "读到流的结尾需要超过 %1 秒：长度未知").arg(kFindEndTimeLimitMs / 1000);
        if (videoIndex >= 0 && ends.count(videoIndex))
            r.videoEndMs = ends[videoIndex];
        if (audioIndex >= 0 && ends.count(audioIndex))
            r.audioEndMs = ends[audioIndex];
        r.durationMs = std::max<qint64>({0, r.videoEndMs, r.audioEndMs});
        r.durationFromPackets = r.durationMs > 0;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// The frame source.

namespace {

// A frame in presentation order: decoded (frame set) or damaged in its place.
struct Entry
{
    AVFrame *frame = nullptr;
    double ms = 0;
    FrameDamage damage = FrameDamage::None;
    QString why;
    qint64 count = 1; // frame periods it stands for: more than one for a stretch of missing frames
    bool leftOut = false; // not decoded: no sampled frame needed it
};

// A packet sent to the decoder whose frame has not come out yet.
struct Pending
{
    bool refused = false; // the decoder refused its data
    bool flagged = false; // the demuxer marked it as broken (a partial packet at the end of a file)
    bool skippable = false; // no frame asked for needs it: the decoder may leave it out if nothing refers to it
};

// The tag a packet is sent with and its frame comes out with: the order it was sent in.
#ifdef AV_CODEC_FLAG_COPY_OPAQUE
void tagPacket(AVCodecContext *, AVPacket *packet, qint64 tag)
{
    packet->opaque = reinterpret_cast<void *>(static_cast<intptr_t>(tag + 1));
}
qint64 frameTag(const AVFrame *frame)
{
    return frame->opaque ? static_cast<qint64>(reinterpret_cast<intptr_t>(frame->opaque)) - 1 : -1;
}
#else
void tagPacket(AVCodecContext *codec, AVPacket *, qint64 tag)
{
    codec->reordered_opaque = tag;
}
qint64 frameTag(const AVFrame *frame)
{
    return frame->reordered_opaque;
}
#endif

// Packets demuxed ahead of decoding, so that each one's place in presentation order is known
// before it is sent: frames come out of the decoder in presentation order, packets go in in
// decoding order, and a frame may be coded up to 16 frames before the frames shown ahead of it.
constexpr size_t kMaxReorder = 16;

// Why frames are handed out damaged (read at use: the interface language is set after start).
QString damagedDataText()
{
    return QCoreApplication::translate("VideoFrameSource", "数据损坏");
}

QString fileEndsText()
{
    return QCoreApplication::translate("VideoFrameSource", "文件提前结束");
}

} // namespace

struct VideoFrameSource::Impl
{
    FormatPtr fmt;
    AVCodecContext *codec = nullptr;
    AVFrame *incoming = nullptr;
    AVPacket *packet = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1000};
    qint64 startOffset = 0; // container start time in stream units
    int rotation = 0;
    QSize coded;
    double frameDurationMs = 40.0;
    double bitsPerFrame = 0; // from the stream's (or the file's) data rate; 0 when unknown
    bool reorders = false;   // frames are coded out of presentation order (B-frames)
    int reorderDelay = 0;    // frames a decoder holds back to put them in presentation order
    bool timestamps = true;  // the stream's packets carry timestamps
    bool fieldPictures = false; // frames come out of pairs of field packets
    qint64 lastTs = std::numeric_limits<qint64>::min(); // the latest time handed to the queue
    double declaredEndMs = -1; // where the stream says it ends

    double startSec = 0, endSec = -1;
    bool flushing = false, drained = false, finished = false, anyRead = false;
    std::deque<Entry> ready;
    Entry current;
    bool hasCurrent = false;
    std::map<qint64, Pending> pending; // packets sent with a presentation time, by that time
    // Packets sent without one, by their tags: AVI stores no presentation times (FFmpeg works them
    // out for B-frames only), and an MPEG stream need not give every frame one. A frame's time
    // comes from the decoder; which packet it was made from, from its tag.
    std::map<qint64, Pending> untimed;
    qint64 nextTag = 0;          // the tag of the next packet sent
    qint64 firstTag = 0;         // the first tag sent since setRange
    double lastMs = -1;          // time of the last frame that came out
    double queuedMs = -1;        // time of the latest entry queued
    double nextUntimedMs = 0;    // time of the next frame of a stream without timestamps
    double readEndMs = -1;       // end of the last packet read
    int consecutiveReadErrors = 0;
    int consecutiveDecodeErrors = 0;
    static constexpr int kDecodeErrorLimit = 1000;
    QString readError;
    qint64 handedOut = 0;
    QString error;

    // Sampling: only every frameStep-th frame of the range needs a picture; other frames that no
    // frame refers to are left out by the decoder and handed out without one.
    qint64 frameStep = 1;
    int decoderThreads = 0;
    bool samplingPossible = true; // the stream has one packet with a timestamp per frame
    bool sampling = false;        // for the current range
    std::deque<AVPacket *> lookahead;
    std::deque<AVPacket *> preread; // read while seeking a key frame, handed out first
    static constexpr int kMaxKeySearch = 1000;
    std::set<qint64> unranked;    // timestamps of packets read whose place is not known yet
    std::map<qint64, qint64> rankOf; // place in the range of packets read (-1: before the range)
    qint64 nextRank = 0;
    qint64 lastRankedTs = std::numeric_limits<qint64>::min();
    int heldReadResult = 0;       // a failed read, given out once the packets ahead have been
    qint64 framesSkipped = 0;
    FrameDamage lastDamage = FrameDamage::None; // of the latest frame queued
    QString lastWhy;

    ~Impl() { reset(); }

    static void release(Entry &e) { av_frame_free(&e.frame); }

    void clearQueue()
    {
        for (Entry &e : ready)
            release(e);
        ready.clear();
        pending.clear();
        untimed.clear();
        firstTag = nextTag;
        clearLookahead();
    }

    void clearLookahead()
    {
        for (AVPacket *p : lookahead)
            av_packet_free(&p);
        lookahead.clear();
        for (AVPacket *p : preread)
            av_packet_free(&p);
        preread.clear();
        unranked.clear();
        rankOf.clear();
        nextRank = 0;
        lastRankedTs = std::numeric_limits<qint64>::min();
        heldReadResult = 0;
    }

    // Gives up leaving frames out for the rest of the range: every packet from here on is decoded.
    void stopSampling()
    {
        sampling = false;
        unranked.clear();
        rankOf.clear();
    }

    // The packet with the smallest unplaced timestamp takes the next place.
    void rankSmallest()
    {
        const qint64 ts = *unranked.begin();
        unranked.erase(unranked.begin());
        const bool inRange = toMs(ts) >= startSec * 1000.0 - 0.5;
        rankOf[ts] = inRange ? nextRank++ : -1;
        lastRankedTs = ts;
    }

    // The next packet of the file: those read while looking for a key frame first.
    int readFromFile(AVPacket *out)
    {
        if (preread.empty())
            return av_read_frame(fmt.get(), out);
        av_packet_move_ref(out, preread.front());
        av_packet_free(&preread.front());
        preread.pop_front();
        return 0;
    }

    // The first key frame packet of the video stream from where the file is read; the packets
    // before it are passed over. Null at the end of what can be read, or when no key frame comes
    // within kMaxKeySearch packets of the stream.
    AVPacket *nextKeyPacket()
    {
        anyRead = true;
        for (int seen = 0; seen < kMaxKeySearch;) {
            AVPacket *p = av_packet_alloc();
            if (!p || av_read_frame(fmt.get(), p) < 0) {
                av_packet_free(&p);
                return nullptr;
            }
            if (ReadGuard *guard = guardOf(fmt.get()))
                guard->packetOut();
            if (p->stream_index == stream && !(p->flags & AV_PKT_FLAG_DISCARD)) {
                if (p->flags & AV_PKT_FLAG_KEY)
                    return p;
                ++seen;
            }
            av_packet_free(&p);
        }
        return nullptr;
    }

    // Seeks so that decoding begins at a key frame shown no later than target. Containers without
    // an index (MPEG-TS and -PS) seek to any frame near the time asked for, where decoding would
    // begin with frames whose references are missing: the packets before the next key frame are
    // passed over, and where that key frame is shown after target, the seek goes back further.
    // Streams that flag no key frame are read from where the seek lands.
    int seekToKeyFrame(qint64 target)
    {
        const qint64 second = std::max<qint64>(1, qint64(std::llround(1.0 / av_q2d(timeBase))));
        for (qint64 back = 0;; back = back > 0 ? back * 2 : second) {
            const bool fromStart = target - back <= startOffset;
            const qint64 at = fromStart ? startOffset : target - back;
            int ret = av_seek_frame(fmt.get(), stream, at, AVSEEK_FLAG_BACKWARD);
            if (ret < 0 || fromStart)
                return ret;
            AVPacket *key = nextKeyPacket();
            if (!key)
                return av_seek_frame(fmt.get(), stream, target, AVSEEK_FLAG_BACKWARD);
            const qint64 shown = key->pts != AV_NOPTS_VALUE ? key->pts : key->dts;
            if (shown == AV_NOPTS_VALUE || shown <= target) {
                preread.push_back(key);
                return 0;
            }
            av_packet_free(&key);
        }
    }

    // av_read_frame for the decoding loop. While sampling, packets of the video stream are read
    // ahead until the place of the oldest one is known, and handed out in the order read.
    int readPacket(AVPacket *out)
    {
        if (!sampling && lookahead.empty())
            return readFromFile(out);
        for (;;) {
            if (!lookahead.empty()) {
                const AVPacket *front = lookahead.front();
                if (!sampling || rankOf.count(front->pts)) {
                    av_packet_move_ref(out, lookahead.front());
                    av_packet_free(&lookahead.front());
                    lookahead.pop_front();
                    return 0;
                }
            }
            if (heldReadResult < 0) {
                if (!unranked.empty()) {
                    rankSmallest(); // nothing more comes: what was read takes its places
                    continue;
                }
                const int ret = heldReadResult;
                heldReadResult = 0;
                return ret;
            }
            AVPacket *p = av_packet_alloc();
            const int ret = p ? readFromFile(p) : AVERROR(ENOMEM);
            if (ret < 0) {
                av_packet_free(&p);
                heldReadResult = ret;
                continue;
            }
            if (ReadGuard *guard = guardOf(fmt.get()))
                guard->packetOut();
            if (p->stream_index != stream || (p->flags & AV_PKT_FLAG_DISCARD)) {
                av_packet_free(&p);
                continue;
            }
            lookahead.push_back(p);
            if (!sampling)
                continue;
            // A packet without a time, a time seen twice, or one that comes after its place was
            // given away: places can no longer be told, so everything is decoded from here on.
            if (p->pts == AV_NOPTS_VALUE || p->pts <= lastRankedTs || unranked.count(p->pts) || rankOf.count(p->pts)) {
                stopSampling();
                continue;
            }
            unranked.insert(p->pts);
            while (unranked.size() > kMaxReorder)
                rankSmallest();
        }
    }

    // Whether the frame of a packet about to be decoded is asked for (or may be needed).
    bool packetWanted(qint64 ts)
    {
        if (!sampling)
            return true;
        const auto it = rankOf.find(ts);
        if (it == rankOf.end())
            return true;
        const qint64 rank = it->second;
        rankOf.erase(it);
        return rank >= 0 && rank % frameStep == 0;
    }

    // Makes the decoder with decoderThreads threads; the one made before stays when this fails.
    bool openCodec(QString *why)
    {
        const AVStream *st = fmt->streams[stream];
        const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!dec) {
            *why = QCoreApplication::translate("VideoFrameSource", "没有 %1 解码器").arg(avcodec_get_name(st->codecpar->codec_id));
            return false;
        }
        AVCodecContext *made = avcodec_alloc_context3(dec);
        if (!made) {
            *why = avErrorText(AVERROR(ENOMEM));
            return false;
        }
        avcodec_parameters_to_context(made, st->codecpar);
        made->thread_count = std::max(0, decoderThreads);
        made->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        made->pkt_timebase = st->time_base;
#ifdef AV_CODEC_FLAG_COPY_OPAQUE
        made->flags |= AV_CODEC_FLAG_COPY_OPAQUE; // each frame comes with its packet's tag
#endif
        const int ret = avcodec_open2(made, dec, nullptr);
        if (ret < 0) {
            avcodec_free_context(&made);
            *why = avErrorText(ret);
            return false;
        }
        avcodec_free_context(&codec);
        codec = made;
        return true;
    }

    void reset()
    {
        clearQueue();
        release(current);
        hasCurrent = false;
        av_frame_free(&incoming);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        fmt.reset();
        stream = -1;
    }

    double toMs(qint64 ts) const { return (ts - startOffset) * av_q2d(timeBase) * 1000.0; }
    qint64 toTs(double ms) const { return qint64(std::llround(ms / 1000.0 / av_q2d(timeBase))) + startOffset; }

    void push(const Entry &e)
    {
        if (e.damage != FrameDamage::None) {
            // Frames left out right before a damaged one: decoded, they would have shown that
            // damage too (they refer to the frames on both sides), as one stretch with it.
            for (auto it = ready.rbegin(); it != ready.rend() && it->leftOut && it->damage == FrameDamage::None; ++it) {
                it->damage = FrameDamage::Undecodable;
                it->why = damagedDataText();
            }
        }
        ready.push_back(e);
        queuedMs = e.ms;
        lastDamage = e.damage;
        lastWhy = e.why;
    }

    void pushDamaged(double ms, FrameDamage damage, const QString &why)
    {
        Entry e;
        e.ms = ms;
        e.damage = damage;
        e.why = why;
        push(e);
    }

    // The frames of packets before ts that never came out were lost by the decoder. Where pictures
    // are coded as separate fields, two packets make one frame: only refused packets count there.
    void settlePendingBefore(qint64 ts)
    {
        while (!pending.empty() && pending.begin()->first < ts) {
            lastTs = std::max(lastTs, pending.begin()->first);
            const Pending &p = pending.begin()->second;
            if (p.skippable && !p.refused) {
                // Left out on purpose: a frame in its place, without a picture. Right after a
                // damaged frame it counts as damaged too (see push).
                Entry e;
                e.ms = toMs(pending.begin()->first);
                e.leftOut = true;
                if (lastDamage == FrameDamage::Undecodable) {
                    e.damage = lastDamage;
                    e.why = lastWhy;
                }
                push(e);
            } else if (!fieldPictures || p.refused) {
                pushDamaged(toMs(pending.begin()->first), FrameDamage::Undecodable, damagedDataText());
            }
            pending.erase(pending.begin());
        }
    }

    // Packets sent without a time whose frames will not come out any more: those sent before
    // `before` were lost by the decoder. They are queued as damaged frames, spread evenly between the
    // latest entry queued and untilMs (the time of the frame about to be queued; below zero: one
    // frame period apart after the latest entry).
    void settleUntimedBefore(qint64 before, double untilMs)
    {
        int lost = 0;
        while (!untimed.empty() && untimed.begin()->first < before) {
            if (!fieldPictures || untimed.begin()->second.refused)
                ++lost;
            untimed.erase(untimed.begin());
        }
        const double from = queuedMs >= 0 ? queuedMs : (lastMs >= 0 ? lastMs : startSec * 1000.0 - frameDurationMs);
        for (int i = 1; i <= lost; ++i) {
            const double ms = untilMs > from ? from + (untilMs - from) * i / (lost + 1) : from + frameDurationMs * i;
            pushDamaged(ms, FrameDamage::Undecodable, damagedDataText());
        }
    }

    void onFrame()
    {
        Entry e;
        const qint64 ts = incoming->best_effort_timestamp != AV_NOPTS_VALUE ? incoming->best_effort_timestamp : incoming->pts;
        if (!timestamps) {
            e.ms = nextUntimedMs;
            const double duration = incoming->pkt_duration > 0 ? toMs(incoming->pkt_duration + startOffset) : frameDurationMs;
            nextUntimedMs = e.ms + duration;
        } else {
            // The packet the frame was made from, when it was sent without a time: known by its
            // tag (the oldest such packet where the decoder does not hand tags back).
            const qint64 tag = frameTag(incoming);
            const bool tagged = tag >= firstTag && tag < nextTag;
            auto own = untimed.end();
            if (incoming->pts == AV_NOPTS_VALUE && !untimed.empty()) {
                own = tagged ? untimed.find(tag) : untimed.end();
                if (own == untimed.end())
                    own = untimed.begin();
            }
            if (ts == AV_NOPTS_VALUE) {
                e.ms = (lastMs < 0 ? startSec * 1000.0 - frameDurationMs : std::max(lastMs, queuedMs)) + frameDurationMs;
                if (own == untimed.end() && !pending.empty())
                    pending.erase(pending.begin()); // the oldest packet's frame, come out without its time
            } else {
                fieldPictures = fieldPictures || incoming->interlaced_frame;
                if (fieldPictures && sampling)
                    stopSampling(); // two packets may make one frame: places cannot be told from packets
                const auto it = own == untimed.end() ? pending.find(ts) : pending.end();
                if (it == pending.end() && ts <= lastTs) {
                    // Out of order, after its place was already given to a damaged frame: times must
                    // rise. (A packet without a time stays unsettled: it is counted as lost later.)
                    av_frame_unref(incoming);
                    return;
                }
                settlePendingBefore(ts);
                if (it != pending.end()) {
                    if (it->second.flagged) {
                        e.damage = FrameDamage::Undecodable;
                        e.why = damagedDataText();
                    }
                    pending.erase(it);
                }
                e.ms = toMs(ts);
                lastTs = ts;
            }
            if (own != untimed.end()) {
                if (own->second.flagged) {
                    e.damage = FrameDamage::Undecodable;
                    e.why = damagedDataText();
                }
                untimed.erase(own);
            }
            // Frames come out in presentation order, and I- and P-frames in the order sent as well:
            // the packets without a time sent before one of them, or sent more frames before this
            // one than a decoder may hold back to reorder, are lost.
            if (tagged) {
                const bool reference = incoming->pict_type == AV_PICTURE_TYPE_I || incoming->pict_type == AV_PICTURE_TYPE_P;
                settleUntimedBefore(reference ? tag : tag - qint64(kMaxReorder), e.ms);
            }
        }
        if (incoming->decode_error_flags || (incoming->flags & AV_FRAME_FLAG_CORRUPT)) {
            e.damage = FrameDamage::Undecodable;
            e.why = damagedDataText();
        }
        lastMs = e.ms;
        e.frame = av_frame_alloc();
        av_frame_move_ref(e.frame, incoming);
        push(e);
    }

    // The decoder has given out everything: what it still owes was lost, and the frames the stream
    // says follow the end of what could be read are missing.
    void onDrained()
    {
        settlePendingBefore(std::numeric_limits<qint64>::max());
        settleUntimedBefore(std::numeric_limits<qint64>::max(), -1);
        drained = true;
        const double rangeEndMs = endSec < 0 ? -1.0 : endSec * 1000.0;
        double missingEnd = declaredEndMs;
        if (!readError.isEmpty() && missingEnd < 0)
            missingEnd = rangeEndMs;
        if (rangeEndMs >= 0 && missingEnd > rangeEndMs)
            missingEnd = rangeEndMs;
        const double from = std::max({readEndMs, lastMs + frameDurationMs, startSec * 1000.0});
        // Where a file just ends, the length it states may count the frames a decoder holds back
        // to reorder them (FLV states where its last timestamp ends, before which its frames begin
        // that many frames late): so many frames more are no loss.
        const double slack = frameDurationMs * (1.5 + (readError.isEmpty() ? reorderDelay : 0));
        if (missingEnd > 0 && missingEnd - from > slack) {
            // One entry for the whole stretch, however long the file claims to be: a header that
            // promises 1,000 hours after 2 s of data must not become 90 million queued frames.
            const QString why = readError.isEmpty() ? fileEndsText() : QCoreApplication::translate("VideoFrameSource", "读取错误: %1").arg(readError);
            pushDamaged(from, FrameDamage::Missing, why);
            ready.back().count = std::max<qint64>(1, qint64(std::ceil((missingEnd - 0.5 - from) / frameDurationMs)));
        } else if (!readError.isEmpty() && missingEnd < 0) {
            // Nothing says how much is missing: reading failed and the run cannot know what it lost.
            error = QCoreApplication::translate("VideoFrameSource", "视频读取错误: %1").arg(readError);
        }
    }

    // Reads and decodes until a frame or a damaged frame is ready, or everything is drained.
    void pump()
    {
        while (ready.empty() && !drained) {
            int ret = avcodec_receive_frame(codec, incoming);
            if (ret == 0) {
                consecutiveDecodeErrors = 0;
                onFrame();
                continue;
            }
            if (ret == AVERROR_EOF) {
                onDrained();
                continue;
            }
            if (ret != AVERROR(EAGAIN)) {
                // A frame the decoder could not make (threaded decoders report damaged data here);
                // its packet stays pending and is counted in its place. A decoder that makes nothing
                // any more has given up on the stream.
                if (++consecutiveDecodeErrors < kDecodeErrorLimit && !flushing)
                    goto readPacket;
                if (consecutiveDecodeErrors >= kDecodeErrorLimit)
                    readError = QCoreApplication::translate("VideoFrameSource", "解码器出错: %1").arg(avErrorText(ret));
                onDrained();
                continue;
            }
            if (flushing) {
                onDrained();
                continue;
            }
        readPacket:
            ret = readPacket(packet);
            anyRead = true;
            ReadGuard *guard = guardOf(fmt.get());
            if (ret >= 0 && guard)
                guard->packetOut();
            if (ret < 0 && guard && guard->tripped == ReadGuard::Bytes) {
                // No packet in all that data: nothing more of this stream can be read.
                error = guard->reason();
                flushing = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (ret < 0) {
                // A read error is not the end of the file: try to go on past it. At the end of the
                // file's bytes, what the stream still promises is missing (a file cut short).
                const bool bytesEnded = ret == AVERROR_EOF || (fmt->pb && avio_feof(fmt->pb));
                if (!bytesEnded) {
                    readError = avErrorText(ret);
                    if (++consecutiveReadErrors < 5)
                        continue;
                }
                flushing = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            consecutiveReadErrors = 0;
            if (packet->stream_index != stream || (packet->flags & AV_PKT_FLAG_DISCARD)) {
                av_packet_unref(packet);
                continue;
            }
            const qint64 pts = packet->pts;
            const qint64 ts = pts != AV_NOPTS_VALUE ? pts : packet->dts;
            const bool flagged = packet->flags & AV_PKT_FLAG_CORRUPT;
            const qint64 tag = nextTag++;
            if (timestamps && ts != AV_NOPTS_VALUE)
                readEndMs = std::max(readEndMs, toMs(ts + std::max<qint64>(0, packet->duration)));
            // A packet with a presentation time is known by it; one without, by its tag (its dts says
            // when it is decoded, not when it is shown).
            Pending *sent = nullptr;
            if (timestamps)
                sent = pts != AV_NOPTS_VALUE ? &pending[pts] : &untimed[tag];
            const bool wanted = !timestamps || pts == AV_NOPTS_VALUE || packetWanted(pts);
            if (sent) {
                sent->flagged = flagged;
                sent->skippable = !wanted;
            }
            codec->skip_frame = wanted ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
            tagPacket(codec, packet, tag);
            ret = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (ret < 0 && ret != AVERROR(EAGAIN)) {
                if (sent) {
                    sent->refused = true; // settled in order once later frames come out
                } else {
                    pushDamaged(nextUntimedMs, FrameDamage::Undecodable, damagedDataText());
                    nextUntimedMs += frameDurationMs;
                }
            }
        }
    }
};

VideoFrameSource::VideoFrameSource() : d(std::make_unique<Impl>()) {}
VideoFrameSource::~VideoFrameSource() = default;

bool VideoFrameSource::open(const QString &path, int decoderThreads)
{
    close();
    d->error.clear();
    d->fmt = openFormat(path, &d->error);
    if (!d->fmt)
        return false;
    AVFormatContext *fmt = d->fmt.get();
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (isRealVideo(fmt->streams[i])) {
            d->stream = static_cast<int>(i);
            break;
        }
    }
    if (d->stream < 0) {
        d->error = QCoreApplication::translate("VideoFrameSource", "没有视频轨道: %1").arg(path);
        d->reset();
        return false;
    }
    AVStream *st = fmt->streams[d->stream];
    d->decoderThreads = decoderThreads;
    QString why;
    if (!d->openCodec(&why)) {
        d->error = QCoreApplication::translate("VideoFrameSource", "不能解码这个视频 %1: %2").arg(path, why);
        d->reset();
        return false;
    }
    // Every stream in the file except the video track is skipped by the demuxer.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != d->stream)
            fmt->streams[i]->discard = AVDISCARD_ALL;
    d->timeBase = st->time_base;
    d->startOffset = containerStart(fmt, st);
    d->rotation = streamRotation(st);
    d->coded = QSize(st->codecpar->width, st->codecpar->height);
    AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    d->frameDurationMs = (fr.num > 0 && fr.den > 0) ? 1000.0 / av_q2d(fr) : 40.0;
    d->timestamps = st->start_time != AV_NOPTS_VALUE;
    // Interlaced pictures may come as two field packets per frame: every packet is decoded there.
    const AVFieldOrder order = st->codecpar->field_order;
    d->samplingPossible = d->timestamps && (order == AV_FIELD_UNKNOWN || order == AV_FIELD_PROGRESSIVE);
    d->bitsPerFrame = 0;
    d->reorders = st->codecpar->video_delay > 0;
    d->reorderDelay = std::max(0, st->codecpar->video_delay);
    const int64_t bitRate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : fmt->bit_rate;
    if (bitRate > 0 && d->frameDurationMs > 0)
        d->bitsPerFrame = double(bitRate) * d->frameDurationMs / 1000.0;
    d->declaredEndMs = double(declaredStreamEndMs(fmt, st));
    d->incoming = av_frame_alloc();
    d->packet = av_packet_alloc();
    d->anyRead = false;
    return true;
}

void VideoFrameSource::close()
{
    d->reset();
}

bool VideoFrameSource::isOpen() const
{
    return d->codec != nullptr;
}

bool VideoFrameSource::setRange(double startSec, double endSec)
{
    if (!isOpen())
        return false;
    d->startSec = std::floor(std::max(0.0, startSec));
    d->endSec = endSec < 0 ? -1.0 : std::ceil(endSec);
    d->flushing = d->drained = d->finished = false;
    d->clearQueue();
    Impl::release(d->current);
    d->hasCurrent = false;
    d->handedOut = 0;
    d->lastMs = d->readEndMs = d->queuedMs = -1;
    d->fieldPictures = false;
    d->lastTs = std::numeric_limits<qint64>::min();
    d->nextUntimedMs = 0;
    d->consecutiveReadErrors = d->consecutiveDecodeErrors = 0;
    d->readError.clear();
    d->error.clear();
    d->sampling = d->frameStep > 1 && d->samplingPossible;
    d->framesSkipped = 0;
    d->lastDamage = FrameDamage::None;
    d->lastWhy.clear();
    if (ReadGuard *guard = guardOf(d->fmt.get()))
        guard->packetOut();
    if (!d->timestamps) {
        // Without timestamps there is nothing to seek by: read from the first byte and count frames.
        if (d->anyRead) {
            const int ret = avformat_seek_file(d->fmt.get(), -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE);
            if (ret < 0) {
                d->error = QCoreApplication::translate("VideoFrameSource", "无法回到文件开头: %1").arg(avErrorText(ret));
                return false;
            }
            avcodec_flush_buffers(d->codec);
        }
        return true;
    }
    if (d->startSec > 0 || d->anyRead) {
        const qint64 target = static_cast<qint64>(d->startSec / av_q2d(d->timeBase)) + d->startOffset;
        int ret = d->seekToKeyFrame(target);
        if (ret < 0)
            ret = av_seek_frame(d->fmt.get(), d->stream, d->startOffset, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (ret < 0 && d->anyRead) {
            d->error = QCoreApplication::translate("VideoFrameSource", "无法定位到 %1 秒: %2").arg(d->startSec).arg(avErrorText(ret));
            return false;
        }
        avcodec_flush_buffers(d->codec);
    }
    return true;
}

double VideoFrameSource::rangeStartSec() const { return d->startSec; }
double VideoFrameSource::rangeEndSec() const { return d->endSec; }

bool VideoFrameSource::next()
{
    if (!isOpen() || d->finished)
        return false;
    const double startMs = d->startSec * 1000.0;
    const double endMs = d->endSec < 0 ? -1.0 : d->endSec * 1000.0;
    for (;;) {
        if (d->ready.empty())
            d->pump();
        if (d->ready.empty()) {
            d->finished = true;
            Impl::release(d->current);
            d->hasCurrent = false;
            return false;
        }
        Entry e = d->ready.front();
        d->ready.pop_front();
        if (e.ms < startMs - 0.5) {
            Impl::release(e);
            continue;
        }
        if (endMs >= 0 && e.ms >= endMs - 0.5) {
            Impl::release(e);
            d->clearQueue();
            d->finished = true;
            Impl::release(d->current);
            d->hasCurrent = false;
            return false;
        }
        Impl::release(d->current);
        d->current = e;
        d->hasCurrent = true;
        d->handedOut += e.count;
        if (e.leftOut)
            ++d->framesSkipped;
        return true;
    }
}

double VideoFrameSource::currentTimeMs() const
{
    return d->current.ms;
}

QImage VideoFrameSource::currentImage(const QRect &crop) const
{
    const AVFrame *frame = d->hasCurrent ? d->current.frame : nullptr;
    if (!frame)
        return QImage();
    const QRect codedFrame(0, 0, frame->width, frame->height);
    const QSize shown = shownSize(codedFrame.size(), d->rotation);
    const QRect want = (crop.isNull() || crop.isEmpty()) ? QRect(QPoint(0, 0), shown) : crop;
    if (d->rotation != 0) {
        // Rare: portrait phone videos. Convert the whole frame, turn it upright, then cut.
        QImage full = convertArea(frame, codedFrame);
        if (full.isNull())
            return QImage();
        full = full.transformed(QTransform().rotate(d->rotation));
        return want == QRect(QPoint(0, 0), shown) ? full : full.copy(want);
    }
    const QRect inside = want.intersected(codedFrame);
    if (inside == want)
        return convertArea(frame, want);
    QImage out(want.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return QImage();
    out.fill(0);
    if (!inside.isEmpty()) {
        const QImage part = convertArea(frame, inside);
        const QPoint at = inside.topLeft() - want.topLeft();
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(out.scanLine(at.y() + y) + at.x() * 4, part.constScanLine(y), static_cast<size_t>(part.width()) * 4);
    }
    return out;
}

std::shared_ptr<const FramePicture> VideoFrameSource::currentPicture() const
{
    if (!d->hasCurrent || !d->current.frame)
        return nullptr;
    auto picture = std::make_shared<DecodedPicture>(d->current.frame, d->rotation);
    return picture->isValid() ? picture : nullptr;
}

FrameDamage VideoFrameSource::currentDamage() const
{
    return d->hasCurrent ? d->current.damage : FrameDamage::None;
}

QString VideoFrameSource::currentDamageText() const
{
    return d->hasCurrent ? d->current.why : QString();
}

qint64 VideoFrameSource::currentFrameCount() const
{
    return d->hasCurrent ? d->current.count : 1;
}

double VideoFrameSource::frameDurationMs() const
{
    return d->frameDurationMs;
}

void VideoFrameSource::setFrameStep(qint64 step)
{
    d->frameStep = std::max<qint64>(1, step);
}

void VideoFrameSource::setDecoderThreads(int threads)
{
    if (!isOpen() || threads == d->decoderThreads)
        return;
    const int before = d->decoderThreads;
    d->decoderThreads = threads;
    QString why;
    if (!d->openCodec(&why))
        d->decoderThreads = before; // the decoder made before goes on
}

double VideoFrameSource::decodeCostMs() const
{
    if (!isOpen())
        return 0.0;
    // Measured with FFmpeg's H.264 decoder on one core of a current server processor (720p frames:
    // 0.54 ms at 7 kbit per frame, 4.1 ms at 125 kbit, 29.7 ms at 2.2 Mbit): about 0.6 ms per
    // million pixels of picture, and the data's share growing slower than its size.
    const double megapixels = double(d->coded.width()) * d->coded.height() / 1e6;
    const double perFrame = 0.6 * megapixels + 16.0 * std::pow(std::max(0.0, d->bitsPerFrame) / 1e6, 0.7);
    // With a frame step, frames that no frame refers to are left out. In streams that reorder
    // frames about a third are such (x264's usual pattern: three B-frames, the middle one a
    // reference; a 10-minute clip at interval 4 left out 24 % of its frames); where nothing
    // reorders, every frame is a reference and is decoded.
    constexpr double unreferenced = 0.32;
    if (d->frameStep > 1 && d->samplingPossible && d->reorders)
        return perFrame * (1.0 - unreferenced + unreferenced / double(d->frameStep));
    return perFrame;
}

double VideoFrameSource::bitsPerPixel() const
{
    const double pixels = double(d->coded.width()) * d->coded.height();
    return isOpen() && pixels > 0 ? std::max(0.0, d->bitsPerFrame) / pixels : 0.0;
}

qint64 VideoFrameSource::framesLeftOut() const
{
    return d->framesSkipped;
}

QSize VideoFrameSource::frameSize() const
{
    if (!d->coded.isValid())
        return QSize(-1, -1);
    return shownSize(d->coded, d->rotation);
}

int VideoFrameSource::rotation() const { return d->rotation; }
qint64 VideoFrameSource::framesDecoded() const { return d->handedOut; }
bool VideoFrameSource::hasError() const { return !d->error.isEmpty(); }
QString VideoFrameSource::errorString() const { return d->error; }

std::unique_ptr<FrameSource> makeMediaFileSource()
{
    return std::make_unique<VideoFrameSource>();
}

AudioTrackInfo audioTrackInfo(const QString &path)
{
    noteMediaRead("sound track check", path);
    AudioTrackInfo info;
    info.problem = mediaPathProblem(path);
    if (!info.problem.isEmpty())
        return info;
    QString detail;
    FormatPtr ctx = openFormat(path, &detail);
    if (!ctx) {
        info.problem = QStringLiteral("cannot open %1 (%2)").arg(path, detail);
        return info;
    }
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        info.problem = QStringLiteral("no sound track in %1").arg(path);
        return info;
    }
    info.endMs = declaredStreamEndMs(ctx.get(), ctx->streams[index]);
    if (info.endMs < 0 && (ctx->duration == AV_NOPTS_VALUE || ctx->duration <= 0)) {
        std::map<int, qint64> ends;
        bool timedOut = false;
        findStreamEnds(ctx.get(), {index}, &ends, &timedOut);
        if (ends.count(index))
            info.endMs = ends[index];
    }
    return info;
}

QString audioTrackProblem(const QString &path)
{
    return audioTrackInfo(path).problem;
}

QImage grabVideoFrame(const QString &path, qint64 timeMs, QString *errorOut)
{
    noteMediaRead("picture", path);
    VideoFrameSource source;
    if (!source.open(path, 0)) {
        if (errorOut)
            *errorOut = source.errorString();
        return QImage();
    }
    const double target = std::max<qint64>(0, timeMs);
    std::shared_ptr<const FramePicture> picture;
    if (source.setRange(target / 1000.0, -1)) {
        while (source.next()) {
            if (auto decoded = source.currentPicture()) {
                picture = std::move(decoded);
                if (source.currentTimeMs() >= target - 0.5)
                    break;
            }
        }
    }
    if (!picture && target > 0 && source.setRange(0, -1)) {
        // The time lies beyond the last frame that a seek reaches: take the last frame of the file.
        while (source.next())
            if (auto decoded = source.currentPicture())
                picture = std::move(decoded);
    }
    const QImage image = picture ? picture->scaled(QRect(QPoint(0, 0), picture->size()), picture->size()) : QImage();
    if (image.isNull()) {
        if (errorOut)
            *errorOut = source.hasError() ? source.errorString() : QCoreApplication::translate("VideoFrameSource", "没有可显示的视频帧: %1").arg(path);
        return QImage();
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

MediaProbeResult probeLocalMedia(const QString &path)
{
    MediaProbeResult media;
    media.error = mediaFileProblem(path);
    return media.error.isEmpty() ? probeMedia(path) : media;
}

void LocalFormatCloser::operator()(AVFormatContext *ctx) const
{
    FormatCloser()(ctx);
}

LocalFormatPtr openLocalFormat(const QString &path, QString *error)
{
    return LocalFormatPtr(openFormat(path, error).release());
}

bool localFormatOpenEndedWav(AVFormatContext *ctx)
{
    const ReadGuard *guard = guardOf(ctx);
    if (!guard || guard->fd < 0 || !ctx->iformat || std::strcmp(ctx->iformat->name, "wav") != 0)
        return false;
    const auto le32 = [](const unsigned char *p) {
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    };
    unsigned char head[12];
    if (::pread(guard->fd, head, sizeof head, 0) != ssize_t(sizeof head) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // The chunks before the sound: a format chunk, perhaps a list of tags, rarely many more.
    off_t at = 12;
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char id[8];
        if (::pread(guard->fd, id, sizeof id, at) != ssize_t(sizeof id))
            return false;
        const quint32 size = le32(id + 4);
        if (std::memcmp(id, "data", 4) == 0)
            return size == 0 || size == 0xFFFFFFFFu;
        at += off_t(8) + off_t(size) + off_t(size & 1);
    }
    return false;
}

void localFormatPacketOut(AVFormatContext *ctx)
{
    if (ReadGuard *guard = guardOf(ctx))
        guard->packetOut();
}
