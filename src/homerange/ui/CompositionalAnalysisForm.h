#pragma once
// Compositional analysis windows: the set-up dialog "Compositional Analysis"
// (a tree of animal layers, each with its habitat layer and habitat column,
// the zero-value choice and the permutations) and the results window that
// computes the test and shows the report, the habitat table and the
// confidence-interval chart.
#include <QDialog>
#include <QPointer>

#include <vector>

#include "helplauncher/RynHelp.h"
#include "homerange/CompositionalAnalysis.h"
#include "model/Progress.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrameMemo;
class THabitatListView;
class TIntervalChartView;
class TKVRGISImage;
class TKVRShapeList;

// What the set-up dialog hands the results window for one run.
struct TCompositionalRequest {
    struct Animal {
        TKVRShapeList* UseLayer = nullptr;
        QString UseField;
        TKVRShapeList* HabitatLayer = nullptr;
        QString HabitatField;
    };
    std::vector<Animal> Animals;
    int UseMode = umCountPoints;
    int ZeroMode = zvReplaceWith;
    double ZeroReplace = 0.001;
    int Permutations = 100;
    bool ShowLambdas = false;
};

class TFormCompAnalysisResults : public QDialog {
    Q_OBJECT
public:
    explicit TFormCompAnalysisResults(QWidget* parent = nullptr);
    ~TFormCompAnalysisResults() override;

    TProgressEvent OnProgress;
    TRYNOnHelp RYNOnHelp;
    QPointer<QTextEdit> Outputlog;
    TCompositionalAnalysis Analysis;
    bool ShowLambdas = false;
    int Permutations = 100;
    // Fixes the randomisation's seed (tests); unset: the clock.
    std::function<std::uint64_t()> SeedSource;

    QTabWidget* PageControl;
    TFrameMemo* RichEditResults;
    QComboBox* DenominatorHabitatComboBox;
    QListWidget* ListBoxData;
    THabitatListView* ListViewResults;
    TIntervalChartView* ChartCI;
    QCheckBox* CheckBoxBonferroni;
    QToolButton *ButtonClose, *ButtonCopy, *ButtonSave, *ButtonPrint, *ButtonRecalculate, *ButtonHelp, *ButtonZoomOut;

    // A new run from nothing; false when it could not be computed (the
    // reason is reported and written into the report).
    bool Calculate(const TCompositionalRequest& request);
    TCAFileData* FileData(int i) const;
    void ListBoxDataClick();
    void DenominatorChanged();
    void ReportPermutations();
    void PlotConfidenceIntervals();
    void MergeRows(int source, int target);
    void Recalculate();
    QString CopyText() const;
    bool SaveTable(const QString& fileName);
    // "Print Window": the chart page in a print preview, the report to the
    // chosen printer (or, with no printer installed, to a PDF file).
    void PrintWindow();
    // Names the PDF file when no printer is installed (empty cancels).
    std::function<QString()> AskPdfFileName;
    // Empties the report, the animals and the lists.
    void ClearAll();

    // Closing the window (its button, the title bar or Esc) empties it.
    void done(int result) override;
};

class TCompositionalAnalysisForm : public QDialog {
    Q_OBJECT
public:
    explicit TCompositionalAnalysisForm(QWidget* parent = nullptr);
    ~TCompositionalAnalysisForm() override;

    // Tree node kinds (the node's KindRole).
    enum TNodeKind { nkHabitatHeading = 2, nkFieldHeading = 3, nkAnimal = 4, nkOption = 6 };
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int LayerRole = Qt::UserRole + 2;
    static constexpr int ChosenRole = Qt::UserRole + 3;

    TKVRGISImage* Image = nullptr;
    bool PreCalculatedMode = false;
    TProgressEvent OnProgress;
    TRYNOnHelp RYNOnHelp;
    QPointer<QTextEdit> Outputlog;

    QTabWidget* PageControl;
    QTreeWidget* TreeViewFiles;
    QRadioButton *RadioAutomatic, *RadioSum, *RadioPreCalculated;
    QRadioButton *RadioReplace, *RadioFromData, *RadioRemove;
    QDoubleSpinBox* DBNumberEditEhZeroValues;
    QCheckBox *CheckIgnoreOneHabitat, *CheckIgnoreZero, *CheckShowInLog;
    QSpinBox* DBNumberEditEhPermutations;
    TFormCompAnalysisResults* Results;

    void SetImage(TKVRGISImage* canvas);
    void RebuildTree();
    // The click and space-bar rules of a node. A left click acts when it is
    // released over the tick box of the selected node; the node's name only
    // selects it.
    void ClickNode(QTreeWidgetItem* item);
    void SpaceNode(QTreeWidgetItem* item);
    bool IsChecked(QTreeWidgetItem* item) const;
    bool IsChosen(QTreeWidgetItem* item) const;
    // Where the node's tick box is drawn (viewport coordinates); empty when none.
    QRect TickBoxRect(QTreeWidgetItem* item) const;
    // The run the tree and the options describe; false with a message.
    bool BuildRequest(TCompositionalRequest& request, QString* message) const;
    bool Calculate();
    int UseMode() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetChosen(QTreeWidgetItem* item, bool chosen);
    void SetAnimalChecked(QTreeWidgetItem* item, bool checked);
    QTreeWidgetItem* AddOption(QTreeWidgetItem* parent, const QString& text, TKVRShapeList* layer, bool chosen);
};
