#pragma once
// The page that holds the task list's place in the main window until the panel joins it. It offers
// the same interface the main window uses of the panel.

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
