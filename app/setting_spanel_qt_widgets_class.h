#pragma once
// The settings page of the main window: the whisper model tab, the PaddleOCR model tab and the
// general tab.

#include "ui_setting_spanel_qt_widgets_class.h"

#include <QWidget>

class SettingSpanelQtWidgetsClass : public QWidget
{
    Q_OBJECT

public:
    explicit SettingSpanelQtWidgetsClass(QWidget *parent = nullptr);

    // 1: the whisper model tab, 2: the PaddleOCR model tab; other values keep the current tab.
    void selectTab(int kind);

    Ui::SettingSpanelQtWidgetsClassClass ui;
};

// Makes showSettingPage (the core's way to the settings panel) reach this panel in the main window.
void installSettingPageHook();
