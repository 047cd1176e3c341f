#pragma once
// The batch page: the task list with its rows, adding files (dialog or drag and drop), starting and
// stopping the batch, opening the editor for a task, exporting all results, and project files.
//
// A batch runs inside the start button's handler (TaskListOBJ::runTasks waits for each job in a
// local event loop); batchEndedSig() tells when it has really ended, its job threads included.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui_task_list_widgets_class.h"

class FileAdmission;
class My_video_subORC;
class QFile;
class TaskListOBJ;
class TaskQListWidget;

class TaskListWidgetsClass : public QWidget
{
    Q_OBJECT

public:
    explicit TaskListWidgetsClass(QWidget *parent = nullptr);
    // Deletes the jobs of the list.
    ~TaskListWidgetsClass() override;

    // A programmatic click of the stop button (the main window's close handler).
    void clickStopButton();
    // Adds the files among paths that are playable media; the others are listed in one warning.
    void addFiles(const QStringList &paths);
    // Writes every completed task's subtitles into one chosen folder (0: SRT, 1: text).
    void exportAll(int type);

    // Project files. saveProject is true when the list was written.
    void openProject();
    bool saveProject(bool showMessage);
    void autoSaveProject();
    void readProject(const QString &path);
    // Opens a project archive of the older edition (".lqxocr"): one task per archived task, with its
    // range, rectangle, frame interval, status, engine and subtitle blocks. The project path stays.
    void importLegacyProject(const QString &path);

    TaskQListWidget *listView() const;

    // Work that only the project file would keep: true when the list holds tasks and anything changed
    // since the last save or open (tasks added, deleted, reset or pasted onto, runs that ended, edits
    // made in an editor), or when it holds results and was never saved.
    bool isModified() const;
    void markModified();
    // Before the list is given up (closing, opening another project): when it is modified, asks
    // whether to save it first. True when the caller may go on (saved, or the user chose not to
    // save); false when the user cancelled or the save did not happen.
    bool saveChangesFirst(const QString &question);
    // The question of saveChangesFirst alone, for a caller that writes later (a close that waits for
    // the batch to stop first). Save: the file to write is settled in target (asked for when the
    // project has none; cancelling that dialog answers Cancel), to be written with writeProject.
    // evenIfUnmodified: asks also when nothing has changed yet (a run that is about to be stopped
    // will change its task).
    enum class UnsavedAnswer { Nothing, Save, DontSave, Cancel };
    UnsavedAnswer askToSaveChanges(const QString &question, QString *target, bool evenIfUnmodified = false);
    // Writes the list to a project file; true when it was written (a failure is told).
    bool writeProject(const QString &target, bool showMessage);

    TaskListOBJ *tasks = nullptr;
    QString outputDir;
    QSettings settings;
    bool isRunning = false;
    QString projectPath;

signals:
    void runSig();
    void stopSig();
    // The batch has ended and the threads of the jobs it ran have finished.
    void batchEndedSig();

public slots:
    void chooseFiles();
    void onRunClicked();
    void onStopClicked();
    void onBatchCompleted();
    void updateEmptyHint();
    void openEditor(int n);
    void onEditorClosed();
    void onApplySettingsToAll(int n, My_video_subORC *job);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resolveOutputDir();
    // The project's file, or the one the user chooses when it has none; empty when cancelled.
    QString projectTarget();
    // True (after telling the user) when the list may not be replaced now.
    bool refuseWhileRunning();
    // Opens a project file for reading; false (after telling the user) while a batch runs or when it
    // is no readable file.
    bool openProjectFile(QFile &file);
    // Tells that the project at path was not opened, and why; the list stays as it is.
    void refuseProject(const QString &path, const QString &reason);
    // Frees every task of the list (none may be running) and lists jobs, which the list takes over.
    void replaceJobs(const QList<My_video_subORC *> &jobs);
    void droppedUrls(const QList<QUrl> &urls);
    // Adds files[from..] as tasks, a part per turn of the event loop, each to the admission.
    void addInTurns(const QStringList &files, int from, FileAdmission *admission);
    // The files of one addition are known: those that are no readable media leave the list and are
    // named in one warning. entries: each added job with its path, in the order of the addition.
    void finishAdmission(const QList<QPair<QPointer<My_video_subORC>, QString>> &entries);
    friend class FileAdmission;
    // An editor window went: what it changed in its job counts as a change of the list.
    void editorGone(QObject *editor);
    friend class EditorRequestRelay;
    // True when the start button has something to run.
    bool anyTaskToRun() const;
    // Before a batch starts: asks whether waiting tasks whose blocks were edited run again (and
    // replace the edits), are passed over, or whether the batch does not start (false).
    bool askAboutEditedTasks();
    // The batch runner's question before it runs a task over edited blocks: the answer given at the
    // start of the batch, or a question of its own for a task made to wait during the batch.
    bool confirmRerun(My_video_subORC *job);
    // A job as a project file keeps it: what tells whether anything of it changed.
    static QByteArray recordOf(const My_video_subORC *job);

    Ui::TaskListWidgetsClassClass ui;
    bool m_modified = false;
    // "No" to the automatic save's question holds until the batch it was asked for has ended.
    bool m_autoSaveDeclined = false;
    // The record of each job as an open editor found it: edits show as a different record.
    struct EditorWatch
    {
        QPointer<QObject> editor;
        QPointer<My_video_subORC> job;
        QByteArray record;
    };
    QList<EditorWatch> m_editorWatches;
    // Tasks over edited blocks that run again in this batch, and those passed over.
    QList<QPointer<My_video_subORC>> m_rerunApproved;
    QList<QPointer<My_video_subORC>> m_rerunSkipped;
};
