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
    AppPaths::selectMediaBackend();

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("2.9"));
    installWidgetPrompts();
    Startup::installHooks();

    if (CliParser::handleCommandLine() != -1)
        return QApplication::exec();

    QTimer::singleShot(2000, Qt::CoarseTimer, &app, &Startup::checkForUpdates);

    QTranslator translator;
    Startup::installTranslator(translator);
    const QIcon icon(QStringLiteral(":/new/1_1image/Resource/image/App Store-512@2x.png"));
    QApplication::setWindowIcon(icon);

    Startup::ensureDefaults();
    Startup::showMainWindow();

    return QApplication::exec();
}
