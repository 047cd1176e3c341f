/*
 * Shows the jobs of listObj as list rows and lets the user delete, reset, export, reveal or open
 * the selected ones from a context menu. Row n of the view stands for listObj->tasks[n], so both
 * must shrink and grow together. Only rows near the visible part carry a TaskCustomItem;
 * scrolling, resizing, showing and rebuilding lead to fillRowsInView, which moves widgets between
 * rows through the pool spareRows. Changes to the tasks are told outward by tasksChangedSig, and
 * actions that lose results pass confirmLoss first.
 */
#include "tasks/task_qlist_widget.h"

#include <QCursor>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QMutexLocker>
#include <QPointer>
#include <QScrollBar>
#include <functional>
#include <algorithm>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/reveal_hook.h"
#include "tasks/subtitle_export.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_results.h"
#include "tasks/window_prompts.h"

TaskQListWidget::TaskQListWidget(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setUniformItemSizes(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TaskQListWidget::showContextMenu);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TaskQListWidget::fillRowsInView);
    setStyleSheet(QStringLiteral("QListWidget::item:selected {background-color: rgba(34, 69, 65, 71);"
                                 "border: 3px solid rgb(62, 103, 152);border-radius:3px;}"));
}

// Null when there is no list or the row is out of range. A non-null result therefore also proves
// that listObj is set, which the callers rely on when they go on to call listObj->isBusy.
My_video_subORC *TaskQListWidget::jobAt(int row) const
{
    if (!listObj || row < 0 || row >= listObj->tasks.size())
        return nullptr;
    return listObj->tasks.at(row);
}

TaskCustomItem *TaskQListWidget::existingRowWidget(int row) const
{
    QListWidgetItem *it = item(row);
    return it ? qobject_cast<TaskCustomItem *>(itemWidget(it)) : nullptr;
}

// Makes the widget on demand, even for a row outside the view; the next fillRowsInView takes it
// back if the row lies more than two pages away. Null when the row has no item or no job.
TaskCustomItem *TaskQListWidget::rowWidget(int row)
{
    if (TaskCustomItem *existing = existingRowWidget(row))
        return existing;
    return makeRowWidget(row);
}

TaskCustomItem *TaskQListWidget::makeRowWidget(int row)
{
    QListWidgetItem *listItem = item(row);
    My_video_subORC *job = jobAt(row);
    if (!listItem || !job)
        return nullptr;
    TaskCustomItem *rowItem = nullptr;
    // A spare is preferred to a new widget: setJob gives it its new job and row, and setItemWidget
    // shows it again after detachRowWidget hid it.
    if (!spareRows.isEmpty()) {
        rowItem = spareRows.takeLast();
        rowItem->setJob(job, row);
    } else {
        rowItem = newRowWidget(job, row);
    }
    setItemWidget(listItem, rowItem);
    return rowItem;
}

TaskCustomItem *TaskQListWidget::newRowWidget(My_video_subORC *job, int row)
{
    auto *rowItem = new TaskCustomItem(job, row);
    connect(rowItem, &TaskCustomItem::editpushButt, this, [this](int tag) {
        emit editpushButt(tag);
        return 0;
    });
    connect(rowItem, &TaskCustomItem::relinked, this, &TaskQListWidget::tasksChangedSig);
    return rowItem;
}

// Moves the widget of a row into spareRows; a row without one is left alone. Must run before the
// item is removed or the list is cleared, as the view would otherwise dispose of the widget along
// with the item.
void TaskQListWidget::detachRowWidget(int row)
{
    auto *rowItem = existingRowWidget(row);
    if (!rowItem)
        return;
    // The view lets go of a removed item widget by deleting it later; this one is kept instead.
    removeItemWidget(item(row));
    // Takes back the deletion that removeItemWidget has just posted. It has to happen before
    // control returns to the event loop, or spareRows would keep a pointer to a deleted widget.
    QCoreApplication::removePostedEvents(rowItem, QEvent::DeferredDelete);
    rowItem->hide();
    // A spare must not hold on to its job, which may leave the list while the widget waits in the
    // pool.
    rowItem->setJob(nullptr, -1);
    spareRows << rowItem;
}

void TaskQListWidget::fillRowsInView()
{
    // A hidden view has no use for row widgets yet; showEvent calls this again once it is visible.
    if (count() == 0 || !isVisible())
        return;
    // Items added just before are laid out only later by default; without this, indexAt would
    // answer from the old geometry.
    executeDelayedItemsLayout();
    // An invalid index means that the point lies on no row. With 3 rows in a tall view, bottom is
    // invalid, so last becomes 2 and page 3.
    const QModelIndex top = indexAt(QPoint(1, 1));
    const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 2));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : count() - 1;
    const int page = std::max(1, last - first + 1);
    // Rows within a page of the view have widgets; rows beyond two pages give theirs back. Two pages
    // of spare widgets are made ahead, so that scrolling only moves widgets from row to row.
    const int makeFrom = std::max(0, first - page), makeTo = std::min(count() - 1, last + page);
    // With 100 rows and rows 20 to 29 in view, page is 10: rows 10 to 39 get widgets, and those
    // outside 0 to 49 lose theirs. The gap between the two ranges keeps small scroll movements
    // from swapping widgets back and forth.
    const int keepFrom = first - 2 * page, keepTo = last + 2 * page;
    // Giving back comes before making, so that the widgets released here can serve the rows filled
    // by the next loop.
    for (int r = 0; r < count(); ++r)
        if ((r < keepFrom || r > keepTo) && existingRowWidget(r))
            detachRowWidget(r);
    for (int r = makeFrom; r <= makeTo; ++r)
        if (!existingRowWidget(r))
            makeRowWidget(r);
    const int spares = std::min(2 * page, count());
    while (spareRows.size() < spares) {
        auto *rowItem = newRowWidget(nullptr, -1);
        // The parent is set before ensurePolished so that the style is worked out under the
        // viewport, where the widget will be used, and not during scrolling.
        rowItem->setParent(viewport());
        rowItem->hide();
        rowItem->ensurePolished();
        spareRows << rowItem;
    }
    // The pool is refilled up to two pages but trimmed only above three: for a page of 10, filled
    // to 20 and cut at 30. A rebuild or a smaller view can leave more than that.
    while (spareRows.size() > 3 * page)
        delete spareRows.takeLast();
}

void TaskQListWidget::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    fillRowsInView();
}

void TaskQListWidget::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    fillRowsInView();
}

QList<int> TaskQListWidget::selectedRows() const
{
    QList<int> rows;
    const QList<QListWidgetItem *> items = selectedItems();
    for (QListWidgetItem *it : items)
        rows << row(it);
    return rows;
}

// Recreates the items from listObj, needed whenever the number or order of the jobs has changed.
// updateRows is enough when only their content did.
void TaskQListWidget::rebuildRows()
{
    QMutexLocker locker(&rebuildLock);
    const qsizetype jobs = listObj ? listObj->tasks.size() : 0;
    // Every row has the size of the row form.
    static const QSize rowSize = TaskCustomItem().size();
    setUpdatesEnabled(false);
    // Saves the row widgets into the pool before clear() removes their items; fillRowsInView then
    // hands them out again.
    for (int r = 0; r < count(); ++r)
        detachRowWidget(r);
    clear();
    for (qsizetype i = 0; i < jobs; ++i) {
        auto *listItem = new QListWidgetItem;
        listItem->setSizeHint(rowSize);
        addItem(listItem);
    }
    // deleteSelected leaves the lowest deleted row here: after deleting rows 2 to 4, the former
    // row 5 is now row 2 and becomes current.
    setCurrentRow(currentRowIndex);
    setUpdatesEnabled(true);
    fillRowsInView();
    update();
}

void TaskQListWidget::updateRows()
{
    for (int i = 0; i < count(); ++i)
        updateRow(i);
}

// Rows without a widget need no refresh, since makeRowWidget gives them their job when they come
// near the view.
void TaskQListWidget::updateRow(int row)
{
    if (TaskCustomItem *rowItem = existingRowWidget(row))
        rowItem->refresh();
}

void TaskQListWidget::deleteSelected()
{
    QList<int> rows = selectedRows();
    // Highest row first, so that a removal doesn't shift the rows still to come: with 2 and 4
    // selected, removing 4 leaves 2 valid, while the other order would turn 4 into 3.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QList<My_video_subORC *> deletable;
    for (int tag : std::as_const(rows))
        if (My_video_subORC *job = jobAt(tag); job && !listObj->isBusy(job))
            deletable << job;
    // Results go with their task, and nothing brings them back: a task with results goes only when
    // the user says so.
    if (!confirmLoss(deletable, Loss::Delete))
        return;
    QList<int> removed;
    QStringList refused;
    for (int tag : std::as_const(rows)) {
        My_video_subORC *job = jobAt(tag);
        // The question covered only the idle jobs, but rows still holds the busy ones, so they are
        // sorted out again here and named in the warning at the end.
        if (job && listObj->isBusy(job)) {
            refused << job->file_name;
            continue;
        }
        // The widget drops its job first, then item and task go as a pair to keep row and task
        // index equal. takeItem hands the item over to the caller, hence the delete.
        detachRowWidget(tag);
        delete takeItem(tag);
        if (listObj)
            listObj->removeAt(tag);
        emit delitemSig(tag);
        currentRowIndex = tag;
        removed << tag;
    }
    qDebug() << "删除" << removed;
    if (!removed.isEmpty()) {
        rebuildRows();
        emit tasksChangedSig();
    }
    if (!refused.isEmpty())
        WindowPrompts::warn(this, tr("警告"), tr("正在识别的任务不能删除，请先停止：") + QStringLiteral("\n") + refused.join('\n'));
}

// True when the caller may go on, which includes the case where nothing would be lost and no
// question is asked, such as an empty list of jobs.
bool TaskQListWidget::confirmLoss(const QList<My_video_subORC *> &jobs, Loss loss)
{
    int blocks = 0;
    int frames = 0;
    bool filterOff = false;
    for (const My_video_subORC *job : jobs) {
        // A job counts either by its blocks or by its frames, not both. One job with 12 blocks and
        // another with no blocks but 300 recognized frames give blocks 12 and frames 300.
        if (TaskResults::blockCount(job) > 0)
            blocks += TaskResults::blockCount(job);
        else if (TaskResults::hasResults(job))
            frames += int(job->sub_list.size());
        // A reset turns the smart filter off; it matters where the task reads pictures.
        if (loss == Loss::Reset && job->isProcessTextV2 && job->hasMediaInfo() && job->mediaInfo().hasVideo())
            filterOff = true;
    }
    if (blocks == 0 && frames == 0 && !filterOff)
        return true;

    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.parent = window();
    // The rejecting button is the default, so that confirming the dialog without reading it loses
    // nothing.
    request.defaultButton = PromptRequest::RejectDefault;
    request.rejectText = tr("取消");
    // The question first, then what goes with the answer "yes".
    QStringList details;
    if (loss == Loss::Delete) {
        request.title = tr("删除任务");
        request.acceptText = tr("删除");
        // jobs.first() is valid here: an empty list has left all the counters at zero and returned
        // above.
        request.text = jobs.size() == 1 ? tr("删除“%1”？").arg(jobs.first()->file_name)
                                        : tr("删除所选的 %1 个任务？").arg(jobs.size());
        if (blocks > 0)
            details << tr("%n 个字幕块将一并删除，对它们的编辑和翻译也一起丢失，无法撤销。", nullptr, blocks);
        if (frames > 0)
            details << tr("已识别的 %n 帧将一并删除，无法撤销。", nullptr, frames);
        details << tr("媒体文件本身不会被删除。");
    } else {
        request.title = tr("重置任务");
        request.acceptText = tr("重置");
        request.text = jobs.size() == 1 ? tr("重置“%1”？").arg(jobs.first()->file_name)
                                        : tr("重置所选的 %1 个任务？").arg(jobs.size());
        if (blocks > 0)
            details << tr("%n 个字幕块将被清除，对它们的编辑和翻译也一起丢失，无法撤销。", nullptr, blocks);
        if (frames > 0)
            details << tr("已识别的 %n 帧将被清除，无法撤销。", nullptr, frames);
        details << tr("识别范围、识别区域、间隔帧、引擎和语言恢复为默认值。");
        if (filterOff)
            details << tr("重置后“智能过滤字幕”将关闭：需要时请在编辑器中重新勾选。");
    }
    request.informativeText = details.join(QLatin1Char('\n'));
    return Prompts::ask(request);
}

void TaskQListWidget::showContextMenu(const QPoint &)
{
    // The menu acts on the selection and not on the row under the cursor, so without a selection
    // it doesn't open.
    if (!selectionModel() || selectionModel()->selectedIndexes().isEmpty())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("taskContextMenu"));
    connect(menu.addAction(tr("显示源文件")), &QAction::triggered, this, [this] { revealSelectedFiles(false); });
    connect(menu.addAction(tr("显示输出文件")), &QAction::triggered, this, [this] { revealSelectedFiles(true); });
    menu.addSeparator();
    connect(menu.addAction(tr("打开编辑器")), &QAction::triggered, this, &TaskQListWidget::openSelectedInEditor);
    menu.addSeparator();
    connect(menu.addAction(tr("拷贝属性")), &QAction::triggered, this, [this] { copyPasteProperties(false); });
    connect(menu.addAction(tr("粘贴属性")), &QAction::triggered, this, [this] { copyPasteProperties(true); });
    menu.addSeparator();
    connect(menu.addAction(tr("重置")), &QAction::triggered, this, [this] { resetSelected(0); });
    connect(menu.addAction(tr("仅重置状态")), &QAction::triggered, this, [this] { resetSelected(1); });
    connect(menu.addAction(tr("状态设置完成")), &QAction::triggered, this, [this] { resetSelected(2); });
    menu.addSeparator();
    connect(menu.addAction(tr("导出srt字幕")), &QAction::triggered, this, [this] { exportSelected(false); });
    connect(menu.addAction(tr("导出txt文本")), &QAction::triggered, this, [this] { exportSelected(true); });
    menu.addSeparator();
    connect(menu.addAction(tr("删除")), &QAction::triggered, this, &TaskQListWidget::deleteSelected);
    menu.exec(QCursor::pos());
}

void TaskQListWidget::revealSelectedFiles(bool output)
{
    for (int r : selectedRows()) {
        const My_video_subORC *job = jobAt(r);
        if (!job)
            continue;
        const QString path = output ? job->out_path : job->raw_path;
        if (!path.isEmpty())
            revealFile(QUrl::fromLocalFile(path));
    }
}

// Opens one editor only, for the first row that selectedRows returns.
void TaskQListWidget::openSelectedInEditor()
{
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty())
        emit editpushButt(rows.first());
}

// kind 0 is a full reset through the job, 1 sets only the status to waiting and 2 only to
// completed. The last two keep the results, so they run without a question.
void TaskQListWidget::resetSelected(int kind)
{
    if (kind == 0) {
        // A reset clears results and settings for good: asked first when it loses anything.
        QList<My_video_subORC *> resettable;
        for (int r : selectedRows())
            if (My_video_subORC *job = jobAt(r); job && !listObj->isBusy(job))
                resettable << job;
        if (!confirmLoss(resettable, Loss::Reset))
            return;
    }
    QStringList refused;
    for (int r : selectedRows()) {
        My_video_subORC *job = jobAt(r);
        if (!job)
            continue;
        if (listObj->isBusy(job)) {
            refused << job->file_name;
            continue;
        }
        switch (kind) {
        case 0: job->reset(); break;
        case 1: job->status = JobStatus::Waiting; job->markChanged(); break;
        case 2: job->status = JobStatus::Completed; job->markChanged(); break;
        default: break;
        }
        updateRows();
        // Sent once for each job handled, not once per call: of three selected jobs with one busy,
        // two signals go out.
        emit tasksChangedSig();
    }
    if (!refused.isEmpty())
        WindowPrompts::warn(this, tr("警告"), tr("正在识别的任务不能重置，请先停止：") + QStringLiteral("\n") + refused.join('\n'));
}

// Exports only the first selected row, as plain text or as SRT.
void TaskQListWidget::exportSelected(bool text)
{
    QString name = tr("默认");
    QString content;
    const QList<int> rows = selectedRows();
    const My_video_subORC *job = rows.isEmpty() ? nullptr : jobAt(rows.first());
    if (job) {
        // baseName stops at the first dot, so "clip.part1.mp4" proposes "clip".
        name = QFileInfo(job->raw_path).baseName();
        // The content is taken before the file dialog opens; later changes to the job don't reach
        // this file.
        content = text ? job->getTXTText() : job->getSRTText();
    }
    FileRequest request;
    request.kind = FileRequest::SaveFile;
    request.title = text ? tr("保存txt文件") : tr("保存srt文件");
    request.directory = name;
    request.filter = text ? tr("Files (*.txt)") : tr("Files (*.srt)");
    request.parent = this;
    request.fileKind = FileKind::Export;
    const QStringList chosen = Prompts::choosePaths(request);
    if (chosen.isEmpty())
        return;
    QString error;
    if (!SubtitleExport::writeAtomically(chosen.first(), content, &error))
        WindowPrompts::warn(this, tr("导出失败"), tr("无法写入文件：") + chosen.first() + QStringLiteral("\n") + error);
}
