/*
 * Turns configured text into a QUrl that callers may send to, or into an invalid QUrl plus a
 * reason. checked() applies its tests in order, from missing setting to malformed address to
 * refused scheme, and accountBase() builds on it. Origin comparison and loopback detection work on
 * the address text alone, without a name lookup.
 */
#include "account/service_address.h"

#include "model/global_constants.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace ServiceAddress {

QUrl checked(const QString &address, QString *why)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || GlobalConstants::isPlaceholderAddress(trimmed)) {
        if (why)
            *why = QCoreApplication::translate("ServiceAddress", "服务地址未配置: %1").arg(trimmed);
        return QUrl();
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text without a scheme, such as "host/api", parses as a relative path and is refused here.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        if (why)
            *why = QCoreApplication::translate("ServiceAddress", "服务地址无效: %1").arg(trimmed);
        return QUrl();
    }
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool localPlain = scheme == QLatin1String("http") && isLoopbackHost(url.host());
    if (!secure && !localPlain) {
        if (why)
            *why = QCoreApplication::translate("ServiceAddress", "服务地址必须使用https: %1").arg(trimmed);
        return QUrl();
    }
    return url;
}

QUrl accountBase(QString *why)
{
    QUrl base = checked(GlobalConstants::settingValue(GlobalConstants::ACCOUNT_API_BASE_KEY).toString(), why);
    // With "/api" as base path, resolving "login" would replace "api"; with "/api/" it gives
    // "/api/login".
    if (base.isValid() && !base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    return base;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {
// Fills in the default port, so an https address without a port matches the same one with 443.
int effectivePort(const QUrl &url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}
} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

} // namespace ServiceAddress
