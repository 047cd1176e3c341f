// Subtitle position analysis: the sampling with an injected capture, detector, reader and seeded
// random generator, and the editor's analysis on real videos with the real PaddleOCR models.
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

const QStringList kSentences{"Where did you put the keys", "钥匙在桌子上", "Thank you so much",
                              "We should have left an hour ago", "Nobody told me about the road works",
                              "路上车太多了", "Is that the station over there", "Yes, just past the bridge"};

// Hooks that record what the analysis asks: capture times (each sample's frame, then the frame a
// moment later), detections, progress. The box reads a subtitle that stays a second.
struct Recorder
{
    std::mt19937 generator{20240601};
    QList<qint64> times;
    int detections = 0;
    QList<int> progress;
    QSize frameSize{1280, 720};
    QRect box{440, 610, 400, 50};
    std::function<void(int capture)> onCapture;

    Analysis::Hooks hooks()
    {
        Analysis::Hooks h;
        h.capture = [this](qint64 t, qint64 *shown) {
            if (onCapture)
                onCapture(int(times.size()));
            times.append(t);
            *shown = t;
            QImage image(frameSize, QImage::Format_RGB32);
            image.fill(Qt::black);
            return image;
        };
        h.detect = [this](const QImage &, QList<QRect> *boxes) {
            ++detections;
            boxes->append(box);
            return true;
        };
        // A new line every second.
        h.read = [this](const QImage &, const QList<QRect> &boxes) {
            return QStringList(boxes.size(), kSentences.at(int(times.last() / 1000) % kSentences.size()));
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
        QCOMPARE(recorder.times.size(), 80);
        QCOMPARE(recorder.detections, 40);
        QSet<qint64> distinct;
        for (int i = 0; i < 40; ++i) {
            const qint64 t = recorder.times.at(2 * i);
            const qint64 low = std::max<qint64>(0, qint64(interval) * i - jitter);
            const qint64 high = std::min<qint64>(duration - 1, qint64(interval) * i + jitter);
            QVERIFY2(t >= low && t <= high, qPrintable(QStringLiteral("sample %1 at %2").arg(i).arg(t)));
            distinct.insert(t);
            // The second look: 250 ms later, or earlier where the video ends first.
            const qint64 later = t + 250 < duration ? t + 250 : std::max<qint64>(0, t - 250);
            QCOMPARE(recorder.times.at(2 * i + 1), later);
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
        hooks.capture = [](qint64, qint64 *) { return QImage(); };
        hooks.detect = [&](const QImage &, QList<QRect> *) { return ++detections > 0; };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*无法获取有效帧.*"));
        QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        for (int i = 1; i < 40; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*无法获取有效帧.*"));
        QVERIFY(Analysis::analyze(4000, [] { return false; }, [](int) {}, hooks).isNull());
        QCOMPARE(detections, 0);
    }

    // A cancel during sample k: sample k is still detected and looked at twice, no further sample is
    // taken, and nothing comes out (the crop stays as it was).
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
        recorder.onCapture = [&](int capture) {
            if (capture == 2 * k)
                cancelled = true;
        };
        const QRect result = recorder.run(4000, [&] { return cancelled; });
        QCOMPARE(recorder.detections, k + 1);
        QCOMPARE(recorder.times.size(), 2 * (k + 1));
        QVERIFY(result.isNull());
    }

    // Texts that stay vote for their line: a counter never reads the same a moment later, a logo or a
    // clock is one text however often it is seen; the subtitles' line wins.
    void textsThatStayVote_data()
    {
        QTest::addColumn<QList<QRect>>("boxes");
        QTest::addColumn<QStringList>("kinds");   // per box: subtitle, counter, logo, clock, ticker
        QTest::addColumn<QRect>("band");          // null: nothing found

        const QRect subtitle(440, 610, 400, 50), corner(30, 24, 90, 40), logo(1100, 24, 150, 40);
        const QRect band = inflateAndClampRect(subtitle, QSize(1280, 720), 2.5);
        QTest::newRow("subtitles alone") << QList<QRect>{subtitle} << QStringList{"subtitle"} << band;
        QTest::newRow("counter in a corner") << QList<QRect>{corner, subtitle} << QStringList{"counter", "subtitle"}
                                             << band;
        QTest::newRow("logo in a corner") << QList<QRect>{logo, subtitle} << QStringList{"logo", "subtitle"} << band;
        QTest::newRow("clock in a corner") << QList<QRect>{logo, subtitle} << QStringList{"clock", "subtitle"} << band;
        QTest::newRow("ticker under the subtitles")
            << QList<QRect>{QRect(0, 670, 1280, 40), subtitle} << QStringList{"ticker", "subtitle"} << band;
        QTest::newRow("a counter alone is no subtitle") << QList<QRect>{corner} << QStringList{"counter"} << QRect();
        // A logo and one subtitle line seen throughout: one text each, nothing stands out.
        QTest::newRow("one text on each of two lines") << QList<QRect>{logo, subtitle} << QStringList{"logo", "logo"}
                                                       << QRect();
        // Two-line subtitles: the band holds both lines.
        const QRect upper(460, 550, 360, 50);
        QTest::newRow("two lines") << QList<QRect>{upper, subtitle} << QStringList{"subtitle", "subtitle"}
                                   << inflateAndClampRect(upper.united(subtitle), QSize(1280, 720), 2.5);
    }

    void textsThatStayVote()
    {
        QFETCH(QList<QRect>, boxes);
        QFETCH(QStringList, kinds);
        QFETCH(QRect, band);
        Recorder recorder;
        Analysis::Hooks hooks = recorder.hooks();
        hooks.detect = [&](const QImage &, QList<QRect> *found) {
            *found = boxes;
            return true;
        };
        // The frame's time, as the capture was last asked for.
        hooks.read = [&](const QImage &, const QList<QRect> &found) {
            const qint64 t = recorder.times.last();
            QStringList texts;
            for (int i = 0; i < found.size(); ++i) {
                const QString kind = kinds.at(i);
                if (kind == "subtitle")   // a new line every 2 s, each line of a pair its own
                    texts << kSentences.at(int(t / 2000 + i * 3) % kSentences.size());
                else if (kind == "counter")
                    texts << QString::number(t / 40);
                else if (kind == "logo")
                    texts << QStringLiteral("NEWS 24");
                else if (kind == "clock")
                    texts << QStringLiteral("22:%1:%2").arg(t / 60000, 2, 10, QChar('0')).arg(t / 1000 % 60, 2, 10, QChar('0'));
                else
                    texts << QStringLiteral("Markets close higher as shares rally +++ Sunny spells and light winds")
                                 .mid(int(t / 100) % 20, 40);
            }
            return texts;
        };
        if (band.isNull())
            QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        const QRect result = Analysis::analyze(80000, [] { return false; }, [](int) {}, hooks);
        QCOMPARE(result, band);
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
            hooks.capture = [&, capture](qint64 t, qint64 *shown) {
                QImage frame;
                bool onGui = false;
                // The capture hook itself runs on the pool; it asks the GUI thread for the frame.
                QMetaObject::invokeMethod(
                    qApp, [&] { onGui = QThread::currentThread() == gui; }, Qt::BlockingQueuedConnection);
                frame = capture(t, shown);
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
        m_prompts.asked.clear();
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
        // Each sample's frame, and the frame a moment later where text was found.
        QVERIFY(capturesOnGui.size() > 40);
        QVERIFY(!capturesOnGui.contains(false));
        QVERIFY(m_prompts.asked.isEmpty());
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

    // A cancel keeps the crop as it was, whatever the samples so far found, and says nothing.
    void editorCancelKeepsTheCrop()
    {
        auto job = waitingJob();
        QVERIFY(job);
        const QRect before(100, 100, 600, 200);
        job->setCropRect(before);
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        int captures = 0, detections = 0;
        const int k = 12;
        editor->setAnalysisHookDecorator([&](Analysis::Hooks hooks) {
            auto capture = hooks.capture;
            auto detect = hooks.detect;
            hooks.capture = [&, capture](qint64 t, qint64 *shown) {
                if (++captures == 2 * k + 1) {
                    QMetaObject::invokeMethod(
                        qApp, [&] { editor->findChild<QProgressDialog *>()->findChild<QPushButton *>()->click(); },
                        Qt::BlockingQueuedConnection);
                }
                return capture(t, shown);
            };
            hooks.detect = [&, detect](const QImage &frame, QList<QRect> *boxes) {
                ++detections;
                // Every sample finds the band, so that the samples so far would give a rectangle.
                const bool ok = detect(frame, boxes);
                *boxes = {QRect(300, 600, 680, 60)};
                return ok;
            };
            return hooks;
        });
        QSignalSpy finished(editor.data(), &VideoQtWidgets::analysisFinished);
        m_prompts.asked.clear();
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QVERIFY(finished.wait(240000));
        QVERIFY(captures >= k + 1);
        QCOMPARE(detections, k + 1);
        QVERIFY(finished.first().first().toRect().isNull());
        QCOMPARE(job->cropRect, before);
        QCOMPARE(editor->cropSceneRectangle(), CropGeometry::jobToScene(before, QSize(1280, 720), editor->videoSceneRect()));
        QVERIFY(m_prompts.asked.isEmpty());
        editor->close();
    }

    // A picture without text: the editor says so and keeps its crop.
    void editorSaysWhenNothingIsFound()
    {
        auto job = waitingJob(fixture(QStringLiteral("notext.mp4")));
        QVERIFY(job);
        const QRect before = job->cropRect;
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        QSignalSpy finished(editor.data(), &VideoQtWidgets::analysisFinished);
        m_prompts.asked.clear();
        QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QVERIFY(finished.wait(240000));
        QVERIFY(finished.first().first().toRect().isNull());
        QCOMPARE(job->cropRect, before);
        QCOMPARE(JobTestSupport::textsOf(m_prompts.asked), QStringList{"没有找到字幕位置，裁剪区域保持不变"});
        editor->close();
    }

    // Real clips with an overlay that changes or stays (and one without): the band of the subtitles
    // each time (their lines sit at y 600, about 60 pixels high, on 1280x720).
    void editorFindsTheSubtitlesBesideOverlays_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("frame counter in a corner") << "counter24.mp4";
        QTest::newRow("running clock in a corner") << "clock8.mp4";
        QTest::newRow("logo in a corner") << "logo8.mp4";
        QTest::newRow("no overlay") << "plain8.mp4";
    }

    void editorFindsTheSubtitlesBesideOverlays()
    {
        QFETCH(QString, clip);
        auto job = waitingJob(qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/clips/") + clip);
        QVERIFY(job);
        QPointer<VideoQtWidgets> editor = openEditor(job.get());
        QSignalSpy finished(editor.data(), &VideoQtWidgets::analysisFinished);
        m_prompts.asked.clear();
        child<QPushButton>(editor, "pushButton_analyzepos")->click();
        QVERIFY(finished.wait(240000));
        const QRect result = finished.first().first().toRect();
        const QString where = QStringLiteral("%1,%2 %3x%4").arg(result.x()).arg(result.y()).arg(result.width()).arg(result.height());
        QVERIFY2(!result.isNull(), qPrintable(QStringLiteral("nothing found; asked: ") + JobTestSupport::textsOf(m_prompts.asked).join(" | ")));
        QCOMPARE(job->cropRect, result);
        // The subtitle lines inside, the overlays at the top outside.
        QVERIFY2(result.top() <= 590 && result.bottom() >= 660, qPrintable(where));
        QVERIFY2(result.top() >= 400, qPrintable(where));
        QVERIFY2(result.left() <= 300 && result.right() >= 980, qPrintable(where));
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
