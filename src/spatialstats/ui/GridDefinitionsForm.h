#pragma once
// The "Grid Definitions" dialog: cell type and size, buffer cells, limits,
// offsets, colours and confinements of an analysis grid. Analysis dialogs own
// one and show it from their "Format Grid..." button (DialogMode: "&Apply"
// closes it); the main window's Create Grid command uses it to add plain grid
// layers to the canvas.
#include <QDialog>
#include <QImage>

#include <memory>

#include "helplauncher/RynHelp.h"
#include "spatialstats/GridDefinitionsUnit.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TDataFileList;
class TKVRGISImage;
class TKVRShapeList;
class TSpeedButtonColor;

class TGridDefinitionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TGridDefinitionsForm(QWidget* parent = nullptr);
    ~TGridDefinitionsForm() override;

    std::unique_ptr<TGridFunctions> GridFunctions;
    TKVRGISImage* Canvas = nullptr; // not owned
    TDataFileList* DataFileList = nullptr; // not owned
    bool DialogMode = true;
    bool LimitsEdited = false;
    bool LimitsChanged = false;
    TRYNOnHelp RYNOnHelp;

    // The current grid dialog of the program (the one created or chosen last).
    static TGridDefinitionsForm* Current();
    void MakeCurrent();

    void SetImage(TKVRGISImage* canvas);
    void SetDataFileList(TDataFileList* list);
    void SetLimits(const TDoubleRect& r);
    // Hides the "Size" page and opens on "Colors" (scattered quadrats take their size elsewhere).
    void HideSizePage();

    // Controls, named for the tests.
    QTabWidget* Pages = nullptr;
    QDoubleSpinBox* CenterDistanceEdit = nullptr;
    QDoubleSpinBox* QuadratAreaEdit = nullptr;
    QSpinBox* BufferCountEdit = nullptr;
    QComboBox* GridTypeBox = nullptr;
    QPushButton* OptimizeButton = nullptr;
    TSpeedButtonColor* StartColorButton = nullptr;
    TSpeedButtonColor* EndColorButton = nullptr;
    TSpeedButtonColor* BoundaryColorButton = nullptr;
    QCheckBox* ShowBoundaryBox = nullptr;
    QLabel* RampPreview = nullptr;
    QDoubleSpinBox* MinXEdit = nullptr;
    QDoubleSpinBox* MinYEdit = nullptr;
    QDoubleSpinBox* MaxXEdit = nullptr;
    QDoubleSpinBox* MaxYEdit = nullptr;
    QCheckBox* WarnLimitsBox = nullptr;
    QPushButton* DefaultLimitButton = nullptr;
    QDoubleSpinBox* HorizontalOffsetEdit = nullptr;
    QDoubleSpinBox* VerticalOffsetEdit = nullptr;
    QCheckBox* PlotGridBox = nullptr;
    QComboBox* PlacementBox = nullptr;
    QCheckBox* AutoAdjustBox = nullptr;
    QTableView* ConfinementTable = nullptr;
    QStandardItemModel* ConfinementModel = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // "&Apply": read the controls; in DialogMode close with OK, else build a grid
    // layer on the canvas (its error is shown and nothing is added when it fails).
    void Apply();
    // The grid layer the last Create Grid "&Apply" added (nil after a failure).
    TKVRShapeList* LastGrid = nullptr;
    // Sets a confinement row's choice ("None", "Inclusive", ...), as the table's drop-down does.
    void SetRowConfinement(int row, int confinement);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void LoadControls();
    void ReadControls();
    void DistanceChanged();
    void AreaChanged();
    void TypeChanged();
    void BufferChanged();
    void ShowLimits(const TDoubleRect& r);
    void DefaultLimit();
    void DrawPreview();
    bool m_updating = false;
    bool m_sizeHidden = false;
};
