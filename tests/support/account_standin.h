#pragma once
// A stand-in for the maker's account service and update page: a real HTTP server on 127.0.0.1 at a
// free port, on threads of its own, with in-memory users, mailed codes the test reads, tokens whose
// expiry the test forces, devices, points with a paged log and a deterministic translation. It
// records every request (method, path with query, headers, body) and can be told to answer any
// route with a status, a delay, a body that is no JSON, or {"code": N, "msg": M}.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class AccountStandIn
{
public:
    struct Recorded
    {
        QString method;
        QString path;        // with its query
        bool hasToken = false;
        QString token;
        QString contentType;
        QByteArray body;
        QJsonObject json() const;
    };

    // How a route answers instead of its usual behaviour.
    struct Answer
    {
        int status = 200;
        int delayMs = 0;                 // wait before answering (the service being slow)
        std::optional<QByteArray> raw;   // this body as it is (content type text/html)
        std::optional<int> code;         // {"code": code, "msg": msg}
        QString msg;
        int times = -1;                  // how many requests it answers; -1: all
        bool thenNormal = false;         // with a delay only: after waiting, answer as usual
        bool held = false;               // waits until release(method, path) (or the stand-in stops) before answering
    };

    struct LogEntry
    {
        QString remarks;
        int fee = 0;
        QString created;
    };

    AccountStandIn();
    ~AccountStandIn();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    // Points the account service and the update host settings at this stand-in.
    void useAsServices() const;

    QList<Recorded> requests() const;
    // The requests answered since the record was last cleared (a delayed one once it is answered).
    int answeredCount() const;
    // The requests whose path starts with the given prefix.
    QList<Recorded> requestsTo(const QString &pathPrefix) const;
    void clearRequests();

    // Answers the route (method and path without query) as told.
    void setAnswer(const QString &method, const QString &path, const Answer &answer);
    void clearAnswers();
    // Lets the requests that wait on the held answer to "METHOD path" go on; later ones wait no more.
    void release(const QString &method, const QString &path);
    // How many requests wait on held answers now.
    int heldCount() const;

    // Users and their data.
    void addUser(const QString &email, const QString &username, const QString &password, int balance = 0);
    bool userExists(const QString &email) const;
    // The last code mailed to the address (registration or password reset); empty when none.
    QString mailCode(const QString &email) const;
    // Every token issued so far is refused from now on with 401 until refreshed.
    void expireTokens();
    // A token of the user that the service accepts, as if issued to the given device earlier.
    void addToken(const QString &email, const QString &token, const QString &deviceUuid = QString());
    // The number of tokens issued or added so far.
    int tokenCount() const;
    // Devices of a user; returns the new device's id.
    int addDevice(const QString &email, const QString &uuid, const QString &name, const QString &created);
    QJsonArray devices(const QString &email) const;
    int balance(const QString &email) const;
    void setPointLog(const QString &email, const QList<LogEntry> &entries, int pageSize);
    // What the point log's "next" addresses start with (default: baseUrl()).
    void setNextBase(const QString &base);
    // The update page's reply (default: 404).
    void setUpdatePage(int status, const QByteArray &body);

private:
    struct User;
    struct Token;
    void handle(const httplib::Request &request, httplib::Response &response);
    bool answerAsTold(const QString &method, const QString &path, httplib::Response &response);
    void reply(httplib::Response &response, const QJsonObject &object, int status = 200);
    // The signed-in user of a request, or null after answering 401/403.
    User *authorise(const httplib::Request &request, httplib::Response &response, QString *token = nullptr);
    void waitUnlessStopping(int ms);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    QSet<QString> m_released; // "METHOD path" of held answers let go
    int m_held = 0;
    bool m_stopped = false;
    QList<Recorded> m_requests;
    int m_answered = 0;
    std::map<QString, Answer> m_answers; // "METHOD path"
    std::map<QString, std::shared_ptr<User>> m_users;
    std::map<QString, Token> m_tokens;
    std::map<QString, QString> m_mailCodes;
    int m_nextId = 100;
    int m_codeCounter = 0;
    QString m_nextBase;
    int m_updateStatus = 404;
    QByteArray m_updateBody;
};
