// The recognition language a REST task gives its job, for a user whose system speaks Chinese: the
// code sent is used as it is; without one, the language a job of that engine starts with (for speech
// the speech language setting), never an empty code (which the system text recognition would read as
// English).
#include <QGuiApplication>
#include <QSettings>
#include <QtTest>

#include "job/my_video_suborc.h"
#include "model/global_constants.h"
#include "ocr/identification_engine.h"
#include "tasks/cli_parser.h"

class TestRestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QLocale::system().language(), QLocale::Chinese); }

    void taskLanguage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored"); // the speech language setting
        QTest::addColumn<QString>("language");
        QTest::newRow("system OCR, none sent") << int(RecognitionMode::SystemOcr) << "" << "" << "zh-Hans";
        QTest::newRow("system OCR, English sent") << int(RecognitionMode::SystemOcr) << "en-US" << "" << "en-US";
        QTest::newRow("system OCR, unknown code sent") << int(RecognitionMode::SystemOcr) << "xx" << "" << "xx";
        QTest::newRow("PaddleOCR, none sent") << int(RecognitionMode::PaddleOcr) << "" << "" << "other";
        QTest::newRow("speech, none sent") << int(RecognitionMode::RestWhisper) << "" << "" << "auto";
        QTest::newRow("speech, none sent, English set")
            << int(RecognitionMode::RestWhisper) << "" << "en" << "en";
        QTest::newRow("speech, German sent, English set")
            << int(RecognitionMode::RestWhisper) << "de" << "en" << "de";
        QTest::newRow("speech, German sent") << int(RecognitionMode::RestWhisper) << "de" << "" << "de";
    }

    void taskLanguage()
    {
        QFETCH(int, mode);
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
        settings.setValue(GlobalConstants::WHISPER_MODEL_SELECTION_LANGUAGE_KEY, stored);
        settings.sync();
        MyIdentification_engine engines;
        QCOMPARE(CliParser::taskLanguage(engines, mode, sent), language);
    }
};

int main(int argc, char **argv)
{
    // The system language is read from the environment once, before anything asks for it.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANG", "zh_CN.UTF-8");
    QGuiApplication app(argc, argv);
    TestRestLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rest_language.moc"
