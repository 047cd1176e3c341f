// The application ends with its main window: two editors and a find window are open when the main
// window is closed, and the application's event loop (main's exec) returns, every window closed.
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "editor/editor_test_support.h"
#include "editor/srt_find_vc.h"
#include "editor/video_qt_widgets.h"
#include "job/my_video_suborc.h"
#include "shell_test_support.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/task_test_support.h"

namespace {
constexpr int kWaitMs = 120000;

template <typename T>
QList<T *> shown()
{
    QList<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<T *>(w); window && window->isVisible())
            found << window;
    return found;
}
} // namespace

class AppExitTest : public QObject
{
    Q_OBJECT

    ShellTest::Prompter prompts;

private slots:
    void closingTheMainWindowEndsTheApplication()
    {
        QApplication::setQuitOnLastWindowClosed(true);
        Startup::installHooks();
        MainWindow *w = MainWindow::getInstance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TaskListWidgetsClass &panel = w->taskList;
        QVERIFY(TaskTest::addAndWait(panel, {TaskTest::fixture("first.mp4"), TaskTest::fixture("small.mp4")}));
        // The first task has a result, so its editor offers the find window.
        My_video_subORC *done = panel.tasks->tasks.first();
        done->status = JobStatus::Completed;
        done->sub_ok_list << My_sub_ok(800, 2600, QStringLiteral("Good morning everyone"), {});

        // Two editors, opened from their rows as a user does, and the find window of the first.
        TaskQListWidget *view = panel.listView();
        for (int row : {0, 1})
            QTest::mouseClick(view->rowWidget(row)->findChild<QPushButton *>(QStringLiteral("editpushButt")),
                              Qt::LeftButton);
        const QList<VideoQtWidgets *> editors = shown<VideoQtWidgets>();
        QCOMPARE(editors.size(), 2);
        VideoQtWidgets *first = editors.first()->task() == done ? editors.first() : editors.last();
        QTest::mouseClick(EditorTestSupport::child<QPushButton>(first, "find_pushButton"), Qt::LeftButton);
        QCOMPARE(shown<SrtFindVC>().size(), 1);
        QList<QPointer<QWidget>> windows;
        for (QWidget *editor : editors)
            windows << editor;
        windows << shown<SrtFindVC>().first();

        // The list was never saved: closing asks, and "don't save" lets the window close.
        prompts.choices = {PromptAnswer::Alternate};
        QTimer::singleShot(0, w, [w] { w->close(); });
        // Only a guard against a hang: the test passes when the loop returns by itself.
        QTimer::singleShot(kWaitMs, qApp, [] { QCoreApplication::exit(2); });
        const int code = QApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(!w->isVisible());
        for (const QPointer<QWidget> &window : std::as_const(windows))
            QVERIFY(!window || !window->isVisible());
        QVERIFY(shown<QWidget>().isEmpty());
        QCOMPARE(prompts.titles(), QStringList{QStringLiteral("未保存的更改")});
    }
};

QTEST_MAIN(AppExitTest)
#include "tst_app_exit.moc"
