#pragma once
// Series of the eight chart kinds and the functions that fill them from value
// arrays, point arrays and a layer's columns.
//
// Kinds: 0 line, 1 point (XY), 2 bar, 3 histogram, 4 error bar (Gantt),
// 5 arrow, 6 bubble, 7 pie.
#include <QString>
#include <QStringList>

#include "display/ChartModel.h"
#include "model/DynamicArrayUnit.h"

class TKVRShapeList;

inline constexpr int ChartKindCount = 8;
enum TChartKind : std::uint8_t { ckLine, ckPoint, ckBar, ckHistogram, ckError, ckArrow, ckBubble, ckPie };

// The series type that shows a kind.
TChartSeriesType SeriesTypeOfKind(int kind);

// A series of the kind titled title, with a new TSeriesInfo, marks hidden on a
// transparent background and arrows in the chart's axis colour; the chart's
// OnSeriesCreated is told. A kind outside 0..7 makes no series (null).
TChartSeries* AddKindSeries(TChart& chart, const QString& title, int kind);

void FillSeries(const TDoubleArray& values, const QStringList& labels, TChartSeries* series);
void FillSeriesXY(const TDoublePointArray& points, const QStringList& labels, TChartSeries* series);
void FillSeriesXYArrays(const TDoubleArray& xValues, const TDoubleArray& yValues, TChartSeries* series,
                        const QStringList& labels);

// The automatic bin count: 11, or (values div 5) + 1 for 50 values or fewer.
int AutomaticBinCount(int valueCount);
// Counts per bin of the values that are not missing. Bin i holds the values v
// with trunc((v - min) * k / (max - min)) = i, the maximum in the last bin; when
// every value is equal the range is value - 0.5 .. value + 0.5. binCount <= 0 is
// automatic (on the number of values that are not missing). Also gives the
// range used; no values give no bins.
std::vector<int> HistogramCounts(const TDoubleArray& values, int binCount, double* low = nullptr,
                                 double* high = nullptr);
void FillHistogram(const TDoubleArray& values, TChartSeries* series, int binCount);

// The statistics an error bar shows, over the values that are not missing.
struct TErrorBarStats {
    int N = 0;
    double Mean = 0, Min = 0, Max = 0, SD = 0, SE = 0, Low = 0, High = 0;
};
TErrorBarStats ErrorBarStats(const TDoubleArray& values);
// Draws one horizontal error bar (mean +- 2 standard errors, range line, mean
// point) at row (number of series) div 3 + 1. No values that are not missing add nothing.
void FillErrorBar(const TDoubleArray& values, TChartSeries* series);
void FillPie(const TDoubleArray& values, const QStringList& labels, TChartSeries* series);
void FillSeriesByKind(TChartSeries* series, const TDoubleArray& xValues, int kind, const QStringList& labels,
                      const TDoubleArray& yValues);

// Replaces series by a new series of info's kind with the same title, filled
// from info's values and labels; returns the new series (the chart's last).
TChartSeries* ChangeSeriesKind(TChart& chart, TChartSeries* series, const TSeriesInfo& info);

// Charts columns of a layer. For kinds 0, 2, 3, 4 and 7 each entry is a column
// name; for 1, 5 and 6 two names joined by " : " (x, then y). A column value
// that is not numeric reports "Field %s in file %s is not numeric." and ends
// the operation (false).
bool AddSeriesFromLayer(TChart& chart, TKVRShapeList* layer, const QString& labelField, int kind,
                        const QStringList& fieldEntries);
