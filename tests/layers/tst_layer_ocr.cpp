// The OCR layer on its own. Without the recognition resources of the job layer nothing is shared
// process-wide: every strategy loads and keeps a pair of its own, and a release touches none.
#include <QtTest>

#include "ocr/inference_image.h"
#include "ocr/paddle_models.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "support/drawn_text.h"

class TestLayerOcr : public QObject
{
    Q_OBJECT

private slots:
    void strategiesKeepPairsOfTheirOwn()
    {
        QVERIFY(!sharedPaddleModels());
        PPOCR_onnx_strategy first;
        PPOCR_onnx_strategy second;
        QVERIFY2(first.loadModel(), qPrintable(first.errorText));
        QVERIFY(second.loadModel());
        QVERIFY(first.det && second.det);
        QVERIFY(first.det != second.det);
        QVERIFY(!PPOCR_onnx_strategy::sharedTextDetector());

        QVERIFY(PPOCR_onnx_strategy::del_PPOCR_instance());
        QVERIFY(first.det);

        InferenceImage image(TestPictures::drawnText(QSize(640, 96), QStringLiteral("Layer test")), 640, 96, 0);
        QList<QStringList> texts;
        QList<QList<QRect>> boxes;
        QString error;
        first.recognizeBatch({&image}, texts, boxes, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(texts.value(0).join(' '), QStringLiteral("Layer test"));
    }
};

QTEST_MAIN(TestLayerOcr)
#include "tst_layer_ocr.moc"
