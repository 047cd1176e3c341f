// Ordinary files of FFmpeg's encoders and containers (made by make_container_media.sh): every frame
// comes once, in its place, at the time it was made for (the bar code along its top names its
// number), none is taken for damaged, and a run over each completes without a note. Files whose
// data is really damaged still say where.
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "job/recognition_resources.h"
#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"

namespace {
constexpr double kPeriodMs = 40.0; // every file is made at 25 frames per second
constexpr int kRunTimeoutMs = 240000;

QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/containers/") + name;
}

// The number the bar code along the top of a picture shows: 11 bars of equal width over the top 32
// rows, the lowest bit on the left, white for a set bit. -1 when a bar is neither clearly black nor
// clearly white.
int barCode(const FramePicture &picture)
{
    const int width = picture.size().width();
    const QImage strip = picture.scaled(QRect(0, 0, width, 32), QSize(width, 32));
    if (strip.isNull())
        return -1;
    int number = 0;
    for (int bit = 0; bit < 11; ++bit) {
        // The middle of the bar: lossy coding blurs its edges.
        const int x0 = int((bit + 0.3) * width / 11), x1 = int((bit + 0.7) * width / 11);
        double sum = 0;
        int count = 0;
        for (int y = 8; y < 24; ++y) {
            for (int x = x0; x < x1; ++x) {
                sum += qGray(strip.pixel(x, y));
                ++count;
            }
        }
        const double mean = sum / count;
        if (mean > 160)
            number |= 1 << bit;
        else if (mean >= 96)
            return -1;
    }
    return number;
}

// The frame times ffprobe gives for a fixture (seconds from the start of the file, one a line, as
// make_container_media.sh writes them), in ms; NaN where it gives none.
QVector<double> probedTimes(const QString &file)
{
    QVector<double> times;
    QFile list(fixture(file) + QStringLiteral(".frames"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return times;
    while (!list.atEnd()) {
        bool ok = false;
        const double seconds = list.readLine().trimmed().toDouble(&ok);
        times << (ok ? seconds * 1000.0 : std::numeric_limits<double>::quiet_NaN());
    }
    return times;
}

struct ReadFrame
{
    double ms = 0;
    int number = -2; // the bar code its picture shows; -2: no picture asked for or given
    FrameDamage damage = FrameDamage::None;
    qint64 count = 1;
};

// Every entry of the range; the picture of every step-th one is read for its bar code.
QVector<ReadFrame> readFrames(const QString &file, int step, double startSec, int threads, QString *error)
{
    QVector<ReadFrame> frames;
    VideoFrameSource source;
    if (!source.open(fixture(file), threads)) {
        *error = source.errorString();
        return frames;
    }
    source.setFrameStep(step);
    if (!source.setRange(startSec, -1)) {
        *error = source.errorString();
        return frames;
    }
    while (source.next()) {
        ReadFrame frame;
        frame.ms = source.currentTimeMs();
        frame.damage = source.currentDamage();
        frame.count = source.currentFrameCount();
        if (frames.size() % step == 0) {
            const auto picture = source.currentPicture();
            frame.number = picture ? barCode(*picture) : -2;
        }
        frames << frame;
    }
    if (source.hasError())
        *error = source.errorString();
    return frames;
}

// The frame source of a run, recording the time and the bar code of every picture the run takes.
class RecordingSource : public FrameSource
{
public:
    struct Taken
    {
        double ms;
        int number;
    };
    explicit RecordingSource(std::vector<Taken> *taken) : m_taken(taken) {}

    bool open(const QString &path, int threads) override { return m_source.open(path, threads); }
    bool setRange(double startSec, double endSec) override { return m_source.setRange(startSec, endSec); }
    bool next() override { return m_source.next(); }
    double currentTimeMs() const override { return m_source.currentTimeMs(); }
    QImage currentImage(const QRect &crop) const override { return m_source.currentImage(crop); }
    std::shared_ptr<const FramePicture> currentPicture() const override
    {
        auto picture = m_source.currentPicture();
        m_taken->push_back({m_source.currentTimeMs(), picture ? barCode(*picture) : -2});
        return picture;
    }
    FrameDamage currentDamage() const override { return m_source.currentDamage(); }
    QString currentDamageText() const override { return m_source.currentDamageText(); }
    qint64 currentFrameCount() const override { return m_source.currentFrameCount(); }
    double frameDurationMs() const override { return m_source.frameDurationMs(); }
    void setFrameStep(qint64 step) override { m_source.setFrameStep(step); }
    void setDecoderThreads(int threads) override { m_source.setDecoderThreads(threads); }
    double decodeCostMs() const override { return m_source.decodeCostMs(); }
    double bitsPerPixel() const override { return m_source.bitsPerPixel(); }
    bool hasError() const override { return m_source.hasError(); }
    QString errorString() const override { return m_source.errorString(); }

private:
    VideoFrameSource m_source;
    std::vector<Taken> *m_taken;
};

struct RunResult
{
    bool ended = false;
    QString failure;
    QString warning;
    QList<qint64> reported; // the times of the frames the run reported
    std::vector<RecordingSource::Taken> taken;
};

// A PaddleOCR run over a file at an interval, recognising a small corner below the bar code (the
// frames' times and pictures are what is checked, not their text).
RunResult runOver(const QString &file, int interval)
{
    RunResult result;
    VideoDcode decoder;
    decoder.frameSourceFactory = [&result] { return std::make_unique<RecordingSource>(&result.taken); };
    std::atomic<bool> stop{false};
    decoder.stopFlag = &stop;
    decoder.engineId = 4;
    decoder.strategy = RecognitionResources::instance().jobStrategy();
    decoder.startMs = 0;
    decoder.endMs = 0; // to the end of the stream
    if (!decoder.setVideoSource(fixture(file), QRect(0, 40, 96, 48), interval)) {
        result.failure = decoder.errorText;
        return result;
    }
    QObject::connect(&decoder, &VideoDcode::addTextSig, &decoder, [&result](My_sub sub) { result.reported << sub.time; });
    QSignalSpy done(&decoder, &VideoDcode::completedSig);
    decoder.start();
    result.ended = done.wait(kRunTimeoutMs) && decoder.wait(60000);
    QCoreApplication::processEvents(); // the frames queued before completedSig
    result.failure = decoder.errorText;
    result.warning = decoder.warningText;
    return result;
}

// Where the first and the last stretch a run's note names begin and end (seconds), from its
// "a–b 秒（...）" parts; false when it names none.
bool namedStretch(const QString &text, double *from, double *to)
{
    static const QRegularExpression stretch(QStringLiteral("(\\d+\\.\\d+)–(\\d+\\.\\d+) 秒"));
    QRegularExpressionMatchIterator all = stretch.globalMatch(text);
    if (!all.hasNext())
        return false;
    QRegularExpressionMatch m = all.next();
    *from = m.captured(1).toDouble();
    while (all.hasNext())
        m = all.next();
    *to = m.captured(2).toDouble();
    return true;
}

const QStringList &codedFiles()
{
    static const QStringList files{"mpeg4_b.avi", "h264_b.avi", "mpeg2.mpg",  "mpeg2.ts",   "vp8.webm",
                                   "vp9.webm",    "hevc.mkv",   "mjpeg.avi",  "wmv2.asf",   "h264.flv",
                                   "h263.3gp",    "theora.ogv", "av1.mkv",    "few_frames.webm"};
    return files;
}
} // namespace

class TestContainerFrames : public QObject
{
    Q_OBJECT

private slots:
    void everyFrameAtItsTime_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("startSec");
        QTest::addColumn<int>("threads");
        for (const QString &file : codedFiles()) {
            if (!QFile::exists(fixture(file)))
                continue; // AV1: only where the installed FFmpeg encodes it
            QTest::addRow("%s, every frame", qPrintable(file)) << file << 1 << 0.0 << 1;
            QTest::addRow("%s, every 4th frame, frame threads", qPrintable(file)) << file << 4 << 0.0 << 4;
            QTest::addRow("%s, every 3rd frame from 2 s", qPrintable(file)) << file << 3 << 2.0 << 0;
        }
    }

    // Every frame once, undamaged, in rising time; each picture read shows the frame its time names,
    // with one offset for the whole file: its first frame at its start, or (AVI stores no
    // presentation times) as many frames later as the decoder holds frames back to reorder them.
    // From the start, the frames are those ffprobe gives, at its times.
    void everyFrameAtItsTime()
    {
        QFETCH(QString, file);
        QFETCH(int, step);
        QFETCH(double, startSec);
        QFETCH(int, threads);
        QString error;
        const QVector<ReadFrame> frames = readFrames(file, step, startSec, threads, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!frames.isEmpty());
        const QVector<double> probed = probedTimes(file);
        QVERIFY(!probed.isEmpty());
        // The file's offset: where its first frame stands, against the frame number it shows.
        QString fullError;
        const QVector<ReadFrame> fromStart = step == 1 && startSec == 0 ? frames : readFrames(file, 1, 0, 1, &fullError);
        QVERIFY2(fullError.isEmpty(), qPrintable(fullError));
        QVERIFY(fromStart.first().number >= 0);
        const double offset = fromStart.first().ms - fromStart.first().number * kPeriodMs;
        QVERIFY2(offset > -0.5 && offset < 3 * kPeriodMs + 0.5, qPrintable(QString::number(offset)));
        for (int i = 0; i < frames.size(); ++i) {
            const ReadFrame &f = frames[i];
            const QString at = QStringLiteral("frame %1 at %2 ms").arg(i).arg(f.ms);
            QVERIFY2(f.damage == FrameDamage::None && f.count == 1, qPrintable(at + QStringLiteral(" damaged")));
            if (i > 0)
                QVERIFY2(f.ms > frames[i - 1].ms, qPrintable(at + QStringLiteral(" does not follow the one before")));
            if (i % step == 0) {
                QVERIFY2(f.number >= 0, qPrintable(at + QStringLiteral(": no picture or no readable bar code")));
                QVERIFY2(std::abs(f.ms - (f.number * kPeriodMs + offset)) < 0.5,
                         qPrintable(at + QStringLiteral(" shows frame %1").arg(f.number)));
            }
        }
        if (startSec > 0) {
            QVERIFY(frames.first().ms >= startSec * 1000.0 - 0.5);
            const int before = int(std::count_if(fromStart.begin(), fromStart.end(), [&](const ReadFrame &f) {
                return f.ms < startSec * 1000.0 - 0.5;
            }));
            QCOMPARE(frames.size(), fromStart.size() - before);
        } else {
            // ffprobe times the last frame of some files vaguely (AVI with B-frames: none; MPEG-PS:
            // a time before the start): only times that rise are compared.
            QCOMPARE(frames.size(), probed.size());
            double latest = -1;
            for (int i = 0; i < frames.size(); ++i) {
                if (std::isnan(probed[i]) || probed[i] <= latest)
                    continue;
                latest = probed[i];
                QVERIFY2(std::abs(frames[i].ms - probed[i]) < 0.5,
                         qPrintable(QStringLiteral("frame %1 at %2 ms, ffprobe: %3 ms").arg(i).arg(frames[i].ms).arg(probed[i])));
            }
        }
    }

    // Still pictures: the Theora encoder keeps only the frames that differ from the one before (and
    // a key frame now and then), each at its own time. The bar code of seconds.ogv shows the second:
    // every frame lies in the second it shows, and the first frame of each second at its start.
    void fewFramesOfAStillPicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("bar code of the second") << QStringLiteral("seconds.ogv");
        QTest::newRow("colour bars with subtitles") << QStringLiteral("slide.ogv");
    }

    void fewFramesOfAStillPicture()
    {
        QFETCH(QString, file);
        QString error;
        const QVector<ReadFrame> frames = readFrames(file, 1, 0, 0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QVector<double> probed = probedTimes(file);
        QCOMPARE(frames.size(), probed.size());
        QVERIFY(frames.size() < 13 * 25 / 2);
        const bool coded = file == QLatin1String("seconds.ogv");
        int second = -1;
        for (int i = 0; i < frames.size(); ++i) {
            const ReadFrame &f = frames[i];
            const QString at = QStringLiteral("frame %1 at %2 ms").arg(i).arg(f.ms);
            QCOMPARE(f.damage, FrameDamage::None);
            QVERIFY2(std::abs(f.ms - probed[i]) < 0.5, qPrintable(at + QStringLiteral(", ffprobe: %1 ms").arg(probed[i])));
            if (!coded)
                continue;
            QVERIFY2(f.number == int(std::floor((f.ms + 0.5) / 1000.0)), qPrintable(at + QStringLiteral(" shows second %1").arg(f.number)));
            if (f.number != second)
                QVERIFY2(std::abs(f.ms - f.number * 1000.0) < 0.5, qPrintable(at + QStringLiteral(" is the first of its second")));
            second = f.number;
        }
        if (coded)
            QCOMPARE(second, 12);
    }

    void runWithoutNote_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("interval");
        for (const QString &file : codedFiles()) {
            if (QFile::exists(fixture(file)))
                QTest::addRow("%s", qPrintable(file)) << file << 4;
        }
        // FFmpeg's Xvid encoder leaves some frame slots of its AVI empty, so its pictures are not at
        // the times of their numbers; the run still reads each at the time the file gives it.
        QTest::newRow("xvid.avi") << QStringLiteral("xvid.avi") << 4;
        QTest::newRow("few_frames.webm, every frame") << QStringLiteral("few_frames.webm") << 1;
        QTest::newRow("seconds.ogv") << QStringLiteral("seconds.ogv") << 4;
        QTest::newRow("slide.ogv") << QStringLiteral("slide.ogv") << 4;
    }

    // A run completes without a note, and reports every interval-th frame of the file, each at the
    // time of the picture it read.
    void runWithoutNote()
    {
        QFETCH(QString, file);
        QFETCH(int, interval);
        QString error;
        const QVector<ReadFrame> all = readFrames(file, 1, 0, 1, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const RunResult run = runOver(file, interval);
        QVERIFY(run.ended);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY2(run.warning.isEmpty(), qPrintable(run.warning));
        QList<qint64> expected;
        for (int i = 0; i < all.size(); i += interval)
            expected << qint64(std::trunc(all[i].ms));
        QCOMPARE(run.reported, expected);
        QCOMPARE(run.taken.size(), size_t(expected.size()));
        for (size_t i = 0; i < run.taken.size(); ++i) {
            QCOMPARE(qint64(std::trunc(run.taken[i].ms)), expected[int(i)]);
            QCOMPARE(run.taken[i].number, all[int(i) * interval].number);
        }
    }

    void realDamageIsFound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<double>("fromMin");
        QTest::addColumn<double>("toMax");
        // One frame in 300 lost: at every frame a warning, at every 4th frame a failure (more than
        // 1 % of the sampled frames). A B-frame carries its time; a P-frame, in AVI, none.
        QTest::newRow("B-frame lost, every frame") << QStringLiteral("mpeg4_b_lost_b.avi") << 1 << true << 5.9 << 6.3;
        QTest::newRow("B-frame lost, every 4th frame") << QStringLiteral("mpeg4_b_lost_b.avi") << 4 << false << 5.9 << 6.3;
        QTest::newRow("P-frame lost, every frame") << QStringLiteral("mpeg4_b_lost_p.avi") << 1 << true << 5.9 << 6.4;
        QTest::newRow("P-frame lost, every 4th frame") << QStringLiteral("mpeg4_b_lost_p.avi") << 4 << false << 5.9 << 6.4;
    }

    // Data really lost in an AVI whose reference frames carry no time is still found, where it lies.
    void realDamageIsFound()
    {
        QFETCH(QString, file);
        QFETCH(int, interval);
        QFETCH(bool, completes);
        QFETCH(double, fromMin);
        QFETCH(double, toMax);
        const RunResult run = runOver(file, interval);
        QVERIFY(run.ended);
        const QString note = completes ? run.warning : run.failure;
        QVERIFY2(completes ? run.failure.isEmpty() : !run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY2(note.contains(QStringLiteral("数据损坏")), qPrintable(note));
        double from = 0, to = 0;
        QVERIFY2(namedStretch(note, &from, &to), qPrintable(note));
        QVERIFY2(from >= fromMin && to <= toMax, qPrintable(note));
    }
};

QTEST_MAIN(TestContainerFrames)
#include "tst_container_frames.moc"
