// Copying a task's recognition settings to the clipboard and pasting chosen groups of them onto the
// selected tasks.
#include "tasks/task_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>

#include "model/my_clip_data.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/window_prompts.h"

namespace {

// Written into formatTag by the copy and demanded by decode, so a clip with another tag is
// refused.
constexpr qint32 kTaskProperties = 2;

// An unknown size is returned as -1 by -1. Two unknown sizes therefore compare equal, and pasting
// between such tasks reports no mismatch.
QSize videoSizeOf(const My_video_subORC *job)
{
    const QVariant value = job->metaData.value(QMediaMetaData::Resolution);
    const QSize size = value.toSize();
    return value.isValid() && size.isValid() ? size : QSize(-1, -1);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The engine a recognition mode runs; -1 for a mode that runs none (play-through, unknown).
int engineOfMode(int mode)
{
    switch (mode) {
    case RecognitionMode::SystemOcr: return EngineId::SystemOcr;
    case RecognitionMode::Whisper:
    case RecognitionMode::RestWhisper: return EngineId::Whisper;
    case RecognitionMode::PaddleOcr: return EngineId::PaddleOcr;
    default: return -1;
    }
}

// The test for a negative engine comes first, so a mode that runs no engine is never offered,
// whatever the list holds.
bool offersMode(const My_video_subORC *job, int mode)
{
    const int engine = engineOfMode(mode);
    return engine >= 0 && job->engine.offeredEngineIds.contains(engine);
}

// A task of a file without pictures: no rectangle concerns it.
bool isAudioTask(const My_video_subORC *job)
{
    // An empty list of engines proves nothing about the file, so such a task is treated as one
    // with pictures and can still receive a rectangle.
    const QList<int> &offered = job->engine.offeredEngineIds;
    return !offered.isEmpty() && !offered.contains(EngineId::SystemOcr) && !offered.contains(EngineId::PaddleOcr);
}

} // namespace

namespace TaskClipboard {

// The streamed bytes are binary; Base64 makes them plain ASCII, which passes through the clipboard
// as ordinary text.
QString encode(const MyClipData &clip)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << clip;
    return QString::fromLatin1(bytes.toBase64());
}

// Reads into a clip of its own and copies the fields over only after the last check, so on false
// the caller's clip is unchanged.
bool decode(const QString &text, MyClipData &clip)
{
    // Surrounding white space is removed first because the strict option refuses any character
    // outside the Base64 alphabet; without that option such characters would be skipped and
    // ordinary text could decode to bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    QDataStream in(decoded.decoded);
    MyClipData read;
    in >> read;
    // The stream must end exactly where the clip does: bytes left over mean the text is something
    // else, even if its beginning could be read.
    if (in.status() != QDataStream::Ok || !in.atEnd() || read.formatTag != kTaskProperties)
        return false;
    clip.formatTag = read.formatTag;
    clip.cropRect = read.cropRect;
    clip.videoSize = read.videoSize;
    clip.frameInterval = read.frameInterval;
    clip.engineId = read.engineId;
    clip.languages = read.languages;
    clip.useVad = read.useVad;
    clip.smartFilter = read.smartFilter;
    clip.inTimeMs = read.inTimeMs;
    clip.outTimeMs = read.outTimeMs;
    return true;
}

} // namespace TaskClipboard

// False when the job is null or was deleted during the wait; the clipboard is then left as it was.
// The QPointer is what notices the deletion, since the event loop can run other actions while this
// method waits.
bool TaskQListWidget::copyTaskToClipboard(My_video_subORC *job_)
{
    // The copy carries the video size: it waits for the task's media information (in the event loop).
    QPointer<My_video_subORC> job(job_);
    if (!job)
        return false;
    waitForMediaInfo({job});
    if (!job)
        return false;
    MyClipData clip;
    clip.formatTag = kTaskProperties;
    clip.cropRect = job->cropRect;
    clip.videoSize = videoSizeOf(job);
    clip.frameInterval = job->frameNumber_orc;
    // Despite its name, this field carries the task's recognition mode; offersMode translates it
    // into an engine when it is pasted.
    clip.engineId = job->mode;
    clip.languages = job->languages;
    clip.useVad = job->isVAD;
    clip.smartFilter = job->isProcessTextV2;
    clip.inTimeMs = job->timeRange_in;
    clip.outTimeMs = job->timeRange_out;
    qDebug() << "---" << clip.engineId << clip.videoSize;
    QApplication::clipboard()->setText(TaskClipboard::encode(clip), QClipboard::Clipboard);
    return true;
}

TaskQListWidget::ClipState TaskQListWidget::readClipboard(MyClipData &clip) const
{
    const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return ClipState::Empty;
    return TaskClipboard::decode(text, clip) ? ClipState::Ok : ClipState::WrongFormat;
}

// With false the first selected task is copied, with true the chooser is opened. The clipboard is
// decoded here only to report an empty or foreign content before the dialog appears.
void TaskQListWidget::copyPasteProperties(bool paste)
{
    if (!paste) {
        const QList<QListWidgetItem *> items = selectedItems();
        if (items.isEmpty())
            return;
        // value() gives a null pointer for a row outside the list, which copyTaskToClipboard
        // answers with false, so no success message appears.
        if (!copyTaskToClipboard(listObj ? listObj->tasks.value(row(items.first())) : nullptr))
            return;
        QString message = tr("拷贝完成");
        if (items.size() >= 3)
            message += QStringLiteral("\n") + tr(" 仅拷贝选中的第一项");
        showAutoCloseMessage(message);
        clearSelection();
        return;
    }
    MyClipData clip;
    switch (readClipboard(clip)) {
    case ClipState::Empty:
        WindowPrompts::warn(this, tr("错误"), tr("粘贴板没有内容"));
        return;
    case ClipState::WrongFormat:
        WindowPrompts::warn(this, tr("错误"), tr("粘贴板内容格式不正确！请从新复制"));
        return;
    case ClipState::Ok:
        // The decoded clip is not handed on: applyPastedProperties reads the clipboard again when
        // the button is clicked, so what counts is the content at that moment.
        showPasteChooser();
        return;
    }
}

// The boxes are built on the first call and reused later, so the user's ticks last from one paste
// to the next.
void TaskQListWidget::showPasteChooser()
{
    pasteDialog.setWindowTitle(tr("选择要粘贴设置属性"));
    pasteDialog.resize(300, 150);
    if (pasteOptionBoxes.isEmpty()) {
        pasteDialog.setObjectName(QStringLiteral("pasteDialog"));
        const QStringList texts{tr("识别框"), tr("识别帧间隔"), tr("识别主语言(识别引擎)"), tr("VAD设置和智能过滤"),
                                tr("识别时间范围出入点")};
        auto *grid = new QGridLayout(&pasteDialog);
        for (int i = 0; i < texts.size(); ++i) {
            auto *box = new QCheckBox(texts.at(i), &pasteDialog);
            // The ids run from 1 to 5 in the order of texts, and the switch in
            // applyPastedProperties relies on them; a text moved or inserted here needs the same
            // change there.
            box->setProperty("optionId", i + 1);
            // Every group starts ticked except the time range, id 5.
            box->setChecked(i + 1 != 5);
            grid->addWidget(box, i, 0);
            pasteOptionBoxes << box;
        }
        auto *ok = new QPushButton(tr("确定"), &pasteDialog);
        ok->setObjectName(QStringLiteral("pasteOkButton"));
        grid->addWidget(ok, int(texts.size()), 0, Qt::AlignRight);
        // The slot runs inside the click, while exec() below is still active; the dialog closes
        // when the slot calls accept().
        connect(ok, &QPushButton::clicked, this, &TaskQListWidget::applyPastedProperties, Qt::DirectConnection);
    }
    pasteDialog.exec();
}

void TaskQListWidget::applyPastedProperties()
{
    MyClipData clip;
    if (readClipboard(clip) != ClipState::Ok)
        return;
    // The size check and the engine rule need each task's media information: it is awaited in the
    // event loop (the chooser stays open meanwhile), and tasks that went meanwhile are left out.
    QList<QPointer<My_video_subORC>> targets;
    // The selected rows are turned into guarded pointers before the wait, because row numbers may
    // no longer fit the same tasks after it.
    for (int r : selectedRows())
        if (My_video_subORC *job = listObj ? listObj->tasks.value(r) : nullptr)
            targets << job;
    waitForMediaInfo(targets);

    QString mismatch;
    QString busy;
    QString keptEngine;
    bool noRectangle = false;
    bool changed = false;
    for (const QPointer<My_video_subORC> &target : std::as_const(targets)) {
        My_video_subORC *job = target;
        if (!job)
            continue;
        // The row is looked up anew for the messages; -1 means the job still exists but has left
        // the list.
        const int r = int(listObj->tasks.indexOf(job));
        if (r < 0)
            continue;
        // A task being recognised keeps its settings, as it may not be deleted or reset either.
        if (listObj->isBusy(job)) {
            busy += QStringLiteral("%1  %2\n").arg(r + 1).arg(job->file_name);
            continue;
        }
        const bool audioTask = isAudioTask(job);
        bool jobChanged = false;
        for (QCheckBox *box : std::as_const(pasteOptionBoxes)) {
            if (!box->isChecked())
                continue;
            switch (box->property("optionId").toInt()) {
            case 1: {
                if (audioTask)
                    break; // a sound file has no picture to cut
                if (!clip.cropRect.isValid()) {
                    noRectangle = true; // copied from a file without pictures: nothing to paste
                    break;
                }
                // A different size is only reported and the rectangle is pasted unscaled: one
                // copied at 1920x1080 keeps its numbers on a 1280x720 video, and the task is named
                // in the closing message.
                const QSize size = videoSizeOf(job);
                if (size != clip.videoSize)
                    mismatch += tr("%1  %2...  模板：%3  视频：%4 \n")
                                    .arg(r + 1)
                                    .arg(job->file_name.left(6), sizeText(clip.videoSize), sizeText(size));
                job->cropRect = clip.cropRect;
                jobChanged = true;
                break;
            }
            case 2:
                // Clipboard text can carry any number, so the interval goes through
                // sanitizedFrameInterval before the task gets it.
                job->frameNumber_orc = My_video_subORC::sanitizedFrameInterval(clip.frameInterval);
                jobChanged = true;
                break;
            case 3:
                // A task never gets an engine its file does not offer (no OCR of a sound file):
                // it keeps its own engine and language.
                if (!offersMode(job, clip.engineId)) {
                    keptEngine += QStringLiteral("%1  %2\n").arg(r + 1).arg(job->file_name);
                    break;
                }
                job->setEngine(clip.engineId);
                // Only the last language of the copied list is passed on; with an empty list
                // setLanguage is not called.
                if (!clip.languages.isEmpty())
                    job->setLanguage(clip.languages.last());
                jobChanged = true;
                break;
            case 4:
                job->isVAD = clip.useVad;
                job->isProcessTextV2 = clip.smartFilter;
                jobChanged = true;
                break;
            case 5:
                job->setInTimeRange(clip.inTimeMs);
                job->setoutTimeRange(clip.outTimeMs);
                jobChanged = true;
                break;
            default:
                break;
            }
        }
        // An editor open on the task shows what was pasted at once.
        if (jobChanged) {
            // The task is marked once, after all ticked groups, while changed gathers the result
            // over all tasks for the single signal at the end.
            changed = true;
            job->markChanged();
        }
    }
    // The chooser is closed before the result is shown, so the message does not appear on top of
    // it.
    pasteDialog.accept();
    QString notes;
    if (noRectangle)
        notes += tr("复制的任务没有识别框（文件没有画面），各任务保留原来的识别框。") + QStringLiteral("\n");
    if (!busy.isEmpty())
        notes += tr("以下任务正在识别，没有粘贴：") + QStringLiteral("\n") + busy;
    if (!keptEngine.isEmpty())
        notes += tr("以下任务的文件不支持所复制的识别引擎，保留了原来的引擎和语言：") + QStringLiteral("\n") + keptEngine;
    // One message at most needs an answer: size mismatches take the other notes along, notes alone
    // come second, and only a paste without remarks gets the message that closes itself.
    if (!mismatch.isEmpty()) {
        WindowPrompts::warn(this, tr("粘贴完成"), tr("粘贴完成\n以下视频尺寸不一致！可能导致错位\n") + mismatch + notes);
    } else if (!notes.isEmpty()) {
        WindowPrompts::warn(this, tr("粘贴完成"), tr("粘贴完成") + QStringLiteral("\n") + notes);
    } else {
        showAutoCloseMessage(tr("粘贴完成"));
    }
    updateRows();
    // Sent once for the whole paste, and not at all when each task was skipped or kept its
    // settings.
    if (changed)
        emit tasksChangedSig();
}
