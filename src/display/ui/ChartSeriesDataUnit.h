#pragma once
// The series data window ("Series Data"): the points of one chart series in an
// attribute grid ("Labels" and "Pie Values", or "Labels", "X Values" and
// "Y Values"), edited there and written back to the series by "Apply". Empty
// value cells stand for missing values: they become gaps in the series and the
// missing-value marker in the data kept for rebuilding it as another kind.
#include <QDialog>

#include <functional>

#include "helplauncher/RynHelp.h"

class QMenu;
class QPushButton;
class TChartSeries;
class TKVRDataGrid;

class TFormSeriesData : public QDialog {
    Q_OBJECT
public:
    explicit TFormSeriesData(QWidget* parent = nullptr);

    // Keeps the series and fills the grid with its points, in point order.
    void SetSeries(TChartSeries* series);
    TChartSeries* Series() const { return m_series; }
    // Rebuilds the series from the grid and closes the window (OK).
    void Apply();
    // "Save As..": the grid as tab-separated text; false after reporting when
    // the file could not be written.
    bool SaveAs(const QString& fileName);

    TKVRDataGrid* DataGrid = nullptr;
    QMenu* PopupMenu = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    TRYNOnHelp RYNOnHelp;

    // Asks for the file of "Save As.." (tests replace it); empty when cancelled.
    std::function<QString(QWidget* parent)> OnAskFileName;

private:
    TChartSeries* m_series = nullptr;
};
