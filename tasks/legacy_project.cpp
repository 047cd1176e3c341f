// Opening a project archive of the older edition (".lqxocr"): the projvault library reads the
// archive into plain records, and each record becomes a job of the list.
//
// The archived values are written into each job before it is bound to its file, and the job is
// marked as coming from a stored project: its media step, however late it comes, then keeps them
// and fills only what the archive left unset or unusable (the range, the rectangle, the engine, a
// status of a task that never got ready).
#include "tasks/task_list_widgets_class.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/legacy_import.h"
#include "tasks/task_list_obj.h"

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The archived rectangle (x, y, width, height; fractions dropped toward zero), or an invalid
// rectangle when its values cannot be a part of a frame: the media step then takes the whole frame.
QRect rectangleOf(const std::vector<double> &values)
{
    constexpr double kLargest = 1 << 20; // far beyond any frame
    if (values.size() != 4)
        return {};
    for (double v : values)
        if (!std::isfinite(v) || v < 0 || v > kLargest)
            return {};
    const QRect rect(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                     static_cast<int>(values[3]));
    return rect.width() > 0 && rect.height() > 0 ? rect : QRect();
}

// A new job holding what the record archived, not yet bound to its file.
My_video_subORC *jobOf(const VaultMy_video_subORC &record)
{
    auto *job = new My_video_subORC(static_cast<QObject *>(nullptr));
    job->loaded_from_project = true;
    // A range whose end does not follow its start is left for the media step (the whole file).
    if (record.timeRange_in >= 0 && record.timeRange_out > record.timeRange_in) {
        job->timeRange_in = record.timeRange_in;
        job->timeRange_out = record.timeRange_out;
    }
    job->progress = std::isfinite(record.out_progress) ? std::clamp(record.out_progress, 0.0f, 1.0f) : 0.0f;
    job->resume_position = std::max<int64_t>(record.log_nowtime_int, 0);
    job->frameNumber_orc = My_video_subORC::sanitizedFrameInterval(record.frameNumber_orc);
    job->cropRect = rectangleOf(record.cropRect);
    for (const VaultMy_sub_ok &block : record.my_sub_ok_list)
        job->sub_ok_list.append(My_sub_ok(block.in_time_int, block.out_time_int, fromUtf8(block.text), {}));
    // A task that never got ready, or that was running when it was saved, is ready to run once its
    // media is known.
    const int status = record.status_int;
    job->status = status == JobStatus::Waiting || status == JobStatus::Completed || status == JobStatus::Failed
                          || status == JobStatus::Cancelled
                      ? status
                      : int(JobStatus::Unknown);
    // An engine number this program does not know is chosen again by the media step.
    if (RecognitionMode::isKnown(record.Identification_engine))
        job->setEngine(record.Identification_engine);
    else
        job->mode = record.Identification_engine;
    return job;
}

} // namespace

void TaskListWidgetsClass::importLegacyProject(const QString &path)
{
    QFile file(path);
    if (!openProjectFile(file))
        return;
    file.close();

    PromptRequest about;
    about.kind = PromptRequest::Plain;
    about.title = tr("警告");
    about.text = tr("本工程文件为mac专用工程文件") + QStringLiteral("\n\n") + tr("再次保存将另存为mac和win通用的工程");
    about.parent = this;
    Prompts::ask(about);

    const std::vector<VaultMy_video_subORC> records = LegacyImport::readArchive(path);
    if (records.empty()) {
        refuseProject(path, tr("文件中没有可以导入的任务，或者文件已损坏"));
        return;
    }

    QList<My_video_subORC *> jobs;
    for (const VaultMy_video_subORC &record : records) {
        My_video_subORC *job = jobOf(record);
        const QString source = fromUtf8(record.path);
        const QFileInfo info(source);
        // Only a readable regular file is opened: a folder, a device or a pipe is never read.
        if (info.isFile() && info.isReadable()) {
            const QUrl url = QUrl::fromLocalFile(source);
            job->setBookmark(url);
            job->setFile(source);
        } else {
            qDebug() << "文件不存在,或者没有权限读取" << source;
            job->raw_path = source;
            job->file_name = info.fileName();
            job->file_missing = true;
        }
        jobs << job;
    }
    // The project path stays: the next save writes this program's own format where the last
    // project was, or asks where. Until then the imported list is unsaved.
    replaceJobs(jobs);
    markModified();
}
