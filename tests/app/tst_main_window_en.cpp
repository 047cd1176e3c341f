// The interface language at start: only the exact setting "en" installs the English translation,
// and the first window is then English.
#include <QComboBox>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include "app/general_setting.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "shell_test_support.h"

using namespace ShellTest;

// Checks that the language stored in the settings decides which translation is installed, and that
// a window obtained afterwards shows English text. The data-driven test stores or removes the
// setting, installs a local translator, looks up one known string and takes the translator out
// again, so no row affects the next. The window test then stores "en" and follows a fixed order:
// translator, hooks, window. Both tests write to the same settings, so each sets the language key
// itself before using it.
class EnglishStartTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyExactlyEnSelectsEnglish_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("english");
        QTest::newRow("en") << QVariant("en") << true;
        // This row and the next rule out case folding and trimming: "EN" and "en " must both leave
        // the source language in place.
        QTest::newRow("EN") << QVariant("EN") << false;
        QTest::newRow("en with a blank") << QVariant("en ") << false;
        QTest::newRow("zh") << QVariant("zh") << false;
        QTest::newRow("no setting") << QVariant() << false;
    }
    void onlyExactlyEnSelectsEnglish()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, english);
        // An invalid QVariant stands for a missing key, so that row removes the key instead of
        // storing an empty value.
        if (setting.isValid())
            settings().setValue(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, setting);
        else
            settings().remove(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY);
        QTranslator translator;
        QCOMPARE(Startup::installTranslator(translator), english);
        // translate() returns its source text when no installed translator knows it, so "主页"
        // coming back unchanged proves that nothing was installed.
        QCOMPARE(QCoreApplication::translate("MainWindow", "主页"), english ? QString("Home") : QString("主页"));
        QCoreApplication::removeTranslator(&translator);
    }

    // The whole first window in English, as main builds it.
    void firstWindowIsEnglish()
    {
        settings().setValue(GlobalConstants::GENERAL_RJ_LANGUAGE_KEY, "en");
        static QTranslator translator; // installed for the rest of the program
        QVERIFY(Startup::installTranslator(translator));
        Startup::installHooks();
        MainWindow *w = MainWindow::getInstance();
        w->show();
        QCOMPARE(w->windowTitle(), QString("LQX OCR"));
        QCOMPARE(child<QToolButton>(w, "home_toolButton")->text(), QString("Home"));
        QCOMPARE(child<QToolButton>(w, "lqxocr_toolButton")->text(), QString("Project List"));
        QCOMPARE(child<QToolButton>(w, "setting_toolButton")->text(), QString("Setting"));
        QCOMPARE(child<QToolButton>(w, "lqxocr_toolButton")->toolTip(), QString("Project List"));
        // The click has to change the title: it was "LQX OCR" just before and must now be "Home".
        QTest::mouseClick(child<QToolButton>(w, "home_toolButton"), Qt::LeftButton);
        QCOMPARE(w->windowTitle(), QString("Home"));
        // The general page opens on the stored language.
        auto *general = w->findChild<GeneralSetting *>("widget_3");
        QVERIFY(general);
        QCOMPARE(general->ui.rj_language_comboBox->currentIndex(), 1);
        QCOMPARE(general->ui.rj_language_comboBox->currentText(), QString("English"));
        QCOMPARE(w->settingsPanel->ui.tabWidget->tabText(1), QString("PaddleOCR settings"));
    }
};

QTEST_MAIN(EnglishStartTest)
#include "tst_main_window_en.moc"
