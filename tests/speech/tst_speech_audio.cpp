#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "speech/audio_decoding.h"
#include "support/media_read_gate.h"
#include "speech/wav_audio_file.h"
#include "speech_fixtures.h"

class TestSpeechAudio : public QObject
{
    Q_OBJECT

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
    static qint16 i16(const QByteArray &b, int at) { return qFromLittleEndian<qint16>(b.constData() + at); }

    QTemporaryDir m_dir;

    // speech_two.wav encoded with ffmpeg's arguments into a file named after the data row; empty when
    // ffmpeg fails.
    QString encodedTwo(const QString &prefix, const QString &suffix, const QStringList &encode) const
    {
        const QString file = m_dir.filePath(
            prefix + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + QLatin1Char('.') + suffix);
        const int status = QProcess::execute("ffmpeg", QStringList{"-v", "error", "-y", "-i", SpeechFixtures::path("speech_two.wav")}
                                                           + encode + QStringList{file});
        return status == 0 ? file : QString();
    }

private slots:
    void wavBytesFollowTheLayout()
    {
        WavAudioFile wav;
        wav.sampleRate = 16000;
        wav.bitDepth = 16;
        wav.setChannelCount(1);
        QVERIFY(wav.setSamples({{0.5f, -1.5f, 1.0f}}));
        const QString path = m_dir.filePath("three.wav");
        QVERIFY(wav.saveWav(path.toStdString()));
        const QByteArray b = fileBytes(path);
        QCOMPARE(b.size(), 50);
        QCOMPARE(b.left(4), QByteArray("RIFF"));
        QCOMPARE(u32(b, 4), 42u);
        QCOMPARE(b.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(b, 40), 6u);
        QCOMPARE(u32(b, 28), 32000u);
        QCOMPARE(i16(b, 44), qint16(16383));
        QCOMPARE(i16(b, 46), qint16(-32767));
        QCOMPARE(i16(b, 48), qint16(32767));

        // 32-bit float: extended format chunk, tag 3, data at 38; an iXML chunk adds 13 bytes.
        WavAudioFile floats;
        floats.bitDepth = 32;
        floats.ixmlChunk = "<x/>!";
        floats.setSamples({{0.25f, 2.0f}});
        QVERIFY(floats.saveWav(m_dir.filePath("float.wav").toStdString()));
        const QByteArray fb = fileBytes(m_dir.filePath("float.wav"));
        QCOMPARE(u32(fb, 16), 18u);
        QCOMPARE(i16(fb, 20), qint16(3));
        QCOMPARE(fb.mid(38, 4), QByteArray("data"));
        QCOMPARE(fb.size(), 46 + 8 + 13);
        QCOMPARE(u32(fb, 4), quint32(fb.size() - 8));
        QCOMPARE(fb.right(13).left(4), QByteArray("iXML"));

        WavAudioFile odd;
        odd.bitDepth = 12;
        odd.setSamples({{0.1f}});
        QVERIFY(!odd.saveWav(m_dir.filePath("odd.wav").toStdString()));
    }

    void channelsAndSamples()
    {
        WavAudioFile wav;
        wav.setSamples({std::vector<float>(100, 0.5f)});
        wav.setChannelCount(2);
        QCOMPARE(wav.channelCount(), 2);
        QCOMPARE(wav.channels[1], std::vector<float>(100, 0.0f));
        QVERIFY(!wav.setSamples({}));
        QCOMPARE(wav.channelCount(), 2);
        QCOMPARE(wav.sampleCount(), 100);
    }

    void writerAndReaderRoundTrip_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("16-bit mono") << 16 << 1 << 1.0 / 16000;
        QTest::newRow("16-bit stereo") << 16 << 2 << 1.0 / 16000;
        QTest::newRow("8-bit mono") << 8 << 1 << 1.0 / 60;
        QTest::newRow("32-bit float") << 32 << 1 << 0.0;
    }
    void writerAndReaderRoundTrip()
    {
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(double, tolerance);
        std::vector<std::vector<float>> buffer; buffer.resize(size_t(channels));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1000; ++i)
                buffer[size_t(c)].push_back(float(std::sin(i * 0.05 + c)) * 0.8f);
        WavAudioFile wav;
        wav.sampleRate = 22050;
        wav.bitDepth = bits;
        wav.setSamples(buffer);
        const std::string path = m_dir.filePath("rt.wav").toStdString();
        QVERIFY(wav.saveWav(path));
        WavSamples read;
        QVERIFY(readWavFile(path, read));
        QCOMPARE(read.channelCount, channels);
        QCOMPARE(read.sampleRate, 22050);
        QCOMPARE(read.bitsPerSample, bits);
        QCOMPARE(read.frameCount, 1000);
        QCOMPARE(read.samples.size(), size_t(1000 * channels));
        for (int i = 0; i < 1000; ++i)
            for (int c = 0; c < channels; ++c)
                QVERIFY(std::fabs(read.samples[size_t(i * channels + c)] - buffer[size_t(c)][size_t(i)]) <= tolerance + 1e-6);
    }

    void readerSkipsOtherChunksAndRejectsBadFiles()
    {
        // A "LIST" chunk between the format and the data chunk.
        QByteArray b;
        auto add32 = [&](quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
        auto add16 = [&](quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
        b += "RIFF"; add32(0); b += "WAVE"; b += "fmt "; add32(16); add16(1); add16(1); add32(8000); add32(16000);
        add16(2); add16(16); b += "LIST"; add32(4); b += "abcd"; b += "data"; add32(4); add16(16384); add16(uint16_t(-16384));
        QFile f(m_dir.filePath("list.wav"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
        f.close();
        WavSamples read;
        QVERIFY(readWavFile(f.fileName().toStdString(), read));
        QCOMPARE(read.samples, (std::vector<float>{0.5f, -0.5f}));

        QVERIFY(!readWavFile(m_dir.filePath("missing.wav").toStdString(), read));
        QByteArray noData = b.left(36);
        QFile g(m_dir.filePath("nodata.wav"));
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(noData + "junk" + QByteArray(4, '\0'));
        g.close();
        QVERIFY(!readWavFile(g.fileName().toStdString(), read));

        // The length a writer to a pipe leaves runs to the end of the file; a length beyond it is refused.
        for (const quint32 length : {0xFFFFFFFFu, 6u}) {
            QByteArray c = b;
            qToLittleEndian(length, c.data() + c.indexOf("data") + 4);
            QFile h(m_dir.filePath("length.wav"));
            QVERIFY(h.open(QIODevice::WriteOnly | QIODevice::Truncate));
            h.write(c);
            h.close();
            QCOMPARE(readWavFile(h.fileName().toStdString(), read), length == 0xFFFFFFFFu);
            if (length == 0xFFFFFFFFu)
                QCOMPARE(read.samples, (std::vector<float>{0.5f, -0.5f}));
        }
    }

    void aiffRates()
    {
        QCOMPARE(aiffSampleRateTable().size(), size_t(19));
        QCOMPARE(aiffSampleRateTable().at(44100), (std::vector<uint8_t>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(aiffSampleRateTable().at(8000), (std::vector<uint8_t>{0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}));
    }

    void decodingYieldsTheRange_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("endMs");
        for (const char *file : {"speech_two.wav", "speech_two.mp4"}) {
            QTest::addRow("%s whole", file) << QString(file) << qint64(0) << qint64(-1);
            QTest::addRow("%s middle", file) << QString(file) << qint64(1234) << qint64(5678);
            QTest::addRow("%s tail", file) << QString(file) << qint64(9000) << qint64(10000);
        }
    }
    void decodingYieldsTheRange()
    {
        QFETCH(QString, file);
        QFETCH(qint64, startMs);
        QFETCH(qint64, endMs);
        const QString wavPath = m_dir.filePath("decoded.wav");
        QFile::remove(wavPath);
        const AudioDecodeResult r = decodeAudioTrackChecked(SpeechFixtures::path(file), startMs, endMs, wavPath);
        QVERIFY2(r.errorText.isEmpty(), qPrintable(r.errorText));
        WavSamples original;
        QVERIFY(readWavFile(SpeechFixtures::path("speech_two.wav").toStdString(), original));
        const qint64 expected = endMs < 0 ? original.frameCount : (endMs - startMs) * 16;
        QVERIFY2(std::llabs(qint64(r.samples.size()) - expected) <= (endMs < 0 ? 160 : 0),
                 qPrintable(QString("%1 samples, expected %2").arg(r.samples.size()).arg(expected)));

        // The WAV holds the same samples, exactly: they are 16-bit already.
        WavSamples read;
        QVERIFY(readWavFile(wavPath.toStdString(), read));
        QCOMPARE(read.sampleRate, 16000);
        QCOMPARE(read.channelCount, 1);
        QCOMPARE(read.samples.size(), r.samples.size());
        for (size_t i = 0; i < read.samples.size(); ++i)
            if (read.samples[i] != soundSampleToFloat(r.samples[i]))
                QFAIL(qPrintable(QString("sample %1: %2 in the WAV, %3 decoded").arg(i).arg(read.samples[i]).arg(r.samples[i])));
    }

    void decodedSoundSitsWhereItWas()
    {
        // The first sentence starts at 1.5 s: a range starting at 1 s has ~0.5 s of silence first.
        const auto spans = SpeechFixtures::spans();
        QCOMPARE(spans.size(), 2);
        for (const char *file : {"speech_two.wav", "speech_two.mp4"}) {
            const std::vector<int16_t> s = decodeAudioTrack(SpeechFixtures::path(file), 1000, 3000, QString());
            QCOMPARE(s.size(), size_t(32000));
            size_t firstLoud = 0;
            while (firstLoud < s.size() && std::fabs(soundSampleToFloat(s[firstLoud])) < 0.02f)
                ++firstLoud;
            const qint64 ms = qint64(firstLoud) / 16 + 1000;
            QVERIFY2(std::llabs(ms - spans[0].first) < 100, qPrintable(QString("%1: %2 ms").arg(file).arg(ms)));
        }
    }

    // Every common sound format, rate and channel count decodes to the whole sound, in place.
    void everyFormatDecodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::newRow("MP3 44.1 kHz stereo") << "mp3" << QStringList{"-ar", "44100", "-ac", "2", "-c:a", "libmp3lame"};
        QTest::newRow("AAC 48 kHz in M4A") << "m4a" << QStringList{"-ar", "48000", "-ac", "2", "-c:a", "aac"};
        QTest::newRow("Opus in WebM") << "webm" << QStringList{"-ar", "48000", "-c:a", "libopus"};
        QTest::newRow("FLAC 96 kHz") << "flac" << QStringList{"-ar", "96000", "-c:a", "flac"};
        QTest::newRow("AC-3 5.1") << "ac3" << QStringList{"-ar", "48000", "-ac", "6", "-c:a", "ac3"};
        QTest::newRow("WAV 8 kHz") << "wav" << QStringList{"-ar", "8000", "-c:a", "pcm_s16le"};
        QTest::newRow("WAV 8 channels") << "wav" << QStringList{"-ar", "22050", "-ac", "8", "-c:a", "pcm_s16le"};
    }
    void everyFormatDecodes()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        const QString file = encodedTwo(QString(), name, encode);
        QVERIFY(!file.isEmpty());
        const AudioDecodeResult r = decodeAudioTrackChecked(file, 0, -1, QString());
        QVERIFY2(r.errorText.isEmpty(), qPrintable(r.errorText));
        WavSamples original;
        QVERIFY(readWavFile(SpeechFixtures::path("speech_two.wav").toStdString(), original));
        // Encoders add a little padding at the end; nothing is missing.
        QVERIFY2(qint64(r.samples.size()) >= original.frameCount - 160 && qint64(r.samples.size()) <= original.frameCount + 16000 / 10,
                 qPrintable(QString("%1 samples, expected %2").arg(r.samples.size()).arg(original.frameCount)));
        // The first sentence starts where it did.
        size_t firstLoud = 0;
        while (firstLoud < r.samples.size() && std::fabs(soundSampleToFloat(r.samples[firstLoud])) < 0.02f)
            ++firstLoud;
        QVERIFY2(std::llabs(qint64(firstLoud) / 16 - SpeechFixtures::spans()[0].first) < 100,
                 qPrintable(QString("starts at %1 ms").arg(firstLoud / 16)));
    }

    // A sound track that starts after the video keeps its place on the video's time: the samples begin
    // with silence until it starts, so that the speech (and every block read from it) stays where it
    // is heard, whole and from a range that begins inside the silence.
    void soundStartingLateKeepsItsTime()
    {
        const QString file = m_dir.filePath(QStringLiteral("late_sound.mkv"));
        QCOMPARE(QProcess::execute("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                         "color=c=black:s=64x64:r=10:d=12", "-itsoffset", "2", "-i",
                                                         SpeechFixtures::path("speech_two.wav"), "-map", "0:v", "-map",
                                                         "1:a", "-c:v", "libx264", "-c:a", "aac", file}),
                 0);
        const qint64 firstSpeechMs = SpeechFixtures::spans()[0].first;
        for (const qint64 startMs : {qint64(0), qint64(1000)}) {
            const AudioDecodeResult r = decodeAudioTrackChecked(file, startMs, -1, QString());
            QVERIFY2(r.errorText.isEmpty(), qPrintable(r.errorText));
            size_t firstLoud = 0;
            while (firstLoud < r.samples.size() && std::fabs(soundSampleToFloat(r.samples[firstLoud])) < 0.02f)
                ++firstLoud;
            const qint64 heardMs = startMs + qint64(firstLoud) / 16;
            QVERIFY2(std::llabs(heardMs - (2000 + firstSpeechMs)) < 100,
                     qPrintable(QString("from %1 ms: speech heard at %2 ms, expected %3 ms")
                                    .arg(startMs).arg(heardMs).arg(2000 + firstSpeechMs)));
        }
    }

    // A long range is decoded twice: once in one pass handed to a sink, then window by window as it is
    // read. The sink gets the samples a held decoding keeps; a window decoded on its own, starting on
    // any sample, holds the one pass's samples at the same places: the very same ones where nothing is
    // resampled, else the same sound within `slack` samples (Matroska keeps its times in whole ms).
    void windowsDecodedAgainLineUp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<qint64>("slack"); // -1: the same samples
        QTest::newRow("WAV 16 kHz") << "wav" << QStringList{"-c:a", "pcm_s16le"} << qint64(-1);
        QTest::newRow("MP3 44.1 kHz stereo") << "mp3" << QStringList{"-ar", "44100", "-ac", "2", "-c:a", "libmp3lame"} << qint64(1);
        QTest::newRow("AAC 48 kHz in M4A") << "m4a" << QStringList{"-ar", "48000", "-ac", "2", "-c:a", "aac"} << qint64(1);
        QTest::newRow("Opus in WebM") << "webm" << QStringList{"-ar", "48000", "-c:a", "libopus"} << qint64(16);
    }
    void windowsDecodedAgainLineUp()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        QFETCH(qint64, slack);
        const QString file = encodedTwo(QStringLiteral("again_"), name, encode);
        QVERIFY(!file.isEmpty());
        const SoundDecodeResult held = decodeSoundSamples(file, 0, -1);
        QVERIFY2(held.errorText.isEmpty(), qPrintable(held.errorText));
        const std::vector<int16_t> &one = held.samples;
        QCOMPARE(held.sampleCount, qint64(one.size()));

        std::vector<int16_t> passed;
        const SoundDecodeResult streamed = decodeSoundSamples(file, 0, -1, kSoundStallTimeoutMs, nullptr,
                                                              [&](const int16_t *data, qint64 count) {
                                                                  passed.insert(passed.end(), data, data + count);
                                                              });
        QVERIFY2(streamed.errorText.isEmpty(), qPrintable(streamed.errorText));
        QVERIFY(streamed.samples.empty());
        QCOMPARE(streamed.sampleCount, qint64(passed.size()));
        QVERIFY(passed == one);

        const qint64 count = qint64(one.size());
        QVERIFY(count > 160000);
        for (const auto &[from, to] : {std::pair<qint64, qint64>{0, 32000}, {12345, 60001}, {51234, 99999}, {80007, count}}) {
            const QString where = QStringLiteral("window %1-%2").arg(from).arg(to);
            const SoundDecodeResult w = decodeSoundSamples(file, from, to);
            QVERIFY2(w.errorText.isEmpty(), qPrintable(w.errorText));
            QCOMPARE(qint64(w.samples.size()), to - from);
            if (slack < 0) {
                QVERIFY2(std::equal(w.samples.begin(), w.samples.end(), one.begin() + from), qPrintable(where));
                continue;
            }
            // The shift (up to 40 ms either way) that brings the window closest to the one pass, and
            // how close: the share of the sound's power left in the difference.
            const qint64 edge = 640, n = qint64(w.samples.size());
            auto distance = [&](qint64 shift) {
                double d = 0;
                for (qint64 i = edge; i < n - edge; ++i) {
                    const double e = double(w.samples[size_t(i)]) - double(one[size_t(from + i + shift)]);
                    d += e * e;
                }
                return d;
            };
            double power = 0;
            for (qint64 i = edge; i < n - edge; ++i)
                power += double(one[size_t(from + i)]) * double(one[size_t(from + i)]);
            QVERIFY(power > 0);
            qint64 best = 0;
            for (qint64 shift = -std::min(edge, from); shift <= std::min(edge, count - from - n + edge); ++shift)
                if (distance(shift) < distance(best))
                    best = shift;
            const double left = distance(best) / power;
            QVERIFY2(std::llabs(best) <= slack && left < 0.05,
                     qPrintable(QStringLiteral("%1: closest %2 samples off, %3 of the power apart").arg(where).arg(best).arg(left)));
        }
    }

    // A damaged middle is named as a damaged stretch, not as sound that ends early.
    void damagedMiddleIsNamed()
    {
        const QString mp3 = m_dir.filePath("damaged.mp3");
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", SpeechFixtures::path("speech_two.wav"), "-ar", "44100",
                                              "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", mp3}),
                 0);
        QFile f(mp3);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.seek(size / 3);
        f.write(QByteArray(int(size / 3), '\0'));
        f.close();
        const AudioDecodeResult r = decodeAudioTrackChecked(mp3, 0, -1, QString());
        QVERIFY2(r.errorText.contains(QLatin1String("damaged from")), qPrintable(r.errorText));
        QVERIFY(!r.damaged.empty());
        // The damage lies in the middle third of the sound.
        const double seconds = double(SpeechFixtures::spans()[1].second + 2500) / 1000.0;
        QVERIFY2(r.damaged.front().fromMs >= seconds * 1000 / 4 && r.damaged.front().toMs <= seconds * 1000 * 3 / 4,
                 qPrintable(r.errorText));
    }

    void undecodableFilesEndWithAnError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not media") << QString("garbage") << QString("cannot open");
        QTest::newRow("missing") << QString("missing") << QString("cannot open");
        QTest::newRow("video without sound") << SpeechFixtures::path("video_only.mp4") << QString("no sound track");
    }
    void undecodableFilesEndWithAnError()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        if (path == "garbage") {
            path = m_dir.filePath("garbage.mp4");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (path == "missing") {
            path = m_dir.filePath("nothing-here.mp4");
        }
        const QString wavPath = m_dir.filePath("bad.wav");
        const AudioDecodeResult r = decodeAudioTrackChecked(path, 0, -1, wavPath);
        QVERIFY(r.samples.empty());
        QVERIFY2(r.errorText.startsWith(reason), qPrintable(r.errorText));
        // The WAV of nothing is the bare 44-byte header.
        QCOMPARE(QFileInfo(wavPath).size(), qint64(44));
    }

    void aReadThatNeverReturnsFailsTwice()
    {
        // A read held for good, as on a dead network share: the watchdog ends the attempt, tries once
        // more from the start, and the second stall ends the call with the reason instead of holding it.
        MediaReadGate gate;
        const AudioDecodeResult r = decodeAudioTrackChecked(SpeechFixtures::path("speech_two.wav"), 0, -1, QString(), 1500);
        QCOMPARE(r.stalls, 2);
        QVERIFY(r.samples.empty());
        QVERIFY2(r.errorText.contains(QLatin1String("stalled")), qPrintable(r.errorText));
        QCOMPARE(gate.held(), 2);
    }

    // Anything but a regular file is refused at once, also behind a link or "..": a named pipe would
    // hold the thread that opens it for good.
    void onlyRegularFilesAreOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to a named pipe") << "link";
        QTest::newRow("folder") << "folder";
    }
    void onlyRegularFilesAreOpened()
    {
        QFETCH(QString, kind);
        const QString fifo = m_dir.filePath("never-" + kind + ".m4a");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = fifo;
        if (kind == "link") {
            path = m_dir.filePath("to-never.m4a");
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == "folder") {
            path = m_dir.filePath("folder.m4a");
            QVERIFY(QDir().mkpath(path));
        }
        // Far below the stall time: no attempt waits at all.
        const AudioDecodeResult r = decodeAudioTrackChecked(path, 0, -1, QString(), 600000);
        QCOMPARE(r.stalls, 0);
        QVERIFY(r.samples.empty());
        QVERIFY2(r.errorText.contains(QStringLiteral("不是普通文件")), qPrintable(r.errorText));
    }

    // A WAV written to a pipe carries the streaming markers instead of its lengths: it is read to its
    // end, whatever its length; a header that states more than the file holds is still refused.
    void wavWrittenToAPipe_data()
    {
        QTest::addColumn<int>("cutBytes");   // bytes cut off the end of the file after it was written
        QTest::addColumn<bool>("throughPipe");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("through a pipe") << 0 << true << true;
        QTest::newRow("through a pipe, an odd length") << 1002 << true << true;
        QTest::newRow("with its lengths, cut") << 20000 << false << false;
    }
    void wavWrittenToAPipe()
    {
        QFETCH(int, cutBytes);
        QFETCH(bool, throughPipe);
        QFETCH(bool, accepted);
        const QString wav = m_dir.filePath(QStringLiteral("piped-%1.wav").arg(QTest::currentDataTag()).replace(' ', '_'));
        // As a user makes one: "ffmpeg -i talk.mp3 -f wav - | cat > talk.wav".
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", SpeechFixtures::path("speech_two.wav"), "-f", "wav",
                                throughPipe ? QStringLiteral("-") : wav});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        if (throughPipe) {
            QFile out(wav);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(ffmpeg.readAllStandardOutput());
        }
        const QByteArray header = fileBytes(wav).left(256);
        const int dataStart = int(header.indexOf("data")) + 8;
        QVERIFY(dataStart > 8);
        QCOMPARE(u32(header, dataStart - 4) == 0xFFFFFFFFu, throughPipe);
        const qint64 full = QFileInfo(wav).size();
        QVERIFY(QFile::resize(wav, full - cutBytes));
        // Data of a multiple of whole packets would hide the fault.
        QVERIFY((full - cutBytes - dataStart) % 4096 != 0);

        const AudioDecodeResult r = decodeAudioTrackChecked(wav, 0, -1, QString());
        QCOMPARE(r.errorText.isEmpty(), accepted);
        if (accepted) {
            // Every sample of the data that is there (16 kHz mono 16-bit).
            const qint64 dataBytes = full - cutBytes - dataStart;
            QVERIFY2(qAbs(r.sampleCount - dataBytes / 2) <= 1, qPrintable(QString::number(r.sampleCount)));
        } else {
            QVERIFY2(r.errorText.contains(QLatin1String("incomplete or damaged")), qPrintable(r.errorText));
        }
    }

    // An MP3 cut by 1.5 % (less than fails a range) is read, and the note says how much is missing.
    void soundCutShortIsNoted()
    {
        const QString mp3 = m_dir.filePath("long.mp3");
        // 100 s of the recording repeated: its header counts its frames, so the track's length is known.
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-stream_loop", "-1", "-i", SpeechFixtures::path("speech_two.wav"),
                                              "-t", "100", "-ar", "16000", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", mp3}),
                 0);
        const qint64 size = QFileInfo(mp3).size();
        QVERIFY(QFile::resize(mp3, size - size * 15 / 1000));
        const AudioDecodeResult r = decodeAudioTrackChecked(mp3, 0, -1, QString());
        QVERIFY2(r.errorText.isEmpty(), qPrintable(r.errorText));
        // About 1.5 s of the 100 are missing, and the note names it.
        const QRegularExpression missing(QStringLiteral("the last (\\d+\\.\\d) s are missing"));
        const QRegularExpressionMatch m = missing.match(r.note);
        QVERIFY2(m.hasMatch(), qPrintable(r.note));
        QVERIFY2(m.captured(1).toDouble() > 1.0 && m.captured(1).toDouble() < 2.0, qPrintable(r.note));
        QVERIFY2(QRegularExpression(QStringLiteral("runs to 100\\.\\d s")).match(r.note).hasMatch(), qPrintable(r.note));

        // The whole file has no note.
        const QString whole = m_dir.filePath("whole.mp3");
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", SpeechFixtures::path("speech_two.wav"), "-c:a",
                                              "libmp3lame", "-b:a", "32k", whole}),
                 0);
        const AudioDecodeResult w = decodeAudioTrackChecked(whole, 0, -1, QString());
        QVERIFY2(w.errorText.isEmpty() && w.note.isEmpty(), qPrintable(w.errorText + w.note));
    }
};

QTEST_GUILESS_MAIN(TestSpeechAudio)
#include "tst_speech_audio.moc"
