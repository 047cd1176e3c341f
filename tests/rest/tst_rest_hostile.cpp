// Hostile clients and lying files against the real windowless LQXOCR: each row is one way a local
// client or a file has been seen to break the process, and the answer it must get instead. Memory is
// the server process's own, as the kernel counts it; every wait is for a state, never for a time.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "raw_http.h"
#include "rest_client.h"
#include "support/lying_media.h"

namespace {

const QString kKey = QStringLiteral("mpqrz39684028");
constexpr int kStartMs = 180000;  // a start on a busy machine
constexpr int kTaskMs = 600000;   // a task on a busy machine

enum class Hostile {
    SlowConnections,
    LongClaimMkv,
    ZeroFilledH264,
    HalfClosedClient,
    RestartAfterKill,
    PortTaken,
    ManyLargeRequests,
    LongInterval,
    BrokenRegionList,
    PipeBehindDotDot,
    FlippingLink,
    QueueFlood,
    SilentBodies,
    PaddedRegionNumber,
    RegionNumberWithJunk,
};

// The windowless LQXOCR on the test's port, optionally held to an open-file limit. It runs on two
// cores, as CI may, so that its threads (and their memory) are those of such a machine here too.
class Server
{
public:
    explicit Server(quint16 port, rlim_t fileLimit = 0, bool keepErrors = false) : m_port(port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
        process.setChildProcessModifier([fileLimit] {
            if (fileLimit > 0) {
                const rlimit files{ fileLimit, fileLimit };
                ::setrlimit(RLIMIT_NOFILE, &files);
            }
            cpu_set_t mine;
            CPU_ZERO(&mine);
            if (::sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_COUNT(&mine) > 2) {
                cpu_set_t two;
                CPU_ZERO(&two);
                for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
                    if (CPU_ISSET(cpu, &mine)) {
                        CPU_SET(cpu, &two);
                        ++taken;
                    }
                }
                ::sched_setaffinity(0, sizeof two, &two);
            }
        });
        process.start(QStringLiteral(LQXOCR_BIN), { "--clikey", kKey });
    }
    ~Server()
    {
        process.kill();
        process.waitForFinished(60000);
    }

    bool answers() const { return RestTest::request("GET", base() + "/hello", {}, 10000).status == 200; }
    bool waitReady()
    {
        if (!process.waitForStarted(kStartMs))
            return false;
        QDeadlineTimer deadline(kStartMs);
        while (!deadline.hasExpired()) {
            if (process.state() != QProcess::Running)
                return false;
            if (answers())
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    QString base() const { return RestTest::base(m_port); }
    qint64 pid() const { return process.processId(); }
    qint64 rssKb() const { return LyingMedia::statusKb(pid(), "VmRSS"); }
    qint64 peakKb() const { return LyingMedia::statusKb(pid(), "VmHWM"); }

    QString submit(const QJsonObject &request) const
    {
        return RestTest::request("POST", base() + "/process", QJsonDocument(request).toJson(QJsonDocument::Compact),
                                 60000)
                .json()
                .value("task_id")
                .toString();
    }
    // The task's last progress reply, once it has finished (or the process ended).
    QJsonObject finished(const QString &id)
    {
        QDeadlineTimer deadline(kTaskMs);
        QJsonObject o;
        while (!id.isEmpty() && !deadline.hasExpired() && process.state() == QProcess::Running) {
            const RestTest::Reply r = RestTest::request("GET", base() + "/progress/" + id, {}, 60000);
            o = r.json();
            if (r.status != 200 || o.value("finished").toBool())
                break;
            QTest::qWait(200);
        }
        return o;
    }

    QProcess process;

private:
    quint16 m_port;
};

// Raw client sockets, opened without waiting: a thousand slow clients from one thread.
class SlowClients
{
public:
    ~SlowClients()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    // Opens n connections that each send the first byte of a request and nothing more.
    int open(quint16 port, int n)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < n; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            m_fds.push_back(fd);
        }
        return int(m_fds.size());
    }
    // Another byte on each connection that is still open, as a slow client sends them.
    void trickle()
    {
        for (int fd : m_fds)
            ::send(fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

private:
    std::vector<int> m_fds;
};

QJsonObject videoTask(const QString &input)
{
    return QJsonObject{ { "input", input }, { "engine_type", "PPOCR" }, { "frame_number", 2 },
                        { "region_list", "[{\"x\":0,\"y\":560,\"width\":1280,\"height\":160,\"regionType\":\"subtitle\"}]" } };
}

QString video()
{
    return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/rest_subtitles.mp4");
}

QJsonObject missingFileTask(int n)
{
    return QJsonObject{ { "input", QStringLiteral("/no/such/video-%1.mp4").arg(n) } };
}

QByteArray postHead(quint16 port, qint64 length, const QByteArray &fields = QByteArray())
{
    return "POST /process HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nContent-Length: "
           + QByteArray::number(length) + "\r\n" + fields + "\r\n";
}

// A link that a thread of its own turns between a video and a named pipe, as fast as it can.
class FlippingLink
{
public:
    FlippingLink(const QString &link, const QString &video, const QString &pipe)
        : m_link(QFile::encodeName(link)), m_targets{ QFile::encodeName(video), QFile::encodeName(pipe) }
    {
        ::symlink(m_targets[0].constData(), m_link.constData());
        m_thread = std::thread([this] {
            const QByteArray aside = m_link + ".new";
            for (int turn = 0; !m_stop; ++turn) {
                ::unlink(aside.constData());
                if (::symlink(m_targets[turn % 2].constData(), aside.constData()) == 0)
                    ::rename(aside.constData(), m_link.constData());
            }
        });
    }
    ~FlippingLink()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    QByteArray m_link;
    QByteArray m_targets[2];
    std::atomic_bool m_stop{ false };
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TestRestHostile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A thousand clients need their descriptors here too.
        rlimit files{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    void hostile_data()
    {
        QTest::addColumn<Hostile>("kind");
        QTest::addColumn<QString>("expected"); // what the answer says (a pattern of the reason or note)
        QTest::addColumn<qint64>("memoryMb");  // a bound on the server's memory; 0: not checked
        QTest::newRow("1,100 slow connections under a 1,024-file limit while a task runs")
                << Hostile::SlowConnections << "lazy dog" << qint64(0);
        QTest::newRow("a 30 KB MKV that claims 1,000 hours")
                << Hostile::LongClaimMkv << "文件提前结束" << qint64(300);
        QTest::newRow("3 GB of zeros named .h264")
                << Hostile::ZeroFilledH264 << "找不到一帧画面|没有可以解码|没有一帧能够解码" << qint64(500);
        QTest::newRow("a client that shuts its sending side after its request")
                << Hostile::HalfClosedClient << "started" << qint64(0);
        QTest::newRow("a restart right after kill -9") << Hostile::RestartAfterKill << "" << qint64(0);
        QTest::newRow("a windowless start whose port is taken")
                << Hostile::PortTaken << "cannot listen on 127.0.0.1 port" << qint64(0);
        QTest::newRow("200 requests of 1 MB") << Hostile::ManyLargeRequests << "longer than 4096 bytes" << qint64(20);
        QTest::newRow("a frame interval longer than the video")
                << Hostile::LongInterval << "识别间隔.*比视频的帧数.*还长" << qint64(0);
        QTest::newRow("a region list that is not JSON")
                << Hostile::BrokenRegionList << "\"region_list\" is not valid JSON" << qint64(0);
        // The checks looked at the file behind the link, the opener at the pipe the text names.
        QTest::newRow("a named pipe where link/../x.mp4 reads as text") << Hostile::PipeBehindDotDot << "lazy dog" << qint64(0);
        QTest::newRow("a link that flips between a video and a named pipe")
                << Hostile::FlippingLink << "识别间隔.*比视频的帧数.*还长|not a file|不是普通文件" << qint64(0);
        QTest::newRow("5,000 submissions behind a running task")
                << Hostile::QueueFlood << "tasks are waiting already" << qint64(50);
        QTest::newRow("32 bodies announced and never sent beside 100 submissions")
                << Hostile::SilentBodies << "started" << qint64(0);
        QTest::newRow("a region number padded past 64 characters")
                << Hostile::PaddedRegionNumber << "region 0,760 1280x160 lies outside the 1280x720" << qint64(0);
        QTest::newRow("a region number with junk after it")
                << Hostile::RegionNumberWithJunk << "\"y\" is not a number" << qint64(0);
    }

    void hostile()
    {
        QFETCH(Hostile, kind);
        QFETCH(QString, expected);
        QFETCH(qint64, memoryMb);
        const QRegularExpression pattern(expected);
        const quint16 port = RestTest::useFreePort();

        switch (kind) {
        case Hostile::SlowConnections: {
            // The limit a desktop session usually has: the process may not raise it.
            Server server(port, 1024);
            QVERIFY(server.waitReady());
            const QString id = server.submit(videoTask(video()));
            QVERIFY(!id.isEmpty());
            SlowClients clients;
            QCOMPARE(clients.open(port, 1100), 1100);
            clients.trickle();
            // Whatever they hold, "/hello" gets through, the task completes and the process lives.
            QTRY_VERIFY_WITH_TIMEOUT(server.answers(), kStartMs);
            clients.trickle();
            const QJsonObject done = server.finished(id);
            QCOMPARE(server.process.state(), QProcess::Running);
            QVERIFY2(done.value("success").toBool(), qPrintable(done.value("outinfo").toString()));
            QVERIFY(done.value("textResult").toString().contains(pattern));
            QVERIFY(server.answers());
            break;
        }
        case Hostile::LongClaimMkv:
        case Hostile::ZeroFilledH264: {
            QString error;
            const QString file = kind == Hostile::LongClaimMkv
                    ? LyingMedia::longClaimMkv(dir.path(), &error)
                    : LyingMedia::zeroFilledH264(dir.path(), 3LL << 30, &error);
            QVERIFY2(!file.isEmpty(), qPrintable(error));
            Server server(port);
            QVERIFY(server.waitReady());
            // The system's text recognition: its engines are the smallest, so what is measured is the file.
            QJsonObject request = videoTask(file);
            request.insert("engine_type", "APPLEOCR");
            request.remove("region_list");
            const QJsonObject done = server.finished(server.submit(request));
            QCOMPARE(server.process.state(), QProcess::Running);
            QCOMPARE(done.value("finished").toBool(), true);
            QCOMPARE(done.value("success").toBool(), false);
            QVERIFY2(done.value("outinfo").toString().contains(pattern), qPrintable(done.value("outinfo").toString()));
            // The peak of the whole process, models and all.
            const qint64 peakMb = server.peakKb() / 1024;
            qInfo("peak of the server: %lld MB", peakMb);
            QVERIFY2(peakMb > 0 && peakMb < memoryMb, qPrintable(QStringLiteral("peak %1 MB").arg(peakMb)));
            break;
        }
        case Hostile::HalfClosedClient: {
            Server server(port);
            QVERIFY(server.waitReady());
            for (int round = 0; round < 20; ++round) {
                const QByteArray body = "{\"input\":\"/no/such/file.mp4\"}";
                RawHttp::Client c(port);
                QVERIFY(c.connected);
                c.send("POST /process HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                       + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                QCOMPARE(::shutdown(int(c.socket.socketDescriptor()), SHUT_WR), 0);
                const RawHttp::Reply r = c.next(60000);
                QCOMPARE(r.status, 200);
                const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                QVERIFY(o.value("status").toString().contains(pattern));
                QCOMPARE(RestTest::request("GET", server.base() + "/progress/" + o.value("task_id").toString(), {},
                                           60000)
                                 .status,
                         200);
            }
            break;
        }
        case Hostile::RestartAfterKill: {
            auto first = std::make_unique<Server>(port);
            QVERIFY(first->waitReady());
            // A client connected at the moment of the kill leaves its connection behind.
            RawHttp::Client lingering(port);
            QVERIFY(lingering.connected);
            // The new process starts at once, while the killed one may still be letting go of the port.
            ::kill(pid_t(first->pid()), SIGKILL);
            Server second(port);
            QVERIFY(first->process.waitForFinished(60000));
            QVERIFY(second.waitReady());
            QCOMPARE(second.process.state(), QProcess::Running);
            break;
        }
        case Hostile::PortTaken: {
            QTcpServer other;
            QVERIFY(other.listen(QHostAddress::LocalHost, port));
            Server server(port, 0, true);
            QVERIFY(server.process.waitForFinished(kStartMs));
            QCOMPARE(server.process.exitStatus(), QProcess::NormalExit);
            QVERIFY(server.process.exitCode() != 0);
            const QString said = QString::fromLocal8Bit(server.process.readAllStandardError());
            QVERIFY2(said.contains(pattern), qPrintable(said));
            break;
        }
        case Hostile::ManyLargeRequests: {
            Server server(port);
            QVERIFY(server.waitReady());
            // Each request carries a path of a million bytes (just within the 1 MB a body may have);
            // its task fails at once with the reason.
            const QByteArray body = "{\"input\":\"/" + QByteArray(1000 * 1000, 'a') + "\"}";
            auto send = [&] {
                return RestTest::request("POST", server.base() + "/process", body, 60000).json().value("task_id").toString();
            };
            const QJsonObject warm = server.finished(send());
            QVERIFY2(warm.value("outinfo").toString().contains(pattern), qPrintable(warm.value("outinfo").toString()));
            const qint64 before = server.rssKb();
            QString last;
            for (int i = 0; i < 200; ++i)
                last = send();
            QVERIFY(server.finished(last).value("finished").toBool());
            // The memory comes back once everything has settled.
            qInfo("resident before: %lld kB, after 200 requests: %lld kB", before, server.rssKb());
            QTRY_VERIFY2_WITH_TIMEOUT(server.rssKb() - before < memoryMb * 1024,
                                      qPrintable(QStringLiteral("%1 kB before, %2 kB after").arg(before).arg(server.rssKb())),
                                      kStartMs);
            break;
        }
        case Hostile::PipeBehindDotDot: {
            // link -> real/sub, so link/.. is real/, where the video is; x.mp4 beside the link is a pipe.
            QDir d(dir.path());
            QVERIFY(d.mkpath("dotdot/real/sub"));
            QVERIFY(QFile::copy(video(), dir.filePath("dotdot/real/x.mp4")));
            QVERIFY(QFile::link(dir.filePath("dotdot/real/sub"), dir.filePath("dotdot/link")));
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("dotdot/x.mp4")).constData(), 0600), 0);
            Server server(port);
            QVERIFY(server.waitReady());
            const QJsonObject done = server.finished(server.submit(videoTask(dir.path() + "/dotdot/link/../x.mp4")));
            QVERIFY2(done.value("success").toBool(), qPrintable(done.value("outinfo").toString()));
            QVERIFY(done.value("textResult").toString().contains(pattern));
            // The next task runs.
            const QJsonObject next = server.finished(server.submit(missingFileTask(0)));
            QCOMPARE(next.value("finished").toBool(), true);
            QVERIFY2(next.value("outinfo").toString().contains("not found"), qPrintable(next.value("outinfo").toString()));
            break;
        }
        case Hostile::FlippingLink: {
            QVERIFY(QFile::copy(video(), dir.filePath("flip-video.mp4")));
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("flip-pipe.mp4")).constData(), 0600), 0);
            Server server(port);
            QVERIFY(server.waitReady());
            QStringList ids;
            {
                FlippingLink flipping(dir.filePath("flip.mp4"), dir.filePath("flip-video.mp4"), dir.filePath("flip-pipe.mp4"));
                // A frame interval past the end: each task that reads the video ends after its first frame.
                QJsonObject request = videoTask(dir.filePath("flip.mp4"));
                request.insert("frame_number", 100000);
                for (int i = 0; i < 10; ++i)
                    ids << server.submit(request);
                // Every one ends, reading the video or refused with the reason, while the link flips on.
                for (const QString &id : ids) {
                    const QJsonObject done = server.finished(id);
                    QCOMPARE(done.value("finished").toBool(), true);
                    QVERIFY2(done.value("outinfo").toString().contains(pattern), qPrintable(done.value("outinfo").toString()));
                }
            }
            const QJsonObject next = server.finished(server.submit(missingFileTask(0)));
            QCOMPARE(next.value("finished").toBool(), true);
            break;
        }
        case Hostile::QueueFlood: {
            Server server(port);
            QVERIFY(server.waitReady());
            // A first round, so that what the process keeps anyway (the recognition models among it)
            // is there before.
            QString last = server.submit(videoTask(video()));
            QVERIFY(server.finished(last).value("success").toBool());
            for (int i = 0; i < 20; ++i)
                last = server.submit(missingFileTask(i));
            QVERIFY(server.finished(last).value("finished").toBool());
            const qint64 before = server.rssKb();
            // A recognition task runs while the submissions pour in behind it.
            const QString running = server.submit(videoTask(video()));
            QVERIFY(!running.isEmpty());
            RawHttp::Client c(port);
            QVERIFY(c.connected);
            int accepted = 0, refused = 0;
            for (int sent = 0; sent < 5000; sent += 100) {
                QByteArray requests;
                for (int i = 0; i < 100; ++i) {
                    const QByteArray body = QJsonDocument(missingFileTask(sent + i)).toJson(QJsonDocument::Compact);
                    requests += postHead(port, body.size()) + body;
                }
                c.send(requests);
                for (int i = 0; i < 100; ++i) {
                    const RawHttp::Reply r = c.next(120000);
                    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                    if (r.status == 200 && o.value("status").toString() == "started") {
                        ++accepted;
                        last = o.value("task_id").toString();
                    } else {
                        // Beyond the bound: refused with the reason.
                        QCOMPARE(r.status, 503);
                        QVERIFY2(o.value("outinfo").toString().contains(pattern), r.body.constData());
                        ++refused;
                    }
                }
            }
            qInfo("5,000 submissions: %d accepted, %d refused; resident %lld kB before, %lld kB now", accepted, refused,
                  before, server.rssKb());
            QCOMPARE(accepted + refused, 5000);
            // The tasks run in the order sent: once the last has finished, the line has drained.
            QVERIFY(server.finished(last).value("finished").toBool());
            QTRY_VERIFY2_WITH_TIMEOUT(server.rssKb() - before < memoryMb * 1024,
                                      qPrintable(QStringLiteral("%1 kB before, %2 kB after").arg(before).arg(server.rssKb())),
                                      kStartMs);
            break;
        }
        case Hostile::SilentBodies: {
            Server server(port);
            QVERIFY(server.waitReady());
            // Each silent client is told to go on with its body (100 Continue) once the server holds it,
            // and sends one byte of the megabyte it announced.
            std::vector<std::unique_ptr<RawHttp::Client>> silent;
            for (int i = 0; i < 32; ++i) {
                silent.push_back(std::make_unique<RawHttp::Client>(port));
                QVERIFY(silent.back()->connected);
                silent.back()->send(postHead(port, 1024 * 1024, "Expect: 100-continue\r\n"));
                QCOMPARE(silent.back()->next(120000).status, 100);
                silent.back()->send("{");
            }
            RawHttp::Client real(port);
            QVERIFY(real.connected);
            for (int i = 0; i < 100; ++i) {
                const QByteArray body = QJsonDocument(missingFileTask(i)).toJson(QJsonDocument::Compact);
                real.send(postHead(port, body.size()) + body);
                const RawHttp::Reply r = real.next(120000);
                QVERIFY2(r.status == 200, qPrintable(QStringLiteral("submission %1: %2").arg(i).arg(r.status)));
                QVERIFY(QJsonDocument::fromJson(r.body).object().value("status").toString().contains(pattern));
            }
            break;
        }
        case Hostile::PaddedRegionNumber:
        case Hostile::RegionNumberWithJunk: {
            Server server(port);
            QVERIFY(server.waitReady());
            // 760 padded with zeros far past 64 characters, or 260 with something after it.
            const QString y = kind == Hostile::PaddedRegionNumber ? QString(100, '0') + "760" : QStringLiteral("260   junk");
            const QJsonArray regions{ QJsonObject{ { "x", 0 }, { "y", y }, { "width", 1280 }, { "height", 160 },
                                                   { "regionType", "subtitle" } } };
            QJsonObject request = videoTask(video());
            request.insert("region_list", QString::fromUtf8(QJsonDocument(regions).toJson(QJsonDocument::Compact)));
            const QJsonObject done = server.finished(server.submit(request));
            QCOMPARE(done.value("finished").toBool(), true);
            QCOMPARE(done.value("success").toBool(), false);
            QVERIFY2(done.value("outinfo").toString().contains(pattern), qPrintable(done.value("outinfo").toString()));
            break;
        }
        case Hostile::LongInterval:
        case Hostile::BrokenRegionList: {
            Server server(port);
            QVERIFY(server.waitReady());
            QJsonObject request = videoTask(video());
            if (kind == Hostile::LongInterval)
                request.insert("frame_number", 100000);
            else
                request.insert("region_list", "[{\"x\":0,\"y\":560,");
            const QJsonObject done = server.finished(server.submit(request));
            QCOMPARE(done.value("finished").toBool(), true);
            QCOMPARE(done.value("success").toBool(), kind == Hostile::LongInterval);
            QVERIFY2(done.value("outinfo").toString().contains(pattern), qPrintable(done.value("outinfo").toString()));
            break;
        }
        }
    }
};

QTEST_MAIN(TestRestHostile)
#include "tst_rest_hostile.moc"
