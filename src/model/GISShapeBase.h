#pragma once
// Shape and layer types, the view record handed to drawing, the nearest-neighbour
// record, extents, and the base of every map layer.
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "model/DataFields.h"
#include "model/DrawMarkUnit.h"
#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"
#include "model/MapView.h"

class QPainter;
class TKVRProjection;
class TKVRShapeObject;
class TKVRGISImage;

// Raised when a shape or layer meets a shape of another type.
OSTREL_DECLARE_ERROR(ShapeTypeError, Exception)

// The type of a layer or a shape. One byte in layers and shapes, 32 bits in the
// shape stream.
enum TKVRShapeType : std::uint8_t {
    stNull = 0,
    stPoint = 1,
    stMultipoint = 2,
    stLine = 3,
    stMatrix = 4,
    stPolygon = 5,
    stImage = 6,
    stLabel = 7,
    stOther = 8,
    stGrid = 9,
};

// A set of shape types (bit t set: type t is a member).
class TKVRShapeTypeSet {
public:
    constexpr TKVRShapeTypeSet() = default;
    constexpr TKVRShapeTypeSet(std::initializer_list<TKVRShapeType> types) {
        for (TKVRShapeType t : types) m_bits |= std::uint16_t(1u << t);
    }
    constexpr bool Contains(int t) const { return t >= 0 && t < 16 && (m_bits >> t) & 1u; }
    constexpr TKVRShapeTypeSet& Include(TKVRShapeType t) { m_bits |= std::uint16_t(1u << t); return *this; }
    constexpr TKVRShapeTypeSet& Exclude(TKVRShapeType t) { m_bits &= std::uint16_t(~(1u << t)); return *this; }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    friend constexpr bool operator==(TKVRShapeTypeSet, TKVRShapeTypeSet) = default;

private:
    std::uint16_t m_bits = 0;
};

// Shapes made of parts.
inline constexpr TKVRShapeTypeSet PartedShapeTypes{stMultipoint, stLine, stPolygon};
// Shapes buffered segment by segment.
inline constexpr TKVRShapeTypeSet SegmentShapeTypes{stLine, stPolygon};

// The layer display name of a type ("Points", "Polygons", ...; empty for stGrid).
QString ShapeTypeDisplayName(int type);
// The name a shape inserts when it refuses a type (empty for image, label and grid).
QString ShapeTypeMessageName(int type);
// "Can not add a %1 shape type to a %2 shape list".
QString ShapeTypeClashText(const QString& shapeName, const QString& layerName);

// Coordinates equal within this in x and in y count as the same point.
inline constexpr double CoordinateTolerance = 1e-7;

// The empty extent: every union with it gives the other operand.
inline constexpr double EmptyExtentValue = 1.7e308;
inline TDoubleRect EmptyExtent() {
    return TDoubleRect{EmptyExtentValue, EmptyExtentValue, -EmptyExtentValue, -EmptyExtentValue};
}
inline bool IsEmptyExtent(const TDoubleRect& r) { return r.XMin > r.XMax || r.YMin > r.YMax; }
// The smaller minimums and the larger maximums of two extents.
TDoubleRect UnionExtent(const TDoubleRect& a, const TDoubleRect& b);
// The extent widened to hold a point.
void ExtendRect(TDoubleRect& r, double x, double y);

// The nearest neighbour of a vertex or a shape; unset reads (nil, -1, -1, -1.0).
struct TShapeNeighbor {
    TKVRShapeObject* Shape = nullptr;
    std::int32_t PartIndex = -1;
    std::int32_t PointIndex = -1;
    double Distance = -1.0;
    friend bool operator==(const TShapeNeighbor&, const TShapeNeighbor&) = default;
};

// The base of every map layer: extent, names, style, projection, visibility and
// the canvas the layer is on.
// An object a dialog hangs on a layer; the layer owns it.
class TKVRDataObject {
public:
    virtual ~TKVRDataObject() = default;
};

class TKVRGISObject {
public:
    TKVRGISObject();
    virtual ~TKVRGISObject();
    TKVRGISObject(const TKVRGISObject&) = delete;
    TKVRGISObject& operator=(const TKVRGISObject&) = delete;

    QPainter* Canvas = nullptr;      // drawing target of Draw
    TDoubleRect Extent = EmptyExtent();
    QString Name;
    TKVRShapeFileType FileType = sftNone;
    TKVRGISImage* MapCanvas = nullptr;
    bool OnCanvas = false;
    bool AnalysisChecked = false;
    bool Expanded = true;
    bool FromFile = false;
    TKVRShapeType ShapeType = stNull;
    bool Visible = true;
    QString FileName;
    bool ToolTarget = true;
    // An object a dialog keeps with the layer (nil at creation); freed with the layer.
    std::unique_ptr<TKVRDataObject> DataObject;

    TGraphicStyles& Styles() { return *m_styles; }
    const TGraphicStyles& Styles() const { return *m_styles; }
    TKVRProjection& Projection() { return *m_projection; }
    const TKVRProjection& Projection() const { return *m_projection; }
    // Replaces the projection object (the layer owns the new one); null is ignored.
    void SetProjection(std::unique_ptr<TKVRProjection> projection);
    // The owned slot itself, for code that swaps the object in place.
    std::unique_ptr<TKVRProjection>& ProjectionSlot() { return m_projection; }
    // True when the projection describes the coordinates: it was read from the
    // layer's projection file or the layer was converted to it. Only then is a
    // projection file written beside the layer's files.
    bool ProjectionKnown = false;

    virtual TDoubleRect GetExtent();
    virtual void SetExtent(const TDoubleRect& extent);
    // Draws the layer on Canvas with its own view.
    virtual void Draw() = 0;
    // Draws the layer on a given canvas with a given view; true when drawn.
    virtual bool DrawOn(QPainter& canvas, const TMapView& view) = 0;

    QString ShapeTypeName() const { return ShapeTypeDisplayName(ShapeType); }
    // Copies the style into the layer's own (nothing for the layer's own object).
    void SetStyles(const TGraphicStyles* styles);
    void SetFileName(const QString& path);

private:
    std::unique_ptr<TGraphicStyles> m_styles;
    std::unique_ptr<TKVRProjection> m_projection;
};
