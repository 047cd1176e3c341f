// The general settings page, the defaults written at start, and the self-closing message box.
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QtTest>

#include "app/configuration_manager.h"
#include "app/general_setting.h"
#include "app/widget_prompts.h"
#include "shell_test_support.h"

using namespace ShellTest;
using namespace GlobalConstants;

// Exercises the settings page, the thread count default and the message box against one shared
// settings store, which is emptied before each run so that whatever it holds afterwards was
// written by the code under test. The page tests create their prompt recorder before the page, so
// a box raised while the page loads is recorded too. Values go both ways: a user action must reach
// the store, and a stored value must reach the widgets without being rewritten. The message box
// test works on a real dialog instead and inspects it from a timer.
class GeneralSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so the key counts below
    // never include keys left by an earlier row.
    void init() { settings().clear(); }

    void pageWritesOnlyWhatTheUserChanges()
    {
        Prompter prompts;
        GeneralSetting page;
        page.show();
        // Filling the widgets while the page loads must not count as a user's change, or opening
        // the page would already store values.
        QVERIFY(settings().allKeys().isEmpty());
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(page.ui.is_autoSaveProject_checkBox->isChecked());
        QCOMPARE(page.ui.rj_language_comboBox->currentIndex(), 0);
        QCOMPARE(page.ui.rj_language_comboBox->currentText(), QString("简体中文"));

        // "英文" chosen with the keyboard: stored, and the restart notice.
        page.ui.rj_language_comboBox->setFocus();
        QTest::keyClick(page.ui.rj_language_comboBox, Qt::Key_Down);
        QCOMPARE(page.ui.rj_language_comboBox->currentText(), QString("英文"));
        QCOMPARE(settings().value(GENERAL_RJ_LANGUAGE_KEY).toString(), QString("en"));
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked[0].kind, PromptRequest::Warning);
        QCOMPARE(prompts.asked[0].title, QString("提示"));
        QCOMPARE(prompts.asked[0].text, QString("重启软件，语言设置生效"));
        QCOMPARE(prompts.asked[0].acceptButton, int(QMessageBox::Yes));

        clickCheckBox(page.ui.is_autoSaveProject_checkBox);
        QCOMPARE(settings().value(GENERAL_IS_AUTO_SAVE_PROJECT_KEY), QVariant(false));
        QCOMPARE(settings().allKeys().size(), 2);
    }

    void pageShowsTheStoredValues_data()
    {
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<int>("index");
        QTest::newRow("en") << QVariant("en") << 1;
        // The match is case-sensitive: "EN" falls back to index 0.
        QTest::newRow("EN") << QVariant("EN") << 0;
        QTest::newRow("zh") << QVariant("zh") << 0;
    }
    void pageShowsTheStoredValues()
    {
        QFETCH(QVariant, language);
        QFETCH(int, index);
        settings().setValue(GENERAL_RJ_LANGUAGE_KEY, language);
        // The opposite of what the page shows for an empty store, so an unchecked box proves the
        // value was read.
        settings().setValue(GENERAL_IS_AUTO_SAVE_PROJECT_KEY, false);
        Prompter prompts;
        GeneralSetting page;
        QCOMPARE(page.ui.rj_language_comboBox->currentIndex(), index);
        QVERIFY(!page.ui.is_autoSaveProject_checkBox->isChecked());
        QVERIFY(prompts.asked.isEmpty());
        // Showing index 0 for "EN" must not replace the stored text.
        QCOMPARE(settings().value(GENERAL_RJ_LANGUAGE_KEY), language);
    }

    void threadCountDefault_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<unsigned>("hardwareThreads");
        QTest::addColumn<int>("expected");
        // The expected numbers fit half the threads with a ceiling of 10: 8 / 2 = 4, 32 / 2 = 16
        // becomes 10, and 1 / 2 = 0 in integers. An unknown count, passed as 0, gives 4.
        QTest::newRow("8 threads") << QVariant() << 8u << 4;
        QTest::newRow("32 threads") << QVariant() << 32u << 10;
        QTest::newRow("1 thread") << QVariant() << 1u << 0;
        QTest::newRow("unknown") << QVariant() << 0u << 4;
        QTest::newRow("stored value kept") << QVariant(7) << 8u << 7;
        // A stored 0 is a value, not a missing key.
        QTest::newRow("stored 0 kept") << QVariant(0) << 32u << 0;
    }
    void threadCountDefault()
    {
        QFETCH(QVariant, stored);
        QFETCH(unsigned, hardwareThreads);
        QFETCH(int, expected);
        if (stored.isValid())
            settings().setValue(PPOCR_MAX_THREAD_COUNT_KEY, stored);
        ConfigurationManager::getInstance().ensureThreadCountDefault(hardwareThreads);
        QCOMPARE(settings().value(PPOCR_MAX_THREAD_COUNT_KEY).toInt(), expected);
        // toInt() also returns 0 for a missing key, so the "1 thread" row needs this to prove a
        // write.
        QVERIFY(settings().contains(PPOCR_MAX_THREAD_COUNT_KEY));
    }

    // ensureDefaults writes the thread count and nothing about the GPU.
    void defaultsWriteOnlyTheThreadCount()
    {
        ConfigurationManager::getInstance().ensureDefaults();
        QCOMPARE(settings().allKeys(), QStringList{PPOCR_MAX_THREAD_COUNT_KEY});
    }

    // A parentless box with OK that closes itself after about two seconds and is deleted.
    void autoCloseMessage()
    {
        Prompts::setHandler(nullptr);
        installWidgetPrompts(); // the dialogs of the window mode
        QPointer<QMessageBox> seen;
        bool parentless = false, hasOk = false;
        // The call below returns only after the box has closed, so the box is examined from its
        // own event loop.
        QTimer::singleShot(200, this, [&] {
            seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (seen) {
                parentless = seen->parent() == nullptr;
                hasOk = seen->button(QMessageBox::Ok) != nullptr;
            }
        });
        QElapsedTimer clock;
        clock.start();
        showAutoCloseMessage("自动关闭");
        // A coarse Qt timer may fire up to 5% early, which for 2000 ms is 1900 ms.
        QVERIFY(clock.elapsed() >= 1900);
        QVERIFY(parentless);
        QVERIFY(hasOk);
        // Retrying runs the event loop, which lets a deferred deletion happen and clear the
        // QPointer.
        QTRY_VERIFY(seen.isNull());
    }
};

QTEST_MAIN(GeneralSettingsTest)
#include "tst_general_settings.moc"
