/*
 * Mirrors one download entry as a row. The entry holds the state: its updataSig signal triggers
 * refresh, which redraws the row from the entry's fields, and the button calls start or stop on
 * it. The entry is used without a null check, so it must be valid and outlive the row.
 */
#include "app/download_custom_item.h"

#include "app/download_list_obj.h"

#include <QFontMetrics>
#include <QIcon>

namespace {
const QString kIconPath = QStringLiteral(":/new/1_1image/Resource/image/iconsetUI/1.1/");
constexpr int kImageSide = 24;
// Room the icon, the button and the margins take beside the second line.
constexpr int kBesideInfo = 170;
} // namespace

DownloadCustomItem::DownloadCustomItem(DownloadListOBJ *entry_) : QWidget(nullptr), entry(entry_)
{
    ui.setupUi(this);
    connect(entry, &DownloadListOBJ::updataSig, this, &DownloadCustomItem::refresh);
    // Fills the row once directly, without waiting for a first signal.
    refresh();
    connect(ui.pushButton, &QPushButton::clicked, this, &DownloadCustomItem::onButtonClicked);
}

void DownloadCustomItem::refresh()
{
    ui.name_label->setText(entry->name);
    showInfo();

    if (entry->percent > 0) {
        ui.pushButton->setIcon(QIcon(kIconPath + QStringLiteral("icloud.slash.svg")));
        ui.pushButton->setText(tr("停止"));
    } else {
        ui.pushButton->setIcon(QIcon(kIconPath + QStringLiteral("icloud.and.arrow.down.fill.svg")));
        ui.pushButton->setText(tr("下载"));
    }
    // Hidden first and shown again only for an uninstalled entry that is downloading, so no bar
    // lingers from an earlier state.
    ui.progressBar->hide();

    const QSize side(kImageSide, kImageSide);
    if (entry->isInstalled) {
        ui.imagelabel->setPixmap(QIcon(kIconPath + QStringLiteral("arrow.down.circle.fill.svg")).pixmap(side));
        ui.pushButton->hide();
    } else {
        ui.imagelabel->setPixmap(QIcon(kIconPath + QStringLiteral("arrow.down.circle.svg")).pixmap(side));
        ui.pushButton->show();
        if (entry->isDownloading) {
            ui.progressBar->setValue(entry->percent);
            ui.progressBar->show();
        }
    }
}

void DownloadCustomItem::showInfo()
{
    // Without an error, the tooltip and red colour left by a previous failure must be cleared too.
    if (entry->errorText.isEmpty()) {
        ui.infolabel->setText(entry->text);
        ui.infolabel->setToolTip(QString());
        ui.infolabel->setStyleSheet(QString());
        return;
    }
    const QString line = entry->text + QStringLiteral("  ") + tr("下载失败：") + entry->errorText;
    // A row 500 pixels wide leaves 330 for the text; below 290 the minimum of 120 applies. The
    // tooltip keeps the full line.
    const int room = qMax(120, width() - kBesideInfo);
    ui.infolabel->setText(QFontMetrics(ui.infolabel->font()).elidedText(line, Qt::ElideRight, room));
    ui.infolabel->setToolTip(line);
    ui.infolabel->setStyleSheet(QStringLiteral("color: #c0392b;"));
}

void DownloadCustomItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The shortened text depends on the width, so it is computed again after each resize.
    showInfo();
}

void DownloadCustomItem::onButtonClicked()
{
    if (entry->isDownloading) {
        entry->stop();
        return;
    }
    entry->start();
    // The flag is read again after start, so the bar appears at once only if the entry reports a
    // running transfer.
    if (entry->isDownloading)
        ui.progressBar->show();
}
