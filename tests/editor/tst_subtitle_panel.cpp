// The editor's subtitle panel on a Completed job built in the test: the subtitle label, the block
// list and its rows (times, texts, keys, seeking, context actions), SRT import, the tools menu with
// its questions and Ctrl+Z, the editor's keys wherever the focus is, an editor that follows its job,
// the export dialog, the translation dialog's hook and the English texts.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include "editor/crop_geometry.h"
#include "editor/crop_item.h"
#include "editor/export_captions_vc.h"
#include "editor/srt_custom_item.h"
#include "editor/srt_find_vc.h"
#include "editor/srt_qlist_widget.h"
#include "editor/subtitle_row_state.h"
#include "editor/translation_hook.h"
#include "editor_test_support.h"
#include "model/prompts.h"
#include "model/srt_time.h"
#include "support/english_texts.h"

using namespace EditorTestSupport;

namespace {

// Answers prompts and file choosers, and records both.
class PanelHandler : public PromptHandler
{
public:
    // Requests in the order they came. Tests read the first, the last or the number of them, so a
    // test that checks a later step clears this list first, or its counts would include the
    // earlier boxes.
    QList<PromptRequest> asked;
    QList<FileRequest> files;
    // The reply to the next choosers. It is not used up by a call: the same paths come back until
    // a test sets others, and an empty list plays a cancelled chooser.
    QStringList paths;
    // The reply to questions. The init slot sets it back to yes, so a test that says no does not
    // carry over into the next one.
    bool answer = true;
    // Records the request before it replies, so a refused question is still counted. A box with
    // autoCloseMs above 0 returns true even while the answer is set to no; one with autoCloseMs of
    // 0 returns the answer.
    bool ask(const PromptRequest &r) override
    {
        asked << r;
        // Boxes that close by themselves are not answered.
        return r.autoCloseMs > 0 || answer;
    }
    // Replies at once without showing a chooser, so a click on an import or save button has its
    // path before the click returns. Title, filter and start folder can be checked afterwards in
    // the recorded request.
    QStringList choosePaths(const FileRequest &r) override
    {
        files << r;
        return paths;
    }
    // The texts of the recorded boxes in order. Comparing this whole list checks the number of
    // boxes as well as their words, so an extra box fails the comparison too.
    QStringList texts() const
    {
        QStringList out;
        for (const PromptRequest &r : asked)
            out << r.text;
        return out;
    }
};

// A stand-in translation dialog with the signal the editor listens to.
class FakeTranslationDialog : public QDialog
{
    Q_OBJECT
public:
    // Emits from the destructor, while the QObject part and its connections still exist. A
    // listener is therefore called once more when the dialog is deleted, which is a time at which
    // it must not use the dialog as a living one.
    ~FakeTranslationDialog() override { emit leavingPage(); }
signals:
    void leavingPage();
};

// Takes the texts from the job, not from the row widgets, so a comparison shows what was stored
// and in which order.
QStringList blockTexts(const My_video_subORC &job)
{
    QStringList out;
    for (const My_sub_ok &b : job.sub_ok_list)
        out << b.text;
    return out;
}

// Writes the bytes as they are, with no line end conversion. The QFile is closed when it goes out
// of scope, so the content is on disk before the caller gets the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// QIcon has no comparison of its own, so icons are compared by their pixels, both drawn at the
// same 16 by 16 size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

// Formats a time as the editor's time labels show it, for example 1000 ms as 00:00:01,000.
QString timeText(qint64 ms)
{
    return SRTQTime(ms).toString(QStringLiteral("hh:mm:ss,zzz"));
}

// Opens without the Text flag, so line ends are not translated and the result can be compared byte
// for byte with what should have been saved.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Qt Test runs the private slots in their order here, with init before and cleanup after each data
// row. The tests find widgets by object name, so renaming a widget in a form breaks the lookups
// here. One prompt handler serves all tests, which is why its records and answers are reset
// between them.
class SubtitlePanelTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The handler is registered by address, so it has to live as
    // long as the tests; being a member of the test object it does.
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }
    // Runs before each data row too, not just before each test function. Without it the number of
    // asked boxes, which several tests compare exactly, would include those of the row before.
    void init()
    {
        m_prompts.asked.clear();
        m_prompts.files.clear();
        m_prompts.paths.clear();
        m_prompts.answer = true;
    }
    // A failed check returns from the test function at once and skips its own close at the end, so
    // editors are closed here as well. Otherwise one left open would still be there for the next
    // test.
    void cleanup()
    {
        // Every editor of a test goes with it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<VideoQtWidgets *>(w))
                w->close();
        }
        // Closed windows are deleted once the event loop runs, so this waits instead of checking
        // at once. The limit is 10 and not 0, which leaves room for top-level widgets that are not
        // editors.
        QTRY_VERIFY(QApplication::topLevelWidgets().size() < 10);
    }

    void waitingJobHidesThePanel()
    {
        auto job = waitingJob();
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        // isHidden tells whether the widget itself was hidden. A check on isVisible would also
        // pass for a widget whose parent is not on screen, and so would say less.
        QVERIFY(child(editor, "dockWidget")->isHidden());
        QVERIFY(child(editor, "label_4")->isHidden());
        QVERIFY(child(editor, "isShowSub_checkBox")->isHidden());
        QCOMPARE(child<SRTQListWidget>(editor, "listWidget")->count(), 0);
        editor->close();
    }

    // The label and the list follow the play position: bounds included, the earlier of overlapping
    // blocks wins, gaps empty the label and keep the selection.
    void subtitleAtTime_data()
    {
        // The play position in ms, the label text expected there and the row that should then be
        // current. The blocks are A 1000 to 3000, B 2500 to 4000 and C 6000 to 7000.
        QTest::addColumn<qint64>("t");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("row");
        QTest::newRow("before the first") << qint64(999) << "" << 0;
        QTest::newRow("at an in time") << qint64(1000) << "A" << 0;
        // 2700 lies in both A and B. A starts first, so it is shown until it ends, and B appears
        // only after 3000.
        QTest::newRow("overlap: the earlier block") << qint64(2700) << "A" << 0;
        QTest::newRow("at an out time") << qint64(3000) << "A" << 0;
        QTest::newRow("second of the overlap") << qint64(3500) << "B" << 1;
        // 5000 lies between B and C. Row 1 is expected because the step at 3500 made B current
        // before, not because B is the nearest block.
        QTest::newRow("gap keeps the selection") << qint64(5000) << "" << 1;
        QTest::newRow("last out time") << qint64(7000) << "C" << 2;
        // One ms past the out time is already outside, so the label empties, while row 2 stays
        // current from the step at 6500.
        QTest::newRow("after the last") << qint64(7001) << "" << 2;
    }
    void subtitleAtTime()
    {
        QFETCH(qint64, t);
        QFETCH(QString, label);
        QFETCH(int, row);
        auto job = completedJob({block(1000, 3000, "A"), block(2500, 4000, "B"), block(6000, 7000, "C")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // Opening makes the first row current. The case before the first block relies on it: at
        // 999 no earlier step is taken and no block matches, so row 0 is simply kept.
        QCOMPARE(list->currentRow(), 0);
        // The rows up to this one were visited in order, as playback does.
        for (const qint64 step : {qint64(1500), qint64(3500), qint64(6500)}) {
            if (step < t) {
                list->nowTime(step);
                editor->showSubtitleAt(step);
            }
        }
        // The list and the label are driven by two separate calls: nowTime moves the current row,
        // showSubtitleAt sets the label. Both get the same position, as the test feeds them by
        // hand instead of playing the video.
        list->nowTime(t);
        editor->showSubtitleAt(t);
        QCOMPARE(child<QLabel>(editor, "label_4")->text(), label);
        QCOMPARE(list->currentRow(), row);
        editor->close();
    }

    void showSubtitleCheckBoxHidesTheLabel()
    {
        auto job = completedJob({block(1000, 3000, "A"), block(4000, 5000, "B")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *label = child<QLabel>(editor, "label_4");
        auto *box = child<QCheckBox>(editor, "isShowSub_checkBox");
        QVERIFY(!label->isHidden());
        box->click();
        QVERIFY(label->isHidden());
        // The label is hidden here but still has to take the new text: 4500 lies in B. If the text
        // were left alone while hidden, ticking the box again would show the outdated A until the
        // next position change.
        editor->showSubtitleAt(4500);
        QCOMPARE(label->text(), QStringLiteral("B"));
        box->click();
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("B"));
        editor->close();
    }

    void rowsOfTheBlocks()
    {
        // The out time 2001 is odd on purpose: the midpoint of 1000 and 2001 is 1500.5, which
        // shows whether the seek truncates or rounds. The second text has tags and a line break,
        // to show that neither is interpreted.
        QList<My_sub_ok> blocks{block(1000, 2001, "one"), block(3000, 4000, "<i>a</i>\nb"), block(5000, 6000, "three")};
        auto job = completedJob(blocks);
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get());
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentRow(), 0);
        for (int row = 0; row < 3; ++row) {
            // The list makes row widgets when they are needed, so a row may have none yet.
            // ensureRowWidget makes one in that case, whereas rowWidget gives a null pointer.
            SRTCustomItem *item = list->ensureRowWidget(row);
            QVERIFY(item);
            // The shown numbers start at 0, so they equal the index of the block in the job's
            // list.
            QCOMPARE(child<QLabel>(item, "index_label")->text(), QString::number(row));
            QCOMPARE(child<QLineEdit>(item, "lineEdit")->text(), SRTQTime(blocks[row].intime).toString("hh:mm:ss,zzz"));
            // The text must be put into the field as plain text. Set as rich text, the i tags
            // would be taken as formatting and be missing from toPlainText.
            QCOMPARE(child<QTextEdit>(item, "textEdit")->toPlainText(), blocks[row].text);
            // The second text field holds the translation. These blocks have none and the job does
            // not show translations, so it has to be hidden.
            QVERIFY(child(item, "textEdit_2")->isHidden());
        }
        // The row's seek button: the block's midpoint, truncated.
        SRTCustomItem *first = list->ensureRowWidget(0);
        child<QPushButton>(first, "seektoolButton")->click();
        // The player seeks asynchronously, so the position is waited for. It must become exactly
        // 1500, the truncated 1500.5.
        QTRY_COMPARE(editor->playerPosition(), qint64(1500));
        QVERIFY(QTest::qWaitFor([&] { return list->currentRow() == 0; }, 60000));
        editor->close();
    }

    void insertAfterARow_data()
    {
        // Four numbers: in and out time of the first block, then of the second. The new block
        // starts at the out time of the clicked row and ends at the next block's in time, or 3000
        // ms later where there is no usable next block.
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("newIn");
        QTest::addColumn<qint64>("newOut");
        // Row 1 is the last one, so the length is the default: 10000 + 3000 = 13000.
        QTest::newRow("after the last block") << QList<qint64>{1000, 5000, 7000, 10000} << 1 << qint64(10000)
                                              << qint64(13000);
        // The gap is filled whole, from 5000 to 12000, even though that is longer than the default
        // 3000 ms.
        QTest::newRow("up to the next block") << QList<qint64>{1000, 5000, 12000, 14000} << 0 << qint64(5000)
                                              << qint64(12000);
        // A next block that starts earlier would give a block that ends before it starts.
        QTest::newRow("next block starts earlier") << QList<qint64>{1000, 5000, 4000, 6000} << 0 << qint64(5000)
                                                   << qint64(8000);
    }
    void insertAfterARow()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(int, row);
        QFETCH(qint64, newIn);
        QFETCH(qint64, newOut);
        auto job = completedJob({block(times[0], times[1], "first"), block(times[2], times[3], "second")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // Copied before the click, because the insertion changes the list that the block lives in.
        const QString oldUuid = job->sub_ok_list.at(row).uuid;
        child<QPushButton>(list->ensureRowWidget(row), "addpushButton")->click();
        QCOMPARE(job->sub_ok_list.size(), 3);
        // A reference into the job's list, taken after the insertion. It is valid as long as
        // nothing below adds or removes blocks.
        const My_sub_ok &added = job->sub_ok_list.at(row + 1);
        QCOMPARE(added.intime, newIn);
        QCOMPARE(added.outtime, newOut);
        QVERIFY(added.text.isEmpty());
        // The uuid is what ties a row to its block, so a new block made beside an old one must not
        // share it.
        QVERIFY(added.uuid != oldUuid);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentRow(), row + 1);
        // The insertion shifts the rows behind it, so the numbers must be renewed on those rows
        // and not just set on the new one.
        for (int r = 0; r < 3; ++r)
            QCOMPARE(child<QLabel>(list->ensureRowWidget(r), "index_label")->text(), QString::number(r));
        QCOMPARE(list->rowUuid(row + 1), added.uuid);
        editor->close();
    }

    void deleteRowsAndTheEmptyListMenu()
    {
        auto job = completedJob({block(0, 1000, "a"), block(2000, 3000, "b"), block(4000, 5000, "c")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        child<QPushButton>(list->ensureRowWidget(1), "delpushButton")->click();
        QCOMPARE(blockTexts(*job), (QStringList{"a", "c"}));
        QCOMPARE(list->count(), 2);
        // Block c moved up from index 2 to 1, and its label has to follow.
        QCOMPARE(child<QLabel>(list->ensureRowWidget(1), "index_label")->text(), QStringLiteral("1"));
        // The next rebuild makes the remembered row current.
        list->refreshList();
        QCOMPARE(list->currentRow(), 1);

        // A right click on a list with rows does nothing.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(50, 30));
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        // Deletes row 0 both times, since the remaining row moves up after the first deletion. The
        // widget is looked up anew in each round, because the one of the deleted row must not be
        // used again.
        for (int i = 0; i < 2; ++i)
            child<QPushButton>(list->ensureRowWidget(0), "delpushButton")->click();
        QCOMPARE(list->count(), 0);
        // The same click at the same place as above. What differs is that the list is empty now,
        // and that alone makes the menu appear.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(50, 30));
        QVERIFY(triggerPopupAction(QStringLiteral("新建字幕块")));
        QCOMPARE(job->sub_ok_list.size(), 1);
        // With no block to follow, the new one starts at 0 and gets the default length of 3000 ms.
        QCOMPARE(job->sub_ok_list.first().intime, qint64(0));
        QCOMPARE(job->sub_ok_list.first().outtime, qint64(3000));
        QCOMPARE(list->count(), 1);
        editor->close();
    }

    void keysOfTheList()
    {
        auto job = completedJob({block(0, 1000, "a"), block(2000, 3000, "b"), block(4000, 5000, "c")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
        // Row 1 goes to 2, and the second press goes past the last row. The list does not stop
        // there or wrap to the top: it ends with no current row, which is -1.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), -1);
        // Return with no current row does nothing.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(list->hasFocus());
        list->setCurrentRow(0);
        // The same rule at the other end: Up on row 0 leaves no current row.
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), -1);

        // Return puts the cursor into the current row's text.
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Return);
        // rowWidget makes no widget, so this also relies on row 2 having one after Return.
        auto *text = child<QTextEdit>(list->rowWidget(2), "textEdit");
        QVERIFY(text->hasFocus());
        // Control+Up in the text moves the list's current row up; Tab inserts no tab.
        QTest::keyClick(text, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(text, Qt::Key_Tab);
        QCOMPARE(text->toPlainText(), QStringLiteral("c"));
        QCOMPARE(job->sub_ok_list.at(2).text, QStringLiteral("c"));
        // Other keys reach the editor: I sets the in point.
        list->setFocus();
        // The in point is taken from the player, so the player has to stand on 600 before the key
        // is pressed.
        QVERIFY(seekAndWait(editor, 600));
        QTest::keyClick(list, Qt::Key_I);
        QCOMPARE(job->timeRange_in, qint64(600));
        editor->close();
    }

    void rowTimeWriters_data()
    {
        // Column "in" picks the field, start or end. "accepted" decides the colour of the border
        // and "stored" is the job's time afterwards, which for a refused entry is the old value.
        QTest::addColumn<bool>("in");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("stored");
        // The block runs from 00:00:01,000 to 00:00:10,000.
        QTest::newRow("start 00:00:02,345") << true << "00:00:02,345" << true << qint64(2345);
        // Sixty minutes are refused and not carried over into an hour, so the start stays at 1000.
        QTest::newRow("start 00:60:00,000") << true << "00:60:00,000" << false << qint64(1000);
        QTest::newRow("start 12:34") << true << "12:34" << false << qint64(1000);
        // 11000 is a well-formed time but lies behind the end at 10000, so it is refused for its
        // order and not for its form.
        QTest::newRow("start after the end") << true << "00:00:11,000" << false << qint64(1000);
        // One minute, two seconds and 345 ms: 60000 + 2000 + 345 = 62345.
        QTest::newRow("end 00:01:02,345") << false << "00:01:02,345" << true << qint64(62345);
        QTest::newRow("end 23:59:59,999") << false << "23:59:59,999" << true << qint64(86399999);
        // Times run on past a day (a recording that long has subtitles there too).
        QTest::newRow("end 24:00:00,000") << false << "24:00:00,000" << true << qint64(86400000);
        // 500 lies before the start at 1000, so the end keeps its 10000.
        QTest::newRow("end before the start") << false << "00:00:00,500" << false << qint64(10000);
        // Equal times are accepted, so a block may have a length of 0. Just an end that is smaller
        // than the start is refused.
        QTest::newRow("end equal to the start") << false << "00:00:01,000" << true << qint64(1000);
    }
    void rowTimeWriters()
    {
        QFETCH(bool, in);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(qint64, stored);
        auto job = completedJob({block(1000, 10000, "text")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // lineEdit holds the start and lineEdit_2 the end of the block.
        auto *field = child<QLineEdit>(list->ensureRowWidget(0), in ? "lineEdit" : "lineEdit_2");
        field->setFocus();
        // With the old time selected, the first key replaces it. Without this the typed characters
        // would be inserted into the old time and the entry would be something else.
        field->selectAll();
        QTest::keyClicks(field, typed);
        // Typing alone does not finish the entry: Return makes the line edit emit editingFinished,
        // and the new time is judged then.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(in ? job->sub_ok_list.first().intime : job->sub_ok_list.first().outtime, stored);
        const QString name = field->objectName();
        const QString colour = accepted ? "rgb(0, 85, 0)" : "red";
        // Compared as a whole string, so a change of spacing or order in the row's style breaks
        // this check. The object name in the selector keeps the border to this one field.
        QCOMPARE(field->styleSheet(),
                 QStringLiteral("#%1{\nborder: 1px solid %2;\nborder-radius:3px;\n}").arg(name, colour));
        // A refused entry stays on the row when it scrolls away and back.
        list->refreshList();
        editor->close();
    }

    void refusedEntryOutlivesTheRowWidget()
    {
        QList<My_sub_ok> blocks;
        // 300 blocks are far more than fit into the window. Block i runs from i * 1000 to i * 1000
        // + 500, so row 0 starts at 0.
        for (int i = 0; i < 300; ++i)
            blocks << block(i * 1000, i * 1000 + 500, QStringLiteral("row %1").arg(i));
        auto job = completedJob(blocks);
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // Few rows have widgets at a time, whatever the number of blocks. The check after the jump
        // to row 299 repeats this, to show that widgets scrolled away are dropped and do not pile
        // up.
        QVERIFY(list->rowWidgetCount() < 30);
        auto *field = child<QLineEdit>(list->ensureRowWidget(0), "lineEdit");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("99:00"));
        QTest::keyClick(field, Qt::Key_Return);
        auto *text = child<QTextEdit>(list->rowWidget(0), "textEdit");
        text->setFocus();
        // The text field's cursor starts at the beginning, so the X goes in front: the block
        // becomes "Xrow 0".
        QTest::keyClicks(text, QStringLiteral("X"));
        list->setFocus();
        // Going to the last row drops the widget of row 0. The pointers field and text die with it
        // and must not be used below.
        list->ensureRowWidget(299);
        QVERIFY(list->rowWidget(0) == nullptr);
        QVERIFY(list->rowWidgetCount() < 30);
        SRTCustomItem *again = list->ensureRowWidget(0);
        // The new widget shows what was typed and not the job's time. The refused entry therefore
        // has to be kept outside the widget, because the job still holds 0 and knows nothing of
        // it.
        QCOMPARE(child<QLineEdit>(again, "lineEdit")->text(), QStringLiteral("99:00"));
        QVERIFY(child<QLineEdit>(again, "lineEdit")->styleSheet().contains(QStringLiteral("red")));
        QCOMPARE(job->sub_ok_list.first().intime, qint64(0));
        QCOMPARE(job->sub_ok_list.first().text, QStringLiteral("Xrow 0"));
        // The text's own undo still works on the row made again.
        child<QTextEdit>(again, "textEdit")->undo();
        QCOMPARE(job->sub_ok_list.first().text, QStringLiteral("row 0"));
        editor->close();
    }

    void clearedTextAndTranslationKeepWhatIsStored()
    {
        QList<My_sub_ok> blocks{block(0, 1000, "text")};
        blocks[0].translations.insert("en", "translation");
        auto job = completedJob(blocks);
        QVERIFY(job);
        // Set before the editor opens, so the rows are built with a translation field. The
        // language has to match the key under which the block keeps its translation.
        job->translation_languages = {"en"};
        job->isShowTranslation = true;
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        SRTCustomItem *row = list->ensureRowWidget(0);
        auto *text = child<QTextEdit>(row, "textEdit");
        auto *translation = child<QTextEdit>(row, "textEdit_2");
        QVERIFY(!translation->isHidden());
        QCOMPARE(translation->toPlainText(), QStringLiteral("translation"));
        // An emptied field is treated as a refused entry: the row shows it empty with a red border
        // while the job keeps "text". A block is removed with its delete button, not by clearing
        // its text.
        text->clear();
        QCOMPARE(job->sub_ok_list.first().text, QStringLiteral("text"));
        QVERIFY(text->styleSheet().contains(QStringLiteral("red")));
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("new"));
        // The first character already makes the text valid again, so it replaces the stored one
        // instead of being added to it, and the border turns green.
        QCOMPARE(job->sub_ok_list.first().text, QStringLiteral("new"));
        QVERIFY(text->styleSheet().contains(QStringLiteral("rgb(0, 85, 0)")));
        translation->clear();
        // The translation follows the same rule: emptying the field leaves the stored translation
        // in place until something is typed.
        QCOMPARE(job->sub_ok_list.first().translations.value("en"), QStringLiteral("translation"));
        translation->setFocus();
        QTest::keyClicks(translation, QStringLiteral("other"));
        QCOMPARE(job->sub_ok_list.first().translations.value("en"), QStringLiteral("other"));
        editor->close();
    }

    // The context actions take the play position or the recognised line at the cursor.
    void contextActionsAtTheCursor()
    {
        auto job = completedJob({block(1000, 3000, "X")});
        QVERIFY(job);
        // The recognition needs an engine and the band of the picture where the line stands, so
        // both are set before the editor opens.
        job->setEngine(EngineId::PaddleOcr);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        SRTCustomItem *row = list->ensureRowWidget(0);
        QVERIFY(seekAndWait(editor, 2000));
        // The paused player may stand on the frame next to the one asked for (a busy machine shows the
        // seek's first frame late): the time inserted is the one the player stands on.
        const qint64 at = editor->playerPosition();
        QVERIFY2(qAbs(at - 2000) <= 40, qPrintable(QString::number(at)));

        auto *end = child<QLineEdit>(row, "lineEdit_2");
        // Emits the signal that a right click would cause, so no mouse position on the row is
        // needed. The menu is then found as the active popup.
        emit end->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(triggerPopupAction(QStringLiteral("插入当前时间点")));
        QCOMPARE(end->text(), QTime(0, 0).addMSecs(int(at)).toString(QStringLiteral("hh:mm:ss,zzz")));
        // The action just fills the field. Setting the text of a line edit does not emit
        // editingFinished, so the job keeps 3000 until the entry is finished below, as with a
        // typed time.
        QCOMPARE(job->sub_ok_list.first().outtime, qint64(3000));
        emit end->editingFinished();
        QCOMPARE(job->sub_ok_list.first().outtime, at);

        auto *text = child<QTextEdit>(row, "textEdit");
        QTextCursor cursor = text->textCursor();
        // The recognised line goes in at the cursor. With the cursor at the start it stands before
        // the X, separated by a line break.
        cursor.movePosition(QTextCursor::Start);
        text->setTextCursor(cursor);
        QSignalSpy recognised(editor, &VideoQtWidgets::previewFinished);
        emit text->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(triggerPopupAction(QStringLiteral("识别当前时间内容")));
        // Recognition runs in the background and can take long, hence the timeout of two minutes.
        // The job is waited for first and the field is compared after it, so both must hold the
        // same text.
        QTRY_COMPARE_WITH_TIMEOUT(job->sub_ok_list.first().text, QStringLiteral("歡迎觀看這個節目\nX"), 120000);
        QCOMPARE(text->toPlainText(), QStringLiteral("歡迎觀看這個節目\nX"));
        editor->close();
    }

    void importSrt()
    {
        QTemporaryDir dir;
        const QString srt = writeFile(dir, "three.srt",
                                      "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n2\n00:00:03,000 --> 00:00:04,500\n"
                                      "second\nline two\n\n3\n00:00:05,000 --> 00:00:06,000\nthird\n");
        const QString empty = writeFile(dir, "empty.srt", "no subtitles here\n");
        auto job = completedJob({block(0, 500, "a"), block(600, 900, "b")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        m_prompts.paths = {srt};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(m_prompts.files.size(), 1);
        QCOMPARE(m_prompts.files.first().title, QStringLiteral("添加SRT字幕文件"));
        QCOMPARE(m_prompts.files.first().filter, QStringLiteral("Files (*.srt)"));
        // Imported blocks are added behind the existing ones. They do not replace them, and the
        // text with two lines stays one block.
        QCOMPARE(blockTexts(*job), (QStringList{"a", "b", "first", "second\nline two", "third"}));
        // Index 3 is the second block of the file: 3 s is 3000 ms and 4,500 s is 4500 ms.
        QCOMPARE(job->sub_ok_list.at(3).intime, qint64(3000));
        QCOMPARE(job->sub_ok_list.at(3).outtime, qint64(4500));
        QSet<QString> uuids;
        // A set drops duplicates, so five entries mean that five blocks have different uuids, old
        // and imported ones together.
        for (const My_sub_ok &b : job->sub_ok_list)
            uuids.insert(b.uuid);
        QCOMPARE(uuids.size(), 5);
        QCOMPARE(list->count(), 5);

        // This file can be read but has no block in it. That is an error box of its own, different
        // from the warning for a file that cannot be read.
        m_prompts.paths = {empty};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().title, QStringLiteral("错误"));
        QCOMPARE(m_prompts.asked.first().text, QStringLiteral("没有字幕内容"));
        QCOMPARE(job->sub_ok_list.size(), 5);
        // A file that cannot be read says so and changes nothing; a cancelled chooser changes nothing.
        m_prompts.asked.clear();
        m_prompts.paths = {dir.filePath("missing.srt")};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().kind, PromptRequest::Warning);
        // The box has to name the path, so the user knows which file it was.
        QVERIFY2(m_prompts.asked.first().text.contains(dir.filePath("missing.srt")), qPrintable(m_prompts.asked.first().text));
        m_prompts.paths = {};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(job->sub_ok_list.size(), 5);
        // Still the one box of the missing file: a cancelled chooser adds no message.
        QCOMPARE(m_prompts.asked.size(), 1);
        // The chooser starts in the folder of the file read before.
        QCOMPARE(m_prompts.files.last().directory, QDir::cleanPath(dir.path()));
        editor->close();
    }

    // Without the converter's data the texts stay and the user is told so; with it every text
    // becomes simplified and the times stay.
    void toolsMenu()
    {
        auto job = completedJob({block(1000, 2000, "歡迎觀看"), block(3000, 4000, "Hello"), block(5000, 6000, "謝謝")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *tools = child<QToolButton>(editor, "toolButton");

        QTemporaryDir nowhere;
        // Kept so that the second half of the test finds the converter's data again.
        const QByteArray resources = qgetenv("LQXOCR_RESOURCES");
        // Points the resources at an empty folder. The editor is already open, so this also shows
        // that the folder is looked up when the action runs and not when the editor is made.
        qputenv("LQXOCR_RESOURCES", nowhere.path().toUtf8());
        tools->click();
        QVERIFY(triggerPopupAction(QStringLiteral("繁体转简体")));
        // qgetenv gives the same empty value for an unset variable, so that case is restored by
        // removing the variable instead of setting it to nothing.
        if (resources.isEmpty())
            qunsetenv("LQXOCR_RESOURCES");
        else
            qputenv("LQXOCR_RESOURCES", resources);
        QCOMPARE(blockTexts(*job), (QStringList{"歡迎觀看", "Hello", "謝謝"}));
        // Exactly one box: without the data the user is not asked first, since there would be
        // nothing to agree to.
        QCOMPARE(m_prompts.texts(), QStringList{"繁体转简体不可用：缺少转换数据，字幕未改变"});

        m_prompts.asked.clear();
        tools->click();
        QVERIFY(triggerPopupAction(QStringLiteral("繁体转简体")));
        // The same editor and menu now convert, so the failure before left no lasting state.
        // "Hello" has nothing to convert and stays.
        QCOMPARE(blockTexts(*job), (QStringList{"欢迎观看", "Hello", "谢谢"}));
        QCOMPARE(job->sub_ok_list.at(2).intime, qint64(5000));
        // Asked first, naming the number of blocks; then the message that closes by itself.
        QCOMPARE(m_prompts.asked.size(), 2);
        QCOMPARE(m_prompts.asked.first().title, QStringLiteral("繁体转简体"));
        // The question counts the blocks of the job, 3, and not the 2 whose text changes.
        QVERIFY2(m_prompts.asked.first().text.contains(QStringLiteral("3")), qPrintable(m_prompts.asked.first().text));
        QCOMPARE(m_prompts.asked.last().text, QStringLiteral("转换完成"));
        QCOMPARE(m_prompts.asked.last().autoCloseMs, 2000);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // The rows must follow the job: a row that still showed the old text could write it back
        // with the next key typed into it.
        QCOMPARE(child<QTextEdit>(list->ensureRowWidget(2), "textEdit")->toPlainText(), QStringLiteral("谢谢"));

        m_prompts.asked.clear();
        tools->click();
        QVERIFY(triggerPopupAction(QStringLiteral("删除所有字幕内容")));
        QVERIFY(job->sub_ok_list.isEmpty());
        QCOMPARE(list->count(), 0);
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().title, QStringLiteral("删除所有字幕内容"));
        editor->close();
    }

    // Every all-block action asks first; a "no" changes nothing. Ctrl+Z in the list takes back the
    // last deletion or all-block action, the last first, and keeps what was done in between.
    void allBlockActionsAskAndCtrlZTakesThemBack_data()
    {
        QTest::addColumn<QString>("action"); // a tools menu entry, or "row" for a row's trash button
        QTest::addColumn<bool>("answer");
        // The texts expected right after the action and before Ctrl+Z. For an answer of no they
        // are the ones from the start.
        QTest::addColumn<QStringList>("after");
        QTest::newRow("delete all, yes") << "删除所有字幕内容" << true << QStringList();
        QTest::newRow("delete all, no") << "删除所有字幕内容" << false << QStringList{"歡迎", "Hello", "謝謝"};
        QTest::newRow("convert, yes") << "繁体转简体" << true << QStringList{"欢迎", "Hello", "谢谢"};
        QTest::newRow("convert, no") << "繁体转简体" << false << QStringList{"歡迎", "Hello", "謝謝"};
        QTest::newRow("a row's deletion") << "row" << true << QStringList{"歡迎", "謝謝"};
    }
    void allBlockActionsAskAndCtrlZTakesThemBack()
    {
        QFETCH(QString, action);
        QFETCH(bool, answer);
        QFETCH(QStringList, after);
        const QStringList before{"歡迎", "Hello", "謝謝"};
        auto job = completedJob({block(1000, 2000, before[0]), block(3000, 4000, before[1]), block(5000, 6000, before[2])});
        QVERIFY(job);
        // A copy taken before the action. It keeps the uuids and times, so the blocks that come
        // back can be compared with the originals and not just by their texts.
        const QList<My_sub_ok> original = job->sub_ok_list;
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // Made after the editor opened, so what it counts comes from the action and not from the
        // opening.
        QSignalSpy changes(job->changes(), &JobChanges::changedSig);
        m_prompts.answer = answer;
        if (action == "row") {
            child<QPushButton>(list->ensureRowWidget(1), "delpushButton")->click();
        } else {
            child<QToolButton>(editor, "toolButton")->click();
            QVERIFY(triggerPopupAction(action));
            QCOMPARE(m_prompts.asked.first().title, action);
            QVERIFY2(m_prompts.asked.first().text.contains(QStringLiteral("3")), qPrintable(m_prompts.asked.first().text));
        }
        QCOMPARE(blockTexts(*job), after);
        QCOMPARE(list->count(), after.size());
        // A change is announced exactly when something was done. With yes the list of signals is
        // not empty and both sides are false; with no it is empty and both are true.
        QCOMPARE(changes.isEmpty(), !answer);

        // A new block made meanwhile (on the emptied list) and an edit of a kept row stay.
        if (after.isEmpty()) {
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(50, 30));
            QVERIFY(triggerPopupAction(QStringLiteral("新建字幕块")));
        }
        // The focus decides what Ctrl+Z means: in the list it takes back block actions, in a row's
        // text just the typing there.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        // After deleting everything one new block was added, so four are expected: the three old
        // ones in front and the new one, with its empty text, behind them. After a refused action
        // there is nothing to take back and the list stays as it was.
        QStringList restored = before;
        if (after.isEmpty())
            restored << QString();
        QCOMPARE(blockTexts(*job), restored);
        QCOMPARE(list->count(), restored.size());
        for (int i = 0; i < before.size(); ++i) {
            // The blocks come back with their old uuids and times. New uuids would make them
            // different blocks for whatever refers to them by uuid.
            QCOMPARE(job->sub_ok_list.at(i).uuid, original.at(i).uuid);
            QCOMPARE(job->sub_ok_list.at(i).intime, original.at(i).intime);
            QCOMPARE(child<QTextEdit>(list->ensureRowWidget(i), "textEdit")->toPlainText(), before.at(i));
        }
        // Nothing more to take back.
        list->setFocus();
        // An action can be taken back once. A second Ctrl+Z must not add the blocks again or run
        // the action anew.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(blockTexts(*job), restored);
        editor->close();
    }

    // Several edits are taken back the last first; a text typed after a conversion keeps the edit.
    void ctrlZTakesBackTheLastFirst()
    {
        auto job = completedJob({block(1000, 2000, "歡迎"), block(3000, 4000, "謝謝"), block(5000, 6000, "再見")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        // The deletion comes before the conversion, so the deleted block is never converted. That
        // is why it returns below in its traditional form.
        child<QPushButton>(list->ensureRowWidget(2), "delpushButton")->click();
        child<QToolButton>(editor, "toolButton")->click();
        QVERIFY(triggerPopupAction(QStringLiteral("繁体转简体")));
        QCOMPARE(blockTexts(*job), (QStringList{"欢迎", "谢谢"}));
        auto *text = child<QTextEdit>(list->ensureRowWidget(0), "textEdit");
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("!"));
        // In the text, Ctrl+Z takes back the typing only.
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(blockTexts(*job), (QStringList{"欢迎", "谢谢"}));
        // Typed after the conversion and not undone in the text. It is what marks row 0 as edited
        // since the conversion.
        QTest::keyClicks(text, QStringLiteral("?"));
        list->setFocus();
        // Takes back the conversion, the later of the two actions. Row 1 returns to its old text,
        // while row 0 was edited since and keeps "欢迎?" whole, the simplified characters included.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(blockTexts(*job), (QStringList{"欢迎?", "謝謝"}));
        // Takes back the deletion, and the block returns to its old place at index 2.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(blockTexts(*job), (QStringList{"欢迎?", "謝謝", "再見"}));
        QCOMPARE(list->count(), 3);
        editor->close();
    }

    void exportDialog()
    {
        QList<My_sub_ok> blocks{block(1000, 2000, "<i>a</i>\nb"), block(3000, 4000, "second")};
        auto job = completedJob(blocks);
        QVERIFY(job);
        QTemporaryDir dir;
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        // The click returns while the dialog is still open, so the test can go on and drive it.
        // The dialog is found as the active modal widget.
        child<QPushButton>(editor, "export_button")->click();
        auto *dialog = qobject_cast<ExportCaptionsVC *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("导出"));
        auto *preview = child<QTextEdit>(dialog, "textEdit");
        // No translation language: the three translation layouts are off.
        QVERIFY(child(dialog, "outRawradioButton")->isEnabled());
        for (const char *name : {"only_translations_radioButton", "translation_below_radioButton",
                                 "translation_above_radioButton"})
            QVERIFY(!child(dialog, name)->isEnabled());
        QVERIFY(preview->toPlainText().isEmpty());
        // The preview is empty when the dialog appears and is filled once the event loop has run,
        // so this has to wait. The switches between the formats below fill it at once.
        QTRY_COMPARE(preview->toPlainText(), job->getSRTText());
        // Tags and line breaks are kept as they are.
        QVERIFY(preview->toPlainText().contains(QStringLiteral("<i>a</i>\nb\n")));

        child<QRadioButton>(dialog, "subtitle_type_txt_radioButton")->click();
        QCOMPARE(preview->toPlainText(), job->getTXTText());
        // TXT starts right with the first text, where SRT starts with a number and a time line.
        QVERIFY(preview->toPlainText().startsWith(QStringLiteral("<i>a</i>\nb")));
        child<QRadioButton>(dialog, "subtitle_type_srt_radioButton")->click();
        QCOMPARE(preview->toPlainText(), job->getSRTText());

        // Saving writes what the preview shows, edits included, byte for byte.
        preview->setPlainText(preview->toPlainText() + QStringLiteral("edited\n"));
        const QString path = dir.filePath("out.srt");
        m_prompts.paths = {path};
        child<QPushButton>(dialog, "save_pushButton")->click();
        QCOMPARE(m_prompts.files.last().title, QStringLiteral("保存srt文件"));
        QCOMPARE(m_prompts.files.last().filter, QStringLiteral("Files (*.srt)"));
        // The file is UTF-8 with nothing in front, and the line ends are those of the preview.
        QCOMPARE(readFile(path), (job->getSRTText() + QStringLiteral("edited\n")).toUtf8());
        QCOMPARE(m_prompts.texts(), QStringList{"完成"});
        // Copying takes the edited preview too.
        child<QPushButton>(dialog, "copy_pushButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), job->getSRTText() + QStringLiteral("edited\n"));
        QCOMPARE(m_prompts.texts().last(), QStringLiteral("拷贝完成"));

        // TXT offers its own filter; a cancelled chooser writes nothing.
        child<QRadioButton>(dialog, "subtitle_type_txt_radioButton")->click();
        m_prompts.paths = {};
        m_prompts.asked.clear();
        child<QPushButton>(dialog, "save_pushButton")->click();
        QCOMPARE(m_prompts.files.last().filter, QStringLiteral("Files (*.txt)"));
        QCOMPARE(m_prompts.files.last().title, QStringLiteral("保存txt文件"));
        // Cancelling is neither a success nor an error, so no box appears.
        QVERIFY(m_prompts.asked.isEmpty());

        // A path that cannot be written: a warning, no "完成".
        m_prompts.paths = {dir.filePath("no/such/folder/out.txt")};
        child<QPushButton>(dialog, "save_pushButton")->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().kind, PromptRequest::Warning);
        QCOMPARE(m_prompts.asked.first().title, QStringLiteral("导出失败！"));
        QVERIFY(m_prompts.asked.first().text.contains(QStringLiteral("no/such/folder/out.txt")));

        // An empty preview is refused for copy and save.
        m_prompts.asked.clear();
        preview->clear();
        child<QPushButton>(dialog, "copy_pushButton")->click();
        child<QPushButton>(dialog, "save_pushButton")->click();
        // One box for each of the two buttons, and no message of success beside them.
        QCOMPARE(m_prompts.texts(), (QStringList{"内容为空", "内容为空"}));
        dialog->close();
        editor->close();
    }

    void exportLayoutsStayInTheJob()
    {
        QList<My_sub_ok> blocks{block(1000, 2000, "source")};
        blocks[0].translations.insert("en", "target");
        auto job = completedJob(blocks);
        QVERIFY(job);
        // Set before the dialog gets the job, because without a language the translation layouts
        // are disabled and could not be clicked.
        job->translation_languages = {"en"};
        job->srt_layout = SrtLayout::SourceOverTranslation;
        auto *dialog = new ExportCaptionsVC;
        dialog->setTask(job.get());
        dialog->show();
        // The dialog starts with the layout stored in the job and not with a default of its own.
        QVERIFY(child<QRadioButton>(dialog, "translation_below_radioButton")->isChecked());
        QVERIFY(child(dialog, "only_translations_radioButton")->isEnabled());
        auto *preview = child<QTextEdit>(dialog, "textEdit");
        QTRY_VERIFY(preview->toPlainText().contains(QStringLiteral("source\ntarget")));
        child<QRadioButton>(dialog, "translation_above_radioButton")->click();
        // The click writes the layout into the job at once; no save or close is needed for it.
        QCOMPARE(job->srt_layout, int(SrtLayout::TranslationOverSource));
        QVERIFY(preview->toPlainText().contains(QStringLiteral("target\nsource")));
        child<QRadioButton>(dialog, "only_translations_radioButton")->click();
        QVERIFY(!preview->toPlainText().contains(QStringLiteral("source")));
        // Goes back to a layout with both texts, so the value checked after the deletion comes
        // from a click and differs from the one the job started with.
        child<QRadioButton>(dialog, "translation_above_radioButton")->click();
        // Deleting the dialog must leave the job's layout alone. The buttons go away with it, and
        // their end must not be taken for a choice.
        delete dialog;
        QCOMPARE(job->srt_layout, int(SrtLayout::TranslationOverSource));
    }

    void translationDialogHook()
    {
        auto job = completedJob({block(0, 1000, "a")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        auto *button = child<QPushButton>(editor, "toTranslationVC_pushButton");
        // No factory: only a log line.
        setTranslationDialogFactory({});
        // Announces the expected warning. Qt Test also fails the test if the message does not
        // come, so this line is itself a check that the click was logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*translation dialog.*"));
        button->click();
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // A QPointer turns null when the dialog is deleted, which is how the test notices further
        // down that closing also deletes it.
        QPointer<FakeTranslationDialog> opened;
        My_video_subORC *boundTo = nullptr;
        // The lambda captures local variables by reference, so the factory is taken out again at
        // the end of the test; called later, it would write to variables that are gone.
        setTranslationDialogFactory([&](My_video_subORC *forJob, QWidget *) {
            boundTo = forJob;
            opened = new FakeTranslationDialog;
            return opened.data();
        });
        button->click();
        QVERIFY(opened);
        QCOMPARE(boundTo, job.get());
        QVERIFY(opened->isVisible());
        QVERIFY(opened->isModal() || opened->windowModality() != Qt::NonModal);
        // Leaving a page rebuilds the rows from the job.
        job->sub_ok_list.first().text = QStringLiteral("changed");
        emit opened->leavingPage();
        // The row is asked for anew, as a rebuild may have replaced the widget from before.
        QCOMPARE(child<QTextEdit>(list->ensureRowWidget(0), "textEdit")->toPlainText(), QStringLiteral("changed"));
        // So does its end.
        job->sub_ok_list.first().text = QStringLiteral("after");
        opened->close();
        // The dialog is deleted some time after it closes, so this waits. Its destructor emits the
        // signal once more, and the rows are expected to match the job after that.
        QTRY_VERIFY(opened.isNull());
        QCOMPARE(child<QTextEdit>(list->ensureRowWidget(0), "textEdit")->toPlainText(), QStringLiteral("after"));
        setTranslationDialogFactory({});
        editor->close();
    }

    // Every find click opens a window; closing the editor closes them all.
    void findWindowsCloseWithTheEditor()
    {
        auto job = completedJob({block(0, 1000, "a")});
        QVERIFY(job);
        // Closing deletes the editor, so it is watched through a QPointer; a plain pointer would
        // dangle after the close.
        QPointer<VideoQtWidgets> editor = openEditor(job.get(), QSize(1500, 800), false);
        child<QPushButton>(editor, "find_pushButton")->click();
        child<QPushButton>(editor, "find_pushButton")->click();
        QList<QPointer<SrtFindVC>> windows;
        for (SrtFindVC *find : shownFindWindows())
            windows << find;
        // Two clicks give two windows: the second click does not bring the first window back.
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows.first()->windowFlags() & Qt::WindowStaysOnTopHint);
        editor->close();
        QTRY_VERIFY(editor.isNull());
        // The windows are top-level ones and would stay on screen on their own. They must be
        // deleted and not just hidden, since they work on the rows of an editor that no longer
        // exists.
        QTRY_VERIFY(windows.at(0).isNull() && windows.at(1).isNull());
    }

    // The editor's keys work with the focus in the block list or on a button, and Space does not
    // click the button; the play button shows pause while playing; a text being typed keeps its keys.
    void keysWhereverTheFocusIs()
    {
        auto job = completedJob(journeyBlocks());
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        auto *play = child<QPushButton>(editor, "pushButton_2");
        QMediaPlayer *player = editor->mediaPlayer();
        const QImage playImage = iconImage(QIcon(QStringLiteral(":/new/prefix1/Resource/image/iconsetUI/play.svg")));
        const QImage pauseImage = iconImage(QIcon(QStringLiteral(":/new/prefix1/Resource/image/iconsetUI/pause.svg")));
        // Guards the comparisons below: if the two resources could not be loaded, both images
        // would be empty and equal, and the checks on the button's icon would prove nothing.
        QVERIFY(playImage != pauseImage);
        QCOMPARE(iconImage(play->icon()), playImage);

        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Space);
        // The player changes its state asynchronously, so the state is waited for before the icon
        // is compared.
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(iconImage(play->icon()), pauseImage);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(iconImage(play->icon()), playImage);

        QVERIFY(seekAndWait(editor, 4000));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Right);
        // Right jumps 2000 ms ahead: 4000 becomes 6000.
        QTRY_COMPARE(editor->playerPosition(), qint64(6000));
        QTest::keyClick(list, Qt::Key_Left);
        // Pressed again without waiting for the first jump to finish. Both have to count: 6000 -
        // 2000 - 2000 = 2000.
        QTest::keyClick(list, Qt::Key_Left);
        QTRY_COMPARE(editor->playerPosition(), qint64(2000));
        // Up and Down stay the list's.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list, Qt::Key_O);
        // O takes the out point from the player, which stands on 2000 after the two jumps back.
        QCOMPARE(job->timeRange_out, qint64(2000));

        // The play button clicked, then Space: one click, and Space pauses.
        QSignalSpy clicks(play, &QPushButton::clicked);
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        play->setFocus();
        QTest::keyClick(play, Qt::Key_Space);
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PausedState);
        // The one click is the mouse's. A button that also reacted to Space would toggle a second
        // time and start the playback again.
        QCOMPARE(clicks.size(), 1);

        // In a row's text Space and I are typed.
        QVERIFY(seekAndWait(editor, 1500));
        const qint64 in = job->timeRange_in;
        auto *text = child<QTextEdit>(list->ensureRowWidget(2), "textEdit");
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral(" I"));
        // Left moves the text cursor here. Reaching the editor, it would jump back 2000 ms, so the
        // position checked below would no longer be 1500.
        QTest::keyClick(text, Qt::Key_Left);
        QCOMPARE(job->sub_ok_list.at(2).text, journeyLines().at(2).text + QStringLiteral(" I"));
        QCOMPARE(job->timeRange_in, in);
        QCOMPARE(player->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(editor->playerPosition(), qint64(1500));
        editor->close();
    }

    // An editor left open follows its job: a reset hides the blocks and shows the reset settings, a
    // run that starts hides the blocks it will replace, the blocks of a run that ends show as rows
    // that write into the job, and settings written elsewhere (a paste) show once the editor is
    // active again.
    void editorFollowsItsJob()
    {
        auto job = completedJob(journeyBlocks());
        QVERIFY(job);
        job->setEngine(EngineId::PaddleOcr);
        job->setCropRect(journeyBand());
        // This and the lines around it give the job settings of its own, so that a reset of the
        // job has something to show in the editor.
        job->frameNumber_orc = 3;
        job->setInTimeRange(1000);
        job->setoutTimeRange(9000);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        auto *dock = child(editor, "dockWidget");
        auto *interval = child<QDoubleSpinBox>(editor, "FrameNumber_double");
        QVERIFY(!dock->isHidden());
        QCOMPARE(list->count(), 4);
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), timeText(1000));

        // The task list's reset.
        const int viewWidth = child(editor, "graphicsView")->width();
        // The checks right after it do not wait, so the editor has to follow the reset during the
        // call itself.
        job->reset();
        QVERIFY(dock->isHidden());
        QCOMPARE(list->count(), 0);
        // Compared with the job's own value after the reset, so the test does not repeat the
        // default as a number.
        QCOMPARE(interval->value(), job->frameNumber_orc);
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), timeText(0));
        QCOMPARE(child<QLabel>(editor, "out_timelabel")->text(), timeText(job->duration));
        // After the reset the crop is the whole picture of 1280 by 720, mapped from picture pixels
        // to the place where the video lies in the scene.
        QCOMPARE(editor->cropSceneRectangle(),
                 CropGeometry::jobToScene(QRect(0, 0, 1280, 720), QSize(1280, 720), editor->videoSceneRect()));
        // Without the panel the picture has the window's width.
        QTRY_VERIFY(child(editor, "graphicsView")->width() > viewWidth);
        // The layout takes effect later, so the size is waited for. The video item is 30 smaller
        // than the view in both directions.
        QTRY_COMPARE(editor->videoOutputItem()->size(),
                     QSizeF(child(editor, "graphicsView")->width() - 30, child(editor, "graphicsView")->height() - 30));
        QCOMPARE(child<QComboBox>(editor, "engine_type_comboBox")->currentData().toInt(), job->engine.currentEngineId);

        // A run ends with new blocks: they show, and what is typed goes into them.
        job->sub_ok_list = {block(500, 1500, "first line"), block(2000, 2500, "second line")};
        job->status = JobStatus::Completed;
        emit job->completedSig();
        QVERIFY(!dock->isHidden());
        QCOMPARE(list->count(), 2);
        // The rows have to belong to the new blocks by uuid. Rows tied to the replaced blocks
        // would write typed text to the wrong place or to none.
        QCOMPARE(list->rowUuid(1), job->sub_ok_list.at(1).uuid);
        // The picture narrows with the panel back, and the crop rectangle goes with it.
        auto *view = child<QGraphicsView>(editor, "graphicsView");
        QGraphicsVideoItem *video = editor->videoOutputItem();
        QTRY_COMPARE(video->size(), QSizeF(view->width() - 30, view->height() - 30));
        // Taken after the wait for the new size; read earlier, it would give the place of the wide
        // picture and so a wrong expectation.
        const QRect picture = CropGeometry::integerForm(video->mapRectToScene(video->boundingRect()));
        const QRect expected = CropGeometry::jobToScene(job->cropRect, QSize(1280, 720), picture);
        const QRect shown = editor->cropRectItem()->rect().toRect();
        // The edges may be off by up to 2, since the rectangle is scaled along with the picture
        // and rounded to whole numbers on the way.
        QVERIFY2(qAbs(shown.left() - expected.left()) <= 2 && qAbs(shown.right() - expected.right()) <= 2
                     && qAbs(shown.top() - expected.top()) <= 2 && qAbs(shown.bottom() - expected.bottom()) <= 2,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        auto *text = child<QTextEdit>(list->ensureRowWidget(1), "textEdit");
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("!"));
        QCOMPARE(job->sub_ok_list.at(1).text, QStringLiteral("second line!"));

        // Another window pastes settings (written straight into the job, as the task list does).
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        const QRect pasted(0, 600, 1280, 120);
        // These fields are written directly and send no signal, so the activation is the editor's
        // one occasion to notice them.
        job->cropRect = pasted;
        job->frameNumber_orc = 8;
        job->isVAD = true;
        job->timeRange_in = 2000;
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QCOMPARE(interval->value(), 8.0);
        QVERIFY(child<QCheckBox>(editor, "checkBox_VAD")->isChecked());
        QCOMPARE(child<QLabel>(editor, "in_timelabel")->text(), timeText(2000));
        QCOMPARE(editor->cropSceneRectangle(),
                 CropGeometry::jobToScene(pasted, QSize(1280, 720), editor->videoSceneRect()));
        QCOMPARE(editor->cropRectItem()->rect().toRect(), editor->cropSceneRectangle());
        // Following writes nothing back.
        QCOMPARE(job->cropRect, pasted);
        QCOMPARE(job->frameNumber_orc, 8.0);
        editor->close();
    }

    // Each edit made in the editor is announced as a change of the job (the task list asks before
    // quitting with unsaved changes); binding and following announce nothing.
    void editsMarkTheJobChanged_data()
    {
        // The column repeats the row's name, so the test can choose its branch by it. A name added
        // here needs a branch below, or the row fails because no change is announced.
        QTest::addColumn<QString>("edit");
        for (const char *edit : {"frame interval", "VAD", "filter", "engine", "in point", "crop", "row text",
                                 "row time", "add block", "delete block", "import SRT", "export layout"})
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }
    void editsMarkTheJobChanged()
    {
        QFETCH(QString, edit);
        QTemporaryDir dir;
        auto job = completedJob({block(1000, 2000, "one"), block(3000, 4000, "two")});
        QVERIFY(job);
        job->setEngine(EngineId::PaddleOcr);
        // Connected after the engine was set, so that change is not counted, and before the editor
        // opens, so a change announced while it binds to the job would be.
        QSignalSpy changes(job->changes(), &JobChanges::changedSig);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(changes.size(), 0);
        if (edit == "frame interval") {
            // A spin box tells of a new value only when it differs from the old one, so the number
            // here must not be the one the job starts with.
            child<QDoubleSpinBox>(editor, "FrameNumber_double")->setValue(6);
        } else if (edit == "VAD") {
            child<QCheckBox>(editor, "checkBox_VAD")->click();
        } else if (edit == "filter") {
            child<QCheckBox>(editor, "checkBox_subtitle_filtering")->click();
        } else if (edit == "engine") {
            auto *engines = child<QComboBox>(editor, "engine_type_comboBox");
            // Looks up the entry by its engine id, so the order of the entries in the box does not
            // matter.
            engines->setCurrentIndex(engines->findData(int(EngineId::SystemOcr)));
        } else if (edit == "in point") {
            QVERIFY(seekAndWait(editor, 700));
            QTest::keyClick(editor, Qt::Key_I);
        } else if (edit == "crop") {
            const QRect item = editor->cropRectItem()->rect().toRect();
            // Drags from 4 below the top edge straight down to 60 below it, a move of 56, so that
            // the rectangle ends up different from before.
            dragCrop(editor, QPoint(item.center().x(), item.top() + 4), QPoint(item.center().x(), item.top() + 60));
        } else if (edit == "row text") {
            auto *text = child<QTextEdit>(list->ensureRowWidget(0), "textEdit");
            text->setFocus();
            QTest::keyClicks(text, QStringLiteral("x"));
        } else if (edit == "row time") {
            auto *field = child<QLineEdit>(list->ensureRowWidget(0), "lineEdit");
            field->setFocus();
            field->selectAll();
            // 1500 is accepted because it lies before the block's end at 2000.
            QTest::keyClicks(field, QStringLiteral("00:00:01,500"));
            QTest::keyClick(field, Qt::Key_Return);
        } else if (edit == "add block") {
            child<QPushButton>(list->ensureRowWidget(0), "addpushButton")->click();
        } else if (edit == "delete block") {
            child<QPushButton>(list->ensureRowWidget(0), "delpushButton")->click();
        } else if (edit == "import SRT") {
            m_prompts.paths = {writeFile(dir, "one.srt", "1\n00:00:05,000 --> 00:00:06,000\nthree\n")};
            child<QPushButton>(editor, "add_srtfile_button")->click();
        } else if (edit == "export layout") {
            // The language enables the layout button; a click on a disabled button does nothing.
            // It is written directly, so the announced change comes from the layout.
            job->translation_languages = {QStringLiteral("en")};
            ExportCaptionsVC dialog;
            dialog.setTask(job.get());
            child<QRadioButton>(&dialog, "translation_below_radioButton")->click();
        }
        // Asks for at least one signal and not for an exact number, since an edit may announce
        // itself more than once.
        QVERIFY2(!changes.isEmpty(), qPrintable(edit));
        editor->close();
    }

    // With the English translation installed, the editor, its menus, its export dialog, the find
    // window and every box they show speak English: no Chinese anywhere but in the subtitles.
    void englishTexts()
    {
        // Installed before the editor is made, so texts that are set while the widgets are built
        // already come out in English.
        EnglishTexts::Installed english;
        QVERIFY(english.loaded());
        QList<My_sub_ok> blocks{block(0, 1000, "a"), block(2000, 3000, "b")};
        blocks[0].translations.insert(QStringLiteral("en"), QStringLiteral("A"));
        auto job = completedJob(blocks);
        QVERIFY(job);
        job->translation_languages = {QStringLiteral("en")};
        job->isShowTranslation = true;
        // Collects the Chinese texts from all windows and is checked at the very end, so one run
        // lists them all instead of stopping at the first.
        QStringList found;
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        QCOMPARE(child<QLabel>(editor, "label_3")->text(), QStringLiteral("Playback Speed"));
        QCOMPARE(child<QPushButton>(editor, "Preview_pushButton")->text(), QStringLiteral("preview"));
        QCOMPARE(child<QPushButton>(editor, "pushButton_analyzepos")->text(), QStringLiteral("Analyze Subtitle Position"));
        QCOMPARE(child<QPushButton>(editor, "export_button")->text(), QStringLiteral("Export Subtitles"));
        QCOMPARE(child<QPushButton>(editor, "find_pushButton")->text(), QStringLiteral("Find and Replace"));
        QCOMPARE(child<QCheckBox>(editor, "checkBox_subtitle_filtering")->text(), QStringLiteral("Filter Subtitles"));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(child<QLabel>(list->ensureRowWidget(0), "label")->text(), QStringLiteral("Translation"));
        found << EnglishTexts::chineseTexts(editor);

        // The menus: tools, and the context menus of a row's time and text.
        child<QToolButton>(editor, "toolButton")->click();
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        found << EnglishTexts::chineseTexts(QApplication::activePopupWidget());
        // The menu is closed before the next one is opened, or the wait for a popup below would be
        // satisfied by the old menu.
        QApplication::activePopupWidget()->close();
        SRTCustomItem *row = list->ensureRowWidget(0);
        for (const char *name : {"lineEdit", "textEdit"}) {
            // The signal belongs to QWidget, so one loop serves both the time field and the text
            // field.
            emit child(row, name)->customContextMenuRequested(QPoint(5, 5));
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            found << EnglishTexts::chineseTexts(QApplication::activePopupWidget());
            QApplication::activePopupWidget()->close();
        }
        // The boxes: both questions of the tools menu (answered no), an unreadable SRT file.
        m_prompts.answer = false;
        for (const QString &action : {QStringLiteral("Delete all subtitle content"), QStringLiteral("Traditional to Simplified")}) {
            child<QToolButton>(editor, "toolButton")->click();
            QVERIFY2(triggerPopupAction(action), qPrintable(action));
        }
        m_prompts.paths = {QStringLiteral("/nonexistent/folder/subtitles.srt")};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(job->sub_ok_list.size(), 2);

        child<QPushButton>(editor, "export_button")->click();
        auto *dialog = qobject_cast<ExportCaptionsVC *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(child<QRadioButton>(dialog, "outRawradioButton")->text(), QStringLiteral("Output only original text"));
        QCOMPARE(child<QPushButton>(dialog, "save_pushButton")->text(), QStringLiteral("Save the file"));
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("preview:"));
        found << EnglishTexts::chineseTexts(dialog);
        child<QTextEdit>(dialog, "textEdit")->clear();
        child<QPushButton>(dialog, "save_pushButton")->click();
        dialog->close();

        child<QPushButton>(editor, "find_pushButton")->click();
        SrtFindVC *find = shownFindWindows().value(0);
        QVERIFY(find);
        QCOMPARE(child<QPushButton>(find, "replace_all_pushButton")->text(), QStringLiteral("Replace All"));
        QCOMPARE(child<QPushButton>(find, "next_pushButton")->text(), QStringLiteral("Find next"));
        QCOMPARE(child<QRadioButton>(find, "find_radioButton")->text(), QStringLiteral("Find"));
        // Switched to replacing before the texts are collected, so the window is examined in that
        // state; the labels for finding were compared above.
        child<QRadioButton>(find, "replace_radioButton")->click();
        found << EnglishTexts::chineseTexts(find);
        child<QPushButton>(find, "next_pushButton")->click();
        child<QLineEdit>(find, "find_lineEdit")->setText(QStringLiteral("nowhere"));
        child<QPushButton>(find, "search_pushButton")->click();
        editor->close();

        // A job that has not run, and one with sound only.
        for (const QString &path : {fixture(QStringLiteral("journey.mp4")), jobFixture(QStringLiteral("tone.m4a"))}) {
            auto waiting = waitingJob(path);
            QVERIFY(waiting);
            VideoQtWidgets *other = openEditor(waiting.get(), QSize(1500, 800), false);
            found << EnglishTexts::chineseTexts(other);
            other->close();
        }

        for (const PromptRequest &box : std::as_const(m_prompts.asked))
            for (const QString &text : {box.title, box.text, box.informativeText, box.acceptText, box.rejectText})
                if (EnglishTexts::hasChinese(text))
                    found << QStringLiteral("box: ") + text;
        // Guards the search above, which would also pass if a box had not appeared at all. Two
        // questions, the unreadable file and the empty preview make four, and two more come after
        // the export dialog.
        QCOMPARE(m_prompts.asked.size(), 6);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

private:
    // Shared by all tests and registered once by address, so it is reset between tests and not
    // replaced.
    PanelHandler m_prompts;
};

// The moc file is included below because classes with Q_OBJECT are defined in this source file and
// not in a header.
LQX_EDITOR_TEST_MAIN(SubtitlePanelTest)
#include "tst_subtitle_panel.moc"
