#pragma once
// The chart frame: one chart with a small toolbar (close, save, copy, print,
// zoom, help) and a pop-up menu opening the axis, title, legend and series
// editors. Analyses and result windows create frames with CreateChartFrame,
// add series of a kind with AddSeries and fill them from arrays or layer columns.
#include <QFrame>
#include <QMap>
#include <QPoint>

#include <memory>

#include "display/ChartFill.h"
#include "display/ChartModel.h"
#include "model/DynamicArrayUnit.h"

class QAction;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;
class TChartView;
class TKVRShapeList;

class TFrameChart : public QFrame {
    Q_OBJECT
public:
    explicit TFrameChart(QWidget* parent = nullptr);
    ~TFrameChart() override;

    TChart* Chart() const { return m_chart.get(); }
    TChartView* View() const { return m_view; }

    // Series.
    // A series of the kind (0..7) titled title with its "Edit Series" entry;
    // false (and no series) for any other kind.
    bool AddSeries(const QString& title, int kind);
    TChartSeries* GetSeries(int i) const;
    void FillSeries(const TDoubleArray& values, const QStringList& labels, TChartSeries* series);
    void FillSeriesFromList(const QList<double>& values, const QStringList& labels, TChartSeries* series);
    void FillSeriesFromStrings(const QStringList& values, const QStringList& labels, TChartSeries* series);
    void FillSeriesXY(const TDoublePointArray& points, const QStringList& labels, TChartSeries* series);
    void FillSeriesXYArrays(const TDoubleArray& xValues, const TDoubleArray& yValues, TChartSeries* series,
                            const QStringList& labels = {});
    void FillHistogram(const TDoubleArray& values, TChartSeries* series, int binCount = 0);
    void FillErrorBar(const TDoubleArray& values, TChartSeries* series);
    void FillPie(const TDoubleArray& values, const QStringList& labels, TChartSeries* series);
    void FillSeriesByKind(TChartSeries* series, const TDoubleArray& xValues, int kind, const QStringList& labels,
                          const TDoubleArray& yValues);
    bool AddSeriesFromLayer(TKVRShapeList* layer, const QString& labelField, int kind, const QStringList& entries);
    TChartSeries* ChangeSeriesKind(TChartSeries* series, const TSeriesInfo& info);
    void RemoveSeries(TChartSeries* series);

    // "Copy", "Save", "Print" and "Help" shown exactly when hide is false;
    // "Close" only when, in addition, the frame sits directly on a window.
    void HideToolButtons(bool hide);
    bool ToolButtonsHidden() const { return m_hideToolButtons; }

    // Editors (modal).
    void EditAxis(TChartAxis* axis);
    void EditTitle();
    void EditLegend();
    void EditSeries(TChartSeries* series);

    // Pictures.
    // Writes the chart to fileName: an enhanced metafile (.emf) or a bitmap on
    // white (.bmp); false after reporting when the file could not be written.
    bool SaveChart(const QString& fileName, const QSize& size = QSize());
    // The "3D &Image" command: switches the 3D view over.
    void Toggle3D();
    void CopyChart();
    // "Print": the print preview of the chart's page.
    void PrintChart();
    // Paints the chart's page on printer (the preview's and the print's page).
    bool PaintChartPage(QPrinter& printer);

    // Toolbar and menu, for callers and tests.
    QToolBar* ToolBar() const { return m_toolBar; }
    QMenu* PopupMenuChart() const { return m_popup; }
    QMenu* SeriesMenu() const { return m_seriesMenu; }
    QAction* CloseAction() const { return m_close; }
    QAction* SaveAction() const { return m_save; }
    QAction* CopyAction() const { return m_copy; }
    QAction* PrintAction() const { return m_print; }
    QAction* ZoomInAction() const { return m_zoomIn; }
    QAction* ZoomOutAction() const { return m_zoomOut; }
    QAction* HelpAction() const { return m_help; }
    QAction* MenuAction(const QString& text) const;
    // The series entry of "Edit Series" whose series is s.
    QAction* SeriesAction(const TChartSeries* s) const;

    // Mouse rules, reachable without a window.
    void ChartMouseDown(Qt::MouseButton button, const QPoint& pixel);
    // True when the release opened (or, with popup false, would open) the menu.
    bool ChartMouseUp(Qt::MouseButton button, const QPoint& pixel, bool popup = true);
    void ChartDblClick(const QPoint& pixel);

    // Opens the save dialog (tests replace it).
    std::function<QString()> OnAskFileName;
    // Help request of "Help" (topic "charts.htm"); the owner sets it.
    std::function<void(QObject* sender, const QString& topic)> RYNOnHelp;

private:
    void BuildToolBar();
    void BuildMenu();
    void AddSeriesMenuItem(TChartSeries* s);
    void ApplyToolButtonVisibility();
    void SetChartColor(TChartColor c);

    std::unique_ptr<TChart> m_chart;
    TChartView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_popup = nullptr;
    QMenu* m_seriesMenu = nullptr;
    QAction *m_close = nullptr, *m_save = nullptr, *m_copy = nullptr, *m_print = nullptr, *m_zoomIn = nullptr,
            *m_zoomOut = nullptr, *m_help = nullptr;
    QAction *m_3d = nullptr, *m_showLegend = nullptr, *m_showFrame = nullptr;
    bool m_hideToolButtons = false;
    bool m_closeHidden = false;
    QPoint m_downPixel;
    QMap<const TChartSeries*, QAction*> m_seriesActions;

    friend TFrameChart* CreateChartFrame(const QString&, const QString&, const QString&, QWidget*);
};

// A chart frame filling parent; on a tab widget a new page captioned title
// holds it (its "Close" button hidden). The chart title becomes title, the
// axis captions the given captions.
TFrameChart* CreateChartFrame(const QString& title, const QString& bottomCaption, const QString& leftCaption,
                              QWidget* parent);
