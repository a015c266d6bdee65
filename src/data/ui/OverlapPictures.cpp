#include "data/ui/OverlapPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "model/GISShapeList.h" // completes the types the overlay engine holds
#include "model/ShapeOverlap.h"

namespace {
constexpr int kWidth = 34;
constexpr int kHeight = 18;
const QColor kOutline(40, 40, 40);
const QColor kShade(30, 110, 200);

QPainterPath Circle(double cx, double cy, double r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

void Draw(QPainter& p, int mode) {
    const double cy = kHeight / 2.0;
    const double r = 7.0;
    // The base shape on the left, the other layer's on the right, overlapping.
    const double baseX = 13.0, otherX = 21.0;
    QPainterPath base = Circle(baseX, cy, r);
    QPainterPath other = Circle(otherX, cy, r);
    QPainterPath shaded;
    bool outlines = true;
    switch (mode) {
    case omIntersect: shaded = base.intersected(other); break;
    case omInclusive: shaded = base; break; // base shapes that meet the other kept whole
    case omExclusive:
        // Base shapes that meet nothing of the other layer.
        base = Circle(8.0, cy, 6.0);
        other = Circle(26.0, cy, 6.0);
        shaded = base;
        break;
    case omContaining:
        // A shape lying wholly inside the other.
        other = Circle(kWidth / 2.0, cy, 8.0);
        base = Circle(kWidth / 2.0, cy, 4.0);
        shaded = base;
        break;
    case omVerticies: break; // the crossings, marked below
    case omMerge:
        // One shape: the union without the shared edges.
        shaded = base.united(other);
        p.fillPath(shaded, kShade);
        p.setPen(QPen(kOutline, 1.0));
        p.drawPath(shaded.simplified());
        outlines = false;
        break;
    case omOverlap: shaded = base.subtracted(other); break;
    case omUnion: shaded = base.united(other); break; // the pieces, edges kept
    default: break;
    }
    if (outlines) {
        if (!shaded.isEmpty()) p.fillPath(shaded, kShade);
        p.setPen(QPen(kOutline, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(base);
        p.drawPath(other);
    }
    if (mode == omVerticies) {
        // Where the two outlines cross.
        const double dx = (otherX - baseX) / 2.0;
        const double dy = std::sqrt(r * r - dx * dx);
        p.setPen(Qt::NoPen);
        p.setBrush(kShade);
        for (double y : {cy - dy, cy + dy}) p.drawRect(QRectF(baseX + dx - 1.5, y - 1.5, 3.0, 3.0));
    }
}
} // namespace

QSize OverlapPictureSize() { return {kWidth, kHeight}; }

std::vector<QPixmap> OverlapPictures(qreal devicePixelRatio) {
    std::vector<QPixmap> pictures;
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    for (int mode = omIntersect; mode <= omUnion; ++mode) {
        QPixmap picture(QSize(int(std::ceil(kWidth * dpr)), int(std::ceil(kHeight * dpr))));
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, mode);
        p.end();
        pictures.push_back(picture);
    }
    return pictures;
}
