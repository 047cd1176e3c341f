#include <QtTest>

#include "job/recognition_resources.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "speech_fixtures.h"
#include "speech_test_support.h"

using namespace SpeechTestSupport;
using Piece = Whisper_bin_GPU_strategy::Piece;

class TestSpeechRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_model;
    std::atomic_bool m_stop{false};
    float m_progress = 0;

    void prepare(Whisper_bin_GPU_strategy &runner, const QString &file, qint64 startMs, qint64 endMs,
                 const QString &language, bool useVad)
    {
        m_stop = false;
        runner.init_task(SpeechFixtures::path(file), startMs, endMs, &m_stop, &m_progress, language);
        runner.useVad = useVad;
    }

    // "准备数据" lines: count, first sample, end sample of every piece handed to whisper.
    static QList<QList<qint64>> preparedPieces()
    {
        QList<QList<qint64>> pieces;
        for (const QString &line : captured(QStringLiteral("准备数据"))) {
            QList<qint64> numbers;
            for (const QString &n : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                numbers << n.toLongLong();
            pieces << numbers;
        }
        return pieces;
    }

private slots:
    void initTestCase()
    {
        // The process shares its whisper context through the recognition resources, as the
        // application does.
        RecognitionResources::instance();
        m_model = installTinyModel(m_dir);
        QVERIFY(!m_model.isEmpty());
    }

    void cleanup() { qInstallMessageHandler(nullptr); }

    void piecesAndMargins_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<qint64>("sampleCount");
        QTest::addColumn<qint64>("audioStart");
        QTest::addColumn<qint64>("audioEnd");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<qint64>("bufferLength");
        QTest::newRow("start 320: no margin") << 320 << 8320 << qint64(100000) << qint64(320) << qint64(8320)
                                             << qint64(20) << qint64(16011);
        QTest::newRow("start 321: margins") << 321 << 8321 << qint64(100000) << qint64(1) << qint64(8641)
                                            << qint64(20) << qint64(16011);
        QTest::newRow("16010 samples get one zero") << 0 << 16010 << qint64(100000) << qint64(0) << qint64(16010)
                                                    << qint64(0) << qint64(16011);
        QTest::newRow("16011 samples unchanged") << 0 << 16011 << qint64(100000) << qint64(0) << qint64(16011)
                                                 << qint64(0) << qint64(16011);
        QTest::newRow("offset of sample 48000") << 48000 << 64000 << qint64(100000) << qint64(47680)
                                                << qint64(64320) << qint64(3000) << qint64(16640);
        QTest::newRow("end capped at the audio") << 48000 << 99900 << qint64(100000) << qint64(47680)
                                                 << qint64(100000) << qint64(3000) << qint64(52320);
    }
    void piecesAndMargins()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(qint64, sampleCount);
        const auto pieces = Whisper_bin_GPU_strategy::planPieces({SpeechSegment(start, end)}, sampleCount);
        QCOMPARE(pieces.size(), size_t(1));
        QTEST(pieces[0].audioStart, "audioStart");
        QTEST(pieces[0].audioEnd, "audioEnd");
        QTEST(pieces[0].offsetMs, "offsetMs");
        QTEST(pieces[0].bufferLength, "bufferLength");
    }

    void promptAndLanguages()
    {
        const QString longPrompt = QString(600, QChar(u'字')) + QString(600, QLatin1Char('a'));
        QCOMPARE(Whisper_bin_GPU_strategy::promptForWhisper(longPrompt),
                 (QString(424, QChar(u'字')) + QString(600, QLatin1Char('a'))).toUtf8());
        QCOMPARE(Whisper_bin_GPU_strategy::promptForWhisper(QString()), QByteArray());
        const QStringList codes = Whisper_bin_GPU_strategy::whisperLanguageCodes();
        QCOMPARE(codes.first(), QString("auto"));
        QVERIFY(codes.contains("en") && codes.contains("zh") && codes.contains("yue") && !codes.contains("other"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(1), QString("zh"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(-1), QString("auto"));
        QCOMPARE(Whisper_bin_GPU_strategy::codeForLanguageId(100000), QString("en"));
    }

    // The whole path with voice-activity detection: one piece per sentence, blocks timed inside
    // their pieces, progress from 0 to 1, the rolling prompt, and no temporary file left behind.
    void recognisesPieceByPiece_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << "speech_two.wav";
        QTest::newRow("mp4 with video") << "speech_two.mp4";
    }
    void recognisesPieceByPiece()
    {
        QFETCH(QString, file);
        Whisper_bin_GPU_strategy runner;
        prepare(runner, file, 0, -1, "en", true);
        QVERIFY(runner.is_model_loaded());
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join('\n')));
        QCOMPARE(runner.pieceCount, 2);
        QVERIFY(!r.blocks.isEmpty());

        // The pieces handed to whisper are the detector's spans with their margins.
        const auto spans = SpeechFixtures::spans();
        const auto pieces = preparedPieces();
        QCOMPARE(pieces.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const qint64 count = pieces[i][0], from = pieces[i][1], to = pieces[i][2];
            QCOMPARE(count, to - from);
            QVERIFY(std::llabs(from / 16 + 20 - spans[i].first) <= 300);
            QVERIFY(to / 16 - 20 >= spans[i].second - 300 && to / 16 - 20 <= spans[i].second + 500);
        }
        // Every block lies inside the piece whisper was given (times count from the range start).
        for (const My_sub_ok &block : r.blocks) {
            bool inside = false;
            for (const auto &p : pieces) {
                const qint64 offset = (p[1] + 320) / 16;
                inside = inside || (block.intime >= offset && block.outtime <= offset + p[0] / 16
                                    && block.intime <= block.outtime);
            }
            QVERIFY2(inside, qPrintable(QString("%1-%2").arg(block.intime).arg(block.outtime)));
        }
        // Progress rises from 0 to 1.
        QVERIFY(!r.progress.isEmpty());
        for (int i = 1; i < r.progress.size(); ++i)
            QVERIFY(r.progress[i] >= r.progress[i - 1]);
        QVERIFY(r.progress.first() >= 0.0f && r.progress.first() < 0.5f);
        QVERIFY(r.progress.last() > 0.5f && r.progress.last() <= 1.0f);
        // Rolling prompt: the second piece's prompt carries the first piece's text.
        const QStringList prompts = captured(QStringLiteral("提示"));
        QCOMPARE(prompts.size(), 2);
        QCOMPARE(prompts[0], QString("\"\""));
        for (const My_sub_ok &block : r.blocks)
            if (block.intime < pieces[1][1] / 16)
                QVERIFY(prompts[1].contains(block.text));
        // The temporary folder with test.wav is gone.
        const QStringList folders = captured(QStringLiteral("临时文件夹"));
        QCOMPARE(folders.size(), 1);
        QVERIFY(!QFileInfo::exists(folders[0].mid(1, folders[0].size() - 2)));
        QVERIFY(!runner.tempDir);
    }

    void rangeOffsetsCountFromTheRangeStart()
    {
        // Without detection the range is one piece starting at its first sample: offset 0.
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.wav", 6000, 9000, "en", false);
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        const auto pieces = preparedPieces();
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(pieces[0], (QList<qint64>{48000, 0, 48000}));
        for (const My_sub_ok &block : r.blocks)
            QVERIFY(block.intime >= 0 && block.intime <= block.outtime && block.outtime <= 3000);
    }

    void languageHandling_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("firstPrompt");
        QTest::newRow("zh prompts in Chinese") << "zh" << "zh" << "\"这是简体中文内容\"";
        QTest::newRow("unknown code runs as auto") << "other" << "auto" << "\"\"";
        QTest::newRow("auto") << "auto" << "auto" << "\"\"";
        QTest::newRow("empty runs as auto") << "" << "auto" << "\"\"";
    }
    void languageHandling()
    {
        QFETCH(QString, requested);
        QFETCH(QString, used);
        QFETCH(QString, firstPrompt);
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.wav", 0, -1, requested, true);
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QCOMPARE(captured(QStringLiteral("语言")), QStringList{'"' + used + '"'});
        QCOMPARE(captured(QStringLiteral("提示")).value(0), firstPrompt);
        // Detection happens once, only for "auto", and only once three blocks exist.
        const int detections = int(captured(QStringLiteral("语言id:")).size());
        const auto pieces = preparedPieces();
        if (requested == "auto" && r.blocks.size() >= 3)
            QCOMPARE(detections, 1);
        else if (requested != "auto")
            QCOMPARE(detections, 0);
        else
            QVERIFY(detections <= 1);
    }

    void stopEndsTheRunEarly()
    {
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.wav", 0, -1, "en", true);
        // Raise the stop flag from inside the first whisper call.
        connect(&runner, &Whisper_bin_GPU_strategy::progress_updataSig, &runner,
                [this](float) { m_stop = true; }, Qt::DirectConnection);
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QCOMPARE(runner.pieceCount, 2);
        QCOMPARE(preparedPieces().size(), 1);
        QVERIFY(r.failures.isEmpty());
    }

    void silenceAndBadFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("useVad");
        QTest::addColumn<bool>("fails");
        QTest::newRow("silence") << "silent.wav" << false << false;
        QTest::newRow("silence with detection") << "silent.wav" << true << false;
        QTest::newRow("range after the end") << "speech_two.wav" << false << true;
        QTest::newRow("video without sound") << "video_only.mp4" << false << true;
        QTest::newRow("not a media file") << "speech_two.spans" << true << true;
    }
    void silenceAndBadFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, useVad);
        QFETCH(bool, fails);
        Whisper_bin_GPU_strategy runner;
        const bool pastEnd = QTest::currentDataTag() == QByteArray("range after the end");
        prepare(runner, file, pastEnd ? 60000 : 0, pastEnd ? 70000 : -1, "en", useVad);
        startCapture();
        const RunResult r = run(runner);
        QCOMPARE(r.finishedCount, 1);
        QVERIFY(r.blocks.isEmpty());       // nothing invented
        QVERIFY(preparedPieces().isEmpty()); // whisper never ran
        QVERIFY(r.progress.isEmpty());
        QCOMPARE(r.failures.size(), fails ? 1 : 0);
    }

    void sharedContextOutlivesRunners()
    {
        Whisper_bin_GPU_strategy first;
        prepare(first, "speech_two.wav", 0, 2000, "en", false);
        QVERIFY(first.is_model_loaded());
        {
            Whisper_bin_GPU_strategy other;
            prepare(other, "speech_two.wav", 0, 2000, "en", false);
            QVERIFY(other.is_model_loaded());
            QCOMPARE(other.context, first.context);
        }
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());

        // Releasing the process-wide context leaves a prepared run its own reference.
        QVERIFY(Whisper_bin_GPU_strategy::free_whisper_context());
        QVERIFY(!Whisper_bin_GPU_strategy::isWhisperContextLoaded());
        startCapture();
        QCOMPARE(run(first).finishedCount, 1);
        QCOMPARE(preparedPieces().size(), 1);
        QVERIFY(!first.context);

        // The next run loads the model again; a model that cannot be loaded is reported.
        setModelSetting(m_dir.filePath("missing.bin"));
        QSignalSpy failed(&first, &Whisper_bin_GPU_strategy::failed);
        prepare(first, "speech_two.wav", 0, 2000, "en", false);
        QVERIFY(!first.is_model_loaded());
        QCOMPARE(failed.size(), 1);
        setModelSetting(m_model);
        prepare(first, "speech_two.wav", 0, 2000, "en", false);
        QVERIFY(first.is_model_loaded());
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());
    }

    void realModelTranscribes()
    {
        const QString model = qEnvironmentVariable("LQX_WHISPER_MODEL");
        if (model.isEmpty())
            QSKIP("set LQX_WHISPER_MODEL to a ggml whisper model to run this test");
        Whisper_bin_GPU_strategy::free_whisper_context();
        setModelSetting(model);
        Whisper_bin_GPU_strategy runner;
        prepare(runner, "speech_two.mp4", 0, -1, "en", true);
        QVERIFY(runner.is_model_loaded());
        const RunResult r = run(runner, 600000);
        QString text;
        for (const My_sub_ok &b : r.blocks)
            text += b.text + ' ';
        QVERIFY2(text.contains("first", Qt::CaseInsensitive) && text.contains("second", Qt::CaseInsensitive),
                 qPrintable(text));
        const auto spans = SpeechFixtures::spans();
        QVERIFY(std::llabs(r.blocks.first().intime - spans[0].first) < 700);
        Whisper_bin_GPU_strategy::free_whisper_context();
        setModelSetting(m_model);
    }
};

QTEST_GUILESS_MAIN(TestSpeechRunner)
#include "tst_speech_runner.moc"
