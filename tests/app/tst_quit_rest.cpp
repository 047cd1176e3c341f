// Quitting the program while a REST speech task runs: the program itself (its own main, with a test
// hook that closes the main window when told on standard input) is started, a long speech task is
// submitted over HTTP and seen running, the main window is closed, and the process ends at once,
// its task stopped (Cancelled), instead of living on windowless until the recognition ends.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "model/global_constants.h"
#include "rest/rest_client.h"
#include "speech/tiny_whisper_model.h"

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class QuitRestTest : public QObject
{
    Q_OBJECT

private slots:
    void quitDuringARestSpeechTask()
    {
        const QString audio = qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/long_speech.wav");
        QVERIFY2(QFileInfo::exists(audio), qPrintable(audio));
        QTemporaryDir home;
        const quint16 port = freePort();
        const QString model = home.filePath(QStringLiteral("ggml-tiny-random.bin"));
        QVERIFY(TinyWhisperModel::write(model.toStdString()));
        QDir(home.path()).mkpath(QStringLiteral("config/kelvo"));
        {
            QSettings settings(home.filePath(QStringLiteral("config/kelvo/lqxocr.conf")), QSettings::IniFormat);
            settings.setValue(GlobalConstants::REST_PORT_KEY, port);
            settings.setValue(GlobalConstants::WHISPER_MODEL_SELECTION_NAME_KEY, model);
        }

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(LQX_QUIT_HARNESS), {});
        QVERIFY(program.waitForStarted(30000));

        // The program serves beside its window.
        const QString base = RestTest::base(port);
        QVERIFY(QTest::qWaitFor([&] { return RestTest::request("GET", base + "/hello").status == 200; }, 120000));

        const QByteArray body =
            QJsonDocument(QJsonObject{{"input", audio}, {"engine_type", "WHISPER"}}).toJson(QJsonDocument::Compact);
        const RestTest::Reply submitted = RestTest::request("POST", base + "/process", body);
        QCOMPARE(submitted.status, 200);
        const QString id = submitted.json().value("task_id").toString();
        QVERIFY(!id.isEmpty());

        // The recognition is under way: the recogniser has reported progress of its own.
        QJsonObject state;
        QVERIFY(QTest::qWaitFor(
            [&] {
                state = RestTest::request("GET", base + "/progress/" + id).json();
                return state.value("finished").toBool() || state.value("progress").toDouble() > 0.011;
            },
            240000));
        QVERIFY2(!state.value("finished").toBool(), "the task ended before the program was closed");

        // Closing the main window quits the program.
        QElapsedTimer clock;
        clock.start();
        program.write("close\n");
        // A generous bound under load; without the stop the task would run for minutes.
        const bool ended = program.waitForFinished(60000);
        const qint64 took = clock.elapsed();
        const QByteArray output = program.readAll();
        if (!ended) {
            program.kill();
            program.waitForFinished(30000);
        }
        QVERIFY2(ended, "the program did not end after its main window was closed");
        qInfo("the program ended %lld ms after its main window was closed", took);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(output.contains("harness: closing the main window"));
        // The task ended stopped, not completed.
        const QByteArray cancelled = "task \"" + id.toUtf8() + "\" failed: \"the task was cancelled: the program is quitting\"";
        QVERIFY2(output.contains(cancelled), output.right(3000).constData());
    }
};

QTEST_MAIN(QuitRestTest)
#include "tst_quit_rest.moc"
