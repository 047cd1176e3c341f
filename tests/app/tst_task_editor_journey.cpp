// The task list and the editor joined as at start-up: videos dropped on the task list page, one
// opened in the editor from its row, its band, engine, frame interval and in point set there, the
// row showing them once the editor closes, the editor opened again from the row's menu showing them
// too, and the editor's "复制设置" pasting them onto the other task.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "editor/crop_geometry.h"
#include "editor/crop_item.h"
#include "editor/editor_test_support.h"
#include "editor/video_qt_widgets.h"
#include "job/my_video_suborc.h"
#include "model/srt_time.h"
#include "shell_test_support.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/task_test_support.h"

namespace {
const QSize kFrame(1280, 720);
constexpr int kWaitMs = 120000;

QString timeText(qint64 ms)
{
    return SRTQTime(ms).toString(QStringLiteral("hh:mm:ss,zzz"));
}

QString cropText(const QRect &r)
{
    return QStringLiteral("cropRect: %1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// The editor windows on screen.
QList<VideoQtWidgets *> shownEditors()
{
    QList<VideoQtWidgets *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<VideoQtWidgets *>(w); editor && editor->isVisible())
            found << editor;
    return found;
}

// Waits until the editor's player has made its first stop and gone back to the start.
bool waitForFirstStop(VideoQtWidgets *editor)
{
    QSignalSpy states(editor->mediaPlayer(), &QMediaPlayer::playbackStateChanged);
    while (!editor->isFirstStopDone())
        if (!states.wait(kWaitMs))
            return false;
    return QTest::qWaitFor([editor] { return editor->playerPosition() == 0; }, kWaitMs);
}

// Closes the editor and waits until it is gone (it deletes itself later, as closed windows do).
bool closeAndWait(VideoQtWidgets *editor, bool withButton)
{
    QPointer<VideoQtWidgets> guard(editor);
    if (withButton)
        QTest::mouseClick(EditorTestSupport::child<QPushButton>(editor, "tohomepushButton"), Qt::LeftButton);
    else
        editor->close();
    return QTest::qWaitFor([&guard] { return guard.isNull(); }, kWaitMs);
}
} // namespace

class TaskEditorJourneyTest : public QObject
{
    Q_OBJECT

    ShellTest::Prompter prompts;
    MainWindow *w = nullptr;
    TaskListWidgetsClass *panel = nullptr;
    TaskQListWidget *view = nullptr;
    QList<My_video_subORC *> jobs;

    QLabel *rowLabel(int row, const char *name) { return view->rowWidget(row)->findChild<QLabel *>(QString::fromLatin1(name)); }

    // The editor the last action opened, checked to be the only one and bound to the job.
    VideoQtWidgets *openedEditor(My_video_subORC *job)
    {
        const QList<VideoQtWidgets *> editors = shownEditors();
        if (editors.size() != 1 || editors.first()->task() != job)
            return nullptr;
        return editors.first();
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        Startup::installHooks();
        Startup::ensureDefaults();
        w = MainWindow::getInstance();
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        panel = &w->taskList;
        view = panel->findChild<TaskQListWidget *>(QStringLiteral("listWidget"));
        QVERIFY(view);
    }

    // Two videos dropped on the empty page's hint become two rows, each with its media read.
    void dropVideos()
    {
        auto *hint = panel->findChild<QWidget *>(QStringLiteral("Drag_ui_widget"));
        QVERIFY(hint && hint->isVisible());
        QVERIFY(TaskTest::dropFiles(hint, {TaskTest::fixture("first.mp4"), TaskTest::fixture("second.mp4")}));
        QVERIFY(!hint->isVisible());
        QCOMPARE(view->count(), 2);
        jobs = panel->tasks->tasks;
        for (My_video_subORC *job : std::as_const(jobs))
            QVERIFY(TaskTest::waitReady(job, kWaitMs));
        view->updateRows();
        QCOMPARE(rowLabel(0, "name_label")->text(), QStringLiteral("first.mp4"));
        QCOMPARE(rowLabel(1, "name_label")->text(), QStringLiteral("second.mp4"));
        QCOMPARE(rowLabel(0, "durationlabel")->text(), QStringLiteral("00:00:06"));
        QCOMPARE(jobs.at(0)->cropRect, QRect(QPoint(0, 0), kFrame));
        QVERIFY(prompts.asked.isEmpty());
    }

    // The row's edit button opens an editor bound to the row's job; what is set there is written
    // into the job and shown on the row when the editor's own button closes it.
    void editFromTheRow()
    {
        My_video_subORC *job = jobs.at(0);
        QVERIFY(shownEditors().isEmpty());
        const int engineBefore = job->engine.currentEngineId;
        const QStringList languagesBefore = job->languages;
        QTest::mouseClick(view->rowWidget(0)->findChild<QPushButton *>(QStringLiteral("editpushButt")), Qt::LeftButton);
        VideoQtWidgets *editor = openedEditor(job);
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), job->file_name);
        QVERIFY(waitForFirstStop(editor));
        using EditorTestSupport::child;
        QCOMPARE(editor->cropSceneRectangle(), CropGeometry::jobToScene(job->cropRect, kFrame, editor->videoSceneRect()));
        QCOMPARE(editor->cropRectItem()->rect().toRect(), editor->cropSceneRectangle());
        QCOMPARE(child<QDoubleSpinBox>(editor, "FrameNumber_double")->value(), job->frameNumber_orc);
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), timeText(0));
        QCOMPARE(job->timeRange_in, qint64(0));
        // Opening changes nothing in the job: the engine shown is the job's.
        QCOMPARE(job->engine.currentEngineId, engineBefore);
        QCOMPARE(job->languages, languagesBefore);
        QCOMPARE(child<QComboBox>(editor, "engine_type_comboBox")->currentData().toInt(), engineBefore);

        // The system OCR instead of the engine the job came with, every second frame.
        auto *engines = child<QComboBox>(editor, "engine_type_comboBox");
        QVERIFY(engines->currentData().toInt() != EngineId::SystemOcr);
        engines->setCurrentIndex(engines->findData(EngineId::SystemOcr));
        QCOMPARE(job->mode, int(RecognitionMode::SystemOcr));
        auto *interval = child<QDoubleSpinBox>(editor, "FrameNumber_double");
        QVERIFY(interval->isEnabled());
        interval->setFocus();
        QTest::keyClick(interval, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(interval, QStringLiteral("2"));
        QTest::keyClick(interval, Qt::Key_Return);
        QCOMPARE(job->frameNumber_orc, 2.0);

        // The whole-frame rectangle dragged down: what stays on the picture is the lower band.
        const QRect video = editor->videoSceneRect();
        const QRect whole = editor->cropRectItem()->rect().toRect();
        EditorTestSupport::dragCrop(editor, whole.center(), whole.center() + QPoint(0, video.height() * 3 / 4));
        const QRect band = job->cropRect;
        QCOMPARE(band, CropGeometry::sceneToJob(editor->cropSceneRectangle(), kFrame, video) & QRect(QPoint(0, 0), kFrame));
        QCOMPARE(band.left(), 0);
        QCOMPARE(band.width(), kFrame.width());
        QVERIFY2(band.top() > 480 && band.top() < 600 && band.bottom() >= kFrame.height() - 2,
                 qPrintable(cropText(band)));

        // The in point at 2.5 s.
        QVERIFY(EditorTestSupport::seekAndWait(editor, 2500));
        QTest::mouseClick(child<QAbstractButton>(editor, "setInTimetoolButton"), Qt::LeftButton);
        QVERIFY2(job->timeRange_in > 2000 && job->timeRange_in < 3000, qPrintable(QString::number(job->timeRange_in)));
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), timeText(job->timeRange_in));

        QVERIFY(closeAndWait(editor, true));
        const QString info = rowLabel(0, "info_label")->text();
        QCOMPARE(info, job->infoText());
        for (const QString &part : {QStringLiteral("TimeRange: 00:00:02<->"), QStringLiteral("Frame_rate: 2.00"),
                                    cropText(band), QStringLiteral(" Type: %1").arg(EngineId::SystemOcr)})
            QVERIFY2(info.contains(part), qPrintable(info + QStringLiteral(" lacks ") + part));
        QCOMPARE(rowLabel(0, "state_label")->text(), QStringLiteral("读取"));
        QVERIFY(prompts.asked.isEmpty());
    }

    // Opened again from the row's menu, the editor shows what the job now holds; its "复制设置"
    // pastes the job's settings onto every task through the panel's chooser.
    void copySettingsFromTheEditor()
    {
        My_video_subORC *first = jobs.at(0);
        My_video_subORC *second = jobs.at(1);
        view->clearSelection();
        view->item(0)->setSelected(true);
        const QStringList offered = TaskTest::chooseFromMenu(view, 0, QStringLiteral("打开编辑器"));
        QVERIFY(offered.contains(QStringLiteral("打开编辑器")));
        VideoQtWidgets *editor = openedEditor(first);
        QVERIFY(editor);
        QVERIFY(waitForFirstStop(editor));
        using EditorTestSupport::child;
        QCOMPARE(child<QComboBox>(editor, "engine_type_comboBox")->currentData().toInt(), int(EngineId::SystemOcr));
        QCOMPARE(child<QDoubleSpinBox>(editor, "FrameNumber_double")->value(), 2.0);
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), timeText(first->timeRange_in));
        QCOMPARE(editor->cropSceneRectangle(), CropGeometry::jobToScene(first->cropRect, kFrame, editor->videoSceneRect()));
        QVERIFY(second->cropRect != first->cropRect);

        prompts.clear();
        QStringList checked;
        bool chooserShown = false;
        QPointer<QTimer> waiting = TaskTest::whenOpen(false, [&](QWidget *dialog) {
            chooserShown = dialog->objectName() == QStringLiteral("pasteDialog");
            for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
                if (box->isChecked())
                    checked << box->text();
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pasteOkButton")), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(editor, "pushButton_apply2tasks"), Qt::LeftButton);
        if (waiting)
            delete waiting.data();
        QVERIFY(chooserShown);
        QCOMPARE(checked, (QStringList{"识别框", "识别帧间隔", "识别主语言(识别引擎)", "VAD设置和智能过滤"}));
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("粘贴完成")});
        QCOMPARE(view->selectedItems().size(), 2);

        QCOMPARE(second->cropRect, first->cropRect);
        QCOMPARE(second->frameNumber_orc, 2.0);
        QCOMPARE(second->mode, int(RecognitionMode::SystemOcr));
        QCOMPARE(second->languages, first->languages);
        // The range is not among the settings pasted unless asked for.
        QCOMPARE(second->timeRange_in, qint64(0));
        const QString info = rowLabel(1, "info_label")->text();
        QCOMPARE(info, second->infoText());
        QVERIFY2(info.contains(cropText(first->cropRect)) && info.contains(QStringLiteral("Frame_rate: 2.00")),
                 qPrintable(info));
        // The editor stays bound to its own job.
        QCOMPARE(editor->task(), first);
        QVERIFY(closeAndWait(editor, false));
        QVERIFY(shownEditors().isEmpty());
    }
};

TASK_TEST_MAIN(TaskEditorJourneyTest)
#include "tst_task_editor_journey.moc"
