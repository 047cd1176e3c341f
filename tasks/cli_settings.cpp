#include "tasks/cli_settings.h"

#include <QSettings>

namespace {
const char *const kOrganization = "kelvo";
const char *const kApplication = "lqxocr";
const char *const kRestPortKey = "rest/port";
const char *const kAccessKeyKey = "cli/accessKey";
const quint16 kDefaultPort = 8099;
const char *const kShippedAccessKey = "mpqrz39684028";
} // namespace

quint16 CliSettings::restPort()
{
    QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    bool ok = false;
    const int port = settings.value(QString::fromLatin1(kRestPortKey), kDefaultPort).toInt(&ok);
    return (ok && port > 0 && port <= 65535) ? quint16(port) : kDefaultPort;
}

QString CliSettings::accessKey()
{
    QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    return settings.value(QString::fromLatin1(kAccessKeyKey), QString::fromLatin1(kShippedAccessKey)).toString();
}
