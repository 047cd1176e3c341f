#pragma once
// The list of the open job's subtitle blocks in the editor: one row per block of the job's result
// list, each shown by an editable row widget (SRTCustomItem). It keeps the selection on the block
// under the play head, turns a row's seek request into its own signal, inserts a block after a row
// or deletes a row's block on the row's request, and offers "新建字幕块" on an empty list.
//
// Row widgets exist only for the rows in view (and the row being edited), laid over their rows like
// item widgets and bound to another row when they scroll away; each row's documents live in a row
// state that is made when a row is first shown or searched and kept while it holds more than its
// block (edits, marks, refused entries). So a list of thousands of blocks builds at once, scrolls
// without making widgets, and its memory follows the rows in view.

#include <QHash>
#include <QListWidget>
#include <QMutex>
#include <QPointer>
#include <QUndoStack>

#include <functional>

class My_video_subORC;
struct My_sub_ok;
class SRTCustomItem;
class SubtitleRowState;
class VideoQtWidgets;
class QTextDocument;

class SRTQListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit SRTQListWidget(QWidget *parent = nullptr);
    ~SRTQListWidget() override;

    void setTask(My_video_subORC *task, VideoQtWidgets *editor);
    My_video_subORC *task() const;

    // Rebuilds every row from the job; the remembered row becomes current.
    void refreshList();
    // True when the rows show the job's blocks, in the job's order.
    bool rowsMatchJob() const;

    // Edits that Ctrl+Z in the list takes back, the last first: a block's deletion (its row's trash
    // button), deleteAllBlocks and convertTexts. Each marks the job changed and rebuilds the rows.
    void deleteAllBlocks();
    // Every text becomes convert(text); returns how many texts changed (none: nothing to take back).
    int convertTexts(const std::function<QString(const QString &)> &convert);
    // Takes back the last of those edits; false when there is none.
    bool undoLastEdit();
    bool canUndoEdit() const { return m_edits.canUndo(); }
    // Forgets the edits (the job's blocks were replaced elsewhere).
    void clearEdits() { m_edits.clear(); }
    // A row widget for the block with that uuid, connected to the list.
    SRTCustomItem *createItemWidget(My_video_subORC *task, QString uuid);

    // The widget of a row when the row is in view (null otherwise); ensureRowWidget scrolls the
    // row into view first.
    SRTCustomItem *rowWidget(int row) const;
    SRTCustomItem *ensureRowWidget(int row);
    // The uuid of the block a row shows, and that block (null when it is gone).
    QString rowUuid(int row) const;
    const My_sub_ok *rowBlock(int row) const;

    // The documents of a row, made when missing; the translation document is null when the rows
    // have no translation language. rowState returns null for a row whose block is gone.
    SubtitleRowState *rowState(int row);
    SubtitleRowState *existingRowState(int row) const;
    QTextDocument *textDocument(int row);
    QTextDocument *translationDocument(int row);
    // The row states made so far (rows shown or searched).
    QList<SubtitleRowState *> rowStates() const;
    // Whether the rows show their translation editors, and the language of their translations, as
    // they were at the last rebuild.
    bool showsTranslation() const;
    QString translationLanguage() const;
    // Row widgets that exist now.
    int rowWidgetCount() const { return int(m_widgets.size()); }

signals:
    void setVideoPosition(qint64 time);

public slots:
    void nowTime(qint64 nowTime);
    void onAddObj(QString uuid);
    void onDelObj(QString uuid);
    void showEmptyListMenu(QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    QListWidgetItem *makeItem(const QString &uuid);
    // What an undoable edit runs when the job's list changed: the rows are rebuilt.
    std::function<void(int row)> rebuildAfterEdit();
    // Makes widgets for the rows in view and lets go of the others.
    void updateRowWidgets();
    void releaseRowWidget(QListWidgetItem *item);
    void dropState(const QString &uuid);
    void refreshIndexesFrom(int row);

    QMutex m_mutex;
    QPointer<My_video_subORC> m_task;
    QPointer<VideoQtWidgets> m_editor;
    int m_rememberedRow = 0;
    QHash<QListWidgetItem *, SRTCustomItem *> m_widgets; // the rows shown now
    QList<SRTCustomItem *> m_spare;                      // row widgets ready to be bound again
    QHash<QString, SubtitleRowState *> m_states;
    bool m_updatingWidgets = false;
    QString m_language;
    bool m_showTranslation = false;
    QUndoStack m_edits;
};
