#pragma once
// The chart title editor ("Chart Title"): the title text (several lines), its
// place at the top or the bottom (the foot shows the title's text there), its
// frame and font, acting at once.
#include <QDialog>

#include "display/ChartModel.h"
#include "helplauncher/RynHelp.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTextEdit;
class TSpeedButtonColor;

class TFormChartTitle : public QDialog {
    Q_OBJECT
public:
    explicit TFormChartTitle(QWidget* parent = nullptr);
    void SetChart(TChart* chart);

    QTextEdit* RichEditTitle = nullptr;
    QCheckBox* ChartTitleCheckBox = nullptr;
    QRadioButton* RadioTop = nullptr;     // "Location": "Top"
    QRadioButton* RadioBottom = nullptr;  // "Location": "Bottom"
    QCheckBox* ChartTitleFrameCheckBox = nullptr;
    TSpeedButtonColor* SpeedButtonColorTitleFrame = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    TRYNOnHelp RYNOnHelp;

    // Foot text := title text; each shown where "Title" is checked and its place chosen.
    void ApplyLocation();

private:
    TChart* m_chart = nullptr;
};
