// The PaddleOCR settings page: storage folder, folder list and choice, the folder check, GPU choice,
// frame interval, and a user's journey from copied model files to a recognition run; the model
// chosen is the one the next run uses; the model controls are locked while a run holds the models.
#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/download_list_obj.h"
#include "app/ppocr_setting_qt_widgets_class.h"
#include "model/app_paths.h"
#include "model/srt_time.h"
#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_recognizer.h"
#include "job/recognition_lock.h"
#include "job/recognition_resources.h"
#include "shell_test_support.h"
#include "support/job_test_support.h"

using namespace ShellTest;
using namespace GlobalConstants;

namespace {
constexpr int kRunTimeoutMs = 240000;
const QRect kBand(0, 560, 1280, 160);

QString fixture(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/job/") + name;
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QStringList srtTexts(const My_video_subORC &job)
{
    QByteArray bytes = job.getSRTText().toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString encoding;
    QStringList texts;
    for (const SRTEntry &entry : parseSRT(&buffer, encoding))
        texts << entry.text.trimmed();
    return texts;
}

bool copyBuiltInModel(const QString &to, const QStringList &files = {"det.onnx", "rec.onnx", "cls.onnx", "keys.txt"})
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &f : files)
        if (!QFile::copy(AppPaths::resourcePath("ppOCRModel/" + f), to + "/" + f))
            return false;
    return true;
}

// Clicks the folder check and waits until its box has been answered; whether the folder loaded.
bool checkFolder(PPOCRSettingQtWidgetsClass &page)
{
    QSignalSpy finished(&page, &PPOCRSettingQtWidgetsClass::modelCheckFinished);
    QTest::mouseClick(page.ui.verify_pushButton, Qt::LeftButton);
    // The check runs on the pool: the page waits for it with its model controls locked.
    if (!page.isCheckingModel() || page.ui.verify_pushButton->isEnabled() || !page.ui.model_lock_label->isVisibleTo(&page))
        return false;
    if (!finished.wait(120000))
        return false;
    return !page.isCheckingModel() && page.ui.verify_pushButton->isEnabled() && finished.first().first().toBool();
}

// The number of classes a recogniser's model file reads (the size of its alphabet): it differs
// between the two built-in models.
qint64 classCount(const TextRecognizer &recognizer)
{
    return recognizer.outputShapes.empty() || recognizer.outputShapes[0].empty() ? -1 : recognizer.outputShapes[0].back();
}

// Runs a PaddleOCR job over the subtitle band of the fixture video; its SRT texts.
QStringList recognise(int frameInterval, QRect area = kBand)
{
    auto job = JobTestSupport::boundJob(fixture("subs8.mp4"));
    if (!job)
        return {"no job"};
    job->setCropRect(area);
    job->setFrameNumber_orc(frameInterval);
    job->setEngine(4);
    QSignalSpy done(job.get(), &My_video_subORC::completedSig);
    job->run_mian();
    if (!done.wait(kRunTimeoutMs) && done.isEmpty())
        return {"timeout"};
    if (job->status != 3)
        return {"failed: " + job->info};
    return srtTexts(*job);
}
} // namespace

class PPOCRPageTest : public QObject
{
    Q_OBJECT

private:
    Prompter prompts;
    UrlRecorder urls;
    const QStringList kTexts{"Hello from the first line", "Second subtitle shows here"};

private slots:
    void initTestCase() { registerJobMetaTypes(); }

    void firstStart()
    {
        PPOCRSettingQtWidgetsClass page;
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/kelvo/lqxocr/PPOCRModels";
        QCOMPARE(page.modelSavePath, folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(page.ui.model_save_path_label->text(), folder);
        QComboBox *list = page.ui.model_allModel_selection_comboBox;
        QCOMPARE(itemTexts(list), QStringList({"系统自带-简体中文-轻量模型", "系统自带-简体繁体英文日文-轻量模型", ""}));
        QCOMPARE(list->itemData(2, Qt::AccessibleDescriptionRole).toString(), QString("separator"));
        QCOMPARE(list->currentIndex(), 0);
        QVERIFY(settings().allKeys().isEmpty());
        QCOMPARE(page.ui.tabWidget->currentWidget(), page.ui.tab_2);
        QVERIFY(page.ui.optimize_Region_h_spinBox->isHidden());
        for (QWidget *off : std::initializer_list<QWidget *>{page.ui.gpu_Device_location_spinBox,
                                                             page.ui.maxThreadCount_spinBox, page.ui.label_11,
                                                             page.ui.label_2, page.ui.gpuhelp_toolButton})
            QVERIFY(!off->isEnabled());
        QCOMPARE(page.ui.frameNumber_orc_spinBox->value(), 4);
        QCOMPARE(page.ui.optimize_Region_w_spinBox->value(), 60);
        QCOMPARE(page.downloads.size(), 2);
        QCOMPARE(page.downloads[0]->url,
                 QString("https://models.lqxocr.invalid/kelvo/LQXOCR/resolve/main/ch_ppocr_server_v2.0_rec_infer.onnx"));
        QCOMPARE(page.ui.DownloadlistWidget->count(), 2);

        // The storage folder opens as a local file address; the manual download page is on the web host.
        QTest::mouseClick(page.ui.show_model_path_pushButton, Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        settings().setValue(WEB_HOST_KEY, "https://www.kelvo.test");
        QTest::mouseClick(page.ui.to_web_d_pushButton, Qt::LeftButton);
        QCOMPARE(urls.opened.last(), QUrl("https://www.kelvo.test/lqxocrhelp#PPOCRDownloadModel"));
        settings().remove(WEB_HOST_KEY);
    }

    // Subfolders in name order ignoring case; files are no model folders. Choices are stored;
    // "刷新" keeps the choice.
    void listAndChoose()
    {
        QTemporaryDir storage(QDir::tempPath() + "/models #1 %x?XXXXXX");
        QVERIFY(QDir(storage.path()).mkdir("B"));
        QVERIFY(QDir(storage.path()).mkdir("a"));
        QVERIFY(writeFile(storage.filePath("c.onnx"), "x"));
        settings().setValue(PPOCR_MODEL_SAVE_PATH_KEY, storage.path());
        PPOCRSettingQtWidgetsClass page;
        QComboBox *list = page.ui.model_allModel_selection_comboBox;
        QCOMPARE(itemTexts(list).mid(3), QStringList({"a", "B"}));
        QCOMPARE(list->itemData(3).toString(), storage.filePath("a"));

        list->setCurrentIndex(4);
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), storage.filePath("B"));
        list->setCurrentIndex(1);
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), QString("isSystemModel isSystemModel2"));
        list->setCurrentIndex(3);

        QVERIFY(QDir(storage.path()).mkdir("0new"));
        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(itemTexts(list).mid(3), QStringList({"0new", "a", "B"}));
        QCOMPARE(list->currentText(), QString("a"));
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), storage.filePath("a"));

        // A folder whose name needs escaping opens as such.
        urls.opened.clear();
        QTest::mouseClick(page.ui.show_model_path_pushButton, Qt::LeftButton);
        QCOMPARE(urls.opened.size(), 1);
        QCOMPARE(urls.opened[0].toLocalFile(), storage.path());
    }

    // A new storage folder: the choice goes back to the first built-in model, the folder and its
    // bookmark are stored, the download rows look into the new folder. A cancelled chooser changes
    // nothing.
    void newStorageFolder()
    {
        QTemporaryDir first, second;
        QVERIFY(QDir(first.path()).mkdir("mine"));
        QVERIFY(writeFile(second.filePath("ch_ppocr_server_v2.0_det_infer.onnx"), "x"));
        settings().setValue(PPOCR_MODEL_SAVE_PATH_KEY, first.path());
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, first.filePath("mine"));
        PPOCRSettingQtWidgetsClass page;
        QCOMPARE(page.ui.model_allModel_selection_comboBox->currentText(), QString("mine"));
        QVERIFY(!page.downloads[1]->isInstalled);

        prompts.clear();
        prompts.paths = {QStringList()};
        QTest::mouseClick(page.ui.model_save_path_pushButton, Qt::LeftButton);
        QCOMPARE(prompts.files.size(), 1);
        QCOMPARE(prompts.files[0].kind, FileRequest::Folder);
        QCOMPARE(prompts.files[0].title, QString("选择保存目录"));
        QCOMPARE(prompts.files[0].directory, first.path());
        QCOMPARE(page.modelSavePath, first.path());
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), first.filePath("mine"));

        prompts.paths = {QStringList{second.path()}};
        QTest::mouseClick(page.ui.model_save_path_pushButton, Qt::LeftButton);
        QCOMPARE(page.modelSavePath, second.path());
        QCOMPARE(page.ui.model_save_path_label->text(), second.path());
        QCOMPARE(settings().value(PPOCR_MODEL_SAVE_PATH_KEY).toString(), second.path());
        QCOMPARE(settings().value(PPOCR_MODEL_SAVE_PATH_BOOKMARK_KEY).toByteArray(), second.path().toUtf8());
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), QString("isSystemModel isSystemModel"));
        QCOMPARE(page.ui.model_allModel_selection_comboBox->currentIndex(), 0);
        QVERIFY(page.downloads[1]->isInstalled);
        QCOMPARE(page.downloads[1]->targetDir, second.path());
    }

    // The check loads the stored folder and tells the result with the loader's detail.
    void folderCheck_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("missing");
        QTest::newRow("built-in 1") << "isSystemModel isSystemModel" << true << "";
        QTest::newRow("built-in 2") << "isSystemModel isSystemModel2" << true << "";
        QTest::newRow("folder without keys.txt") << "nokeys" << false << "keys.txt";
    }
    void folderCheck()
    {
        QFETCH(QString, choice);
        QFETCH(bool, loads);
        QFETCH(QString, missing);
        QTemporaryDir storage;
        if (choice == "nokeys") {
            QVERIFY(copyBuiltInModel(storage.filePath("nokeys"), {"det.onnx", "rec.onnx", "cls.onnx"}));
            choice = storage.filePath("nokeys");
        }
        settings().setValue(PPOCR_MODEL_SAVE_PATH_KEY, storage.path());
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, choice);
        PPOCRSettingQtWidgetsClass page;
        prompts.clear();
        QCOMPARE(checkFolder(page), loads);
        QCOMPARE(prompts.asked.size(), 1);
        const PromptRequest &box = prompts.asked[0];
        if (loads) {
            QCOMPARE(box.kind, PromptRequest::Plain);
            QVERIFY(box.title.isEmpty());
            QVERIFY2(box.text.startsWith("可加载模型文件夹\n"), qPrintable(box.text));
            QVERIFY(PPOCR_onnx_strategy::sharedTextDetector());
        } else {
            QCOMPARE(box.kind, PromptRequest::Warning);
            QCOMPARE(box.title, QString("不可加载模型文件夹"));
            QVERIFY(box.text.startsWith("不可加模型文件夹\n\n"));
            const QString folder = PPOCR_onnx_strategy::resolveModelFolder(choice);
            QVERIFY2(box.text.contains("文件不存在：" + folder + "/" + missing), qPrintable(box.text));
            QCOMPARE(box.acceptButton, int(QMessageBox::Yes));
            QVERIFY(!PPOCR_onnx_strategy::sharedTextDetector());
        }
        QVERIFY(!RecognitionLock::isHeld());
    }

    void frameIntervalRangeAndNewJobs()
    {
        PPOCRSettingQtWidgetsClass page;
        QSpinBox *interval = page.ui.frameNumber_orc_spinBox;
        QCOMPARE(interval->minimum(), 1);
        QCOMPARE(interval->maximum(), 399);
        interval->setValue(0);
        QCOMPARE(interval->value(), 1);
        interval->setValue(400);
        QCOMPARE(interval->value(), 399);
        interval->setValue(7);
        QCOMPARE(settings().value(PPOCR_FRAME_NUMBER_ORC_KEY).toInt(), 7);
        auto job = JobTestSupport::boundJob(fixture("subs8.mp4"));
        QVERIFY(job);
        QCOMPARE(job->frameNumber_orc, 7.0);
    }

    // Copy model files into a subfolder, refresh, choose, check, recognise; then the GPU box (two
    // warnings, false stored, the pair released) and the same text again.
    void journey()
    {
        QTemporaryDir storage;
        settings().setValue(PPOCR_MODEL_SAVE_PATH_KEY, storage.path());
        settings().remove(PPOCR_MODEL_FOLDER_NAME_KEY);
        PPOCRSettingQtWidgetsClass page;
        QComboBox *list = page.ui.model_allModel_selection_comboBox;
        QCOMPARE(list->count(), 3);

        QVERIFY(copyBuiltInModel(storage.filePath("PP-OCRv4")));
        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(list->itemText(3), QString("PP-OCRv4"));
        list->setCurrentIndex(3);
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), storage.filePath("PP-OCRv4"));
        prompts.clear();
        QVERIFY(checkFolder(page));
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY(prompts.asked[0].text.startsWith("可加载模型文件夹"));
        page.ui.frameNumber_orc_spinBox->setValue(5);

        {
            const QStringList texts = recognise(5);
            QVERIFY2(texts == kTexts, qPrintable(texts.join(" | ")));
        }

        prompts.clear();
        QVERIFY(PPOCR_onnx_strategy::sharedTextDetector());
        clickCheckBox(page.ui.isRunGPU_checkBox);
        QCOMPARE(prompts.titles(), QStringList({"警告", "警告"}));
        QCOMPARE(prompts.texts(), QStringList({"电脑系统必须大于macOS 14.0\n才能启用GPU加速", "电脑没有检查GPU设备！"}));
        QVERIFY(!page.ui.isRunGPU_checkBox->isChecked());
        QCOMPARE(settings().value(PPOCR_IS_RUN_GPU_KEY), QVariant(false));
        QVERIFY(!PPOCR_onnx_strategy::sharedTextDetector());

        {
            const QStringList texts = recognise(5);
            QVERIFY2(texts == kTexts, qPrintable(texts.join(" | ")));
        }
    }

    // While a real run holds the models the model controls are locked and the page says why; what
    // reaches them anyway (a call of the program) is declined at once: the user is told, nothing is
    // stored or released, and the run goes on. The controls come back when the run has ended.
    void lockedWhileARunHoldsTheModels()
    {
        settings().remove(PPOCR_MODEL_FOLDER_NAME_KEY);
        PPOCRSettingQtWidgetsClass page;
        page.show();
        const QList<QWidget *> locked{page.ui.model_allModel_selection_comboBox, page.ui.model_up_pushButton,
                                      page.ui.verify_pushButton, page.ui.model_save_path_pushButton,
                                      page.ui.isRunGPU_checkBox};
        for (QWidget *control : locked)
            QVERIFY(control->isEnabled());
        QVERIFY(!page.ui.model_lock_label->isVisible());
        QVERIFY(page.ui.frameNumber_orc_spinBox->isEnabled());

        auto job = JobTestSupport::boundJob(fixture("subs8.mp4"));
        QVERIFY(job);
        job->setCropRect(kBand);
        job->setFrameNumber_orc(1);
        job->setEngine(4);
        QSignalSpy progress(job.get(), &My_video_subORC::progress_updata);
        QSignalSpy done(job.get(), &My_video_subORC::completedSig);
        job->run_mian();
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 3, kRunTimeoutMs);
        QVERIFY(RecognitionLock::isHeld());
        for (QWidget *control : locked)
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(page.ui.model_lock_label->isVisible());
        QCOMPARE(page.ui.model_lock_label->text(), QString("识别任务正在使用模型：任务结束后才能更换、验证或加载模型。"));
        // Neither the interval of new jobs nor the detector options touch the run's models.
        QVERIFY(page.ui.frameNumber_orc_spinBox->isEnabled());
        const auto pair = PPOCR_onnx_strategy::sharedTextDetector();
        QVERIFY(pair);

        // A click on a locked control does nothing.
        prompts.clear();
        QTest::mouseClick(page.ui.verify_pushButton, Qt::LeftButton);
        clickCheckBox(page.ui.isRunGPU_checkBox);
        QVERIFY(prompts.asked.isEmpty());
        // A call that reaches the page anyway is declined.
        QVERIFY(!page.verifyModelFolder());
        QVERIFY(!page.chooseModelFolder(PPOCRSettingQtWidgetsClass::systemModel2));
        QCOMPARE(prompts.texts(), QStringList({"识别引擎正忙，请稍后再试", "识别引擎正忙，请稍后再试"}));
        QVERIFY(!settings().contains(PPOCR_MODEL_FOLDER_NAME_KEY));
        QCOMPARE(page.ui.model_allModel_selection_comboBox->currentIndex(), 0);
        QVERIFY(!page.ui.isRunGPU_checkBox->isChecked());
        QCOMPARE(PPOCR_onnx_strategy::sharedTextDetector(), pair);

        // The run went on meanwhile and still reports.
        const int seen = progress.count();
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() > seen || !done.isEmpty(), kRunTimeoutMs);
        job->stop_slots();
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!RecognitionLock::isHeld(), 60000);
        QTRY_VERIFY(page.ui.verify_pushButton->isEnabled());
        for (QWidget *control : locked)
            QVERIFY(control->isEnabled());
        QVERIFY(!page.ui.model_lock_label->isVisible());
    }

    // The model chosen on the page is the one the next run uses: a first run with one built-in
    // model, then the other chosen and a second run. What tells which model ran is the size of the
    // alphabet of the recogniser the runs held, against recognisers the test loads itself from the
    // two folders.
    void chosenModelIsTheOneThatRuns_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QRect>("area");
        QTest::newRow("PP-OCRv4, then PP-OCRv5, in the band") << 0 << 1 << kBand;
        QTest::newRow("PP-OCRv5, then PP-OCRv4, the whole frame") << 1 << 0 << QRect(0, 0, 1280, 720);
    }
    void chosenModelIsTheOneThatRuns()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QRect, area);
        const QStringList values{PPOCRSettingQtWidgetsClass::systemModel, PPOCRSettingQtWidgetsClass::systemModel2};
        QList<qint64> classes;
        for (const QString &value : values) {
            const QString folder = PPOCR_onnx_strategy::resolveModelFolder(value);
            TextRecognizer own(folder + "/rec.onnx", folder + "/keys.txt", false, 1);
            QVERIFY(own.loaded);
            classes << classCount(own);
        }
        QVERIFY(classes[0] > 0 && classes[1] > 0 && classes[0] != classes[1]);

        // The page opens on the other model; each model is then chosen as a user chooses it.
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, values[second]);
        PPOCRSettingQtWidgetsClass page;
        QComboBox *list = page.ui.model_allModel_selection_comboBox;
        QCOMPARE(list->currentIndex(), second);
        for (int choice : {first, second}) {
            list->setCurrentIndex(choice);
            QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), values[choice]);
            const QStringList texts = recognise(5, area);
            QVERIFY2(texts == kTexts, qPrintable(texts.join(" | ")));
            const auto used = PPOCR_onnx_strategy::sharedTextRecognizer();
            QVERIFY(used);
            QCOMPARE(classCount(*used), classes[choice]);
            // The jobs' strategy read with it.
            QCOMPARE(RecognitionResources::instance().jobStrategy()->textRecognizer(), used);
            QCOMPARE(list->currentIndex(), choice);
        }
    }

    // A stored folder that is gone is the one the next run would load: the page shows it, marked,
    // instead of a built-in model that would not run.
    void storedFolderThatIsGoneIsShown()
    {
        QTemporaryDir storage;
        QVERIFY(QDir(storage.path()).mkdir("kept"));
        settings().setValue(PPOCR_MODEL_SAVE_PATH_KEY, storage.path());
        const QString elsewhere = QDir::tempPath() + "/lqx-moved-away/PP-OCRv4-mine";
        settings().setValue(PPOCR_MODEL_FOLDER_NAME_KEY, elsewhere);
        PPOCRSettingQtWidgetsClass page;
        QComboBox *list = page.ui.model_allModel_selection_comboBox;
        QCOMPARE(itemTexts(list).mid(3), QStringList({"kept", "PP-OCRv4-mine（文件夹不存在）"}));
        QCOMPARE(list->currentIndex(), 4);
        QCOMPARE(list->currentData().toString(), elsewhere);
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), elsewhere);

        // Choosing another entry stores it; the gone folder is no longer offered after a refresh.
        list->setCurrentIndex(3);
        QCOMPARE(settings().value(PPOCR_MODEL_FOLDER_NAME_KEY).toString(), storage.filePath("kept"));
        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(itemTexts(list).mid(3), QStringList({"kept"}));
        QCOMPARE(list->currentIndex(), 3);
    }
};

QTEST_MAIN(PPOCRPageTest)
#include "tst_ppocr_page.moc"
