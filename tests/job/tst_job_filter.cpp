// Ordinary clips recognised over the whole frame, as a new job has it, that the filter once got
// wrong: a line of dialogue on screen through a short clip, a short reply whose letters begin the
// next line, and sampled frames far apart (a long interval, or a file that stores few frames). Every
// subtitle comes out with its exact text and its times within one sampling step.
#include "clip_runs.h"

using ClipRuns::Cue;

namespace {

// The largest time between two sampled frames of the run: one sampling step, however the file stores
// its frames.
qint64 largestStep(const My_video_subORC &job)
{
    qint64 step = 0;
    for (int i = 1; i < job.sub_list.size(); ++i)
        step = std::max(step, job.sub_list.at(i).time - job.sub_list.at(i - 1).time);
    return step;
}

const QList<Cue> kSteps{{"Where did you put the keys", 500, 3500},
                        {"They are on the table", 4000, 7000},
                        {"Thank you so much", 7500, 10500},
                        {"See you tomorrow", 11000, 12800}};

} // namespace

class TestJobFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void everySubtitle_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<Cue>>("cues");

        // The upper line stays through the whole clip: it is said, not an overlay. Each line keeps
        // its own times.
        const QString where = QStringLiteral("- Where were you last night?");
        QTest::newRow("a line through a 5 s clip, a reply under it")
            << "dialogue5.mp4" << 4
            << QList<Cue>{{where, 0, 1500},
                          {where + QStringLiteral("\n- At home, with my sister."), 1500, 3500},
                          {where, 3500, 5000}};
        // A whole word is no typewriter step of the longer line after it.
        QTest::newRow("a short reply, then a line it begins")
            << "words8.mp4" << 4
            << QList<Cue>{{"No!", 500, 1100},
                          {"Nobody move!", 1100, 3100},
                          {"Yes.", 4000, 4600},
                          {"Yesterday I saw him.", 4600, 6600}};
        // 25 frames a second: from every frame to one frame in two seconds.
        for (int interval : {1, 4, 13, 25, 50})
            QTest::addRow("3 s subtitles, interval %d", interval) << QString("steps13.mp4") << interval << kSteps;
        // The Theora file keeps 37 of its 325 frames, up to half a second apart; every fourth of them
        // is up to two seconds apart.
        QTest::newRow("few frames stored, every frame") << "steps13.ogv" << 1 << kSteps;
        QTest::newRow("few frames stored, interval 4") << "steps13.ogv" << 4 << kSteps;
    }

    void everySubtitle()
    {
        QFETCH(QString, clip);
        QFETCH(int, interval);
        QFETCH(QList<Cue>, cues);
        const auto job = ClipRuns::run(clip, interval);
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, cues, largestStep(*job));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QTEST_MAIN(TestJobFilter)
#include "tst_job_filter.moc"
