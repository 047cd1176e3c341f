// The damaged and unusual media through the REST interface: each task ends with the right "success"
// and an "outinfo" that names the problem, never with a wrong or empty result, and the server keeps
// answering while they run.
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include "rest_client.h"
#include "speech/tiny_whisper_model.h"
#include "support/damaged_media.h"
#include "tasks/cli_parser.h"

// Runs a CliParser inside the test process and talks to it over HTTP. Every data row posts one
// task, polls its progress until it finishes, then has DamagedMedia::check judge the final reply.
// All rows share the one parser, port and temporary directory.
class TestRestDamaged : public QObject
{
    Q_OBJECT

    quint16 port = 0;
    CliParser *cli = nullptr;
    QTemporaryDir m_dir;

    QString url(const QString &path) const { return RestTest::base(port) + path; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString model = m_dir.filePath("ggml-tiny-random.bin");
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // model path out before the CliParser below is built.
        QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"))
            .setValue(QStringLiteral("WhisperSetting/model_selection_name"), model);
        port = RestTest::useFreePort();
        cli = new CliParser;
        QVERIFY(!cli->serverPorts().isEmpty());
    }

    // If setup fails before the parser is created, cli is still null and the delete does nothing.
    void cleanupTestCase() { delete cli; }

    void taskEndsTruthfully_data()
    {
        DamagedMedia::addColumns();
        DamagedMedia::addRows();
    }
    void taskEndsTruthfully()
    {
        QFETCH(DamagedMedia::Row, row);
        DamagedMedia::CountingServer server;
        QVERIFY(server.isListening());
        QJsonObject task{{"input", DamagedMedia::pathOf(row, server)}, {"frame_number", row.interval}};
        task.insert("engine_type", row.speech ? QString() : QStringLiteral("PPOCR"));
        const RestTest::Reply posted =
            RestTest::request("POST", url("/process"), QJsonDocument(task).toJson(QJsonDocument::Compact));
        // Damaged input is accepted here as well; its failure shows only in the progress replies.
        QCOMPARE(posted.status, 200);
        const QString id = posted.json().value("task_id").toString();
        QVERIFY(!id.isEmpty());

        // Every poll is answered while the task runs.
        QJsonObject last;
        QDeadlineTimer deadline(240000);
        // Running out of time only leaves the loop; the check after it fails the row.
        while (!deadline.hasExpired()) {
            const RestTest::Reply polled = RestTest::request("GET", url("/progress/" + id));
            QCOMPARE(polled.status, 200);
            last = polled.json();
            if (last.value("finished").toBool())
                break;
            // Waiting this way keeps the thread's event loop running between polls, which a plain
            // sleep would block.
            QTest::qWait(100);
        }
        QVERIFY2(last.value("finished").toBool(), "the task did not finish");

        QByteArray bytes = last.value("srtResult").toString().toUtf8();
        // QBuffer works on bytes itself, not a copy, so bytes must outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString encoding;
        const std::vector<SRTEntry> srt = parseSRT(&buffer, encoding);
        // An empty string means the row passed; otherwise it is the failure message.
        const QString problem =
            DamagedMedia::check(row, last.value("success").toBool(), last.value("outinfo").toString(), srt);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(server.connections, 0);
    }
};

QTEST_MAIN(TestRestDamaged)
#include "tst_rest_damaged.moc"
