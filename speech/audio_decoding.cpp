#include "speech/audio_decoding.h"

#include <atomic>

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include "model/text_codec.h"
#include "media/ffmpeg_media.h"
#include "media/media_backend.h"
#include "speech/wav_audio_file.h"


namespace {

constexpr int kSampleRate = 16000;
// A decoder that delivers nothing for this long is taken as stuck.
constexpr int kStallTimeoutMs = 30000;

// Every program that decodes sound tracks gets the backend before its application object exists.
void selectMediaBackendAtLoad()
{
    AppPaths::selectMediaBackend();
}
Q_CONSTRUCTOR_FUNCTION(selectMediaBackendAtLoad)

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

AudioDecodeResult decodeAudioTrackChecked(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath)
{
    AudioDecodeResult result;

    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(1);
    format.setSampleRate(kSampleRate);

    const qint64 startSample = qMax<qint64>(0, startMs) * kSampleRate / 1000;
    const qint64 endSample = endMs < 0 ? -1 : endMs * kSampleRate / 1000;

    result.errorText = audioTrackProblem(path);
    if (!result.errorText.isEmpty()) {
        qWarning().noquote() << result.errorText;
        if (!wavPath.isEmpty())
            writeSpeechWav(result.samples, wavPath);
        return result;
    }

    auto *decoder = new QAudioDecoder;
    decoder->setAudioFormat(format);
    decoder->setSource(QUrl::fromLocalFile(path));

    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(kStallTimeoutMs);

    std::vector<float> decoded;   // one buffer, reused
    qint64 position = -1;         // sample index (from the start of the media) of the next sample
    bool done = false;

    auto finishWith = [&](const QString &error) {
        if (done)
            return;
        done = true;
        if (result.errorText.isEmpty())
            result.errorText = error;
        loop.quit();
    };

    QObject::connect(decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        if (done || !decoder->bufferAvailable())
            return;
        stall.start();
        const QAudioBuffer buffer = decoder->read();
        if (!buffer.isValid())
            return;
        result.hadAudio = true;
        decoded.clear();
        if (!appendMono(buffer, decoded)) {
            decoder->stop();
            finishWith(QStringLiteral("unsupported decoded audio format"));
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
        if (endSample >= 0 && last >= endSample) {
            decoder->stop();
            finishWith(QString());
        }
    });
    QObject::connect(decoder, &QAudioDecoder::finished, &loop, [&] { finishWith(QString()); });
    QObject::connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop,
                     [&](QAudioDecoder::Error) {
                         const QString text = decoder->errorString().isEmpty() ? QStringLiteral("audio decoding failed")
                                                                               : decoder->errorString();
                         finishWith(text);
                     });
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        decoder->stop();
        finishWith(QStringLiteral("audio decoding stalled"));
    });

    if (decoder->error() != QAudioDecoder::NoError) {
        result.errorText = decoder->errorString();
    } else {
        decoder->start();
        if (decoder->error() != QAudioDecoder::NoError) {
            result.errorText = decoder->errorString();
        } else if (!done) {
            stall.start();
            loop.exec();
        }
    }
    stall.stop();
    QObject::disconnect(decoder, nullptr, &loop, nullptr);
    QObject::disconnect(&stall, nullptr, &loop, nullptr);
    delete decoder;

    qDebug() << " o122k" << qint64(result.samples.size()) * 4 << 4 << qint64(result.samples.size());
    if (!wavPath.isEmpty() && !writeSpeechWav(result.samples, wavPath))
        qWarning() << "could not write" << wavPath;
    return result;
}

std::vector<float> decodeAudioTrack(const QString &path, qint64 startMs, qint64 endMs, const QString &wavPath)
{
    return decodeAudioTrackChecked(path, startMs, endMs, wavPath).samples;
}
