#pragma once
// Analysis grids: a layer of hexagon, square or triangle cells laid over the
// extent of a set of layers, confined to or away from polygon layers, points
// counted into its cells and the cells coloured by their counts. Every
// grid-based analysis builds its grid through TGridFunctions.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"
#include "model/GISShapeBase.h"
#include "model/ShapeColors.h"

class TDataFileList;
class TKVRShapeList;
class TKVRPolygonShape;

// A grid that cannot be built with the current settings (cell size, cell count).
OSTREL_DECLARE_ERROR(EGridDefinitionError, Exception)

// Grid cell types, in the order of the "Grid Type:" list.
enum TGridType : std::uint8_t { gtHexagons = 0, gtSquares = 1, gtTriangles = 2 };

// Confinement kinds; "None" (0) is never stored.
enum TConfinementKind : std::uint8_t { ckNone = 0, ckInclusive = 1, ckContained = 2, ckExclusive = 3 };

// The default of the largest number of cells a grid may have; a new
// TGridFunctions takes the program's "Grids" "Cell Limit" setting. A grid above
// it is refused before any cell is allocated.
inline constexpr std::int64_t DefaultGridCellLimit = 4000000;

struct TConfinementRecord {
    std::uint8_t Confinement = ckInclusive;
    TKVRShapeList* Layer = nullptr; // not owned
};

// The captions of the cell types and of the confinement kinds.
QStringList GridTypeNames();
QStringList ConfinementNames();

// The area of one cell of size D, and D of a cell area (both for a cell type).
double CellAreaOfDistance(int gridType, double d);
double DistanceOfCellArea(int gridType, double area);

class TGridFunctions {
public:
    TGridFunctions();
    ~TGridFunctions();
    TGridFunctions(const TGridFunctions&) = delete;
    TGridFunctions& operator=(const TGridFunctions&) = delete;

    TDoubleRect Limits{0, 0, 0, 0};
    bool LimitsSet = false;
    std::int32_t BufferCount = 0;
    double CenterDistance = 100.0;
    TDataFileList* DataFileList = nullptr; // not owned
    std::uint8_t GridType = gtHexagons;
    double HorizontalOffset = 0.0;
    double VerticalOffset = 0.0;
    TModelColor BoundaryColor = clBlack;
    std::int32_t TotalPoints = 0;
    bool PlotGrid = true;
    bool ShowBoundary = true;
    bool RankValues = false;
    std::vector<std::unique_ptr<TConfinementRecord>> Confinements;
    TKVRShapeColors Colors;
    std::int64_t CellLimit = DefaultGridCellLimit;

    // Fills an empty layer with the cells of the current settings; returns the
    // number of cells. Raises EGridDefinitionError for a cell size not above 0
    // or more cells than CellLimit (before any cell is made).
    int CreateGrid(TKVRShapeList* Layer);
    // The number of columns and rows CreateGrid would make (as reals, before the
    // cell limit is checked).
    void GridDimensions(double& nx, double& ny) const;
    void ApplyConfinements(TKVRShapeList* Grid);
    // One confinement on the grid; the number of cells kept, or -1 when the
    // overlay gave no result (the grid is then unchanged).
    int ApplyConfinement(TKVRShapeList* Layer, TKVRShapeList* Grid, int Confinement);
    // Gives every cell a style from its "CellValue"; returns -1.
    int ColorCells(TKVRShapeList* Grid, double MaxValue);
    // Counts the visible points of a point layer into the grid; the number of
    // points that fell into a visible cell. Mode 0 marks presence in Counts, 1
    // counts. Counts may be null.
    int CountLayerPoints(int Mode, TKVRShapeList* Points, TKVRShapeList* Grid, TDoubleArray* Counts);
    int CountPointsPerCell(int Mode, TKVRShapeList* Grid, TDoubleArray* Counts, const TDoublePointArray& Points);
    void DeleteNullCells(const QString& FieldName, TKVRShapeList* Grid);
    double DefaultCenterDistance();

    bool SetDataFileList(TDataFileList* List);
    bool ComputeLimits();
    bool GetLimits(TDoubleRect& R);
    void CurrentLimits(TDoubleRect& R);
    void SetLimits(const TDoubleRect& R);
    void ResetLimits();
    void GetGridLimits(TDoubleRect& R) const;
    void FillCellFields(TKVRPolygonShape* Cell);

    // Adds a confinement (replacing one for the same layer); ckNone removes it.
    void SetConfinement(TKVRShapeList* Layer, int Confinement);
    void RemoveConfinementsOf(const TKVRShapeList* Layer);

    // The name of the count column of a grid: the first of "CellValue",
    // "Total", "TotalCount", "Count", "Number" it has; empty without one.
    static QString CountColumnName(TKVRShapeList* Grid);
    // The layer name of a grid of a type ("Hexagon Grid", ...).
    static QString GridLayerName(int gridType);
};
