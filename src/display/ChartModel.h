#pragma once
// The chart model: a chart with its title and foot, legend, left and bottom axes
// and a list of series, each series holding its points (x, y, label, colour,
// null flag) and the look of its kind. The model knows nothing of drawing: the
// chart view renders it, the chart editors change it, and every change ends
// with TChart::Changed so that the view repaints.
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/DrawMarkUnit.h"
#include "model/DynamicArrayUnit.h"

using TChartColor = std::uint32_t; // 0x00BBGGRR
inline constexpr TChartColor clTeeColor = 0x1FFFFFFFu; // "automatic": the series colour
inline constexpr TChartColor clChartBlack = 0x000000u;
inline constexpr TChartColor clChartWhite = 0xFFFFFFu;
inline constexpr TChartColor clChartGray = 0x808080u;
inline constexpr TChartColor clChartSilver = 0xC0C0C0u;
inline constexpr TChartColor clChartAqua = 0xFFFF00u;

// The marker of a missing value in value arrays and charts.
inline constexpr double ChartMissingValue = 1.7e308;
// The marker itself (and anything at or beyond it, which no real value reaches).
inline bool IsChartMissing(double v) { return v >= ChartMissingValue; }

// Pen styles are the model's (psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear).
using TChartPenStyle = TPenStyleCode;

struct TChartPen {
    bool Visible = true;
    TChartColor Color = clChartBlack;
    int Width = 1;
    TChartPenStyle Style = psSolid;
    int Mode = 0; // 0 copy
};

struct TChartFrame {
    bool Visible = true;
    TChartColor Color = clChartBlack;
};

// One list of point values (x or y) of a series.
class TChartValueList {
public:
    bool DateTime = false;
    QString Name;
    std::vector<double> Value;
    int Count() const { return int(Value.size()); }
    double operator[](int i) const { return Value[std::size_t(i)]; }
    double MinValue() const;
    double MaxValue() const;
};

enum TChartAxisLabelStyle : std::uint8_t { talAuto, talValue, talText };

class TChartAxis {
public:
    explicit TChartAxis(bool horizontal) : Horizontal(horizontal) {}
    const bool Horizontal;
    bool Visible = true;

    // Caption.
    struct {
        QString Caption;
        QFont Font;
    } Title;
    int TitleSize = 0;               // pixels kept for the caption; 0 = by its font
    double PositionPercent = 0;      // caption offset along the axis, percent of its length
    // Grid.
    TChartPen Grid{true, clChartGray, 1, psDot, 0};
    // Labels.
    bool Labels = true;
    int LabelsAngle = 0;
    int LabelsSize = 0;              // pixels kept for the labels; 0 = by their font
    int LabelsSeparation = 10;       // percent of a label's extent kept free between labels
    bool LabelsMultiLine = false;
    QString AxisValuesFormat = QStringLiteral("#,##0.###");
    QString DateTimeFormat;          // empty: the short date format
    QFont LabelsFont;
    TChartAxisLabelStyle LabelStyle = talAuto;
    // Ticks.
    TChartPen Ticks{true, clChartBlack, 1, psSolid, 0};
    int TickLength = 4;
    int TickInnerLength = 0;
    double Increment = 0;            // 0 = automatic spacing
    TChartPen MinorTicks{true, clChartGray, 1, psSolid, 0};
    int MinorTickLength = 2;
    int MinorTickCount = 3;
    // Range.
    bool Automatic = true;
    bool AutomaticMaximum = true;
    bool AutomaticMinimum = true;
    double Maximum = 0;
    double Minimum = 0;
    bool Logarithmic = false;
    double LogarithmicBase = 10;

    // Fixes the range: Automatic off, both ends manual.
    void SetMinMax(double minimum, double maximum);
};

enum TLegendAlignment : std::uint8_t { laLeft, laRight, laTop, laBottom };
enum TLegendStyle : std::uint8_t { lsAuto, lsSeries, lsValues, lsLastValues };

class TChartLegend {
public:
    bool Visible = true;
    TLegendAlignment Alignment = laRight;
    TLegendStyle LegendStyle = lsSeries;
    int TopPos = 10;                 // percent of the chart height where the legend starts
    TChartFrame Frame;
    int ShadowSize = 2;
    TChartColor ShadowColor = clChartGray;
    TChartColor Color = clChartWhite;
    int ColorWidth = 12;             // width of the colour mark, percent of the text height x 10
    QFont Font;
};

class TChartTitle {
public:
    QStringList Text;
    bool Visible = true;
    QFont Font;
    TChartFrame Frame{false, clChartBlack};
    QString JoinedText() const { return Text.join(QLatin1Char('\n')); }
};

enum TChartSeriesType : std::uint8_t { stLineSeries, stPointSeries, stBarSeries, stGanttSeries, stArrowSeries,
                                       stBubbleSeries, stPieSeries };

enum TSeriesPointerStyle : std::uint8_t { psRectangle, psCircle, psTriangle, psDownTriangle, psCross,
                                          psDiagCross, psStar, psDiamond, psSmallDot };
enum TBarStyle : std::uint8_t { bsRectangle, bsPyramid, bsInvPyramid, bsCilinder, bsEllipse, bsArrow,
                                bsRectGradient };
enum TMultiBar : std::uint8_t { mbNone, mbSide, mbStacked, mbStacked100 };
enum TSeriesMarksStyle : std::uint8_t { smsValue, smsPercent, smsLabel, smsLabelPercent, smsLabelValue,
                                        smsLegend, smsPercentTotal, smsLabelPercentTotal, smsXValue };

struct TSeriesPointer {
    bool Visible = true;
    TSeriesPointerStyle Style = psRectangle;
    int HorizSize = 4;
    int VertSize = 4;
};

struct TSeriesMarks {
    bool Visible = false;
    TSeriesMarksStyle Style = smsValue;
    TChartFrame Frame;
    bool Transparent = false;
    int ArrowLength = 8;
    TChartColor BackColor = 0xE1FFFFu; // pale yellow
    TChartColor ArrowColor = clChartBlack;
    bool AutoPosition = false;
};

class TChart;

// The data a series was filled with, so that it can be rebuilt as another kind.
class TSeriesInfo {
public:
    TDoubleArray XValues;
    TDoubleArray YValues;
    QStringList Labels;
    std::uint8_t Kind = 0;
};

class TChartSeries {
public:
    TChartSeries(TChartSeriesType type, TChart* chart);
    TChartSeriesType SeriesType() const { return m_type; }
    TChart* ParentChart() const { return m_chart; }

    QString Title;
    bool Active = true;
    TChartColor SeriesColor = clChartBlack;
    bool ColorEachPoint = false;
    TSeriesMarks Marks;
    std::unique_ptr<TSeriesInfo> Tag; // the info, owned with the series

    // Points.
    TChartValueList XValues;
    TChartValueList YValues;
    std::vector<QString> Labels;
    std::vector<TChartColor> Colors;  // clTeeColor: the series colour
    std::vector<bool> Nulls;
    // Kind-specific values: Gantt end, arrow end x and y, bubble radius.
    TChartValueList EndValues;
    TChartValueList EndYValues;
    TChartValueList RadiusValues;

    // Line and point look.
    TChartPen LinePen;
    TSeriesPointer Pointer;
    bool Stairs = false;
    // Bars.
    TBarStyle BarStyle = bsRectangle;
    int BarWidthPercent = 70;
    int OffsetPercent = 0;
    TMultiBar MultiBar = mbSide;
    // Bars rise from the y-origin value when it is used, else from the foot of
    // the value axis, whose automatic range then follows the values alone.
    bool UseYOrigin = true;
    double YOrigin = 0;
    // Pie.
    int RotationAngle = 0;
    int CustomXRadius = 0;   // 0 = automatic
    int CustomYRadius = 0;
    int ExplodeBiggest = 0;
    int XRadius = 0;         // the radii in use when last drawn
    int YRadius = 0;
    // Gantt.
    bool ConnectingPenVisible = true;

    int Count() const { return YValues.Count(); }
    void Clear();
    // Adds a point; x is the point's index when omitted (a value series).
    int Add(double y, const QString& label = QString(), TChartColor color = clTeeColor);
    int AddXY(double x, double y, const QString& label = QString(), TChartColor color = clTeeColor);
    int AddNull(const QString& label = QString());
    int AddNullXY(double x, double y, const QString& label = QString());
    int AddGantt(double start, double end, double y, const QString& label = QString());
    int AddArrow(double x0, double y0, double x1, double y1, const QString& label = QString());
    int AddBubble(double x, double y, double radius, const QString& label = QString());
    void Delete(int i);
    bool IsNull(int i) const { return Nulls[std::size_t(i)]; }
    TChartColor ValueColor(int i) const;
    // The series' values as the pie shows them (absolute y).
    double PieValue(int i) const;
    // The text of a point's mark in the series' mark style.
    QString MarkText(int i) const;
    // The z-order: the series' position in the chart's list.
    int ZOrder() const;

private:
    void Push(double x, double y, const QString& label, TChartColor color, bool isNull);
    TChartSeriesType m_type;
    TChart* m_chart;
};

// The automatic colour of the n-th series.
TChartColor SeriesDefaultColor(int n);

class TChart {
public:
    TChart();
    ~TChart();
    TChart(const TChart&) = delete;
    TChart& operator=(const TChart&) = delete;

    TChartColor Color = clChartWhite;
    TChartColor BackWallColor = clChartWhite;
    bool BackWallTransparent = true;
    TChartColor LeftWallColor = clChartAqua;
    bool View3D = true;
    int Chart3DPercent = 30;
    bool FrameVisible = true;
    TChartColor AxisColor = clChartBlack;
    bool AllowZoom = false;
    TChartTitle Title;
    TChartTitle Foot;
    TChartLegend Legend;
    TChartAxis LeftAxis{false};
    TChartAxis BottomAxis{true};

    int SeriesCount() const { return int(m_series.size()); }
    TChartSeries* Series(int i) const;
    const std::vector<std::unique_ptr<TChartSeries>>& SeriesList() const { return m_series; }
    int IndexOf(const TChartSeries* series) const;
    TChartSeries* AddSeriesObject(TChartSeriesType type, const QString& title);
    // Frees the series; false when it is not on this chart.
    bool RemoveSeries(TChartSeries* series);
    // Moves the series at from to position to (both clamped to the list).
    void ExchangeSeriesOrder(int from, int to);
    void RemoveAllSeries();

    // Tells the views that the chart changed.
    void Changed();
    std::vector<std::function<void()>> OnChange;
    // Told before a series is freed.
    std::function<void(TChartSeries*)> OnRemoveSeries;
    // Told after AddKindSeries made a series of a kind (the chart frame adds its menu entry).
    std::function<void(TChartSeries*)> OnSeriesCreated;

private:
    std::vector<std::unique_ptr<TChartSeries>> m_series;
};
