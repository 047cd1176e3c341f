#pragma once
// The list of one settings page's downloadable models, one row per entry.

#include <QList>
#include <QListWidget>
#include <QMutex>

class DownloadListOBJ;

class DownloadListWidgetsClass : public QListWidget
{
public:
    explicit DownloadListWidgetsClass(QWidget *parent = nullptr);

    // Replaces the held entries (not owned); builds no rows.
    void setList(const QList<DownloadListOBJ *> &list);
    // Rebuilds every row from the held entries, in their order.
    void populate();

    QList<DownloadListOBJ *> entries;

private:
    QMutex m_rebuild;
};
