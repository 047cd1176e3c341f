#pragma once
// The page that holds the account window's place in the main window until that window joins it. It
// offers the same interface the main window uses of it.

#include <QLabel>
#include <QWidget>

// The account window's place.
class AccountPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit AccountPlaceholder(QWidget *parent = nullptr);

    void setCurrentTab(int tab);
    int currentTab() const { return m_tab; }

private:
    QLabel m_label;
    int m_tab = 0;
};
