/*
 * Names shape types for display and refusal messages, combines extents, and gives each map layer
 * its own style and projection objects. Both are created with the layer; styles are later copied
 * into the existing object, while a projection is replaced whole.
 */
#include "model/GISShapeBase.h"

#include <algorithm>

#include "coords/ProjectionsUnit.h"

QString ShapeTypeDisplayName(int type) {
    switch (type) {
    case stNull: return QStringLiteral("Null");
    case stPoint: return QStringLiteral("Points");
    case stMultipoint: return QStringLiteral("Multipoints");
    case stLine: return QStringLiteral("Lines");
    case stMatrix: return QStringLiteral("Matrix");
    case stPolygon: return QStringLiteral("Polygons");
    case stImage: return QStringLiteral("Image");
    case stLabel: return QStringLiteral("Label");
    case stOther: return QStringLiteral("Unknown");
    default: return {};
    }
}

QString ShapeTypeMessageName(int type) {
    switch (type) {
    case stImage: case stLabel: case stGrid: return {};
    default: return ShapeTypeDisplayName(type);
    }
}

QString ShapeTypeClashText(const QString& shapeName, const QString& layerName) {
    // The two-argument arg fills both places in one pass, so a "%2" inside shapeName stays
    // literal.
    return QStringLiteral("Can not add a %1 shape type to a %2 shape list").arg(shapeName, layerName);
}

TDoubleRect UnionExtent(const TDoubleRect& a, const TDoubleRect& b) {
    return TDoubleRect{std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax),
                       std::max(a.YMax, b.YMax)};
}

void ExtendRect(TDoubleRect& r, double x, double y) {
    // Independent tests, not else-if: on an empty extent the point (5, 7) must set minimum and
    // maximum alike, giving 5, 7, 5, 7.
    if (x < r.XMin) r.XMin = x;
    if (x > r.XMax) r.XMax = x;
    if (y < r.YMin) r.YMin = y;
    if (y > r.YMax) r.YMax = y;
}

TKVRGISObject::TKVRGISObject()
    : m_styles(std::make_unique<TGraphicStyles>()), m_projection(std::make_unique<TKVRProjection>()) {
    m_styles->IsLayerStyle = true;
}

// Defined here because the header only forward-declares TKVRProjection, and unique_ptr needs the
// complete type to delete it.
TKVRGISObject::~TKVRGISObject() = default;

void TKVRGISObject::SetProjection(std::unique_ptr<TKVRProjection> projection) {
    // The old projection is destroyed here, so references obtained earlier from Projection()
    // dangle.
    if (projection) m_projection = std::move(projection);
}

TDoubleRect TKVRGISObject::GetExtent() { return Extent; }

void TKVRGISObject::SetExtent(const TDoubleRect& extent) { Extent = extent; }

void TKVRGISObject::SetStyles(const TGraphicStyles* styles) {
    if (!styles || styles == m_styles.get()) return;
    m_styles->Assign(styles);
}

void TKVRGISObject::SetFileName(const QString& path) {
    FileName = path;
    // Paths from workspaces may use either separator.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // Without a separator cut is -1 and the whole path becomes the name; "a\b/c.shp" has cut 3 and
    // gives "c.shp", extension kept.
    Name = path.mid(cut + 1);
}
