/*
 * Runs an HTTP server on the loopback interface that plays the account service from memory: users,
 * tokens, devices, balances and mail codes. A request is recorded first, then offered to the
 * answers set with setAnswer, and only then served by the route chain in handle. Requests arrive
 * on server threads while a test calls the public methods, so the shared state is guarded by
 * m_mutex. That mutex is not recursive, so code already holding it must not call a method that
 * locks. m_stopping wakes requests that are held or delayed, on release or on destruction.
 */
#include "support/account_standin.h"

#include "model/global_constants.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QSettings>

struct AccountStandIn::User
{
    QString email;
    QString username;
    QString password;
    int balance = 0;
    // A deleted account stays in m_users with this flag set, so lookups have to test it as well as
    // the map.
    bool deleted = false;
    QJsonArray devices;
    QList<LogEntry> log;
    int pageSize = 10;
};

// Stored in m_tokens under the token text. An expired token is refused by authorise but can still
// be refreshed; a revoked one is refused by both.
struct AccountStandIn::Token
{
    // addToken, login and refresh fill these two fields by position, so their order matters.
    QString email;
    QString deviceUuid;
    bool expired = false;
    bool revoked = false;
};

namespace {
// The code in the body is separate from the HTTP status, which reply sets. Code 0 is success; a
// wrong password, for example, is reported through a nonzero code.
QJsonObject envelope(int code, const QString &msg)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
}

// A body that is empty or not a JSON object gives an empty object, so the routes see absent fields
// and not an error.
QJsonObject bodyOf(const httplib::Request &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// A field that is absent or not a string comes back as an empty string.
QString field(const QJsonObject &body, const char *name)
{
    return body.value(QLatin1String(name)).toString();
}
} // namespace

QJsonObject AccountStandIn::Recorded::json() const
{
    return QJsonDocument::fromJson(body).object();
}

AccountStandIn::AccountStandIn() : m_server(std::make_unique<httplib::Server>())
{
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    // These patterns match any path, so all routing happens in handle, including the reply for
    // unknown routes.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Put(".*", handler);
    // Binding comes before the thread starts, so the port, and with it baseUrl, is known when the
    // constructor returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // Paging links lead back to this server until setNextBase changes them.
    m_nextBase = baseUrl();
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

AccountStandIn::~AccountStandIn()
{
    {
        // The flag is set under the mutex so that a waiting request cannot test it, miss the
        // change and then sleep through the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    // Held requests must wake before the join: the listening thread waits for running handlers to
    // finish. The lock is already released here, because those handlers need it to end.
    m_stopping.notify_all();
    m_server->stop();
    m_thread.join();
}

QString AccountStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void AccountStandIn::useAsServices() const
{
    QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
    settings.setValue(GlobalConstants::ACCOUNT_API_BASE_KEY, baseUrl());
    // Unlike the account base, the update host is stored without a trailing slash.
    settings.setValue(GlobalConstants::UPDATE_HOST_KEY, QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// Returns a copy, so a test can walk the list while server threads go on adding to it.
QList<AccountStandIn::Recorded> AccountStandIn::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Counts requests whose handling has ended, whereas requests lists them on arrival. While a single
// request is held, the list has one entry and this count is 0.
int AccountStandIn::answeredCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answered;
}

QList<AccountStandIn::Recorded> AccountStandIn::requestsTo(const QString &pathPrefix) const
{
    QList<Recorded> found;
    // Locking is left to requests, as taking the mutex here too would deadlock. The recorded path
    // includes the query, and a prefix such as /api/v1/user/point also matches the pointlog route.
    for (const Recorded &r : requests())
        if (r.path.startsWith(pathPrefix))
            found << r;
    return found;
}

void AccountStandIn::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    // A request still in progress at this point adds to the count when it ends, though its record
    // is gone.
    m_answered = 0;
}

void AccountStandIn::setAnswer(const QString &method, const QString &path, const Answer &answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key is matched against the path without its query, so one answer covers all pages of a
    // paged route. A second call for the same key replaces the first.
    m_answers[method + QLatin1Char(' ') + path] = answer;
}

void AccountStandIn::clearAnswers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
    // Forgetting releases makes later held answers block again. A request already waiting has its
    // own copy of the answer and still needs a release.
    m_released.clear();
}

void AccountStandIn::addUser(const QString &email, const QString &username, const QString &password, int balance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto user = std::make_shared<User>();
    user->email = email;
    user->username = username;
    user->password = password;
    user->balance = balance;
    // An existing account under this email is replaced, along with its devices, log and balance.
    m_users[email] = user;
}

bool AccountStandIn::userExists(const QString &email) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_users.find(email);
    return found != m_users.end() && !found->second->deleted;
}

QString AccountStandIn::mailCode(const QString &email) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_mailCodes.find(email);
    // An empty result means that no code is pending, either because none was sent or because it
    // has been used.
    return found == m_mailCodes.end() ? QString() : found->second;
}

void AccountStandIn::expireTokens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only tokens that exist now are affected; those issued later, refreshed ones included, start
    // out valid.
    for (auto &entry : m_tokens)
        entry.second.expired = true;
}

void AccountStandIn::addToken(const QString &email, const QString &token, const QString &deviceUuid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The email is not checked here; a token without a matching account gets 403 from authorise.
    m_tokens[token] = Token{email, deviceUuid};
}

int AccountStandIn::tokenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Revoked and expired tokens are counted too, since they are flagged and not erased.
    return int(m_tokens.size());
}

int AccountStandIn::addDevice(const QString &email, const QString &uuid, const QString &name, const QString &created)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The counter is shared with login and refresh, which also number their tokens from it, so
    // device ids are unique but can have gaps.
    const int id = m_nextId++;
    // The account must have been added before: at throws std::out_of_range for an unknown email.
    // The same holds for devices, balance and setPointLog.
    m_users.at(email)->devices.append(QJsonObject{{QStringLiteral("id"), id},
                                                  {QStringLiteral("device_uuid"), uuid},
                                                  {QStringLiteral("device_name"), name},
                                                  {QStringLiteral("created"), created}});
    return id;
}

QJsonArray AccountStandIn::devices(const QString &email) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_users.at(email)->devices;
}

int AccountStandIn::balance(const QString &email) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_users.at(email)->balance;
}

void AccountStandIn::setPointLog(const QString &email, const QList<LogEntry> &entries, int pageSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_users.at(email)->log = entries;
    m_users.at(email)->pageSize = pageSize;
}

void AccountStandIn::setNextBase(const QString &base)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The route path is appended directly, so the base has to end in a slash, as baseUrl does.
    m_nextBase = base;
}

void AccountStandIn::setUpdatePage(int status, const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updateStatus = status;
    m_updateBody = body;
}

void AccountStandIn::release(const QString &method, const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The key stays released until clearAnswers, so a release may come before its request, and
        // later held requests for the same key pass straight through.
        m_released.insert(method + QLatin1Char(' ') + path);
    }
    m_stopping.notify_all();
}

int AccountStandIn::heldCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void AccountStandIn::waitUnlessStopping(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The mutex is free during the wait, so other requests proceed. The condition looks only at
    // m_stopped, so a release does not cut a delay short.
    m_stopping.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopped; });
}

void AccountStandIn::reply(httplib::Response &response, const QJsonObject &object, int status)
{
    response.status = status;
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// Returns true when the response is complete and false when the normal route should produce it. It
// takes m_mutex itself and may block, so the caller must not hold the lock.
bool AccountStandIn::answerAsTold(const QString &method, const QString &path, httplib::Response &response)
{
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_answers.find(method + QLatin1Char(' ') + path);
        // A positive count is used up, zero is spent and a negative one never runs out. With times
        // at 2, two requests get this answer and the third goes to the normal route.
        if (found == m_answers.end() || found->second.times == 0)
            return false;
        // Copied so that the lock can be dropped before waiting, while a test may change or clear
        // the map.
        answer = found->second;
        if (found->second.times > 0)
            --found->second.times;
    }
    if (answer.held) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_held;
        const QString key = method + QLatin1Char(' ') + path;
        m_stopping.wait(lock, [this, &key] { return m_stopped || m_released.contains(key); });
        --m_held;
    }
    if (answer.delayMs > 0)
        waitUnlessStopping(answer.delayMs);
    // Such an answer only adds its hold or delay; the route then works on the state as it is after
    // the wait.
    if (answer.thenNormal)
        return false;
    response.status = answer.status;
    // A raw body takes precedence over a code. With neither, only the status is set.
    if (answer.raw)
        response.set_content(answer.raw->toStdString(), "text/html");
    else if (answer.code)
        reply(response, envelope(*answer.code, answer.msg), answer.status);
    return true;
}

// Call with m_mutex held, and use the returned pointer only under that lock, since m_users owns
// the account. On null the error reply is already written, so the caller just leaves. tokenOut may
// be null and is set only on success.
AccountStandIn::User *AccountStandIn::authorise(const httplib::Request &request, httplib::Response &response,
                                                QString *tokenOut)
{
    const QString token = QString::fromStdString(request.get_header_value("Token"));
    const auto found = m_tokens.find(token);
    // Tested before expiry, so a token that is both revoked and expired gets 403, not 401.
    if (token.isEmpty() || found == m_tokens.end() || found->second.revoked) {
        reply(response, envelope(403, QStringLiteral("无效的令牌")), 403);
        return nullptr;
    }
    if (found->second.expired) {
        reply(response, envelope(401, QStringLiteral("令牌已过期")), 401);
        return nullptr;
    }
    const auto user = m_users.find(found->second.email);
    if (user == m_users.end() || user->second->deleted) {
        reply(response, envelope(403, QStringLiteral("账号不存在")), 403);
        return nullptr;
    }
    if (tokenOut)
        *tokenOut = token;
    return user->second.get();
}

void AccountStandIn::handle(const httplib::Request &request, httplib::Response &response)
{
    // The destructor counts the request on each way out of handle. It is declared before the
    // long-lived lock below and so destroyed after it; the other way round, it would lock a mutex
    // its own thread still holds.
    struct CountAnswer
    {
        AccountStandIn *service;
        ~CountAnswer()
        {
            std::lock_guard<std::mutex> lock(service->m_mutex);
            ++service->m_answered;
        }
    } counted{this};
    const QString method = QString::fromStdString(request.method);
    const QString path = QString::fromStdString(request.path);
    {
        // Recording comes before any hold or delay, so a test can see a request that is still
        // waiting.
        std::lock_guard<std::mutex> lock(m_mutex);
        Recorded recorded;
        recorded.method = method;
        // The target keeps the query string, while the path used for routing does not.
        recorded.path = QString::fromStdString(request.target);
        recorded.hasToken = request.has_header("Token");
        recorded.token = QString::fromStdString(request.get_header_value("Token"));
        recorded.contentType = QString::fromStdString(request.get_header_value("Content-Type"));
        recorded.body = QByteArray::fromStdString(request.body);
        m_requests << recorded;
    }
    // This has to run before the lock below: a held request keeping the mutex would block the
    // release it waits for.
    if (answerAsTold(method, path, response))
        return;

    const QJsonObject body = bodyOf(request);
    // Held to the end of the function, so each route sees and changes the state as one step, and
    // authorise can rely on it.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto route = [&](const char *m, const char *p) { return method == QLatin1String(m) && path == QLatin1String(p); };

    if (route("GET", "/wp-json/wp/v2/pages")) {
        response.status = m_updateStatus;
        response.set_content(m_updateBody.toStdString(), "application/json");
    } else if (route("POST", "/api/v2/user/login/")) {
        const auto user = m_users.find(field(body, "email"));
        // Unknown, deleted and wrong-password logins share one reply, so a client cannot tell them
        // apart.
        if (user == m_users.end() || user->second->deleted || user->second->password != field(body, "password")) {
            reply(response, envelope(1, QStringLiteral("邮箱或密码错误")));
            return;
        }
        const QString uuid = field(body, "device_uuid");
        bool known = false;
        // Devices are recognised by uuid, so logging in again from the same one adds no second
        // entry.
        for (const QJsonValue &device : std::as_const(user->second->devices))
            known = known || device.toObject().value(QStringLiteral("device_uuid")).toString() == uuid;
        if (!known)
            user->second->devices.append(QJsonObject{{QStringLiteral("id"), m_nextId++},
                                                     {QStringLiteral("device_uuid"), uuid},
                                                     {QStringLiteral("device_name"), field(body, "device_name")},
                                                     {QStringLiteral("created"), QStringLiteral("2024-05-01T08:00:00.000+08:00")}});
        // With the counter at 5, a login from a new device gives that device id 5 and the token
        // number 6; from a known device the token takes 5.
        const QString token = QStringLiteral("tok-%1-secret").arg(m_nextId++);
        m_tokens[token] = Token{user->first, uuid};
        QJsonObject answer = envelope(0, QStringLiteral("ok"));
        answer.insert(QStringLiteral("token"), token);
        answer.insert(QStringLiteral("name"), user->second->username);
        reply(response, answer);
    } else if (route("POST", "/api/v1/user/mailcode/")) {
        const QString email = field(body, "email");
        // A deleted account does not block its email, so it can be registered again.
        if (m_users.count(email) && !m_users.at(email)->deleted) {
            reply(response, envelope(2, QStringLiteral("邮箱已注册")));
            return;
        }
        // The counter is raised first, so the first code is 481517. It is shared with password
        // resets, and a new code replaces the pending one for that email.
        m_mailCodes[email] = QStringLiteral("%1").arg(481516 + ++m_codeCounter);
        reply(response, envelope(0, QStringLiteral("ok")));
    } else if (route("POST", "/api/v2/user/signin/")) {
        const QString email = field(body, "email");
        // Indexing creates an empty entry for an unknown email. Without the emptiness test, a
        // request lacking a mailcode would match it.
        if (m_mailCodes[email].isEmpty() || m_mailCodes[email] != field(body, "mailcode")) {
            reply(response, envelope(3, QStringLiteral("验证码错误")));
            return;
        }
        // A code works once; signing in again needs a new one.
        m_mailCodes.erase(email);
        auto user = std::make_shared<User>();
        user->email = email;
        user->username = field(body, "username");
        user->password = field(body, "password");
        // This also replaces a deleted account, so the new one starts with no devices and a
        // balance of 0.
        m_users[email] = user;
        reply(response, envelope(0, QStringLiteral("ok")));
    } else if (route("GET", "/api/v2/user/user/")) {
        if (User *user = authorise(request, response)) {
            QJsonObject answer = envelope(0, QStringLiteral("ok"));
            // The balance is sent as a string here, but as a number by the point route.
            answer.insert(QStringLiteral("data"),
                          QJsonObject{{QStringLiteral("username"), user->username},
                                      {QStringLiteral("email"), user->email},
                                      {QStringLiteral("wallet"),
                                       QJsonObject{{QStringLiteral("balance"), QString::number(user->balance)}}}});
            reply(response, answer);
        }
    } else if (route("POST", "/api/v2/user/token/refresh/")) {
        // The token is looked up directly because authorise would turn away an expired one, which
        // is what a client comes here to renew.
        const QString token = QString::fromStdString(request.get_header_value("Token"));
        const auto found = m_tokens.find(token);
        if (found == m_tokens.end() || found->second.revoked) {
            reply(response, envelope(1, QStringLiteral("刷新被拒绝")));
            return;
        }
        // The old token is spent, so refreshing with it a second time is refused.
        found->second.revoked = true;
        const QString fresh = QStringLiteral("tok-%1-secret").arg(m_nextId++);
        // The device uuid carries over, so removing the device also revokes refreshed tokens.
        m_tokens[fresh] = Token{found->second.email, found->second.deviceUuid};
        QJsonObject answer = envelope(0, QStringLiteral("ok"));
        answer.insert(QStringLiteral("token"), fresh);
        reply(response, answer);
    } else if (route("GET", "/api/v1/user/device/")) {
        if (User *user = authorise(request, response)) {
            QJsonObject answer = envelope(0, QStringLiteral("ok"));
            answer.insert(QStringLiteral("data"), user->devices);
            reply(response, answer);
        }
    } else if (method == QLatin1String("DELETE") && path.startsWith(QLatin1String("/api/v1/user/device/"))) {
        if (User *user = authorise(request, response)) {
            // Split at the slashes, /api/v1/user/device/7/ has an empty part 0 and the id in part
            // 5. Text that is not a number becomes 0.
            const int id = path.section(QLatin1Char('/'), 5, 5).toInt();
            for (qsizetype i = 0; i < user->devices.size(); ++i) {
                const QJsonObject device = user->devices.at(i).toObject();
                if (device.value(QStringLiteral("id")).toInt() != id)
                    continue;
                user->devices.removeAt(i);
                // Revoking by uuid logs the device out. If it is the caller's own, this reply
                // still succeeds and the next call gets 403.
                for (auto &entry : m_tokens)
                    if (entry.second.deviceUuid == device.value(QStringLiteral("device_uuid")).toString())
                        entry.second.revoked = true;
                reply(response, envelope(0, QStringLiteral("ok")));
                return;
            }
            reply(response, envelope(3, QStringLiteral("设备不存在")));
        }
    } else if (route("GET", "/api/v1/user/point/")) {
        if (User *user = authorise(request, response)) {
            QJsonObject answer = envelope(0, QStringLiteral("ok"));
            answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("balance"), user->balance}});
            reply(response, answer);
        }
    } else if (route("GET", "/api/v1/user/pointlog/")) {
        if (User *user = authorise(request, response)) {
            // A page that is absent, not a number or below 1 is read as page 1.
            const int page = qMax(1, QString::fromStdString(request.get_param_value("page")).toInt());
            QJsonArray results;
            // With 25 entries and a page size of 10, page 2 covers indexes 10 to 19 and links to
            // page 3, which covers 20 to 24 and has a null next. A page past the end gives an
            // empty list.
            const int first = (page - 1) * user->pageSize;
            for (int i = first; i < qMin<int>(first + user->pageSize, user->log.size()); ++i)
                results.append(QJsonObject{{QStringLiteral("remarks"), user->log.at(i).remarks},
                                           {QStringLiteral("fee"), user->log.at(i).fee},
                                           {QStringLiteral("created"), user->log.at(i).created}});
            const bool more = first + user->pageSize < user->log.size();
            QJsonObject data{{QStringLiteral("results"), results}};
            data.insert(QStringLiteral("next"),
                        more ? QJsonValue(m_nextBase + QStringLiteral("api/v1/user/pointlog/?page=%1").arg(page + 1))
                             : QJsonValue(QJsonValue::Null));
            QJsonObject answer = envelope(0, QStringLiteral("ok"));
            answer.insert(QStringLiteral("data"), data);
            reply(response, answer);
        }
    } else if (route("POST", "/api/v1/shop/utils/translation/")) {
        if (User *user = authorise(request, response)) {
            const QJsonObject texts = body.value(QStringLiteral("source_text")).toObject();
            const QString target = field(body, "target_language");
            // Each text costs one point, and the check comes before the charge: three texts
            // against a balance of 2 are refused and nothing is deducted.
            if (user->balance < texts.size()) {
                reply(response, envelope(3, QStringLiteral("余额不足")));
                return;
            }
            user->balance -= int(texts.size());
            QJsonObject translated;
            // Keys are kept so the client can match results to its texts. Both arguments go into a
            // single arg call, so a %1 inside a text stays as it is; "hi" with target "en" becomes
            // "[en] hi".
            for (auto it = texts.begin(); it != texts.end(); ++it)
                translated.insert(it.key(), QStringLiteral("[%1] %2").arg(target, it.value().toString()));
            QJsonObject answer = envelope(0, QStringLiteral("ok"));
            answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("target_language"), target},
                                                              {QStringLiteral("translated_text"), translated}});
            reply(response, answer);
        }
    } else if (route("POST", "/api/v2/user/delete/")) {
        if (User *user = authorise(request, response)) {
            if (user->password != field(body, "password")) {
                reply(response, envelope(5, QStringLiteral("密码错误")));
                return;
            }
            // The record is kept but flagged, and all of the account's tokens are revoked,
            // including the one used for this call.
            user->deleted = true;
            for (auto &entry : m_tokens)
                if (entry.second.email == user->email)
                    entry.second.revoked = true;
            reply(response, envelope(0, QStringLiteral("ok")));
        }
    } else if (route("POST", "/api/v1/user/password/reset/")) {
        const QString email = field(body, "email");
        // The reverse of the mailcode route: here the account has to exist.
        if (!m_users.count(email) || m_users.at(email)->deleted) {
            reply(response, envelope(1, QStringLiteral("邮箱未注册")));
            return;
        }
        // Reset and registration codes share one map, so for an email the latest code is the one
        // that counts.
        m_mailCodes[email] = QStringLiteral("%1").arg(271828 + ++m_codeCounter);
        reply(response, envelope(0, QStringLiteral("ok")));
    } else if (route("PATCH", "/api/v1/user/password/reset/")) {
        const QString email = field(body, "email");
        // The account test comes first, so an unknown email leaves no empty entry in m_mailCodes
        // and the at call below cannot throw.
        if (!m_users.count(email) || m_mailCodes[email].isEmpty() || m_mailCodes[email] != field(body, "mailcode")) {
            reply(response, envelope(3, QStringLiteral("验证码错误")));
            return;
        }
        m_mailCodes.erase(email);
        // Only the password changes; tokens issued before the reset keep working.
        m_users.at(email)->password = field(body, "password");
        reply(response, envelope(0, QStringLiteral("ok")));
    } else {
        reply(response, envelope(404, QStringLiteral("no such route")), 404);
    }
}
