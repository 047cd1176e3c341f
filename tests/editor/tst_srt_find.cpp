// Find and replace over the block list: case-insensitive regular expressions per line, marks,
// stepping through the matched rows, replacing in one or all rows, the messages, and closing.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include "editor/srt_custom_item.h"
#include "editor/srt_find_vc.h"
#include "editor/srt_qlist_widget.h"
#include "editor/subtitle_row_state.h"
#include "editor_test_support.h"
#include "model/prompts.h"

using namespace EditorTestSupport;
using JobTestSupport::RecordingHandler;

namespace {

// A list of blocks without media, shown, with a find window over it.
struct FindBench
{
    // Declared before the list, so it is destroyed after it: the list is given a pointer to this
    // job and must not outlive it.
    My_video_subORC job;
    SRTQListWidget list;
    // On the heap and held by a plain pointer, because the window deletes itself on close. Whoever
    // closes it early has to null this pointer, or the destructor would use a deleted window.
    SrtFindVC *find = new SrtFindVC;

    // An empty translations list means a job without any translation language. The job is filled
    // completely before the list gets it, and the list is refreshed before the find window is
    // attached.
    FindBench(const QStringList &texts, const QStringList &translations = {}, bool showTranslation = false)
    {
        for (int i = 0; i < texts.size(); ++i) {
            // Blocks start 1000 apart and last 900, so none overlap: row 2 runs from 2000 to 2900.
            My_sub_ok b = block(i * 1000, i * 1000 + 900, texts.at(i));
            // The key has to match the language listed in the job below. A translations list
            // shorter than the texts gives empty strings for the remaining rows, since value()
            // tolerates an index past the end.
            if (!translations.isEmpty())
                b.translations.insert(QStringLiteral("zh"), translations.value(i));
            job.sub_ok_list.append(b);
        }
        if (!translations.isEmpty())
            job.translation_languages = QStringList{QStringLiteral("zh")};
        job.isShowTranslation = showTranslation;
        job.status = JobStatus::Completed;
        list.setTask(&job, nullptr);
        list.resize(500, 400);
        list.show();
        list.refreshList();
        find->setAttribute(Qt::WA_DeleteOnClose);
        find->setListWidget(&list);
        find->show();
    }
    // The window is closed in the destructor body, while the list and the job still exist, because
    // closing takes the marks off the list's documents. A null pointer means that the test has
    // closed it already.
    ~FindBench()
    {
        if (find)
            find->close();
    }
    // The default type is enough where a test only asks about visibility; clicking or setting text
    // needs the concrete class.
    template <typename T = QWidget>
    T *w(const char *name)
    {
        return child<T>(find, name);
    }
    void search(const QString &pattern)
    {
        w<QLineEdit>("find_lineEdit")->setText(pattern);
        w<QPushButton>("search_pushButton")->click();
    }
    void replaceMode(const QString &replacement)
    {
        w<QRadioButton>("replace_radioButton")->click();
        w<QLineEdit>("replace_lineEdit")->setText(replacement);
    }
    // Reads the job's stored blocks, not the list's documents. The two can differ, as when a
    // replacement empties a row.
    QStringList texts() const
    {
        QStringList out;
        for (const My_sub_ok &b : job.sub_ok_list)
            out << b.text;
        return out;
    }
    // The marked stretches of a row's text document.
    QStringList marks(int row, bool translation = false)
    {
        QTextDocument *doc = translation ? list.translationDocument(row) : list.textDocument(row);
        QStringList out;
        // Collects neighbouring yellow fragments until an unmarked one follows, so touching
        // matches come out as one stretch: "an" in "banana" gives "anan", not two entries.
        QString current;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // The brush style is checked besides the colour because a format without a
                // background still returns a brush, one with the style NoBrush.
                if (fragment.charFormat().background().color() == QColor(Qt::yellow)
                    && fragment.charFormat().background().style() != Qt::NoBrush)
                    current += fragment.text();
                else if (!current.isEmpty())
                    out << std::exchange(current, QString());
            }
            // A stretch that reaches the end of its line is closed here; otherwise it would be
            // joined to a mark at the start of the next block.
            if (!current.isEmpty())
                out << std::exchange(current, QString());
        }
        return out;
    }
};

} // namespace

// Each test builds its own FindBench, so no list, job or window carries over. Only the prompt
// recorder is shared between tests.
class SrtFindTest : public QObject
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
        // QtTest calls init() before each data row too, so the tests can expect exact message
        // counts starting from zero.
        m_prompts.asked.clear();
    }

    // Empty rows mean that the search must end in the "nothing found" message. The column
    // firstMarks holds the marks in the text document of the first matched row, not those in its
    // translation.
    void findCases_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("translations");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("firstMarks");
        QTest::newRow("case ignored") << QStringList{"ABC", "xyz", "say Abc"} << QStringList{} << false << "abc"
                                      << QList<int>{0, 2} << QStringList{"ABC"};
        QTest::newRow("regular expression") << QStringList{"abc", "a.c", "ac"} << QStringList{} << false << "a.c"
                                            << QList<int>{0, 1} << QStringList{"abc"};
        QTest::newRow("escaped dot") << QStringList{"abc", "a.c"} << QStringList{} << false << "a\\.c"
                                     << QList<int>{1} << QStringList{"a.c"};
        QTest::newRow("several in one line") << QStringList{"banana"} << QStringList{} << false << "an"
                                             << QList<int>{0} << QStringList{"anan"};
        // The dot would have to stand for the line break between "b" and "c", so there is no
        // match.
        QTest::newRow("within a line only") << QStringList{"ab\ncd"} << QStringList{} << false << "b.c"
                                            << QList<int>{} << QStringList{};
        QTest::newRow("translation hidden") << QStringList{"one", "two"} << QStringList{"uno", "target"} << false
                                            << "target" << QList<int>{} << QStringList{};
        // Row 1 matches through its translation alone. Its text document "two" therefore has no
        // marks, and firstMarks is empty although the row is listed.
        QTest::newRow("translation shown") << QStringList{"one", "two"} << QStringList{"uno", "target"} << true
                                           << "target" << QList<int>{1} << QStringList{};
        QTest::newRow("both match, listed once") << QStringList{"target", "two"} << QStringList{"target", "dos"}
                                                 << true << "target" << QList<int>{0} << QStringList{"target"};
        // In "xxb" the pattern first takes "xx", then matches nothing before "b", which ends the
        // scan with one mark. In "abc" the very first match is empty, so the row is not listed.
        QTest::newRow("empty matches end the scan") << QStringList{"xxb", "abc"} << QStringList{} << false << "x*"
                                                    << QList<int>{0} << QStringList{"xx"};
        QTest::newRow("start of line") << QStringList{"abc"} << QStringList{} << false << "^" << QList<int>{}
                                       << QStringList{};
        // The group is never closed, so the expression cannot be compiled. The user gets the same
        // message as for a search without results, even though the text contains the pattern
        // literally.
        QTest::newRow("invalid pattern") << QStringList{"a(b"} << QStringList{} << false << "a(" << QList<int>{}
                                         << QStringList{};
    }
    void findCases()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, translations);
        QFETCH(bool, shown);
        QFETCH(QString, pattern);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, firstMarks);
        FindBench bench(texts, translations, shown);
        bench.search(pattern);
        QCOMPARE(bench.find->matchedRows(), rows);
        if (rows.isEmpty()) {
            QCOMPARE(m_prompts.asked.size(), 1);
            QCOMPARE(m_prompts.asked.first().text, QStringLiteral("没有查到 %1 匹配内容").arg(pattern));
            return;
        }
        QVERIFY(m_prompts.asked.isEmpty());
        // The first matched row is shown.
        QCOMPARE(bench.list.currentRow(), rows.first());
        // This is an index into matchedRows(), not a row number: with the rows {1} the list stands
        // on row 1 while the current match is 0.
        QCOMPARE(bench.find->currentMatch(), 0);
        QCOMPARE(bench.marks(rows.first()), firstMarks);
        // Marks change no stored text.
        QCOMPARE(bench.texts(), texts);
    }

    // The column stored is what the job's blocks hold afterwards, shown is what the list's
    // documents hold. They differ only where a replacement leaves a row empty.
    void replaceCases_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        // Each of the three "a" becomes "aa", and the inserted letters are not searched again, or
        // the replacing would never end.
        QTest::newRow("a to aa in banana") << QStringList{"banana"} << "a" << "aa" << false << QStringList{"baanaanaa"}
                                           << QStringList{"baanaanaa"};
        QTest::newRow("current row only") << QStringList{"cat", "Cat"} << "cat" << "dog" << false
                                          << QStringList{"dog", "Cat"} << QStringList{"dog", "Cat"};
        QTest::newRow("all rows") << QStringList{"Hello a", "b", "hello c"} << "hello" << "Hi" << true
                                  << QStringList{"Hi a", "b", "Hi c"} << QStringList{"Hi a", "b", "Hi c"};
        // "xx y" loses both "x" and is stored as " y". The second row is emptied in its document,
        // but its block keeps "xx".
        QTest::newRow("empty replacement deletes") << QStringList{"xx y", "xx"} << "x" << "" << true
                                                   << QStringList{" y", "xx"} << QStringList{" y", ""};
        // Only the "xx" is replaced. Were the empty matches before and after "b" replaced as well,
        // the result would be "--b-".
        QTest::newRow("x* replaces no empty match") << QStringList{"xxb"} << "x*" << "-" << true
                                                    << QStringList{"-b"} << QStringList{"-b"};
        QTest::newRow("tags kept") << QStringList{"<i>Hello</i>\nworld"} << "hello" << "Hi" << true
                                   << QStringList{"<i>Hi</i>\nworld"} << QStringList{"<i>Hi</i>\nworld"};
    }
    void replaceCases()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(bool, all);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        FindBench bench(texts);
        bench.replaceMode(replacement);
        QVERIFY(bench.w("replace_all_pushButton")->isVisibleTo(bench.find));
        bench.search(pattern);
        bench.w<QPushButton>(all ? "replace_all_pushButton" : "replace_now_pushButton")->click();
        // The replacements are made by timers, so the comparison has to keep the event loop
        // running until the blocks have changed.
        QTRY_COMPARE(bench.texts(), stored);
        QStringList inDocuments;
        for (int row = 0; row < bench.list.count(); ++row)
            inDocuments << documentText(bench.list.textDocument(row));
        QCOMPARE(inDocuments, shown);
        // A row whose text became empty shows the red border and keeps its stored text.
        for (int row = 0; row < bench.list.count(); ++row) {
            if (!shown.at(row).isEmpty())
                continue;
            // The row is asked for its widget explicitly, since the list keeps widgets only for
            // rows in view.
            SRTCustomItem *widget = bench.list.ensureRowWidget(row);
            QVERIFY(child<QTextEdit>(widget, "textEdit")->styleSheet().contains(QStringLiteral("red")));
        }
    }

    void stepThroughMatches()
    {
        FindBench bench({"one x", "two", "three x", "four x"});
        bench.search("x");
        QCOMPARE(bench.find->matchedRows(), (QList<int>{0, 2, 3}));
        QCOMPARE(bench.list.currentRow(), 0);
        auto *next = bench.w<QPushButton>("next_pushButton");
        auto *previous = bench.w<QPushButton>("Previous_pushButton");
        QList<int> rows;
        // Three steps through three matches go from row 0 to 2 and 3 and then wrap round to 0. Row
        // 1 has no "x" and is passed over.
        for (int i = 0; i < 3; ++i) {
            next->click();
            rows << bench.list.currentRow();
        }
        QCOMPARE(rows, (QList<int>{2, 3, 0}));
        // A new search starts again at the first match, so the first step back wraps to the last
        // one, row 3.
        bench.search("x");
        previous->click();
        QCOMPARE(bench.list.currentRow(), 3);
        previous->click();
        QCOMPARE(bench.list.currentRow(), 2);
    }

    // The texts are compared exactly, and the one for the previous button is shorter than the
    // other three.
    void messagesBeforeASearch_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("previous") << "Previous_pushButton" << "先查找";
        QTest::newRow("next") << "next_pushButton" << "请先查找";
        QTest::newRow("replace") << "replace_now_pushButton" << "请先查找";
        QTest::newRow("replace all") << "replace_all_pushButton" << "请先查找";
    }
    void messagesBeforeASearch()
    {
        QFETCH(QString, button);
        QFETCH(QString, message);
        FindBench bench({"a"});
        bench.replaceMode(QStringLiteral("b"));
        // The button name comes from the data table as a QString, while w() takes a C string, so
        // the child is looked up directly.
        bench.find->findChild<QPushButton *>(button)->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().text, message);
        QVERIFY(m_prompts.asked.first().title.isEmpty());
        // An empty search text does nothing at all.
        bench.search(QString());
        QCOMPARE(m_prompts.asked.size(), 1);
    }

    void modesShowTheReplaceControls()
    {
        FindBench bench({"a"});
        QCOMPARE(bench.find->windowTitle(), QStringLiteral("查找和替换"));
        // A new window starts in find mode, with the four replace controls hidden. Asking for
        // visibility relative to the window leaves out whether the window itself is on screen.
        for (const char *name : {"replace_lineEdit", "replace_all_pushButton", "replace_now_pushButton", "label_3"})
            QVERIFY(!bench.w(name)->isVisibleTo(bench.find));
        bench.w<QRadioButton>("replace_radioButton")->click();
        for (const char *name : {"replace_lineEdit", "replace_all_pushButton", "replace_now_pushButton", "label_3"})
            QVERIFY(bench.w(name)->isVisibleTo(bench.find));
        bench.w<QRadioButton>("find_radioButton")->click();
        QVERIFY(!bench.w("replace_lineEdit")->isVisibleTo(bench.find));
        // Return in the search field searches.
        bench.w<QLineEdit>("find_lineEdit")->setText(QStringLiteral("a"));
        QTest::keyClick(bench.w("find_lineEdit"), Qt::Key_Return);
        QCOMPARE(bench.find->matchedRows(), QList<int>{0});
    }

    // Closing the window takes every mark away, also on the rows never shown.
    void closingClearsTheMarks()
    {
        QStringList texts;
        for (int i = 0; i < 200; ++i)
            texts << QStringLiteral("line %1 with a word").arg(i);
        FindBench bench(texts);
        bench.search(QStringLiteral("wor"));
        QCOMPARE(bench.find->matchedRows().size(), 200);
        // Row 150 is far below the visible part, yet it is marked: the marks are in the row's
        // document and need no widget.
        QCOMPARE(bench.marks(150), QStringList{"wor"});
        // Only the rows in view have widgets.
        QVERIFY(bench.list.rowWidgetCount() < 20);
        bench.find->close();
        // Keeps the bench's destructor from closing the window a second time. From here on the
        // marks are read through the list alone.
        bench.find = nullptr;
        for (int row : {0, 5, 150, 199})
            QVERIFY(bench.marks(row).isEmpty());
        QCOMPARE(bench.texts(), texts);
    }

    // The replace timers find their row when they fire: rows gone meanwhile are skipped.
    void replaceAfterTheRowsChanged()
    {
        FindBench bench({"a1", "a2", "a3"});
        bench.replaceMode(QStringLiteral("b"));
        bench.search(QStringLiteral("a"));
        bench.w<QPushButton>("replace_all_pushButton")->click();
        // No event loop has run since the click, so the replacements are still pending when the
        // last block goes. Refreshing brings the list in line with the job before they fire.
        bench.job.sub_ok_list.removeLast();
        bench.list.refreshList();
        QTRY_COMPARE(bench.texts(), (QStringList{"b1", "b2"}));
    }

    // A row deleted above the matches moves them up: the replacement still lands on the matched
    // blocks, not on the rows that took their numbers.
    void replaceAfterARowAboveWasDeleted()
    {
        FindBench bench({"a1", "x", "a3", "y"});
        bench.replaceMode(QStringLiteral("b"));
        bench.search(QStringLiteral("a"));
        QCOMPARE(bench.find->matchedRows(), (QList<int>{0, 2}));
        bench.w<QPushButton>("replace_all_pushButton")->click();
        bench.job.sub_ok_list.removeFirst();
        bench.list.refreshList();
        // After the deletion "a3" has moved from row 2 to row 1. Going by the old numbers 0 and 2
        // would reach "x" and "y" and leave "a3" unchanged.
        QTRY_COMPARE(bench.texts(), (QStringList{"x", "b3", "y"}));
    }

private:
    // Registered by pointer in initTestCase(), so it is a member and lives as long as the test
    // object.
    RecordingHandler m_prompts;
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
LQX_EDITOR_TEST_MAIN(SrtFindTest)
#include "tst_srt_find.moc"
