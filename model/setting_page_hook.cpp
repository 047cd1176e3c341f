/*
 * Holds one process-wide callback for opening the settings panel; a request made before it is
 * installed is logged and dropped, not queued.
 */
#include "model/setting_page_hook.h"

#include <QDebug>

namespace {
ShowSettingPageFunction &hook()
{
    static ShowSettingPageFunction f;
    return f;
}
} // namespace

void setShowSettingPageFunction(ShowSettingPageFunction function)
{
    hook() = std::move(function);
}

QWidget *showSettingPage(int tab)
{
    if (hook())
        hook()(tab);
    else
        qDebug() << "showSettingPage: no settings panel yet, tab" << tab;
    return nullptr;
}
