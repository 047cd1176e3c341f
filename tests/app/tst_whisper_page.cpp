// The whisper settings page: storage folder, model list and choices, the model check and "load
// model" off the GUI thread, the model controls locked while a run holds the models, and a user's
// journey from a download by the row to a speech job with the new model.
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include "app/download_custom_item.h"
#include "app/download_list_obj.h"
#include "app/whisper_cpp_models_setting_qt_widgets_class.h"
#include "job/recognition_lock.h"
#include "shell_test_support.h"
#include "speech/tiny_whisper_model.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "speech/whisper_model_file.h"
#include "support/http_file_server.h"
#include "support/job_test_support.h"

using namespace ShellTest;
using namespace GlobalConstants;

namespace {
// The entries of the built-in models that the set-up installs.
QStringList builtInTexts()
{
    return {"系统自带-ggml-base.bin", "系统自带-ggml-tiny.en.bin"};
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QString speechFixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QLatin1Char('/') + name;
}

// Clicks the check or "load model" and waits until its boxes have been answered. The file is read
// on the pool: right after the click the page says it is loading, with its model controls locked,
// and no box has shown yet.
bool clickAndWait(WhisperCPPModelsSettingQtWidgetsClass &page, QPushButton *button, const Prompter &prompts)
{
    QSignalSpy finished(&page, &WhisperCPPModelsSettingQtWidgetsClass::modelCheckFinished);
    const qsizetype boxes = prompts.asked.size();
    QTest::mouseClick(button, Qt::LeftButton);
    if (!page.isCheckingModel() || prompts.asked.size() != boxes || page.ui.model_selection_comboBox->isEnabled()
        || page.ui.model_load_pushButton->isEnabled()
        || page.ui.model_lock_label->text() != QString("正在加载模型，请稍候……"))
        return false;
    return finished.wait(120000) && !page.isCheckingModel() && page.ui.model_load_pushButton->isEnabled();
}
} // namespace

class WhisperPageTest : public QObject
{
    Q_OBJECT

private:
    Prompter prompts;
    UrlRecorder urls;
    QTemporaryDir m_dir;

    // Loads the shared context from a tiny model of its own, as a finished speech run leaves it.
    bool loadSharedContext()
    {
        const QString model = m_dir.filePath("first/ggml-first.bin");
        const bool made = QFileInfo::exists(model)
            || (QDir().mkpath(m_dir.filePath("first")) && TinyWhisperModel::write(model.toStdString(), 3));
        if (!made)
            return false;
        const QVariant chosen = settings().value(WHISPER_MODEL_SELECTION_NAME_KEY);
        settings().setValue(WHISPER_MODEL_SELECTION_NAME_KEY, model);
        std::atomic_bool stop{false};
        float progress = 0;
        Whisper_bin_GPU_strategy runner;
        runner.init_task(speechFixture("speech_two.wav"), 0, 1000, &stop, &progress, "auto");
        settings().setValue(WHISPER_MODEL_SELECTION_NAME_KEY, chosen);
        return Whisper_bin_GPU_strategy::isWhisperContextLoaded();
    }

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void firstStart()
    {
        WhisperCPPModelsSettingQtWidgetsClass page;
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/kelvo/lqxocr/whisperModels";
        QCOMPARE(page.modelSavePath, folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(page.ui.model_save_path_label->text(), folder);
        QCOMPARE(page.ui.language_comboBox->currentIndex(), 0);
        QCOMPARE(page.ui.language_comboBox->currentText(), QString("自动"));
        QCOMPARE(page.ui.language_comboBox->currentData().toString(), QString("auto"));
        QVERIFY(page.ui.language_comboBox->count() > 50);
        // The built-in models are listed, base shown: the model a job uses with nothing chosen.
        QCOMPARE(itemTexts(page.ui.model_selection_comboBox), builtInTexts());
        QCOMPARE(page.modelPath, WhisperModelFile::defaultModel());
        QVERIFY(page.modelPath.endsWith("/models/whisper/ggml-base.bin"));
        QCOMPARE(settings().allKeys(), QStringList{WHISPER_MAX_LEN_NUM_KEY});
        QCOMPARE(settings().value(WHISPER_MAX_LEN_NUM_KEY).toInt(), 10);
        QCOMPARE(page.ui.tabWidget->currentWidget(), page.ui.tab_2);
        QVERIFY(!page.ui.w_isRunGPU_checkBox->isEnabled() && page.ui.w_isRunGPU_checkBox->isChecked());
        QVERIFY(!page.ui.maxLen_checkBox->isEnabled() && !page.ui.maxLen_spinBox->isEnabled());
        QVERIFY(!page.ui.openTerminalpushButton->isEnabled());
        QCOMPARE(page.downloads.size(), 10);
        QCOMPARE(page.downloads[0]->name, QString("ggml-tiny.bin"));
        QCOMPARE(page.downloads[0]->url, QString("https://models.lqxocr.invalid/whisper.cpp/resolve/main/ggml-tiny.bin"));
        QCOMPARE(page.downloads[9]->text, QString("(3.09GB)"));

        settings().setValue(WEB_HOST_KEY, "https://www.kelvo.test");
        QTest::mouseClick(page.ui.to_web_d_pushButton, Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl("https://www.kelvo.test/lqxocrhelp#ManuallyDownloadModel")});
        settings().remove(WEB_HOST_KEY);
    }

    // Files in name order, no folders, no hidden partial files; choices store the full path and
    // the language code; "刷新" after the chosen file is gone stores the first remaining one, or
    // nothing.
    void listChooseAndRefresh()
    {
        QTemporaryDir storage;
        for (const char *name : {"ggml-small.bin", "ggml-base.bin", ".ggml-tiny.bin.part"})
            QVERIFY(writeFile(storage.filePath(name), "x"));
        QVERIFY(QDir(storage.path()).mkdir("ggml-folder.bin"));
        settings().setValue(WHISPER_MODEL_SAVE_PATH_KEY, storage.path());
        WhisperCPPModelsSettingQtWidgetsClass page;
        QComboBox *models = page.ui.model_selection_comboBox;
        QCOMPARE(itemTexts(models), builtInTexts() + QStringList({"ggml-base.bin", "ggml-small.bin"}));

        models->setCurrentIndex(3);
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_NAME_KEY).toString(), storage.filePath("ggml-small.bin"));
        page.ui.language_comboBox->setCurrentIndex(page.ui.language_comboBox->findData("en"));
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_LANGUAGE_KEY).toString(), QString("en"));

        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(models->currentText(), QString("ggml-small.bin"));
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_NAME_KEY).toString(), storage.filePath("ggml-small.bin"));

        QVERIFY(QFile::remove(storage.filePath("ggml-small.bin")));
        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_NAME_KEY).toString(), WhisperModelFile::defaultModel());
        QCOMPARE(models->count(), 3);

        // A new page stores the model it shows when the stored one is gone: no "刷新" needed. It
        // shows the stored language.
        models->setCurrentIndex(2);
        QVERIFY(QFile::remove(storage.filePath("ggml-base.bin")));
        WhisperCPPModelsSettingQtWidgetsClass again;
        QCOMPARE(again.ui.model_selection_comboBox->currentIndex(), 0);
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_NAME_KEY).toString(), WhisperModelFile::defaultModel());
        QCOMPARE(again.modelPath, WhisperModelFile::defaultModel());
        QCOMPARE(again.ui.language_comboBox->currentData().toString(), QString("en"));
    }

    // A file that is no model: the check warns with the path; "load model"
    // shows only that warning and the shared context stays loaded.
    void junkDoesNotLoad()
    {
        QTemporaryDir storage;
        QVERIFY(writeFile(storage.filePath("ggml-junk.bin"), pattern(100000)));
        settings().setValue(WHISPER_MODEL_SAVE_PATH_KEY, storage.path());
        settings().remove(WHISPER_MODEL_SELECTION_NAME_KEY);
        QVERIFY(loadSharedContext());
        WhisperCPPModelsSettingQtWidgetsClass page;
        const QString path = storage.filePath("ggml-junk.bin");
        QComboBox *models = page.ui.model_selection_comboBox;
        models->setCurrentIndex(models->findData(path));
        QCOMPARE(page.modelPath, path);

        prompts.clear();
        QVERIFY(clickAndWait(page, page.ui.verify_pushButton, prompts));
        QVERIFY(clickAndWait(page, page.ui.model_load_pushButton, prompts));
        QCOMPARE(prompts.asked.size(), 2);
        for (const PromptRequest &box : std::as_const(prompts.asked)) {
            QCOMPARE(box.kind, PromptRequest::Warning);
            QCOMPARE(box.title, QString("不可加载模型"));
            QCOMPARE(box.text, "不可加载模型\n" + path);
            QCOMPARE(box.acceptButton, int(QMessageBox::Yes));
        }
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());
    }

    // While a run holds the shared models the model controls are locked and the page says why; a
    // "load model" that reaches the page anyway says only that the engine is busy (no "loads" first),
    // and the shared context stays. The language of new audio jobs stays free.
    void lockedWhileTheModelsAreInUse()
    {
        QVERIFY(loadSharedContext());
        const QString model = m_dir.filePath("first/ggml-first.bin");
        settings().setValue(WHISPER_MODEL_SAVE_PATH_KEY, m_dir.filePath("first"));
        settings().setValue(WHISPER_MODEL_SELECTION_NAME_KEY, model);
        WhisperCPPModelsSettingQtWidgetsClass page;
        page.show();
        QCOMPARE(page.modelPath, model);
        const QList<QWidget *> locked{page.ui.model_selection_comboBox, page.ui.model_load_pushButton,
                                      page.ui.model_up_pushButton, page.ui.verify_pushButton,
                                      page.ui.model_save_path_pushButton};
        QVERIFY(!page.ui.model_lock_label->isVisible());
        QVERIFY(RecognitionLock::acquire(1000)); // as a REST task on a pool thread holds it
        // The notice of the lock comes through the event loop when the lock changes on another thread;
        // here it was taken on this one.
        QTRY_VERIFY(page.ui.model_lock_label->isVisible());
        QCOMPARE(page.ui.model_lock_label->text(), QString("识别任务正在使用模型：任务结束后才能更换、验证或加载模型。"));
        for (QWidget *control : locked)
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(page.ui.language_comboBox->isEnabled());
        prompts.clear();
        QTest::mouseClick(page.ui.model_load_pushButton, Qt::LeftButton);
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(!page.resetModel());
        QCOMPARE(prompts.texts(), QStringList({"识别引擎正忙，请稍后再试"}));
        QVERIFY(!page.isCheckingModel());
        RecognitionLock::release();
        QTRY_VERIFY(page.ui.model_load_pushButton->isEnabled());
        for (QWidget *control : locked)
            QVERIFY(control->isEnabled());
        QVERIFY(!page.ui.model_lock_label->isVisible());
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());
    }

    // A speech run locks the controls from its start to its end: a model cannot be chosen under it
    // (it would be stored and used by the next file of a batch).
    void lockedThroughASpeechRun()
    {
        QVERIFY(loadSharedContext());
        const QString model = m_dir.filePath("first/ggml-first.bin");
        settings().setValue(WHISPER_MODEL_SAVE_PATH_KEY, m_dir.filePath("first"));
        settings().setValue(WHISPER_MODEL_SELECTION_NAME_KEY, model);
        WhisperCPPModelsSettingQtWidgetsClass page;
        page.show();
        auto job = JobTestSupport::boundJob(speechFixture("speech_two.wav"));
        QVERIFY(job);
        QCOMPARE(job->mode, 1);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QVERIFY(RecognitionLock::isHeld());
        QVERIFY(!page.ui.model_selection_comboBox->isEnabled());
        QVERIFY(page.ui.model_lock_label->isVisible());
        QVERIFY(done.wait(240000) || !done.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!RecognitionLock::isHeld(), 60000);
        QTRY_VERIFY(page.ui.model_selection_comboBox->isEnabled());
        QVERIFY(!page.ui.model_lock_label->isVisible());
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_NAME_KEY).toString(), model);
    }

    // No box of "load model" waits for the user while the page holds the recognition lock: REST
    // tasks and batch runs go on meanwhile. Each box finds the lock free and another user can take it.
    void loadHoldsNoLockWhileItsBoxesWait_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::newRow("a model that loads: the check, then the notice") << true;
        QTest::newRow("a file that does not load: the warning") << false;
    }
    void loadHoldsNoLockWhileItsBoxesWait()
    {
        QFETCH(bool, loads);
        QVERIFY(loadSharedContext());
        QTemporaryDir storage;
        const QString model = storage.filePath("ggml-check.bin");
        QVERIFY(loads ? TinyWhisperModel::write(model.toStdString(), 7) : writeFile(model, pattern(50000)));
        settings().setValue(WHISPER_MODEL_SAVE_PATH_KEY, storage.path());
        settings().setValue(WHISPER_MODEL_SELECTION_NAME_KEY, model);
        WhisperCPPModelsSettingQtWidgetsClass page;
        QList<bool> takenByOthers;
        prompts.clear();
        prompts.onAsk = [&](const PromptRequest &) {
            // What a REST task on its pool thread does while the box is open.
            bool taken = false;
            std::thread other([&taken] {
                taken = RecognitionLock::tryAcquire();
                if (taken)
                    RecognitionLock::release();
            });
            other.join();
            takenByOthers << taken;
        };
        QVERIFY(clickAndWait(page, page.ui.model_load_pushButton, prompts));
        prompts.onAsk = nullptr;
        const QList<bool> expected = loads ? QList<bool>{true, true} : QList<bool>{true};
        QCOMPARE(takenByOthers, expected);
        QCOMPARE(Whisper_bin_GPU_strategy::isWhisperContextLoaded(), !loads);
        QVERIFY(!RecognitionLock::isHeld());
    }

    // Download by the row, refresh, choose, check, load; a speech job then runs with the new file.
    void journey()
    {
        const QString served = m_dir.filePath("served-tiny.bin");
        QVERIFY(TinyWhisperModel::write(served.toStdString(), 5));
        HttpFileServer server;
        QVERIFY(server.listen());
        server.serve("/whisper/resolve/main/ggml-tiny.bin", readFile(served));
        QTemporaryDir storage;
        settings().setValue(WHISPER_MODEL_SAVE_PATH_KEY, storage.path());
        settings().setValue(WHISPER_DOWNLOAD_BASE_KEY, server.url("/whisper/resolve/main/"));
        settings().remove(WHISPER_MODEL_SELECTION_NAME_KEY);
        settings().setValue(WHISPER_MODEL_SELECTION_LANGUAGE_KEY, "en");
        QVERIFY(loadSharedContext());

        WhisperCPPModelsSettingQtWidgetsClass page;
        QCOMPARE(itemTexts(page.ui.model_selection_comboBox), builtInTexts());
        DownloadListOBJ *tiny = page.downloads[0];
        auto *row = qobject_cast<DownloadCustomItem *>(
            page.ui.DownloadlistWidget->itemWidget(page.ui.DownloadlistWidget->item(0)));
        QVERIFY(row);
        QTest::mouseClick(row->ui.pushButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!tiny->isDownloading, 60000);
        QVERIFY2(tiny->errorText.isEmpty(), qPrintable(tiny->errorText));
        QVERIFY(tiny->isInstalled);
        QVERIFY(row->ui.pushButton->isHidden());
        const QString model = storage.filePath("ggml-tiny.bin");
        QCOMPARE(fileSha256(model), fileSha256(served));

        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(itemTexts(page.ui.model_selection_comboBox), builtInTexts() + QStringList{"ggml-tiny.bin"});
        page.ui.model_selection_comboBox->setCurrentIndex(2);
        QCOMPARE(settings().value(WHISPER_MODEL_SELECTION_NAME_KEY).toString(), model);

        prompts.clear();
        QVERIFY(clickAndWait(page, page.ui.verify_pushButton, prompts));
        QCOMPARE(prompts.texts(), QStringList{"可加载模型\n" + model});
        QCOMPARE(prompts.asked[0].kind, PromptRequest::Plain);
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());

        prompts.clear();
        QVERIFY(clickAndWait(page, page.ui.model_load_pushButton, prompts));
        QCOMPARE(prompts.texts(), QStringList({"可加载模型\n" + model, "完成!\n已经重置Whisper模型加载\n"}));
        QVERIFY(!Whisper_bin_GPU_strategy::isWhisperContextLoaded());

        auto job = JobTestSupport::boundJob(speechFixture("speech_two.wav"));
        QVERIFY(job);
        QCOMPARE(job->mode, 1);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QVERIFY(done.wait(240000) || !done.isEmpty());
        QCOMPARE(job->status, 3);
        QVERIFY(job->whisperRunner);
        QCOMPARE(job->whisperRunner->modelPath, model);
        QVERIFY(Whisper_bin_GPU_strategy::isWhisperContextLoaded());
    }
};

QTEST_MAIN(WhisperPageTest)
#include "tst_whisper_page.moc"
