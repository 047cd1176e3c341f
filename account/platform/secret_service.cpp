// libsecret's headers come first: they use "signals" as a name, which Qt defines as a keyword.
#include <libsecret/secret.h>

#include "account/platform/secret_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace DesktopSecrets {

namespace {

const char *const kServiceName = "org.freedesktop.secrets";

// Entries are told apart by a single string attribute, "item"; the null name ends the attribute
// list. store(), lookup() and clear() have to share this schema, or an entry written by one would
// not be found by the others.
const SecretSchema *tokenSchema()
{
    // With SECRET_SCHEMA_NONE the schema name takes part in matching, so changing it would hide
    // the entries stored before.
    static const SecretSchema schema = {
        "org.kelvo.lqxocr.Secret",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Cancels a libsecret call that has not returned after the given time.
class Watchdog
{
public:
    // The thread sleeps until the time is up or the destructor reports that the call is over. With
    // 3000 ms, a call that returns after 200 ms ends the thread early and nothing is cancelled;
    // one still running after 3000 ms is cancelled and comes back with an error.
    explicit Watchdog(int timeoutMs) : m_cancellable(g_cancellable_new())
    {
        m_thread = std::thread([this, timeoutMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // wait_for() returns the value of the predicate, so false means that the time ran out
            // first. The predicate also covers spurious wake-ups and a call that finished before
            // the wait began.
            if (!m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; }))
                g_cancellable_cancel(m_cancellable);
        });
    }
    ~Watchdog()
    {
        {
            // Changing m_finished under the mutex keeps the thread from missing the notification
            // between testing the predicate and falling asleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // The thread may still touch the cancellable until it ends, so the join has to precede the
        // unref.
        m_thread.join();
        g_object_unref(m_cancellable);
    }
    GCancellable *cancellable() const { return m_cancellable; }

private:
    GCancellable *m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Takes ownership of the error, which the caller must not use afterwards; null is accepted, since
// store() can fail without one.
void logFailure(const char *what, GError *error)
{
    // The message names the failing step only; secrets never reach it.
    qWarning().noquote() << "Secret Service:" << what << "failed:" << (error ? error->message : "unknown error");
    if (error)
        g_error_free(error);
}

bool sessionBusAddressKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

bool available(int timeoutMs)
{
    // Connecting with no known address could make the D-Bus library try to launch a bus, so this
    // test comes first.
    if (!sessionBusAddressKnown())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Both questions go to the bus daemon, not to the Secret Service, so asking does not start the
    // service. Each call has its own limit: with 500 ms, the two can take about 1000 ms together.
    const auto ask = [&](const char *method, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"),
                                                           QString::fromLatin1(method));
        call.setArguments(arguments);
        return bus.call(call, QDBus::Block, timeoutMs);
    };
    const QDBusMessage owner = ask("NameHasOwner", {QString::fromLatin1(kServiceName)});
    if (owner.type() != QDBusMessage::ReplyMessage)
        return false;
    // A running service settles the matter; the list of startable names is requested only when
    // there is none.
    if (!owner.arguments().isEmpty() && owner.arguments().first().toBool())
        return true;
    const QDBusMessage activatable = ask("ListActivatableNames", {});
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty()
           && activatable.arguments().first().toStringList().contains(QString::fromLatin1(kServiceName));
}

std::optional<QString> lookup(const QString &item, int timeoutMs)
{
    Watchdog watchdog(timeoutMs);
    GError *error = nullptr;
    const QByteArray name = item.toUtf8();
    gchar *secret = secret_password_lookup_sync(tokenSchema(), watchdog.cancellable(), &error, "item",
                                                name.constData(), nullptr);
    // A missing entry gives null without an error. Testing the error first lets the caller tell
    // "nothing stored" (empty text) from "could not ask" (nullopt).
    if (error) {
        logFailure("lookup", error);
        return std::nullopt;
    }
    if (!secret)
        return QString();
    const QString value = QString::fromUtf8(secret);
    // libsecret's own function wipes the buffer before releasing it, which g_free() would not do.
    secret_password_free(secret);
    return value;
}

bool store(const QString &item, const QString &label, const QString &secret, int timeoutMs)
{
    Watchdog watchdog(timeoutMs);
    GError *error = nullptr;
    const QByteArray name = item.toUtf8();
    const QByteArray text = secret.toUtf8();
    const QByteArray title = label.toUtf8();
    // The attribute pairs are variadic arguments and need the closing nullptr, or the call would
    // read past them. The byte arrays above keep the passed pointers valid until it returns.
    const gboolean ok = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT, title.constData(),
                                                   text.constData(), watchdog.cancellable(), &error, "item",
                                                   name.constData(), nullptr);
    if (!ok || error) {
        logFailure("store", error);
        return false;
    }
    return true;
}

bool clear(const QString &item, int timeoutMs)
{
    Watchdog watchdog(timeoutMs);
    GError *error = nullptr;
    const QByteArray name = item.toUtf8();
    // The call also returns false when there was nothing to remove, so only the error decides:
    // clearing an absent item counts as success.
    secret_password_clear_sync(tokenSchema(), watchdog.cancellable(), &error, "item", name.constData(), nullptr);
    if (error) {
        logFailure("clear", error);
        return false;
    }
    return true;
}

} // namespace DesktopSecrets
