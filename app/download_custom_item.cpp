#include "app/download_custom_item.h"

#include "app/download_list_obj.h"

#include <QFontMetrics>
#include <QIcon>

namespace {
const QString kIconPath = QStringLiteral(":/new/1_1image/Resource/image/iconsetUI/1.1/");
constexpr int kImageSide = 24;
constexpr int kInfoWidth = 230; // room for the second line before it is shortened
} // namespace

DownloadCustomItem::DownloadCustomItem(DownloadListOBJ *entry_) : QWidget(nullptr), entry(entry_)
{
    ui.setupUi(this);
    connect(entry, &DownloadListOBJ::updataSig, this, &DownloadCustomItem::refresh);
    refresh();
    connect(ui.pushButton, &QPushButton::clicked, this, &DownloadCustomItem::onButtonClicked);
}

void DownloadCustomItem::refresh()
{
    ui.name_label->setText(entry->name);
    if (entry->errorText.isEmpty()) {
        ui.infolabel->setText(entry->text);
        ui.infolabel->setToolTip(QString());
        ui.infolabel->setStyleSheet(QString());
    } else {
        const QString line = entry->text + QStringLiteral("  ") + tr("下载失败：") + entry->errorText;
        ui.infolabel->setText(QFontMetrics(ui.infolabel->font()).elidedText(line, Qt::ElideRight, kInfoWidth));
        ui.infolabel->setToolTip(line);
        ui.infolabel->setStyleSheet(QStringLiteral("color: #c0392b;"));
    }

    if (entry->percent > 0) {
        ui.pushButton->setIcon(QIcon(kIconPath + QStringLiteral("icloud.slash.svg")));
        ui.pushButton->setText(tr("停止"));
    } else {
        ui.pushButton->setIcon(QIcon(kIconPath + QStringLiteral("icloud.and.arrow.down.fill.svg")));
        ui.pushButton->setText(tr("下载"));
    }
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

void DownloadCustomItem::onButtonClicked()
{
    if (entry->isDownloading) {
        entry->stop();
        return;
    }
    entry->start();
    if (entry->isDownloading)
        ui.progressBar->show();
}
