#pragma once
// The "Time Series Autocorrelation Function" dialog: for the points of each
// selected layer in view order, the X and then the Y coordinates as series,
// their autocorrelations and standard errors for lags 1 .. L, a correlogram
// with two-standard-error bands, and the turning-point and Ljung-Box tests.
#include <QDialog>

#include <memory>

#include "homerange/TimeSeriesACF.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFormGenericResults;
class TFrameChart;
class TFrameSelectedShapes;
class TKVRGISImage;

class TTimeSeriesACFForm : public QDialog {
    Q_OBJECT
public:
    explicit TTimeSeriesACFForm(QWidget* parent = nullptr);
    ~TTimeSeriesACFForm() override;

    void SetCanvas(TKVRGISImage* canvas);

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl1;
    QSpinBox* DBNumberEditEhLags;
    QCheckBox *CheckBoxRemoveLinearTrend, *TimeIntervalCheckBox;
    QDoubleSpinBox* DBNumberEditEhTimeInterval;
    QComboBox* DBComboBoxEhTimeType;
    QCheckBox *PlotCheckBox, *PrintCheckBox, *SummariesCheckBox, *RunsTestCheckBox, *LjungBoxQCheckBox;
    QCheckBox* PermutationsCheckBox;
    QSpinBox* DBNumberEditEhPermutations;
    QComboBox* DBComboBoxEhModifiers;
    QPushButton *DataModifiersGoButton, *BitBtnTestFields;
    TFormGenericResults* Results() const { return m_results.get(); }

    TACFSettings ReadSettings() const;
    // Lag count of a series of n values with the dialog's "Number Of Lags:".
    int LagCount(int n) const { return ::LagCount(n, ReadSettings().Lags); }
    void AnalyseLayer(TKVRShapeList* layer);
    TFrameChart* PlotCorrelogram(const TACFPass& pass, const QString& layerName);

    void TimeIntervalCheckBoxClick();
    void PrintCheckBoxClick();
    void DataModifiersGoButtonClick();
    void HelpButtonClick();
    void CalculateButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TFormGenericResults> m_results;
};
