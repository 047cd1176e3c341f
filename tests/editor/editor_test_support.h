#pragma once
// Helpers shared by the editor tests: fixtures, jobs in the states the editor meets, editors waited
// to their first stop, popups and widgets found by object name.
#include <QApplication>
#include <QGraphicsVideoItem>
#include <QGraphicsView>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

#include "editor/srt_find_vc.h"
#include "editor/video_qt_widgets.h"
#include "support/media_test_main.h"
#include "job/my_video_suborc.h"
#include "support/job_test_support.h"

#define LQX_EDITOR_TEST_MAIN(TestClass) LQX_MEDIA_TEST_MAIN(QApplication, TestClass)

namespace EditorTestSupport {

inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/editor/") + name;
}

// Media of the job tests: portrait.mp4 (stored 640 x 360, shown turned) and tone.m4a (sound only).
inline QString jobFixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}

// The subtitles burned into journey.mp4: text, first and last second shown.
struct BurnedLine
{
    QString text;
    qint64 fromMs;
    qint64 toMs;
};
inline QList<BurnedLine> journeyLines()
{
    return {{QStringLiteral("歡迎觀看這個節目"), 1000, 3000},
            {QStringLiteral("Hello everyone"), 4000, 6000},
            {QStringLiteral("謝謝大家的支持"), 7000, 9000},
            {QStringLiteral("Hello and goodbye"), 10000, 11500}};
}
// Where the lines sit in the 1280 x 720 frame.
inline QRect journeyBand()
{
    return QRect(0, 560, 1280, 160);
}

// A job bound to a file with its media information read (Waiting).
inline std::unique_ptr<My_video_subORC> waitingJob(const QString &path = fixture(QStringLiteral("journey.mp4")))
{
    return JobTestSupport::boundJob(path);
}

// A job made Completed in the test, with the given blocks.
inline std::unique_ptr<My_video_subORC> completedJob(const QList<My_sub_ok> &blocks)
{
    auto job = waitingJob();
    if (!job)
        return nullptr;
    job->status = JobStatus::Completed;
    job->sub_ok_list = blocks;
    return job;
}

inline My_sub_ok block(qint64 in, qint64 out, const QString &text)
{
    My_sub_ok b;
    b.intime = in;
    b.outtime = out;
    b.text = text;
    return b;
}

// The journey's lines as blocks.
inline QList<My_sub_ok> journeyBlocks()
{
    QList<My_sub_ok> blocks;
    for (const BurnedLine &line : journeyLines())
        blocks.append(block(line.fromMs, line.toMs, line.text));
    return blocks;
}

// An editor bound to the job, shown at a size where the picture is drawn about 1:1 (1280 wide),
// waited to its first stop. The editor deletes itself when closed.
inline VideoQtWidgets *openEditor(My_video_subORC *job, QSize size = QSize(1900, 1100), bool waitForStop = true)
{
    auto *editor = new VideoQtWidgets(nullptr);
    editor->loadTask(job);
    editor->resize(size);
    editor->show();
    editor->activateWindow();
    if (!QTest::qWaitForWindowActive(editor))
        qWarning("the editor window did not become active");
    if (waitForStop && !QTest::qWaitFor([editor] { return editor->isFirstStopDone(); }, 60000))
        qWarning("the editor never reached its first stop");
    // The 50 ms after the stop, the player rests at 0.
    if (waitForStop && !QTest::qWaitFor([editor] { return editor->playerPosition() == 0; }, 60000))
        qWarning("the editor's player did not come back to 0 after its first stop");
    return editor;
}

template <typename T = QWidget>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Drags the crop item with the mouse in the editor's view, from and to scene points.
inline void dragCrop(VideoQtWidgets *editor, QPoint from, QPoint to)
{
    auto *view = child<QGraphicsView>(editor, "graphicsView");
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, view->mapFromScene(from));
    QTest::mouseMove(viewport, view->mapFromScene((from + to) / 2));
    QTest::mouseMove(viewport, view->mapFromScene(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, view->mapFromScene(to));
}

// Seeks the editor's (paused) player and waits until the sink shows the frame at that time.
inline bool seekAndWait(VideoQtWidgets *editor, qint64 ms)
{
    QObject probe;
    bool shown = false;
    QObject::connect(editor->videoOutputItem()->videoSink(), &QVideoSink::videoFrameChanged, &probe,
                     [&](const QVideoFrame &frame) { shown = shown || qAbs(frame.startTime() / 1000 - ms) <= 100; });
    editor->mediaPlayer()->pause();
    editor->seekTo(ms);
    return QTest::qWaitFor([&] { return shown; }, 60000);
}

// The find windows shown (the editor makes a new one for every click).
inline QList<SrtFindVC *> shownFindWindows()
{
    QList<SrtFindVC *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *find = qobject_cast<SrtFindVC *>(w); find && find->isVisible())
            found << find;
    }
    return found;
}

// The open popup menu's action with this text, triggered; false when there is none.
inline bool triggerPopupAction(const QString &text)
{
    if (!QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 60000))
        return false;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            menu->close();
            action->trigger();
            return true;
        }
    }
    menu->close();
    return false;
}

} // namespace EditorTestSupport
