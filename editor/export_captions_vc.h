#pragma once
// The dialog that exports one job's subtitles: one of the four layouts of text and translation and
// one of the two output types (SRT or plain text), an editable preview, and copying it to the
// clipboard or saving it to a file. The text is built by the job; the chosen layout is written into
// the job and stays its layout.

#include <QDialog>
#include <QPointer>

class My_video_subORC;
class QAbstractButton;

namespace Ui {
class ExportCaptionsVCClass;
}

class ExportCaptionsVC : public QDialog
{
    Q_OBJECT

public:
    explicit ExportCaptionsVC(QWidget *parent = nullptr);
    ~ExportCaptionsVC() override;

    void setTask(My_video_subORC *job);

    int chosenLayout() const { return m_chosenLayout; }
    int outputType() const { return m_outputType; }

private:
    void refreshPreview();
    void onLayoutClicked(QAbstractButton *button);
    void onTypeClicked(QAbstractButton *button);
    void onCopyClicked();
    void onSaveClicked();
    void warnEmpty();

    Ui::ExportCaptionsVCClass *ui;
    QPointer<My_video_subORC> m_task;
    int m_chosenLayout = 0;
    int m_outputType = 0;
};
