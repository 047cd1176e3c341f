// Model downloads through a loopback HTTP server: the row drives the entry, files arrive whole or not
// at all, failures come back to the row with their reason, stops leave nothing behind.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/download_custom_item.h"
#include "app/download_list_obj.h"
#include "app/download_list_widgets_class.h"
#include "app/download_tool.h"
#include "app/ppocr_setting_qt_widgets_class.h"
#include "model/app_paths.h"
#include "shell_test_support.h"
#include "support/http_file_server.h"

using namespace ShellTest;

namespace {
// Limits one wait, not a whole test.
constexpr int kTimeoutMs = 30000;
// Serves as the last part of the addresses, as the name of the finished file and as the middle of
// the partial file's name.
const QString kName = QStringLiteral("ch_ppocr_server_v2.0_det_infer.onnx");

// Waits until the entry is idle again after a start.
bool waitIdle(DownloadListOBJ &entry)
{
    // Each change of the entry restarts the 30 second limit, so a slow transfer may take longer as
    // long as it keeps reporting. The wait ends on silence or after 200 changes.
    QSignalSpy changed(&entry, &DownloadListOBJ::updataSig);
    for (int i = 0; i < 200 && entry.isDownloading; ++i)
        if (!changed.wait(kTimeoutMs))
            break;
    // An entry that failed inside start() is already idle, so the loop is skipped and the result
    // is true at once.
    return !entry.isDownloading;
}
} // namespace

// The tests share one server, whose routes and hit counts last from test to test. Each transfer
// test therefore uses its own path prefixes and a fresh temporary folder. Most of them follow one
// pattern: register a route, init() an entry with address and folder, start it, wait, then compare
// the entry, its row and the folder's contents.
class DownloadsTest : public QObject
{
    Q_OBJECT

private:
    HttpFileServer m_server;
    // 3145745 bytes. The odd 17 keep the size from being a multiple of a usual block size, so the
    // last block is a short one.
    QByteArray m_model = pattern(3 * 1024 * 1024 + 17);

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    // The PaddleOCR page's rows fetch the built-in model files under their row names: a row's button
    // starts the transfer and shows its progress; both rows run at the same time (held halfway by
    // the server, stopped, then fetched whole); the files arrive with the source's bytes and the rows
    // turn installed.
    void pageRowsDownloadAtOnce()
    {
        QTemporaryDir dir;
        const QString recName = "ch_ppocr_server_v2.0_rec_infer.onnx";
        const QByteArray rec = readFile(AppPaths::resourcePath("ppOCRModel/rec.onnx"));
        const QByteArray det = readFile(AppPaths::resourcePath("ppOCRModel/det.onnx"));
        // readFile() returns an empty array for a missing file. This guard makes sure there are
        // real bodies large enough to be held half way.
        QVERIFY(rec.size() > 1000000 && det.size() > 1000000);
        const QString base = "/hub/kelvo/LQXOCR/resolve/main/";
        m_server.stall(base + recName, rec);
        m_server.stall(base + kName, det);
        // Stored before the page is constructed, because its entries take their addresses and
        // target folder from these settings.
        settings().setValue(GlobalConstants::PPOCR_DOWNLOAD_BASE_KEY, m_server.url("/hub"));
        settings().setValue(GlobalConstants::PPOCR_MODEL_SAVE_PATH_KEY, dir.path());

        PPOCRSettingQtWidgetsClass page;
        DownloadListWidgetsClass *list = page.ui.DownloadlistWidget;
        QCOMPARE(list->count(), 2);
        // Entry i belongs to list row i; the checks below rely on this pairing.
        DownloadListOBJ &a = *page.downloads[0];
        DownloadListOBJ &b = *page.downloads[1];
        auto *rowA = qobject_cast<DownloadCustomItem *>(list->itemWidget(list->item(0)));
        auto *rowB = qobject_cast<DownloadCustomItem *>(list->itemWidget(list->item(1)));
        QVERIFY(rowA && rowB);
        QCOMPARE(list->item(0)->sizeHint(), QSize(416, 58));
        QCOMPARE(rowA->ui.name_label->text(), recName);
        QCOMPARE(rowA->ui.infolabel->text(), QString("(112MB)"));
        QCOMPARE(rowB->ui.infolabel->text(), QString("(48.9MB)"));
        QCOMPARE(rowA->ui.pushButton->text(), QString("下载"));
        page.ui.tabWidget->setCurrentWidget(page.ui.tab);
        // isVisible() is true only when the parents are visible too, so the tab must be current
        // and the page shown before the progress bars are checked.
        page.show();

        QTest::mouseClick(rowA->ui.pushButton, Qt::LeftButton);
        QVERIFY(a.isDownloading);
        QVERIFY(rowA->ui.progressBar->isVisible());
        QTest::mouseClick(rowB->ui.pushButton, Qt::LeftButton);
        // Neither transfer can finish while the server holds it. Both being past 40 percent
        // therefore proves that they run at the same time and not one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(a.percent >= 40 && b.percent >= 40, kTimeoutMs);
        QVERIFY(rowA->ui.progressBar->isVisible() && rowB->ui.progressBar->isVisible());
        QCOMPARE(rowB->ui.progressBar->value(), b.percent);
        QCOMPARE(rowB->ui.pushButton->text(), QString("停止"));
        QTest::mouseClick(rowA->ui.pushButton, Qt::LeftButton);
        QTest::mouseClick(rowB->ui.pushButton, Qt::LeftButton);
        // Checked without returning to the event loop, so the click itself must have stopped the
        // transfers.
        QVERIFY(!a.isDownloading && !b.isDownloading);

        // Replaces the held routes with complete answers for the same paths, so the next clicks
        // fetch the files whole.
        m_server.serve(base + recName, rec);
        m_server.serve(base + kName, det);
        int highestPercent = 0;
        // Records the maximum at each change, since 100 may last only until the next update and a
        // check after the transfer could miss it.
        connect(&a, &DownloadListOBJ::updataSig, this, [&] { highestPercent = qMax(highestPercent, a.percent); });
        QTest::mouseClick(rowA->ui.pushButton, Qt::LeftButton);
        QTest::mouseClick(rowB->ui.pushButton, Qt::LeftButton);
        QVERIFY(waitIdle(a));
        // Returns at once if the second transfer already ended while the first was awaited.
        QVERIFY(waitIdle(b));

        QCOMPARE(highestPercent, 100);
        QCOMPARE(fileSha256(dir.filePath(recName)), sha256(rec));
        QCOMPARE(fileSha256(dir.filePath(kName)), sha256(det));
        // The listing is sorted by name, so "…det…" comes before "…rec…". It includes hidden
        // files, so it also shows that no partial file is left.
        QCOMPARE(allEntries(dir.path()), QStringList({kName, recName}));
        QVERIFY(a.isInstalled && b.isInstalled);
        QVERIFY(a.errorText.isEmpty() && b.errorText.isEmpty());
        QVERIFY(rowA->ui.pushButton->isHidden());
        QVERIFY(rowA->ui.progressBar->isHidden());
        QVERIFY(rowB->ui.pushButton->isHidden());
        const QSize side(24, 24);
        // Pixmaps have no comparison of their own, so both sides are turned into images of the
        // same 24 by 24 size.
        QCOMPARE(rowA->ui.imagelabel->pixmap().toImage(),
                 QIcon(":/new/1_1image/Resource/image/iconsetUI/1.1/arrow.down.circle.fill.svg").pixmap(side).toImage());
        // The model files are no model folder: the folder list does not offer them.
        QTest::mouseClick(page.ui.model_up_pushButton, Qt::LeftButton);
        QCOMPARE(page.ui.model_allModel_selection_comboBox->count(), 3);
    }

    // Transfers that do not complete leave no file (and no partial file), keep an installed file of
    // that name untouched, and bring the row back to idle with the reason shown.
    void failuresComeBackToTheRow_data()
    {
        // reasonPart is a piece of text the error must contain, and reachesServer tells whether a
        // request may arrive at the test server at all.
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<bool>("reachesServer");
        // Five kinds of failure, each with and without an installed file, make ten rows.
        for (bool installed : {false, true}) {
            const char *suffix = installed ? ", installed file kept" : "";
            QTest::newRow(qPrintable(QString("dropped midway%1").arg(suffix))) << "drop" << installed << "" << true;
            QTest::newRow(qPrintable(QString("404%1").arg(suffix))) << "404" << installed << "404 Not Found" << true;
            QTest::newRow(qPrintable(QString("redirect loop%1").arg(suffix))) << "loop" << installed << "redirects" << true;
            // Names under .invalid are reserved and never resolve. The entry must refuse such an
            // address itself instead of waiting for a failed lookup.
            QTest::newRow(qPrintable(QString("placeholder base%1").arg(suffix)))
                << "placeholder" << installed << "lqxocr.invalid" << false;
            QTest::newRow(qPrintable(QString("not a web address%1").arg(suffix))) << "bad" << installed << "ftp:" << false;
        }
    }
    void failuresComeBackToTheRow()
    {
        QFETCH(QString, route);
        QFETCH(bool, installedBefore);
        QFETCH(QString, reasonPart);
        QFETCH(bool, reachesServer);
        QTemporaryDir dir;
        const QByteArray old("the model that was there");
        if (installedBefore)
            QVERIFY(writeFile(dir.filePath(kName), old));

        m_server.drop("/drop/" + kName, m_model);
        m_server.status("/404/" + kName, 404);
        // The route points to itself, so only the downloader's own redirect limit can end the
        // transfer.
        m_server.redirect("/loop/" + kName, "/loop/" + kName);
        // The route name is also the path: "404" gives "/404/" plus the file name. The two routes
        // that never reach the server replace this address below.
        QString address = m_server.url("/" + route + "/" + kName);
        if (route == "placeholder")
            address = "https://models.lqxocr.invalid/kelvo/LQXOCR/resolve/main/" + kName;
        else if (route == "bad")
            address = "ftp://127.0.0.1/" + kName;

        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", address, dir.path());
        // Declared after the entry, so it is destroyed first and never outlives the object it
        // shows.
        DownloadCustomItem row(&entry);
        row.show();
        QCOMPARE(entry.isInstalled, installedBefore);
        // The server's total carries over from earlier rows, so only the difference counts.
        const int hitsBefore = m_server.totalHits();
        entry.start();
        if (!reachesServer) // fails at once, before any request
            QVERIFY(!entry.isDownloading);
        QVERIFY(waitIdle(entry));
        // Works both ways: the count must grow for server routes and must stay the same for
        // refused addresses.
        QCOMPARE(m_server.totalHits() > hitsBefore, reachesServer);
        if (route == "loop") // bounded (the network layer may send a request again on a closed connection)
            QVERIFY(m_server.totalHits() - hitsBefore <= 2 * (DownloadTool::maxRedirects + 1));

        // The reason must survive the return to idle, because the row reads it from the entry.
        QVERIFY(!entry.errorText.isEmpty());
        QVERIFY2(entry.errorText.contains(reasonPart), qPrintable(entry.errorText));
        QCOMPARE(entry.percent, 0);
        QVERIFY(row.ui.infolabel->toolTip().contains(entry.errorText));
        // The size text is passed to init() and shown as given, not worked out from the 3 MB body.
        // Only the start is compared, which leaves room for added text.
        QVERIFY(row.ui.infolabel->text().startsWith("(48.9MB)"));
        QVERIFY(row.ui.progressBar->isHidden());
        // An installed model hides the button, so it stays hidden after a failed replacement.
        // Without one the button is back for another try.
        QCOMPARE(row.ui.pushButton->isHidden(), installedBefore);
        QCOMPARE(row.ui.pushButton->text(), QString("下载"));
        // Hidden entries are listed too, so a forgotten ".part" file would fail this check.
        QCOMPARE(allEntries(dir.path()), installedBefore ? QStringList{kName} : QStringList{});
        // The name alone would not reveal an overwritten file, so the old bytes are compared as
        // well.
        if (installedBefore)
            QCOMPARE(readFile(dir.filePath(kName)), old);
    }

    // A stop ends the transfer at once: bar hidden, percent 0, nothing on disk; the next start
    // fetches the whole file again.
    void stopLeavesNothingAndRestartGetsTheWholeFile()
    {
        QTemporaryDir dir;
        m_server.stall("/slow/" + kName, m_model);
        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", m_server.url("/slow/" + kName), dir.path());
        DownloadCustomItem row(&entry);
        row.show();
        QTest::mouseClick(row.ui.pushButton, Qt::LeftButton);
        QSignalSpy changed(&entry, &DownloadListOBJ::updataSig);
        QTRY_VERIFY_WITH_TIMEOUT(entry.percent >= 40, kTimeoutMs);
        QCOMPARE(row.ui.pushButton->text(), QString("停止"));
        QVERIFY(row.ui.progressBar->isVisible());
        QCOMPARE(row.ui.progressBar->value(), entry.percent);
        // While a transfer runs, its data lies in a hidden file beside the target, so the real
        // name never belongs to an incomplete model.
        QVERIFY(QFile::exists(dir.filePath("." + kName + ".part")));

        QTest::mouseClick(row.ui.pushButton, Qt::LeftButton);
        // No event loop runs between the click and these checks, so the entry, the row and the
        // folder must be settled before the click returns.
        QVERIFY(!entry.isDownloading);
        QCOMPARE(entry.percent, 0);
        QVERIFY(row.ui.progressBar->isHidden());
        QCOMPARE(row.ui.pushButton->text(), QString("下载"));
        QVERIFY(entry.errorText.isEmpty());
        QCOMPARE(allEntries(dir.path()), QStringList());

        m_server.serve("/slow/" + kName, m_model);
        QTest::mouseClick(row.ui.pushButton, Qt::LeftButton);
        QVERIFY(waitIdle(entry));
        // One request from the stopped transfer and one from the restart; the count goes on when
        // the route is replaced.
        QCOMPARE(m_server.hits("/slow/" + kName), 2);
        // Equal hashes show that the restart began from the first byte and kept nothing of the
        // stopped transfer.
        QCOMPARE(fileSha256(dir.filePath(kName)), sha256(m_model));
        QCOMPARE(allEntries(dir.path()), QStringList{kName});
        QVERIFY(entry.isInstalled);
    }

    // The program ending while a transfer runs leaves no partial file.
    void quittingLeavesNoPartialFile()
    {
        QTemporaryDir dir;
        m_server.stall("/quit/" + kName, m_model);
        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", m_server.url("/quit/" + kName), dir.path());
        entry.start();
        // Waits for received data, so that there is a partial file to clean up.
        QTRY_VERIFY_WITH_TIMEOUT(entry.percent > 0, kTimeoutMs);
        QCOMPARE(allEntries(dir.path()), QStringList{"." + kName + ".part"});
        // The signal is private to Qt and can't be emitted directly, so it is invoked by name. The
        // application doesn't really quit, and the direct call runs the clean-up in this thread
        // before the folder is checked.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(allEntries(dir.path()), QStringList());
    }

    // A redirect is followed; a body without a length completes; a complete file replaces an
    // installed one.
    void completes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("installedBefore");
        QTest::newRow("redirect") << "/moved/" << false;
        QTest::newRow("no length") << "/nolength/" << false;
        // The third column value puts a file of the same name in place first, which the finished
        // download must replace.
        QTest::newRow("replaces installed file") << "/files/" << true;
    }
    void completes()
    {
        QFETCH(QString, path);
        QFETCH(bool, installedBefore);
        QTemporaryDir dir;
        m_server.serve("/files/" + kName, m_model);
        // The target is a full address here, while the redirect loop above gives only a path.
        m_server.redirect("/moved/" + kName, m_server.url("/files/" + kName));
        m_server.noLength("/nolength/" + kName, m_model);
        if (installedBefore)
            QVERIFY(writeFile(dir.filePath(kName), "old"));
        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", m_server.url(path + kName), dir.path());
        entry.start();
        QVERIFY(waitIdle(entry));
        QVERIFY2(entry.errorText.isEmpty(), qPrintable(entry.errorText));
        // The hash also proves the replacement, since the earlier file held just "old".
        QCOMPARE(fileSha256(dir.filePath(kName)), sha256(m_model));
        QCOMPARE(allEntries(dir.path()), QStringList{kName});
        QVERIFY(entry.isInstalled);
    }

    // Installed means: a file or folder of the address's last segment in the target folder.
    void installedState_data()
    {
        // present is the name put into the folder, folder makes it a directory instead of a file,
        // and installed is the expected verdict.
        QTest::addColumn<QString>("present");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("installed");
        QTest::newRow("file") << kName << false << true;
        QTest::newRow("folder") << kName << true << true;
        QTest::newRow("other name") << "rec.onnx" << false << false;
        // An interrupted transfer must not pass for a model, so the partial name doesn't count.
        QTest::newRow("hidden partial") << "." + kName + ".part" << false << false;
        QTest::newRow("nothing") << "" << false << false;
    }
    void installedState()
    {
        QFETCH(QString, present);
        QFETCH(bool, folder);
        QFETCH(bool, installed);
        QTemporaryDir dir;
        if (folder)
            QVERIFY(QDir(dir.path()).mkdir(present));
        else if (!present.isEmpty())
            QVERIFY(writeFile(dir.filePath(present), "x"));
        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", m_server.url("/files/" + kName), dir.path());
        DownloadCustomItem row(&entry);
        QCOMPARE(entry.isInstalled, installed);
        // The row is never shown, so isVisible() would be false either way. isHidden() reports the
        // button's own state.
        QCOMPARE(row.ui.pushButton->isHidden(), installed);
        QVERIFY(row.ui.progressBar->isHidden());
    }

    // Another storage folder re-evaluates the entry and redraws its row.
    void newFolderReevaluates()
    {
        QTemporaryDir withModel, empty;
        QVERIFY(writeFile(withModel.filePath(kName), "x"));
        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", m_server.url("/files/" + kName), withModel.path());
        DownloadCustomItem row(&entry);
        QVERIFY(entry.isInstalled);
        QVERIFY(row.ui.pushButton->isHidden());
        // Only the entry is told about the folder. The row must follow through the entry's change
        // signal.
        entry.setTargetDir(empty.path());
        QVERIFY(!entry.isInstalled);
        QVERIFY(!row.ui.pushButton->isHidden());
        // The download tool must get the new folder as well, or the next transfer would still save
        // into the old one.
        QCOMPARE(entry.tool->saveDir, empty.path());
        // Going back shows that the state is worked out again from the disk on each change.
        entry.setTargetDir(withModel.path());
        QVERIFY(entry.isInstalled);
        QVERIFY(row.ui.pushButton->isHidden());
    }

    // A new storage folder while a transfer runs stops it; nothing stays in the old folder.
    void newFolderStopsARunningTransfer()
    {
        QTemporaryDir first, second;
        m_server.stall("/stalled/" + kName, m_model);
        DownloadListOBJ entry;
        entry.init(kName, "(48.9MB)", m_server.url("/stalled/" + kName), first.path());
        entry.start();
        QTRY_VERIFY_WITH_TIMEOUT(entry.percent > 0, kTimeoutMs);
        // Changing the folder must stop the transfer and remove its partial file before the call
        // returns, as the checks follow without an event loop.
        entry.setTargetDir(second.path());
        QVERIFY(!entry.isDownloading);
        QCOMPARE(entry.percent, 0);
        QCOMPARE(allEntries(first.path()), QStringList());
        // The stopped transfer is neither moved to the new folder nor started again there.
        QCOMPARE(allEntries(second.path()), QStringList());
    }
};

QTEST_MAIN(DownloadsTest)
#include "tst_downloads.moc"
