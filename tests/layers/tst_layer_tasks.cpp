// The task layer on its own: the command line above the job layer.
#include <QtTest>

#include "tasks/cli_parser.h"

class TestLayerTasks : public QObject
{
    Q_OBJECT

private slots:
    void standsAlone()
    {
        QCOMPARE(CliParser::requestedMode({QStringLiteral("LQXOCR")}), CliParser::Mode::Window);
        QCOMPARE(CliParser::requestedMode({QStringLiteral("LQXOCR"), QStringLiteral("--help")}),
                 CliParser::Mode::Help);
    }
};

QTEST_GUILESS_MAIN(TestLayerTasks)
#include "tst_layer_tasks.moc"
