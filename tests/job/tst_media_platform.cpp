// The media, file-access and prompt services under the job: probe, thumbnail, frame source,
// bookmarks, prompts.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "job/get_video_thumbnail.h"
#include "media/file_access.h"
#include "model/prompts.h"
#include "media/ffmpeg_media.h"
#include "media/media_path.h"
#include "support/job_test_support.h"

namespace {
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}

// Answers yes and picks one file unless a test says otherwise.
class RecordingHandler : public JobTestSupport::RecordingHandler
{
public:
    RecordingHandler()
    {
        answer = true;
        paths = {QStringLiteral("/tmp/x")};
    }
};
} // namespace

class TestMediaPlatform : public QObject
{
    Q_OBJECT

private slots:
    void probe_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("videoTracks");
        QTest::addColumn<int>("audioTracks");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("video with sound") << "subs8.mp4" << true << 1 << 1 << QSize(1280, 720) << qint64(8000);
        QTest::newRow("portrait stored turned") << "portrait.mp4" << true << 1 << 0 << QSize(360, 640) << qint64(2000);
        QTest::newRow("audio only") << "tone.m4a" << true << 0 << 1 << QSize(-1, -1) << qint64(3000);
        QTest::newRow("not media") << "notmedia.mp4" << false << 0 << 0 << QSize(-1, -1) << qint64(0);
        QTest::newRow("missing") << "nothing-here.mp4" << false << 0 << 0 << QSize(-1, -1) << qint64(0);
    }
    void probe()
    {
        QFETCH(QString, file);
        QFETCH(bool, opened);
        QFETCH(int, videoTracks);
        QFETCH(int, audioTracks);
        QFETCH(QSize, frameSize);
        QFETCH(qint64, durationMs);
        const MediaProbeResult r = probeMedia(fixture(file));
        QCOMPARE(r.opened, opened);
        QCOMPARE(r.error.isEmpty(), opened);
        QCOMPARE(r.videoTracks, videoTracks);
        QCOMPARE(r.audioTracks, audioTracks);
        QCOMPARE(r.frameSize, frameSize);
        QVERIFY2(qAbs(r.durationMs - durationMs) <= 100, qPrintable(QString::number(r.durationMs)));
        QCOMPARE(r.isAudioOnly(), videoTracks == 0 && audioTracks > 0);
        if (videoTracks > 0)
            QVERIFY(qAbs(r.frameRate - 25.0) < 0.01);
    }

    void thumbnail_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("landscape") << "subs8.mp4" << QSize(112, 63);
        QTest::newRow("portrait") << "portrait.mp4" << QSize(35, 63);
        QTest::newRow("audio falls back") << "tone.m4a" << QSize(63, 63);
        QTest::newRow("not media falls back") << "notmedia.mp4" << QSize(63, 63);
    }
    void thumbnail()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        GetVideoThumbnail thread;
        thread.url = QUrl::fromLocalFile(fixture(file));
        QSignalSpy spy(&thread, &GetVideoThumbnail::outImageSig);
        thread.start();
        QVERIFY(thread.wait(60000));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<QPixmap>().size(), size);
    }

    void thumbnailIsTheMiddleFrameUpright()
    {
        // testsrc draws a turning clock; a portrait frame must be taller than wide after rotation.
        const QImage portrait = getVideoThumbnailImage(fixture("portrait.mp4"));
        QCOMPARE(portrait.size(), QSize(360, 640));
        QCOMPARE(portrait.format(), QImage::Format_RGBA8888);
        QVERIFY(getVideoThumbnailImage(fixture("tone.m4a")).isNull());
    }

    // Every N-th frame of a whole-second range, in order, with the crop converted exactly like the
    // same area of the whole frame.
    void frameSourceRangeAndCrop()
    {
        VideoFrameSource source;
        QVERIFY2(source.open(fixture("subs8.mp4")), qPrintable(source.errorString()));
        QCOMPARE(source.frameSize(), QSize(1280, 720));
        QVERIFY(source.setRange(2.4, 3.2)); // read as 2 s .. 4 s
        QList<double> times;
        while (source.next())
            times << source.currentTimeMs();
        QVERIFY(!source.hasError());
        QCOMPARE(times.size(), 50);
        QCOMPARE(times.first(), 2000.0);
        QCOMPARE(times.last(), 3960.0);

        QVERIFY(source.setRange(1, 2));
        QVERIFY(source.next());
        const QImage whole = source.currentImage();
        QCOMPARE(whole.format(), QImage::Format_ARGB32);
        QCOMPARE(whole.size(), QSize(1280, 720));
        const QRect band(101, 561, 1001, 121); // odd corner and size: off the chroma grid
        QCOMPARE(source.currentImage(band), whole.copy(band));
        // Outside the frame: transparent black.
        const QImage outside = source.currentImage(QRect(1200, 700, 100, 40));
        QCOMPARE(outside.size(), QSize(100, 40));
        QCOMPARE(outside.pixel(99, 39), 0u);
        QCOMPARE(outside.pixel(0, 0), whole.pixel(1200, 700));
    }

    void frameSourceFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("audio only") << "tone.m4a";
        QTest::newRow("not media") << "notmedia.mp4";
        QTest::newRow("missing") << "nothing-here.mp4";
    }
    void frameSourceFailures()
    {
        QFETCH(QString, file);
        VideoFrameSource source;
        QVERIFY(!source.open(fixture(file)));
        QVERIFY(!source.errorString().isEmpty());
        QVERIFY(!source.next());
    }

    // What is checked is what is read: "link/../x.mp4" is the file next to the link's target, not the
    // named pipe the path names as text; a pipe, also one a link flips to between the look and the
    // open, is refused at once with the reason. Probe, thumbnail, frame source and still picture alike.
    void checkedAndReadFileAreOne_data()
    {
        QTest::addColumn<QString>("path"); // in the test's folder
        QTest::addColumn<bool>("video");   // reads as the video, else is refused as no regular file
        QTest::newRow("pipe behind ..") << "link/../x.mp4" << true;
        QTest::newRow("pipe") << "x.mp4" << false;
        QTest::newRow("link to a pipe") << "pipe-link.mp4" << false;
    }
    void checkedAndReadFileAreOne()
    {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QTemporaryDir dir;
        // link -> real/sub, so link/.. is real; real/x.mp4 is the video, x.mp4 beside the link a pipe.
        QVERIFY(QDir(dir.path()).mkpath("real/sub"));
        QVERIFY(QFile::copy(fixture("subs8.mp4"), dir.filePath("real/x.mp4")));
        QVERIFY(QFile::link(dir.filePath("real/sub"), dir.filePath("link")));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("x.mp4")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("x.mp4"), dir.filePath("pipe-link.mp4")));
        const QString file = dir.path() + QLatin1Char('/') + path;

        QCOMPARE(mediaFileProblem(file).isEmpty(), video);
        const MediaProbeResult probe = probeMedia(file);
        QCOMPARE(probe.opened, video);
        VideoFrameSource source;
        QCOMPARE(source.open(file), video);
        QString error;
        const QImage still = grabVideoFrame(file, 1000, &error);
        QCOMPARE(still.isNull(), !video);
        QCOMPARE(getVideoThumbnailImage(file).isNull(), !video);
        if (video) {
            QCOMPARE(probe.frameSize, QSize(1280, 720));
            QVERIFY(source.next());
        } else {
            for (const QString &why : {probe.error, source.errorString(), error})
                QVERIFY2(why.contains(QStringLiteral("不是普通文件")), qPrintable(why));
        }
    }

    // A link that flips between the video and a named pipe while it is read: every read either reads
    // the video or is refused with the reason, none waits on the pipe.
    void aFlippingLinkNeverHangs()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixture("subs8.mp4"), dir.filePath("video.mp4")));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp4")).constData(), 0600), 0);
        const QByteArray flip = QFile::encodeName(dir.filePath("flip.mp4"));
        QVERIFY(QFile::link(dir.filePath("video.mp4"), dir.filePath("flip.mp4")));
        std::atomic_bool stop{false};
        std::atomic_int flips{0};
        std::thread flipper([&] {
            // Each turn makes the other link aside and renames it over the name, at once.
            const QByteArray targets[] = {QFile::encodeName(dir.filePath("pipe.mp4")),
                                          QFile::encodeName(dir.filePath("video.mp4"))};
            const QByteArray aside = flip + ".new";
            while (!stop) {
                const QByteArray &target = targets[flips % 2];
                ::unlink(aside.constData());
                if (::symlink(target.constData(), aside.constData()) == 0 && ::rename(aside.constData(), flip.constData()) == 0)
                    ++flips;
            }
        });
        int read = 0, refused = 0;
        for (int i = 0; i < 100; ++i) {
            const MediaProbeResult probe = probeMedia(QFile::decodeName(flip));
            if (probe.opened) {
                QCOMPARE(probe.frameSize, QSize(1280, 720));
                ++read;
            } else {
                QVERIFY2(probe.error.contains(QStringLiteral("不是普通文件")), qPrintable(probe.error));
                ++refused;
            }
        }
        stop = true;
        flipper.join();
        qInfo("%d reads, %d refused, %d flips", read, refused, int(flips));
        QCOMPARE(read + refused, 100);
    }

    void bookmarks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a b.mp4");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QByteArray mark = createBookmarkData(QUrl::fromLocalFile(path));
        QCOMPARE(QString::fromUtf8(mark), path);
        QCOMPARE(resolveBookmarkData(mark), QUrl::fromLocalFile(path));
        QVERIFY(createBookmarkData(QUrl::fromLocalFile(dir.filePath("gone.mp4"))).isEmpty());
        QVERIFY(createBookmarkData(QUrl("https://example.invalid/a.mp4")).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "Failed to resolve the bookmark data.");
        QVERIFY(resolveBookmarkData(QByteArray()).isEmpty());
        QFile::remove(path);
        QTest::ignoreMessage(QtWarningMsg, "Failed to resolve the bookmark data.");
        QVERIFY(resolveBookmarkData(mark).isEmpty());
    }

    void promptsGoThroughTheHandlerOrAnswerNo()
    {
        RecordingHandler handler;
        Prompts::setHandler(&handler);
        QVERIFY(Prompts::question("t", "x", "去配置"));
        handler.answer = false;
        QVERIFY(!Prompts::question("t", "y"));
        QCOMPARE(showAutoCloseMessage("z"), 0);
        QCOMPARE(handler.asked.size(), 3);
        QCOMPARE(handler.asked.at(0).acceptText, QString("去配置"));
        QCOMPARE(handler.asked.at(2).autoCloseMs, 2000);
        Prompts::setHandler(nullptr);

        // Windowless: nothing is shown, the answer is "no" at once.
        Prompts::setNonInteractive(true);
        QVERIFY(!Prompts::canShowDialogs());
        QVERIFY(!Prompts::question("t", "x"));
        QVERIFY(Prompts::choosePaths(FileRequest{}).isEmpty());
        QCOMPARE(showAutoCloseMessage("z"), 0);
        Prompts::setNonInteractive(false);

        // Off the GUI thread nothing is shown either.
        bool answered = true, couldShow = true;
        QThread *t = QThread::create([&] {
            couldShow = Prompts::canShowDialogs();
            answered = Prompts::question("t", "x");
        });
        t->start();
        QVERIFY(t->wait(60000));
        delete t;
        QVERIFY(!couldShow);
        QVERIFY(!answered);
    }
};

QTEST_MAIN(TestMediaPlatform)
#include "tst_media_platform.moc"
