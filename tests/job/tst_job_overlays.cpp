// Short clips as phones and social sites make them, recognised over the whole frame: a corner logo,
// a running clock or a handle stays on screen while the subtitles come and go. Every subtitle comes
// out with its exact text and times, and nothing of the overlays.
#include "clip_runs.h"
#include "job/video_dcode.h"

#include <QRegularExpression>

using ClipRuns::Cue;

class TestJobOverlays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void wholeFrameGivesTheSubtitlesOnly_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<Cue>>("cues");

        QTest::newRow("5 s, corner logo") << "logo5.mp4" << 3
                                          << QList<Cue>{{"The first subtitle is here", 400, 1600},
                                                        {"And a second one follows", 1900, 3100},
                                                        {"The last line of the clip", 3400, 4600}};
        QTest::newRow("8 s, corner logo") << "logo8.mp4" << 3
                                          << QList<Cue>{{"Where did you put the keys", 500, 2500},
                                                        {"钥匙在桌子上", 3000, 5000},
                                                        {"Thank you so much", 5500, 7500}};
        // The clock's reading changes every second at one place, all through the clip: it is part
        // of the picture, like a logo, not something said.
        QTest::newRow("8 s, running clock") << "clock8.mp4" << 3
                                            << QList<Cue>{{"Good morning everyone", 500, 2300},
                                                          {"The meeting starts now", 2600, 4400},
                                                          {"Please take your seats", 4700, 6100},
                                                          {"Let us begin", 6400, 7800}};
        QTest::newRow("8 s, handle in the middle top") << "handle8.mp4" << 3
                                                       << QList<Cue>{{"Watch this trick", 500, 2500},
                                                                     {"你一定会喜欢的", 3000, 5000},
                                                                     {"Follow for more", 5500, 7500}};
        QTest::newRow("30 s, corner logo") << "logo30.mp4" << 5
                                           << QList<Cue>{{"Breaking news this morning", 2000, 5000},
                                                         {"The river has flooded the town", 9000, 12000},
                                                         {"Residents were moved to safety", 17000, 20000},
                                                         {"More at eleven", 25000, 28000}};
        QTest::newRow("8 s, no overlay") << "plain8.mp4" << 3
                                         << QList<Cue>{{"Nothing else is on screen", 500, 2500},
                                                       {"这里只有字幕", 3000, 5000},
                                                       {"Only the subtitles", 5500, 7500}};
        // Look-alike lines at one place for 12 s are subtitles, not a title that stays.
        QList<Cue> takes;
        for (int i = 0; i < 6; ++i)
            takes << Cue{QStringLiteral("Take %1").arg(i + 1), i * 2000, i * 2000 + 2000};
        QTest::newRow("12 s of numbered lines") << "lines12.mp4" << 5 << takes;
    }

    void wholeFrameGivesTheSubtitlesOnly()
    {
        QFETCH(QString, clip);
        QFETCH(int, interval);
        QFETCH(QList<Cue>, cues);
        const auto job = ClipRuns::run(clip, interval);
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QCOMPARE(job->cropRect, QRect(0, 0, 1280, 720));
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, cues, interval * ClipRuns::kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Look-alike lines that change in place every 2 s over a moving picture, every frame sampled:
    // most frames take the readings of the frame before them, yet each line is read again the
    // frame it changes, and often enough over its 20 frames to be agreed on.
    void unchangedTextIsNotReadAgain()
    {
        const auto job = ClipRuns::run("lines12.mp4", 1, QRect(0, 500, 1280, 220));
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QList<Cue> takes;
        for (int i = 0; i < 6; ++i)
            takes << Cue{QStringLiteral("Take %1").arg(i + 1), i * 2000, i * 2000 + 2000};
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, takes, ClipRuns::kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(job->decoder);
        const VideoDcode &run = *job->decoder;
        const QString counts = QStringLiteral("%1 read, %2 reused, %3 detected of %4")
                                   .arg(run.framesRead).arg(run.framesReused).arg(run.detectionsRun)
                                   .arg(job->sub_list.size());
        qInfo().noquote() << counts;
        QCOMPARE(run.framesRead + run.framesReused, qsizetype(job->sub_list.size()));
        QVERIFY2(run.framesRead >= 6 * 3, qPrintable(counts));
        QVERIFY2(run.framesReused > run.framesRead, qPrintable(counts));
        QVERIFY2(run.detectionsRun < job->sub_list.size(), qPrintable(counts));
        // Every frame of a line carries that line and no other (a speck of the picture read as a
        // letter aside): none keeps the line before it.
        for (const My_sub &frame : std::as_const(job->sub_list)) {
            const QString expected = QStringLiteral("Take %1").arg(frame.time / 2000 + 1);
            const QStringList lines = frame.text_list.filter(QStringLiteral("Take"));
            // A stray mark beside the line is that frame's own misread, not a stale line.
            const bool thatLine = lines.size() == 1 && lines.first().startsWith(expected)
                                  && !lines.first().mid(expected.size()).contains(QRegularExpression("[0-9]"));
            QVERIFY2(thatLine,
                     qPrintable(QStringLiteral("%1 ms: %2").arg(frame.time).arg(frame.text_list.join('|'))));
        }
    }

    // Text in single frames only: the run completes without blocks and says why.
    void textButNoSubtitleIsSaid()
    {
        const auto job = ClipRuns::run("flash3.mp4", 2, QRect(0, 500, 1280, 220));
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QVERIFY(job->sub_ok_list.isEmpty());
        QCOMPARE(job->info, QString("3 frames had text, no subtitle block passed the filter"));
        // Filtering again (as a REST task does) says it once.
        job->postProcess();
        QCOMPARE(job->info, QString("3 frames had text, no subtitle block passed the filter"));
    }
};

QTEST_MAIN(TestJobOverlays)
#include "tst_job_overlays.moc"
