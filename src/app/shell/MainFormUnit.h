#pragma once
// The main window: canvas pages beside a page control of legends, data frame and
// output log, the menus, toolbar and pop-ups built from the command table, the
// status bar with its progress bar, the floating hosts, the recently-used files
// and workspaces, and the commands on canvases, legends, grid and log.
#include <QColor>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/shell/CommandTable.h"
#include "app/shell/RecentFiles.h"
#include "model/GISShapeBase.h"
#include "model/Progress.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QUrl;
class TFloatingHost;
class TFormOverlayData;
class TFormOutputLog;
class TFormFloatingLegend;
class TFormCleanShape;
class TSimulatedDataForm;
class TFormShapeID;
class TFormShapeListsOfType;
class TFrameKVRData;
class TFormFloatingCharts;
class TFrameMemo;
class TKVRDataGrid;
class TKVRGISImage;
class TKVRImageLayer;
class TKVRLegend;
class TKVRShapeList;
class TKVRDataSet;
class TQuickTipForm;
class TRYNRegIniFile;
class TRynHelp;
class TUserPreferencesForm;

// The drag format of a layer dragged from a legend: its serial number, never its address.
inline constexpr char LayerMimeType[] = "application/x-ostrel-layer";
inline constexpr char DataPageMimeType[] = "application/x-ostrel-data-page";

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TRYNRegIniFile& store, QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- State ----
    TKVRGISImage* CurrentCanvas() const { return m_currentCanvas; }
    TFormCleanShape* CleanShapesWindow() const;
    TSimulatedDataForm* SimulatedDataWindow() const;
    TKVRLegend* CurrentLegend() const { return m_currentLegend; }
    TKVRGISImage* GISImage1 = nullptr;
    TKVRDataGrid* DataGrid = nullptr;
    TFrameKVRData* DataFrame = nullptr;
    TFrameMemo* LogFrame = nullptr;
    QTextEdit* OutputLog = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QTabWidget* DataPageControl = nullptr;
    QTabWidget* CanvasPageControl = nullptr;
    QSplitter* Splitter1 = nullptr;
    QStackedWidget* LegendStack = nullptr;
    QWidget* LegendPage = nullptr;
    QWidget* DataPage = nullptr;
    QWidget* LogPage = nullptr;
    QWidget* HelpCanvasPage = nullptr;
    QWidget* SpareDataPage = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusPanels[4] = {};
    QMenu* CanvasPopupMenu = nullptr;
    QMenu* CanvasPagesPopupMenu = nullptr;
    QMenu* LegendPopupMenu = nullptr;
    QMenu* DataGridPopupMenu = nullptr;
    QMenu* OutputLogPopupMenu = nullptr;
    QMenu* ReopenMenu = nullptr;
    QMenu* FileMenu = nullptr;
    QLineEdit* EditCanvasTabName = nullptr;
    bool BothViews = false;
    TOpenedFilesStringList RecentFiles;
    double AreaDivisor() const;

    // The command table as registered, the action of a handler name (null when unknown).
    const std::vector<TCommandRow>& Commands() const { return m_commands; }
    const TCommandRow* Command(const QString& name) const;
    QAction* Action(const QString& name) const;
    // Runs a command by handler name as its menu item would (refused while one runs).
    bool RunCommand(const QString& name);
    bool CommandRunning() const { return m_running > 0; }
    // Shows dialogs modally; tests replace it to answer them.
    std::function<int(QDialog& dialog)> ExecDialog;
    // Asks for files to open; tests replace it.
    std::function<QStringList(const QString& caption, const QString& folder, const QString& filter, bool many)>
        ChooseOpenFiles;
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)> ChooseSaveFile;
    // Asks for a colour (invalid when cancelled); tests replace it.
    std::function<QColor(const QColor& start)> ChooseColor;

    // ---- Start-up and shut-down ----
    // The first showing: loads and applies the settings. False when the settings
    // were broken (the program then ends).
    bool FormShow();
    bool Shown() const { return m_shown; }
    void Exit1Click();
    // Saves the recently-used files and the program settings.
    void SaveAll();
    void Preferences1Click(bool fromToolbar = false);
    // The grid preferences: decimals and precision, flat look, even-row colouring,
    // the decimals of the table's float, currency and BCD columns, the record navigator.
    void ApplyGridPreferences();
    // Opens files named on the command line (.wsp as a workspace).
    void OpenCommandLineFiles(const QStringList& files);

    // ---- Callbacks lent to dialogs ----
    void UpdateCanvas(QObject* sender = nullptr);
    // A progress callback onto ShowProgress that answers repeated running
    // percentages itself, without the call.
    TProgressEvent WindowProgress();
    void ShowProgress(void* sender, TProgressStage stage, int percent, bool redraw, const QRect& r,
                      const QString& message);
    void ShowHelpTopic(QObject* sender, const QString& topic);
    // When set, help requests go here instead of the help viewer (tests).
    std::function<void(const QString& topic)> HelpRequested;
    // Hands a web address to the desktop's browser; failed runs (now or later)
    // when the desktop could not open it. Tests replace it.
    std::function<void(const QUrl& url, std::function<void(const QString& why)> failed)> OpenUrl;
    TCommandContext Context();
    // Counts the status texts written by ShowProgress (benchmarks and tests).
    int ProgressTextWrites = 0;
    // The crash report written for the last failed command (empty when none).
    QString LastErrorReport;

    // ---- Canvas pages ----
    void MakeCanvasCurrent(TKVRGISImage* canvas);
    TKVRGISImage* ActionNewCanvasExecute();
    void ActionSpawnExecute();
    // Moves or copies the layers at `indices` of the current canvas to a new page.
    TKVRGISImage* SpawnLayers(const QList<int>& indices, bool copy);
    void DeleteCanvasClick();
    void DeleteCanvasPage(bool ask);
    void RenameCanvasClick();
    void MoveLayerToCanvas(TKVRShapeList* layer, TKVRGISImage* canvas);
    // Drops a dragged layer (by serial) on the canvas of the visible tab `tab`; false when nothing moved.
    bool DropLayerOnTab(quint64 serial, int tab);
    quint64 LayerSerial(const TKVRShapeList* layer) const;
    TKVRShapeList* LayerBySerial(quint64 serial) const;
    // The canvas of a page (null when the page holds none).
    static TKVRGISImage* CanvasOfPage(QWidget* page);
    QList<TKVRGISImage*> Canvases() const;
    int CanvasPageCount() const;
    // The data frame dragged between the page controls.
    void MoveDataFrameToCanvasSide();
    void MoveDataFrameBack();
    // Floating windows.
    TFormOverlayData* UndockCanvasPopupClick();
    TFormFloatingLegend* UndockLegendClick();
    TFormOverlayData* UndockGridPopupClick();
    TFormOutputLog* UndockOutputLogClick();
    TFloatingHost* FloatingLegendWindow() const;
    TFloatingHost* FloatingLogWindow() const;
    TFormOverlayData* FloatingGridWindow() const;
    // View modes.
    void ActionCanvasOnlyExecute();
    void ActionSpreadSheetOnlyExecute();
    void ShowBothViews();

    // ---- Files ----
    // The add-layer step for a layer an open command returned.
    void AddLayerToWindow(TKVRShapeList* layer);
    void BindLayerToGrid(TKVRShapeList* layer);
    // Reads an overlay file onto the current canvas; the layer or null.
    TKVRShapeList* OpenOverlayFile(const QString& fileName);
    void OpenDataFile1Click();
    // Opens a data file (table or overlay) with the data module onto the
    // current canvas; the layer or null.
    TKVRShapeList* OpenDataFilePath(const QString& fileName);
    void CloseFiles1Click();
    // The query builder's Export: the statement's rows as a layer on the current canvas.
    TKVRShapeList* ApplySQLQuery(QObject* sender, TKVRDataSet* dataSet, const QString& sql);
    // Builds a layer from a table through the file-variables dialog.
    TKVRShapeList* BuildLayerFromTable(const QString& name, int kind, TKVRDataSet* dataSet);
    // A web service delivered a layer (ownership passes): its X, Y and date columns
    // are chosen in the file-variables dialog, then it joins the current canvas like
    // an opened file and is plotted. A cancelled dialog drops it.
    void WebServiceDataReceived(QObject* sender, int index, std::unique_ptr<TKVRShapeList> layer);
    // "&Plot Data Points": every point layer of the current canvas takes its shapes'
    // coordinates from their X and Y columns again.
    void MenuReplotClick();
    void OpenOverlayFile1Click();
    void OpenImageFile1Click();
    bool SaveWorkspace(const QString& fileName);
    void SaveWorkspaceMenuItemClick();
    int OpenWorkspace(const QString& fileName);
    void OpenWorkspaceMenuItemClick();
    void Files1Click();
    void RebuildReopenMenu();
    void OpenedFileMenuItemClick(int index);
    bool SaveRecentFiles();
    void AfterCloseFiles();
    // Closes a layer: off its canvas and legend, freed with its children.
    void CloseLayer(TKVRShapeList* layer);
    void EnablePointLayerItems(bool on);
    void EnableLayerItems(bool on);

    // ---- Canvas commands ----
    void ResetToolButtons();
    void ActionCreateShapesExecute();
    void DefaultPointer();
    void SetToolMode(const QString& actionName);
    void CanvasPopupMenuPopup();
    void Overlays1Click();
    // The toolbar's canvas actions as the current canvas stands: "Cancel Zoom"
    // while it is zoomed in, "Colors and Symbols" while ColorsAndSymbols has
    // shapes to style.
    void UpdateCanvasActions();
    bool ShapeColorsApplicable() const;
    void CopyToolButtonClick();
    // "Copy Shape" and "Cut Line" keep the canvas's copied layer as the
    // window's clipboard layer, which "Paste Shapes" pastes onto whichever
    // canvas is current.
    void KeepClipboard(TKVRShapeList* copied);
    TKVRShapeList* ClipboardLayer() const { return m_clipboardLayer.get(); }
    TKVRShapeList* PasteShapes();
    void UnionSelectedShapes();
    // "Available Shapes": the layer of the type the selection is promoted into
    // (null when the dialog was not answered OK); the order type goes to *order.
    TKVRShapeList* ChooseTargetLayer(TKVRShapeType type, int* order);
    void PromoteSelectedShapes(TKVRShapeType type);
    TFormShapeListsOfType* ShapeListsOfTypeDialog() const;
    void EdgeBuffer1Click();
    void SetBackgroundColor(std::uint32_t color);
    void ClearDisplay();
    void ColorsAndSymbols();
    void ParentColor();
    void EditCaption();
    void SplitShapes();
    void ZoomToSelection();
    void AddPointAt(const TDoublePoint& point);
    // The canvases' image-loading handlers: a picture with a world file is
    // decoded; one without is georeferenced in the georeferencing dialog, whose
    // Cancel cancels the picture (false).
    void LoadImageLayer(TKVRImageLayer* layer, bool& cancel, bool& loaded);
    bool GeoReferenceImageLayer(TKVRImageLayer* layer, bool& cancel);
    // A shape edited on a canvas: a point's new X and Y go into its record.
    void ShapeEdited(TKVRGISImage* canvas);
    // The program's help launcher.
    TRynHelp& HelpLauncher() { return *m_help; }
    void GPSFixReceived(const TDoublePoint& point);

    // ---- Legend commands ----
    void LegendPopupMenuPopup();
    void MoveSelectedLayer(int how); // 0 front, 1 back, 2 back one, 3 forward one
    void ReverseSubShapeOrder();
    void SortLegend(bool byType);
    void ZoomToShapes();
    void DeleteShape1Click();
    void DeleteSubShapes();
    void CombineShapes(int index);
    void UndoLastCombine();
    bool HasCombineUndo() const { return bool(m_undoTarget); }

    // ---- Grid and log ----
    void DataGridPopupMenuPopup();
    void OutputLogPopupMenuPopup();
    bool LogVisible() const;
    void ShowHideGridRows();
    void HighlightGridRows();
    void DeleteShapesGridPopupClick();
    // "&Quick Chart": a new "Chart" window at each use, beside the main window.
    TFormFloatingCharts* QuickChart();
    // "&Locate": the find dialog; its Find runs FindDialogFind.
    void Locate1Click();
    bool FindDialogFind(const QString& text);
    void BlinkShapeGridPopupClick();
    // "&Copy", "&Paste", "&Undo" of the grid: 0, 1, 2.
    void GridClipboardCommand(int which);
    void SaveAsGridPopupClick();
    void AutoSizeGridPopupClick();
    void AddRowsGridPopupClick();
    void Insertrow1Click();
    void DeleteRowsGridPopupClick();
    void ClearRow1Click();
    // The grid's row events: a point added to a bound point layer, a shape
    // freed with its row.
    void DataGrid1AddRow(bool& handled, int dataRow);
    void DataGrid1DeleteRow(bool& handled, int dataRow);
    QDialog* FindDialog() const { return m_findDialog; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildStatusBar();
    void BuildCommands();
    void BuildPopups();
    void BindHandlers();
    void Bind(const QString& name, std::function<void()> handler);
    QMenu* MenuFor(const QString& path);
    void ApplyToolbarSettings();
    void PlaceProgressBar();
    TKVRLegend* AddLegend();
    TKVRGISImage* AddCanvas(QWidget* page, TKVRLegend* legend);
    QWidget* AddCanvasPage(const QString& caption = QString());
    void WireCanvas(TKVRGISImage* canvas);
    void WireLegend(TKVRLegend* legend);
    void AdoptLayer(TKVRShapeList* layer);
    void ForgetLayer(TKVRShapeList* layer);
    void CanvasPageControlChange();
    // The current canvas changed: the layer items and the toolbar's canvas
    // actions follow it.
    void CurrentCanvasChanged();
    TFormOverlayData* NewOverlayDataWindow(const QString& caption);
    void DockCanvasBack(TFormOverlayData* host);
    void DockLegendsBack(TFloatingHost* host);
    void DockGridBack(TFormOverlayData* host);
    void DockLogBack(TFloatingHost* host);
    void FinishRename(bool apply);
    void StartLayerDrag(TKVRLegend* legend);
    void StartPageDrag(QTabWidget* from);
    void UpdateEditMenu();
    void RecordOpened(const QString& fileName);
    bool Guarded(const QString& what, const std::function<void()>& fn);
    void PaintLegendsAndGrid();

    TRYNRegIniFile& m_store;
    std::vector<TCommandRow> m_commands;
    std::map<QString, QAction*> m_actions;
    std::map<QString, QMenu*> m_menus;
    TKVRGISImage* m_currentCanvas = nullptr;
    TKVRLegend* m_currentLegend = nullptr;
    QPointer<TFloatingHost> m_floatingLegend, m_floatingLog;
    QPointer<TFormOverlayData> m_floatingGrid;
    QList<QPointer<TFormOverlayData>> m_floatingCanvases;
    QPointer<TQuickTipForm> m_quickTips;
    QPointer<TFormShapeID> m_shapeID;
    QPointer<TFormCleanShape> m_cleanShapes; // the one Clean Shapes window
    QPointer<QWidget> m_simulatedData; // the one simulated-data window (a TSimulatedDataForm)
    QPointer<TFormShapeListsOfType> m_shapeListsOfType; // "Available Shapes", kept
    QPointer<QDialog> m_findDialog;                      // the grid's find dialog, kept
    std::unique_ptr<TUserPreferencesForm> m_preferences;
    std::unique_ptr<TRynHelp> m_help;
    // Every layer on the window's canvases, with its serial; freed when closed.
    std::map<TKVRShapeList*, std::pair<quint64, int>> m_layers;
    quint64 m_nextSerial = 1;
    QString m_lastSqlName;
    int m_sqlSameName = 0;
    // Combine: the canvas, the combined layer and the copies before it.
    QPointer<TKVRGISImage> m_combineCanvas;
    TKVRShapeList* m_combinedLayer = nullptr;
    std::unique_ptr<TKVRShapeList> m_undoTarget, m_undoSource;
    // The clipboard layer of "Copy Shape" and "Cut Line", for all canvases.
    std::unique_ptr<TKVRShapeList> m_clipboardLayer;
    TDoublePoint m_distanceStart{0, 0};
    int m_running = 0;
    int m_runningPercent = -1; // the last running percentage shown by ShowProgress
    bool m_shown = false;
    bool m_closing = false;
    bool m_saved = false;
    int m_canvasWidth = 0;
    QPoint m_dragStart;
    QObject* m_dragSource = nullptr;
    QString m_runningCommand;
};
