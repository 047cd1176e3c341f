/*
 * Checks how command line arguments decide between the help text, the windowless server and the
 * window, first on the parser alone and then on the real program. The parser tests filter an
 * argument list down to the known options and read the mode from what remains. The process tests
 * start the built program, talk to its REST interface over the loopback address and read its
 * standard error. Both halves share the persistent settings: the port must be written before a
 * program starts, and a changed access key must be removed again, or later tests see it.
 */
#include <QProcess>
#include <QtTest>

#include "rest_client.h"
#include "tasks/cli_parser.h"

namespace {
// The key these tests expect to be accepted while the settings hold no cli/accessKey.
const QString kKey = QStringLiteral("mpqrz39684028");
// Only fills the program position at the front of an argument list, which the filter keeps. The
// process tests start LQXOCR_BIN instead.
const QString kProgram = QStringLiteral("/opt/app/LQXOCR");
}

class TestCliParser : public QObject
{
    Q_OBJECT

    // The environment of a machine without any display.
    static QProcessEnvironment withoutDisplay()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, since an inherited platform choice such as offscreen would
        // hide that the program needs a display.
        for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            env.remove(QString::fromLatin1(name));
        return env;
    }

private slots:
    void initTestCase()
    {
        // Runs once before the tests, so that a program started by a test which sets no port of
        // its own still finds a free one in the settings.
        RestTest::useFreePort();
    }

    void filter_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("filtered");
        QTest::newRow("no arguments") << QStringList{} << QStringList{};
        QTest::newRow("program only") << QStringList{ kProgram } << QStringList{ kProgram };
        QTest::newRow("key with value") << QStringList{ kProgram, "--clikey", kKey }
                                        << QStringList{ kProgram, "--clikey", kKey };
        QTest::newRow("key with equals sign") << QStringList{ kProgram, "--clikey=" + kKey }
                                              << QStringList{ kProgram, "--clikey=" + kKey };
        // The value is already attached, so b.mp4 belongs to no option and is dropped as a stray
        // argument, as is the unknown --bogus=1.
        QTest::newRow("equals sign takes no next argument")
                << QStringList{ kProgram, "--input=a.mp4", "b.mp4", "--bogus=1" }
                << QStringList{ kProgram, "--input=a.mp4" };
        QTest::newRow("key last without value") << QStringList{ kProgram, "--clikey" }
                                                << QStringList{ kProgram, "--clikey" };
        // Of the one-letter names only h is known. With -i gone, the a.mp4 after it is stray and
        // goes as well, while the long form keeps its value.
        QTest::newRow("short input dropped with its value")
                << QStringList{ kProgram, "-i", "a.mp4", "--input", "a.mp4" }
                << QStringList{ kProgram, "--input", "a.mp4" };
        QTest::newRow("stray arguments and unknown options")
                << QStringList{ kProgram, "stray", "--version", "-v", "--bogus", "x", "-h" }
                << QStringList{ kProgram, "-h" };
        // An argument that is itself an option is not swallowed as the value of the one before: k
        // still belongs to --clikey.
        QTest::newRow("option followed by option") << QStringList{ kProgram, "--engine_type", "--clikey", "k" }
                                                    << QStringList{ kProgram, "--engine_type", "--clikey", "k" };
        QTest::newRow("many dashes") << QStringList{ kProgram, "---help" } << QStringList{ kProgram, "---help" };
    }

    void filter()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, filtered);
        CliParser cli;
        QCOMPARE(CliParser::filteredArguments(arguments, cli.knownOptionNames()), filtered);
    }

    // The comparison is exact in both directions, so an option added to or removed from the parser
    // has to be entered here as well.
    void knownOptionsAreExactlyTheLongNamesAndHelp()
    {
        CliParser cli;
        QCOMPARE(cli.knownOptionNames(),
                 (QSet<QString>{ "input", "output", "engine_type", "target_lang", "region_list", "framenumber_orc",
                                 "clikey", "h", "help" }));
    }

    // Mode 0 stands for the windowless server and -1 for the window.
    void mode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::newRow("no arguments") << QStringList{ kProgram } << -1;
        QTest::newRow("right key") << QStringList{ kProgram, "--clikey", kKey } << 0;
        QTest::newRow("single dash key reads as short options") << QStringList{ kProgram, "-clikey", kKey } << -1;
        QTest::newRow("key with equals sign") << QStringList{ kProgram, "--clikey=" + kKey } << 0;
        QTest::newRow("wrong key with equals sign") << QStringList{ kProgram, "--clikey=" + kKey.toUpper() } << -1;
        QTest::newRow("capitals") << QStringList{ kProgram, "--clikey", kKey.toUpper() } << -1;
        // The key has 13 characters. This row gives 12 of them and the next one 14, so neither a
        // prefix match nor a longer text may pass.
        QTest::newRow("prefix of the key") << QStringList{ kProgram, "--clikey", kKey.left(12) } << -1;
        QTest::newRow("key and more") << QStringList{ kProgram, "--clikey", kKey + "0" } << -1;
        QTest::newRow("key without value") << QStringList{ kProgram, "--clikey" } << -1;
        // With a repeated option the last value decides, in both directions, as the next row
        // shows.
        QTest::newRow("last key counts") << QStringList{ kProgram, "--clikey", "other", "--clikey", kKey } << 0;
        QTest::newRow("wrong last key") << QStringList{ kProgram, "--clikey", kKey, "--clikey", "other" } << -1;
        QTest::newRow("key among other options")
                << QStringList{ kProgram, "-i", "a.mp4", "--engine_type", "PPOCR", "--clikey", kKey } << 0;
    }

    void mode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        CliParser cli;
        cli.filterArguments(arguments);
        QCOMPARE(cli.modeFromParsedArguments(), mode);
        // The static shortcut must agree with the parser object: 0 corresponds to Windowless and
        // -1 to Window.
        QCOMPARE(CliParser::requestedMode(arguments),
                 mode == 0 ? CliParser::Mode::Windowless : CliParser::Mode::Window);
    }

    void helpIsItsOwnMode()
    {
        QCOMPARE(CliParser::requestedMode({ kProgram, "--help" }), CliParser::Mode::Help);
        // Help takes precedence even when a valid key is given as well.
        QCOMPARE(CliParser::requestedMode({ kProgram, "-h", "--clikey", kKey }), CliParser::Mode::Help);
        QCOMPARE(CliParser::requestedMode({ kProgram, "--version" }), CliParser::Mode::Window);
    }

    void accessKeyComesFromTheSettings()
    {
        QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
        settings.setValue(QStringLiteral("cli/accessKey"), QStringLiteral("abcde12345678"));
        settings.sync();
        // A failing QCOMPARE returns from the function at once, so the removal sits in a guard. If
        // the setting stayed, the later tests would find their usual key rejected.
        const auto cleanup = qScopeGuard([&] { settings.remove(QStringLiteral("cli/accessKey")); });
        QCOMPARE(CliParser::cliAccessKey(), QStringLiteral("abcde12345678"));
        CliParser cli;
        // A key in the settings replaces the usual one and does not merely add to it. The same
        // parser is then filtered again, and the second call's outcome must fully replace the
        // first.
        cli.filterArguments({ kProgram, "--clikey", kKey });
        QCOMPARE(cli.modeFromParsedArguments(), -1);
        cli.filterArguments({ kProgram, "--clikey", "abcde12345678" });
        QCOMPARE(cli.modeFromParsedArguments(), 0);
    }

    void emptyKeySettingNeverOpensTheWindowlessMode()
    {
        QSettings settings(QStringLiteral("kelvo"), QStringLiteral("lqxocr"));
        settings.setValue(QStringLiteral("cli/accessKey"), QString());
        settings.sync();
        const auto cleanup = qScopeGuard([&] { settings.remove(QStringLiteral("cli/accessKey")); });
        CliParser cli;
        cli.filterArguments({ kProgram, "--clikey", "" });
        QCOMPARE(cli.modeFromParsedArguments(), -1);
        // An empty stored key must not count as matched by a command line that gives no key.
        QCOMPARE(CliParser::requestedMode({ kProgram }), CliParser::Mode::Window);
    }

    void helpPrintsTheOptionsAndExitsZero()
    {
        QProcess p;
        p.setProcessEnvironment(withoutDisplay());
        p.start(QStringLiteral(LQXOCR_BIN), { "--help" });
        QVERIFY(p.waitForFinished(180000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains("TAVRIX Application - GUI and Command Line Mode."), qPrintable(out));
        for (const char *option : { "--input <input_path>", "--clikey <key>", "--framenumber_orc <framenumber_orc>",
                                    "--engine_type <engine_type>", "--region_list <region_list>", "输入文件" })
            QVERIFY2(out.contains(QString::fromUtf8(option)), option);
    }

    void windowlessModeServesWithoutADisplayAndNeverLogsTheKey()
    {
        // The program takes its port from the settings, so this has to come before start().
        const quint16 port = RestTest::useFreePort();
        QProcess p;
        p.setProcessEnvironment(withoutDisplay());
        p.start(QStringLiteral(LQXOCR_BIN), { "--clikey", kKey, "stray" });
        QVERIFY(p.waitForStarted());
        // Stops the server on every way out, including a failed check. Being declared after p, the
        // guard runs before the QProcess is destroyed.
        const auto stop = qScopeGuard([&] {
            p.kill();
            p.waitForFinished();
        });
        RestTest::Reply hello;
        // The macro repeats the request until it succeeds or three minutes have passed; attempts
        // before the server listens yield status 0. Assigning inside the condition keeps the
        // successful answer for the body check below.
        QTRY_VERIFY_WITH_TIMEOUT(
                (hello = RestTest::request("GET", RestTest::base(port) + "/hello", {}, 5000)).status == 200, 180000);
        QCOMPARE(hello.body, QByteArray("Hello from LQXOCR!"));
        QCOMPARE(p.state(), QProcess::Running);

        // A recognition runs, and the server answers every request meanwhile (however busy the machine:
        // each request is only waited for, never timed).
        const QString video = qEnvironmentVariable("LQX_FIXTURES") + "/rest_subtitles.mp4";
        // region_list is a JSON array passed as a string, hence the escaped quotes. The region
        // covers the rows from 560 to 560 + 160 = 720 over a width of 1280.
        const QJsonObject request{ { "input", video }, { "engine_type", "PPOCR" }, { "frame_number", 2 },
                                   { "region_list", "[{\"x\":0,\"y\":560,\"width\":1280,\"height\":160,"
                                                    "\"regionType\":\"subtitle\"}]" } };
        const QString id = RestTest::request("POST", RestTest::base(port) + "/process",
                                             QJsonDocument(request).toJson(QJsonDocument::Compact), 60000)
                                   .json()
                                   .value("task_id")
                                   .toString();
        QVERIFY(!id.isEmpty());
        QJsonObject progress;
        QDeadlineTimer deadline(600000);
        // Polls for at most ten minutes. Each round also asks for /hello, which shows that the
        // recognition does not block the server. If the deadline ends the loop, the success check
        // after it normally fails and prints outinfo.
        while (!progress.value("finished").toBool() && !deadline.hasExpired()) {
            const RestTest::Reply r = RestTest::request("GET", RestTest::base(port) + "/progress/" + id, {}, 60000);
            QCOMPARE(r.status, 200);
            progress = r.json();
            QCOMPARE(RestTest::request("GET", RestTest::base(port) + "/hello", {}, 60000).status, 200);
            QTest::qWait(100);
        }
        QVERIFY2(progress.value("success").toBool(), qPrintable(progress.value("outinfo").toString()));
        QVERIFY(progress.value("textResult").toString().contains("lazy dog", Qt::CaseInsensitive));

        const QByteArray log = p.readAllStandardError();
        // The key was passed on the command line, so any echo of the arguments into the log would
        // be caught here.
        QVERIFY2(!log.contains(kKey.toUtf8()), log.constData());
        QVERIFY2(!log.contains("验证吗错误"), log.constData());
    }

    void wrongKeyStartsTheWindowMode()
    {
        const quint16 port = RestTest::useFreePort();
        QProcess p;
        p.start(QStringLiteral(LQXOCR_BIN), { "--clikey", kKey.toUpper() });
        QVERIFY(p.waitForStarted());
        const auto stop = qScopeGuard([&] {
            p.kill();
            p.waitForFinished();
        });
        // The REST interface serves in the window mode too.
        QTRY_COMPARE_WITH_TIMEOUT(RestTest::request("POST", RestTest::base(port) + "/hello", {}, 5000).status, 200,
                                  180000);
        QByteArray log;
        // Reading empties the buffer, so the pieces are collected in log. Otherwise a message
        // arriving in two parts would never be found.
        QTRY_VERIFY_WITH_TIMEOUT((log += p.readAllStandardError()).contains("验证吗错误"), 60000);
    }
};

QTEST_MAIN(TestCliParser)
#include "tst_cli_parser.moc"
