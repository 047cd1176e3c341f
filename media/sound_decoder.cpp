#include "media/sound_decoder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QDebug>

#include "media/ffmpeg_media.h"
#include "media/ffmpeg_open.h"
#include "media/media_path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// How long a stalled attempt gets to wind down before it is left to itself.
constexpr int kAbandonGraceMs = 2000;
// Sound that ends this much before the range and the track do is a file cut short: at least half a
// second, or 2 % of the range.
constexpr qint64 kShortfallMinMs = 500;
constexpr double kShortfallShare = 0.02;
// A jump forward in the timestamps of the decoded sound longer than this is a stretch the demuxer
// skipped over (damaged data it resynchronised after).
constexpr qint64 kGapSamples = kSoundSampleRate / 5;
// Damaged stretches closer than this are reported as one.
constexpr qint64 kJoinDamageMs = 500;

QString avErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

QString seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

struct CodecCloser
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketCloser
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameCloser
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct ResamplerCloser
{
    void operator()(SwrContext *s) const { swr_free(&s); }
};

// Where the samples of a call go when a sink takes them: shared by the call's attempts, so that an
// attempt after a stall hands over only what the sink has not had yet. An attempt that has been
// abandoned hands over nothing more (checked under the lock the watcher takes to abandon it).
struct Delivery
{
    std::mutex mutex;
    SoundSink sink;
    qint64 delivered = 0; // samples of the range the sink has had

    // The samples [index, index + count) of the range.
    void deliver(const std::atomic_bool &abandoned, qint64 index, const int16_t *data, qint64 count)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (abandoned.load())
            return;
        const qint64 skip = std::clamp<qint64>(delivered - index, 0, count);
        if (skip < count && index + skip == delivered) {
            sink(data + skip, count - skip);
            delivered += count - skip;
        }
    }
};

// The decoding of one attempt: reads packets, decodes and resamples them, and places the samples of
// the range at their times, in the result or, with a delivery, in the sink.
class RangeDecoder
{
public:
    RangeDecoder(qint64 startSample, qint64 endSample, SoundDecodeResult &result, Delivery *delivery,
                 const std::atomic_bool &abandoned)
        : m_start(startSample), m_end(endSample), m_result(result), m_delivery(delivery), m_abandoned(abandoned)
    {
    }

    // True once the range is complete.
    bool complete() const { return m_end >= 0 && m_next >= m_end; }

    void reserveFor(qint64 expectedSamples)
    {
        if (expectedSamples > 0 && !m_delivery)
            m_result.samples.reserve(size_t(expectedSamples));
    }

    // Where the next decoded frame starts, in 16 kHz samples of the media; a jump forward past the
    // expected position is a skipped (damaged) stretch, kept as silence.
    void frameAt(qint64 frameStart, qint64 frameSamples)
    {
        if (frameStart != AV_NOPTS_VALUE) {
            if (m_next < 0) {
                // Sound that begins after the range start (a track that starts after the video, a
                // codec's delay) keeps its time: silence until it begins.
                m_next = m_expected = std::min(frameStart, m_start);
                putSilence(frameStart - m_next);
                m_expected = frameStart;
            } else if (frameStart - m_expected > kGapSamples) {
                markDamaged(m_expected * 1000 / kSoundSampleRate, frameStart * 1000 / kSoundSampleRate);
                putSilence(frameStart - m_expected);
                m_expected = frameStart;
            }
        }
        if (m_next < 0)
            m_next = m_expected = 0;
        m_expected += frameSamples;
    }

    // Appends converted samples at the current position, keeping those inside the range.
    void put(const int16_t *data, qint64 count)
    {
        const qint64 first = m_next;
        m_next += count;
        const qint64 from = std::max(first, m_start);
        const qint64 to = m_end < 0 ? m_next : std::min(m_next, m_end);
        if (from >= to)
            return;
        // The samples follow each other from the range start (sound that begins later is preceded
        // by silence, see frameAt).
        m_result.sampleCount = to - m_start;
        if (m_delivery) {
            m_delivery->deliver(m_abandoned, from - m_start, data + (from - first), to - from);
            return;
        }
        std::vector<int16_t> &out = m_result.samples;
        if (out.size() + size_t(to - from) > out.capacity())
            out.reserve(out.size() + std::max<size_t>(size_t(to - from), out.size() / 8));
        out.insert(out.end(), data + (from - first), data + (to - first));
    }

    void putSilence(qint64 count)
    {
        static const std::vector<int16_t> zeros(4096, 0);
        while (count > 0) {
            const qint64 n = std::min<qint64>(count, qint64(zeros.size()));
            put(zeros.data(), n);
            count -= n;
        }
    }

    void markDamaged(qint64 fromMs, qint64 toMs)
    {
        toMs = std::max(toMs, fromMs);
        // Damage before the range or after it is none of the range's business.
        if (toMs < m_start * 1000 / kSoundSampleRate || (m_end >= 0 && fromMs >= m_end * 1000 / kSoundSampleRate))
            return;
        auto &list = m_result.damaged;
        if (!list.empty() && fromMs <= list.back().toMs + kJoinDamageMs)
            list.back().toMs = std::max(list.back().toMs, toMs);
        else
            list.push_back({fromMs, toMs});
    }

    qint64 position() const { return m_next; }

private:
    qint64 m_start;
    qint64 m_end;
    SoundDecodeResult &m_result;
    Delivery *m_delivery;
    const std::atomic_bool &m_abandoned;
    qint64 m_next = -1;     // sample index (of the media) of the next converted sample
    qint64 m_expected = -1; // where the next frame should start by the frames so far
};

// One decoding attempt, shared between the thread that decodes and the one that watches it. The
// watcher may leave a stuck attempt behind: the attempt then keeps this state alive by itself.
struct Attempt
{
    QString path;
    qint64 startSample = 0;
    qint64 endSample = -1; // -1: to the end
    const std::atomic_bool *stop = nullptr;
    std::shared_ptr<Delivery> delivery; // null: the samples are kept in the result

    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point lastProgress = Clock::now();
    bool done = false;
    std::atomic_bool abandoned{false};

    // Written by the decoding thread only; read by the watcher once done.
    SoundDecodeResult result;
    qint64 trackEndMs = -1;

    void touch()
    {
        std::lock_guard<std::mutex> guard(mutex);
        lastProgress = Clock::now();
    }

    bool stopping() const
    {
        return abandoned.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed));
    }

    void run()
    {
        const AudioTrackInfo track = audioTrackInfo(path);
        touch();
        trackEndMs = track.endMs;
        if (!track.problem.isEmpty())
            result.errorText = track.problem;
        else
            decode();
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        changed.notify_all();
    }

    void decode()
    {
        QString error;
        LocalFormatPtr fmt = openLocalFormat(path, &error);
        touch();
        if (!fmt) {
            result.errorText = QStringLiteral("cannot open %1 (%2)").arg(path, error);
            return;
        }
        const AVCodec *codec = nullptr;
        const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (index < 0) {
            result.errorText = index == AVERROR_DECODER_NOT_FOUND
                ? QStringLiteral("no decoder for the sound track of %1").arg(path)
                : QStringLiteral("no sound track in %1").arg(path);
            return;
        }
        AVStream *st = fmt->streams[index];
        // Sound written to a pipe runs to the end of the file: its last packet is as long as what was
        // left, which the demuxer flags as cut.
        const bool openEnded = localFormatOpenEndedWav(fmt.get());
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (int(i) != index)
                fmt->streams[i]->discard = AVDISCARD_ALL;
        std::unique_ptr<AVCodecContext, CodecCloser> dec(avcodec_alloc_context3(codec));
        int ret = dec ? avcodec_parameters_to_context(dec.get(), st->codecpar) : AVERROR(ENOMEM);
        if (ret >= 0) {
            dec->pkt_timebase = st->time_base;
            dec->thread_count = 1;
            ret = avcodec_open2(dec.get(), codec, nullptr);
        }
        if (ret < 0) {
            result.errorText = QStringLiteral("cannot decode the sound track (%1) of %2: %3")
                                   .arg(QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id)), path, avErrorText(ret));
            return;
        }

        // Times count from the container's start, as everywhere in the media layer.
        const qint64 origin = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
        const qint64 originInStream = av_rescale_q(origin, AV_TIME_BASE_Q, st->time_base);
        const AVRational sampleBase{1, kSoundSampleRate};

        RangeDecoder range(startSample, endSample, result, delivery.get(), abandoned);
        // The whole range in one allocation: the end the file declares, else its estimated length.
        qint64 endKnownMs = trackEndMs;
        if (endKnownMs < 0 && fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            endKnownMs = fmt->duration / 1000 + fmt->duration / 50000; // an estimate: 2 % more
        qint64 expected = endKnownMs < 0 ? -1 : endKnownMs * kSoundSampleRate / 1000 + kSoundSampleRate / 10;
        if (endSample >= 0)
            expected = expected < 0 ? endSample : std::min(expected, endSample);
        range.reserveFor(expected - startSample);

        if (startSample > 0) {
            // A second before the range: decoders that need to settle have a few frames to do so.
            const qint64 target = origin + av_rescale(std::max<qint64>(0, startSample - kSoundSampleRate), AV_TIME_BASE,
                                                      kSoundSampleRate);
            if (av_seek_frame(fmt.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0)
                av_seek_frame(fmt.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(dec.get());
        }

        std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
        std::unique_ptr<SwrContext, ResamplerCloser> swr;
        AVChannelLayout swrLayout{};
        int swrFormat = -1, swrRate = 0;
        std::vector<int16_t> converted;
        qint64 lastPacketMs = 0;

        auto msOf = [&](qint64 ts) { return av_rescale_q(ts - originInStream, st->time_base, {1, 1000}); };

        auto convert = [&](const AVFrame *in) -> bool {
            AVChannelLayout layout{};
            if (in && in->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_copy(&layout, &in->ch_layout);
            else if (in)
                av_channel_layout_default(&layout, std::max(1, in->ch_layout.nb_channels));
            if (in && (!swr || in->format != swrFormat || in->sample_rate != swrRate
                       || av_channel_layout_compare(&layout, &swrLayout) != 0)) {
                if (swr) {
                    // What the old resampler still holds belongs before the new format's sound.
                    const int left = swr_get_out_samples(swr.get(), 0);
                    if (left > 0) {
                        converted.resize(size_t(left));
                        uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(converted.data())};
                        const int got = swr_convert(swr.get(), outPlanes, left, nullptr, 0);
                        if (got > 0)
                            range.put(converted.data(), got);
                    }
                }
                SwrContext *raw = nullptr;
                AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                int r = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kSoundSampleRate, &layout,
                                            AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
                if (r >= 0)
                    r = swr_init(raw);
                swr.reset(raw);
                if (r < 0) {
                    av_channel_layout_uninit(&layout);
                    result.errorText = QStringLiteral("cannot convert the sound of %1 (%2 Hz, %3 channels): %4")
                                           .arg(path)
                                           .arg(in->sample_rate)
                                           .arg(in->ch_layout.nb_channels)
                                           .arg(avErrorText(r));
                    return false;
                }
                av_channel_layout_uninit(&swrLayout);
                av_channel_layout_copy(&swrLayout, &layout);
                swrFormat = in->format;
                swrRate = in->sample_rate;
            }
            av_channel_layout_uninit(&layout);
            if (!swr)
                return true;
            const int inCount = in ? in->nb_samples : 0;
            const int room = swr_get_out_samples(swr.get(), inCount);
            if (room <= 0)
                return true;
            converted.resize(size_t(room));
            uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(converted.data())};
            const int got = swr_convert(swr.get(), outPlanes, room, in ? const_cast<const uint8_t **>(in->extended_data) : nullptr,
                                        inCount);
            if (got > 0)
                range.put(converted.data(), got);
            return true;
        };

        // Takes every frame the decoder has ready; false when the run must end.
        auto drain = [&]() -> bool {
            while (true) {
                const int r = avcodec_receive_frame(dec.get(), frame.get());
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                    return true;
                if (r < 0) {
                    range.markDamaged(lastPacketMs, lastPacketMs + 100);
                    return true;
                }
                result.hadAudio = true;
                const qint64 ts = frame->best_effort_timestamp;
                const qint64 frameStart = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                               : av_rescale_q(ts - originInStream, st->time_base, sampleBase);
                const qint64 frameSamples = frame->sample_rate > 0
                    ? av_rescale(frame->nb_samples, kSoundSampleRate, frame->sample_rate)
                    : 0;
                if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                    const qint64 fromMs = frameStart == AV_NOPTS_VALUE ? lastPacketMs : frameStart * 1000 / kSoundSampleRate;
                    range.markDamaged(fromMs, fromMs + frameSamples * 1000 / kSoundSampleRate);
                }
                range.frameAt(frameStart, frameSamples);
                const bool ok = convert(frame.get());
                av_frame_unref(frame.get());
                if (!ok)
                    return false;
                if (range.complete())
                    return true;
            }
        };

        bool failed = false;
        while (!range.complete() && !stopping()) {
            ret = av_read_frame(fmt.get(), packet.get());
            if (ret == AVERROR_EOF)
                break;
            if (ret < 0) {
                // A read error is never taken for the end of the file.
                result.errorText = QStringLiteral("the sound of %1 cannot be read past %2 s: %3")
                                       .arg(path, seconds(std::max<qint64>(0, range.position()) * 1000 / kSoundSampleRate),
                                            avErrorText(ret));
                failed = true;
                break;
            }
            localFormatPacketOut(fmt.get());
            touch();
            if (packet->stream_index != index) {
                av_packet_unref(packet.get());
                continue;
            }
            const qint64 ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE)
                lastPacketMs = msOf(ts);
            const qint64 packetMs = packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, {1, 1000}) : 0;
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) && !openEnded)
                range.markDamaged(lastPacketMs, lastPacketMs + packetMs);
            const int sent = avcodec_send_packet(dec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                range.markDamaged(lastPacketMs, lastPacketMs + packetMs);
            if (!drain()) {
                failed = true;
                break;
            }
        }
        if (!failed && !stopping() && !range.complete()) {
            avcodec_send_packet(dec.get(), nullptr);
            if (drain())
                convert(nullptr);
        }
        av_channel_layout_uninit(&swrLayout);
    }

    // From the watcher. Once this has returned, the attempt hands nothing more to a sink.
    void requestStop()
    {
        std::unique_lock<std::mutex> guard;
        if (delivery)
            guard = std::unique_lock<std::mutex>(delivery->mutex);
        abandoned = true;
    }
};

// Runs one attempt and watches it. True when it ended by itself; false when it stalled (then it is
// asked to stop, and left behind when it does not end within the grace time).
bool runWatched(const std::shared_ptr<Attempt> &attempt, int stallTimeoutMs)
{
    std::thread thread([attempt] { attempt->run(); });
    bool stalled = false;
    {
        std::unique_lock<std::mutex> guard(attempt->mutex);
        while (!attempt->done) {
            const auto deadline = attempt->lastProgress + std::chrono::milliseconds(stallTimeoutMs);
            if (Clock::now() >= deadline) {
                stalled = true;
                break;
            }
            attempt->changed.wait_until(guard, deadline);
        }
    }
    if (stalled) {
        attempt->requestStop();
        std::unique_lock<std::mutex> guard(attempt->mutex);
        attempt->changed.wait_for(guard, std::chrono::milliseconds(kAbandonGraceMs), [&] { return attempt->done; });
        if (!attempt->done) {
            // Stuck in a read: leave it; it frees itself if the read ever returns.
            qWarning() << "sound decoding does not end; left behind:" << attempt->path;
            guard.unlock();
            thread.detach();
            return false;
        }
    }
    thread.join();
    return !stalled;
}

} // namespace

SoundDecodeResult decodeSoundTrack(const QString &path, qint64 startMs, qint64 endMs, int stallTimeoutMs,
                                   const std::atomic_bool *stop)
{
    const qint64 startSample = std::max<qint64>(0, startMs) * kSoundSampleRate / 1000;
    const qint64 endSample = endMs < 0 ? -1 : endMs * kSoundSampleRate / 1000;
    return decodeSoundSamples(path, startSample, endSample, stallTimeoutMs, stop);
}

SoundDecodeResult decodeSoundSamples(const QString &path, qint64 firstSample, qint64 endSample, int stallTimeoutMs,
                                     const std::atomic_bool *stop, const SoundSink &sink)
{
    SoundDecodeResult result;
    const qint64 startSample = std::max<qint64>(0, firstSample);
    const qint64 startMs = startSample * 1000 / kSoundSampleRate;
    std::shared_ptr<Delivery> delivery;
    if (sink) {
        delivery = std::make_shared<Delivery>();
        delivery->sink = sink;
    }

    result.errorText = mediaPathProblem(path);
    for (int round = 0; round < 2 && result.errorText.isEmpty(); ++round) {
        auto attempt = std::make_shared<Attempt>();
        attempt->path = path;
        attempt->startSample = startSample;
        attempt->endSample = endSample;
        attempt->stop = stop;
        attempt->delivery = delivery;
        if (runWatched(attempt, stallTimeoutMs)) {
            const int stalls = result.stalls;
            result = std::move(attempt->result);
            result.stalls = stalls;
            if (stop && stop->load())
                break;
            if (result.errorText.isEmpty() && !result.damaged.empty()) {
                const auto &first = result.damaged.front();
                result.errorText = QStringLiteral("the sound is damaged from %1 s to %2 s%3: the file is incomplete or damaged")
                                       .arg(seconds(first.fromMs), seconds(first.toMs))
                                       .arg(result.damaged.size() > 1
                                                ? QStringLiteral(" and in %1 more places").arg(result.damaged.size() - 1)
                                                : QString());
            }
            // Sound that ends well before both the range and the track: a file cut short (one still
            // being copied).
            const qint64 trackEnd = attempt->trackEndMs;
            const qint64 endMs = endSample < 0 ? -1 : endSample * 1000 / kSoundSampleRate;
            const qint64 expectedEnd = endMs < 0 ? trackEnd : (trackEnd < 0 ? -1 : std::min(endMs, trackEnd));
            const qint64 expectedMs = expectedEnd - startMs;
            const qint64 gotMs = result.sampleCount * 1000 / kSoundSampleRate;
            const qint64 allowance = std::max(kShortfallMinMs, qint64(expectedMs * kShortfallShare));
            if (result.errorText.isEmpty() && expectedEnd > 0 && expectedMs > 0 && gotMs < expectedMs - allowance) {
                result.errorText = QStringLiteral("the sound ends at %1 s although the track runs to %2 s: "
                                                  "the file is incomplete or damaged")
                                       .arg(seconds(startMs + gotMs), seconds(expectedEnd));
            } else if (result.errorText.isEmpty() && expectedEnd > 0 && expectedMs > 0
                       && gotMs < expectedMs - kShortfallMinMs) {
                // Too little missing to fail the range, too much to pass over in silence.
                result.note = QStringLiteral("the sound ends at %1 s although the track runs to %2 s: "
                                             "the last %3 s are missing (the file may be cut short)")
                                  .arg(seconds(startMs + gotMs), seconds(expectedEnd), seconds(expectedMs - gotMs));
            }
            break;
        }
        ++result.stalls;
        qWarning() << "sound decoding stalled" << result.stalls << "time(s):" << path;
        if (result.stalls == 2)
            result.errorText = QStringLiteral("sound decoding stalled (nothing for %1 s, twice): %2")
                                   .arg(stallTimeoutMs / 1000.0, 0, 'f', 1)
                                   .arg(path);
    }
    if (delivery)
        result.sampleCount = std::max(result.sampleCount, delivery->delivered);
    if (!result.errorText.isEmpty())
        qWarning().noquote() << result.errorText;
    return result;
}
