/*
 * Talks to the account service for the whole application and holds the session: the token, the
 * signed-in flag and a generation number that moves on when a session starts or ends. An operation
 * builds a Call, send() issues it and files it in m_calls under its reply, and the finished
 * handler takes it out and answers by signal, or through a nested event loop for the blocking
 * operations. A call refused for its token waits while one shared refresh runs, then is sent again
 * or fails with it. Point-log pages travel on their own network manager with their own handler.
 */
#include "account/user_module.h"

#include "account/account_prompts.h"
#include "account/login_window.h"
#include "account/service_address.h"
#include "model/global_constants.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace {

// Milliseconds. The first two are limits of a single network transfer; the third bounds a whole
// blocking operation, including a token refresh and the second sending it may need.
constexpr int kTransferTimeoutMs = 30000;
constexpr int kTranslationTimeoutMs = 120000;
constexpr int kBlockingTimeoutMs = 5000;

// The fixed identifier of an installation whose machine has no unique id: 25 lower-case letters
// followed by the client type.
const QString kFallbackDeviceLetters = QStringLiteral("lqxocrdeviceidentifierxyz");

// The key of the one-way hash that turns the machine's unique id into the identifier this
// application sends: the same machine gives the same identifier every time, other applications
// hashing the same id with their own keys get unrelated ones, and the id cannot be read back. It
// identifies the application; it is no secret.
const QByteArray kDeviceIdKey = QByteArrayLiteral("LQXOCR device identifier 5e0c9b7a-3f21-4d86-a6b2-91d4c8e07f13");
// Bytes of the hash kept (128 bits, written as 32 hexadecimal digits like the machine id).
constexpr int kDeviceIdBytes = 16;

// The paths have no leading slash because makeCall appends them directly to the base address's
// path, which therefore has to end with one.
const char *const kLoginPath = "api/v2/user/login/";
const char *const kRegisterCodePath = "api/v1/user/mailcode/";
const char *const kRegisterPath = "api/v2/user/signin/";
const char *const kUserInfoPath = "api/v2/user/user/";
const char *const kTokenRefreshPath = "api/v2/user/token/refresh/";
const char *const kDevicePath = "api/v1/user/device/";
const char *const kPointPath = "api/v1/user/point/";
const char *const kPointLogPath = "api/v1/user/pointlog/";
const char *const kTranslationPath = "api/v1/shop/utils/translation/";
const char *const kDeletePath = "api/v2/user/delete/";
const char *const kPasswordResetPath = "api/v1/user/password/reset/";

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The body as a JSON object; false when it is none (an empty object is then returned).
bool parseObject(const QByteArray &body, QJsonObject *object)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    *object = document.object();
    return document.isObject();
}

int httpStatusOf(QNetworkReply *reply)
{
    // Without an HTTP response the attribute is an invalid QVariant, which converts to 0. Status 0
    // therefore stands for a request that got no HTTP answer, such as a timeout or an aborted
    // transfer.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString unreadableReplyText()
{
    return QCoreApplication::translate("UserModule", "服务器的回复无法识别");
}

QString missingTokenText()
{
    return QCoreApplication::translate("UserModule", "服务器的回复中没有令牌");
}

bool isAuthRefusal(int status)
{
    // Either status makes a call that carried the token a candidate for a refresh, and makes a
    // waiting translation end with the code for signing in again.
    return status == 401 || status == 403;
}

// Why a sign-in did not get through, as the account window tells a failed request: the service's
// own message when its refusal carries one, otherwise the status and the network's reason.
QString signInFailureText(int status, const QString &errorText, const QByteArray &body)
{
    QJsonObject object;
    if (parseObject(body, &object)) {
        const QString message = object.value(QStringLiteral("msg")).toString().trimmed();
        if (!message.isEmpty())
            return message;
    }
    return QCoreApplication::translate("UserModule", "网络请求错误") + QStringLiteral("\n\nstatusCode:")
        + QString::number(status) + QLatin1Char('\n') + errorText;
}

} // namespace

// Tests in order: the transfer, the readability of the body, then the service's own code. An HTTP
// success with code 5 is still a refusal, while an object without a numeric code counts as code 0
// and passes. The reason is written on refusal and left untouched otherwise.
bool AccountReply::refused(QString *reason) const
{
    if (failed()) {
        *reason = errorText;
        return true;
    }
    QJsonObject object;
    if (!parseObject(body, &object)) {
        *reason = unreadableReplyText();
        return true;
    }
    if (object.value(QStringLiteral("code")).toInt(0) != 0) {
        *reason = object.value(QStringLiteral("msg")).toString();
        return true;
    }
    return false;
}

// One request from its building to its answer. It is shared between m_calls, the waiting list and
// the pointers to the current refresh or translation, so it outlives its network reply and can be
// sent again with the same address and body.
struct UserModule::Call
{
    Op op = Op::Login;
    QByteArray verb;
    QUrl url;
    QByteArray body;
    bool withToken = false;
    bool showsBusy = false;   // start_qProgressSig once sent
    bool resent = false;      // already sent again after a refresh: never refreshed twice
    int timeoutMs = kTransferTimeoutMs;
    int generation = 0;       // the session it belongs to
    QString sentWith;         // the token it was last sent with
    QNetworkReply *reply = nullptr;
    // Blocking calls.
    bool blocking = false;
    bool finished = false;
    AccountReply outcome;
    QEventLoop *loop = nullptr;
};

UserModule *UserModule::instance(QObject *parent)
{
    // Built on the first call; the parent passed then is the one that counts, and a parent given
    // later is ignored.
    static UserModule *client = new UserModule(parent);
    return client;
}

UserModule::UserModule(QObject *parent)
    : QObject(parent),
      m_deviceUuid(buildDeviceUuid()),
      m_deviceName(QSysInfo::machineHostName()),
      m_clientType(GlobalConstants::CLIENT_TYPE),
      m_pointLogManager(new QNetworkAccessManager(this)),
      m_tokenStore(localDeviceKey())
{
    // A loaded token by itself signs nobody in: m_signedIn is set by a successful login or by the
    // refresh that resumeSession starts.
    m_token = m_tokenStore.load();
    // The two managers must keep separate handlers. Both handlers take the call out of m_calls, so
    // a reply delivered to both would be found by just the first.
    connect(&m_manager, &QNetworkAccessManager::finished, this, &UserModule::handleALLResponse);
    connect(m_pointLogManager, &QNetworkAccessManager::finished, this, &UserModule::handlePointLogResponse);
}

QString UserModule::buildDeviceUuid()
{
    return deviceUuidFor(QSysInfo::machineUniqueId(), QSysInfo::productType());
}

QString UserModule::deviceUuidFor(const QByteArray &machineId, const QString &productType)
{
    if (machineId.isEmpty())
        return kFallbackDeviceLetters + GlobalConstants::CLIENT_TYPE;
    // HMAC-SHA-256 gives 32 bytes, of which the first 16 are kept and written as 32 hexadecimal
    // digits. With the product type "ubuntu" the identifier is 32 + 1 + 6 = 39 characters long.
    const QByteArray hash =
        QMessageAuthenticationCode::hash(machineId, kDeviceIdKey, QCryptographicHash::Sha256).left(kDeviceIdBytes);
    return QString::fromLatin1(hash.toHex()) + QLatin1Char('_') + productType;
}

QString UserModule::localDeviceKey()
{
    // This key is made from the unhashed machine id and goes to the token store, whereas requests
    // carry the hashed identifier. Where the id is already 32 hexadecimal characters of text,
    // toHex encodes those characters again and gives 64.
    const QString hex = QString::fromLatin1(QSysInfo::machineUniqueId().toHex());
    if (hex.isEmpty())
        return kFallbackDeviceLetters + GlobalConstants::CLIENT_TYPE;
    return hex + QLatin1Char('_') + QSysInfo::productType();
}

QString UserModule::firstPointLogAddress() const
{
    QUrl base = ServiceAddress::accountBase(nullptr);
    if (!base.isValid())
        return QString();
    base.setPath(base.path() + QLatin1String(kPointLogPath));
    return base.toString();
}

// ---- building and sending -------------------------------------------------------------------

UserModule::CallPtr UserModule::makeCall(Op op, const QByteArray &verb, const QString &path, QString *why) const
{
    // An invalid base address yields a null call with the explanation in why, and the caller has
    // to report it. Otherwise the call is stamped with the current generation, by which later
    // replies are matched to the session that asked.
    QUrl url = ServiceAddress::accountBase(why);
    if (!url.isValid())
        return nullptr;
    url.setPath(url.path() + path);
    auto call = std::make_shared<Call>();
    call->op = op;
    call->verb = verb;
    call->url = url;
    call->generation = m_generation;
    return call;
}

// Serves the first sending and the repeat after a refresh alike. The token is read here and not
// when the call is built, so a repeated call picks up the renewed one without being changed.
void UserModule::send(const CallPtr &call)
{
    QNetworkRequest request(call->url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect never takes the token to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // A blocking call gets no transfer limit of its own, since the timer in sendBlocking ends it,
    // even while it waits for a refresh and has no transfer at all.
    if (!call->blocking)
        request.setTransferTimeout(call->timeoutMs);
    if (call->withToken) {
        // Remembered so that a refusal can be told apart from one that concerns a token already
        // replaced in the meantime.
        call->sentWith = m_token;
        request.setRawHeader(QByteArrayLiteral("Token"), m_token.toUtf8());
    }
    QNetworkAccessManager &manager = call->op == Op::PointLog ? *m_pointLogManager : m_manager;
    QNetworkReply *reply = nullptr;
    if (call->verb == "GET")
        reply = manager.get(request);
    else if (call->verb == "POST")
        reply = manager.post(request, call->body);
    else if (call->verb == "DELETE")
        reply = manager.deleteResource(request);
    else
        reply = manager.sendCustomRequest(request, call->verb, call->body);
    call->reply = reply;
    // The handlers find a call through this map. Removing a reply from it is how a cancelled
    // request is disowned: its finished signal still comes, but finds no call and is dropped.
    m_calls.insert(reply, call);
    if (call->op == Op::PointLog)
        m_pointLogReply = reply;
    if (call->showsBusy)
        emit start_qProgressSig();
}

// Answers a call that could not be built, using the signals of a failed request with status 0, so
// listeners need no separate case. The blocking operations do not come here; they use
// refusedBlocking.
void UserModule::refuseAddress(Op op, const QString &why)
{
    qWarning().noquote() << "Account request not sent:" << why;
    switch (op) {
    case Op::Login:
        // A sign-in is answered by its own signal, which the sign-in dialog shows.
        emit loginFailure(signInFailureText(0, why, QByteArray()));
        break;
    case Op::PointLog:
        emit getPointLogFailure(why);
        break;
    case Op::Translation:
        emit translationCompleted(false, 1, QStringLiteral("Error: ") + why, QJsonObject());
        break;
    default:
        emit net_errorFailure(QStringLiteral("\nstatusCode:0\n") + why);
        break;
    }
}

bool UserModule::requireToken()
{
    if (!m_token.isEmpty())
        return true;
    // The signal is the same whichever operation lacked the token, and the account page answers it
    // by offering a sign-in. The single space is what that page trims to detect that no reason was
    // given.
    emit getUserInfoFailure(QStringLiteral(" "));
    return false;
}

// Makes an asynchronous call look synchronous by running a nested event loop until
// completeBlocking quits it. Other events and signals are handled meanwhile, so the caller's
// surroundings can change before this returns. The 5000 ms cover everything: if a refusal arrives
// after 1000 ms, the refresh and the second sending share the remaining 4000.
AccountReply UserModule::sendBlocking(const CallPtr &call)
{
    call->blocking = true;
    send(call);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [this, call] {
        qDebug() << "Request timeout";
        if (call->reply)
            call->reply->abort(); // finishes with the cancellation, reported by the dispatcher
        // Aborting normally delivers the finished signal at once, and the dispatcher then
        // completes the call through failCall. The branch below is for a call that has no transfer
        // to abort or whose abort did not report back.
        if (!call->finished) {
            // Still waiting for a token refresh (it goes on for the others), or a transfer that did
            // not end when aborted: this call ends here, and nothing that comes later answers it.
            m_waitingForRefresh.removeAll(call);
            // The reply is taken off the call and out of m_calls together, so a late finished
            // signal cannot reach a call that has already been answered.
            if (QNetworkReply *reply = std::exchange(call->reply, nullptr))
                m_calls.remove(reply);
            AccountReply cancelled;
            cancelled.sent = true;
            cancelled.error = QNetworkReply::OperationCanceledError;
            cancelled.errorText = QStringLiteral("Operation canceled"); // the network layer's own text for an aborted transfer
            emit net_errorFailure(QStringLiteral("\nstatusCode:0\n") + cancelled.errorText);
            completeBlocking(call, cancelled);
        }
    });
    timer.start(kBlockingTimeoutMs);
    // Entering the loop for a finished call would wait for a quit that no longer comes, because
    // completeBlocking ignores a call it has already completed.
    if (!call->finished) {
        call->loop = &loop;
        loop.exec();
        call->loop = nullptr;
    }
    return call->outcome;
}

void UserModule::completeBlocking(const CallPtr &call, const AccountReply &outcome)
{
    // The first outcome wins. A timeout and a late reply can both try to complete the same call,
    // and the second attempt must not overwrite what the caller is about to receive.
    if (call->finished)
        return;
    call->finished = true;
    call->outcome = outcome;
    if (call->loop)
        call->loop->quit();
}

AccountReply UserModule::outcomeOf(QNetworkReply *reply)
{
    AccountReply outcome;
    outcome.sent = true;
    outcome.error = reply->error();
    outcome.errorText = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    outcome.statusCode = httpStatusOf(reply);
    // An aborted reply is closed and cannot be read, hence the check. Reading drains the reply, so
    // this is to be called once per reply; a second call would return an empty body.
    if (reply->isReadable())
        outcome.body = reply->readAll();
    return outcome;
}

void UserModule::reportNetworkError(int status, const QString &errorText)
{
    // 403 has its own signal, which the account page turns into an offer to sign in again. Other
    // statuses, 401 included, go out as text, for example "statusCode:500" followed by the
    // network's reason on the next line.
    if (status == 403) {
        qDebug() << "Request failed with 403 Forbidden error.";
        emit net_error403Failure(errorText);
        return;
    }
    emit net_errorFailure(QStringLiteral("\nstatusCode:") + QString::number(status) + QLatin1Char('\n') + errorText);
}

// ---- the dispatcher -------------------------------------------------------------------------

void UserModule::handleALLResponse(QNetworkReply *reply)
{
    // The reply is still emitting its signal here, so it is scheduled for deletion and not deleted
    // directly.
    reply->deleteLater();
    const CallPtr call = m_calls.take(reply);
    if (!call)
        return; // dropped on purpose (a closed translation dialog)
    call->reply = nullptr;
    emit end_qProgressSig();

    if (reply->error() != QNetworkReply::NoError) {
        const int status = httpStatusOf(reply);
        // The refresh slot is freed before the failure is handled, so a reaction to it can start a
        // new one. A 401 or 403 with calls waiting or a kept token being tried ends the session.
        // Other failures, such as a lost connection with status 0, run on to reportNetworkError
        // and failCall, which fail the waiting calls but keep the token.
        if (call->op == Op::TokenRefresh) {
            m_refreshCall.reset();
            m_refreshing = false;
            if (isAuthRefusal(status) && (!m_waitingForRefresh.isEmpty() || m_resuming)) {
                refreshRefused(reply->errorString());
                return;
            }
        } else if (retryAfterRefresh(call, status)) {
            return;
        } else if (isAuthRefusal(status) && call->withToken && call->generation != m_generation) {
            // Refused with the token of a session that has ended while it travelled: that ending has
            // been answered already (quietly for a kept token the service no longer takes).
            failCall(call, outcomeOf(reply));
            return;
        }
        const AccountReply outcome = outcomeOf(reply);
        if (call->op == Op::Login) {
            // A sign-in that was refused or did not reach the service is answered by its own signal,
            // which the sign-in dialog shows wherever it was opened from.
            emit loginFailure(signInFailureText(status, outcome.errorText, outcome.body));
            return;
        }
        reportNetworkError(status, outcome.errorText);
        failCall(call, outcome);
        return;
    }

    switch (call->op) {
    case Op::Login:
        handleLoginResponse(reply);
        break;
    case Op::UserInfo:
        handleGetUserInfoResponse(reply);
        break;
    case Op::RegisterCode:
        handlegetRegisterCodeResponse(reply);
        break;
    case Op::Register:
        handlegetEmailRegisterResponse(reply);
        break;
    case Op::TokenRefresh:
        handleTokenRefreshResponse(reply);
        break;
    case Op::DeviceList:
        handleGetWebDevicelistResponse(reply);
        break;
    case Op::Point:
        handleGetPointResponse(reply);
        break;
    case Op::Translation:
        handleTranslationResponse(reply, call);
        break;
    case Op::Unbind:
    case Op::DeleteAccount:
    case Op::ResetCode:
    case Op::Reset:
        // The blocking operations receive the reply uninterpreted, even when the service's code
        // reports an error; AccountReply::refused is what evaluates the body.
        completeBlocking(call, outcomeOf(reply));
        break;
    case Op::PointLog:
        break; // answered on its own manager
    }
}

// Gives a failed call the ending its kind of caller waits for. A failed refresh passes its error
// on to the waiting calls by calling this again; a refresh is never put on the waiting list
// itself, so that goes one level deep.
void UserModule::failCall(const CallPtr &call, const AccountReply &outcome)
{
    switch (call->op) {
    case Op::Translation:
        if (m_translation == call)
            m_translation.reset();
        // A refused token means: sign in again.
        if (isAuthRefusal(outcome.statusCode))
            emit translationCompleted(false, 4, outcome.errorText, QJsonObject());
        else
            emit translationCompleted(false, 1, QStringLiteral("Error: ") + outcome.errorText, QJsonObject());
        break;
    case Op::PointLog:
        emit getPointLogFailure(outcome.errorText);
        break;
    case Op::Unbind:
    case Op::DeleteAccount:
    case Op::ResetCode:
    case Op::Reset:
        completeBlocking(call, outcome);
        break;
    case Op::TokenRefresh: {
        // The refresh did not get through: the calls that waited for it fail with its error.
        m_resuming = false;
        // The list is emptied before the loop because failCall emits signals, and a receiver may
        // start or cancel calls that change the list while it is being walked.
        const QList<CallPtr> waiting = std::exchange(m_waitingForRefresh, {});
        for (const CallPtr &waiter : waiting)
            failCall(waiter, outcome);
        break;
    }
    default:
        break; // the dispatcher's error signal was the answer
    }
}

// ---- expired tokens -------------------------------------------------------------------------

bool UserModule::retryAfterRefresh(const CallPtr &call, int status)
{
    // Returning true means the call has been taken over and the caller must not report it.
    // Excluded are calls without a token, calls already repeated, and calls of an earlier session,
    // which must not be sent again under the account signed in now.
    if (!isAuthRefusal(status) || !call->withToken || call->resent || m_token.isEmpty()
        || call->generation != m_generation)
        return false;
    // Suppose two calls leave with token A and both are refused. The first causes a refresh to
    // token B; if the second refusal arrives after that, its sentWith is still A, so it is
    // repeated with B and no second refresh is made.
    if (call->sentWith != m_token) {
        // The token was renewed while this call travelled: it only needs the new one.
        call->resent = true;
        send(call);
        return true;
    }
    // Queued before the refresh starts: when the address is invalid, startRefresh fails the
    // waiting calls immediately, and a call added afterwards would be left without an answer.
    m_waitingForRefresh.append(call);
    if (!m_refreshing)
        startRefresh();
    return true;
}

void UserModule::startRefresh()
{
    QString why;
    const CallPtr call = makeCall(Op::TokenRefresh, "POST", QLatin1String(kTokenRefreshPath), &why);
    if (!call) {
        refuseAddress(Op::TokenRefresh, why);
        AccountReply outcome;
        outcome.error = QNetworkReply::ProtocolUnknownError;
        outcome.errorText = why;
        m_resuming = false;
        const QList<CallPtr> waiting = std::exchange(m_waitingForRefresh, {});
        for (const CallPtr &waiter : waiting)
            failCall(waiter, outcome);
        return;
    }
    // The refresh authenticates with the very token it is to replace. It is itself never retried,
    // because the dispatcher handles a failed refresh before it considers retryAfterRefresh.
    call->withToken = true;
    call->showsBusy = true;
    call->body = jsonBody(identityFields());
    // Callers look at this flag first, so that one refresh serves the calls refused while it
    // travels.
    m_refreshing = true;
    m_refreshCall = call;
    send(call);
}

void UserModule::refreshSucceeded()
{
    // The first successful refresh of a kept token is what turns it into a session. A refresh
    // during a running session leaves the flag alone and announces no change.
    if (std::exchange(m_resuming, false) && !m_signedIn) {
        m_signedIn = true;
        emit UpdataDataSig();
    }
    const QList<CallPtr> waiting = std::exchange(m_waitingForRefresh, {});
    for (const CallPtr &call : waiting) {
        // Marks the second and last sending, so a call refused even with the new token is reported
        // and does not start another refresh.
        call->resent = true;
        call->generation = m_generation;
        send(call);
    }
}

void UserModule::refreshRefused(const QString &message)
{
    // Both values are taken before dropSession, whose signal may run code that starts new calls or
    // another attempt.
    const bool resuming = std::exchange(m_resuming, false);
    const QList<CallPtr> waiting = std::exchange(m_waitingForRefresh, {});
    if (waiting.isEmpty() && !resuming)
        return; // a refresh asked for on its own: its failure signal is the answer
    // The session ends before the waiting calls fail, so whoever reacts to their failures already
    // finds no token and nobody signed in.
    dropSession();
    // A token kept from an earlier run that the service no longer takes ends quietly: the window
    // simply shows nobody signed in. A session of this run that ends so is announced.
    if (!resuming)
        emit net_error403Failure(message);
    AccountReply refused;
    refused.sent = true;
    refused.error = QNetworkReply::AuthenticationRequiredError;
    // The refresh may have been refused in the body of a successful HTTP reply, so 401 is set by
    // hand. With it failCall ends a waiting translation with code 4, meaning sign in again, and
    // not with the general code 1.
    refused.statusCode = 401;
    refused.errorText = message;
    for (const CallPtr &call : waiting)
        failCall(call, refused);
}

// Ends the session without emitting signOutSuccess, so the page does not announce a sign-out the
// user did not ask for. Listeners learn of it from UpdataDataSig and have to check isLoggedIn.
void UserModule::dropSession()
{
    m_tokenStore.clear();
    QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
        .setValue(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY, QString());
    m_signedIn = false;
    m_token.clear();
    pointBalance = 0;
    // Calls still travelling keep the old number, so their refusals no longer start a refresh.
    ++m_generation;
    emit UpdataDataSig();
}

void UserModule::resumeSession()
{
    if (m_signedIn || m_token.isEmpty() || m_resuming)
        return;
    // Set before the refresh starts, since that is how its outcome is recognised as the trial of a
    // kept token. If a refresh is already in flight, the trial simply shares its result.
    m_resuming = true;
    if (!m_refreshing)
        startRefresh();
}

// ---- operations -----------------------------------------------------------------------------

UserModule::CallPtr UserModule::prepare(Op op, const QByteArray &verb, const QString &path, bool withToken)
{
    // The token is checked before the address. A null result means the failure has already been
    // signalled, so callers just return and must not report it again.
    if (withToken && !requireToken())
        return nullptr;
    QString why;
    const CallPtr call = makeCall(op, verb, path, &why);
    if (!call) {
        refuseAddress(op, why);
        return nullptr;
    }
    call->withToken = withToken;
    // Point-log pages and translations run without the busy indicator.
    call->showsBusy = op != Op::PointLog && op != Op::Translation;
    return call;
}

QJsonObject UserModule::identityFields() const
{
    return {{QStringLiteral("device_uuid"), m_deviceUuid},
            {QStringLiteral("client_type"), m_clientType},
            {QStringLiteral("device_name"), m_deviceName}};
}

void UserModule::login(const QString &email, const QString &password)
{
    // Sent without the token, so a 401 for a wrong password is a plain login failure and never
    // starts a refresh of a session kept from before.
    const CallPtr call = prepare(Op::Login, "POST", QLatin1String(kLoginPath), false);
    if (!call)
        return;
    QJsonObject body = identityFields();
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    call->body = jsonBody(body);
    send(call);
}

void UserModule::getRegisterCode(const QString &username, const QString &email)
{
    const CallPtr call = prepare(Op::RegisterCode, "POST", QLatin1String(kRegisterCodePath), false);
    if (!call)
        return;
    call->body = jsonBody({{QStringLiteral("username"), username}, {QStringLiteral("email"), email}});
    send(call);
}

void UserModule::emailRegister(const QString &username, const QString &email, const QString &mailcode,
                               const QString &password, const QString &invite)
{
    const CallPtr call = prepare(Op::Register, "POST", QLatin1String(kRegisterPath), false);
    if (!call)
        return;
    call->body = jsonBody({{QStringLiteral("username"), username},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("mailcode"), mailcode},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("invite"), invite}});
    send(call);
}

void UserModule::getUserInfo()
{
    if (const CallPtr call = prepare(Op::UserInfo, "GET", QLatin1String(kUserInfoPath), true))
        send(call);
}

void UserModule::tokenRefresh()
{
    if (!requireToken())
        return;
    if (m_refreshing)
        return; // the refresh in flight answers this one too
    startRefresh();
}

void UserModule::getWebDevicelist()
{
    const CallPtr call = prepare(Op::DeviceList, "GET", QLatin1String(kDevicePath), true);
    if (!call)
        return;
    call->url.setQuery(QUrlQuery{{QStringLiteral("client_type"), m_clientType}});
    send(call);
}

AccountReply UserModule::unbindWebDevice(int deviceId)
{
    // The missing token has been announced by requireToken, so a default reply is returned without
    // waiting. An invalid address comes back differently, as a reply marked sent that carries the
    // reason.
    if (!requireToken())
        return AccountReply();
    QString why;
    // For device 7 the path becomes "api/v1/user/device/7/".
    const CallPtr call = makeCall(Op::Unbind, "DELETE",
                                  QLatin1String(kDevicePath) + QString::number(deviceId) + QLatin1Char('/'), &why);
    if (!call)
        return refusedBlocking(why);
    call->withToken = true;
    return sendBlocking(call);
}

void UserModule::getPoint()
{
    if (const CallPtr call = prepare(Op::Point, "GET", QLatin1String(kPointPath), true))
        send(call);
}

void UserModule::getPointLog(const QString &next)
{
    const CallPtr call = prepare(Op::PointLog, "GET", QLatin1String(kPointLogPath), true);
    if (!call)
        return;
    if (!next.isEmpty()) {
        // The following page is asked for only on the account service itself, so the token never
        // travels anywhere else.
        const QUrl nextUrl(next, QUrl::StrictMode);
        if (!nextUrl.isValid() || !ServiceAddress::sameOrigin(nextUrl, call->url)) {
            const QString refusal = tr("积分记录的下一页不在账号服务上: %1").arg(next);
            qWarning().noquote() << refusal;
            emit getPointLogFailure(refusal);
            return;
        }
        call->url = nextUrl;
    }
    // Placed after the checks, so a refused next address leaves the page already being loaded
    // undisturbed.
    cancelPointLog(); // one page at a time
    send(call);
}

void UserModule::cancelPointLog()
{
    // A page waiting for a refresh has no reply to abort, so it must be taken off the waiting list
    // or it would be sent after the refresh.
    m_waitingForRefresh.erase(std::remove_if(m_waitingForRefresh.begin(), m_waitingForRefresh.end(),
                                             [](const CallPtr &call) { return call->op == Op::PointLog; }),
                              m_waitingForRefresh.end());
    if (QNetworkReply *reply = std::exchange(m_pointLogReply, nullptr)) {
        // Disowned before the abort, because aborting can deliver the finished signal immediately;
        // the handler then finds no call and reports no failure for a page that was cancelled.
        m_calls.remove(reply);
        reply->abort();
    }
}

void UserModule::handlePointLogResponse(QNetworkReply *reply)
{
    reply->deleteLater();
    // Compared first, because an older reply that finishes late must not clear the pointer to the
    // newer page.
    if (m_pointLogReply == reply)
        m_pointLogReply = nullptr;
    const CallPtr call = m_calls.take(reply);
    if (!call)
        return; // superseded by a newer page request
    call->reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        if (retryAfterRefresh(call, httpStatusOf(reply)))
            return;
        emit getPointLogFailure(reply->errorString());
        return;
    }
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object)) {
        emit getPointLogFailure(unreadableReplyText());
        return;
    }
    // Unlike in the other handlers, a missing code becomes -1 and counts as a failure here, not as
    // success.
    const int code = object.value(QStringLiteral("code")).toInt(-1);
    if (code != 0) {
        const QString message = object.value(QStringLiteral("msg")).toString();
        if (!message.isEmpty())
            emit getPointLogFailure(message);
        return;
    }
    emit getPointLogSuccess(object.value(QStringLiteral("data")).toObject());
}

void UserModule::requestTranslation(const QString &format_type, const QString &source_language,
                                    const QString &target_language, const QJsonObject &source_text)
{
    // Checked here and not left to requireToken, so the answer arrives through
    // translationCompleted with code 4 and the general signal for a missing token stays silent.
    if (m_token.isEmpty()) {
        emit translationCompleted(false, 4, tr("没有token"), QJsonObject());
        return;
    }
    if (target_language.isEmpty() || format_type.isEmpty() || source_language.isEmpty() || source_text.isEmpty()) {
        emit translationCompleted(false, 1, tr("内容为空!不能翻译"), QJsonObject());
        return;
    }
    if (source_language == target_language) {
        emit translationCompleted(false, 1, tr("译文语言和原文不能相同"), QJsonObject());
        return;
    }
    const CallPtr call = prepare(Op::Translation, "POST", QLatin1String(kTranslationPath), true);
    if (!call)
        return;
    // The earlier translation is given up once the new request has passed its checks. It ends
    // without a translationCompleted, so a receiver hears just about the newer one.
    abortTranslation(); // one translation at a time
    call->timeoutMs = kTranslationTimeoutMs;
    call->body = jsonBody({{QStringLiteral("format_type"), format_type},
                           {QStringLiteral("source_language"), source_language},
                           {QStringLiteral("target_language"), target_language},
                           {QStringLiteral("source_text"), source_text}});
    // Recorded before sending, as isTranslating and abortTranslation depend on it. It stays set
    // while the call waits for a refresh, which therefore still counts as translating.
    m_translation = call;
    send(call);
}

bool UserModule::isTranslating() const
{
    return m_translation != nullptr;
}

void UserModule::abortTranslation()
{
    // The pointer is cleared first, so anything triggered by the abort already sees no translation
    // running. The call may be waiting for a refresh or be in flight, and both places are cleaned.
    const CallPtr call = std::exchange(m_translation, nullptr);
    if (!call)
        return;
    m_waitingForRefresh.removeAll(call);
    if (QNetworkReply *reply = std::exchange(call->reply, nullptr)) {
        m_calls.remove(reply);
        reply->abort();
    }
}

void UserModule::handleTranslationResponse(QNetworkReply *reply, const CallPtr &call)
{
    // Released before any signal goes out, so a receiver of translationCompleted can start the
    // next translation at once. The comparison protects a newer one that has taken its place.
    if (m_translation == call)
        m_translation.reset();
    qDebug() << "开始请求翻译。。。01";
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object)) {
        emit translationCompleted(false, 1, unreadableReplyText(), QJsonObject());
        return;
    }
    const int code = object.value(QStringLiteral("code")).toInt(0);
    if (code != 0) {
        emit translationCompleted(false, code, object.value(QStringLiteral("msg")).toString(), object);
        return;
    }
    const QJsonValue data = object.value(QStringLiteral("data"));
    // The code is 0 at this point, so this failure is reported with success false and code 0;
    // receivers have to go by the flag, not by the code.
    if (!data.isObject() || !data.toObject().value(QStringLiteral("translated_text")).isObject()) {
        emit translationCompleted(false, code, tr("翻译结果中没有译文"), object);
        return;
    }
    qDebug() << "请求翻译成功。。。01";
    emit translationCompleted(true, 0, tr("请求完成"), object);
}

AccountReply UserModule::deleteAccount(const QString &password)
{
    if (!requireToken())
        return AccountReply();
    QString why;
    const CallPtr call = makeCall(Op::DeleteAccount, "POST", QLatin1String(kDeletePath), &why);
    if (!call)
        return refusedBlocking(why);
    call->withToken = true;
    call->body = jsonBody({{QStringLiteral("password"), password}});
    return sendBlocking(call);
}

int UserModule::getResetPasswordCode(const QString &email, QString &errorText)
{
    if (email.isEmpty()) {
        errorText = tr("email is Empty");
        return -1;
    }
    QString why;
    const CallPtr call = makeCall(Op::ResetCode, "POST", QLatin1String(kPasswordResetPath), &why);
    if (!call) {
        errorText = why;
        return -1;
    }
    call->body = jsonBody({{QStringLiteral("email"), email}});
    // Returns 0 on acceptance and -1 otherwise, and blocks until the answer or the 5000 ms limit.
    // No token is involved, so a refusal is final and is not repeated.
    return blockingResult(sendBlocking(call), errorText);
}

int UserModule::resetPassword(const QString &email, const QString &password, const QString &mailcode,
                              QString &errorText)
{
    if (email.isEmpty() || password.isEmpty() || mailcode.isEmpty()) {
        errorText = tr("email or password or mailcode is Empty");
        return -1;
    }
    QString why;
    // The path is the one used to request the code; the verb alone tells the service which step is
    // meant. PATCH has no method of its own in send() and goes through sendCustomRequest together
    // with the body.
    const CallPtr call = makeCall(Op::Reset, "PATCH", QLatin1String(kPasswordResetPath), &why);
    if (!call) {
        errorText = why;
        return -1;
    }
    call->body = jsonBody({{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("mailcode"), mailcode}});
    return blockingResult(sendBlocking(call), errorText);
}

// Gives an invalid address the shape of a failed request. No signal is emitted, in contrast to
// refuseAddress, because the blocking caller gets the reason in the returned reply.
AccountReply UserModule::refusedBlocking(const QString &why)
{
    qWarning().noquote() << "Account request not sent:" << why;
    AccountReply refused;
    refused.sent = true;
    refused.error = QNetworkReply::ProtocolUnknownError;
    refused.errorText = why;
    return refused;
}

int UserModule::blockingResult(const AccountReply &reply, QString &errorText)
{
    return reply.refused(&errorText) ? -1 : 0;
}

// ---- session --------------------------------------------------------------------------------

void UserModule::saveToken(const QString &token)
{
    // The token in memory is replaced before the store is tried, so a failed save costs the
    // automatic sign-in at the next start but not the current session.
    m_token = token;
    if (!m_tokenStore.save(token))
        qWarning() << "The account token could not be kept for the next start";
}

void UserModule::signOut()
{
    // A failure to delete the stored token does not stop the sign-out; the steps below still end
    // the session in memory.
    if (!m_tokenStore.clear()) {
        // A place kept the token: the next start would sign in with it. The user hears of it.
        AccountPrompts::showFailure(tr("退出登录"), tr("无法删除保存的登录凭据，下次启动时可能会再次自动登录。"
                                                    "请在系统的密钥环（如“密码和密钥”）中删除 LQXOCR 的条目。"));
    }
    QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
        .setValue(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY, QString());
    m_signedIn = false;
    m_token.clear();
    pointBalance = 0;
    // If a refresh started in generation 3 returns after this has made it 4,
    // handleTokenRefreshResponse discards its token, so a sign-out is not undone by a late reply.
    ++m_generation;
    // The token and the flag are already cleared, so slots of both signals read the signed-out
    // state.
    emit signOutSuccess();
    emit UpdataDataSig();
}

void UserModule::openLoginWindow()
{
    LoginWindow dialog(nullptr);
    dialog.exec();
}

// ---- reply handlers -------------------------------------------------------------------------

void UserModule::handleLoginResponse(QNetworkReply *reply)
{
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object)) {
        emit loginFailure(unreadableReplyText());
    } else if (const int code = object.value(QStringLiteral("code")).toInt(0); code != 0) {
        emit loginFailure(object.value(QStringLiteral("msg")).toString());
    } else {
        const QString token = object.value(QStringLiteral("token")).toString();
        if (token.isEmpty()) {
            emit loginFailure(missingTokenText());
        } else {
            // Moves on before the new token is stored, so calls still travelling for the previous
            // session are neither refreshed nor repeated with the new account's token.
            ++m_generation;
            saveToken(token);
            // Set before loginSuccess, so that slots asking isLoggedIn get the new state.
            m_signedIn = true;
            emit loginSuccess(token);
        }
    }
    // Emitted after a failed sign-in as well; it says that the state should be read again, not
    // that it changed.
    emit UpdataDataSig();
}

void UserModule::handleGetUserInfoResponse(QNetworkReply *reply)
{
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object)) {
        emit getUserInfoFailure(unreadableReplyText());
        return;
    }
    if (object.value(QStringLiteral("code")).toInt(0) != 0) {
        emit getUserInfoFailure(object.value(QStringLiteral("msg")).toString());
        return;
    }
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    // Missing fields become empty strings. The balance has to arrive as a JSON string, since
    // toString gives an empty result for a number.
    emit getUserInfoSuccess(data.value(QStringLiteral("username")).toString(),
                            data.value(QStringLiteral("email")).toString(),
                            data.value(QStringLiteral("wallet")).toObject().value(QStringLiteral("balance")).toString());
}

void UserModule::handlegetRegisterCodeResponse(QNetworkReply *reply)
{
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object))
        emit getRegisterCodeFailure(unreadableReplyText());
    else if (object.value(QStringLiteral("code")).toInt(0) != 0)
        emit getRegisterCodeFailure(object.value(QStringLiteral("msg")).toString());
    else
        emit getRegisterCodeSuccess();
}

void UserModule::handlegetEmailRegisterResponse(QNetworkReply *reply)
{
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object))
        emit emailRegisterFailure(unreadableReplyText());
    else if (object.value(QStringLiteral("code")).toInt(0) != 0)
        emit emailRegisterFailure(object.value(QStringLiteral("msg")).toString());
    else
        emit emailRegisterCodeSuccess();
}

void UserModule::handleTokenRefreshResponse(QNetworkReply *reply)
{
    // An HTTP success can still be a refusal in the body, so three checks precede the acceptance:
    // a readable object, code 0 and a non-empty token. The refresh slot is freed before any
    // signal, so a receiver can start another refresh.
    const CallPtr call = std::exchange(m_refreshCall, nullptr);
    m_refreshing = false;
    QJsonObject object;
    bool refused = true;
    QString failure;
    if (!parseObject(reply->readAll(), &object))
        failure = unreadableReplyText();
    else if (object.value(QStringLiteral("code")).toInt(0) != 0)
        failure = object.value(QStringLiteral("msg")).toString();
    else if (object.value(QStringLiteral("token")).toString().isEmpty())
        failure = missingTokenText();
    else
        refused = false;
    if (refused) {
        emit tokenRefreshFailure(failure);
        refreshRefused(failure);
        return;
    }
    // The waiting calls are failed with status 401, as after a refused refresh, but no session is
    // dropped, because the one this refresh belonged to is already gone.
    if (!call || call->generation != m_generation) {
        // The session ended while the refresh travelled: its token is not taken up again.
        AccountReply ended;
        ended.sent = true;
        ended.error = QNetworkReply::AuthenticationRequiredError;
        ended.statusCode = 401;
        ended.errorText = tr("已退出登录");
        m_resuming = false;
        const QList<CallPtr> waiting = std::exchange(m_waitingForRefresh, {});
        for (const CallPtr &waiter : waiting)
            failCall(waiter, ended);
        return;
    }
    // Must come before refreshSucceeded: send() reads m_token, and the waiting calls would
    // otherwise leave with the old token again.
    saveToken(object.value(QStringLiteral("token")).toString());
    emit tokenRefreshSuccess();
    refreshSucceeded();
}

void UserModule::handleGetWebDevicelistResponse(QNetworkReply *reply)
{
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object))
        emit getWebDevicelistFailure(unreadableReplyText());
    else if (object.value(QStringLiteral("code")).toInt(0) != 0)
        emit getWebDevicelistFailure(object.value(QStringLiteral("msg")).toString());
    else
        emit getWebDevicelistSuccess(object.value(QStringLiteral("data")).toArray());
}

void UserModule::handleGetPointResponse(QNetworkReply *reply)
{
    QJsonObject object;
    if (!parseObject(reply->readAll(), &object)) {
        emit getPointFailure(unreadableReplyText());
        return;
    }
    if (object.value(QStringLiteral("code")).toInt(0) != 0) {
        emit getPointFailure(object.value(QStringLiteral("msg")).toString());
        return;
    }
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    // Stored before the signal, so a receiver that reads the balance from the client gets the new
    // value. toInt gives 0 when the field is missing, is a string or is not a whole number, such
    // as 12.5.
    pointBalance = data.value(QStringLiteral("balance")).toInt(0);
    emit getPointSuccess(data);
}
