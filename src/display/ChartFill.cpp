/*
 * Turns value arrays or a layer's table columns into chart series. AddSeriesFromLayer reads cells
 * into arrays, AddKindSeries makes a series for the wanted kind, and FillSeriesByKind passes the
 * arrays to the fill for that kind. The info in a series' Tag keeps the source values, labels and
 * kind, from which ChangeSeriesKind can build a replacement without going back to the table.
 * Missing values travel as a marker that the counts and statistics skip. An error bar is spread
 * over three series of the same chart.
 */
#include "display/ChartFill.h"

#include "display/ChartFormat.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <algorithm>
#include <cmath>

// The default covers ckLine but also any unknown number, so the result does not show whether a
// kind is valid. AddKindSeries checks the range itself.
TChartSeriesType SeriesTypeOfKind(int kind) {
    switch (kind) {
    case ckPoint: return stPointSeries;
    case ckBar:
    case ckHistogram: return stBarSeries;
    case ckError: return stGanttSeries;
    case ckArrow: return stArrowSeries;
    case ckBubble: return stBubbleSeries;
    case ckPie: return stPieSeries;
    default: return stLineSeries;
    }
}

TChartSeries* AddKindSeries(TChart& chart, const QString& title, int kind) {
    if (kind < 0 || kind >= ChartKindCount) return nullptr;
    TChartSeries* s = chart.AddSeriesObject(SeriesTypeOfKind(kind), title);
    // The Tag with its kind is attached before OnSeriesCreated runs, so a handler can read it. The
    // series has no points yet at that moment.
    s->Tag = std::make_unique<TSeriesInfo>();
    s->Tag->Kind = std::uint8_t(kind);
    s->Marks.Visible = false;
    s->Marks.Transparent = true;
    s->Marks.ArrowColor = chart.AxisColor;
    switch (kind) {
    case ckBar:
    case ckHistogram: s->Marks.AutoPosition = true; break;
    case ckError:
        s->ConnectingPenVisible = false;
        s->XValues.DateTime = false;
        s->EndValues.DateTime = false;
        // The left axis is shared, so adding one error series changes the label style for the
        // whole chart.
        chart.LeftAxis.LabelStyle = talText;
        break;
    default: break;
    }
    if (chart.OnSeriesCreated) chart.OnSeriesCreated(s);
    return s;
}

namespace {

TSeriesInfo& InfoOf(TChartSeries* series) {
    // Gives a series made without AddKindSeries its info on first use, so callers always get a
    // valid reference.
    if (!series->Tag) series->Tag = std::make_unique<TSeriesInfo>();
    return *series->Tag;
}

void CopyArray(const TDoubleArray& from, TDoubleArray& to) {
    // A caller may pass the info's own array, as when a series is refilled from what it remembers.
    // An empty source empties the target.
    if (&from == &to) return;
    if (to.Count() != from.Count()) to.SetCount(from.Count());
    if (from.Count() > 0) std::copy(from.Data(), from.Data() + from.Count(), to.Data());
}

QString NoDecimals(double v) { return QString::number(v, 'f', 0); }

}  // namespace

// The series must already belong to a chart, since ParentChart is used without a test. This holds
// for the other fills too.
void FillSeries(const TDoubleArray& values, const QStringList& labels, TChartSeries* series) {
    if (!series) return;
    series->Clear();
    TSeriesInfo& info = InfoOf(series);
    CopyArray(values, info.YValues);
    if (&labels != &info.Labels) info.Labels = labels;
    const double* v = values.Data();
    for (int i = 0; i < values.Count(); ++i) {
        const QString label = i < labels.size() ? labels[i] : QString();
        // A missing value still takes a place, so later values keep their index and label.
        if (IsChartMissing(v[i])) series->AddNull(label);
        else series->Add(v[i], label);
    }
    series->ParentChart()->Changed();
}

void FillSeriesXY(const TDoublePointArray& points, const QStringList& labels, TChartSeries* series) {
    if (!series) return;
    series->Clear();
    TSeriesInfo& info = InfoOf(series);
    // The info keeps the full input, including pairs that get no point: with 3 pairs and the
    // middle one missing it holds 3 while the series shows 2. Labels go by input index, so they
    // stay with their pair.
    info.XValues.SetCount(points.Count());
    info.YValues.SetCount(points.Count());
    if (&labels != &info.Labels) info.Labels = labels;
    for (int i = 0; i < points.Count(); ++i) {
        const TDoublePoint p = points[i];
        info.XValues.SetItem(i, p.X);
        info.YValues.SetItem(i, p.Y);
        const QString label = i < labels.size() ? labels[i] : QString();
        // A missing coordinate adds no point.
        if (IsChartMissing(p.X) || IsChartMissing(p.Y)) continue;
        series->AddXY(p.X, p.Y, label);
    }
    series->ParentChart()->Changed();
}

void FillSeriesXYArrays(const TDoubleArray& xValues, const TDoubleArray& yValues, TChartSeries* series,
                        const QStringList& labels) {
    if (!series) return;
    // Unequal arrays are cut to the shorter one: 5 x values and 3 y values give 3 points. Copying
    // the pairs first also lets the inputs be the info's own arrays, which FillSeriesXY rewrites.
    const int n = std::min(xValues.Count(), yValues.Count());
    TDoublePointArray points(n);
    for (int i = 0; i < n; ++i) points.SetItem(i, TDoublePoint{xValues[i], yValues[i]});
    FillSeriesXY(points, labels, series);
}

// The integer division gives 3 bins for 12 values and 11 for 50, where the fixed 11 takes over
// without a jump.
int AutomaticBinCount(int valueCount) { return valueCount <= 50 ? valueCount / 5 + 1 : 11; }

// The first pass finds the range and the number of present values, the second counts them. When
// nothing is present the result is empty and low and high are not written.
std::vector<int> HistogramCounts(const TDoubleArray& values, int binCount, double* low, double* high) {
    const double* v = values.Data();
    const int n = values.Count();
    int present = 0;
    double mn = 0, mx = 0;
    for (int i = 0; i < n; ++i) {
        const double x = v[i];
        if (IsChartMissing(x)) continue;
        if (present == 0) mn = mx = x;
        else if (x < mn) mn = x;
        else if (x > mx) mx = x;
        ++present;
    }
    if (present == 0) return {};
    // The automatic count goes by the present values, not by the array length.
    const int k = binCount <= 0 ? AutomaticBinCount(present) : binCount;
    // A zero range would make the scale below divide by zero. Five values of 7 get the range 6.5
    // to 7.5 and 2 bins, and all fall into bin 1.
    if (mx == mn) {
        // numpy's rule for a range of zero width.
        mn -= 0.5;
        mx += 0.5;
    }
    if (low) *low = mn;
    if (high) *high = mx;
    std::vector<int> counts(std::size_t(k), 0);
    const double scale = double(k) / (mx - mn);
    for (int i = 0; i < n; ++i) {
        const double x = v[i];
        if (IsChartMissing(x)) continue;
        int bin = int((x - mn) * scale);
        // A bin includes its lower edge but not its upper one, so the maximum would land one past
        // the end. For 0 to 10 in 5 bins the scale is 0.5: 4 goes to bin 2, and 10 gives 5 and is
        // moved to bin 4.
        if (bin >= k) bin = k - 1;
        if (bin < 0) bin = 0;
        ++counts[std::size_t(bin)];
    }
    return counts;
}

void FillHistogram(const TDoubleArray& values, TChartSeries* series, int binCount) {
    if (!series) return;
    double low = 0, high = 0;
    // Counted before the series is cleared and its info overwritten, so values may be the info's
    // own array.
    const std::vector<int> counts = HistogramCounts(values, binCount, &low, &high);
    series->Clear();
    // The raw values go to XValues, because the series itself holds only counts. ChangeSeriesKind
    // relies on this when YValues is empty.
    CopyArray(values, InfoOf(series).XValues);
    const int k = int(counts.size());
    for (int i = 0; i < k; ++i) {
        // A bar is labelled with the lower edge of its bin: 0 to 10 in 5 bins gives 0, 2, 4, 6 and
        // 8. With no counts the loop does not run, so k is never a zero divisor.
        const double from = low + (high - low) * i / k;
        series->Add(counts[std::size_t(i)], FormatFloatPattern(QStringLiteral("#,##0.##"), from));
    }
    series->ParentChart()->Changed();
}

TErrorBarStats ErrorBarStats(const TDoubleArray& values) {
    TErrorBarStats s;
    const double* v = values.Data();
    const int n = values.Count();
    // Two passes: the mean, then the squared deviations from it.
    long double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double x = v[i];
        if (IsChartMissing(x)) continue;
        if (s.N == 0) s.Min = s.Max = x;
        else if (x < s.Min) s.Min = x;
        else if (x > s.Max) s.Max = x;
        sum += x;
        ++s.N;
    }
    // With no present value the default stats go back with N at 0, which callers must test; going
    // on would divide by zero.
    if (s.N == 0) return s;
    s.Mean = double(sum / s.N);
    long double ss = 0;
    for (int i = 0; i < n; ++i) {
        const double x = v[i];
        if (IsChartMissing(x)) continue;
        const long double d = x - s.Mean;
        ss += d * d;
    }
    // One value has no spread: a bar of zero width.
    s.SD = s.N > 1 ? double(std::sqrt(ss / (s.N - 1))) : 0.0;
    // For 2, 4 and 6 the mean is 4, the squared deviations sum to 8, SD is 2 and SE about 1.155.
    // Low and High become about 1.69 and 6.31, so the bar can reach beyond Min and Max.
    s.SE = s.SD / std::sqrt(double(s.N));
    s.Low = s.Mean - 2 * s.SE;
    s.High = s.Mean + 2 * s.SE;
    return s;
}

void FillErrorBar(const TDoubleArray& values, TChartSeries* series) {
    if (!series) return;
    TChart& chart = *series->ParentChart();
    const TErrorBarStats st = ErrorBarStats(values);
    // Stored before the early return, so the info remembers the input even when there is nothing
    // to draw.
    CopyArray(values, InfoOf(series).XValues);
    if (st.N == 0) return;
    // Must be worked out before the two helper series are added. In a chart of error bars only,
    // the first finds 1 series and gets row 1 (1 / 3 + 1); the second finds 4 and gets row 2.
    const int row = chart.SeriesCount() / 3 + 1;
    // Leaves one free row below and above the bars: with row 2 the axis runs from 0 to 3.
    chart.LeftAxis.SetMinMax(0, row + 1);
    chart.LeftAxis.Increment = 1;

    TChartSeries* range = chart.AddSeriesObject(stLineSeries, QStringLiteral("Range"));
    range->Marks.Visible = false;
    // Range and Mean are not made through AddKindSeries, so their info is attached by hand.
    range->Tag = std::make_unique<TSeriesInfo>();
    range->Tag->Kind = ckLine;
    range->AddXY(st.Min, row, NoDecimals(st.Min));
    range->AddXY(st.Max, row, NoDecimals(st.Max));

    series->AddGantt(st.Low, st.High, row, series->Title);
    series->Pointer.VertSize = std::max(series->Pointer.VertSize, 20);

    TChartSeries* mean = chart.AddSeriesObject(stPointSeries, QStringLiteral("Mean"));
    mean->Tag = std::make_unique<TSeriesInfo>();
    mean->Tag->Kind = ckPoint;
    mean->AddXY(st.Mean, row, QStringLiteral("Mean"));
    chart.Changed();
}

void FillPie(const TDoubleArray& values, const QStringList& labels, TChartSeries* series) {
    if (!series) return;
    // A copy, so labels made up here from the values, such as 3.14 for 3.14159, do not reach the
    // caller's list.
    QStringList pieLabels = labels;
    if (pieLabels.isEmpty())
        for (int i = 0; i < values.Count(); ++i) pieLabels << QString::number(values[i], 'f', 2);
    series->Marks.Visible = true;
    FillSeries(values, pieLabels, series);
}

void FillSeriesByKind(TChartSeries* series, const TDoubleArray& xValues, int kind, const QStringList& labels,
                      const TDoubleArray& yValues) {
    if (!series) return;
    switch (kind) {
    case ckLine:
    case ckBar: FillSeries(yValues, labels, series); break;
    case ckPoint: FillSeriesXYArrays(xValues, yValues, series, labels); break;
    // The histogram and the error bar take their data from yValues, not xValues. The 0 asks for
    // the automatic bin count.
    case ckHistogram: FillHistogram(yValues, series, 0); break;
    case ckError:
        series->ParentChart()->View3D = false;
        series->ParentChart()->LeftAxis.Grid.Visible = false;
        FillErrorBar(yValues, series);
        break;
    case ckPie: FillPie(yValues, labels, series); break;
    default: break;
    }
    // The info remembers what the series was filled with, whatever the kind used of it.
    TSeriesInfo& info = InfoOf(series);
    if (&labels != &info.Labels) info.Labels = labels;
    // Only arrays the fill left empty are set. After a histogram XValues already holds the y
    // input, so YValues gets the same data and xValues is not kept.
    if (info.YValues.Count() == 0) CopyArray(yValues, info.YValues);
    if (info.XValues.Count() == 0) CopyArray(xValues, info.XValues);
}

// The kind to build is read from info, so the caller sets it there first. The info may be the one
// the old series owns.
TChartSeries* ChangeSeriesKind(TChart& chart, TChartSeries* series, const TSeriesInfo& info) {
    // Copies first: the old series (and the info it owns) is freed below.
    TDoubleArray x, y;
    CopyArray(info.XValues, x);
    CopyArray(info.YValues, y);
    // A histogram or error bar filled directly keeps its data in the x values only.
    if (y.Count() == 0) CopyArray(info.XValues, y);
    const QStringList labels = info.Labels;
    const int kind = info.Kind;
    const QString title = series ? series->Title : QString();
    TChartSeries* replacement = AddKindSeries(chart, title, kind);
    // An invalid kind ends here with the old series still in the chart. Otherwise the old one is
    // removed only once the new one is filled.
    if (!replacement) return nullptr;
    FillSeriesByKind(replacement, x, kind, labels, y);
    if (series) chart.RemoveSeries(series);
    return replacement;
}

namespace {

bool IsTextType(std::uint8_t type) {
    return type == ftString || type == ftMemo || type == ftFmtMemo || type == ftBlob || type == ftGraphic ||
           type == ftUnknown;
}

// The value of column field in row j: missing for an empty cell; false when the text is no number.
bool CellNumber(TKVRDataField* field, int j, double& value) {
    const TKVRCellData cell = field->GetCell(j);
    const QString raw = cell ? cell.Text() : QString();
    // A blank cell counts as success with the missing marker, so gaps do not reject a column. In a
    // text column "12" gives 12 and "abc" gives false.
    if (raw.trimmed().isEmpty()) {
        value = ChartMissingValue;
        return true;
    }
    if (IsTextType(field->FieldType())) return TryTextToFloat(raw.trimmed(), value);
    try {
        // FloatOf reports unreadable text by throwing, which becomes a plain false here.
        // Exceptions not derived from Exception pass through.
        value = field->FloatOf(raw);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

QString CellText(TKVRDataField* field, int j) {
    if (!field) return QString();
    const TKVRCellData cell = field->GetCell(j);
    return cell ? field->StringOf(cell.Text()) : QString();
}

void ReportNotNumeric(const QString& entry, const TKVRShapeList* layer) {
    ReportError(QStringLiteral("Field %1 in file %2 is not numeric.").arg(entry, layer->Name));
}

}  // namespace

// Table rows are read by shape index, one for each shape. False comes at the first cell that is no
// number; series already added for earlier entries stay in the chart.
bool AddSeriesFromLayer(TChart& chart, TKVRShapeList* layer, const QString& labelField, int kind,
                        const QStringList& fieldEntries) {
    if (!layer || fieldEntries.isEmpty()) return true;
    TKVRDataFields* table = layer->Table();
    const int n = layer->ShapeCount();
    const bool xy = kind == ckPoint || kind == ckArrow || kind == ckBubble;
    TKVRDataField* labelColumn = labelField.isEmpty() ? nullptr : table->FieldByName(labelField);
    // Both arrays are reused for all entries. That works because a pass writes all n rows before
    // the fill copies them.
    TDoubleArray x(xy ? n : 0), y(n);
    for (const QString& entry : fieldEntries) {
        QStringList labels;
        if (!xy) {
            TKVRDataField* column = table->FieldByName(entry);
            // An unknown field name is passed over without a message.
            if (!column) continue;
            for (int j = 0; j < n; ++j) {
                if (labelColumn) labels << CellText(labelColumn, j);
                double v = 0;
                if (!CellNumber(column, j, v)) {
                    ReportNotNumeric(entry, layer);
                    return false;
                }
                y.SetItem(j, v);
            }
            // The series is made only after the whole column has been read, so a bad cell leaves
            // no half-filled series behind.
            TChartSeries* s = AddKindSeries(chart, column->Name(), kind);
            FillSeriesByKind(s, x, kind, labels, y);
        } else {
            // An entry such as "Depth:Temp" names the x column, then the y column. The split is at
            // the first colon, so any further colon belongs to the y name.
            const int colon = entry.indexOf(QLatin1Char(':'));
            const QString xName = (colon < 0 ? entry : entry.left(colon)).trimmed();
            const QString yName = colon < 0 ? QString() : entry.mid(colon + 1).trimmed();
            // The titles belong to the chart, so with several entries the last one's names remain.
            chart.LeftAxis.Title.Caption = yName;
            chart.BottomAxis.Title.Caption = xName;
            TKVRDataField* xc = table->FieldByName(xName);
            TKVRDataField* yc = table->FieldByName(yName);
            if (!xc || !yc) continue;
            for (int j = 0; j < n; ++j) {
                double xv = 0, yv = 0;
                if (!CellNumber(xc, j, xv)) {
                    ReportNotNumeric(xName, layer);
                    return false;
                }
                if (!CellNumber(yc, j, yv)) {
                    ReportNotNumeric(yName, layer);
                    return false;
                }
                x.SetItem(j, xv);
                y.SetItem(j, yv);
                // A label is added even where a coordinate is missing, which keeps labels and
                // pairs on the same index for FillSeriesXY.
                if (labelColumn) labels << CellText(labelColumn, j);
            }
            TChartSeries* s = AddKindSeries(chart, yc->Name(), kind);
            FillSeriesByKind(s, x, kind, labels, y);
        }
    }
    chart.Changed();
    return true;
}
