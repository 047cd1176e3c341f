#pragma once
// Shared by the speech runner tests: a tiny random-weight model in the settings, a capture of the
// runner's console diagnostics, and running one recognition to its end.

#include <QMutex>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "speech/whisper_bin_gpu_strategy.h"
#include "tiny_whisper_model.h"

namespace SpeechTestSupport {

inline QMutex &logMutex()
{
    static QMutex m;
    return m;
}
inline QStringList &log()
{
    static QStringList l;
    return l;
}
inline void captureMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&logMutex());
    log() << text;
}
inline void startCapture()
{
    {
        QMutexLocker lock(&logMutex());
        log().clear();
    }
    qInstallMessageHandler(captureMessages);
}
// Lines logged since startCapture() that begin with prefix, without it.
inline QStringList captured(const QString &prefix)
{
    QMutexLocker lock(&logMutex());
    QStringList result;
    for (const QString &line : log())
        if (line.startsWith(prefix + QLatin1Char(' ')))
            result << line.mid(prefix.size() + 1);
    return result;
}

inline void setModelSetting(const QString &path)
{
    QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"))
        .setValue(QStringLiteral("WhisperSetting/model_selection_name"), path);
}

// Writes the tiny model into dir and names it in the settings; returns its path.
inline QString installTinyModel(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("ggml-tiny-random.bin"));
    if (!TinyWhisperModel::write(path.toStdString()))
        return QString();
    setModelSetting(path);
    return path;
}

struct RunResult
{
    QList<My_sub_ok> blocks;
    QStringList failures;
    QList<float> progress;
    int finishedCount = 0;
};

// Runs one recognition to its end (the thread has finished when this returns).
inline RunResult run(Whisper_bin_GPU_strategy &runner, int timeoutMs = 120000)
{
    RunResult r;
    QSignalSpy finished(&runner, &Whisper_bin_GPU_strategy::finished);
    QSignalSpy failed(&runner, &Whisper_bin_GPU_strategy::failed);
    QSignalSpy progress(&runner, &Whisper_bin_GPU_strategy::progress_updataSig);
    runner.start();
    if (!finished.wait(timeoutMs) && finished.isEmpty())
        return r;
    runner.wait();
    QCoreApplication::processEvents();
    r.finishedCount = int(finished.size());
    r.blocks = finished.first().first().value<QList<My_sub_ok>>();
    for (const auto &args : failed)
        r.failures << args.first().toString();
    for (const auto &args : progress)
        r.progress << args.first().toFloat();
    return r;
}

} // namespace SpeechTestSupport
