// Subtitle position analysis: the sampling with an injected capture, detector and seeded random
// generator, and the editor's analysis on a real video with the real PaddleOCR detector.
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <mutex>
#include <random>

#include "editor/crop_geometry.h"
#include "editor/subtitle_position_analysis.h"
#include "editor_test_support.h"
#include "model/prompts.h"
#include "ocr/box_grouping.h"
#include "ocr/ppocr_onnx_strategy.h"

using namespace EditorTestSupport;
using JobTestSupport::RecordingHandler;
namespace Analysis = SubtitlePositionAnalysis;

namespace {

// Hooks that record what the analysis asks: capture times, detections, progress.
struct Recorder
{
    std::mt19937 generator{20240601};
    QList<qint64> times;
    int detections = 0;
    QList<int> progress;
    QSize frameSize{1280, 720};
    QRect box{440, 610, 400, 50};
    std::function<void(int sample)> onCapture;

    Analysis::Hooks hooks()
    {
        Analysis::Hooks h;
        h.capture = [this](qint64 t) {
            if (onCapture)
                onCapture(int(times.size()));
            times.append(t);
            QImage image(frameSize, QImage::Format_RGB32);
            image.fill(Qt::black);
            return image;
        };
        h.detect = [this](const QImage &, QList<QRect> *boxes) {
            ++detections;
            boxes->append(box);
            return true;
        };
        h.random = [this](int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); };
        return h;
    }
    QRect run(qint64 duration, const std::function<bool()> &cancelled = [] { return false; })
    {
        return Analysis::analyze(duration, cancelled, [this](int p) { progress.append(p); }, hooks());
    }
};

} // namespace

class SubPosAnalysisTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        Prompts::setHandler(&m_prompts);
    }

    void sampleWindows_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("jitter");
        QTest::newRow("4000 ms") << qint64(4000) << 100 << 50;
        QTest::newRow("1000 ms") << qint64(1000) << 25 << 12;
        QTest::newRow("30 ms, shorter than the samples") << qint64(30) << 1 << 10;
        QTest::newRow("400000 ms") << qint64(400000) << 10000 << 5000;
    }
    void sampleWindows()
    {
        QFETCH(qint64, duration);
        QFETCH(int, interval);
        QFETCH(int, jitter);
        if (duration < 40)
            QTest::ignoreMessage(QtWarningMsg, "视频时长过短，每帧间隔不足1ms。将尝试每隔1ms取帧。");
        QCOMPARE(Analysis::sampleInterval(duration), interval);
        QCOMPARE(Analysis::jitterHalfRange(interval), jitter);
        if (duration < 40)
            QTest::ignoreMessage(QtWarningMsg, "视频时长过短，每帧间隔不足1ms。将尝试每隔1ms取帧。");
        Recorder recorder;
        recorder.run(duration);
        QCOMPARE(recorder.times.size(), 40);
        QCOMPARE(recorder.detections, 40);
        QSet<qint64> distinct;
        for (int i = 0; i < 40; ++i) {
            const qint64 t = recorder.times.at(i);
            const qint64 low = std::max<qint64>(0, qint64(interval) * i - jitter);
            const qint64 high = std::min<qint64>(duration - 1, qint64(interval) * i + jitter);
            QVERIFY2(t >= low && t <= high, qPrintable(QStringLiteral("sample %1 at %2").arg(i).arg(t)));
            distinct.insert(t);
        }
        // The jitter is random: the times are not all on the grid.
        QVERIFY(distinct.size() > 1);
    }

    void progressValuesAndResult()
    {
        Recorder recorder;
        const QRect result = recorder.run(4000);
        QList<int> expected;
        for (int i = 0; i < 40; ++i)
            expected.append(int(i / 40.0 * 100 - 2));
        expected.append(100);
        QCOMPARE(recorder.progress, expected);
        QCOMPARE(recorder.progress.mid(0, 5), (QList<int>{-2, 0, 3, 5, 8}));
        QCOMPARE(recorder.progress.at(39), 95);
        // The box grown 2.5 times about its centre, cut to the frame.
        QCOMPARE(result, QRect(140, 573, 1000, 125));
        QCOMPARE(result, inflateAndClampRect(recorder.box, QSize(1280, 720), 2.5));
    }

    void noBoxesGiveNothing()
    {
        Recorder recorder;
        Analysis::Hooks hooks = recorder.hooks();
        hooks.detect = [](const QImage &, QList<QRect> *) { return true; };
        QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        QVERIFY(Analysis::analyze(4000, [] { return false; }, [](int) {}, hooks).isNull());
        // No frame at all: nothing is detected and nothing comes out.
        hooks = recorder.hooks();
        int detections = 0;
        hooks.capture = [](qint64) { return QImage(); };
        hooks.detect = [&](const QImage &, QList<QRect> *) { return ++detections > 0; };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*无法获取有效帧.*"));
        QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        for (int i = 1; i < 40; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*无法获取有效帧.*"));
        QVERIFY(Analysis::analyze(4000, [] { return false; }, [](int) {}, hooks).isNull());
        QCOMPARE(detections, 0);
    }

    // A cancel during sample k: sample k is still detected, no further sample is taken, and the boxes
    // of samples 0..k give the result.
    void cancelAtSampleK_data()
    {
        QTest::addColumn<int>("k");
        QTest::newRow("k = 5") << 5;
        QTest::newRow("k = 0") << 0;
        QTest::newRow("k = 39") << 39;
    }
    void cancelAtSampleK()
    {
        QFETCH(int, k);
        Recorder recorder;
        bool cancelled = false;
        recorder.onCapture = [&](int sample) {
            if (sample == k)
                cancelled = true;
        };
        if (k < 2)
            QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        const QRect result = recorder.run(4000, [&] { return cancelled; });
        QCOMPARE(recorder.detections, k + 1);
        QCOMPARE(recorder.times.size(), k + 1);
        // Two samples are too few for a group of their own.
        QCOMPARE(result.isNull(), k < 2);
        if (!result.isNull())
            QCOMPARE(result, QRect(140, 573, 1000, 125));
    }

    // The editor's analysis on the video: frames are taken on the GUI thread, detections run on the
    // pool, the dialog follows the progress and the job's rectangle becomes the band.
    void editorFindsTheBand()
    {
        auto job = waitingJob();
        QVERIFY(job);
        const QRect whole = job->cropRect;
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        QThread *gui = QThread::currentThread();
        std::mutex mutex;
        QList<bool> capturesOnGui, detectionsOffGui;
        editor->setAnalysisHookDecorator([&](Analysis::Hooks hooks) {
            auto capture = hooks.capture;
            auto detect = hooks.detect;
            hooks.capture = [&, capture](qint64 t) {
                QImage frame;
                bool onGui = false;
                // The capture hook itself runs on the pool; it asks the GUI thread for the frame.
                QMetaObject::invokeMethod(
                    qApp, [&] { onGui = QThread::currentThread() == gui; }, Qt::BlockingQueuedConnection);
                frame = capture(t);
                std::lock_guard<std::mutex> guard(mutex);
                capturesOnGui.append(onGui && QThread::currentThread() != gui);
                return frame;
            };
            hooks.detect = [&, detect](const QImage &frame, QList<QRect> *boxes) {
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    detectionsOffGui.append(QThread::currentThread() != gui);
                }
                return detect(frame, boxes);
            };
            return hooks;
        });
        QSignalSpy seeks(editor->mediaPlayer(), &QMediaPlayer::positionChanged);
        QSignalSpy finished(editor.data(), &VideoQtWidgets::analysisFinished);
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        auto *dialog = editor->findChild<QProgressDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->labelText(), QStringLiteral("正在分析字幕位置... 请等待"));
        QList<int> values;
        connect(dialog, &QProgressDialog::canceled, this, [] {});
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (dialog && (values.isEmpty() || values.last() != dialog->value()))
                values.append(dialog->value());
        });
        poll.start(5);
        QVERIFY(finished.wait(240000));
        poll.stop();
        const QRect result = finished.first().first().toRect();
        QVERIFY(!result.isNull());
        QCOMPARE(job->cropRect, result);
        QVERIFY(job->cropRect != whole);
        // The band holds the lines (y 610 and 48 pixels high) and stays in the lower part.
        QVERIFY2(result.top() <= 612 && result.bottom() >= 660 && result.top() >= 540,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(result.x()).arg(result.y()).arg(result.width()).arg(result.height())));
        QCOMPARE(editor->cropSceneRectangle(),
                 CropGeometry::jobToScene(result, QSize(1280, 720), editor->videoSceneRect()));
        QCOMPARE(capturesOnGui.size(), 40);
        QVERIFY(!capturesOnGui.contains(false));
        QVERIFY(detectionsOffGui.size() >= 30);
        QVERIFY(!detectionsOffGui.contains(false));
        QVERIFY(seeks.size() >= 30);
        // The dialog counted up from 5 and was released.
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.first(), 5);
        QVERIFY(std::is_sorted(values.begin() + 1, values.end()));
        QTRY_VERIFY(editor->findChild<QProgressDialog *>() == nullptr);
        editor->close();
    }

    void editorCancelKeepsTheSamplesSoFar()
    {
        auto job = waitingJob();
        QVERIFY(job);
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        int captures = 0, detections = 0;
        const int k = 12;
        editor->setAnalysisHookDecorator([&](Analysis::Hooks hooks) {
            auto capture = hooks.capture;
            auto detect = hooks.detect;
            hooks.capture = [&, capture](qint64 t) {
                if (++captures == k + 1) {
                    QMetaObject::invokeMethod(
                        qApp, [&] { editor->findChild<QProgressDialog *>()->findChild<QPushButton *>()->click(); },
                        Qt::BlockingQueuedConnection);
                }
                return capture(t);
            };
            hooks.detect = [&, detect](const QImage &frame, QList<QRect> *boxes) {
                ++detections;
                return detect(frame, boxes);
            };
            return hooks;
        });
        QSignalSpy finished(editor.data(), &VideoQtWidgets::analysisFinished);
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QVERIFY(finished.wait(240000));
        QCOMPARE(captures, k + 1);
        QCOMPARE(detections, k + 1);
        const QRect result = finished.first().first().toRect();
        if (!result.isNull())
            QCOMPARE(job->cropRect, result);
        editor->close();
    }

    void editorRefusesWithoutDurationOrModel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'x'));
        file.close();
        auto job = JobTestSupport::boundJob(path);
        QVERIFY(job);
        QPointer<VideoQtWidgets> editor = openEditor(job.get(), QSize(1200, 800), false);
        m_prompts.asked.clear();
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QCOMPARE(m_prompts.asked.first().text, QStringLiteral("视频时长未知，无法分析字幕位置"));
        QVERIFY(editor->findChild<QProgressDialog *>() == nullptr);

        // Without a loaded PaddleOCR model the model prompt comes instead of the analysis.
        PPOCR_onnx_strategy *strategy = job->ocrStrategy;
        job->ocrStrategy = nullptr;
        m_prompts.asked.clear();
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QCOMPARE(m_prompts.asked.size(), 1);
        QVERIFY(m_prompts.asked.first().text.contains(QStringLiteral("PaddleOCR")));
        job->ocrStrategy = strategy;
        editor->close();
    }

private:
    RecordingHandler m_prompts;
};

LQX_EDITOR_TEST_MAIN(SubPosAnalysisTest)
#include "tst_subpos_analysis.moc"
