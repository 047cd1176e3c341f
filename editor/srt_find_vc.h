#pragma once
// The find-and-replace window of the subtitle editor: searches the text (and, when shown, the
// translation) of every row of the block list with a regular expression, marks the matches yellow,
// steps through the rows that hold matches and replaces matches in one row or in all of them. It
// works on the rows' documents; the rows store changed texts into the job's blocks.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class SRTCustomItem;
class SRTQListWidget;
class QTextDocument;

namespace Ui {
class SrtFindVCClass;
}

class SrtFindVC : public QWidget
{
    Q_OBJECT

public:
    explicit SrtFindVC(QWidget *parent = nullptr);
    ~SrtFindVC() override;

    void setListWidget(SRTQListWidget *list);

    // Marks (replace false) or replaces every match in one document; true when there was a match.
    // A match of no characters ends the document's scan.
    bool highlightInDocument(QTextDocument *doc, const QString &pattern, bool replace);
    // The same on one row of the list: its text and, when the rows show translations, its
    // translation. Rows that are gone are skipped.
    bool highlightInRow(int row, const QString &pattern, bool replace);
    bool highlightInItem(SRTCustomItem *row, const QString &pattern, bool replace);
    void clearDocumentHighlight(QTextDocument *doc);
    void clearAllHighlights();

    const QList<int> &matchedRows() const { return m_matchedRows; }
    int currentMatch() const { return m_currentMatch; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Replaces in the blocks with these uuids, each looked up in the list as it is now.
    void replaceInBlocks(const QStringList &uuids);
    void onModeClicked(class QAbstractButton *button);
    void search();
    void previous();
    void next();
    void replaceCurrent();
    void replaceAll();
    void showMatch(int row);
    // Whether the row's text (or shown translation) matches, without making its documents.
    bool rowMatches(int row, const QString &pattern);

    Ui::SrtFindVCClass *ui;
    QPointer<SRTQListWidget> m_list;
    QList<int> m_matchedRows;
    int m_currentMatch = 0;
};
