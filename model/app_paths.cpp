/*
 * Locates the resources folder anew on each call, so a change of the environment variable takes
 * effect at once.
 */
#include "model/app_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace AppPaths {

QString resourcesDir()
{
    const QString fromEnvironment = qEnvironmentVariable("LQXOCR_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    QDir dir(QCoreApplication::applicationDirPath());
    // For example, /opt/app/bin leads to /opt/app/Resources.
    dir.cdUp();
    return QDir::cleanPath(dir.filePath(QStringLiteral("Resources")));
}

QString resourcePath(const QString &relative)
{
    return resourcesDir() + QLatin1Char('/') + relative;
}

} // namespace AppPaths
