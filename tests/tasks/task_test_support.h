#pragma once
// Shared by the task list tests: fixtures, a prompt handler that records every box and file dialog
// and answers from a script, and small helpers over the panel's widgets.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>

#include "support/media_test_main.h"
#include "job/my_video_suborc.h"
#include "model/global_constants.h"
#include "model/prompts.h"
#include "support/job_test_support.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

#define TASK_TEST_MAIN(TestClass) LQX_MEDIA_TEST_MAIN(QApplication, TestClass)

namespace TaskTest {

// How long a batch of the fixtures may take on a busy machine.
constexpr int kBatchTimeoutMs = 240000;

inline QSettings appSettings()
{
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

// The panel's widget of that object name (a warning names one that is missing).
template <typename T = QPushButton>
T *child(QWidget &panel, const char *name)
{
    T *w = panel.findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qWarning("no widget named %s", name);
    return w;
}

inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/tasks/") + name;
}

// Records every prompt; answers boxes with the next scripted answer (else `answer`) and file dialogs
// with the next scripted list of paths (else nothing). `onAsk` runs for every box before it is answered.
class ScriptedHandler : public PromptHandler
{
public:
    bool answer = false;
    std::deque<bool> answers;
    std::deque<PromptAnswer> choices; // for boxes with a third button; then `answers` decide
    std::deque<QStringList> files;
    QList<PromptRequest> asked;
    QList<FileRequest> fileRequests;
    std::function<void(const PromptRequest &)> onAsk;

    bool ask(const PromptRequest &r) override
    {
        asked << r;
        if (onAsk)
            onAsk(r);
        if (answers.empty())
            return answer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    PromptAnswer choose(const PromptRequest &r) override
    {
        if (choices.empty())
            return PromptHandler::choose(r);
        asked << r;
        if (onAsk)
            onAsk(r);
        const PromptAnswer a = choices.front();
        choices.pop_front();
        return a;
    }
    QStringList choosePaths(const FileRequest &r) override
    {
        fileRequests << r;
        if (files.empty())
            return {};
        QStringList p = files.front();
        files.pop_front();
        return p;
    }
    QStringList titles() const { return JobTestSupport::titlesOf(asked); }
    QStringList texts() const { return JobTestSupport::textsOf(asked); }
    void clear()
    {
        asked.clear();
        fileRequests.clear();
        answers.clear();
        choices.clear();
        files.clear();
        onAsk = nullptr;
        answer = false;
    }
};

// Waits until the job has read its picture and media information.
inline bool waitReady(My_video_subORC *job, int timeoutMs = 60000)
{
    if (job->thumbnail_loaded)
        return true;
    QSignalSpy ready(job, &My_video_subORC::loadThumbnail_ok);
    return ready.wait(timeoutMs) || job->thumbnail_loaded;
}

// Sends a drag entering the widget and a drop of the files on it, as the window system delivers them.
inline bool dropFiles(QWidget *target, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

// Adds the files to the panel and waits until each task has read its media.
inline bool addAndWait(TaskListWidgetsClass &panel, const QStringList &paths)
{
    panel.addFiles(paths);
    for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
        if (!waitReady(job))
            return false;
    panel.listView()->updateRows();
    return true;
}

// Runs `act` on the first popup menu (or modal dialog) that opens, from inside its own event loop.
// The returned timer waits for it; delete it when nothing opened.
inline QTimer *whenOpen(bool popup, std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, popup, act] {
        QWidget *w = popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
    return timer;
}

// A right click on a row as the window system delivers it: press, the context-menu event, release.
inline void rightClickRow(TaskQListWidget *view, int row)
{
    QWidget *viewport = view->viewport();
    const QPoint at = row >= 0 ? view->visualItemRect(view->item(row)).center()
                               : QPoint(viewport->width() / 2, viewport->height() - 2);
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

// Chooses a context-menu entry the way a user does: a right click on the row (-1: on empty space),
// then a click on the entry. Returns the entries the menu offered (empty when none opened).
inline QStringList chooseFromMenu(TaskQListWidget *view, int row, const QString &text)
{
    QStringList offered;
    bool opened = false;
    QPointer<QTimer> waiting = whenOpen(true, [&](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        opened = true;
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                offered << a->text();
            if (a->text() == text)
                chosen = a;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    rightClickRow(view, row);
    if (!opened)
        delete waiting.data();
    return offered;
}

} // namespace TaskTest
