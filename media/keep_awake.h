#pragma once
// Keeping the machine from idle sleep while frames are decoded. The desktop's inhibit interfaces are
// asked over the session D-Bus; without a session bus or a service that answers, a failure code is
// returned and the caller goes on without it.

#include <QString>

class KeepAwake
{
public:
    enum Result { Success = 0, NoSessionBus = 1, NoInhibitService = 2, NotHeld = 3 };

    KeepAwake() = default;
    ~KeepAwake(); // gives back a hold that is still taken
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    // Asks the desktop to keep the machine awake. Returns a Result code (0 = success).
    int begin(const QString &application, const QString &reason);
    // Gives the hold back. Returns a Result code (0 = success).
    int end();
    bool isHeld() const { return m_held; }
    quint32 cookie() const { return m_cookie; }

private:
    bool m_held = false;
    quint32 m_cookie = 0;
    QString m_service, m_path, m_interface;
};
