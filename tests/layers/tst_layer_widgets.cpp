// The shared window widgets on their own: nothing but Qt Widgets below them.
#include <QtTest>

#include "editor/q_progress_indicator.h"

class TestLayerWidgets : public QObject
{
    Q_OBJECT

private slots:
    void standsAlone()
    {
        QProgressIndicator indicator;
        QVERIFY(!indicator.isAnimated());
        indicator.startAnimation();
        QVERIFY(indicator.isAnimated());
        indicator.stopAnimation();
        QVERIFY(!indicator.isAnimated());
    }
};

QTEST_MAIN(TestLayerWidgets)
#include "tst_layer_widgets.moc"
