#pragma once
// The per-video editor: a window bound to one recognition job. It plays the job's media with a crop
// rectangle laid over the picture, shows the recognition range and the play position on the range
// slider, offers the job's recognition options and a preview of what the engine reads, finds the
// subtitle band by analysis, and, for a completed job, the subtitle panel: the block list, SRT
// import, tools, export, translation and find and replace. Every change is written into the job at
// once, and announced as a change of the job (My_video_subORC::markChanged); the editor never starts
// the job's run. It follows its job: a reset, a run or pasted settings show in its controls and its
// subtitle panel as soon as they happen. The window deletes itself when closed and closes when its
// job goes. It opens within the screen, and its keys (Space, I, O, J, L, Left, Right) work wherever
// the focus is, except in a field being typed into.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

#include "editor/subtitle_position_analysis.h"
#include "ui_video_qt_widgets.h"

class CropItem;
class ExportCaptionsVC;
class My_video_subORC;
class PlayerFrameCapture;
class PlayerSeeker;
class QAudioOutput;
class QGraphicsVideoItem;
class QLabel;
class QMediaPlayer;
class QMenu;
class QProgressDialog;
class SrtFindVC;

class VideoQtWidgets : public QWidget
{
    Q_OBJECT

public:
    explicit VideoQtWidgets(QWidget *parent = nullptr);
    ~VideoQtWidgets() override;

    // Binds the editor to the job (once, before the window is shown); always true.
    bool loadTask(My_video_subORC *job);
    void initTask(My_video_subORC *job);

    // The player's position in milliseconds; 0 without a player.
    qint64 playerPosition() const;

    // Recognises the frame the player shows with the job's engine: the frame is grabbed here and
    // read on a pool thread. done runs on the GUI thread with the result, unless the editor or the
    // receiver is gone by then. Declined at once, with the busy message, while a run holds the
    // recognition lock; false when nothing was started.
    struct Recognition
    {
        bool ok = false;
        QString text;     // the recognised lines, each followed by "\n"
        QImage picture;   // the crop with the found boxes drawn
        QString error;
        QString markup;   // preview only: the picture as image markup at half size
        QImage shown;     // preview only: the picture scaled for the preview label
    };
    using RecognitionDone = std::function<void(const Recognition &result)>;
    bool grabFrameAndRecognize(QObject *receiver, RecognitionDone done);
    // The preview button: recognises the shown frame and shows the text and the annotated crop.
    void previewRecognition();

    // The frame the player shows, upright as the file asks; null when there is none.
    QImage currentFrame() const;

    // Maps the job's crop rectangle onto the picture and moves the crop item there.
    void fitCropToVideo();
    // label_4 shows the block at time t (the first in list order that spans it), or nothing.
    void showSubtitleAt(qint64 t);

    // Finds the subtitle band (on a pool thread behind a window-modal progress dialog).
    void analyzeSubPosUI();
    // The analysis itself with this editor's capture and the job's detector.
    QRect analyzeSubPosTask(qint64 durationMs, const std::function<bool()> &cancelled,
                            const std::function<void(int)> &progress);
    // Lets a caller wrap the analysis hooks (their threads, the random generator).
    using AnalysisHookDecorator = std::function<SubtitlePositionAnalysis::Hooks(SubtitlePositionAnalysis::Hooks)>;
    void setAnalysisHookDecorator(AnalysisHookDecorator decorator);

    My_video_subORC *task() const;
    QMediaPlayer *mediaPlayer() const { return player; }
    // Seeks the player so that the picture follows also while paused.
    void seekTo(qint64 positionMs);
    QGraphicsVideoItem *videoOutputItem() const { return videoItem; }
    CropItem *cropRectItem() const { return cropItem; }
    QRect videoSceneRect() const { return videoRect; }
    QRect cropSceneRectangle() const { return cropSceneRect; }
    bool isFirstStopDone() const { return firstStopDone; }
    const QString &previewMarkup() const { return previewHtml; }
    // Whether the job's recognition settings are locked because its run is in progress.
    bool areSettingsLocked() const { return m_settingsLocked; }
    // Brings every control and the subtitle panel in line with the job, where they differ: what
    // another window changed (a reset, a run, pasted settings) shows here. Writes nothing into the job.
    void followJob();
    // Gives the window a size and place within the available area of its screen.
    void fitToScreen();

signals:
    void closeSig();
    void CopyAndPasteClick();
    // A preview or analysis has ended (for whoever waits for it).
    void previewFinished(bool ok);
    void analysisFinished(QRect result);

public slots:
    void play();
    // Rebuilds the subtitle list from the job (the translation dialog's leavingPage()).
    void refreshSubtitleList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Binding and playback.
    void fillEngineCombo();
    void onEngineChanged();
    void onLanguageChanged();
    void updateEngineControls();
    void showLanguageHelp();
    void onPositionChanged(qint64 position);
    void firstStop();
    void setInPoint();
    void setOutPoint();
    // Seeks to a fraction of the duration and shows the time in the label; returns the time.
    qint64 seekToFraction(double fraction, QLabel *label);
    void onSliderIn(double fraction);
    void onSliderOut(double fraction);
    void onSliderNow(double fraction);
    void shuttleForward();
    void shuttleBackward();
    void stepBackward();
    void stepForward();
    // The keys of the window, as shortcuts: a focused button or list does not take them, a field
    // being typed into does.
    void installShortcuts();
    void showPlaybackState();
    // The in and out points of the job on the slider and in the labels.
    void showRange();
    qint64 mediaDuration() const;
    // The engine and language of the job in their combo boxes, without writing them back.
    void showJobEngine();
    // A picture to crop and analyse, or only sound.
    void updateMediaControls();
    // The job was changed here: it is announced (not while the controls are being filled).
    void markJobChanged();
    void updateSettingsLock();
    // Crop geometry.
    QSize videoResolution() const;
    int videoRotation() const;
    QRect pictureRect() const;
    void onCropUpdate(QRect rect);
    void layoutVideoItem();
    // The video item and the crop item laid out for the view's current size.
    void fitVideoToView();
    // Preview.
    // Takes the shown frame and reads it on the pool; for the preview the picture is prepared there too.
    bool startRecognition(QObject *receiver, bool forPreview, RecognitionDone done);
    void showPreviewTooltip();
    void showPreviewText(const QString &text);
    // Subtitle panel.
    void setupSubtitlePanel();
    // Shows the panel with the job's blocks when the job is completed, hides it otherwise.
    void showSubtitlePanel();
    void addSrtFile();
    void showSubtitleTools();
    void convertToSimplified();
    void deleteAllSubtitles();
    void openExportDialog();
    void openTranslationDialog();
    void openFindWindow();
    // Analysis.
    SubtitlePositionAnalysis::Hooks analysisHooks(const std::shared_ptr<std::atomic<bool>> &cancelFlag);
    void onAnalysisFinished(QRect result, bool cancelled);
    void releasePlayer();

    Ui::VideoQtWidgetsClass form;
    QMediaPlayer *player = nullptr;
    QGraphicsVideoItem *videoItem = nullptr;
    CropItem *cropItem = nullptr;
    QAudioOutput *audioOutput = nullptr;
    QRect videoRect;
    QRect cropSceneRect{0, 0, 200, 200};
    QPointer<My_video_subORC> m_task;
    bool firstStopDone = false;
    QString previewHtml;

    bool m_settingsLocked = false;
    bool m_closed = false;
    bool m_quiet = false;        // the controls are being filled from the job: nothing is announced
    bool m_announcing = false;   // an edit made here is being announced: the editor need not follow it
    bool m_panelShown = false;   // the subtitle panel shows the job's blocks
    QRect m_shownCrop;           // the job's crop rectangle as the crop item last showed or wrote it
    qint64 m_shownIn = -2;       // the job's in and out points as the slider last showed them
    qint64 m_shownOut = -2;
    QIcon m_playIcon;
    QIcon m_pauseIcon;
    QMenu *m_toolsMenu = nullptr;
    QList<QPointer<QWidget>> m_openWindows; // find windows and dialogs opened from here
    PlayerFrameCapture *m_capture = nullptr;
    PlayerSeeker *m_seeker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_analysisCancel;
    QPointer<QProgressDialog> m_analysisDialog;
    AnalysisHookDecorator m_hookDecorator;
};

// Makes the task list open jobs in new editor windows (no parent, bound, shown).
void installEditorOpener();
