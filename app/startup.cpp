#include "app/startup.h"

#include "model/prompts.h"

#include <QLabel>
#include <QWidget>

void Startup::prepareWindowless()
{
    // Nobody is there to answer: prompts are logged and answered "no" at once.
    Prompts::setNonInteractive(true);
}

void Startup::checkForUpdates()
{
}

void Startup::ensureDefaults()
{
}

void Startup::showMainWindow()
{
    // Stands in for the main window until it exists; lives until the process ends.
    static QLabel *window = nullptr;
    if (!window) {
        window = new QLabel(QStringLiteral("LQXOCR"));
        window->setAlignment(Qt::AlignCenter);
        window->setWindowTitle(QStringLiteral("LQXOCR"));
        window->resize(640, 400);
    }
    window->show();
}
