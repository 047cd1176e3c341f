// The editor window: binding to a job, playback, the range, the crop rectangle's geometry, the
// recognition options and closing.
#include "editor/video_qt_widgets.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QKeyEvent>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "editor/crop_geometry.h"
#include "editor/crop_item.h"
#include "editor/player_frame_capture.h"
#include "editor/player_seek.h"
#include "job/my_video_suborc.h"
#include "model/setting_page_hook.h"
#include "model/srt_time.h"

#if __has_include("tasks/editor_opener.h")
#include "tasks/editor_opener.h"
// Defined only where the task list's header is found; installEditorOpener compiles its working
// half by it.
#define LQX_HAS_EDITOR_OPENER 1
#endif

namespace {
const QString kTimeFormat = QStringLiteral("hh:mm:ss,zzz");

QString timeText(qint64 ms)
{
    return SRTQTime(ms).toString(kTimeFormat);
}

// The first stop comes with the first position report past this time.
constexpr qint64 kFirstStopAfterMs = 100;
// The output starts at volume 0 and is turned up this long after the first stop, so the short
// opening run stays silent.
constexpr int kSoundOnDelayMs = 50;
constexpr qint64 kArrowStepMs = 2000;
// Taken off the view's width and height before the picture is laid out: a view of 830 by 480
// leaves an area of 800 by 450.
constexpr int kViewInset = 30;
// Room left around the window for its frame and title bar when it is fitted to the screen.
constexpr int kFrameAllowanceX = 16;
constexpr int kFrameAllowanceY = 48;
const QString kPauseIcon = QStringLiteral(":/new/prefix1/Resource/image/iconsetUI/pause.svg");
} // namespace

VideoQtWidgets::VideoQtWidgets(QWidget *parent) : QWidget(parent)
{
    form.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    form.Previewmagelabel->installEventFilter(this);
    // The picture follows the view's size also when the window keeps its own (the subtitle panel
    // shown or hidden, a label growing).
    form.graphicsView->installEventFilter(this);
    form.graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form.graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_playIcon = form.pushButton_2->icon();
    m_pauseIcon = QIcon(kPauseIcon);
    installShortcuts();
}

VideoQtWidgets::~VideoQtWidgets()
{
    // Raised before the player goes, so that an analysis still running is told to stop. This and
    // releasePlayer repeat what closeEvent does, for a window that is deleted without having been
    // closed.
    if (m_analysisCancel)
        *m_analysisCancel = true;
    releasePlayer();
    // The output has no parent and the player was using it, so it is deleted here, after the
    // player.
    delete audioOutput;
}

My_video_subORC *VideoQtWidgets::task() const
{
    return m_task;
}

bool VideoQtWidgets::loadTask(My_video_subORC *job)
{
    initTask(job);
    fitToScreen();
    return true;
}

void VideoQtWidgets::fitToScreen()
{
    // The screen of the window it is opened from (the task list), else its own.
    const QWidget *from = QApplication::activeWindow();
    const QScreen *shownOn = from && from != this ? from->screen() : screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const QSize room(area.width() - kFrameAllowanceX, area.height() - kFrameAllowanceY);
    // The form's size where it fits, never below what the controls need, never beyond the screen.
    QSize size = this->size().boundedTo(room).expandedTo(minimumSizeHint());
    // With a screen area of 1366 by 768 the room is 1350 by 720, and a form of 1600 by 900 shrinks
    // to that. A minimum width of 1380 would widen it again, and this last bound cuts it to 1366.
    size = size.boundedTo(area.size());
    resize(size);
    const QPoint centre = area.center();
    // The inner std::max keeps clamp's limits in order, which it requires. For a window 768 high
    // in an area from 0 to 767 the lower limit is 0 and the upper would be 767 - 768 - 48 = -49;
    // it becomes 0 and the window sits at the top edge.
    move(std::clamp(centre.x() - size.width() / 2, area.left(), std::max(area.left(), area.right() - size.width())),
         std::clamp(centre.y() - (size.height() + kFrameAllowanceY) / 2, area.top(),
                    std::max(area.top(), area.bottom() - size.height() - kFrameAllowanceY)));
}

// Binds the window to its job: fills the controls, builds the player and the scene, then connects
// both ways. To be called once per window, since a second call would add a second player and a
// second set of connections. With a null job nothing is built, which is why the other methods test
// their pointers.
void VideoQtWidgets::initTask(My_video_subORC *job)
{
    m_task = job;
    if (!job)
        return;
    // While this stands markJobChanged returns at once. Filling the controls runs some of the same
    // handlers as the user's choices do and would mark an untouched job as changed.
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    setWindowTitle(job->file_name);
    // The editor goes with its job.
    connect(job, &QObject::destroyed, this, &QWidget::close);

    connect(form.LanguagesHelpPushButton, &QPushButton::clicked, this, &VideoQtWidgets::showLanguageHelp);
    // Comes before the two connections below: clear and addItem move the current index, and
    // onEngineChanged would then put the first engine of the list into the job. fillEngineCombo
    // calls the handler itself, once the right entry is selected.
    fillEngineCombo();
    connect(form.LanguagescomboBox, &QComboBox::currentIndexChanged, this, &VideoQtWidgets::onLanguageChanged);
    connect(form.engine_type_comboBox, &QComboBox::currentIndexChanged, this, &VideoQtWidgets::onEngineChanged);

    player = new QMediaPlayer;
    // Without a sound device an output is not attached: the FFmpeg back end fails when an output
    // without a device meets a sound track.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        audioOutput = new QAudioOutput;
        audioOutput->setVolume(0);
        player->setAudioOutput(audioOutput);
    }

    connect(player, &QMediaPlayer::positionChanged, this, &VideoQtWidgets::onPositionChanged);
    connect(form.horizontalSlider, &MySlider::inTimeUpdate, this, &VideoQtWidgets::onSliderIn);
    connect(form.horizontalSlider, &MySlider::outTimeUpdate, this, &VideoQtWidgets::onSliderOut);
    connect(form.horizontalSlider, &MySlider::nowTimeUpdate, this, &VideoQtWidgets::onSliderNow);

    auto *scene = new QGraphicsScene(this);
    form.graphicsView->setScene(scene);
    videoItem = new QGraphicsVideoItem;
    // Qt's player shows frames as stored: a picture the file asks to be turned is turned here.
    videoItem->setRotation(videoRotation());
    scene->addItem(videoItem);

    cropItem = new CropItem;
    cropItem->setSelected(true);
    // A provisional shape, set before cropUpdate is connected so that it cannot reach the job's
    // crop through onCropUpdate. fitCropToVideo puts the real rectangle here at the first stop.
    cropItem->setRect(videoItem->boundingRect());
    cropItem->setPen(QPen(Qt::red, 1));
    connect(cropItem, &CropItem::cropUpdate, this, &VideoQtWidgets::onCropUpdate);
    scene->addItem(cropItem);
    // Above the video item, whose Z value is the default 0; otherwise the picture could cover the
    // rectangle.
    cropItem->setZValue(1);
    cropItem->setSelected(true);

    player->setVideoOutput(videoItem);
    player->setSource(QUrl::fromLocalFile(job->raw_path));
    m_seeker = new PlayerSeeker(player, videoItem->videoSink(), this);
    // This object is a child of the window and outlives the seeker, which releasePlayer deletes.
    // Its callback therefore asks for the seeker at each call instead of keeping the pointer.
    m_capture = new PlayerFrameCapture(
        [this](qint64 ms) {
            if (m_seeker)
                m_seeker->seek(ms);
        },
        videoItem->videoSink(), SubtitlePositionAnalysis::kFrameWaitMs, this);

    form.FrameNumber_double->setValue(job->frameNumber_orc);
    connect(form.FrameNumber_double, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_task && m_task->frameNumber_orc != value) {
            m_task->frameNumber_orc = value;
            markJobChanged();
        }
    });

    connect(form.Preview_pushButton, &QPushButton::clicked, this, &VideoQtWidgets::previewRecognition);
    connect(form.tohomepushButton, &QPushButton::clicked, this, &QWidget::close);

    setupSubtitlePanel();

    form.checkBox_subtitle_filtering->setChecked(job->isProcessTextV2);
    // clicked comes from the user only and not from setChecked, so followJob can show the job's
    // value without it being written back. The same holds for the other check box.
    connect(form.checkBox_subtitle_filtering, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_task) {
            m_task->isProcessTextV2 = checked;
            markJobChanged();
        }
    });
    form.checkBox_VAD->setChecked(job->isVAD);
    connect(form.checkBox_VAD, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_task) {
            m_task->isVAD = checked;
            markJobChanged();
        }
    });

    connect(form.pushButton_analyzepos, &QPushButton::clicked, this, &VideoQtWidgets::analyzeSubPosUI);
    connect(form.pushButton_apply2tasks, &QPushButton::clicked, this, &VideoQtWidgets::CopyAndPasteClick);
    connect(form.pushButton_2, &QPushButton::clicked, this, &VideoQtWidgets::play);
    connect(form.setInTimetoolButton, &QPushButton::clicked, this, &VideoQtWidgets::setInPoint);
    connect(form.setOutTimetoolButton, &QPushButton::clicked, this, &VideoQtWidgets::setOutPoint);
    connect(form.LtoolButton, &QPushButton::clicked, this, &VideoQtWidgets::shuttleForward);
    connect(form.JtoolButton, &QPushButton::clicked, this, &VideoQtWidgets::shuttleBackward);

    // The analysis writes the rectangle it found into the job.
    connect(this, &VideoQtWidgets::analysisFinished, this, [this](QRect found) {
        // A null rectangle is the answer for nothing found and for a cancelled run, so there is no
        // change to announce.
        if (!found.isNull())
            markJobChanged();
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this, &VideoQtWidgets::showPlaybackState);

    // What happens to the job elsewhere shows here: a run that starts locks the recognition settings
    // and hides the blocks it will replace, a run that ends shows its blocks, a reset or pasted
    // settings show in the controls.
    connect(job, &My_video_subORC::progress_updata, this, &VideoQtWidgets::followJob);
    connect(job, &My_video_subORC::completedSig, this, &VideoQtWidgets::followJob);
    connect(job->changes(), &JobChanges::changedSig, this, &VideoQtWidgets::followJob);
    connect(job, &My_video_subORC::loadThumbnail_ok, this, &VideoQtWidgets::followJob);
    updateSettingsLock();
    updateMediaControls();
    // The range shows at once, also where the player never reports a position.
    showRange();
    // Noted as shown although the rectangle is placed only at the first stop; until then followJob
    // fits the crop only if the job's own rectangle changes.
    m_shownCrop = job->cropRect;

    setFocus(Qt::OtherFocusReason);
    // Runs so that a first picture arrives and positions are reported; the first report past 100
    // ms makes onPositionChanged call firstStop, which pauses and later rewinds.
    player->play();

    const QList<QPair<QString, double>> rates{{QStringLiteral("3.0x"), 3.0},  {QStringLiteral("2.0x"), 2.0},
                                              {QStringLiteral("1.5x"), 1.5},  {QStringLiteral("1.0x"), 1.0},
                                              {QStringLiteral("0.75x"), 0.75}, {QStringLiteral("0.5x"), 0.5}};
    for (const auto &rate : rates)
        form.p_speed_comboBox->addItem(rate.first, rate.second);
    // Index 3 is the 1.0x entry, so this number has to follow if the list is reordered. It is set
    // before the connection, hence the player's rate is not touched here.
    form.p_speed_comboBox->setCurrentIndex(3);
    connect(form.p_speed_comboBox, &QComboBox::currentTextChanged, this, [this] {
        if (player)
            player->setPlaybackRate(form.p_speed_comboBox->currentData().toDouble());
    });
}

// ---- Recognition options -----------------------------------------------------------------------

void VideoQtWidgets::fillEngineCombo()
{
    form.engine_type_comboBox->clear();
    const QList<MyEngineInfo> engines = m_task->engine.engineInfoList();
    for (const MyEngineInfo &info : engines)
        form.engine_type_comboBox->addItem(info.icon, info.displayName, info.engineId);
    const int current = form.engine_type_comboBox->findData(m_task->engine.currentEngineId);
    // If the job's engine is not in the list the first entry stays selected, and onEngineChanged
    // below makes that one the job's engine.
    if (current >= 0)
        form.engine_type_comboBox->setCurrentIndex(current);
    onEngineChanged();
}

void VideoQtWidgets::onEngineChanged()
{
    if (!m_task)
        return;
    const int id = form.engine_type_comboBox->currentData().toInt();
    // The job's engine is switched first, because the language list and the current language below
    // are read from it.
    m_task->setEngine(id);
    form.LanguagescomboBox->clear();
    const QList<MyEngineLanguage> languages = m_task->engine.languageList();
    for (const MyEngineLanguage &language : languages)
        form.LanguagescomboBox->addItem(language.displayName, language.code);
    const int current = form.LanguagescomboBox->findData(m_task->engine.currentLanguage);
    if (current >= 0)
        form.LanguagescomboBox->setCurrentIndex(current);
    updateEngineControls();
    markJobChanged();
}

// The opposite way to onEngineChanged: shows the job's engine and language without writing them.
// Both boxes are blocked, since clearing and refilling them would run the handlers and put passing
// selections into the job. The languages are listed anew only if the engine differs from the one
// shown.
void VideoQtWidgets::showJobEngine()
{
    const QSignalBlocker engines(form.engine_type_comboBox);
    const QSignalBlocker languagesBlocked(form.LanguagescomboBox);
    const int engine = form.engine_type_comboBox->findData(m_task->engine.currentEngineId);
    if (engine >= 0 && engine != form.engine_type_comboBox->currentIndex()) {
        form.engine_type_comboBox->setCurrentIndex(engine);
        form.LanguagescomboBox->clear();
        const QList<MyEngineLanguage> languages = m_task->engine.languageList();
        for (const MyEngineLanguage &language : languages)
            form.LanguagescomboBox->addItem(language.displayName, language.code);
    }
    const int language = form.LanguagescomboBox->findData(m_task->engine.currentLanguage);
    if (language >= 0)
        form.LanguagescomboBox->setCurrentIndex(language);
    updateEngineControls();
}

void VideoQtWidgets::onLanguageChanged()
{
    if (!m_task)
        return;
    const QString code = form.LanguagescomboBox->currentData().toString();
    m_task->setLanguage(code);
    qDebug() << "language" << code;
    markJobChanged();
}

// Announces a change made in this window. m_quiet is up while controls are being filled from the
// job, and such a change is not sent back to it. m_announcing is up while markChanged runs, so
// that a followJob call set off by it returns at once and leaves alone the control the user is
// working in.
void VideoQtWidgets::markJobChanged()
{
    if (!m_task || m_quiet)
        return;
    const QScopedValueRollback<bool> announcing(m_announcing, true);
    m_task->markChanged();
}

void VideoQtWidgets::updateMediaControls()
{
    if (!m_task)
        return;
    // A file with sound only has no picture to crop or to search for subtitles.
    const bool picture = !m_task->mediaInfo().isAudioOnly();
    if (cropItem)
        cropItem->setVisible(picture);
    form.pushButton_analyzepos->setVisible(picture);
}

// Brings the controls in line with the job. It runs on the job's signals and whenever the window
// becomes active, often with nothing changed, so the crop and the range are redrawn only if the
// job's values differ from the m_shown copies. Code here that writes to the job must update those
// copies too, or the next call redraws for nothing. After closing it does nothing, as the player
// and the scene items are gone.
void VideoQtWidgets::followJob()
{
    if (!m_task || m_closed || m_announcing)
        return;
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    // Goes first: showJobEngine ends in updateEngineControls, which reads m_settingsLocked.
    updateSettingsLock();
    updateMediaControls();
    showJobEngine();
    // Smaller differences count as the same value: a box at 2.0 stays for a job value of 2.04 and
    // is set anew for 2.1. The signals are blocked so that a value rounded by the box is not
    // written into the job.
    if (qAbs(form.FrameNumber_double->value() - m_task->frameNumber_orc) >= 0.05) {
        const QSignalBlocker blocked(form.FrameNumber_double);
        form.FrameNumber_double->setValue(m_task->frameNumber_orc);
    }
    form.checkBox_subtitle_filtering->setChecked(m_task->isProcessTextV2);
    form.checkBox_VAD->setChecked(m_task->isVAD);
    if (m_task->cropRect != m_shownCrop)
        fitCropToVideo();
    if (m_task->timeRange_in != m_shownIn || m_task->timeRange_out != m_shownOut)
        showRange();
    showSubtitlePanel();
}

void VideoQtWidgets::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Coming back from another window: whatever was changed there shows now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        followJob();
}

void VideoQtWidgets::updateEngineControls()
{
    if (!m_task)
        return;
    const int kind = m_task->engine.currentRecognitionKind;
    // An engine of neither kind leaves these four controls as they were.
    if (kind == RecognitionKind::Optical) {
        form.Preview_pushButton->setEnabled(true);
        // The lock is asked here too, since this also runs through followJob during a recognition
        // and would otherwise open the box again.
        form.FrameNumber_double->setEnabled(!m_settingsLocked);
        form.checkBox_VAD->hide();
        form.checkBox_subtitle_filtering->show();
    } else if (kind == RecognitionKind::Acoustic) {
        form.Preview_pushButton->setEnabled(false);
        form.FrameNumber_double->setEnabled(false);
        form.checkBox_VAD->show();
        form.checkBox_subtitle_filtering->hide();
    }
}

void VideoQtWidgets::showLanguageHelp()
{
    if (m_task && m_task->engine.currentEngineId == EngineId::Whisper)
        showSettingPage(0);
}

void VideoQtWidgets::updateSettingsLock()
{
    m_settingsLocked = m_task && m_task->status == JobStatus::Identifying;
    const bool free = !m_settingsLocked;
    for (QWidget *control : {static_cast<QWidget *>(form.engine_type_comboBox), static_cast<QWidget *>(form.LanguagescomboBox),
                             static_cast<QWidget *>(form.checkBox_VAD),
                             static_cast<QWidget *>(form.checkBox_subtitle_filtering),
                             static_cast<QWidget *>(form.setInTimetoolButton),
                             static_cast<QWidget *>(form.setOutTimetoolButton),
                             static_cast<QWidget *>(form.pushButton_analyzepos)})
        control->setEnabled(free);
    // The engine's kind is tested again, so that the end of a run does not enable the box for an
    // acoustic engine, for which updateEngineControls had disabled it.
    form.FrameNumber_double->setEnabled(free && m_task && m_task->engine.currentRecognitionKind != RecognitionKind::Acoustic);
    form.horizontalSlider->setRangeLocked(m_settingsLocked);
    if (cropItem)
        cropItem->setEnabled(free);
}

// ---- Playback -----------------------------------------------------------------------------------

void VideoQtWidgets::seekTo(qint64 positionMs)
{
    if (m_seeker)
        m_seeker->seek(positionMs);
}

qint64 VideoQtWidgets::playerPosition() const
{
    return player ? player->position() : 0;
}

void VideoQtWidgets::onPositionChanged(qint64 position)
{
    if (!player)
        return;
    const qint64 duration = player->duration();
    // In a file of 5000 ms a report of 100 does nothing and one of 101 triggers the stop. While
    // the duration is still 0 the second test fails, and the stop waits for a later report.
    if (position > kFirstStopAfterMs && position < duration && !firstStopDone)
        firstStop();
    form.horizontalSlider->setNowValue(duration > 0 ? double(position) / duration : 0.0);
    form.horizontalSlider->update();
    form.nowtimelabel->setText(timeText(position));
    form.listWidget->nowTime(position);
    showSubtitleAt(position);
}

// Ends the opening run: pauses, places the crop on the picture and shows the range. The return to
// the start and the sound follow from a timer, once the pause has been asked for. firstStopDone
// keeps later position reports from coming here again, so the user's own playback is not stopped.
void VideoQtWidgets::firstStop()
{
    QTimer::singleShot(kSoundOnDelayMs, this, [this] {
        // The window can be closed during the delay; releasePlayer has then deleted the player and
        // the seeker and left null pointers.
        if (!player)
            return;
        m_seeker->seek(0);
        if (audioOutput)
            audioOutput->setVolume(1.0f);
    });
    player->pause();
    fitCropToVideo();
    firstStopDone = true;
    // The range is shown, not written: writing it back would clear the job's recognised frames and
    // its resume position, and the fractions would shift the points by rounding.
    showRange();
}

// The player gives 0 as long as it does not know the length, and the duration stored in the job is
// used then. The result can still be 0, so showRange tests it before dividing.
qint64 VideoQtWidgets::mediaDuration() const
{
    const qint64 playerDuration = player ? player->duration() : 0;
    if (playerDuration > 0)
        return playerDuration;
    return m_task ? m_task->duration : 0;
}

void VideoQtWidgets::showRange()
{
    if (!m_task)
        return;
    const qint64 duration = mediaDuration();
    const qint64 in = std::max<qint64>(0, m_task->timeRange_in);
    // A negative out point stands for the end of the media, as a negative in point stands for the
    // start. For a file of 60000 ms, -1 and -1 show as 0 and 60000, with the slider's handles at
    // 0.0 and 1.0.
    const qint64 out = m_task->timeRange_out >= 0 ? m_task->timeRange_out : duration;
    if (duration > 0) {
        form.horizontalSlider->setOutValue(double(out) / duration);
        form.horizontalSlider->setInValue(double(in) / duration);
    }
    form.in_timelabel->setText(timeText(in));
    form.out_timelabel->setText(timeText(out));
    form.horizontalSlider->update();
    // The job's raw values are noted, negative ones included, because followJob compares them with
    // the job's fields. With the corrected values an unset point would look changed every time.
    m_shownIn = m_task->timeRange_in;
    m_shownOut = m_task->timeRange_out;
}

void VideoQtWidgets::play()
{
    if (!player)
        return;
    // Shuttling with J and L changes the player's rate but not the box. Each press of play returns
    // to the rate of the box, also when it pauses.
    player->setPlaybackRate(form.p_speed_comboBox->currentData().toFloat());
    if (player->playbackState() == QMediaPlayer::PlayingState)
        player->pause();
    else
        player->play();
}

void VideoQtWidgets::showPlaybackState()
{
    const bool playing = player && player->playbackState() == QMediaPlayer::PlayingState;
    form.pushButton_2->setIcon(playing ? m_pauseIcon : m_playIcon);
}

void VideoQtWidgets::stepBackward()
{
    if (player)
        m_seeker->seek(player->position() - kArrowStepMs);
}

void VideoQtWidgets::stepForward()
{
    if (player)
        m_seeker->seek(player->position() + kArrowStepMs);
}

void VideoQtWidgets::installShortcuts()
{
    const struct
    {
        Qt::Key key;
        void (VideoQtWidgets::*action)();
        // Only the arrows repeat while held. A held Space would flip between play and pause, and a
        // held J or L would add another 0.5 to the speed with each repeat.
        bool repeats;
    } keys[] = {{Qt::Key_Space, &VideoQtWidgets::play, false},
                {Qt::Key_I, &VideoQtWidgets::setInPoint, false},
                {Qt::Key_O, &VideoQtWidgets::setOutPoint, false},
                {Qt::Key_J, &VideoQtWidgets::shuttleBackward, false},
                {Qt::Key_L, &VideoQtWidgets::shuttleForward, false},
                {Qt::Key_Left, &VideoQtWidgets::stepBackward, true},
                {Qt::Key_Right, &VideoQtWidgets::stepForward, true}};
    for (const auto &key : keys) {
        // A window shortcut goes before the focused widget's own handling of the key (a button's
        // Space, a list's or a slider's arrows), but not before a text field that takes the key for
        // typing.
        auto *shortcut = new QShortcut(QKeySequence(key.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key.repeats);
        connect(shortcut, &QShortcut::activated, this, key.action);
    }
}

void VideoQtWidgets::shuttleForward()
{
    // Going forward, 1.0 becomes 1.5. Going backward at -1.5, the rate is first raised to 0 and
    // then becomes 0.5, so one press is enough to turn round.
    if (player)
        player->setPlaybackRate(std::max(0.0, player->playbackRate()) + 0.5);
}

void VideoQtWidgets::shuttleBackward()
{
    // The mirror of shuttleForward: 1.5 becomes -0.5, and the next press gives -1.0.
    if (player)
        player->setPlaybackRate(std::min(0.0, player->playbackRate()) - 0.5);
}

// A second way to the same actions, for presses that reach the window as ordinary events; one that
// sets off a shortcut is used up by it and does not arrive here. The keys must be kept in step
// with the table in installShortcuts. Other keys leave before accept, so that QWidget's ignore
// stands and they can travel on.
void VideoQtWidgets::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        play();
        break;
    case Qt::Key_I:
        setInPoint();
        break;
    case Qt::Key_J:
        shuttleBackward();
        break;
    case Qt::Key_L:
        shuttleForward();
        break;
    case Qt::Key_O:
        setOutPoint();
        break;
    case Qt::Key_Left:
        stepBackward();
        break;
    case Qt::Key_Right:
        stepForward();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- In and out points --------------------------------------------------------------------------

void VideoQtWidgets::setInPoint()
{
    if (!player || !m_task || m_settingsLocked)
        return;
    const qint64 p = player->position();
    const qint64 d = player->duration();
    form.horizontalSlider->setInValue(d > 0 ? double(p) / d : 0.0);
    form.horizontalSlider->update();
    // Like the slider, the job keeps its in point at or before its out point.
    const qint64 in = m_task->timeRange_out >= 0 ? std::min(p, m_task->timeRange_out) : p;
    // With the out point at 5000 and the player at 8000, 5000 is stored and shown. A negative out
    // point sets no limit.
    m_task->setInTimeRange(in);
    form.in_timelabel->setText(timeText(in));
    // Noted before the change is announced, so that followJob finds the range already shown.
    m_shownIn = m_task->timeRange_in;
    markJobChanged();
}

void VideoQtWidgets::setOutPoint()
{
    if (!player || !m_task || m_settingsLocked)
        return;
    const qint64 p = player->position();
    const qint64 d = player->duration();
    form.horizontalSlider->setOutValue(d > 0 ? double(p) / d : 0.0);
    form.horizontalSlider->update();
    // An in point that is not set counts as 0. With the in point at 4000 and the player at 3000,
    // the out point becomes 4000, so the range can be empty but not reversed.
    const qint64 out = std::max(p, std::max<qint64>(0, m_task->timeRange_in));
    m_task->setoutTimeRange(out);
    form.out_timelabel->setText(timeText(out));
    m_shownOut = m_task->timeRange_out;
    markJobChanged();
}

// Shared by the three slider handlers: turns a fraction of the duration into a time, seeks there,
// labels it and returns it for the caller to store. A fraction of 0.25 in 60000 ms gives 15000;
// parts of a millisecond are dropped. The caller must have tested the player, which is used here
// without a check; the seeker is made and deleted together with it.
qint64 VideoQtWidgets::seekToFraction(double fraction, QLabel *label)
{
    const qint64 t = qint64(player->duration() * fraction);
    m_seeker->seek(t);
    label->setText(timeText(t));
    return t;
}

void VideoQtWidgets::onSliderIn(double fraction)
{
    if (!player || !m_task)
        return;
    m_task->setInTimeRange(seekToFraction(fraction, form.in_timelabel));
    m_shownIn = m_task->timeRange_in;
    markJobChanged();
}

void VideoQtWidgets::onSliderOut(double fraction)
{
    if (!player || !m_task)
        return;
    m_task->setoutTimeRange(seekToFraction(fraction, form.out_timelabel));
    m_shownOut = m_task->timeRange_out;
    markJobChanged();
}

void VideoQtWidgets::onSliderNow(double fraction)
{
    if (player)
        seekToFraction(fraction, form.nowtimelabel);
}

// ---- Crop geometry ------------------------------------------------------------------------------

QSize VideoQtWidgets::videoResolution() const
{
    // Without the entry this is an invalid size, -1 by -1, which is why onCropUpdate tests for
    // sizes above 0.
    return m_task ? m_task->metaData.value(QMediaMetaData::Resolution).toSize() : QSize();
}

int VideoQtWidgets::videoRotation() const
{
    return m_task ? m_task->mediaInfo().rotation : 0;
}

QRect VideoQtWidgets::pictureRect() const
{
    if (!videoItem)
        return QRect();
    // Mapped to the scene so that the item's position and rotation count: a picture on its side
    // gives the rectangle it covers on screen, not its stored shape.
    return CropGeometry::integerForm(videoItem->mapRectToScene(videoItem->boundingRect()));
}

// The way from the job to the screen. cropSceneRect and videoRect are set as a pair, because the
// first only has meaning relative to the second, and fitVideoToView scales from both. The job is
// only read here.
void VideoQtWidgets::fitCropToVideo()
{
    if (!m_task || !cropItem)
        return;
    videoRect = pictureRect();
    cropSceneRect = CropGeometry::jobToScene(m_task->cropRect, videoResolution(), videoRect);
    cropItem->setRect(cropSceneRect);
    cropItem->update();
    m_shownCrop = m_task->cropRect;
}

// The way from the screen to the job, for a rectangle the user has dragged. It is cut to the
// picture, stored with the picture's rectangle as the new pair for later scaling, and turned into
// video pixels for the job.
void VideoQtWidgets::onCropUpdate(QRect rect)
{
    if (!m_task || !cropItem || m_settingsLocked)
        return;
    videoRect = pictureRect();
    // The rectangle is kept on the picture; one that misses the picture is refused.
    const std::optional<QRect> cut = CropGeometry::cutToPicture(rect, videoRect);
    if (!cut) {
        // Puts the item back on the job's rectangle, which has not changed.
        fitCropToVideo();
        return;
    }
    cropSceneRect = *cut;
    // Set only if it differs. Should setRect report back through cropUpdate, the second pass finds
    // the rectangle already in place and goes no further.
    if (cropItem->rect().toRect() != *cut)
        cropItem->setRect(*cut);
    const QSize resolution = videoResolution();
    QRect job = CropGeometry::sceneToJob(*cut, resolution, videoRect);
    // Keeps the crop inside the frame: at 1920 by 1080 the last column is 1919, so a width of 1921
    // from column 0 is cut to 1920. With an unknown resolution the intersection would come out
    // empty and lose the crop, so it is left out.
    if (resolution.width() > 0 && resolution.height() > 0)
        job &= QRect(QPoint(0, 0), resolution);
    const bool moved = job != m_task->cropRect;
    m_task->setCropRect(job);
    // Read back from the job rather than taken from the local value, so that followJob compares
    // with what the job really holds.
    m_shownCrop = m_task->cropRect;
    if (moved)
        markJobChanged();
}

// Sizes and places the video item so that the turned picture fills the area. For an area of 800 by
// 450 and a quarter turn the item is 450 by 800 and sits at (175, -175). Its centre is then (400,
// 225), the centre of the area, and turning about it covers exactly 0 to 800 by 0 to 450. The
// caller must have tested videoItem.
void VideoQtWidgets::layoutVideoItem()
{
    const QSizeF area(form.graphicsView->width() - kViewInset, form.graphicsView->height() - kViewInset);
    // True for 90 and 270 degrees, where width and height change places; 0 and 180 keep them.
    const bool quarterTurn = videoRotation() % 180 != 0;
    videoItem->setSize(quarterTurn ? area.transposed() : area);
    videoItem->setTransformOriginPoint(QRectF(QPointF(0, 0), videoItem->size()).center());
    videoItem->setPos(quarterTurn ? QPointF((area.width() - area.height()) / 2, (area.height() - area.width()) / 2)
                                  : QPointF(0, 0));
    form.graphicsView->scene()->setSceneRect(QRectF(QPointF(0, 0), area));
}

void VideoQtWidgets::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitVideoToView();
}

void VideoQtWidgets::fitVideoToView()
{
    // Resizes also arrive before initTask has made the items and after releasePlayer has deleted
    // them.
    if (!videoItem)
        return;
    // The item is laid out first, because pictureRect below must give its new place.
    layoutVideoItem();
    // Scaled from the pair stored at the last fit or drag, so that resizes do not accumulate
    // rounding; the job's rectangle does not change.
    cropItem->setRect(CropGeometry::rescale(cropSceneRect, videoRect, pictureRect()));
}

// ---- Closing ------------------------------------------------------------------------------------

void VideoQtWidgets::releasePlayer()
{
    // The order matters: the capture is shut down first because it seeks through the seeker, the
    // seeker goes before the player it was built on, and the player before the item it draws into.
    // The pointers are set to null because slots and timers can still run and test them, and
    // because the destructor calls this again after closeEvent.
    if (m_capture)
        m_capture->shutDown();
    delete m_seeker;
    m_seeker = nullptr;
    delete player;
    player = nullptr;
    // Deleting an item also takes it out of its scene, so the scene does not delete it a second
    // time when it goes with the window.
    delete videoItem;
    videoItem = nullptr;
    delete cropItem;
    cropItem = nullptr;
}

void VideoQtWidgets::closeEvent(QCloseEvent *event)
{
    // Closed once: the job going after the button closed the window closes nothing more.
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    // Set before the signal and before other windows close, so that whatever they set off finds
    // the editor closing: followJob returns, and a further close takes the short way above.
    m_closed = true;
    qDebug() << "close";
    emit closeSig();
    // Windows opened from here work on this editor's list and job: they go first.
    for (const QPointer<QWidget> &window : std::as_const(m_openWindows)) {
        // The list holds guarded pointers; a window already deleted reads as null.
        if (window)
            window->close();
    }
    m_openWindows.clear();
    // The flag goes up before the dialog closes and the player is released, so that the analysis
    // is told to stop while its frame source still exists.
    if (m_analysisCancel)
        *m_analysisCancel = true;
    if (m_analysisDialog)
        m_analysisDialog->close();
    // Done here and not left to the destructor: a window with WA_DeleteOnClose is deleted later
    // from the event loop, and playback would go on until then.
    releasePlayer();
    QWidget::closeEvent(event);
}

void installEditorOpener()
{
#ifdef LQX_HAS_EDITOR_OPENER
    // The editor has no parent and deletes itself when closed, so the pointer handed back is good
    // only until then.
    setEditorOpener([](My_video_subORC *job) -> QWidget * {
        auto *editor = new VideoQtWidgets(nullptr);
        // Before show, so that the window appears filled and in its final place, and while the
        // window it is opened from can still be the active one that fitToScreen asks for.
        editor->loadTask(job);
        editor->show();
        return editor;
    });
#else
    qWarning() << "installEditorOpener: the task list offers no editor opener in this build";
#endif
}
