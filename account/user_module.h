#pragma once
// The client of the maker's account service: sign-in, registration with a mailed code, user data,
// token refresh, devices, points and their log, translation, password reset and account deletion.
//
// One process-wide instance on the GUI thread, reached through UserModule::instance(). Most
// requests return at once and answer through signals; device unbinding, account deletion and the
// two password-reset steps block their caller for at most 5000 ms while events keep flowing.
//
// Before anything is sent the base address (setting "account/apiBase") is checked: an address
// that was never configured or that is not https (loopback hosts excepted) sends nothing and is
// reported like a failed transfer. A token-bearing request refused with HTTP 401 or 403 gets one
// token refresh and is sent once more; a refused refresh ends the session. Tokens and passwords are
// never written to the console, the settings file or a message.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

#include "account/token_store.h"

// The outcome of a blocking request.
struct AccountReply
{
    bool sent = false;                 // false: nothing was sent (no token); the client reported it
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;                 // the transfer's error text (also the cancellation after a time-out)
    int statusCode = 0;                // HTTP status; 0 without a response
    QByteArray body;

    bool failed() const { return error != QNetworkReply::NoError; }
    // True when the transfer failed, the body is no JSON object, or its "code" (0 when missing) is
    // not 0; *reason then gets the error text, a note that the reply is unreadable, or "msg".
    bool refused(QString *reason) const;
};

class UserModule : public QObject
{
    Q_OBJECT

public:
    // The one client; made on the first call.
    static UserModule *instance(QObject *parent = nullptr);

    // Asynchronous requests (their answers come as signals).
    void login(const QString &email, const QString &password);
    void getRegisterCode(const QString &username, const QString &email);
    void emailRegister(const QString &username, const QString &email, const QString &mailcode,
                       const QString &password, const QString &invite);
    void getUserInfo();
    void tokenRefresh();
    void getWebDevicelist();
    void getPoint();
    // The first page of the point log when next is empty, else the page at next (an address on the
    // account service itself; any other address is refused without being requested).
    void getPointLog(const QString &next);
    void requestTranslation(const QString &format_type, const QString &source_language,
                            const QString &target_language, const QJsonObject &source_text);

    // Blocking requests (at most 5000 ms, events keep flowing meanwhile).
    AccountReply unbindWebDevice(int deviceId);
    AccountReply deleteAccount(const QString &password);
    int getResetPasswordCode(const QString &email, QString &errorText);
    int resetPassword(const QString &email, const QString &password, const QString &mailcode, QString &errorText);

    // Local sign-out: nothing is sent; the stored token is removed.
    void signOut();
    bool isLoggedIn() const { return m_signedIn; }
    // True while a token is held: signed in, or a token kept from an earlier run not yet tried.
    bool hasToken() const { return !m_token.isEmpty(); }
    // With a token kept from an earlier run and nobody signed in: one token refresh, whose success
    // counts as signed in and whose refusal drops the kept token. Does nothing otherwise.
    void resumeSession();
    // Drops the point-log page still in flight: its answer is never delivered.
    void cancelPointLog();
    // Drops the translation still in flight: no completion is delivered for it.
    void abortTranslation();
    bool isTranslating() const;
    // Runs the sign-in dialog modally.
    void openLoginWindow();

    // Requests sent and not answered yet.
    int requestsInFlight() const { return int(m_calls.size()); }

    QString deviceUuid() const { return m_deviceUuid; }
    QString deviceName() const { return m_deviceName; }
    // The address of the point log's first page; empty while the service is not configured.
    QString firstPointLogAddress() const;
    TokenStore &tokenStore() { return m_tokenStore; }

    // The balance of the last successful point-balance reply.
    int pointBalance = 0;

    // The installation's identifier as sent to the service ("device_uuid"): a keyed one-way hash
    // (HMAC-SHA256, first 128 bits in hexadecimal) of the machine's unique id, "_", the OS product
    // type. Stable on one machine; the machine's id never leaves it.
    static QString buildDeviceUuid();
    static QString deviceUuidFor(const QByteArray &machineId, const QString &productType);
    // The key material of the token store, which stays on this machine: the machine's unique id in
    // hexadecimal, "_", the OS product type (the form that older installs stored tokens under).
    static QString localDeviceKey();

signals:
    void net_errorFailure(QString errorMessage);
    void net_error403Failure(QString errorMessage);
    void loginSuccess(QString token);
    void loginFailure(QString errorMessage);
    void signOutSuccess();
    void getUserInfoSuccess(QString username, QString email, QString balance);
    void getUserInfoFailure(QString errorMessage);
    void getRegisterCodeSuccess();
    void getRegisterCodeFailure(QString errorMessage);
    void emailRegisterCodeSuccess();
    void emailRegisterFailure(QString errorMessage);
    void tokenRefreshSuccess();
    void tokenRefreshFailure(QString errorMessage);
    void getWebDevicelistSuccess(QJsonArray dataArray);
    void getWebDevicelistFailure(QString errorMessage);
    void getPointSuccess(QJsonObject dataobj);
    void getPointFailure(QString errorMessage);
    void getPointLogSuccess(const QJsonObject dataobj);
    void getPointLogFailure(QString errorMessage);
    void translationCompleted(bool success, int statusCode, QString errorMessage, QJsonObject responseData);
    void UpdataDataSig();
    void start_qProgressSig();
    void end_qProgressSig();

public slots:
    void handleALLResponse(QNetworkReply *reply);
    void handleLoginResponse(QNetworkReply *reply);
    void handleGetUserInfoResponse(QNetworkReply *reply);
    void handlegetRegisterCodeResponse(QNetworkReply *reply);
    void handlegetEmailRegisterResponse(QNetworkReply *reply);
    void handleTokenRefreshResponse(QNetworkReply *reply);
    void handleGetWebDevicelistResponse(QNetworkReply *reply);

private:
    enum class Op {
        Login, RegisterCode, Register, UserInfo, TokenRefresh, DeviceList, Unbind, Point, PointLog,
        Translation, DeleteAccount, ResetCode, Reset
    };
    struct Call;
    using CallPtr = std::shared_ptr<Call>;

    explicit UserModule(QObject *parent);

    void handleGetPointResponse(QNetworkReply *reply);
    void handlePointLogResponse(QNetworkReply *reply);
    void handleTranslationResponse(QNetworkReply *reply, const CallPtr &call);

    // Builds a call for an endpoint path (appended to the base address), or null with the reason.
    CallPtr makeCall(Op op, const QByteArray &verb, const QString &path, QString *why) const;
    // An asynchronous call ready to send, or null once its refusal is reported: no token
    // (getUserInfoFailure(" ")) or an unusable address (as a failed transfer).
    CallPtr prepare(Op op, const QByteArray &verb, const QString &path, bool withToken);
    // "device_uuid", "client_type" and "device_name" of this installation.
    QJsonObject identityFields() const;
    // Sends (or sends again) a call; the reply is remembered until it finishes.
    void send(const CallPtr &call);
    // Reports a call that could not be sent because of its address.
    void refuseAddress(Op op, const QString &why);
    // Runs a blocking call: sends it and waits up to 5000 ms for its outcome.
    AccountReply sendBlocking(const CallPtr &call);
    // Token-requiring operations: false (and getUserInfoFailure(" ")) without a token.
    bool requireToken();

    // A blocking call that could not be sent because of its address.
    static AccountReply refusedBlocking(const QString &why);
    // 0, or -1 with the error text, for a blocking reply of the password-reset rows.
    static int blockingResult(const AccountReply &reply, QString &errorText);
    void saveToken(const QString &token);

    // A 401/403 on a token-bearing call: a refresh and one more try. False when it does not apply.
    bool retryAfterRefresh(const CallPtr &call, int status);
    void startRefresh();
    // The end of a refresh, for the calls that waited on it and for a resumed session.
    void refreshSucceeded();
    void refreshRefused(const QString &message);
    // Ends the session without the sign-out confirmation (expired or refused token).
    void dropSession();
    // A call that failed in transfer: its own failure path.
    void failCall(const CallPtr &call, const AccountReply &outcome);
    void completeBlocking(const CallPtr &call, const AccountReply &outcome);

    void reportNetworkError(int status, const QString &errorText);
    static AccountReply outcomeOf(QNetworkReply *reply);

    QString m_deviceUuid;
    QString m_deviceName;
    QString m_clientType;
    QNetworkAccessManager m_manager;
    QNetworkAccessManager *m_pointLogManager;
    bool m_signedIn = false;
    QString m_token;
    TokenStore m_tokenStore;

    QHash<QNetworkReply *, CallPtr> m_calls;
    QList<CallPtr> m_waitingForRefresh; // token-bearing calls refused while the token had expired
    bool m_refreshing = false;          // a refresh for them is in flight
    CallPtr m_refreshCall;              // that refresh
    int m_generation = 0;               // counts sessions: a sign-in or sign-out starts a new one
    bool m_resuming = false;            // the refresh of resumeSession is in flight
    QNetworkReply *m_pointLogReply = nullptr;
    CallPtr m_translation;
};
