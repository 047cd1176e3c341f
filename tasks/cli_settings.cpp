/*
 * Asks settingValue anew on each call and keeps no copy here.
 */
#include "tasks/cli_settings.h"

#include "model/global_constants.h"

namespace {
const quint16 kDefaultPort = 8099;
}

quint16 CliSettings::restPort()
{
    bool ok = false;
    const int port = GlobalConstants::settingValue(GlobalConstants::REST_PORT_KEY).toInt(&ok);
    // The range is checked on the int before the cast, since 70000 would wrap to 4464.
    return (ok && port > 0 && port <= 65535) ? quint16(port) : kDefaultPort;
}

QString CliSettings::accessKey()
{
    return GlobalConstants::settingValue(GlobalConstants::CLI_ACCESS_KEY_KEY).toString();
}
