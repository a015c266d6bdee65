#pragma once
// Pieces shared by the home-range dialogs: the "Output" and "Modifiers" pages,
// placing a new layer right after its source on the map, and writing report
// lines into a results window.
#include <QString>
#include <QWidget>

#include <vector>

#include "homerange/MCP.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;

// The "Output" page: "Polygon &Areas", "&Polygon Perimeters", "Polygon
// &Verticies" (unchecked) and the vertex delimiter list.
struct THomeRangeOutputPage {
    QWidget* Page = nullptr;
    QCheckBox* CheckBoxAreas = nullptr;
    QCheckBox* CheckBoxPerimeters = nullptr;
    QCheckBox* CheckBoxVerticies = nullptr;
    QComboBox* ComboBoxVertexType = nullptr;
    // Extra check boxes go above the three (the harmonic-mean centres).
    static THomeRangeOutputPage Create(QWidget* extraFirst = nullptr);
    // 0 tab, 1 comma, 2 space; -1 while none is chosen.
    int Delimiter() const;
};

// The "Modifiers" page: "Stratify Data", "Subset Data", "Output Log" and ">>",
// which hands the chosen entry to the frame's modifier runner.
struct THomeRangeModifierPage {
    QWidget* Page = nullptr;
    QComboBox* DBComboBoxEhModifiers = nullptr;
    QPushButton* ButtonRunModifier = nullptr;
    // ">>" runs the frame's modifier of the chosen entry; with `dialog` given, the
    // dialog is hidden while the modifier's own dialog runs and shown again after.
    static THomeRangeModifierPage Create(TFrameSelectedShapes* frame, QWidget* dialog = nullptr);
};

// The "FrameSelectedShapes" frame of a home-range dialog, offering point
// layers only.
TFrameSelectedShapes* CreateHomeRangeShapesFrame(QWidget* dialog);

// Adds the "Output" page and a new "Modifiers" page run through Frame to
// Pages, in that order; returns the modifiers page.
THomeRangeModifierPage AddOutputAndModifierTabs(QTabWidget* Pages, const THomeRangeOutputPage& Output,
                                                TFrameSelectedShapes* Frame);

// Inserts Layer into Canvas right after Source and the layers that follow it
// as its descendants; at the top when Source is not on the canvas. The canvas
// owns the layer from then on. Without a canvas the layer is freed.
void PlaceAfterSource(TKVRGISImage* Canvas, TKVRShapeList* Source, TKVRShapeList* Layer);

// Appends report lines to the results window (a blank text is a blank line).
void WriteReport(TFormGenericResults* Results, const std::vector<TReportLine>& Lines);

// The results window of a home-range dialog: owned by the dialog, its Tables
// and Charts pages hidden.
TFormGenericResults* CreateReportWindow(QWidget* owner);

// "95, 75, 50" checked as the level edits check on leaving: every item a whole
// number from 10 to 99. Empty when fine, otherwise the message to show.
QString CheckLevelsText(const QString& Text);
