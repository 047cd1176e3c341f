/*
 * Applies and takes back edits on a job's block list in place, and reports each one through
 * changed(). Pushing a command on a QUndoStack runs redo() at once, so the constructors only
 * record what is needed and the first redo() does the work, except for a single deletion, which
 * has already happened by then. Blocks are matched by uuid because their rows can shift between
 * calls.
 */
#include "editor/block_list_edits.h"

#include <QSet>

#include "job/my_video_suborc.h"

BlockListEdit::BlockListEdit(My_video_subORC *job, Rebuilt rebuilt) : m_job(job), m_rebuilt(std::move(rebuilt)) {}

QList<My_sub_ok> *BlockListEdit::blocks() const
{
    // The QPointer turns null once the job is destroyed; undo and redo then leave without touching
    // a list.
    return m_job ? &m_job->sub_ok_list : nullptr;
}

// The row can lie past the end: taking out the last of three blocks passes 2 when only rows 0 and
// 1 remain, so the callback must cope with that.
void BlockListEdit::changed(int row) const
{
    if (!m_job)
        return;
    // The rows first: whoever follows the job finds them in step with its blocks.
    if (m_rebuilt)
        m_rebuilt(row);
    m_job->markChanged();
}

// ---- one block ----------------------------------------------------------------------------------

DeleteBlockEdit::DeleteBlockEdit(My_video_subORC *job, Rebuilt rebuilt, int index, const My_sub_ok &block)
    : BlockListEdit(job, std::move(rebuilt)), m_index(index), m_block(block)
{
}

void DeleteBlockEdit::undo()
{
    QList<My_sub_ok> *list = blocks();
    if (!list)
        return;
    // The list may have shrunk since: index 5 with 3 blocks left becomes 3, which appends.
    const int at = int(std::clamp<qsizetype>(m_index, 0, list->size()));
    list->insert(at, m_block);
    m_applied = false;
    changed(at);
}

void DeleteBlockEdit::redo()
{
    // The first time the list widget has already taken the block and its row out.
    if (std::exchange(m_applied, true))
        return;
    QList<My_sub_ok> *list = blocks();
    if (!list)
        return;
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (list->at(i).uuid == m_block.uuid) {
            // Stored afresh with its present row, so a text edited after the undo comes back with
            // the next one.
            m_block = list->takeAt(i);
            m_index = int(i);
            changed(int(i));
            return;
        }
    }
}

// ---- every block --------------------------------------------------------------------------------

DeleteAllBlocksEdit::DeleteAllBlocksEdit(My_video_subORC *job, Rebuilt rebuilt)
    : BlockListEdit(job, std::move(rebuilt))
{
    if (QList<My_sub_ok> *list = blocks())
        m_removed = *list;
}

void DeleteAllBlocksEdit::undo()
{
    QList<My_sub_ok> *list = blocks();
    if (!list)
        return;
    // The blocks come back in their order; blocks made since follow them.
    QSet<QString> back;
    for (const My_sub_ok &block : std::as_const(m_removed))
        back.insert(block.uuid);
    QList<My_sub_ok> restored = m_removed;
    // A block already present under a stored uuid is skipped, so none appears twice. With A and B
    // stored and C added since, the result is A, B, C.
    for (const My_sub_ok &block : std::as_const(*list)) {
        if (!back.contains(block.uuid))
            restored.append(block);
    }
    *list = restored;
    changed(0);
}

void DeleteAllBlocksEdit::redo()
{
    QList<My_sub_ok> *list = blocks();
    if (!list)
        return;
    QSet<QString> removed;
    for (const My_sub_ok &block : std::as_const(m_removed))
        removed.insert(block.uuid);
    QList<My_sub_ok> kept;
    for (const My_sub_ok &block : std::as_const(*list)) {
        if (!removed.contains(block.uuid))
            kept.append(block);
    }
    *list = kept;
    changed(0);
}

// ---- every text ---------------------------------------------------------------------------------

ConvertBlocksEdit::ConvertBlocksEdit(My_video_subORC *job, Rebuilt rebuilt,
                                     const std::function<QString(const QString &)> &convert)
    : BlockListEdit(job, std::move(rebuilt))
{
    if (const QList<My_sub_ok> *list = blocks()) {
        for (const My_sub_ok &block : *list) {
            // convert is called only here and not kept; redo works from the stored pair of texts.
            const QString after = convert(block.text);
            if (after != block.text)
                m_texts.insert(block.uuid, Texts{block.text, after});
        }
    }
}

void ConvertBlocksEdit::undo()
{
    QList<My_sub_ok> *list = blocks();
    if (!list)
        return;
    // A text edited since the conversion keeps the edit.
    for (My_sub_ok &block : *list) {
        const auto found = m_texts.constFind(block.uuid);
        if (found != m_texts.constEnd() && block.text == found->after)
            block.text = found->before;
    }
    changed(-1);
}

void ConvertBlocksEdit::redo()
{
    QList<My_sub_ok> *list = blocks();
    if (!list)
        return;
    for (My_sub_ok &block : *list) {
        const auto found = m_texts.constFind(block.uuid);
        // Only a text still equal to the recorded one is replaced, so a block edited after an undo
        // keeps its edit.
        if (found != m_texts.constEnd() && block.text == found->before)
            block.text = found->after;
    }
    changed(-1);
}
