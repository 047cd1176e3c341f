// The widget dialogs behind the prompts interface, driven as a user answers them.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "app/widget_prompts.h"

namespace {
// Clicks, once the box is up, the button of the open message box whose text is `text`.
void clickWhenShown(const QString &text, QString *seenTitle)
{
    // The zero timer fires only once an event loop runs, here the one inside the modal box. So
    // this must be called before the call that opens the box, because that call returns only after
    // a button has answered it.
    QTimer::singleShot(0, [text, seenTitle] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // With no modal message box up, the title stays empty and the caller's title check fails.
        if (!box)
            return;
        *seenTitle = box->windowTitle();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == text)
                button->click();
    });
}
} // namespace

// Drives the prompts through real message boxes, with a queued click playing the user. The slots
// run in declaration order and the first one needs the dialogs not yet installed, so it must stay
// ahead of those that call installWidgetPrompts().
class TestWidgetPrompts : public QObject
{
    Q_OBJECT

private slots:
    void nothingIsShownBeforeTheDialogsAreInstalled()
    {
        // Dialogs could be shown here, yet no handler for them is set, so the refusal and the 0
        // below come without a box.
        QVERIFY(Prompts::canShowDialogs());
        QVERIFY(!Prompts::dialogHandler());
        QVERIFY(!Prompts::question("t", "x", "去配置"));
        QCOMPARE(showAutoCloseMessage("z"), 0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void questionIsAnsweredByItsButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        // The button texts must equal the labels passed to question(), as the click looks for an
        // exact match.
        QTest::newRow("accept") << "去配置" << true;
        QTest::newRow("reject") << "取消" << false;
    }
    void questionIsAnsweredByItsButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        installWidgetPrompts();
        QString title;
        clickWhenShown(button, &title);
        QCOMPARE(Prompts::question("PaddleOCR模型(光学识别)未配置好", "是否去配置", "去配置", "取消"), accepted);
        QCOMPARE(title, QString("PaddleOCR模型(光学识别)未配置好"));
    }

    void autoCloseMessageClosesItself()
    {
        installWidgetPrompts();
        QElapsedTimer timer;
        timer.start();
        // The 0 alone proves little, since the first test gets it with nothing installed. The
        // elapsed time shows that a box was up.
        QCOMPARE(showAutoCloseMessage("closes by itself"), 0);
        // It returned by itself; how long that took past its 2 s depends on the machine.
        QVERIFY(timer.elapsed() >= 1900);
    }

    void threeButtonBoxIsAnsweredByEachButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("accepting") << "去更新" << int(PromptAnswer::Accepted);
        QTest::newRow("third") << "跳过本版本更新" << int(PromptAnswer::Alternate);
        QTest::newRow("rejecting") << "下次再说" << int(PromptAnswer::Rejected);
    }
    void threeButtonBoxIsAnsweredByEachButton()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        installWidgetPrompts();
        PromptRequest request;
        request.kind = PromptRequest::Plain;
        request.title = "检测到新版本";
        request.text = "更新内容: x";
        request.acceptText = "去更新";
        request.alternateText = "跳过本版本更新";
        request.rejectText = "下次再说";
        QString title;
        clickWhenShown(button, &title);
        QCOMPARE(int(Prompts::choose(request)), answer);
        QCOMPARE(title, QString("检测到新版本"));
    }

    void textsAreShownAsPlainText()
    {
        PromptRequest request;
        request.kind = PromptRequest::Plain;
        request.text = "<b>not bold</b>";
        request.informativeText = "<a href=\"https://example.org\">no link</a>";
        // The box is built but never run, so it needs no click and can be examined at once.
        std::unique_ptr<QMessageBox> box(Prompts::makeBox(request));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // The informative text has a label of its own inside the box, reached by Qt's object name
        // for it, so its format is checked apart from the box's.
        auto *informative = box->findChild<QLabel *>("qt_msgbox_informativelabel");
        QVERIFY(informative);
        QCOMPARE(informative->textFormat(), Qt::PlainText);
        QCOMPARE(informative->text(), request.informativeText);
    }

    void handlerStillTakesPrecedence()
    {
        installWidgetPrompts();
        struct Yes : PromptHandler
        {
            bool ask(const PromptRequest &) override { return true; }
            QStringList choosePaths(const FileRequest &) override { return {"/tmp/a"}; }
        } yes;
        Prompts::setHandler(&yes);
        // No click is queued: the handler must answer before any box opens.
        QVERIFY(Prompts::question("t", "x"));
        QCOMPARE(Prompts::choosePaths(FileRequest{}), QStringList{"/tmp/a"});
        QCOMPARE(showAutoCloseMessage("z"), 0x400);
        // The handler lives on this function's stack, so it is unset before it goes out of scope.
        Prompts::setHandler(nullptr);
    }
};

QTEST_MAIN(TestWidgetPrompts)
#include "tst_widget_prompts.moc"
