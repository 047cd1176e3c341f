// The line of REST tasks waiting to run has a bound: a task held at the recognition lock keeps every
// later one waiting, a flood of submissions beyond the bound is refused with the reason, and once the
// line has drained the memory it took is given back.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>

#include "job/recognition_lock.h"
#include "raw_http.h"
#include "rest_client.h"
#include "tasks/cli_parser.h"

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The memory freed since is given back to the system before it is measured.
qint64 settledResidentKb()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ::malloc_trim(0);
    return residentKb();
}

} // namespace

class TestRestQueue : public QObject
{
    Q_OBJECT

    quint16 port = 0;
    CliParser *cli = nullptr;

    QByteArray post(const QByteArray &body) const
    {
        return "POST /process HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
               + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Sends n submissions of missing files over one connection, 100 at a time without waiting for
    // their replies, and counts the replies by status; every refusal must say why.
    QMap<int, int> flood(int n, QString *reason, QString *lastId)
    {
        QMap<int, int> statuses;
        RawHttp::Client c(port);
        if (!c.connected)
            return statuses;
        for (int sent = 0; sent < n;) {
            const int batch = qMin(100, n - sent);
            QByteArray requests;
            for (int i = 0; i < batch; ++i)
                requests += post("{\"input\":\"/no/such/video-" + QByteArray::number(sent + i) + ".mp4\"}");
            c.send(requests);
            for (int i = 0; i < batch; ++i) {
                const RawHttp::Reply r = c.next(120000);
                ++statuses[r.status];
                const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                if (r.status == 503)
                    *reason = o.value("outinfo").toString();
                else if (r.status == 200 && o.value("status").toString() != QLatin1String("started"))
                    ++statuses[-1];
                else if (r.status == 200)
                    *lastId = o.value("task_id").toString();
            }
            sent += batch;
        }
        return statuses;
    }

private slots:
    void initTestCase()
    {
        port = RestTest::useFreePort();
        cli = new CliParser;
        QVERIFY(!cli->serverPorts().isEmpty());
    }

    void cleanupTestCase() { delete cli; }

    // Whether the task has finished (the tasks run in the order sent: all before it have too).
    bool finished(const QString &id) const
    {
        CliTaskRecord r;
        return cli->taskRecord(id, &r) && r.finished;
    }

    void theWaitingLineIsBounded()
    {
        const QString video = qEnvironmentVariable("LQX_FIXTURES") + "/rest_subtitles.mp4";
        const QByteArray recognition =
                QJsonDocument(QJsonObject{ { "input", video }, { "engine_type", "APPLEOCR" }, { "frame_number", 25 } })
                        .toJson();
        // A first round through the line, so that what the process keeps anyway (the recognition
        // engine kept for the next run among it) is there before.
        QString reason, last = RestTest::request("POST", RestTest::base(port) + "/process", recognition)
                                       .json()
                                       .value("task_id")
                                       .toString();
        QTRY_VERIFY_WITH_TIMEOUT(finished(last), 600000);
        QCOMPARE(flood(200, &reason, &last).value(200), 200);
        QTRY_VERIFY_WITH_TIMEOUT(finished(last), 600000);
        const qint64 before = settledResidentKb();

        // A task whose run waits for the recognition lock, which the test holds: nothing after it runs.
        QVERIFY(RecognitionLock::acquire());
        const RestTest::Reply first = RestTest::request("POST", RestTest::base(port) + "/process", recognition);
        QCOMPARE(first.status, 200);
        const QString firstId = first.json().value("task_id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(recognitionLock().waitingCount() == 1, 600000);
        QCOMPARE(cli->waitingTasks(), 0);

        const QMap<int, int> statuses = flood(5000, &reason, &last);
        qInfo("5,000 submissions: %d accepted, %d refused; %lld kB resident before, %lld kB with the line full",
              statuses.value(200), statuses.value(503), before, residentKb());
        QCOMPARE(statuses.value(200), CliParser::kMaxWaitingTasks);
        QCOMPARE(statuses.value(503), 5000 - CliParser::kMaxWaitingTasks);
        QCOMPARE(statuses.value(-1), 0);
        QVERIFY2(reason.contains(QLatin1String("1000 tasks are waiting")), qPrintable(reason));
        QCOMPARE(cli->waitingTasks(), CliParser::kMaxWaitingTasks);
        CliTaskRecord held;
        QVERIFY(cli->taskRecord(firstId, &held));
        QVERIFY(!held.finished);
        // "/hello" and "/progress" are still answered.
        QCOMPARE(RestTest::request("GET", RestTest::base(port) + "/hello").status, 200);

        // The lock goes back: the held task runs, the line drains, new submissions are taken again.
        RecognitionLock::release();
        QTRY_VERIFY_WITH_TIMEOUT(finished(last), 600000);
        QCOMPARE(cli->waitingTasks(), 0);
        QCOMPARE(flood(10, &reason, &last).value(200), 10);
        QTRY_VERIFY_WITH_TIMEOUT(finished(last), 600000);
        const qint64 after = settledResidentKb();
        qInfo("resident: %lld kB before, %lld kB after the line drained", before, after);
        QVERIFY2(after - before < 50 * 1024, qPrintable(QStringLiteral("%1 kB before, %2 kB after").arg(before).arg(after)));
    }
};

QTEST_MAIN(TestRestQueue)
#include "tst_rest_queue.moc"
