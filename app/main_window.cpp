/*
 * Builds the main window, switches its pages and controls how it closes. Each page switch goes
 * through a show… method, which changes the stack and then calls markCurrentPage() to update the
 * buttons and title. Closing can take two passes: closeEvent() asks everything first, and if a
 * batch still runs after being told to stop, it refuses the close and leaves onBatchEnded() to
 * save and close again. The m_close… flags and m_saveOnClose carry the decision from the first
 * pass to the second.
 */
#include "app/main_window.h"

#include <utility>

#include "account/web_pages.h"
#include "model/global_constants.h"
#include "model/prompts.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QDebug>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>

namespace {

// Set at the end of the constructor and cleared by the destructor. Code run by the constructor
// must not call getInstance(): it would still find null here and build a second window.
MainWindow *g_window = nullptr;

const QString kPlaceholderColour = QStringLiteral("#0099cc");

QString accented(const QString &styleSheet)
{
    QString result = styleSheet;
    // The match is case-sensitive, so the style sheets must spell the placeholder in lower case to
    // be recoloured.
    return result.replace(kPlaceholderColour, GlobalConstants::ACCENT_COLOR, Qt::CaseSensitive);
}

} // namespace

const QString MainWindow::sideButtonStyleSheet = QStringLiteral(
    "QToolButton {    border: none;    border-radius: 2px;    text-align: center;    padding-left: 4px;}"
    "QToolButton:hover {    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0099cc, stop:0.03 "
    "transparent);}"
    "QToolButton:pressed {    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0099cc, stop:0.08 "
    "transparent);}");

const QString MainWindow::sideButtonSelectedStyleSheet = QStringLiteral(
    "QToolButton {    border: none;    border-radius: 2px;    text-align: center;    padding-left: 4px;    "
    "background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0099cc, stop:0.02 transparent);}"
    "QToolButton:hover {    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0099cc, stop:0.03 "
    "transparent);}"
    "QToolButton:pressed {    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0099cc, stop:0.08 "
    "transparent);}");

void setupSideButton(QToolButton *button, const QString &svgPath, const QColor &tint, const QSize &iconSize,
                     bool tinted)
{
    button->setToolTip(button->text());
    button->setIconSize(iconSize);
    button->setFixedSize(45, 30);
    button->setStyleSheet(accented(MainWindow::sideButtonStyleSheet));

    // A 25 x 25 icon is drawn on a 200 x 200 image, which leaves detail for high-density screens.
    QImage image(iconSize * 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSvgRenderer(svgPath).render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    if (tinted) {
        // SourceIn keeps the alpha of what is already drawn and replaces its colour, so the fill
        // tints the shape and leaves the background transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    // Painting must have ended before the image is converted into the icon.
    painter.end();
    button->setIcon(QIcon(QPixmap::fromImage(image)));
}

MainWindow *MainWindow::getInstance(QWidget *parent)
{
    if (!g_window)
        new MainWindow(parent); // sets g_window when built
    return g_window;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);

    settingsPanel = new SettingSpanelQtWidgetsClass(nullptr);

    const QColor accent(GlobalConstants::ACCENT_COLOR);
    const QSize iconSize(25, 25);
    setupSideButton(ui->home_toolButton, QStringLiteral(":/new/1_1image/Resource/image/TAVRIX/house.svg"), accent,
                    iconSize, true);
    setupSideButton(ui->setting_toolButton, QStringLiteral(":/new/1_1image/Resource/image/TAVRIX/gearshape.svg"), accent,
                    iconSize, true);
    setupSideButton(ui->user_toolButton,
                    QStringLiteral(":/new/1_1image/Resource/image/TAVRIX/person.crop.circle.fill.svg"), accent,
                    iconSize, true);
    setupSideButton(ui->toMoreTool_toolButton, QStringLiteral(":/new/prefix1/Resource/image/iconsetUI/link.svg"), accent,
                    QSize(qRound(25 * 0.7), qRound(25 * 0.7)), true);
    setupSideButton(ui->lqxocr_toolButton,
                    QStringLiteral(":/new/prefix1/Resource/image/iconsetUI/text.viewfinder.svg"), accent, iconSize,
                    true);

    // These numbers are the page values of markCurrentPage(), not indexes in the stack, where the
    // account page comes before the settings. The button with 100 opens a web page and is left out
    // of sideButtons, so it never takes the selected look.
    ui->home_toolButton->setProperty("current", 0);
    ui->lqxocr_toolButton->setProperty("current", 1);
    ui->setting_toolButton->setProperty("current", 2);
    ui->user_toolButton->setProperty("current", 3);
    ui->toMoreTool_toolButton->setProperty("current", 100);
    sideButtons = {ui->home_toolButton, ui->setting_toolButton, ui->user_toolButton, ui->lqxocr_toolButton};

    // The stack becomes the parent of all three. The first two are members, destroyed before the
    // base class deletes its child widgets, so they are not deleted twice; settingsPanel is a heap
    // object and goes with its parent.
    ui->stackedWidget->addWidget(&taskList);
    ui->stackedWidget->addWidget(&userWindow);
    ui->stackedWidget->addWidget(settingsPanel);

    connect(ui->lqxocr_toolButton, &QToolButton::clicked, this, &MainWindow::showTaskListPage);
    // A click that leaves the button unchecked passes 0, which selects the first account tab; for
    // the settings panel below, 0 keeps the current tab.
    connect(ui->user_toolButton, &QToolButton::clicked, this, [this](bool checked) { showUserPage(int(checked)); });
    connect(ui->setting_toolButton, &QToolButton::clicked, this,
            [this](bool checked) { showSettingsPanel(int(checked)); });
    connect(ui->home_toolButton, &QToolButton::clicked, this, &MainWindow::showHomePage);

    ui->version_label->setText(QCoreApplication::applicationVersion());

    // The application's menu bar while no window is active.
    new QMenuBar(nullptr);

    showTaskListPage();

    connect(ui->about_action, &QAction::triggered, this, [] { showAboutBox(); });
    connect(ui->moreappaction, &QAction::triggered, this, [] { openMoreAppsPage(); });
    connect(&taskList, &TaskListPage::batchEndedSig, this, &MainWindow::onBatchEnded);

    // Comes after showTaskListPage(), which puts the button's text in the title; the application
    // title stands until the next page switch.
    setWindowTitle(tr("蓝杉视频字幕提取(LQX OCR)"));
    g_window = this;
}

MainWindow::~MainWindow()
{
    if (g_window == this)
        g_window = nullptr;
    // Frees only the structure of pointers; the widgets themselves belong to the window.
    delete ui;
}

void MainWindow::markCurrentPage(int page)
{
    currentPage = page;
    for (QToolButton *button : std::as_const(sideButtons)) {
        // A page number that no button carries gives them all the normal look and leaves the title
        // unchanged.
        if (button->property("current").toInt() == page) {
            button->setStyleSheet(accented(sideButtonSelectedStyleSheet));
            setWindowTitle(button->text());
        } else {
            button->setStyleSheet(accented(sideButtonStyleSheet));
        }
    }
}

void MainWindow::showSettingsPanel(int kind)
{
    settingsPanel->selectTab(kind);
    ui->stackedWidget->setCurrentWidget(settingsPanel);
    markCurrentPage(2);
}

void MainWindow::showUserPage(int tab)
{
    if (tab != -1)
        userWindow.setCurrentTab(tab);
    ui->stackedWidget->setCurrentWidget(&userWindow);
    markCurrentPage(3);
}

void MainWindow::showHomePage()
{
    ui->stackedWidget->setCurrentWidget(ui->home_Whm);
    markCurrentPage(0);
}

void MainWindow::showTaskListPage()
{
    ui->stackedWidget->setCurrentWidget(&taskList);
    markCurrentPage(1);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Reached through the close() call in onBatchEnded(), so nothing is asked a second time.
    if (m_closeApproved) {
        // Every question was answered before the batch was stopped, and the batch has ended.
        event->accept();
        if (QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::quit();
        return;
    }
    if (m_closeAfterBatch) {
        event->ignore(); // already asked, and stopping
        return;
    }
    // Every question comes first: a batch is stopped only once the window is really going to close,
    // so that any "no" or "cancel" leaves both the window and the batch as they were.
    const bool running = taskList.isRunning;
    if (running) {
        PromptRequest request;
        request.kind = PromptRequest::Question;
        request.title = tr("确认");
        request.text = tr("正在运行！确定要关闭吗？");
        request.acceptButton = QMessageBox::Yes;
        request.rejectButton = QMessageBox::No;
        if (!Prompts::ask(request)) {
            event->ignore();
            return;
        }
    }
    // What only the project file would keep is offered for saving; a run that is stopped changes its
    // task too, so the box comes whenever a batch runs. The file is written once the batch has ended.
    QString target;
    const TaskListPage::UnsavedAnswer answer = taskList.askToSaveChanges(
        tr("任务列表有未保存的更改（添加或编辑的任务、粘贴的设置、识别结果）。关闭之前是否保存工程？"), &target,
        running);
    if (answer == TaskListPage::UnsavedAnswer::Cancel) {
        event->ignore();
        return;
    }
    // The application goes with its main window: every other window (editors, find windows, dialogs
    // without a parent) closes too, and the event loop ends.
    if (!closeOtherWindows()) {
        event->ignore();
        return;
    }
    // Any answer but Save stores an empty path, which also clears one left from an earlier
    // attempt.
    m_saveOnClose = answer == TaskListPage::UnsavedAnswer::Save ? target : QString();
    // Read again instead of using the earlier copy: the batch may have ended while the questions
    // were open, and onBatchEnded() ignored that because m_closeAfterBatch was not yet set.
    if (taskList.isRunning) {
        // The window closes only after the batch has really ended (its job threads finished).
        m_closeAfterBatch = true;
        event->ignore();
        // The flag above must already be set here, since onBatchEnded() does nothing without it.
        taskList.clickStopButton();
        if (taskList.isRunning)
            return; // onBatchEnded finishes the close
        m_closeAfterBatch = false; // stopped at once
    }
    if (!saveOnClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

bool MainWindow::saveOnClose()
{
    // The path is taken and cleared in one step, so it is written at most once, and a failed write
    // leaves nothing behind for the next close. An empty path counts as success.
    const QString target = std::exchange(m_saveOnClose, QString());
    // A file that cannot be written keeps the window open (the user was told why).
    return target.isEmpty() || taskList.writeProject(target, false);
}

bool MainWindow::closeOtherWindows()
{
    // Closing a window may delete it or another one in the list; QPointer turns null then, and
    // both loops skip it.
    QList<QPointer<QWidget>> others;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            others << window;
    for (const QPointer<QWidget> &window : std::as_const(others))
        if (window)
            window->close();
    // Checked in a second pass, after every window has been asked to close, so the result reflects
    // the final state of them all.
    for (const QPointer<QWidget> &window : std::as_const(others))
        if (window && window->isVisible())
            return false; // a window that declined to close keeps the application open
    return true;
}

void MainWindow::onBatchEnded()
{
    // A batch that ends without a pending close request leaves the window open.
    if (!m_closeAfterBatch)
        return;
    m_closeAfterBatch = false;
    // On a failed write the window stays open with the pending request already cleared, so the
    // next close asks its questions afresh.
    if (!saveOnClose())
        return;
    // Raised only around close(), which delivers the close event before it returns; any later
    // close goes through the questions again.
    m_closeApproved = true;
    close();
    m_closeApproved = false;
}

void MainWindow::on_action_triggered()
{
    qDebug() << "点击";
    openContactPage();
}

void MainWindow::on_action_2_triggered()
{
    qDebug() << "点击";
    openProductPage();
}

// Connected by its name through setupUi(), so renaming the slot or the button breaks the link
// without a compile error.
void MainWindow::on_toMoreTool_toolButton_clicked()
{
    openMoreAppsPage();
}

void MainWindow::on_pushButton_clicked()
{
    // The address is read from the settings at each click, so a changed value applies without a
    // restart.
    openWebPage(GlobalConstants::settingValue(GlobalConstants::ONLINE_EXTRACTION_PAGE_KEY).toString());
}
