/*
 * Stores the series of a chart and the points of each series, and tells observers when the list of
 * series changes. A series keeps its points in parallel arrays that grow through Push and shrink
 * through Delete or Clear, so one index means the same point in all of them. The chart owns its
 * series and hands out plain pointers, which are valid until the series is removed. List order
 * also gives each series its default colour when added and its z-order. Adding points does not
 * call Changed.
 */
#include "display/ChartModel.h"

#include "display/ChartFormat.h"

#include <algorithm>
#include <cmath>

// Missing values are skipped, and the result is 0 when nothing is left. The flag keeps that
// starting 0 out of the comparison, so 5 and 8 give 5.
double TChartValueList::MinValue() const {
    double m = 0;
    bool any = false;
    for (double v : Value)
        if (!IsChartMissing(v) && (!any || v < m)) {
            m = v;
            any = true;
        }
    return m;
}

// The flag matters here for negative data: -3 and -1 give -1, not the starting 0.
double TChartValueList::MaxValue() const {
    double m = 0;
    bool any = false;
    for (double v : Value)
        if (!IsChartMissing(v) && (!any || v > m)) {
            m = v;
            any = true;
        }
    return m;
}

// Accepts the limits in either order, so (10, 2) gives 2..10, and turns off automatic scaling for
// both ends.
void TChartAxis::SetMinMax(double minimum, double maximum) {
    Automatic = false;
    AutomaticMinimum = false;
    AutomaticMaximum = false;
    Minimum = std::min(minimum, maximum);
    Maximum = std::max(minimum, maximum);
}

TChartColor SeriesDefaultColor(int n) {
    // red, lime, yellow, blue, grey, fuchsia, green, maroon, navy, olive, purple, teal, silver (0x00BBGGRR)
    static const TChartColor colours[] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0x808080, 0xFF00FF, 0x008000,
                                          0x000080, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0};
    // Wraps round after 13 colours, so 13 gives red again.
    return colours[std::size_t(std::abs(n)) % (sizeof(colours) / sizeof(colours[0]))];
}

// Sets only what differs by type. The chart pointer is not owned and may be null, as ZOrder allows
// for.
TChartSeries::TChartSeries(TChartSeriesType type, TChart* chart) : m_type(type), m_chart(chart) {
    if (type == stPieSeries) Marks.Visible = true;
    if (type == stBarSeries) Marks.AutoPosition = true;
    if (type == stPointSeries) LinePen.Visible = false;
    if (type == stLineSeries) Pointer.Visible = false;
    if (type == stGanttSeries) Pointer.VertSize = 10;
    if (type == stBubbleSeries) Pointer.Style = psCircle;
}

void TChartSeries::Clear() {
    XValues.Value.clear();
    YValues.Value.clear();
    Labels.clear();
    Colors.clear();
    Nulls.clear();
    EndValues.Value.clear();
    EndYValues.Value.clear();
    RadiusValues.Value.clear();
}

// Each array gets an entry, even those the series type does not use. The end and radius entries
// start at 0, and AddGantt, AddArrow and AddBubble overwrite them through back() straight after
// the push.
void TChartSeries::Push(double x, double y, const QString& label, TChartColor color, bool isNull) {
    XValues.Value.push_back(x);
    YValues.Value.push_back(y);
    Labels.push_back(label);
    Colors.push_back(color);
    Nulls.push_back(isNull);
    EndValues.Value.push_back(0);
    EndYValues.Value.push_back(0);
    RadiusValues.Value.push_back(0);
}

int TChartSeries::Add(double y, const QString& label, TChartColor color) {
    // Count() is read before the push, so points added this way to an empty series get x = 0, 1,
    // 2.
    Push(Count(), y, label, color, false);
    return Count() - 1;
}

int TChartSeries::AddXY(double x, double y, const QString& label, TChartColor color) {
    Push(x, y, label, color, false);
    return Count() - 1;
}

int TChartSeries::AddNull(const QString& label) {
    // A null point keeps its place and label; its y of 0 only fills the slot, and Nulls marks it.
    Push(Count(), 0, label, clTeeColor, true);
    return Count() - 1;
}

int TChartSeries::AddNullXY(double x, double y, const QString& label) {
    Push(x, y, label, clTeeColor, true);
    return Count() - 1;
}

int TChartSeries::AddGantt(double start, double end, double y, const QString& label) {
    Push(start, y, label, clTeeColor, false);
    EndValues.Value.back() = end;
    return Count() - 1;
}

int TChartSeries::AddArrow(double x0, double y0, double x1, double y1, const QString& label) {
    Push(x0, y0, label, clTeeColor, false);
    EndValues.Value.back() = x1;
    EndYValues.Value.back() = y1;
    return Count() - 1;
}

int TChartSeries::AddBubble(double x, double y, double radius, const QString& label) {
    Push(x, y, label, clTeeColor, false);
    RadiusValues.Value.back() = radius;
    return Count() - 1;
}

// An index out of range is ignored. Later points move down by one, but their stored x values stay
// as they were.
void TChartSeries::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    const auto at = [i](auto& v) { v.erase(v.begin() + i); };
    at(XValues.Value);
    at(YValues.Value);
    at(Labels);
    at(Colors);
    at(Nulls);
    at(EndValues.Value);
    at(EndYValues.Value);
    at(RadiusValues.Value);
}

// clTeeColor means no colour of its own. A point's own colour wins, then the palette by index,
// then the series colour. The index must be valid, as it is not checked.
TChartColor TChartSeries::ValueColor(int i) const {
    const TChartColor c = Colors[std::size_t(i)];
    if (c != clTeeColor) return c;
    if (ColorEachPoint || m_type == stPieSeries) return SeriesDefaultColor(i);
    return SeriesColor;
}

double TChartSeries::PieValue(int i) const { return IsNull(i) ? 0.0 : std::fabs(YValues[i]); }

QString TChartSeries::MarkText(int i) const {
    const double y = YValues[i];
    // The total sums magnitudes without null points, so 1 and -3 total 4 and the second is 75 %.
    // It is summed again on each call, and a total of 0 gives 0 %.
    double total = 0;
    for (int k = 0; k < Count(); ++k)
        if (!IsNull(k)) total += std::fabs(YValues[k]);
    const QString value = FormatFloatPattern(QStringLiteral("#,##0.###"), y);
    const QString percent =
        FormatFloatPattern(QStringLiteral("##0.## %"), total > 0 ? std::fabs(y) * 100.0 / total : 0.0);
    const QString label = Labels[std::size_t(i)].isEmpty() ? value : Labels[std::size_t(i)];
    switch (Marks.Style) {
    case smsValue: return value;
    case smsPercent: return percent;
    case smsLabel: return label;
    case smsLabelPercent: return label + QLatin1Char(' ') + percent;
    case smsLabelValue: return label + QLatin1Char(' ') + value;
    case smsLegend: return label;
    case smsPercentTotal:
        return percent + QStringLiteral(" of ") + FormatFloatPattern(QStringLiteral("#,##0.###"), total);
    case smsLabelPercentTotal:
        return label + QLatin1Char(' ') + percent + QStringLiteral(" of ") +
               FormatFloatPattern(QStringLiteral("#,##0.###"), total);
    case smsXValue: return FormatFloatPattern(QStringLiteral("#,##0.###"), XValues[i]);
    }
    return value;
}

int TChartSeries::ZOrder() const { return m_chart ? m_chart->IndexOf(this) : 0; }

TChart::TChart() {
    Title.Visible = false;
    Foot.Visible = false;
    Foot.Font.setItalic(false);
    QFont title = Title.Font;
    title.setPointSize(10);
    Title.Font = title;
}

TChart::~TChart() {
    // Series are destroyed directly, so unlike RemoveAllSeries this calls neither OnRemoveSeries
    // nor the change observers.
    OnRemoveSeries = nullptr;
    m_series.clear();
}

TChartSeries* TChart::Series(int i) const {
    return i >= 0 && i < SeriesCount() ? m_series[std::size_t(i)].get() : nullptr;
}

int TChart::IndexOf(const TChartSeries* series) const {
    for (int i = 0; i < SeriesCount(); ++i)
        if (m_series[std::size_t(i)].get() == series) return i;
    return -1;
}

TChartSeries* TChart::AddSeriesObject(TChartSeriesType type, const QString& title) {
    auto s = std::make_unique<TChartSeries>(type, this);
    s->Title = title;
    // Uses the count before the new series is added, so the first one gets colour 0.
    s->SeriesColor = SeriesDefaultColor(SeriesCount());
    s->LinePen.Color = s->SeriesColor;
    s->Marks.ArrowColor = AxisColor;
    m_series.push_back(std::move(s));
    Changed();
    return m_series.back().get();
}

bool TChart::RemoveSeries(TChartSeries* series) {
    const int i = IndexOf(series);
    if (i < 0) return false;
    // Called while the series is still alive and listed; its pointer is invalid after the erase.
    // The index was found before this call, so the callback must not change the series list.
    if (OnRemoveSeries) OnRemoveSeries(series);
    m_series.erase(m_series.begin() + i);
    Changed();
    return true;
}

// Moves one series and shifts those between, rather than swapping two: moving 0 to 2 in A, B, C, D
// gives B, C, A, D. Positions out of range are clamped to the ends.
void TChart::ExchangeSeriesOrder(int from, int to) {
    const int n = SeriesCount();
    if (n == 0) return;
    from = std::clamp(from, 0, n - 1);
    to = std::clamp(to, 0, n - 1);
    if (from == to) return;
    auto item = std::move(m_series[std::size_t(from)]);
    m_series.erase(m_series.begin() + from);
    m_series.insert(m_series.begin() + to, std::move(item));
    Changed();
}

// Goes through RemoveSeries, so the callbacks run once for each series, last one first.
void TChart::RemoveAllSeries() {
    while (!m_series.empty()) RemoveSeries(m_series.back().get());
}

void TChart::Changed() {
    // A copy: an observer may add or remove observers.
    const auto observers = OnChange;
    // An observer added during this round is first called at the next change, and one removed
    // during it is still called now.
    for (const auto& f : observers)
        if (f) f();
}
