// Export of all results: every completed task's subtitles into one folder, each under a name of its
// own that no existing file has, then the statistics.
#include "tasks/task_list_widgets_class.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/reveal_hook.h"
#include "tasks/subtitle_export.h"
#include "tasks/task_list_obj.h"

// Type 0 writes SRT, any other value plain text. The work runs in two passes: the first claims a
// path for each completed job, the second writes the texts. Cancelling the folder dialog returns
// before anything is changed.
void TaskListWidgetsClass::exportAll(int type)
{
    FileRequest files;
    files.kind = FileRequest::Folder;
    files.title = tr("选择保存目录");
    const QStringList movies = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
    files.directory = movies.isEmpty() ? QDir::homePath() : movies.first();
    files.parent = this;
    files.fileKind = FileKind::Export;
    const QStringList chosen = Prompts::choosePaths(files);
    if (chosen.isEmpty())
        return;
    const QString folder = chosen.first();
    outputDir = folder;
    // The folder is stored before any write, so the choice is kept even if every export fails.
    settings.setValue(QStringLiteral("info/outpath"), folder);
    const QString suffix = type == 0 ? QStringLiteral("srt") : QStringLiteral("txt");

    struct Target
    {
        My_video_subORC *job;
        QString path;
    };
    QList<Target> targets;
    QStringList failures;
    const QDir dir(folder);
    for (My_video_subORC *job : std::as_const(tasks->tasks)) {
        // Unfinished jobs count as failures too, so the statistics name them.
        if (job->status != JobStatus::Completed) {
            failures << job->file_name;
            continue;
        }
        QString error;
        // baseName stops at the first dot: "talk.1.mp4" and "talk.2.mp4" both ask for "talk", and
        // the claim has to keep them apart.
        const QString path = SubtitleExport::claimFreeName(dir, QFileInfo(job->raw_path).baseName(), suffix, &error);
        if (path.isEmpty()) {
            qWarning() << "no file for" << job->raw_path << "in" << folder << error;
            failures << job->file_name;
            continue;
        }
        targets << Target{job, path};
    }
    int written = 0;
    for (const Target &target : std::as_const(targets)) {
        QString error;
        const QString text = type == 0 ? target.job->getSRTText() : target.job->getTXTText();
        if (SubtitleExport::writeAtomically(target.path, text, &error)) {
            // Set only after a successful write, so a job whose export failed keeps its earlier
            // path.
            target.job->out_path = target.path;
            ++written;
        } else {
            qWarning() << "export failed:" << target.path << error;
            // Clears the claimed path, so that a failed write does not leave a useless file under
            // that name.
            QFile::remove(target.path);
            failures << target.job->file_name;
        }
    }

    if (written > 0)
        markModified(); // the tasks now name the files written for them
    // Each job ends up either in written or in failures, so the two counts add up to the total: of
    // five jobs, one unfinished and one not writable give 3 / 5 and 2 / 5.
    const int total = int(tasks->tasks.size());
    QString text = tr("成功：") + QStringLiteral(" %1 / %2").arg(written).arg(total) + QStringLiteral("\n\n") + tr("失败:")
                   + QStringLiteral(" %1 / %2").arg(failures.size()).arg(total) + QStringLiteral("\n");
    for (const QString &name : std::as_const(failures))
        text += name + QStringLiteral("\n");
    PromptRequest request;
    request.kind = PromptRequest::Information;
    request.title = tr("导出统计");
    request.text = text;
    request.acceptText = QObject::tr("显示输出文件夹");
    request.rejectText = QObject::tr("关闭");
    request.parent = this;
    if (Prompts::ask(request))
        revealFile(QUrl::fromLocalFile(outputDir));
}
