// The English interface as a user meets it: the main window with its pages and settings tabs, the
// task list with its rows, menus, chooser and boxes along the journeys of a batch, and the reasons
// of failed tasks in the rows' tool tips. No text of these windows is Chinese (the language list,
// which names each language in its own words, aside). Qt's own texts follow the interface language.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "job/my_video_suborc.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "shell_test_support.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/task_test_support.h"

using namespace ShellTest;

namespace {

bool hasChinese(const QString &text)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return chinese.match(text).hasMatch();
}

// Every text a widget and its children show: labels, buttons, titles, tabs, list entries, tool tips.
QStringList textsOf(QWidget *root, const QList<QWidget *> &skip = {})
{
    QStringList texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        if (skip.contains(w))
            continue;
        const QString where = w->objectName() + QStringLiteral(": ");
        if (w->isWindow())
            texts << where + w->windowTitle();
        texts << where + w->toolTip();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << where + label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << where + button->text();
        if (auto *group = qobject_cast<QGroupBox *>(w))
            texts << where + group->title();
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << where + edit->placeholderText();
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << where + tabs->tabText(i) + QLatin1Char(' ') + tabs->tabToolTip(i);
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << where + combo->itemText(i);
        for (QAction *action : w->actions())
            texts << where + action->text() + QLatin1Char(' ') + action->toolTip();
    }
    return texts;
}

QStringList chineseAmong(const QStringList &texts)
{
    QStringList found;
    for (const QString &t : texts)
        if (hasChinese(t))
            found << t;
    return found;
}

QStringList promptTexts(const QList<PromptRequest> &asked)
{
    QStringList texts;
    for (const PromptRequest &r : asked)
        texts << r.title + QLatin1Char('|') + r.text + QLatin1Char('|') + r.acceptText + QLatin1Char('|')
                     + r.rejectText + QLatin1Char('|') + r.alternateText + QLatin1Char('|') + r.informativeText;
    return texts;
}

} // namespace

class EnglishInterfaceTest : public QObject
{
    Q_OBJECT

    Prompter prompts;
    MainWindow *w = nullptr;
    QTranslator translator;
    QTranslator qtTranslator;
    QTemporaryDir dir;

    TaskListWidgetsClass &panel() { return w->taskList; }
    TaskQListWidget *view() { return panel().listView(); }

private slots:
    void initTestCase()
    {
        settings().setValue(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, "en");
        settings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, true);
        QVERIFY(Startup::installTranslator(translator));
        QVERIFY(!Startup::installQtTranslator(qtTranslator)); // Qt's own texts are English already
        QApplication::setQuitOnLastWindowClosed(false);
        Startup::installHooks();
        w = MainWindow::getInstance();
        w->show();
        prompts.answer = false;
    }

    // Every page of the main window and every tab of the settings panel, as shown.
    void pagesAreEnglish()
    {
        QList<QWidget *> skip;
        // The language list names each language in its own words.
        for (QComboBox *box : w->findChildren<QComboBox *>(QStringLiteral("rj_language_comboBox")))
            skip << box;
        QStringList texts = textsOf(w, skip);
        for (QAction *menu : w->menuBar()->actions()) {
            texts << menu->text();
            if (menu->menu())
                for (QAction *action : menu->menu()->actions())
                    texts << action->text();
        }
        for (const char *page : {"home_toolButton", "setting_toolButton", "lqxocr_toolButton"}) {
            QTest::mouseClick(child<QAbstractButton>(w, page), Qt::LeftButton);
            texts << w->windowTitle();
        }
        QVERIFY2(chineseAmong(texts).isEmpty(), qPrintable(chineseAmong(texts).join('\n')));
    }

    // A batch's journey on the task list: files dropped (one is no media), rows, menu, copy and paste
    // onto a sound file, the automatic save's question, the nothing-to-run note, export, a refused
    // relink and the close question with unsaved work.
    void taskListJourneyIsEnglish()
    {
        w->showTaskListPage();
        prompts.clear();
        const QString notes = dir.filePath("notes.mp4");
        QVERIFY(QFile::copy(TaskTest::fixture("notes.txt"), notes));
        QVERIFY(TaskTest::dropFiles(child<QWidget>(w, "Drag_ui_widget"),
                                    {TaskTest::fixture("small.mp4"), TaskTest::fixture("voice.m4a"), notes}));
        QTRY_COMPARE_WITH_TIMEOUT(prompts.asked.size(), 1, 60000); // the refused file
        QCOMPARE(panel().tasks->tasks.size(), 2);
        for (My_video_subORC *job : std::as_const(panel().tasks->tasks))
            QVERIFY(TaskTest::waitReady(job));
        view()->updateRows();

        // The row menu, copy from the video, paste onto both (the sound file keeps its engine).
        view()->clearSelection();
        view()->item(0)->setSelected(true);
        const QStringList menu = TaskTest::chooseFromMenu(view(), 0, QStringLiteral("Copy Attributes"));
        QVERIFY(!menu.isEmpty());
        view()->selectAll();
        TaskTest::whenOpen(false, [](QWidget *chooser) {
            const QStringList chooserTexts = textsOf(chooser);
            QVERIFY2(chineseAmong(chooserTexts).isEmpty(), qPrintable(chineseAmong(chooserTexts).join('\n')));
            for (QAbstractButton *box : chooser->findChildren<QAbstractButton *>())
                if (box->property("optionId").toInt() == 3)
                    static_cast<QAbstractButton *>(box)->setChecked(true);
            QTest::mouseClick(chooser->findChild<QPushButton *>(QStringLiteral("pasteOkButton")), Qt::LeftButton);
        });
        TaskTest::chooseFromMenu(view(), 1, QStringLiteral("Paste Attributes"));

        // Start: the automatic save asks (no project file), "No"; then the rows.
        prompts.answers = {false};
        for (My_video_subORC *job : std::as_const(panel().tasks->tasks))
            job->status = JobStatus::Failed;
        QTest::mouseClick(child<QAbstractButton>(&panel(), "runpushButton"), Qt::LeftButton);

        // Export of all results with no completed task, and a relink to a file that is no media.
        prompts.paths = {{dir.path()}};
        QTest::mouseClick(child<QAbstractButton>(&panel(), "toallsrt_pushButton"), Qt::LeftButton);
        My_video_subORC *job = panel().tasks->tasks.first();
        job->file_missing = true;
        view()->updateRows();
        prompts.paths = {{notes}};
        QTest::mouseClick(view()->rowWidget(0)->findChild<QPushButton *>(QStringLiteral("Relink_pushButton")),
                          Qt::LeftButton);
        job->file_missing = false;
        view()->updateRows();

        QStringList texts = textsOf(&panel());
        for (int row = 0; row < view()->count(); ++row)
            texts << textsOf(view()->rowWidget(row));
        texts << menu << promptTexts(prompts.asked);
        QVERIFY2(chineseAmong(texts).isEmpty(), qPrintable(chineseAmong(texts).join('\n')));
        const QStringList titles = prompts.titles();
        for (const char *title : {"File import failed", "Copy Completed", "Paste completed", "warning",
                                  "No task is waiting", "export statistics"})
            QVERIFY2(titles.contains(QString::fromLatin1(title)) || prompts.texts().contains(QString::fromLatin1(title)),
                     qPrintable(title + QStringLiteral(" not in: ") + titles.join(" | ")));

        // Closing with this unsaved list asks, in English; cancelled.
        prompts.clear();
        prompts.choices = {PromptAnswer::Rejected};
        QVERIFY(!w->close());
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY2(chineseAmong(promptTexts(prompts.asked)).isEmpty(), qPrintable(promptTexts(prompts.asked).join('\n')));
    }

    // Why tasks failed, in the rows' tool tips: a file gone before the run, a PaddleOCR task without
    // its models, a speech task without a model. The boxes the runs raise are English too.
    void failureReasonsAreEnglish()
    {
        QTemporaryDir work;
        const QString gone = work.filePath("gone.mp4");
        QVERIFY(QFile::copy(TaskTest::fixture("small.mp4"), gone));
        view()->selectAll();
        view()->deleteSelected();
        QVERIFY(TaskTest::addAndWait(panel(), {gone, TaskTest::fixture("small.mp4"), TaskTest::fixture("voice.m4a")}));
        QVERIFY(QFile::remove(gone));
        const QList<My_video_subORC *> jobs = panel().tasks->tasks;
        jobs.at(0)->setEngine(RecognitionMode::SystemOcr); // its file is checked at the start
        jobs.at(1)->setEngine(RecognitionMode::PaddleOcr);
        settings().setValue(GlobalConstants::PPOCR_MODEL_FOLDER_NAME_KEY, work.filePath("no-models"));
        settings().setValue(GlobalConstants::WHISPER_MODEL_SELECTION_NAME_KEY, work.filePath("no-model.bin"));
        // The next load reads the settings again.
        PPOCR_onnx_strategy::del_PPOCR_instance();
        if (jobs.at(1)->ocrStrategy)
            jobs.at(1)->ocrStrategy->loaded = false;
        Whisper_bin_GPU_strategy::free_whisper_context();
        prompts.clear();
        prompts.answer = false;
        settings().setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        QTest::mouseClick(child<QAbstractButton>(&panel(), "runpushButton"), Qt::LeftButton);
        QStringList tips;
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(jobs.at(row)->status, int(JobStatus::Failed));
            view()->updateRows();
            const QLabel *state = view()->rowWidget(row)->findChild<QLabel *>(QStringLiteral("state_label"));
            QCOMPARE(state->text(), QStringLiteral("failed"));
            QVERIFY(!state->toolTip().isEmpty());
            tips << state->toolTip();
        }
        tips << promptTexts(prompts.asked);
        QVERIFY2(chineseAmong(tips).isEmpty(), qPrintable(tips.join('\n')));
    }

    // Qt's own texts follow the interface language: Chinese standard buttons unless it is English.
    void qtTextsFollowTheLanguage()
    {
        settings().setValue(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, "zh");
        QTranslator chinese;
        QVERIFY(Startup::installQtTranslator(chinese));
        QMessageBox box(QMessageBox::Question, "t", "t", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList buttons;
        for (QAbstractButton *b : box.buttons())
            buttons << b->text();
        QVERIFY2(hasChinese(buttons.join(' ')), qPrintable(buttons.join(' ')));
        QCoreApplication::removeTranslator(&chinese);
        QMessageBox english(QMessageBox::Question, "t", "t", QMessageBox::Yes | QMessageBox::No);
        for (QAbstractButton *b : english.buttons())
            QVERIFY2(!hasChinese(b->text()), qPrintable(b->text()));
        settings().setValue(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, "en");
    }
};

QTEST_MAIN(EnglishInterfaceTest)
#include "tst_english_interface.moc"
