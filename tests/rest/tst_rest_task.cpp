/*
 * Exercises the recognition service over HTTP while the server runs inside this same test process.
 * initTestCase picks a port and builds the CliParser that serves it; the tests then post a job to
 * /process, take the task id from the answer and poll /progress with it until the task reports
 * finished. The port, the parser and the fixture path are shared by all tests. Qt Test runs the
 * slots in the order they are declared, which the speech test relies on, because it checks that no
 * text recognition models are loaded yet.
 */
#include <QtTest>

#include "job/recognition_resources.h"
#include "rest_client.h"
#include "speech/tiny_whisper_model.h"
#include "tasks/cli_parser.h"

namespace {

// A band from y 560 to 720 (560 + 160), 1280 wide. It is kept as JSON text because the request
// carries the region list as a string, not as a nested array.
const QString kRegion = QStringLiteral("[{\"x\":0,\"y\":560,\"width\":1280,\"height\":160,"
                                       "\"regionType\":\"subtitle\",\"startTime\":0,\"endTime\":0}]");

// The engine is sent even when empty, which is how the tests ask for speech, whereas empty regions
// or an empty language leave their key out of the body altogether.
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
    // "The quick brown fox" becomes "thequickbrownfox". Digits stay, so in subtitle text the cue
    // numbers and times still separate one cue from the next, and a match has to lie within a
    // single cue.
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

struct Poll
{
    // One entry per request, the finishing one included; -1 marks a reply without a numeric
    // progress.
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

    // Returns an empty string when the status is not 200 or the reply has no task_id, so callers
    // check for that before polling.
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
        // Running out of time is not reported here: the last unfinished reply is returned, so each
        // caller has to check "finished" itself.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            p.last = RestTest::request("GET", url("/progress/" + id)).json();
            p.fractions << p.last.value("progress").toDouble(-1);
            if (p.last.value("finished").toBool())
                break;
            // Unlike a plain sleep, qWait keeps processing events, so objects living on this
            // thread go on working between polls.
            QTest::qWait(50);
        }
        return p;
    }

private slots:
    void initTestCase()
    {
        // With LQX_FIXTURES unset this becomes "/rest_subtitles.mp4", and the check below stops
        // the run before any test starts.
        video = qEnvironmentVariable("LQX_FIXTURES") + "/rest_subtitles.mp4";
        QVERIFY2(QFileInfo::exists(video), qPrintable(video));
        // The port comes before the parser, whose constructor is not handed one; a parser with no
        // server port ends the run here.
        port = RestTest::useFreePort();
        cli = new CliParser;
        QVERIFY(!cli->serverPorts().isEmpty());
    }

    void cleanupTestCase()
    {
        // Qt Test calls this even when initTestCase failed early; cli is then still null, which
        // delete accepts.
        delete cli;
    }

    // A speech task on a video (which could also be read for text) ends with its speech results, and
    // loads what speech needs: no text recognition models. It runs before the tasks that read text,
    // while this process has loaded none.
    void speechTaskOnAVideoEndsWithItsSpeechResults()
    {
        // A model with random weights: its words are noise, but they are the run's own speech results.
        QTemporaryDir dir;
        // The model disappears with dir when this slot returns, so the task has to be polled to
        // its end within the slot.
        const QString model = dir.filePath("ggml-tiny-random.bin");
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        // The temporary QSettings is destroyed at the end of the statement, which flushes the
        // model path before the task is submitted.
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
        // Asked directly rather than over HTTP, which works because the server shares this
        // process.
        const RecognitionResources::Holdings held = RecognitionResources::instance().holdings();
        QVERIFY(!held.paddlePair);
        QCOMPARE(held.systemOcrEngines, 0);
    }

    void ocrTaskDeliversTheSubtitlesOfItsRegion_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("lang");
        QTest::newRow("PaddleOCR") << "PPOCR" << "";
        // The language reaches the request as target_lang; the next row passes an empty one, so
        // that key is missing from its body.
        QTest::newRow("system text recognition") << "APPLEOCR" << "en-US";
        QTest::newRow("system text recognition, default language") << "APPLEOCR" << "";
    }

    void ocrTaskDeliversTheSubtitlesOfItsRegion()
    {
        QFETCH(QString, engine);
        QFETCH(QString, lang);
        QElapsedTimer answered;
        answered.start();
        // Posted without submit(), so that a wrong status is shown as such instead of as an empty
        // id.
        const RestTest::Reply r = RestTest::request("POST", url("/process"), processBody(video, engine, kRegion, lang));
        QCOMPARE(r.status, 200);
        const QString id = r.json().value("task_id").toString();
        QCOMPARE(id.size(), 38);

        const Poll p = pollUntilFinished(id);
        QVERIFY2(p.last.value("finished").toBool(), "the task did not finish");
        QVERIFY2(p.last.value("success").toBool(), qPrintable(p.last.value("outinfo").toString()));
        QCOMPARE(p.last.value("outinfo").toString(), QString());
        // Progress may stand still between polls but not fall, and the -1 of a missing value fails
        // the range check. The reply that says finished must also carry 1.0.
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
        // Each line has to appear in both the timed and the plain result, compared without
        // spacing, case or punctuation.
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
        // "@video" and "@notmedia" are placeholders the test body replaces with real paths. The
        // reason is a fragment that outinfo must contain, in any case.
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
        // 2147483600 + 1000 is 2147484600, above the 32-bit maximum of 2147483647. A wrapped sum
        // would be negative and could pass for a right edge inside the frame.
        QTest::newRow("region whose sums overflow")
                << "@video" << "PPOCR"
                << "[{\"x\":2147483600,\"y\":0,\"width\":1000,\"height\":100,\"regionType\":\"subtitle\"}]"
                << "outside";
        // Text is not refused as such: "560" is accepted as a y further down, while "bottom"
        // cannot be read as a number.
        QTest::newRow("region that is no number")
                << "@video" << "PPOCR" << "[{\"x\":0,\"y\":\"bottom\",\"regionType\":\"subtitle\"}]"
                << "\"y\" is not a number";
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
            // The file object closes at the end of this block, so its content is on disk before
            // the task is submitted; dir keeps it there until the slot returns.
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("these are no moving pictures\n");
        }
        const QString id = submit(processBody(input, engine, regions));
        // Even a bad job is accepted and given an id; its error shows up only in the task's
        // progress reply.
        QVERIFY(!id.isEmpty());
        const Poll p = pollUntilFinished(id, 60000);
        QVERIFY(p.last.value("finished").toBool());
        QCOMPARE(p.last.value("success").toBool(), false);
        QVERIFY2(p.last.value("outinfo").toString().contains(reason, Qt::CaseInsensitive),
                 qPrintable(p.last.value("outinfo").toString()));
        QCOMPARE(p.last.value("srtResult").toString(), QString());
    }

    // Tasks run one at a time in the order they were sent, each with its own results, while the
    // server goes on answering. The third region is written with fractions and numeric texts.
    void tasksRunOneAtATimeInTheOrderSent()
    {
        const QString fractional = QStringLiteral("[{\"x\":0.4,\"y\":\"560\",\"width\":1280,\"height\":160,"
                                                  "\"regionType\":\"subtitle\"}]");
        // A braced list is evaluated from left to right, so an index in ids is also the place in
        // the sending order.
        const QStringList ids{ submit(processBody(video, "PPOCR", QString())), submit(processBody(video, "PPOCR", kRegion)),
                               submit(processBody(video, "PPOCR", fractional)) };
        for (const QString &id : ids)
            QVERIFY(!id.isEmpty());

        QList<QJsonObject> last(ids.size());
        QStringList problems;
        QDeadlineTimer deadline(360000);
        int finished = 0;
        while (finished < ids.size() && !deadline.hasExpired()) {
            int running = 0;
            // Both counts start afresh each round, as every task is asked again.
            finished = 0;
            for (int i = 0; i < ids.size(); ++i) {
                const RestTest::Reply r = RestTest::request("GET", url("/progress/" + ids.at(i)));
                if (r.status != 200)
                    problems << QStringLiteral("progress of task %1 answered %2").arg(i).arg(r.status);
                last[i] = r.json();
                if (last[i].value("finished").toBool()) {
                    // When all earlier tasks are finished, the count equals i. If task 0 is still
                    // running and task 1 reports finished, the count is 0 while i is 1, and the
                    // order was broken.
                    if (finished != i)
                        problems << QStringLiteral("task %1 finished before an earlier one").arg(i);
                    ++finished;
                } else if (last[i].value("progress").toDouble() > 0.02) {
                    ++running; // past its start mark: it holds the recognition models
                }
            }
            if (running > 1)
                problems << QStringLiteral("%1 tasks ran at once").arg(running);
            // Asked in every round, so the server has to answer while a recognition is under way.
            if (RestTest::request("GET", url("/hello")).status != 200)
                problems << QStringLiteral("no greeting during the runs");
            // Problems are collected and the loop left, so that all those of one round are
            // reported together below.
            if (!problems.isEmpty())
                break;
            QTest::qWait(50);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        for (const QJsonObject &o : last) {
            // Also catches the deadline: the loop then ends without a problem noted but with a
            // task unfinished.
            QVERIFY(o.value("finished").toBool());
            QVERIFY2(o.value("success").toBool(), qPrintable(o.value("outinfo").toString()));
        }
        // Over the whole frame the caption, on screen throughout while the subtitles come and go, is
        // an overlay: the subtitles come out, the caption does not.
        const QString whole = squeezed(last[0].value("srtResult").toString());
        QVERIFY2(!whole.contains("newschannel") && whole.contains("lazydog") && whole.contains("quickbrownfox"),
                 qPrintable(whole));
        // The fractional region must give the same subtitles as the whole-number one, so both
        // results meet the same checks.
        for (int i : { 1, 2 }) {
            const QString band = squeezed(last[i].value("srtResult").toString());
            QVERIFY2(!band.contains("newschannel") && band.contains("lazydog") && band.contains("quickbrownfox"),
                     qPrintable(last[i].value("srtResult").toString()));
        }
    }
};

// Supplies main() with the application object that event processing needs. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestRestTask)
#include "tst_rest_task.moc"
