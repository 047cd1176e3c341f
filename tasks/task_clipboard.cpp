// Copying a task's recognition settings to the clipboard and pasting chosen groups of them onto the
// selected tasks.
#include "tasks/task_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QGridLayout>
#include <QPushButton>

#include "model/my_clip_data.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/window_prompts.h"

namespace {

constexpr qint32 kTaskProperties = 2;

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

} // namespace

namespace TaskClipboard {

QString encode(const MyClipData &clip)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << clip;
    return QString::fromLatin1(bytes.toBase64());
}

bool decode(const QString &text, MyClipData &clip)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    QDataStream in(decoded.decoded);
    MyClipData read;
    in >> read;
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

void TaskQListWidget::copyTaskToClipboard(My_video_subORC *job)
{
    if (!job)
        return;
    job->ensureMediaInfo();
    MyClipData clip;
    clip.formatTag = kTaskProperties;
    clip.cropRect = job->cropRect;
    clip.videoSize = videoSizeOf(job);
    clip.frameInterval = job->frameNumber_orc;
    clip.engineId = job->mode;
    clip.languages = job->languages;
    clip.useVad = job->isVAD;
    clip.smartFilter = job->isProcessTextV2;
    clip.inTimeMs = job->timeRange_in;
    clip.outTimeMs = job->timeRange_out;
    qDebug() << "---" << clip.engineId << clip.videoSize;
    QApplication::clipboard()->setText(TaskClipboard::encode(clip), QClipboard::Clipboard);
}

TaskQListWidget::ClipState TaskQListWidget::readClipboard(MyClipData &clip) const
{
    const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return ClipState::Empty;
    return TaskClipboard::decode(text, clip) ? ClipState::Ok : ClipState::WrongFormat;
}

void TaskQListWidget::copyPasteProperties(bool paste)
{
    if (!paste) {
        const QList<QListWidgetItem *> items = selectedItems();
        if (items.isEmpty())
            return;
        copyTaskToClipboard(listObj ? listObj->tasks.value(row(items.first())) : nullptr);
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
        WindowPrompts::warn(this, QStringLiteral("错误"), QStringLiteral("粘贴板没有内容"));
        return;
    case ClipState::WrongFormat:
        WindowPrompts::warn(this, tr("错误"), tr("粘贴板内容格式不正确！请从新复制"));
        return;
    case ClipState::Ok:
        showPasteChooser();
        return;
    }
}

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
            box->setProperty("optionId", i + 1);
            box->setChecked(i + 1 != 5);
            grid->addWidget(box, i, 0);
            pasteOptionBoxes << box;
        }
        auto *ok = new QPushButton(tr("确定"), &pasteDialog);
        ok->setObjectName(QStringLiteral("pasteOkButton"));
        grid->addWidget(ok, int(texts.size()), 0, Qt::AlignRight);
        connect(ok, &QPushButton::clicked, this, &TaskQListWidget::applyPastedProperties, Qt::DirectConnection);
    }
    pasteDialog.exec();
}

void TaskQListWidget::applyPastedProperties()
{
    MyClipData clip;
    if (readClipboard(clip) != ClipState::Ok)
        return;
    QString mismatch;
    for (int r : selectedRows()) {
        My_video_subORC *job = listObj ? listObj->tasks.value(r) : nullptr;
        if (!job)
            continue;
        job->ensureMediaInfo();
        for (QCheckBox *box : std::as_const(pasteOptionBoxes)) {
            if (!box->isChecked())
                continue;
            switch (box->property("optionId").toInt()) {
            case 1: {
                const QSize size = videoSizeOf(job);
                if (size != clip.videoSize)
                    mismatch += QStringLiteral("%1  %2...  模板：%3  视频：%4 \n")
                                    .arg(r + 1)
                                    .arg(job->file_name.left(6), sizeText(clip.videoSize), sizeText(size));
                job->cropRect = clip.cropRect;
                break;
            }
            case 2:
                job->frameNumber_orc = My_video_subORC::sanitizedFrameInterval(clip.frameInterval);
                break;
            case 3:
                job->setEngine(clip.engineId);
                if (!clip.languages.isEmpty())
                    job->setLanguage(clip.languages.last());
                break;
            case 4:
                job->isVAD = clip.useVad;
                job->isProcessTextV2 = clip.smartFilter;
                break;
            case 5:
                job->setInTimeRange(clip.inTimeMs);
                job->setoutTimeRange(clip.outTimeMs);
                break;
            default:
                break;
            }
        }
    }
    pasteDialog.accept();
    if (!mismatch.isEmpty()) {
        WindowPrompts::warn(this, tr("粘贴完成"), tr("粘贴完成\n以下视频尺寸不一致！可能导致错位\n") + mismatch);
    } else {
        showAutoCloseMessage(tr("粘贴完成"));
    }
    updateRows();
}
