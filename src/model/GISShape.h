#pragma once
// Shapes: a point, a multipoint, a line of one or more parts and a polygon of one
// or more rings. Every shape is bound to one attribute record of its layer's
// table: the record owns the shape and the shape frees its record.
#include <QPoint>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "model/GISShapeBase.h"
#include "model/GISShapeParts.h"

class QIODevice;
class QPainter;
class TKVRShapeList;

// What a shape is created in: nothing (a free record), a record list, a table or a layer.
struct TShapeOwner {
    TShapeOwner(std::nullptr_t = nullptr) {}
    TShapeOwner(TKVRShapeList* layer) : Layer(layer) {}
    TShapeOwner(TKVRDataFields* table) : Table(table) {}
    TShapeOwner(TKVRRecords* records) : Records(records) {}
    TKVRShapeList* Layer = nullptr;
    TKVRDataFields* Table = nullptr;
    TKVRRecords* Records = nullptr;
};

using TShapeDrawEvent =
    std::function<void(TKVRShapeObject* Sender, QPainter& canvas, bool& Handled, const TMapView& view)>;

// An event member that costs one pointer while no handler is set (a layer holds
// millions of shapes and few of them have one). It is set, tested and called
// like the std::function it holds.
template <typename Signature> class TSparseEvent;
template <typename R, typename... Args> class TSparseEvent<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    TSparseEvent() = default;
    TSparseEvent(const TSparseEvent& other) { *this = other; }
    TSparseEvent(TSparseEvent&&) noexcept = default;
    TSparseEvent& operator=(TSparseEvent&&) noexcept = default;
    TSparseEvent& operator=(const TSparseEvent& other) {
        if (this != &other) m_function = other.m_function ? std::make_unique<Function>(*other.m_function) : nullptr;
        return *this;
    }
    TSparseEvent& operator=(std::nullptr_t) {
        m_function.reset();
        return *this;
    }
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TSparseEvent> &&
                                                      !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                                      std::is_constructible_v<Function, F&&>>>
    TSparseEvent& operator=(F&& handler) {
        Function function(std::forward<F>(handler));
        if (function) m_function = std::make_unique<Function>(std::move(function));
        else m_function.reset();
        return *this;
    }

    explicit operator bool() const { return m_function != nullptr; }
    // Calls the handler; without one this throws std::bad_function_call as an empty std::function does.
    R operator()(Args... args) const {
        if (!m_function) throw std::bad_function_call();
        return (*m_function)(std::forward<Args>(args)...);
    }
    // A copy of the handler (empty when none is set).
    Function Handler() const { return m_function ? *m_function : Function(); }

private:
    std::unique_ptr<Function> m_function;
};

// Record background of a selected shape's row.
inline constexpr std::uint32_t SelectedRowColor = 0x00FFFF;

class TKVRShapeObject {
public:
    explicit TKVRShapeObject(TShapeOwner owner = nullptr);
    virtual ~TKVRShapeObject();
    TKVRShapeObject(const TKVRShapeObject&) = delete;
    TKVRShapeObject& operator=(const TKVRShapeObject&) = delete;

    // (Members are ordered for a compact object: a layer holds millions.)
    TSparseEvent<void(TKVRShapeObject* Sender, QPainter& canvas, bool& Handled, const TMapView& view)> OnDraw;
    std::int32_t Version = 100;
    bool Handled = false;
    bool ShowVertices = false;
    bool HasGeometry = false;

    // The shape's own style. Shapes created in a layer share one copy of the
    // layer's style until one of them is changed through the non-const access.
    TGraphicStyles& Styles();
    const TGraphicStyles& Styles() const { return *m_styles; }
    void SetStyles(const TGraphicStyles* styles);
    TKVRLabels& GetLabels() { return Styles().Labels; }

    TKVRDataRecord* Record() const { return m_record; }
    // The record list holding the record, or nil for a free record.
    TKVRRecords* Records() const;
    TKVRShapeList* Layer() const { return m_layer; }
    TKVRShapeType ShapeType() const { return m_shapeType; }
    virtual void SetShapeType(TKVRShapeType type);
    bool Selected() const { return m_selected; }
    void SetSelected(bool flag);
    bool GetVisible() const { return m_visible; }
    void SetVisible(bool flag);
    bool Destroying() const { return m_destroying; }
    TShapeNeighbor Neighbor() const { return m_neighbor ? *m_neighbor : TShapeNeighbor{}; }
    void SetNeighbor(const TShapeNeighbor& neighbor);

    // Geometry.
    virtual TDoubleRect ShapeExtent() const;
    bool OverlapsBox(const TDoubleRect& r) const;
    virtual void SetExtent(const TDoubleRect& r);
    // The point, or the mean of the part centroids; false when there is none.
    virtual bool GetCenter(TDoublePoint& center) const;
    // Smallest distance from (x, y) to the shape's vertices; 0 without geometry.
    virtual double DistanceTo(double x, double y) const;
    virtual void AssignShape(const TKVRShapeObject* source);

    // Attributes.
    TKVRDataField* FieldByName(const QString& name) const;
    QVariant GetFieldValue(int i) const;
    void SetFieldValue(int i, const QVariant& value);

    // Drawing (see the layer drawing unit).
    virtual void Draw();
    virtual void DrawOn(QPainter& canvas, const TMapView& view);
    virtual void DrawLabel(QPainter& canvas, const TMapView& view);
    virtual void DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style);
    void DrawLabelAt(double angle, QPainter& canvas, QPoint point);
    void FlashShape(int n, int pause, const TMapView& view, QPainter& canvas);

    // Stream form: version, style record, body. Both start at position 0.
    virtual void SaveToStream(QIODevice& stream);
    virtual void LoadFromStream(QIODevice& stream);

    // Called by the record list when the record moves to another list (or layer).
    void AttachToRecords(TKVRRecords* records);
    // Called when the record is freed while the shape lives (the record owns the shape).
    void ForgetRecord() { m_record = nullptr; }
    // Makes a record-less shape own a new free record.
    void EnsureRecord();
    // Marks the shape's layer as changed in geometry (extent, totals, search index).
    void GeometryChanged(bool onlyGrew = false);

protected:
    // Constructors of derived classes: the derived constructor calls Completed().
    struct NoCompletion {};
    TKVRShapeObject(TShapeOwner owner, NoCompletion);
    // The layer an owner stands for; raises the type-clash error when that layer
    // has another type than the one a shape class requires.
    static TShapeOwner CheckOwnerType(TShapeOwner owner, TKVRShapeType type, const char* shapeName);
    static TKVRShapeList* LayerOfOwner(const TShapeOwner& owner);
    // The shape is complete: the layer is told it was added (once).
    void Completed();
    // Stream head: version and style block.
    void SaveHead(QIODevice& stream);
    void LoadHead(QIODevice& stream);

    TKVRShapeType m_shapeType = stNull;
    TKVRShapeList* m_layer = nullptr;

private:
    friend class TKVRShapeList;
    void Construct(TShapeOwner owner);

    std::shared_ptr<TGraphicStyles> m_styles;
    TKVRDataRecord* m_record = nullptr;
    std::unique_ptr<TShapeNeighbor> m_neighbor;
    std::int32_t m_neighborRefs = 0;  // shapes whose neighbour record names this one
    bool m_selected = false;
    bool m_visible = true;
    bool m_destroying = false;
    bool m_completed = false;
};

struct TPointCoords {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    double M = 0.0;
};

// The attribute columns that hold a point's coordinates.
struct TPointFields {
    QString XField;
    QString YField;
    QString ZField;
    friend bool operator==(const TPointFields&, const TPointFields&) = default;
};

class TKVRPointShape : public TKVRShapeObject {
public:
    explicit TKVRPointShape(TShapeOwner owner = nullptr);
    ~TKVRPointShape() override;

    std::int32_t TypeCode = 1;

    const TPointCoords& Coords() const { return m_coords; }
    const TPointCoords& CoordsCopy() const { return m_coordsCopy ? *m_coordsCopy : m_coords; }
    const TPointFields& FieldNames() const;
    void SetFieldNames(const TPointFields& names);

    TDoublePoint PointXY() const { return TDoublePoint{m_coords.X, m_coords.Y}; }
    void GetXYZ(double& x, double& y, double& z) const { x = m_coords.X; y = m_coords.Y; z = m_coords.Z; }
    void SetXY(double x, double y);
    void SetXYZ(double x, double y, double z);
    void SetPointXY(double x, double y);
    void SetPointXYZ(double x, double y, double z);
    void SetM(double m);
    // Writes x, y (and z) into the named columns.
    void WriteFieldCoordinates();
    void XYToFields() { WriteFieldCoordinates(); }
    // Reads the coordinates from the named columns.
    bool ReadFieldCoordinates();
    bool XYFromFields() { return ReadFieldCoordinates(); }
    bool XYFromFieldIndexes(int xi, int yi);
    bool XYFromFieldIndexes(int xi, int yi, int zi);

    void SetShapeType(TKVRShapeType type) override;
    TDoubleRect ShapeExtent() const override;
    bool GetCenter(TDoublePoint& center) const override;
    double DistanceTo(double x, double y) const override;
    void AssignShape(const TKVRShapeObject* source) override;
    void DrawOn(QPainter& canvas, const TMapView& view) override;
    void DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) override;
    void DrawLabel(QPainter& canvas, const TMapView& view) override;
    void SaveToStream(QIODevice& stream) override;
    void LoadFromStream(QIODevice& stream) override;

private:
    // Sets one coordinate in the coordinates and in their copy.
    void SetCoordinate(double TPointCoords::*field, double value);
    void SetCoordsCopy(const TPointCoords& copy);

    TPointCoords m_coords;
    // The copy of the coordinates, held apart only while it differs from them
    // (after reading a stream that stored another copy).
    std::unique_ptr<TPointCoords> m_coordsCopy;
    std::shared_ptr<const TPointFields> m_fieldNames;
};

class TKVRManyPointsShape : public TKVRShapeObject {
public:
    explicit TKVRManyPointsShape(TShapeOwner owner = nullptr, TKVRCustomPointArray* firstPart = nullptr);
    ~TKVRManyPointsShape() override;

    std::int32_t TypeCode = 2;

    int PartCount() const { return m_partCount; }
    int PointCount() const { return m_pointCount; }
    const TKVRShapePointArrayList& Parts() const { return m_parts; }
    TKVRShapePointArrayList& Parts() { return m_parts; }
    TKVRShapePointArray* Part(int i) const { return m_parts.Parts(i); }

    // Adds a part (copied or taken over, as AddPointArray does).
    virtual void AddPart(TKVRCustomPointArray* array);
    void AddPart(std::unique_ptr<TKVRShapePointArray> part) { AddPart(part.release()); }
    void AddPointToPart(int partIndex, double x, double y);
    // Widens the stored extent only.
    void ExtendExtent(double x, double y);
    // Takes part i out of the shape; the caller owns it.
    std::unique_ptr<TKVRShapePointArray> TakePart(int i);
    // Frees part i.
    void DeletePart(int i);
    // Recounts parts and vertices from the part list.
    void RecountParts();
    // A part's vertices changed (called by the part).
    void PartChanged(TKVRShapePointArray* part);
    // A part received the vertex (x, y) and changed in no other way.
    void PartGrew(TKVRShapePointArray* part, double x, double y);

    TDoubleRect ShapeExtent() const override;
    void SetExtent(const TDoubleRect& r) override;
    bool GetCenter(TDoublePoint& center) const override;
    double DistanceTo(double x, double y) const override;
    void AssignShape(const TKVRShapeObject* source) override;
    void DrawOn(QPainter& canvas, const TMapView& view) override;
    void DrawLabel(QPainter& canvas, const TMapView& view) override;
    void SaveToStream(QIODevice& stream) override;
    void LoadFromStream(QIODevice& stream) override;

protected:
    TKVRManyPointsShape(TShapeOwner owner, TKVRCustomPointArray* firstPart, NoCompletion);
    // Measure caches of lines and polygons are reset.
    virtual void ResetMeasures() {}
    void AdoptPart(TKVRShapePointArray* part);

private:
    void Init(TKVRCustomPointArray* firstPart);

    // (The small members first: they fill the space after TypeCode.)
    mutable bool m_extentDirty = false;
    int m_partCount = 0;
    int m_pointCount = 0;
    TKVRShapePointArrayList m_parts;
    mutable TDoubleRect m_extent = EmptyExtent();
};

class TKVRMultiPointShape : public TKVRManyPointsShape {
public:
    explicit TKVRMultiPointShape(TShapeOwner owner = nullptr, TKVRCustomPointArray* firstPart = nullptr);
    void DrawOn(QPainter& canvas, const TMapView& view) override;
};

class TKVRLineShape : public TKVRManyPointsShape {
public:
    explicit TKVRLineShape(TShapeOwner owner = nullptr, TKVRCustomPointArray* firstPart = nullptr);

    std::int32_t ArrowLength = 10;
    std::uint8_t ArrowPosition = 0;  // 0 end of each segment, 1 middle, 2 both
    bool ShowArrows = false;

    // Sum of the part lengths; written into the "LENGTH" column when there is one.
    double LineLength();
    void SetShapeType(TKVRShapeType type) override;
    void DrawOn(QPainter& canvas, const TMapView& view) override;
    void DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) override;
    virtual void DrawArrow(QPainter& canvas, QPoint from, QPoint to);

protected:
    void ResetMeasures() override {}
};

class TKVRPolygonShape : public TKVRManyPointsShape {
public:
    explicit TKVRPolygonShape(TShapeOwner owner = nullptr, TKVRCustomPointArray* firstPart = nullptr);

    double AreaCache = 0.0;       // area of the rings, holes subtracted; not above 0: not computed
    double PerimeterCache = 0.0;  // not above 0: not computed
    bool OnEdge = false;

    // Area of the outer rings minus the holes, divided by the layer's area divisor;
    // written into the "AREA" column when there is one.
    double PolygonArea();
    // Sum of the ring lengths (not divided); written into "PERIMETER".
    double PolygonPerimeter();
    // Odd containment among the rings; points on a ring count as inside.
    bool ContainsPoint(double x, double y);
    // The ring test; sets OnEdge for a point on an edge between vertices.
    bool RingContains(const TKVRShapePointArray& ring, double x, double y);
    // The area before the divisor.
    long double RawArea() const;

    void SetShapeType(TKVRShapeType type) override;
    void DrawOn(QPainter& canvas, const TMapView& view) override;
    void DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) override;

protected:
    void ResetMeasures() override {
        AreaCache = 0.0;
        PerimeterCache = 0.0;
    }
};

// Installs the shape side of the record hooks (done by every shape and layer constructor).
void InstallShapeHooks();
