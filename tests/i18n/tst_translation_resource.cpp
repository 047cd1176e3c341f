// The compiled-in English translation is reachable from any program that links the resources.
#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

// Loads the embedded .qm file, installs it application-wide and looks up one string in each of two
// contexts, then removes it and looks one up again.
class TranslationResourceTest : public QObject
{
    Q_OBJECT
private slots:
    void englishLoadsAndTranslates()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/new/i18n/Translation_en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(QCoreApplication::translate("QObject", "取消"), QStringLiteral("Cancel"));
        QCOMPARE(QCoreApplication::translate("My_video_subORC", "未配置好"), QStringLiteral("is not ready yet"));
        // Without the translator, translate() falls back to its source text, so the last check
        // shows that "Cancel" came from this file.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(QCoreApplication::translate("QObject", "取消"), QStringLiteral("取消"));
    }
};

QTEST_GUILESS_MAIN(TranslationResourceTest)
#include "tst_translation_resource.moc"
