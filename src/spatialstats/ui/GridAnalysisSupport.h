#pragma once
// Pieces shared by the grid-based analysis dialogs: the "Modifiers" page, the
// grid dialog's "Format Grid..." round and its limit question on Calculate,
// placing a grid layer beside its source layer, and report numbers with fixed
// decimals.
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "display/DataFileList.h"

class QComboBox;
class QDialog;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRGISImage;
class TKVRShapeList;

// Shows a dialog modally; tests answer in its place.
using TExecDialog = std::function<int(QDialog& dialog)>;
TExecDialog DefaultExecDialog();

// The "FrameSelectedShapes" frame of a point-pattern dialog (point and
// multipoint layers), added to Layout with all the spare height.
TFrameSelectedShapes* AddPointShapesFrame(QWidget* Dialog, QVBoxLayout* Layout);

// The dialog's "PageControl" tab widget, added to Layout below the frame.
QTabWidget* AddPageControl(QWidget* Dialog, QVBoxLayout* Layout, Qt::Alignment Alignment = {});

// A "Modifiers" page: "Data Modifiers" with "Stratify Data", "Subset Data",
// "Output Log" and a ">>" button running the frame's modifier of the entry;
// `codes` are the modifier codes of the three entries, as the dialog defines them.
inline constexpr std::array<int, 3> ModifierCodesByIndex = {0, 1, 2};
QComboBox* AddModifiersPage(QTabWidget* pages, TFrameSelectedShapes* frame, const std::array<int, 3>& codes,
                            QPushButton** button = nullptr);

// The layers of the grid dialog: a list the dialog keeps for its grid dialog
// (the grid functions hold a pointer to it), refilled before each use.
class TGridLayerBinding {
public:
    // Collects the frame's ticked layers (combined into one layer when the frame
    // says so) and hands them to the grid dialog; false without a layer.
    bool Collect(TFrameSelectedShapes& frame, TGridDefinitionsForm& grid);
    // Hands the layers of a run to the grid dialog.
    void Bind(const TDataFileList& layers, TGridDefinitionsForm& grid);
    // Forgets the layers (they may be freed after a run); the grid keeps its limits.
    void Release();

private:
    TDataFileList m_list;
    std::unique_ptr<TKVRShapeList> m_combined;
};

// "Format Grid...": binds the grid dialog to the canvas, the frame's help
// callback and the ticked layers and shows it; false when no layer is ticked.
bool FormatGrid(TFrameSelectedShapes& frame, TGridDefinitionsForm& grid, TGridLayerBinding& binding,
                const TExecDialog& exec);

// On Calculate: the run's layers go to the grid dialog; when its limits changed
// the user is asked "Grid limit has changed.  Do you want to adjust your grid
// setting?" and Yes runs formatGrid.
void CheckGridLimits(const TDataFileList& layers, TGridDefinitionsForm& grid, TGridLayerBinding& binding,
                     const std::function<void()>& formatGrid);
QString GridLimitQuestion();

// Puts a grid layer on the canvas right after its source layer (on top when the
// source is not on the canvas) and repaints; the canvas owns it from then on.
void InsertGridAfter(TKVRGISImage* canvas, TKVRShapeList* source, TKVRShapeList* grid);

// Fixed-point with the program's "Float Precision" significant digits and the given decimals.
QString FixedNumber(double value, int decimals);
