#pragma once
// The "Overlay Summary" window: the canvas's polygon layers with their fields
// in one tree and the landscape metric groups with their metrics in another.
// The user ticks layers, at most one patch label field and one class field per
// layer, and metrics; Calculate prints the ticked metrics of every ticked layer
// into a results window.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

#include "helplauncher/RynHelp.h"

class QGroupBox;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFormGenericResults;
class TKVRGISImage;
class TKVRShapeList;
class TKVRShapeMetricies;

class TLandscapeStatsForm : public QDialog {
    Q_OBJECT
public:
    explicit TLandscapeStatsForm(QWidget* parent = nullptr);
    ~TLandscapeStatsForm() override;

    // Image indexes of the nodes.
    enum TNodeImage { niGroup = 0, niPatchHeading = 2, niClassHeading = 3, niUnticked = 4, niTicked = 5 };

    QTabWidget* PageControl;
    QWidget *TabSheetApplyTo, *TabSheetGrid, *TabSheetCoreAreas, *TabSheetAnalysis;
    QTreeWidget *FileTree = nullptr, *AnalysisTree = nullptr;
    QPushButton *ButtonHelp, *ButtonCalculate, *ButtonClose, *ButtonFilters;
    TRYNOnHelp RYNOnHelp;

    // Adds the canvas's polygon layers to the file tree when it is another canvas.
    void SetImage(TKVRGISImage* Canvas);
    // Ticks or unticks a node as a click on its icon does.
    void ToggleNode(QTreeWidgetItem* node);
    void Calculate();
    void Filters();

    static int ImageOf(const QTreeWidgetItem* node);
    int TickCount() const { return m_tickCount; }
    TFormGenericResults* Results() const { return m_results.get(); }
    const std::vector<std::unique_ptr<TKVRShapeMetricies>>& Groups() const { return m_groups; }
    // The layer of the selected node of the file tree (nil when none).
    TKVRShapeList* SelectedLayer() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetImage(QTreeWidgetItem* node, int image);
    QString TickedChild(QTreeWidgetItem* heading) const;
    void UpdateButtons();

    QPointer<TKVRGISImage> m_canvas;
    std::vector<std::unique_ptr<TKVRShapeMetricies>> m_groups;
    std::unique_ptr<TFormGenericResults> m_results;
    int m_tickCount = 0;
};
