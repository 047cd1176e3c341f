// Clips whose pictures hold more than subtitles, recognised over the whole frame (as a new job and
// scripts/extract without --region do) and over the band of the subtitles: text that changes all the
// time (a frame counter, a stopwatch, a timecode, a ticker), white subtitles over white specks with a
// logo (720p and 4K), lines shown twice with a short blank, karaoke lines. Every subtitle comes out
// once, with its exact text and its times within one sampling step, and nothing else.
#include "clip_runs.h"

using ClipRuns::Cue;

class TestJobPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void subtitlesOnly_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QList<Cue>>("cues");

        const QRect band(0, 480, 1280, 240);
        auto both = [&](const char *name, const QString &clip, int interval, const QList<Cue> &cues,
                        const QRect &bandOfClip) {
            QTest::addRow("%s, whole frame", name) << clip << interval << QRect() << cues;
            QTest::addRow("%s, band", name) << clip << interval << bandOfClip << cues;
        };
        both("24 s, frame counter in a corner", "counter24.mp4", 3,
             {{"We should have left an hour ago", 500, 2700}, {"路上车太多了", 3500, 5700},
              {"Nobody told me about the road works", 6500, 8700}, {"Next time we take the train", 9500, 11700},
              {"我同意", 12500, 14700}, {"Is that the station over there", 15500, 17700},
              {"Yes, just past the bridge", 18500, 20700}, {"Finally", 21500, 23700}},
             band);
        both("12 s, stopwatch in a corner", "stopwatch12.mp4", 3,
             {{"On your marks", 500, 2500}, {"The runners are away", 3000, 5500},
              {"What a start from lane four", 6000, 8500}, {"She takes the lead", 9000, 11500}},
             band);
        both("12 s, timecode at the top", "timecode12.mp4", 3,
             {{"Roll camera", 500, 2500}, {"开始", 3000, 5000}, {"Cut, that was perfect", 5500, 8000},
              {"Once more from the top", 8500, 11500}},
             band);
        // The ticker runs in the band too, right under the subtitles.
        both("12 s, ticker under the subtitles", "ticker12.mp4", 3,
             {{"Good evening", 500, 2500}, {"Here is the news", 3000, 5500}, {"The storm has passed", 6000, 8500},
              {"Now the weather", 9000, 11500}},
             band);
        both("8 s, specks and a logo", "specks8.mp4", 3,
             {{"We have to leave right now", 400, 2000}, {"The quick brown fox jumps", 2300, 3900},
              {"Then we check the weather", 4200, 5800}, {"See you all in the next video", 6100, 7700}},
             band);
        both("6 s, specks and a logo at 4K", "specks4k.mp4", 3,
             {{"We have to leave right now", 400, 2000}, {"Then we check the weather", 2300, 3900},
              {"See you all in the next video", 4200, 5800}},
             QRect(0, 1440, 3840, 720));
        // A blank of 0.4 s is two sampled frames at this interval, one of 0.5 s two or three.
        both("10 s, lines shown twice", "repeats10.mp4", 2,
             {{"Yes.", 1000, 2500}, {"Yes.", 2900, 4400}, {"Then let us go.", 5000, 6500},
              {"Then let us go.", 7000, 8500}},
             band);
        both("10 s, karaoke", "karaoke10.mp4", 3,
             {{"Shine a light on me", 500, 3000}, {"We sing all night long", 3500, 6000},
              {"Dance until the morning", 6500, 9000}},
             band);
    }

    void subtitlesOnly()
    {
        QFETCH(QString, clip);
        QFETCH(int, interval);
        QFETCH(QRect, crop);
        QFETCH(QList<Cue>, cues);
        const auto job = ClipRuns::run(clip, interval, crop);
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        if (crop.isNull())
            QCOMPARE(job->cropRect, QRect(QPoint(0, 0), job->resolution));
        else
            QCOMPARE(job->cropRect, crop);
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, cues, interval * ClipRuns::kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QTEST_MAIN(TestJobPictures)
#include "tst_job_pictures.moc"
