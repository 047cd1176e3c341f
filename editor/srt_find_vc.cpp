/*
 * Runs a regular expression over the documents of list rows and either paints the matches or
 * overwrites them, both through highlightInDocument. A search fills m_matchedRows with row
 * numbers; next and previous move m_currentMatch round that list, and the replace buttons do
 * nothing but inform the user while it is empty. Replacing waits for a short timer and names its
 * blocks by uuid. The list has to be set before a search can find anything, and it can become null
 * later, so the pointer is tested before the work starts.
 */
#include "editor/srt_find_vc.h"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "editor/srt_custom_item.h"
#include "editor/srt_qlist_widget.h"
#include "editor/subtitle_row_state.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "ui_srt_find_vc.h"

namespace {
void informUser(const QString &text)
{
    Prompts::inform(QString(), text);
}

// True when the plain text holds a match of at least one character, as a document search finds it
// (case-insensitive, within one line).
bool textMatches(const QString &text, const QRegularExpression &expression)
{
    // A half-typed pattern such as a lone opening bracket is invalid and counts as no match.
    if (!expression.isValid())
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // QTextDocument::find also reads no-break spaces as plain ones; without the same step here
        // a row could be passed over although its document would match.
        line.replace(QChar::Nbsp, QLatin1Char(' '));
        // Only the first match of a line counts: x* on abx first matches nothing at position 0, so
        // that line is no hit although an x follows.
        const QRegularExpressionMatch match = expression.match(line);
        if (match.hasMatch() && match.capturedLength() > 0)
            return true;
    }
    return false;
}
} // namespace

SrtFindVC::SrtFindVC(QWidget *parent) : QWidget(parent), ui(new Ui::SrtFindVCClass)
{
    ui->setupUi(this);
    setWindowTitle(tr("查找和替换"));
    // The window starts in find mode; onModeClicked brings these four widgets back.
    ui->replace_lineEdit->hide();
    ui->replace_all_pushButton->hide();
    ui->replace_now_pushButton->hide();
    ui->label_3->hide();
    connect(ui->buttonGroup, &QButtonGroup::buttonClicked, this, &SrtFindVC::onModeClicked);
    connect(ui->find_lineEdit, &QLineEdit::returnPressed, ui->search_pushButton, &QPushButton::click);
    connect(ui->search_pushButton, &QPushButton::clicked, this, &SrtFindVC::search);
    connect(ui->Previous_pushButton, &QPushButton::clicked, this, &SrtFindVC::previous);
    connect(ui->next_pushButton, &QPushButton::clicked, this, &SrtFindVC::next);
    connect(ui->replace_now_pushButton, &QPushButton::clicked, this, &SrtFindVC::replaceCurrent);
    connect(ui->replace_all_pushButton, &QPushButton::clicked, this, &SrtFindVC::replaceAll);
}

SrtFindVC::~SrtFindVC()
{
    delete ui;
}

void SrtFindVC::setListWidget(SRTQListWidget *list)
{
    m_list = list;
}

// The mode is told by the object names of the two radio buttons, so renaming one in the form
// breaks the switch. Other buttons of the group leave the mode as it is.
void SrtFindVC::onModeClicked(QAbstractButton *button)
{
    if (!button->isCheckable())
        return;
    const QString name = button->objectName();
    bool replaceMode = false;
    if (name == QLatin1String("replace_radioButton"))
        replaceMode = true;
    else if (name != QLatin1String("find_radioButton"))
        return;
    ui->replace_lineEdit->setVisible(replaceMode);
    ui->replace_all_pushButton->setVisible(replaceMode);
    ui->replace_now_pushButton->setVisible(replaceMode);
    ui->label_3->setVisible(replaceMode);
}

bool SrtFindVC::highlightInDocument(QTextDocument *doc, const QString &pattern, bool replace)
{
    if (!doc)
        return false;
    QTextCursor cursor(doc);
    // A second cursor brackets the changes, so they form one undo step of the document however
    // many matches there are.
    QTextCursor editBlock(doc);
    editBlock.beginEditBlock();
    QTextCharFormat mark = QTextCursor(doc).charFormat();
    mark.setBackground(QBrush(Qt::yellow, Qt::SolidPattern));
    const QRegularExpression expression(pattern);
    // Inserted literally: a group reference in the replacement is not filled in from the match.
    const QString replacement = ui->replace_lineEdit->text();
    bool found = false;
    while (!cursor.isNull() && !cursor.atEnd()) {
        const QTextCursor match = doc->find(expression, cursor);
        // A match of no characters (x*, ^) would be found again at the same place for ever.
        if (match.isNull() || !match.hasSelection())
            break;
        found = true;
        // The next search starts behind this match or behind the inserted text, so new text is not
        // searched again: replacing a with aa turns aba into aabaa and ends.
        cursor = match;
        if (replace)
            cursor.insertText(replacement);
        else
            cursor.mergeCharFormat(mark);
    }
    editBlock.endEditBlock();
    return found;
}

// Reads the job's block, not a document, so it suits only rows without a state, which have no
// edits of their own. highlightInRow calls it for just those rows and has tested m_list by then.
bool SrtFindVC::rowMatches(int row, const QString &pattern)
{
    const My_sub_ok *block = m_list->rowBlock(row);
    if (!block)
        return false;
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (textMatches(block->text, expression))
        return true;
    return m_list->showsTranslation()
           && textMatches(block->translations.value(m_list->translationLanguage()), expression);
}

bool SrtFindVC::highlightInRow(int row, const QString &pattern, bool replace)
{
    if (!m_list || !m_list->item(row))
        return false;
    // Rows that were never shown have no documents yet; a row without a match needs none.
    if (!m_list->existingRowState(row) && !rowMatches(row, pattern))
        return false;
    SubtitleRowState *state = m_list->rowState(row);
    if (!state)
        return false;
    bool found = highlightInDocument(state->textDocument(), pattern, replace);
    // The call stands before found, since the other order would skip the translation whenever the
    // text had a match.
    if (m_list->showsTranslation())
        found = highlightInDocument(state->translationDocument(), pattern, replace) || found;
    // The flag keeps the state, and so its yellow, when the row scrolls away, and tells
    // clearAllHighlights which documents to reset.
    if (found && !replace)
        state->marked = true;
    if (SRTCustomItem *widget = m_list->rowWidget(row))
        widget->update();
    return found;
}

// Finds the row number by comparing widgets; a widget that lies over no row at the moment gives
// false.
bool SrtFindVC::highlightInItem(SRTCustomItem *rowWidget, const QString &pattern, bool replace)
{
    if (!m_list || !rowWidget)
        return false;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->rowWidget(row) == rowWidget)
            return highlightInRow(row, pattern, replace);
    }
    return false;
}

void SrtFindVC::clearDocumentHighlight(QTextDocument *doc)
{
    if (!doc)
        return;
    QTextCursor cursor(doc);
    QTextCharFormat plain = cursor.charFormat();
    plain.clearForeground();
    plain.clearBackground();
    // Merging a format only sets properties and cannot take one away, so the yellow is covered by
    // a fully transparent background instead of being removed.
    plain.setBackground(QBrush(QColor(0, 0, 255, 0), Qt::SolidPattern));
    // The whole text at once: marks on spaces and punctuation between words go too.
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(plain);
}

void SrtFindVC::clearAllHighlights()
{
    if (!m_list)
        return;
    for (SubtitleRowState *state : m_list->rowStates()) {
        if (!state->marked)
            continue;
        clearDocumentHighlight(state->textDocument());
        clearDocumentHighlight(state->translationDocument());
        state->marked = false;
    }
    m_list->viewport()->update();
}

void SrtFindVC::search()
{
    // Emptied before the early return, so that an empty pattern leaves no old matches to step
    // through.
    m_matchedRows.clear();
    m_currentMatch = -1;
    const QString pattern = ui->find_lineEdit->text();
    if (pattern.isEmpty() || !m_list)
        return;
    clearAllHighlights();
    for (int row = 0; row < m_list->count(); ++row) {
        if (highlightInRow(row, pattern, false))
            m_matchedRows.append(row);
    }
    // m_currentMatch is still -1 here, so this step takes it to 0 and shows the first matching
    // row.
    if (!m_matchedRows.isEmpty())
        ui->next_pushButton->click();
    else
        informUser(tr("没有查到 %1 匹配内容").arg(pattern));
}

void SrtFindVC::showMatch(int row)
{
    if (!m_list || !m_list->item(row))
        return;
    m_list->scrollToItem(m_list->item(row));
    m_list->setCurrentRow(row);
}

void SrtFindVC::previous()
{
    if (m_matchedRows.isEmpty()) {
        informUser(tr("先查找"));
        return;
    }
    // Wraps at the front: with three matches, 0 (or -1, before any step) goes to 2, and 2 goes to
    // 1.
    m_currentMatch = m_currentMatch <= 0 ? int(m_matchedRows.size()) - 1 : m_currentMatch - 1;
    showMatch(m_matchedRows.at(m_currentMatch));
}

void SrtFindVC::next()
{
    if (m_matchedRows.isEmpty()) {
        informUser(tr("请先查找"));
        return;
    }
    // Wraps at the end: with three matches, 2 would become 3 and goes to 0 instead.
    m_currentMatch = m_currentMatch + 1 >= m_matchedRows.size() ? 0 : m_currentMatch + 1;
    showMatch(m_matchedRows.at(m_currentMatch));
}

void SrtFindVC::replaceCurrent()
{
    if (m_matchedRows.isEmpty()) {
        informUser(tr("请先查找"));
        return;
    }
    // An index of -1 means no step was made yet and stands for the first match.
    const int row = m_matchedRows.at(std::max(0, m_currentMatch));
    showMatch(row);
    // The block is looked up again by its uuid when the timer fires: rows may have been inserted or
    // deleted meanwhile, and a row number would then name another block.
    const QStringList uuids{m_list ? m_list->rowUuid(row) : QString()};
    QTimer::singleShot(300, this, [this, uuids] { replaceInBlocks(uuids); });
}

void SrtFindVC::replaceAll()
{
    if (m_matchedRows.isEmpty()) {
        informUser(tr("请先查找"));
        return;
    }
    // Only the last row shown stays in view: the rows before it are not scrolled to one by one,
    // which would only make and drop row widgets before anything is painted.
    showMatch(m_matchedRows.last());
    QStringList uuids;
    for (int row : std::as_const(m_matchedRows))
        uuids << (m_list ? m_list->rowUuid(row) : QString());
    QTimer::singleShot(50, this, [this, uuids] { replaceInBlocks(uuids); });
}

void SrtFindVC::replaceInBlocks(const QStringList &uuids)
{
    if (!m_list)
        return;
    // One pass maps uuids to current rows, which spares a scan of the list for each block to
    // replace in.
    QHash<QString, int> rowOf;
    for (int row = 0; row < m_list->count(); ++row)
        rowOf.insert(m_list->rowUuid(row), row);
    // The pattern is read when the timer fires, as the replacement is, not when the button was
    // pressed.
    const QString pattern = ui->find_lineEdit->text();
    for (const QString &uuid : uuids) {
        const auto found = rowOf.constFind(uuid);
        // An empty uuid comes from a row that no longer existed, and an unknown one from a block
        // deleted since; both are skipped.
        if (!uuid.isEmpty() && found != rowOf.constEnd())
            highlightInRow(found.value(), pattern, true);
    }
}

void SrtFindVC::closeEvent(QCloseEvent *event)
{
    // Only the marks go; the matched rows stay, so stepping through them still works afterwards.
    clearAllHighlights();
    QWidget::closeEvent(event);
}
