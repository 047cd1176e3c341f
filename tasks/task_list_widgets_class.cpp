/*
 * Drives the batch page: it fills the task list, starts and stops the batch, opens editors and
 * tracks unsaved changes. Added files become jobs at once; a FileAdmission waits for their media
 * information, then finishAdmission removes the unreadable ones. A run goes from onRunClicked
 * through runSig to TaskListOBJ::runTasks, whose signals come back to redraw rows, trigger the
 * automatic save and clear isRunning. The panel deletes the jobs at its end, and a job can also go
 * earlier, so admissions, editor watches and rerun answers hold jobs by QPointer.
 */
#include "tasks/task_list_widgets_class.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/editor_opener.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/task_results.h"
#include "tasks/window_prompts.h"

namespace {
constexpr int kRowRefreshDelayMs = 2000;
// With 120 files the parts are 0 to 49, 50 to 99 and 100 to 119, each in its own turn of the event
// loop.
constexpr int kFilesPerTurn = 50;

QString moviesFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
    return locations.isEmpty() ? QDir::homePath() : locations.first();
}
} // namespace

// Carries an editor window's request to apply its job's settings to every task back to the panel.
// The editor is joined by signal name, so the request goes through a slot of this small object.
class EditorRequestRelay : public QObject
{
    Q_OBJECT
public:
    // parent has to be the editor window: closed() passes parent() on as the editor's identity,
    // and the relay is deleted together with it.
    EditorRequestRelay(TaskListWidgetsClass *panel, My_video_subORC *job, QObject *parent)
        : QObject(parent), m_panel(panel), m_job(job)
    {
    }

public slots:
    void applyToAll()
    {
        if (!m_panel || !m_job)
            return;
        // The row is looked up now because rows may have moved since the editor opened; the job
        // pointer is what decides, the row number is only logged.
        m_panel->onApplySettingsToAll(int(m_panel->tasks->tasks.indexOf(m_job)), m_job);
    }
    void closed()
    {
        if (m_panel)
            m_panel->editorGone(parent());
    }

private:
    QPointer<TaskListWidgetsClass> m_panel;
    QPointer<My_video_subORC> m_job;
};

// The files of one addition while their media information is on its way (read in the background):
// once every one is known, or gone, the panel keeps the readable ones and refuses the others.
class FileAdmission : public QObject
{
    Q_OBJECT
public:
    // The panel is also the QObject parent, so the admission is deleted with it and a plain
    // pointer back is enough.
    explicit FileAdmission(TaskListWidgetsClass *panel) : QObject(panel), m_panel(panel) {}

    void add(My_video_subORC *job)
    {
        m_entries.append({QPointer<My_video_subORC>(job), job->raw_path});
        // Queued: the list may change here, never inside the job's own signal.
        connect(job, &My_video_subORC::loadThumbnail_ok, this, &FileAdmission::check, Qt::QueuedConnection);
        // A job deleted while its information is awaited must trigger a check too, or an admission
        // waiting for that job alone would never finish.
        connect(job, &QObject::destroyed, this, &FileAdmission::check, Qt::QueuedConnection);
    }
    // Every file of the addition is a task now.
    void complete()
    {
        // Until this is set check() does nothing: the first part's files may all be known while
        // later parts are still to be added.
        m_complete = true;
        // If every file was known before the flag was set, no further job signal would come, so
        // one check is queued here.
        QMetaObject::invokeMethod(this, &FileAdmission::check, Qt::QueuedConnection);
    }

public slots:
    void check()
    {
        // Several checks can be queued at once; those that arrive after the admission has
        // finished, but before deleteLater takes effect, stop here.
        if (m_done || !m_complete)
            return;
        // An entry whose job was deleted counts as settled.
        for (const auto &entry : std::as_const(m_entries))
            if (entry.first && !entry.first->hasMediaInfo())
                return;
        // Set before the call because finishAdmission deletes the refused jobs, and their
        // destroyed signals queue further checks.
        m_done = true;
        m_panel->finishAdmission(m_entries);
        deleteLater();
    }

private:
    TaskListWidgetsClass *m_panel;
    QList<QPair<QPointer<My_video_subORC>, QString>> m_entries;
    bool m_complete = false;
    bool m_done = false;
};

TaskListWidgetsClass::TaskListWidgetsClass(QWidget *parent)
    : QWidget(parent), settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
{
    ui.setupUi(this);
    resolveOutputDir();

    tasks = new TaskListOBJ(this);
    ui.listWidget->setTaskList(tasks);
    ui.listWidget->rebuildRows();

    connect(ui.listWidget, &TaskQListWidget::editpushButt, this, [this](int row) {
        openEditor(row);
        return 0;
    });
    connect(ui.addpushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::chooseFiles);
    connect(ui.drag_pushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::chooseFiles);
    connect(ui.delpushButton, &QPushButton::clicked, ui.listWidget, &TaskQListWidget::deleteSelected);
    connect(ui.toallsrt_pushButton, &QPushButton::clicked, this, [this] { exportAll(0); });
    connect(ui.toalltxt_pushButton, &QPushButton::clicked, this, [this] { exportAll(1); });
    connect(ui.runpushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::onRunClicked);
    connect(ui.stoppushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::onStopClicked);
    connect(ui.saveproject_pushButton, &QPushButton::clicked, this, [this] { saveProject(true); });
    connect(ui.openproject_pushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::openProject);
    // Panel and list live on the same thread, so emitting runSig calls runTasks directly and
    // returns only when the batch has ended.
    connect(this, &TaskListWidgetsClass::runSig, tasks, &TaskListOBJ::runTasks);
    tasks->confirmRerun = [this](My_video_subORC *job) { return confirmRerun(job); };
    connect(this, &TaskListWidgetsClass::stopSig, tasks, &TaskListOBJ::stopTasks);
    // A progress report redraws the running job's own row.
    connect(tasks, &TaskListOBJ::progress_updataSig, ui.listWidget, &TaskQListWidget::updateRow);
    connect(tasks, &TaskListOBJ::completedSig, this, &TaskListWidgetsClass::onBatchCompleted);
    // A run that ended changed its task: unsaved until the automatic save (or the user) writes it.
    connect(tasks, &TaskListOBJ::taskEndedSig, this, &TaskListWidgetsClass::markModified);
    // completeOneSig comes only when no stop was requested, so a stopped run is not saved from
    // here; its row is redrawn in onBatchCompleted.
    connect(tasks, &TaskListOBJ::completeOneSig, this, [this](int row) {
        ui.listWidget->updateRow(row);
        autoSaveProject();
    });
    connect(ui.listWidget, &TaskQListWidget::delitemSig, this, &TaskListWidgetsClass::updateEmptyHint);
    connect(ui.listWidget, &TaskQListWidget::tasksChangedSig, this, &TaskListWidgetsClass::markModified);

    ui.Cancel_pIndicator->setColor(Qt::gray);
    ui.Cancel_pIndicator->startAnimation();
    // Shown from a click on stop until onBatchCompleted, while the running job is still winding
    // down.
    ui.Cancel_pIndicator->hide();

    setAcceptDrops(true);
    ui.listWidget->setAcceptDrops(true);
    // In an item view the viewport receives the drag and drop events, so the filter sits there and
    // not on the list itself.
    ui.listWidget->viewport()->installEventFilter(this);
    updateEmptyHint();
}

TaskListWidgetsClass::~TaskListWidgetsClass()
{
    // The rows go first, since each holds a plain pointer to its job.
    ui.listWidget->clear();
    const QList<My_video_subORC *> jobs = tasks->tasks;
    // Emptied before the jobs are deleted, so that nothing reacting to a deletion finds a dangling
    // pointer in the list. TaskListOBJ does not free jobs itself.
    tasks->tasks.clear();
    qDeleteAll(jobs);
}

// The serialised job serves as a snapshot: openEditor keeps one, and editorGone and isModified
// compare a fresh one with it. Only what the stream operator writes can therefore count as a
// change.
QByteArray TaskListWidgetsClass::recordOf(const My_video_subORC *job)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << *job;
    return bytes;
}

TaskQListWidget *TaskListWidgetsClass::listView() const
{
    return ui.listWidget;
}

void TaskListWidgetsClass::resolveOutputDir()
{
    const QString stored = settings.value(QStringLiteral("info/outpath")).toString();
    // A stored folder that no longer exists is not writable either, so both cases fall through to
    // the default folder. The stored setting itself is not changed.
    if (!stored.isEmpty() && QFileInfo(stored).isWritable()) {
        outputDir = stored;
        return;
    }
    outputDir = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/lqxocr");
    if (!QDir(outputDir).exists())
        QDir().mkpath(outputDir);
}

void TaskListWidgetsClass::updateEmptyHint()
{
    const bool empty = tasks->tasks.isEmpty();
    ui.listWidget->setVisible(!empty);
    ui.Drag_ui_widget->setVisible(empty);
}

void TaskListWidgetsClass::chooseFiles()
{
    FileRequest request;
    request.kind = FileRequest::OpenFiles;
    request.title = tr("选择视频文件");
    request.directory = moviesFolder();
    request.parent = this;
    request.fileKind = FileKind::Media;
    const QStringList chosen = Prompts::choosePaths(request);
    if (!chosen.isEmpty())
        addFiles(chosen);
}

void TaskListWidgetsClass::addFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Folders are passed over: their files are not added.
            qDebug() << "folder passed over" << path;
            continue;
        }
        // Paths that name no existing file are left out without a message.
        if (info.isFile())
            files << path;
    }
    if (files.isEmpty()) {
        updateEmptyHint();
        return;
    }
    // Every file becomes a task right away (a large addition in parts); the background pool reads
    // what each holds (the window never waits for a file), and the rows show each task's state until
    // its information arrives. Files that turn out to be no readable media leave the list again and
    // are named in one warning.
    addInTurns(files, 0, new FileAdmission(this));
}

void TaskListWidgetsClass::addInTurns(const QStringList &files, int from, FileAdmission *admission)
{
    // A large addition goes in parts, one per turn of the event loop, so that the window keeps
    // answering while thousands of rows appear.
    const int to = int(std::min<qsizetype>(files.size(), from + kFilesPerTurn));
    for (int i = from; i < to; ++i) {
        tasks->addFile(QUrl::fromLocalFile(files.at(i)));
        // addFile appends, so the last job is the one just made for this file.
        admission->add(tasks->tasks.last());
    }
    markModified();
    ui.listWidget->setCurrentRowIndex(int(tasks->tasks.size()) - 1);
    ui.listWidget->rebuildRows();
    updateEmptyHint();
    if (to < files.size()) {
        QPointer<FileAdmission> pending(admission);
        // With this as context object the call is dropped if the panel is destroyed before the
        // timer fires.
        QTimer::singleShot(0, this, [this, files, to, pending] {
            if (pending)
                addInTurns(files, to, pending);
        });
        return;
    }
    // Reached by the last part only; the earlier ones return above, so the admission closes when
    // every file has its job.
    admission->complete();
    QTimer::singleShot(kRowRefreshDelayMs, Qt::CoarseTimer, this, [this] { ui.listWidget->updateRows(); });
}

void TaskListWidgetsClass::finishAdmission(const QList<QPair<QPointer<My_video_subORC>, QString>> &entries)
{
    QStringList accepted;
    QStringList rejected;
    QList<My_video_subORC *> refused;
    // Runs parallel to rejected: index i means the same file in both. The results are copied
    // because the jobs are deleted below, before the pool thread needs them.
    QList<MediaProbeResult> probes; // what was found in each refused file
    for (const auto &entry : entries) {
        My_video_subORC *job = entry.first;
        if (!job)
            continue; // deleted meanwhile
        if (TaskListOBJ::isReadableMedia(job->mediaInfo())) {
            accepted << entry.second;
        } else {
            rejected << entry.second;
            refused << job;
            probes << job->mediaInfo();
        }
    }
    qDebug() << "ok" << accepted;
    qDebug() << "no" << rejected;
    if (!refused.isEmpty()) {
        for (My_video_subORC *job : std::as_const(refused)) {
            // Looked up afresh for each job, since every removal shifts the rows behind it: after
            // row 2 goes, the former row 5 is row 4.
            const int row = int(tasks->tasks.indexOf(job));
            // removeAt also deletes the job, so the plain pointers in refused must not be used
            // after this loop.
            if (row >= 0)
                tasks->removeAt(row);
        }
        ui.listWidget->setCurrentRowIndex(int(tasks->tasks.size()) - 1);
        ui.listWidget->rebuildRows();
        updateEmptyHint();
    }
    if (rejected.isEmpty())
        return;
    // Why each file was refused: its first bytes are read on the pool, never here.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, rejected] {
        // This runs inside the watcher's own signal, so the watcher may only be deleted later.
        watcher->deleteLater();
        const QStringList reasons = watcher->result();
        QString text;
        for (qsizetype i = 0; i < rejected.size(); ++i)
            text += rejected.at(i) + QStringLiteral("\n") + tr("（%1）").arg(reasons.value(i)) + QStringLiteral("\n");
        WindowPrompts::warn(this, tr("以下文件不能导入"), text);
    });
    // Both lists are captured by value because the lambda runs on another thread after this method
    // has returned. The reasons come back in the order of rejected, which the warning above relies
    // on.
    watcher->setFuture(QtConcurrent::run([rejected, probes] {
        QStringList reasons;
        for (qsizetype i = 0; i < rejected.size(); ++i)
            reasons << TaskListOBJ::unreadableReason(probes.value(i), rejected.at(i));
        return reasons;
    }));
}

// Has to follow the rules by which runTasks passes over jobs; if they drift apart, the hint in
// onRunClicked appears wrongly or is missing.
bool TaskListWidgetsClass::anyTaskToRun() const
{
    for (const My_video_subORC *job : std::as_const(tasks->tasks)) {
        if (job->file_missing || job->mode == RecognitionMode::PlayThrough)
            continue;
        // A file added a moment ago may still be Unknown without media information. It counts,
        // because runTasks waits for that information and runs the job if it is Waiting
        // afterwards.
        if (job->status == JobStatus::Waiting || (job->status == JobStatus::Unknown && !job->hasMediaInfo()))
            return true;
    }
    return false;
}

void TaskListWidgetsClass::onRunClicked()
{
    const bool starting = !isRunning;
    if (starting) {
        m_autoSaveDeclined = false; // a new batch asks again
        // Edited blocks that a new run would replace are asked about before anything else happens.
        if (!askAboutEditedTasks())
            return;
    }
    if (!tasks->tasks.isEmpty()) {
        autoSaveProject();
    } else {
        WindowPrompts::warn(this, tr("警告"), tr("列表为空,先添加文件"), WindowPrompts::YesOnly);
    }
    // A click during a batch gets only the save above and never starts a second run.
    if (isRunning)
        return;
    // With nothing to run, the batch is started all the same: runTasks then finds no job to run,
    // and completedSig clears isRunning again.
    if (!anyTaskToRun()) {
        // The hint needs at least one failed or cancelled job whose file is present; a list of
        // completed jobs alone gives no message.
        const bool retryable = std::any_of(tasks->tasks.cbegin(), tasks->tasks.cend(), [](const My_video_subORC *job) {
            return !job->file_missing && (job->status == JobStatus::Failed || job->status == JobStatus::Cancelled);
        });
        if (retryable) {
            PromptRequest request;
            request.kind = PromptRequest::Information;
            request.title = tr("没有等待识别的任务");
            request.text = tr("没有等待识别的任务：已取消或出错的任务不会再次识别。")
                           + QStringLiteral("\n")
                           + tr("要再次识别，请在任务的右键菜单中选择“重置”或“仅重置状态”，再点击开始。");
            request.parent = this;
            Prompts::ask(request);
        }
    }
    // Set before the emit, which returns only after the batch. By then onBatchCompleted has
    // cleared the flag, and setting it afterwards would leave the page marked as running for good.
    isRunning = true;
    emit runSig();
}

// Asks once for all edited jobs that the batch would run again and records the answer for
// confirmRerun, which runTasks calls for each such job. False means that the user cancelled and no
// batch may start.
bool TaskListWidgetsClass::askAboutEditedTasks()
{
    // Answers given for an earlier batch do not count for this one.
    m_rerunApproved.clear();
    m_rerunSkipped.clear();
    QList<My_video_subORC *> edited;
    for (My_video_subORC *job : std::as_const(tasks->tasks))
        if (!job->file_missing && job->mode != RecognitionMode::PlayThrough && job->status == JobStatus::Waiting
            && TaskResults::blocksEdited(job))
            edited << job;
    if (edited.isEmpty())
        return true;
    QStringList lines;
    // tr puts in the block count first and arg the file name afterwards, so a name that contains
    // "%n" stays as it is.
    for (const My_video_subORC *job : std::as_const(edited))
        lines << tr("%1（%n 个字幕块）", nullptr, TaskResults::blockCount(job)).arg(job->file_name);
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = tr("再次识别");
    request.text = tr("再次识别会用新的结果替换以下任务的字幕块，对它们的编辑和翻译将丢失：");
    request.informativeText = lines.join(QLatin1Char('\n'));
    request.acceptText = tr("再次识别");
    request.alternateText = tr("跳过这些任务");
    request.rejectText = tr("取消");
    request.defaultButton = PromptRequest::RejectDefault;
    request.parent = window();
    // Filled before the question is shown: a job deleted while it is open turns into a null entry
    // and cannot be confused with a new job at the same address.
    QList<QPointer<My_video_subORC>> answered;
    for (My_video_subORC *job : std::as_const(edited))
        answered << job;
    switch (Prompts::choose(request)) {
    case PromptAnswer::Accepted:
        m_rerunApproved = answered;
        return true;
    case PromptAnswer::Alternate:
        m_rerunSkipped = answered;
        return true;
    case PromptAnswer::Rejected:
        break;
    }
    return false;
}

bool TaskListWidgetsClass::confirmRerun(My_video_subORC *job)
{
    // What was answered when the batch started holds for the batch.
    for (const QPointer<My_video_subORC> &approved : std::as_const(m_rerunApproved))
        if (approved == job)
            return true;
    for (const QPointer<My_video_subORC> &skipped : std::as_const(m_rerunSkipped))
        if (skipped == job)
            return false;
    // A task made to wait again during the batch.
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = tr("再次识别");
    request.text = tr("再次识别会用新的结果替换“%1”的 %n 个字幕块，对它们的编辑和翻译将丢失。", nullptr,
                      TaskResults::blockCount(job))
                       .arg(job->file_name);
    request.acceptText = tr("再次识别");
    request.rejectText = tr("跳过");
    // Confirming without a choice keeps the edited blocks.
    request.defaultButton = PromptRequest::RejectDefault;
    request.parent = window();
    const bool again = Prompts::ask(request);
    (again ? m_rerunApproved : m_rerunSkipped) << QPointer<My_video_subORC>(job);
    return again;
}

void TaskListWidgetsClass::onStopClicked()
{
    // The flag stays true after a stop: the runner still waits for the current job and its
    // threads, and only onBatchCompleted clears it.
    if (!isRunning)
        return;
    emit stopSig();
    ui.Cancel_pIndicator->show();
}

void TaskListWidgetsClass::clickStopButton()
{
    // Goes through the button, so a disabled button ignores this call just as it ignores the
    // mouse.
    ui.stoppushButton->click();
}

void TaskListWidgetsClass::onBatchCompleted()
{
    ui.listWidget->updateRows();
    // Cleared before batchEndedSig, so a slot on that signal already finds the page idle.
    isRunning = false;
    m_autoSaveDeclined = false;
    ui.Cancel_pIndicator->hide();
    emit batchEndedSig();
}

void TaskListWidgetsClass::keyPressEvent(QKeyEvent *event)
{
    qDebug() << "jjj" << event->key();
    // The modifiers must match exactly: Ctrl+Shift+S is not taken here and goes on to the base
    // class.
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
        saveProject(true);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        ui.listWidget->deleteSelected();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskListWidgetsClass::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that is not accepted on entering brings no drop event, so dropEvent sees only drags
    // with URLs.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TaskListWidgetsClass::dropEvent(QDropEvent *event)
{
    droppedUrls(event->mimeData()->urls());
}

bool TaskListWidgetsClass::eventFilter(QObject *watched, QEvent *event)
{
    // Files dropped on the list itself are added like those dropped on the hint.
    if (watched == ui.listWidget->viewport()) {
        // Moves are accepted as well as the entry, or the list's own rules could turn the drag
        // down halfway. QDragEnterEvent derives from QDragMoveEvent, so the one cast fits both
        // types.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                droppedUrls(drop->mimeData()->urls());
                return true;
            }
        }
    }
    // Drags without URLs and other events reach the list's own handling.
    return QWidget::eventFilter(watched, event);
}

void TaskListWidgetsClass::droppedUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    // URLs that are not local files, such as web links, are passed over.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty())
        addFiles(paths);
}

void TaskListWidgetsClass::openEditor(int n)
{
    // value() gives null for a row outside the list, and the QPointer turns null if the job is
    // deleted during the wait below.
    QPointer<My_video_subORC> job = tasks->tasks.value(n);
    if (!job)
        return;
    // The editor shows the frame size and duration at once: it opens once they are known.
    waitForMediaInfo({job});
    // The wait lets events through, so the job may have been deleted meanwhile.
    if (!job)
        return;
    QWidget *editor = openEditorWindow(job);
    qDebug() << n;
    if (!editor)
        return;
    // The snapshot is taken once the window exists, so whatever opening it did to the job does not
    // count as an edit.
    m_editorWatches.append({QPointer<QObject>(editor), job, recordOf(job)});
    auto *relay = new EditorRequestRelay(this, job, editor);
    // Joined by name because the editor is known here only as a QWidget. A misspelt signal or slot
    // name would compile and show up only as a warning at run time.
    connect(editor, SIGNAL(closeSig()), relay, SLOT(closed()));
    connect(editor, SIGNAL(CopyAndPasteClick()), relay, SLOT(applyToAll()));
    // Covers an editor destroyed without closeSig. When both signals come, the first call has
    // removed the watch and the second finds nothing to do.
    connect(editor, &QObject::destroyed, this, [this](QObject *gone) { editorGone(gone); });
}

void TaskListWidgetsClass::editorGone(QObject *editor)
{
    bool found = false;
    // Goes backwards so that removeAt(i) leaves the indexes still to be visited unchanged.
    for (qsizetype i = m_editorWatches.size() - 1; i >= 0; --i) {
        EditorWatch &watch = m_editorWatches[i];
        // Only watches of other living editors are skipped. When destroyed is emitted the QPointer
        // is already null, so a destroyed editor's watch is recognised by its null pointer and not
        // by a match.
        if (watch.editor && watch.editor != editor)
            continue;
        if (watch.editor == editor)
            found = true;
        // Compared with the state at opening: an edit that was undone gives the same bytes and
        // marks nothing. A real change passes into m_modified here, since the watch is about to
        // go.
        if (watch.job && recordOf(watch.job) != watch.record)
            markModified();
        m_editorWatches.removeAt(i);
    }
    if (found)
        onEditorClosed();
}

void TaskListWidgetsClass::onEditorClosed()
{
    ui.listWidget->updateRows();
}

bool TaskListWidgetsClass::isModified() const
{
    // An empty list holds nothing to lose (a project file keeps what was deleted from it).
    if (tasks->tasks.isEmpty())
        return false;
    if (m_modified)
        return true;
    // Edits in an editor that is still open have not reached m_modified, which editorGone sets
    // only at the end, so they are looked up here.
    for (const EditorWatch &watch : m_editorWatches)
        if (watch.editor && watch.job && recordOf(watch.job) != watch.record)
            return true;
    // Without a project file, results exist only in memory, so a completed task or one with
    // subtitle blocks counts as unsaved even when nothing was marked.
    if (projectPath.isEmpty()) {
        for (const My_video_subORC *job : std::as_const(tasks->tasks))
            if (job->status == JobStatus::Completed || !job->sub_ok_list.isEmpty())
                return true;
    }
    return false;
}

void TaskListWidgetsClass::markModified()
{
    m_modified = true;
}

// True means the caller may go on: there was nothing to save, the user declined, or the file was
// written. A cancelled question and a failed write both give false.
bool TaskListWidgetsClass::saveChangesFirst(const QString &question)
{
    QString target;
    switch (askToSaveChanges(question, &target)) {
    case UnsavedAnswer::Save:
        return writeProject(target, false);
    case UnsavedAnswer::Nothing:
    case UnsavedAnswer::DontSave:
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

TaskListWidgetsClass::UnsavedAnswer TaskListWidgetsClass::askToSaveChanges(const QString &question, QString *target,
                                                                            bool evenIfUnmodified)
{
    // evenIfUnmodified widens the question to an unmodified list, but an empty list is never asked
    // about.
    if (!isModified() && !(evenIfUnmodified && !tasks->tasks.isEmpty()))
        return UnsavedAnswer::Nothing;
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = tr("未保存的更改");
    request.text = question;
    request.acceptText = tr("保存");
    request.alternateText = tr("不保存");
    request.rejectText = tr("取消");
    request.defaultButton = PromptRequest::AcceptDefault;
    request.parent = window();
    switch (Prompts::choose(request)) {
    case PromptAnswer::Accepted:
        // The file is settled now, while the user is asked; it is written when the caller is ready.
        *target = projectTarget();
        // Agreeing to save without settling on a file counts as cancelling, so the caller does not
        // go on and lose the tasks.
        return target->isEmpty() ? UnsavedAnswer::Cancel : UnsavedAnswer::Save;
    case PromptAnswer::Alternate:
        return UnsavedAnswer::DontSave;
    case PromptAnswer::Rejected:
        break;
    }
    return UnsavedAnswer::Cancel;
}

void TaskListWidgetsClass::onApplySettingsToAll(int n, My_video_subORC *job)
{
    qDebug() << "选中的" << n;
    ui.listWidget->updateRows();
    // The settings travel through the clipboard, whose former content is replaced. If the copy
    // fails the method stops, or the paste below would give every task what an earlier copy had
    // left there.
    if (!ui.listWidget->copyTaskToClipboard(job))
        return;
    ui.listWidget->selectAll();
    ui.listWidget->copyPasteProperties(true);
}

bool TaskListWidgetsClass::refuseWhileRunning()
{
    // isRunning covers a batch started from this page; the list's own flag also covers a direct
    // call of its public slot runTasks. True tells the caller to give up.
    if (!isRunning && !tasks->isBatchRunning())
        return false;
    WindowPrompts::warn(this, tr("警告"), tr("正在运行，请先停止再打开工程"));
    return true;
}

#include "task_list_widgets_class.moc"
