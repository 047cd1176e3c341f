#pragma once
// The batch page: the task list with its rows, adding files (dialog or drag and drop), starting and
// stopping the batch, opening the editor for a task, exporting all results, and project files.
//
// A batch runs inside the start button's handler (TaskListOBJ::runTasks waits for each job in a
// local event loop); batchEndedSig() tells when it has really ended, its job threads included.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui_task_list_widgets_class.h"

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

    // Project files.
    void openProject();
    void saveProject(bool showMessage);
    void autoSaveProject();
    void readProject(const QString &path);
    // Opens a project archive of the older edition (".lqxocr"): one task per archived task, with its
    // range, rectangle, frame interval, status, engine and subtitle blocks. The project path stays.
    void importLegacyProject(const QString &path);

    TaskQListWidget *listView() const;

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

    Ui::TaskListWidgetsClassClass ui;
};
