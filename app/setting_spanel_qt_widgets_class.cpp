#include "app/setting_spanel_qt_widgets_class.h"

#include "app/main_window.h"
#include "model/setting_page_hook.h"

SettingSpanelQtWidgetsClass::SettingSpanelQtWidgetsClass(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    ui.tabWidget->setCurrentIndex(2);
}

void SettingSpanelQtWidgetsClass::selectTab(int kind)
{
    if (kind == 1)
        ui.tabWidget->setCurrentWidget(ui.whisper_tab);
    else if (kind == 2)
        ui.tabWidget->setCurrentWidget(ui.ppocr_tab);
}

void installSettingPageHook()
{
    // The main window is built on first use and neither shown nor raised here.
    setShowSettingPageFunction([](int kind) { MainWindow::getInstance()->showSettingsPanel(kind); });
}
