#pragma once
// The charts dialog: the user picks shape layers of the canvas, checks columns
// (or column pairs for XY charts) and a chart type, and gets each chart in a
// floating chart window that stays open after the dialog closes.
#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TKVRGISImage;
class TKVRShapeList;
class TFormFloatingCharts;

class TFormCharts : public QDialog {
    Q_OBJECT
public:
    explicit TFormCharts(QWidget* parent = nullptr);

    void SetCanvas(TKVRGISImage* canvas);
    // For callers without a canvas (and tests): the layers listed.
    void SetLayers(const std::vector<TKVRShapeList*>& layers);

    QTreeWidget* ListViewFiles = nullptr;
    QTreeWidget* ListViewFields = nullptr;
    QToolBar* ToolBarChartType = nullptr;
    std::vector<QToolButton*> ChartTypeButtons; // tagged by position: Line 0 ... Pie 7
    QCheckBox* CheckBoxSameChart = nullptr;
    QWidget* PanelLabels = nullptr;
    QComboBox* ComboBoxLabels = nullptr;
    QWidget* PanelBubbles = nullptr;
    QComboBox* ComboBoxBubbles = nullptr;
    QPushButton* ButtonFieldFilter = nullptr;
    QPushButton* ButtonCreate = nullptr;
    int ChartKind = 0;
    std::function<void(QObject* sender, const QString& topic)> RYNOnHelp;

    // The entries of a file item (field names, pairs, one "labels : " entry).
    static QStringList Entries(const QTreeWidgetItem* fileItem);
    TKVRShapeList* LayerOf(const QTreeWidgetItem* fileItem) const;

    void ToolButtonLineClick(int kind);
    void ListViewFilesSelectItem();
    void ListViewFieldsChange(QTreeWidgetItem* item);
    void ComboBoxLabelsChange();
    void ButtonCreateClick();
    // The chart windows made by the last "Create" (null once the user closed one).
    std::vector<QPointer<TFormFloatingCharts>> Created;

private:
    // Widens the layer list (and the dialog with it) so that every layer name
    // shows whole beside the entries column.
    void FitLayerNames();
    static void SetEntries(QTreeWidgetItem* fileItem, const QStringList& entries);
    bool m_loading = false;
};
