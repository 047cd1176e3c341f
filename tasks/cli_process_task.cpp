#include "tasks/cli_parser.h"

#include <QDebug>

void CliParser::runProcessTask(const QString &taskId)
{
    CliTaskRecord record;
    if (!taskRecord(taskId, &record))
        return;
    const QString why = QStringLiteral("recognition jobs are not available in this build");
    qDebug() << "[A] task" << taskId << "failed:" << why;
    finishTask(taskId, false, QString(), QString(), why);
}
