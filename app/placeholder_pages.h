#pragma once
// Pages that hold the task list's and the account window's places in the main window until those
// windows join it. They offer the same interface the main window uses of them.

#include <QLabel>
#include <QWidget>

// The task list panel's place: a batch is running while isRunning is set; clickStopButton asks it
// to stop; batchEndedSig says that it has really ended (all its job threads finished).
class TaskListPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit TaskListPlaceholder(QWidget *parent = nullptr);

    bool isRunning = false;
    // How often a stop was asked for.
    int stopRequests = 0;
    void clickStopButton();

signals:
    void batchEndedSig();

private:
    QLabel m_label;
};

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
