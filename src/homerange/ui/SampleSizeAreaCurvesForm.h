#pragma once
// "Sample Size Area Curves": for each ticked point layer, the home-range area
// of its first m, m + inc, ... locations by one method, plotted against the
// sample size in a chart window of its own. The method settings are copies of
// what the MCP and ellipse dialogs saved last; "&Edit Method" edits the copy.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "homerange/AreaCurves.h"
#include "homerange/KernelHomeRange.h"
#include "homerange/ui/HomeRangeMethodSupport.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class TDataFileList;
class TFormFloatingCharts;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRGISImage;
class TRYNRegIniFile;

class TFormSampleSizeAreaCurves : public QDialog {
    Q_OBJECT
public:
    explicit TFormSampleSizeAreaCurves(QWidget* parent = nullptr);
    ~TFormSampleSizeAreaCurves() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QSpinBox* MinSampleSizeSpin;
    QSpinBox* DataIncSpin;
    QSpinBox* SpinEditDataPerecent;
    QComboBox* ComboBoxHRMethod;
    QPushButton* ButtonEditMethod;
    QPushButton* ButtonSort;
    QPushButton* ButtonFormatGrid;
    THomeRangeGrid MethodGrid;  // the grid of the harmonic mean and the kernels
    TGridDefinitionsForm* GridForm;  // MethodGrid's dialog
    // Shows a dialog modally (tests answer it themselves).
    std::function<int(QDialog& dialog)> ExecDialog;

    // The copies of the method dialogs' settings (MCP, ellipse, kernel).
    TMCPSettings MCPSettings;
    TEllipseSettings EllipseSettings;
    TKernelSettings KernelSettings;
    // The kernel area of a sample at a level with the kernel settings copy
    // (window search range from the layers' extent, the grid's cell size).
    bool KernelArea(bool Adaptive, const TDoublePointArray& Sample, TKVRShapeList* Source, TKVRShapeList* Grid,
                    int Level, double& Area);
    void LoadMethodSettings(TRYNRegIniFile& Store);

    TAreaCurveSettings Settings() const;
    void SetCanvas(TKVRGISImage* Canvas);

    void BitBtnCalculateClick();
    void ComboBoxHRMethodChange();
    void ButtonEditMethodClick();
    void ButtonFormatGridClick();
    void ButtonSortClick();
    void BitBtnHelpClick();
    // The chart windows made so far (a window closed by the user drops out).
    std::vector<TFormFloatingCharts*> ChartWindows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int Exec(QDialog& dialog);
    void UpdateFormatGrid();
    void BuildAreaCurves(TDataFileList& Layers);
    bool m_saved = false;
    std::vector<QPointer<TFormFloatingCharts>> m_charts;
    void SaveOnce();
};
