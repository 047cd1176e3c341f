// English lines over a moving dotted texture (white specks drifting on black), with each built-in
// PaddleOCR model (this file is built once per model), over the band of the subtitles and over the
// whole frame. The recogniser reads glyphs in the specks here and there; they never outvote the
// subtitles.
#include "clip_runs.h"
#include "model/global_constants.h"

#include <QSettings>

using ClipRuns::Cue;

#ifndef LQX_MODEL_FOLDER
#define LQX_MODEL_FOLDER "isSystemModel isSystemModel"
#endif

class TestJobTexture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        // Chosen before the first run of this process loads a model.
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(GlobalConstants::PPOCR_MODEL_FOLDER_NAME_KEY, QStringLiteral(LQX_MODEL_FOLDER));
    }

    void linesOverDots_data()
    {
        QTest::addColumn<QRect>("crop");
        QTest::newRow("band") << QRect(0, 480, 1280, 240);
        QTest::newRow("whole frame") << QRect();
    }

    void linesOverDots()
    {
        QFETCH(QRect, crop);
        const int interval = 4;
        const auto job = ClipRuns::run("dots14.mp4", interval, crop);
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QVERIFY2(job->info.isEmpty(), qPrintable(job->info));
        const QList<Cue> cues{{"The train leaves at noon", 500, 2300}, {"We should pack tonight", 2500, 4300},
                              {"Did you call your mother", 4500, 6300}, {"Our friends will meet us", 6500, 8300},
                              {"Bring the blue umbrella", 8500, 10300}, {"It might rain later", 10500, 12300},
                              {"See you at the station", 12500, 13900}};
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, cues, interval * 40);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QTEST_MAIN(TestJobTexture)
#include "tst_job_texture.moc"
