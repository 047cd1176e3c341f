/*
 * Converts crop rectangles by scaling positions relative to the picture's corner and sizes by the
 * same ratios, each axis on its own.
 */
#include "editor/crop_geometry.h"

namespace CropGeometry {

QRect integerForm(const QRectF &r)
{
    return r.toRect();
}

double factor(int numerator, int denominator)
{
    if (numerator <= 0 || denominator <= 0)
        return 1.0;
    // Cast first, since 640 / 1920 in integers would be 0.
    return double(numerator) / double(denominator);
}

QRect jobToScene(const QRect &job, const QSize &resolution, const QRect &videoRect)
{
    const double sx = factor(videoRect.width(), resolution.width());
    const double sy = factor(videoRect.height(), resolution.height());
    // Truncation can cost a pixel on the way back: x 100 at 640/1920 becomes 33, and sceneToJob
    // returns 99.
    return QRect(int(job.x() * sx + videoRect.x()), int(job.y() * sy + videoRect.y()), int(job.width() * sx),
                 int(job.height() * sy));
}

QRect sceneToJob(const QRect &scene, const QSize &resolution, const QRect &videoRect)
{
    const double fx = factor(resolution.width(), videoRect.width());
    const double fy = factor(resolution.height(), videoRect.height());
    return QRect(int((scene.x() - videoRect.x()) * fx), int((scene.y() - videoRect.y()) * fy), int(scene.width() * fx),
                 int(scene.height() * fy));
}

QRect rescale(const QRect &cropScene, const QRect &oldVideo, const QRect &newVideo)
{
    const double gx = factor(newVideo.width(), oldVideo.width());
    const double gy = factor(newVideo.height(), oldVideo.height());
    // With the picture's left going from 10 to 20 and its width doubling, x 110 becomes 100 * 2 +
    // 20 = 220.
    return QRect(int((cropScene.x() - oldVideo.x()) * gx + newVideo.x()),
                 int((cropScene.y() - oldVideo.y()) * gy + newVideo.y()), int(cropScene.width() * gx),
                 int(cropScene.height() * gy));
}

std::optional<QRect> cutToPicture(const QRect &scene, const QRect &videoRect)
{
    // A rectangle from 90 to 139 on a picture covering 0 to 99 keeps 90 to 99.
    const QRect cut = scene.normalized() & videoRect;
    if (cut.isEmpty())
        return std::nullopt;
    return cut;
}

} // namespace CropGeometry
