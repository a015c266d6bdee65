#pragma once
// The series editor ("Chart Series Properties"): the kind of a series (its
// replacement by a series of another kind), its lines, points, bars, pie,
// colour, order, visibility and marks, acting at once; "Delete" asks the
// chart frame to remove the series edited when the window closes.
#include <QDialog>

#include "display/ChartModel.h"
#include "helplauncher/RynHelp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TFrameChart;
class TRadioGroup;
class TSpeedButtonColor;

class TFormSeriesProperties : public QDialog {
    Q_OBJECT
public:
    explicit TFormSeriesProperties(QWidget* parent = nullptr);

    TChartSeries* EditedSeries = nullptr;
    TFrameChart* OwnerFrame = nullptr;
    bool DeleteSeries = false;

    void SetSeries(TChartSeries* series);
    // The kind buttons of "Type": Line 0, XY 1, Bar 2, Histogram 3, Error 4, Pie 7.
    void ChangeKind(int kind);
    // "Edit Data...": the series data window on EditedSeries, modal.
    void EditData();
    // The name of the page shown.
    QString CurrentPageName() const;
    bool PageShown(const QString& name) const;

    QTabWidget* Pages = nullptr;
    std::vector<QToolButton*> TypeButtons;
    QPushButton* BitBtnDependentValues = nullptr;
    // Lines.
    QSpinBox* SpinEditLineWidth = nullptr;
    QComboBox* ComboBoxLineStyle = nullptr;
    QCheckBox* CheckBoxStairs = nullptr;
    QCheckBox* ShowLinePointsCheckBox = nullptr;
    QComboBox* ComboBoxLinePointStyle = nullptr;
    QSpinBox* SpinEditLinePointsWidth = nullptr;
    QSpinBox* SpinEditLinePointsHeight = nullptr;
    QLabel *LabelLinePointStyle = nullptr, *LabelLinePointWidth = nullptr, *LabelLinePointHeight = nullptr;
    // Points.
    QComboBox* ComboBoxPointStyle = nullptr;
    QSpinBox* SpinEditPointWidth = nullptr;
    QSpinBox* SpinEditPointHeight = nullptr;
    // Histogram.
    QSpinBox* SpinEditHistogramBins = nullptr;
    QSpinBox* SpinEditHistogramBidWidth = nullptr;
    QSpinBox* SpinEditHistogramBinOffset = nullptr;
    QComboBox* ComboBoxHistogramStyles = nullptr;
    // Bar.
    QSpinBox* SpinEditPercentBarWidth = nullptr;
    QSpinBox* SpinEditPercentBarOffset = nullptr;
    QComboBox* ComboBoxBarStyle = nullptr;
    TRadioGroup* MultiBarRadioGroup = nullptr;
    // Pie.
    QSpinBox* SpinEditRotate = nullptr;
    QSpinBox* SpinEditXRadius = nullptr;
    QSpinBox* SpinEditYRadius = nullptr;
    QSpinBox* SpinEditExplodeBiggest = nullptr;
    // Properties.
    TSpeedButtonColor* SpeeeButtonColorSeries = nullptr;
    TRadioGroup* RadioGroupColorType = nullptr;
    QSpinBox* SpinEditSeriesZOrder = nullptr;
    QCheckBox* CheckBoxVisible = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Edit Data..."
    // Flags.
    QCheckBox* CheckBoxMarksVisible = nullptr;
    QComboBox* ComboBoxMarkStyle = nullptr;
    QCheckBox* CheckBoxFrame = nullptr;
    QCheckBox* CheckBoxMarksTransparent = nullptr;
    TSpeedButtonColor* SpeedButtonMarkBackColor = nullptr;
    QSpinBox* SpinEditMarkLengths = nullptr;
    QLabel *LabelMarkBack = nullptr, *LabelMarkStyle = nullptr, *LabelMarkLength = nullptr;
    QPushButton* BitBtn2 = nullptr;  // "&Delete"
    QPushButton* BitBtnClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    // Shows a help topic; handed on to the series data window.
    TRYNOnHelp RYNOnHelp;

private:
    void ShowPagesFor(int kind);
    void LinePointsEnables();
    void MarksEnables();
    void Changed();
    TChartSeries* S() const { return m_loading ? nullptr : EditedSeries; }
    bool m_loading = false;
    std::vector<QWidget*> m_pages;  // in page order
    QStringList m_pageNames;
};
