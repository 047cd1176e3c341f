#pragma once
// The row of one downloadable model: icon, name, size text (and why the last transfer failed),
// progress bar and the download/stop button.

#include "ui_download_custom_item.h"

#include <QWidget>

class DownloadListOBJ;

class DownloadCustomItem : public QWidget
{
    Q_OBJECT

public:
    // The row is made without parent; the entry is not owned.
    explicit DownloadCustomItem(DownloadListOBJ *entry);

    // Redraws the row from the entry.
    void refresh();

    Ui::DownloadCustomItemClass ui;
    DownloadListOBJ *entry = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onButtonClicked();
    // The second line: the size text, and why the last transfer failed, shortened to the room.
    void showInfo();
};
