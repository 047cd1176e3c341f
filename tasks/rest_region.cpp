#include "tasks/rest_region.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

const QString kSubtitle = QStringLiteral("subtitle");
const QStringList kCoordinates{ QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                                QStringLiteral("height") };

// A text sent where a number belongs, as a reason shows it: its first 40 characters, "…" when longer.
QString shownText(const QString &text)
{
    constexpr int kShown = 40;
    return text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text;
}

bool isSubtitle(const QJsonValue &element)
{
    return element.toObject().value(QStringLiteral("regionType")).toString() == kSubtitle;
}

// One coordinate as a whole number; false with the reason when the member holds no number.
bool coordinate(const QJsonObject &region, const QString &key, double *out, QString *error)
{
    const QJsonValue v = region.value(key);
    double value = 0;
    bool ok = true;
    if (v.isUndefined() || v.isNull()) {
        // A rectangle without one of its numbers is no rectangle: guessing 0 would read another area.
        *error = QStringLiteral("the subtitle region's \"%1\" is %2").arg(key, v.isNull() ? QStringLiteral("null")
                                                                                          : QStringLiteral("missing"));
        return false;
    }
    if (v.isDouble())
        value = v.toDouble();
    else if (v.isString())
        value = v.toString().trimmed().toDouble(&ok);
    else
        ok = false;
    if (!ok || !std::isfinite(value)) {
        const QString sent = v.isString() ? QStringLiteral("\"%1\"").arg(shownText(v.toString()))
                                          : QStringLiteral("a JSON %1").arg(v.isBool() ? QStringLiteral("boolean")
                                                                            : v.isArray() ? QStringLiteral("array")
                                                                                          : QStringLiteral("object"));
        *error = QStringLiteral("the subtitle region's \"%1\" is not a number: %2").arg(key, sent);
        return false;
    }
    *out = std::round(value);
    return true;
}

// A coordinate sent as text, as the task keeps it: the number when the whole text is one, else the
// text as a reason shows it.
QJsonValue keptText(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    return shownText(text);
}

} // namespace

RestRegion RestRegion::fromList(const QJsonArray &regions)
{
    RestRegion r;
    for (const QJsonValue &element : regions) {
        if (!isSubtitle(element))
            continue;
        r.found = true;
        const QJsonObject o = element.toObject();
        double *fields[] = { &r.x, &r.y, &r.width, &r.height };
        for (int i = 0; i < 4; ++i)
            if (!coordinate(o, kCoordinates.at(i), fields[i], &r.error))
                return r;
        return r;
    }
    return r;
}

QJsonArray RestRegion::keptList(const QJsonArray &regions)
{
    for (const QJsonValue &element : regions) {
        if (!isSubtitle(element))
            continue;
        const QJsonObject o = element.toObject();
        QJsonObject kept{ { QStringLiteral("regionType"), kSubtitle } };
        for (const QString &key : kCoordinates) {
            if (!o.contains(key))
                continue;
            // A text is read here, whole: a number is kept as the number it holds, anything else as
            // its beginning, marked as cut where it was, which can never read as a number again.
            const QJsonValue v = o.value(key);
            kept.insert(key, v.isString() ? keptText(v.toString()) : v);
        }
        return QJsonArray{ kept };
    }
    return QJsonArray();
}

QRect RestRegion::insideFrame(const QSize &frame) const
{
    // In floating point, so that no sum can overflow; every bound is a whole number.
    const double maxSide = double(1 << 30); // bounds whose sums still fit a rectangle
    const double frameWidth = frame.isValid() ? frame.width() : maxSide;
    const double frameHeight = frame.isValid() ? frame.height() : maxSide;
    const double left = std::max(x, 0.0);
    const double top = std::max(y, 0.0);
    const double right = std::min(x + width, frameWidth);
    const double bottom = std::min(y + height, frameHeight);
    if (!(right > left) || !(bottom > top))
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}
