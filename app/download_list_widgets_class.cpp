/*
 * Shows download entries as list rows: setList() only stores the pointers, and populate() must
 * follow to make the change visible.
 */
#include "app/download_list_widgets_class.h"

#include "app/download_custom_item.h"

DownloadListWidgetsClass::DownloadListWidgetsClass(QWidget *parent) : QListWidget(parent)
{
}

void DownloadListWidgetsClass::setList(const QList<DownloadListOBJ *> &list)
{
    entries = list;
}

void DownloadListWidgetsClass::populate()
{
    QMutexLocker lock(&m_rebuild);
    const QList<DownloadListOBJ *> copy = entries;
    clear();
    for (DownloadListOBJ *entry : copy) {
        auto *row = new DownloadCustomItem(entry);
        auto *item = new QListWidgetItem;
        // The list does not size an item from its widget, so the row's size is copied.
        item->setSizeHint(row->size());
        addItem(item);
        setItemWidget(item, row);
    }
    update();
}
