// Reading every N-th frame: frames that no sampled frame needs are left out of decoding, yet every
// frame still comes in its place with its time, and each sampled frame is the very picture a full
// decode gives. And how a run shares its cores between decoding and recognition.
#include <QCryptographicHash>
#include <QtTest>

#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"

namespace {
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/sampling/") + name;
}

struct Reading
{
    QVector<double> times;                 // every frame handed out
    QVector<QByteArray> sampledPictures;   // hash of the picture of every step-th frame
    QVector<FrameDamage> damage;
    qint64 leftOut = 0;
    QString error;
};

// Reads a range with the given step and hashes the pictures of frames 0, step, 2 step, ... A step
// of 1 reads the whole range the way it always was: every frame decoded.
Reading readRange(const QString &path, int step, double startSec, double endSec, int threads,
                  int pictureStep)
{
    Reading r;
    VideoFrameSource source;
    if (!source.open(path, threads)) {
        r.error = source.errorString();
        return r;
    }
    source.setFrameStep(step);
    if (!source.setRange(startSec, endSec)) {
        r.error = source.errorString();
        return r;
    }
    qint64 index = 0;
    while (source.next()) {
        r.times << source.currentTimeMs();
        r.damage << source.currentDamage();
        if (index % pictureStep == 0) {
            const QImage picture = source.currentImage();
            r.sampledPictures << (picture.isNull() ? QByteArray("null")
                                                   : QCryptographicHash::hash(QByteArrayView(picture.constBits(), picture.sizeInBytes()),
                                                                              QCryptographicHash::Sha1));
        }
        ++index;
    }
    if (source.hasError())
        r.error = source.errorString();
    r.leftOut = source.framesLeftOut();
    return r;
}
} // namespace

class TestFrameSampling : public QObject
{
    Q_OBJECT

private slots:
    void sampledFramesMatchAFullDecode_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("startSec");
        QTest::addColumn<double>("endSec");
        QTest::addColumn<int>("threads");
        const QStringList clips{"h264_b.mp4", "h264_open.mp4", "hevc.mp4", "vfr.mkv", "mpeg4_b.mp4"};
        for (const QString &clip : clips) {
            for (int step : {2, 4, 7}) {
                // From the start, and from a key frame in the middle whose open GOP leads with
                // frames that refer back to frames before the range.
                for (double start : {0.0, 2.0}) {
                    const int threads = step == 4 ? 1 : 4; // decoding on the caller's thread, and frame threads
                    QTest::addRow("%s step %d from %.0f s, %d threads", qPrintable(clip), step, start, threads)
                        << clip << step << start << (start > 0 ? 4.0 : -1.0) << threads;
                }
            }
        }
    }

    void sampledFramesMatchAFullDecode()
    {
        QFETCH(QString, clip);
        QFETCH(int, step);
        QFETCH(double, startSec);
        QFETCH(double, endSec);
        QFETCH(int, threads);
        const Reading full = readRange(fixture(clip), 1, startSec, endSec, threads, step);
        const Reading sampled = readRange(fixture(clip), step, startSec, endSec, threads, step);
        QVERIFY2(full.error.isEmpty(), qPrintable(full.error));
        QVERIFY2(sampled.error.isEmpty(), qPrintable(sampled.error));
        QVERIFY(full.times.size() > 2 * step);
        QCOMPARE(full.leftOut, 0);
        // The same frames at the same times, none of them damaged, and the same sampled pictures.
        QCOMPARE(sampled.times, full.times);
        QCOMPARE(sampled.damage, QVector<FrameDamage>(full.times.size(), FrameDamage::None));
        QCOMPARE(full.damage, sampled.damage);
        QVERIFY(!sampled.sampledPictures.contains(QByteArray("null")));
        QCOMPARE(sampled.sampledPictures, full.sampledPictures);
        // Every clip has frames that nothing refers to: some were not decoded, but never a sampled one.
        QVERIFY2(sampled.leftOut > 0, "no frame was left out");
        QVERIFY(sampled.leftOut <= full.times.size() - sampled.sampledPictures.size());
    }

    // A step of 1 decodes every frame.
    void everyFrameWithoutAStep()
    {
        const Reading r = readRange(fixture("h264_b.mp4"), 1, 0, -1, 0, 1);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.leftOut, 0);
        QVERIFY(!r.sampledPictures.contains(QByteArray("null")));
        QCOMPARE(r.sampledPictures.size(), r.times.size());
    }

    void threadBudget_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<double>("decodeMs");
        QTest::addColumn<QSize>("input");
        QTest::addColumn<int>("fixedRecognition");
        QTest::addColumn<bool>("reuse");
        QTest::addColumn<double>("bitsPerPixel");
        QTest::addColumn<int>("decoding");
        QTest::addColumn<int>("recognition");
        QTest::addColumn<bool>("readerShares");
        const QSize band(960, 128);
        QTest::newRow("one core") << 1 << 100.0 << band << 0 << false << 0.0 << 1 << 1 << false;
        QTest::newRow("cheap decoding leaves the reader alone") << 8 << 10.0 << band << 0 << false << 0.0 << 1 << 7 << false;
        QTest::newRow("heavy decoding, band") << 8 << 120.0 << band << 0 << false << 0.0 << 5 << 3 << false;
        QTest::newRow("heavy decoding, whole frame") << 8 << 120.0 << QSize(960, 544) << 0 << false << 0.0 << 3 << 5 << false;
        QTest::newRow("decoding only") << 4 << 1e6 << band << 0 << false << 0.0 << 3 << 1 << false;
        QTest::newRow("unknown decoding cost") << 2 << 0.0 << band << 0 << false << 0.0 << 1 << 1 << false;
        QTest::newRow("recognition capped") << 16 << 1.0 << band << 0 << false << 0.0 << 8 << 8 << false;
        QTest::newRow("fixed recognition threads") << 8 << 120.0 << band << 3 << false << 0.0 << 5 << 3 << false;
        QTest::newRow("fixed beyond the cores") << 2 << 120.0 << band << 4 << false << 0.0 << 1 << 4 << false;
        // Reused readings halve the recognition estimate; one decoding thread shares the cores.
        QTest::newRow("reuse, one core") << 1 << 100.0 << band << 0 << true << 0.0 << 1 << 1 << true;
        QTest::newRow("reuse, two cores") << 2 << 10.0 << band << 0 << true << 0.0 << 1 << 2 << true;
        QTest::newRow("reuse, cheap decoding") << 8 << 10.0 << band << 0 << true << 0.0 << 2 << 6 << false;
        QTest::newRow("reuse, heavy decoding") << 8 << 120.0 << band << 0 << true << 0.0 << 6 << 2 << false;
        QTest::newRow("reuse, many cores") << 16 << 1.0 << band << 0 << true << 0.0 << 1 << 8 << true;
        // A textured 720p clip at every 4th frame: a third decoding thread pays where two would hold
        // the recognition back; on four cores the reader still decodes alone.
        QTest::newRow("reuse, busy picture") << 8 << 13.1 << band << 0 << true << 0.14 << 3 << 5 << false;
        QTest::newRow("reuse, busy picture, four cores") << 4 << 13.1 << band << 0 << true << 0.14 << 1 << 4 << true;
        // A grainy one at 55 Mbit/s: its letters change from frame to frame more often, so the
        // recognition keeps a third thread that a plain estimate would give to decoding.
        QTest::newRow("reuse, grainy picture") << 8 << 86.0 << band << 0 << true << 2.4 << 5 << 3 << false;
        QTest::newRow("reuse, grainy picture read as plain") << 8 << 86.0 << band << 0 << true << 0.0 << 6 << 2 << false;
    }

    void threadBudget()
    {
        QFETCH(int, cores);
        QFETCH(double, decodeMs);
        QFETCH(QSize, input);
        QFETCH(int, fixedRecognition);
        QFETCH(bool, reuse);
        QFETCH(double, bitsPerPixel);
        QFETCH(int, decoding);
        QFETCH(int, recognition);
        QFETCH(bool, readerShares);
        const VideoDcode::ThreadBudget budget = VideoDcode::threadBudget(cores, decodeMs, input, fixedRecognition, reuse, bitsPerPixel);
        QCOMPARE(budget.decoding, decoding);
        QCOMPARE(budget.recognition, recognition);
        QCOMPARE(budget.readerShares, readerShares);
        // Never more busy threads than cores: a sharing reader counts among the recognition permits.
        if (fixedRecognition == 0 && (cores > 1 || reuse))
            QVERIFY(budget.recognition + (budget.readerShares ? 0 : budget.decoding) <= cores);
    }
};

QTEST_GUILESS_MAIN(TestFrameSampling)
#include "tst_frame_sampling.moc"
