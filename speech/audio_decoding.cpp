#include "speech/audio_decoding.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include "model/text_codec.h"
#include "media/ffmpeg_media.h"
#include "media/media_backend.h"
#include "media/media_path.h"
#include "speech/wav_audio_file.h"


namespace {

constexpr int kSampleRate = 16000;
// How long a stalled attempt gets to wind down before it is left to itself.
constexpr int kAbandonGraceMs = 2000;
// Sound that ends this much before the range and the track do is a file cut short or a damaged
// stretch the decoder skipped (it closes such gaps up): at least half a second, or 2 % of the range.
constexpr qint64 kShortfallMinMs = 500;
constexpr double kShortfallShare = 0.02;

// Every program that decodes sound tracks gets the backend before its application object exists.
void selectMediaBackendAtLoad()
{
    AppPaths::selectMediaBackend();
}
Q_CONSTRUCTOR_FUNCTION(selectMediaBackendAtLoad)

using Clock = std::chrono::steady_clock;

// Appends one decoder buffer as mono float samples; false for a layout it cannot read.
bool appendMono(const QAudioBuffer &buffer, std::vector<float> &out)
{
    const QAudioFormat format = buffer.format();
    const int channels = format.channelCount();
    const qsizetype frames = buffer.frameCount();
    if (channels <= 0 || format.sampleRate() != kSampleRate)
        return false;
    out.reserve(out.size() + size_t(frames));
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            const qsizetype i = f * channels + c;
            switch (format.sampleFormat()) {
            case QAudioFormat::Float: sum += buffer.constData<float>()[i]; break;
            case QAudioFormat::Int16: sum += buffer.constData<qint16>()[i] / 32768.0f; break;
            case QAudioFormat::Int32: sum += float(buffer.constData<qint32>()[i] / 2147483648.0); break;
            case QAudioFormat::UInt8: sum += (buffer.constData<quint8>()[i] - 128) / 128.0f; break;
            default: return false;
            }
        }
        out.push_back(sum / float(channels));
    }
    return true;
}

// One decoding attempt, shared between the thread that decodes and the one that watches it. The
// watcher may leave a stuck attempt behind: the attempt then keeps this state alive by itself.
struct Attempt
{
    QString path;
    qint64 startSample = 0;
    qint64 endSample = -1; // -1: to the end

    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point lastProgress = Clock::now();
    bool done = false;
    QEventLoop *runningLoop = nullptr; // the decoding thread's loop while it runs
    bool stopRequested = false;

    // Written by the decoding thread only; read by the watcher once done.
    AudioDecodeResult result;
    qint64 trackEndMs = -1;

    void touch()
    {
        std::lock_guard<std::mutex> guard(mutex);
        lastProgress = Clock::now();
    }

    // On the decoding thread.
    void run()
    {
        const AudioTrackInfo track = audioTrackInfo(path);
        touch();
        trackEndMs = track.endMs;
        if (!track.problem.isEmpty()) {
            result.errorText = track.problem;
            finish();
            return;
        }
        decode();
        finish();
    }

    void finish()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
            runningLoop = nullptr;
        }
        changed.notify_all();
    }

    void decode()
    {
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Float);
        format.setChannelCount(1);
        format.setSampleRate(kSampleRate);

        auto decoder = std::make_unique<QAudioDecoder>();
        decoder->setAudioFormat(format);
        // An absolute path: nothing in it is taken for a protocol.
        decoder->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));

        QEventLoop loop;
        std::vector<float> decoded; // one buffer, reused
        qint64 position = -1;       // sample index (from the start of the media) of the next sample
        bool ended = false;

        auto endWith = [&](const QString &error) {
            if (ended)
                return;
            ended = true;
            if (result.errorText.isEmpty())
                result.errorText = error;
            loop.quit();
        };

        QObject::connect(decoder.get(), &QAudioDecoder::bufferReady, &loop, [&] {
            if (ended || !decoder->bufferAvailable())
                return;
            touch();
            const QAudioBuffer buffer = decoder->read();
            if (!buffer.isValid())
                return;
            result.hadAudio = true;
            decoded.clear();
            if (!appendMono(buffer, decoded)) {
                endWith(QStringLiteral("unsupported decoded audio format"));
                return;
            }
            if (position < 0)
                position = qMax<qint64>(0, buffer.startTime()) * kSampleRate / 1000000;
            const qint64 first = position;
            const qint64 last = position + qint64(decoded.size());
            position = last;
            const qint64 from = qMax(first, startSample);
            const qint64 to = endSample < 0 ? last : qMin(last, endSample);
            if (from < to)
                result.samples.insert(result.samples.end(), decoded.begin() + (from - first), decoded.begin() + (to - first));
            if (endSample >= 0 && last >= endSample)
                endWith(QString());
        });
        QObject::connect(decoder.get(), &QAudioDecoder::finished, &loop, [&] { endWith(QString()); });
        QObject::connect(decoder.get(), qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop,
                         [&](QAudioDecoder::Error) {
                             endWith(decoder->errorString().isEmpty() ? QStringLiteral("audio decoding failed")
                                                                      : decoder->errorString());
                         });

        if (decoder->error() != QAudioDecoder::NoError) {
            result.errorText = decoder->errorString();
        } else {
            decoder->start();
            if (decoder->error() != QAudioDecoder::NoError) {
                result.errorText = decoder->errorString();
            } else if (!ended) {
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    if (stopRequested)
                        ended = true;
                    else
                        runningLoop = &loop;
                }
                if (!ended)
                    loop.exec();
                std::lock_guard<std::mutex> guard(mutex);
                runningLoop = nullptr;
            }
        }
        // No handler runs past this point, whatever stop() emits on its way out.
        QObject::disconnect(decoder.get(), nullptr, &loop, nullptr);
        decoder->stop();
        decoder.reset();
    }

    // From the watcher: ends the attempt's event loop (its decoder may still hang in a read).
    void requestStop()
    {
        std::lock_guard<std::mutex> guard(mutex);
        stopRequested = true;
        if (runningLoop)
            QMetaObject::invokeMethod(runningLoop, &QEventLoop::quit, Qt::QueuedConnection);
    }
};

// Runs one attempt and watches it. True when it ended by itself; false when it stalled (then it is
// stopped, and left behind when it does not end within the grace time).
bool runWatched(const std::shared_ptr<Attempt> &attempt, int stallTimeoutMs)
{
    QThread *thread = QThread::create([attempt] { attempt->run(); });
    thread->setObjectName(QStringLiteral("sound decoding"));
    thread->start();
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
            if (QCoreApplication::instance()) {
                thread->moveToThread(QCoreApplication::instance()->thread());
                QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            }
            return false;
        }
    }
    thread->wait();
    delete thread;
    return !stalled;
}

} // namespace

bool writeSpeechWav(const std::vector<float> &samples, const QString &wavPath)
{
    WavAudioFile wav;
    wav.sampleRate = kSampleRate;
    wav.bitDepth = 16;
    wav.setChannelCount(1);
    wav.setSamples({samples});
    return wav.saveWav(wstringToUtf8(wavPath.toStdWString()));
}

AudioDecodeResult decodeAudioTrackChecked(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath,
                                          int stallTimeoutMs)
{
    AudioDecodeResult result;
    const qint64 startSample = qMax<qint64>(0, startMs) * kSampleRate / 1000;
    const qint64 endSample = endMs < 0 ? -1 : endMs * kSampleRate / 1000;

    result.errorText = mediaPathProblem(path);
    for (int round = 0; round < 2 && result.errorText.isEmpty(); ++round) {
        auto attempt = std::make_shared<Attempt>();
        attempt->path = path;
        attempt->startSample = startSample;
        attempt->endSample = endSample;
        if (runWatched(attempt, stallTimeoutMs)) {
            const int stalls = result.stalls;
            result = attempt->result;
            result.stalls = stalls;
            // Sound that ends well before both the range and the track: a file cut short (one still
            // being copied), or a damaged stretch the decoder skipped over.
            const qint64 expectedEnd = endMs < 0 ? attempt->trackEndMs
                                                 : (attempt->trackEndMs < 0 ? -1 : qMin(endMs, attempt->trackEndMs));
            const qint64 expectedMs = expectedEnd - qMax<qint64>(0, startMs);
            const qint64 gotMs = qint64(result.samples.size()) * 1000 / kSampleRate;
            const qint64 allowance = qMax(kShortfallMinMs, qint64(expectedMs * kShortfallShare));
            if (result.errorText.isEmpty() && expectedEnd > 0 && expectedMs > 0 && gotMs < expectedMs - allowance) {
                result.errorText = QStringLiteral("the sound ends at %1 s although the track runs to %2 s: "
                                                  "the file is incomplete or damaged")
                                       .arg((qMax<qint64>(0, startMs) + gotMs) / 1000.0, 0, 'f', 1)
                                       .arg(expectedEnd / 1000.0, 0, 'f', 1);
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
    if (!result.errorText.isEmpty())
        qWarning().noquote() << result.errorText;

    qDebug() << " o122k" << qint64(result.samples.size()) * 4 << 4 << qint64(result.samples.size());
    if (!wavPath.isEmpty() && !writeSpeechWav(result.samples, wavPath))
        qWarning() << "could not write" << wavPath;
    return result;
}

std::vector<float> decodeAudioTrack(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath)
{
    return decodeAudioTrackChecked(path, startMs, endMs, wavPath).samples;
}
