// The raw frame dump, its reader and the offline replay (library and lqx_replay program).

#include <QtTest>

#include "model/raw_sub_dump.h"
#include "scenario.h"

class TestRawDump : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString expectedListing() const
    {
        QList<My_sub_ok> want;
        for (const scenario::Expected &e : scenario::expected())
            want << My_sub_ok(e.intime, e.outtime, e.text, {});
        return RawSubDump::formatBlocks(want);
    }

private slots:
    void roundTripKeepsEveryRecord()
    {
        QList<My_sub> frames = scenario::frames();
        frames << My_sub{99999, {}, 1, {}};
        QString path = dir.filePath("nested/run.dat");
        QVERIFY(RawSubDump::save(frames, path));
        QString error;
        const QList<My_sub> back = RawSubDump::load(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(back, frames);
        for (int i = 0; i < back.size(); ++i)
            QCOMPARE(back[i].rect_list, frames[i].rect_list);

        // The file starts with a qint32 count.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        qint32 count = 0;
        in >> count;
        QCOMPARE(count, qint32(frames.size()));
    }

    void emptyPathMeansTheDocumentsFolder()
    {
        QString path;
        QVERIFY(RawSubDump::save({My_sub{40, {"a"}, 1, {QRect(1, 2, 3, 4)}}}, path));
        QCOMPARE(path, QDir::homePath() + "/Documents/LQXOCR_Debug/debug_raw_sub.dat");
        QCOMPARE(RawSubDump::load(path).size(), 1);
    }

    void badFilesGiveNoFramesAndSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("create");
        QTest::newRow("missing") << QByteArray() << false;
        QByteArray whole;
        {
            QDataStream out(&whole, QIODevice::WriteOnly);
            out << qint32(2) << My_sub{0, {"第一行"}, 1, {QRect(0, 0, 9, 9)}} << My_sub{160, {"第二行"}, 1, {}};
        }
        QTest::newRow("truncated") << whole.left(whole.size() - 3) << true;
        QTest::newRow("count too large") << QByteArray::fromHex("7fffffff") + whole.mid(4) << true;
    }

    void badFilesGiveNoFramesAndSayWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, create);
        const QString path = dir.filePath(QString("bad-%1.dat").arg(QTest::currentDataTag()));
        if (create) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QString error;
        QVERIFY(RawSubDump::load(path, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(RawSubDump::replay(path).isEmpty());
    }

    void replayGivesExactlyTheSubtitles()
    {
        QString path = dir.filePath("film.dat");
        QVERIFY(RawSubDump::save(scenario::frames(), path));
        const QList<My_sub_ok> blocks = RawSubDump::replay(path);
        QCOMPARE(RawSubDump::formatBlocks(blocks), expectedListing());
    }

    void replayProgramPrintsTheBlocks()
    {
        QString path = dir.filePath("film-tool.dat");
        QVERIFY(RawSubDump::save(scenario::frames(), path));
        QProcess tool;
        tool.start(QCoreApplication::applicationDirPath() + "/lqx_replay", {path});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), expectedListing());
    }

    void replayProgramFailsOnAMissingDump()
    {
        QProcess tool;
        tool.start(QCoreApplication::applicationDirPath() + "/lqx_replay", {dir.filePath("none.dat")});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(tool.readAllStandardOutput().isEmpty());
        QVERIFY(tool.readAllStandardError().contains("none.dat"));
    }
};

QTEST_GUILESS_MAIN(TestRawDump)
#include "tst_rawdump.moc"
