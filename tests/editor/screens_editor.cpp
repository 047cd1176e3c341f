// Pictures of the editor: a Waiting and a Completed job, a refused row time, the find window in
// replace mode with its marks, the export dialog, the analysis dialog and the empty list's menu.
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

class EditorScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }

    void editorWithWaitingJob()
    {
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(4);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1398, 584));
        QVERIFY(seekAndWait(editor, 2000));
        QVERIFY(Screens::save(editor, QStringLiteral("editor_waiting")));
        editor->close();
    }

    void editorWithCompletedJob()
    {
        QList<My_sub_ok> blocks = journeyBlocks();
        blocks[1].text = QStringLiteral("<i>Hello</i> everyone\nsecond line");
        auto job = completedJob(blocks);
        QVERIFY(job);
        job->setEngine(4);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 700));
        QVERIFY(seekAndWait(editor, 2000));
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
        start->selectAll();
        QTest::keyClicks(start, QStringLiteral("00:60:00,000"));
        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(Screens::save(editor, QStringLiteral("editor_refused_time")));
        editor->close();
    }

private:
    Screens::CapturingHandler m_prompts{QStringLiteral("editor")};
};

QTEST_MAIN(EditorScreens)
#include "screens_editor.moc"
