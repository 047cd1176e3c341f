// The videos of the suite's job, task list, REST and editor tests, the five sizes and the damaged
// and unusual files, run twice with the interval and region their own tests use: as a run does
// (reusing the detections and readings of frames whose text has not changed) and reading every
// sampled frame. Both give the same blocks with the same texts and times, and end the same way.
// (What each should give is its own test's matter; tst_reuse_suite_clips does the same for the
// generated clips.)
#include "reuse_runs.h"

using ReuseRuns::Row;

class TestReuseSuite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setNonInteractive(true);
    }
    void cleanupTestCase() { Prompts::setNonInteractive(false); }

    void reuseChangesNothing_data()
    {
        QTest::addColumn<Row>("row");
        auto add = [](const QString &file, int interval, const QRect &crop = QRect()) {
            QTest::newRow(qPrintable(file)) << Row{file, interval, crop};
        };
        // Still pictures with subtitles: the job, task list, REST and editor tests' videos.
        add("job/subs8.mp4", 4);
        add("tasks/first.mp4", 4);
        add("tasks/second.mp4", 4);
        add("rest_subtitles.mp4", 4);
        add("editor/journey.mp4", 4);
        add("editor/notext.mp4", 4);
        // Moving, textured pictures at five sizes; the larger two in the subtitles' band.
        add("resolution/res480.mp4", 4);
        add("resolution/res720.mp4", 4);
        add("resolution/res1080.mp4", 4);
        add("resolution/res1440.mp4", 4, QRect(0, 1133, 2560, 307));
        add("resolution/res2160.mp4", 4, QRect(0, 1700, 3840, 460));
        // Damaged and unusual files: frames missing in the middle, files cut short, no container.
        for (const char *file : {"clip.mp4", "zeroed_third.mp4", "cut50.mp4", "raw.h264", "piped.webm", "rotated.mp4", "vfr.mp4"})
            add(QStringLiteral("damaged/%1").arg(file), 4);
        add("damaged/one_frame.mp4", 4);
    }

    void reuseChangesNothing()
    {
        QFETCH(Row, row);
        ReuseRuns::compareBothWays(row);
    }
};

QTEST_MAIN(TestReuseSuite)
#include "tst_reuse_suite.moc"
