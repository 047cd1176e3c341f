#include <QtTest>

#include "rest_client.h"
#include "speech/tiny_whisper_model.h"
#include "tasks/cli_parser.h"

namespace {

const QString kRegion = QStringLiteral("[{\"x\":0,\"y\":560,\"width\":1280,\"height\":160,"
                                       "\"regionType\":\"subtitle\",\"startTime\":0,\"endTime\":0}]");

QByteArray processBody(const QString &input, const QString &engine, const QString &regions,
                       const QString &lang = QString())
{
    QJsonObject o{ { "input", input }, { "engine_type", engine }, { "frame_number", 2 } };
    if (!regions.isEmpty())
        o.insert("region_list", regions);
    if (!lang.isEmpty())
        o.insert("target_lang", lang);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Letters and digits only, lower case: compares recognised text without caring for spacing.
QString squeezed(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

struct Poll
{
    QList<double> fractions;
    QJsonObject last;
};

} // namespace

class TestRestTask : public QObject
{
    Q_OBJECT

    quint16 port = 0;
    CliParser *cli = nullptr;
    QString video;

    QString url(const QString &path) const { return RestTest::base(port) + path; }

    QString submit(const QByteArray &body)
    {
        const RestTest::Reply r = RestTest::request("POST", url("/process"), body);
        if (r.status != 200)
            return QString();
        return r.json().value("task_id").toString();
    }

    // Polls one task until it has finished, recording every progress value seen.
    Poll pollUntilFinished(const QString &id, int timeoutMs = 120000)
    {
        Poll p;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            p.last = RestTest::request("GET", url("/progress/" + id)).json();
            p.fractions << p.last.value("progress").toDouble(-1);
            if (p.last.value("finished").toBool())
                break;
            QTest::qWait(50);
        }
        return p;
    }

private slots:
    void initTestCase()
    {
        video = qEnvironmentVariable("LQX_FIXTURES") + "/rest_subtitles.mp4";
        QVERIFY2(QFileInfo::exists(video), qPrintable(video));
        port = RestTest::useFreePort();
        cli = new CliParser;
        QVERIFY(!cli->serverPorts().isEmpty());
    }

    void cleanupTestCase()
    {
        delete cli;
    }

    void ocrTaskDeliversTheSubtitlesOfItsRegion_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("lang");
        QTest::newRow("PaddleOCR") << "PPOCR" << "";
        QTest::newRow("system text recognition") << "APPLEOCR" << "en-US";
        QTest::newRow("system text recognition, default language") << "APPLEOCR" << "";
    }

    void ocrTaskDeliversTheSubtitlesOfItsRegion()
    {
        QFETCH(QString, engine);
        QFETCH(QString, lang);
        QElapsedTimer answered;
        answered.start();
        const RestTest::Reply r = RestTest::request("POST", url("/process"), processBody(video, engine, kRegion, lang));
        QCOMPARE(r.status, 200);
        const QString id = r.json().value("task_id").toString();
        QCOMPARE(id.size(), 38);

        const Poll p = pollUntilFinished(id);
        QVERIFY2(p.last.value("finished").toBool(), "the task did not finish");
        QVERIFY2(p.last.value("success").toBool(), qPrintable(p.last.value("outinfo").toString()));
        QCOMPARE(p.last.value("outinfo").toString(), QString());
        double previous = 0.0;
        for (double f : p.fractions) {
            QVERIFY2(f >= 0.0 && f <= 1.0, qPrintable(QString::number(f)));
            QVERIFY2(f >= previous, "progress went back");
            previous = f;
        }
        QCOMPARE(p.fractions.last(), 1.0);

        const QString srt = p.last.value("srtResult").toString();
        const QString text = p.last.value("textResult").toString();
        QVERIFY2(srt.contains(" --> "), qPrintable(srt));
        for (const char *line : { "The quick brown fox", "jumps over the lazy dog", "Subtitles from a video" }) {
            QVERIFY2(squeezed(srt).contains(squeezed(line)), qPrintable(srt));
            QVERIFY2(squeezed(text).contains(squeezed(line)), qPrintable(text));
        }
        QVERIFY2(!squeezed(srt).contains("newschannel"), "text outside the region was recognised");
        QVERIFY2(srt.indexOf("quick", 0, Qt::CaseInsensitive) < srt.indexOf("lazy", 0, Qt::CaseInsensitive),
                 qPrintable(srt));
    }

    void failedTaskSaysWhy_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("regions");
        QTest::addColumn<QString>("reason");
        const QString missing = "/no/such/folder/missing.mp4";
        QTest::newRow("missing file, PaddleOCR") << missing << "PPOCR" << kRegion << "not found";
        QTest::newRow("missing file, speech") << missing << "" << QString() << "not found";
        QTest::newRow("no input") << "" << "PPOCR" << QString() << "no input";
        QTest::newRow("a folder") << "/tmp" << "PPOCR" << QString() << "not a file";
        QTest::newRow("not a media file") << "@notmedia" << "PPOCR" << QString() << "notes.mp4";
        QTest::newRow("region outside the frame")
                << "@video" << "PPOCR"
                << "[{\"x\":2000,\"y\":0,\"width\":100,\"height\":100,\"regionType\":\"subtitle\"}]"
                << "outside";
    }

    void failedTaskSaysWhy()
    {
        QFETCH(QString, input);
        QFETCH(QString, engine);
        QFETCH(QString, regions);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (input == "@video") {
            input = video;
        } else if (input == "@notmedia") {
            input = dir.filePath("notes.mp4");
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("these are no moving pictures\n");
        }
        const QString id = submit(processBody(input, engine, regions));
        QVERIFY(!id.isEmpty());
        const Poll p = pollUntilFinished(id, 60000);
        QVERIFY(p.last.value("finished").toBool());
        QCOMPARE(p.last.value("success").toBool(), false);
        QVERIFY2(p.last.value("outinfo").toString().contains(reason, Qt::CaseInsensitive),
                 qPrintable(p.last.value("outinfo").toString()));
        QCOMPARE(p.last.value("srtResult").toString(), QString());
    }

    void twoTasksRunOneAfterAnotherWithTheirOwnResults()
    {
        const QString whole = submit(processBody(video, "PPOCR", QString()));
        const QString region = submit(processBody(video, "PPOCR", kRegion));
        QVERIFY(!whole.isEmpty() && !region.isEmpty() && whole != region);

        QJsonObject a, b;
        bool overlapped = false;
        QDeadlineTimer deadline(240000);
        while (!deadline.hasExpired()) {
            a = RestTest::request("GET", url("/progress/" + whole)).json();
            b = RestTest::request("GET", url("/progress/" + region)).json();
            const auto running = [](const QJsonObject &o) {
                // A run that waits for the recognition models stays at its start mark of 0.01.
                return !o.value("finished").toBool() && o.value("progress").toDouble() > 0.02;
            };
            overlapped = overlapped || (running(a) && running(b));
            if (a.value("finished").toBool() && b.value("finished").toBool())
                break;
            QTest::qWait(50);
        }
        QVERIFY(a.value("success").toBool());
        QVERIFY(b.value("success").toBool());
        QVERIFY2(!overlapped, "two runs used the recognition models at once");
        QVERIFY2(squeezed(a.value("srtResult").toString()).contains("newschannel"),
                 qPrintable(a.value("srtResult").toString()));
        QVERIFY2(!squeezed(b.value("srtResult").toString()).contains("newschannel"),
                 qPrintable(b.value("srtResult").toString()));
        QVERIFY(squeezed(b.value("srtResult").toString()).contains("lazydog"));
    }

    void speechTaskEndsWithItsSpeechResults()
    {
        // A model with random weights: its words are noise, but they are the run's own speech results.
        QTemporaryDir dir;
        const QString model = dir.filePath("ggml-tiny-random.bin");
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"))
                .setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
        const QString speech = qEnvironmentVariable("LQX_FIXTURES") + "/speech_two.mp4";
        QVERIFY2(QFileInfo::exists(speech), qPrintable(speech));

        const QString id = submit(processBody(speech, QString(), QString()));
        QVERIFY(!id.isEmpty());
        const Poll p = pollUntilFinished(id, 240000);
        QVERIFY2(p.last.value("finished").toBool(), "the task did not finish");
        QVERIFY2(p.last.value("success").toBool(), qPrintable(p.last.value("outinfo").toString()));
        // The optical post-filter would have emptied them: the video has no text in its picture.
        QVERIFY2(p.last.value("srtResult").toString().contains(" --> "), qPrintable(p.last.value("srtResult").toString()));
        QVERIFY(!p.last.value("textResult").toString().trimmed().isEmpty());
    }
};

QTEST_MAIN(TestRestTask)
#include "tst_rest_task.moc"
