#include "media/ffmpeg_media.h"

#include <QDebug>
#include <QTransform>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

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

struct FormatCloser
{
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr openFormat(const QString &path, QString *error)
{
    AVFormatContext *raw = nullptr;
    const QByteArray name = path.toUtf8();
    int ret = avformat_open_input(&raw, name.constData(), nullptr, nullptr);
    if (ret < 0) {
        if (error)
            *error = QStringLiteral("无法打开文件 %1: %2").arg(path, avErrorText(ret));
        return nullptr;
    }
    FormatPtr ctx(raw);
    ret = avformat_find_stream_info(ctx.get(), nullptr);
    if (ret < 0) {
        if (error)
            *error = QStringLiteral("无法读取媒体信息 %1: %2").arg(path, avErrorText(ret));
        return nullptr;
    }
    return ctx;
}

} // namespace

MediaProbeResult probeMedia(const QString &path)
{
    MediaProbeResult r;
    FormatPtr ctx = openFormat(path, &r.error);
    if (!ctx)
        return r;
    r.opened = true;
    const qint64 start = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        r.durationMs = ctx->duration / 1000;
    bool firstVideo = true;
    qint64 longest = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            longest = std::max<qint64>(longest, av_rescale_q(st->duration, st->time_base, {1, 1000}));
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++r.audioTracks;
        } else if (isRealVideo(st)) {
            ++r.videoTracks;
            if (firstVideo) {
                firstVideo = false;
                const int w = st->codecpar->width, h = st->codecpar->height;
                if (w > 0 && h > 0) {
                    r.codedSize = QSize(w, h);
                    r.rotation = streamRotation(st);
                    r.frameSize = (r.rotation == 90 || r.rotation == 270) ? QSize(h, w) : QSize(w, h);
                }
                AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
                if (fr.num > 0 && fr.den > 0)
                    r.frameRate = av_q2d(fr);
            }
        }
    }
    Q_UNUSED(start);
    if (r.durationMs <= 0)
        r.durationMs = longest;
    return r;
}

struct VideoFrameSource::Impl
{
    FormatPtr fmt;
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;  // the current frame
    AVFrame *incoming = nullptr;
    AVPacket *packet = nullptr;
    mutable SwsContext *sws = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1000};
    qint64 startOffset = 0; // container start time in stream units
    int rotation = 0;
    QSize coded;
    double frameDurationMs = 40.0;

    double startSec = 0, endSec = -1;
    bool flushing = false, finished = false, hasFrame = false, anyRead = false;
    double currentMs = 0, lastMs = -1;
    int decoded = 0, badPackets = 0;
    QString error;

    ~Impl() { reset(); }

    void reset()
    {
        if (sws)
            sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_frame_free(&incoming);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        fmt.reset();
        stream = -1;
        hasFrame = false;
    }

    double frameTimeMs(const AVFrame *f)
    {
        qint64 ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = f->pts;
        if (ts == AV_NOPTS_VALUE)
            return lastMs < 0 ? startSec * 1000.0 : lastMs + frameDurationMs;
        return (ts - startOffset) * av_q2d(timeBase) * 1000.0;
    }

    // Converts the area r (coded coordinates, inside the frame) to ARGB words.
    QImage convertArea(const QRect &r) const
    {
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        if (!desc || r.isEmpty())
            return QImage();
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

        const uint8_t *src[4] = {nullptr, nullptr, nullptr, nullptr};
        int srcStride[4] = {0, 0, 0, 0};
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
            src[p] = frame->data[p] + static_cast<ptrdiff_t>(area.top() >> sy) * frame->linesize[p] + xOffset;
            srcStride[p] = frame->linesize[p];
        }
        sws = sws_getCachedContext(sws, area.width(), area.height(), static_cast<AVPixelFormat>(frame->format),
                                   area.width(), area.height(), AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr,
                                   nullptr);
        if (!sws)
            return QImage();
        // swscale's vector code writes whole blocks: give it aligned rows and room past the last one.
        const int stride = FFALIGN(area.width() * 4, 64);
        auto *buffer = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(stride) * (area.height() + 1) + 64));
        if (!buffer)
            return QImage();
        QImage out(buffer, area.width(), area.height(), stride, QImage::Format_ARGB32, av_free, buffer);
        uint8_t *dst[4] = {buffer, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, area.height(), dst, dstStride);
        if (area == r)
            return out;
        return out.copy(r.translated(-area.topLeft()));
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
        d->error = QStringLiteral("没有视频轨道: %1").arg(path);
        d->reset();
        return false;
    }
    AVStream *st = fmt->streams[d->stream];
    const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!dec) {
        d->error = QStringLiteral("不能解码这个视频 %1: 没有 %2 解码器").arg(path, avcodec_get_name(st->codecpar->codec_id));
        d->reset();
        return false;
    }
    d->codec = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(d->codec, st->codecpar);
    d->codec->thread_count = std::max(0, decoderThreads);
    d->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    d->codec->pkt_timebase = st->time_base;
    int ret = avcodec_open2(d->codec, dec, nullptr);
    if (ret < 0) {
        d->error = QStringLiteral("不能解码这个视频 %1: %2").arg(path, avErrorText(ret));
        d->reset();
        return false;
    }
    // Every stream in the file except the video track is skipped by the demuxer.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != d->stream)
            fmt->streams[i]->discard = AVDISCARD_ALL;
    d->timeBase = st->time_base;
    d->startOffset = fmt->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(fmt->start_time, AV_TIME_BASE_Q, st->time_base);
    d->rotation = streamRotation(st);
    d->coded = QSize(st->codecpar->width, st->codecpar->height);
    AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    d->frameDurationMs = (fr.num > 0 && fr.den > 0) ? 1000.0 / av_q2d(fr) : 40.0;
    d->frame = av_frame_alloc();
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
    d->flushing = d->finished = d->hasFrame = false;
    d->decoded = d->badPackets = 0;
    d->lastMs = -1;
    d->error.clear();
    if (d->startSec > 0 || d->anyRead) {
        const qint64 target = static_cast<qint64>(d->startSec / av_q2d(d->timeBase)) + d->startOffset;
        int ret = av_seek_frame(d->fmt.get(), d->stream, target, AVSEEK_FLAG_BACKWARD);
        if (ret < 0)
            ret = av_seek_frame(d->fmt.get(), d->stream, d->startOffset, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (ret < 0 && d->anyRead) {
            d->error = QStringLiteral("无法定位到 %1 秒: %2").arg(d->startSec).arg(avErrorText(ret));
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
        int ret = avcodec_receive_frame(d->codec, d->incoming);
        if (ret == 0) {
            const double t = d->frameTimeMs(d->incoming);
            d->lastMs = t;
            if (t < startMs - 0.5) {
                av_frame_unref(d->incoming);
                continue;
            }
            if (endMs >= 0 && t >= endMs - 0.5) {
                av_frame_unref(d->incoming);
                d->finished = true;
                return false;
            }
            av_frame_unref(d->frame);
            av_frame_move_ref(d->frame, d->incoming);
            d->currentMs = t;
            d->hasFrame = true;
            ++d->decoded;
            return true;
        }
        if (ret == AVERROR_EOF) {
            d->finished = true;
            if (d->decoded == 0 && d->badPackets > 0)
                d->error = QStringLiteral("不能解码这个视频: 没有一帧可以解码");
            return false;
        }
        if (ret != AVERROR(EAGAIN)) {
            d->finished = true;
            d->error = QStringLiteral("视频解码失败: %1").arg(avErrorText(ret));
            return false;
        }
        if (d->flushing) {
            d->finished = true;
            return false;
        }
        ret = av_read_frame(d->fmt.get(), d->packet);
        d->anyRead = true;
        if (ret < 0) {
            // End of file or a read error: drain what the decoder holds.
            if (ret != AVERROR_EOF && d->decoded == 0)
                d->badPackets++;
            d->flushing = true;
            avcodec_send_packet(d->codec, nullptr);
            continue;
        }
        if (d->packet->stream_index != d->stream) {
            av_packet_unref(d->packet);
            continue;
        }
        ret = avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
        if (ret < 0 && ret != AVERROR(EAGAIN)) {
            if (ret == AVERROR_INVALIDDATA) {
                d->badPackets++;
                continue;
            }
            d->finished = true;
            d->error = QStringLiteral("视频解码失败: %1").arg(avErrorText(ret));
            return false;
        }
    }
}

double VideoFrameSource::currentTimeMs() const
{
    return d->currentMs;
}

QImage VideoFrameSource::currentImage(const QRect &crop) const
{
    if (!d->hasFrame)
        return QImage();
    const QRect codedFrame(0, 0, d->frame->width, d->frame->height);
    const QSize shown = (d->rotation == 90 || d->rotation == 270) ? codedFrame.size().transposed() : codedFrame.size();
    const QRect want = (crop.isNull() || crop.isEmpty()) ? QRect(QPoint(0, 0), shown) : crop;
    if (d->rotation != 0) {
        // Rare: portrait phone videos. Convert the whole frame, turn it upright, then cut.
        QImage full = d->convertArea(codedFrame);
        if (full.isNull())
            return QImage();
        full = full.transformed(QTransform().rotate(d->rotation));
        return want == QRect(QPoint(0, 0), shown) ? full : full.copy(want);
    }
    const QRect inside = want.intersected(codedFrame);
    if (inside == want)
        return d->convertArea(want);
    QImage out(want.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return QImage();
    out.fill(0);
    if (!inside.isEmpty()) {
        const QImage part = d->convertArea(inside);
        const QPoint at = inside.topLeft() - want.topLeft();
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(out.scanLine(at.y() + y) + at.x() * 4, part.constScanLine(y), static_cast<size_t>(part.width()) * 4);
    }
    return out;
}

QSize VideoFrameSource::frameSize() const
{
    if (!d->coded.isValid())
        return QSize(-1, -1);
    return (d->rotation == 90 || d->rotation == 270) ? d->coded.transposed() : d->coded;
}

int VideoFrameSource::rotation() const { return d->rotation; }
int VideoFrameSource::framesDecoded() const { return d->decoded; }
bool VideoFrameSource::hasError() const { return !d->error.isEmpty(); }
QString VideoFrameSource::errorString() const { return d->error; }

FrameSource::~FrameSource() = default;

std::unique_ptr<FrameSource> makeMediaFileSource()
{
    return std::make_unique<VideoFrameSource>();
}

QString audioTrackProblem(const QString &path)
{
    AVFormatContext *format = nullptr;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0)
        return QStringLiteral("cannot open %1").arg(path);
    QString error;
    if (avformat_find_stream_info(format, nullptr) < 0)
        error = QStringLiteral("cannot read the streams of %1").arg(path);
    else if (av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0)
        error = QStringLiteral("no sound track in %1").arg(path);
    avformat_close_input(&format);
    return error;
}

QImage grabVideoFrame(const QString &path, qint64 timeMs, QString *errorOut)
{
    VideoFrameSource source;
    if (!source.open(path, 0)) {
        if (errorOut)
            *errorOut = source.errorString();
        return QImage();
    }
    const double target = std::max<qint64>(0, timeMs);
    bool any = false;
    if (source.setRange(target / 1000.0, -1)) {
        while (source.next()) {
            any = true;
            if (source.currentTimeMs() >= target - 0.5)
                break;
        }
    }
    if (!any && target > 0 && source.setRange(0, -1)) {
        // The time lies beyond the last frame that a seek reaches: take the last frame of the file.
        while (source.next())
            any = true;
    }
    if (!any) {
        if (errorOut)
            *errorOut = source.hasError() ? source.errorString() : QStringLiteral("没有可显示的视频帧: %1").arg(path);
        return QImage();
    }
    return source.currentImage().convertToFormat(QImage::Format_RGBA8888);
}
