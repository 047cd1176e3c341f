// Projects of the older edition (".lqxocr" archives) are not read yet: the open operation says so
// and leaves the list as it is.
#include "tasks/task_list_widgets_class.h"

#include <QDebug>

#include "tasks/window_prompts.h"

void TaskListWidgetsClass::importLegacyProject(const QString &path)
{
    qWarning() << "older project archives cannot be opened yet:" << path;
    WindowPrompts::warn(this, tr("警告"), tr("暂时不能打开旧版工程文件：") + QStringLiteral("\n") + path);
}
