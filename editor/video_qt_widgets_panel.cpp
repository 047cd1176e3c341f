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
    if (m_task->status == JobStatus::Completed) {
        form.listWidget->setTask(m_task, this);
        form.listWidget->refreshList();
        connect(form.listWidget, &SRTQListWidget::setVideoPosition, this, [this](qint64 time) {
            if (m_seeker)
                m_seeker->seek(time);
        });
        form.isShowSub_checkBox->show();
        form.label_4->show();
    } else {
        form.dockWidget->hide();
        form.label_4->hide();
        form.isShowSub_checkBox->hide();
    }
    connect(form.add_srtfile_button, &QPushButton::clicked, this, &VideoQtWidgets::addSrtFile);
    connect(form.export_button, &QPushButton::clicked, this, &VideoQtWidgets::openExportDialog);
    connect(form.toolButton, &QToolButton::clicked, this, &VideoQtWidgets::showSubtitleTools);
    connect(form.toTranslationVC_pushButton, &QPushButton::clicked, this, &VideoQtWidgets::openTranslationDialog);
    connect(form.find_pushButton, &QPushButton::clicked, this, &VideoQtWidgets::openFindWindow);
    connect(form.isShowSub_checkBox, &QCheckBox::clicked, this,
            [this](bool checked) { form.label_4->setVisible(!checked); });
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
    const QPointer<VideoQtWidgets> self(this);
    const QString path = Prompts::choosePaths(request).value(0);
    if (!self || !m_task || path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Error opening file.";
        return;
    }
    QString encoding = QStringLiteral("UTF-8");
    const std::vector<SRTEntry> entries = parseSRT(&file, encoding);
    if (entries.empty()) {
        Prompts::inform(QStringLiteral("错误"), QStringLiteral("没有字幕内容"), PromptRequest::Warning);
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
    for (My_sub_ok &block : m_task->sub_ok_list)
        block.text = QString::fromStdWString(ChineseScriptConverter::toSimplified(block.text.toStdWString()));
    form.listWidget->refreshList();
    showAutoCloseMessage(QStringLiteral("转换完成"));
}

void VideoQtWidgets::deleteAllSubtitles()
{
    if (!m_task)
        return;
    m_task->sub_ok_list.clear();
    form.listWidget->refreshList();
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
