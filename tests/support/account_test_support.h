#pragma once
// Helpers shared by the account tests: a recorder of the account client's signals in the order
// they came, a prompt handler that answers boxes by their texts, a capture of every console line,
// and a way to act on the modal dialog that a click opens.
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QUrl>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "account/user_module.h"
#include "model/global_constants.h"
#include "model/prompts.h"

namespace AccountTestSupport {

// The application's settings store.
inline QSettings settings()
{
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

// Records the addresses handed to the browser (install with QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Every signal of the client in the order emitted: its name in `events`, its first argument (or an
// invalid QVariant) at the same index in `arguments`.
class ClientEvents : public QObject
{
public:
    explicit ClientEvents(UserModule *client)
    {
#define LQX_RECORD0(sig) connect(client, &UserModule::sig, this, [this] { note(QStringLiteral(#sig), QVariant()); })
#define LQX_RECORD1(sig, T)                                                                                 \
    connect(client, &UserModule::sig, this, [this](T value) { note(QStringLiteral(#sig), QVariant::fromValue(value)); })
        LQX_RECORD0(start_qProgressSig);
        LQX_RECORD0(end_qProgressSig);
        LQX_RECORD0(UpdataDataSig);
        LQX_RECORD0(signOutSuccess);
        LQX_RECORD0(getRegisterCodeSuccess);
        LQX_RECORD0(emailRegisterCodeSuccess);
        LQX_RECORD0(tokenRefreshSuccess);
        LQX_RECORD1(net_errorFailure, const QString &);
        LQX_RECORD1(net_error403Failure, const QString &);
        LQX_RECORD1(loginSuccess, const QString &);
        LQX_RECORD1(loginFailure, const QString &);
        LQX_RECORD1(getUserInfoFailure, const QString &);
        LQX_RECORD1(getRegisterCodeFailure, const QString &);
        LQX_RECORD1(emailRegisterFailure, const QString &);
        LQX_RECORD1(tokenRefreshFailure, const QString &);
        LQX_RECORD1(getWebDevicelistSuccess, const QJsonArray &);
        LQX_RECORD1(getWebDevicelistFailure, const QString &);
        LQX_RECORD1(getPointSuccess, const QJsonObject &);
        LQX_RECORD1(getPointFailure, const QString &);
        LQX_RECORD1(getPointLogSuccess, const QJsonObject &);
        LQX_RECORD1(getPointLogFailure, const QString &);
#undef LQX_RECORD0
#undef LQX_RECORD1
        connect(client, &UserModule::getUserInfoSuccess, this,
                [this](const QString &name, const QString &email, const QString &) {
                    note(QStringLiteral("getUserInfoSuccess"), QVariant(name + QLatin1Char('|') + email));
                });
        connect(client, &UserModule::translationCompleted, this,
                [this](bool success, int code, const QString &message, const QJsonObject &data) {
                    note(QStringLiteral("translationCompleted"), QVariant(QVariantList{success, code, message, data}));
                });
    }

    QStringList events;
    QVariantList arguments;

    bool has(const QString &name) const { return events.contains(name); }
    // The argument of the last signal with that name.
    QVariant last(const QString &name) const
    {
        const qsizetype i = events.lastIndexOf(name);
        return i < 0 ? QVariant() : arguments.at(i);
    }
    void clear()
    {
        events.clear();
        arguments.clear();
    }

private:
    void note(const QString &name, const QVariant &argument)
    {
        events << name;
        arguments << argument;
    }
};

// Answers each box: the first rule whose text occurs in the box's title or text decides; boxes
// without a matching rule are rejected. Every box is recorded.
class AnsweringHandler : public PromptHandler
{
public:
    struct Rule
    {
        QString match;
        PromptAnswer answer;
        std::function<void()> then; // runs before the answer is given (the box is "open" meanwhile)
    };
    QList<PromptRequest> asked;
    QList<Rule> rules;

    void on(const QString &match, PromptAnswer answer, std::function<void()> then = {})
    {
        rules << Rule{match, answer, std::move(then)};
    }
    PromptAnswer choose(const PromptRequest &request) override
    {
        asked << request;
        for (const Rule &rule : std::as_const(rules)) {
            if (request.title.contains(rule.match) || request.text.contains(rule.match)) {
                if (rule.then)
                    rule.then();
                return rule.answer;
            }
        }
        return PromptAnswer::Rejected;
    }
    bool ask(const PromptRequest &request) override { return choose(request) == PromptAnswer::Accepted; }
    QStringList choosePaths(const FileRequest &) override { return {}; }

    // The texts of the boxes asked so far ("title|text").
    QStringList shown() const
    {
        QStringList out;
        for (const PromptRequest &r : asked)
            out << r.title + QLatin1Char('|') + r.text;
        return out;
    }
    int count(const QString &text) const
    {
        int n = 0;
        for (const PromptRequest &r : asked)
            n += (r.text == text || r.title == text) ? 1 : 0;
        return n;
    }
};

// Every line written through Qt's message streams, from any thread.
class MessageCapture
{
public:
    static void install()
    {
        previous() = qInstallMessageHandler(&MessageCapture::handle);
    }
    static QStringList lines()
    {
        QMutexLocker lock(&mutex());
        return store();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&mutex());
            store() << message;
        }
        if (previous())
            previous()(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList s;
        return s;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
};

// The secrets that appear in any file under the folder (an empty list when none does).
inline QStringList secretsInFolder(const QString &folder, const QStringList &secrets)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QString &secret : secrets)
            if (!secret.isEmpty() && content.contains(secret.toUtf8()))
                found << secret + QStringLiteral(" in ") + file.fileName();
    }
    return found;
}

// Runs `action` on the first modal dialog of type T that becomes active (checked on a timer, so
// that it also works while a click runs the dialog's own event loop). Returns false when none came.
template <typename T>
void whenModal(std::function<void(T *)> action, int timeoutMs = 15000)
{
    auto *timer = new QTimer(qApp);
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, action, timeoutMs] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            action(dialog);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            qWarning("no modal dialog of the expected type appeared");
        }
    });
    timer->start(10);
}

} // namespace AccountTestSupport
