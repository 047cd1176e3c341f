// The editor layer on its own: the editor's widgets above the task and account layers.
#include <QtTest>

#include "editor/crop_geometry.h"
#include "editor/my_slider.h"
#include "editor/translation_hook.h"

class TestLayerEditor : public QObject
{
    Q_OBJECT

private slots:
    void standsAlone()
    {
        QCOMPARE(CropGeometry::jobToScene(QRect(0, 900, 1920, 180), QSize(1920, 1080), QRect(10, 20, 960, 540)),
                 QRect(10, 470, 960, 90));
        MySlider slider;
        slider.setInValue(0.9);
        QCOMPARE(slider.inValue(), 0.9);
        QVERIFY(!translationDialogFactory());
    }
};

QTEST_MAIN(TestLayerEditor)
#include "tst_layer_editor.moc"
