#pragma once
// Mapping the crop rectangle between the job's video pixels and the editor's scene, where the
// picture is shown in videoRect. Products are truncated toward zero; a size <= 0 on either side of a
// ratio counts as unknown and gives the factor 1.

#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace CropGeometry {

// QRectF::toRect: x and y rounded, width and height rounded after half the rounding offset.
QRect integerForm(const QRectF &r);

// numerator / denominator, or 1.0 when either is <= 0.
double factor(int numerator, int denominator);

// The job's rectangle (video pixels of a picture of the given resolution) in the scene.
QRect jobToScene(const QRect &job, const QSize &resolution, const QRect &videoRect);

// A scene rectangle in video pixels.
QRect sceneToJob(const QRect &scene, const QSize &resolution, const QRect &videoRect);

// The scene rectangle that keeps cropScene's place on the picture when the picture moves from
// oldVideo to newVideo.
QRect rescale(const QRect &cropScene, const QRect &oldVideo, const QRect &newVideo);

// A dragged rectangle normalised (edges dragged past each other swap) and cut to the picture;
// nothing when no part of it lies on the picture.
std::optional<QRect> cutToPicture(const QRect &scene, const QRect &videoRect);

} // namespace CropGeometry
