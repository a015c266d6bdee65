#pragma once
// The chart axis editor ("Chart Axes"): caption, labels, ticks and range of
// the left or bottom axis of a chart. Every control acts on the axis at once;
// "Close" ends the window.
#include <QDialog>

#include "display/ChartModel.h"
#include "helplauncher/RynHelp.h"
#include "display/ui/ChartEditorSupport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class TSpeedButtonColor;
class TSpinEditDouble;

// The decimals a value needs to show without rounding (0 to 6).
int DecimalsNeeded(double value);

class TFormChartAxis : public QDialog {
    Q_OBJECT
public:
    explicit TFormChartAxis(QWidget* parent = nullptr);

    void SetChart(TChart* chart);
    void SetAxis(TChartAxis* axis);
    TChartAxis* Axis() const { return m_axis; }

    QTabWidget* Pages = nullptr;
    QStackedWidget* AxisPictures = nullptr; // ImageXAxis, ImageYAxis
    QLabel *ImageXAxis = nullptr, *ImageYAxis = nullptr;
    // Caption.
    QCheckBox* AxisCaptionCheckBox = nullptr;
    QLineEdit* EditAxisTitle = nullptr;
    QSpinBox* SpinEditTitleSize = nullptr;
    TSpinEditDouble* SpinEditDoubleCaptionPosition = nullptr;
    QCheckBox* CheckBoxAxisGrid = nullptr;
    QComboBox* ComboBoxAxisGrid = nullptr;
    TSpeedButtonColor* SpeedButtonColorGrid = nullptr;
    QPushButton* BitBtn1 = nullptr;
    // Labels.
    QCheckBox* CheckBoxShowLabels = nullptr;
    QLabel *LabelAngle = nullptr, *LabelSize = nullptr;
    QSpinBox* SpinEditLabelAngle = nullptr;
    QSpinBox* SpinEditLabelSize = nullptr;
    QSpinBox* SpinEditLabelSeparation = nullptr;
    QCheckBox* CheckBoxMultiLine = nullptr;
    QRadioButton* RadioButtonNumericFormat = nullptr;
    QRadioButton* RadioButtonDateTime = nullptr;
    QLineEdit* EditNumericFormat = nullptr;
    QLineEdit* EditDateFormat = nullptr;
    QPushButton *ButtonNumericFormat = nullptr, *ButtonDateFormat = nullptr;
    QPushButton* BitBtn2 = nullptr;
    // Tick marks: the major and the minor group, each with its captions.
    struct TTickCaptions {
        QLabel* Lengths = nullptr;
        QLabel* Increment = nullptr;
        QLabel* Color = nullptr;
    };
    QCheckBox* CheckBoxMajorTick = nullptr;
    QSpinBox* SpinEditTickLengths = nullptr;
    TSpinEditDouble* SpinEditDoubleMajorTickIncrement = nullptr;
    TSpeedButtonColor* SpeedButtonColorMajorTick = nullptr;
    TTickCaptions MajorTickCaptions;
    QCheckBox* CheckBoxMinorTick = nullptr;
    QSpinBox* SpinEditMinorTickLengths = nullptr;
    QSpinBox* SpinEditMinorTickIncrement = nullptr;
    TSpeedButtonColor* SpeedButtonColorMinorTick = nullptr;
    TTickCaptions MinorTickCaptions;
    // Range.
    QCheckBox* CheckBoxAutomaticRange = nullptr;
    QCheckBox* CheckBoxAutoMax = nullptr;
    TSpinEditDouble* SpinEditDoubleMaxRange = nullptr;
    QCheckBox* CheckBoxAutoMin = nullptr;
    TSpinEditDouble* SpinEditDoubleMinRange = nullptr;
    QCheckBox* CheckBoxLogScale = nullptr;
    QRadioButton* RadioButtonLog10 = nullptr;
    QRadioButton* RadioButtonNaturalLog = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    // Shows a help topic (the chart frame hands on its own).
    TRYNOnHelp RYNOnHelp;

private:
    void Build();
    void Changed();
    void ApplyEnables();
    void SetDateTime(bool dateTime);
    TChart* m_chart = nullptr;
    TChartAxis* m_axis = nullptr;
};
