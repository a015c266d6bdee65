#pragma once
// Harmonic-mean home ranges and the contouring they share with the kernel
// estimator: a value at every node of a square analysis grid, the value at
// every point by bilinear interpolation, and closed contour polygons of the
// node values at a threshold.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "homerange/MCP.h"
#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"
#include "model/Progress.h"

class TKVRShapeList;
class TKVRShapePointArrayList;

// A grid layer that cannot carry node values (not an analysis value grid, or
// not a grid of square cells).
OSTREL_DECLARE_ERROR(EValueGridError, Exception)

// "Grid does not cover all points.  Increase the grid extent."
extern const char SGridDoesNotCoverPoints[];

// Distances := for each point p, (n - 1) / sum over the other points i of
// 1 / (d(p, i) + 1). Progress "Calculating: HMean" when OnProgress is set.
// Fewer than two points give zeros.
void PointHarmonicDistances(const TDoublePointArray& Points, TDoubleArray& Distances,
                            const TProgressEvent& OnProgress = {}, void* Sender = nullptr);

// Rows of values over a grid; row 0 belongs to the top row of cells.
class TGridValuesList {
public:
    void Clear() { m_rows.clear(); }
    void Add(std::vector<double> Row) { m_rows.push_back(std::move(Row)); }
    int Count() const { return int(m_rows.size()); }
    int Columns() const { return m_rows.empty() ? 0 : int(m_rows.front().size()); }
    const std::vector<double>& operator[](int r) const { return m_rows[std::size_t(r)]; }
    std::vector<double>& operator[](int r) { return m_rows[std::size_t(r)]; }

private:
    std::vector<std::vector<double>> m_rows;
};

// The layout of a square-cell grid layer: node (r, c) is the top-left corner
// of cell (r, c), at (X0 + c s, Y0 - r s).
struct TSquareGridLayout {
    int Rows = 0, Columns = 0;
    double X0 = 0, Y0 = 0, S = 0;
    // The cell edges as the grid's cells hold them.
    std::vector<double> RowTop, RowBottom, ColumnLeft, ColumnRight;
    // Reads a grid of square cells made by the grid builder; raises
    // EValueGridError for anything else.
    static TSquareGridLayout Of(TKVRShapeList* Grid);
    // A layout of Rows x Columns cells of size S whose top-left node is (X0, Y0).
    static TSquareGridLayout Regular(double X0, double Y0, double S, int Rows, int Columns);
};

// Contour polygons of node values.
class TIsoclines {
public:
    virtual ~TIsoclines() = default;
    bool AddLayers = false;
    TProgressEvent OnProgress;
    TKVRShapeList* Grid = nullptr;  // not owned
    // Puts a finished layer on the map right after Source and its child layers
    // (at the top when Source is not on the map); the map owns it then. Unset:
    // the layer is freed.
    std::function<void(TKVRShapeList* Source, TKVRShapeList* Layer)> PlaceLayer;

    // CentreGrid := the mean of the four nodes around each cell.
    void CellCenterGrid(const TGridValuesList& NodeGrid, TGridValuesList& CentreGrid);
    // Adds the two-point pieces of the contour at Threshold to Parts: each cell
    // split by its centre into four triangles, crossings interpolated linearly.
    void ContourPolygons(const TGridValuesList& NodeGrid, const TGridValuesList& CentreGrid,
                         TKVRShapePointArrayList& Parts, double Threshold);
    // The same over a grid layout given directly (Grid is not read).
    void ContourPolygons(const TSquareGridLayout& Layout, const TGridValuesList& NodeGrid,
                         const TGridValuesList& CentreGrid, TKVRShapePointArrayList& Parts, double Threshold);

protected:
    void Progress(TProgressStage Stage, int Percent, const QString& Message, void* Sender = nullptr) const {
        if (OnProgress) OnProgress(Sender, Stage, Percent, false, QRect(), Message);
    }
    void Place(TKVRShapeList* Source, TKVRShapeList* Layer);
};

// Contour pieces at Threshold of node values held row by row (Rows x Columns,
// top row first) over a square value grid: the cell-centre grid and
// TIsoclines::ContourPolygons. The kernel estimator contours through this.
void ContourNodeValues(TKVRShapeList* Grid, int Rows, int Columns, const std::vector<double>& Values,
                       TKVRShapePointArrayList& Parts, double Threshold, const TProgressEvent& OnProgress = {});

struct THarmonicMeanSettings {
    QString Levels = QStringLiteral("95, 75, 50");  // "Confidence Interval"
    bool Centres = false;                            // "Harmonic Mean Centers"
    bool Combine = false;
    bool Areas = false;
    bool Perimeters = false;
    bool Vertices = false;
    int Delimiter = -1;
    bool AnyOutput() const { return Centres || Areas || Perimeters || Vertices; }
};

class THarmonicMean : public TIsoclines {
public:
    bool AddCentre = false;
    // Layers made by the last HarmonicMeanIsopleths (contours in level order,
    // then the centre layer when one was made).
    std::vector<TKVRShapeList*> Made;

    // NodeGrid := the harmonic-mean distance of the points from every node;
    // returns the smallest node value, Centre the node holding it.
    double HarmonicMeanGrid(TDoublePoint& Centre, const TDoublePointArray& Points, TGridValuesList& NodeGrid);
    // Values := each point's bilinear value from the four nodes of its cell.
    // False (values unset) when a point lies outside the cells that have four
    // nodes: the last cell row and column, or outside the grid.
    bool InterpolatePointValues(std::vector<double>& Values, const TDoublePointArray& Points,
                                const TGridValuesList& NodeGrid);
    // The value inside which the level's share of the points lies: item k - 1
    // of the ascending values, k = ceil(n f), f = Level / 100 (Level itself
    // when at most 1).
    static double LevelThreshold(const std::vector<double>& SortedValues, double Level);
    // The grids and the sorted point values; false when the grid does not
    // cover the points.
    bool PrepareGrids(std::vector<double>& Values, const TDoublePointArray& Points, TDoublePoint& Centre,
                      TGridValuesList& CentreGrid, TGridValuesList& NodeGrid);
    bool ContourLevel(double Level, const TGridValuesList& CentreGrid, const TGridValuesList& NodeGrid,
                      const std::vector<double>& SortedValues, TKVRShapeList* Target);
    // One level of Source's visible points into the caller's Target (not
    // named, not placed).
    bool HarmonicMeanContour(int Level, TKVRShapeList* Source, TKVRShapeList* GridLayer, TKVRShapeList* Target);
    // One contour layer per level of LevelsText (and the centre layer with
    // AddCentre); TotalArea the summed area of all contours. False when the
    // grid does not cover the points (the message is reported, nothing made).
    bool HarmonicMeanIsopleths(double& TotalArea, const QString& SourceName, TDoublePoint& Centre,
                               TKVRShapeList* Source, const TDoublePointArray& Points, const QString& LevelsText);

    // "deer.shp" at "95" gives "deer 95% Harmonic Mean".
    static QString ContourLayerName(const QString& SourceName, const QString& LevelText);
    static QString CentreLayerName(const QString& SourceName);
    // The report of a contour layer: areas, perimeters, the centre and the
    // vertices as chosen.
    static std::vector<TReportLine> ReportContours(TKVRShapeList* Layer, const TDoublePoint& Centre,
                                                   const THarmonicMeanSettings& Settings);
};
