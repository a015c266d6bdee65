#pragma once
// The "CSR Analysis Results " window of the quadrat tests of complete spatial
// randomness: it builds the quadrats of every pass (grid cells or scattered
// circles), counts the points, runs the Poisson or negative binomial test,
// writes the report, keeps the observed and expected table of each layer
// (rows checkable, merged by dragging one row onto another, "&Recalculate"),
// charts observed against expected frequencies and the permutation values,
// and copies, saves and prints its results.
#include <QDialog>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "spatialstats/QuadratCSR.h"

class QAction;
class QListWidget;
class QPrinter;
class QTabWidget;
class QTextEdit;
class QToolBar;
class TDataFileList;
class TFrameChart;
class TFrameMemo;
class TGridFunctions;
class TKVRGISImage;
class TKVRShapeList;

// The table of one data set: dropping a row on another merges them.
class TCSRTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit TCSRTableWidget(QWidget* parent = nullptr);
    std::function<void(int target, int dropped)> OnMerge;
    void dropEvent(QDropEvent* event) override;
};

class TFormQuadratCSRResults : public QDialog {
    Q_OBJECT
public:
    explicit TFormQuadratCSRResults(QWidget* parent = nullptr);
    ~TFormQuadratCSRResults() override;

    // Set by the owning dialog before each run.
    TKVRGISImage* Canvas = nullptr;
    QTextEdit* OutputLog = nullptr;
    TGridFunctions* GridFunctions = nullptr;
    int Distribution = cdPoissonChiSquare;
    bool GroupBelow = true;
    int MinFrequency = 5;
    bool Scattered = false;
    int QuadratCount = 1;
    double QuadratRadius = 1.0;
    TKVRShapeList* ReferenceCenters = nullptr;
    bool Permute = false;
    int Passes = 1;
    bool PrintStatistics = true;
    bool PlotGraphs = true;
    TRYNOnHelp RYNOnHelp;
    // Asks for the file "&Save Table" writes (empty: cancelled).
    std::function<QString()> AskSaveFileName;

    // State of the current run.
    double Lambda = 0.0;
    double FirstPassValue = 0.0;
    int Less = 0, Greater = 0, Equal = 0;
    bool InsufficientShown = false;

    // Controls.
    QToolBar* ToolBar;
    QAction *ActionClose, *ActionCopy, *ActionSave, *ActionPrint, *ActionHelp, *ActionRecalculate;
    QTabWidget* PageControl;
    QWidget *TabSheetResults, *TabSheetTable, *TabSheetCharts, *TabSheetPermutation;
    TFrameMemo* Memo;
    QListWidget* ListFiles;
    TCSRTableWidget* Table;
    QTabWidget* ChartPages;
    TFrameChart* PermutationChart = nullptr;

    // Runs the analysis on every layer of the list and shows the window (also
    // when a pass fails; the error then passes on).
    void Run(TDataFileList& List);
    // The quadrats of one pass of a scattered run.
    void BuildScatteredQuadrats(int Pass, TKVRShapeList* Layer, TKVRShapeList* Quadrats);

    // Data sets of the table page.
    struct TDataSet {
        QString Name;
        TCSRTestResult Result;
        QStringList Lines; // caption \t observed \t expected
        std::vector<bool> Checked;
    };
    const std::vector<TDataSet>& DataSets() const { return m_sets; }
    void SelectDataSet(int i);
    int CurrentDataSet() const { return m_current; }
    // Dropping row `dropped` on row `target` of the shown table.
    void MergeRows(int target, int dropped);
    // "&Recalculate": the test of the shown (edited) table.
    void Recalculate();
    // "&Copy Window", "&Save Table" (to a temporary file renamed over the target), "Print Window".
    void CopyWindow();
    bool SaveTable(const QString& fileName);
    void SaveTableClick();
    void PrintWindow(QPrinter& printer);
    QString PrintTitle() const;
    void CopyToOutputLog();
    // The text the table page copies.
    QString TableText(const QString& lineEnd) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void WriteReport(const QString& name, const TCSRTestResult& r, const TDoubleArray* counts);
    void WriteTest(const TCSRTestResult& r);
    void AddDataSet(const QString& name, const TCSRTestResult& r);
    void ShowTable();
    void ReadTableChecks();
    void PlotFrequencies(const QString& name, const TCSRTestResult& r);
    void PermutationSummary(const TCSRPermutationTally& tally, int passes);
    void ClearAll();
    void PageChanged();
    std::vector<TDataSet> m_sets;
    int m_current = -1;
    bool m_filling = false;
};
