#pragma once
// The "Quadrat Variance" dialog: a grid over each ticked point layer, the
// points counted per cell, the grid rows taken as transects of contiguous
// quadrats, and the paired (PQV) and two-term local (TTLQV) variances charted
// against scale, with an optional permutation test on shuffled counts.
#include <QDialog>

#include <memory>

#include "helplauncher/RynHelp.h"
#include "spatialstats/QuadratVariance.h"
#include "spatialstats/ui/GridAnalysisSupport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRShapeList;

class TQuadratVarianceForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuadratVarianceForm(QWidget* parent = nullptr);
    ~TQuadratVarianceForm() override;

    TFrameSelectedShapes* Frame;
    QTabWidget* PageControl;
    QCheckBox *CheckBoxPQV, *CheckBoxTTLQV, *CheckBoxBQV, *CheckBoxRPQV;
    QSpinBox* SpinEditPercent;
    QLineEdit *EditInitialColumn, *EditPairDistance;
    QRadioButton *RadioEntireGrid, *RadioRandomRows;
    QSpinBox* SpinEditRandomRows;
    QCheckBox *CheckBoxPlotGraphs, *CheckBoxShowGrids, *CheckBoxPermutations;
    QSpinBox* SpinEditPermutations;
    QComboBox* ComboBoxModifiers;
    QPushButton* ButtonFormatGrid;

    std::unique_ptr<TGridDefinitionsForm> GridForm;
    std::unique_ptr<TFormGenericResults> Results;
    TExecDialog ExecDialog = DefaultExecDialog();

    // The settings the controls give; false (with the reason reported) when a
    // field holds a value below 1 or no method is ticked.
    bool ReadSettings(TQuadratVarianceSettings& settings);
    // "Calc&ulate": true when every ticked layer was analysed.
    bool Calculate();
    void FormatGridClick();
    // The result of the last layer analysed.
    TQuadratVarianceResult LastResult;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateEnabled();
    void RunLayer(TKVRShapeList* layer, const TQuadratVarianceSettings& settings);
    TGridLayerBinding m_binding;
    bool m_saved = false;
};
