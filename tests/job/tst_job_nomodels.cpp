// Without PaddleOCR models a run fails with the strategy's reason, once, after the prompt; with
// no window nothing waits for an answer. A speech run whose model does not load says which file and why.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "model/global_constants.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "speech/tiny_whisper_model.h"
#include "speech/whisper_model_file.h"
#include "support/job_test_support.h"

namespace {
QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}

using JobTestSupport::RecordingHandler;
} // namespace

class TestJobNoModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An empty resources folder: the built-in model folder does not exist.
        QVERIFY(m_resources.isValid());
        qputenv("LQXOCR_RESOURCES", m_resources.path().toUtf8());
        registerJobMetaTypes();
    }

    void paddleRunFailsWithTheReason_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::newRow("prompt answered") << true;
        QTest::newRow("windowless") << false;
    }
    void paddleRunFailsWithTheReason()
    {
        QFETCH(bool, withHandler);
        RecordingHandler handler;
        if (withHandler)
            Prompts::setHandler(&handler);
        else
            Prompts::setNonInteractive(true);

        My_video_subORC job{QUrl::fromLocalFile(fixture("subs8.mp4"))};
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        QVERIFY(job.ocrStrategy);
        QVERIFY(!job.ocrStrategy->loaded);
        // Where the PaddleOCR models do not load, a new video reads with the system text recognition.
        QCOMPARE(job.mode, 0);
        QCOMPARE(job.engine.currentEngineId, 0);
        job.setEngine(4);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        QSignalSpy errors(&job, &My_video_subORC::err);
        job.run_mian();
        QCOMPARE(job.status, 4);
        QVERIFY2(job.info.contains("det.onnx"), qPrintable(job.info));
        QCOMPARE(job.info, job.ocrStrategy->errorText);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(done.count(), 0); // 500 ms after the prompt
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(JobTestSupport::drainLateSignals());
        QCOMPARE(done.count(), 1);
        if (withHandler) {
            QCOMPARE(handler.asked.size(), 1);
            QVERIFY(handler.asked.first().title.startsWith("PaddleOCR模型(光学识别)"));
            QCOMPARE(handler.asked.first().acceptText, QString("去配置"));
        }

        // The preview says the same through the prompt and reads nothing.
        QImage frame(1280, 720, QImage::Format_ARGB32);
        frame.fill(Qt::black);
        QString text = "unchanged";
        QVERIFY(!job.preview_ORC_V2(&frame, &text, &frame));
        QCOMPARE(text, QString("unchanged"));
        if (withHandler)
            QCOMPARE(handler.asked.size(), 2);

        Prompts::setHandler(nullptr);
        Prompts::setNonInteractive(false);
    }

    // A speech run whose model does not load names the file, what is wrong with it and the setting
    // or the set-up that fixes it, in the job's reason and in the prompt.
    void speechRunWithoutUsableModelSaysWhy_data()
    {
        QTest::addColumn<QString>("model"); // what the model setting names
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing chosen, none built in") << "" << "没有语音识别模型";
        QTest::newRow("missing file") << "missing" << "语音识别模型文件不存在：";
        QTest::newRow("a sound file") << "sound" << "不是 whisper 模型文件（ggml）：";
        QTest::newRow("truncated") << "truncated" << "whisper 模型文件不完整（只有 ";
    }
    void speechRunWithoutUsableModelSaysWhy()
    {
        QFETCH(QString, model);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString path;
        if (model == "missing") {
            path = dir.filePath("ggml-gone.bin");
        } else if (model == "sound") {
            path = fixture("tone.m4a");
        } else if (model == "truncated") {
            path = dir.filePath("ggml-cut.bin");
            QVERIFY(TinyWhisperModel::write(path.toStdString()));
            QFile file(path);
            QVERIFY(file.resize(file.size() * 2 / 3));
        }
        QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
        settings.setValue(GlobalConstants::WHISPER_MODEL_SELECTION_NAME_KEY, path);
        settings.sync();

        RecordingHandler handler;
        Prompts::setHandler(&handler);
        My_video_subORC job{QUrl::fromLocalFile(fixture("tone.m4a"))};
        QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(ready.wait(60000));
        QCOMPARE(job.mode, 1);
        QSignalSpy done(&job, &My_video_subORC::completedSig);
        job.run_mian();
        QCOMPARE(job.status, 4);
        QVERIFY2(job.info.startsWith(problem), qPrintable(job.info));
        if (!path.isEmpty())
            QVERIFY2(job.info.contains(path), qPrintable(job.info));
        QVERIFY2(job.info.contains("WhisperSetting/model_selection_name") && job.info.contains("scripts/setup"),
                 qPrintable(job.info));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(handler.asked.size(), 1);
        QVERIFY(handler.asked.first().title.startsWith("Whisper模型(声学识别)"));
        QVERIFY2(handler.asked.first().text.contains(job.info), qPrintable(handler.asked.first().text));
        Prompts::setHandler(nullptr);
    }

    // The layout check tells a complete model from one cut anywhere: in the header, the vocabulary,
    // inside a tensor or between two tensors.
    void modelLayoutFindsEveryCut()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ggml-tiny-random.bin");
        QVERIFY(TinyWhisperModel::write(path.toStdString()));
        QCOMPARE(WhisperModelFile::inspect(path), WhisperModelFile::Problem::None);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        // The end of the last tensor's header: cutting there leaves every earlier tensor whole.
        const QByteArray lastName = "decoder.ln.bias";
        const qsizetype betweenTensors = whole.lastIndexOf(lastName) - 4 * 4;
        const QList<qsizetype> cuts{20, 30000, 70000, whole.size() / 2, betweenTensors, whole.size() - 1};
        for (const qsizetype cut : cuts) {
            const QString cutPath = dir.filePath(QStringLiteral("cut%1.bin").arg(cut));
            QFile out(cutPath);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(whole.left(cut));
            out.close();
            QVERIFY2(WhisperModelFile::inspect(cutPath) == WhisperModelFile::Problem::Truncated,
                     qPrintable(QString::number(cut)));
        }
        QCOMPARE(WhisperModelFile::inspect(fixture("tone.m4a")), WhisperModelFile::Problem::NotWhisper);
        QCOMPARE(WhisperModelFile::inspect(dir.path()), WhisperModelFile::Problem::Missing);
        QCOMPARE(WhisperModelFile::inspect(QString()), WhisperModelFile::Problem::NotChosen);
        // The built-in models, when installed, are complete.
        for (const QString &builtIn : {QStringLiteral("/opt/lqxocr-models/whisper/ggml-tiny.en.bin"),
                                       QStringLiteral("/opt/lqxocr-models/whisper/ggml-base.bin")})
            if (QFileInfo::exists(builtIn))
                QCOMPARE(WhisperModelFile::inspect(builtIn), WhisperModelFile::Problem::None);
    }

private:
    QTemporaryDir m_resources;
};

QTEST_MAIN(TestJobNoModels)
#include "tst_job_nomodels.moc"
