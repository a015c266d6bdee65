/*
 * Declares a dialog that edits the legend of a chart it does not own: the caller passes the chart
 * to SetChart, and from then on the controls write to it directly, with no apply or cancel step.
 */
#pragma once
// The chart legend editor ("Chart Legend"): visibility, position, style,
// frame, shadow, background, mark width and font of the legend, acting at once.
#include <QDialog>

#include "display/ChartModel.h"
#include "helplauncher/RynHelp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TSpeedButtonColor;

class TFormLegendProperties : public QDialog {
    Q_OBJECT
public:
    explicit TFormLegendProperties(QWidget* parent = nullptr);
    // Call this after construction, as a new dialog has no chart to edit. Pass null before the
    // chart is destroyed if the dialog lives on, because only the bare pointer is kept.
    void SetChart(TChart* chart);

    QCheckBox* ShowLegendCheckBox = nullptr;
    QComboBox* LegendPositionComboBox = nullptr;
    QComboBox* LegendDisplayTypeComboBox = nullptr;
    QSpinBox* SpinEditLegendTopPosition = nullptr;
    QLabel* LabelTopPosition = nullptr;
    QCheckBox* LegendFrameCheckBox = nullptr;
    TSpeedButtonColor* SpeedButtonColorLegendFrame = nullptr;
    QCheckBox* LegendShadowCheckBox = nullptr;
    TSpeedButtonColor* SpeedButtonColorLegendShadow = nullptr;
    QCheckBox* CheckBoxLegendBackground = nullptr;
    TSpeedButtonColor* SpeedButtonColorLegendBackground = nullptr;
    QSpinBox* SpinEditColorWidth = nullptr;
    QLabel* LabelMarkWidth = nullptr;
    QPushButton* BitBtnLegendFont = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    TRYNOnHelp RYNOnHelp;

private:
    void ApplyEnables();
    void Changed();
    TChart* m_chart = nullptr;
};
