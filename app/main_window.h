#pragma once
// The application's one top-level window: a side bar of tool buttons and a stack of four pages
// (home, task list, account, settings), the menu with the About box and the maker's web pages, and
// the question before closing while a batch runs.

#include "account/user_main_window.h"
#include "app/setting_spanel_qt_widgets_class.h"
#include "tasks/task_list_widgets_class.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>

class QCloseEvent;
class QToolButton;

namespace Ui {
class MainWindow;
}

// The task list panel and the account window of the main window. Their libraries join the window by
// naming their classes here; the main window uses only isRunning, clickStopButton, batchEndedSig,
// askToSaveChanges, writeProject and setCurrentTab of them.
using TaskListPage = TaskListWidgetsClass;
using AccountPage = UserMainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The one window, built on the first call (GUI thread only); never deleted.
    static MainWindow *getInstance(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Marks the shown page: its side button takes the selected look and names the window.
    void markCurrentPage(int page);

    // The side buttons' style sheets, with "#0099cc" in the place of the accent colour.
    static const QString sideButtonStyleSheet;
    static const QString sideButtonSelectedStyleSheet;

    Ui::MainWindow *ui = nullptr;
    // 0 home, 1 task list, 2 settings panel, 3 account window.
    int currentPage = 0;
    // The buttons whose look follows the shown page: home, settings, user, task list.
    QList<QToolButton *> sideButtons;
    AccountPage userWindow;
    TaskListPage taskList;
    SettingSpanelQtWidgetsClass *settingsPanel = nullptr;

public slots:
    // kind 1: the whisper model tab, 2: the PaddleOCR model tab, others keep the tab.
    void showSettingsPanel(int kind);
    // tab -1 keeps the account window's tab.
    void showUserPage(int tab);
    void showHomePage();
    void showTaskListPage();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_action_triggered();
    void on_action_2_triggered();
    void on_toMoreTool_toolButton_clicked();
    void on_pushButton_clicked();

private:
    explicit MainWindow(QWidget *parent);
    void onBatchEnded();
    // Closes every other visible top-level window; false when one of them stays open.
    bool closeOtherWindows();
    // Writes the project the user chose to save while closing; false when it could not be written.
    bool saveOnClose();

    // Every question was answered: the window closes once the batch has ended.
    bool m_closeAfterBatch = false;
    bool m_closeApproved = false;
    // The project file to write before the window goes (the user chose to save); empty: none.
    QString m_saveOnClose;
};

// Styles one side button: tool tip, icon size, fixed size 45 x 30, the normal style, and the icon
// rendered from the SVG at eight times its size, filled with the tint where it is drawn when tinted.
void setupSideButton(QToolButton *button, const QString &svgPath, const QColor &tint, const QSize &iconSize,
                     bool tinted);
