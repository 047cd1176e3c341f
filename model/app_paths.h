#pragma once
// Where the application finds its read-only resources.

#include <QString>

namespace AppPaths {

// The resources folder: $LQXOCR_RESOURCES when set, otherwise "Resources" one level above the
// executable's folder. Returned without a trailing slash.
QString resourcesDir();

// resourcesDir() joined with a relative path.
QString resourcePath(const QString &relative);

} // namespace AppPaths
