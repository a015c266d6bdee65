#pragma once
// The "Density Bins" dialog: an analysis grid over each selected point layer,
// the layer's points counted per cell, the grid left on the map coloured by
// its counts just above the layer, the moments of the cell counts and their
// histogram.
#include <QDialog>

#include <functional>
#include <memory>

#include "homerange/DensityBins.h"
#include "homerange/ui/ReportReplay.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRGISImage;

class TFormDensityBins : public QDialog {
    Q_OBJECT
public:
    explicit TFormDensityBins(QWidget* parent = nullptr);
    ~TFormDensityBins() override;

    void SetCanvas(TKVRGISImage* canvas);

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl1;
    QCheckBox *CheckBoxDeleteEmpty, *CheckBoxShowGrid, *CheckBoxHistogram, *CheckBoxPrintStats, *CheckBoxSingleStepColors;
    QComboBox* DBComboBoxEhModifiers;
    QPushButton *DataModifiersGoButton, *FormatGridButton;
    TGridDefinitionsForm* GridDefinitions() const { return m_grid.get(); }
    TFormGenericResults* Results() const { return m_results.get(); }
    TAskYesNo AskYesNo = AskYesNoBox;
    std::function<int(QDialog&)> ExecGridDialog;
    bool GridNotYetFormatted() const { return m_notFormatted; }

    TDensityBinsSettings ReadSettings() const;
    void BinStatistics(TKVRShapeList* layer, const TDensityBinsLayerResult& result);

    void CheckBoxShowGridClick();
    void SelectedShapesKVRLegendListCheck();
    void DataModifiersGoButtonClick();
    void FormatGridButtonClick();
    void BitBtnHelpClick();
    void CalculateButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<TGridDefinitionsForm> m_grid;
    std::unique_ptr<TFormGenericResults> m_results;
    bool m_notFormatted = true;
};
