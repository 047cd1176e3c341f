#pragma once
// One row of the subtitle block list: edits one block of the open job in place. It shows the
// block's index, a seek button, the start and end times as "hh:mm:ss,zzz", the text and, when the
// job shows translations, the translation in the job's current target language, with buttons to
// insert a new block after it and to delete it. The row finds its block by uuid each time it writes.
// Its text editors show the documents of the row's state, which outlive the widget; the list binds a
// row widget to another block when it scrolls.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "editor/subtitle_row_state.h"
#include "ui_srt_custom_item.h"

class My_video_subORC;
class VideoQtWidgets;
class QLineEdit;
class QTextDocument;

class SRTCustomItem : public QWidget
{
    Q_OBJECT

public:
    // A row bound to the block with this uuid. The state holds its documents; without one the row
    // makes its own.
    SRTCustomItem(My_video_subORC *task, QString uuid, SubtitleRowState *state = nullptr);
    ~SRTCustomItem() override;

    // Binds the row to another block (rows are reused as the list scrolls): the fields show that
    // block and its state's documents. unbind lets go of the state's documents.
    void bind(My_video_subORC *task, QString uuid, SubtitleRowState *state);
    void unbind();

    // The editor whose play position and frame the row's context actions use.
    void setVideoWidget(VideoQtWidgets *editor);
    // Sets index_label to the block's current index (-1 when it is gone).
    void refreshIndex();

    const QString &uuid() const { return m_uuid; }
    SubtitleRowState *state() const { return m_state; }

signals:
    void setVideoPosition(qint64 time);
    void del_obj(QString uuid);
    void add_obj(QString uuid);

private:
    void initContextMenus();
    void writeTime(bool in);
    void updateTextBorder();
    void setBorder(QWidget *field, const QString &colour);
    void seek();
    void insertCurrentPosition(QLineEdit *field);
    void insertRecognisedText();
    void showMenu(QWidget *owner, QMenu *menu, const QPoint &pos);

    Ui::SRTCustomItemClass ui;
    QString m_uuid = QStringLiteral("-1");
    QPointer<My_video_subORC> m_task;
    QPointer<VideoQtWidgets> m_editor;
    SubtitleRowState *m_state = nullptr;
    QTextDocument *m_ownText = nullptr;
    QTextDocument *m_ownTranslation = nullptr;
    qreal m_translationTabStop = 0;
};
