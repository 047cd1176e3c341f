// A user's whole way through the batch page with real media, PaddleOCR and a speech model: drop
// files, set up one task, copy its settings to another, run the batch, export everything.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "model/srt_time.h"
#include "speech/tiny_whisper_model.h"
#include "task_test_support.h"
#include "tasks/reveal_hook.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

using TaskTest::chooseFromMenu;
using TaskTest::fixture;

namespace {
// The band is the bottom strip of a 1280x720 frame: it spans the full width, and 560 + 160 = 720
// ends it on the last row. Both videos need that frame size, because a paste between videos of
// different sizes adds a warning to the closing box, which the test compares word for word.
const QRect kBand(0, 560, 1280, 160);

// A file that cannot be opened gives an empty vector instead of a failure at this point, so a
// missing export shows up in the caller as 0 entries against the fixture's count.
std::vector<SRTEntry> readSrt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString encoding;
    return parseSRT(&file, encoding);
}

QLabel *label(TaskQListWidget *view, int row, const char *name)
{
    return view->rowWidget(row)->findChild<QLabel *>(QString::fromLatin1(name));
}

} // namespace

// One long test in which every stage builds on the one before: the settings copied from the first
// task decide what the batch recognises, and the batch results are what the exports write. Prompts
// and reveal requests end in the two recorders below, so no stage waits for a person.
class TestTaskJourney : public QObject
{
    Q_OBJECT

    TaskTest::ScriptedHandler prompts;
    // Filled by the function installed in initTestCase, which records the URLs it is asked to
    // show. It has to be emptied before an action whose URLs are compared.
    QList<QUrl> revealed;
    // Holds the speech model. It is a member because the settings keep only the path, and the file
    // must still exist when the batch reaches the sound file.
    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&prompts);
        setRevealFunction([this](const QUrl &url) { revealed << url; });
        const QString model = work.filePath("ggml-tiny-random.bin");
        // A failure here ends initTestCase, and QtTest then runs none of the test functions, so
        // the batch is not started without its model.
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
            .setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
    }

    void dropSetUpRunExport()
    {
        TaskListWidgetsClass panel;
        panel.resize(805, 505);
        panel.show();
        auto *view = panel.findChild<TaskQListWidget *>("listWidget");
        auto *hint = panel.findChild<QWidget *>("Drag_ui_widget");

        // Drop the two videos and the audio file on the empty hint.
        QVERIFY(TaskTest::dropFiles(hint, {fixture("first.mp4"), fixture("second.mp4"), fixture("voice.m4a")}));
        QVERIFY(!hint->isVisible());
        QCOMPARE(view->count(), 3);
        const QList<My_video_subORC *> jobs = panel.tasks->tasks;
        // The media step may still fill in values such as the rectangle and the duration, so the
        // settings below are made only after every task is ready.
        for (My_video_subORC *job : jobs)
            QVERIFY(TaskTest::waitReady(job));
        QVERIFY(jobs.at(2)->duration > 1500 && jobs.at(2)->duration < 6000);
        // The first two durations are fixed. The sound file's label is worked out from the
        // duration the job itself read, so the exact length of the recording does not matter
        // within the bounds checked above.
        const QStringList durations{"00:00:06", "00:00:06", SRTQTime(jobs.at(2)->duration).toString("hh:mm:ss")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(label(view, i, "state_label")->text(), QStringLiteral("读取"));
            QCOMPARE(label(view, i, "state_image_label")->pixmap().toImage().pixelColor(5, 5), QColor(142, 142, 146));
            QVERIFY(!label(view, i, "thumbnaillabel")->pixmap().isNull());
            QCOMPARE(label(view, i, "durationlabel")->text(), durations.at(i));
        }
        QCOMPARE(jobs.at(2)->mode, int(RecognitionMode::Whisper));

        // The first task's band and engine, set as the editor sets them.
        My_video_subORC *first = jobs.at(0);
        first->setCropRect(kBand);
        first->setEngine(RecognitionMode::PaddleOcr);
        first->setLanguage(QStringLiteral("ch"));
        first->setFrameNumber_orc(2);

        // Copy its settings, paste groups 1 to 4 on the second task.
        view->clearSelection();
        view->item(0)->setSelected(true);
        chooseFromMenu(view, 0, QStringLiteral("拷贝属性"));
        QCOMPARE(prompts.texts().last(), QStringLiteral("拷贝完成"));
        // Copying leaves no row selected, so selecting row 1 makes the second task the only target
        // of the paste.
        view->item(1)->setSelected(true);
        QStringList offered;
        // The paste chooser is modal and holds up chooseFromMenu until it is closed, so the timer
        // that answers it must be running before the menu is opened. It polls until a modal window
        // exists, and stops before clicking so that it answers only once.
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, timer, [timer, &offered] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            timer->stop();
            // The ticked boxes are read before OK is pressed and none is changed, so the list
            // holds the groups the chooser offers by default.
            for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
                if (box->isChecked())
                    offered << box->text();
            QTest::mouseClick(dialog->findChild<QPushButton *>("pasteOkButton"), Qt::LeftButton);
        });
        timer->start();
        chooseFromMenu(view, 1, QStringLiteral("粘贴属性"));
        QCOMPARE(offered, (QStringList{"识别框", "识别帧间隔", "识别主语言(识别引擎)", "VAD设置和智能过滤"}));
        My_video_subORC *second = jobs.at(1);
        QCOMPARE(second->cropRect, kBand);
        QCOMPARE(second->frameNumber_orc, 2.0);
        QCOMPARE(second->mode, int(RecognitionMode::PaddleOcr));
        QCOMPARE(second->languages, QStringList{"ch"});
        QCOMPARE(prompts.texts().last(), QStringLiteral("粘贴完成"));

        // Run: the automatic save is declined, once for the whole batch.
        prompts.clear();
        prompts.answer = false;
        QList<int> identifyingRows;
        connect(panel.tasks, &TaskListOBJ::progress_updataSig, &panel, [&](int row) {
            // Progress arrives many times for a row, but the row is noted once. The resulting list
            // is therefore the order in which the tasks were first seen running, and 0, 1, 2 shows
            // that they follow the list.
            if (identifyingRows.contains(row))
                return;
            if (label(view, row, "state_label")->text() == QStringLiteral("识别中")
                && view->rowWidget(row)->findChild<QProgressBar *>("progressBar")->isVisibleTo(view->rowWidget(row)))
                identifyingRows << row;
        });
        QTest::mouseClick(panel.findChild<QPushButton *>("runpushButton"), Qt::LeftButton);
        QCOMPARE(identifyingRows, (QList<int>{0, 1, 2}));
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(jobs.at(i)->status == JobStatus::Completed, qPrintable(jobs.at(i)->info));
            QCOMPARE(label(view, i, "state_label")->text(), QStringLiteral("完成"));
        }
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("自动保存必须设置保存工程文件")});

        // Export all, as SRT and as text.
        QTemporaryDir out;
        // The order matters: the text export comes last, so it is the .txt file that the reveal at
        // the end must show for the row.
        for (const QString &button : {QStringLiteral("toallsrt_pushButton"), QStringLiteral("toalltxt_pushButton")}) {
            prompts.clear();
            prompts.files.push_back({out.path()});
            QTest::mouseClick(panel.findChild<QPushButton *>(button), Qt::LeftButton);
            QCOMPARE(prompts.texts(), QStringList{QStringLiteral("成功： 3 / 3\n\n失败: 0 / 3\n")});
        }
        for (const QString name : {QStringLiteral("first"), QStringLiteral("second")}) {
            const std::vector<SRTEntry> expected = readSrt(fixture(name + ".srt"));
            const std::vector<SRTEntry> got = readSrt(out.filePath(name + ".srt"));
            // The counts are compared first because QCOMPARE leaves the function on a mismatch,
            // which keeps the indexing of expected below within its range.
            QCOMPARE(got.size(), expected.size());
            QStringList lines;
            for (size_t i = 0; i < got.size(); ++i) {
                QCOMPARE(got[i].text.trimmed(), expected[i].text.trimmed());
                // Start and end may each be off by 250 ms, since recognition sees the picture only
                // at intervals. A block expected at 1000 ms passes with any start from 750 to
                // 1250.
                QVERIFY2(qAbs(got[i].startMs - expected[i].startMs) <= 250 && qAbs(got[i].endMs - expected[i].endMs) <= 250,
                         qPrintable(QStringLiteral("%1: %2-%3, expected %4-%5").arg(name).arg(got[i].startMs)
                                        .arg(got[i].endMs).arg(expected[i].startMs).arg(expected[i].endMs)));
                lines << expected[i].text.trimmed();
            }
            QFile text(out.filePath(name + ".txt"));
            QVERIFY(text.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts), lines);
        }
        QVERIFY(QFileInfo::exists(out.filePath("voice.srt")));
        QVERIFY(QFileInfo::exists(out.filePath("voice.txt")));

        // "显示输出文件" shows the file the last export wrote for the row.
        revealed.clear();
        view->clearSelection();
        view->item(1)->setSelected(true);
        chooseFromMenu(view, 1, QStringLiteral("显示输出文件"));
        QCOMPARE(revealed, QList<QUrl>{QUrl::fromLocalFile(out.filePath("second.txt"))});
    }
};

TASK_TEST_MAIN(TestTaskJourney)
#include "tst_task_journey.moc"
