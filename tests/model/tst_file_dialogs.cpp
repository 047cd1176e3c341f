// The file dialogs behind the prompts interface remember, per kind of file, the folder last chosen:
// the next dialog of that kind starts there (keeping the proposed file name), other kinds are not
// affected, a folder that is gone is forgotten, and a name to save gets the filter's extension.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "model/prompts.h"

namespace {
// Records each file request and answers with the next of `answers`.
class Chooser : public PromptHandler
{
public:
    QList<FileRequest> requests;
    QStringList answers;
    bool ask(const PromptRequest &) override { return false; }
    QStringList choosePaths(const FileRequest &request) override
    {
        requests << request;
        return answers.isEmpty() ? QStringList() : QStringList{answers.takeFirst()};
    }
};

FileRequest request(FileRequest::Kind kind, const QString &fileKind, const QString &directory = QString(),
                    const QString &filter = QString())
{
    FileRequest r;
    r.kind = kind;
    r.fileKind = fileKind;
    r.directory = directory;
    r.filter = filter;
    return r;
}
} // namespace

class FileDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Prompts::setHandler(&m_chooser); }
    void init()
    {
        m_chooser.requests.clear();
        m_chooser.answers.clear();
    }

    void eachKindStartsWhereItWasLastUsed()
    {
        QTemporaryDir media, exports;
        QVERIFY(QDir(exports.path()).mkpath("sub"));
        const QString movies = QDir::homePath();
        // Nothing remembered yet: the caller's folder.
        m_chooser.answers = {media.filePath("a.mp4")};
        QCOMPARE(Prompts::choosePaths(request(FileRequest::OpenFiles, FileKind::Media, movies)).value(0),
                 media.filePath("a.mp4"));
        QCOMPARE(m_chooser.requests.last().directory, movies);
        // The same kind starts in the folder of the file chosen; another kind does not.
        Prompts::choosePaths(request(FileRequest::OpenFile, FileKind::Media, movies));
        QCOMPARE(m_chooser.requests.last().directory, QDir::cleanPath(media.path()));
        Prompts::choosePaths(request(FileRequest::OpenFile, FileKind::Project));
        QCOMPARE(m_chooser.requests.last().directory, QString());
        // A cancelled dialog changes nothing; a chosen folder is remembered as itself.
        m_chooser.answers = {exports.filePath("sub")};
        Prompts::choosePaths(request(FileRequest::Folder, FileKind::Export, movies));
        QCOMPARE(Prompts::rememberedFolder(FileKind::Export), QDir::cleanPath(exports.filePath("sub")));
        Prompts::choosePaths(request(FileRequest::OpenFile, FileKind::Media, movies));
        QCOMPARE(m_chooser.requests.last().directory, QDir::cleanPath(media.path()));
        // A file to save keeps its proposed name in the remembered folder.
        m_chooser.answers = {exports.filePath("sub/movie.srt")};
        Prompts::choosePaths(request(FileRequest::SaveFile, FileKind::Export, QStringLiteral("movie"), "Files (*.srt)"));
        QCOMPARE(m_chooser.requests.last().directory, QDir(QDir::cleanPath(exports.filePath("sub"))).filePath("movie"));
        // Without a kind nothing is remembered or changed.
        Prompts::choosePaths(request(FileRequest::OpenFile, QString(), movies));
        QCOMPARE(m_chooser.requests.last().directory, movies);
    }

    void folderThatIsGoneIsForgotten()
    {
        QString gone;
        {
            QTemporaryDir dir;
            m_chooser.answers = {dir.filePath("x.srt")};
            Prompts::choosePaths(request(FileRequest::OpenFile, FileKind::Subtitles));
            gone = dir.path();
        }
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(Prompts::rememberedFolder(FileKind::Subtitles), QString());
        Prompts::choosePaths(request(FileRequest::OpenFile, FileKind::Subtitles, QDir::homePath()));
        QCOMPARE(m_chooser.requests.last().directory, QDir::homePath());
    }

    void savedNameGetsTheExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "out" << "Files (*.srt)" << "out.srt";
        QTest::newRow("text") << "notes" << "Files (*.txt)" << "notes.txt";
        QTest::newRow("its own extension") << "out.txt" << "Files (*.srt)" << "out.txt";
        QTest::newRow("a dot in the folder") << "v1.2/out" << "Files (*.srt)" << "v1.2/out.srt";
        QTest::newRow("two extensions offered") << "project" << "Files (*.wlqxocr *.lqxocr)" << "project";
        QTest::newRow("any file") << "anything" << "Files (*)" << "anything";
    }
    void savedNameGetsTheExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("v1.2"));
        m_chooser.answers = {dir.filePath(chosen)};
        QCOMPARE(Prompts::choosePaths(request(FileRequest::SaveFile, FileKind::Export, QString(), filter)).value(0),
                 dir.filePath(saved));
        // Only a file to save gets one.
        m_chooser.answers = {dir.filePath(chosen)};
        QCOMPARE(Prompts::choosePaths(request(FileRequest::OpenFile, FileKind::Export, QString(), filter)).value(0),
                 dir.filePath(chosen));
    }

private:
    Chooser m_chooser;
};

QTEST_GUILESS_MAIN(FileDialogsTest)
#include "tst_file_dialogs.moc"
