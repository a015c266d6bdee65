// The main window's pop-up menus and its commands on files, canvases, legends,
// the grid and the log, with the rules that enable their items.
#include <QSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

#include "settings/ProgramIniFile.h"
#include "app/shell/MainFormUnit.h"
#include "settings/ProgramPaths.h"
#include "app/shell/ShellForms.h"
#include "data/DatabasePaths.h"
#include "data/GISReadWrite.h"
#include "data/TableExport.h"
#include "data/WorkspaceFormat.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/FileVariablesUnit.h"
#include "data/ui/OverlayDataForm.h"
#include "data/ui/ShapeListTools.h"
#include "model/ShapeOverlap.h"
#include <QTime>
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/GISTreeViewEditUnit.h"
#include "display/ui/GraphicStylesOnly.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/PointTypeOnly.h"
#include "display/ui/TextEditUnit.h"
#include "display/KVRDataGridModel.h"
#include "app/ui/PreferencesForm.h"
#include <QActionGroup>
#include <QDir>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <utility>
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

namespace {
// Every pop-up item is made here. The object name matters as much as the caption: the code that
// sets the items' states finds them by it. The window passed as ctx bounds the connection, so fn
// is not called after that object is gone. The action is returned so that a caller can chain
// setEnabled or setCheckable.
QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, QObject* ctx, std::function<void()> fn) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    QObject::connect(a, &QAction::triggered, ctx, [fn] { fn(); });
    return a;
}
// findChild searches all levels, so an item of a submenu is found from the top menu. It finds only
// actions the menu itself made through AddItem; a command action merely added to the menu belongs
// elsewhere and is reached through Action(). The answer is null for an unknown name, and most
// callers here use it unchecked, so names must match those given in BuildPopups.
QAction* Find(QMenu* menu, const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); }
} // namespace

// ---------------------------------------------------------------------------
// Pop-up menus

void TMainForm::BuildPopups() {
    // Wraps a command so that it can not start while another guarded one runs. A modal dialog, for
    // example, runs its own event loop: m_running is 1 meanwhile, and a second item triggered from
    // there returns at once. what is the name handed to Guarded for the command.
    auto guarded = [this](const QString& what, std::function<void()> fn) {
        return [this, what, fn] {
            if (m_running > 0) return;
            ++m_running;
            Guarded(what, fn);
            --m_running;
        };
    };
    // Canvas pop-up.
    CanvasPopupMenu = new QMenu(this);
    CanvasPopupMenu->setObjectName(QStringLiteral("CanvasPopupMenu"));
    // The table's own action objects go into the pop-up, not copies. Enabling or checking one of
    // them therefore shows at once in every menu and toolbar that holds it.
    for (const char* n : {"ActionDefaultExecute", "ActionZoomInExecute", "ActionZoomOutExecute", "ActionPanExecute",
                          "ActionDistanceExecute", "ActionIDShapeExecute"})
        CanvasPopupMenu->addAction(Action(QString::fromLatin1(n)));
    CanvasPopupMenu->addAction(Action(QStringLiteral("DefaultViewToolButtonClick")));
    QMenu* shapes = CanvasPopupMenu->addMenu(QStringLiteral("Shapes"));
    shapes->setObjectName(QStringLiteral("Shapes"));
    // Cutting and copying both hand their result to KeepClipboard, which makes the window's own
    // copy of it; PasteShapes later works from that copy, whichever canvas is current then.
    AddItem(shapes, QStringLiteral("ActionCutLineExecute"), QStringLiteral("Cut Line"), this,
            guarded(QStringLiteral("Cut Line"), [this] { KeepClipboard(m_currentCanvas->CutSelectedShapes()); }));
    AddItem(shapes, QStringLiteral("ActionCopyShapeExecute"), QStringLiteral("Copy Shape"), this,
            guarded(QStringLiteral("Copy Shape"), [this] { KeepClipboard(m_currentCanvas->CopySelectedShapes()); }));
    AddItem(shapes, QStringLiteral("ActionPasteShapesExecute"), QStringLiteral("Paste Shapes"), this,
            guarded(QStringLiteral("Paste Shapes"), [this] { PasteShapes(); }));
    AddItem(shapes, QStringLiteral("ActionDeleteShapesExecute"), QStringLiteral("Delete Shapes"), this, [] {})
        ->setEnabled(false);
    AddItem(shapes, QStringLiteral("EditCaptionCanvasPopupClick"), QStringLiteral("Edit Captio&n"), this,
            guarded(QStringLiteral("Edit Caption"), [this] { EditCaption(); }));
    shapes->addAction(Action(QStringLiteral("ActionShapeColorsExecute")));
    AddItem(shapes, QStringLiteral("ParentColorCanvasPopupClick"), QStringLiteral("Pa&rent Color"), this,
            guarded(QStringLiteral("Parent Color"), [this] { ParentColor(); }));
    AddItem(shapes, QStringLiteral("MenuSplitShapesClick"), QStringLiteral("Split Shapes"), this,
            guarded(QStringLiteral("Split Shapes"), [this] { SplitShapes(); }));
    shapes->addAction(Action(QStringLiteral("ActionUnionSelectedShapesExecute")));
    QMenu* promote = shapes->addMenu(QStringLiteral("&Promote Selected Shapes"));
    promote->setObjectName(QStringLiteral("PromoteSelectedShapes"));
    for (const char* n : {"ActionPromoteShapesToPointExecute", "ActionPromoteShapesToLineExecute",
                          "ActionPromoteShapesToPolygonExecute"})
        promote->addAction(Action(QString::fromLatin1(n)));
    shapes->addAction(Action(QStringLiteral("ActionCreateShapesExecute")));
    QMenu* editShape = shapes->addMenu(QStringLiteral("&Edit Shape"));
    editShape->setObjectName(QStringLiteral("EditShapeMenu"));
    editShape->addAction(Action(QStringLiteral("ActionEditShapeExecute")));
    AddItem(editShape, QStringLiteral("ActionAddNodesExecute"), QStringLiteral("Add Nodes"), this, [] {})->setEnabled(false);
    AddItem(editShape, QStringLiteral("ActionDeleteNodesExecute"), QStringLiteral("Delete Nodes"), this, [] {})
        ->setEnabled(false);
    // The toolbar's "Edit Shapes" button drops down the same modes.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(Action(QStringLiteral("ActionEditShapeExecute"))))) {
        // The menu is a child of the button and goes with it. MenuButtonPopup splits the button: a
        // click on its face still runs the edit command, and only the arrow opens the modes.
        auto* dropDown = new QMenu(button);
        dropDown->setObjectName(QStringLiteral("EditShapesDropDown"));
        // The list is taken as it stands now, so the submenu must be complete before this point;
        // an item added to editShape later would not appear in the drop-down.
        dropDown->addActions(editShape->actions());
        button->setMenu(dropDown);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    QMenu* canvasMenu = CanvasPopupMenu->addMenu(QStringLiteral("Can&vas"));
    canvasMenu->setObjectName(QStringLiteral("CanvasSubmenu"));
    // undock, rename and del are kept in variables because the same three actions go into the
    // canvas-pages pop-up and the Canvas menu further down. One enabled state then serves all
    // three places.
    QAction* undock = AddItem(canvasMenu, QStringLiteral("UndockCanvasPopupClick"), QStringLiteral("Undo&ck Canvas"),
                              this, guarded(QStringLiteral("Undock Canvas"), [this] { UndockCanvasPopupClick(); }));
    canvasMenu->addAction(Action(QStringLiteral("UndoCanvasEditClick")));
    QAction* rename = AddItem(canvasMenu, QStringLiteral("RenameCanvasClick"), QStringLiteral("&Rename"), this,
                              [this] { RenameCanvasClick(); });
    QAction* del = AddItem(canvasMenu, QStringLiteral("DeleteCanvasClick"), QStringLiteral("&Delete"), this,
                           guarded(QStringLiteral("Delete Canvas"), [this] { DeleteCanvasClick(); }));
    AddItem(canvasMenu, QStringLiteral("ColorsAndSymbolsCanvas"), QStringLiteral("Colors and &Symbols"), this, [] {})
        ->setEnabled(false);
    QMenu* bg = canvasMenu->addMenu(QStringLiteral("&Background Color"));
    bg->setObjectName(QStringLiteral("BackgroundColor"));
    AddItem(bg, QStringLiteral("DefaultBGColor1Click"), QStringLiteral("&Default"), this, [this] {
        SetBackgroundColor(std::uint32_t(TPreferencesColorButton::FromQColor(palette().color(QPalette::Window))));
    });
    // Black, white and gray can be written as plain numbers because their three colour bytes are
    // equal, so the order of red and blue does not matter. A colour with unequal bytes has to go
    // through FromQColor, as the default and the chosen colour do.
    AddItem(bg, QStringLiteral("BlackBGColor1Click"), QStringLiteral("&Black"), this, [this] { SetBackgroundColor(0); });
    AddItem(bg, QStringLiteral("WhiteBGColor1Click"), QStringLiteral("&White"), this,
            [this] { SetBackgroundColor(0x00FFFFFF); });
    AddItem(bg, QStringLiteral("Gray1Click"), QStringLiteral("&Gray"), this, [this] { SetBackgroundColor(0x00C0C0C0); });
    // ChooseColor, when set, answers in place of the colour dialog. Either way an invalid colour
    // means that the user cancelled, and the canvas keeps its colour.
    AddItem(bg, QStringLiteral("Other1Click"), QStringLiteral("Other..."), this, [this, bg] {
        const QColor start = TPreferencesColorButton::ToQColor(TColorRef(m_currentCanvas->Color()));
        const QColor c = ChooseColor ? ChooseColor(start) : QColorDialog::getColor(start, this);
        if (c.isValid()) {
            SetBackgroundColor(std::uint32_t(TPreferencesColorButton::FromQColor(c)));
        } else if (QAction* other = Find(bg, "Other1Click")) {
            // Qt has already flipped the mark of a checkable action by the time triggered arrives,
            // so a cancelled choice has to flip it a second time to get back to where it was.
            other->setChecked(!other->isChecked()); // Cancel changes nothing, its mark neither
        }
    });
    // Each item's check mark toggles when it is chosen.
    for (QAction* a : bg->actions()) a->setCheckable(true);
    canvasMenu->addAction(Action(QStringLiteral("CopyToolButtonClick")));
    canvasMenu->addAction(Action(QStringLiteral("ActionNewCanvasExecute")));
    canvasMenu->addAction(Action(QStringLiteral("ActionSpawnExecute")));
    AddItem(canvasMenu, QStringLiteral("SaveAsCanvas"), QStringLiteral("Save &As..."), this, [] {})->setEnabled(false);
    canvasMenu->addAction(Action(QStringLiteral("ActionPrintCanvasExecute")));
    CanvasPopupMenu->addSeparator();
    CanvasPopupMenu->addAction(QStringLiteral("E&xit Menu"));
    // The states are worked out afresh each time the menu is about to show. A rule changed in
    // CanvasPopupMenuPopup needs no other call to take effect in this menu.
    connect(CanvasPopupMenu, &QMenu::aboutToShow, this, &TMainForm::CanvasPopupMenuPopup);

    // Canvas-pages pop-up.
    CanvasPagesPopupMenu = new QMenu(this);
    CanvasPagesPopupMenu->setObjectName(QStringLiteral("CanvasPagesPopupMenu"));
    CanvasPagesPopupMenu->addAction(undock);
    CanvasPagesPopupMenu->addAction(rename);
    CanvasPagesPopupMenu->addAction(del);
    CanvasPagesPopupMenu->addAction(Action(QStringLiteral("ActionNewCanvasExecute")));
    // The same items in the Canvas menu.
    QMenu* canvasTop = MenuFor(QStringLiteral("&Canvas"));
    canvasTop->addSeparator();
    canvasTop->addAction(undock);
    canvasTop->addAction(rename);
    canvasTop->addAction(del);
    // The background submenu is the same object as in the canvas pop-up, so its check marks agree
    // in both places.
    canvasTop->addMenu(bg);

    // Legend pop-up.
    LegendPopupMenu = new QMenu(this);
    LegendPopupMenu->setObjectName(QStringLiteral("LegendPopupMenu"));
    AddItem(LegendPopupMenu, QStringLiteral("UndoLastCombine1Click"), QStringLiteral("Undo Last Com&bine"), this,
            guarded(QStringLiteral("Undo Last Combine"), [this] { UndoLastCombine(); }));
    // The separator gets a name because LegendPopupMenuPopup must hide it together with the undo
    // item; otherwise a lone line would stand at the top of the menu.
    LegendPopupMenu->addSeparator()->setObjectName(QStringLiteral("UndoCombineSeparator"));
    AddItem(LegendPopupMenu, QStringLiteral("UndockLegendClick"), QStringLiteral("&Undock"), this,
            [this] { UndockLegendClick(); });
    QMenu* order = LegendPopupMenu->addMenu(QStringLiteral("&Order"));
    order->setObjectName(QStringLiteral("Order"));
    // The position in these arrays is the code that MoveSelectedLayer receives: 0 front, 1 back, 2
    // one back, 3 one forward. Names, captions and the branches there must keep the same order.
    const char* orderNames[4] = {"BringToFront1Click", "SendToBack1Click", "SendBackOne1Click", "BringForwardOne1Click"};
    const char* orderCaptions[4] = {"Bring To &Front", "Send To &Back", "Send Bac&k One", "Bring Forwar&d One"};
    for (int i = 0; i < 4; ++i)
        AddItem(order, QString::fromLatin1(orderNames[i]), QString::fromLatin1(orderCaptions[i]), this,
                guarded(QStringLiteral("Order"), [this, i] { MoveSelectedLayer(i); }));
    AddItem(order, QStringLiteral("ReverseSubShapeOrderClick"), QStringLiteral("&Reverse SubShape Order"), this,
            guarded(QStringLiteral("Reverse"), [this] { ReverseSubShapeOrder(); }));
    QMenu* sort = LegendPopupMenu->addMenu(QStringLiteral("S&ort By"));
    sort->setObjectName(QStringLiteral("SortBy"));
    AddItem(sort, QStringLiteral("ByName1Click"), QStringLiteral("&Name"), this, [this] { SortLegend(false); });
    AddItem(sort, QStringLiteral("ByShapeType1Click"), QStringLiteral("&Shape Type"), this, [this] { SortLegend(true); });
    AddItem(LegendPopupMenu, QStringLiteral("ZoomToShapes1Click"), QStringLiteral("&Zoom To Shapes"), this,
            guarded(QStringLiteral("Zoom To Shapes"), [this] { ZoomToShapes(); }));
    AddItem(LegendPopupMenu, QStringLiteral("ZoomToSelection1Click"), QStringLiteral("Zoo&m To Selection"), this,
            guarded(QStringLiteral("Zoom To Selection"), [this] { ZoomToSelection(); }));
    AddItem(LegendPopupMenu, QStringLiteral("EditName1Click"), QStringLiteral("&Edit Title"), this,
            guarded(QStringLiteral("Edit Title"), [this] {
                if (m_currentLegend && m_currentLegend->SelectedItem()) EditLegendTitle(m_currentLegend, this);
            }));
    AddItem(LegendPopupMenu, QStringLiteral("DeleteShape1Click"), QStringLiteral("&Delete Shape"), this,
            guarded(QStringLiteral("Delete Shape"), [this] { DeleteShape1Click(); }));
    AddItem(LegendPopupMenu, QStringLiteral("MenuItemDeleteSubShapesClick"), QStringLiteral("De&lete Sub Shapes"), this,
            guarded(QStringLiteral("Delete Sub Shapes"), [this] { DeleteSubShapes(); }));
    AddItem(LegendPopupMenu, QStringLiteral("MenuItemCombineShapesClick"), QStringLiteral("Drag and Me&rge Shapes"),
            this, [] {})
        ->setCheckable(true);
    QMenu* saveAs = LegendPopupMenu->addMenu(QStringLiteral("Save &As..."));
    saveAs->setObjectName(QStringLiteral("LegendSaveAs"));
    AddItem(saveAs, QStringLiteral("DataFile1Click"), QStringLiteral("&Data File"), this,
            guarded(QStringLiteral("Data File"), [this] {
                // The layer is looked up when the item is chosen, not when the menu is built, so
                // it is the one selected in the legend at that moment. Without a selected shape
                // layer or a data module nothing happens.
                TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
                if (layer && DataModuleGlobal()) DataModuleGlobal()->SaveDataTable(nullptr, layer->Table());
            }));
    // "&Shape File" runs the Export Overlays command under the legend's own caption.
    AddItem(saveAs, QStringLiteral("ShapeFile1Click"), QStringLiteral("&Shape File"), this,
            [this] { RunCommand(QStringLiteral("ExportOverlays1Click")); });
    // "&Shap Properties": the Data menu's "Shape Properties" under the legend's caption.
    AddItem(LegendPopupMenu, QStringLiteral("ShapProperties1Click"), QStringLiteral("&Shap Properties"), this,
            [this] { RunCommand(QStringLiteral("ShowDataModifiers1Click")); });
    QMenu* look = LegendPopupMenu->addMenu(QStringLiteral("Legend &Properties"));
    look->setObjectName(QStringLiteral("LegendProperties"));
    QAction* below = AddItem(look, QStringLiteral("MarkBelowText1Click"), QStringLiteral("&Mark Below Text"), this, [] {});
    below->setCheckable(true);
    // Connected to toggled rather than triggered, so that the legend also follows when code sets
    // the mark with setChecked. The item's own handler is empty for that reason.
    connect(below, &QAction::toggled, this, [this](bool on) {
        if (m_currentLegend) m_currentLegend->SetMarkLocation(on ? mlBelow : mlInline);
    });
    QMenu* check = look->addMenu(QStringLiteral("&Check Style"));
    // An action group is exclusive by default: checking one style unchecks the others. None is
    // checked at the start.
    auto* checkGroup = new QActionGroup(this);
    const std::pair<const char*, TCheckMarkType> styles[3] = {
        {"&Flat", cmFlat}, {"&Normal", cmSmall}, {"Bl&ack", cmBlack}};
    for (const auto& [caption, type] : styles) {
        // The type is copied into t because C++17 does not let a lambda capture a structured
        // binding by name. The objects are named by their captions, ampersand included, so a
        // lookup would need "&Flat", not "Flat".
        QAction* a = AddItem(check, QString::fromLatin1(caption), QString::fromLatin1(caption), this, [this, t = type] {
            if (m_currentLegend) m_currentLegend->SetCheckMark(t);
        });
        a->setCheckable(true);
        checkGroup->addAction(a);
    }
    AddItem(look, QStringLiteral("Color1Click"), QStringLiteral("&Background Color"), this, [this] {
        if (!m_currentLegend) return;
        const QColor c = QColorDialog::getColor(TPreferencesColorButton::ToQColor(TColorRef(m_currentLegend->Color())), this);
        if (c.isValid()) m_currentLegend->SetColor(std::uint32_t(TPreferencesColorButton::FromQColor(c)));
    });
    AddItem(look, QStringLiteral("SelectedColor1Click"), QStringLiteral("&Selected Color"), this, [this] {
        if (!m_currentLegend) return;
        const QColor c =
            QColorDialog::getColor(TPreferencesColorButton::ToQColor(TColorRef(m_currentLegend->SelectedColor)), this);
        if (c.isValid()) {
            // The colour is written straight into the legend here, without a setter as for the
            // background, so the Refresh after it is what asks for the repaint.
            m_currentLegend->SelectedColor = std::uint32_t(TPreferencesColorButton::FromQColor(c));
            m_currentLegend->Refresh();
        }
    });
    connect(LegendPopupMenu, &QMenu::aboutToShow, this, &TMainForm::LegendPopupMenuPopup);

    // The grid pop-up: the main window's commands on the rows of the bound layer.
    DataGridPopupMenu = new QMenu(this);
    DataGridPopupMenu->setObjectName(QStringLiteral("DataGridPopupMenu"));
    AddItem(DataGridPopupMenu, QStringLiteral("UndockGridPopupClick"), QStringLiteral("Undo&ck"), this,
            [this] { UndockGridPopupClick(); });
    AddItem(DataGridPopupMenu, QStringLiteral("ChartsGridPopupClick"), QStringLiteral("&Quick Chart"), this,
            guarded(QStringLiteral("Quick Chart"), [this] { QuickChart(); }));
    AddItem(DataGridPopupMenu, QStringLiteral("Locate1Click"), QStringLiteral("&Locate"), this,
            guarded(QStringLiteral("Locate"), [this] { Locate1Click(); }));
    DataGridPopupMenu->addSeparator();
    AddItem(DataGridPopupMenu, QStringLiteral("BlinkShapeGridPopupClick"), QStringLiteral("&BlinkShape"), this,
            guarded(QStringLiteral("BlinkShape"), [this] { BlinkShapeGridPopupClick(); }));
    AddItem(DataGridPopupMenu, QStringLiteral("ShowHideGridPopupClick"), QStringLiteral("&Show / Hide"), this,
            guarded(QStringLiteral("Show / Hide"), [this] { ShowHideGridRows(); }));
    AddItem(DataGridPopupMenu, QStringLiteral("HighlightGridPopupClick"), QStringLiteral("&Highlight"), this,
            guarded(QStringLiteral("Highlight"), [this] { HighlightGridRows(); }));
    AddItem(DataGridPopupMenu, QStringLiteral("ZoomToHighlightGridPopupClick"), QStringLiteral("&Zoom To Highlight"),
            this, guarded(QStringLiteral("Zoom To Highlight"), [this] { ZoomToSelection(); }));
    AddItem(DataGridPopupMenu, QStringLiteral("DeleteShapesGridPopupClick"), QStringLiteral("&Delete Shapes"), this,
            guarded(QStringLiteral("Delete Shapes"), [this] { DeleteShapesGridPopupClick(); }));
    DataGridPopupMenu->addSeparator();
    AddItem(DataGridPopupMenu, QStringLiteral("DataGridCopyClick"), QStringLiteral("&Copy"), this,
            guarded(QStringLiteral("Copy"), [this] { GridClipboardCommand(0); }));
    AddItem(DataGridPopupMenu, QStringLiteral("PasteGridPopupClick"), QStringLiteral("&Paste"), this,
            guarded(QStringLiteral("Paste"), [this] { GridClipboardCommand(1); }));
    AddItem(DataGridPopupMenu, QStringLiteral("UndoGridPopupClick"), QStringLiteral("&Undo"), this,
            guarded(QStringLiteral("Undo"), [this] { GridClipboardCommand(2); }));
    AddItem(DataGridPopupMenu, QStringLiteral("SaveAsGridPopupClick"), QStringLiteral("Save &As.."), this,
            guarded(QStringLiteral("Save As"), [this] { SaveAsGridPopupClick(); }));
    DataGridPopupMenu->addSeparator();
    QMenu* gridProperties = DataGridPopupMenu->addMenu(QStringLiteral("&Grid Properties"));
    gridProperties->setObjectName(QStringLiteral("GridProperties"));
    QAction* autoSize = AddItem(gridProperties, QStringLiteral("AutoSizeGridPopupClick"), QStringLiteral("Auto Size"),
                                this, [this] { AutoSizeGridPopupClick(); });
    autoSize->setCheckable(true);
    // Columns fit their texts from the start.
    DataGrid->SetAutoSizeColumns(true);
    // setChecked does not emit triggered, so it would not reach AutoSizeGridPopupClick. The grid
    // is therefore told separately just above, and the two calls must agree, or mark and grid
    // would start out different.
    autoSize->setChecked(true);
    AddItem(gridProperties, QStringLiteral("FormatField1Click"), QStringLiteral("&Format Field"), this,
            guarded(QStringLiteral("Format Field"), [this] {
                TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
                if (!layer) return;
                TFormDBEditFields dialog(this);
                dialog.RYNOnHelp = [this](QObject* s, const QString& t) { ShowHelpTopic(s, t); };
                dialog.LoadFields(layer->Table());
                ExecDialog(dialog);
                // The dialog edits the layer selected in the legend, which need not be the one in
                // the grid. Only when both share the table does the grid have to bind it again.
                if (DataGrid->BoundTable() == layer->Table()) {
                    // The columns may have changed: the grid binds the table again.
                    DataGrid->SetDataFields(nullptr);
                    DataGrid->SetDataFields(layer->Table());
                }
            }));
    QMenu* rowsMenu = gridProperties->addMenu(QStringLiteral("Ro&ws"));
    rowsMenu->setObjectName(QStringLiteral("GridRows"));
    AddItem(rowsMenu, QStringLiteral("AddRowsGridPopupClick"), QStringLiteral("&Add"), this,
            guarded(QStringLiteral("Add Row"), [this] { AddRowsGridPopupClick(); }));
    AddItem(rowsMenu, QStringLiteral("Insertrow1Click"), QStringLiteral("&Insert"), this,
            guarded(QStringLiteral("Insert Rows"), [this] { Insertrow1Click(); }));
    AddItem(rowsMenu, QStringLiteral("DeleteRowsGridPopupClick"), QStringLiteral("&Delete"), this,
            guarded(QStringLiteral("Delete Rows"), [this] { DeleteRowsGridPopupClick(); }));
    AddItem(rowsMenu, QStringLiteral("ClearRow1Click"), QStringLiteral("&Clear"), this,
            guarded(QStringLiteral("Clear Rows"), [this] { ClearRow1Click(); }));
    // The grid's row events: rows of a layer go with its shapes.
    DataGrid->OnAddRow = [this](TKVRDataGrid*, bool& handled, int, int dataRow) {
        // No m_running test here, unlike in the menu commands: the event can arrive from inside a
        // guarded command such as "Add Row", which has already raised the count. A test would
        // refuse the very row that command asked for.
        Guarded(QStringLiteral("Add Row"), [&] { DataGrid1AddRow(handled, dataRow); });
    };
    DataGrid->OnDeleteRow = [this](TKVRDataGrid*, bool& handled, int, int dataRow) {
        Guarded(QStringLiteral("Delete Row"), [&] { DataGrid1DeleteRow(handled, dataRow); });
    };
    // The frame's search button is "&Locate".
    DataFrame->SetToolCommand(DataFrame->ToolButtonSearch, this,
                              guarded(QStringLiteral("Locate"), [this] { Locate1Click(); }));
    // Its filter and sort buttons are the "Filter Shapes" and "Sort Shapes"
    // commands (every layer of the current canvas; the legend's selected layer),
    // enabled as the commands are.
    for (auto [tool, command] : {std::pair{DataFrame->ToolButtonFilter, "ActionFilterExecute"},
                                 std::pair{DataFrame->ToolButtonSort, "ActionSortExecute"}}) {
        // Copied to plain variables because the lambdas below outlive this loop and can not
        // capture the structured binding directly.
        QToolButton* button = tool;
        const QString name = QString::fromLatin1(command);
        // The navigator counts from one, the grid from zero: data row 0 is passed as 1. It is
        // refreshed here because filtering or sorting can leave the current row at another place.
        DataFrame->SetToolCommand(button, this, [this, name] {
            RunCommand(name);
            DataFrame->UpdateNavigator(DataGrid->DataRow() + 1);
        });
        // The state is set once now, since changed reports only later changes, and then follows
        // the action. The button is the context object of the connection, so the lambda can not
        // run after the button is destroyed.
        if (QAction* action = Action(name)) {
            TFrameKVRData::SetToolButtonEnabled(button, action->isEnabled());
            connect(action, &QAction::changed, button,
                    [button, action] { TFrameKVRData::SetToolButtonEnabled(button, action->isEnabled()); });
        }
    }
    connect(DataGridPopupMenu, &QMenu::aboutToShow, this, &TMainForm::DataGridPopupMenuPopup);
    // The data frame's toolbar gets the grid pop-up's commands as a menu button,
    // named apart from the preferences button "Grid" beside it.
    DataFrame->ToolBar->addSeparator();
    QAction* more = DataFrame->ToolBar->addAction(QStringLiteral("Grid Menu"));
    more->setObjectName(QStringLiteral("GridMenuAction"));
    more->setMenu(DataGridPopupMenu);
    // A click opens the menu at once (the button has no command of its own to
    // run on a click, so the menu does not wait for a held press).
    if (auto* button = qobject_cast<QToolButton*>(DataFrame->ToolBar->widgetForAction(more)))
        button->setPopupMode(QToolButton::InstantPopup);
    // Its preferences button opens the preferences on the grid page; its save
    // button saves the legend's selected layer's table as "&Data File" does.
    TFrameKVRData::SetToolButtonVisible(DataFrame->ToolButtonPreferences, true);
    DataFrame->SetToolCommand(DataFrame->ToolButtonPreferences, this, [this] { Preferences1Click(true); });
    // Triggering the legend's item, rather than saving here, keeps one implementation: the same
    // choice of layer and the same guard against a command that is already running.
    DataFrame->SetToolCommand(DataFrame->ToolButtonSaveAs, this, [this] {
        if (QAction* a = LegendPopupMenu->findChild<QAction*>(QStringLiteral("DataFile1Click"))) a->trigger();
    });

    // The grid's right-button menu is the grid pop-up, with the frame's font command last.
    DataGridPopupMenu->addSeparator();
    DataGridPopupMenu->addAction(DataFrame->ActionFont);
    // With this policy the grid shows no menu itself but emits the request. For a scroll area Qt
    // gives the position in viewport coordinates, which is why the viewport, not the grid, maps it
    // to the screen.
    DataGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DataGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { DataGridPopupMenu->popup(DataGrid->viewport()->mapToGlobal(at)); });

    // The log: "Undo&ck" on its toolbar, and the log pop-up on the right button.
    QAction* undockLog = LogFrame->ToolBar()->addAction(QStringLiteral("Undock"));
    undockLog->setObjectName(QStringLiteral("UndockOutputLogClick"));
    connect(undockLog, &QAction::triggered, this, [this] { UndockOutputLogClick(); });
    OutputLogPopupMenu = new QMenu(this);
    OutputLogPopupMenu->setObjectName(QStringLiteral("OutputLogPopupMenu"));
    AddItem(OutputLogPopupMenu, QStringLiteral("UndockOutputLogPopupClick"), QStringLiteral("Undo&ck"), this,
            [this] { UndockOutputLogClick(); });
    OutputLogPopupMenu->addSeparator();
    // These are the Edit menu's own actions. Their states come from OutputLogPopupMenuPopup, which
    // serves the Edit menu as well through UpdateEditMenu.
    for (const char* n : {"EditCutExecute", "EditCopyExecute", "EditPasteExecute", "EditDeleteExecute",
                          "EditSaveAsExecute"})
        OutputLogPopupMenu->addAction(Action(QString::fromLatin1(n)));
    OutputLogPopupMenu->addSeparator();
    OutputLogPopupMenu->addAction(Action(QStringLiteral("EditSelectAllExecute")));
    OutputLogPopupMenu->addSeparator();
    OutputLogPopupMenu->addAction(Action(QStringLiteral("EditFontExecute")));
    connect(OutputLogPopupMenu, &QMenu::aboutToShow, this, &TMainForm::OutputLogPopupMenuPopup);
    // A right click on the log opens the log pop-up in place of the report
    // frame's own menu, docked or floating.
    LogFrame->SetPopupMenu(OutputLogPopupMenu);
}

// ---------------------------------------------------------------------------
// Enabling rules

void TMainForm::EnableLayerItems(bool on) {
    // An item goes on only when its row is also Available, so a command with neither opener nor
    // handler stays disabled however many layers there are. Each name listed must have a row in
    // the command table, because Command's answer is used directly. A name without an action is
    // passed over.
    for (const char* n : {"UndoCanvasEditClick", "SummaryStatistics1Click", "RedefineVariables1Click",
                          "MenuReplotClick", "InsertLabels1Click", "ShowDataModifiers1Click"})
        if (QAction* a = Action(QString::fromLatin1(n))) a->setEnabled(on && Command(QString::fromLatin1(n))->Available());
    // Disabling a menu's menuAction greys its title in the menu bar and so closes the way to
    // everything below it; the states of the items themselves are not touched.
    for (const char* m : {"&Data", "&Tools", "&Analysis"})
        if (auto it = m_menus.find(QString::fromLatin1(m)); it != m_menus.end()) it->second->menuAction()->setEnabled(on);
}

// Four of these names also stand in EnableLayerItems: redefining variables, replotting, inserting
// labels and the data modifiers. Whichever of the two functions runs last decides those, so calls
// with different answers must be made in the right order.
void TMainForm::EnablePointLayerItems(bool on) {
    for (const char* n : {"RedefineVariables1Click", "MenuReplotClick", "InsertLabels1Click", "ActionSortExecute",
                          "ActionSubsetShapesExecute", "LinkDatabases1Click", "ShowDataModifiers1Click",
                          "PolygonOverlapClick", "PointsInPolygons1Click", "OverlaySummary1Click",
                          "ExportOverlays1Click", "CreateBuffer2Click", "CoordinateTransforms1Click"})
        if (QAction* a = Action(QString::fromLatin1(n))) a->setEnabled(on && Command(QString::fromLatin1(n))->Available());
}

void TMainForm::CanvasPopupMenuPopup() {
    TKVRGISImage* c = m_currentCanvas;
    if (!c) return;
    // Three separate conditions steer the menu: the canvas has a layer, the canvas has a current
    // shape, and the active layer has selected shapes. One can hold without the others, so an item
    // must test the one its command really uses.
    TKVRShapeList* active = c->ActiveShapeList();
    const bool hasLayer = c->LayerCount() > 0;
    const bool current = c->CurrentShape != nullptr;
    const bool selected = active && !active->SelectedShapeList().empty();
    // Without an active layer the type is stNull, which matches none of the comparisons below, so
    // the promote and split items go off without a test of their own. For a polygon layer "To
    // Point", "To Line" and "Split Shapes" are on and "To Polygon" is off.
    const TKVRShapeType t = active ? active->ShapeType : stNull;
    // Looks first among the table's commands, then among the items that exist only in this pop-up.
    // The latter have no row, and a missing row counts as available; an unknown name is passed
    // over.
    auto set = [this](const char* name, bool on) {
        QAction* a = Action(QString::fromLatin1(name));
        if (!a) a = CanvasPopupMenu->findChild<QAction*>(QString::fromLatin1(name));
        if (!a) return;
        const TCommandRow* row = Command(QString::fromLatin1(name));
        a->setEnabled(on && (!row || row->Available()));
    };
    set("UndockCanvasPopupClick", CanvasPageCount() > 1);
    set("ActionCopyShapeExecute", current);
    set("EditCaptionCanvasPopupClick", current);
    set("ParentColorCanvasPopupClick", current && !std::as_const(*c->CurrentShape).Styles().IsLayerStyle);
    set("ActionPasteShapesExecute", m_clipboardLayer != nullptr);
    // "Cut Line" is hidden rather than greyed when it does not apply: it shows only in moPick with
    // a current shape.
    if (QAction* cut = CanvasPopupMenu->findChild<QAction*>(QStringLiteral("ActionCutLineExecute")))
        cut->setVisible(c->Mode() == moPick && current);
    if (QMenu* m = CanvasPopupMenu->findChild<QMenu*>(QStringLiteral("EditShapeMenu")))
        m->menuAction()->setEnabled(c->Mode() == moCut);
    set("UndoCanvasEditClick", !(c->UndoList().Count() == 0));
    // "Cancel Zoom" and "Colors and Symbols" are the toolbar's too: their states
    // follow the canvas all the time, and are only brought up to date here.
    UpdateCanvasActions();
    set("ActionSpawnExecute", hasLayer);
    // EnableLayerItems also switches the canvas undo item, by the presence of a layer alone. The
    // line after it must therefore stay after it, to bring the undo list back in: with one layer
    // and an empty list the item ends up disabled.
    EnableLayerItems(hasLayer);
    set("UndoCanvasEditClick", hasLayer && !(c->UndoList().Count() == 0));
    set("ActionUnionSelectedShapesExecute", selected);
    // The submenu's title carries the test for a selection, so its three items below need to look
    // at the layer's type only. Overlays1Click has to put both tests on each item.
    if (QMenu* m = CanvasPopupMenu->findChild<QMenu*>(QStringLiteral("PromoteSelectedShapes")))
        m->menuAction()->setEnabled(selected);
    set("ActionPromoteShapesToPointExecute", t == stLine || t == stPolygon);
    set("ActionPromoteShapesToLineExecute", t == stPoint || t == stPolygon);
    set("ActionPromoteShapesToPolygonExecute", t == stPoint || t == stLine);
    set("MenuSplitShapesClick", t == stLine || t == stPolygon);
}

bool TMainForm::ShapeColorsApplicable() const {
    // The pop-up's rule (a current shape) and what the command styles (the
    // active layer's selected shapes, of a layer that has a style dialog).
    const TKVRGISImage* c = m_currentCanvas;
    if (!c || !c->CurrentShape) return false;
    const TKVRShapeList* layer = c->ActiveShapeList();
    if (!layer || layer->SelectedShapeList().empty()) return false;
    // The types named here are those ColorsAndSymbols has a dialog for. A type added there must be
    // added here too, or its command stays disabled.
    return layer->ShapeType == stPoint || layer->ShapeType == stLine || layer->ShapeType == stPolygon;
}

// May run while there is no current canvas: both conditions test for it, and the two actions are
// then disabled. A ZoomLevel of 0 stands for the whole view, where there is no zoom to cancel.
void TMainForm::UpdateCanvasActions() {
    auto set = [this](const char* name, bool on) {
        QAction* a = Action(QString::fromLatin1(name));
        const TCommandRow* row = Command(QString::fromLatin1(name));
        if (a) a->setEnabled(on && (!row || row->Available()));
    };
    set("DefaultViewToolButtonClick", m_currentCanvas && m_currentCanvas->ZoomLevel > 0);
    set("ActionShapeColorsExecute", ShapeColorsApplicable());
}

// Brings the overlay commands up to date outside the pop-up, from the active layer and its
// selection. With two selected shapes of a line layer, union, "To Point" and "To Polygon" are on
// and "To Line" is off; with nothing selected all four are off. A current canvas is required.
void TMainForm::Overlays1Click() {
    TKVRGISImage* c = m_currentCanvas;
    TKVRShapeList* active = c->ActiveShapeList();
    const bool selected = active && !active->SelectedShapeList().empty();
    const TKVRShapeType t = active ? active->ShapeType : stNull;
    EnableLayerItems(c->LayerCount() > 0);
    auto set = [this](const char* name, bool on) {
        if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(on && Command(QString::fromLatin1(name))->Available());
    };
    set("ActionUnionSelectedShapesExecute", selected);
    set("ActionPromoteShapesToPointExecute", selected && (t == stLine || t == stPolygon));
    set("ActionPromoteShapesToLineExecute", selected && (t == stPoint || t == stPolygon));
    set("ActionPromoteShapesToPolygonExecute", selected && (t == stPoint || t == stLine));
}

void TMainForm::LegendPopupMenuPopup() {
    TKVRLegend* legend = m_currentLegend;
    // selected is null and anySelected true when the selected legend item is not a shape layer, an
    // image layer for example. Items that need shapes must test the first, items that work on any
    // layer the second.
    TKVRShapeList* selected = legend ? legend->SelectedShapeList() : nullptr;
    const bool anySelected = legend && legend->SelectedItem();
    const bool hasLayer = m_currentCanvas && m_currentCanvas->LayerCount() > 0;
    Find(LegendPopupMenu, "UndoLastCombine1Click")->setVisible(HasCombineUndo());
    for (QAction* a : LegendPopupMenu->actions())
        if (a->objectName() == QLatin1String("UndoCombineSeparator")) a->setVisible(HasCombineUndo());
    Find(LegendPopupMenu, "MenuItemDeleteSubShapesClick")->setEnabled(selected && selected->ChildCount() > 0);
    LegendPopupMenu->findChild<QMenu*>(QStringLiteral("SortBy"))->menuAction()->setEnabled(anySelected);
    // Without a selected item the state is left as it was. That does no harm, because
    // ReverseSubShapeOrder tests the layer and its children again.
    if (anySelected)
        Find(LegendPopupMenu, "ReverseSubShapeOrderClick")->setEnabled(selected && selected->ChildCount() > 0);
    LegendPopupMenu->findChild<QMenu*>(QStringLiteral("Order"))->menuAction()->setEnabled(hasLayer);
    Find(LegendPopupMenu, "EditName1Click")->setEnabled(hasLayer);
    Find(LegendPopupMenu, "DeleteShape1Click")->setEnabled(hasLayer);
    Find(LegendPopupMenu, "ShapProperties1Click")->setEnabled(hasLayer);
    LegendPopupMenu->findChild<QMenu*>(QStringLiteral("LegendSaveAs"))->menuAction()->setEnabled(hasLayer);
    TKVRShapeList* active = m_currentCanvas ? m_currentCanvas->ActiveShapeList() : nullptr;
    // Enabled as soon as the active layer has shapes, whether or not one is selected;
    // ZoomToSelection itself returns without doing anything when the selection is empty.
    Find(LegendPopupMenu, "ZoomToSelection1Click")->setEnabled(active && active->ShapeCount() > 0);
    Find(LegendPopupMenu, "UndockLegendClick")->setEnabled(!m_floatingLegend);
}

void TMainForm::DataGridPopupMenuPopup() {
    // The four commands below work on selected rows and are off without them. The other row
    // commands are left alone here.
    const bool rows = !DataGrid->GridModel()->SelectedRecords().empty();
    for (const char* n : {"DeleteShapesGridPopupClick", "BlinkShapeGridPopupClick", "ShowHideGridPopupClick",
                          "HighlightGridPopupClick"})
        Find(DataGridPopupMenu, n)->setEnabled(rows);
    Find(DataGridPopupMenu, "UndockGridPopupClick")->setEnabled(!m_floatingGrid);
}

bool TMainForm::LogVisible() const {
    // The log counts as visible in either home: in its floating window while that is shown, or
    // docked while its page is the one on top.
    return (m_floatingLog && m_floatingLog->isVisible()) || DataPageControl->currentWidget() == LogPage;
}

// The Edit menu and the log's pop-up share their actions, so one routine sets the states for both.
void TMainForm::UpdateEditMenu() { OutputLogPopupMenuPopup(); }

void TMainForm::OutputLogPopupMenuPopup() {
    // The pop-up may not exist yet when UpdateEditMenu calls, so only this part is skipped then;
    // the shared Edit actions below are still set.
    if (OutputLogPopupMenu)
        Find(OutputLogPopupMenu, "UndockOutputLogPopupClick")->setVisible(!(m_floatingLog && m_floatingLog->isVisible()));
    // Each Edit command except the font also requires the log to be in view, so that nothing is
    // cut from or pasted into a text the user can not see.
    const bool visible = LogVisible();
    const bool selection = OutputLog->textCursor().hasSelection();
    const bool text = !OutputLog->document()->isEmpty();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    Action(QStringLiteral("EditCopyExecute"))->setEnabled(visible && selection);
    Action(QStringLiteral("EditCutExecute"))->setEnabled(visible && selection);
    Action(QStringLiteral("EditDeleteExecute"))->setEnabled(visible && selection);
    Action(QStringLiteral("EditPasteExecute"))->setEnabled(visible && clip && clip->hasText());
    Action(QStringLiteral("EditUndoExecute"))->setEnabled(visible && OutputLog->document()->isUndoAvailable());
    Action(QStringLiteral("EditSelectAllExecute"))->setEnabled(visible && text);
    Action(QStringLiteral("EditSaveAsExecute"))->setEnabled(visible && text);
    Action(QStringLiteral("EditFontExecute"))->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Tool modes and canvas commands

void TMainForm::ResetToolButtons() {
    // The default pointer is not in the list, so its mark is left as it is; DefaultPointer sets it
    // after calling this. The canvas goes to moCross, hence a caller that wants another mode has
    // to set it afterwards, never before.
    for (const char* n : {"ActionZoomInExecute", "ActionZoomOutExecute", "ActionPanExecute", "ActionDistanceExecute",
                          "ActionIDShapeExecute", "ActionEditShapeExecute", "ActionCreateShapesExecute"})
        Action(QString::fromLatin1(n))->setChecked(false);
    if (m_currentCanvas) m_currentCanvas->SetMode(moCross);
}

// Asks for the layer to draw into and the kind of shape; the dialog sets the
// canvas's drawing mode, and the create button stays pressed while it lasts.
void TMainForm::ActionCreateShapesExecute() {
    // The reset comes first because it unchecks this button too and puts the canvas in moCross.
    // The button is then pressed again, and the dialog sets the drawing mode over moCross.
    ResetToolButtons();
    QAction* create = Action(QStringLiteral("ActionCreateShapesExecute"));
    create->setChecked(true);
    TNewShapeListForm dialog(this);
    dialog.SetCanvas(m_currentCanvas);
    // A cancelled dialog goes through the same reset once more, which releases the button and
    // takes the canvas out of any drawing mode.
    if (ExecDialog(dialog) != QDialog::Accepted) {
        ResetToolButtons();
        return;
    }
    TKVRShapeList* layer = m_currentCanvas->ActiveShapeList();
    // A layer whose table has no columns is not bound, so the grid keeps what it was showing.
    if (layer && layer->Table()->FieldCount() > 0) BindLayerToGrid(layer);
    EnableLayerItems(true);
    create->setChecked(true);
}

void TMainForm::DefaultPointer() {
    // The canvas is left in moCross by the reset, while choosing the pointer through SetToolMode
    // puts it in moDefault. The two ways mark the same button but not the same mode.
    ResetToolButtons();
    Action(QStringLiteral("ActionDefaultExecute"))->setChecked(true);
}

void TMainForm::SetToolMode(const QString& name) {
    // Built once, at the first call. at() below throws for a name that is not in the map, so a new
    // tool command needs its entry here before it is routed to this method.
    static const std::map<QString, TMode> modes = {
        {QStringLiteral("ActionDefaultExecute"), moDefault}, {QStringLiteral("ActionZoomInExecute"), moZoomIn},
        {QStringLiteral("ActionZoomOutExecute"), moZoomOut}, {QStringLiteral("ActionPanExecute"), moOpenHand},
        {QStringLiteral("ActionDistanceExecute"), moDistance}, {QStringLiteral("ActionIDShapeExecute"), moIDShape},
        {QStringLiteral("ActionEditShapeExecute"), moPick}};
    // Editing needs something to edit: on an empty canvas the user is told so and the pointer
    // becomes the current tool again, which also unpresses the edit button that the click had
    // checked.
    if (name == QLatin1String("ActionEditShapeExecute") && m_currentCanvas->LayerCount() == 0) {
        ReportError(QStringLiteral("No data files are open."), TMessageKind::mkInformation);
        DefaultPointer();
        return;
    }
    m_currentCanvas->SetMode(modes.at(name));
    Action(name)->setChecked(true);
}

void TMainForm::CopyToolButtonClick() {
    // QClipboard takes ownership of the data object, so it must be a new one at every call and is
    // not freed here.
    QApplication::clipboard()->setMimeData(m_currentCanvas->ClipboardData());
}

void TMainForm::KeepClipboard(TKVRShapeList* copied) {
    TKVRShapeList* active = m_currentCanvas->ActiveShapeList();
    // With nothing copied or no active layer the earlier copy stays, and a later paste still gives
    // that one.
    if (!copied || !active) return;
    // The window keeps the copy, for every canvas; it has the layer's type
    // even when nothing was selected, so that a paste shows in the legend.
    auto kept = std::make_unique<TKVRShapeList>();
    kept->AssignLayer(copied);
    // The copy can bring its source's parent along, and that parent would own it beside
    // m_clipboardLayer. Clearing it leaves the window as the only owner.
    kept->SetParent(nullptr);
    kept->Canvas = nullptr; // drawn on no canvas until pasted
    if (kept->ShapeType == stNull) kept->ShapeType = active->ShapeType;
    m_clipboardLayer = std::move(kept);
}

TKVRShapeList* TMainForm::PasteShapes() {
    if (!m_clipboardLayer) return nullptr;
    // The kept layer is only lent to the canvas, so the same copy can be pasted again, on this
    // canvas or on another. Null means that nothing was pasted; the display is brought up to date
    // either way.
    TKVRShapeList* pasted = m_currentCanvas->PasteShapeList(m_clipboardLayer.get());
    if (pasted) {
        BindLayerToGrid(pasted);
        if (m_currentLegend) m_currentLegend->SetItemIndex(m_currentLegend->IndexOfItem(pasted));
        EnableLayerItems(true);
    }
    UpdateCanvas();
    return pasted;
}

void TMainForm::SetBackgroundColor(std::uint32_t color) {
    m_currentCanvas->SetColor(color);
    // The colour also becomes the program's canvas colour setting, so the choice reaches further
    // than the current canvas.
    ProgramSettings().CanvasColor = TColorRef(color);
    UpdateCanvas();
}

void TMainForm::ClearDisplay() {
    // Hides the layers without closing them: they stay on the canvas and can be made visible
    // again. The flags are set directly, so LayersChanged has to tell the canvas once all of them
    // are set.
    for (TKVRShapeList* l : m_currentCanvas->ShapeLists) l->Visible = false;
    for (TKVRImageLayer* l : m_currentCanvas->ImageLayers) l->Visible = false;
    m_currentCanvas->LayersChanged();
    UpdateCanvas();
}

void TMainForm::EdgeBuffer1Click() {
    TEdgeBuffer dialog(this);
    dialog.SpinEdit->setValue(m_currentCanvas->EdgeBuffer());
    // The dialog has one button, "&Close"; however it closes (Escape too), the
    // margin it shows is the canvas's margin from then on.
    ExecDialog(dialog);
    // The margin is stored before the extent is recalculated and the display updated, so both
    // steps already work with the new value.
    m_currentCanvas->SetEdgeBuffer(dialog.SpinEdit->value());
    m_currentCanvas->RecalculateExtent();
    UpdateCanvas();
}

void TMainForm::ColorsAndSymbols() {
    TKVRShapeList* layer = m_currentCanvas->ActiveShapeList();
    if (!layer || layer->SelectedShapeList().empty()) return;
    // The first selected shape supplies the look the dialog starts with; on OK its result goes to
    // every selected shape, including those that looked different.
    const TGraphicStyles& first = layer->SelectedShapeList().front()->Styles();
    std::unique_ptr<QDialog> dialog;
    std::function<const TGraphicStyles&()> result;
    if (layer->ShapeType == stPoint) {
        auto d = std::make_unique<TPointTypeOnlyForm>(this);
        d->SetStyles(&first);
        auto* p = d.get();
        // The return type has to be spelled out. Without it the lambda would return a copy, and
        // result, which is declared to give a reference, would refer to an object already gone.
        // The reference points into the dialog, so result may be called only while dialog lives.
        result = [p]() -> const TGraphicStyles& { return p->GetStyles(); };
        dialog = std::move(d);
    } else if (layer->ShapeType == stLine || layer->ShapeType == stPolygon) {
        auto d = std::make_unique<TGraphicStylesOnlyForm>(this);
        d->SetStyles(&first);
        auto* p = d.get();
        result = [p]() -> const TGraphicStyles& { return p->GetStyles(); };
        dialog = std::move(d);
    } else {
        return;
    }
    // Opened at the mouse pointer, kept on the screen.
    QPoint pos = QCursor::pos();
    // A dialog that would run over the right or lower edge is put on the other side of the
    // pointer. With the edge at 1919, the pointer at 1850 and a width of 300, 2150 is too far, so
    // it opens at 1550.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const QSize size = dialog->sizeHint();
    if (pos.x() + size.width() > screen.right()) pos.rx() -= size.width();
    if (pos.y() + size.height() > screen.bottom()) pos.ry() -= size.height();
    dialog->move(pos);
    if (ExecDialog(*dialog) != QDialog::Accepted) return;
    // A copy of the list, so that the loop does not depend on the selection staying as it is while
    // the shapes change. The selection is cleared only after every shape has its new style.
    const std::vector<TKVRShapeObject*> shapes = layer->SelectedShapeList();
    for (TKVRShapeObject* s : shapes) s->SetStyles(&result());
    m_currentCanvas->ClearSelection();
}

void TMainForm::ParentColor() {
    TKVRShapeList* layer = m_currentCanvas->ActiveShapeList();
    if (!layer) return;
    // Works on a copy of the selection, because restoring a shape to its layer's look may touch
    // the list being walked. The redraw follows after the selection is gone, so the shapes appear
    // in the layer's colours and not in the selected ones.
    const std::vector<TKVRShapeObject*> shapes = layer->SelectedShapeList();
    for (TKVRShapeObject* s : shapes) layer->RestoreShape(s);
    m_currentCanvas->ClearSelection();
    m_currentCanvas->RedrawLayers();
}

void TMainForm::EditCaption() {
    TKVRShapeList* layer = m_currentCanvas->ActiveShapeList();
    if (!layer || layer->SelectedShapeList().empty()) return;
    const std::vector<TKVRShapeObject*> shapes = layer->SelectedShapeList();
    // The last shape selected is the one that matters: its label is the text offered, and it is
    // changed whatever the answer to the question below.
    TKVRShapeObject* last = shapes.back();
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Shape Label"),
                                               QStringLiteral("Enter a new label text."), QLineEdit::Normal,
                                               last->GetLabels().Text, &ok);
    // ok tells Cancel from an empty text. An empty text confirmed with OK is a valid answer and
    // clears the label.
    if (!ok) return;
    // Asked only when there is a choice. With three shapes selected, "Yes" sets shapes 0 and 1 in
    // the loop and shape 2 after it; "No" sets shape 2 alone. Writing i + 1 < size keeps the last
    // one out of the loop.
    if (shapes.size() > 1 &&
        AskYesNo(QStringLiteral("Apply the new label to all selected shapes?  If \"NO\" then only the last shape "
                                "selected will be changed.")))
        for (size_t i = 0; i + 1 < shapes.size(); ++i) shapes[i]->GetLabels().SetText(text);
    last->GetLabels().SetText(text);
    // Switches labels on for the whole layer, since a label just typed would otherwise stay
    // unseen.
    layer->ShowLabels = true;
    m_currentCanvas->RedrawLayers();
}

void TMainForm::SplitShapes() {
    TKVRShapeList* layer = m_currentCanvas->ActiveShapeList();
    if (!layer || layer->SelectedShapeList().empty()) {
        ReportError(QStringLiteral("No shape parts selected."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Splitting adds shapes to the layer and may change its selection, so the shapes to split are
    // fixed in a copy first.
    const std::vector<TKVRShapeObject*> shapes = layer->SelectedShapeList();
    try {
        for (TKVRShapeObject* s : shapes) layer->SplitParts(s);
    } catch (...) {
        // Qt keeps override cursors on a stack, so each one set must be taken off once on every
        // path. The canvas is redrawn here too, because some shapes may already be split when a
        // later one fails; the exception then goes on to the caller.
        QApplication::restoreOverrideCursor();
        m_currentCanvas->RedrawLayers();
        throw;
    }
    QApplication::restoreOverrideCursor();
    m_currentCanvas->RedrawLayers();
}

// The selected shapes of the active layer dissolved into one polygon, added to
// the current canvas as "Unioned Shape".
void TMainForm::UnionSelectedShapes() {
    TKVRShapeList* active = m_currentCanvas->ActiveShapeList();
    if (!active || active->SelectedShapeList().empty()) {
        ReportError(QStringLiteral("No shape parts selected."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<TKVRShapeList> scratch;
    // Cleans up on every way out, the early return and exceptions included. It is declared after
    // scratch, so it is destroyed first and can still empty it; the overlay's layers are gone
    // before the canvas redraws.
    struct Restore {
        TMainForm* f;
        std::unique_ptr<TKVRShapeList>& scratch;
        ~Restore() {
            scratch.reset(); // frees the overlay's child layer with it
            QApplication::restoreOverrideCursor();
            f->CurrentCanvas()->RedrawLayers();
        }
    } restore{this, scratch};
    scratch = std::make_unique<TKVRShapeList>();
    scratch->ShapeType = stPolygon;
    scratch->View = active->View;
    // The shapes are copied into scratch, so the overlay never works on the active layer itself
    // and the originals stay as they are.
    for (TKVRShapeObject* s : std::vector<TKVRShapeObject*>(active->SelectedShapeList())) active->CopyShapeTo(s, scratch.get());
    TKVRShapeOverlap& engine = scratch->Overlap();
    engine.OtherLayer = nullptr;
    engine.OverlayMode = omMerge;
    engine.SetCreateNewList(true);
    // Borrows the active layer's progress callback, so that the work on the temporary layer is
    // reported in the same place.
    engine.OnProgress = active->Overlap().OnProgress;
    engine.Execute();
    // The last child layer the overlay made; without one (or an empty one)
    // there is nothing to copy, and the user is told so.
    TKVRShapeList* made = scratch->ChildCount() > 0 ? scratch->Children(scratch->ChildCount() - 1) : nullptr;
    if (!made || made->ShapeCount() == 0) {
        ReportError(QStringLiteral("The union of the selected shapes made no shape."), TMessageKind::mkInformation);
        return;
    }
    // The result is copied out because made belongs to scratch and is freed with it. Names and
    // parent are set after AssignLayer, so that what it copies does not replace them. release()
    // then hands the layer to the canvas.
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->AssignLayer(made);
    layer->SetFileName(QStringLiteral("Unioned Shape"));
    layer->Name = QStringLiteral("Unioned Shape");
    layer->SetParent(nullptr);
    m_currentCanvas->AddShapeList(layer.release());
}

TFormShapeListsOfType* TMainForm::ShapeListsOfTypeDialog() const { return m_shapeListsOfType; }

TKVRShapeList* TMainForm::ChooseTargetLayer(TKVRShapeType type, int* order) {
    // Created at the first use and kept as a child of the window. It has to outlive this call,
    // since PromoteSelectedShapes asks it afterwards whether the layer was newly made.
    if (!m_shapeListsOfType) m_shapeListsOfType = new TFormShapeListsOfType(this);
    m_shapeListsOfType->ShowListsOfType(type, m_currentCanvas);
    // Cancel answers null and leaves order untouched, so the caller must give it a value
    // beforehand.
    if (ExecDialog(*m_shapeListsOfType) != QDialog::Accepted) return nullptr;
    if (order) *order = m_shapeListsOfType->GetOrderType();
    return m_shapeListsOfType->ShapeList();
}

// "To Point", "To Line", "To Polygon": the active layer's selected shapes into
// a layer of the target type that the user chooses (or creates).
void TMainForm::PromoteSelectedShapes(TKVRShapeType type) {
    int order = 0;
    TKVRShapeList* target = ChooseTargetLayer(type, &order);
    if (!target) return;
    // A layer made by "Create New Shape" is not on a canvas yet: it is added
    // after the promotion, and freed here should the promotion fail.
    std::unique_ptr<TKVRShapeList> made;
    if (m_shapeListsOfType->ShapeListIsNew()) made = m_shapeListsOfType->TakeNewShapeList();
    // order is the dialog's choice for joining points into lines and polygons; a promotion to
    // points has no use for it.
    if (type == stPoint) m_currentCanvas->PromoteShapesToPoint(target);
    else if (type == stLine) m_currentCanvas->PromoteShapesToLine(target, order);
    else m_currentCanvas->PromoteShapesToPolygon(target, order);
    target->Modified = true;
    // A target picked from the canvas is already there and is left alone. For a new one, made
    // gives up its ownership before the canvas takes the layer, so that it is not freed twice.
    if (!m_currentCanvas->ContainsShapeList(target)) {
        made.release();
        m_currentCanvas->AddShapeList(target);
    }
    UpdateCanvas();
}

void TMainForm::ZoomToSelection() {
    TKVRShapeList* layer = m_currentCanvas->ActiveShapeList();
    if (!layer || layer->SelectedShapeList().empty()) return;
    if (layer->ShapeType != stPoint && layer->ShapeType != stLine && layer->ShapeType != stPolygon &&
        layer->ShapeType != stMultipoint)
        return;
    // The box starts as the first shape's extent instead of an empty one, so that no default
    // corner gets into the result. Extents (0,0)-(2,2) and (5,1)-(6,4) give (0,0)-(6,4).
    bool first = true;
    TDoubleRect box;
    for (TKVRShapeObject* s : layer->SelectedShapeList()) {
        const TDoubleRect e = s->ShapeExtent();
        if (first) box = e;
        else box = {std::min(box.XMin, e.XMin), std::min(box.YMin, e.YMin), std::max(box.XMax, e.XMax),
                    std::max(box.YMax, e.YMax)};
        first = false;
    }
    m_currentCanvas->ZoomToExtent(box);
}

void TMainForm::AddPointAt(const TDoublePoint& point) {
    if (m_currentCanvas->LayerCount() == 0) {
        ReportError(NoFileText());
        return;
    }
    TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
    if (!layer || layer->ShapeType != stPoint) {
        ReportError(QStringLiteral("Currently selected shape is not a point shape."));
        return;
    }
    // The cast rests on the test above: in a layer of type stPoint the new shape is a point shape.
    // The coordinates are set before the extent is recalculated, so that the new point counts in
    // it.
    auto* shape = static_cast<TKVRPointShape*>(layer->NewShape());
    shape->SetPointXY(point.X, point.Y);
    layer->Modified = true;
    layer->RecalcExtent();
    // The grid's last rows show (the new point's record among them), also
    // when drawing failed.
    struct ShowLastRows {
        TKVRDataGrid* grid;
        ~ShowLastRows() {
            // An empty grid has no last row, and rows - 1 would be -1, so the scrolling is left
            // out then.
            if (const int rows = grid->GridModel()->rowCount(); rows > 0) grid->ScrollToRow(rows - 1);
            grid->viewport()->update();
        }
    } showLastRows{DataGrid};
    m_currentCanvas->RedrawLayers();
}

void TMainForm::GPSFixReceived(const TDoublePoint& point) {
    // Without a point layer the fix is dropped with one status message, not a box per fix.
    TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
    // The same conditions as in AddPointAt, tested first so that neither of its message boxes can
    // come up while fixes keep arriving. A condition added there belongs here too.
    if (m_currentCanvas->LayerCount() == 0 || !layer || layer->ShapeType != stPoint) {
        StatusPanels[2]->setText(QStringLiteral("GPS fix dropped: select a point layer in the legend."));
        return;
    }
    AddPointAt(point);
}

// ---------------------------------------------------------------------------
// Legend commands

void TMainForm::MoveSelectedLayer(int how) {
    TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
    if (!layer) return;
    const auto& layers = m_currentCanvas->Layers();
    const int n = int(layers.size());
    int from = -1;
    for (int i = 0; i < n; ++i)
        if (layers[size_t(i)] == layer) from = i;
    // The layer selected in the legend may not be on the current canvas; then there is nothing to
    // move.
    if (from < 0) return;
    // Position 0 is the front and n - 1 the back. Of four layers, the one at 1 goes to 0, 3, 2 or
    // 0 for how = 0, 1, 2 or 3. A step past either end leaves to equal to from, and the method
    // returns without a redraw.
    int to = from;
    if (how == 0) to = 0;
    else if (how == 1) to = n - 1;
    else if (how == 2 && from < n - 1) to = from + 1;
    else if (how == 3 && from > 0) to = from - 1;
    if (to == from) return;
    m_currentCanvas->MoveLayer(from, to);
    UpdateCanvas();
}

void TMainForm::ReverseSubShapeOrder() {
    TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
    if (!layer || layer->ChildCount() == 0) return;
    const int count = layer->ChildCount();
    // Answers the number of layers when the object is not on the canvas, which the test against n
    // below turns into skipping that pair.
    auto indexOf = [this](TKVRGISObject* o) {
        const auto& l = m_currentCanvas->Layers();
        return int(std::find(l.begin(), l.end(), o) - l.begin());
    };
    // Swaps the children in pairs from the outside in. Of five children, 0 changes places with 4
    // and 1 with 3, while 2 stays where it is. The positions are looked up anew for each pair,
    // since every swap moves layers.
    for (int i = 0; i < count / 2; ++i) {
        const int a = indexOf(layer->Children(i));
        const int b = indexOf(layer->Children(count - 1 - i));
        const int n = m_currentCanvas->LayerCount();
        if (a >= n || b >= n) continue;
        // Two moves make one swap. With a = 2 and b = 5, the first puts A at 5 and lets B slip to
        // 4; the second moves B from 4 to 2, and the layers between return to their places. When a
        // lies behind b, B slips the other way, hence the +1.
        m_currentCanvas->MoveLayer(a, b);
        m_currentCanvas->MoveLayer(b + (a < b ? -1 : 1), a);
    }
    UpdateCanvas();
}

void TMainForm::SortLegend(bool byType) {
    if (!m_currentLegend) return;
    QStringList keys;
    if (byType) {
        // One key per legend item, in item order. An item without an object still gets an empty
        // key, so that keys and items stay in step.
        for (int i = 0; i < m_currentLegend->ItemCount(); ++i)
            keys << (m_currentLegend->GetItem(i) ? m_currentLegend->GetItem(i)->ShapeTypeName() : QString());
    } else {
        keys = m_currentLegend->ItemNames();
    }
    m_currentLegend->SortItems(1, keys);
    UpdateCanvas();
}

void TMainForm::ZoomToShapes() {
    TKVRGISObject* item = m_currentLegend ? m_currentLegend->SelectedItem() : nullptr;
    if (!item) return;
    // The extent is emptied first, so that it ends up as this item's alone and not joined with the
    // earlier view. A ZoomLevel of 1 marks the canvas as zoomed, which is what enables the command
    // back to the default view.
    m_currentCanvas->ResetExtent();
    m_currentCanvas->IncludeExtent(item->GetExtent());
    m_currentCanvas->ZoomLevel = 1;
    UpdateCanvas();
}

void TMainForm::DeleteShape1Click() {
    if (!m_currentLegend || m_currentLegend->ItemCount() == 0) return;
    // The selected item's layer closes, a shape layer or an image layer alike.
    TKVRGISObject* item = m_currentLegend->SelectedItem();
    if (!item) {
        ReportError(QStringLiteral("No legend item is selected."));
        return;
    }
    TKVRShapeList* layer = m_currentLegend->SelectedShapeList();
    const bool bound = layer && DataGrid->BoundTable() == layer->Table();
    // The grid lets go of the table before the layer is closed, because the table is freed with
    // its layer.
    if (bound) DataGrid->SetDataFields(nullptr);
    // Calls the free function CloseLayer, not the method of this class. It answers whether the
    // layer closed. Only when it did not is the layer still there, and only then is its table read
    // and bound to the grid again; the order of the && keeps a freed layer from being touched.
    if (!::CloseLayer(item) && bound) DataGrid->SetDataFields(layer->Table());
    m_currentCanvas->RedrawLayers();
    m_currentLegend->Refresh();
    ResetToolButtons();
}

void TMainForm::DeleteSubShapes() {
    TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
    if (!layer) return;
    // The children are gathered before the first one is deleted, so the loop does not depend on
    // the parent's list while it shrinks.
    std::vector<TKVRShapeList*> children;
    for (int i = 0; i < layer->ChildCount(); ++i) children.push_back(layer->Children(i));
    for (TKVRShapeList* c : children) delete c;
    if (m_currentLegend->Canvas()) m_currentLegend->Canvas()->RedrawLayers();
    m_currentLegend->Refresh();
}

void TMainForm::CombineShapes(int index) {
    if (index < 0) return;
    QAction* merge = Find(LegendPopupMenu, "MenuItemCombineShapesClick");
    // The merge mode serves one drag: the mark goes off at once, whether the combining succeeds,
    // is refused or is declined.
    merge->setChecked(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back and updates the canvas on each of the returns below as well as after a
    // completed merge.
    struct Restore {
        TMainForm* f;
        ~Restore() {
            QApplication::restoreOverrideCursor();
            f->UpdateCanvas();
        }
    } restore{this};
    m_combineCanvas = m_currentCanvas;
    TKVRShapeList* source = m_currentLegend->SelectedShapeList();
    if (!source) return;
    TKVRShapeList* target = m_currentLegend->GetShapeList(index);
    if (!target) return;
    if (target->ShapeType != source->ShapeType) {
        ReportError(QStringLiteral("Can not combine %1 shape type with %2 shape type.")
                        .arg(target->ShapeTypeName(), source->ShapeTypeName()));
        return;
    }
    if (target == source) {
        ReportError(QStringLiteral("Can not copy a shape onto itself."));
        return;
    }
    if (!AskYesNo(QStringLiteral("Combine shapes %1 ?").arg(target->Name + QStringLiteral(", ") + source->Name))) return;
    // The undo copies belong to the window alone: a copied parent would own
    // them and free them when it closes.
    m_undoTarget = std::make_unique<TKVRShapeList>();
    m_undoTarget->AssignLayer(target);
    m_undoTarget->SetParent(nullptr);
    // The copies and their names are taken before anything is merged. Once target has received the
    // records and its joined name, the earlier state could not be recovered from it.
    m_undoTarget->Name = target->Name;
    m_undoSource = std::make_unique<TKVRShapeList>();
    m_undoSource->AssignLayer(source);
    m_undoSource->SetParent(nullptr);
    m_undoSource->Name = source->Name;
    // The records move to the target, columns matched by name; missing ones are added.
    for (int i = source->ShapeCount() - 1; i >= 0; --i) source->CopyRecordTo(source->Shapes(i), target);
    // Combining "B" into "A" leaves a layer called "A, B". source's name is read here, before the
    // next line frees that layer.
    target->Name = target->Name + QStringLiteral(", ") + source->Name;
    CloseLayer(source);
    m_combinedLayer = target;
}

void TMainForm::UndoLastCombine() {
    // Undo needs both copies and the canvas of the merge. After one undo the copies are gone, so a
    // second call ends here.
    if (!m_undoTarget || !m_undoSource || !m_combineCanvas) return;
    TKVRGISImage* canvas = m_combineCanvas;
    // The layers come back on the canvas where the merge took place, even if another one is
    // current by now. Each is a new layer made from the window's copy, and the canvas takes it
    // over.
    for (std::unique_ptr<TKVRShapeList>* copy : {&m_undoTarget, &m_undoSource}) {
        auto* layer = new TKVRShapeList();
        layer->AssignLayer(copy->get());
        layer->Name = (*copy)->Name;
        canvas->AddShapeList(layer);
    }
    // The member is cleared before the combined layer is closed, so the window keeps no pointer to
    // a freed layer. If the combined layer is gone already, only the two originals come back.
    TKVRShapeList* combined = m_combinedLayer;
    m_undoTarget.reset();
    m_undoSource.reset();
    m_combinedLayer = nullptr;
    if (combined) CloseLayer(combined);
    UpdateCanvas();
}

// ---------------------------------------------------------------------------
// Grid commands: on the layer bound to the grid, skipping records not found

void TMainForm::ShowHideGridRows() {
    TKVRShapeList* layer = DataGrid->TableOwner();
    if (!layer || !m_currentLegend || !m_currentLegend->SelectedItem()) {
        ReportError(QStringLiteral("First select a shape list in the legend"));
        return;
    }
    for (TKVRDataRecord* r : DataGrid->GridModel()->SelectedRecords()) {
        TKVRShapeObject* s = nullptr;
        // The row's shape is found by its record; a selected row without a shape is passed over
        // and keeps its colour.
        for (int i = 0; i < layer->ShapeCount() && !s; ++i)
            if (layer->Shapes(i) && layer->Shapes(i)->Record() == r) s = layer->Shapes(i);
        if (!s) continue;
        s->SetVisible(!s->GetVisible());
        // Flips the lowest byte of the text colour together with the visibility: 0x000000 becomes
        // 0x0000FF, and the next use turns it back. The row's colour shows the state only as long
        // as both change in step.
        r->SetTextColor(r->TextColor() ^ 0xFFu);
    }
    UpdateCanvas();
}

void TMainForm::HighlightGridRows() {
    TKVRShapeList* layer = DataGrid->TableOwner();
    if (!layer || !m_currentLegend || !m_currentLegend->SelectedItem()) {
        ReportError(QStringLiteral("First select a shape list in the legend"));
        return;
    }
    for (TKVRDataRecord* r : DataGrid->GridModel()->SelectedRecords()) {
        for (int i = 0; i < layer->ShapeCount(); ++i) {
            TKVRShapeObject* s = layer->Shapes(i);
            if (!s || s->Record() != r) continue;
            // Each row is switched by itself, so a mixed selection of rows is reversed rather than
            // made uniform. Unselecting takes the shape, selecting its index.
            if (s->Selected()) layer->UnselectShape(s);
            else layer->SelectShape(i);
            break;
        }
    }
    m_currentCanvas->RedrawLayers();
    DataGrid->viewport()->update();
}

void TMainForm::DeleteShapesGridPopupClick() {
    TKVRShapeList* layer = DataGrid->TableOwner();
    if (!layer) return;
    // Deleting a shape frees its record too, so the pointers in this copy can go stale one after
    // another. The loop only compares them with the records of shapes still there and never
    // follows them.
    const std::vector<TKVRDataRecord*> records = DataGrid->GridModel()->SelectedRecords();
    bool any = false;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        for (int i = layer->ShapeCount() - 1; i >= 0; --i) {
            TKVRShapeObject* s = layer->Shapes(i);
            if (s && s->Record() == *it) {
                layer->DeleteShape(i);
                any = true;
                break;
            }
        }
    }
    // When no row had a shape the layer is not marked as changed, and the grid stays bound as it
    // is.
    if (!any) return;
    layer->Modified = true;
    // The rows vanished behind the grid's back, so the table is taken off and bound again for the
    // grid to read it afresh.
    DataGrid->SetDataFields(nullptr);
    DataGrid->SetDataFields(layer->Table());
    if (layer->MapCanvas) layer->MapCanvas->RecalculateExtent();
}

TFormFloatingCharts* TMainForm::QuickChart() {
    auto* window = new TFormFloatingCharts(this);
    ChartGridSelection(DataGrid, window->Frame());
    // Beside the main window: right of it where the screen has room, else
    // inside its right edge.
    const QRect main = frameGeometry();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : main;
    int x = main.right() + 1;
    // With the main window ending at 1200 and a chart 500 wide, the chart starts at 1201 and fits
    // a screen that ends at 1919. With the window ending at 1900 it would not, so it starts at
    // 1900 - 500 - 20 = 1380, but never left of the screen.
    if (x + window->width() > screen.right()) x = std::max(screen.left(), main.right() - window->width() - 20);
    window->move(x, std::max(screen.top(), main.top() + 60));
    window->show();
    return window;
}

namespace {
// The shape of a record in the layer bound to the grid; null when the record
// is not one of that layer's (a record no longer found is skipped).
TKVRShapeObject* ShapeOfRecord(TKVRShapeList* layer, TKVRDataRecord* record) {
    // A null layer is accepted: DataGrid1DeleteRow passes one when the grid shows a table of its
    // own, and gets null back.
    if (!layer || !record || !record->Shape) return nullptr;
    return layer->IndexOfShape(record->Shape) >= 0 ? record->Shape : nullptr;
}
} // namespace

void TMainForm::Locate1Click() {
    // The dialog is built once. Its close button hides it, so the text typed last is still there
    // the next time.
    if (!m_findDialog) {
        // A find dialog of our own: the text and "&Find", kept open beside the grid.
        auto* d = new QDialog(this);
        d->setObjectName(QStringLiteral("FindDialog"));
        d->setWindowTitle(QStringLiteral("Find"));
        auto* edit = new QLineEdit(d);
        edit->setObjectName(QStringLiteral("FindText"));
        auto* find = new QPushButton(QStringLiteral("&Find"), d);
        find->setObjectName(QStringLiteral("ButtonFind"));
        find->setDefault(true);
        auto* close = new QPushButton(QStringLiteral("&Close"), d);
        auto* layout = new QGridLayout(d);
        // The label is the text box's buddy: its "&n" is the box's shortcut,
        // not a character shown.
        auto* label = new QLabel(QStringLiteral("Fi&nd what:"), d);
        label->setObjectName(QStringLiteral("FindLabel"));
        label->setBuddy(edit);
        layout->addWidget(label, 0, 0);
        layout->addWidget(edit, 0, 1);
        layout->addWidget(find, 0, 2);
        layout->addWidget(close, 1, 2);
        // The dialog is not modal, so "&Find" can be pressed while some other command is running;
        // it follows the same m_running rule as the menu items.
        connect(find, &QPushButton::clicked, this, [this, edit] {
            if (m_running > 0) return;
            ++m_running;
            Guarded(QStringLiteral("Find"), [&] { FindDialogFind(edit->text()); });
            --m_running;
        });
        connect(close, &QPushButton::clicked, d, &QDialog::hide);
        m_findDialog = d;
    }
    m_findDialog->show();
    m_findDialog->raise();
}

bool TMainForm::FindDialogFind(const QString& text) {
    TKVRDataField* field = DataGrid->CurrentField();
    TKVRRecords* records = DataGrid->ShownRecords();
    if (!field || !records || text.isEmpty()) return false;
    // The search starts below the current row, so that pressing "&Find" again goes on to the next
    // match and does not stop at the same one.
    int first = DataGrid->DataRow() + 1;
    for (;;) {
        // On the last of ten rows first is 10 and last is 9: there is nothing left to search, and
        // the question comes at once. An empty table gives last = -1 and ends the same way, until
        // the user says no.
        const int last = records->RecordCount() - 1;
        TKVRDataRecord* found =
            first <= last ? records->LocateRange(field->Name(), text, false, last, first) : nullptr;
        if (found) {
            DataGrid->GotoRow(DataGrid->GridModel()->RowOf(found));
            return true;
        }
        if (!AskYesNo(text + QStringLiteral(" not found.  Search from first record?"))) return false;
        DataGrid->GotoRow(0);
        // After a restart row 0 itself is searched too, which starting from the current row plus
        // one would have left out.
        first = 0;
    }
}

void TMainForm::BlinkShapeGridPopupClick() {
    TKVRShapeList* layer = DataGrid->TableOwner();
    if (!layer || !m_currentLegend || !m_currentLegend->SelectedItem()) {
        ReportError(QStringLiteral("First select a shape list in the legend"));
        return;
    }
    // Blinks the shape of the current row alone, however many rows are selected. A row without a
    // shape in this layer does nothing.
    TKVRDataRecord* record = DataGrid->CurrentRecord();
    TKVRShapeObject* shape = ShapeOfRecord(layer, record);
    if (!shape) return;
    layer->BlinkShapeAt(layer->IndexOfShape(shape), ProgramSettings().CanvasBlinkCount,
                        m_currentCanvas->BlinkThenPersist, ProgramSettings().CanvasBlinkRate);
    if (m_currentCanvas->BlinkThenPersist) m_currentCanvas->RedrawLayers();
}

void TMainForm::GridClipboardCommand(int which) {
    if (m_currentCanvas->LayerCount() == 0) {
        ReportError(NoFileText(), TMessageKind::mkInformation);
        return;
    }
    // which is 0 for copy, 1 for paste and anything else for undo, as BuildPopups passes it.
    // Copying changes nothing, so only the other two mark the layer as changed.
    if (which == 0) DataGrid->CopyToClipboard();
    else if (which == 1) DataGrid->PasteFromClipboard();
    else DataGrid->Undo();
    if (which != 0)
        if (TKVRShapeList* layer = DataGrid->TableOwner()) layer->Modified = true;
}

void TMainForm::SaveAsGridPopupClick() {
    if (m_currentCanvas->LayerCount() == 0) {
        ReportError(NoFileText(), TMessageKind::mkInformation);
        return;
    }
    // Saves the table of the layer selected in the legend, which can be another one than the grid
    // is showing.
    TKVRShapeList* layer = m_currentLegend ? m_currentLegend->SelectedShapeList() : nullptr;
    if (layer && DataModuleGlobal()) DataModuleGlobal()->SaveDataTable(nullptr, layer->Table());
}

void TMainForm::AutoSizeGridPopupClick() {
    QAction* a = Find(DataGridPopupMenu, "AutoSizeGridPopupClick");
    // The mark has already been flipped when this runs, so it is the new state, and it is handed
    // on unchanged.
    DataGrid->SetAutoSizeColumns(a->isChecked());
}

void TMainForm::AddRowsGridPopupClick() {
    DataGrid->AppendRow();
    // The count is read after the append and may still be 0, since DataGrid1AddRow can refuse the
    // row; then there is no row to scroll to.
    if (DataGrid->GridModel()->rowCount() > 0) DataGrid->ScrollToRow(DataGrid->GridModel()->rowCount() - 1);
    DataGrid->viewport()->update();
}

void TMainForm::Insertrow1Click() { DataGrid->InsertRows(); }

void TMainForm::DeleteRowsGridPopupClick() {
    // Each row goes through DataGrid1DeleteRow, which removes the shape with it. The map's extent
    // is therefore worked out again, but only when something was deleted.
    if (DataGrid->DeleteSelectedRows() > 0)
        if (TKVRShapeList* layer = DataGrid->TableOwner()) {
            layer->Modified = true;
            if (layer->MapCanvas) layer->MapCanvas->RecalculateExtent();
        }
    UpdateCanvas();
}

void TMainForm::ClearRow1Click() {
    DataGrid->ClearSelectedRows();
    // Modified is what SaveWorkspace goes by: a layer from a file that is not marked is not
    // written again, and a change left unmarked here would be missing from the file.
    if (TKVRShapeList* layer = DataGrid->TableOwner()) layer->Modified = true;
}

void TMainForm::DataGrid1AddRow(bool& handled, int) {
    // A table the grid owns belongs to no layer, so the owner is not asked for in that case.
    TKVRShapeList* layer = DataGrid->OwnsTable() ? nullptr : DataGrid->TableOwner();
    if (!layer) {
        // A table of its own (no layer bound): the grid adds the row itself.
        if (!DataGrid->BoundTable() || DataGrid->OwnsTable()) return;
        ReportError(NoFileText(), TMessageKind::mkInformation);
        handled = true;
        return;
    }
    // A point layer's new row is a new point with its record; the grid then
    // places that record at the row asked for. Any other layer gets the
    // grid's empty record: a row without a shape (written as a null shape).
    layer->Modified = true;
    if (layer->ShapeType != stPoint) return;
    layer->NewShape();
    // NewShape added the record directly to the table, so the model has to count its rows again
    // before the grid places the new one.
    DataGrid->GridModel()->Reset();
}

void TMainForm::DataGrid1DeleteRow(bool& handled, int dataRow) {
    // Set before anything else, so that the grid does not delete a row by itself, not even when
    // the record turns out to be missing.
    handled = true;
    TKVRDataFields* table = DataGrid->GetDataFields();
    TKVRDataRecord* record = dataRow >= 0 ? table->Records()->GetRecord(dataRow) : nullptr;
    if (!record) return; // a row no longer there is skipped
    TKVRShapeList* layer = DataGrid->OwnsTable() ? nullptr : DataGrid->TableOwner();
    if (TKVRShapeObject* shape = ShapeOfRecord(layer, record)) {
        layer->DeleteShape(layer->IndexOfShape(shape)); // frees the record too
    } else {
        // DeleteRecord only takes the record out of the table, so it is freed here. The branch
        // above must not do the same, as the shape has already taken its record along.
        table->DeleteRecord(dataRow);
        delete record;
    }
    if (layer) layer->Modified = true;
    DataGrid->GridModel()->Reset();
}

// ---------------------------------------------------------------------------
// Files

void TMainForm::BindLayerToGrid(TKVRShapeList* layer) {
    if (!layer) return;
    // A layer that has a grid already keeps it, and a table this grid already shows is not bound
    // again, so the grid is not reset needlessly.
    if (!layer->GetDataGrid() && DataGrid->BoundTable() != layer->Table()) DataGrid->SetDataFields(layer->Table());
}

void TMainForm::AddLayerToWindow(TKVRShapeList* layer) {
    // Null is accepted, so callers can pass on the result of an open method as it is; a file that
    // could not be read then simply adds nothing.
    if (!layer) return;
    BindLayerToGrid(layer);
    const bool fill = ProgramSettings().FillShape;
    layer->Styles().Filled = fill;
    if (!fill) {
        // The shapes were made with the layer's earlier look: they take its
        // unfilled one, so that map and legend show the same symbol.
        layer->Styles().Brush.SetStyle(bsClear);
        layer->UnselectAll();
    }
    if (layer->ShapeType == stPoint) EnablePointLayerItems(true);
    EnableLayerItems(true);
    layer->SetAreaDivisor(ProgramAreaDivisor);
    if (TKVRGISImage* c = layer->MapCanvas ? layer->MapCanvas : m_currentCanvas) {
        // A ZoomLevel of 0 returns to the whole view before the extent is recalculated, so the new
        // layer is in sight. The layer's own canvas is used when it has one, and it need not be
        // the current one.
        c->ZoomLevel = 0;
        c->RecalculateExtent();
    }
}

void TMainForm::RecordOpened(const QString& fileName) {
    // The full path is stored, so the entry is found again whatever folder the program runs in.
    // Before the colons RecentFiles names the namespace; as an argument it is the window's list.
    RecentFiles::Add(RecentFiles, QFileInfo(fileName).absoluteFilePath());
    ReopenMenu->setEnabled(true);
}

TKVRShapeList* TMainForm::OpenOverlayFile(const QString& fileName) {
    const TKVRShapeFileType type = FileTypeOfName(fileName);
    if (type != sftShapeFile && type != sftDXF && type != sftMapInfo) {
        ReportError(QStringLiteral("%1 is not an overlay file (.shp, .dxf or .mif).").arg(fileName));
        return nullptr;
    }
    if (TDataModuleGlobal* dm = DataModuleGlobal()) {
        // The data module may already have put the layer on the canvas, so it is added below only
        // when it is not there; a second insertion would list the same object twice.
        TKVRShapeList* l = dm->OpenShapeFile(fileName, StatusPanels[2], m_currentCanvas, ProgressBar);
        if (!l) return nullptr;
        if (l->Name.isEmpty()) l->Name = QFileInfo(fileName).fileName();
        if (!m_currentCanvas->ContainsShapeList(l)) m_currentCanvas->AddShapeList(l);
        AdoptLayer(l);
        RecordOpened(fileName);
        const QStringList errors = dm->GISReadWrite.Errors();
        if (!errors.isEmpty() && AskYesNo(QStringLiteral("There were import errors.  Do you want to see the error log?"))) {
            // The log is a separate window that stays open beside the work and frees itself when
            // closed, so nobody keeps a pointer to it.
            auto* log = new TFormCommonErrorLog(this);
            log->setAttribute(Qt::WA_DeleteOnClose);
            log->SetErrors(errors);
            log->show();
        }
        return l;
    }
    // Without a data module (tools and tests): the reader directly.
    auto layer = std::make_unique<TKVRShapeList>();
    layer->Name = QFileInfo(fileName).completeBaseName();
    TKVRGISReadWrite reader;
    reader.ImageCanvas = m_currentCanvas;
    reader.OnProgress = WindowProgress();
    reader.SetFileType(type);
    reader.ImportFileName = fileName;
    reader.SetShapeList(layer.get());
    // Read answers true on failure, the reverse of Write in SaveWorkspace. The reader's pointer is
    // cleared next, before the layer is either freed or passed to the canvas.
    const bool failed = reader.Read();
    reader.SetShapeList(nullptr);
    if (failed) return nullptr;
    TKVRShapeList* l = layer.release();
    if (!m_currentCanvas->ContainsShapeList(l)) m_currentCanvas->AddShapeList(l);
    AdoptLayer(l);
    RecordOpened(fileName);
    if (!reader.Errors().isEmpty() &&
        AskYesNo(QStringLiteral("There were import errors.  Do you want to see the error log?"))) {
        auto* log = new TFormCommonErrorLog(this);
        log->setAttribute(Qt::WA_DeleteOnClose);
        log->SetErrors(reader.Errors());
        log->show();
    }
    return l;
}

void TMainForm::OpenOverlayFile1Click() {
    // Lets the window repaint after the menu closes. User input is held back, so no second command
    // can start from here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    using ProgramPaths::TSaveDialogKind;
    const QStringList files =
        ChooseOpenFiles(QStringLiteral("Open Shapes"),
                        ProgramPaths::StartFolder(ProgramSettings().OverlayFolder, TSaveDialogKind::OpenVector),
                        QStringLiteral("Shape File (*.shp);;Data Exchange Format (*.dxf);;Map Info Exchange Format (*.mif)"),
                        true);
    if (!files.isEmpty()) ProgramPaths::RememberFolder(TSaveDialogKind::OpenVector, files.first());
    for (const QString& f : files) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The canvas draws once, when the layer is read, placed and zoomed,
        // not also on the way (inserting the layer and zooming each redraw).
        TKVRGISImage* canvas = m_currentCanvas;
        // The earlier value is kept rather than assuming true, and the canvas is held in a local
        // variable, so the same canvas gets its own setting back on both the normal and the
        // exception path.
        const bool drawing = canvas->DrawingEnabled;
        canvas->DrawingEnabled = false;
        TKVRShapeList* layer = nullptr;
        try {
            layer = OpenOverlayFile(f);
            AddLayerToWindow(layer);
        } catch (...) {
            canvas->DrawingEnabled = drawing;
            canvas->RedrawLayers();
            throw;
        }
        canvas->DrawingEnabled = drawing;
        canvas->RedrawLayers();
    }
}

void TMainForm::OpenImageFile1Click() {
    using ProgramPaths::TSaveDialogKind;
    const QStringList files = ChooseOpenFiles(
        QStringLiteral("Open Map Image File"),
        ProgramPaths::StartFolder(ProgramSettings().OpenFolder, TSaveDialogKind::OpenImage),
        QStringLiteral("All (*.bmp *.png *.jpg *.jpeg);;Bitmap (*.bmp);;Portable Network Graphics (*.png);;JPEG (*.jpg *.jpeg)"),
        false);
    if (files.isEmpty()) return;
    ProgramPaths::RememberFolder(TSaveDialogKind::OpenImage, files.first());
    // The file enters the recent list only when the picture was really added.
    if (m_currentCanvas->AddImageLayer(files.first())) {
        RecordOpened(files.first());
        m_currentCanvas->RecalculateExtent();
        UpdateCanvas();
    }
}

bool TMainForm::SaveWorkspace(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    ProgramSettings().WorkspaceFolder = folder;
    QStringList lines;
    // used holds the file names taken in this folder. It is filled first with those of the
    // unchanged layers and then passed to WorkspaceLayerFileName, so that two layers do not end up
    // in one file.
    QStringList used;
    QStringList dropped;
    // A layer has changes of its own when its shapes or its table changed since
    // it was read or last written.
    const auto changed = [](TKVRShapeList* layer) { return layer->Modified || layer->Records()->Modified(); };
    // Files of the canvas's unchanged layers that already lie in the folder are
    // kept: a layer written there takes another name rather than replace one.
    for (TKVRShapeList* layer : m_currentCanvas->ShapeLists) {
        const QFileInfo own(layer->FileName);
        if (!changed(layer) && own.isAbsolute() && own.isFile() && own.absolutePath() == QDir(folder).absolutePath())
            used.append(own.fileName());
    }
    // From the top of the drawing order to the bottom, each line put first: the
    // file lists the bottom layer first.
    for (TKVRGISObject* object : m_currentCanvas->Layers()) {
        // Only shape layers go into a workspace; any other object on the canvas, an image for
        // instance, is passed over.
        auto* layer = dynamic_cast<TKVRShapeList*>(object);
        if (!layer) continue;
        // A layer made here (an analysis output, say) has a bare name as its file
        // name, which must not be taken as a file of the working folder.
        const QFileInfo own(layer->FileName);
        const bool fromFile = !layer->FileName.isEmpty() && own.isAbsolute() && own.isFile();
        // An unchanged layer with a file of its own is not written: its line just names that file.
        // Changed layers and those without a file are written first, so that the line matches what
        // is on the disk.
        if (!fromFile || changed(layer)) {
            // Written into the workspace's folder, so that the line's full path
            // finds it again wherever the program is started.
            const QString target = WorkspaceLayerFileName(*layer, folder, used);
            bool write = true;
            // Saying no has two outcomes. A layer that has a file is listed with that file and
            // stays marked as changed, so its line leads to the earlier contents; one that was
            // never saved can not be listed and is dropped.
            if (ProgramSettings().ConfirmWorkspaceOverwrite && QFileInfo::exists(target))
                write = AskYesNo(QStringLiteral("Overwrite ") + target);
            if (write) {
                TKVRGISReadWrite writer;
                writer.SetShowErrorsToUser(true); // a layer that can not be written says why
                writer.SetFileType(sftShapeFile);
                writer.SetShapeList(layer);
                writer.ImportFileName = layer->FileName;
                writer.ExportFileName = target;
                QApplication::setOverrideCursor(Qt::WaitCursor);
                const bool ok = writer.Write();
                writer.SetShapeList(nullptr);
                QApplication::restoreOverrideCursor();
                // Stops without writing the workspace file. Layers written before this one keep
                // their new file names and count as saved.
                if (!ok) return false;
                // The file holds the whole layer now: nothing of it is left unsaved.
                layer->FileName = target;
                layer->FromFile = true;
                layer->Modified = false;
                layer->Records()->SetModified(false);
            } else if (!fromFile) {
                // A never-saved layer has no file to name: its line is dropped.
                dropped << layer->Name;
                continue;
            }
        }
        QString error;
        const QString line = WorkspaceLine(*layer, &error);
        if (line.isEmpty()) {
            ReportError(error);
            return false;
        }
        // Putting each line first turns the order round: layers A, B, C from the top give a file
        // that reads C, B, A.
        lines.prepend(line);
    }
    if (!dropped.isEmpty())
        ReportError(QStringLiteral("These layers were not saved and are left out of the workspace: ") +
                        dropped.join(QStringLiteral(", ")),
                    TMessageKind::mkInformation);
    // With no line to write, because there are no shape layers or all were dropped, no workspace
    // file is made and an existing one stays as it is; this still counts as success.
    if (lines.isEmpty()) return true;
    QString error;
    if (!WriteWorkspaceFile(fileName, lines, error)) {
        ReportError(error);
        return false;
    }
    RecordOpened(fileName);
    return true;
}

void TMainForm::SaveWorkspaceMenuItemClick() {
    const QString f = ChooseSaveFile(
        QStringLiteral("Save Workspace"),
        ProgramPaths::StartFolder(ProgramSettings().WorkspaceFolder, ProgramPaths::TSaveDialogKind::Workspace),
        QStringLiteral("Workspace (*.wsp)"));
    if (f.isEmpty()) return;
    ProgramPaths::RememberFolder(ProgramPaths::TSaveDialogKind::Workspace, f);
    // The extension is added only when missing, in any spelling of its letters: "map" becomes
    // "map.wsp", "map.WSP" stays.
    SaveWorkspace(f.endsWith(QLatin1String(".wsp"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".wsp"));
}

int TMainForm::OpenWorkspace(const QString& fileName) {
    if (TDataModuleGlobal* dm = DataModuleGlobal()) {
        const int opened = dm->OpenWorkspace(fileName, m_currentCanvas, ProgressBar, StatusPanels[2],
                                             [this](const TTableDescriptor& d, TKVRDataSet* ds) {
                                                 return BuildLayerFromTable(d.Name, d.FileKind, ds);
                                             });
        // Goes over all shape layers of the canvas, because the data module reports only a number
        // and not which layers are new.
        for (TKVRShapeList* l : m_currentCanvas->ShapeLists) {
            AdoptLayer(l);
            if (l->ShapeType == stPoint) EnablePointLayerItems(true);
        }
        if (m_currentCanvas->LayerCount() > 0) {
            EnableLayerItems(true);
            if (TKVRShapeList* top = m_currentCanvas->GetShapeList(0)) BindLayerToGrid(top);
        }
        m_currentCanvas->ZoomLevel = 0;
        m_currentCanvas->RecalculateExtent();
        UpdateCanvas();
        RecordOpened(fileName);
        return opened;
    }
    // Without a data module the file is read here, entry by entry. One unreadable layer is skipped
    // and the others still open; only when the workspace file itself can not be read does nothing
    // open.
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    if (!ReadWorkspaceFile(fileName, entries, errors)) {
        ReportError(errors.join(QLatin1Char('\n')));
        return 0;
    }
    int opened = 0;
    for (const TWorkspaceEntry& e : entries) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A file that is on the canvas already is not opened a second time, so opening the same
        // workspace twice does not double its layers, and those do not count in the result either.
        bool already = false;
        for (TKVRShapeList* l : m_currentCanvas->ShapeLists)
            if (QFileInfo(l->FileName) == QFileInfo(e.File)) already = true;
        if (already) continue;
        TKVRShapeList* layer = OpenOverlayFile(e.File);
        if (!layer) continue;
        ApplyWorkspaceEntry(*layer, e, ProgramSettings().FillShape);
        // A layer read at the bottom of the file goes below those read before it.
        const auto& layers = m_currentCanvas->Layers();
        // Each layer read goes to position 0, ahead of those read before it. A file that lists C,
        // B, A therefore ends as A, B, C, the order SaveWorkspace started from.
        for (int i = 0; i < int(layers.size()); ++i)
            if (layers[size_t(i)] == layer && i != 0) m_currentCanvas->MoveLayer(i, 0);
        BindLayerToGrid(layer);
        EnableLayerItems(true);
        if (layer->ShapeType == stPoint) EnablePointLayerItems(true);
        ++opened;
    }
    if (!errors.isEmpty()) ReportError(errors.join(QLatin1Char('\n')), TMessageKind::mkWarning);
    m_currentCanvas->ZoomLevel = 0;
    m_currentCanvas->RecalculateExtent();
    UpdateCanvas();
    RecordOpened(fileName);
    return opened;
}

void TMainForm::OpenWorkspaceMenuItemClick() {
    // Opening a workspace leaves the workspace folder setting as it is; only
    // this run's open dialogs remember where it was.
    using ProgramPaths::TSaveDialogKind;
    const QStringList f = ChooseOpenFiles(
        QStringLiteral("Open Workspace"),
        ProgramPaths::StartFolder(ProgramSettings().WorkspaceFolder, TSaveDialogKind::OpenWorkspace),
        QStringLiteral("Workspace (*.wsp)"), false);
    if (f.isEmpty()) return;
    ProgramPaths::RememberFolder(TSaveDialogKind::OpenWorkspace, f.first());
    OpenWorkspace(f.first());
}

void TMainForm::Files1Click() {
    ReopenMenu->setEnabled(int(RecentFiles.Items.size()) > 0);
    RebuildReopenMenu();
}

void TMainForm::RebuildReopenMenu() {
    // Costs nothing while the list is unchanged. Code that changes the list must set Modified, or
    // the menu goes on showing the old entries.
    if (!RecentFiles.Modified) return;
    ReopenMenu->clear();
    // Duplicates go before the list is trimmed, so that they do not take places from files that
    // would otherwise still fit.
    RecentFiles::RemoveCaseDuplicates(RecentFiles);
    RecentFiles::Trim(RecentFiles);
    const QIcon icons[5] = {style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                            style()->standardIcon(QStyle::SP_DriveNetIcon),
                            style()->standardIcon(QStyle::SP_FileDialogListView),
                            style()->standardIcon(QStyle::SP_DesktopIcon), style()->standardIcon(QStyle::SP_FileIcon)};
    for (int i = 0; i < int(RecentFiles.Items.size()); ++i) {
        const QFileInfo info(RecentFiles.Items[i]);
        const QString ext = QLatin1Char('.') + info.suffix();
        // An index into icons above; 4 is the plain file icon for every extension not named below.
        // A .shp file gets 1, a .dbf file 0.
        int image = 4;
        if (ext == QLatin1String(".dbf")) image = 0;
        else if (ext == QLatin1String(".shp") || ext == QLatin1String(".mif") || ext == QLatin1String(".dxf")) image = 1;
        else if (ext == QLatin1String(".xls")) image = 2;
        else if (ext == QLatin1String(".bmp") || ext == QLatin1String(".jpg") || ext == QLatin1String(".tif")) image = 3;
        QString caption = info.fileName();
        // Qt reads a single & as the mark of a shortcut letter, so those in file names are
        // doubled. This must come before the number is put in front, whose own & is meant as a
        // shortcut: the first entry "R&D.shp" becomes "&1 R&&D.shp". From the tenth entry on there
        // is no number.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (i < 9) caption = QStringLiteral("&%1 ").arg(i + 1) + caption;
        QAction* a = ReopenMenu->addAction(icons[image], caption);
        a->setToolTip(RecentFiles.Items[i]);
        // Only the position is captured, not the path. That holds because the menu is rebuilt
        // after the list changes, and OpenedFileMenuItemClick checks the range again.
        connect(a, &QAction::triggered, this, [this, i] {
            if (m_running > 0) return;
            ++m_running;
            Guarded(QStringLiteral("Reopen Files"), [this, i] { OpenedFileMenuItemClick(i); });
            --m_running;
        });
    }
    RecentFiles.Modified = false;
}

void TMainForm::OpenedFileMenuItemClick(int index) {
    if (index < 0 || index >= int(RecentFiles.Items.size())) return;
    // A copy, because opening the file moves entries in the list through RecordOpened, and index
    // may then stand for another file. The removal at the end looks the path up anew for the same
    // reason.
    const QString path = RecentFiles.Items[index];
    const QString name = QFileInfo(path).fileName();
    // Files are compared by name without the folder, so a file of the same name from another
    // folder also counts as open.
    for (TKVRShapeList* l : m_currentCanvas->ShapeLists)
        if (l->Name == name || QFileInfo(l->FileName).fileName() == name) {
            ReportError(QStringLiteral(" \r\rFile is allready open."), TMessageKind::mkInformation);
            return;
        }
    const QString ext = QFileInfo(path).suffix().toLower();
    const bool exists = QFileInfo::exists(path);
    if (ext == QLatin1String("wsp") && exists) {
        OpenWorkspace(path);
        return;
    }
    // A picture comes back as the picture command opened it.
    if (exists && QStringList{QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}
                      .contains(ext)) {
        if (m_currentCanvas->AddImageLayer(path)) {
            RecordOpened(path);
            m_currentCanvas->RecalculateExtent();
            UpdateCanvas();
            return;
        }
    }
    // Overlays through the overlay reader (which offers its import errors),
    // tables and every other data file through the data module's open command.
    TKVRShapeList* layer = nullptr;
    if (exists) {
        // Without a data module everything goes to the overlay reader, which tells the user when
        // it does not know the type.
        const TKVRShapeFileType type = FileTypeOfName(path);
        layer = type == sftShapeFile || type == sftDXF || type == sftMapInfo || !DataModuleGlobal()
                    ? OpenOverlayFile(path)
                    : OpenDataFilePath(path);
    }
    if (layer) {
        BindLayerToGrid(layer);
        if (layer->ShapeType == stPoint) EnablePointLayerItems(true);
        EnableLayerItems(true);
        layer->SetAreaDivisor(ProgramAreaDivisor);
        UpdateCanvas();
        return;
    }
    // Reached when the file is missing or could not be read. The entry goes only if the user
    // agrees, since a file on a drive not connected just now may come back.
    if (AskYesNo(QStringLiteral("Remove \"%1\" from available file list?").arg(name))) {
        RecentFiles::Delete(RecentFiles, RecentFiles.Items.indexOf(path));
        RecentFiles.Modified = true;
    }
}

bool TMainForm::SaveRecentFiles() {
    const bool ok = RecentFiles::Save(RecentFiles, RecentFiles::FileName());
    if (!ok) ReportError(QStringLiteral("Could not save the list of recently used files to %1.").arg(RecentFiles::FileName()));
    return ok;
}

void TMainForm::AfterCloseFiles() {
    // The commands are switched off only when the last layer has gone; with others still open they
    // stay as they are.
    if (m_currentCanvas->LayerCount() == 0) {
        EnableLayerItems(false);
        ResetToolButtons();
    }
    UpdateCanvas();
}

void TMainForm::CloseLayer(TKVRShapeList* layer) {
    if (!layer) return;
    // The order counts: the grid lets go of the table, the canvas of the layer, and only then is
    // the layer freed. The caller's pointer is invalid afterwards.
    if (DataGrid->BoundTable() == layer->Table()) DataGrid->SetDataFields(nullptr);
    if (layer->MapCanvas) layer->MapCanvas->RemoveShapeList(layer);
    delete layer;
}

void TMainForm::OpenCommandLineFiles(const QStringList& files) {
    for (const QString& f : files) {
        if (f.endsWith(QLatin1String(".wsp"), Qt::CaseInsensitive)) {
            OpenWorkspace(f);
        } else if (FileTypeOfName(f) == sftShapeFile || FileTypeOfName(f) == sftDXF || FileTypeOfName(f) == sftMapInfo) {
            // A file that could not be opened gives null, which AddLayerToWindow ignores, so the
            // remaining files are still opened.
            AddLayerToWindow(OpenOverlayFile(f));
        } else {
            ReportError(QStringLiteral("%1 is not an overlay file (.shp, .dxf or .mif) or a workspace (.wsp).").arg(f));
        }
    }
}

TKVRShapeList* TMainForm::BuildLayerFromTable(const QString& name, int kind, TKVRDataSet* dataSet) {
    // Carries name and kind over into the descriptor the file-variables form expects. Workspaces,
    // data files and queries all come through here when the data module needs a layer built from a
    // table.
    TTableLayerDescriptor d;
    d.Name = name;
    d.FileKind = kind;
    return TFileVariablesForm::BuildLayerFromTable(d, dataSet, this);
}

void TMainForm::OpenDataFile1Click() {
    TDataModuleGlobal* dm = DataModuleGlobal();
    if (!dm) return;
    dm->GISReadWrite.ImageCanvas = m_currentCanvas;
    using ProgramPaths::TSaveDialogKind;
    dm->OpenDataDialog.InitialDir = ProgramPaths::StartFolder(ProgramSettings().OpenFolder, TSaveDialogKind::OpenData);
    if (!dm->OpenDataDialog.Execute(this)) return;
    ProgramPaths::RememberFolder(TSaveDialogKind::OpenData, dm->OpenDataDialog.FileName);
    // The list is copied out of the data module's dialog, because events run between the files and
    // the dialog object is shared.
    const QStringList files = dm->OpenDataDialog.Files;
    for (const QString& f : files) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        AddLayerToWindow(OpenDataFilePath(f));
    }
}

TKVRShapeList* TMainForm::OpenDataFilePath(const QString& fileName) {
    TDataModuleGlobal* dm = DataModuleGlobal();
    if (!dm) return nullptr;
    dm->GISReadWrite.ImageCanvas = m_currentCanvas;
    TKVRShapeList* layer = dm->OpenDataFile(fileName, m_currentCanvas, ProgressBar, StatusPanels[2],
                                            [this](const TTableDescriptor& d, TKVRDataSet* ds) {
                                                return BuildLayerFromTable(d.Name, d.FileKind, ds);
                                            });
    if (!layer) return nullptr;
    if (!m_currentCanvas->ContainsShapeList(layer)) m_currentCanvas->AddShapeList(layer);
    AdoptLayer(layer);
    // RecordOpened is not called here as it is for overlays; the list is only cleared of
    // duplicates and its menu enabled.
    RecentFiles::RemoveCaseDuplicates(RecentFiles);
    ReopenMenu->setEnabled(true);
    return layer;
}

void TMainForm::CloseFiles1Click() {
    TCloseFiles dialog(this);
    dialog.SetCanvas(m_currentCanvas);
    dialog.OnHelp = [this](const QString& topic) { ShowHelpTopic(this, topic); };
    ExecDialog(dialog);
    // Runs whatever the dialog answered, since layers may have been closed in it before it was
    // cancelled.
    AfterCloseFiles();
}

TKVRShapeList* TMainForm::ApplySQLQuery(QObject*, TKVRDataSet* dataSet, const QString& sql) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TDataModuleGlobal* dm = DataModuleGlobal();
    auto* exported = dynamic_cast<TSqlDataSet*>(dataSet);
    // Only a TSqlDataSet has the connection and statement needed below; any other data set is
    // refused without a message.
    if (!dm || !exported) return nullptr;
    Q_UNUSED(sql); // the builder's data set holds the checked statement
    dm->GISReadWrite.ImageCanvas = m_currentCanvas;
    // "UnNamedSQL_" and the milliseconds since midnight, made unique within a millisecond.
    QString name = QStringLiteral("UnNamedSQL_") + QString::number(QTime::currentTime().msecsSinceStartOfDay());
    // m_lastSqlName keeps the name without its suffix, so the comparison works for a third query
    // too: at noon exactly the names run UnNamedSQL_43200000, UnNamedSQL_43200000_1,
    // UnNamedSQL_43200000_2.
    if (name == m_lastSqlName) {
        name += QStringLiteral("_") + QString::number(++m_sqlSameName);
    } else {
        m_lastSqlName = name;
        m_sqlSameName = 0;
    }
    // The data module's shared query runs the builder's statement on the
    // builder's connection; it is opened before the file-variables dialog lists
    // its columns, and the layer keeps the shared query (which outlives the
    // builder and its connection) as its data set.
    TSqlDataSet& query = dm->DatabasePaths().Query();
    query.SetDatabase(exported->Database());
    query.SetSQL(exported->SQL());
    struct Release {
        TSqlDataSet& Query;
        ~Release() { Query.SetDatabase(QSqlDatabase()); } // closes it too
    } release{query};
    TKVRShapeList* layer = dm->LoadTableAsLayer(
        QString(), tkDbase,
        [this](const TTableDescriptor& d, TKVRDataSet* ds) { return BuildLayerFromTable(d.Name, d.FileKind, ds); },
        TTableDescriptor{name, tkDbase}, &query);
    if (!layer) {
        // Three ways to get no layer: an error of the query, a query without rows, or neither, as
        // when the user cancels the dialog. The last needs no message. The query is still open
        // here, because release acts only on leaving the method.
        if (!query.LastError().isEmpty()) ReportError(query.LastError());
        else if (query.Active() && query.RecordCount() == 0)
            ReportError(QStringLiteral("The query returned no rows."), TMessageKind::mkInformation);
        return nullptr;
    }
    if (layer->Name.isEmpty()) layer->Name = name;
    if (!m_currentCanvas->ContainsShapeList(layer)) m_currentCanvas->AddShapeList(layer);
    AdoptLayer(layer);
    EnableLayerItems(true);
    if (layer->ShapeType == stPoint) EnablePointLayerItems(true);
    BindLayerToGrid(layer);
    m_currentCanvas->RecalculateExtent();
    UpdateCanvas();
    return layer;
}

namespace {
// Takes every point's coordinates from the layer's X and Y columns ("E" and "N"
// prefixes read as in tables); points whose cells hold no coordinate keep their place.
void PlacePointsFromColumns(TKVRShapeList* layer) {
    if (!layer || layer->ShapeType != stPoint) return;
    const TVarStr& v = layer->FileParameters().Variables();
    TKVRDataFields* table = layer->Table();
    const TKVRDataField* xf = v.XVariable.isEmpty() ? nullptr : table->FieldByName(v.XVariable);
    const TKVRDataField* yf = v.YVariable.isEmpty() ? nullptr : table->FieldByName(v.YVariable);
    // Both columns are needed. With one missing, or its name left empty, every point keeps its
    // place.
    if (!xf || !yf) return;
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        // Missing shapes, shapes of another class and points without a record are passed over,
        // since there is no row to read from.
        auto* point = dynamic_cast<TKVRPointShape*>(layer->Shapes(i));
        if (!point || !point->Record()) continue;
        point->XYFromFieldIndexes(xf->GetIndex(), yf->GetIndex());
    }
    layer->RecalcExtent();
}
} // namespace

void TMainForm::WebServiceDataReceived(QObject*, int, std::unique_ptr<TKVRShapeList> layer) {
    if (!layer) return;
    // The dialog offers the layer's columns, the remembered names chosen where the
    // layer has them.
    TProgramSettings& s = ProgramSettings();
    TVarStr& v = layer->FileParameters().Variables();
    TKVRDataFields* table = layer->Table();
    // A remembered column name is used only when this table has such a column; otherwise the
    // layer's own value stays as the dialog's starting choice.
    if (table->FieldByName(s.XVariables)) v.XVariable = s.XVariables;
    if (table->FieldByName(s.YVariables)) v.YVariable = s.YVariables;
    if (table->FieldByName(s.DateVariable)) v.DateVariable = s.DateVariable;
    {
        TFileVariablesForm dialog(this);
        dialog.RYNOnHelp = [this](QObject* sender, const QString& topic) { ShowHelpTopic(sender, topic); };
        dialog.FillFromLayer(layer.get());
        // The layer is still owned by the parameter here, so returning frees it. The dialog, which
        // was filled from it, is destroyed before that because it lives in the inner block.
        if (ExecDialog(dialog) == QDialog::Rejected) return; // the layer is dropped
    }
    // The dialog's choices are read back from the program settings. v refers into the layer
    // itself, so this has to happen before the replot at the end, which takes the coordinates from
    // the columns named here.
    v.XVariable = s.XVariables;
    v.YVariable = s.YVariables;
    v.DateVariable = s.DateVariable;
    layer->Visible = s.PlotDataFileOnOpen;
    TKVRShapeList* l = layer.release();
    if (!m_currentCanvas->ContainsShapeList(l)) m_currentCanvas->AddShapeList(l);
    AdoptLayer(l);
    AddLayerToWindow(l);
    // Comes last, when the layer is on the canvas and its column names are set: the replot places
    // its points from those columns and then works out the extent again.
    MenuReplotClick();
}

void TMainForm::MenuReplotClick() {
    // Covers every shape layer of the canvas; those that are not point layers are passed over in
    // the helper. The canvas extent is worked out once, after all of them are placed.
    for (TKVRShapeList* layer : m_currentCanvas->ShapeLists) PlacePointsFromColumns(layer);
    m_currentCanvas->RecalculateExtent();
    UpdateCanvas();
}
