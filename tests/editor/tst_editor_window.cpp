// The editor window on real media: the first stop, the recognition options, playback keys, the
// range, the crop rectangle's mapping both ways (also letterboxed and on a portrait video turned for
// display), the preview with both OCR engines and the recognition lock, the window's signals and
// its lifetime with its job.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

#include "editor/crop_geometry.h"
#include "editor/crop_item.h"
#include "editor/my_slider.h"
#include "editor_test_support.h"
#include "model/prompts.h"
#include "model/setting_page_hook.h"
#include "model/srt_time.h"
#include "job/recognition_lock.h"

using namespace EditorTestSupport;
using JobTestSupport::RecordingHandler;

namespace {

QRect itemRect(VideoQtWidgets *editor)
{
    return editor->cropRectItem()->rect().toRect();
}

} // namespace

class EditorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }
    void init()
    {
        m_prompts.asked.clear();
    }

    // The first position report past 100 ms stops playback once, fits the crop and shows the range;
    // the job keeps its recognised frames, resume position and points.
    void firstStopShowsTheRangeAndWritesNothing()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setInTimeRange(2000);
        job->setoutTimeRange(9000);
        job->sub_list.append(My_sub());
        job->resume_position = 1234;
        job->setCropRect(journeyBand());
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        QVERIFY(editor->isFirstStopDone());
        const qint64 d = editor->mediaPlayer()->duration();
        auto *slider = child<MySlider>(editor, "horizontalSlider");
        QCOMPARE(slider->inValue(), 2000.0 / d);
        QCOMPARE(slider->outValue(), 9000.0 / d);
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), QStringLiteral("00:00:02,000"));
        QCOMPARE(child<QLabel>(editor, "out_timelabel")->text(), QStringLiteral("00:00:09,000"));
        QCOMPARE(job->timeRange_in, qint64(2000));
        QCOMPARE(job->timeRange_out, qint64(9000));
        QCOMPARE(job->sub_list.size(), 1);
        QCOMPARE(job->resume_position, qint64(1234));
        QCOMPARE(job->cropRect, journeyBand());
        QCOMPARE(editor->mediaPlayer()->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(editor->cropSceneRectangle(),
                 CropGeometry::jobToScene(journeyBand(), QSize(1280, 720), editor->videoSceneRect()));
        QCOMPARE(itemRect(editor), editor->cropSceneRectangle());

        // Playing on passes 100 ms again without a second stop.
        QSignalSpy states(editor->mediaPlayer(), &QMediaPlayer::playbackStateChanged);
        QTest::keyClick(editor, Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return editor->playerPosition() > 1000; }, 60000));
        QCOMPARE(editor->mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(states.size(), 1);
        QCOMPARE(job->sub_list.size(), 1);
        editor->close();
        QTRY_VERIFY(editor.isNull());
    }

    void engineSwitchTogglesTheControls()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(RecognitionMode::PaddleOcr);
        job->setLanguage(QStringLiteral("other"));
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1900, 1100), false);
        auto *engines = child<QComboBox>(editor, "engine_type_comboBox");
        auto *preview = child<QPushButton>(editor, "Preview_pushButton");
        auto *interval = child<QDoubleSpinBox>(editor, "FrameNumber_double");
        auto *vad = child<QCheckBox>(editor, "checkBox_VAD");
        auto *filter = child<QCheckBox>(editor, "checkBox_subtitle_filtering");
        // Binding selects the job's engine and keeps its language.
        QCOMPARE(engines->currentData().toInt(), EngineId::PaddleOcr);
        QCOMPARE(job->languages, QStringList{"other"});
        QCOMPARE(engines->count(), 3);

        engines->setCurrentIndex(engines->findData(EngineId::Whisper));
        QCOMPARE(job->mode, int(RecognitionMode::Whisper));
        QCOMPARE(job->languages, QStringList{job->engine.languageList().first().code});
        QVERIFY(!preview->isEnabled());
        QVERIFY(!interval->isEnabled());
        QVERIFY(!vad->isHidden());
        QVERIFY(filter->isHidden());

        // The help button opens the settings only for whisper.
        QList<int> tabs;
        setShowSettingPageFunction([&](int tab) { tabs.append(tab); });
        child<QPushButton>(editor, "LanguagesHelpPushButton")->click();
        QCOMPARE(tabs, QList<int>{0});

        engines->setCurrentIndex(engines->findData(EngineId::PaddleOcr));
        QCOMPARE(job->mode, int(RecognitionMode::PaddleOcr));
        QCOMPARE(job->languages, QStringList{"other"});
        QVERIFY(preview->isEnabled());
        QVERIFY(interval->isEnabled());
        QVERIFY(vad->isHidden());
        QVERIFY(!filter->isHidden());
        child<QPushButton>(editor, "LanguagesHelpPushButton")->click();
        QCOMPARE(tabs, QList<int>{0});
        setShowSettingPageFunction({});

        // The options write the job at once.
        interval->setValue(7.5);
        QCOMPARE(job->frameNumber_orc, 7.5);
        filter->click();
        QCOMPARE(job->isProcessTextV2, filter->isChecked());
        editor->close();
    }

    void shuttleAndSpeed()
    {
        auto job = waitingJob();
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get());
        QMediaPlayer *player = editor->mediaPlayer();
        QCOMPARE(player->playbackRate(), 1.0);
        QList<double> rates;
        for (Qt::Key key : {Qt::Key_L, Qt::Key_L, Qt::Key_L, Qt::Key_J, Qt::Key_J, Qt::Key_L}) {
            QTest::keyClick(editor, key);
            rates.append(player->playbackRate());
        }
        QCOMPARE(rates, (QList<double>{1.5, 2.0, 2.5, -0.5, -1.0, 0.5}));
        child<QPushButton>(editor, "LtoolButton")->click();
        QCOMPARE(player->playbackRate(), 1.0);
        child<QPushButton>(editor, "JtoolButton")->click();
        QCOMPARE(player->playbackRate(), -0.5);

        auto *speed = child<QComboBox>(editor, "p_speed_comboBox");
        QCOMPARE(speed->currentText(), QStringLiteral("1.0x"));
        speed->setCurrentIndex(1);
        QCOMPARE(player->playbackRate(), 2.0);

        // Arrows step the position by two seconds.
        QVERIFY(seekAndWait(editor, 5000));
        QTest::keyClick(editor, Qt::Key_Right);
        QTRY_COMPARE(editor->playerPosition(), qint64(7000));
        QTest::keyClick(editor, Qt::Key_Left);
        QTRY_COMPARE(editor->playerPosition(), qint64(5000));
        editor->close();
    }

    // I and O take the play position; the job's points stay in order like the slider's.
    void inAndOutPoints_data()
    {
        QTest::addColumn<qint64>("in");
        QTest::addColumn<qint64>("out");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("expectedIn");
        QTest::addColumn<qint64>("expectedOut");
        QTest::addColumn<QString>("label");
        QTest::newRow("I at 5000") << qint64(0) << qint64(12000) << qint64(5000) << int(Qt::Key_I) << qint64(5000)
                                   << qint64(12000) << "00:00:05,000";
        QTest::newRow("I after the out point") << qint64(0) << qint64(3000) << qint64(5000) << int(Qt::Key_I)
                                               << qint64(3000) << qint64(3000) << "00:00:03,000";
        QTest::newRow("O at 8000") << qint64(1000) << qint64(12000) << qint64(8000) << int(Qt::Key_O) << qint64(1000)
                                   << qint64(8000) << "00:00:08,000";
        QTest::newRow("O before the in point") << qint64(6000) << qint64(12000) << qint64(2000) << int(Qt::Key_O)
                                               << qint64(6000) << qint64(6000) << "00:00:06,000";
    }
    void inAndOutPoints()
    {
        QFETCH(qint64, in);
        QFETCH(qint64, out);
        QFETCH(qint64, at);
        QFETCH(int, key);
        QFETCH(qint64, expectedIn);
        QFETCH(qint64, expectedOut);
        QFETCH(QString, label);
        auto job = waitingJob();
        QVERIFY(job);
        job->setInTimeRange(in);
        job->setoutTimeRange(out);
        VideoQtWidgets *editor = openEditor(job.get());
        QVERIFY(seekAndWait(editor, at));
        job->sub_list.append(My_sub());
        job->resume_position = 700;
        QTest::keyClick(editor, Qt::Key(key));
        QCOMPARE(job->timeRange_in, expectedIn);
        QCOMPARE(job->timeRange_out, expectedOut);
        QVERIFY(job->sub_list.isEmpty());
        QCOMPARE(job->resume_position, qint64(0));
        const bool isIn = key == Qt::Key_I;
        QCOMPARE(child<QLabel>(editor, isIn ? "in_timelabel" : "out_timelabel")->text(), label);
        auto *slider = child<MySlider>(editor, "horizontalSlider");
        const double d = editor->mediaPlayer()->duration();
        const double fraction = isIn ? slider->inValue() : slider->outValue();
        QCOMPARE(fraction, isIn ? std::min(at / d, slider->outValue()) : std::max(at / d, slider->inValue()));
        editor->close();
    }

    // The crop item shows the job's rectangle on the picture; a drag writes it back in video pixels,
    // cut to the picture; a drag beside the picture is refused. Two resizes change nothing in the job.
    void cropMappingLetterboxedAndResized()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setCropRect(QRect(100, 500, 800, 100));
        // A tall view: the 16:9 picture is letterboxed above and below.
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 1300));
        const QRect video = editor->videoSceneRect();
        QVERIFY(video.y() > 10);
        QCOMPARE(editor->cropSceneRectangle(), CropGeometry::jobToScene(job->cropRect, QSize(1280, 720), video));

        // Moved down by 20 scene pixels.
        const QRect before = itemRect(editor);
        dragCrop(editor, before.center(), before.center() + QPoint(0, 20));
        QCOMPARE(itemRect(editor), before.translated(0, 20));
        QCOMPARE(job->cropRect, CropGeometry::sceneToJob(before.translated(0, 20), QSize(1280, 720), video));

        // Partly off the picture: cut to it.
        const QRect moved = itemRect(editor);
        dragCrop(editor, moved.center(), QPoint(moved.center().x(), video.bottom() + 10));
        QCOMPARE(itemRect(editor).bottom(), video.bottom());
        // Truncated to whole pixels: the frame's last row or the one above it.
        QVERIFY(job->cropRect.bottom() >= 718 && job->cropRect.bottom() <= 719);
        QVERIFY(job->cropRect.height() > 0);

        // Wholly beside the picture: refused, the item returns to the job's rectangle.
        const QRect kept = job->cropRect;
        const QRect current = itemRect(editor);
        dragCrop(editor, current.center(), current.center() + QPoint(0, 2000));
        QCOMPARE(job->cropRect, kept);
        QCOMPARE(itemRect(editor), CropGeometry::jobToScene(kept, QSize(1280, 720), editor->videoSceneRect()));

        // Resizes scale the item from the stored pair and leave the job alone.
        const QRect stored = editor->cropSceneRectangle();
        const QRect storedVideo = editor->videoSceneRect();
        editor->resize(1100, 800);
        QTRY_VERIFY(editor->width() == 1100 || editor->width() > 1100);
        QCOMPARE(itemRect(editor), CropGeometry::rescale(stored, storedVideo,
                                                         CropGeometry::integerForm(editor->videoOutputItem()->sceneBoundingRect())));
        editor->resize(1700, 1000);
        QCOMPARE(itemRect(editor), CropGeometry::rescale(stored, storedVideo,
                                                         CropGeometry::integerForm(editor->videoOutputItem()->sceneBoundingRect())));
        QCOMPARE(job->cropRect, kept);
        QCOMPARE(editor->cropSceneRectangle(), stored);
        editor->close();
    }

    // A phone video stored landscape and turned for display is shown upright; its frames and crop
    // rectangle are upright too.
    void portraitVideoTurnedForDisplay()
    {
        auto job = waitingJob(jobFixture(QStringLiteral("portrait.mp4")));
        QVERIFY(job);
        QCOMPARE(job->cropRect, QRect(0, 0, 360, 640));
        job->setCropRect(QRect(0, 500, 360, 100));
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1400, 1000));
        const QRect video = editor->videoSceneRect();
        QVERIFY2(video.height() > video.width(), qPrintable(QStringLiteral("%1x%2").arg(video.width()).arg(video.height())));
        QVERIFY(qAbs(double(video.width()) / video.height() - 360.0 / 640.0) < 0.02);
        QCOMPARE(editor->cropSceneRectangle(), CropGeometry::jobToScene(QRect(0, 500, 360, 100), QSize(360, 640), video));
        QVERIFY(seekAndWait(editor, 1000));
        QCOMPARE(editor->currentFrame().size(), QSize(360, 640));
        // Dragging the bottom edge down to the picture's bottom gives a band down to the frame's end.
        const QRect item = itemRect(editor);
        dragCrop(editor, QPoint(item.center().x(), item.bottom() - 2), QPoint(item.center().x(), video.bottom()));
        QCOMPARE(job->cropRect.left(), 0);
        QCOMPARE(job->cropRect.width(), 360);
        QVERIFY(qAbs(job->cropRect.bottom() - 639) <= 2);
        editor->close();
    }

    void previewReadsTheLine_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("PaddleOCR") << int(EngineId::PaddleOcr) << "other" << qint64(2000) << "歡迎觀看這個節目\n";
        QTest::newRow("Tesseract in English") << int(EngineId::SystemOcr) << "en" << qint64(5000) << "Hello everyone\n";
    }
    void previewReadsTheLine()
    {
        QFETCH(int, engine);
        QFETCH(QString, language);
        QFETCH(qint64, at);
        QFETCH(QString, text);
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(engine);
        job->setLanguage(language);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get());
        auto *label = child<QLabel>(editor, "Previewmagelabel");
        // Before any preview the picture shows no tool tip.
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(QToolTip::text().isEmpty());

        QVERIFY(seekAndWait(editor, at));
        QSignalSpy done(editor, &VideoQtWidgets::previewFinished);
        child<QPushButton>(editor, "Preview_pushButton")->click();
        QVERIFY(done.wait(120000));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(child<QLabel>(editor, "Previewlabel")->text(), text);
        QCOMPARE(child<QLabel>(editor, "Previewlabel")->textFormat(), Qt::PlainText);
        QVERIFY(!label->pixmap().isNull());
        QVERIFY(!RecognitionLock::isHeld());

        // The tool tip is the annotated crop at half size.
        QVERIFY(editor->previewMarkup().startsWith(QStringLiteral("<img src='data:image/png;base64, ")));
        QVERIFY(editor->previewMarkup().endsWith(QStringLiteral("' width='640' height='80'>")));
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(QToolTip::text(), editor->previewMarkup());
        QToolTip::hideText();
        editor->close();
    }

    // While a run holds the recognition lock the preview is declined at once with the busy message.
    void previewDeclinedWhileTheLockIsHeld()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(EngineId::PaddleOcr);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get());
        QVERIFY(seekAndWait(editor, 2000));
        QVERIFY(RecognitionLock::acquire(0));
        QSignalSpy done(editor, &VideoQtWidgets::previewFinished);
        child<QPushButton>(editor, "Preview_pushButton")->click();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().text, My_video_subORC::busyText());
        QVERIFY(child<QLabel>(editor, "Previewlabel")->text().isEmpty());
        RecognitionLock::release();
        editor->close();
    }

    // A preview whose editor closes before the result arrives drops the result; the lock comes back.
    void previewResultAfterCloseIsDropped()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(EngineId::PaddleOcr);
        job->setCropRect(journeyBand());
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        QVERIFY(seekAndWait(editor, 2000));
        child<QPushButton>(editor, "Preview_pushButton")->click();
        QVERIFY(RecognitionLock::isHeld());
        editor->close();
        QTRY_VERIFY(editor.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!RecognitionLock::isHeld(), 120000);
    }

    void signalsOnceEach()
    {
        auto job = waitingJob();
        QVERIFY(job);
        QPointer<VideoQtWidgets> editor = openEditor(job.get(), QSize(1900, 1100), false);
        QSignalSpy copies(editor.data(), &VideoQtWidgets::CopyAndPasteClick);
        QSignalSpy closes(editor.data(), &VideoQtWidgets::closeSig);
        child<QPushButton>(editor, "pushButton_apply2tasks")->click();
        QCOMPARE(copies.size(), 1);
        child<QPushButton>(editor, "tohomepushButton")->click();
        QCOMPARE(closes.size(), 1);
        // The job going before the window is deleted closes nothing more.
        job.reset();
        QCOMPARE(closes.size(), 1);
        QTRY_VERIFY(editor.isNull());
    }

    // While the job runs, the controls that write its recognition settings are locked.
    void settingsLockedWhileIdentifying()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get());
        QVERIFY(!editor->areSettingsLocked());
        job->status = JobStatus::Identifying;
        emit job->progress_updata(0.01f);
        QVERIFY(editor->areSettingsLocked());
        for (const char *name : {"engine_type_comboBox", "LanguagescomboBox", "FrameNumber_double", "checkBox_VAD",
                                 "checkBox_subtitle_filtering", "setInTimetoolButton", "setOutTimetoolButton",
                                 "pushButton_analyzepos"})
            QVERIFY2(!child(editor, name)->isEnabled(), name);
        QVERIFY(!editor->cropRectItem()->isEnabled());
        QVERIFY(child<MySlider>(editor, "horizontalSlider")->isRangeLocked());
        QVERIFY(seekAndWait(editor, 4000));
        QTest::keyClick(editor, Qt::Key_I);
        QCOMPARE(job->timeRange_in, qint64(0));

        job->status = JobStatus::Completed;
        emit job->completedSig();
        QVERIFY(!editor->areSettingsLocked());
        QVERIFY(child(editor, "engine_type_comboBox")->isEnabled());
        QVERIFY(editor->cropRectItem()->isEnabled());
        QTest::keyClick(editor, Qt::Key_I);
        QCOMPARE(job->timeRange_in, qint64(4000));
        editor->close();
    }

    // A file with sound only: no picture, whisper only, no crop rectangle, no position analysis, the
    // range shown from the start; the editor still works and closes.
    void audioOnlyJob()
    {
        auto job = waitingJob(jobFixture(QStringLiteral("tone.m4a")));
        QVERIFY(job);
        QPointer<VideoQtWidgets> editor = openEditor(job.get(), QSize(1900, 1100), false);
        QCOMPARE(child<QComboBox>(editor, "engine_type_comboBox")->count(), 1);
        QVERIFY(!child<QPushButton>(editor, "Preview_pushButton")->isEnabled());
        QVERIFY(!editor->cropRectItem()->isVisible());
        QVERIFY(child(editor, "pushButton_analyzepos")->isHidden());
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), QStringLiteral("00:00:00,000"));
        QCOMPARE(child<QLabel>(editor, "out_timelabel")->text(),
                 SRTQTime(job->timeRange_out >= 0 ? job->timeRange_out : job->duration).toString("hh:mm:ss,zzz"));
        QVERIFY(job->duration > 0);
        QVERIFY(editor->currentFrame().isNull());
        QTest::keyClick(editor, Qt::Key_Space);
        QTest::keyClick(editor, Qt::Key_O);
        QCOMPARE(job->timeRange_out, std::max<qint64>(editor->playerPosition(), 0));
        dragCrop(editor, QPoint(50, 50), QPoint(80, 80));
        editor->fitCropToVideo();
        editor->close();
        QTRY_VERIFY(editor.isNull());
    }

    // The job deleted while its editor is open: the editor closes once and goes.
    void jobDeletedWhileOpen()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(EngineId::PaddleOcr);
        job->setCropRect(journeyBand());
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        QSignalSpy closes(editor.data(), &VideoQtWidgets::closeSig);
        QVERIFY(seekAndWait(editor, 2000));
        child<QPushButton>(editor, "Preview_pushButton")->click();
        job.reset();
        QCOMPARE(closes.size(), 1);
        QTRY_VERIFY(editor.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!RecognitionLock::isHeld(), 120000);
    }

private:
    RecordingHandler m_prompts;
};

LQX_EDITOR_TEST_MAIN(EditorWindowTest)
#include "tst_editor_window.moc"
