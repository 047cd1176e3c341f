/*
 * Takes one inhibit lock from the first desktop service that grants it and keeps that service's
 * address with the cookie, so that end() releases the lock where it was taken.
 */
#include "media/keep_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
struct InhibitService
{
    const char *service, *path, *interface;
};
// Power management first (it blocks sleep), the screen saver second (it blocks idling).
const InhibitService kServices[] = {
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit", "org.freedesktop.PowerManagement.Inhibit"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
};
// Applies to each blocking call, so begin() can hold its thread for about 4 s when neither service
// answers (2 x 2000 ms).
constexpr int kCallTimeoutMs = 2000;
} // namespace

KeepAwake::~KeepAwake()
{
    if (m_held)
        end();
}

int KeepAwake::begin(const QString &application, const QString &reason)
{
    // Holds are not counted: a repeated begin() keeps the first one, and a single end() releases
    // it.
    if (m_held)
        return Success;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return NoSessionBus;
    for (const InhibitService &s : kServices) {
        QDBusMessage call = QDBusMessage::createMethodCall(s.service, s.path, s.interface, QStringLiteral("Inhibit"));
        call << application << reason;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        // An error, a timeout or a reply without a cookie moves on to the next service.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            m_cookie = reply.arguments().constFirst().toUInt();
            m_service = QString::fromLatin1(s.service);
            m_path = QString::fromLatin1(s.path);
            m_interface = QString::fromLatin1(s.interface);
            m_held = true;
            return Success;
        }
    }
    return NoInhibitService;
}

int KeepAwake::end()
{
    if (!m_held)
        return NotHeld;
    // Cleared before the release is tried, so after a failure a second end() returns NotHeld and
    // sends nothing.
    m_held = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return NoSessionBus;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, m_interface, QStringLiteral("UnInhibit"));
    call << m_cookie;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? Success : NoInhibitService;
}
