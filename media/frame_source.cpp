/*
 * Makes cut-outs from a QImage and gives the fallback answers of a frame source. A source that
 * implements just the pure virtual methods reports undamaged single frames, and its pictures are
 * currentImage() wrapped in an ImageFramePicture. The scaling mode is shared by the whole process
 * and read anew for each cut-out.
 */
#include "media/frame_source.h"

#include <QPainter>

#include <atomic>

namespace {
// Relaxed order is enough because no other data is published through this value.
std::atomic<int> g_scaling{int(CutoutScaling::Area)};
} // namespace

void setCutoutScaling(CutoutScaling scaling)
{
    g_scaling.store(int(scaling), std::memory_order_relaxed);
}

CutoutScaling cutoutScaling()
{
    return CutoutScaling(g_scaling.load(std::memory_order_relaxed));
}

FramePicture::~FramePicture() = default;

ImageFramePicture::ImageFramePicture(QImage image) : m_image(std::move(image)) {}

QSize ImageFramePicture::size() const
{
    return m_image.size();
}

QImage ImageFramePicture::scaled(const QRect &area, const QSize &target) const
{
    if (m_image.isNull() || area.isEmpty() || target.isEmpty())
        return QImage();
    QImage cut;
    const QRect inside = area.intersected(m_image.rect());
    if (inside == area) {
        cut = m_image.copy(area);
    } else {
        // Parts outside the picture stay transparent: an area starting at x = -10 has its visible
        // part drawn at 0 - (-10) = 10.
        cut = QImage(area.size(), QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        if (!inside.isEmpty()) {
            QPainter painter(&cut);
            // Source mode writes the picture's own alpha instead of blending it over the fill.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(inside.topLeft() - area.topLeft(), m_image, inside);
        }
    }
    const Qt::TransformationMode mode =
        cutoutScaling() == CutoutScaling::Area ? Qt::SmoothTransformation : Qt::FastTransformation;
    const QImage out = cut.size() == target ? cut : cut.scaled(target, Qt::IgnoreAspectRatio, mode);
    // copy() keeps the stored format, so even an unscaled cut may need converting.
    return out.format() == QImage::Format_ARGB32 ? out : out.convertToFormat(QImage::Format_ARGB32);
}

FrameSource::~FrameSource() = default;

std::shared_ptr<const FramePicture> FrameSource::currentPicture() const
{
    const QImage image = currentImage();
    if (image.isNull())
        return nullptr;
    return std::make_shared<ImageFramePicture>(image);
}

FrameDamage FrameSource::currentDamage() const
{
    return FrameDamage::None;
}

QString FrameSource::currentDamageText() const
{
    return QString();
}

qint64 FrameSource::currentFrameCount() const
{
    return 1;
}

double FrameSource::frameDurationMs() const
{
    // One frame period at 25 frames per second.
    return 40.0;
}

void FrameSource::setFrameStep(qint64) {}

void FrameSource::setDecoderThreads(int) {}

double FrameSource::decodeCostMs() const
{
    return 0.0;
}

double FrameSource::bitsPerPixel() const
{
    return 0.0;
}
