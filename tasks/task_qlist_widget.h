#pragma once
// The list view of the task list: one TaskCustomItem row per job of the panel's TaskListOBJ, the
// context menu on the selection (reveal, editor, copy and paste of settings, reset, export, delete)
// and the paste chooser.
//
// Every job has its item at once; the row widgets are made for the rows in view and around them
// (and on demand), so that long lists build and scroll as fast as short ones.

#include <QCheckBox>
#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QMutex>

class My_video_subORC;
class MyClipData;
class TaskCustomItem;
class TaskListOBJ;

class TaskQListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit TaskQListWidget(QWidget *parent = nullptr);

    void setTaskList(TaskListOBJ *list) { listObj = list; }
    void setCurrentRowIndex(int row) { currentRowIndex = row; }

    // New rows for all jobs; row currentRowIndex becomes current.
    void rebuildRows();
    // Redraws every row from its job, without rebuilding.
    void updateRows();
    // Redraws one row.
    void updateRow(int row);
    // The row widget of a row, made when it does not exist yet (null outside the list).
    TaskCustomItem *rowWidget(int row);
    // The row widget of a row when it exists.
    TaskCustomItem *existingRowWidget(int row) const;

    // Deletes the selected tasks (the running one is refused with a message). Tasks with results go
    // only when the user confirms it.
    void deleteSelected();
    void showContextMenu(const QPoint &pos);
    void revealSelectedFiles(bool output);
    void openSelectedInEditor();
    // 0: reset, 1: back to waiting only, 2: mark completed. The running task is refused. A reset that
    // loses results (or turns the smart filter off) is asked first.
    void resetSelected(int kind);
    // Saves the first selected job's subtitles as SRT (false) or plain text (true).
    void exportSelected(bool text);

    // Copy and paste of task settings through the clipboard.
    void copyPasteProperties(bool paste);
    // Puts the job's settings on the clipboard once its media information is known (awaited in the
    // event loop); false when the job went meanwhile.
    bool copyTaskToClipboard(My_video_subORC *job);
    void showPasteChooser();
    void applyPastedProperties();

    // The chooser and its boxes (made on the first paste).
    QList<QCheckBox *> pasteOptionBoxes;
    QDialog pasteDialog;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

signals:
    int editpushButt(int tag);
    void delitemSig(int tag);
    // Tasks were deleted, reset, pasted onto or relinked: the list differs from its project file.
    void tasksChangedSig();

private:
    // Gives the rows in view and around them their widgets; takes them from rows far away.
    void fillRowsInView();
    TaskCustomItem *makeRowWidget(int row);
    TaskCustomItem *newRowWidget(My_video_subORC *job, int row);
    // Takes a row's widget off it and keeps it for another row.
    void detachRowWidget(int row);
    // The job shown in a row (null when none).
    My_video_subORC *jobAt(int row) const;
    // Rows of the selected items, in selection order.
    QList<int> selectedRows() const;
    // Asks before jobs lose their results (and, for a reset, their smart filter): true to go on. Asks
    // nothing when nothing is lost.
    enum class Loss { Delete, Reset };
    bool confirmLoss(const QList<My_video_subORC *> &jobs, Loss loss);
    // Reads the clipboard; false (and a reason) when it holds no task settings.
    enum class ClipState { Ok, Empty, WrongFormat };
    ClipState readClipboard(MyClipData &clip) const;

    TaskListOBJ *listObj = nullptr;
    QMutex rebuildLock;
    int currentRowIndex = 0;
    QList<TaskCustomItem *> spareRows; // row widgets taken off rows, children of the viewport
};
