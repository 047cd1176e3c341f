/*
 * Runs one CliParser in the test process and talks to it over real HTTP, checking both what the
 * replies say and what its task records hold. initTestCase starts the server on a free port, the
 * test functions share it, and cleanupTestCase deletes it. The usual path is a POST to /process,
 * the task_id taken from the reply, then a look at that task through cli->taskRecord or GET
 * /progress/. Tasks of earlier functions stay in the server, so each task is looked up by its own
 * id. regionNumbers needs no server and calls RestRegion directly.
 */
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include "raw_http.h"
#include "rest_client.h"
#include "tasks/cli_parser.h"
#include "tasks/rest_region.h"

namespace {
// JSON written with ' for " and ` for an escaped quote inside a JSON string.
QByteArray q(const QByteArray &text)
{
    QByteArray b(text);
    // The replacements let a row hold JSON inside a JSON string without a thicket of backslashes:
    // {'region_list':'[{`x`:1}]'} becomes {"region_list":"[{\"x\":1}]"}. The price is that a body
    // passed through here cannot contain a literal apostrophe or backtick.
    b.replace('`', "\\\"");
    b.replace('\'', '"');
    return b;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the table for the slot of the same name,
// which then runs once for each row. url() is no slot, so it is not taken for a test.
class TestRestServer : public QObject
{
    Q_OBJECT

    quint16 port = 0;
    // Owned here, from initTestCase to cleanupTestCase. Besides serving the requests it lets the
    // tests reach past HTTP: they read records, wait for tasks and change the record limits by
    // direct calls.
    CliParser *cli = nullptr;

    QString url(const QString &path) const { return RestTest::base(port) + path; }

private slots:
    void initTestCase()
    {
        // The port is chosen before the server is constructed, since the check below expects the
        // constructor to have it listening there already.
        port = RestTest::useFreePort();
        cli = new CliParser;
        // value(0) gives 0 for an empty list, so a server that listens nowhere shows up as a
        // failed comparison and not as an access out of range.
        QCOMPARE(cli->serverPorts().value(0), port);
    }

    void cleanupTestCase()
    {
        delete cli;
    }

    void listensOnTheLoopbackOnly()
    {
        // However many listeners the server has, they must share the one port number.
        for (quint16 p : cli->serverPorts())
            QCOMPARE(p, port);
        const auto ipv6 = RestTest::request("GET", QStringLiteral("http://[::1]:%1/hello").arg(port));
        QVERIFY(ipv6.status == 200 || ipv6.status == 0); // 0 where the host has no IPv6 loopback
        // Every address of this host that is not a loopback address is refused.
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            // IPv6 addresses are skipped as well, so the probe covers IPv4 alone. On a host with
            // nothing but loopback addresses the loop checks nothing.
            if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            QTcpSocket s;
            s.connectToHost(a, port);
            // A refused connection and one that gets no answer within 2 seconds both count as
            // unreachable. A connection that succeeds fails the test and names the address.
            QVERIFY2(!s.waitForConnected(2000), qPrintable(a.toString()));
        }
    }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // Compared for a 200 and for paths under /progress; in the other rows it is left empty and
        // not looked at.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("allow"); // the Allow field of a 405
        QTest::newRow("hello") << QByteArray("GET") << "/hello" << 200 << QByteArray("Hello from LQXOCR!") << QByteArray();
        QTest::newRow("hello by POST") << QByteArray("POST") << "/hello" << 200 << QByteArray("Hello from LQXOCR!") << QByteArray();
        // Three methods, one answer: /hello does not look at the method, unlike /process and
        // /progress, which turn away those they do not take.
        QTest::newRow("hello by PUT") << QByteArray("PUT") << "/hello" << 200 << QByteArray("Hello from LQXOCR!") << QByteArray();
        // A known path asked with another method: 405 and what it takes, never "not found".
        QTest::newRow("process by GET") << QByteArray("GET") << "/process" << 405 << QByteArray() << QByteArray("POST");
        QTest::newRow("process by DELETE") << QByteArray("DELETE") << "/process" << 405 << QByteArray()
                                           << QByteArray("POST");
        QTest::newRow("unknown task") << QByteArray("GET") << "/progress/{00000000-0000-0000-0000-000000000000}" << 404
                                      << QByteArray() << QByteArray();
        // No task has the id x, yet the answer is 405 and not 404: the method is judged before the
        // task is looked up.
        QTest::newRow("progress by POST") << QByteArray("POST") << "/progress/x" << 405 << QByteArray()
                                          << QByteArray("GET, HEAD");
        QTest::newRow("unknown path") << QByteArray("GET") << "/nothing" << 404 << QByteArray() << QByteArray();
        // /processes merely begins like /process. The whole path has to match, so this POST is
        // unknown and starts no task.
        QTest::newRow("unknown path by POST") << QByteArray("POST") << "/processes" << 404 << QByteArray() << QByteArray();
    }

    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, allow);
        // The request is written out by hand because the test needs the head of the reply as text,
        // to look for the Allow field. Content-Length: 0 tells the server that no body follows,
        // for POST and PUT too.
        const RawHttp::Reply r = RawHttp::exchange(
                port, method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                              + "\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(r.status, status);
        // Under /progress a 404 or 405 must come with an empty body. What the other refusals say
        // is left open here.
        if (status == 200 || path.startsWith("/progress"))
            QCOMPARE(r.body, body);
        // The line ends around the field make the match exact: "GET, HEAD" must be the whole
        // value. In a row with an empty allow the expectation turns to false, and the text looked
        // for is an Allow field without a value.
        QCOMPARE(r.head.contains("\r\nAllow: " + allow + "\r\n"), !allow.isEmpty());
    }

    void processReadsTheRequest_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("frameNumber");
        // At most 1, because a record keeps the subtitle region the task uses and drops the rest.
        QTest::addColumn<int>("regions");

        // region_list is a text that holds JSON, so it is parsed twice: once as a member of the
        // body, once as a list of its own.
        QTest::newRow("full request")
                << q("{'input':'/v/a.mp4','engine_type':'PPOCR','target_lang':'ch','frame_number':2,"
                  "'region_list':'[{`x`:1,`y`:2,`width`:3,`height`:4,`regionType`:`subtitle`}]'}")
                << "/v/a.mp4" << "PPOCR" << "ch" << 2 << 1;
        // A body that cannot be read still starts a task. Its record has empty texts, no region
        // and the default frame number, 4.
        QTest::newRow("no json") << QByteArray("this is not json") << "" << "" << "" << 4 << 0;
        QTest::newRow("empty body") << QByteArray() << "" << "" << "" << 4 << 0;
        QTest::newRow("json array body") << q("[{'input':'/v/a.mp4'}]") << "" << "" << "" << 4 << 0;
        // Sent as a real array instead of a text, the list is not taken, while the other members
        // of the same body still are.
        QTest::newRow("region list as an array")
                << q("{'input':'/v/b.mp4','region_list':[{'x':1,'regionType':'subtitle'}]}")
                << "/v/b.mp4" << "" << "" << 4 << 0;
        QTest::newRow("region list text that is no array")
                << q("{'region_list':'{`x`:1}'}") << "" << "" << "" << 4 << 0;
        // Unlike the region members, where "12" counts as 12, the frame number must be a JSON
        // number: the text "2" gives the default 4, and so does the fraction 2.5 below.
        QTest::newRow("frame number as a string")
                << q("{'frame_number':'2','engine_type':'APPLEOCR'}") << "" << "APPLEOCR" << "" << 4 << 0;
        QTest::newRow("frame number fractional") << q("{'frame_number':2.5}") << "" << "" << "" << 4 << 0;
        // A whole number below 1 is raised to 1 and not replaced by the default: 0 and -3 both
        // give 1, not 4.
        QTest::newRow("frame number zero") << q("{'frame_number':0}") << "" << "" << "" << 1 << 0;
        QTest::newRow("frame number negative") << q("{'frame_number':-3}") << "" << "" << "" << 1 << 0;
        // A member of the wrong type is read as an empty text; it does not make the request fail.
        QTest::newRow("members of other types")
                << q("{'input':5,'engine_type':null,'target_lang':['en']}") << "" << "" << "" << 4 << 0;
        // Only the region the task uses is kept.
        QTest::newRow("two regions")
                << q("{'region_list':'[{`regionType`:`logo`},{`regionType`:`subtitle`},{`regionType`:`subtitle`}]'}")
                << "" << "" << "" << 4 << 1;
        QTest::newRow("no subtitle region")
                << q("{'region_list':'[{`regionType`:`logo`,`x`:1}]'}") << "" << "" << "" << 4 << 0;
    }

    void processReadsTheRequest()
    {
        QFETCH(QByteArray, body);
        const RestTest::Reply r = RestTest::request("POST", url("/process"), body);
        // The status is 200 in all the rows, bad bodies included. What is wrong with a task is
        // told later, by its progress.
        QCOMPARE(r.status, 200);
        const QJsonObject reply = r.json();
        QCOMPARE(reply.value("status").toString(), QStringLiteral("started"));
        const QString id = reply.value("task_id").toString();
        static const QRegularExpression braced(
                QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
        QVERIFY2(braced.match(id).hasMatch(), qPrintable(id));
        // 32 hex digits, 4 hyphens and 2 braces make 38. The pattern alone would let a trailing
        // newline through, since $ also matches just before one.
        QCOMPARE(id.size(), 38);

        CliTaskRecord rec;
        QVERIFY(cli->taskRecord(id, &rec));
        QTEST(rec.input, "input");
        // The output name is the input with a suffix: /v/a.mp4 gives /v/a.mp4.out.mp4, and an
        // empty input gives .out.mp4.
        QCOMPARE(rec.output, rec.input + ".out.mp4");
        QTEST(rec.engine_type, "engine");
        QTEST(rec.target_lang, "lang");
        QTEST(rec.frame_number, "frameNumber");
        // QTEST reads the column with the type of the value it is given, so the size is cast to
        // the int the column was declared with.
        QTEST(int(rec.region_list.size()), "regions");
    }

    // What a task keeps of the regions it was sent: the members of the subtitle region it reads.
    void keptRegion()
    {
        const QString id = RestTest::request("POST", url("/process"),
                                             q("{'region_list':'[{`regionType`:`subtitle`,`x`:`12`,`y`:2.5,"
                                               "`startTime`:0,`label`:`a long note`}]'}"))
                                   .json()
                                   .value("task_id")
                                   .toString();
        CliTaskRecord rec;
        QVERIFY(cli->taskRecord(id, &rec));
        QCOMPARE(rec.region_list.size(), 1);
        const QJsonObject kept = rec.region_list.first().toObject();
        // keys() is sorted, so the expected list must be in alphabetical order. startTime and
        // label are gone, and no width or height has been made up for the ones not sent.
        QCOMPARE(kept.keys(), (QStringList{ "regionType", "x", "y" }));
        // A number sent as text is kept as the number it holds.
        QCOMPARE(kept.value("x").toDouble(), 12.0);
        // The fraction survives in the record; rounding comes later, when the region is read from
        // it.
        QCOMPARE(kept.value("y").toDouble(), 2.5);
    }

    // Region numbers: JSON numbers rounded, numeric texts read as numbers, sums that no frame holds
    // lie outside it; anything else is an error that names the member.
    void regionNumbers_data()
    {
        QTest::addColumn<QByteArray>("regions");
        // The part of the region that lies in the frame, empty when none does. Rows that expect an
        // error leave it empty too, and there it is not compared.
        QTest::addColumn<QRect>("inside"); // in a 1280x720 frame
        QTest::addColumn<QString>("error");
        const QRect band(0, 560, 1280, 160);
        QTest::newRow("whole numbers") << q("[{'x':0,'y':560,'width':1280,'height':160,'regionType':'subtitle'}]")
                                       << band << "";
        // Rounded to the nearest whole number: 0.4 to 0, 560.5 up to 561, 1279.6 to 1280 and
        // 159.49 down to 159, which ends at the frame's bottom, 561 + 159 = 720.
        QTest::newRow("fractions") << q("[{'x':0.4,'y':560.5,'width':1279.6,'height':159.49,'regionType':'subtitle'}]")
                                   << QRect(0, 561, 1280, 159) << "";
        // Spaces around the number, a decimal point and an exponent are all accepted: 1.6e2 is
        // 160.
        QTest::newRow("numeric texts") << q("[{'x':'0','y':' 560 ','width':'1280.0','height':'1.6e2','regionType':'subtitle'}]")
                                       << band << "";
        // The unreadable x belongs to the logo region, which is passed over, so it causes no
        // error.
        QTest::newRow("second element") << q("[{'regionType':'logo','x':'no'},{'x':0,'y':560,'width':1280,'height':160,"
                                             "'regionType':'subtitle'}]")
                                        << band << "";
        // The region spans -10 to 90. Clipping moves the left edge to 0 and leaves a width of 90,
        // not 100.
        QTest::newRow("partly left of the frame") << q("[{'x':-10,'y':560,'width':100,'height':160,'regionType':'subtitle'}]")
                                                  << QRect(0, 560, 90, 160) << "";
        // 100 + 2147483647 does not fit a 32-bit int, so the right edge cannot be computed in one.
        // Clipped to the frame, the width is 1280 - 100 = 1180.
        QTest::newRow("wider than the frame") << q("[{'x':100,'y':0,'width':2147483647,'height':720,'regionType':'subtitle'}]")
                                              << QRect(100, 0, 1180, 720) << "";
        // A rectangle without all four numbers is no rectangle: never read as 0.
        QTest::newRow("null member") << q("[{'x':null,'y':0,'width':1280,'height':160,'regionType':'subtitle'}]")
                                     << QRect() << "\"x\" is null";
        QTest::newRow("absent member") << q("[{'x':0,'width':1280,'height':160,'regionType':'subtitle'}]")
                                       << QRect() << "\"y\" is missing";
        // The region starts far to the right of the frame, and its right edge, 2147484600, is past
        // the int maximum of 2147483647. A sum that wrapped to a negative number could not be
        // trusted to say so. The result is empty, without an error.
        QTest::newRow("sum beyond int") << q("[{'x':2147483600,'y':0,'width':1000,'height':100,'regionType':'subtitle'}]")
                                        << QRect() << "";
        QTest::newRow("huge number") << q("[{'x':0,'y':1e300,'width':1280,'height':1e300,'regionType':'subtitle'}]")
                                     << QRect() << "";
        // -1e300 + 1e300 is 0, so the region ends where the frame begins and nothing of it is
        // inside.
        QTest::newRow("huge text") << q("[{'x':'-1e300','y':0,'width':'1e300','height':100,'regionType':'subtitle'}]")
                                   << QRect() << "";
        // Height is missing as well; the message must still tell of width.
        QTest::newRow("no size") << q("[{'x':5,'y':5,'regionType':'subtitle'}]") << QRect() << "\"width\" is missing";
        QTest::newRow("text that is no number") << q("[{'x':'left','regionType':'subtitle'}]") << QRect()
                                                << "\"x\" is not a number: \"left\"";
        QTest::newRow("number with a unit") << q("[{'x':0,'y':'560px','width':1,'height':1,'regionType':'subtitle'}]") << QRect()
                                            << "\"y\" is not a number";
        QTest::newRow("empty text") << q("[{'x':0,'y':0,'width':'','height':1,'regionType':'subtitle'}]") << QRect() << "\"width\"";
        // 1e400 is beyond the largest double, about 1.8e308, so it is an error, whereas 1e300
        // above is a number that merely lies outside the frame.
        QTest::newRow("text beyond any number") << q("[{'x':0,'y':0,'width':1,'height':'1e400','regionType':'subtitle'}]") << QRect()
                                                << "\"height\"";
        QTest::newRow("not a number") << q("[{'x':'nan','regionType':'subtitle'}]") << QRect() << "\"x\"";
        QTest::newRow("boolean") << q("[{'x':true,'regionType':'subtitle'}]") << QRect() << "JSON boolean";
        QTest::newRow("array") << q("[{'x':0,'y':0,'width':[1],'regionType':'subtitle'}]") << QRect() << "JSON array";
        // A text is read whole, however long: nothing is cut off before it is read.
        QTest::newRow("number padded past 64 characters")
                << q("[{'x':0,'y':'" + QByteArray(100, '0') + "560','width':1280,'height':160,'regionType':'subtitle'}]")
                << band << "";
        // Cut to 64 characters, this text would be 560 and spaces, and would pass as a number.
        // Read whole, it ends in junk and is refused.
        QTest::newRow("number with junk past 64 characters")
                << q("[{'x':0,'y':'560" + QByteArray(70, ' ') + "junk','width':1280,'height':160,'regionType':'subtitle'}]")
                << QRect() << "\"y\" is not a number: \"560 ";
        // The value is read whole, but the message quotes just its beginning and marks the cut
        // with an ellipsis.
        QTest::newRow("long text that is no number")
                << q("[{'x':0,'y':'" + QByteArray(100, '1') + "x','width':1280,'height':160,'regionType':'subtitle'}]")
                << QRect() << "\"y\" is not a number: \"1111111111111111111111111111111111111111…\"";
    }

    void regionNumbers()
    {
        QFETCH(QByteArray, regions);
        QFETCH(QRect, inside);
        QFETCH(QString, error);
        // Through what a task keeps, as a task reads it.
        const QJsonArray sent = QJsonDocument::fromJson(regions).array();
        // Guards the table itself: a slip in a row's JSON parses to an empty array and would
        // otherwise look like a missing region.
        QVERIFY(!sent.isEmpty());
        const RestRegion region = RestRegion::fromList(RestRegion::keptList(sent));
        // found says that there is a subtitle region, not that its numbers are usable. It is true
        // for the error rows as well.
        QVERIFY(region.found);
        if (!error.isEmpty()) {
            QVERIFY2(region.error.contains(error), qPrintable(region.error));
            return;
        }
        QCOMPARE(region.error, QString());
        // The frame size is needed only at this step, so one region can be read before the size of
        // the video is known.
        QCOMPARE(region.insideFrame(QSize(1280, 720)), inside);
    }

    // Requests of web pages never reach the routes: no task is made for them.
    void webPagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray body = q("{'input':'/v/a.mp4'}");
        // Ends the header and carries the body, so it has to come last in a request. The length is
        // computed from the body because the server relies on it to know where the request ends.
        const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // Browsers send a text/plain POST to another site without asking first, so the server has
        // to judge by the Origin field itself.
        QTest::newRow("cross-site POST") << "POST /process HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"
                                            "Origin: https://attacker.example\r\nContent-Type: text/plain\r\n" + length
                                         << 403;
        // There is no Origin here; the Host field alone, naming something other than this machine,
        // is the ground for the refusal.
        QTest::newRow("rebound DNS name") << "POST /process HTTP/1.1\r\nHost: attacker.example:PORT\r\n" + length
                                          << 403;
        // With an accepted Host the unknown id would give 404. The 403 shows that the Host is
        // judged before the route.
        QTest::newRow("progress through a rebound name")
                << QByteArray("GET /progress/x HTTP/1.1\r\nHost: attacker.example:PORT\r\n\r\n") << 403;
        QTest::newRow("program of this machine") << "POST /process HTTP/1.1\r\nHost: localhost:PORT\r\n" + length
                                                 << 200;
    }

    void webPagesAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // Fills in the real port wherever PORT stands, so a row must not use that word for
        // anything else.
        const RawHttp::Reply r = RawHttp::exchange(port, request.replace("PORT", QByteArray::number(port)));
        QCOMPARE(r.status, status);
        const QString id = QJsonDocument::fromJson(r.body).object().value("task_id").toString();
        // A task id comes with a 200 and with nothing else. A refusal's body yields an empty id,
        // whether or not it is JSON.
        QCOMPARE(!id.isEmpty(), status == 200);
        if (!id.isEmpty())
            QVERIFY(cli->taskRecord(id, nullptr));
    }

    void progressReportsTheRecord()
    {
        const QString id = RestTest::request("POST", url("/process"), q("{'input':'/no/such/file.mp4'}"))
                                   .json()
                                   .value("task_id")
                                   .toString();
        // Asked at once, so the task may be waiting, running or finished. That is why the checks
        // below look at names, types and range and not at particular values.
        const RestTest::Reply r = RestTest::request("GET", url("/progress/" + id));
        QCOMPARE(r.status, 200);
        const QJsonObject o = r.json();
        const QStringList keys = o.keys();
        // Compared as sets: the order does not matter, but a member too many fails just like one
        // too few.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 (QSet<QString>{ "progress", "finished", "success", "srtResult", "textResult", "outinfo" }));
        QVERIFY(o.value("progress").isDouble());
        QVERIFY(o.value("progress").toDouble() >= 0.0 && o.value("progress").toDouble() <= 1.0);
        QVERIFY(o.value("finished").isBool());
        QVERIFY(o.value("success").isBool());
    }

    void missingInputFileFailsWithAReason()
    {
        const QString id = RestTest::request("POST", url("/process"),
                                             q("{'input':'/no/such/file.mp4','engine_type':'PPOCR'}"))
                                   .json()
                                   .value("task_id")
                                   .toString();
        QJsonObject o;
        // The condition fetches the progress anew on each try and stores it in o, so once it
        // holds, o is the reply of the finished task. A failed request leaves o without "finished"
        // and is simply tried again.
        QTRY_VERIFY_WITH_TIMEOUT((o = RestTest::request("GET", url("/progress/" + id)).json())
                                         .value("finished")
                                         .toBool(),
                                 30000);
        QCOMPARE(o.value("success").toBool(), false);
        QVERIFY2(!o.value("outinfo").toString().isEmpty(), "a failed task says why");
        QCOMPARE(o.value("srtResult").toString(), QString());
    }

    // Requests whose task can only fail: each ends with its reason, never with another area's text or
    // a success.
    void requestsThatCannotRun_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // A real video, so that the rows using it fail because of their region list and not for
        // want of a file. LQX_FIXTURES must name the directory that holds it.
        const QString video = qEnvironmentVariable("LQX_FIXTURES") + "/rest_subtitles.mp4";
        // A fragment without braces, completed in each row and passed through q(), so the fixture
        // path may contain neither an apostrophe nor a backtick.
        const QByteArray input = "'input':'" + video.toUtf8() + "','engine_type':'PPOCR'";
        QTest::newRow("region list that is no JSON")
                << q("{" + input + ",'region_list':'[{`x`:0,'}") << "\"region_list\" is not valid JSON";
        // processReadsTheRequest shows that such a list leaves no region in the record. The task
        // must fail over it all the same, and not run as if no region had been asked for.
        QTest::newRow("region list that is an object")
                << q("{" + input + ",'region_list':'{}'}") << "\"region_list\" is not a JSON array";
        QTest::newRow("region with a null coordinate")
                << q("{" + input + ",'region_list':'[{`x`:0,`y`:null,`width`:1280,`height`:160,"
                                   "`regionType`:`subtitle`}]'}")
                << "\"y\" is null";
        // A slash and 5000 letters make 5001 bytes, above the limit of 4096.
        QTest::newRow("path longer than any")
                << QByteArray("{\"input\":\"/" + QByteArray(5000, 'a') + "\"}") << "longer than 4096 bytes";
    }

    void requestsThatCannotRun()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const RestTest::Reply sent = RestTest::request("POST", url("/process"), body);
        QCOMPARE(sent.status, 200);
        const QString id = sent.json().value("task_id").toString();
        QVERIFY(!id.isEmpty());
        // Blocks until the tasks are done, so a single progress request is enough and no polling
        // is needed.
        cli->waitForTasks();
        const QJsonObject o = RestTest::request("GET", url("/progress/" + id)).json();
        QCOMPARE(o.value("finished").toBool(), true);
        QCOMPARE(o.value("success").toBool(), false);
        QVERIFY2(o.value("outinfo").toString().contains(reason), qPrintable(o.value("outinfo").toString()));
        QCOMPARE(o.value("srtResult").toString(), QString());
        // What the record keeps of a request is bounded, whatever was sent.
        CliTaskRecord record;
        QVERIFY(cli->taskRecord(id, &record));
        // An input of 4096 characters with the 8 of .out.mp4 makes 4104, which fits the bound of
        // 4200.
        QVERIFY(record.input.size() <= 4096 && record.output.size() <= 4200);
    }

    // Finished records go after a count or a time; the latest stay readable, running ones are kept.
    void finishedRecordsAreDropped()
    {
        // A failing QCOMPARE returns from the function at once, so the limits are put back by a
        // guard and not by a last statement. Later tests use the same server and need their
        // finished records to stay.
        const auto restore = qScopeGuard([this] { cli->setFinishedRecordLimits(1000, 60 * 60 * 1000); });
        cli->setFinishedRecordLimits(3, 60 * 60 * 1000);
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids << RestTest::request("POST", url("/process"), q("{'input':'/no/such/file.mp4'}")).json().value("task_id").toString();
        cli->waitForTasks();
        // Five finished and three kept: the two sent first answer 404, the other three 200.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(RestTest::request("GET", url("/progress/" + ids.at(i))).status, i < 2 ? 404 : 200);
        // The count would now allow all five, but with an age limit of 0 ms a finished record is
        // too old as soon as it is asked for.
        cli->setFinishedRecordLimits(1000, 0);
        for (const QString &id : ids)
            QCOMPARE(RestTest::request("GET", url("/progress/" + id)).status, 404);
    }

    void twoRequestsGetTwoRecords()
    {
        // The two bodies are identical on purpose: equal requests are not merged into one task.
        const QString a = RestTest::request("POST", url("/process"), "{}").json().value("task_id").toString();
        const QString b = RestTest::request("POST", url("/process"), "{}").json().value("task_id").toString();
        QVERIFY(!a.isEmpty());
        QVERIFY(a != b);
        cli->waitForTasks();
        // With a null record the call just tells whether the task is known. Both have finished by
        // now, so this also shows that finishing does not remove a record while the usual limits
        // hold.
        QVERIFY(cli->taskRecord(a, nullptr));
        QVERIFY(cli->taskRecord(b, nullptr));
        QCOMPARE(RestTest::request("GET", url("/progress/" + a)).status, 200);
        QCOMPARE(RestTest::request("GET", url("/progress/" + b)).status, 200);
    }
};

// Supplies main() with a Qt application object and runs the slots. The moc file is included below
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same unit.
QTEST_MAIN(TestRestServer)
#include "tst_rest_server.moc"
