#pragma once
// Delaunay triangulation of a point set over its convex hull, and its output as
// polygons of a layer. The triangles come from a sweep around the seed
// triangle's circumcentre with edge flips (every hull triangle included); the
// orientation test is exact, so grids and other cocircular or collinear inputs
// give a valid triangulation.
#include <QString>

#include <cstdint>
#include <vector>

#include "model/DynamicArrayUnit.h"

class TKVRPolygonShape;
class TKVRShapeList;

// The indexes of the distinct points in input order: a point is dropped when a
// later point is the same within 1e-7 in x and in y, so of each group of
// duplicates the last one stays.
std::vector<int> DistinctPointIndexes(const TDoublePoint* points, int count);

// The Delaunay triangles of points (all distinct): index triples, each
// counter-clockwise, in Triangles; in Halfedges, for each triangle edge
// (3t + k joins corner k to corner k + 1) the opposite edge of the neighbouring
// triangle, -1 on the hull. Both empty when the points span no area.
struct TTriangulation {
    std::vector<int> Triangles;
    std::vector<int> Halfedges;
    int TriangleCount() const { return int(Triangles.size() / 3); }
};
void DelaunayTriangulate(const TDoublePoint* points, int count, TTriangulation& result);

// Sign of the orientation of a, b, c, exact: 1 counter-clockwise, -1 clockwise, 0 collinear.
int OrientationSign(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c);

// Writes a new polygon's area (in its layer's area units) and perimeter into the
// "AREA" and "PERIMETER" columns of its layer when they exist (looked up once
// per layer by the caller: pass null for a missing column) and caches both.
struct TMeasureColumns {
    explicit TMeasureColumns(TKVRShapeList* layer);
    void Store(TKVRPolygonShape* polygon) const;
    TKVRShapeList* Layer;
    class TKVRDataField* Area = nullptr;
    class TKVRDataField* Perimeter = nullptr;
};

// Measures of the new polygons of a layer, computed and written once. While it
// lives, the layer's measure hook (which computes both measures and stores them
// through the logged store each time a polygon receives a ring) is held off and
// Store logs each record's change as that store does: the same change log,
// modified cells, current row and texts. Where the records have change
// listeners, or a measure column collects its values, the hook stays on so
// that they hear of every store as before.
class TMeasuredBuild : public TMeasureColumns {
public:
    explicit TMeasuredBuild(TKVRShapeList* layer);
    ~TMeasuredBuild();
    TMeasuredBuild(const TMeasuredBuild&) = delete;
    TMeasuredBuild& operator=(const TMeasuredBuild&) = delete;
    void Store(TKVRPolygonShape* polygon) const;

private:
    bool m_held = false;
};

class TDelaunay {
public:
    TDelaunay() = default;

    // Kept for the dialog; the triangulation does not read it.
    bool IgnoreBoundary = true;
    int DataPercent = 100;

    // 0 to 100 are stored, other values ignored.
    void SetDataPercent(int Percent);

    // Triangulates the distinct points into Layer (a polygon layer), one
    // polygon per triangle with the ring first, second, third, first vertex;
    // with DataPercent below 100 only the Round(count * percent / 100)
    // smallest by area remain. False (nothing written) without points or
    // layer, for a layer that is not a polygon layer, or for fewer than 3
    // distinct points; true otherwise, also when no triangle remains.
    // "Points are coincident..." is reported once when the distinct points all
    // lie on one line.
    bool Triangulate(const TDoublePointArray* Points, TKVRShapeList* Layer);

    // The last run: its distinct points (input order) and their triangles.
    const std::vector<TDoublePoint>& Vertices() const { return m_vertices; }
    const TTriangulation& Triangulation() const { return m_triangulation; }

    static QString CoincidentText() { return QStringLiteral("Points are coincident..."); }

private:
    std::vector<TDoublePoint> m_vertices;
    TTriangulation m_triangulation;
};
