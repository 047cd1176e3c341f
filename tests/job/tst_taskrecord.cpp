/*
 * Checks the bytes of a stored job, of a task list made of such jobs and of the clipboard record.
 * Expected bytes are put together by hand, so writer and reader are each held against something
 * other than their counterpart; handBuiltRecord() and fillLikeHandBuilt() describe the same job
 * and have to change together. Reading does more than copy: a run state or interval can be mended,
 * fields an older version lacks keep their defaults, and a list stops at its first unreadable
 * record with the jobs before it kept.
 */
#include <QBuffer>
#include <QMediaPlayer>
#include <QSignalSpy>

#include "job_test_main.h"
#include "model/my_clip_data.h"
#include "job/task_list_stream.h"

namespace {

// Written behind a record and read after it: a reader that took a byte too few or too many would
// find another value here.
const qint32 sentinel = 0x5A5AA5A5;

// A task record written field by field, in the layout of the given version.
QByteArray handBuiltRecord(qint16 version)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream takes the number of bytes from the C++ type, so values are wrapped in the type
    // of their field. A bare 1000 would go out as four bytes instead of eight, and a bare literal
    // as char data instead of a QString.
    out << version << QString("/media/a.mp4") << QString("a.mp4") << qint64(1000) << qint64(9000)
        << qint64(0) << double(0.5) << QString("/out/a.srt") << qint64(60000) << qint32(3) << double(6.0)
        << QString("done") << QStringList{"ch"} << QRect(1, 2, 30, 40);
    // one recognised frame: time, lines, marker, boxes
    out << quint32(1) << qint64(40) << QStringList{"你好"} << qint16(1) << quint32(1) << QRect(0, 0, 10, 10);
    // one block: in, out, text, no frames, tag, mark, translations
    out << quint32(1) << qint64(40) << qint64(800) << QString("你好") << quint32(0) << QString("1,2,3")
        << QString("2") << QMap<QString, QString>{{"en", "hello"}};
    out << false << qint32(4);
    // Later versions only add at the end: four translation fields with 3, the bookmark with 4, two
    // switches with 5. Versions 1 and 2 differ here in the number alone. A reader has to decide
    // from the version how far to go, since reading on would take bytes of the next record.
    if (version >= 3)
        out << true << QString("zh") << QStringList{"en", "ja"} << qint32(2);
    if (version >= 4)
        out << QByteArray("/media/a.mp4");
    if (version >= 5)
        out << true << false;
    return bytes;
}

// The job whose version 5 record handBuiltRecord(5) is.
void fillLikeHandBuilt(My_video_subORC &job)
{
    job.raw_path = "/media/a.mp4";
    job.file_name = "a.mp4";
    job.timeRange_in = 1000;
    job.timeRange_out = 9000;
    job.resume_position = 0;
    // 0.5 is exact in a float, so widening it gives the same eight bytes as double(0.5). A value
    // such as 0.1f would not match double(0.1).
    job.progress = 0.5f;
    job.out_path = "/out/a.srt";
    job.duration = 60000;
    job.status = JobStatus::Completed;
    job.frameNumber_orc = 6.0;
    job.info = "done";
    job.languages = {"ch"};
    job.cropRect = QRect(1, 2, 30, 40);
    job.sub_list = {My_sub{40, {"你好"}, 1, {QRect(0, 0, 10, 10)}}};
    My_sub_ok block(40, 800, "你好", {});
    block.test_text = "1,2,3";
    block.translations.insert("en", "hello");
    job.sub_ok_list = {block};
    job.isStop = false;
    job.mode = RecognitionMode::PaddleOcr;
    job.isShowTranslation = true;
    job.source_language = "zh";
    job.translation_languages = {"en", "ja"};
    job.srt_layout = SrtLayout::SourceOverTranslation;
    job.bookmark = "/media/a.mp4";
    job.isVAD = true;
    job.isProcessTextV2 = false;
}

// Writes with the default stream settings, as the readers in these tests do, so both ends agree on
// byte order, float width and the form of lists.
template <typename T>
QByteArray bytesOf(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

} // namespace

class TestTaskRecord : public QObject
{
    Q_OBJECT

private slots:
    void writesTheVersionFiveLayout()
    {
        My_video_subORC job;
        fillLikeHandBuilt(job);
        const QByteArray written = bytesOf(job);
        QCOMPARE(written.toHex(), handBuiltRecord(5).toHex());
        // progress 0.5 goes out as the eight bytes of a double, right after the resume position
        QVERIFY(written.contains(QByteArray::fromHex("0000000000000000" "3FE0000000000000")));
    }

    void readsEveryVersion_data()
    {
        QTest::addColumn<qint16>("version");
        for (qint16 v = 1; v <= 5; ++v)
            QTest::addRow("version %d", int(v)) << v;
    }
    void readsEveryVersion()
    {
        QFETCH(qint16, version);
        // The stored bookmark names a file that is gone: resolving it is tried, and only from version 4.
        if (version >= 4)
            QTest::ignoreMessage(QtWarningMsg, "Failed to resolve the bookmark data.");
        else
            QTest::failOnWarning(QRegularExpression("bookmark"));
        QByteArray bytes = handBuiltRecord(version);
        {
            // Append mode puts the sentinel behind the record instead of over its start, and the
            // inner block ends this stream before the bytes are read.
            QDataStream tail(&bytes, QIODevice::Append);
            tail << sentinel;
        }
        QDataStream in(bytes);
        My_video_subORC job;
        in >> job;
        qint32 after = 0;
        in >> after;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(after, sentinel); // the record took exactly its own bytes

        // The loaded job carries the current version whatever the record said: a version 1 record
        // comes back as 5 too.
        QCOMPARE(job.version, qint16(5));
        QVERIFY(job.loaded_from_project);
        QCOMPARE(job.raw_path, QString("/media/a.mp4"));
        QCOMPARE(job.file_name, QString("a.mp4"));
        QCOMPARE(job.timeRange_in, qint64(1000));
        QCOMPARE(job.timeRange_out, qint64(9000));
        QCOMPARE(job.progress, 0.5f);
        QCOMPARE(job.out_path, QString("/out/a.srt"));
        QCOMPARE(job.duration, qint64(60000));
        QCOMPARE(job.status, int(JobStatus::Completed));
        QCOMPARE(job.frameNumber_orc, 6.0);
        QCOMPARE(job.info, QString("done"));
        QCOMPARE(job.languages, QStringList{"ch"});
        QCOMPARE(job.cropRect, QRect(1, 2, 30, 40));
        // The expected frame has no box and still has to compare equal: boxes take no part in the
        // == of My_sub, so they need the check of their own that follows.
        QCOMPARE(job.sub_list, (QList<My_sub>{My_sub{40, {"你好"}, 1, {}}}));
        QCOMPARE(job.sub_list.first().rect_list, QList<QRect>{QRect(0, 0, 10, 10)});
        QCOMPARE(job.sub_ok_list.size(), 1);
        QCOMPARE(job.sub_ok_list.first().outtime, qint64(800));
        QCOMPARE(job.sub_ok_list.first().test_text, QString("1,2,3"));
        QCOMPARE(job.sub_ok_list.first().translations.value("en"), QString("hello"));
        QCOMPARE(job.mode, int(RecognitionMode::PaddleOcr));

        // An untouched job supplies the expected value of each field the record is too old to
        // hold. A version 3 record sets the four translation fields and leaves bookmark, isVAD and
        // isProcessTextV2 at their defaults.
        const My_video_subORC fresh;
        QCOMPARE(job.isShowTranslation, version >= 3 ? true : fresh.isShowTranslation);
        QCOMPARE(job.source_language, version >= 3 ? QString("zh") : fresh.source_language);
        QCOMPARE(job.translation_languages, version >= 3 ? QStringList({"en", "ja"}) : fresh.translation_languages);
        QCOMPARE(job.srt_layout, version >= 3 ? int(SrtLayout::SourceOverTranslation) : fresh.srt_layout);
        QCOMPARE(job.bookmark, version >= 4 ? QByteArray("/media/a.mp4") : fresh.bookmark);
        QCOMPARE(job.isVAD, version >= 5 ? true : fresh.isVAD);
        QCOMPARE(job.isProcessTextV2, version >= 5 ? false : fresh.isProcessTextV2);
    }

    void roundTripKeepsEveryField()
    {
        My_video_subORC job;
        fillLikeHandBuilt(job);
        // The hand-built record has zero here, which a reader that skipped the field could also
        // give; another value shows that it travels.
        job.resume_position = 4321;
        job.progress = 0.75f;
        job.isStop = true;
        // Cancelled is read back as stored. The state of a running job would come back as Waiting
        // and fail the comparison.
        job.status = JobStatus::Cancelled;
        // a frame read without boxes, then ordinary ones: the record stays readable to its end
        job.sub_list = {My_sub{5, {"x"}, -1, {}}, My_sub{9, {"y"}, 1, {QRect(1, 2, 3, 4)}},
                        My_sub{13, {}, 1, {}}};
        // This block has a frame of its own, which the hand-built one lacks, so the list nested
        // inside a block is read back too.
        My_sub_ok second(900, 1500, "two", {My_sub{5, {"x"}, -1, {}}});
        job.sub_ok_list.append(second);

        QByteArray bytes = bytesOf(job);
        {
            QDataStream tail(&bytes, QIODevice::Append);
            tail << sentinel;
        }
        QDataStream in(bytes);
        My_video_subORC read;
        in >> read;
        qint32 after = 0;
        in >> after;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(after, sentinel);

        QCOMPARE(read.raw_path, job.raw_path);
        QCOMPARE(read.file_name, job.file_name);
        QCOMPARE(read.timeRange_in, job.timeRange_in);
        QCOMPARE(read.timeRange_out, job.timeRange_out);
        QCOMPARE(read.resume_position, job.resume_position);
        QCOMPARE(read.progress, job.progress);
        QCOMPARE(read.out_path, job.out_path);
        QCOMPARE(read.duration, job.duration);
        QCOMPARE(read.status, job.status);
        QCOMPARE(read.frameNumber_orc, job.frameNumber_orc);
        QCOMPARE(read.info, job.info);
        QCOMPARE(read.languages, job.languages);
        QCOMPARE(read.cropRect, job.cropRect);
        QCOMPARE(read.sub_list, job.sub_list);
        QCOMPARE(read.sub_list.at(1).rect_list, job.sub_list.at(1).rect_list);
        QCOMPARE(read.isStop.load(), true);
        QCOMPARE(read.mode, job.mode);
        QCOMPARE(read.isShowTranslation, job.isShowTranslation);
        QCOMPARE(read.source_language, job.source_language);
        QCOMPARE(read.translation_languages, job.translation_languages);
        QCOMPARE(read.srt_layout, job.srt_layout);
        QCOMPARE(read.bookmark, job.bookmark);
        QCOMPARE(read.isVAD, job.isVAD);
        QCOMPARE(read.isProcessTextV2, job.isProcessTextV2);
        QCOMPARE(read.version, qint16(5));
        QVERIFY(read.loaded_from_project);
        // the job is bound to its file again; its player, made when something plays, plays that file
        // (its speech runner is made by the first speech run)
        QCOMPARE(read.raw_path, job.raw_path);
        // Has to come before the call of mediaPlayer(), which makes the player.
        QVERIFY(!read.player);
        QCOMPARE(read.mediaPlayer()->source(), QUrl::fromLocalFile(job.raw_path));
        // The signal comes while wait() runs the event loop, for up to 60 seconds; without the
        // wait the test could end before the thumbnail is reported.
        QSignalSpy thumbnail(&read, &My_video_subORC::loadThumbnail_ok);
        QVERIFY(thumbnail.wait(60000));
        QCOMPARE(read.sub_ok_list.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const My_sub_ok &a = job.sub_ok_list.at(i), &b = read.sub_ok_list.at(i);
            QCOMPARE(b.intime, a.intime);
            QCOMPARE(b.outtime, a.outtime);
            QCOMPARE(b.text, a.text);
            QCOMPARE(b.list, a.list);
            QCOMPARE(b.translations, a.translations);
            // The record holds no uuid, so a loaded block gets a new one. Blocks are therefore
            // compared field by field, and cannot be matched by uuid across saving and loading.
            QVERIFY(b.uuid != a.uuid);
        }
    }

    // A record stored during a run says 2, but that run is over once the record is loaded, so the
    // job goes back to Waiting; the other states here stay as stored. An interval below one, zero
    // and negative included, becomes 1.0, while 4.0 is kept.
    void readingMendsRunStateAndFrameInterval_data()
    {
        QTest::addColumn<qint32>("storedStatus");
        QTest::addColumn<double>("storedInterval");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("interval");
        QTest::newRow("stored while identifying") << qint32(2) << 4.0 << int(JobStatus::Waiting) << 4.0;
        QTest::newRow("waiting") << qint32(1) << 4.0 << int(JobStatus::Waiting) << 4.0;
        QTest::newRow("failed") << qint32(4) << 4.0 << int(JobStatus::Failed) << 4.0;
        QTest::newRow("cancelled") << qint32(5) << 4.0 << int(JobStatus::Cancelled) << 4.0;
        QTest::newRow("interval below one") << qint32(3) << 0.25 << int(JobStatus::Completed) << 1.0;
        QTest::newRow("interval zero") << qint32(3) << 0.0 << int(JobStatus::Completed) << 1.0;
        QTest::newRow("interval negative") << qint32(3) << -2.0 << int(JobStatus::Completed) << 1.0;
    }
    void readingMendsRunStateAndFrameInterval()
    {
        QFETCH(qint32, storedStatus);
        QFETCH(double, storedInterval);
        QFETCH(int, status);
        QFETCH(double, interval);
        My_video_subORC job;
        job.status = storedStatus;
        job.frameNumber_orc = storedInterval; // written as found, however it got there
        QTest::failOnWarning(QRegularExpression("bookmark")); // an empty bookmark is not resolved
        // The stream holds its own copy of the array, so the temporary from bytesOf() may end with
        // this line.
        QDataStream in(bytesOf(job));
        My_video_subORC read;
        in >> read;
        QCOMPARE(read.status, status);
        QCOMPARE(read.frameNumber_orc, interval);
    }

    void debugPrintShowsPathDurationAndInfo()
    {
        My_video_subORC job;
        job.raw_path = "/m/a.mp4";
        job.duration = 5000;
        job.info = "ok";
        QString text;
        // QDebug puts quotes round strings and a space after each item. With a string as its
        // target the last space stays, hence the one that ends the expected text.
        QDebug(&text) << job;
        QCOMPARE(text, QString("raw_path: \"/m/a.mp4\" duration: 5000 info: \"ok\" "));
    }

    void taskListWritesHeaderThenRecords()
    {
        My_video_subORC a, b;
        a.raw_path = "/m/a.mp4";
        b.raw_path = "/m/b.wav";
        b.mode = RecognitionMode::Whisper;
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            writeTaskList(out, 1, "win", {&a, &b});
        }
        // Numbers are big-endian, the default of QDataStream: the version in two bytes, the tag as
        // its length in bytes (6 for three UTF-16 characters) and its characters, then the count
        // in eight bytes.
        const QByteArray header = QByteArray::fromHex("0001" "00000006" "00770069006E" "0000000000000002");
        QCOMPARE(bytes.left(header.size()).toHex(), header.toHex());
        // Records follow each other without a length or separator. The next one can be found only
        // by reading the one before it exactly to its end, which is why a bad record ends the
        // list.
        QCOMPARE(bytes.mid(header.size()), bytesOf(a) + bytesOf(b));

        QDataStream in(bytes);
        TaskListHeader read;
        QList<My_video_subORC *> jobs;
        QVERIFY(readTaskList(in, read, jobs));
        QCOMPARE(read.formatVersion, qint16(1));
        QCOMPARE(read.platformTag, QString("win"));
        QCOMPARE(read.count, qint64(2));
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0)->raw_path, a.raw_path);
        QCOMPARE(jobs.at(1)->raw_path, b.raw_path);
        QCOMPARE(jobs.at(1)->mode, int(RecognitionMode::Whisper));
        // The jobs come without a parent, so no QObject tree deletes them and the caller has to.
        QVERIFY(!jobs.at(0)->parent());
        qDeleteAll(jobs);
    }

    void damagedTaskListStopsAtTheFirstBadRecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("jobsRead");
        My_video_subORC a, b;
        a.raw_path = "/m/a.mp4";
        b.raw_path = "/m/b.mp4";
        const QByteArray records = bytesOf(a) + bytesOf(b);
        const auto header = [](qint64 count) {
            QByteArray h;
            QDataStream out(&h, QIODevice::WriteOnly);
            out << qint16(1) << QString("win") << count;
            return h;
        };
        // The count is a claim, not a size to reserve: both records are read, then the data ends
        // before the count is reached. The row with -1 ends the same way.
        QTest::newRow("count far beyond the records") << header(1000000000) + records << 2;
        QTest::newRow("count read as huge unsigned") << header(-1) + records << 2;
        // Three bytes are missing at the end of the second record; the first job is kept and no
        // half-filled second one is handed over.
        QTest::newRow("second record cut short") << header(2) + records.chopped(3) << 1;
        // A whole header takes 2 + 4 + 6 + 8 = 20 bytes, so seven end inside the tag.
        QTest::newRow("header cut short") << header(2).left(7) << 0;
        QTest::newRow("no data") << QByteArray() << 0;

        // A record whose list counts are damaged: nothing is allocated for them, reading stops.
        const auto recordUpToLanguages = [] {
            // The fields of handBuiltRecord() up to and including info, so the next four bytes are
            // read as the length of the language list.
            QByteArray r;
            QDataStream out(&r, QIODevice::WriteOnly);
            out << qint16(5) << QString("/m/a.mp4") << QString("a.mp4") << qint64(0) << qint64(0) << qint64(0)
                << double(0) << QString() << qint64(0) << qint32(1) << double(4) << QString();
            return r;
        };
        // A list goes out as a quint32 count followed by its entries, so a bare 0 is an empty list
        // and 0xFFFFFFF0 claims over four billion entries that do not follow. The QRect keeps the
        // place of the crop; without it the later counts would be read from the wrong bytes.
        const auto withCounts = [&](quint32 languages, quint32 frames, quint32 blocks) {
            QByteArray r = recordUpToLanguages();
            QDataStream out(&r, QIODevice::Append);
            out << languages << QRect() << frames << blocks;
            return r;
        };
        // The damaged record stands behind a whole one here, so one job comes back. In the two
        // rows that follow it stands first, and none does.
        QTest::newRow("damaged language count") << header(2) + records.left(bytesOf(a).size()) + withCounts(0xFFFFFFF0, 0, 0) << 1;
        QTest::newRow("damaged frame count") << header(1) + withCounts(0, 0xFFFFFFF0, 0) << 0;
        QTest::newRow("damaged block count") << header(1) + withCounts(0, 0, 0xFFFFFFF0) << 0;
    }
    void damagedTaskListStopsAtTheFirstBadRecord()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, jobsRead);
        QDataStream in(bytes);
        TaskListHeader header;
        QList<My_video_subORC *> jobs;
        // False says that the list was not read in full. The jobs before the damage are still
        // handed over, and still have to be deleted by the caller.
        QVERIFY(!readTaskList(in, header, jobs));
        QCOMPARE(jobs.size(), jobsRead);
        if (jobsRead > 0)
            QCOMPARE(jobs.first()->raw_path, QString("/m/a.mp4"));
        qDeleteAll(jobs);
    }

    void clipboardRecordHasItsBytes()
    {
        MyClipData clip;
        clip.formatTag = 2;
        clip.cropRect = QRect(10, 20, 300, 40);
        clip.videoSize = QSize(1280, 720);
        clip.frameInterval = 4.0;
        clip.engineId = 4;
        clip.languages = {"en"};
        // The two switches get different values, so a swap of their bytes would show.
        clip.useVad = true;
        clip.smartFilter = false;
        clip.inTimeMs = 1000;
        clip.outTimeMs = 9000;
        // QRect is streamed as its corners, not its size: the right edge is 10 + 300 - 1 = 309
        // (0135) and the bottom 20 + 40 - 1 = 59 (3B).
        const QByteArray expected = QByteArray::fromHex(
            "00000002" "0000000A" "00000014" "00000135" "0000003B" "00000500" "000002D0"
            "4010000000000000" "00000004" "00000001" "00000004" "0065006E" "01" "00"
            "00000000000003E8" "0000000000002328");
        QCOMPARE(bytesOf(clip).toHex(), expected.toHex());

        MyClipData read;
        // Reads the fixed bytes and not the ones just written, so a mistake made alike by writer
        // and reader cannot cancel out.
        QDataStream in(expected);
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        // A field left unread would leave bytes behind while the status is still Ok.
        QVERIFY(in.atEnd());
        QCOMPARE(read.formatTag, 2);
        QCOMPARE(read.cropRect, clip.cropRect);
        QCOMPARE(read.videoSize, clip.videoSize);
        QCOMPARE(read.frameInterval, 4.0);
        QCOMPARE(read.engineId, 4);
        QCOMPARE(read.languages, clip.languages);
        QVERIFY(read.useVad && !read.smartFilter);
        QCOMPARE(read.inTimeMs, qint64(1000));
        QCOMPARE(read.outTimeMs, qint64(9000));

        // no languages: a zero count in their place
        MyClipData empty;
        // The language count sits behind 4 + 16 + 8 + 8 + 4 = 40 bytes: format tag, crop, video
        // size, interval and engine.
        QCOMPARE(bytesOf(empty).mid(40, 4), QByteArray::fromHex("00000000"));
        QCOMPARE(empty.videoSize, QSize(-1, -1));
    }
};

LQX_JOB_TEST_MAIN(TestTaskRecord)
#include "tst_taskrecord.moc"
