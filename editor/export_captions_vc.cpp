/*
 * Shows a job's subtitles in an editable preview and sends that preview to the clipboard or a
 * file. setTask preselects the job's layout, connects the two button groups and schedules the
 * first fill. After that, each click on a checkable layout or type button asks the job for the
 * text again, which replaces whatever was typed into the preview. Copy and save read the editor
 * and not the job, so edits made since the last refresh are what goes out.
 */
#include "editor/export_captions_vc.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTimer>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "ui_export_captions_vc.h"

ExportCaptionsVC::ExportCaptionsVC(QWidget *parent) : QDialog(parent), ui(new Ui::ExportCaptionsVCClass)
{
    ui->setupUi(this);
    setWindowTitle(tr("导出"));
    connect(ui->copy_pushButton, &QPushButton::clicked, this, &ExportCaptionsVC::onCopyClicked);
    connect(ui->save_pushButton, &QPushButton::clicked, this, &ExportCaptionsVC::onSaveClicked);
}

ExportCaptionsVC::~ExportCaptionsVC()
{
    // The generated form class is no QObject and has no parent, so it is deleted by hand; the
    // widgets it points to belong to the dialog.
    delete ui;
}

void ExportCaptionsVC::setTask(My_video_subORC *job)
{
    m_task = job;
    connect(ui->outSrtTyoeButtonGroup, &QButtonGroup::buttonClicked, this, &ExportCaptionsVC::onLayoutClicked);
    if (job) {
        QAbstractButton *layoutButtons[] = {ui->outRawradioButton, ui->only_translations_radioButton,
                                            ui->translation_below_radioButton, ui->translation_above_radioButton};
        // The stored layout is used as the index, so the order of layoutButtons has to follow the
        // layout values. setChecked does not emit buttonClicked, so preselecting writes nothing
        // back to the job.
        if (job->srt_layout >= 0 && job->srt_layout <= 3)
            layoutButtons[job->srt_layout]->setChecked(true);
        // With no translation language there is nothing for these three layouts to show, so only
        // the source text stays selectable.
        if (job->translation_languages.isEmpty()) {
            ui->only_translations_radioButton->setEnabled(false);
            ui->translation_below_radioButton->setEnabled(false);
            ui->translation_above_radioButton->setEnabled(false);
        }
    }
    connect(ui->subtitle_type_buttonGroup, &QButtonGroup::buttonClicked, this, &ExportCaptionsVC::onTypeClicked);
    // The timer is bound to this dialog, so the call is dropped if the dialog is destroyed within
    // the 100 ms.
    QTimer::singleShot(100, this, &ExportCaptionsVC::refreshPreview);
}

void ExportCaptionsVC::refreshPreview()
{
    // Plain text: tags and line breaks of the subtitles are part of what is exported.
    ui->textEdit->setPlainText(m_task ? m_task->getSubtitleText(m_outputType) : QString());
}

void ExportCaptionsVC::onLayoutClicked(QAbstractButton *button)
{
    if (!button->isCheckable())
        return;
    // Buttons are told apart by their object names in the form: renaming one there still compiles,
    // but its click then leaves m_chosenLayout as it was.
    const QString name = button->objectName();
    if (name == QLatin1String("only_translations_radioButton"))
        m_chosenLayout = SrtLayout::TranslationOnly;
    else if (name == QLatin1String("translation_below_radioButton"))
        m_chosenLayout = SrtLayout::SourceOverTranslation;
    else if (name == QLatin1String("translation_above_radioButton"))
        m_chosenLayout = SrtLayout::TranslationOverSource;
    else if (name == QLatin1String("outRawradioButton"))
        m_chosenLayout = SrtLayout::SourceOnly;
    // Clicking the layout the job already has does not mark the job as changed.
    if (m_task && m_task->srt_layout != m_chosenLayout) {
        m_task->setSRTLayout(m_chosenLayout);
        m_task->markChanged();
    }
    // The preview request passes only the output type, so the layout has to be stored in the job
    // before this call.
    refreshPreview();
    qDebug() << "Selected option:" << button->text();
}

void ExportCaptionsVC::onTypeClicked(QAbstractButton *button)
{
    if (!button->isCheckable())
        return;
    const QString name = button->objectName();
    if (name == QLatin1String("subtitle_type_srt_radioButton"))
        m_outputType = 0;
    else if (name == QLatin1String("subtitle_type_txt_radioButton"))
        m_outputType = 1;
    refreshPreview();
}

void ExportCaptionsVC::warnEmpty()
{
    Prompts::inform(tr("导出失败！"), tr("内容为空"), PromptRequest::Warning);
}

void ExportCaptionsVC::onCopyClicked()
{
    const QString text = ui->textEdit->toPlainText();
    if (text.isEmpty()) {
        warnEmpty();
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    showAutoCloseMessage(tr("拷贝完成"));
}

void ExportCaptionsVC::onSaveClicked()
{
    const QString text = ui->textEdit->toPlainText();
    if (text.isEmpty()) {
        warnEmpty();
        return;
    }
    FileRequest request;
    request.kind = FileRequest::SaveFile;
    // The type picks only the title and filter here; the content is the preview as it stands.
    if (m_outputType == 1) {
        request.title = tr("保存txt文件");
        request.filter = tr("Files (*.txt)");
    } else {
        request.title = tr("保存srt文件");
        request.filter = tr("Files (*.srt)");
    }
    request.parent = this;
    request.fileKind = FileKind::Export;
    // value(0) gives an empty string for an empty list, so a dialog that returns no path ends the
    // save without a message.
    const QString path = Prompts::choosePaths(request).value(0);
    if (path.isEmpty())
        return;
    // Written whole or not at all: an existing file is replaced only once the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Prompts::inform(tr("导出失败！"), tr("无法写入文件：%1\n%2").arg(path, file.errorString()),
                        PromptRequest::Warning);
        return;
    }
    // The result of write is not needed: QSaveFile remembers a write error and commit then fails,
    // leaving an existing file untouched.
    file.write(text.toUtf8());
    if (!file.commit()) {
        Prompts::inform(tr("导出失败！"), tr("无法写入文件：%1\n%2").arg(path, file.errorString()),
                        PromptRequest::Warning);
        return;
    }
    showAutoCloseMessage(tr("完成"));
}
