// The text a block keeps over a busy picture, with both built-in PaddleOCR models, over the whole
// frame and over the band of the subtitles: the decimal point, the colon of a time and the thousands
// separator of numbers, a final "?" or "？", the first word of a line that the detector boxes short in
// some frames. Every subtitle comes out once, with the exact text the clip draws and its times within
// one sampling step; specks without text give no block.
#include <QSettings>

#include "clip_runs.h"
#include "model/global_constants.h"
#include "ocr/ppocr_onnx_strategy.h"

using ClipRuns::Cue;

class TestJobMarks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void marksStay_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QList<Cue>>("cues");
        QTest::addColumn<int>("interval");

        const QList<Cue> english{{"Prices rose 3.5% in May", 400, 2000}, {"The train leaves at 5:30", 2300, 3900},
                                 {"Really?", 4200, 5800}, {"It costs 1,250 dollars", 8000, 9600}};
        const QList<Cue> chinese{{"我们走吧。", 400, 2000}, {"你真的要走吗？", 2300, 3900}};
        const QRect band(0, 480, 1280, 240);
        const QList<std::pair<const char *, QString>> models{{"first model", "isSystemModel isSystemModel"},
                                                             {"second model", "isSystemModel isSystemModel2"}};
        for (const auto &[name, folder] : models) {
            QTest::addRow("numbers and a question, %s, whole frame", name) << folder << "marks_en10.mp4" << QRect() << english << 3;
            QTest::addRow("numbers and a question, %s, band", name) << folder << "marks_en10.mp4" << band << english << 3;
            QTest::addRow("Chinese marks, %s, whole frame", name) << folder << "marks_zh4.mp4" << QRect() << chinese << 3;
            QTest::addRow("Chinese marks, %s, band", name) << folder << "marks_zh4.mp4" << band << chinese << 3;
        }
        // Every 4th frame: four readings of each line, the decimal point read in three shapes and
        // specks in the gaps between words.
        QTest::addRow("numbers and a question, first model, whole frame, every 4th frame")
            << models.front().second << "marks_en10.mp4" << QRect() << english << 4;
    }

    void marksStay()
    {
        QFETCH(QString, model);
        QFETCH(QString, clip);
        QFETCH(QRect, crop);
        QFETCH(QList<Cue>, cues);
        QFETCH(int, interval);
        useModel(model);
        const auto job = ClipRuns::run(clip, interval, crop);
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        const QString diff = ClipRuns::mismatch(job->sub_ok_list, cues, interval * ClipRuns::kFrameMs);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Specks without any text, read at every frame: glyphs here and there, never a block (the first
    // model read one glyph at two places and made a block of it).
    void noTextNoBlock()
    {
        useModel(QStringLiteral("isSystemModel isSystemModel"));
        const auto job = ClipRuns::run(QStringLiteral("notext6.mp4"), 1);
        QVERIFY(job);
        QCOMPARE(job->status, int(JobStatus::Completed));
        QVERIFY(!job->sub_list.isEmpty());
        QVERIFY2(job->sub_ok_list.isEmpty(), qPrintable(ClipRuns::mismatch(job->sub_ok_list, {}, ClipRuns::kFrameMs)));
    }

private:
    // The next run loads the built-in models the setting names.
    static void useModel(const QString &folder)
    {
        {
            QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
            settings.setValue(GlobalConstants::PPOCR_MODEL_FOLDER_NAME_KEY, folder);
        }
        PPOCR_onnx_strategy::del_PPOCR_instance();
    }
};

QTEST_MAIN(TestJobMarks)
#include "tst_job_marks.moc"
