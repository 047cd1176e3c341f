#include "tasks/task_list_widgets_class.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/editor_opener.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_qlist_widget.h"
#include "tasks/window_prompts.h"

namespace {
constexpr int kRowRefreshDelayMs = 2000;
constexpr int kProbeThreads = 4;

QString moviesFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
    return locations.isEmpty() ? QDir::homePath() : locations.first();
}
} // namespace

// Carries an editor window's request to apply its job's settings to every task back to the panel.
// The editor is joined by signal name, so the request goes through a slot of this small object.
class EditorRequestRelay : public QObject
{
    Q_OBJECT
public:
    EditorRequestRelay(TaskListWidgetsClass *panel, My_video_subORC *job, QObject *parent)
        : QObject(parent), m_panel(panel), m_job(job)
    {
    }

public slots:
    void applyToAll()
    {
        if (!m_panel || !m_job)
            return;
        m_panel->onApplySettingsToAll(int(m_panel->tasks->tasks.indexOf(m_job)), m_job);
    }
    void closed()
    {
        if (m_panel)
            m_panel->onEditorClosed();
    }

private:
    QPointer<TaskListWidgetsClass> m_panel;
    QPointer<My_video_subORC> m_job;
};

TaskListWidgetsClass::TaskListWidgetsClass(QWidget *parent)
    : QWidget(parent), settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
{
    ui.setupUi(this);
    resolveOutputDir();

    tasks = new TaskListOBJ(this);
    ui.listWidget->setTaskList(tasks);
    ui.listWidget->rebuildRows();

    connect(ui.listWidget, &TaskQListWidget::editpushButt, this, [this](int row) {
        openEditor(row);
        return 0;
    });
    connect(ui.addpushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::chooseFiles);
    connect(ui.drag_pushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::chooseFiles);
    connect(ui.delpushButton, &QPushButton::clicked, ui.listWidget, &TaskQListWidget::deleteSelected);
    connect(ui.toallsrt_pushButton, &QPushButton::clicked, this, [this] { exportAll(0); });
    connect(ui.toalltxt_pushButton, &QPushButton::clicked, this, [this] { exportAll(1); });
    connect(ui.runpushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::onRunClicked);
    connect(ui.stoppushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::onStopClicked);
    connect(ui.saveproject_pushButton, &QPushButton::clicked, this, [this] { saveProject(true); });
    connect(ui.openproject_pushButton, &QPushButton::clicked, this, &TaskListWidgetsClass::openProject);
    connect(this, &TaskListWidgetsClass::runSig, tasks, &TaskListOBJ::runTasks);
    connect(this, &TaskListWidgetsClass::stopSig, tasks, &TaskListOBJ::stopTasks);
    // A progress report redraws the running job's own row.
    connect(tasks, &TaskListOBJ::progress_updataSig, ui.listWidget, &TaskQListWidget::updateRow);
    connect(tasks, &TaskListOBJ::completedSig, this, &TaskListWidgetsClass::onBatchCompleted);
    connect(tasks, &TaskListOBJ::completeOneSig, this, [this](int row) {
        ui.listWidget->updateRow(row);
        autoSaveProject();
    });
    connect(ui.listWidget, &TaskQListWidget::delitemSig, this, &TaskListWidgetsClass::updateEmptyHint);

    ui.Cancel_pIndicator->setColor(Qt::gray);
    ui.Cancel_pIndicator->startAnimation();
    ui.Cancel_pIndicator->hide();

    setAcceptDrops(true);
    ui.listWidget->setAcceptDrops(true);
    ui.listWidget->viewport()->installEventFilter(this);
    updateEmptyHint();
}

TaskListWidgetsClass::~TaskListWidgetsClass()
{
    ui.listWidget->clear();
    const QList<My_video_subORC *> jobs = tasks->tasks;
    tasks->tasks.clear();
    qDeleteAll(jobs);
}

TaskQListWidget *TaskListWidgetsClass::listView() const
{
    return ui.listWidget;
}

void TaskListWidgetsClass::resolveOutputDir()
{
    const QString stored = settings.value(QStringLiteral("info/outpath")).toString();
    if (!stored.isEmpty() && QFileInfo(stored).isWritable()) {
        outputDir = stored;
        return;
    }
    outputDir = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/lqxocr");
    if (!QDir(outputDir).exists())
        QDir().mkpath(outputDir);
}

void TaskListWidgetsClass::updateEmptyHint()
{
    const bool empty = tasks->tasks.isEmpty();
    ui.listWidget->setVisible(!empty);
    ui.Drag_ui_widget->setVisible(empty);
}

void TaskListWidgetsClass::chooseFiles()
{
    FileRequest request;
    request.kind = FileRequest::OpenFiles;
    request.title = tr("选择视频文件");
    request.directory = moviesFolder();
    request.parent = this;
    const QStringList chosen = Prompts::choosePaths(request);
    if (!chosen.isEmpty())
        addFiles(chosen);
}

void TaskListWidgetsClass::addFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Folders are passed over: their files are not added.
            qDebug() << "folder passed over" << path;
            continue;
        }
        if (info.isFile())
            files << path;
    }
    // The files are probed a few at a time side by side; the order of the list stays.
    QThreadPool probes;
    probes.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kProbeThreads));
    const QList<bool> readable = QtConcurrent::blockingMapped<QList<bool>>(&probes, files, [](const QString &path) {
        return TaskListOBJ::isMediaReadable(QUrl::fromLocalFile(path));
    });
    QStringList accepted;
    QStringList rejected;
    for (qsizetype i = 0; i < files.size(); ++i)
        (readable.at(i) ? accepted : rejected) << files.at(i);
    qDebug() << "ok" << accepted;
    qDebug() << "no" << rejected;
    for (const QString &path : std::as_const(accepted))
        tasks->addFile(QUrl::fromLocalFile(path));
    ui.listWidget->setCurrentRowIndex(int(tasks->tasks.size()) - 1);
    ui.listWidget->rebuildRows();
    QTimer::singleShot(kRowRefreshDelayMs, Qt::CoarseTimer, this, [this] { ui.listWidget->updateRows(); });
    if (!rejected.isEmpty()) {
        QString text;
        for (const QString &path : std::as_const(rejected))
            text += path + QStringLiteral("\n");
        WindowPrompts::warn(this, tr("以下文件不能导入"), text);
    }
    updateEmptyHint();
}

void TaskListWidgetsClass::onRunClicked()
{
    if (!tasks->tasks.isEmpty()) {
        autoSaveProject();
    } else {
        WindowPrompts::warn(this, tr("警告"), tr("列表为空,先添加文件"), WindowPrompts::YesOnly);
    }
    if (isRunning)
        return;
    isRunning = true;
    emit runSig();
}

void TaskListWidgetsClass::onStopClicked()
{
    if (!isRunning)
        return;
    emit stopSig();
    ui.Cancel_pIndicator->show();
}

void TaskListWidgetsClass::clickStopButton()
{
    ui.stoppushButton->click();
}

void TaskListWidgetsClass::onBatchCompleted()
{
    ui.listWidget->updateRows();
    isRunning = false;
    ui.Cancel_pIndicator->hide();
    emit batchEndedSig();
}

void TaskListWidgetsClass::keyPressEvent(QKeyEvent *event)
{
    qDebug() << "jjj" << event->key();
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
        saveProject(true);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        ui.listWidget->deleteSelected();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskListWidgetsClass::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TaskListWidgetsClass::dropEvent(QDropEvent *event)
{
    droppedUrls(event->mimeData()->urls());
}

bool TaskListWidgetsClass::eventFilter(QObject *watched, QEvent *event)
{
    // Files dropped on the list itself are added like those dropped on the hint.
    if (watched == ui.listWidget->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                droppedUrls(drop->mimeData()->urls());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TaskListWidgetsClass::droppedUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty())
        addFiles(paths);
}

void TaskListWidgetsClass::openEditor(int n)
{
    My_video_subORC *job = tasks->tasks.value(n);
    if (!job)
        return;
    job->ensureMediaInfo(); // the editor shows the frame size and duration at once
    QWidget *editor = openEditorWindow(job);
    qDebug() << n;
    if (!editor)
        return;
    auto *relay = new EditorRequestRelay(this, job, editor);
    connect(editor, SIGNAL(closeSig()), relay, SLOT(closed()));
    connect(editor, SIGNAL(CopyAndPasteClick()), relay, SLOT(applyToAll()));
}

void TaskListWidgetsClass::onEditorClosed()
{
    ui.listWidget->updateRows();
}

void TaskListWidgetsClass::onApplySettingsToAll(int n, My_video_subORC *job)
{
    qDebug() << "选中的" << n;
    ui.listWidget->updateRows();
    ui.listWidget->copyTaskToClipboard(job);
    ui.listWidget->selectAll();
    ui.listWidget->copyPasteProperties(true);
}

bool TaskListWidgetsClass::refuseWhileRunning()
{
    if (!isRunning && !tasks->isBatchRunning())
        return false;
    WindowPrompts::warn(this, tr("警告"), tr("正在运行，请先停止再打开工程"));
    return true;
}

#include "task_list_widgets_class.moc"
