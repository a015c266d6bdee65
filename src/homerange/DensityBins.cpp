/*
 * Counts a layer's points into the cells of a grid and sums up the counts by their mean and
 * central moments. DensityBinsForLayer builds and confines the grid, counts into it and hands the
 * counts to BinStatistics, whose result feeds the optional report. Empty cells are dropped only
 * afterwards, so the statistics still include them.
 */
#include "homerange/DensityBins.h"

#include <cmath>

#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"

// Moments are divided by n, not n - 1, and 3 is not subtracted from the kurtosis. Counts 0, 0, 0,
// 4 give mean 1, M2 = 12/4 = 3, M3 = 24/4 = 6, M4 = 84/4 = 21, skew 6/3^1.5 = 1.155 and kurtosis
// 21/9 = 2.333.
TBinStatistics BinStatistics(const TDoubleArray& counts, int pointCount) {
    TBinStatistics s;
    s.PointCount = pointCount;
    s.n = counts.Count();
    if (s.n == 0) throw EDensityBinsError(QStringLiteral("The grid has no cells: there is nothing to count into."));
    long double sum = 0;
    for (int i = 0; i < s.n; ++i) sum += counts.GetItem(i);
    const long double m = sum / s.n;
    long double m2 = 0, m3 = 0, m4 = 0;
    for (int i = 0; i < s.n; ++i) {
        const long double d = counts.GetItem(i) - m, d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    s.Mean = double(m);
    s.M2 = double(m2 / s.n);
    s.M3 = double(m3 / s.n);
    s.M4 = double(m4 / s.n);
    // Equal counts make M2 zero and both ratios 0/0, so they stay unset and the report prints
    // "undefined".
    if (s.M2 > 0.0) {
        s.Skew = s.M3 / std::pow(s.M2, 1.5);
        s.Kurtosis = s.M4 / (s.M2 * s.M2);
    }
    return s;
}

void BinStatisticsReport(TAnalysisReport& report, const QString& layerName, const TBinStatistics& s) {
    const auto fixed = [](std::optional<double> v) {
        return v ? FixedReportNumber(*v, 3) : QStringLiteral("undefined");
    };
    report.Blank();
    report.Indent(10);
    report.Tab(QStringLiteral("Bin Density Standard Deviation"), 3);
    report.Bold(layerName);
    report.Line(QStringLiteral("Point Count (N)\t") + QString::number(s.PointCount));
    report.Line(QStringLiteral("Bin Count\t") + QString::number(s.n));
    report.Line(QStringLiteral("Bin Density Average\t") + fixed(s.Mean));
    report.Line(QStringLiteral("Bin Density Variance\t") + fixed(s.M2));
    report.Line(QStringLiteral("Bin Density Standard Deviation\t") + fixed(std::sqrt(s.M2)));
    report.Line(QStringLiteral("Bin Density Standard Error\t") + fixed(std::sqrt(s.M2 / s.n)));
    report.Line(QStringLiteral("Bin Density Skew\t") + fixed(s.Skew));
    report.Line(QStringLiteral("Bin Density Kurtosis\t") + fixed(s.Kurtosis));
}

TDensityBinsLayerResult DensityBinsForLayer(TGridFunctions& grid, TKVRShapeList* layer, const TDensityBinsSettings& s) {
    TDensityBinsLayerResult r;
    if (!layer) return r;
    auto cells = std::make_unique<TKVRShapeList>();
    grid.RankValues = s.SmoothColors;
    grid.CreateGrid(cells.get());
    cells->FileType = sftOther;
    grid.ApplyConfinements(cells.get());
    // Taken after the confinements, so Counts has one entry per cell that remains.
    const int n = cells->ShapeCount();
    if (n == 0) throw EDensityBinsError(QStringLiteral("The grid has no cells: there is nothing to count into."));
    r.Counts.SetCount(n);
    for (int i = 0; i < n; ++i) r.Counts.SetItem(i, 0.0);
    grid.CountLayerPoints(1, layer, cells.get(), &r.Counts);
    r.Statistics = BinStatistics(r.Counts, layer->ShapeCount());
    if (s.Statistics) BinStatisticsReport(r.Report, layer->Name, r.Statistics);
    if (s.ShowGrids) {
        // Deleting cells here leaves r.Counts at full length, so its indices need not match the
        // cells of r.Grid.
        if (s.DeleteEmptyCells) grid.DeleteNullCells(QStringLiteral("CellValue"), cells.get());
        grid.ColorCells(cells.get(), 0.0);
        r.Grid = std::move(cells);
    }
    return r;
}
