#pragma once
// The view of a chart model. A QChart holds the plot area, its axes' ranges and
// the line series (split at null points, stairs as doubled points, decimated
// per pixel column without changing the pixels drawn); two items of our own in
// the chart's scene, one under and one over it, draw what Qt Charts has no form
// for or draws too slowly: background and grid, point markers as images of the
// nine pointer styles, title and foot, axis labels through the label
// patterns, ticks and axis captions, the legend, bars of every style and
// multi-bar mode, pies (elliptical, rotated, exploded), Gantt error bars,
// arrows, bubbles and marks. The 3D flag of the model is kept but the chart is
// drawn flat. Zoom is state of the view only.
#include <QChartView>
#include <QPointer>

#include <memory>
#include <vector>

#include "display/ChartModel.h"

class QChart;
class QValueAxis;
class QAbstractAxis;
class TChartSceneItem;

// What lies under a pixel of the chart.
enum TChartPart { cpNone, cpLegend, cpAxisLeft, cpAxisBottom, cpSeries, cpTitle, cpFoot };
struct TChartHit {
    TChartPart Part = cpNone;
    TChartSeries* Series = nullptr;
    int PointIndex = -1;
};

// The range an axis shows and its tick positions.
struct TAxisScale {
    double Min = 0, Max = 1;
    bool Log = false;
    double LogBase = 10;
    std::vector<double> Ticks;
    std::vector<double> MinorTicks;
    bool Used = false;
    double ToUnit(double v) const; // 0 at Min, 1 at Max (log when Log)
};

class TChartView : public QChartView {
    Q_OBJECT
public:
    explicit TChartView(TChart* chart, QWidget* parent = nullptr);
    ~TChartView() override;

    TChart* Chart() const { return m_model; }
    QChart* QtChart() const { return m_qchart; }

    // Rebuilds the Qt chart from the model now (changes are otherwise gathered
    // and applied once control returns to the event loop).
    void Rebuild();
    // Paints the whole chart into target (a picture, a printer page, an image).
    void RenderTo(QPainter& painter, const QRectF& target);
    QImage RenderImage(const QSize& size, const QColor& background = Qt::white);

    TChartHit HitTest(const QPoint& pixel);
    QRectF PlotRect() const;
    const TAxisScale& XScale() const { return m_x; }
    const TAxisScale& YScale() const { return m_y; }
    QPointF MapToPixel(double x, double y) const;
    QPointF PixelToValue(const QPointF& pixel) const;

    // Zoom, view state only: while zooming is allowed a left-button drag over
    // the plot zooms to the dragged rectangle.
    bool ZoomAllowed() const { return m_zoomAllowed; }
    void SetZoomAllowed(bool allowed);
    bool Zoomed() const { return m_zoomed; }
    void ZoomTo(double x0, double y0, double x1, double y1);
    void UndoZoom();

    // Mouse events handed on to the frame (press, release, double click).
    std::function<void(QMouseEvent*)> OnMousePress, OnMouseRelease, OnDoubleClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TChartSceneItem;
    void ScheduleRebuild();
    void RebuildAt(const QSizeF& size);
    void Layout(const QSizeF& size);
    void BuildSeries();
    void ComputeScales();

    TChart* m_model;
    QChart* m_qchart;
    TChartSceneItem* m_item = nullptr;
    TChartSceneItem* m_under = nullptr;
    QAbstractAxis* m_axisX = nullptr;
    QAbstractAxis* m_axisY = nullptr;
    bool m_rebuildPending = false;
    bool m_zoomAllowed = false;
    bool m_zoomed = false;
    double m_zoomX0 = 0, m_zoomX1 = 0, m_zoomY0 = 0, m_zoomY1 = 0;
    QPoint m_dragStart;
    bool m_dragging = false;
    TAxisScale m_x, m_y;
    bool m_pieOnly = false;
    // Layout (scene pixels).
    QRectF m_plot, m_title, m_foot, m_legend, m_leftBand, m_bottomBand;
    std::vector<std::pair<QRectF, int>> m_legendRows; // row rectangle, series index or point index
    size_t m_observer = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Marker image of a point style (the nine pointer styles) in a colour.
QImage PointerMarkerImage(TSeriesPointerStyle style, int width, int height, const QColor& color);
QColor ChartQColor(TChartColor c);
// The resolution of the chart's layout pixels (the screen's): a page of
// another resolution shows the chart laid out at the page's size in these
// pixels, scaled by its resolution over this one, so text keeps its point size.
int ChartLayoutDpi();

// The chart as an enhanced metafile of size pixels (empty when none could be made).
QByteArray ChartMetafileBytes(TChartView* view, const QSize& size);
// Writes it to fileName through a temporary file; false with error set on failure.
bool SaveChartMetafile(TChartView* view, const QString& fileName, const QSize& size, QString* error);
