// The editor's subtitle panel: the block list of a completed job, the subtitle label under the
// picture, SRT import, the tools menu, and the export, translation and find windows.
#include "editor/video_qt_widgets.h"

#include <QCursor>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QMediaPlayer>
#include <QMenu>

#include "editor/export_captions_vc.h"
#include "editor/player_seek.h"
#include "editor/srt_find_vc.h"
#include "editor/translation_hook.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "model/srt_time.h"
#include "tasks/chinese_script_converter.h"

void VideoQtWidgets::setupSubtitlePanel()
{
    connect(form.listWidget, &SRTQListWidget::setVideoPosition, this, [this](qint64 time) {
        if (m_seeker)
            m_seeker->seek(time);
    });
    showSubtitlePanel();
    connect(form.add_srtfile_button, &QPushButton::clicked, this, &VideoQtWidgets::addSrtFile);
    connect(form.export_button, &QPushButton::clicked, this, &VideoQtWidgets::openExportDialog);
    connect(form.toolButton, &QToolButton::clicked, this, &VideoQtWidgets::showSubtitleTools);
    connect(form.toTranslationVC_pushButton, &QPushButton::clicked, this, &VideoQtWidgets::openTranslationDialog);
    connect(form.find_pushButton, &QPushButton::clicked, this, &VideoQtWidgets::openFindWindow);
    connect(form.isShowSub_checkBox, &QCheckBox::clicked, this,
            [this](bool checked) { form.label_4->setVisible(!checked); });
}

void VideoQtWidgets::showSubtitlePanel()
{
    // The panel exists for a completed job. A job that is reset or run again leaves it (its blocks
    // are gone or about to be replaced); a job that completes brings it with its new blocks.
    const bool completed = m_task && m_task->status == JobStatus::Completed;
    if (completed) {
        if (!m_panelShown) {
            form.listWidget->setTask(m_task, this);
            form.listWidget->clearEdits();
            form.listWidget->refreshList();
        } else if (!form.listWidget->rowsMatchJob()) {
            // Blocks replaced elsewhere: the rows show them, and what Ctrl+Z would bring back is gone.
            form.listWidget->clearEdits();
            form.listWidget->refreshList();
        }
        form.dockWidget->show();
        form.isShowSub_checkBox->show();
        form.label_4->setVisible(!form.isShowSub_checkBox->isChecked());
    } else {
        if (m_panelShown) {
            form.listWidget->setTask(nullptr, this);
            form.listWidget->clearEdits();
            form.listWidget->refreshList();
        }
        form.dockWidget->hide();
        form.label_4->hide();
        form.isShowSub_checkBox->hide();
    }
    m_panelShown = completed;
}

void VideoQtWidgets::refreshSubtitleList()
{
    form.listWidget->refreshList();
}

void VideoQtWidgets::showSubtitleAt(qint64 t)
{
    if (!m_task)
        return;
    for (const My_sub_ok &block : std::as_const(m_task->sub_ok_list)) {
        if (block.intime <= t && t <= block.outtime) {
            form.label_4->setText(block.text);
            return;
        }
    }
    form.label_4->setText(QString());
}

void VideoQtWidgets::addSrtFile()
{
    FileRequest request;
    request.kind = FileRequest::OpenFile;
    request.title = tr("添加SRT字幕文件");
    request.filter = tr("Files (*.srt)");
    request.parent = this;
    request.fileKind = FileKind::Subtitles;
    const QPointer<VideoQtWidgets> self(this);
    const QString path = Prompts::choosePaths(request).value(0);
    if (!self || !m_task || path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Error opening file.";
        Prompts::inform(tr("错误"), tr("无法读取字幕文件：%1\n%2").arg(path, file.errorString()),
                        PromptRequest::Warning);
        return;
    }
    QString encoding = QStringLiteral("UTF-8");
    QStringList warnings;
    const std::vector<SRTEntry> entries = parseSRT(&file, encoding, &warnings);
    if (file.error() != QFileDevice::NoError) {
        Prompts::inform(tr("错误"), tr("无法读取字幕文件：%1\n%2").arg(path, file.errorString()),
                        PromptRequest::Warning);
        return;
    }
    if (entries.empty()) {
        Prompts::inform(tr("错误"), tr("没有字幕内容"), PromptRequest::Warning);
        return;
    }
    for (const SRTEntry &entry : entries) {
        My_sub_ok block;
        block.intime = entry.startMs;
        block.outtime = entry.endMs;
        block.text = entry.text;
        m_task->sub_ok_list.append(block);
    }
    form.listWidget->refreshList();
    markJobChanged();
    if (!warnings.isEmpty()) {
        // What the reader could not take as written; a long list is cut after its first ten.
        constexpr int kShown = 10;
        QStringList shown = warnings.mid(0, kShown);
        if (warnings.size() > kShown)
            shown << tr("……另有 %1 处").arg(warnings.size() - kShown);
        Prompts::inform(tr("字幕文件有问题"), shown.join(QLatin1Char('\n')), PromptRequest::Warning);
    }
}

void VideoQtWidgets::showSubtitleTools()
{
    if (!m_toolsMenu) {
        m_toolsMenu = new QMenu(this);
        connect(m_toolsMenu->addAction(tr("删除所有字幕内容")), &QAction::triggered, this,
                &VideoQtWidgets::deleteAllSubtitles);
        connect(m_toolsMenu->addAction(tr("繁体转简体")), &QAction::triggered, this,
                &VideoQtWidgets::convertToSimplified);
    }
    m_toolsMenu->popup(QCursor::pos());
}

void VideoQtWidgets::convertToSimplified()
{
    if (!m_task)
        return;
    if (!ChineseScriptConverter::isAvailable()) {
        // Nothing is converted; the user is told instead of being told it is done.
        Prompts::inform(QString(), tr("繁体转简体不可用：缺少转换数据，字幕未改变"), PromptRequest::Warning);
        return;
    }
    const int count = int(m_task->sub_ok_list.size());
    if (count == 0) {
        Prompts::inform(tr("繁体转简体"), tr("没有字幕内容"));
        return;
    }
    // Every block at once: asked first, and Ctrl+Z in the list takes it back.
    PromptRequest ask;
    ask.kind = PromptRequest::Question;
    ask.title = tr("繁体转简体");
    ask.text = tr("将全部 %1 个字幕块的文字从繁体转为简体？\n在字幕列表中按 Ctrl+Z 可撤销。").arg(count);
    ask.acceptText = tr("转换");
    ask.rejectText = tr("取消");
    ask.parent = this;
    if (!Prompts::ask(ask))
        return;
    form.listWidget->convertTexts([](const QString &text) {
        return QString::fromStdWString(ChineseScriptConverter::toSimplified(text.toStdWString()));
    });
    form.listWidget->setFocus(Qt::OtherFocusReason);
    showAutoCloseMessage(tr("转换完成"));
}

void VideoQtWidgets::deleteAllSubtitles()
{
    if (!m_task)
        return;
    const int count = int(m_task->sub_ok_list.size());
    if (count == 0)
        return;
    PromptRequest ask;
    ask.kind = PromptRequest::Warning;
    ask.title = tr("删除所有字幕内容");
    ask.text = tr("删除全部 %1 个字幕块？\n在字幕列表中按 Ctrl+Z 可撤销。").arg(count);
    ask.acceptText = tr("删除");
    ask.rejectText = tr("取消");
    ask.defaultButton = PromptRequest::RejectDefault;
    ask.parent = this;
    if (!Prompts::ask(ask))
        return;
    form.listWidget->deleteAllBlocks();
    form.listWidget->setFocus(Qt::OtherFocusReason);
}

void VideoQtWidgets::openExportDialog()
{
    if (!m_task)
        return;
    // Modal, but not run in a nested event loop: the editor may close (its job may go) meanwhile,
    // and the dialog then closes with it.
    auto *dialog = new ExportCaptionsVC(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setTask(m_task);
    m_openWindows.append(dialog);
    dialog->show();
}

void VideoQtWidgets::openTranslationDialog()
{
    const TranslationDialogFactory &factory = translationDialogFactory();
    if (!factory || !m_task) {
        qWarning() << "翻译不可用: no translation dialog is installed";
        return;
    }
    QWidget *dialog = factory(m_task, nullptr);
    if (!dialog)
        return;
    // The rows are rebuilt whenever the dialog leaves a page, and once more when it is destroyed.
    connect(dialog, SIGNAL(leavingPage()), this, SLOT(refreshSubtitleList()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    m_openWindows.append(dialog);
    dialog->show();
}

void VideoQtWidgets::openFindWindow()
{
    auto *window = new SrtFindVC(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setListWidget(form.listWidget);
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    m_openWindows.append(window);
    window->show();
}
