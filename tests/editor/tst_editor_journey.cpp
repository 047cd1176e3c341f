// A user's journey through the editor on a 12 s video with sound and four burned-in subtitles:
// mark the band with the crop handles, set the range, preview a line, run the job as the task list
// does, reopen the editor, edit, replace, convert, and export in every layout; the analysis of the
// same video finds the band.
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include "editor/crop_geometry.h"
#include "editor/crop_item.h"
#include "editor/export_captions_vc.h"
#include "editor/my_slider.h"
#include "editor/srt_custom_item.h"
#include "editor/srt_find_vc.h"
#include "editor/srt_qlist_widget.h"
#include "editor_test_support.h"
#include "model/prompts.h"
#include "model/srt_time.h"

using namespace EditorTestSupport;

namespace {

// Stands in for the user at each prompt: questions are recorded and accepted, and a file request
// gets savePath whatever it asks for. The test therefore sets savePath before each save, and
// counts the recorded texts afterwards.
class JourneyHandler : public PromptHandler
{
public:
    QStringList texts;
    QString savePath;
    bool ask(const PromptRequest &r) override
    {
        texts << r.text;
        return true;
    }
    QStringList choosePaths(const FileRequest &) override { return {savePath}; }
};

// Builds the expected times in the form the exported file uses, so 4000 ms reads 00:00:04,000.
QString srtTime(qint64 ms)
{
    return SRTQTime(ms).toString(QStringLiteral("hh:mm:ss,zzz"));
}

// A file that cannot be opened reads as empty, which makes the comparison with the expected text
// fail.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Drags in the editor's view between scene points.
void drag(VideoQtWidgets *editor, QPoint from, QPoint to)
{
    // Points are given in scene coordinates but mouse events need viewport ones, hence the
    // mapping. The move goes by way of the midpoint, so the item sees a drag in steps and not one
    // jump.
    auto *view = child<QGraphicsView>(editor, "graphicsView");
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(from));
    QTest::mouseMove(view->viewport(), view->mapFromScene((from + to) / 2));
    QTest::mouseMove(view->viewport(), view->mapFromScene(to));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(to));
}

} // namespace

// One long test in which each step builds on the state the last one left in the job: crop and
// range feed the preview and the run, the recognised blocks feed the edits, and the edited texts
// feed the exports. The editor is opened twice on the same job, which outlives both. Reordering
// steps changes what later checks should expect, and the final run replaces the blocks edited
// before it.
class EditorJourneyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }

    void journey()
    {
        QTemporaryDir out;
        auto job = waitingJob();
        QVERIFY(job);
        job->setEngine(EngineId::PaddleOcr);
        job->setLanguage(QStringLiteral("other"));
        // The crop starts as the whole frame. Left, right and bottom already match the band, so
        // step 1 has to move only the top edge.
        QCOMPARE(job->cropRect, QRect(0, 0, 1280, 720));

        // 1. The crop handles onto the band: the top edge down to the band's top.
        VideoQtWidgets *editor = openEditor(job.get());
        const QRect video = editor->videoSceneRect();
        const QRect item = editor->cropRectItem()->rect().toRect();
        // Scales the band's top from the 720-line frame to the picture as drawn: at a drawn height
        // of 360 it is 280 below the picture's top. Multiplying before dividing keeps the integer
        // result exact to the unit.
        const int bandTop = video.y() + 560 * video.height() / 720;
        // The grab point is 4 units inside the top edge and x stays the same, so the drag is
        // purely vertical.
        drag(editor, QPoint(item.center().x(), item.top() + 4), QPoint(item.center().x(), bandTop));
        const QRect band = journeyBand();
        const QRect crop = job->cropRect;
        // Two pixels of slack absorb the rounding between scene, viewport and frame coordinates.
        QVERIFY2(qAbs(crop.left() - band.left()) <= 2 && qAbs(crop.top() - band.top()) <= 2
                     && qAbs(crop.right() - band.right()) <= 2 && qAbs(crop.bottom() - band.bottom()) <= 2,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(crop.x()).arg(crop.y()).arg(crop.width()).arg(crop.height())));

        // 2. The range: the in handle dragged to about 5 %, the out point by O at 11.8 s.
        auto *slider = child<MySlider>(editor, "horizontalSlider");
        const QRect handle = slider->inHandleRect();
        // A twentieth of the track is 5 %, about 600 ms of a 12 s video. That is the middle of the
        // 300 to 900 ms accepted below.
        const int target = slider->trackRect().left() + slider->trackRect().width() / 20;
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
        QTest::mouseMove(slider, QPoint(target, handle.center().y()));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(target, handle.center().y()));
        const qint64 d = editor->mediaPlayer()->duration();
        // The expected value is cut to whole milliseconds by the same cast, so the comparison can
        // be exact.
        QCOMPARE(job->timeRange_in, qint64(d * slider->inValue()));
        QVERIFY(job->timeRange_in > 300 && job->timeRange_in < 900);
        // The O key takes the player's current position as the out point, so the seek must have
        // arrived before the key is sent.
        QVERIFY(seekAndWait(editor, 11800));
        QTest::keyClick(editor, Qt::Key_O);
        QCOMPARE(job->timeRange_out, qint64(11800));

        // 3. A preview of the first line.
        QVERIFY(seekAndWait(editor, 2000));
        // 2000 ms is inside the first line, so the preview must read exactly that line. The label
        // ends it with a line break.
        QSignalSpy previewed(editor, &VideoQtWidgets::previewFinished);
        child<QPushButton>(editor, "Preview_pushButton")->click();
        QVERIFY(previewed.wait(120000));
        QCOMPARE(child<QLabel>(editor, "Previewlabel")->text(), QStringLiteral("歡迎觀看這個節目\n"));
        child<QPushButton>(editor, "tohomepushButton")->click();

        // 4. The run, as the task list starts it; then the editor again.
        QSignalSpy completed(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QVERIFY(completed.wait(600000));
        QCOMPARE(job->status, int(JobStatus::Completed));
        const QList<BurnedLine> lines = journeyLines();
        // Checking the count first keeps the indexed access in the loop within both lists.
        QCOMPARE(job->sub_ok_list.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            const My_sub_ok &b = job->sub_ok_list.at(i);
            QCOMPARE(b.text, lines.at(i).text);
            // Recognised times may be off by a quarter of a second: the first line, burned in from
            // 1000 ms, may start anywhere from 750 to 1250.
            QVERIFY2(qAbs(b.intime - lines.at(i).fromMs) <= 250 && qAbs(b.outtime - lines.at(i).toMs) <= 250,
                     qPrintable(QStringLiteral("%1: %2 - %3").arg(i).arg(b.intime).arg(b.outtime)));
        }
        // The helper creates a new editor, so the list and its rows are looked up again from it.
        // The old editor's widgets must not be reused.
        editor = openEditor(job.get());
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(list->count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(child<QTextEdit>(list->ensureRowWidget(i), "textEdit")->toPlainText(), lines.at(i).text);

        // 5. An edit, a replacement everywhere, the conversion to simplified script.
        auto *third = child<QTextEdit>(list->ensureRowWidget(2), "textEdit");
        third->setFocus();
        // Moves the cursor to the end so that the "!" is appended. It marks a manual edit that has
        // to survive the replacement and the conversion.
        third->moveCursor(QTextCursor::End);
        QTest::keyClicks(third, QStringLiteral("!"));
        child<QPushButton>(editor, "find_pushButton")->click();
        SrtFindVC *find = shownFindWindows().value(0);
        QVERIFY(find);
        child<QRadioButton>(find, "replace_radioButton")->click();
        child<QLineEdit>(find, "find_lineEdit")->setText(QStringLiteral("Hello"));
        child<QLineEdit>(find, "replace_lineEdit")->setText(QStringLiteral("Hi"));
        child<QPushButton>(find, "search_pushButton")->click();
        // Row numbers count from 0: "Hello everyone" is row 1 and "Hello and goodbye" is row 3.
        QCOMPARE(find->matchedRows(), (QList<int>{1, 3}));
        child<QPushButton>(find, "replace_all_pushButton")->click();
        // The replacement may reach the job a little after the click, so the last affected row is
        // polled. Once it has changed, row 1 is compared directly.
        QTRY_COMPARE(job->sub_ok_list.at(3).text, QStringLiteral("Hi and goodbye"));
        QCOMPARE(job->sub_ok_list.at(1).text, QStringLiteral("Hi everyone"));
        find->close();
        child<QToolButton>(editor, "toolButton")->click();
        QVERIFY(triggerPopupAction(QStringLiteral("繁体转简体")));
        // The result of all three changes together: rows 0 and 2 converted to simplified script,
        // row 2 with its typed "!", rows 1 and 3 replaced. These texts are also the source lines
        // expected in the exports.
        const QStringList finalTexts{"欢迎观看这个节目", "Hi everyone", "谢谢大家的支持!", "Hi and goodbye"};
        QStringList texts;
        for (const My_sub_ok &b : job->sub_ok_list)
            texts << b.text;
        QCOMPARE(texts, finalTexts);

        // 6. Translations given here, then the export in the four layouts and as text.
        job->translation_languages = {QStringLiteral("en")};
        for (int i = 0; i < 4; ++i)
            job->sub_ok_list[i].translations.insert(QStringLiteral("en"), QStringLiteral("T%1").arg(i + 1));
        // The translations were written straight into the job, behind the editor's back, so its
        // rows have to be rebuilt from it.
        editor->refreshSubtitleList();
        child<QPushButton>(editor, "export_button")->click();
        // The click returns while the modal dialog is still open, which lets the test find it and
        // work in it.
        auto *dialog = qobject_cast<ExportCaptionsVC *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *preview = child<QTextEdit>(dialog, "textEdit");
        QTRY_VERIFY(!preview->toPlainText().isEmpty());
        // Each radio button is paired with the layout number it must store in the job. The number
        // also names the file and selects the expected text.
        const QList<QPair<const char *, int>> layouts{{"outRawradioButton", 0},
                                                      {"only_translations_radioButton", 1},
                                                      {"translation_below_radioButton", 2},
                                                      {"translation_above_radioButton", 3}};
        // 7. The files, against what the known texts and the recognised times give.
        for (const auto &layout : layouts) {
            child<QRadioButton>(dialog, layout.first)->click();
            QCOMPARE(job->srt_layout, layout.second);
            m_prompts.savePath = out.filePath(QStringLiteral("layout%1.srt").arg(layout.second));
            child<QPushButton>(dialog, "save_pushButton")->click();
            QString expected;
            for (int i = 0; i < 4; ++i) {
                const My_sub_ok &b = job->sub_ok_list.at(i);
                const QString source = finalTexts.at(i), translation = QStringLiteral("T%1").arg(i + 1);
                // For the second block, layout 0 gives "Hi everyone", 1 gives "T2", 2 gives "Hi
                // everyone" above "T2", and 3 the reverse.
                const QString text = layout.second == 0   ? source
                                     : layout.second == 1 ? translation
                                     : layout.second == 2 ? source + "\n" + translation
                                                          : translation + "\n" + source;
                // Times come from the job and not from the burned-in values, because recognition
                // may differ from those by up to 250 ms. The last three arguments are filled in
                // one call, so a percent sign in a text is not taken for a placeholder.
                expected += QStringLiteral("%1\n%2 --> %3\n%4\n\n").arg(i + 1).arg(srtTime(b.intime), srtTime(b.outtime), text);
            }
            QCOMPARE(QString::fromUtf8(readFile(m_prompts.savePath)), expected);
        }
        child<QRadioButton>(dialog, "subtitle_type_txt_radioButton")->click();
        m_prompts.savePath = out.filePath(QStringLiteral("bilingual.txt"));
        child<QPushButton>(dialog, "save_pushButton")->click();
        QString expectedText;
        // Layout 3 is still selected from the loop's last round, so each translation stands above
        // its source. The text form has no numbers, times or blank lines.
        for (int i = 0; i < 4; ++i)
            expectedText += QStringLiteral("T%1\n%2\n").arg(i + 1).arg(finalTexts.at(i));
        QCOMPARE(QString::fromUtf8(readFile(m_prompts.savePath)), expectedText);
        // Four subtitle files and one text file make five completion notices.
        QCOMPARE(m_prompts.texts.count(QStringLiteral("完成")), 5);
        dialog->close();

        // The analysis of the same video finds the band.
        job->setCropRect(QRect(0, 0, 1280, 720));
        QSignalSpy analysed(editor, &VideoQtWidgets::analysisFinished);
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QVERIFY(analysed.wait(240000));
        const QRect found = job->cropRect;
        // The lines sit from 560 down, so the top may be up to 20 pixels above that or 52 below
        // it, and the bottom must reach at least 660.
        QVERIFY2(found.top() >= 540 && found.top() <= 612 && found.bottom() >= 660,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));

        // 8. The job run again over its first line while the editor stays open (the task list's
        //    "仅重置状态", then its run): the blocks the run replaces are out of reach while it runs,
        //    the new ones show as rows, and what is typed into them goes into the job.
        auto *dock = child(editor, "dockWidget");
        QList<bool> panelHidden;
        QObject probe;
        // Samples the panel at each progress signal. The lambda refers to locals, and probe, being
        // declared after panelHidden, is destroyed first and ends the connection with it.
        connect(job.get(), &My_video_subORC::progress_updata, &probe, [&] { panelHidden << dock->isHidden(); });
        // The range 500 to 3500 ms holds the first line whole and ends before the second starts at
        // 4000, so exactly one block is expected.
        job->setInTimeRange(500);
        job->setoutTimeRange(3500);
        job->status = JobStatus::Waiting;
        QSignalSpy again(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QVERIFY(again.wait(600000));
        QCOMPARE(job->status, int(JobStatus::Completed));
        // Without at least one sample the next check would pass on an empty list and prove
        // nothing.
        QVERIFY(!panelHidden.isEmpty());
        QVERIFY(!panelHidden.contains(false));
        QVERIFY(!dock->isHidden());
        QCOMPARE(job->sub_ok_list.size(), 1);
        // The text is the original traditional one again: the run has replaced the edited and
        // converted blocks with a fresh recognition.
        QCOMPARE(job->sub_ok_list.first().text, lines.first().text);
        QCOMPARE(list->count(), 1);
        // The row is fetched anew, because row widgets obtained before the run belong to blocks
        // that no longer exist.
        auto *first = child<QTextEdit>(list->ensureRowWidget(0), "textEdit");
        QCOMPARE(first->toPlainText(), lines.first().text);
        first->setFocus();
        first->moveCursor(QTextCursor::End);
        QTest::keyClicks(first, QStringLiteral("!"));
        QCOMPARE(job->sub_ok_list.first().text, lines.first().text + QStringLiteral("!"));
        editor->close();
    }

private:
    JourneyHandler m_prompts;
};

LQX_EDITOR_TEST_MAIN(EditorJourneyTest)
#include "tst_editor_journey.moc"
