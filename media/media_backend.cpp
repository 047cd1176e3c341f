/*
 * Sets a default in the process environment; an empty variable counts as unset.
 */
#include "media/media_backend.h"

#include <QByteArray>
#include <QtGlobal>

namespace AppPaths {

void selectMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace AppPaths
