#pragma once
// Voronoi (Dirichlet) tessellation of a point set inside a rectangular frame.
// Each tile is the frame cut down by the perpendicular bisectors between its
// generator and the generator's Delaunay neighbours (the Delaunay dual), so the
// tiles are exactly the Voronoi cells clipped to the frame. Tiles become
// polygons of a layer: one closed ring whose centroid is set to the generator
// and whose vertex k carries as neighbour record the tile across the edge from
// vertex k to vertex k + 1 (nil on the frame). Post-steps drop the tiles on the
// frame, keep only the smallest share, or replace the tiles by their outline.
#include <functional>
#include <vector>

#include "model/DynamicArrayUnit.h"

class TKVRPolygonShape;
class TKVRShapeList;

// One cut of a tile by a bisector: the tile, the indexes of the two ring edges
// the bisector crosses, and the two crossing points (entry, exit).
struct TPolygonItems {
    TKVRPolygonShape* Tile = nullptr;
    int EdgeA = -1;
    int EdgeB = -1;
    TDoublePoint Point0;
    TDoublePoint Point1;
};

// A convex cell under construction: vertex k and the generator index across
// the edge from vertex k to vertex k + 1 (-1 on the frame).
struct TVoronoiCell {
    std::vector<TDoublePoint> Vertices;
    std::vector<int> Links;
};

class TDirichlet {
public:
    TDirichlet() = default;

    bool OutlineOnly = false;
    bool NoEdgeTiles = false;
    int FramePercent = 1;
    int DataPercent = 100;
    // Percent done while tiles are built (optional).
    std::function<void(int percent)> OnProgress;

    // The frame of a point extent: widened by FramePercent % of its width and
    // height; a side of zero length is widened by max(FramePercent, 1) % of the
    // other side, and a single location by 1 map unit each way.
    TDoubleRect FrameOf(const TDoubleRect& extent) const;

    // Builds the tiles of the distinct points (duplicates as the Delaunay
    // triangulation drops them) into Layer (an empty polygon layer), with
    // "AREA" and "PERIMETER" written where the layer has those columns, then
    // runs the chosen post-steps. False without points or layer or for a layer
    // that is not a polygon layer.
    bool Tessellate(const TDoublePointArray* Points, TKVRShapeList* Layer);

    // The cells of distinct points inside a frame, without a layer: cell i
    // belongs to points[i]. Neighbour lists come from the Delaunay
    // triangulation (for collinear points, the next point along the line).
    static void Cells(const TDoublePoint* points, int count, const TDoubleRect& frame, std::vector<TVoronoiCell>& cells);

    // The frame of the last run and its cut records (the cuts of the last tile).
    const TDoubleRect& Frame() const { return m_frame; }
    const std::vector<TPolygonItems>& LastCuts() const { return m_cuts; }

private:
    void RemoveTile(TKVRShapeList* Layer, int row);
    TDoubleRect m_frame{};
    std::vector<TPolygonItems> m_cuts;
};

// Clears in every tile bordering tile the links that name it.
void ClearLinksTo(TKVRPolygonShape* tile);
