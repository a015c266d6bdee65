#pragma once
// One part of a shape (a multipoint part, a polyline, a polygon ring): a growable
// array of x, y, z, m vertices with cached extent, signed area, length, centroid,
// label angle and hole state, and one nearest-neighbour record per vertex.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/GISShapeBase.h"

class TKVRPolygonShape;
class TKVRShapeList;
class TKVRManyPointsShape;

// A vertex: x, y (map units), z elevation and m measure.
struct TShapeVertex {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    double M = 0.0;
    friend bool operator==(const TShapeVertex&, const TShapeVertex&) = default;
};
static_assert(sizeof(TShapeVertex) == 32);

using TKVRDynShapeNeighborArray = std::vector<TShapeNeighbor>;

// Hole states of a part.
enum : std::uint8_t { hsUntested = 0, hsNotHole = 1, hsHole = 2 };

class TKVRShapePointArray : public TKVRCustomPointArray {
public:
    explicit TKVRShapePointArray(int count = 0);
    ~TKVRShapePointArray() override;

    std::uint8_t HoleState = hsUntested;
    TModelColor PenColor = clBlack;

    // Reading.
    TShapeVertex GetVertex(int i) const;
    TDoublePoint GetVertexXY(int i) const;
    void GetDoublePoints(TDoublePointArray& target) const;
    void GetExtent(TDoubleRect& rect) const override;
    TDoubleRect GetExtent() const;
    void GetIntPoint(int i, TPoint& point) const override;
    void GetDoublePoint(int i, TDoublePoint& point) const override;
    // Signed area: positive for counter-clockwise rings; 0 for an open part.
    long double Area() const;
    // Sum of the segment lengths.
    long double Length() const;
    // Area-weighted centroid of a closed ring, label point of an open part.
    TDoublePoint GetCentroid() const;
    // Direction of the label segment of an open part, degrees; 0 for closed rings.
    double LabelAngle() const;
    bool SameExtent(const TDoubleRect& r) const;
    // First and last vertex equal within the coordinate tolerance.
    bool IsClosed() const;
    // Hole tests by containment depth among the polygon's other rings.
    virtual std::uint8_t IsHoleOf(const TKVRPolygonShape* polygon);
    virtual std::uint8_t IsHoleIn(const TKVRShapeList* layer);
    TShapeNeighbor GetNeighbor(int i);
    // Unchecked view of the vertices.
    const TShapeVertex* Vertices() const { return reinterpret_cast<const TShapeVertex*>(Memory()); }

    // Writing; every change invalidates the cached measures and extent.
    void AddVertex(const TShapeVertex& vertex);
    void AddXY(double x, double y);
    int InsertVertex(int i, const TShapeVertex& vertex);
    int InsertXY(int i, double x, double y);
    void SetVertex(int i, const TShapeVertex& vertex);
    void SetVertexXY(int i, double x, double y);
    void SetVertexZ(int i, double z);
    void SetVertexM(int i, double m);
    void DeleteItem(int i) override;
    void InsertItem(int i) override;
    void SetCentroid(double x, double y);
    // The base operations that change items, here also invalidating the caches.
    void SetCount(int n) { TKVRCustomArray::SetCount(n); Changed(); }
    void DeleteRange(int first, int last) { TKVRCustomArray::DeleteRange(first, last); Changed(); }
    void KeepRange(int first, int last) { TKVRCustomArray::KeepRange(first, last); Changed(); }
    void Reverse() { TKVRCustomArray::Reverse(); Changed(); }
    void Exchange(int i, int j) { TKVRCustomArray::Exchange(i, j); Changed(); }
    void Shuffle() { TKVRCustomArray::Shuffle(); Changed(); }
    void AssignArray(const TKVRCustomArray& source) { TKVRCustomArray::AssignArray(source); Changed(); }
    void SetNeighbor(int i, const TShapeNeighbor& record);
    // Replaces every vertex by a block of raw vertices (count x 32 bytes).
    void LoadVertices(const TShapeVertex* vertices, int count);

    // A deep copy of the vertices, pen colour and hole state.
    std::unique_ptr<TKVRShapePointArray> Clone() const;

    // The shape that holds the part; told of every change.
    TKVRManyPointsShape* OwnerShape() const { return m_owner; }
    void SetOwnerShape(TKVRManyPointsShape* owner) { m_owner = owner; }
    // Marks every cache stale and tells the owning shape.
    void Changed();
    // The same for a change that only added the vertex (x, y).
    void Grew(double x, double y);

private:
    // GetCount without a division by the run-time item size.
    int VertexCount() const { return int(Size() / std::int64_t(sizeof(TShapeVertex))); }
    void Invalidate();
    void ComputeArea() const;
    void ComputeCentroid() const;
    void ComputeLength() const;

    mutable long double m_area = 0.0L;
    mutable TDoubleRect m_extent{};
    mutable TDoublePoint m_centroid{};
    mutable double m_labelAngle = 0.0;
    mutable long double m_length = 0.0L;
    mutable bool m_areaValid = false;
    mutable bool m_lengthValid = false;
    mutable bool m_extentDirty = true;
    mutable bool m_centroidValid = false;
    bool m_centroidSet = false;  // SetCentroid overrides until the next change
    std::unique_ptr<TKVRDynShapeNeighborArray> m_neighbours;
    TKVRManyPointsShape* m_owner = nullptr;
};

// The parts of a shape; owns them.
class TKVRShapePointArrayList : public TArrayList {
public:
    // A TPointArray or TDoublePointArray is copied into a new part; a
    // TKVRShapePointArray is taken over. Returns the new index, -1 for another class.
    int AddPointArray(TKVRCustomPointArray* array);
    // Part i (range-checked).
    TKVRShapePointArray* Parts(int i) const;
    // Unchecked part i.
    TKVRShapePointArray* PartAt(int i) const { return static_cast<TKVRShapePointArray*>(At(i)); }
    // Stores a part at i, growing the list; a part already there is freed.
    void SetPart(int i, TKVRShapePointArray* part);
};

// Ring containment with the half-open crossing rule; vertices and edges (within
// the coordinate tolerance) count as inside. onEdge is set for a point on an edge
// between vertices.
bool RingContainsPoint(const TKVRShapePointArray& ring, double x, double y, bool& onEdge);
// Distance from (x, y) to the segment a-b.
double PointSegmentDistanceXY(double x, double y, double ax, double ay, double bx, double by);
