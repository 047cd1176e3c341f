// Subtitles that follow each other on one line, recognised over the bottom band: back-to-back
// subtitles where the second extends the first stay two subtitles with their own times; text revealed
// bit by bit is one subtitle from its first step.
#include "clip_runs.h"

using ClipRuns::Cue;

class TestJobReveals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void subtitlesKeepTheirOwnTimes_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QList<Cue>>("cues");

        QTest::newRow("English: extensions, a 0.2 s gap, a typewriter")
            << "extend_en.mp4"
            << QList<Cue>{{"I know.", 500, 2500},
                          {"I know that.", 2500, 4500},
                          {"Where are you going?", 5000, 7000},
                          {"Where are you going now?", 7000, 9000},
                          {"Maybe tomorrow.", 9500, 11500},
                          {"Maybe tomorrow then.", 11700, 13700},
                          {"Wait for it now", 14200, 17100}};
        QTest::newRow("a two-line subtitle revealed line by line")
            << "extend_two.mp4"
            << QList<Cue>{{"Where are you going\nat this hour?", 500, 4500}, {"Home.", 5000, 7000}};
        QTest::newRow("Chinese: an extension, a typewriter")
            << "extend_zh.mp4"
            << QList<Cue>{{"我们明天见", 500, 2500},
                          {"我们明天见吧", 2500, 4500},
                          {"今天天气真好", 5000, 7900},
                          {"走吧", 8300, 10300}};
    }

    void subtitlesKeepTheirOwnTimes()
    {
        QFETCH(QString, clip);
        QFETCH(QList<Cue>, cues);
        const int interval = 2;
        const auto job = ClipRuns::run(clip, interval, QRect(0, 500, 1280, 220));
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, cues, interval * ClipRuns::kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QTEST_MAIN(TestJobReveals)
#include "tst_job_reveals.moc"
