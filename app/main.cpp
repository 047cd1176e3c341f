#include "app/startup.h"
#include "app/widget_prompts.h"
#include "media/media_backend.h"
#include "tasks/cli_parser.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QTimer>
#include <QTranslator>

int main(int argc, char *argv[])
{
    qDebug() << "开始";

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CliParser::Mode requested = CliParser::requestedMode(arguments);
    if (requested != CliParser::Mode::Window) {
        // Neither the windowless service nor the help text needs a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (requested == CliParser::Mode::Windowless)
        Startup::prepareWindowless();
    // Clients of the REST interface must never take the descriptors that media files, models and
    // threads need: the process may open as many as the system lets it.
    LocalHttpServer::raiseFileLimit();
    AppPaths::selectMediaBackend();

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("2.9"));
    installWidgetPrompts();
    Startup::installHooks();
    // The interface language holds for the windowless mode too: its messages reach REST clients.
    QTranslator translator;
    Startup::installTranslator(translator);
    QTranslator qtTranslator;
    Startup::installQtTranslator(qtTranslator);

    const int mode = CliParser::handleCommandLine();
    if (mode == 0)
        return QApplication::exec();
    if (mode > 0)
        return mode; // windowless, but it cannot serve: the reason is on standard error

    QTimer::singleShot(2000, Qt::CoarseTimer, &app, &Startup::checkForUpdates);

    const QIcon icon(QStringLiteral(":/new/1_1image/Resource/image/App Store-512@2x.png"));
    QApplication::setWindowIcon(icon);

    Startup::ensureDefaults();
    Startup::showMainWindow();

    return QApplication::exec();
}
