// Start-up benchmark: from process start to the main window shown (painted, with every settings page
// built), in window mode under the offscreen platform.
//
// The program starts itself several times; each child goes the way of the program's own main in
// window mode (command line and REST interface, translation, defaults, main window) and writes one
// line when the window has painted; the parent times each child from its start to that line.
//
// Usage: bench_startup [runs]   (default 10; each run has a fresh home of its own, so the first
// start's work, such as the default model folders, is in every figure).

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "media/media_backend.h"
#include "model/app_paths.h"
#include "model/global_constants.h"
#include "tasks/cli_parser.h"

namespace {

// Says on standard output when the watched window has painted for the first time, then ends the
// program.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::puts("shown");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int child(int argc, char *argv[])
{
    AppPaths::selectMediaBackend();
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("2.9"));
    Startup::installHooks();
    CliParser::handleCommandLine();
    QTranslator translator;
    Startup::installTranslator(translator);
    Startup::ensureDefaults();
    FirstPaint watcher;
    MainWindow *window = MainWindow::getInstance();
    window->installEventFilter(&watcher);
    window->show();
    return QApplication::exec();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("LQX_BENCH_STARTUP_CHILD"))
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("config/kelvo"));
        QSettings(home.filePath(QStringLiteral("config/kelvo/lqxocr.conf")), QSettings::IniFormat)
            .setValue(GlobalConstants::REST_PORT_KEY, freePort());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LQX_BENCH_STARTUP_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(QCoreApplication::applicationFilePath(), {});
        bool shown = false;
        while (!shown && process.waitForReadyRead(30000))
            while (process.canReadLine())
                shown = shown || process.readLine().trimmed() == "shown";
        const double elapsed = clock.nsecsElapsed() / 1e6;
        process.waitForFinished(10000);
        if (!shown) {
            std::fprintf(stderr, "run %d: the window was not shown\n", run + 1);
            return 1;
        }
        ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("process start to main window painted (all settings pages built), %d runs\n", runs);
    std::printf("  min %.0f ms, median %.0f ms, max %.0f ms\n", ms.front(), ms[ms.size() / 2], ms.back());
    return 0;
}
