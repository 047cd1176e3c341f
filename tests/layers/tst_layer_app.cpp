// The application shell over every layer: it installs the widget dialogs behind the prompts.
#include <QtTest>

#include "app/startup.h"
#include "app/widget_prompts.h"

class TestLayerApp : public QObject
{
    Q_OBJECT

private slots:
    void installsTheDialogs()
    {
        QVERIFY(!Prompts::dialogHandler());
        installWidgetPrompts();
        QVERIFY(dynamic_cast<WidgetPrompts *>(Prompts::dialogHandler()));
    }
};

QTEST_MAIN(TestLayerApp)
#include "tst_layer_app.moc"
