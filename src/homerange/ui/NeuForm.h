#pragma once
// Neu's habitat-use analysis: the dialog "Neu Habitat Use Analysis" (point
// layers, the study-site region and its habitat column) and its results window
// "Neu Habitat Proportions " (the habitat table with check boxes and
// drag-to-merge rows, totals, the report of the G test and the interval chart).
#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "homerange/NeuAnalysis.h"
#include "model/Progress.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class TFrameMemo;
class TFrameSelectedShapes;
class THabitatListView;
class TIntervalChartView;
class TKVRGISImage;
class TKVRShapeList;

class TFormNeuHabitatProportions : public QDialog {
    Q_OBJECT
public:
    explicit TFormNeuHabitatProportions(QWidget* parent = nullptr);
    ~TFormNeuHabitatProportions() override;

    TProgressEvent OnProgress;
    TRYNOnHelp RYNOnHelp;
    QPointer<QTextEdit> Outputlog;
    TNeuAnalysis Analysis;
    QStringList HabitatNames;
    bool ExpectedBelowFive = false;

    QTabWidget* PageControl;
    THabitatListView* ListViewResults;
    std::vector<QLabel*> TotalLabels;
    TFrameMemo* RichEditResults;
    TIntervalChartView* Chart;
    QToolButton *ButtonClose, *ButtonCopy, *ButtonSave, *ButtonPrint, *ButtonRecalculate, *ButtonHelp, *ButtonZoomOut;

    // Counts, proportions, the test and the chart; shows the window.
    void Calculate(const std::vector<TKVRShapeList*>& pointLayers, TKVRShapeList* region, const QString& column);
    // Cells and totals of the checked rows; false (cells blanked) with a message.
    bool ComputeProportions(QString* message = nullptr);
    double ChiSquareValue();
    void ReportTest();
    void PlotIntervals();
    void MergeRows(int source, int target);
    void Recalculate();
    QString CopyText() const;
    bool SaveTable(const QString& fileName);
    // Closing the window (its button, the title bar or Esc) clears the report,
    // which otherwise gathers one test per run.
    void done(int result) override;
    // "Print Window": the chart page in a print preview, the report to the
    // chosen printer (or, with no printer installed, to a PDF file).
    void PrintWindow();
    // Names the PDF file when no printer is installed (empty cancels).
    std::function<QString()> AskPdfFileName;

private:
    void FillTable();
    void RowChanged(int row);
    void LayoutTotals();
    bool m_filling = false;
};

class TFormNeu : public QDialog {
    Q_OBJECT
public:
    explicit TFormNeu(QWidget* parent = nullptr);
    ~TFormNeu() override;

    TFrameSelectedShapes* SelectedShapes;
    QComboBox* ComboBoxAvailableRegion;
    QComboBox* ComboBoxHabitatFieldID;
    QComboBox* DBComboBoxEhModifiers;
    QPushButton* ButtonModifier;
    TFormNeuHabitatProportions* Results;

    void SetCanvas(TKVRGISImage* canvas);
    bool Calculate();
    void UpdateCalculateEnabled();
    TKVRShapeList* Region() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RebuildRegions();
    // The dialog's bounds and control values, into the settings store.
    void SaveSettings();
    bool m_restored = false;
};
