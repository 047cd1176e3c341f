#pragma once
// Settings of the command line and of the local REST interface.

#include <QString>

namespace CliSettings {

// Port of the local REST interface: setting "rest/port" (default 8099; values outside 1..65535 give
// the default).
quint16 restPort();

// The key the "clikey" option must carry for the windowless mode: setting "cli/accessKey".
QString accessKey();

} // namespace CliSettings
