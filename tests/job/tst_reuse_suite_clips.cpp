// The generated clips of the suite's OCR tests (make_clips.sh: overlays, text changing all the time,
// reveals; make_filter_clips.sh: a line through a short clip, short replies, frames far apart, lines
// over drifting specks; make_vote_media.sh: numbers and sentence ends over specks, specks alone;
// make_container_media.sh: the subtitled slide of few frames), run twice with the interval and region their own tests use: as a run does (reusing the
// detections and readings of frames whose text has not changed) and reading every sampled frame.
// Both give the same blocks with the same texts and times, and end the same way. (What each should
// give is its own test's matter.)
#include "reuse_runs.h"

using ReuseRuns::Row;

class TestReuseSuiteClips : public QObject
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
        auto add = [](const QString &file, int interval, const QRect &crop = QRect(),
                      const char *model = ReuseRuns::kFirstModel) {
            const bool second = qstrcmp(model, ReuseRuns::kSecondModel) == 0;
            QTest::addRow("%s, interval %d%s%s", qPrintable(file), interval, crop.isNull() ? "" : ", band",
                          second ? ", second model" : "")
                << Row{file, interval, crop, QString::fromLatin1(model)};
        };
        // Overlays beside the subtitles, text changing all the time, reveals.
        for (const char *file : {"logo5.mp4", "logo8.mp4", "clock8.mp4", "handle8.mp4", "plain8.mp4", "counter24.mp4",
                                 "stopwatch12.mp4", "timecode12.mp4", "ticker12.mp4", "specks8.mp4", "karaoke10.mp4"})
            add(QStringLiteral("clips/%1").arg(file), 3);
        add("clips/logo30.mp4", 5);
        add("clips/lines12.mp4", 5);
        add("clips/repeats10.mp4", 2);
        add("clips/flash3.mp4", 2, QRect(0, 500, 1280, 220));
        add("clips/specks4k.mp4", 3, QRect(0, 1440, 3840, 720));
        for (const char *file : {"extend_en.mp4", "extend_two.mp4", "extend_zh.mp4"})
            add(QStringLiteral("clips/%1").arg(file), 2, QRect(0, 500, 1280, 220));
        // A line through a short clip with a reply under it, short replies that begin the next line,
        // sampled frames far apart (a long interval, a file that keeps few frames).
        add("clips/dialogue5.mp4", 4);
        add("clips/words8.mp4", 4);
        add("clips/steps13.mp4", 13);
        add("clips/steps13.ogv", 1);
        add("clips/steps13.ogv", 4);
        add("containers/slide.ogv", 4);
        // Lines, numbers and sentence ends over drifting specks, and the specks alone, with both
        // built-in models.
        const QRect band(0, 480, 1280, 240);
        for (const char *model : {ReuseRuns::kFirstModel, ReuseRuns::kSecondModel}) {
            add("clips/dots14.mp4", 4, band, model);
            add("clips/marks_en10.mp4", 3, band, model);
        }
        add("clips/marks_zh4.mp4", 3);
        add("clips/notext6.mp4", 3);
    }

    void reuseChangesNothing()
    {
        QFETCH(Row, row);
        ReuseRuns::compareBothWays(row);
    }
};

QTEST_MAIN(TestReuseSuiteClips)
#include "tst_reuse_suite_clips.moc"
