/*
 * Turns the job's blocks into light list items that carry only a uuid, and lays real row widgets
 * over the few that are in view. refreshList rebuilds the items, and updateRowWidgets then matches
 * widgets to the visible range; it runs again after scrolling, resizing, showing, inserting and
 * deleting. Row states are keyed by uuid, so they stay with their block when rows shift, and a
 * widget has to be unbound before its state is deleted. Undoable edits get a callback that leads
 * back to refreshList, which takes m_mutex, so that lock must be free when one runs.
 */
#include "editor/srt_qlist_widget.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextEdit>

#include "editor/block_list_edits.h"
#include "editor/srt_custom_item.h"
#include "editor/subtitle_row_state.h"
#include "editor/video_qt_widgets.h"
#include "job/my_video_suborc.h"

namespace {
// Rows keep the size of a fresh row form; every row has it, so the view lays them out uniformly.
const QSize kRowSize(423, 93);
// Where an item keeps its block's uuid, the only link from a row to the job.
constexpr int kUuidRole = Qt::UserRole + 1;
constexpr qint64 kNewBlockMs = 3000;
// Edits that Ctrl+Z can take back.
constexpr int kUndoLimit = 100;
} // namespace

SRTQListWidget::SRTQListWidget(QWidget *parent) : QListWidget(parent)
{
    qDebug() << "SRTQListWidget";
    setStyleSheet(QStringLiteral("QListWidget::item:selected {background-color: rgba(34, 69, 65, 71);border: 3px "
                                 "solid rgb(62, 103, 152);border-radius:3px;}"));
    setUniformItemSizes(true);
    // QUndoStack accepts a limit only while it is empty, so this comes before any edit.
    m_edits.setUndoLimit(kUndoLimit);
    // In the list and on its rows' buttons; a row's text fields take Ctrl+Z back for their own edits.
    auto *undo = new QShortcut(QKeySequence::Undo, this);
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, &SRTQListWidget::undoLastEdit);
}

SRTQListWidget::~SRTQListWidget()
{
    // The row widgets let go of the states' documents before either goes.
    for (SRTCustomItem *widget : std::as_const(m_widgets))
        widget->unbind();
    for (SRTCustomItem *widget : std::as_const(m_spare))
        widget->unbind();
}

My_video_subORC *SRTQListWidget::task() const
{
    return m_task;
}

// Only stores the pointers; the rows keep showing the former job until refreshList runs.
void SRTQListWidget::setTask(My_video_subORC *task, VideoQtWidgets *editor)
{
    m_task = task;
    m_editor = editor;
}

QString SRTQListWidget::translationLanguage() const
{
    return m_language;
}

bool SRTQListWidget::showsTranslation() const
{
    return m_showTranslation && !m_language.isEmpty();
}

QListWidgetItem *SRTQListWidget::makeItem(const QString &uuid)
{
    auto *item = new QListWidgetItem;
    item->setSizeHint(kRowSize);
    item->setData(kUuidRole, uuid);
    return item;
}

QString SRTQListWidget::rowUuid(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->data(kUuidRole).toString() : QString();
}

// The pointer leads into the job's own list and holds only until that list is changed.
const My_sub_ok *SRTQListWidget::rowBlock(int row) const
{
    if (!m_task)
        return nullptr;
    const QString uuid = rowUuid(row);
    // Rows follow the job's list; the search is for a list changed since the last rebuild.
    const QList<My_sub_ok> &blocks = std::as_const(m_task->sub_ok_list);
    // The usual case: row and list index agree, so no search is needed.
    if (row >= 0 && row < blocks.size() && blocks.at(row).uuid == uuid)
        return &blocks.at(row);
    for (const My_sub_ok &block : blocks) {
        if (block.uuid == uuid)
            return &block;
    }
    return nullptr;
}

void SRTQListWidget::refreshList()
{
    QMutexLocker locker(&m_mutex);
    // Rows made until the next rebuild are bound to the current translation language and display;
    // a row shows its block's translation with insertion.
    m_language = m_task ? m_task->translation_languages.value(0) : QString();
    m_showTranslation = m_task && m_task->isShowTranslation;
    const QString language = m_language;
    if (m_task && !language.isEmpty()) {
        // Gives every block an entry for the language, empty where there was none; existing
        // translations are left alone.
        for (My_sub_ok &block : m_task->sub_ok_list) {
            if (!block.translations.contains(language))
                block.translations.insert(language, QString());
        }
    }
    const QList<My_sub_ok> blocks = m_task ? m_task->sub_ok_list : QList<My_sub_ok>();
    // Widgets are unbound before the states and their documents are deleted below, and kept as
    // spares for the new rows.
    for (SRTCustomItem *widget : std::as_const(m_widgets)) {
        widget->hide();
        widget->unbind();
        m_spare.append(widget);
    }
    // The keys are item pointers that clear() deletes, so the hash is emptied first.
    m_widgets.clear();
    clear();
    qDeleteAll(m_states);
    m_states.clear();
    for (const My_sub_ok &block : blocks)
        addItem(makeItem(block.uuid));
    viewport()->update();
    // A remembered row past the end selects nothing: with 5 blocks left, row 5 gives -1.
    setCurrentRow(m_rememberedRow < count() ? m_rememberedRow : -1);
    locker.unlock();
    updateRowWidgets();
}

// Compares uuids in order, not texts; no job counts as an empty list of blocks.
bool SRTQListWidget::rowsMatchJob() const
{
    const QList<My_sub_ok> blocks = m_task ? m_task->sub_ok_list : QList<My_sub_ok>();
    if (blocks.size() != count())
        return false;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks.at(i).uuid != rowUuid(int(i)))
            return false;
    }
    return true;
}

// The callback holds a guarded pointer, so it does nothing once the list is gone. A row of 0 or
// more becomes current after the rebuild; a negative one keeps the current row, or takes row 0 if
// there is none.
std::function<void(int row)> SRTQListWidget::rebuildAfterEdit()
{
    return [list = QPointer<SRTQListWidget>(this)](int row) {
        if (!list)
            return;
        list->m_rememberedRow = row >= 0 ? row : std::max(0, list->currentRow());
        list->refreshList();
    };
}

void SRTQListWidget::deleteAllBlocks()
{
    // An empty job pushes nothing, so Ctrl+Z never has a step without effect from here.
    if (!m_task || m_task->sub_ok_list.isEmpty())
        return;
    m_edits.push(new DeleteAllBlocksEdit(m_task, rebuildAfterEdit()));
}

int SRTQListWidget::convertTexts(const std::function<QString(const QString &)> &convert)
{
    if (!m_task)
        return 0;
    auto *edit = new ConvertBlocksEdit(m_task, rebuildAfterEdit(), convert);
    // Read before push, which hands the edit to the stack. An edit that changes no text is never
    // pushed and so has to be deleted here.
    const int changed = edit->changedCount();
    if (changed == 0) {
        delete edit;
        return 0;
    }
    m_edits.push(edit);
    return changed;
}

bool SRTQListWidget::undoLastEdit()
{
    if (!m_task || !m_edits.canUndo())
        return false;
    m_edits.undo();
    return true;
}

// Returns the widget unplaced; updateRowWidgets sets its geometry and shows it. The state stays
// null when the block is gone.
SRTCustomItem *SRTQListWidget::createItemWidget(My_video_subORC *task, QString uuid)
{
    SubtitleRowState *state = m_states.value(uuid);
    if (!state && findSubOkByUuid(task, uuid)) {
        state = new SubtitleRowState(task, uuid, translationLanguage(), this);
        m_states.insert(uuid, state);
    }
    // A row widget let go by a row that scrolled away is bound again: making one is what costs.
    if (!m_spare.isEmpty()) {
        // A spare was connected when it was first made; connecting it again would deliver each of
        // its signals twice.
        SRTCustomItem *row = m_spare.takeLast();
        row->bind(task, uuid, state);
        return row;
    }
    auto *row = new SRTCustomItem(task, uuid, state);
    // The viewport is the parent because visualItemRect, which places the row, gives viewport
    // coordinates.
    row->setParent(viewport());
    row->setVideoWidget(m_editor);
    connect(row, &SRTCustomItem::setVideoPosition, this, [this](qint64 time) { emit setVideoPosition(time); });
    connect(row, &SRTCustomItem::add_obj, this, &SRTQListWidget::onAddObj);
    connect(row, &SRTCustomItem::del_obj, this, &SRTQListWidget::onDelObj);
    return row;
}

SRTCustomItem *SRTQListWidget::rowWidget(int row) const
{
    return m_widgets.value(item(row));
}

// Null only when there is no such row or it still got no widget. The explicit update is needed
// because a row already in view causes no scrolling.
SRTCustomItem *SRTQListWidget::ensureRowWidget(int row)
{
    QListWidgetItem *it = item(row);
    if (!it)
        return nullptr;
    scrollToItem(it);
    updateRowWidgets();
    return m_widgets.value(it);
}

// Makes a state on demand without a widget, which lets a search reach rows that are not in view.
SubtitleRowState *SRTQListWidget::rowState(int row)
{
    const QString uuid = rowUuid(row);
    if (uuid.isEmpty())
        return nullptr;
    if (SubtitleRowState *state = m_states.value(uuid))
        return state;
    if (!findSubOkByUuid(m_task, uuid))
        return nullptr;
    auto *state = new SubtitleRowState(m_task, uuid, translationLanguage(), this);
    m_states.insert(uuid, state);
    return state;
}

SubtitleRowState *SRTQListWidget::existingRowState(int row) const
{
    return m_states.value(rowUuid(row));
}

QTextDocument *SRTQListWidget::textDocument(int row)
{
    SubtitleRowState *state = rowState(row);
    return state ? state->textDocument() : nullptr;
}

QTextDocument *SRTQListWidget::translationDocument(int row)
{
    SubtitleRowState *state = rowState(row);
    return state ? state->translationDocument() : nullptr;
}

QList<SubtitleRowState *> SRTQListWidget::rowStates() const
{
    return m_states.values();
}

void SRTQListWidget::updateRowWidgets()
{
    // Layout, geometry changes and showing can cause scroll or resize events that call this again;
    // the inner call returns at once.
    if (m_updatingWidgets)
        return;
    QScopedValueRollback<bool> guard(m_updatingWidgets, true);
    if (!m_task || count() == 0) {
        // The keys are copied because releaseRowWidget takes entries out of the hash during the
        // loop.
        const QList<QListWidgetItem *> items = m_widgets.keys();
        for (QListWidgetItem *it : items)
            releaseRowWidget(it);
        return;
    }
    // The view postpones its layout after items change; without this, indexAt and visualItemRect
    // would answer from old positions.
    executeDelayedItemsLayout();
    const QRect area = viewport()->rect();
    int first = indexAt(area.topLeft()).row();
    int last = indexAt(QPoint(area.left(), area.bottom())).row();
    if (first < 0)
        first = 0;
    // No item lies at the bottom edge when the rows do not fill the view: three rows of 93 pixels
    // end at 279, so in a view 400 high the last row, 2, is taken.
    if (last < 0)
        last = count() - 1;
    // One row more on each side, so that a step of the scroll bar finds its row ready.
    first = std::max(0, first - 1);
    // With rows 10 to 14 in view, widgets are made for rows 9 to 15, as far as the list reaches.
    last = std::min(count() - 1, last + 1);

    const QWidget *focus = QApplication::focusWidget();
    const QList<QListWidgetItem *> shown = m_widgets.keys();
    for (QListWidgetItem *it : shown) {
        const int r = row(it);
        const bool inView = r >= first && r <= last;
        // A row holding the keyboard focus keeps its widget out of view too, so that scrolling
        // does not interrupt typing.
        const bool editing = focus && m_widgets.value(it)->isAncestorOf(focus);
        if (!inView && !editing)
            releaseRowWidget(it);
    }
    for (int r = first; r <= last; ++r) {
        QListWidgetItem *it = item(r);
        if (!m_widgets.contains(it))
            m_widgets.insert(it, createItemWidget(m_task, it->data(kUuidRole).toString()));
    }
    // Each shown row widget lies over its row, like an item widget.
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const QRect place = visualItemRect(it.key());
        if (it.value()->geometry() != place)
            it.value()->setGeometry(place);
        // Spares were hidden when released, and a new child of a visible parent stays hidden until
        // shown.
        if (!it.value()->isVisible())
            it.value()->show();
    }
}

void SRTQListWidget::releaseRowWidget(QListWidgetItem *it)
{
    SRTCustomItem *widget = m_widgets.take(it);
    if (!widget)
        return;
    // Read while the widget is still bound, to find the state afterwards.
    const QString uuid = widget->uuid();
    widget->hide();
    widget->unbind();
    m_spare.append(widget);
    SubtitleRowState *state = m_states.value(uuid);
    // A state with nothing beyond its block can be made again from the block, so it is freed;
    // others wait for the row to return. This follows unbind because the widget's editors were
    // showing its documents.
    if (state && !state->holdsMoreThanBlock()) {
        m_states.remove(uuid);
        delete state;
    }
}

// Deletes the state even if it holds edits, for a block that is gone. A uuid without a state is
// harmless, as deleting null does nothing.
void SRTQListWidget::dropState(const QString &uuid)
{
    delete m_states.take(uuid);
}

// Only rows with a widget show an index, so the others need no update.
void SRTQListWidget::refreshIndexesFrom(int fromRow)
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        if (row(it.key()) >= fromRow)
            it.value()->refreshIndex();
    }
}

void SRTQListWidget::nowTime(qint64 nowTime)
{
    if (!m_task)
        return;
    const QList<My_sub_ok> blocks = m_task->sub_ok_list;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Both ends count and the first hit wins: with blocks 0 to 3000 and 3000 to 5000, time
        // 3000 selects the first. Between blocks the selection stays where it was.
        if (blocks.at(i).intime <= nowTime && nowTime <= blocks.at(i).outtime) {
            setCurrentRow(int(i));
            scrollToItem(currentItem(), QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}

void SRTQListWidget::onAddObj(QString uuid)
{
    if (!m_task)
        return;
    const int i = indexOfSubOkByUuid(m_task, uuid);
    if (i < 0)
        return;
    QMutexLocker locker(&m_mutex);
    QList<My_sub_ok> &blocks = m_task->sub_ok_list;
    const qint64 start = blocks.at(i).outtime;
    qint64 end = start + kNewBlockMs;
    // The new block fills the gap up to the next block; a next block that starts earlier would make
    // it end before it starts, so it then gets the default length.
    if (i + 1 < blocks.size() && blocks.at(i + 1).intime >= start)
        end = blocks.at(i + 1).intime;
    My_sub_ok block;
    block.intime = start;
    block.outtime = end;
    const QString language = translationLanguage();
    if (!language.isEmpty())
        block.translations.insert(language, QString());
    blocks.insert(i + 1, block);

    m_rememberedRow = i + 1;
    insertItem(i + 1, makeItem(block.uuid));
    // The item is already in place, so the rows behind it have moved down by one and their labels
    // are renewed.
    refreshIndexesFrom(i + 1);
    viewport()->update();
    setCurrentRow(m_rememberedRow);
    locker.unlock();
    m_task->markChanged();
    updateRowWidgets();
}

void SRTQListWidget::onDelObj(QString uuid)
{
    if (!m_task)
        return;
    const int i = indexOfSubOkByUuid(m_task, uuid);
    if (i < 0)
        return;
    QMutexLocker locker(&m_mutex);
    QList<My_sub_ok> &blocks = m_task->sub_ok_list;
    qDebug() << "in" << blocks.size() << count() << i << blocks.at(i).text;
    const My_sub_ok removed = blocks.takeAt(i);
    m_rememberedRow = i;
    qDebug() << "删除uuid" << rowUuid(i) << uuid << removed.uuid;
    QListWidgetItem *it = item(i);
    if (it) {
        // The widget is released while its item still exists, since the item is its key. It
        // becomes a spare and is not deleted, because the signal from its own button is still
        // being handled.
        releaseRowWidget(it);
        dropState(it->data(kUuidRole).toString());
        // takeItem hands the item over to the caller, so it is deleted here.
        delete takeItem(i);
    }
    qDebug() << "out" << blocks.size() << count();
    refreshIndexesFrom(i);
    // The mutex is not recursive, and the edit's callback runs refreshList, which locks it;
    // holding it across the push could block for ever.
    locker.unlock();
    // The edit gets the removed block and its index, which is what putting it back in place takes.
    m_edits.push(new DeleteBlockEdit(m_task, rebuildAfterEdit(), i, removed));
    m_task->markChanged();
    updateRowWidgets();
    // The trash button's row is gone: the list keeps the focus, so that Ctrl+Z brings the block back.
    setFocus(Qt::OtherFocusReason);
}

void SRTQListWidget::showEmptyListMenu(QPoint globalPos)
{
    // popup returns at once, so the menu lives on the heap and deletes itself when closed.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("新建字幕块")), &QAction::triggered, this, [this] {
        // Tested when the action is chosen, as the job may have gone while the menu was open.
        if (!m_task)
            return;
        My_sub_ok block;
        block.intime = 0;
        block.outtime = kNewBlockMs;
        m_task->sub_ok_list.append(block);
        // The rebuild also gives the new block its empty translation entry.
        refreshList();
        m_task->markChanged();
    });
    menu->popup(globalPos);
}

void SRTQListWidget::mousePressEvent(QMouseEvent *event)
{
    // Right presses stop here and so do not change the selection; on an empty list they open the
    // menu.
    if (event->button() == Qt::RightButton) {
        if (count() == 0)
            showEmptyListMenu(event->globalPosition().toPoint());
        return;
    }
    QListWidget::mousePressEvent(event);
}

void SRTQListWidget::keyPressEvent(QKeyEvent *event)
{
    qDebug() << event->key();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentRow() >= 0) {
            // The editor is found by its object name in the row's form, so the two names have to
            // agree. The row is scrolled into view first, since only then does it have a widget.
            if (SRTCustomItem *row = ensureRowWidget(currentRow()))
                row->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setFocus(Qt::OtherFocusReason);
        }
        break;
    case Qt::Key_Up:
        setCurrentRow(currentRow() - 1);
        break;
    case Qt::Key_Down:
        setCurrentRow(currentRow() + 1);
        break;
    default:
        // Goes past QListWidget on purpose of effect: its own keys, such as type-ahead search,
        // stay off, and the event passes on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SRTQListWidget::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    updateRowWidgets();
}

void SRTQListWidget::scrollContentsBy(int dx, int dy)
{
    // The base class moves the contents first, so that the rows are measured at their new
    // positions.
    QListWidget::scrollContentsBy(dx, dy);
    updateRowWidgets();
}

void SRTQListWidget::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    // The view may get its final size only when shown, so the visible range is worked out again.
    updateRowWidgets();
}
