/*
 * Opens layers and tables by file extension, runs the file dialogs and saves tables in the format
 * the chosen name calls for, with one module object as the hub. Its constructor publishes the
 * object, fills in the dialog settings and installs callbacks through which the file reader, the
 * database code and other dialogs reach it. Table files end in the Builder the caller passes,
 * while shape files are read through the one shared GISReadWrite, which is pointed at a new layer
 * for each read. Saving loops through the save dialog, a check of the columns and the writer until
 * the table is saved or the attempt ends. Progress display runs the event loop during long work,
 * so widgets can disappear in the middle of an operation.
 */
#include "data/ui/DataModuleGlobal.h"

#include "data/ui/DatabaseConnectionForm.h"

#include "settings/ProgramIniFile.h"
#include "controls/ControlSettings.h"
#include "data/DataSetUnit.h"
#include "data/TableExport.h"
#include "data/TableSave.h"
#include "data/WorkspaceFormat.h"
#include "data/XLSTable.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/FileVariablesUnit.h"
#include "data/ui/SaveOverlay.h"
#include "display/ui/SaveFileUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "settings/ProgramPaths.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

namespace {
TDataModuleGlobal* g_instance = nullptr;

// Lets painting and timers run during long work while keyboard and mouse input waits, so a click
// cannot start a second operation inside the first. Other events are still delivered, and objects
// may be deleted by them.
void Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// "DBase (*.dbf)|*.dbf|Text (*.txt)|*.txt" as (description, patterns) pairs.
QList<QPair<QString, QString>> FilterPairs(const QString& filter) {
    // A trailing part without a partner is dropped: "A|*.a|B" gives one pair, and an empty filter
    // gives none.
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) pairs.append({parts[i], parts[i + 1]});
    return pairs;
}
} // namespace

TDataModuleGlobal* DataModuleGlobal() { return g_instance; }

// ---------------------------------------------------------------------------
// File dialogs

QStringList TFileDialogSettings::QtFilters(const QString& Filter) {
    // One entry comes out for each pair, in the same order, so FilterIndex - 1 addresses this list
    // and the pairs alike. "JPEG|*.jpg;*.jpeg" becomes "JPEG (*.jpg *.jpeg)".
    QStringList out;
    for (const auto& [description, patterns] : FilterPairs(Filter)) {
        const QString spaced = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already shows its patterns is kept as it is.
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')) &&
            description.mid(description.lastIndexOf(QLatin1Char('(')) + 1).chopped(1).replace(QLatin1Char(';'), QLatin1Char(' ')) == spaced)
            out << description;
        else
            out << description + QStringLiteral(" (") + spaced + QLatin1Char(')');
    }
    return out;
}

// FilterIndex counts from 1, and a value outside the list gives an empty result. Only the first
// pattern counts: "*.jpg;*.jpeg" gives "jpg", while "*.*" gives nothing because a wildcard is no
// extension.
QString TFileDialogSettings::FilterExtension() const {
    const auto pairs = FilterPairs(Filter);
    if (FilterIndex < 1 || FilterIndex > pairs.size()) return QString();
    const QString first = pairs[FilterIndex - 1].second.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!first.startsWith(QLatin1String("*.")) || first.mid(2).contains(QLatin1Char('*'))) return QString();
    return first.mid(2);
}

// Cancel returns false and leaves the settings as they were. Acceptance writes the files, the
// filter index and the folder back, so the next call on the same object starts where this one
// ended.
bool TFileDialogSettings::Execute(QWidget* parent) {
    QFileDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(Title.isEmpty() ? (Kind == Save ? QStringLiteral("Save As") : QStringLiteral("Open")) : Title);
    dialog.setAcceptMode(Kind == Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (Kind == Open)
        dialog.setFileMode(MultiSelect ? QFileDialog::ExistingFiles
                                       : (MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    const QStringList filters = QtFilters(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    // A name typed without an extension takes the chosen filter's (the default
    // extension when the filter has none of its own).
    auto suffixOf = [&](int index) {
        // A separate object is asked, so looking up another filter's extension does not disturb
        // this one's FilterIndex. The index here counts from 0, hence the + 1. For the workspace
        // dialog, index 0 gives "wsp" and index 1 ("*.*") falls back to DefaultExt, also "wsp".
        TFileDialogSettings probe;
        probe.Filter = Filter;
        probe.FilterIndex = index + 1;
        const QString ext = probe.FilterExtension();
        return ext.isEmpty() ? DefaultExt : ext;
    };
    // An unset FilterIndex of 0 would give -1, so it is raised to the first filter.
    dialog.setDefaultSuffix(filters.isEmpty() ? DefaultExt : suffixOf(std::max(0, FilterIndex - 1)));
    // Keeps the suffix in step while the dialog is open: after switching from DBase to Excel, a
    // bare "roads" is completed to "roads.xls".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        const int index = filters.indexOf(chosen);
        dialog.setDefaultSuffix(index >= 0 ? suffixOf(index) : DefaultExt);
    });
    QString folder = InitialDir;
    if (folder.isEmpty() && !FileName.isEmpty()) folder = QFileInfo(FileName).absolutePath();
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (!FileName.isEmpty()) dialog.selectFile(QFileInfo(FileName).fileName());
    if (dialog.exec() != QDialog::Accepted) return false;
    Files = dialog.selectedFiles();
    if (Files.isEmpty()) return false;
    FileName = Files.first();
    const int index = filters.indexOf(dialog.selectedNameFilter());
    // Back to counting from 1; a filter that is not found in the list leaves the earlier index in
    // place.
    if (index >= 0) FilterIndex = index + 1;
    InitialDir = QFileInfo(FileName).absolutePath();
    return true;
}

// ---------------------------------------------------------------------------
// Busy scope

TBusyScope::TBusyScope(QLabel* StatusPanel, QProgressBar* ProgressBar, const QString& Message, bool ShowBar)
    : m_status(StatusPanel), m_bar(ProgressBar) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_status) m_status->setText(Message);
    if (m_bar && ShowBar) m_bar->show();
    // Paints the message and the bar now, since the work that follows may not return to the event
    // loop for some time.
    Pump();
}

// Qt stacks override cursors, so nested scopes, as when OpenDataFile calls OpenShapeFile, each
// remove their own. The text and the bar are not stacked: the end of an inner scope clears and
// hides them for the outer one too, even if the inner scope did not show the bar.
TBusyScope::~TBusyScope() {
    QApplication::restoreOverrideCursor();
    if (m_status) m_status->clear();
    if (m_bar) {
        m_bar->setValue(0);
        m_bar->hide();
    }
}

// ---------------------------------------------------------------------------
// Creation

TDataModuleGlobal::TDataModuleGlobal(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataModuleGlobal"));
    // Set first, so DataModuleGlobal() already answers during the setup below, though the members
    // set up later are not filled in yet.
    g_instance = this;

    // The key store and the prompts are created before the hooks because the hooks receive plain
    // pointers to them; both must stay alive as long as a hook can be called.
    m_keyring = std::make_unique<TKeychainSecretStore>();
    m_prompt = std::make_unique<TConnectionPromptDialogs>(nullptr);
    m_database = std::make_unique<::TDatabasePaths>();
    m_database->Hooks = DatabasePathDialogs(nullptr, m_prompt.get(), m_keyring.get());
    // The open paths are members that can be replaced or emptied, and their users test them before
    // calling. They capture this directly, so a copy must not be kept beyond the module's life.
    OpenAccessTablePath = [this](const QString& FileName, const TLayerBuilder& Builder) {
        return OpenAccessTable(FileName, Builder);
    };
    OpenVisualQueryPath = [this](const QString& FileName, const TLayerBuilder& Builder) {
        return OpenVisualQuery(FileName, Builder);
    };
    OpenTableQueryPath = [this](const QString& TableName, TKVRDataSet* Query) { return OpenTableQuery(TableName, Query); };

    OpenDataDialog.DefaultExt = QStringLiteral("dbf");
    OpenDataDialog.MultiSelect = true;
    OpenDataDialog.MustExist = true;
    OpenDataDialog.Filter = QStringLiteral(
        "DBase (*.dbf)|*.dbf|Text (*.txt)|*.txt|Comma Separated Values (*.csv)|*.csv|Excel (*.xls)|*.xls|MS Access "
        "(*.mdb)|*.mdb|Visual Query Format (*.vqf)|*.vqf|Shape File (*.shp)|*.shp|Data Exchange Format (*.dxf)|*.dxf|"
        "Map Info Exchange Format (*.mif)|*.mif");
    OpenDialogWorkspace.DefaultExt = QStringLiteral("wsp");
    OpenDialogWorkspace.Filter = QStringLiteral("Workspace (*.wsp)|*.wsp|All (*.*)|*.*");
    OpenDialogWorkspace.MustExist = true;
    OpenShapesDialog.Title = QStringLiteral("Open Shapes");
    OpenShapesDialog.DefaultExt = QStringLiteral("shp");
    OpenShapesDialog.MultiSelect = true;
    OpenShapesDialog.MustExist = true;
    OpenShapesDialog.Filter = QStringLiteral(
        "Shape File (*.shp)|*.shp|Data Exchange Format (*.dxf)|*.dxf|Mapinfo Exchange Format (*.mif)|*.mif");
    LinkFileOpenDialog.Filter = QStringLiteral("DBase (*.dbf)|*.dbf|Text (*.txt)|*.txt|Excel (*.xls)|*.xls");
    LinkFileOpenDialog.MustExist = true;
    OpenPictureDialog.Filter = QStringLiteral(
        "All (*.bmp;*.png;*.jpg;*.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|Bitmap|*.bmp|Portable Network Graphics|*.png|JPEG|*.jpg;"
        "*.jpeg");
    OpenPictureDialog.MustExist = true;
    SavePictureDialog.Kind = TFileDialogSettings::Save;
    SavePictureDialog.DefaultExt = QStringLiteral("bmp");
    SavePictureDialog.Filter = QStringLiteral(
        "Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|Enhanced Metafiles (*.emf)|*.emf|All (*.bmp;*.jpg;*.emf)|*.bmp;*.jpg;"
        "*.emf");
    SaveDialog.Kind = TFileDialogSettings::Save;
    SaveOverlayDialog.Kind = TFileDialogSettings::Save;
    SaveOverlayDialog.DefaultExt = QStringLiteral("shp");
    SaveOverlayDialog.Filter = QStringLiteral(
        "Shape File (*.shp)|*.shp|Data Exchange Format (*.dxf)|*.dxf|Tab Delineated Text (*.txt)|*.txt|Scaleable Vector "
        "Graphic (*.svg)|*.svg|Keyhole XML (*.kml)|*.kml");
    SaveDialogEH.Kind = TFileDialogSettings::Save;
    SaveDialogEH.DefaultExt = QStringLiteral("txt");
    SaveDialogEH.Filter = QStringLiteral(
        "Text (*.txt)|*.txt|Comma Separated Values (*.csv)|*.csv|HTML (*.htm)|*.htm|Rich Text (*.rtf)|*.rtf");
    SaveDialogDB.Kind = TFileDialogSettings::Save;
    SaveDialogWorkspace.Kind = TFileDialogSettings::Save;
    SaveDialogWorkspace.DefaultExt = QStringLiteral("wsp");
    SaveDialogWorkspace.Filter = QStringLiteral("Workspace (*.wsp)|*.wsp");

    // Starting values of the one reader the module shares. OpenShapeFile sets the canvas, file
    // type, file name and target layer again for each read and relies on the rest being left as
    // set here.
    GISReadWrite.DrawOnOpen = false;
    GISReadWrite.SetFileType(sftArcView);
    GISReadWrite.FloatAccuracy = 0;
    GISReadWrite.FloatPrecision = 0;
    GISReadWrite.IOType = ioRead;
    GISReadWrite.KeepDatasetActive = false;
    GISReadWrite.MakeShapes = true;
    GISReadWrite.ShowErrorWindow = true;
    GISReadWrite.SetShowErrorsToUser(true);
    GISReadWrite.OnProgress = ProgressCallback();
    // A shapefile saved over an existing table asks first; Cancel writes nothing.
    GISReadWrite.OnConfirmReplace = [](TKVRGISReadWrite*, const QString& question) {
        return AskQuestion(question, TQuestionButtons::qbOKCancel, TQuestionAnswer::qaOK, TMessageKind::mkWarning) ==
               TQuestionAnswer::qaOK;
    };
    GISReadWrite.OnReadExcel = [this](TKVRGISReadWrite* sender, const QString& fileName, TKVRDataFields*& table) {
        GISReadWriteReadExcel(sender, fileName, table);
    };

    // The file-variables dialog lists a table's columns through this module.
    FileVariablesServices().GetFieldNames = [](const QString& fileName, int kind, TKVRDataSet* dataSet,
                                               QStringList& names) {
        return ::GetFieldNames(fileName, kind, dataSet, names);
    };

    // The "Create New File" dialog saves through this module, and the picture-save
    // dialog's buttons open Save Overlays and save the selected layer's table.
    QPointer<TDataModuleGlobal> self(this);
    // These hooks belong to the dialog classes and can outlive the module, so they hold a
    // QPointer: once the module is gone this one answers false. The editor is passed on, which
    // tells SaveDataTable that the columns need no second confirmation.
    TNewDBFile::SaveDataTable() = [self](TNewDBFile* editor, TKVRDataFields* table) {
        return self && self->SaveDataTable(editor, table);
    };
    TSaveFile::SaveOverlayHook() = [](QWidget* parent, TKVRGISImage* canvas) {
        TSaveOverlayForm form(parent);
        form.SetMapCanvas(canvas);
        form.exec();
    };
    TSaveFile::SaveTableHook() = [self](QWidget*, TKVRShapeList* layer) {
        if (!layer) {
            ReportError(QStringLiteral("No files are selected."));
            return;
        }
        // Passing no editor makes SaveDataTable show the columns for confirmation before it
        // writes.
        if (self) self->SaveDataTable(nullptr, layer->Table());
    };

    // The support address named in file error messages is a deployment setting.
    SupportAddress() = ProgramIniFile().ReadString(QStringLiteral("Ostrel"), QStringLiteral("Support Address"),
                                                   SupportAddress());
}

TDataModuleGlobal::~TDataModuleGlobal() {
    // Only the module currently published clears the pointer; if a newer one has taken its place,
    // that one stays reachable.
    if (g_instance == this) g_instance = nullptr;
}

void TDataModuleGlobal::SetStatusTarget(QLabel* StatusPanel, QProgressBar* ProgressBar) {
    m_status = StatusPanel;
    m_progress = ProgressBar;
}

void TDataModuleGlobal::RestoreFormSettings(QWidget* Form) { RestoreControls(Form, QString(), true); }
void TDataModuleGlobal::SaveFormSettings(QWidget* Form) { SaveControls(Form, QString(), true); }

// Usable with or without a module: when none exists, the controls are restored directly with the
// default arguments of RestoreControls.
void RestoreDialogSettings(QWidget* Form) {
    if (TDataModuleGlobal* module = DataModuleGlobal())
        module->RestoreFormSettings(Form);
    else
        RestoreControls(Form);
}

void SaveDialogSettings(QWidget* Form) {
    if (TDataModuleGlobal* module = DataModuleGlobal())
        module->SaveFormSettings(Form);
    else
        SaveControls(Form);
}

// ---------------------------------------------------------------------------
// Progress

void TDataModuleGlobal::ShowProgress(void*, TProgressStage Stage, int PercentDone, bool RedrawNow, const QRect&,
                                     const QString& Msg) {
    // The bar shows only while work starts or runs; any other stage hides it, though the message
    // of that call is still displayed.
    const bool working = Stage == TProgressStage::psStarting || Stage == TProgressStage::psRunning;
    if (m_progress) m_progress->setVisible(working);
    if (m_status) m_status->setText(Msg);
    if (working) Pump();
    // QProgressBar ignores a value outside its range and would stay at the old one. With a range
    // of 0 to 100, a report of 120 is therefore shown as 100.
    if (m_progress) m_progress->setValue(std::clamp(PercentDone, m_progress->minimum(), m_progress->maximum()));
    // At 40 percent the bar is drawn at once; at 37 it waits for normal painting unless RedrawNow
    // is set. The Pump in this block also serves the closing stages, which skip the one above.
    if (PercentDone % 10 == 0 || RedrawNow) {
        if (m_progress) m_progress->repaint();
        Pump();
    }
}

// The callback is stored in the reader and may be copied elsewhere, so it tests a QPointer and
// does nothing once the module is destroyed.
TProgressEvent TDataModuleGlobal::ProgressCallback() {
    QPointer<TDataModuleGlobal> self(this);
    return [self](void* sender, TProgressStage stage, int percent, bool redraw, const QRect& r, const QString& msg) {
        if (self) self->ShowProgress(sender, stage, percent, redraw, r, msg);
    };
}

// ---------------------------------------------------------------------------
// Opening

TKVRShapeList* TDataModuleGlobal::OpenDataFile(const QString& FileName, TKVRGISImage* Canvas, QProgressBar* Bar,
                                               QLabel* Status, const TLayerBuilder& Builder) {
    // A missing file is reported before the busy scope begins. Past this point the lower-cased
    // extension alone picks the path, so "ROADS.SHP" is read as a shape file; an extension without
    // a branch returns nullptr with no message.
    if (!QFileInfo::exists(FileName)) {
        ReportError(FileName + QStringLiteral(" does not exist."));
        return nullptr;
    }
    if (!Status) Status = m_status;
    if (!Bar) Bar = m_progress;
    TBusyScope busy(Status, Bar, QStringLiteral("Open Overlay File:"));
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("dbf")) return OpenDbaseTable(FileName, Builder);
    if (ext == QLatin1String("txt") || ext == QLatin1String("csv")) return OpenTextTable(FileName, Builder);
    if (ext == QLatin1String("xls")) return OpenExcelTable(FileName, Builder);
    if (ext == QLatin1String("vqf")) {
        // The path is tested because it can be emptied from outside; calling an empty
        // std::function would throw.
        if (!OpenVisualQueryPath) {
            ReportError(QStringLiteral("Visual query files cannot be opened in this build."));
            return nullptr;
        }
        return OpenVisualQueryPath(FileName, Builder);
    }
    if (ext == QLatin1String("mdb")) {
        if (!OpenAccessTablePath) {
            ReportError(QStringLiteral("Access databases cannot be opened in this build."));
            return nullptr;
        }
        return OpenAccessTablePath(FileName, Builder);
    }
    // Shape formats need no Builder: the reader fills the layer itself and works with the canvas,
    // which the table branches do not receive.
    if (ext == QLatin1String("shp") || ext == QLatin1String("dxf") || ext == QLatin1String("mif"))
        return OpenShapeFile(FileName, Status, Canvas, Bar);
    return nullptr;
}

// Creates an empty layer, lends it to the shared reader to fill and passes ownership to the caller
// only when the read succeeds. Status and Bar fall back to the module's own widgets when null.
TKVRShapeList* TDataModuleGlobal::OpenShapeFile(const QString& FileName, QLabel* Status, TKVRGISImage* Canvas,
                                                QProgressBar* Bar) {
    const TProgramSettings& settings = ProgramSettings();
    if (!settings.OverlayFolder.isEmpty()) OpenShapesDialog.InitialDir = settings.OverlayFolder;
    if (!Status) Status = m_status;
    if (!Bar) Bar = m_progress;
    TBusyScope busy(Status, Bar, QStringLiteral("Open Overlay File:"));
    auto layer = std::make_unique<TKVRShapeList>();
    layer->SetFileName(FileName);
    if (!settings.PlotCoverageOnOpen) layer->SetAutoDraw(false);
    // Set on each call, because the shared reader otherwise keeps the canvas of the previous read.
    GISReadWrite.ImageCanvas = Canvas;
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("dxf"))
        layer->FileType = sftDXF;
    else if (ext == QLatin1String("mif")) {
        layer->FileType = sftMapInfo;
        layer->SetDataSet(nullptr);
    } else
        layer->FileType = sftArcView;
    // The layer and the reader must agree on the format, so the type chosen above is copied across
    // before the read.
    GISReadWrite.SetFileType(layer->FileType);
    GISReadWrite.ImportFileName = layer->FileName;
    GISReadWrite.SetShapeList(layer.get());
    bool failed = true;
    try {
        // Read answers true for failure, the reverse of most results in this module.
        failed = GISReadWrite.Read();
    } catch (const std::exception&) {
        // The reader has reported its errors already.
        failed = true;
    }
    // Taken back before the layer can be freed, or the shared reader would keep a pointer to a
    // deleted layer. The catch above makes sure this line is also reached after an exception.
    GISReadWrite.SetShapeList(nullptr);
    if (failed) return nullptr; // the layer is freed, which takes it off the canvas
    AddRecentFile(FileName);
    return layer.release();
}

namespace {
// Common path of the dBase, text and Excel openers. No query is passed, so the Builder receives
// only the file name and kind. A file enters the recent list only once a layer exists.
TKVRShapeList* OpenTable(TDataModuleGlobal& module, const QString& FileName, int Kind, const TLayerBuilder& Builder) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on return and also when the Builder throws.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    TTableDescriptor descriptor{FileName, Kind};
    TKVRShapeList* layer = module.LoadTableAsLayer(FileName, Kind, Builder, descriptor, nullptr);
    if (layer) module.AddRecentFile(FileName);
    return layer;
}
} // namespace

TKVRShapeList* TDataModuleGlobal::OpenDbaseTable(const QString& FileName, const TLayerBuilder& Builder) {
    return OpenTable(*this, FileName, tkDbase, Builder);
}
TKVRShapeList* TDataModuleGlobal::OpenTextTable(const QString& FileName, const TLayerBuilder& Builder) {
    return OpenTable(*this, FileName, tkText, Builder);
}
TKVRShapeList* TDataModuleGlobal::OpenExcelTable(const QString& FileName, const TLayerBuilder& Builder) {
    return OpenTable(*this, FileName, tkExcel, Builder);
}

// Prepares the data source and leaves making the layer to Builder; without a Builder the result is
// nullptr. A query is used only together with tkDbase: for other kinds it is ignored and the
// Builder gets a null data set.
TKVRShapeList* TDataModuleGlobal::LoadTableAsLayer(const QString& TableName, int FileKind, const TLayerBuilder& Builder,
                                                   const TTableDescriptor& Descriptor, TKVRDataSet* Query) {
    if (Query && FileKind == tkDbase) {
        // Closed first so that the open below runs anew instead of continuing with the rows of an
        // earlier table.
        if (Query->Active()) Query->Close();
        bool hasRows = false;
        // With a table name and a path set, the path opens the query on that table; otherwise the
        // query is opened as it stands.
        if (!TableName.isEmpty() && OpenTableQueryPath)
            hasRows = OpenTableQueryPath(TableName, Query);
        else
            hasRows = Query->Open() && Query->RecordCount() > 0;
        // An open that fails and a table without rows count the same: no layer is built.
        if (!hasRows) return nullptr;
        return Builder ? Builder(Descriptor, Query) : nullptr;
    }
    return Builder ? Builder(Descriptor, nullptr) : nullptr;
}

// Moves the file to the front without leaving a duplicate: with a, b, c in the list, opening c
// gives c, a, b. Without a list nothing is recorded.
void TDataModuleGlobal::AddRecentFile(const QString& FileName) {
    if (!RecentFiles) return;
    RecentFiles->Items.removeAll(FileName);
    RecentFiles->Items.insert(0, FileName);
    RecentFiles->Modified = true;
}

void TDataModuleGlobal::BrowseWorkspace(TKVRGISImage* Canvas, QProgressBar* Bar, QLabel* Status,
                                        const TLayerBuilder& Builder) {
    GISReadWrite.ImageCanvas = Canvas;
    using ProgramPaths::TSaveDialogKind;
    OpenDialogWorkspace.InitialDir = ProgramPaths::StartFolder(ProgramSettings().WorkspaceFolder, TSaveDialogKind::OpenWorkspace);
    // Cancel ends here with no folder remembered and no layer opened.
    if (!OpenDialogWorkspace.Execute()) return;
    ProgramPaths::RememberFolder(TSaveDialogKind::OpenWorkspace, OpenDialogWorkspace.FileName);
    OpenWorkspace(OpenDialogWorkspace.FileName, Canvas, Bar, Status, Builder);
}

// Returns how many layers were added by this call. Of five entries, with two already on the canvas
// and one that fails to open, the result is 2.
int TDataModuleGlobal::OpenWorkspace(const QString& FileName, TKVRGISImage* Canvas, QProgressBar* Bar, QLabel* Status,
                                     const TLayerBuilder& Builder) {
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    const bool read = ReadWorkspaceFile(FileName, entries, errors);
    // Errors do not stop the load by themselves: when the read still succeeds, the entries it
    // delivered are opened after the message.
    if (!errors.isEmpty()) ReportError(errors.join(QLatin1Char('\n')));
    int opened = 0;
    if (read && Canvas) {
        // Opening a file runs events that may destroy the canvas, so the loop follows it through a
        // QPointer, tested before and after each open.
        QPointer<TKVRGISImage> canvas(Canvas);
        for (const TWorkspaceEntry& e : entries) {
            if (!canvas) break; // the canvas was closed while events ran
            bool present = false;
            for (TKVRShapeList* l : canvas->ShapeLists)
                if (l->FileName == e.File) present = true;
            for (TKVRImageLayer* l : canvas->ImageLayers)
                if (l->FileName == e.File) present = true;
            if (present) continue;
            TKVRShapeList* layer = OpenDataFile(e.File, canvas, Bar, Status, Builder);
            if (!layer || !canvas) continue;
            // The saved settings go onto the loaded layer, so this has to follow the open. The
            // extent is recalculated after each layer to take in the new one.
            ApplyWorkspaceEntry(*layer, e, ProgramSettings().FillShape);
            layer->UnselectAll();
            canvas->RecalculateExtent();
            ++opened;
        }
    }
    if (Canvas && Canvas->Legend()) Canvas->Legend()->Refresh();
    return opened;
}

// ---------------------------------------------------------------------------
// Saving tables

void TDataModuleGlobal::SaveDialogShow(TFileDialogSettings& Dialog) {
    // Takes the extension of the first filter as the default: in "DBase (*.dbf)|*.dbf" the pattern
    // starts at 7 and the bracket is at 12, so 12 - 7 - 2 = 3 characters from 9 give "dbf". A
    // filter without "*." leaves DefaultExt as it was.
    const int start = Dialog.Filter.indexOf(QLatin1String("*."));
    if (start < 0) return;
    const int end = Dialog.Filter.indexOf(QLatin1Char(')'), start);
    Dialog.DefaultExt = Dialog.Filter.mid(start + 2, end < 0 ? -1 : end - start - 2);
}

// The page is written from the grid, not from the table, so a table that is not shown in one
// cannot be saved this way.
bool TDataModuleGlobal::ExportTableToHtml(const QString& FileName, TKVRDataGrid* Grid) {
    if (!Grid) {
        ReportError(QStringLiteral("Only a table shown in a data grid can be saved as HTML."));
        return false;
    }
    return Grid->SaveToHtmlFile(FileName);
}

// Returns true only when the file was written. RetryWithOtherName may be null; it becomes true
// only when a dBase save fails and the user agrees to try another name.
bool TDataModuleGlobal::SaveTableByExtension(TKVRDataFields* Table, const QString& FileName, bool* RetryWithOtherName) {
    if (RetryWithOtherName) *RetryWithOtherName = false;
    TTableSaveFormat format;
    // Only the format is taken from this call; the file is written under FileName as given, which
    // SaveDataTable has already resolved.
    ResolveTableSaveName(FileName, QString(), format);
    QString error;
    switch (format) {
    case TTableSaveFormat::Refused: ReportError(TableSaveRefusedMessage()); return false;
    case TTableSaveFormat::Excel:
        if (ExportTableToExcel(FileName, Table, error)) return true;
        ReportError(ExcelWriteErrorMessage(error));
        return false;
    case TTableSaveFormat::Shapefile: {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = ExportTableToShapefile(FileName, Table, GISReadWrite, error);
        QApplication::restoreOverrideCursor();
        return ok; // the writer has reported its errors
    }
    case TTableSaveFormat::Text:
        if (ExportTableToText(FileName, Table, error)) return true;
        ReportError(error);
        return false;
    case TTableSaveFormat::Html: return ExportTableToHtml(FileName, Table ? Table->Grid() : nullptr);
    case TTableSaveFormat::Dbase:
        if (SaveTableAsDbase(Table, FileName, error)) return true;
        // This error is recognised by its exact text and ends the save without offering another
        // name, so the wording must stay the same as in SaveTableAsDbase.
        if (error == QLatin1String("File name not available.")) {
            ReportError(error);
            return false;
        }
        {
            // OK offers the save dialog again for another name; Cancel ends the save.
            const bool again =
                AskQuestion(error + QStringLiteral("\r\n\r\nCan not save file.  File may be in use or write protected. "
                                                   "Do you want to save with another name?"),
                            TQuestionButtons::qbOKCancel, TQuestionAnswer::qaCancel) == TQuestionAnswer::qaOK;
            if (RetryWithOtherName) *RetryWithOtherName = again;
        }
        return false;
    }
    return false;
}

// False means the user backed out and the save must stop. A handler in OnConfirmTableStructure
// replaces the dialog entirely.
bool TDataModuleGlobal::ConfirmTableStructure(TKVRDataFields* Table, const QString& Extension) {
    if (OnConfirmTableStructure) return OnConfirmTableStructure(Table, Extension);
    // The columns are shown in the "Create New File" dialog, which writes any
    // change back to the table when accepted.
    TNewDBFile editor(QApplication::activeWindow());
    editor.SaveMode = true;
    editor.LoadFields(Table);
    // The file name has already settled the type, so it is preselected here and its choice hidden.
    editor.SelectFileTypeByExtension(Extension);
    editor.ShowFileType(false);
    editor.ButtonSave->setText(QStringLiteral("&Accept"));
    return editor.exec() == QDialog::Accepted;
}

// Returns true only when the table was written. Editor is the dialog the columns were just edited
// in, or null when they still have to be confirmed.
bool TDataModuleGlobal::SaveDataTable(TNewDBFile* Editor, TKVRDataFields* Table) {
    const QString oldFilter = SaveDialog.Filter;
    const QString oldExt = SaveDialog.DefaultExt;
    const int oldIndex = SaveDialog.FilterIndex;
    // SaveDialog is shared with other users, so its filter, extension and index are put back on
    // each way out. The file name and the folder are not, and keep what this save chose.
    struct Restore {
        TFileDialogSettings& d;
        QString filter, ext;
        int index;
        ~Restore() {
            d.Filter = filter;
            d.DefaultExt = ext;
            d.FilterIndex = index;
        }
    } restore{SaveDialog, oldFilter, oldExt, oldIndex};
    SaveDialog.Filter = QStringLiteral(
        "DBase (*.dbf)|*.dbf|Excel (*.xls)|*.xls|Shape File (*.shp)|*.shp|Text (*.txt)|*.txt|HTML (*.htm)|*.htm");
    SaveDialog.FilterIndex = 1;
    // Derives the default extension "dbf" from the filter, so it must follow the assignment above.
    SaveDialogShow(SaveDialog);
    SaveDialog.InitialDir = ProgramPaths::StartFolder(ProgramSettings().OpenFolder, ProgramPaths::TSaveDialogKind::Table);
    for (;;) {
        if (!SaveDialog.Execute()) return false;
        ProgramPaths::RememberFolder(ProgramPaths::TSaveDialogKind::Table, SaveDialog.FileName);
        TTableSaveFormat format;
        const QString name = ResolveTableSaveName(SaveDialog.FileName, SaveDialog.FilterExtension(), format);
        if (format == TTableSaveFormat::Refused) {
            ReportError(TableSaveRefusedMessage());
            return false;
        }
        // Asked on each pass, since another name can bring another format and with it other column
        // rules.
        if (!Editor && !ConfirmTableStructure(Table, QFileInfo(name).suffix().toLower())) return false;
        bool again = false;
        const bool saved = SaveTableByExtension(Table, name, &again);
        // Leaves on success or on a final failure; the loop goes round only when the user asked
        // for another name.
        if (saved || !again) return saved;
        // The resolved name is offered as the starting point of the next dialog.
        SaveDialog.FileName = name;
    }
}

int TDataModuleGlobal::GetFieldNames(const QString& FileName, int Kind, TKVRDataSet* DataSet, QStringList& Names) {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::GetFieldNames(FileName, Kind, DataSet, Names);
}

void TDataModuleGlobal::GISReadWriteReadExcel(TKVRGISReadWrite*, const QString& FileName, TKVRDataFields*& Table) {
    // The callback has no return value, so an exception is the only way to report a failed import.
    TWorkbookImport import(Table);
    if (!import.Read(FileName)) {
        // The reader turns this into a failed read with the message.
        throw Exception(import.Error());
    }
}

namespace {
// Adapts a Builder to the database code, which describes a table as a list: entry 0 is the name
// and entry 1 the kind, so ("roads", 2) becomes a descriptor with those two values. Builder is
// captured by copy and stays usable after the caller returns.
TTableLayerBuilder DatabaseBuilder(const TLayerBuilder& Builder) {
    // An empty Builder gives an empty result, so the receiver can still test for it; a wrapper
    // would look callable with nothing behind it.
    if (!Builder) return {};
    return [Builder](const QVariantList& descriptor, TKVRDataSet* dataSet) {
        return Builder(TTableDescriptor{descriptor.value(0).toString(), descriptor.value(1).toInt()}, dataSet);
    };
}
} // namespace

TKVRShapeList* TDataModuleGlobal::OpenAccessTable(const QString& FileName, const TLayerBuilder& Builder) {
    return m_database->OpenAccessTable(FileName, DatabaseBuilder(Builder));
}

TKVRShapeList* TDataModuleGlobal::OpenVisualQuery(const QString& FileName, const TLayerBuilder& Builder) {
    return m_database->OpenVisualQuery(FileName, DatabaseBuilder(Builder));
}

// True means the query is open and has at least one row. Only an SQL data set uses TableName; any
// other kind is reopened on whatever it is already set to.
bool TDataModuleGlobal::OpenTableQuery(const QString& TableName, TKVRDataSet* Query) {
    if (!Query) return false;
    if (auto* sql = dynamic_cast<TSqlDataSet*>(Query)) return ::OpenTableQuery(*sql, TableName);
    Query->Close();
    if (!Query->Open()) return false;
    if (Query->RecordCount() > 0) return true;
    // A set without rows is closed again, so in this branch false does not leave it open.
    Query->Close();
    return false;
}

QString TDataModuleGlobal::JetProviderName() { return ::JetProviderName(); }

// Lends the shared GISReadWrite, which may still carry the canvas and file type of the last read,
// so it must not be called in the middle of another read.
bool TDataModuleGlobal::ReadLayerFromTable(TKVRShapeList* Layer) {
    return ::TDatabasePaths::ReadLayerFromTable(GISReadWrite, Layer);
}
