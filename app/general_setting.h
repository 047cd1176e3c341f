#pragma once
// The general settings page: automatic project saving and the interface language (which takes
// effect at the next start).

#include "ui_general_setting.h"

#include <QSettings>
#include <QWidget>

class GeneralSetting : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSetting(QWidget *parent = nullptr);

    void onAutoSaveToggled();
    void onLanguageChanged();

    QSettings settings;
    Ui::GeneralSettingClass ui;
};
