// Pictures of the editor: a Waiting and a Completed job, a refused row time, the rows with their
// translations, the editor at a laptop's size, the find window in replace mode with its marks, the
// export dialog, the analysis dialog and the empty list's menu.
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QtTest>

#include "editor/export_captions_vc.h"
#include "editor/srt_custom_item.h"
#include "editor/srt_find_vc.h"
#include "editor/srt_qlist_widget.h"
#include "editor_test_support.h"
#include "model/prompts.h"
#include "support/screens.h"

using namespace EditorTestSupport;

// Each test builds a job in one state, opens the editor or a dialog on it, brings it to the moment
// worth showing and saves the picture under a fixed name. The job is filled before the editor or
// dialog receives it. Jobs are owned by the test function, while an editor deletes itself on
// close, so each editor is closed before its job goes out of scope.
class EditorScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        // The handler is a member and so outlives each test that may prompt.
        Prompts::setHandler(&m_prompts);
    }

    void editorWithWaitingJob()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(4);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1398, 584));
        // 2000 ms lies inside the first burned-in line (1000 to 3000 ms), so the picture contains
        // a subtitle within the crop band.
        QVERIFY(seekAndWait(editor, 2000));
        QVERIFY(Screens::save(editor, QStringLiteral("editor_waiting")));
        editor->close();
    }

    void editorWithCompletedJob()
    {
        QList<My_sub_ok> blocks = journeyBlocks();
        // Gives the second row markup and a line break, which the plain journey texts lack.
        blocks[1].text = QStringLiteral("<i>Hello</i> everyone\nsecond line");
        auto job = completedJob(blocks);
        QVERIFY(job);
        job->setEngine(4);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 700));
        QVERIFY(seekAndWait(editor, 2000));
        // The spy is connected before the click, so the signal cannot slip past it. The wait then
        // allows two minutes for the recognition.
        QSignalSpy previewed(editor, &VideoQtWidgets::previewFinished);
        child<QPushButton>(editor, "Preview_pushButton")->click();
        QVERIFY(previewed.wait(120000));
        QVERIFY(Screens::save(editor, QStringLiteral("editor_completed")));

        // A refused time in the second row.
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        SRTCustomItem *row = list->ensureRowWidget(1);
        QVERIFY(row);
        auto *start = child<QLineEdit>(row, "lineEdit");
        start->setFocus();
        // Selecting the old time first makes the typed one replace it instead of being inserted
        // into it.
        start->selectAll();
        // The minutes read 60, one past the highest valid value of 59. Return commits the entry.
        QTest::keyClicks(start, QStringLiteral("00:60:00,000"));
        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(Screens::save(editor, QStringLiteral("editor_refused_time")));
        editor->close();
    }

    // The rows with their English translations shown under the texts.
    void editorWithTranslations()
    {
        QList<My_sub_ok> blocks = journeyBlocks();
        const QStringList english{QStringLiteral("Welcome to this programme"), QStringLiteral("Hello everyone"),
                                  QStringLiteral("Thank you all for your support"), QStringLiteral("Hello and goodbye")};
        // Translations are paired with blocks by index, so the list needs at least as many entries
        // as journeyBlocks() returns, which is four.
        for (int i = 0; i < blocks.size(); ++i)
            blocks[i].translations.insert(QStringLiteral("en"), english.at(i));
        // completedJob() copies the blocks into the job, so the translations have to be in place
        // before this call.
        auto job = completedJob(blocks);
        QVERIFY(job);
        // The language must be the same key the translations were stored under, "en".
        job->translation_languages = QStringList{QStringLiteral("en")};
        job->isShowTranslation = true;
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 700));
        // 4500 ms falls in the second line, shown from 4000 to 6000 ms.
        QVERIFY(seekAndWait(editor, 4500));
        QVERIFY(Screens::save(editor, QStringLiteral("editor_translations")));
        editor->close();
    }

    // The size the editor gets on a laptop screen of 1366 x 768.
    void editorOnALaptopScreen()
    {
        QList<My_sub_ok> blocks = journeyBlocks();
        // Iterates by reference, since a copy of each block would lose its translation at the end
        // of the round.
        for (My_sub_ok &b : blocks)
            b.translations.insert(QStringLiteral("en"), QStringLiteral("Translation of the line"));
        auto job = completedJob(blocks);
        QVERIFY(job);
        job->translation_languages = {QStringLiteral("en")};
        job->isShowTranslation = true;
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1350, 720));
        QVERIFY(seekAndWait(editor, 1500));
        QVERIFY(Screens::save(editor, QStringLiteral("editor_laptop")));
        editor->close();
    }

    void findWindowReplacingWithMarks()
    {
        auto job = completedJob(journeyBlocks());
        QVERIFY(job);
        // Passing false skips the wait for the first stop: the pictures here are of the find
        // window and the rows, not of the video.
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 700), false);
        child<QPushButton>(editor, "find_pushButton")->click();
        // value(0) gives null when no find window is shown, so the check below fails cleanly
        // instead of reading past the list.
        SrtFindVC *find = shownFindWindows().value(0);
        QVERIFY(find);
        child<QRadioButton>(find, "replace_radioButton")->click();
        // The second and fourth texts write "Hello" with a capital, so marks appear only if the
        // search ignores case.
        child<QLineEdit>(find, "find_lineEdit")->setText(QStringLiteral("hello"));
        child<QLineEdit>(find, "replace_lineEdit")->setText(QStringLiteral("Hi"));
        child<QPushButton>(find, "search_pushButton")->click();
        QVERIFY(Screens::save(find, QStringLiteral("find_replace_mode")));
        // The find window is a top-level window of its own, so the marks in the rows need a second
        // picture, taken of the editor's dock.
        QVERIFY(Screens::save(child<QWidget>(editor, "dockWidget"), QStringLiteral("find_marks_in_rows")));
        editor->close();
    }

    void exportDialogAtLayoutTwo()
    {
        QList<My_sub_ok> blocks = journeyBlocks();
        const QStringList english{"Welcome to this programme", "Hello everyone", "Thank you all for your support",
                                  "Hello and goodbye"};
        for (int i = 0; i < blocks.size(); ++i)
            blocks[i].translations.insert(QStringLiteral("en"), english.at(i));
        auto job = completedJob(blocks);
        QVERIFY(job);
        job->translation_languages = {QStringLiteral("en")};
        // Both the languages and the layout are set before setTask() hands the job to the dialog.
        job->srt_layout = SrtLayout::SourceOverTranslation;
        ExportCaptionsVC dialog;
        dialog.setTask(job.get());
        dialog.show();
        // The preview text may arrive after show() returns, so the picture waits until there is
        // some.
        QTRY_VERIFY(!child<QTextEdit>(&dialog, "textEdit")->toPlainText().isEmpty());
        QVERIFY(Screens::save(&dialog, QStringLiteral("export_layout_2")));
    }

    void analysisDialog()
    {
        auto job = waitingJob();
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1398, 584));
        // Connected before the analysis starts, because the end is awaited only after two pictures
        // have been taken.
        QSignalSpy finished(editor, &VideoQtWidgets::analysisFinished);
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        auto *dialog = editor->findChild<QProgressDialog *>();
        QVERIFY(dialog);
        // Waits for the bar to reach at least 20, so that the picture shows progress and not an
        // empty bar.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->value() >= 20, 120000);
        QVERIFY(Screens::save(dialog, QStringLiteral("analysis_dialog")));
        QVERIFY(Screens::save(editor, QStringLiteral("analysis_editor")));
        QVERIFY(finished.wait(240000));
        QVERIFY(Screens::save(editor, QStringLiteral("analysis_result")));
        editor->close();
    }

    void emptyListMenu()
    {
        // The job is Completed but has no blocks, so the list has no row under the click.
        auto job = completedJob({});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1398, 584), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(60, 40));
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(Screens::save(menu, QStringLiteral("empty_list_menu")));
        // An open popup grabs mouse and keyboard, so it is closed ahead of the editor.
        menu->close();
        editor->close();
    }

private:
    Screens::CapturingHandler m_prompts{QStringLiteral("editor")};
};

LQX_EDITOR_TEST_MAIN(EditorScreens)
#include "screens_editor.moc"
