#pragma once
// The "Spatial Autocorrelation (Moran's I)" dialog: the points of each ticked
// layer counted into the cells of a square or hexagon grid, and Moran's I of
// the counts over adjacent cells (queen, bishop, rook or hexagon neighbours)
// with its expectation, variance under randomisation, z score and an optional
// permutation test, written to the dialog's results window.
#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

#include "spatialstats/MoransI.h"
#include "spatialstats/ui/GridAnalysisSupport.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TFormGenericResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRShapeList;

class TSpatialAutocorrelationForm : public QDialog {
    Q_OBJECT
public:
    explicit TSpatialAutocorrelationForm(QWidget* parent = nullptr);
    ~TSpatialAutocorrelationForm() override;

    TFrameSelectedShapes* Frame;
    QTabWidget* PageControl;
    QRadioButton *RadioQuadrat, *RadioHexagon;
    QToolButton *SpeedButtonQueen, *SpeedButtonBishop, *SpeedButtonRook;
    QCheckBox *CheckBoxWeightDiagonals, *CheckBoxCompensateEdges;
    QCheckBox *CheckBoxPlotGraphs, *CheckBoxShowGrids, *CheckBoxPrintStatistics;
    QCheckBox* CheckBoxPermutations;
    QSpinBox* SpinEditPermutations;
    QComboBox* ComboBoxModifiers;
    QPushButton* ButtonFormatGrid;

    std::unique_ptr<TGridDefinitionsForm> GridForm;
    std::unique_ptr<TFormGenericResults> Results;
    TExecDialog ExecDialog = DefaultExecDialog();

    int Adjacency = adQueen;
    // The result of the last layer run, and of every layer of the last Calculate.
    TMoranResult LastResult;
    std::vector<std::pair<TKVRShapeList*, TMoranResult>> LayerResults;

    void SetAdjacency(int type);
    void GridTypeClick(bool hexagons);
    void FormatGridClick();
    bool Calculate();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunLayer(TKVRShapeList* layer, const TMoranSettings& settings);
    void Report(const QString& name, const TMoranResult& r);
    void UpdateEnabled();
    TGridLayerBinding m_binding;
    bool m_saved = false;
};
