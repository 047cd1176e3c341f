// Project files of the task list: open, save, the automatic save, and reading a project into the
// list. A project is read whole into a list of its own first, so a file that cannot be read leaves
// the current list and project path as they are; a project is written whole or not at all.
#include "tasks/task_list_widgets_class.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/window_prompts.h"

namespace {
constexpr int kRowRefreshDelayMs = 2000;
const QString kProjectSuffix = QStringLiteral("wlqxocr");
const QString kLegacySuffix = QStringLiteral("lqxocr");

// Called once a read has ended with a status other than Ok, so the default branch covers the
// statuses that are neither a short nor a corrupt file.
QString streamProblem(QDataStream::Status status)
{
    switch (status) {
    case QDataStream::ReadPastEnd: return TaskListWidgetsClass::tr("文件不完整");
    case QDataStream::ReadCorruptData: return TaskListWidgetsClass::tr("文件已损坏");
    default: return TaskListWidgetsClass::tr("文件不是工程文件");
    }
}
} // namespace

// One question at most is asked before the file dialog: unsaved changes go through
// saveChangesFirst, an unchanged list that holds tasks gets a plain confirmation, and an empty
// list gets none. Nothing is replaced here; that is left to the reader chosen by suffix, so
// cancelling the dialog keeps the list.
void TaskListWidgetsClass::openProject()
{
    if (refuseWhileRunning())
        return;
    if (isModified()) {
        // What would be lost is offered for saving first; the list is then replaced without another
        // question.
        if (!saveChangesFirst(tr("当前任务列表有未保存的更改。打开其他工程之前是否保存？")))
            return;
    } else if (!tasks->tasks.isEmpty()) {
        if (!WindowPrompts::warn(this, tr("警告"), tr("打开新项目，会覆盖当前项目。是否打开"), WindowPrompts::YesNo,
                                 PromptRequest::RejectDefault))
            return;
    }
    FileRequest files;
    files.kind = FileRequest::OpenFile;
    files.title = tr("打开工程");
    files.filter = tr("Files (*.wlqxocr *.lqxocr)");
    files.parent = this;
    files.fileKind = FileKind::Project;
    const QStringList chosen = Prompts::choosePaths(files);
    if (chosen.isEmpty())
        return;
    const QString path = chosen.first();
    // suffix() is the part after the last dot: "a.b.lqxocr" goes to the legacy import, and
    // anything else, a name without a suffix included, goes to readProject.
    if (QFileInfo(path).suffix() == kLegacySuffix)
        importLegacyProject(path);
    else
        readProject(path);
}

// False covers a declined empty list, a cancelled file dialog and a failed write alike; only the
// last has shown its reason to the user.
bool TaskListWidgetsClass::saveProject(bool showMessage)
{
    if (tasks->tasks.isEmpty()) {
        if (!WindowPrompts::warn(this, tr("警告"), tr("列表为空,是否继续保存"), WindowPrompts::YesNo,
                                 PromptRequest::RejectDefault))
            return false;
    }
    const QString target = projectTarget();
    return !target.isEmpty() && writeProject(target, showMessage);
}

// Asks for a file only while the project has no path. The choice is not stored here: writeProject
// sets projectPath after a successful commit, so a first save that fails leads to the dialog again
// next time.
QString TaskListWidgetsClass::projectTarget()
{
    if (!projectPath.isEmpty())
        return projectPath;
    FileRequest files;
    files.kind = FileRequest::SaveFile;
    files.title = tr("保存工程");
    files.filter = tr("Files (*.wlqxocr)");
    files.parent = this;
    files.fileKind = FileKind::Project;
    const QStringList chosen = Prompts::choosePaths(files);
    if (chosen.isEmpty())
        return QString();
    QString target = chosen.first();
    // "movie" becomes "movie.wlqxocr", while "movie.v2" already has a suffix and stays as typed.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".") + kProjectSuffix;
    return target;
}

bool TaskListWidgetsClass::writeProject(const QString &target, bool showMessage)
{
    // QSaveFile collects the data in a temporary file and puts it in place of the target only in
    // commit(); leaving without a commit drops the temporary file and keeps the old project.
    QSaveFile file(target);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        QDataStream out(&file);
        out << *tasks;
        // The stream status is tested first, so a list that was not streamed completely never
        // reaches commit().
        written = out.status() == QDataStream::Ok && file.commit();
    }
    if (!written) {
        qWarning() << "project not saved:" << target << file.errorString();
        WindowPrompts::warn(this, tr("保存工程失败"),
                            tr("无法写入工程文件：") + target + QStringLiteral("\n") + file.errorString());
        return false;
    }
    // Taken over only after the commit, so a failed save neither changes the path nor clears the
    // modified flag.
    projectPath = target;
    // Saved: what the open editors show now is what the file holds.
    m_modified = false;
    for (EditorWatch &watch : m_editorWatches)
        if (watch.job)
            watch.record = recordOf(watch.job);
    if (showMessage) {
        PromptRequest request;
        request.kind = PromptRequest::Information;
        request.text = tr("保存成功") + QStringLiteral("\n") + target;
        request.autoCloseMs = 2000;
        request.parent = this;
        Prompts::ask(request);
    }
    return true;
}

// A missing setting counts as switched on. With a known path the save passes false, which drops
// only the success message: an empty list still asks and a failed write still warns.
void TaskListWidgetsClass::autoSaveProject()
{
    if (!settings.value(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, true).toBool())
        return;
    if (!projectPath.isEmpty()) {
        saveProject(false);
        return;
    }
    // "No" holds for the rest of the batch it was asked for: an unattended batch goes on unasked.
    if (m_autoSaveDeclined)
        return;
    if (WindowPrompts::warn(this, tr("警告"), tr("自动保存必须设置保存工程文件"), WindowPrompts::YesNo,
                            PromptRequest::NoDefault)) {
        qDebug() << "Yes";
        // If the file dialog is cancelled here, m_autoSaveDeclined stays unset and the next
        // automatic save asks again.
        saveProject(true);
    } else {
        qDebug() << "NO";
        m_autoSaveDeclined = true;
    }
}

void TaskListWidgetsClass::refuseProject(const QString &path, const QString &reason)
{
    qWarning() << "project not opened:" << path << reason;
    WindowPrompts::warn(this, tr("打开工程失败"), tr("无法打开工程文件：") + path + QStringLiteral("\n") + reason);
}

// Takes the jobs over into the current list and deletes the former ones. The rows go first and the
// list is emptied before qDeleteAll, so neither the view nor tasks->tasks still refers to a job
// while it is being destroyed.
void TaskListWidgetsClass::replaceJobs(const QList<My_video_subORC *> &jobs)
{
    listView()->clear();
    const QList<My_video_subORC *> old = tasks->tasks;
    tasks->tasks.clear();
    qDeleteAll(old);
    listView()->rebuildRows();
    for (My_video_subORC *job : jobs)
        tasks->addTask(job);
    listView()->rebuildRows();
    updateEmptyHint();
    // With this as the context object, the delayed call is dropped when the widget is destroyed
    // before the two seconds are over.
    QTimer::singleShot(kRowRefreshDelayMs, this, [this] { listView()->updateRows(); });
}

// The running check is repeated here because openProject's dialogs lie between its own check and
// this point. On true the file is open for reading; on false the user has been told why.
bool TaskListWidgetsClass::openProjectFile(QFile &file)
{
    const QString path = file.fileName();
    if (refuseWhileRunning())
        return false;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        refuseProject(path, QFileInfo(path).isDir() ? tr("这是一个文件夹") : file.errorString());
        return false;
    }
    return true;
}

void TaskListWidgetsClass::readProject(const QString &path)
{
    QFile file(path);
    if (!openProjectFile(file))
        return;
    TaskListOBJ read(this);
    QDataStream in(&file);
    in >> read;
    file.close();
    // Checked before anything current is touched: a damaged file ends here with the old list, path
    // and modified flag intact.
    if (in.status() != QDataStream::Ok) {
        refuseProject(path, streamProblem(in.status()));
        return;
    }

    // A different version is only announced; the answer is ignored and the project is opened all
    // the same.
    if (read.formatVersion != tasks->formatVersion) {
        WindowPrompts::warn(this, tr("警告"),
                            tr("工程版本和本软件版本不一致，可能打不开") + QStringLiteral("\n") + tr("工程版本号:")
                                + QString::number(read.formatVersion),
                            WindowPrompts::YesOnly, PromptRequest::AcceptDefault);
    }

    // Only now is the current list replaced.
    const QList<My_video_subORC *> jobs = read.tasks;
    // The jobs leave the temporary list before replaceJobs adds them to the current one, so that
    // read no longer holds them when it is destroyed at the end of this method.
    read.tasks.clear();
    for (My_video_subORC *job : jobs) {
        qDebug() << job->raw_path;
        const QFileInfo source(job->raw_path);
        if (!source.exists() || !source.isReadable()) {
            qDebug() << "文件不存在,或者没有权限读取";
            // A task whose source is gone stays in the project and is only marked, so one missing
            // video does not stop the rest from opening.
            job->file_missing = true;
        }
    }
    replaceJobs(jobs);
    // Set after the replacement, so the flag ends as false whatever filling the list did to it.
    projectPath = path;
    m_modified = false;
}
