#pragma once
// A PaddleOCR run as a run does it (reusing the detections and readings of frames whose text has not
// changed), and the same run reading every sampled frame: the two must give the same blocks, with
// the same texts and times, and end the same way.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <QSettings>

#include "job/my_video_suborc.h"
#include "job/video_dcode.h"
#include "model/global_constants.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "support/job_test_support.h"

namespace ReuseRuns {

constexpr int kRunTimeoutMs = 600000;

constexpr char kFirstModel[] = "isSystemModel isSystemModel";
constexpr char kSecondModel[] = "isSystemModel isSystemModel2";

// A clip of the test table: a file of the fixtures folder, the frame interval, the crop (null: the
// whole frame, as a new job has it) and the built-in model that reads it.
struct Row
{
    QString file;
    int interval = 4;
    QRect crop;
    QString model = QString::fromLatin1(kFirstModel);
};

// The next run loads the models the setting names (the pair loaded is dropped when it changes).
inline void useModel(const QString &folder)
{
    QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
    if (settings.value(GlobalConstants::PPOCR_MODEL_FOLDER_NAME_KEY).toString() == folder)
        return;
    settings.setValue(GlobalConstants::PPOCR_MODEL_FOLDER_NAME_KEY, folder);
    settings.sync();
    PPOCR_onnx_strategy::del_PPOCR_instance();
}

inline QString fixture(const QString &file)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QLatin1Char('/') + file;
}

// What a run ended with.
struct Outcome
{
    bool ended = false;
    int status = 0;
    QString info;
    QList<My_sub_ok> blocks;
    QList<My_sub> frameList;
    int frames = 0;
    int read = 0;
    int reused = 0;
    int detected = 0;

    QString blocksText() const
    {
        QStringList lines;
        for (const My_sub_ok &b : blocks)
            lines << QStringLiteral("  %1-%2 %3").arg(b.intime).arg(b.outtime).arg(QString(b.text).replace('\n', " / "));
        return lines.join('\n');
    }
    QString summary() const
    {
        return QStringLiteral("status %1%2, %3 frames (%4 read, %5 reused, %6 detected)\n%7")
            .arg(status)
            .arg(info.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(info))
            .arg(frames)
            .arg(read)
            .arg(reused)
            .arg(detected)
            .arg(blocksText());
    }
};

// Sets LQXOCR_READ_EVERY_FRAME for its life.
class EveryFrame
{
public:
    explicit EveryFrame(bool on) : m_on(on)
    {
        if (m_on)
            qputenv("LQXOCR_READ_EVERY_FRAME", "1");
    }
    ~EveryFrame()
    {
        if (m_on)
            qunsetenv("LQXOCR_READ_EVERY_FRAME");
    }

private:
    bool m_on;
};

inline Outcome run(const Row &row, bool everyFrame)
{
    Outcome out;
    const EveryFrame mode(everyFrame);
    useModel(row.model);
    auto job = JobTestSupport::boundJob(fixture(row.file), 60000);
    if (!job)
        return out;
    if (!row.crop.isNull())
        job->setCropRect(row.crop);
    job->setFrameNumber_orc(row.interval);
    job->setEngine(RecognitionMode::PaddleOcr);
    QSignalSpy done(job.get(), &My_video_subORC::completedSig);
    job->run_mian();
    if (!done.wait(kRunTimeoutMs) && done.isEmpty())
        return out;
    if (job->decoder)
        job->decoder->wait();
    out.ended = true;
    out.status = job->status;
    out.info = job->info;
    out.blocks = job->sub_ok_list;
    out.frameList = job->sub_list;
    out.frames = int(job->sub_list.size());
    if (job->decoder) {
        out.read = job->decoder->framesRead;
        out.reused = job->decoder->framesReused;
        out.detected = job->decoder->detectionsRun;
    }
    return out;
}

// Where the two outcomes differ; empty when they agree.
inline QString difference(const Outcome &reusing, const Outcome &everyFrame)
{
    const QString both = QStringLiteral("\nwith reuse: %1\nevery frame read: %2").arg(reusing.summary(), everyFrame.summary());
    if (reusing.status != everyFrame.status || reusing.info != everyFrame.info)
        return QStringLiteral("the runs ended differently") + both;
    if (reusing.blocks.size() != everyFrame.blocks.size())
        return QStringLiteral("%1 blocks against %2").arg(reusing.blocks.size()).arg(everyFrame.blocks.size()) + both;
    for (qsizetype i = 0; i < reusing.blocks.size(); ++i) {
        const My_sub_ok &a = reusing.blocks.at(i);
        const My_sub_ok &b = everyFrame.blocks.at(i);
        if (a.text != b.text || a.intime != b.intime || a.outtime != b.outtime)
            return QStringLiteral("block %1 differs").arg(i + 1) + both;
    }
    return QString();
}

// Runs the row both ways and fails where they differ; the outcome with reuse goes to reusingOut for
// further checks (the caller checks QTest::currentTestFailed() first).
inline void compareBothWays(const Row &row, Outcome *reusingOut = nullptr)
{
    const Outcome everyFrame = run(row, true);
    const Outcome reusing = run(row, false);
    if (reusingOut)
        *reusingOut = reusing;
    qInfo().noquote() << row.file << "with reuse:" << reusing.read << "read," << reusing.reused << "reused,"
                      << reusing.detected << "detected of" << reusing.frames << "frames; every frame read:"
                      << everyFrame.detected << "detected";
    QVERIFY2(everyFrame.ended, "the run reading every frame never ended");
    QVERIFY2(reusing.ended, "the run with reuse never ended");
    // The switch works: the run reading every frame reused nothing.
    QCOMPARE(everyFrame.reused, 0);
    const QString diff = difference(reusing, everyFrame);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

} // namespace ReuseRuns

Q_DECLARE_METATYPE(ReuseRuns::Row)
