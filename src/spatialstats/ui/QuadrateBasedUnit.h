#pragma once
// The "CSR - Contiguous Quadrats" dialog: the cells of an analysis grid are the
// quadrats; the counts per cell are tested against a Poisson (chi-square or
// variance ratio) or a negative binomial distribution in the CSR results window.
#include <QDialog>

#include <memory>

#include "spatialstats/ui/GridAnalysisSupport.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TFormQuadratCSRResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;

class TQuadrateBasedForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuadrateBasedForm(QWidget* parent = nullptr);
    ~TQuadrateBasedForm() override;

    TFrameSelectedShapes* Frame;
    QTabWidget* PageControl;
    QGroupBox* GroupDistribution;
    QRadioButton* RadioDistribution[3];
    QCheckBox* CheckBoxGroupBelow;
    QSpinBox* SpinEditGroupBelow;
    QCheckBox *CheckBoxPlotGraphs, *CheckBoxPrintStatistics, *CheckBoxShowGrids;
    QWidget* TabSheetPermutations;
    QCheckBox* CheckBoxPermutations;
    QSpinBox* SpinEditPermutations;
    QComboBox* ComboBoxModifiers;
    QPushButton* ButtonFormatGrid;

    std::unique_ptr<TGridDefinitionsForm> GridForm;
    std::unique_ptr<TFormQuadratCSRResults> Results;
    TExecDialog ExecDialog = DefaultExecDialog();

    int DistributionIndex() const;
    bool Calculate();
    void FormatGridClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateEnabled();
    TGridLayerBinding m_binding;
    bool m_saved = false;
};
