// The media layer on its own: FFmpeg behind the probe, the frame source and the sound-track check.
#include <QTemporaryDir>
#include <QtTest>

#include "media/ffmpeg_media.h"
#include "media/file_access.h"
#include "media/frame_source.h"
#include "media/media_backend.h"

class TestLayerMedia : public QObject
{
    Q_OBJECT

private slots:
    void standsAlone()
    {
        // The new temporary folder is empty, so a name inside it is a path that does not exist.
        // The probe, the frame source and the sound check all get this one path.
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.mp4"));
        const MediaProbeResult probe = probeMedia(missing);
        QVERIFY(!probe.opened);
        QVERIFY2(probe.error.contains(missing), qPrintable(probe.error));

        const std::unique_ptr<FrameSource> source = makeMediaFileSource();
        // The factory hands back an object before a file is named; a bad path shows up later,
        // through open() and errorString().
        QVERIFY(source);
        QVERIFY(!source->open(missing));
        QVERIFY(!source->errorString().isEmpty());

        QVERIFY(audioTrackProblem(missing).contains(missing));
        QVERIFY(createBookmarkData(QUrl::fromLocalFile(missing)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLayerMedia)
#include "tst_layer_media.moc"
