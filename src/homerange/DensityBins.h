#pragma once
// Density bins: the points of a layer counted into the cells of an analysis
// grid, the grid kept on the map coloured by its counts, and the moments of
// the cell counts.
#include <QString>

#include <memory>
#include <optional>

#include "homerange/AnalysisReport.h"
#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"

class TGridFunctions;
class TKVRShapeList;

OSTREL_DECLARE_ERROR(EDensityBinsError, Exception)

struct TDensityBinsSettings {
    bool DeleteEmptyCells = true; // "Delete Empty Cells": empty cells leave the shown grid
    bool ShowGrids = true;        // "Show Grids"
    bool Histogram = false;       // "Histogram"
    bool Statistics = false;      // "Statistics"
    bool SmoothColors = false;    // "Smooth Colors"
};

struct TBinStatistics {
    int PointCount = 0; // the layer's shapes in view
    int n = 0;          // cells, empty ones included
    double Mean = 0.0, M2 = 0.0, M3 = 0.0, M4 = 0.0;
    std::optional<double> Skew, Kurtosis; // none for a flat grid (M2 = 0)
};
// Raises EDensityBinsError for a grid without cells.
TBinStatistics BinStatistics(const TDoubleArray& counts, int pointCount);
void BinStatisticsReport(TAnalysisReport& report, const QString& layerName, const TBinStatistics& s);

struct TDensityBinsLayerResult {
    std::unique_ptr<TKVRShapeList> Grid; // with "Show Grids"
    TDoubleArray Counts;                 // one per cell of the full grid
    TBinStatistics Statistics;
    TAnalysisReport Report;
};
TDensityBinsLayerResult DensityBinsForLayer(TGridFunctions& grid, TKVRShapeList* layer,
                                            const TDensityBinsSettings& settings);
