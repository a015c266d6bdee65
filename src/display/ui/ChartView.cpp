/*
 * Draws a TChart model in a Qt chart view and maps mouse input back onto it. A rebuild takes the
 * axis ranges from the active series, divides the window among titles, legend, axis bands and
 * plot, hands the lines to Qt and leaves the rest to two scene items, one beneath the Qt chart and
 * one above. Those items read the model and the scales and rectangles of the last rebuild, so
 * painting, hit tests and zooming agree only after RebuildAt has run its steps in order. Model
 * changes queue a single rebuild, while resizing and zooming rebuild at once.
 */
#include "display/ui/ChartView.h"

#include <QChart>
#include <QGuiApplication>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "display/ChartFormat.h"

// Gives the dots per inch that turn a point size into layout pixels; PaintFont divides by the
// painter's own value to undo the difference. Without a usable screen it falls back to 96.
int ChartLayoutDpi() {
    // The resolution QFontMetricsF(font) measures in, which the layout uses.
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->logicalDotsPerInchY() > 0 ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

namespace {

constexpr double OuterMargin = 8;

// The chart is laid out in screen pixels, and painters drawing it scale those
// to their device (a printer page, a picture of another resolution). A font
// sized in points would be sized again for the device and then scaled as
// well, so it is set at the point size that gives, on the painter's device,
// the pixel size it has in the layout.
QFont PaintFont(const QFont& font, const QPainter& p) {
    const QPaintDevice* device = p.device();
    if (font.pixelSize() > 0 || !device || device->logicalDpiY() <= 0 || device->logicalDpiY() == ChartLayoutDpi())
        return font;
    QFont out = font;
    // For 10 points, a 96 dpi layout and a 600 dpi printer this gives 10 * 96 / 600 = 1.6 points,
    // which is 13.3 device pixels, the size 10 points have in the layout.
    out.setPointSizeF(font.pointSizeF() * ChartLayoutDpi() / device->logicalDpiY());
    return out;
}

// Marks are written in the application's font.
QFont MarkFont() { return QFont(); }

// The lowest byte is red, then green, then blue, the reverse of Qt's own QRgb order: 0x0000FF is
// pure red. Higher bits are dropped.
QColor ToQColor(TChartColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

Qt::PenStyle ToQtPenStyle(TChartPenStyle s) {
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

QPen ModelPen(const TChartPen& p) {
    if (!p.Visible) return QPen(Qt::NoPen);
    QPen pen(ToQColor(p.Color));
    pen.setWidth(std::max(1, p.Width));
    pen.setStyle(ToQtPenStyle(p.Style));
    return pen;
}

bool UsesAxes(const TChartSeries& s) { return s.SeriesType() != stPieSeries; }

// A tick spacing of 1, 2 or 5 times a power of ten giving at most maxTicks intervals.
double NiceStep(double range, int maxTicks) {
    if (range <= 0 || maxTicks < 1) return 1;
    // Range 37 with at most 8 intervals: raw is 4.625, mag is 1, and 5 is the first factor that
    // reaches raw, so ticks stand 5 apart.
    const double raw = range / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * mag >= raw) return f * mag;
    return 10 * mag;
}

}  // namespace

QColor ChartQColor(TChartColor c) { return ToQColor(c); }

// Maps a value to its place on the axis, 0 at Min and 1 at Max. The result is not clamped, so
// values outside the range land outside the plot.
double TAxisScale::ToUnit(double v) const {
    if (Log) {
        if (v <= 0 || Min <= 0 || Max <= Min) return 0;
        // The base cancels out in the division, so natural logarithms serve for any LogBase: 10
        // between 1 and 1000 lies at 1/3.
        return (std::log(v) - std::log(Min)) / (std::log(Max) - std::log(Min));
    }
    return Max > Min ? (v - Min) / (Max - Min) : 0;
}

QImage PointerMarkerImage(TSeriesPointerStyle style, int width, int height, const QColor& color) {
    // Width and height count from the centre: 3 gives 2 * 3 + 1 = 7 pixels, an odd number, so that
    // the marker has a middle pixel on the point.
    const int w = std::max(2, width * 2 + 1), h = std::max(2, height * 2 + 1);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, style != psRectangle && style != psSmallDot);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color);
    // Half a pixel in from the edges, so that the one pixel outline falls inside the image instead
    // of being cut off.
    const QRectF r(0.5, 0.5, w - 1.0, h - 1.0);
    const QPointF c = r.center();
    switch (style) {
    case psRectangle: p.drawRect(QRect(0, 0, w - 1, h - 1)); break;
    case psCircle: p.drawEllipse(r); break;
    case psTriangle: p.drawPolygon(QPolygonF{{c.x(), r.top()}, r.bottomRight(), r.bottomLeft()}); break;
    case psDownTriangle: p.drawPolygon(QPolygonF{r.topLeft(), r.topRight(), {c.x(), r.bottom()}}); break;
    case psCross:
        // The crosses and the star have no area for the brush to fill, so the pen has to carry the
        // series colour.
        p.setPen(QPen(color, 1));
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        break;
    case psDiagCross:
        p.setPen(QPen(color, 1));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case psStar:
        p.setPen(QPen(color, 1));
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case psDiamond:
        p.drawPolygon(QPolygonF{{c.x(), r.top()}, {r.right(), c.y()}, {c.x(), r.bottom()}, {r.left(), c.y()}});
        break;
    case psSmallDot:
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(c.x() - 1, c.y() - 1, 2, 2));
        break;
    }
    return img;
}

// ------------------------------------------------------------------ scene item

class TChartSceneItem : public QGraphicsItem {
public:
    // The item under the Qt chart draws the background, grid, bars, Gantt
    // bars, arrows, bubbles and pies; the one over it axes, marks, titles and legend.
    TChartSceneItem(TChartView* view, bool under) : m_view(view), m_under(under) { setZValue(under ? -10 : 100); }
    QRectF boundingRect() const override { return m_bounds; }
    void SetBounds(const QRectF& r) {
        // Must come before m_bounds changes, because the scene indexes items by their bounding
        // rectangle and would otherwise leave stale areas behind.
        prepareGeometryChange();
        m_bounds = r;
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    void PaintTitle(QPainter& p, const TChartTitle& t, const QRectF& r);
    void PaintAxes(QPainter& p);
    void PaintBars(QPainter& p);
    void PaintPies(QPainter& p);
    void PaintGantt(QPainter& p);
    void PaintArrowsAndBubbles(QPainter& p);
    void PaintMarks(QPainter& p);
    void PaintLegend(QPainter& p);
    void PaintZoomBand(QPainter& p);
    void PaintMark(QPainter& p, const TChartSeries& s, int i, const QPointF& anchor);

    void PaintGrid(QPainter& p);
    void PaintPointers(QPainter& p);
    TChartView* m_view;
    bool m_under;
    QRectF m_bounds;
};

namespace {

struct LegendEntry {
    QString Text;
    QColor Color;
    // A point index when the legend lists values, a series index when it lists series.
    int Index;
};

// Layout sizes the legend with this list and PaintLegend builds it again and pairs it with
// m_legendRows by position, so for an unchanged model both calls must give the same order.
std::vector<LegendEntry> LegendEntries(const TChart& chart) {
    std::vector<LegendEntry> out;
    TLegendStyle style = chart.Legend.LegendStyle;
    // Automatic means series names as soon as there are two series, counted whether active or not,
    // and the single series' points otherwise.
    if (style == lsAuto) style = chart.SeriesCount() > 1 ? lsSeries : lsValues;
    if (style == lsValues) {
        const TChartSeries* s = nullptr;
        for (int i = 0; i < chart.SeriesCount() && !s; ++i)
            if (chart.Series(i)->Active) s = chart.Series(i);
        if (!s) return out;
        for (int i = 0; i < s->Count(); ++i) {
            if (s->IsNull(i)) continue;
            const QString label = s->Labels[std::size_t(i)];
            out.push_back({label.isEmpty() ? FormatFloatPattern(QStringLiteral("#,##0.###"), s->YValues[i]) : label,
                           ToQColor(s->ValueColor(i)), i});
        }
        return out;
    }
    for (int i = 0; i < chart.SeriesCount(); ++i) {
        const TChartSeries* s = chart.Series(i);
        if (!s->Active) continue;
        QString text = s->Title;
        // The last value goes before the title: 12.5 in a series called Depth reads "12.5 Depth".
        if (style == lsLastValues && s->Count() > 0)
            text = FormatFloatPattern(QStringLiteral("#,##0.###"), s->YValues[s->Count() - 1]) + QLatin1Char(' ') + text;
        out.push_back({text, ToQColor(s->SeriesColor), i});
    }
    return out;
}

QString AxisLabel(const TChartAxis& axis, double v, bool dateTime) {
    if (dateTime) return FormatDateTimePattern(axis.DateTimeFormat.isEmpty() ? QStringLiteral("ddddd") : axis.DateTimeFormat, v);
    // Rounding in tick sums can leave a tiny value such as -1e-17 where zero is meant; it is
    // printed as 0.
    return FormatFloatPattern(axis.AxisValuesFormat, std::fabs(v) < 1e-12 ? 0.0 : v);
}

bool AxisIsDateTime(const TChart& chart, bool horizontal) {
    for (const auto& s : chart.SeriesList())
        if (s->Active && UsesAxes(*s) && (horizontal ? s->XValues.DateTime : s->YValues.DateTime)) return true;
    return false;
}

// Text labels shown on an axis instead of values: the point labels of the
// first series that has any (bottom axis), or the Gantt rows (left axis).
std::vector<std::pair<double, QString>> TextLabels(const TChart& chart, bool horizontal) {
    std::vector<std::pair<double, QString>> out;
    const TChartAxis& axis = horizontal ? chart.BottomAxis : chart.LeftAxis;
    // An empty result tells Layout and PaintAxes to label the ticks with their values instead.
    if (axis.LabelStyle == talValue) return out;
    for (const auto& s : chart.SeriesList()) {
        if (!s->Active || !UsesAxes(*s)) continue;
        // Gantt labels name rows and so belong to the left axis; labels of point series are kept
        // off the bottom axis.
        if (horizontal && (s->SeriesType() == stGanttSeries || s->SeriesType() == stPointSeries)) continue;
        if (!horizontal && s->SeriesType() != stGanttSeries) continue;
        for (int i = 0; i < s->Count(); ++i)
            if (!s->Labels[std::size_t(i)].isEmpty())
                out.emplace_back(horizontal ? s->XValues[i] : s->YValues[i], s->Labels[std::size_t(i)]);
        // The bottom axis stops at the first series with labels, while the left axis gathers the
        // rows of all active Gantt series.
        if (!out.empty() && horizontal) return out;
    }
    return out;
}

int BarSeriesCount(const TChart& chart) {
    int n = 0;
    for (const auto& s : chart.SeriesList())
        if (s->Active && s->SeriesType() == stBarSeries) ++n;
    return n;
}

}  // namespace

// ------------------------------------------------------------------ view

TChartView::TChartView(TChart* chart, QWidget* parent) : QChartView(parent), m_model(chart) {
    m_qchart = new QChart();
    m_qchart->legend()->hide();
    m_qchart->setAnimationOptions(QChart::NoAnimation);
    m_qchart->setBackgroundRoundness(0);
    // The Qt chart lies between the two scene items, so its own background must stay off or it
    // would cover what the lower item paints.
    m_qchart->setBackgroundVisible(false);
    setBackgroundBrush(Qt::NoBrush);
    scene()->setBackgroundBrush(Qt::NoBrush);
    m_qchart->setMargins(QMargins(0, 0, 0, 0));
    m_qchart->layout()->setContentsMargins(0, 0, 0, 0);
    setChart(m_qchart);
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::NoRubberBand);
    m_under = new TChartSceneItem(this, true);
    scene()->addItem(m_under);
    m_item = new TChartSceneItem(this, false);
    scene()->addItem(m_item);
    // The model keeps this callback, so it holds only a weak reference to m_alive: once the view
    // is gone the lock fails and the view is not touched.
    std::weak_ptr<bool> alive = m_alive;
    m_model->OnChange.push_back([this, alive] {
        if (alive.lock()) ScheduleRebuild();
    });
    m_observer = m_model->OnChange.size() - 1;
    Rebuild();
}

TChartView::~TChartView() {
    // The slot is emptied, not erased, because other views remember their observers by index and
    // erasing would shift them. Whoever runs the list has to pass over empty entries. The model
    // must still exist here.
    if (m_observer < m_model->OnChange.size()) m_model->OnChange[m_observer] = nullptr;
}

// Gathers any number of model changes made before control returns to the event loop into one
// rebuild.
void TChartView::ScheduleRebuild() {
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        // Tested again because a resize, a hit test or a rendering may have rebuilt the view
        // meanwhile and cleared the flag.
        if (alive.lock() && m_rebuildPending) Rebuild();
    });
}

void TChartView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    Rebuild();
}

QRectF TChartView::PlotRect() const { return m_plot; }

// Pixel y grows downwards, so y counts from the bottom of the plot. With a plot from 100 to 500
// and an x range of 0 to 10, x = 2.5 gives 100 + 0.25 * 400 = 200.
QPointF TChartView::MapToPixel(double x, double y) const {
    return QPointF(m_plot.left() + m_x.ToUnit(x) * m_plot.width(), m_plot.bottom() - m_y.ToUnit(y) * m_plot.height());
}

// The inverse of MapToPixel, used to turn the corners of a zoom drag into values. A plot without
// extent gives the lower limits instead of dividing by zero.
QPointF TChartView::PixelToValue(const QPointF& pixel) const {
    const auto back = [](const TAxisScale& s, double u) {
        if (s.Log) return std::exp(std::log(s.Min) + u * (std::log(s.Max) - std::log(s.Min)));
        return s.Min + u * (s.Max - s.Min);
    };
    const double ux = m_plot.width() > 0 ? (pixel.x() - m_plot.left()) / m_plot.width() : 0;
    const double uy = m_plot.height() > 0 ? (m_plot.bottom() - pixel.y()) / m_plot.height() : 0;
    return QPointF(back(m_x, ux), back(m_y, uy));
}

// Finds the value range of all active series that use axes, then lets fixed limits and the zoom
// override it. m_pieOnly stays true when no such series is active, which includes a chart with no
// active series at all.
void TChartView::ComputeScales() {
    const TChart& c = *m_model;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool any = false, bars = false;
    m_pieOnly = true;
    const auto include = [&](double x, double y) {
        // One missing coordinate drops the pair, otherwise the other one would stretch its axis
        // for a point that has no place.
        if (IsChartMissing(x) || IsChartMissing(y)) return;
        if (!any) {
            xmin = xmax = x;
            ymin = ymax = y;
            any = true;
        }
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    };
    // Stacked bars reach the sum of the stacked values.
    std::vector<double> stackPos, stackNeg;
    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active || !UsesAxes(s)) continue;
        m_pieOnly = false;
        for (int i = 0; i < s.Count(); ++i) {
            if (s.IsNull(i)) continue;
            const double x = s.XValues[i], y = s.YValues[i];
            switch (s.SeriesType()) {
            case stBarSeries: {
                bars = true;
                if (s.MultiBar == mbStacked || s.MultiBar == mbStacked100) {
                    // Stacks are kept by point index, not by x value, as in PaintBars, so series
                    // to be stacked need their points in the same order.
                    if (std::size_t(i) >= stackPos.size()) {
                        stackPos.resize(std::size_t(i) + 1, 0);
                        stackNeg.resize(std::size_t(i) + 1, 0);
                    }
                    (y >= 0 ? stackPos : stackNeg)[std::size_t(i)] += y;
                    // Values 3 and 4 stacked at one index bring the running sum to 7, and the
                    // range must reach 7 although no single value does.
                    include(x, s.MultiBar == mbStacked100 ? 100 : stackPos[std::size_t(i)]);
                    include(x, stackNeg[std::size_t(i)]);
                }
                include(x, y);
                if (s.UseYOrigin) include(x, s.YOrigin);
                break;
            }
            case stGanttSeries:
                include(x, y);
                include(s.EndValues[i], y);
                break;
            case stArrowSeries:
                include(x, y);
                include(s.EndValues[i], s.EndYValues[i]);
                break;
            case stBubbleSeries:
                // The radius is in units of the y axis, so only y is widened, just as
                // PaintArrowsAndBubbles measures it.
                include(x, y - s.RadiusValues[i]);
                include(x, y + s.RadiusValues[i]);
                break;
            default: include(x, y);
            }
        }
    }
    if (!any) {
        xmin = ymin = 0;
        xmax = ymax = 1;
    }
    if (bars) {
        // Bars stand centred on their x, so half a unit each side makes room for the outer ones: 1
        // to 5 becomes 0.5 to 5.5.
        xmin -= 0.5;
        xmax += 0.5;
    }
    // The order counts: fixed limits replace the data range, a zoom replaces both, and only then
    // are reversed limits swapped and equal ones spread, so that there is a width to divide by.
    // Both ends at 5 become 4 and 6.
    const auto finish = [&](TAxisScale& sc, const TChartAxis& axis, double lo, double hi, double zlo, double zhi) {
        sc.Used = !m_pieOnly;
        if (!axis.Automatic || !axis.AutomaticMinimum) lo = axis.Minimum;
        if (!axis.Automatic || !axis.AutomaticMaximum) hi = axis.Maximum;
        if (m_zoomed) {
            lo = zlo;
            hi = zhi;
        }
        if (hi < lo) std::swap(lo, hi);
        if (hi == lo) {
            lo -= 1;
            hi += 1;
        }
        // A logarithmic axis needs a positive lower limit; with zero or less in the range the axis
        // is drawn linear.
        sc.Log = axis.Logarithmic && lo > 0;
        sc.LogBase = axis.LogarithmicBase > 1 ? axis.LogarithmicBase : 10;
        sc.Min = lo;
        sc.Max = hi;
    };
    finish(m_x, c.BottomAxis, xmin, xmax, m_zoomX0, m_zoomX1);
    finish(m_y, c.LeftAxis, ymin, ymax, m_zoomY0, m_zoomY1);
}

namespace {

// Tick positions: the increment when given (widened until labels fit), else a nice step.
void MakeTicks(TAxisScale& sc, const TChartAxis& axis, double lengthPx, double labelPx) {
    sc.Ticks.clear();
    sc.MinorTicks.clear();
    const double sep = 1.0 + std::max(0, axis.LabelsSeparation) / 100.0;
    // On 400 pixels, labels of 40 pixels with a separation of 10 percent take 44 each, so at most
    // 9 intervals are asked for.
    const int maxTicks = std::max(1, int(lengthPx / std::max(1.0, labelPx * sep)));
    if (sc.Log) {
        const double b = sc.LogBase;
        // Starts at the power of the base at or below Min: for base 10 and a range from 5 to 2000
        // it begins at 1, skips it and gives 10, 100 and 1000.
        double p = std::pow(b, std::floor(std::log(sc.Min) / std::log(b)));
        int guard = 0;
        // The small tolerances keep a limit that is itself a power from being lost to rounding;
        // the guard ends the loop after 400 steps when the base is close to 1.
        while (p <= sc.Max * (1 + 1e-12) && guard++ < 400) {
            if (p >= sc.Min * (1 - 1e-12)) sc.Ticks.push_back(p);
            p *= b;
        }
        return;
    }
    const double range = sc.Max - sc.Min;
    double step = axis.Increment > 0 ? axis.Increment : NiceStep(range, maxTicks);
    // A given increment is doubled until the labels fit: range 100, increment 5 and at most 8
    // intervals go from 20 intervals to 10 to 5, so the step ends at 20.
    if (axis.Increment > 0)
        while (range / step > maxTicks * 1.0 + 1e-9 && step < range) step *= 2;
    if (range / step > 10000) step = range / 10000;
    // The first multiple of the step at or above Min, so ticks fall on round values: Min 3 with
    // step 5 starts at 5. The 1e-9 lets Min itself count when division puts it a hair above a
    // multiple.
    const double first = std::ceil(sc.Min / step - 1e-9) * step;
    for (double v = first; v <= sc.Max + step * 1e-9; v += step) sc.Ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    if (axis.MinorTicks.Visible && axis.MinorTickCount > 0 && sc.Ticks.size() < 2000) {
        const double m = step / (axis.MinorTickCount + 1);
        // Begins one step before the first major tick, so that the stretch between Min and that
        // tick gets minor ticks too.
        for (double v = first - step; v <= sc.Max; v += step)
            for (int k = 1; k <= axis.MinorTickCount; ++k) {
                const double w = v + k * m;
                if (w >= sc.Min && w <= sc.Max) sc.MinorTicks.push_back(w);
            }
    }
}

QFontMetricsF Metrics(const QFont& f) { return QFontMetricsF(f); }

}  // namespace

// Cuts the parts off the free area from the outside in: titles, legend, then axis bands, with the
// plot taking what is left. An empty rectangle means that the part is not shown, which painting
// and hit tests rely on.
void TChartView::Layout(const QSizeF& size) {
    const TChart& c = *m_model;
    QRectF area(OuterMargin, OuterMargin, size.width() - 2 * OuterMargin, size.height() - 2 * OuterMargin);
    // Cleared first, so that a part switched off since the last layout does not keep an area that
    // can still be clicked.
    m_title = m_foot = m_legend = m_leftBand = m_bottomBand = QRectF();
    m_legendRows.clear();
    const auto titleHeight = [](const TChartTitle& t) {
        return Metrics(t.Font).height() * std::max<qsizetype>(1, t.Text.size()) + 6;
    };
    if (c.Title.Visible && !c.Title.JoinedText().isEmpty()) {
        m_title = QRectF(area.left(), area.top(), area.width(), titleHeight(c.Title));
        area.setTop(m_title.bottom() + 2);
    }
    if (c.Foot.Visible && !c.Foot.JoinedText().isEmpty()) {
        m_foot = QRectF(area.left(), area.bottom() - titleHeight(c.Foot), area.width(), titleHeight(c.Foot));
        area.setBottom(m_foot.top() - 2);
    }
    // Legend.
    if (c.Legend.Visible) {
        const std::vector<LegendEntry> entries = LegendEntries(c);
        if (!entries.empty()) {
            const QFontMetricsF fm = Metrics(c.Legend.Font);
            const double rowH = fm.height() + 2;
            const double mark = std::max(4, c.Legend.ColorWidth);
            double textW = 0;
            for (const auto& e : entries) textW = std::max(textW, fm.horizontalAdvance(e.Text));
            // The same offsets as in PaintLegend: 4 before the mark, 4 between mark and text, 6 at
            // the end. A mark of 10 and a text of 50 make an item 74 wide.
            const double itemW = 4 + mark + 4 + textW + 6;
            const double shadow = std::max(0, c.Legend.ShadowSize);
            if (c.Legend.Alignment == laLeft || c.Legend.Alignment == laRight) {
                const double h = rowH * double(entries.size()) + 6;
                const double top = area.top() + area.height() * std::clamp(c.Legend.TopPos, 0, 100) / 100.0;
                const double x = c.Legend.Alignment == laRight ? area.right() - itemW - shadow : area.left();
                // TopPos may push a tall legend past the bottom, so it is pulled up until it ends
                // inside the area, but not above its top.
                m_legend = QRectF(x, std::min(top, std::max(area.top(), area.bottom() - h - shadow)), itemW, h);
                for (std::size_t i = 0; i < entries.size(); ++i)
                    m_legendRows.push_back({QRectF(x, m_legend.top() + 3 + rowH * double(i), itemW, rowH), entries[i].Index});
                if (c.Legend.Alignment == laRight) area.setRight(m_legend.left() - 8);
                else area.setLeft(m_legend.right() + shadow + 8);
            } else {
                const int perRow = std::max(1, int(area.width() / itemW));
                // Rounds up: 10 entries with 4 to a row give (10 + 3) / 4 = 3 rows.
                const int rows = int((entries.size() + std::size_t(perRow) - 1) / std::size_t(perRow));
                const int cols = std::min<int>(perRow, int(entries.size()));
                const double w = itemW * cols, h = rowH * rows + 6;
                const double x = area.left() + (area.width() - w) / 2;
                const double y = c.Legend.Alignment == laTop ? area.top() : area.bottom() - h - shadow;
                m_legend = QRectF(x, y, w, h);
                for (std::size_t i = 0; i < entries.size(); ++i)
                    m_legendRows.push_back({QRectF(x + itemW * double(int(i) % perRow),
                                                   y + 3 + rowH * double(int(i) / perRow), itemW, rowH),
                                            entries[i].Index});
                if (c.Legend.Alignment == laTop) area.setTop(m_legend.bottom() + shadow + 6);
                else area.setBottom(m_legend.top() - 6);
            }
        }
    }
    // Without axes there are no bands or ticks to work out. Scales must already be computed,
    // because m_pieOnly comes from ComputeScales; RebuildAt sees to that.
    if (m_pieOnly) {
        m_plot = area.adjusted(4, 4, -4, -4);
        return;
    }
    // Axis bands: captions, labels and ticks.
    const auto band = [](const TChartAxis& a, double labelExtent) {
        // Depth of the strip beside the plot for one axis. A positive LabelsSize or TitleSize
        // takes the place of the measured size.
        double b = 0;
        if (a.Visible) {
            if (a.Ticks.Visible) b += a.TickLength;
            if (a.Labels) b += (a.LabelsSize > 0 ? a.LabelsSize : labelExtent) + 4;
            if (!a.Title.Caption.isEmpty()) b += (a.TitleSize > 0 ? a.TitleSize : Metrics(a.Title.Font).height()) + 4;
        }
        return b;
    };
    const QFontMetricsF lf = Metrics(c.LeftAxis.LabelsFont);
    const QFontMetricsF bf = Metrics(c.BottomAxis.LabelsFont);
    // Widest left label over the provisional ticks.
    ComputeScales();
    // The left band needs the width of the labels, the labels need ticks, and the ticks need a
    // plot height that depends on the bands. The whole area height serves as a first guess and the
    // ticks are made again below.
    MakeTicks(m_y, c.LeftAxis, area.height(), lf.height());
    double leftW = 0;
    const bool yDate = AxisIsDateTime(c, false);
    const auto yText = TextLabels(c, false);
    if (!yText.empty()) {
        for (const auto& t : yText) leftW = std::max(leftW, lf.horizontalAdvance(t.second));
    } else {
        for (double v : m_y.Ticks) leftW = std::max(leftW, lf.horizontalAdvance(AxisLabel(c.LeftAxis, v, yDate)));
    }
    const double leftBand = band(c.LeftAxis, c.LeftAxis.LabelsAngle % 180 == 90 ? lf.height() : leftW);
    const double bottomBand = band(c.BottomAxis, c.BottomAxis.LabelsAngle % 180 == 90 ? 40 : bf.height());
    // Half a text line above and 10 pixels at the right leave room for the end labels, which stick
    // out past the plot.
    m_plot = QRectF(area.left() + leftBand, area.top() + lf.height() / 2, area.width() - leftBand - 10,
                    area.height() - bottomBand - lf.height() / 2);
    // A tiny window would otherwise give a plot of zero or negative size, by which other methods
    // divide.
    if (m_plot.width() < 10) m_plot.setWidth(10);
    if (m_plot.height() < 10) m_plot.setHeight(10);
    m_leftBand = QRectF(area.left(), m_plot.top(), leftBand, m_plot.height());
    m_bottomBand = QRectF(m_plot.left(), m_plot.bottom(), m_plot.width(), bottomBand);
    MakeTicks(m_y, c.LeftAxis, m_plot.height(), lf.height() * 1.6);
    const bool xDate = AxisIsDateTime(c, true);
    const auto widest = [&] {
        double w = 0;
        for (double v : m_x.Ticks) w = std::max(w, bf.horizontalAdvance(AxisLabel(c.BottomAxis, v, xDate)));
        return w + 6;
    };
    const bool upright = c.BottomAxis.LabelsAngle % 180 == 90;
    MakeTicks(m_x, c.BottomAxis, m_plot.width(), upright ? bf.height() : 40);
    // Level labels need spacing by their width, which is known only once ticks exist, so the first
    // guess of 40 pixels is refined here.
    if (!upright) {
        // Spacing by the widest label the ticks give, once more when that changes the step.
        for (int pass = 0; pass < 2; ++pass) MakeTicks(m_x, c.BottomAxis, m_plot.width(), widest());
    }
}

namespace {

// Per pixel column the first, lowest, highest and last point of a run of
// points ordered in x; the polyline through them covers the same pixels.
std::vector<QPointF> Decimate(const std::vector<QPointF>& pts, const TAxisScale& xs, const TAxisScale& ys,
                              const QRectF& plot) {
    // Four points for each pixel column is the most this would keep, so shorter runs are returned
    // as they are: a plot 800 wide starts thinning at 3208 points.
    if (pts.size() < std::size_t(plot.width()) * 4 + 8) return pts;
    std::vector<QPointF> out;
    out.reserve(std::size_t(plot.width()) * 4 + 8);
    const auto col = [&](double x) { return std::llround(xs.ToUnit(x) * plot.width()); };
    std::size_t i = 0;
    bool monotonic = true;
    for (std::size_t k = 1; k < pts.size() && monotonic; ++k) monotonic = pts[k].x() >= pts[k - 1].x();
    // Columns are gathered from neighbouring points, which works only when x never goes back.
    if (!monotonic) return pts;
    while (i < pts.size()) {
        const long long c = col(pts[i].x());
        std::size_t j = i, lo = i, hi = i;
        while (j < pts.size() && col(pts[j].x()) == c) {
            if (pts[j].y() < pts[lo].y()) lo = j;
            if (pts[j].y() > pts[hi].y()) hi = j;
            ++j;
        }
        out.push_back(pts[i]);
        if (lo != i && lo != j - 1) out.push_back(pts[std::min(lo, hi)]);
        if (hi != i && hi != j - 1 && hi != lo) out.push_back(pts[std::max(lo, hi)]);
        if (lo != i && lo != j - 1 && hi == lo) {}
        // The last point of the column joins the line to the next column; it is left out when the
        // column has just one point.
        if (j - 1 != i) out.push_back(pts[j - 1]);
        i = j;
    }
    (void)ys;
    return out;
}

}  // namespace

void TChartView::BuildSeries() {
    // Series go before the axes they are attached to. removeAxis hands ownership back, so each
    // axis is deleted here, or every rebuild would leak two.
    m_qchart->removeAllSeries();
    for (QAbstractAxis* a : m_qchart->axes()) {
        m_qchart->removeAxis(a);
        delete a;
    }
    m_axisX = m_axisY = nullptr;
    const TChart& c = *m_model;
    if (m_pieOnly) return;
    // The Qt axes only give the line series their scale. All that could be seen of them is
    // switched off, because PaintAxes and PaintGrid draw it from the same TAxisScale.
    const auto makeAxis = [&](const TAxisScale& sc, const TChartAxis& axis, Qt::Alignment align) -> QAbstractAxis* {
        QAbstractAxis* a;
        if (sc.Log) {
            auto* l = new QLogValueAxis();
            l->setBase(sc.LogBase);
            l->setRange(sc.Min, sc.Max);
            a = l;
        } else {
            auto* v = new QValueAxis();
            v->setRange(sc.Min, sc.Max);
            if (sc.Ticks.size() >= 2) {
                v->setTickType(QValueAxis::TicksDynamic);
                v->setTickAnchor(sc.Ticks.front());
                v->setTickInterval(sc.Ticks[1] - sc.Ticks[0]);
            }
            v->setMinorTickCount(0);
            a = v;
        }
        a->setLabelsVisible(false);
        a->setLineVisible(false);
        a->setTitleVisible(false);
        a->setGridLineVisible(false);
        a->setMinorGridLineVisible(false);
        m_qchart->addAxis(a, align);
        return a;
    };
    m_axisX = makeAxis(m_x, c.BottomAxis, Qt::AlignBottom);
    m_axisY = makeAxis(m_y, c.LeftAxis, Qt::AlignLeft);

    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active) continue;
        const bool line = s.SeriesType() == stLineSeries;
        if (line && s.LinePen.Visible) {
            // One Qt series per run of points between nulls.
            std::vector<QPointF> run;
            const auto flush = [&] {
                if (run.empty()) return;
                auto* ls = new QLineSeries();
                // Width and style come from the line pen, but the colour is the series colour,
                // which PaintPointers uses as well.
                QPen pen = ModelPen(s.LinePen);
                pen.setColor(ToQColor(s.SeriesColor));
                ls->setPen(pen);
                const std::vector<QPointF> d = Decimate(run, m_x, m_y, m_plot);
                ls->replace(QList<QPointF>(d.begin(), d.end()));
                m_qchart->addSeries(ls);
                ls->attachAxis(m_axisX);
                ls->attachAxis(m_axisY);
                run.clear();
            };
            for (int i = 0; i < s.Count(); ++i) {
                if (s.IsNull(i)) {
                    flush();
                    continue;
                }
                const QPointF p(s.XValues[i], s.YValues[i]);
                // A step goes across first and then up or down: from (1, 5) to (2, 8) the corner
                // (2, 5) is put in between.
                if (s.Stairs && !run.empty()) run.emplace_back(p.x(), run.back().y());
                run.push_back(p);
            }
            flush();
        }
    }
}

void TChartView::Rebuild() {
    // Clearing the flag also makes a rebuild still waiting in the timer do nothing.
    m_rebuildPending = false;
    RebuildAt(viewport() ? QSizeF(viewport()->size()) : QSizeF(400, 300));
}

// ComputeScales has to come first, since Layout reads m_pieOnly; BuildSeries needs the plot and
// the final ticks from Layout.
void TChartView::RebuildAt(const QSizeF& size) {
    scene()->setSceneRect(QRectF(QPointF(0, 0), size));
    m_qchart->setGeometry(QRectF(QPointF(0, 0), size));
    ComputeScales();
    Layout(size);
    m_qchart->setBackgroundVisible(false);
    m_qchart->setPlotAreaBackgroundVisible(false);
    BuildSeries();
    // Gives Qt the same plot rectangle that MapToPixel uses, so its lines meet the bars, markers
    // and ticks painted here.
    m_qchart->setPlotArea(m_plot);
    m_item->SetBounds(QRectF(QPointF(0, 0), size));
    m_under->SetBounds(QRectF(QPointF(0, 0), size));
    m_item->update();
    m_under->update();
    scene()->update();
}

void TChartView::RenderTo(QPainter& painter, const QRectF& target) {
    // No rebuild need wait any longer: the layout is made twice below from the current model.
    m_rebuildPending = false;
    // Laid out at the target's size, so that fonts keep their size on paper.
    const QSizeF size = target.size();
    RebuildAt(size);
    scene()->render(&painter, target, QRectF(QPointF(0, 0), size));
    // Puts the window's own layout back; otherwise mouse positions would be measured against the
    // size of the target.
    RebuildAt(viewport() ? QSizeF(viewport()->size()) : QSizeF(400, 300));
}

QImage TChartView::RenderImage(const QSize& size, const QColor& background) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    QPainter p(&img);
    RenderTo(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return img;
}

void TChartView::SetZoomAllowed(bool allowed) {
    m_zoomAllowed = allowed;
    viewport()->setCursor(allowed ? Qt::CrossCursor : Qt::ArrowCursor);
}

// The corners may come in any order. The range stays in force through later rebuilds, also when
// the data change, until UndoZoom.
void TChartView::ZoomTo(double x0, double y0, double x1, double y1) {
    m_zoomed = true;
    m_zoomX0 = std::min(x0, x1);
    m_zoomX1 = std::max(x0, x1);
    m_zoomY0 = std::min(y0, y1);
    m_zoomY1 = std::max(y0, y1);
    Rebuild();
}

void TChartView::UndoZoom() {
    m_zoomed = false;
    Rebuild();
}

void TChartView::mousePressEvent(QMouseEvent* event) {
    if (m_zoomAllowed && event->button() == Qt::LeftButton && m_plot.contains(event->position())) {
        m_dragStart = event->position().toPoint();
        m_dragging = true;
    }
    if (OnMousePress) OnMousePress(event);
    event->accept();
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) m_item->update();
    QChartView::mouseMoveEvent(event);
}

void TChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        // Cleared first so that the band is gone when the view is drawn again.
        m_dragging = false;
        const QPoint end = event->position().toPoint();
        // A drag down and right zooms in; any other drag restores the full range.
        if (end.x() > m_dragStart.x() + 2 && end.y() > m_dragStart.y() + 2) {
            // Both corners are converted before ZoomTo changes the scales. From (100, 100), a
            // release at (103, 103) zooms, one at (90, 150) restores the full range, and one at
            // (101, 101) does neither and stays a plain click.
            const QPointF a = PixelToValue(m_dragStart), b = PixelToValue(end);
            ZoomTo(a.x(), a.y(), b.x(), b.y());
        } else if (end.x() < m_dragStart.x() - 2 || end.y() < m_dragStart.y() - 2) {
            UndoZoom();
        }
        m_item->update();
    }
    if (OnMouseRelease) OnMouseRelease(event);
    event->accept();
}

void TChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDoubleClick) OnDoubleClick(event);
    event->accept();
}

TChartHit TChartView::HitTest(const QPoint& pixel) {
    // A change may still wait in the timer; hits must be measured against the model as it is now.
    if (m_rebuildPending) Rebuild();
    const QPointF p(pixel);
    TChartHit hit;
    const TChart& c = *m_model;
    if (m_legend.contains(p)) {
        hit.Part = cpLegend;
        return hit;
    }
    if (m_title.contains(p)) {
        hit.Part = cpTitle;
        return hit;
    }
    if (m_foot.contains(p)) {
        hit.Part = cpFoot;
        return hit;
    }
    // Series: the nearest point within 4 pixels, a bar, a Gantt bar or a pie slice.
    double best = 5;
    // From the last series to the first, because later ones are drawn on top; with equal distances
    // the first found, the upper one, wins.
    for (int si = c.SeriesCount() - 1; si >= 0; --si) {
        TChartSeries* s = c.Series(si);
        if (!s->Active) continue;
        for (int i = 0; i < s->Count(); ++i) {
            if (s->IsNull(i)) continue;
            if (s->SeriesType() == stPieSeries) {
                const QPointF ctr = m_plot.center();
                const double rx = std::max(1, s->XRadius), ry = std::max(1, s->YRadius);
                const double dx = (p.x() - ctr.x()) / rx, dy = (p.y() - ctr.y()) / ry;
                // Inside the ellipse the sum is at most 1. The radii are those PaintPies stored at
                // its last drawing, and -1 says that no single slice is told.
                if (dx * dx + dy * dy <= 1) {
                    hit = {cpSeries, s, -1};
                    return hit;
                }
                break;
            }
            const QPointF q = MapToPixel(s->XValues[i], s->YValues[i]);
            if (s->SeriesType() == stGanttSeries) {
                const QPointF e = MapToPixel(s->EndValues[i], s->YValues[i]);
                // A thin bar can still be hit: it counts as at least 6 pixels high and gets 2 more
                // at each end.
                const double half = std::max(3, s->Pointer.VertSize / 2);
                if (QRectF(QPointF(std::min(q.x(), e.x()) - 2, q.y() - half), QPointF(std::max(q.x(), e.x()) + 2, q.y() + half)).contains(p))
                    return {cpSeries, s, i};
                continue;
            }
            if (s->SeriesType() == stBarSeries) {
                const QPointF z = MapToPixel(s->XValues[i], s->UseYOrigin ? s->YOrigin : m_y.Min);
                const double slot = m_plot.width() / std::max(1.0, m_x.Max - m_x.Min);
                const double w = slot * s->BarWidthPercent / 100.0 / std::max(1, BarSeriesCount(c));
                if (QRectF(QPointF(q.x() - slot / 2, std::min(q.y(), z.y())), QPointF(q.x() + slot / 2, std::max(q.y(), z.y()))).contains(p) && w > 0)
                    return {cpSeries, s, i};
                continue;
            }
            const double d = std::hypot(q.x() - p.x(), q.y() - p.y());
            if (d < best) {
                best = d;
                hit = {cpSeries, s, i};
            }
        }
    }
    if (hit.Part == cpSeries) return hit;
    // Bands are tried last and 4 pixels longer than the plot, so labels at its corners count,
    // while a point close by goes first.
    if (!m_pieOnly && m_leftBand.adjusted(0, -4, 0, 4).contains(p)) return {cpAxisLeft, nullptr, -1};
    if (!m_pieOnly && m_bottomBand.adjusted(-4, 0, 4, 0).contains(p)) return {cpAxisBottom, nullptr, -1};
    return hit;
}

// ------------------------------------------------------------------ painting

void TChartSceneItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.save();
    const TChart& c = *m_view->m_model;
    // Each layer paints over the one before, so the background comes first and the grid goes
    // before the bars that should hide it.
    if (m_under) {
        p.fillRect(m_bounds, ToQColor(c.Color));
        if (!m_view->m_pieOnly) {
            if (!c.BackWallTransparent) p.fillRect(m_view->m_plot, ToQColor(c.BackWallColor));
            PaintGrid(p);
            PaintBars(p);
            PaintGantt(p);
            PaintArrowsAndBubbles(p);
        }
        // Outside the test for axes, since a pie may share the chart with series that use them.
        PaintPies(p);
    } else {
        if (!m_view->m_pieOnly) {
            PaintPointers(p);
            PaintAxes(p);
            if (c.FrameVisible) {
                p.setPen(QPen(ToQColor(c.AxisColor), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(m_view->m_plot);
            }
        }
        PaintMarks(p);
        PaintTitle(p, c.Title, m_view->m_title);
        PaintTitle(p, c.Foot, m_view->m_foot);
        PaintLegend(p);
        PaintZoomBand(p);
    }
    p.restore();
}

// Point markers as images of their pointer style; a marker already drawn at the
// same pixel is not drawn again, which leaves the picture unchanged.
void TChartSceneItem::PaintPointers(QPainter& p) {
    const TChart& c = *m_view->m_model;
    const QRectF plot = m_view->m_plot;
    // The map covers the plot with one pixel more on each side, like the clip below: the offset of
    // 1 puts pixel -1 at index 0.
    const int w = int(plot.width()) + 3, h = int(plot.height()) + 3;
    if (w <= 0 || h <= 0) return;
    p.save();
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    std::vector<bool> seen;
    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active || !s.Pointer.Visible) continue;
        if (s.SeriesType() != stPointSeries && s.SeriesType() != stLineSeries) continue;
        // Drawn once for the series and stamped at each point, which is far cheaper than painting
        // the shape again.
        const QImage marker = PointerMarkerImage(s.Pointer.Style, s.Pointer.HorizSize, s.Pointer.VertSize,
                                                 ToQColor(s.SeriesColor));
        const QPointF half(marker.width() / 2.0, marker.height() / 2.0);
        // Cleared for each series: a marker of another series at the same pixel may look different
        // and must still be drawn.
        seen.assign(std::size_t(w) * std::size_t(h), false);
        for (int i = 0; i < s.Count(); ++i) {
            if (s.IsNull(i)) continue;
            const QPointF q = m_view->MapToPixel(s.XValues[i], s.YValues[i]);
            const long long x = std::llround(q.x() - plot.left()) + 1, y = std::llround(q.y() - plot.top()) + 1;
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            const std::size_t k = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (seen[k]) continue;
            seen[k] = true;
            p.drawImage(QPointF(std::round(q.x() - half.x()), std::round(q.y() - half.y())), marker);
        }
    }
    p.restore();
}

void TChartSceneItem::PaintGrid(QPainter& p) {
    const TChart& c = *m_view->m_model;
    const QRectF plot = m_view->m_plot;
    p.save();
    if (c.BottomAxis.Visible && c.BottomAxis.Grid.Visible) {
        p.setPen(ModelPen(c.BottomAxis.Grid));
        for (double v : m_view->m_x.Ticks) {
            const double x = plot.left() + m_view->m_x.ToUnit(v) * plot.width();
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }
    if (c.LeftAxis.Visible && c.LeftAxis.Grid.Visible) {
        p.setPen(ModelPen(c.LeftAxis.Grid));
        for (double v : m_view->m_y.Ticks) {
            const double y = plot.bottom() - m_view->m_y.ToUnit(v) * plot.height();
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    p.restore();
}

void TChartSceneItem::PaintZoomBand(QPainter& p) {
    if (!m_view->m_dragging) return;
    // The drag's end is not stored anywhere, so it is taken from the cursor. normalized allows for
    // drags to the left or upwards.
    const QPoint now = m_view->mapFromGlobal(QCursor::pos());
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(m_view->m_dragStart, now).normalized());
}

void TChartSceneItem::PaintTitle(QPainter& p, const TChartTitle& t, const QRectF& r) {
    if (r.isEmpty()) return;
    p.setFont(PaintFont(t.Font, p));
    p.setPen(Qt::black);
    // Measured with the unscaled font, because all coordinates here are layout pixels; only the
    // font given to the painter is adapted to the device.
    const QFontMetricsF fm(t.Font);
    double textW = 0;
    for (const QString& line : t.Text) textW = std::max(textW, fm.horizontalAdvance(line));
    const QRectF box(r.center().x() - textW / 2 - 4, r.top(), textW + 8, r.height());
    if (t.Frame.Visible) {
        p.setPen(QPen(ToQColor(t.Frame.Color), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        p.setPen(Qt::black);
    }
    p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, t.JoinedText());
}

void TChartSceneItem::PaintAxes(QPainter& p) {
    const TChart& c = *m_view->m_model;
    const QRectF plot = m_view->m_plot;
    // Left axis.
    const auto paintAxis = [&](const TChartAxis& a, const TAxisScale& sc, bool horizontal) {
        if (!a.Visible) return;
        p.setPen(QPen(ToQColor(c.AxisColor), 1));
        if (horizontal) p.drawLine(plot.bottomLeft(), plot.bottomRight());
        else p.drawLine(plot.topLeft(), plot.bottomLeft());
        const auto pos = [&](double v) {
            return horizontal ? plot.left() + sc.ToUnit(v) * plot.width() : plot.bottom() - sc.ToUnit(v) * plot.height();
        };
        if (a.MinorTicks.Visible) {
            p.setPen(ModelPen(a.MinorTicks));
            for (double v : sc.MinorTicks) {
                const double q = pos(v);
                if (horizontal) p.drawLine(QPointF(q, plot.bottom()), QPointF(q, plot.bottom() + a.MinorTickLength));
                else p.drawLine(QPointF(plot.left() - a.MinorTickLength, q), QPointF(plot.left(), q));
            }
        }
        // Text labels take the place of the scale's ticks: tick marks then stand at the labelled
        // points.
        const auto texts = TextLabels(c, horizontal);
        std::vector<double> at;
        if (texts.empty()) at = sc.Ticks;
        else for (const auto& t : texts) at.push_back(horizontal ? t.first : t.first);
        if (a.Ticks.Visible) {
            p.setPen(ModelPen(a.Ticks));
            for (double v : at) {
                const double q = pos(v);
                if (horizontal) p.drawLine(QPointF(q, plot.bottom() - a.TickInnerLength), QPointF(q, plot.bottom() + a.TickLength));
                else p.drawLine(QPointF(plot.left() - a.TickLength, q), QPointF(plot.left() + a.TickInnerLength, q));
            }
        }
        const double tick = a.Ticks.Visible ? a.TickLength : 0;
        double labelExtent = 0;
        if (a.Labels) {
            p.setFont(PaintFont(a.LabelsFont, p));
            p.setPen(Qt::black);
            const QFontMetricsF fm(a.LabelsFont);
            const bool date = AxisIsDateTime(c, horizontal);
            double lastEnd = -1e300;
            for (std::size_t k = 0; k < at.size(); ++k) {
                const double v = at[k];
                // Text labels may lie outside a zoomed or fixed range and are skipped; the
                // tolerance saves ticks that miss a limit by rounding.
                if (sc.Log ? (v < sc.Min * (1 - 1e-9) || v > sc.Max * (1 + 1e-9)) : (v < sc.Min - 1e-9 * std::fabs(sc.Max - sc.Min) || v > sc.Max + 1e-9 * std::fabs(sc.Max - sc.Min)))
                    continue;
                QString text = texts.empty() ? AxisLabel(a, v, date) : texts[k].second;
                if (!a.LabelsMultiLine) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                const QSizeF ts = fm.size(0, text);
                const double q = pos(v);
                p.save();
                if (horizontal) {
                    const double w = a.LabelsAngle % 180 == 90 ? ts.height() : ts.width();
                    // Labels 50 wide with a separation of 10 percent claim 55 pixels. One at 100
                    // ends at 127.5, so one at 150, beginning at 122.5, is left out and one at 160
                    // is drawn.
                    const double sepw = w * (1 + a.LabelsSeparation / 100.0);
                    if (q - sepw / 2 < lastEnd) {
                        p.restore();
                        continue;
                    }
                    lastEnd = q + sepw / 2;
                    p.translate(q, plot.bottom() + tick + 2);
                    // Qt turns clockwise for positive angles, so the minus makes LabelsAngle count
                    // counter-clockwise. Turned labels end at the tick instead of being centred
                    // under it.
                    p.rotate(-a.LabelsAngle);
                    if (a.LabelsAngle == 0) p.drawText(QRectF(-ts.width() / 2, 0, ts.width(), ts.height()), Qt::AlignCenter, text);
                    else p.drawText(QRectF(-ts.width(), -ts.height() / 2, ts.width(), ts.height()), Qt::AlignRight | Qt::AlignVCenter, text);
                    // Remembers how far the labels reach, so that the axis title can be placed
                    // beyond them.
                    labelExtent = std::max(labelExtent, a.LabelsAngle == 0 ? ts.height() : ts.width());
                } else {
                    p.translate(plot.left() - tick - 3, q);
                    p.rotate(-a.LabelsAngle);
                    p.drawText(QRectF(-ts.width(), -ts.height() / 2, ts.width(), ts.height()), Qt::AlignRight | Qt::AlignVCenter, text);
                    labelExtent = std::max(labelExtent, ts.width());
                }
                p.restore();
            }
            if (a.LabelsSize > 0) labelExtent = a.LabelsSize;
        }
        if (!a.Title.Caption.isEmpty()) {
            p.setFont(PaintFont(a.Title.Font, p));
            p.setPen(Qt::black);
            const QFontMetricsF fm(a.Title.Font);
            const double shift = a.PositionPercent / 100.0;
            p.save();
            if (horizontal) {
                const double y = plot.bottom() + tick + labelExtent + 4;
                const double w = plot.width();
                p.drawText(QRectF(plot.left() + shift * w, y, w, a.TitleSize > 0 ? a.TitleSize : fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop, a.Title.Caption);
            } else {
                const double x = plot.left() - tick - labelExtent - 6 - fm.height();
                // After the turn by -90 degrees the painter's x runs up the screen, so the title
                // starts at the bottom of the plot and is centred over its height.
                p.translate(x, plot.bottom() - shift * plot.height());
                p.rotate(-90);
                p.drawText(QRectF(0, 0, plot.height(), a.TitleSize > 0 ? a.TitleSize : fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop, a.Title.Caption);
            }
            p.restore();
        }
    };
    paintAxis(c.LeftAxis, m_view->m_y, false);
    paintAxis(c.BottomAxis, m_view->m_x, true);
}

void TChartSceneItem::PaintBars(QPainter& p) {
    const TChart& c = *m_view->m_model;
    const QRectF plot = m_view->m_plot;
    const int nBars = BarSeriesCount(c);
    if (nBars == 0) return;
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double slot = plot.width() / std::max(1e-9, m_view->m_x.Max - m_view->m_x.Min);
    std::vector<double> stackPos, stackNeg, totals;
    // Totals per point for the 100 % stack.
    for (const auto& sp : c.SeriesList())
        if (sp->Active && sp->SeriesType() == stBarSeries)
            for (int i = 0; i < sp->Count(); ++i) {
                if (std::size_t(i) >= totals.size()) totals.resize(std::size_t(i) + 1, 0);
                if (!sp->IsNull(i)) totals[std::size_t(i)] += std::fabs(sp->YValues[i]);
            }
    int barIndex = 0;
    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active || s.SeriesType() != stBarSeries) continue;
        const bool side = s.MultiBar == mbSide;
        const bool stacked = s.MultiBar == mbStacked || s.MultiBar == mbStacked100;
        const double groupW = slot * s.BarWidthPercent / 100.0;
        // Bars side by side share the group: a slot of 60 at 70 percent is 42 pixels, or 14 for
        // each of three series. Stacked or overlapping bars take all 42.
        const double w = side ? groupW / nBars : groupW;
        for (int i = 0; i < s.Count(); ++i) {
            if (s.IsNull(i)) continue;
            double y0 = s.UseYOrigin ? s.YOrigin : m_view->m_y.Min, y1 = s.YValues[i];
            if (stacked) {
                if (std::size_t(i) >= stackPos.size()) {
                    stackPos.resize(std::size_t(i) + 1, 0);
                    stackNeg.resize(std::size_t(i) + 1, 0);
                }
                double v = y1;
                // A value of 3 in a total of 12 becomes 25 percent; the sign is dropped, so these
                // stacks only grow upwards.
                if (s.MultiBar == mbStacked100) v = totals[std::size_t(i)] > 0 ? std::fabs(v) * 100.0 / totals[std::size_t(i)] : 0;
                // Positive and negative parts grow apart from the base line. The reference is
                // taken after the resize, which could move the storage.
                double& base = v >= 0 ? stackPos[std::size_t(i)] : stackNeg[std::size_t(i)];
                y0 = base;
                y1 = base + v;
                base = y1;
            }
            const QPointF top = m_view->MapToPixel(s.XValues[i], y1);
            const QPointF bottom = m_view->MapToPixel(s.XValues[i], y0);
            double left = top.x() - groupW / 2 + (side ? w * barIndex : 0) + slot * s.OffsetPercent / 100.0;
            // A bar below its base has top and bottom exchanged, so min and max keep the
            // rectangle's height positive; the flag up then tells the shapes which end is the tip.
            QRectF r(QPointF(left, std::min(top.y(), bottom.y())), QPointF(left + w, std::max(top.y(), bottom.y())));
            const QColor col = ToQColor(s.ValueColor(i));
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(col);
            const bool up = top.y() <= bottom.y();
            switch (s.BarStyle) {
            case bsRectangle: p.drawRect(r); break;
            case bsPyramid:
                p.drawPolygon(up ? QPolygonF{r.bottomLeft(), r.bottomRight(), {r.center().x(), r.top()}}
                                 : QPolygonF{r.topLeft(), r.topRight(), {r.center().x(), r.bottom()}});
                break;
            case bsInvPyramid:
                p.drawPolygon(up ? QPolygonF{r.topLeft(), r.topRight(), {r.center().x(), r.bottom()}}
                                 : QPolygonF{r.bottomLeft(), r.bottomRight(), {r.center().x(), r.top()}});
                break;
            case bsCilinder: {
                const double e = std::min(r.width() / 4, 8.0);
                p.drawRect(r.adjusted(0, e / 2, 0, -e / 2));
                p.drawEllipse(QRectF(r.left(), r.bottom() - e, r.width(), e));
                p.setBrush(col.lighter(130));
                p.drawEllipse(QRectF(r.left(), r.top(), r.width(), e));
                break;
            }
            case bsEllipse: p.drawEllipse(r); break;
            case bsArrow: {
                const double head = std::min(r.height(), r.width() * 0.6);
                QPolygonF poly;
                if (up)
                    poly << r.bottomLeft() + QPointF(r.width() / 4, 0) << QPointF(r.left() + r.width() / 4, r.top() + head)
                         << QPointF(r.left(), r.top() + head) << QPointF(r.center().x(), r.top())
                         << QPointF(r.right(), r.top() + head) << QPointF(r.right() - r.width() / 4, r.top() + head)
                         << QPointF(r.right() - r.width() / 4, r.bottom());
                else
                    poly << r.topLeft() + QPointF(r.width() / 4, 0) << QPointF(r.left() + r.width() / 4, r.bottom() - head)
                         << QPointF(r.left(), r.bottom() - head) << QPointF(r.center().x(), r.bottom())
                         << QPointF(r.right(), r.bottom() - head) << QPointF(r.right() - r.width() / 4, r.bottom() - head)
                         << QPointF(r.right() - r.width() / 4, r.top());
                p.drawPolygon(poly);
                break;
            }
            case bsRectGradient: {
                QLinearGradient g(r.topLeft(), r.bottomLeft());
                g.setColorAt(0, Qt::white);
                g.setColorAt(1, col);
                p.setBrush(g);
                p.drawRect(r);
                break;
            }
            }
        }
        // Only series side by side take a place in the group; stacked ones are all drawn at the
        // full width.
        if (side) ++barIndex;
    }
    p.restore();
}

void TChartSceneItem::PaintGantt(QPainter& p) {
    const TChart& c = *m_view->m_model;
    p.save();
    p.setClipRect(m_view->m_plot.adjusted(-1, -1, 1, 1));
    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active || s.SeriesType() != stGanttSeries) continue;
        for (int i = 0; i < s.Count(); ++i) {
            if (s.IsNull(i)) continue;
            const QPointF a = m_view->MapToPixel(s.XValues[i], s.YValues[i]);
            const QPointF b = m_view->MapToPixel(s.EndValues[i], s.YValues[i]);
            const double h = std::max(2, s.Pointer.VertSize);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(ToQColor(s.ValueColor(i)));
            // The extra pixel keeps a bar of no length visible.
            p.drawRect(QRectF(QPointF(std::min(a.x(), b.x()), a.y() - h / 2), QPointF(std::max(a.x(), b.x()) + 1, a.y() + h / 2)));
            if (s.ConnectingPenVisible && i + 1 < s.Count()) {
                const QPointF n = m_view->MapToPixel(s.XValues[i + 1], s.YValues[i + 1]);
                // Links the end of this bar to the start of the next one in the point order.
                p.drawLine(b, n);
            }
        }
    }
    p.restore();
}

void TChartSceneItem::PaintArrowsAndBubbles(QPainter& p) {
    const TChart& c = *m_view->m_model;
    p.save();
    p.setClipRect(m_view->m_plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active) continue;
        if (s.SeriesType() == stArrowSeries) {
            for (int i = 0; i < s.Count(); ++i) {
                if (s.IsNull(i)) continue;
                const QPointF a = m_view->MapToPixel(s.XValues[i], s.YValues[i]);
                const QPointF b = m_view->MapToPixel(s.EndValues[i], s.EndYValues[i]);
                const QColor col = ToQColor(s.ValueColor(i));
                p.setPen(QPen(col, std::max(1, s.LinePen.Width)));
                p.drawLine(a, b);
                // The angle is taken in pixels, not in values, so the head lines up with the shaft
                // whatever the two scales are.
                const double ang = std::atan2(b.y() - a.y(), b.x() - a.x());
                const double len = std::max(4, s.Pointer.HorizSize * 2);
                QPolygonF head{b, b - QPointF(std::cos(ang - 0.4) * len, std::sin(ang - 0.4) * len),
                               b - QPointF(std::cos(ang + 0.4) * len, std::sin(ang + 0.4) * len)};
                p.setBrush(col);
                p.drawPolygon(head);
            }
        } else if (s.SeriesType() == stBubbleSeries) {
            for (int i = 0; i < s.Count(); ++i) {
                if (s.IsNull(i)) continue;
                const QPointF ctr = m_view->MapToPixel(s.XValues[i], s.YValues[i]);
                const QPointF top = m_view->MapToPixel(s.XValues[i], s.YValues[i] + s.RadiusValues[i]);
                // Only the y scale sets the radius, so bubbles stay round when the axes differ.
                const double r = std::fabs(ctr.y() - top.y());
                p.setPen(QPen(Qt::black, 1));
                QColor col = ToQColor(s.ValueColor(i));
                p.setBrush(col);
                p.drawEllipse(ctr, r, r);
            }
        }
    }
    p.restore();
}

void TChartSceneItem::PaintPies(QPainter& p) {
    // Not const, because the radii worked out here are stored in the series for HitTest.
    TChart& c = *m_view->m_model;
    for (const auto& sp : c.SeriesList()) {
        TChartSeries& s = *sp;
        if (!s.Active || s.SeriesType() != stPieSeries) continue;
        const QRectF plot = m_view->m_plot;
        const QFontMetricsF fm(MarkFont());
        // Room for the marks around the pie.
        const double room = s.Marks.Visible ? s.Marks.ArrowLength + fm.height() * 2 : 4;
        // In a plot of 300 by 200 with marks that need 40 pixels, the radius is 100 - 40 = 60; it
        // does not go below 4.
        double rx = s.CustomXRadius > 0 ? s.CustomXRadius : std::max(4.0, std::min(plot.width(), plot.height()) / 2 - room);
        double ry = s.CustomYRadius > 0 ? s.CustomYRadius : (s.CustomXRadius > 0 ? rx : rx);
        s.XRadius = int(std::lround(rx));
        s.YRadius = int(std::lround(ry));
        const QPointF ctr = plot.center();
        double total = 0;
        int biggest = -1;
        for (int i = 0; i < s.Count(); ++i) {
            total += s.PieValue(i);
            if (biggest < 0 || s.PieValue(i) > s.PieValue(biggest)) biggest = i;
        }
        // Nothing to divide by, so an empty or all zero pie is not drawn.
        if (total <= 0) continue;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        double angle = s.RotationAngle;
        for (int i = 0; i < s.Count(); ++i) {
            // A value of 25 in a total of 200 spans 45 degrees.
            const double span = s.PieValue(i) * 360.0 / total;
            if (span <= 0) continue;
            QPointF offset;
            if (i == biggest && s.ExplodeBiggest > 0) {
                const double mid = (angle + span / 2) * M_PI / 180.0;
                // Moves the slice outwards along its middle line. Angles count counter-clockwise
                // while pixel y grows downwards, hence the minus before the sine.
                offset = QPointF(std::cos(mid) * rx * s.ExplodeBiggest / 100.0, -std::sin(mid) * ry * s.ExplodeBiggest / 100.0);
            }
            const QRectF box(ctr.x() - rx + offset.x(), ctr.y() - ry + offset.y(), 2 * rx, 2 * ry);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(ToQColor(s.ValueColor(i)));
            // drawPie counts in sixteenths of a degree: 45 degrees become 720.
            p.drawPie(box, int(std::lround(angle * 16)), int(std::lround(span * 16)));
            if (s.Marks.Visible) {
                const double mid = (angle + span / 2) * M_PI / 180.0;
                const QPointF edge = box.center() + QPointF(std::cos(mid) * rx, -std::sin(mid) * ry);
                PaintMark(p, s, i, edge);
            }
            angle += span;
        }
        p.restore();
    }
}

void TChartSceneItem::PaintMark(QPainter& p, const TChartSeries& s, int i, const QPointF& anchor) {
    const QString text = s.MarkText(i);
    const QFont font = MarkFont();
    const QFontMetricsF fm(font);
    const QSizeF ts = fm.size(0, text) + QSizeF(6, 2);
    QPointF dir(0, -1);
    if (s.SeriesType() == stPieSeries) {
        const QPointF c = m_view->m_plot.center();
        const QPointF d = anchor - c;
        const double len = std::hypot(d.x(), d.y());
        // A mark of a pie points away from the centre; others go straight up.
        if (len > 0) dir = d / len;
    }
    const QPointF tip = anchor + dir * double(s.Marks.ArrowLength);
    p.setPen(QPen(ToQColor(s.Marks.ArrowColor), 1));
    p.drawLine(anchor, tip);
    QRectF box(QPointF(tip.x() - ts.width() / 2, tip.y() - ts.height() / 2), ts);
    // The box touches the arrow's tip with the side that faces the anchor. Straight up, (0, -1),
    // its bottom rests on the tip and it stays centred; at (0.7, -0.7) its lower left corner does.
    if (dir.y() < -0.3) box.moveBottom(tip.y());
    else if (dir.y() > 0.3) box.moveTop(tip.y());
    if (dir.x() > 0.3) box.moveLeft(tip.x());
    else if (dir.x() < -0.3) box.moveRight(tip.x());
    p.setBrush(s.Marks.Transparent ? QBrush(Qt::NoBrush) : QBrush(ToQColor(s.Marks.BackColor)));
    p.setPen(s.Marks.Frame.Visible ? QPen(ToQColor(s.Marks.Frame.Color), 1) : QPen(Qt::NoPen));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.setFont(PaintFont(font, p));
    p.drawText(box, Qt::AlignCenter, text);
}

void TChartSceneItem::PaintMarks(QPainter& p) {
    const TChart& c = *m_view->m_model;
    // Marks of pies are drawn by PaintPies, which knows where each slice lies.
    if (m_view->m_pieOnly) return;
    p.save();
    int barIndex = 0;
    const int nBars = BarSeriesCount(c);
    const double slot = m_view->m_plot.width() / std::max(1e-9, m_view->m_x.Max - m_view->m_x.Min);
    for (const auto& sp : c.SeriesList()) {
        const TChartSeries& s = *sp;
        if (!s.Active || s.SeriesType() == stPieSeries) continue;
        const bool bar = s.SeriesType() == stBarSeries;
        if (s.Marks.Visible) {
            // Many points: marks of at most one point per 30 pixels.
            double lastX = -1e300;
            for (int i = 0; i < s.Count(); ++i) {
                if (s.IsNull(i)) continue;
                QPointF q = m_view->MapToPixel(s.XValues[i], s.YValues[i]);
                // Moves the anchor from the group's centre to the bar's own: a slot of 100 at 80
                // percent with two series gives -40 + 20 = -20 for the first and +20 for the
                // second.
                if (bar && s.MultiBar == mbSide && nBars > 1)
                    q.rx() += -slot * s.BarWidthPercent / 200.0 + slot * s.BarWidthPercent / 100.0 / nBars * (barIndex + 0.5);
                if (s.Count() > 200 && q.x() - lastX < 30) continue;
                lastX = q.x();
                PaintMark(p, s, i, q);
            }
        }
        if (bar) ++barIndex;
    }
    p.restore();
}

void TChartSceneItem::PaintLegend(QPainter& p) {
    const TChart& c = *m_view->m_model;
    if (m_view->m_legend.isEmpty()) return;
    const QRectF box = m_view->m_legend;
    p.save();
    if (c.Legend.ShadowSize > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(c.Legend.ShadowColor));
        p.drawRect(box.translated(c.Legend.ShadowSize, c.Legend.ShadowSize));
    }
    p.setBrush(ToQColor(c.Legend.Color));
    p.setPen(c.Legend.Frame.Visible ? QPen(ToQColor(c.Legend.Frame.Color), 1) : QPen(Qt::NoPen));
    p.drawRect(box);
    const std::vector<LegendEntry> entries = LegendEntries(c);
    p.setFont(PaintFont(c.Legend.Font, p));
    const double mark = std::max(4, c.Legend.ColorWidth);
    // Both lengths are checked because the rows date from the last layout, while the entries are
    // taken from the model as it is now.
    for (std::size_t k = 0; k < entries.size() && k < m_view->m_legendRows.size(); ++k) {
        const QRectF row = m_view->m_legendRows[k].first;
        const QRectF m(row.left() + 4, row.center().y() - 4, mark, 8);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(entries[k].Color);
        p.drawRect(m);
        p.setPen(Qt::black);
        p.drawText(QRectF(m.right() + 4, row.top(), row.right() - m.right() - 4, row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, entries[k].Text);
    }
    p.restore();
}
