// Joined to the program's own main() into a second executable for the tests that quit the program
// from outside: a line "close" on standard input closes the main window, as a user does. Everything
// else is the program itself.
#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

#include "app/main_window.h"

namespace {

void installCloseOnInput()
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        if (QByteArray(buffer, int(n)).contains("close")) {
            std::fprintf(stderr, "harness: closing the main window\n");
            std::fflush(stderr);
            MainWindow::getInstance()->close();
        }
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installCloseOnInput)
