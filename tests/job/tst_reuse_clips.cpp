// Clips where reusing readings could change what a run gives (make_reuse_media.sh): subtitles over
// still light, dark and half-light pictures beside logos of either tone, numbers that change by one
// character in place on still slides at 720p, 1080p and 4K, a change of punctuation alone, ordinary
// clips of other kinds, and small subtitles over a busy moving picture. Each is run twice, as a run
// does and reading every sampled frame: the same blocks with the same texts and times. Where the
// clip's own subtitles are known, the run also gives exactly those.
#include "clip_runs.h"
#include "reuse_runs.h"

using ClipRuns::Cue;
using ReuseRuns::Row;

namespace {
constexpr qint64 kFrameMs = 40; // 25 frames per second

QString clip(const QString &name)
{
    return QStringLiteral("reuse/") + name;
}
} // namespace

class TestReuseClips : public QObject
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
        // The subtitles the clip shows, when the run has to give exactly them (empty: the two runs
        // are only compared with each other).
        QTest::addColumn<QList<Cue>>("cues");
        // A text the clip shows all the time beside them (a logo): whether it is a block of its own
        // in a clip this short is the post-filter's matter, not reuse's.
        QTest::addColumn<QString>("logo");
        // Whether the blocks are exactly the subtitles; otherwise only every frame is.
        QTest::addColumn<bool>("blocks");

        const QList<Cue> two{{"Keep the light on for me", 500, 2000}, {"We will be home by nine", 2500, 4000}};
        for (const char *picture : {"light", "dark", "half"}) {
            for (const char *logo : {"none", "white", "black"}) {
                QTest::addRow("subtitles over a still %s picture, logo: %s", picture, logo)
                    << Row{clip(QStringLiteral("still_%1_%2.mp4").arg(picture, logo)), 4, QRect()} << two
                    << (qstrcmp(logo, "none") == 0 ? QString() : QStringLiteral("NEWS 24")) << true;
            }
        }

        const QList<Cue> gate{{"Gate 6", 0, 2000},   {"Gate 8", 2000, 4000}, {"$16", 4000, 6000},
                              {"$18", 6000, 8000},   {"16元", 8000, 10000},  {"18元", 10000, 12000}};
        QTest::newRow("720p slide, one character changes") << Row{clip("gate720.mp4"), 4, QRect()} << gate << QString()
                                                           << true;
        QTest::newRow("720p slide, one character changes, interval 12")
            << Row{clip("gate720.mp4"), 12, QRect()} << gate << QString() << true;
        QTest::newRow("4K slide, 90 px price changes, band")
            << Row{clip("price4k.mp4"), 4, QRect(0, 1620, 3840, 540)}
            << QList<Cue>{{"$16", 0, 1200}, {"$18", 1200, 2400}} << QString() << true;
        // Lines of a slide side by side (listed top to bottom): which of them make blocks is the
        // post-filter's matter, here only the frames are checked.
        QTest::newRow("720p slide, 28 px clock and score")
            << Row{clip("clock720.mp4"), 4, QRect()}
            << QList<Cue>{{"10:45", 0, 2000}, {"10:46", 2000, 4000}, {"10:47", 4000, 6000},
                          {"Home 2 Away 1", 0, 3000}, {"Home 2 Away 2", 3000, 6000}}
            << QString() << false;
        QTest::newRow("1080p slide, price, time and score")
            << Row{clip("board1080.mp4"), 4, QRect()}
            << QList<Cue>{{"Coffee $16", 0, 2000}, {"Coffee $18", 2000, 6000}, {"Train 10:45", 0, 4000},
                          {"Train 10:48", 4000, 6000}, {"Home 3 Away 1", 0, 3000}, {"Home 3 Away 2", 3000, 6000}}
            << QString() << false;
        // The block of the two lines is the block vote's matter: here only the frames are checked.
        QTest::newRow("only the punctuation changes")
            << Row{clip("really720.mp4"), 4, QRect()} << QList<Cue>{{"Really.", 500, 2500}, {"Really?", 2500, 4500}}
            << QString() << false;

        // Ordinary clips of other kinds: no text at all, a line on screen through a short run, short
        // lines that begin the next, long intervals, few frames a second, an AVI with B-frames,
        // numbers over specks.
        QTest::newRow("no text") << Row{clip("notext.mp4"), 4, QRect()} << QList<Cue>() << QString() << false;
        QTest::newRow("a line through a short clip") << Row{clip("overlay5.mp4"), 4, QRect()} << QList<Cue>()
                                                     << QString() << false;
        QTest::newRow("short lines that begin the next") << Row{clip("swallow7.mp4"), 4, QRect()} << QList<Cue>()
                                                         << QString() << false;
        for (int interval : {13, 25, 50})
            QTest::addRow("3 s subtitles, interval %d", interval)
                << Row{clip("clean12.mp4"), interval, QRect()} << QList<Cue>() << QString() << false;
        QTest::newRow("Theora, few frames a second") << Row{clip("vfr13.ogv"), 4, QRect()} << QList<Cue>() << QString() << false;
        QTest::newRow("MPEG-4 with B-frames in AVI") << Row{clip("bframes.avi"), 4, QRect()} << QList<Cue>()
                                                     << QString() << false;
        QTest::newRow("numbers over specks") << Row{clip("specks6.mp4"), 4, QRect()} << QList<Cue>() << QString() << false;
    }

    // Small subtitles over a busy moving picture at a low bitrate: the recogniser loses the space
    // between two words in most frames ("dryuntil"), and a run that reused the readings of a frame
    // that lost it gave another text than one that read every frame. Both give the subtitles.
    void busyPictureBothWays()
    {
        const Row row{clip("busy10.mp4"), 4, QRect(0, 560, 1280, 160)};
        ReuseRuns::Outcome reusing;
        ReuseRuns::compareBothWays(row, &reusing);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(reusing.status, int(JobStatus::Completed));
        const QList<Cue> cues{{"Keep the map dry until we reach the hills", 500, 3000},
                              {"The baker sold out of bread by noon", 3500, 6000},
                              {"Turn left at the tower and walk on", 6500, 9000}};
        const QString diff = ClipRuns::mismatch(reusing.blocks, cues, row.interval * kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void reuseChangesNothing()
    {
        QFETCH(Row, row);
        QFETCH(QList<Cue>, cues);
        QFETCH(QString, logo);
        QFETCH(bool, blocks);
        ReuseRuns::Outcome reusing;
        ReuseRuns::compareBothWays(row, &reusing);
        if (QTest::currentTestFailed() || cues.isEmpty())
            return;
        QCOMPARE(reusing.status, int(JobStatus::Completed));
        // Every sampled frame carries the subtitle it shows, and nothing else (beside the logo): a
        // frame that took the readings of an earlier one took the right ones.
        for (const My_sub &frame : std::as_const(reusing.frameList)) {
            QStringList shown;
            for (const Cue &cue : std::as_const(cues)) {
                if (cue.fromMs <= frame.time && frame.time < cue.toMs)
                    shown << cue.text;
            }
            QStringList read;
            for (const QString &line : frame.text_list) {
                if (line.trimmed() != logo)
                    read << line.trimmed();
            }
            QVERIFY2(read == shown, qPrintable(QStringLiteral("%1 ms: \"%2\", not \"%3\"")
                                                  .arg(frame.time)
                                                  .arg(read.join('|'), shown.join('|'))));
        }
        if (!blocks)
            return;
        QList<My_sub_ok> subtitles;
        for (const My_sub_ok &block : std::as_const(reusing.blocks)) {
            if (logo.isEmpty() || block.text != logo)
                subtitles << block;
        }
        const QString diff = ClipRuns::mismatch(subtitles, cues, row.interval * kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QTEST_MAIN(TestReuseClips)
#include "tst_reuse_clips.moc"
