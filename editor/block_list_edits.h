#pragma once
// The edits of a job's block list that Ctrl+Z in the block list takes back, the last first: a block's
// deletion, the deletion of every block and a conversion of every text. Each edit finds its blocks
// by uuid, so taking it back keeps what was done in between: a text typed into another block stays,
// a block added since stays, and a converted text edited since keeps the edit.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUndoCommand>

#include <functional>

#include "model/my_sub.h"

class My_video_subORC;

class BlockListEdit : public QUndoCommand
{
public:
    // rebuilt(row) runs after the list changed, with the row to make current (-1: the current one).
    using Rebuilt = std::function<void(int row)>;
    BlockListEdit(My_video_subORC *job, Rebuilt rebuilt);

protected:
    QList<My_sub_ok> *blocks() const;
    void changed(int row) const;

    QPointer<My_video_subORC> m_job;
    Rebuilt m_rebuilt;
};

// One block taken out of the list; the list widget removes its row itself, so the first redo does
// nothing.
class DeleteBlockEdit : public BlockListEdit
{
public:
    DeleteBlockEdit(My_video_subORC *job, Rebuilt rebuilt, int index, const My_sub_ok &block);
    void undo() override;
    void redo() override;

private:
    int m_index;
    My_sub_ok m_block;
    bool m_applied = true;
};

// Every block taken out of the list.
class DeleteAllBlocksEdit : public BlockListEdit
{
public:
    DeleteAllBlocksEdit(My_video_subORC *job, Rebuilt rebuilt);
    void undo() override;
    void redo() override;

private:
    QList<My_sub_ok> m_removed;
};

// Every block's text replaced by convert(text); blocks whose text does not change are left alone.
class ConvertBlocksEdit : public BlockListEdit
{
public:
    ConvertBlocksEdit(My_video_subORC *job, Rebuilt rebuilt, const std::function<QString(const QString &)> &convert);
    void undo() override;
    void redo() override;
    // How many texts the conversion changes.
    int changedCount() const { return int(m_texts.size()); }

private:
    struct Texts
    {
        QString before;
        QString after;
    };
    QHash<QString, Texts> m_texts; // by block uuid
};
