/*
 * Runs the main window of a desktop GIS program: menus, tool bar and shortcuts come from a command
 * table, and each click becomes a command on the current canvas. A triggered action goes by name
 * through RunCommand, which refuses nesting, catches exceptions and calls the bound handler or the
 * row's dialog. The handlers share m_currentCanvas and m_currentLegend, which change with the
 * page, a press on a canvas or an activated floating window. Layers announced by a canvas stay in
 * m_layers under a serial number until they report their own end. The constructor builds all
 * widgets before any settings are loaded; FormShow loads and applies them once, and SaveAll writes
 * them back on the way out.
 */
#include "app/shell/MainFormUnit.h"
#include "data/ui/OverlayDataForm.h"
#include "data/ui/ShapeListTools.h"
#include "spatialstats/ui/SimulatedDataForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QImageReader>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "settings/ProgramIniFile.h"
#include "settings/ProgramPaths.h"
#include "helplauncher/RynHelp.h"
#include "helplauncher/ui/HelpDialogs.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/ShellForms.h"
#include "app/ui/DesktopLinks.h"
#include "app/ui/PreferencesForm.h"
#include "data/GISReadWrite.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/SQLQueryForm.h"
#include "data/WorkspaceFormat.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/GeoReferenceImageUnit.h"
#include "display/ui/GISTreeViewEditUnit.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ShapeIDUnit.h"
#include "display/ui/TextEditUnit.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "data/ui/GPSNmea.h"
#include "model/GISShape.h"
#include "model/DataFields.h"
#include "model/FileParameters.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

namespace {

// Takes its argument by value, so the caller's caption keeps its mnemonic. Every ampersand goes:
// "Software &Updates" becomes "Software Updates", and the path "&File|&Workspace" becomes the
// object name "File|Workspace".
QString StripAmpersand(QString s) { return s.remove(QLatin1Char('&')); }

bool Confirm(const QString& question) { return AskYesNo(question, false); }

} // namespace

// ---------------------------------------------------------------------------
// Construction (FormCreate)

TMainForm::TMainForm(TRYNRegIniFile& store, QWidget* parent) : QMainWindow(parent), m_store(store) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostrel "));
    setAcceptDrops(false);
    m_help = std::make_unique<TRynHelp>();
    // The program's launcher reuses a running viewer and asks for the viewer when
    // it cannot be found.
    m_help->RunOnce = true;
    InstallHelpLauncherDialogs(*m_help, this);
    // The order of these calls matters. BuildLayout makes the first canvas and the log, which
    // later steps use; BindHandlers puts the handlers into the rows; BuildCommands then asks each
    // row Available() while it makes the actions, so it has to find the rows already filled.
    m_commands = BuildCommandTable();
    BuildLayout();
    BuildStatusBar();
    BindHandlers();
    BuildCommands();
    BuildPopups();
    // File choice, dialogs and links go through callable members instead of direct calls, so one
    // assignment changes how all users of that member behave. ExecDialog is also handed on in
    // Context() and to the georeferencing dialog, which keeps nested dialogs on the same route.
    ExecDialog = [](QDialog& d) { return d.exec(); };
    ChooseOpenFiles = [this](const QString& caption, const QString& folder, const QString& filter, bool many) {
        if (many) return QFileDialog::getOpenFileNames(this, caption, folder, filter);
        const QString f = QFileDialog::getOpenFileName(this, caption, folder, filter);
        // A cancelled single-file dialog returns an empty string. It is turned into an empty list
        // here, so callers test for cancel in the same way whether one file or many were asked
        // for.
        return f.isEmpty() ? QStringList() : QStringList{f};
    };
    ChooseSaveFile = [this](const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, folder, filter);
    };
    // A link that IsSafeLink turns down is dropped without a word: failed is handed on to
    // OpenOnDesktop and is not called for a refused link.
    OpenUrl = [](const QUrl& url, std::function<void(const QString& why)> failed) {
        if (IsSafeLink(url)) OpenOnDesktop(url, std::move(failed));
    };
    resize(1000, 700);
    // F1 in this window or one of the small windows opens its help page.
    SetHelpTopic(this, QStringLiteral("mainwindow.htm"));
    // Filtering on the application object sends the events of all widgets through eventFilter,
    // which is how F1 works in the small windows too. The tab bars, the rename editor and the
    // legends also have this filter installed directly, so an event that is let through reaches it
    // twice. Steps that do not consume their event must therefore give the same result when
    // repeated.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
    // Set before the floating windows are closed: their CanClose test passes while a command is
    // running only if m_closing is true, and DockCanvasBack uses the flag to leave a canvas with
    // its host once this window is hidden.
    m_closing = true;
    // Floating windows give their widgets back before the pages go.
    for (const auto& host : m_floatingCanvases)
        if (host) host->close();
    if (m_floatingLegend) m_floatingLegend->close();
    if (m_floatingGrid) m_floatingGrid->close();
    if (m_floatingLog) m_floatingLog->close();
    if (m_quickTips) delete m_quickTips.data();
    if (m_shapeID) delete m_shapeID.data();
    m_undoTarget.reset();
    m_undoSource.reset();
    // Layers are freed before the canvases and the grid that show them; a parent
    // frees its children, whose entries then leave the map.
    if (DataGrid) DataGrid->SetDataFields(nullptr);
    // The loop ends because deleting a layer calls its LayerGone listener, and ForgetLayer then
    // erases the entry from m_layers. Without that listener begin() would return the same freed
    // pointer again. Climbing to the topmost parent first means that no child is deleted ahead of
    // the parent that frees it.
    while (!m_layers.empty()) {
        TKVRShapeList* layer = m_layers.begin()->first;
        while (layer->Parent()) layer = layer->Parent();
        delete layer;
    }
}

// Builds the splitter with the data tabs on the left and the canvas tabs on the right. The pages
// are fixed shells; what moves between them and the floating windows is their content, namely
// LegendStack, DataFrame and OutputLog. Code that docks or undocks therefore hides and shows the
// tab of a page but reparents the content.
void TMainForm::BuildLayout() {
    ToolBar1 = addToolBar(QStringLiteral("Main"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(20, 20));

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(10);
    Splitter1->setChildrenCollapsible(false);

    DataPageControl = new QTabWidget(Splitter1);
    DataPageControl->setObjectName(QStringLiteral("DataPageControl"));
    DataPageControl->setDocumentMode(true);
    LegendPage = new QWidget;
    auto* lp = new QVBoxLayout(LegendPage);
    lp->setContentsMargins(0, 0, 0, 0);
    LegendStack = new QStackedWidget(LegendPage);
    LegendStack->setObjectName(QStringLiteral("LegendStack"));
    lp->addWidget(LegendStack);
    DataPage = new QWidget;
    auto* dp = new QVBoxLayout(DataPage);
    dp->setContentsMargins(0, 0, 0, 0);
    DataFrame = new TFrameKVRData(DataPage);
    dp->addWidget(DataFrame);
    DataGrid = DataFrame->DataGrid;
    LogPage = new QWidget;
    auto* gp = new QVBoxLayout(LogPage);
    gp->setContentsMargins(0, 0, 0, 0);
    LogFrame = new TFrameMemo(LogPage);
    gp->addWidget(LogFrame);
    OutputLog = LogFrame->RichEdit();
    DataPageControl->addTab(LegendPage, QStringLiteral("Legend"));
    DataPageControl->addTab(DataPage, QStringLiteral("Data"));
    DataPageControl->addTab(LogPage, QStringLiteral("Log"));

    CanvasPageControl = new QTabWidget(Splitter1);
    CanvasPageControl->setObjectName(QStringLiteral("CanvasPageControl"));
    CanvasPageControl->setDocumentMode(true);
    HelpCanvasPage = new QWidget;
    SpareDataPage = new QWidget;
    auto* sp = new QVBoxLayout(SpareDataPage);
    sp->setContentsMargins(0, 0, 0, 0);
    CanvasPageControl->addTab(HelpCanvasPage, QStringLiteral("Help"));
    CanvasPageControl->addTab(SpareDataPage, QStringLiteral("Data"));
    // Both tabs are hidden and not removed, so indexOf() still finds them and they still count in
    // CanvasPageControl->count(). The first canvas page therefore has index 2.
    CanvasPageControl->setTabVisible(0, false);
    CanvasPageControl->setTabVisible(1, false);
    QWidget* first = AddCanvasPage(QStringLiteral("Canvas"));
    TKVRLegend* legend = AddLegend();
    // AddLegend copies its look from the current legend. There is none yet for this first one, and
    // the branch it takes in that case leaves the check mark alone, so the mark is set here and
    // later legends inherit it.
    legend->SetCheckMark(cmSmall);
    GISImage1 = AddCanvas(first, legend);
    GISImage1->setObjectName(QStringLiteral("GISImage1"));
    m_currentCanvas = GISImage1;
    m_currentLegend = legend;
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({200, 800});
    setCentralWidget(Splitter1);

    connect(CanvasPageControl, &QTabWidget::currentChanged, this, [this] { CanvasPageControlChange(); });
    // QSplitter emits splitterMoved when a handle is moved, not on setSizes(). Restoring a stored
    // width in FormShow or ShowBothViews therefore does not write back a width that was adjusted
    // to fit the window.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        m_canvasWidth = CanvasPageControl->width();
        ProgramSettings().LegendWidth = DataPageControl->width();
    });
    CanvasPageControl->tabBar()->installEventFilter(this);
    DataPageControl->tabBar()->installEventFilter(this);
    CanvasPageControl->tabBar()->setAcceptDrops(true);
    DataPageControl->tabBar()->setAcceptDrops(true);

    EditCanvasTabName = new QLineEdit(CanvasPageControl);
    EditCanvasTabName->hide();
    EditCanvasTabName->installEventFilter(this);
    // editingFinished comes on Return and also when the editor loses the focus, so a click
    // elsewhere applies the new name. Escape has to be caught in eventFilter, since QLineEdit has
    // no signal for it.
    connect(EditCanvasTabName, &QLineEdit::editingFinished, this, [this] { FinishRename(true); });

    // The log's own undo: Alt+Backspace while the log has the focus.
    auto* undo = new QAction(OutputLog);
    undo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    // The shortcut works on the log widget alone. With the default window-wide context,
    // Alt+Backspace would change the log while the user works in the grid or on a canvas.
    undo->setShortcutContext(Qt::WidgetShortcut);
    connect(undo, &QAction::triggered, OutputLog, &QTextEdit::undo);
    OutputLog->addAction(undo);
}

void TMainForm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    const char* texts[4] = {" X: ", " Y:", "", ""};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(QString::fromLatin1(texts[i]), bar);
        StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    StatusPanels[0]->setFixedWidth(130);
    StatusPanels[1]->setFixedWidth(130);
    StatusPanels[3]->setFixedWidth(100);
    bar->addWidget(StatusPanels[0]);
    bar->addWidget(StatusPanels[1]);
    bar->addWidget(StatusPanels[2], 1);
    bar->addWidget(StatusPanels[3]);
    // The bar is a plain child of the fourth panel and belongs to no layout, so nothing resizes it
    // by itself. PlaceProgressBar has to be called here and again in resizeEvent.
    ProgressBar = new QProgressBar(StatusPanels[3]);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    PlaceProgressBar();
}

void TMainForm::PlaceProgressBar() {
    // Leaves one pixel free above and below: a panel 20 high gives a bar 18 high. The lower limit
    // of 4 keeps the bar visible in a very low panel, where for example 5 - 2 would give 3.
    if (ProgressBar) ProgressBar->setGeometry(0, 1, StatusPanels[3]->width(), std::max(4, StatusPanels[3]->height() - 2));
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    PlaceProgressBar();
}

// Finds or makes the menu for a path whose levels are divided by '|'. It splits at the last bar
// and calls itself for the part before it, so "&File|&Workspace" first makes "&File" and then adds
// "&Workspace" to it. The full path with its ampersands is the key, so two spellings of one path
// would give two menus.
QMenu* TMainForm::MenuFor(const QString& path) {
    auto it = m_menus.find(path);
    if (it != m_menus.end()) return it->second;
    const int bar = path.lastIndexOf(QLatin1Char('|'));
    QMenu* menu;
    if (bar < 0) {
        menu = menuBar()->addMenu(path);
    } else {
        menu = MenuFor(path.left(bar))->addMenu(path.mid(bar + 1));
    }
    menu->setObjectName(StripAmpersand(path));
    m_menus[path] = menu;
    return menu;
}

// A name that no row carries is ignored silently, so a misspelt name shows up as a command without
// its handler. The handler is moved into the matching row, which is why a name must belong to one
// row: a second match would receive a function already moved from.
void TMainForm::Bind(const QString& name, std::function<void()> handler) {
    for (TCommandRow& r : m_commands)
        if (r.Name == name) r.Handler = std::move(handler);
}

void TMainForm::BuildCommands() {
    std::map<QString, QActionGroup*> groups;
    std::vector<std::pair<int, QAction*>> toolbar;
    // Made ahead of the loop so that File is the first menu in the bar whatever row the table
    // starts with. The other menus appear in the order in which their paths first occur.
    FileMenu = MenuFor(QStringLiteral("&File"));
    for (const TCommandRow& row : m_commands) {
        QMenu* menu = MenuFor(row.MenuPath);
        if (row.Name == QLatin1String("SaveWorkspaceMenuItemClick")) {
            // "Reopen Files" sits above the workspace items.
            ReopenMenu = FileMenu->addMenu(QStringLiteral("Reopen Files"));
            ReopenMenu->setObjectName(QStringLiteral("Reopen Files"));
            // A widget that already holds an action moves it when it is inserted again, so this
            // shifts the entry just added at the end to the place before the Workspace submenu.
            // ReopenMenu is used without a null test further down, so the table must hold the row
            // that makes it.
            FileMenu->insertMenu(MenuFor(QStringLiteral("&File|&Workspace"))->menuAction(), ReopenMenu);
        }
        QAction* a = menu->addAction(row.Caption);
        a->setObjectName(row.Name);
        if (!row.Shortcut.isEmpty()) a->setShortcut(QKeySequence(row.Shortcut));
        a->setCheckable(row.Checkable);
        if (!row.Group.isEmpty()) {
            QActionGroup*& g = groups[row.Group];
            if (!g) {
                g = new QActionGroup(this);
                g->setExclusive(true);
            }
            g->addAction(a);
        }
        a->setEnabled(row.Available());
        if (!row.Available()) a->setToolTip(QStringLiteral("Not available in this version."));
        // The connection keeps the name and not the row, and RunCommand looks the row up anew on
        // each trigger. The action thus runs whatever handler the row holds at that moment.
        const QString name = row.Name;
        connect(a, &QAction::triggered, this, [this, name] { RunCommand(name); });
        m_actions[row.Name] = a;
        // A negative slot means menu only. For a tool bar action the row's hint replaces any tool
        // tip set before, including the one for an unavailable command.
        if (row.ToolbarSlot >= 0) {
            a->setToolTip(row.ToolbarHint);
            toolbar.emplace_back(row.ToolbarSlot, a);
        }
        if (row.Name == QLatin1String("Exit1Click") || row.Name == QLatin1String("ActionPrintCanvasExecute") ||
            row.Name == QLatin1String("CloseFiles1Click") || row.Name == QLatin1String("Preferences1Click") ||
            row.Name == QLatin1String("EditFontExecute"))
            menu->insertSeparator(a);
    }
    // Icons: the desktop theme's where it has one, else the style's.
    auto icon = [this](const char* theme, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback));
    };
    const std::map<QString, QIcon> icons = {
        {QStringLiteral("OpenDataFile1Click"), icon("document-open", QStyle::SP_DialogOpenButton)},
        {QStringLiteral("OpenOverlayFile1Click"), icon("folder-open", QStyle::SP_DirOpenIcon)},
        {QStringLiteral("OpenImageFile1Click"), icon("image-x-generic", QStyle::SP_FileIcon)},
        {QStringLiteral("ToolButtonQueryBuilderClick"), icon("system-search", QStyle::SP_FileDialogContentsView)},
        {QStringLiteral("SaveFileToolButtonClick"), icon("document-save", QStyle::SP_DialogSaveButton)},
        {QStringLiteral("CloseFiles1Click"), icon("document-close", QStyle::SP_DialogCloseButton)},
        {QStringLiteral("ActionPrintCanvasExecute"), icon("document-print", QStyle::SP_ComputerIcon)},
        {QStringLiteral("CopyToolButtonClick"), icon("edit-copy", QStyle::SP_FileLinkIcon)},
        {QStringLiteral("ActionDefaultExecute"), icon("edit-select", QStyle::SP_ArrowUp)},
        {QStringLiteral("ActionZoomInExecute"), icon("zoom-in", QStyle::SP_ArrowForward)},
        {QStringLiteral("ActionZoomOutExecute"), icon("zoom-out", QStyle::SP_ArrowBack)},
        {QStringLiteral("ActionPanExecute"), icon("transform-move", QStyle::SP_TitleBarShadeButton)},
        {QStringLiteral("ActionDistanceExecute"), icon("measure", QStyle::SP_LineEditClearButton)},
        {QStringLiteral("ActionIDShapeExecute"), icon("help-about", QStyle::SP_MessageBoxInformation)},
        {QStringLiteral("DefaultViewToolButtonClick"), icon("zoom-original", QStyle::SP_BrowserReload)},
        {QStringLiteral("ActionCreateShapesExecute"), icon("document-new", QStyle::SP_FileDialogNewFolder)},
        {QStringLiteral("ActionEditShapeExecute"), icon("document-edit", QStyle::SP_FileDialogDetailedView)},
        {QStringLiteral("ActionShapeColorsExecute"), icon("color-management", QStyle::SP_DesktopIcon)},
        {QStringLiteral("InsertLabels1Click"), icon("insert-text", QStyle::SP_FileDialogListView)},
        {QStringLiteral("ActionSortExecute"), icon("view-sort-ascending", QStyle::SP_ToolBarVerticalExtensionButton)},
        {QStringLiteral("ActionFilterExecute"), icon("view-filter", QStyle::SP_FileDialogToParent)},
        {QStringLiteral("ActionStratifyExecute"), icon("view-list-tree", QStyle::SP_DirLinkIcon)},
        {QStringLiteral("ActionSubsetShapesExecute"), icon("edit-find", QStyle::SP_FileDialogInfoView)},
        {QStringLiteral("ActionCanvasOnlyExecute"), icon("view-fullscreen", QStyle::SP_TitleBarMaxButton)},
        {QStringLiteral("ActionSpreadSheetOnlyExecute"), icon("x-office-spreadsheet", QStyle::SP_TitleBarNormalButton)},
        {QStringLiteral("ChartsToolButtonClick"), icon("office-chart-bar", QStyle::SP_DriveNetIcon)},
        {QStringLiteral("SimulatedData1Click"), icon("applications-science", QStyle::SP_DriveCDIcon)},
    };
    // Action() returns null for a name the table does not hold, and such an icon is skipped. The
    // map may therefore list more commands than the table has.
    for (const auto& [name, ic] : icons)
        if (QAction* a = Action(name)) a->setIcon(ic);
    // Tool bar order follows the slot numbers and not the table. The lambda compares the slot
    // alone, so rows sharing a slot have no fixed order between them.
    std::sort(toolbar.begin(), toolbar.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, a] : toolbar) {
        // These are the slots that start a new group, and the separator goes in before the button.
        // It depends on an action with exactly that number: if no row has slot 8, the buttons from
        // 9 on join the group that starts at 6.
        if (slot == 6 || slot == 8 || slot == 17 || slot == 19 || slot == 23 || slot == 25) ToolBar1->addSeparator();
        ToolBar1->addAction(a);
    }
    Action(QStringLiteral("ActionDefaultExecute"))->setChecked(true);
    Action(QStringLiteral("ActionShowBothExecute"))->setChecked(true);
    // Menus that set their items' states when they open.
    connect(FileMenu, &QMenu::aboutToShow, this, &TMainForm::Files1Click);
    connect(MenuFor(QStringLiteral("&Edit")), &QMenu::aboutToShow, this, &TMainForm::UpdateEditMenu);
    connect(MenuFor(QStringLiteral("&Canvas")), &QMenu::aboutToShow, this, &TMainForm::CanvasPopupMenuPopup);
    connect(MenuFor(QStringLiteral("&Tools")), &QMenu::aboutToShow, this, &TMainForm::Overlays1Click);
    // A submenu none of whose commands exists yet shows disabled too.
    for (const auto& [path, menu] : m_menus) {
        // Only submenus are greyed out. A submenu counts as usable if a row directly in it or in a
        // deeper level is available. The '|' added for the prefix test keeps a path such as
        // "&File|&Work" from matching rows of "&File|&Workspace".
        if (!path.contains(QLatin1Char('|'))) continue;
        bool any = false;
        for (const TCommandRow& row : m_commands)
            if ((row.MenuPath == path || row.MenuPath.startsWith(path + QLatin1Char('|'))) && row.Available()) any = true;
        menu->menuAction()->setEnabled(any);
    }
    // The starting state of an empty window: no recent files and no layers. FormShow opens the
    // reopen list once it has loaded one, and the layer items follow when a canvas gets a layer or
    // becomes current.
    ReopenMenu->setEnabled(false);
    EnableLayerItems(false);
    EnablePointLayerItems(false);
    UpdateCanvasActions();
}

// Returns a pointer into m_commands, or null for an unknown name. The pointer holds as long as the
// table is not resized or rebuilt; the about box keeps one while it is open.
const TCommandRow* TMainForm::Command(const QString& name) const {
    for (const TCommandRow& r : m_commands)
        if (r.Name == name) return &r;
    return nullptr;
}

QAction* TMainForm::Action(const QString& name) const {
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

// Packs the window's state for a command's dialog. Canvas and Legend are copied as they are now,
// so a context must be made anew for each command. UpdateCanvas works through this window instead
// and redraws whichever canvas is current when it is called.
TCommandContext TMainForm::Context() {
    TCommandContext c;
    c.Owner = this;
    c.Canvas = m_currentCanvas;
    c.Legend = m_currentLegend;
    c.OutputLog = OutputLog;
    c.UpdateCanvas = [this](QObject* s) { UpdateCanvas(s); };
    c.ShowProgress = WindowProgress();
    c.ShowHelpTopic = [this](QObject* s, const QString& t) { ShowHelpTopic(s, t); };
    c.Store = &m_store;
    c.DataReceived = [this](QObject* s, int index, std::unique_ptr<TKVRShapeList> layer) {
        WebServiceDataReceived(s, index, std::move(layer));
    };
    if (TDataModuleGlobal* dm = DataModuleGlobal()) c.DataModuleProgress = dm->ProgressCallback();
    c.ExecDialog = ExecDialog;
    return c;
}

// Runs a step and turns any exception into an error report, returning false. Canvas callbacks,
// drops and commands go through it because Qt does not support exceptions passing through its
// event loop. The last report stays in LastErrorReport.
bool TMainForm::Guarded(const QString& what, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        LastErrorReport = TShellApplication::HandleException(what, std::current_exception());
    }
    return false;
}

// Returns true only if the command ran to its end. Unknown, unavailable or disabled commands, a
// call while another command runs, a handler refused on an empty canvas and a handler that throws
// all give false. A row without an action can still run, since the enabled test applies only where
// an action exists.
bool TMainForm::RunCommand(const QString& name) {
    const TCommandRow* row = Command(name);
    if (!row || !row->Available()) return false;
    QAction* a = Action(name);
    if (a && !a->isEnabled()) return false;
    // A command is never re-entered while another runs (events run during progress).
    if (m_running > 0) return false;
    ++m_running;
    m_runningCommand = StripAmpersand(row->Caption);
    bool ok = false;
    Guarded(m_runningCommand, [&] {
        // A bound handler wins over the row's dialog. The empty-canvas test is made here for
        // handlers; a row without a handler goes straight to RunDialogCommand, whose own result
        // becomes the return value.
        if (row->Handler) {
            if (RefusesOnEmptyCanvas(*row, Context())) return;
            row->Handler();
            ok = true;
        } else {
            ok = RunDialogCommand(*row, Context());
        }
    });
    // Reached after an exception as well, since Guarded lets none through. If the count were not
    // taken back, every later command would be refused and closeEvent would ignore each attempt to
    // close the window.
    --m_running;
    m_runningCommand.clear();
    // A command may have changed the selection or the zoom.
    UpdateCanvasActions();
    return ok;
}

// ---------------------------------------------------------------------------
// Handlers of the main window's own commands

TFormCleanShape* TMainForm::CleanShapesWindow() const { return m_cleanShapes; }

// The cast rests on SimulatedData1Click filling the member with exactly this type. Before the
// first use the member is null, and the result is null as well.
TSimulatedDataForm* TMainForm::SimulatedDataWindow() const {
    return static_cast<TSimulatedDataForm*>(m_simulatedData.data());
}

void TMainForm::BindHandlers() {
    Bind(QStringLiteral("OpenOverlayFile1Click"), [this] { OpenOverlayFile1Click(); });
    Bind(QStringLiteral("OpenDataFile1Click"), [this] { OpenDataFile1Click(); });
    Bind(QStringLiteral("CloseFiles1Click"), [this] { CloseFiles1Click(); });
    Bind(QStringLiteral("MenuReplotClick"), [this] { MenuReplotClick(); });
    Bind(QStringLiteral("OpenImageFile1Click"), [this] { OpenImageFile1Click(); });
    Bind(QStringLiteral("SaveWorkspaceMenuItemClick"), [this] { SaveWorkspaceMenuItemClick(); });
    Bind(QStringLiteral("OpenWorkspaceMenuItemClick"), [this] { OpenWorkspaceMenuItemClick(); });
    Bind(QStringLiteral("ActionPrintCanvasExecute"), [this] { m_currentCanvas->ShowPrintSetup(); });
    // Leaving is put off to the next turn of the event loop. By then RunCommand has returned,
    // m_running is back at 0 and no command is on the stack when the application is told to exit.
    Bind(QStringLiteral("Exit1Click"), [this] { QTimer::singleShot(0, this, [this] { Exit1Click(); }); });
    // One real-time GPS window, kept and shown again; each fix handed over goes
    // to the selected point layer of the current canvas.
    Bind(QStringLiteral("RealTimeGPSClick"), [this] {
        TFormGPS* window = RealTimeGPSWindow(this);
        window->RYNOnHelp = Context().ShowHelpTopic;
        window->OnAddPoint = [this](TFormGPS*, double x, double y) { GPSFixReceived(TDoublePoint{x, y}); };
        window->show();
        window->raise();
    });
    // One Clean Shapes window beside the main window, bound anew to the current
    // canvas each time; closing it first drops a preview of the previous run.
    Bind(QStringLiteral("CleanShapes1Click"), [this] {
        if (!m_cleanShapes) m_cleanShapes = new TFormCleanShape(this);
        m_cleanShapes->close();
        m_cleanShapes->SetCanvas(m_currentCanvas);
        m_cleanShapes->RYNOnHelp = Context().ShowHelpTopic;
        m_cleanShapes->show();
        m_cleanShapes->raise();
    });
    // One simulated-data window beside the main window, bound anew to the
    // current canvas each time (not while its script runs).
    Bind(QStringLiteral("SimulatedData1Click"), [this] {
        if (!m_simulatedData) m_simulatedData = new TSimulatedDataForm(this);
        TSimulatedDataForm* window = SimulatedDataWindow();
        window->SetImage(m_currentCanvas);
        window->RYNOnHelp = Context().ShowHelpTopic;
        // Takes a copy of the callback out of a temporary context, so nothing of that context has
        // to live on. The callback itself reaches this window through its captured pointer.
        window->OnRepaint = [update = Context().UpdateCanvas] {
            if (update) update(nullptr);
        };
        window->show();
        window->raise();
    });
    Bind(QStringLiteral("EditUndoExecute"), [this] { OutputLog->undo(); });
    Bind(QStringLiteral("EditCutExecute"), [this] { OutputLog->cut(); });
    Bind(QStringLiteral("EditCopyExecute"), [this] { OutputLog->copy(); });
    Bind(QStringLiteral("EditPasteExecute"), [this] { OutputLog->paste(); });
    Bind(QStringLiteral("EditDeleteExecute"), [this] { OutputLog->textCursor().removeSelectedText(); });
    Bind(QStringLiteral("EditSaveAsExecute"), [this] { LogFrame->ButtonSave->click(); });
    Bind(QStringLiteral("EditSelectAllExecute"), [this] { OutputLog->selectAll(); });
    Bind(QStringLiteral("EditFontExecute"), [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, OutputLog->font(), this);
        if (ok) OutputLog->setFont(f);
    });
    Bind(QStringLiteral("Preferences1Click"), [this] { Preferences1Click(false); });
    Bind(QStringLiteral("UndoCanvasEditClick"), [this] {
        m_currentCanvas->UndoLastEdit();
        UpdateCanvas();
    });
    for (const char* n : {"ActionDefaultExecute", "ActionZoomInExecute", "ActionZoomOutExecute", "ActionPanExecute",
                          "ActionDistanceExecute", "ActionIDShapeExecute", "ActionEditShapeExecute"}) {
        const QString name = QString::fromLatin1(n);
        Bind(name, [this, name] { SetToolMode(name); });
    }
    Bind(QStringLiteral("ActionCreateShapesExecute"), [this] { ActionCreateShapesExecute(); });
    Bind(QStringLiteral("DefaultViewToolButtonClick"), [this] {
        m_currentCanvas->ZoomLevel = 0;
        m_currentCanvas->RecalculateExtent();
    });
    Bind(QStringLiteral("ActionShapeColorsExecute"), [this] { ColorsAndSymbols(); });
    Bind(QStringLiteral("ActionUnionSelectedShapesExecute"), [this] { UnionSelectedShapes(); });
    Bind(QStringLiteral("ActionPromoteShapesToPointExecute"), [this] { PromoteSelectedShapes(stPoint); });
    Bind(QStringLiteral("ActionPromoteShapesToLineExecute"), [this] { PromoteSelectedShapes(stLine); });
    Bind(QStringLiteral("ActionPromoteShapesToPolygonExecute"), [this] { PromoteSelectedShapes(stPolygon); });
    Bind(QStringLiteral("ClearGraphicsPalette1Click"), [this] { ClearDisplay(); });
    Bind(QStringLiteral("CopyToolButtonClick"), [this] { CopyToolButtonClick(); });
    Bind(QStringLiteral("ActionNewCanvasExecute"), [this] { ActionNewCanvasExecute(); });
    Bind(QStringLiteral("ActionSpawnExecute"), [this] { ActionSpawnExecute(); });
    Bind(QStringLiteral("EdgeBuffer1Click"), [this] { EdgeBuffer1Click(); });
    Bind(QStringLiteral("ActionCanvasOnlyExecute"), [this] { ActionCanvasOnlyExecute(); });
    Bind(QStringLiteral("ActionSpreadSheetOnlyExecute"), [this] { ActionSpreadSheetOnlyExecute(); });
    Bind(QStringLiteral("ActionShowBothExecute"), [this] { ShowBothViews(); });
    // Qt switches a checkable action before it emits triggered, so isChecked() already gives the
    // new state. The setting is stored first, because ApplyToolbarSettings reads everything from
    // the settings and then sets the check marks from them.
    Bind(QStringLiteral("ShowToolbar1Click"), [this] {
        ProgramSettings().ShowToolBar = Action(QStringLiteral("ShowToolbar1Click"))->isChecked();
        ApplyToolbarSettings();
    });
    Bind(QStringLiteral("ShowIconHints1Click"), [this] {
        ProgramSettings().ShowToolBarHints = Action(QStringLiteral("ShowIconHints1Click"))->isChecked();
        ApplyToolbarSettings();
    });
    Bind(QStringLiteral("ShowButtonBorders1Click"), [this] {
        // A checked item means buttons with borders: a toolbar that is not flat.
        ProgramSettings().ToolbarButtonBoarders = !Action(QStringLiteral("ShowButtonBorders1Click"))->isChecked();
        ApplyToolbarSettings();
    });
    Bind(QStringLiteral("Index1Click"), [this] { ShowHelpTopic(this, QString()); });
    Bind(QStringLiteral("QuickTips1Click"), [this] {
        if (!QFileInfo::exists(QuickTipsFileName())) {
            ReportError(QStringLiteral("Quick tips file not found.  Please ask Tenvald for a replacement at "
                                       "support@tenvald.example."),
                        TMessageKind::mkInformation);
            return;
        }
        // The form may already exist, because FormShow opens it at the start when the user wants
        // tips. It is made once and then shown again; the destructor deletes it.
        if (!m_quickTips) {
            m_quickTips = new TQuickTipForm(QuickTipsFileName(), this);
            m_quickTips->OnHelpTopic = [this](const QString& t) { ShowHelpTopic(this, t); };
        }
        m_quickTips->show();
        m_quickTips->raise();
    });
    Bind(QStringLiteral("AboutOstrel1Click"), [this] {
        TAboutOstrelForm about(this);
        // The link runs the "Software &Updates" command while that has one; it opens
        // over the about box (the about command is still running, so the row's dialog
        // is run directly rather than through RunCommand's re-entry guard).
        if (const TCommandRow* r = Command(QStringLiteral("SoftwareUpdates1Click")); r && r->Available())
            about.SetCheckUpdates([this, r] {
                Guarded(StripAmpersand(r->Caption), [&] {
                    if (r->Handler) r->Handler();
                    else RunDialogCommand(*r, Context());
                });
            });
        ExecDialog(about);
    });
    Bind(QStringLiteral("RynWebPage1Click"), [this] {
        const QUrl page(QStringLiteral("https://ostrel.example.org/"));
        // A desktop without a browser to hand the page to says so only to us.
        if (OpenUrl) OpenUrl(page, ReportLinkFailure(page));
    });
    // The exception is the purpose of this command: it travels through RunCommand into Guarded and
    // so exercises the same reporting path as a real failure, ending in LastErrorReport.
    Bind(QStringLiteral("GenerateErrorReport1Click"), [] { throw std::runtime_error("Test Exception"); });
}

// Brings the tool bar, the three check marks and the menu icons in line with the settings. It
// reads the settings and changes none of them, so it can be called after any change.
void TMainForm::ApplyToolbarSettings() {
    const TProgramSettings& s = ProgramSettings();
    ToolBar1->setVisible(s.ShowToolBar);
    for (QAction* a : ToolBar1->actions()) {
        if (QWidget* w = ToolBar1->widgetForAction(a)) {
            // The hint is blanked on the button while the action keeps its text. Turning hints on
            // again can therefore restore it from a->toolTip().
            w->setToolTip(s.ShowToolBarHints ? a->toolTip() : QString());
            // Auto-raise draws a button flat until the mouse is over it, so a true
            // ToolbarButtonBoarders means no borders. The check mark set below is the inverse:
            // setting true gives flat buttons and an unchecked item. Separators are widgets too,
            // which is why the cast is tested.
            if (auto* b = qobject_cast<QToolButton*>(w)) b->setAutoRaise(s.ToolbarButtonBoarders);
        }
    }
    // setChecked() emits toggled but not triggered, so setting the marks here does not run the
    // commands a second time.
    Action(QStringLiteral("ShowToolbar1Click"))->setChecked(s.ShowToolBar);
    Action(QStringLiteral("ShowIconHints1Click"))->setChecked(s.ShowToolBarHints);
    Action(QStringLiteral("ShowButtonBorders1Click"))->setChecked(!s.ToolbarButtonBoarders);
    const bool images = s.MenuImages;
    for (const auto& [name, a] : m_actions) a->setIconVisibleInMenu(images);
}

// ---------------------------------------------------------------------------
// First showing, closing

bool TMainForm::FormShow() {
    if (m_shown) return true;
    m_shown = true;
    // Everything below reads ProgramSettings(), so loading comes first. On failure the window is
    // left as the constructor built it and the caller is told by false.
    if (!LoadSettings(m_store)) return false;
    TProgramSettings& s = ProgramSettings();
    // The data module reports through this window's status bar and keeps its recent list.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) {
        // The data module gets pointers to this window's label, progress bar and recent list, not
        // copies. They are members or children of the window and must outlive the module's use of
        // them.
        dm->SetStatusTarget(StatusPanels[2], ProgressBar);
        dm->RecentFiles = &RecentFiles;
        dm->GISReadWrite.OnProgress = WindowProgress();
    }
    // The query builder's Export lands here.
    TQueryForm::DefaultOnApplySQL() = [this](QObject* sender, TSqlDataSet* dataSet, const QString& sql,
                                             const QString&, TQueryTableType, QSqlDatabase) {
        Guarded(QStringLiteral("Visual SQL Builder"), [&] { ApplySQLQuery(sender, dataSet, sql); });
    };
    CanvasPageControl->setTabVisible(1, false);
    BothViews = true;
    move(15, 15);
    m_currentCanvas = GISImage1;
    // The constructor made this canvas before the settings were loaded, so what AddCanvas copied
    // into it were the values in force then. The stored ones are set again here; canvases made
    // later get them in AddCanvas.
    GISImage1->BlinkSelection = s.CanvasBlinkShape;
    GISImage1->BlinkRate = s.CanvasBlinkRate;
    GISImage1->BlinkCount = s.CanvasBlinkCount;
    GISImage1->BlinkThenPersist = s.CanvasBlinkPersist;
    ProgramAreaDivisor = AreaDivisorForUnits(s.AreaUnits, ProgramAreaDivisor);
    m_currentLegend = GISImage1->Legend();
    // The stored number is the index: 0 gives cmBlack, 1 cmFlat and 2 cmSmall. The range test
    // protects the array from a damaged setting, in which case the cmSmall given in BuildLayout
    // stays.
    const TCheckMarkType marks[3] = {cmBlack, cmFlat, cmSmall};
    if (s.CheckMark >= 0 && s.CheckMark <= 2) m_currentLegend->SetCheckMark(marks[s.CheckMark]);
    if (s.MarkLocation == 1) {
        if (QAction* a = LegendPopupMenu->findChild<QAction*>(QStringLiteral("MarkBelowText1Click"))) a->setChecked(true);
        m_currentLegend->SetMarkLocation(mlBelow);
    }
    // The canvas side gets what the stored width and the handle leave over. With a window 1000
    // wide, a handle of 10 and a stored width of 200 that is 790. With a stored width of 950 only
    // 40 would remain, so 100 is asked for and the splitter scales both to fit.
    Splitter1->setSizes({s.LegendWidth, std::max(100, width() - s.LegendWidth - Splitter1->handleWidth())});
    DataPageControl->setCurrentWidget(LegendPage);
    m_help->SetHelpFile(QStringLiteral("ostrel.rhf"));
    EnablePointLayerItems(false);
    // System colours (the default is the window colour) are resolved to plain ones.
    GISImage1->SetColor(std::uint32_t(TPreferencesColorButton::FromQColor(TPreferencesColorButton::ToQColor(s.CanvasColor))));
    ApplyToolbarSettings();
    // The grid shows the preferences the preferences dialog will show: the stored
    // decimals and precision, and the grid look of this run.
    ApplyGridPreferences();
    // The recently-used files.
    if (QFileInfo::exists(RecentFiles::FileName())) {
        RecentFiles::Load(RecentFiles, RecentFiles::FileName());
        RecentFiles.Modified = true;
        RebuildReopenMenu();
    }
    ReopenMenu->setEnabled(int(RecentFiles.Items.size()) > 0);
    if (s.ShowQuickTips && QFileInfo::exists(QuickTipsFileName())) {
        m_quickTips = new TQuickTipForm(QuickTipsFileName(), this);
        m_quickTips->OnHelpTopic = [this](const QString& t) { ShowHelpTopic(this, t); };
        m_quickTips->show();
    }
    return true;
}

// Runs once however the program ends, as Exit1Click and closeEvent both call it. The legend width
// is read only while both sides show. In a single-view mode the data side is hidden or fills the
// window, and the width worth keeping was stored when that mode was entered.
void TMainForm::SaveAll() {
    if (m_saved) return;
    m_saved = true;
    SaveRecentFiles();
    if (BothViews) ProgramSettings().LegendWidth = DataPageControl->width();
    SaveSettings(m_store);
}

void TMainForm::Exit1Click() {
    SaveAll();
    // Set before exit() so that a close event arriving during shutdown is accepted at the top of
    // closeEvent, without asking the user or saving again.
    m_closing = true;
    QApplication::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    // Never while a command runs: it may hold layers of this window.
    if (m_running > 0) {
        event->ignore();
        return;
    }
    // The stored flag turns the question off for good. If nothing is stored the default is false,
    // so the question is asked.
    const bool skip = m_store.ReadBool(QStringLiteral("CloseQuery"), QStringLiteral("Skip Close Query"), false);
    if (!skip) {
        TFormCloseQuery query(m_store, windowTitle(), this);
        ExecDialog(query);
        if (!query.AnsweredYes()) {
            event->ignore();
            return;
        }
    }
    SaveAll();
    m_closing = true;
    event->accept();
}

void TMainForm::Preferences1Click(bool fromToolbar) {
    if (!m_preferences) m_preferences = std::make_unique<TUserPreferencesForm>(this);
    m_preferences->RYNOnHelp = [this](QObject* s, const QString& t) { ShowHelpTopic(s, t); };
    // The dialog is kept between calls, so the start page has to be chosen each time: entry 1 when
    // it is opened from the tool bar, entry 0 from the menu.
    m_preferences->SelectItem(fromToolbar ? 1 : 0);
    // Cancel returns before anything is passed on, so tool bar, layers, canvases and grid keep
    // what they have.
    if (ExecDialog(*m_preferences) != QDialog::Accepted) return;
    ApplyToolbarSettings();
    const TProgramSettings& s = ProgramSettings();
    for (TKVRGISImage* canvas : Canvases())
        for (TKVRShapeList* layer : canvas->ShapeLists) layer->SetAreaDivisor(ProgramAreaDivisor);
    // Floating canvases take the divisor too (decided: they are the window's canvases as well).
    for (const auto& host : m_floatingCanvases)
        if (host)
            if (auto* canvas = qobject_cast<TKVRGISImage*>(host->DockedWidget()))
                for (TKVRShapeList* layer : canvas->ShapeLists) layer->SetAreaDivisor(ProgramAreaDivisor);
    m_currentCanvas->BlinkSelection = s.CanvasBlinkShape;
    m_currentCanvas->BlinkRate = s.CanvasBlinkRate;
    m_currentCanvas->BlinkCount = s.CanvasBlinkCount;
    m_currentCanvas->BlinkThenPersist = s.CanvasBlinkPersist;
    ApplyGridPreferences();
}

void TMainForm::ApplyGridPreferences() {
    const TProgramSettings& s = ProgramSettings();
    DataGrid->DecimalDigits = s.FloatAccuracy;
    DataGrid->FloatPrecision = s.FloatPrecision;
    DataGrid->SetFlat(s.FlatGrid);
    DataGrid->SetColorEvenRows(s.ColorEvenRows);
    DataGrid->SetColorEven(s.EvenRowColor);
    // The grid may have no table, in which case only its own settings change. With a table, the
    // decimals are written into the fields too, but only for the three fractional types, so
    // integer and text columns are left alone.
    if (TKVRDataFields* table = DataGrid->BoundTable())
        for (int i = 0; i < table->FieldCount(); ++i) {
            TKVRDataField* field = table->Fields(i);
            const auto type = field->FieldType();
            if (type == ftFloat || type == ftCurrency || type == ftBCD) field->Decimals = s.FloatAccuracy;
        }
    DataGrid->viewport()->update();
    DataFrame->RecordNavigator->setVisible(s.ShowRecordNavigator);
}

double TMainForm::AreaDivisor() const { return ProgramAreaDivisor; }

// ---------------------------------------------------------------------------
// Callbacks

void TMainForm::UpdateCanvas(QObject*) {
    if (m_currentCanvas) m_currentCanvas->RedrawLayers();
    PaintLegendsAndGrid();
}

void TMainForm::PaintLegendsAndGrid() {
    if (m_currentLegend) m_currentLegend->Refresh();
    if (DataGrid) DataGrid->viewport()->update();
}

// The returned callback holds this window and the address of m_runningPercent. Whoever stores it
// must drop it before the window goes.
TProgressEvent TMainForm::WindowProgress() {
    TProgressEvent e = [this](void* s, TProgressStage st, int p, bool r, const QRect& rect, const QString& m) {
        ShowProgress(s, st, p, r, rect, m);
    };
    e.SkipRepeatsOf = &m_runningPercent;
    return e;
}

void TMainForm::ShowProgress(void*, TProgressStage stage, int percent, bool, const QRect&, const QString& message) {
    // Most steps of a run repeat the percentage of the one before: nothing to do.
    // (The callbacks this window hands out answer those steps themselves, through
    // SkipRepeatsOf, without calling here.)
    if (stage == TProgressStage::psRunning && percent == m_runningPercent) return;
    // Outside a run the value is -1, which no running percentage equals. The first step of the
    // next run is therefore not mistaken for a repeat, even if it starts where the last one
    // stopped.
    m_runningPercent = stage == TProgressStage::psRunning ? percent : -1;
    // Lets the window repaint during long work. User input is held back, but timers and other
    // events still run, which is one reason why RunCommand refuses a nested command.
    auto pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    switch (stage) {
    case TProgressStage::psStarting:
        StatusPanels[2]->setText(message);
        ++ProgressTextWrites;
        ProgressBar->show();
        pump();
        break;
    case TProgressStage::psRunning:
        // Text and repaint happen on full tens only, since pumping events at each step would slow
        // the work down. A step of 37 skips this block and just moves the bar in the last line of
        // the method; 40 then differs from 37, so the text is written, the bar set and the window
        // repainted. A bar already at 40 is left alone.
        if (percent != 0 && percent % 10 == 0 && ProgressBar->value() != percent) {
            StatusPanels[2]->setText(message);
            ++ProgressTextWrites;
            ProgressBar->setValue(percent);
            pump();
        }
        break;
    case TProgressStage::psEnding:
        StatusPanels[2]->clear();
        ProgressBar->hide();
        pump();
        break;
    }
    // Covers the steps skipped above and sets the bar when a run starts or ends. The value is held
    // to 0 to 100, because QProgressBar ignores a value outside its range.
    if (ProgressBar->value() != percent) ProgressBar->setValue(std::clamp(percent, 0, 100));
}

void TMainForm::ShowHelpTopic(QObject*, const QString& topic) {
    // If HelpRequested is set it takes over entirely and the viewer is not started. Otherwise the
    // help file is set on each call, so a file chosen earlier on m_help does not carry over.
    if (HelpRequested) {
        HelpRequested(topic);
        return;
    }
    m_help->SetHelpFile(TRynHelp::DefaultHelpFile());
    m_help->ShowTopic(topic);
}

// ---------------------------------------------------------------------------
// Canvas pages

QWidget* TMainForm::AddCanvasPage(const QString& caption) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // count() includes the hidden tabs. With the hidden Help and Data tabs and one canvas it is 3,
    // so the next default name is "Canvas 4". Names are labels only: they can repeat after a
    // deletion and nothing looks a page up by them.
    const QString name = caption.isEmpty() ? QStringLiteral("Canvas %1").arg(CanvasPageControl->count() + 1) : caption;
    const int i = CanvasPageControl->addTab(page, name);
    // This fires the page change while the new page is still empty, so CanvasPageControlChange
    // finds no canvas and leaves the current one as it is. Callers rely on this: AddLegend and
    // AddCanvas copy look and colour from the old current pair, and the caller switches over
    // afterwards.
    CanvasPageControl->setCurrentIndex(i);
    return page;
}

TKVRLegend* TMainForm::AddLegend() {
    auto* legend = new TKVRLegend(LegendStack);
    if (m_currentLegend) {
        legend->SetCheckMark(m_currentLegend->CheckMark());
        legend->SetColor(m_currentLegend->Color());
        legend->SetItemHeight(m_currentLegend->ItemHeight());
        legend->SetMarkLocation(m_currentLegend->MarkLocation());
    } else {
        legend->SetItemHeight(25);
        legend->SetMarkWidth(30);
        legend->SetMargin(5);
        legend->SetSubItemIndent(10);
        legend->SetFlat(true);
        legend->SetBeveled(true);
    }
    WireLegend(legend);
    LegendStack->addWidget(legend);
    LegendStack->setCurrentWidget(legend);
    return legend;
}

// Makes whatever is missing, a page or a legend, and joins them to a new canvas. It does not make
// the canvas current. The canvas has to stay a direct child of its page, as CanvasOfPage looks no
// deeper.
TKVRGISImage* TMainForm::AddCanvas(QWidget* page, TKVRLegend* legend) {
    if (!page) page = AddCanvasPage();
    if (!legend) legend = AddLegend();
    auto* canvas = new TKVRGISImage(page);
    page->layout()->addWidget(canvas);
    const TProgramSettings& s = ProgramSettings();
    canvas->BlinkSelection = s.CanvasBlinkShape;
    canvas->BlinkRate = s.CanvasBlinkRate;
    canvas->BlinkCount = s.CanvasBlinkCount;
    canvas->BlinkThenPersist = s.CanvasBlinkPersist;
    // The first canvas has none to copy from and starts white, with all three colour parts at 255.
    canvas->SetColor(m_currentCanvas ? m_currentCanvas->Color() : 0x00FFFFFFu);
    canvas->SetLegend(legend);
    // Like the first canvas, every canvas shows its active layer in the data grid.
    canvas->SetDataGrid(DataGrid);
    // The map scrolls a quarter of its view per step of its scroll buttons.
    canvas->SetScrollable(true);
    canvas->SetScrollPercent(25);
    WireCanvas(canvas);
    return canvas;
}

void TMainForm::WireCanvas(TKVRGISImage* canvas) {
    canvas->setContextMenuPolicy(Qt::NoContextMenu);
    // Long drawing of exported pictures shows in the status bar.
    canvas->OnProgress = WindowProgress();
    canvas->OnMouseDown = [this, canvas](void*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        Guarded(QStringLiteral("Canvas"), [&] {
            // Comes first because the pop-up, the legend test and the distance start below all
            // work on the current pair. Without it a press on a floating canvas would act on the
            // legend of another one.
            if (canvas != m_currentCanvas) MakeCanvasCurrent(canvas);
            if (button == Qt::RightButton) {
                CanvasPopupMenuPopup();
                // Opening the menu is left to the next turn of the event loop, so that the canvas
                // finishes handling the press before the menu takes over the mouse.
                QTimer::singleShot(0, this, [this, canvas, x, y] {
                    if (CanvasPopupMenu) CanvasPopupMenu->popup(canvas->mapToGlobal(QPoint(x, y)));
                });
            }
            // The press makes the layer marked in the legend the active one, but only if this
            // canvas holds it. A legend with nothing marked changes nothing.
            if (m_currentLegend)
                if (TKVRShapeList* l = m_currentLegend->SelectedShapeList(); l && canvas->ContainsShapeList(l))
                    canvas->SetActiveShapeList(l);
            if (canvas->Mode() == moDistance) {
                m_distanceStart = canvas->MouseMapPosition();
                StatusPanels[2]->setText(QStringLiteral("Distance = "));
            }
        });
    };
    canvas->OnMouseMove = [this, canvas](void*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        const TDoublePoint p = canvas->MouseMapPosition();
        const TProgramSettings& s = ProgramSettings();
        StatusPanels[0]->setText(QStringLiteral(" X: ") + FormatFloat(p.X, s.FloatPrecision, s.FloatAccuracy));
        StatusPanels[1]->setText(QStringLiteral(" Y: ") + FormatFloat(p.Y, s.FloatPrecision, s.FloatAccuracy));
        // In a move event the button argument tells nothing about buttons held down, so the state
        // is asked of the application. The distance is a straight line in map units: from (0, 0)
        // to (3, 4) it shows 5.
        if (canvas->Mode() == moDistance && (QApplication::mouseButtons() & Qt::LeftButton)) {
            const double d = std::hypot(p.X - m_distanceStart.X, p.Y - m_distanceStart.Y);
            StatusPanels[2]->setText(QStringLiteral("Distance = ") + FormatFloat(d, s.FloatPrecision, s.FloatAccuracy));
        }
    };
    canvas->OnDistance = [this, canvas](void*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, bool&) {
        // The Distance tool measures from where its press was; a shape being
        // drawn from its first point (the canvas fires the same event while
        // drawing). Without a start point nothing is shown.
        TDoublePoint start = m_distanceStart;
        if (canvas->Mode() != moDistance && !canvas->DrawingStartPoint(start)) return;
        const TDoublePoint p = canvas->MouseMapPosition();
        const TProgramSettings& s = ProgramSettings();
        const double d = std::hypot(p.X - start.X, p.Y - start.Y);
        StatusPanels[2]->setText(QStringLiteral("Distance = ") + FormatFloat(d, s.FloatPrecision, s.FloatAccuracy));
    };
    canvas->OnZoomChange = [this, canvas](void*) {
        if (canvas == m_currentCanvas) UpdateCanvasActions();
    };
    // A press and release may have picked or dropped shapes; the tools act on
    // the release after this event, so the actions are looked at once they have.
    canvas->OnMouseUp = [this](void*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        QTimer::singleShot(0, this, [this] { UpdateCanvasActions(); });
    };
    canvas->OnShapeID = [this, canvas](void*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, bool&) {
        Guarded(QStringLiteral("Identify Shape"), [&] {
            TKVRShapeObject* current = canvas->CurrentShape;
            TKVRShapeList* layer = canvas->ActiveShapeList();
            if (!current || !layer) return;
            if (!m_shapeID) {
                // Made without a parent, so it is a window of its own that does not stay on top of
                // this one. No parent frees it; the destructor does. Closing it only hides it, so
                // the shapes listed are there when it is shown again.
                m_shapeID = new TFormShapeID(nullptr);
                m_shapeID->setAttribute(Qt::WA_DeleteOnClose, false);
            }
            auto title = [layer](TKVRShapeObject* s) {
                // Shown records count from 1, so the shape at index 0 is "Record: 1".
                return layer->Name + QStringLiteral(" (Record: ") + QString::number(layer->IndexOfShape(s) + 1) +
                       QStringLiteral(")");
            };
            for (TKVRShapeObject* s : layer->SelectedShapeList()) {
                m_shapeID->AddShape(title(s), s);
                m_shapeID->SelectShape(s);
            }
            m_shapeID->show();
            m_shapeID->raise();
            // The shape that was clicked is added and selected last, after the layer's selected
            // shapes, so it is the one in view at the end.
            m_shapeID->AddShape(title(current), current);
            m_shapeID->SelectShape(current);
        });
    };
    canvas->OnAddShape = [this, canvas](void*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y, bool& handled) {
        if (canvas->Mode() != moNewPoint) return;
        // Tells the canvas that the point has been dealt with. In every other mode the handler
        // returns before this line and leaves handled untouched.
        handled = true;
        Guarded(QStringLiteral("Add Point"), [&] { AddPointAt(canvas->ScreenToMapRaw(x, y)); });
    };
    canvas->OnAddShapeList = [this, canvas](void*, TKVRShapeList* layer) {
        AdoptLayer(layer);
        EnablePointLayerItems(canvas->LayerCount() > 0);
    };
    canvas->OnLoadImage = [this](void*, TKVRImageLayer* layer, bool& cancel, bool& loaded) {
        LoadImageLayer(layer, cancel, loaded);
    };
    canvas->OnGeoReferenceImage = [this](void*, TKVRImageLayer* layer, bool& cancel, bool&) {
        GeoReferenceImageLayer(layer, cancel);
    };
    canvas->OnEditShape = [this, canvas](void*) {
        Guarded(QStringLiteral("Edit Shape"), [&] { ShapeEdited(canvas); });
    };
}

// Has three results. Leaving both flags alone lets the canvas decode the file itself, cancel gives
// up the load after a reported error, and loaded means that the picture has been put into the
// layer here.
void TMainForm::LoadImageLayer(TKVRImageLayer* layer, bool& cancel, bool& loaded) {
    // A picture with a world file is decoded here by the image plugins; one
    // without is decoded by the canvas and then georeferenced.
    if (!layer || !layer->Georeferenced) return;
    const QString fileName = layer->GetFileName();
    if (QFileInfo(fileName).suffix() == QLatin1String("bmp")) return;
    QImageReader reader(fileName);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        ReportError(QStringLiteral("The picture %1 could not be read: %2").arg(fileName, reader.errorString()));
        cancel = true;
        return;
    }
    layer->AssignBitmap(picture);
    loaded = true;
}

bool TMainForm::GeoReferenceImageLayer(TKVRImageLayer* layer, bool& cancel) {
    TFormGeoReferenceImages dialog(this);
    dialog.SetLayer(layer);
    dialog.RYNOnHelp = [this](QObject* s, const QString& t) { ShowHelpTopic(s, t); };
    dialog.ExecDialog = ExecDialog;
    // Accepting is not enough: the layer must also report itself loaded. Anything else sets
    // cancel, so the canvas is told to give up on the picture.
    if (ExecDialog(dialog) == QDialog::Accepted && layer->Loaded) return true;
    cancel = true;
    return false;
}

void TMainForm::ShapeEdited(TKVRGISImage* canvas) {
    TKVRShapeList* layer = canvas ? canvas->ActiveShapeList() : nullptr;
    if (!layer || layer->ShapeType != stPoint) return;
    auto* point = dynamic_cast<TKVRPointShape*>(canvas->CurrentShape);
    if (!point || !point->Record()) return;
    // The shape's own coordinate columns, else the layer's X and Y variables.
    TPointFields names = point->FieldNames();
    const TVarStr& vars = layer->FileParameters().Variables();
    if (names.XField.trimmed().isEmpty()) names.XField = vars.XVariable;
    if (names.YField.trimmed().isEmpty()) names.YField = vars.YVariable;
    TKVRDataFields* table = layer->Table();
    // A blank name or a column the table does not have is skipped, so a point with only an X
    // column still has that one updated. Numbers are written as text.
    const auto write = [&](const QString& name, double value) {
        if (!name.trimmed().isEmpty() && table->FieldByName(name))
            table->SetRecordValue(name, FloatToText(value), point->Record());
    };
    write(names.XField, point->Coords().X);
    write(names.YField, point->Coords().Y);
    // Writing to the table does not repaint the grid by this route, so it is asked to redraw if
    // the layer has one.
    if (TKVRDataGrid* grid = layer->GetDataGrid()) grid->viewport()->update();
}

void TMainForm::WireLegend(TKVRLegend* legend) {
    // The legend's own pop-up is turned off because eventFilter opens LegendPopupMenu itself,
    // after it has selected the item under the mouse. The filter goes on the viewport as well,
    // since Qt delivers mouse events of a scrolling widget there.
    legend->AutoPopup = false;
    legend->PopupMenu = nullptr;
    legend->installEventFilter(this);
    legend->viewport()->installEventFilter(this);
    legend->OnSelectItem = [this, legend](TKVRLegend*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, int,
                                          TKVRGISObject*, TlegendItem) {
        m_currentLegend = legend;
        TKVRGISImage* canvas = legend->Canvas();
        if (TKVRShapeList* l = legend->SelectedShapeList(); l && canvas) {
            // Selecting in the legend drives the rest: the layer becomes active on its canvas and
            // its table goes into the grid. A legend without a canvas, or a row that is no layer,
            // only makes the legend current.
            canvas->SetActiveShapeList(l);
            BindLayerToGrid(l);
        }
    };
}

// Takes a layer into the window's books. A layer already known keeps its serial and its one
// listener, so being announced again, for instance by a second canvas, changes nothing.
void TMainForm::AdoptLayer(TKVRShapeList* layer) {
    if (!layer || m_layers.count(layer)) return;
    TKVRShapeList::TShapeListener listener;
    listener.LayerGone = [this](TKVRShapeList* l) { ForgetLayer(l); };
    const int key = layer->AddShapeListener(listener);
    // Serials are not reused during a run. 0 stands for "no layer" in LayerSerial and
    // StartLayerDrag, so the counter has to start above it.
    m_layers[layer] = {m_nextSerial++, key};
    layer->SetAreaDivisor(ProgramAreaDivisor);
}

// Called while the layer is going away, so the pointer serves as a key and for comparison and is
// not followed.
void TMainForm::ForgetLayer(TKVRShapeList* layer) {
    m_layers.erase(layer);
    if (layer == m_combinedLayer) {
        // The undo copies die with the combined layer.
        m_combinedLayer = nullptr;
        m_undoTarget.reset();
        m_undoSource.reset();
    }
}

quint64 TMainForm::LayerSerial(const TKVRShapeList* layer) const {
    auto it = m_layers.find(const_cast<TKVRShapeList*>(layer));
    return it == m_layers.end() ? 0 : it->second.first;
}

// Drags carry a serial and not an address, because an address can be reused by a new layer after
// the old one is freed. A serial whose layer has gone simply gives null here.
TKVRShapeList* TMainForm::LayerBySerial(quint64 serial) const {
    for (const auto& [layer, info] : m_layers)
        if (info.first == serial) return layer;
    return nullptr;
}

TKVRGISImage* TMainForm::CanvasOfPage(QWidget* page) {
    if (!page) return nullptr;
    for (QObject* child : page->children())
        if (auto* c = qobject_cast<TKVRGISImage*>(child)) return c;
    return nullptr;
}

// Lists the canvases in tab order. Canvases in floating windows are not among them, as they have
// no page; code that must reach all of them also has to walk m_floatingCanvases, as
// Preferences1Click does.
QList<TKVRGISImage*> TMainForm::Canvases() const {
    QList<TKVRGISImage*> out;
    for (int i = 0; i < CanvasPageControl->count(); ++i)
        if (TKVRGISImage* c = CanvasOfPage(CanvasPageControl->widget(i))) out << c;
    return out;
}

int TMainForm::CanvasPageCount() const { return int(Canvases().size()); }

// The one place that switches canvas and legend together. The legend stack shows one legend at a
// time, so it is turned to the matching one, whether it sits in its page or in the floating
// window. The tool goes back to the default pointer, so a mode chosen for the old canvas does not
// carry over.
void TMainForm::MakeCanvasCurrent(TKVRGISImage* canvas) {
    if (!canvas) return;
    m_currentCanvas = canvas;
    m_currentLegend = canvas->Legend();
    if (m_currentLegend && LegendStack->indexOf(m_currentLegend) >= 0) LegendStack->setCurrentWidget(m_currentLegend);
    DefaultPointer();
    CurrentCanvasChanged();
}

void TMainForm::CurrentCanvasChanged() {
    if (!m_currentCanvas) return;
    EnableLayerItems(m_currentCanvas->LayerCount() > 0);
    UpdateCanvasActions();
}

void TMainForm::CanvasPageControlChange() {
    // The Data page can sit among the canvas tabs and holds no canvas. Selecting it keeps the last
    // canvas current, so commands still have one to work on.
    if (TKVRGISImage* c = CanvasOfPage(CanvasPageControl->currentWidget())) MakeCanvasCurrent(c);
}

TKVRGISImage* TMainForm::ActionNewCanvasExecute() {
    QWidget* page = AddCanvasPage();
    TKVRLegend* legend = AddLegend();
    TKVRGISImage* canvas = AddCanvas(page, legend);
    // Set by hand, because the page change fired before the canvas existed and so did not select
    // it.
    m_currentCanvas = canvas;
    m_currentLegend = legend;
    CurrentCanvasChanged();
    return canvas;
}

void TMainForm::ActionSpawnExecute() {
    TSpawnCanvasForm form(this);
    // The list shows the canvas's layers in its drawing order (a drag in the
    // legend changes it), and a tick is resolved in that same order.
    for (int i = 0; TKVRShapeList* l = m_currentCanvas->GetShapeList(i); ++i)
        form.AddLayerName(QFileInfo(l->FileName.isEmpty() ? l->Name : l->FileName).fileName());
    if (ExecDialog(form) != QDialog::Accepted) return;
    // Gives the area under the closed dialog a chance to repaint before the copying starts, with
    // clicks held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QList<int> checked = form.CheckedIndices();
    if (checked.isEmpty()) return;
    SpawnLayers(checked, form.CopyShapes());
}

TKVRGISImage* TMainForm::SpawnLayers(const QList<int>& indices, bool copy) {
    // Indices are turned into pointers before anything moves. Taking a layer off the source canvas
    // shifts the ones behind it, so index 2 could mean another layer after the first move.
    std::vector<TKVRShapeList*> chosen;
    for (int i : indices)
        if (TKVRShapeList* l = m_currentCanvas->GetShapeList(i)) chosen.push_back(l);
    if (chosen.empty()) return nullptr;
    TKVRGISImage* source = m_currentCanvas;
    QWidget* page = AddCanvasPage();
    TKVRLegend* legend = AddLegend();
    TKVRGISImage* canvas = AddCanvas(page, legend);
    // The cursor is restored after Guarded, which lets no exception out, so each override is
    // matched even when the copying fails part of the way.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Guarded(QStringLiteral("Spawn Canvas"), [&] {
        if (!copy) {
            // A ticked layer whose parent is ticked too goes with its parent,
            // still its child.
            for (TKVRShapeList* l : chosen)
                if (!l->Parent() || std::find(chosen.begin(), chosen.end(), l->Parent()) == chosen.end())
                    MoveLayerToCanvas(l, canvas);
            return;
        }
        // Each ticked layer is copied with its parent and its child layers. A
        // layer already copied with another (a ticked parent brings its
        // children) is not copied twice; one whose parent was copied goes
        // under that copy.
        std::map<TKVRShapeList*, TKVRShapeList*> copies;
        // The layer is held by a unique_ptr until it has its content and its parent, so a failing
        // AssignLayer frees it. It is released before it is handed to the canvas.
        const auto copyUnder = [&](TKVRShapeList* original, TKVRShapeList* parentCopy) {
            auto made = std::make_unique<TKVRShapeList>();
            made->AssignLayer(original);
            made->SetParent(parentCopy);
            TKVRShapeList* l = made.release();
            canvas->AddShapeList(l);
            return l;
        };
        // Take a parent P with children A and B. If P and A are ticked, P brings A and B with it
        // and A is then skipped. If A and B are ticked, A brings a copy of P along; if that did
        // not bring B too, B is then placed under the copy of P, so P is not copied twice.
        for (TKVRShapeList* l : chosen) {
            if (copies.count(l)) continue;
            TKVRShapeList* made = nullptr;
            if (l->Parent() && copies.count(l->Parent())) {
                made = copyUnder(l, copies[l->Parent()]);
                for (int i = 0; i < l->ChildCount(); ++i)
                    if (!copies.count(l->Children(i))) copies[l->Children(i)] = copyUnder(l->Children(i), made);
            } else {
                made = TKVRShapeList::CloneToImage(l, canvas, true, true);
                if (!made) continue;
                // The parents copied with it, and its children, in order.
                for (TKVRShapeList *o = l->Parent(), *c = made->Parent(); o && c && !copies.count(o);
                     o = o->Parent(), c = c->Parent())
                    copies[o] = c;
                // Originals and copies are paired by position. The loop stops at the shorter list,
                // so a child that was not copied gets no entry and can still be copied if it is
                // ticked itself.
                for (int i = 0; i < l->ChildCount() && i < made->ChildCount(); ++i)
                    copies[l->Children(i)] = made->Children(i);
            }
            copies[l] = made;
        }
        // The new canvas's layers show in the data grid: its active layer now,
        // any other once it becomes active.
        if (TKVRShapeList* active = canvas->ActiveShapeList()) BindLayerToGrid(active);
    });
    QApplication::restoreOverrideCursor();
    // Moved layers are gone from the source canvas, so it must be drawn again. This goes through
    // the saved pointer, because UpdateCanvas below redraws the current canvas, which by then is
    // the new one.
    source->RedrawLayers();
    m_currentCanvas = canvas;
    canvas->RecalculateExtent();
    UpdateCanvas();
    m_currentLegend = legend;
    CurrentCanvasChanged();
    return canvas;
}

void TMainForm::MoveLayerToCanvas(TKVRShapeList* layer, TKVRGISImage* canvas) {
    if (!layer || !canvas) return;
    // The children are noted before the layer is taken off its canvas, so the list walked below
    // does not depend on what the removal does to them.
    std::vector<TKVRShapeList*> children;
    for (int i = 0; i < layer->ChildCount(); ++i) children.push_back(layer->Children(i));
    TKVRGISImage* old = layer->MapCanvas;
    if (old && old != canvas) old->RemoveShapeList(layer);
    // A sub-layer moved on its own leaves its parent: it becomes a layer of its
    // own on the new canvas, no longer freed with a parent left behind.
    if (layer->Parent() && layer->Parent()->MapCanvas != canvas) layer->SetParent(nullptr);
    canvas->AddShapeList(layer);
    // The children follow their parent, still its children.
    for (TKVRShapeList* child : children) {
        if (child->MapCanvas && child->MapCanvas != canvas) child->MapCanvas->RemoveShapeList(child);
        if (!canvas->ContainsShapeList(child)) canvas->AddShapeList(child);
    }
    // The old canvas has lost layers, so its extent and legend are brought up to date here. The
    // new canvas is left to the caller: DropLayerOnTab and SpawnLayers recalculate it once all
    // their moves are done.
    if (old && old != canvas) {
        old->RecalculateExtent();
        if (old->Legend()) old->Legend()->Refresh();
    }
}

bool TMainForm::DropLayerOnTab(quint64 serial, int tab) {
    // A layer closed during the drag is not found: nothing moves.
    TKVRShapeList* layer = LayerBySerial(serial);
    if (!layer || tab < 0) return false;
    // The tab bar counts the visible tabs only.
    int visible = -1;
    QWidget* page = nullptr;
    for (int i = 0; i < CanvasPageControl->count(); ++i) {
        if (!CanvasPageControl->isTabVisible(i)) continue;
        if (++visible == tab) {
            page = CanvasPageControl->widget(i);
            break;
        }
    }
    TKVRGISImage* canvas = CanvasOfPage(page);
    if (!canvas || canvas == layer->MapCanvas) return false;
    MoveLayerToCanvas(layer, canvas);
    canvas->RecalculateExtent();
    UpdateCanvas();
    return true;
}

void TMainForm::DeleteCanvasClick() { DeleteCanvasPage(true); }

void TMainForm::DeleteCanvasPage(bool ask) {
    QWidget* page = CanvasPageControl->currentWidget();
    // The page's own canvas, never a floating one that happens to be current.
    TKVRGISImage* canvas = CanvasOfPage(page);
    if (!canvas) return;
    if (ask && !Confirm(QStringLiteral("Delete ") + CanvasPageControl->tabText(CanvasPageControl->currentIndex()) +
                        QStringLiteral("?")))
        return;
    // Each layer closes through the data module's close-layer routine, which
    // asks before dropping changes that are not saved. A layer kept that way
    // keeps its page too: the page is only freed once it is empty.
    std::vector<TKVRShapeList*> layers = canvas->ShapeLists;
    bool kept = false;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        TKVRShapeList* layer = *it;
        if (!canvas->ContainsShapeList(layer)) continue; // went with its parent
        // The grid is taken off the table before the layer closes, as the table goes with its
        // layer. If the user keeps the layer, the table is put back.
        const bool bound = DataGrid->BoundTable() == layer->Table();
        if (bound) DataGrid->SetDataFields(nullptr);
        if (!::CloseLayer(layer)) {
            kept = true;
            if (bound) DataGrid->SetDataFields(layer->Table());
        }
    }
    if (kept) {
        UpdateCanvas();
    } else if (CanvasPageCount() <= 1) {
        // The last canvas page is not removed. It is emptied and its view reset, so the window
        // still has a canvas to work on.
        canvas->ZoomLevel = 0;
        canvas->RecalculateExtent();
    } else {
        TKVRLegend* legend = canvas->Legend();
        const int index = CanvasPageControl->indexOf(page);
        // Looks for the nearest visible tab to the left. Indices below the removed tab do not
        // shift, so the result is still valid after removeTab. If there is none, the last tab is
        // taken.
        int previous = index - 1;
        while (previous >= 0 && !CanvasPageControl->isTabVisible(previous)) --previous;
        // Cleared before removeTab, which can change the page and run CanvasPageControlChange at
        // once. That may already choose a new canvas; if it does not, the block below does. Either
        // way nothing keeps pointing at the canvas about to be deleted.
        if (m_currentCanvas == canvas) {
            m_currentCanvas = nullptr;
            m_currentLegend = nullptr;
        }
        CanvasPageControl->removeTab(index);
        delete canvas;
        delete legend;
        delete page;
        if (previous < 0) previous = CanvasPageControl->count() - 1;
        CanvasPageControl->setCurrentIndex(previous);
        if (!m_currentCanvas) {
            TKVRGISImage* c = CanvasOfPage(CanvasPageControl->currentWidget());
            if (!c && !Canvases().isEmpty()) c = Canvases().first();
            MakeCanvasCurrent(c);
        }
    }
    CanvasPageControlChange();
}

void TMainForm::RenameCanvasClick() {
    const int i = CanvasPageControl->currentIndex();
    EditCanvasTabName->setText(CanvasPageControl->tabText(i));
    const QRect r = CanvasPageControl->tabBar()->tabRect(i);
    // The editor is a child of the page control and not of the tab bar, so the tab's corner is
    // mapped into its coordinates. A short tab would leave no room to type, hence the minimum
    // width of 120.
    EditCanvasTabName->setGeometry(QRect(CanvasPageControl->tabBar()->mapTo(CanvasPageControl, r.topLeft()),
                                         QSize(std::max(r.width(), 120), r.height())));
    EditCanvasTabName->show();
    EditCanvasTabName->raise();
    EditCanvasTabName->setFocus();
    EditCanvasTabName->selectAll();
}

void TMainForm::FinishRename(bool apply) {
    // Return applies the name through eventFilter and hides the editor, and the loss of focus can
    // then fire editingFinished. The test makes this second call do nothing, and after Escape it
    // stops the dropped name from being applied.
    if (!EditCanvasTabName->isVisible()) return;
    if (apply) CanvasPageControl->setTabText(CanvasPageControl->currentIndex(), EditCanvasTabName->text());
    EditCanvasTabName->hide();
}

void TMainForm::MoveDataFrameToCanvasSide() {
    if (DataFrame->parentWidget() == SpareDataPage) return;
    DataPageControl->setTabVisible(DataPageControl->indexOf(DataPage), false);
    // Adding the frame to this layout also gives it a new parent. That parent is what this method,
    // its counterpart and UndockGridPopupClick test to find out which side the grid is on.
    SpareDataPage->layout()->addWidget(DataFrame);
    const int i = CanvasPageControl->indexOf(SpareDataPage);
    CanvasPageControl->setTabVisible(i, true);
    CanvasPageControl->tabBar()->moveTab(i, 0);
    CanvasPageControl->setCurrentWidget(SpareDataPage);
    DataPageControl->setCurrentWidget(LegendPage);
}

void TMainForm::MoveDataFrameBack() {
    if (DataFrame->parentWidget() != SpareDataPage) return;
    CanvasPageControl->setTabVisible(CanvasPageControl->indexOf(SpareDataPage), false);
    DataPage->layout()->addWidget(DataFrame);
    const int i = DataPageControl->indexOf(DataPage);
    DataPageControl->setTabVisible(i, true);
    DataPageControl->setCurrentIndex(i);
    CanvasPageControlChange();
}

// ---- Floating windows ----

TFormOverlayData* TMainForm::UndockCanvasPopupClick() {
    // At least one canvas stays in the tabs, so a single page cannot be undocked. The caller then
    // gets null.
    if (CanvasPageCount() <= 1) return nullptr;
    QWidget* page = CanvasPageControl->currentWidget();
    TKVRGISImage* canvas = CanvasOfPage(page);
    if (!canvas) return nullptr;
    auto* host = NewOverlayDataWindow(CanvasPageControl->tabText(CanvasPageControl->currentIndex()));
    SetHelpTopic(host, QStringLiteral("mainwindow.htm"));
    host->Dock(canvas);
    // A floating canvas cannot be closed while a command runs, because the command may be working
    // on it. During shutdown the test passes regardless.
    host->CanClose = [this] { return m_running == 0 || m_closing; };
    host->OnActivate = [this](TFormOverlayData* h) {
        if (auto* c = qobject_cast<TKVRGISImage*>(h->DockedWidget())) MakeCanvasCurrent(c);
    };
    host->OnDockBack = [this](TFormOverlayData* h) { DockCanvasBack(h); };
    m_floatingCanvases << host;
    // By now the canvas belongs to the host, so deleting the page does not take it along. Removing
    // the tab can make a neighbour current, which is why the undocked canvas is made current again
    // after the host is shown.
    CanvasPageControl->removeTab(CanvasPageControl->indexOf(page));
    delete page;
    host->show();
    MakeCanvasCurrent(canvas);
    return host;
}

TFormOverlayData* TMainForm::NewOverlayDataWindow(const QString& caption) {
    auto* host = new TFormOverlayData(this);
    // The host frees itself when it is closed. Docked content has to be taken back in OnDockBack
    // before that, or it would be freed as the host's child.
    host->setAttribute(Qt::WA_DeleteOnClose);
    SetHelpTopic(host, QStringLiteral("datagrid.htm"));
    host->setWindowTitle(caption);
    host->resize(600, 420);
    return host;
}

void TMainForm::DockCanvasBack(TFormOverlayData* host) {
    if (m_closing && !isVisible()) {
        // The window is going: the canvas goes with the host.
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window title carries the tab's name, so a canvas comes back under the name it left with.
    // The page is new and goes to the end of the tabs.
    QWidget* page = AddCanvasPage(host->windowTitle());
    if (QWidget* w = host->Undock(page)) page->layout()->addWidget(w);
    CanvasPageControl->setCurrentWidget(page);
    m_floatingCanvases.removeAll(host);
    QApplication::restoreOverrideCursor();
    CanvasPageControlChange();
}

TFormFloatingLegend* TMainForm::UndockLegendClick() {
    if (m_floatingLegend) return qobject_cast<TFormFloatingLegend*>(m_floatingLegend.data());
    auto* host = new TFormFloatingLegend(this);
    // The whole stack moves and not one legend, so switching canvases still switches legends while
    // they float.
    host->Host(LegendStack);
    host->OnDockBack = [this](TFloatingHost* h) { DockLegendsBack(h); };
    m_floatingLegend = host;
    const int i = DataPageControl->indexOf(LegendPage);
    DataPageControl->setTabVisible(i, false);
    // Chooses the first tab still showing and does not assume Data, which may itself be hidden
    // because the grid floats or sits on the canvas side.
    for (int j = 0; j < DataPageControl->count(); ++j)
        if (DataPageControl->isTabVisible(j)) {
            DataPageControl->setCurrentIndex(j);
            break;
        }
    host->show();
    return host;
}

void TMainForm::DockLegendsBack(TFloatingHost*) {
    LegendPage->layout()->addWidget(LegendStack);
    const int i = DataPageControl->indexOf(LegendPage);
    DataPageControl->setTabVisible(i, true);
    DataPageControl->setCurrentIndex(i);
}

TFormOverlayData* TMainForm::UndockGridPopupClick() {
    if (m_floatingGrid) return m_floatingGrid;
    auto* host = NewOverlayDataWindow(QStringLiteral("Data"));
    // The grid can leave from either side, and only the tab that held it is hidden. DockGridBack
    // returns it to the Data page on the left in both cases.
    if (DataFrame->parentWidget() == SpareDataPage)
        CanvasPageControl->setTabVisible(CanvasPageControl->indexOf(SpareDataPage), false);
    else
        DataPageControl->setTabVisible(DataPageControl->indexOf(DataPage), false);
    host->Dock(DataFrame);
    host->OnDockBack = [this](TFormOverlayData* h) { DockGridBack(h); };
    m_floatingGrid = host;
    DataPageControl->setCurrentWidget(LegendPage);
    host->show();
    return host;
}

void TMainForm::DockGridBack(TFormOverlayData* host) {
    host->Undock(DataPage);
    DataPage->layout()->addWidget(DataFrame);
    DataPageControl->setTabVisible(DataPageControl->indexOf(DataPage), true);
}

TFormOutputLog* TMainForm::UndockOutputLogClick() {
    if (m_floatingLog) return qobject_cast<TFormOutputLog*>(m_floatingLog.data());
    auto* host = new TFormOutputLog(this);
    // Only the text widget floats and its frame with the buttons stays behind, so DockLogBack puts
    // it back into the layout of LogFrame.
    host->Host(OutputLog);
    host->OnDockBack = [this](TFloatingHost* h) { DockLogBack(h); };
    m_floatingLog = host;
    DataPageControl->setTabVisible(DataPageControl->indexOf(LogPage), false);
    DataPageControl->setCurrentWidget(LegendPage);
    host->show();
    return host;
}

void TMainForm::DockLogBack(TFloatingHost*) {
    LogFrame->layout()->addWidget(OutputLog);
    DataPageControl->setTabVisible(DataPageControl->indexOf(LogPage), true);
}

TFloatingHost* TMainForm::FloatingLegendWindow() const { return m_floatingLegend.data(); }
TFloatingHost* TMainForm::FloatingLogWindow() const { return m_floatingLog.data(); }
TFormOverlayData* TMainForm::FloatingGridWindow() const { return m_floatingGrid.data(); }

// ---- View modes ----

void TMainForm::ActionCanvasOnlyExecute() {
    // Choosing the mode a second time goes back to both views. The same holds for the spreadsheet
    // view, with the sides exchanged.
    if (!BothViews && !DataPageControl->isVisible()) {
        ShowBothViews();
        return;
    }
    // The width is stored before the data side is hidden, and only when coming from both views.
    // When coming from the spreadsheet view that side fills the window, and its width would spoil
    // the stored one.
    if (BothViews) ProgramSettings().LegendWidth = DataPageControl->width();
    BothViews = false;
    Action(QStringLiteral("ActionCanvasOnlyExecute"))->setChecked(true);
    DataPageControl->hide();
    CanvasPageControl->show();
}

void TMainForm::ActionSpreadSheetOnlyExecute() {
    if (!BothViews && !CanvasPageControl->isVisible()) {
        ShowBothViews();
        return;
    }
    if (BothViews) ProgramSettings().LegendWidth = DataPageControl->width();
    BothViews = false;
    Action(QStringLiteral("ActionSpreadSheetOnlyExecute"))->setChecked(true);
    CanvasPageControl->hide();
    DataPageControl->show();
}

void TMainForm::ShowBothViews() {
    BothViews = true;
    Action(QStringLiteral("ActionShowBothExecute"))->setChecked(true);
    DataPageControl->show();
    CanvasPageControl->show();
    // Same split as in FormShow, but measured on the splitter: 1000 wide with a legend of 200 and
    // a handle of 10 leaves 790 for the canvas.
    const int w = ProgramSettings().LegendWidth;
    Splitter1->setSizes({w, std::max(100, Splitter1->width() - w - Splitter1->handleWidth())});
}

// ---------------------------------------------------------------------------
// Drag and drop between the page controls

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Sees the events of the whole application, so each branch first checks what is watched and
    // what kind of event it is. F1 is consumed only where the widget has a help topic; otherwise
    // it goes on to the widget.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        watched->isWidgetType()) {
        const QString topic = HelpTopicOf(static_cast<QWidget*>(watched));
        if (!topic.isEmpty()) {
            Guarded(QStringLiteral("Help"), [&] { ShowHelpTopic(this, topic); });
            return true;
        }
    }
    QTabBar* canvasTabs = CanvasPageControl->tabBar();
    QTabBar* dataTabs = DataPageControl->tabBar();
    if (watched == EditCanvasTabName && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape) {
            FinishRename(false);
            return true;
        }
        // Return is consumed after the name is applied, so the key does not also reach the line
        // edit.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            FinishRename(true);
            return true;
        }
    }
    if (watched == canvasTabs || watched == dataTabs) {
        auto* tabs = static_cast<QTabBar*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton && tabs == canvasTabs) {
                const int t = tabs->tabAt(m->position().toPoint());
                if (t >= 0) CanvasPageControl->setCurrentIndex(t);
                CanvasPopupMenuPopup();
                CanvasPagesPopupMenu->popup(m->globalPosition().toPoint());
                return true;
            }
            m_dragStart = m->position().toPoint();
            m_dragSource = watched;
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            // The press must have started on the same tab bar. The distance is three times Qt's
            // own, so a slightly shaky click on a tab does not start a drag: with a drag distance
            // of 10 it takes 30, for example 20 across and 10 down.
            if (m_dragSource == watched && (m->buttons() & Qt::LeftButton) &&
                (m->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance() * 3) {
                // Cleared first, because the drag runs an event loop of its own and further mouse
                // moves must not start a second one.
                m_dragSource = nullptr;
                StartPageDrag(tabs == canvasTabs ? CanvasPageControl : DataPageControl);
                return true;
            }
            break;
        }
        // Decides by content what each bar takes. The canvas tabs take a layer, or the data page
        // coming from the left; the data tabs take only the data page coming back. Both kinds of
        // event derive from QDropEvent, so one cast serves.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(event);
            const QMimeData* mime = d->mimeData();
            bool ok = false;
            if (tabs == canvasTabs)
                ok = mime->hasFormat(QString::fromLatin1(LayerMimeType)) ||
                     (mime->hasFormat(QString::fromLatin1(DataPageMimeType)) &&
                      mime->data(QString::fromLatin1(DataPageMimeType)) == "to-canvas");
            else
                ok = mime->hasFormat(QString::fromLatin1(DataPageMimeType)) &&
                     mime->data(QString::fromLatin1(DataPageMimeType)) == "to-data";
            if (ok) d->acceptProposedAction();
            else d->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(event);
            const QMimeData* mime = d->mimeData();
            Guarded(QStringLiteral("Drop"), [&] {
                if (mime->hasFormat(QString::fromLatin1(LayerMimeType))) {
                    // Text that is no number gives 0, which is nobody's serial, so a foreign
                    // payload moves nothing.
                    const quint64 serial = mime->data(QString::fromLatin1(LayerMimeType)).toULongLong();
                    DropLayerOnTab(serial, tabs->tabAt(d->position().toPoint()));
                } else if (tabs == canvasTabs) {
                    MoveDataFrameToCanvasSide();
                } else {
                    MoveDataFrameBack();
                }
            });
            d->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    // Legends: the pop-up on a right press, a layer drag once the mouse leaves the legend.
    for (int i = 0; i < LegendStack->count(); ++i) {
        auto* legend = qobject_cast<TKVRLegend*>(LegendStack->widget(i));
        if (!legend || (watched != legend && watched != legend->viewport())) continue;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The menu works on the current legend, so that is set before it opens. The item under
            // the mouse is selected as well, while a press on empty space keeps the old selection.
            m_currentLegend = legend;
            m_dragSource = nullptr;
            if (m->button() == Qt::RightButton) {
                const int item = legend->ItemAtPos(m->position().toPoint());
                if (item >= 0) legend->SetItemIndex(item);
                LegendPopupMenuPopup();
                LegendPopupMenu->popup(m->globalPosition().toPoint());
                return true;
            }
            m_dragSource = legend;
            m_dragStart = m->position().toPoint();
        } else if (event->type() == QEvent::MouseMove && m_dragSource == legend) {
            auto* m = static_cast<QMouseEvent*>(event);
            // Inside the legend the move is left to the widget, which has its own dragging of
            // rows. Once the mouse is outside with the left button held, it becomes a drag of the
            // layer to another canvas.
            if ((m->buttons() & Qt::LeftButton) && !legend->viewport()->rect().contains(m->position().toPoint())) {
                m_dragSource = nullptr;
                StartLayerDrag(legend);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            m_dragSource = nullptr;
            QAction* merge = LegendPopupMenu->findChild<QAction*>(QStringLiteral("MenuItemCombineShapesClick"));
            // In merge mode the press picks the source layer and the release names the target.
            // Pressing on layer A and releasing on B calls CombineShapes with B's row; releasing
            // on A again is a plain click. The release is consumed in both cases.
            if (merge && merge->isChecked() && m->button() == Qt::LeftButton) {
                const int item = legend->ItemAtPos(m->position().toPoint());
                // A click on a layer (the press selected it) drops it on no
                // other layer: nothing to merge, nothing to say.
                const bool click = item >= 0 && legend->GetShapeList(item) &&
                                   legend->GetShapeList(item) == legend->SelectedShapeList();
                if (!click) Guarded(QStringLiteral("Combine"), [&] { CombineShapes(item); });
                return true;
            }
        }
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::StartLayerDrag(TKVRLegend* legend) {
    TKVRShapeList* layer = legend->SelectedShapeList();
    if (!layer) return;
    const quint64 serial = LayerSerial(layer);
    // A layer that is not in m_layers has no serial and cannot be dragged, since the drop would
    // have no way to find it.
    if (!serial) return;
    auto* drag = new QDrag(legend);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(LayerMimeType), QByteArray::number(serial));
    drag->setMimeData(mime);
    // exec() waits in its own event loop until the drop, and the layer may be closed in the
    // meantime. That is why the text of the serial, such as "7", travels and not a pointer. The
    // drag owns the mime data.
    drag->exec(Qt::MoveAction);
}

void TMainForm::StartPageDrag(QTabWidget* from) {
    QByteArray what;
    // Only the page holding the grid can be dragged, and the text tells which way it goes. A drag
    // started on any other page leaves it empty and ends here.
    if (from == DataPageControl && DataPageControl->currentWidget() == DataPage) what = "to-canvas";
    else if (from == CanvasPageControl && CanvasPageControl->currentWidget() == SpareDataPage) what = "to-data";
    if (what.isEmpty()) return;
    auto* drag = new QDrag(from);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(DataPageMimeType), what);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}
