// The real program at start: in window mode it writes the thread-count default before the pages
// read it; without a window (the access key on the command line) it writes no default.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "app/configuration_manager.h"
#include "model/global_constants.h"

namespace {

// Listening on port 0 lets the system pick an unused port. The probe closes when the function
// returns, which leaves the number for the program to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The program with a home of its own and its REST port on a free port.
struct Program
{
    // Declared before the process so that it is destroyed after it: the folder is removed only
    // once the program using it is gone.
    QTemporaryDir home;
    QProcess process;
    quint16 port = freePort();

    QString configFile() const { return home.filePath("config/kelvo/lqxocr.conf"); }

    void start(const QStringList &arguments)
    {
        QDir(home.path()).mkpath("config/kelvo");
        // The temporary QSettings writes the file when it is destroyed at the end of this
        // statement, so the port is on disk before the program starts.
        QSettings(configFile(), QSettings::IniFormat).setValue(GlobalConstants::REST_PORT_KEY, port);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(LQXOCR_BINARY), arguments);
    }

    // Opens the file anew on each call, so a polling caller sees what the program has written
    // since. A missing key gives an invalid QVariant.
    QVariant stored(const QString &key) const { return QSettings(configFile(), QSettings::IniFormat).value(key); }

    bool answersHello()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/hello").arg(port))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(60000);
        // A reply still unfinished after the wait also reports NoError, so the body has to be
        // checked as well.
        const bool ok = reply->error() == QNetworkReply::NoError && reply->readAll().contains("Hello");
        delete reply;
        return ok;
    }

    // Runs too when a failed check returns early from a test, so no program is left running.
    ~Program()
    {
        process.kill();
        process.waitForFinished(60000);
    }
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void windowModeWritesTheThreadCount()
    {
        Program program;
        program.start({});
        QVERIFY(program.process.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(program.stored(GlobalConstants::PPOCR_MAX_THREAD_COUNT_KEY).isValid(), 60000);
        QCOMPARE(program.stored(GlobalConstants::PPOCR_MAX_THREAD_COUNT_KEY).toInt(),
                 ConfigurationManager::defaultThreadCount(std::thread::hardware_concurrency()));
        // The REST interface serves beside the window.
        QTRY_VERIFY_WITH_TIMEOUT(program.answersHello(), 60000);
        QCOMPARE(program.process.state(), QProcess::Running);
    }

    void windowlessModeWritesNoDefault()
    {
        Program program;
        // The fresh config holds only the port, so the default access key is the one to pass.
        program.start({"--clikey", GlobalConstants::defaultValue(GlobalConstants::CLI_ACCESS_KEY_KEY).toString()});
        QVERIFY(program.process.waitForStarted(60000));
        // Waiting for an answer gives the two absence checks below their meaning: before start-up
        // they would pass trivially.
        QTRY_VERIFY_WITH_TIMEOUT(program.answersHello(), 60000);
        QVERIFY(!program.stored(GlobalConstants::PPOCR_MAX_THREAD_COUNT_KEY).isValid());
        QVERIFY(!QFileInfo::exists(program.home.filePath("data/kelvo/lqxocr/PPOCRModels")));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
