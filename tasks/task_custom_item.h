#pragma once
// One row of the task list: thumbnail, name, duration, settings summary, progress, status text with
// a coloured dot, and the edit and relink buttons. The row shows its job; it does not own it.

#include <QPixmap>
#include <QWidget>

#include "ui_task_custom_item.h"

class My_video_subORC;

class TaskCustomItem : public QWidget
{
    Q_OBJECT

public:
    explicit TaskCustomItem(QWidget *parent = nullptr);
    // The row of a job; the list view installs it as an item widget.
    TaskCustomItem(My_video_subORC *job, int tag);

    int tag = -1;
    My_video_subORC *job = nullptr;

    // Shows another job in this row (the list view reuses rows while scrolling); null shows none.
    void setJob(My_video_subORC *job, int tag);

    // The status dot of a status (the red one for a missing source file).
    static QPixmap statusDot(int status, bool missing);

public slots:
    // Redraws the row from its job.
    void refresh();
    void onThumbnailLoaded() { refresh(); }
    void onTaskCompleted() { refresh(); }
    // Points a job whose source file is missing at another file.
    void relink();

signals:
    int editpushButt(int tag);
    // The row's job was pointed at another file.
    void relinked();

private:
    Ui::TaskCustomItemClass ui;
    QList<QMetaObject::Connection> jobLinks;
};
