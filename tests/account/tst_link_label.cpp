// Link labels: the label's text becomes the link, a click opens the address once, a press released
// away from the link opens nothing, the keyboard opens it too; and the dialogs' links point where
// they should.
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QtTest>

#include "account/link_label.h"
#include "account/login_window.h"
#include "account/register_wndow.h"
#include "model/global_constants.h"
#include "support/account_test_support.h"

using AccountTestSupport::UrlRecorder;

namespace {
// Checks the label link through Qt's own event path: synthetic clicks and keys reach a real,
// active window, and the address that comes out is caught by a recorder in place of the browser.
// The recorder is registered for the https scheme before the first test and emptied before each
// one, so every comparison covers one test's openings. The last test builds the real dialogs,
// whose links are formed from the host settings stored during set-up, so those must be written
// first.
const QString kAddress = QStringLiteral("https://www.kelvo.example/%e7%94%a8%e6%88%b7%e5%8d%8f%e8%ae%ae");

// A window holding a wide label whose link text sits at its left end.
struct LinkWindow
{
    QWidget window;
    QLabel *label;
    LinkWindow()
    {
        auto *layout = new QHBoxLayout(&window);
        label = new QLabel(QStringLiteral("本条款和条件"), &window);
        // The extra width leaves empty space right of the text: at exactly 300 pixels,
        // awayFromLink() gives x = 295.
        label->setMinimumWidth(300);
        layout->addWidget(label);
        setLabelLink(label, kAddress);
        // Key events and focus need an active window, so the constructor waits for activation
        // before a test sends input.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Measures the plain text, not the label's markup, and returns the middle of it in label
    // coordinates, which the QTest mouse calls expect.
    QPoint onLink() const
    {
        const int textWidth = label->fontMetrics().horizontalAdvance(QStringLiteral("本条款和条件"));
        return QPoint(label->contentsRect().left() + textWidth / 2, label->height() / 2);
    }
    QPoint awayFromLink() const { return QPoint(label->width() - 5, label->height() / 2); }
};
} // namespace

class TestLinkLabel : public QObject
{
    Q_OBJECT

private:
    UrlRecorder urls;

private slots:
    void initTestCase()
    {
        // From here an https address opened through QDesktopServices goes to the recorder's "open"
        // slot, so no browser starts.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        QSettings settings = AccountTestSupport::settings();
        // One host is stored without a trailing slash and the other with one; the addresses
        // expected in dialogLinks_data() have a single slash after the host in both cases.
        settings.setValue(GlobalConstants::WEB_HOST_KEY, QStringLiteral("https://www.kelvo.example"));
        settings.setValue(GlobalConstants::WEB_TOOLS_HOST_KEY, QStringLiteral("https://tools.kelvo.example/"));
    }

    void init() { urls.opened.clear(); }

    void textBecomesTheLink()
    {
        QLabel label(QStringLiteral("本条款和条件"));
        setLabelLink(&label, kAddress);
        // The address has percent escapes of its own, such as %8d, which arg() could read as place
        // markers. One arg() call is fine; a second one chained to it would replace the %8.
        QCOMPARE(label.text(), QStringLiteral("<a href=\"%1\">本条款和条件</a>").arg(kAddress));
        // 13 is 1 + 4 + 8: text selectable by mouse, links usable by mouse and links usable by
        // keyboard. Selection by keyboard (2) is left out.
        QCOMPARE(int(label.textInteractionFlags()), 13);
        QVERIFY(label.openExternalLinks());
        QVERIFY(label.findChild<LinkHandler *>() != nullptr);
    }

    void clickOpensOnce()
    {
        LinkWindow w;
        QTest::mouseClick(w.label, Qt::LeftButton, Qt::NoModifier, w.onLink());
        // Comparing the whole list makes a second opening of the same address fail too.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(kAddress)});
    }

    void pressReleasedAwayOpensNothing()
    {
        LinkWindow w;
        QTest::mousePress(w.label, Qt::LeftButton, Qt::NoModifier, w.onLink());
        QTest::mouseMove(w.label, w.awayFromLink());
        QTest::mouseRelease(w.label, Qt::LeftButton, Qt::NoModifier, w.awayFromLink());
        QCOMPARE(urls.opened, QList<QUrl>());
        // The press started no selection either.
        QVERIFY(!w.label->hasSelectedText());
    }

    void keyboardOpensOnce()
    {
        LinkWindow w;
        w.label->setFocus(Qt::OtherFocusReason);
        // Tab moves to the link inside the focused label, and Return then activates it.
        QTest::keyClick(w.label, Qt::Key_Tab);
        QTest::keyClick(w.label, Qt::Key_Return);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(kAddress)});
    }

    void dialogLinks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("visible");
        QTest::newRow("agreement in the sign-up") << "register" << "link_tk_label" << kAddress << true;
        QTest::newRow("hidden reset page in the sign-in")
            << "login" << "resetpassword_label" << "https://tools.kelvo.example/resetpassword" << false;
    }

    void dialogLinks()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, label);
        QFETCH(QString, address);
        QFETCH(bool, visible);
        std::unique_ptr<QDialog> window;
        if (dialog == "register")
            window = std::make_unique<RegisterWndow>();
        else
            window = std::make_unique<LoginWindow>();
        // A child widget counts as visible only once its window is shown, so the isVisible()
        // comparison below depends on this call.
        window->show();
        auto *link = window->findChild<QLabel *>(label);
        QVERIFY(link);
        // Only the opening tag is compared, which leaves the link's wording free to change.
        QVERIFY(link->text().startsWith(QStringLiteral("<a href=\"%1\">").arg(address)));
        QCOMPARE(link->isVisible(), visible);
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
};

QTEST_MAIN(TestLinkLabel)
#include "tst_link_label.moc"
