#pragma once
// The "Grid Based Spatial Association" dialog and its results window: over an
// analysis grid, pairwise 2x2 tests of shared cells with permutation charts,
// and Schluter's variance-ratio test over all layers.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

#include "helplauncher/RynHelp.h"
#include "homerange/GridAssociation.h"
#include "homerange/ui/ReportReplay.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QTreeWidget;
class TFrameChart;
class TFrameMemo;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRGISImage;

class TFormAssociationResults : public QDialog {
    Q_OBJECT
public:
    explicit TFormAssociationResults(QWidget* parent = nullptr);
    ~TFormAssociationResults() override;

    TAssociationSettings Settings;
    TGridFunctions* GridFunctions = nullptr; // the dialog's
    QPointer<TKVRGISImage> Canvas;
    QPointer<QTextEdit> OutputLog;
    TRYNOnHelp RYNOnHelp;
    TPresenceShuffle Shuffle; // tests fix it
    // Asks for the file "&Save Table" writes (tests replace it).
    std::function<QString()> OnAskFileName;
    // Names the PDF file "Print Window" writes when no printer is installed
    // (empty cancels).
    std::function<QString()> AskPdfFileName;

    QToolBar* ToolBar;
    QPushButton *ToolButtonClose, *ToolButtonCopyWindow, *ToolButtonSaveTable, *ToolButtonPrintWindow, *ToolButtonHelp;
    QTabWidget* PageControl;
    QWidget *TabSheetResults, *TabSheetTable, *TabSheetCharts;
    TFrameMemo* RichEdit;
    QTreeWidget* ListViewResults;
    QLabel* PanelLegend;
    QTabWidget* PageControlCharts;

    void SetTestType(bool covariation) { Settings.Covariation = covariation; }
    // Clears the table, analyses on the grid, shows the window (also on failure).
    void Run(TDataFileList& list);
    void AnalyseOnGrid(TDataFileList& list);
    int ChartCount() const;
    TFrameChart* Chart(int i) const;
    // The table as the copy command writes it (caption, columns, rows).
    QString TableText() const;
    bool SaveTable(const QString& fileName);

    void ToolButtonCopyWindowClick();
    void ToolButtonSaveTableClick();
    void ToolButtonPrintWindowClick();
    void PageControlChange();

protected:
    void showEvent(QShowEvent* event) override;

public:
    // Closing the window (its button, the title bar or Esc) clears the report,
    // the table and the chart pages.
    void done(int result) override;

private:
    void AddPermutationChart(const TPairResult& pair);
};

class TAssociationForm : public QDialog {
    Q_OBJECT
public:
    explicit TAssociationForm(QWidget* parent = nullptr);
    ~TAssociationForm() override;

    void SetCanvas(TKVRGISImage* canvas);

    TFrameSelectedShapes* SelectedShapes;
    QTabWidget* PageControl1;
    QCheckBox *PairwiseCheckBox, *MultivariateCheckBox;
    QRadioButton *RadioButtonAssociation, *RadioButtonCovariation;
    QCheckBox *PlotCheckBox, *PrintCheckBox, *CheckBoxShowGrid, *NoMultilpleZerosCheckBox, *PermutationsCheckBox;
    QSpinBox* DBNumberEditEhPermutations;
    QComboBox* DBComboBoxEhModifiers;
    QPushButton *DataModifiersGoButton, *FormatGridButton;
    TGridDefinitionsForm* GridDefinitions() const { return m_grid.get(); }
    TFormAssociationResults* Results() const { return m_results.get(); }
    TAskYesNo AskYesNo = AskYesNoBox;
    // Shows the grid definitions modally (tests replace it).
    std::function<int(QDialog&)> ExecGridDialog;

    TAssociationSettings ReadSettings() const;
    void PermutationsCheckBoxClick();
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
    std::unique_ptr<TFormAssociationResults> m_results;
};
