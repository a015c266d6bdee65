#pragma once
// A grid over a layer's shapes for the nearest-point, polygon-at-point and
// shapes-in-a-box searches. It answers exactly as the row-by-row search does
// (the first row wins ties) and is dropped by the layer whenever its shapes,
// their geometry or the table's filtered view change.
#include <cstdint>
#include <vector>

#include "model/DynamicArrayUnit.h"

class TKVRShapeList;
class TKVRShapeObject;
class TKVRPointShape;

class TKVRShapeIndex {
public:
    explicit TKVRShapeIndex(TKVRShapeList& layer);

    double NearestPoint(double x, double y, int& index);
    double NearestEdge(double x, double y, int& index);
    int FindPolygonAt(int first, int last, double x, double y);
    // Rows, ascending, of every point, line or polygon whose extent meets the
    // closed box (and of no other shape); false for other layer types.
    bool ShapesInBox(const TDoubleRect& box, std::vector<int>& rows);
    // The table view the grid was built over (see TKVRRecords::ViewVersion).
    std::uint32_t ViewVersion = 0;

private:
    struct Grid {
        double X0 = 0.0, Y0 = 0.0, CellW = 1.0, CellH = 1.0;
        int NX = 0, NY = 0;
        std::vector<std::int32_t> Start;  // NX * NY + 1 offsets into Items
        std::vector<std::int32_t> Items;  // entry numbers
        bool Built = false;
        void Setup(const TDoubleRect& box, std::size_t count, double perCell);
        int CellX(double x) const;
        int CellY(double y) const;
    };
    void BuildPoints();
    // The box grid: polygons of a polygon layer, lines of a line layer.
    void BuildPolygons();

    TKVRShapeList& m_layer;
    // Points of the view, grouped by grid cell (the grid's Items are unused).
    std::vector<const TKVRPointShape*> m_points;
    Grid m_pointGrid;
    // Polygons (lines in a line layer): shape and extent, in row order; shapes
    // spanning many cells are kept apart.
    std::vector<TKVRShapeObject*> m_polygonShapes;
    std::vector<TDoubleRect> m_polygonBoxes;
    std::vector<std::int32_t> m_widePolygons;
    Grid m_polygonGrid;
};
