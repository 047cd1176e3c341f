// The editor on a laptop screen of 1366 x 768 pixels (the offscreen platform given that screen): it
// opens entirely on the screen and can be made as small as the screen, in Chinese and in English,
// for a job that has not run, a completed one with its translations shown and long subtitles under
// the picture, and a file with sound only.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "editor_test_support.h"
#include "model/prompts.h"
#include "support/english_texts.h"

using namespace EditorTestSupport;

namespace {
const QSize kScreen(1366, 768);
// What a window manager's frame and a panel take at most: the window's outside stays within the
// screen when its inside leaves this much room.
const QSize kRoom(1366 - 16, 768 - 48);

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class EditorScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerJobMetaTypes();
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kScreen);
    }

    void fitsTheScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("state");
        for (bool english : {false, true})
            for (const char *state : {"waiting", "completed", "sound only"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(english ? "English" : "Chinese", state)))
                    << english << QString::fromLatin1(state);
    }
    void fitsTheScreen()
    {
        QFETCH(bool, english);
        QFETCH(QString, state);
        std::unique_ptr<EnglishTexts::Installed> translation;
        if (english) {
            translation = std::make_unique<EnglishTexts::Installed>();
            QVERIFY(translation->loaded());
        }
        std::unique_ptr<My_video_subORC> job;
        if (state == "completed") {
            QList<My_sub_ok> blocks = journeyBlocks();
            for (My_sub_ok &b : blocks) {
                b.text += QStringLiteral("\n") + b.text + QStringLiteral("\n") + b.text;
                b.translations.insert(QStringLiteral("en"), QStringLiteral("A translation that is long enough to wrap"));
            }
            // A block of one very long line, shown under the picture at 1.5 s.
            blocks[0].text = QString(QStringLiteral("一行很长的字幕，")).repeated(12);
            job = completedJob(blocks);
            QVERIFY(job);
            job->translation_languages = {QStringLiteral("en")};
            job->isShowTranslation = true;
        } else {
            job = waitingJob(state == "waiting" ? fixture(QStringLiteral("journey.mp4"))
                                                : jobFixture(QStringLiteral("tone.m4a")));
            QVERIFY(job);
        }

        // Opened as the task list opens it.
        auto *editor = new VideoQtWidgets(nullptr);
        editor->loadTask(job.get());
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        const QRect screen = editor->screen()->availableGeometry();
        QVERIFY2(screen.contains(editor->frameGeometry()),
                 qPrintable(describe(editor->frameGeometry()) + QStringLiteral(" on ") + describe(screen)));
        QVERIFY2(editor->width() <= kRoom.width() && editor->height() <= kRoom.height(),
                 qPrintable(describe(editor->geometry())));

        // Made as small as it goes: still within the room, every control whole.
        if (state == "completed") {
            editor->showSubtitleAt(1500);
            QVERIFY(!child<QLabel>(editor, "label_4")->text().isEmpty());
        }
        editor->resize(kRoom);
        QTRY_COMPARE(editor->size(), kRoom);
        editor->resize(1, 1);
        QTRY_VERIFY(editor->width() < kRoom.width());
        const QSize smallest = editor->size();
        QVERIFY2(smallest.width() <= kRoom.width() && smallest.height() <= kRoom.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));
        QApplication::processEvents();
        QWidget *list = child(editor, "listWidget");
        for (QWidget *w : editor->findChildren<QWidget *>()) {
            if (!w->isVisible() || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)))
                continue;
            // The rows of the block list scroll within it.
            if (list->isAncestorOf(w))
                continue;
            const QRect inWindow(w->mapTo(editor, QPoint(0, 0)), w->size());
            QVERIFY2(editor->rect().contains(inWindow), qPrintable(w->objectName() + ": " + describe(inWindow)));
            // (Small icon buttons of the rows are narrower than their hint by design.)
            if (w->maximumWidth() >= w->minimumSizeHint().width())
                QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
        }
        editor->close();
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform with one screen of the laptop's size.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(kScreen.width())
                       .arg(kScreen.height())
                       .toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    AppPaths::selectMediaBackend();
    QApplication app(argc, argv);
    registerJobMetaTypes();
    EditorScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editor_screen.moc"
