#pragma once
// Helpers of the application shell's tests: a prompt handler that records every box and answers
// from a script, a recorder of the addresses handed to the desktop, and small file helpers.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "model/global_constants.h"
#include "model/prompts.h"
#include "support/job_test_support.h"

namespace ShellTest {

// Records every prompt; answers with the next scripted answer (then `answer`); folder choosers get
// the next scripted path list.
class Prompter : public PromptHandler
{
public:
    Prompter() { Prompts::setHandler(this); }
    ~Prompter() override { Prompts::setHandler(nullptr); }

    bool answer = true;
    QList<bool> answers;
    QList<PromptAnswer> choices; // boxes with a third button take these first
    QList<QStringList> paths;
    QList<PromptRequest> asked;
    QList<FileRequest> files;
    std::function<void(const PromptRequest &)> onAsk; // runs while each box "waits for the user"

    bool ask(const PromptRequest &r) override
    {
        asked << r;
        if (onAsk)
            onAsk(r);
        return answers.isEmpty() ? answer : answers.takeFirst();
    }
    PromptAnswer choose(const PromptRequest &r) override
    {
        if (choices.isEmpty())
            return PromptHandler::choose(r);
        asked << r;
        if (onAsk)
            onAsk(r);
        return choices.takeFirst();
    }
    QStringList choosePaths(const FileRequest &r) override
    {
        files << r;
        return paths.isEmpty() ? QStringList() : paths.takeFirst();
    }
    QStringList titles() const { return JobTestSupport::titlesOf(asked); }
    QStringList texts() const { return JobTestSupport::textsOf(asked); }
    void clear() { asked.clear(); files.clear(); }
};

// Records the addresses the program hands to the desktop (browser, file manager).
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

inline QSettings settings()
{
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

inline QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

inline QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Every entry of a folder, hidden ones included.
inline QStringList allEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The widget named so below root (fails the test through a null result when missing).
template <typename T>
T *child(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Clicks a check box on its indicator, as a user does.
inline void clickCheckBox(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The deterministic bytes of a test file of `size` bytes.
inline QByteArray pattern(int size, int seed = 1)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x & 0xff);
    }
    return data;
}

} // namespace ShellTest
