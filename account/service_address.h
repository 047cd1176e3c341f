#pragma once
// Checks the configured addresses of the maker's services before anything is sent to them.
//
// A service address is usable when it is a valid absolute https address. Plain http is accepted
// only for a loopback host (a stand-in service on this machine). A shipped placeholder (the
// reserved ".invalid" domain) or an empty setting means the service was never configured.

#include <QString>
#include <QUrl>

namespace ServiceAddress {

// The address as a URL, or an invalid QUrl with the reason (a translated text) in *why.
QUrl checked(const QString &address, QString *why);

// The base address of the account service (setting "account/apiBase"), checked; its path ends in "/".
QUrl accountBase(QString *why);

// True for "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString &host);

// True when both addresses have the same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

} // namespace ServiceAddress
