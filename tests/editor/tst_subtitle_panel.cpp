// The editor's subtitle panel on a Completed job built in the test: the subtitle label, the block
// list and its rows (times, texts, keys, seeking, context actions), SRT import, the tools menu, the
// export dialog, the translation dialog's hook and the English texts.
#include <QCheckBox>
#include <QClipboard>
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

#include "editor/export_captions_vc.h"
#include "editor/srt_custom_item.h"
#include "editor/srt_find_vc.h"
#include "editor/srt_qlist_widget.h"
#include "editor/subtitle_row_state.h"
#include "editor/translation_hook.h"
#include "editor_test_support.h"
#include "model/prompts.h"
#include "model/srt_time.h"

using namespace EditorTestSupport;

namespace {

// Answers prompts and file choosers, and records both.
class PanelHandler : public PromptHandler
{
public:
    QList<PromptRequest> asked;
    QList<FileRequest> files;
    QStringList paths;
    bool ask(const PromptRequest &r) override
    {
        asked << r;
        return true;
    }
    QStringList choosePaths(const FileRequest &r) override
    {
        files << r;
        return paths;
    }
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
    ~FakeTranslationDialog() override { emit leavingPage(); }
signals:
    void leavingPage();
};

QStringList blockTexts(const My_video_subORC &job)
{
    QStringList out;
    for (const My_sub_ok &b : job.sub_ok_list)
        out << b.text;
    return out;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class SubtitlePanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }
    void init()
    {
        m_prompts.asked.clear();
        m_prompts.files.clear();
        m_prompts.paths.clear();
    }
    void cleanup()
    {
        // Every editor of a test goes with it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<VideoQtWidgets *>(w))
                w->close();
        }
        QTRY_VERIFY(QApplication::topLevelWidgets().size() < 10);
    }

    void waitingJobHidesThePanel()
    {
        auto job = waitingJob();
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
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
        QTest::addColumn<qint64>("t");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("row");
        QTest::newRow("before the first") << qint64(999) << "" << 0;
        QTest::newRow("at an in time") << qint64(1000) << "A" << 0;
        QTest::newRow("overlap: the earlier block") << qint64(2700) << "A" << 0;
        QTest::newRow("at an out time") << qint64(3000) << "A" << 0;
        QTest::newRow("second of the overlap") << qint64(3500) << "B" << 1;
        QTest::newRow("gap keeps the selection") << qint64(5000) << "" << 1;
        QTest::newRow("last out time") << qint64(7000) << "C" << 2;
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
        QCOMPARE(list->currentRow(), 0);
        // The rows up to this one were visited in order, as playback does.
        for (const qint64 step : {qint64(1500), qint64(3500), qint64(6500)}) {
            if (step < t) {
                list->nowTime(step);
                editor->showSubtitleAt(step);
            }
        }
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
        editor->showSubtitleAt(4500);
        QCOMPARE(label->text(), QStringLiteral("B"));
        box->click();
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("B"));
        editor->close();
    }

    void rowsOfTheBlocks()
    {
        QList<My_sub_ok> blocks{block(1000, 2001, "one"), block(3000, 4000, "<i>a</i>\nb"), block(5000, 6000, "three")};
        auto job = completedJob(blocks);
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get());
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentRow(), 0);
        for (int row = 0; row < 3; ++row) {
            SRTCustomItem *item = list->ensureRowWidget(row);
            QVERIFY(item);
            QCOMPARE(child<QLabel>(item, "index_label")->text(), QString::number(row));
            QCOMPARE(child<QLineEdit>(item, "lineEdit")->text(), SRTQTime(blocks[row].intime).toString("hh:mm:ss,zzz"));
            QCOMPARE(child<QTextEdit>(item, "textEdit")->toPlainText(), blocks[row].text);
            QVERIFY(child(item, "textEdit_2")->isHidden());
        }
        // The row's seek button: the block's midpoint, truncated.
        SRTCustomItem *first = list->ensureRowWidget(0);
        child<QPushButton>(first, "seektoolButton")->click();
        QTRY_COMPARE(editor->playerPosition(), qint64(1500));
        QVERIFY(QTest::qWaitFor([&] { return list->currentRow() == 0; }, 5000));
        editor->close();
    }

    void insertAfterARow_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("newIn");
        QTest::addColumn<qint64>("newOut");
        QTest::newRow("after the last block") << QList<qint64>{1000, 5000, 7000, 10000} << 1 << qint64(10000)
                                              << qint64(13000);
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
        const QString oldUuid = job->sub_ok_list.at(row).uuid;
        child<QPushButton>(list->ensureRowWidget(row), "addpushButton")->click();
        QCOMPARE(job->sub_ok_list.size(), 3);
        const My_sub_ok &added = job->sub_ok_list.at(row + 1);
        QCOMPARE(added.intime, newIn);
        QCOMPARE(added.outtime, newOut);
        QVERIFY(added.text.isEmpty());
        QVERIFY(added.uuid != oldUuid);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentRow(), row + 1);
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
        QCOMPARE(child<QLabel>(list->ensureRowWidget(1), "index_label")->text(), QStringLiteral("1"));
        // The next rebuild makes the remembered row current.
        list->refreshList();
        QCOMPARE(list->currentRow(), 1);

        // A right click on a list with rows does nothing.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(50, 30));
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        for (int i = 0; i < 2; ++i)
            child<QPushButton>(list->ensureRowWidget(0), "delpushButton")->click();
        QCOMPARE(list->count(), 0);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(50, 30));
        QVERIFY(triggerPopupAction(QStringLiteral("新建字幕块")));
        QCOMPARE(job->sub_ok_list.size(), 1);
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
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), -1);
        // Return with no current row does nothing.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(list->hasFocus());
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), -1);

        // Return puts the cursor into the current row's text.
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Return);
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
        QVERIFY(seekAndWait(editor, 600));
        QTest::keyClick(list, Qt::Key_I);
        QCOMPARE(job->timeRange_in, qint64(600));
        editor->close();
    }

    void rowTimeWriters_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("stored");
        // The block runs from 00:00:01,000 to 00:00:10,000.
        QTest::newRow("start 00:00:02,345") << true << "00:00:02,345" << true << qint64(2345);
        QTest::newRow("start 00:60:00,000") << true << "00:60:00,000" << false << qint64(1000);
        QTest::newRow("start 12:34") << true << "12:34" << false << qint64(1000);
        QTest::newRow("start after the end") << true << "00:00:11,000" << false << qint64(1000);
        QTest::newRow("end 00:01:02,345") << false << "00:01:02,345" << true << qint64(62345);
        QTest::newRow("end 23:59:59,999") << false << "23:59:59,999" << true << qint64(86399999);
        QTest::newRow("end 24:00:00,000") << false << "24:00:00,000" << false << qint64(10000);
        QTest::newRow("end before the start") << false << "00:00:00,500" << false << qint64(10000);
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
        auto *field = child<QLineEdit>(list->ensureRowWidget(0), in ? "lineEdit" : "lineEdit_2");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(in ? job->sub_ok_list.first().intime : job->sub_ok_list.first().outtime, stored);
        const QString name = field->objectName();
        const QString colour = accepted ? "rgb(0, 85, 0)" : "red";
        QCOMPARE(field->styleSheet(),
                 QStringLiteral("#%1{\nborder: 1px solid %2;\nborder-radius:3px;\n}").arg(name, colour));
        // A refused entry stays on the row when it scrolls away and back.
        list->refreshList();
        editor->close();
    }

    void refusedEntryOutlivesTheRowWidget()
    {
        QList<My_sub_ok> blocks;
        for (int i = 0; i < 300; ++i)
            blocks << block(i * 1000, i * 1000 + 500, QStringLiteral("row %1").arg(i));
        auto job = completedJob(blocks);
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QVERIFY(list->rowWidgetCount() < 30);
        auto *field = child<QLineEdit>(list->ensureRowWidget(0), "lineEdit");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("99:00"));
        QTest::keyClick(field, Qt::Key_Return);
        auto *text = child<QTextEdit>(list->rowWidget(0), "textEdit");
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("X"));
        list->setFocus();
        list->ensureRowWidget(299);
        QVERIFY(list->rowWidget(0) == nullptr);
        QVERIFY(list->rowWidgetCount() < 30);
        SRTCustomItem *again = list->ensureRowWidget(0);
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
        job->translation_languages = {"en"};
        job->isShowTranslation = true;
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        SRTCustomItem *row = list->ensureRowWidget(0);
        auto *text = child<QTextEdit>(row, "textEdit");
        auto *translation = child<QTextEdit>(row, "textEdit_2");
        QVERIFY(!translation->isHidden());
        QCOMPARE(translation->toPlainText(), QStringLiteral("translation"));
        text->clear();
        QCOMPARE(job->sub_ok_list.first().text, QStringLiteral("text"));
        QVERIFY(text->styleSheet().contains(QStringLiteral("red")));
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("new"));
        QCOMPARE(job->sub_ok_list.first().text, QStringLiteral("new"));
        QVERIFY(text->styleSheet().contains(QStringLiteral("rgb(0, 85, 0)")));
        translation->clear();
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
        job->setEngine(EngineId::PaddleOcr);
        job->setCropRect(journeyBand());
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        SRTCustomItem *row = list->ensureRowWidget(0);
        QVERIFY(seekAndWait(editor, 2000));

        auto *end = child<QLineEdit>(row, "lineEdit_2");
        emit end->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(triggerPopupAction(QStringLiteral("插入当前时间点")));
        QCOMPARE(end->text(), QStringLiteral("00:00:02,000"));
        QCOMPARE(job->sub_ok_list.first().outtime, qint64(3000));
        emit end->editingFinished();
        QCOMPARE(job->sub_ok_list.first().outtime, qint64(2000));

        auto *text = child<QTextEdit>(row, "textEdit");
        QTextCursor cursor = text->textCursor();
        cursor.movePosition(QTextCursor::Start);
        text->setTextCursor(cursor);
        QSignalSpy recognised(editor, &VideoQtWidgets::previewFinished);
        emit text->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(triggerPopupAction(QStringLiteral("识别当前时间内容")));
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
        QCOMPARE(blockTexts(*job), (QStringList{"a", "b", "first", "second\nline two", "third"}));
        QCOMPARE(job->sub_ok_list.at(3).intime, qint64(3000));
        QCOMPARE(job->sub_ok_list.at(3).outtime, qint64(4500));
        QSet<QString> uuids;
        for (const My_sub_ok &b : job->sub_ok_list)
            uuids.insert(b.uuid);
        QCOMPARE(uuids.size(), 5);
        QCOMPARE(list->count(), 5);

        m_prompts.paths = {empty};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().title, QStringLiteral("错误"));
        QCOMPARE(m_prompts.asked.first().text, QStringLiteral("没有字幕内容"));
        QCOMPARE(job->sub_ok_list.size(), 5);
        // A file that cannot be read, and a cancelled chooser, change nothing.
        m_prompts.paths = {dir.filePath("missing.srt")};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        m_prompts.paths = {};
        child<QPushButton>(editor, "add_srtfile_button")->click();
        QCOMPARE(job->sub_ok_list.size(), 5);
        QCOMPARE(m_prompts.asked.size(), 1);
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
        const QByteArray resources = qgetenv("LQXOCR_RESOURCES");
        qputenv("LQXOCR_RESOURCES", nowhere.path().toUtf8());
        tools->click();
        QVERIFY(triggerPopupAction(QStringLiteral("繁体转简体")));
        if (resources.isEmpty())
            qunsetenv("LQXOCR_RESOURCES");
        else
            qputenv("LQXOCR_RESOURCES", resources);
        QCOMPARE(blockTexts(*job), (QStringList{"歡迎觀看", "Hello", "謝謝"}));
        QCOMPARE(m_prompts.texts(), QStringList{"繁体转简体不可用：缺少转换数据，字幕未改变"});

        m_prompts.asked.clear();
        tools->click();
        QVERIFY(triggerPopupAction(QStringLiteral("繁体转简体")));
        QCOMPARE(blockTexts(*job), (QStringList{"欢迎观看", "Hello", "谢谢"}));
        QCOMPARE(job->sub_ok_list.at(2).intime, qint64(5000));
        QCOMPARE(m_prompts.texts(), QStringList{"转换完成"});
        QCOMPARE(m_prompts.asked.first().autoCloseMs, 2000);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(child<QTextEdit>(list->ensureRowWidget(2), "textEdit")->toPlainText(), QStringLiteral("谢谢"));

        m_prompts.asked.clear();
        tools->click();
        QVERIFY(triggerPopupAction(QStringLiteral("删除所有字幕内容")));
        QVERIFY(job->sub_ok_list.isEmpty());
        QCOMPARE(list->count(), 0);
        QVERIFY(m_prompts.asked.isEmpty());
        editor->close();
    }

    void exportDialog()
    {
        QList<My_sub_ok> blocks{block(1000, 2000, "<i>a</i>\nb"), block(3000, 4000, "second")};
        auto job = completedJob(blocks);
        QVERIFY(job);
        QTemporaryDir dir;
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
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
        QTRY_COMPARE(preview->toPlainText(), job->getSRTText());
        // Tags and line breaks are kept as they are.
        QVERIFY(preview->toPlainText().contains(QStringLiteral("<i>a</i>\nb\n")));

        child<QRadioButton>(dialog, "subtitle_type_txt_radioButton")->click();
        QCOMPARE(preview->toPlainText(), job->getTXTText());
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
        job->translation_languages = {"en"};
        job->srt_layout = SrtLayout::SourceOverTranslation;
        auto *dialog = new ExportCaptionsVC;
        dialog->setTask(job.get());
        dialog->show();
        QVERIFY(child<QRadioButton>(dialog, "translation_below_radioButton")->isChecked());
        QVERIFY(child(dialog, "only_translations_radioButton")->isEnabled());
        auto *preview = child<QTextEdit>(dialog, "textEdit");
        QTRY_VERIFY(preview->toPlainText().contains(QStringLiteral("source\ntarget")));
        child<QRadioButton>(dialog, "translation_above_radioButton")->click();
        QCOMPARE(job->srt_layout, int(SrtLayout::TranslationOverSource));
        QVERIFY(preview->toPlainText().contains(QStringLiteral("target\nsource")));
        child<QRadioButton>(dialog, "only_translations_radioButton")->click();
        QVERIFY(!preview->toPlainText().contains(QStringLiteral("source")));
        child<QRadioButton>(dialog, "translation_above_radioButton")->click();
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*translation dialog.*"));
        button->click();
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        QPointer<FakeTranslationDialog> opened;
        My_video_subORC *boundTo = nullptr;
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
        QCOMPARE(child<QTextEdit>(list->ensureRowWidget(0), "textEdit")->toPlainText(), QStringLiteral("changed"));
        // So does its end.
        job->sub_ok_list.first().text = QStringLiteral("after");
        opened->close();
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
        QPointer<VideoQtWidgets> editor = openEditor(job.get(), QSize(1500, 800), false);
        child<QPushButton>(editor, "find_pushButton")->click();
        child<QPushButton>(editor, "find_pushButton")->click();
        QList<QPointer<SrtFindVC>> windows;
        for (SrtFindVC *find : shownFindWindows())
            windows << find;
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows.first()->windowFlags() & Qt::WindowStaysOnTopHint);
        editor->close();
        QTRY_VERIFY(editor.isNull());
        QTRY_VERIFY(windows.at(0).isNull() && windows.at(1).isNull());
    }

    // With the English translation installed, the editor, its export dialog and the find window
    // speak English.
    void englishTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/new/i18n/Translation_en.qm")));
        QCoreApplication::installTranslator(&translator);
        auto job = completedJob({block(0, 1000, "a")});
        QVERIFY(job);
        VideoQtWidgets *editor = openEditor(job.get(), QSize(1500, 800), false);
        QCOMPARE(child<QLabel>(editor, "label_3")->text(), QStringLiteral("Playback Speed"));
        QCOMPARE(child<QPushButton>(editor, "Preview_pushButton")->text(), QStringLiteral("preview"));
        QCOMPARE(child<QPushButton>(editor, "pushButton_analyzepos")->text(), QStringLiteral("Analyze Subtitle Position"));
        QCOMPARE(child<QPushButton>(editor, "export_button")->text(), QStringLiteral("Export Subtitles"));
        QCOMPARE(child<QPushButton>(editor, "find_pushButton")->text(), QStringLiteral("Find and Replace"));
        QCOMPARE(child<QCheckBox>(editor, "checkBox_subtitle_filtering")->text(), QStringLiteral("Filter Subtitles"));
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(child<QLabel>(list->ensureRowWidget(0), "label")->text(), QStringLiteral("Translation"));

        child<QPushButton>(editor, "export_button")->click();
        auto *dialog = qobject_cast<ExportCaptionsVC *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(child<QRadioButton>(dialog, "outRawradioButton")->text(), QStringLiteral("Output only original text"));
        QCOMPARE(child<QPushButton>(dialog, "save_pushButton")->text(), QStringLiteral("Save the file"));
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("preview:"));
        dialog->close();

        child<QPushButton>(editor, "find_pushButton")->click();
        SrtFindVC *find = shownFindWindows().value(0);
        QVERIFY(find);
        QCOMPARE(child<QPushButton>(find, "replace_all_pushButton")->text(), QStringLiteral("Replace All"));
        QCOMPARE(child<QPushButton>(find, "next_pushButton")->text(), QStringLiteral("Find next"));
        QCOMPARE(child<QRadioButton>(find, "find_radioButton")->text(), QStringLiteral("Find"));
        QCoreApplication::removeTranslator(&translator);
        editor->close();
    }

private:
    PanelHandler m_prompts;
};

LQX_EDITOR_TEST_MAIN(SubtitlePanelTest)
#include "tst_subtitle_panel.moc"
