// The job layer on its own: the recognition resources hold the engines' shared models and the lock.
#include <QtTest>

#include "job/my_video_suborc.h"
#include "job/recognition_lock.h"
#include "job/recognition_resources.h"

class TestLayerJob : public QObject
{
    Q_OBJECT

private slots:
    void ownsTheSharedModels()
    {
        RecognitionResources &resources = RecognitionResources::instance();
        QCOMPARE(sharedPaddleModels(), static_cast<SharedPaddleModels *>(&resources));
        QCOMPARE(sharedSpeechModels(), static_cast<SharedSpeechModels *>(&resources));
        QCOMPARE(&recognitionLock(), &resources.lock());

        QCOMPARE(My_video_subORC::sanitizedFrameInterval(0.25), 1.0);
    }
};

QTEST_GUILESS_MAIN(TestLayerJob)
#include "tst_layer_job.moc"
