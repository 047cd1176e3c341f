/*
 * Draws one task's row from its job and lets the user link that job to another media file. setJob
 * ties the row to a job and subscribes to its signals, which lead to refresh, where the labels,
 * dot and buttons are filled. relink probes the chosen file on a pool thread while a local event
 * loop keeps the window alive, so afterwards it checks again that the job and the row still exist.
 * The dot pixmaps are drawn once and shared by the rows.
 */
#include "tasks/task_custom_item.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "model/srt_time.h"
#include "tasks/task_list_obj.h"

namespace {

// The values index the colour table in dots(), so a new dot needs its colour at the same position;
// DotCount stays last because it sizes that table.
enum Dot { RedDot, GreenDot, GreyDot, OrangeDot, IndigoDot, TealDot, DotCount };

const QList<QPixmap> &dots()
{
    // Drawn on the first call, not at program start, because a QPixmap needs the application
    // object to exist.
    static const QList<QPixmap> pixmaps = [] {
        const QColor colours[DotCount] = {
            QColor(255, 59, 48), QColor(0, 220, 84), QColor(142, 142, 146),
            QColor(255, 142, 0), QColor(81, 79, 189), QColor(78, 201, 176),
        };
        QList<QPixmap> list;
        for (const QColor &colour : colours) {
            QImage image(10, 10, QImage::Format_RGBA8888);
            // A QImage made from a size has uninitialised pixels; the fill also keeps the corners
            // outside the circle transparent.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(0, 0, 10, 10));
            // Ends the painting before fromImage reads the pixels.
            painter.end();
            list << QPixmap::fromImage(image);
        }
        return list;
    }();
    return pixmaps;
}

int dotOf(int status)
{
    switch (status) {
    case JobStatus::Unknown: return IndigoDot;
    case JobStatus::Waiting: return GreyDot;
    case JobStatus::Identifying: return TealDot;
    case JobStatus::Completed: return GreenDot;
    case JobStatus::Failed: return RedDot;
    case JobStatus::Cancelled: return OrangeDot;
    default: return -1;
    }
}

} // namespace

TaskCustomItem::TaskCustomItem(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
}

TaskCustomItem::TaskCustomItem(My_video_subORC *job_, int tag_) : QWidget(nullptr)
{
    ui.setupUi(this);
    // The lambda reads tag when the button is clicked, so a row that setJob has moved to another
    // job reports its present tag.
    connect(ui.editpushButt, &QPushButton::clicked, this, [this] { emit editpushButt(tag); });
    connect(ui.Relink_pushButton, &QPushButton::clicked, this, &TaskCustomItem::relink);
    setJob(job_, tag_);
}

void TaskCustomItem::setJob(My_video_subORC *job_, int tag_)
{
    // The former job's links are cut first: otherwise a reused row would also redraw for a job it
    // no longer shows.
    for (const QMetaObject::Connection &link : std::as_const(jobLinks))
        disconnect(link);
    jobLinks.clear();
    job = job_;
    tag = tag_;
    if (!job)
        return;
    refresh();
    jobLinks << connect(job, &My_video_subORC::loadThumbnail_ok, this, &TaskCustomItem::onThumbnailLoaded)
             << connect(job, &My_video_subORC::completedSig, this, &TaskCustomItem::onTaskCompleted);
}

QPixmap TaskCustomItem::statusDot(int status, bool missing)
{
    // A missing source outranks the status: even a completed job gets the red dot then.
    const int index = missing ? RedDot : dotOf(status);
    return index < 0 ? QPixmap() : dots().at(index);
}

void TaskCustomItem::refresh()
{
    if (!job)
        return;
    // The name's column is narrow: a longer name ends in "…" and shows whole in its tooltip.
    const QString shown = ui.name_label->fontMetrics().elidedText(job->file_name, Qt::ElideMiddle,
                                                                   ui.name_label->maximumWidth());
    ui.name_label->setText(shown);
    ui.name_label->setToolTip(shown == job->file_name ? QString() : job->file_name);
    ui.durationlabel->setText(SRTQTime(job->duration).toString(QStringLiteral("hh:mm:ss")));
    ui.info_label->setText(job->infoText());
    // Rows are reused, so the parts that belong to some states only are reset here and shown again
    // by the branch that needs them.
    ui.Relink_pushButton->hide();
    ui.thumbnaillabel->setPixmap(job->thumbnail());
    ui.progressBar->hide();
    ui.state_label->setToolTip(QString());
    if (job->file_missing) {
        ui.state_label->setText(tr("文件丢失"));
        ui.state_image_label->setPixmap(statusDot(job->status, true));
        ui.Relink_pushButton->show();
        return;
    }
    switch (job->status) {
    case JobStatus::Unknown:
        ui.state_label->setText(tr("未知状态"));
        break;
    case JobStatus::Waiting:
        ui.state_label->setText(tr("读取"));
        break;
    case JobStatus::Identifying:
        ui.state_label->setText(tr("识别中"));
        // progress is a fraction and the cast cuts off decimals: 0.255 shows as 25.
        ui.progressBar->setValue(int(job->progress * 100));
        ui.progressBar->show();
        break;
    case JobStatus::Completed:
        // A run that kept no block says so, and why, instead of passing for a result.
        ui.state_label->setText(job->sub_ok_list.isEmpty() ? tr("完成（无字幕）") : tr("完成"));
        ui.state_label->setToolTip(job->sub_ok_list.isEmpty() && job->info.isEmpty()
                                       ? tr("识别完成，但没有得到字幕")
                                       : job->info);
        break;
    case JobStatus::Failed:
        ui.state_label->setText(tr("错误"));
        ui.state_label->setToolTip(job->info);
        break;
    case JobStatus::Cancelled:
        ui.state_label->setText(tr("取消"));
        break;
    default:
        return;
    }
    ui.state_image_label->setPixmap(statusDot(job->status, false));
}

void TaskCustomItem::relink()
{
    if (!job)
        return;
    FileRequest request;
    request.kind = FileRequest::OpenFile;
    request.title = tr("链接文件");
    request.directory = job->raw_path;
    request.filter = tr("Files (*)");
    request.parent = this;
    request.fileKind = FileKind::Media;
    const QStringList chosen = Prompts::choosePaths(request);
    if (chosen.isEmpty())
        return;
    // Only a readable media file is linked; the file is read on the pool, the row waits in the event
    // loop (the row may show another task by then: the job is held by pointer).
    QPointer<My_video_subORC> target(job);
    QPointer<TaskCustomItem> self(this); // the list view may reuse or delete rows meanwhile
    const QString path = chosen.first();
    QFutureWatcher<QString> watcher;
    QEventLoop loop;
    // Connected before setFuture, so that the end of the probe cannot be missed.
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([path] { return TaskListOBJ::unreadableReason(probeLocalMedia(path), path); }));
    // result() would block the window until the probe ends, hence the loop. A probe that ends just
    // after this check still quits the loop, because finished arrives as an event.
    if (!watcher.isFinished())
        loop.exec();
    const QString why = watcher.result();
    if (!why.isEmpty()) {
        PromptRequest refusal;
        refusal.kind = PromptRequest::Warning;
        refusal.title = tr("不能链接文件");
        refusal.text = tr("所选文件不是可以读取的音频或视频文件，任务仍然链接原来的文件：") + QStringLiteral("\n") + path
                       + QStringLiteral("\n") + why;
        refusal.parent = self ? self->window() : nullptr;
        Prompts::ask(refusal);
        return;
    }
    if (!target)
        return;
    // The job is relinked even when the row that asked for it is gone; only the redraw and the
    // signal below need the row.
    target->reloadFile(QUrl::fromLocalFile(path));
    if (!self)
        return;
    // By now the row may show another job, which this link did not change.
    if (job == target)
        refresh();
    emit relinked();
}
