/*
 * Builds the program's table of menu and toolbar commands and runs those commands that open a
 * dialog. BuildCommandTable gives each row its name, menu path and caption, and attaches an opener
 * where the command has a dialog here. RunDialogCommand then takes a row through a fixed order:
 * refusal on an empty canvas, the opener, its Before step, the hand-overs, the dialog run, its
 * After step. An opener returns a TOpenedDialog that owns the dialog and may carry pointers into
 * it (Frame, HelpSlot), so these hold only as long as the dialog does. What the dialogs share,
 * such as the canvas, the legend, the store and the callbacks, reaches them through the
 * TCommandContext.
 */
#include "app/shell/CommandTable.h"

#include <QDialog>
#include <QTextEdit>

#include "settings/ProgramIniFile.h"
#include "app/ui/UpdatesUnit.h"
#include "app/ui/WebServiceForm.h"
#include "coords/ui/DatumsUnit.h"
#include "data/ui/BufferUnit.h"
#include "data/ui/DatabaseLinksUnit.h"
#include "data/ui/EZFilterUnit.h"
#include "data/ui/FileInfoForm.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/FileVariablesUnit.h"
#include "data/ui/OverlayTools.h"
#include "data/ui/SaveOverlay.h"
#include "data/ui/SQLQueryForm.h"
#include "data/ui/SortFormUnit.h"
#include "data/ui/StratifyUnit.h"
#include "display/ui/KVRLegend.h"
#include "coords/ui/ProjectionConvertForm.h"
#include "display/ui/CanvasLabels.h"
#include "display/ui/ChartUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/PieChartsUnit.h"
#include "data/ui/DownloadFromGPS.h"
#include "display/ui/SaveFileUnit.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ConfidenceEllipseForm.h"
#include "homerange/ui/HarmonicMeanForm.h"
#include "homerange/ui/KernelForm.h"
#include "homerange/ui/MinimumCPForm.h"
#include "homerange/ui/SampleSizeAreaCurvesForm.h"
#include "homerange/ui/AssociationForm.h"
#include "homerange/ui/DensityBinsForm.h"
#include "homerange/ui/MantelsForm.h"
#include "homerange/ui/MovementsForm.h"
#include "homerange/ui/TimeSeriesACFForm.h"
#include "model/ErrorReporter.h"
#include "spatialstats/ui/DescriptiveStatsForm.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "app/shell/MainFormUnit.h"
#include "spatialstats/ui/LandscapeStatsForm.h"
#include "spatialstats/ui/TessellationForms.h"
#include "spatialstats/ui/WizardForms.h"
#include "spatialstats/ui/NearestNeighborForms.h"
#include "homerange/ui/CompositionalAnalysisForm.h"
#include "homerange/ui/NeuForm.h"
#include "homerange/ui/PointInPolygonForm.h"
#include "homerange/ui/RandomSelectForm.h"
#include "spatialstats/ui/QuadratVarianceUnit.h"
#include "spatialstats/ui/QuadrateBasedUnit.h"
#include "spatialstats/ui/RegressionForm.h"
#include "spatialstats/ui/ScatteredQuadratsForm.h"
#include "spatialstats/ui/SpatialAutocorrelationForm.h"

// Kept outside the unnamed namespace, so code in other sources can show the same wording as
// RefusesOnEmptyCanvas.
QString NoFileText() { return QStringLiteral("You must first open or create a file."); }

namespace {

// hoD is left out on purpose of this set: ApplyHandOvers writes Frame->OnProgress for hoP and
// again for hoD, so a row in this table carries one of the two and not both.
constexpr unsigned ALRPH = hoA | hoL | hoR | hoP | hoH;

// Fills the fields that rows have in common; Opener, Shortcut, the toolbar fields, Checkable and
// Group keep their defaults until the caller sets them on the stored row. The menu path is kept as
// one string with "|" between its levels, as in "&File|GPS Download", and is not split here.
TCommandRow Row(const char* name, const char* menu, const QString& caption, bool refuses = false,
                unsigned handOvers = 0) {
    TCommandRow r;
    r.Name = QString::fromLatin1(name);
    r.MenuPath = QString::fromUtf8(menu);
    r.Caption = caption;
    r.Refuses = refuses;
    r.HandOvers = handOvers;
    return r;
}

// Returns the row it was given, so that an Opener can be set in the same statement. The slots used
// in the table run from 0 to 26, each taken once, and do not follow the order of the rows; a new
// button needs a number that is still free.
TCommandRow& Tool(TCommandRow& r, int slot, const QString& hint) {
    r.ToolbarSlot = slot;
    r.ToolbarHint = hint;
    return r;
}

// ---- Openers of the dialogs that exist --------------------------------------

TOpenedDialog OpenSaveFile(const TCommandContext& c) {
    // The dialog needs the canvas alone: neither Frame nor HelpSlot is set, so ApplyHandOvers
    // would have nothing to write to, and the row carries no bits.
    auto d = std::make_unique<TSaveFile>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Dialog = std::move(d);
    return o;
}

// "Download Waypoints" and "Download Tracklog": the dialog lists the canvas's
// point (or line) layers; Close always answers OK, and the canvas is refreshed.
TOpenedDialog OpenDownloadFromGPS(const TCommandContext& c, bool track) {
    auto d = std::make_unique<TFormDownloadFromGPS>(c.Owner);
    d->SetTitle(track ? QStringLiteral("Download Tracklog To :") : QStringLiteral("Download Waypoints To :"));
    d->SetTrackMode(track);
    d->AttachCanvas(c.Canvas);
    TOpenedDialog o;
    // This takes the address of a member inside the form. It stays right after the move into
    // o.Dialog because moving a unique_ptr passes on the pointer and leaves the form where it is;
    // it has to be taken before the move, though, since d is null afterwards.
    o.HelpSlot = &d->RYNOnHelp;
    // The callback is copied into the lambda, so the After step does not depend on how long the
    // context lives. After an exception RunDialogCommand passes -1, which is not Accepted, so no
    // refresh follows then.
    o.After = [update = c.UpdateCanvas](int result) {
        if (result == QDialog::Accepted && update) update(nullptr);
    };
    o.Dialog = std::move(d);
    return o;
}

// The canvas goes to two places: to the dialog in the Before step, and to the frame by the row's
// hoA bit. RunDialogCommand runs Before ahead of ApplyHandOvers, so the dialog is attached first
// and the frame second.
TOpenedDialog OpenLabels(const TCommandContext& c) {
    auto d = std::make_unique<TCanvasLabel>(c.Owner);
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    // A plain pointer is taken for the Before lambda because d gives up the form below. It is
    // valid when Before runs, as o.Dialog owns the form by then.
    TCanvasLabel* dialog = d.get();
    // The dialog binds its own field list with the frame.
    o.Before = [dialog, canvas = c.Canvas] {
        dialog->AttachCanvas(canvas);
        return true;
    };
    // The canvas is repainted after the dialog, also when it failed.
    o.After = [update = c.UpdateCanvas](int) {
        // The result is ignored, so the repaint comes after OK, after Cancel and after the -1 that
        // stands for an exception.
        if (update) update(nullptr);
    };
    o.Dialog = std::move(d);
    return o;
}

// There is no selection frame here, so the row's hoH bit has its effect through HelpSlot alone.
TOpenedDialog OpenCharts(const TCommandContext& c) {
    auto d = std::make_unique<TFormCharts>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenPieCharts(const TCommandContext& c) {
    auto d = std::make_unique<TFormPieCharts>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenProjectionConvert(const TCommandContext& c) {
    TOpenedDialog o;
    // The notice belongs to Before and not to the opener's body: it appears once the form has been
    // built and just before it is shown. The step returns true in every case, so the command goes
    // on after the message.
    o.Before = [] {
        ReportError(QStringLiteral("Under redevelopment.  Results may be unpredictable."), TMessageKind::mkInformation);
        return true;
    };
    auto d = std::make_unique<TFormProjectionConvert>(c.Canvas, c.Owner, c.Store);
    o.Frame = d->FrameSelectedShapes;
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

// The row has no hand-over bits, so all that the form needs is set here, help included. A HelpSlot
// would stay unfilled, because ApplyHandOvers writes it for hoH only.
TOpenedDialog OpenDisplayProjection(const TCommandContext& c) {
    auto d = std::make_unique<TFormProjections>(c.Owner, c.Store);
    TKVRGISImage* canvas = c.Canvas;
    // The form is given the address of the canvas's own transform, so the canvas has to outlive
    // the dialog.
    d->SetConverter(&canvas->Transform());
    // Its Help and the Help of the dialogs it opens go to the help viewer.
    d->RYNOnHelp = c.ShowHelpTopic;
    TOpenedDialog o;
    o.After = [canvas, update = c.UpdateCanvas](int result) {
        // Accepted turns the flag on; any other result, the -1 after an exception included, turns
        // it off. The flag is set before the update so that the refresh already sees the new
        // state.
        canvas->ProjectionActive = result == QDialog::Accepted;
        if (update) update(nullptr);
    };
    o.Dialog = std::move(d);
    return o;
}

// Web Service: the received layers go to the main window's data-received step; a
// Retry result (Refresh, changed services) opens a new window at once.
std::unique_ptr<TFormWebService> NewWebServiceForm(const TCommandContext& c) {
    // Needs a store that is not null, as it is dereferenced here; OpenWebService checks this
    // before it builds the first form, and the later forms use the same context.
    auto d = std::make_unique<TFormWebService>(*c.Store, c.Owner);
    d->OnDataReceived = [received = c.DataReceived](TFormWebService& form, std::unique_ptr<TKVRShapeList> layer) {
        if (received) received(&form, 0, std::move(layer));
    };
    return d;
}

TOpenedDialog OpenWebService(const TCommandContext& c) {
    TOpenedDialog o;
    // Without a store the result has no Dialog, which RunDialogCommand takes as "nothing opened"
    // and answers with false.
    if (!c.Store) return o;
    o.Dialog = NewWebServiceForm(c);
    // The whole context is copied, not just one callback, because this step may have to build
    // further forms long after the opener has returned.
    o.After = [c](int result) {
        // One window follows another until a result other than RetryResult comes back. With the
        // results Retry, Retry, Rejected, the user sees three windows: the one RunDialogCommand
        // ran and two from this loop.
        while (result == TFormWebService::RetryResult) {
            // Each new form lives for one pass of the loop and is gone before the next one is
            // built. The first form is still held by RunDialogCommand during all of this.
            auto again = NewWebServiceForm(c);
            result = c.ExecDialog ? c.ExecDialog(*again) : again->exec();
        }
    };
    return o;
}

// Create Grid: the grid dialog outside dialog mode, over the canvas's extent;
// each "&Apply" adds a grid layer and the dialog stays open.
TOpenedDialog OpenCreateGrid(const TCommandContext& c) {
    auto d = std::make_unique<TGridDefinitionsForm>(c.Owner);
    d->DialogMode = false;
    d->SetImage(c.Canvas);
    // The row does not refuse an empty canvas, so the dialog can open with no canvas at all; the
    // form then keeps the limits it was built with.
    if (c.Canvas) d->SetLimits(c.Canvas->Extent());
    TOpenedDialog o;
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

// The nearest-neighbour windows, bound to the current canvas; Help through the frame.
template <typename Form> TOpenedDialog OpenNearestNeighbor(const TCommandContext& c) {
    auto d = std::make_unique<Form>(c.Owner);
    d->SetCanvas(c.Canvas);
    // Help is connected directly because the two nearest-neighbour rows leave out hoH. Adding that
    // bit to them would write the same callback to the same frame a second time.
    d->FrameSelectedShapes->RYNOnHelp = c.ShowHelpTopic;
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

// An analysis dialog whose layer-selection frame takes the row's hand-overs.
template <class TForm>
TOpenedDialog OpenFramed(const TCommandContext& c) {
    // TForm has to offer a public Frame. No canvas is passed to the form itself: it arrives
    // through Frame->AttachCanvas, so a row that uses this opener needs the hoA bit, as all the
    // present ones have.
    auto d = std::make_unique<TForm>(c.Owner);
    TOpenedDialog o;
    o.Frame = d->Frame;
    o.Dialog = std::move(d);
    return o;
}

// Two refusals apply in turn: the row's Refuses flag stops the command on a canvas without layers,
// and this opener stops it when layers exist but none is selected in the legend. The message is
// shown here, so the empty result can end the command without another one.
TOpenedDialog OpenSort(const TCommandContext& c) {
    TOpenedDialog o;
    TKVRShapeList* layer = c.Legend ? c.Legend->SelectedShapeList() : nullptr;
    if (!layer) {
        ReportError(QStringLiteral("No Shape Selected."), TMessageKind::mkInformation);
        return o;
    }
    auto d = std::make_unique<TSortForm>(c.Owner, c.ShowHelpTopic);
    d->SetLayer(layer);
    // Runs whatever the result was, so the canvas is updated after a cancelled sort too.
    o.After = [update = c.UpdateCanvas](int) {
        if (update) update(nullptr);
    };
    o.Dialog = std::move(d);
    return o;
}

// Serves both "Filter Shapes" and "Subset Shapes"; the rows bind the flag with small lambdas,
// since an Opener takes the context alone.
TOpenedDialog OpenFilter(const TCommandContext& c, bool subset) {
    auto d = std::make_unique<TFormEZFilter>(c.Owner);
    d->SetImage(c.Canvas);
    if (subset) d->SetSubsetMode();
    TOpenedDialog o;
    o.HelpSlot = &d->RYNOnHelp;
    o.After = [update = c.UpdateCanvas](int) {
        if (update) update(nullptr);
    };
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenStratify(const TCommandContext& c) {
    auto d = std::make_unique<TStratifyDataForm>(c.Owner);
    TOpenedDialog o;
    o.Frame = d->Frame;
    // This step refreshes the legend and not the canvas. The legend is held as a plain pointer,
    // which may be null.
    o.After = [legend = c.Legend](int) {
        if (legend) legend->Refresh();
    };
    o.Dialog = std::move(d);
    return o;
}

// "Data Point Buffer" passes true and "Create Buffer" false. Their rows differ in the progress
// display as well: the first uses hoP, the second hoD.
TOpenedDialog OpenBuffers(const TCommandContext& c, bool pointsOnly) {
    auto d = std::make_unique<TBufferForm>(c.Owner);
    if (pointsOnly) d->SetPointMode();
    d->Store = c.Store;
    TOpenedDialog o;
    o.Frame = d->Frame;
    o.Dialog = std::move(d);
    return o;
}

// The form gives no Frame to ApplyHandOvers, so the row's hoL and hoP bits have nothing to act on
// there; that is why the log and the progress callback are set here. The hoH bit still works,
// through HelpSlot.
TOpenedDialog OpenCompositionalAnalysis(const TCommandContext& c) {
    auto d = std::make_unique<TCompositionalAnalysisForm>(c.Owner);
    d->OnProgress = c.ShowProgress;
    d->Outputlog = c.OutputLog;
    d->SetImage(c.Canvas);
    TOpenedDialog o;
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

// The form gets the canvas from here and its frame gets it again by the row's hoA bit. The three
// openers that follow work the same way, and so does OpenCanvasAnalysis.
TOpenedDialog OpenNeu(const TCommandContext& c) {
    auto d = std::make_unique<TFormNeu>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Frame = d->SelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenPointInPolygon(const TCommandContext& c) {
    auto d = std::make_unique<TPointInPolygonForm>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Frame = d->SelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenRandomSelect(const TCommandContext& c) {
    auto d = std::make_unique<TRandomSelectForm>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Frame = d->SelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenShapeOverlap(const TCommandContext& c) {
    auto d = std::make_unique<TFormShapeOverlap>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Frame = d->SelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

// The canvas reaches this dialog through the frame only. If hoA were dropped from the row, nothing
// in this file would pass it on.
TOpenedDialog OpenMinimumCP(const TCommandContext& c) {
    auto d = std::make_unique<TMinimumCPForm>(c.Owner);
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenHarmonicMean(const TCommandContext& c) {
    auto d = std::make_unique<THarmonicMeanForm>(c.Owner);
    // Passes on the same ExecDialog that RunDialogCommand uses, so a replacement for exec() set in
    // the context reaches this form as well.
    d->ExecDialog = c.ExecDialog;
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenConfidenceEllipse(const TCommandContext& c) {
    auto d = std::make_unique<TConfidenceEllipseForm>(c.Owner);
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenAreaCurves(const TCommandContext& c) {
    auto d = std::make_unique<TFormSampleSizeAreaCurves>(c.Owner);
    d->ExecDialog = c.ExecDialog;
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

// The movement and space-time analyses: each dialog bound to the current canvas.
template <typename Form> TOpenedDialog OpenCanvasAnalysis(const TCommandContext& c) {
    // Form has to offer SetCanvas and a SelectedShapes frame. What else the frame receives is
    // decided by the row, so one template can serve analyses with different hand-overs: Movements
    // takes all of ALRPH, Space Time Clustering leaves out hoR.
    auto d = std::make_unique<Form>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Frame = d->SelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenKernel(const TCommandContext& c) {
    auto d = std::make_unique<TKernelHRForm>(c.Owner);
    d->ExecDialog = c.ExecDialog;
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    // Frame and HelpSlot are both set, so the single hoH bit connects the help of the frame and
    // that of the form.
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

// The row uses hoD, so the frame reports its progress to DataModuleProgress when the context has
// one, and to ShowProgress when it has not.
TOpenedDialog OpenMergeOverlays(const TCommandContext& c) {
    auto d = std::make_unique<TMergeOverlaysForm>(c.Owner);
    d->SetCanvas(c.Canvas);
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.HelpSlot = &d->RYNOnHelp;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenSaveOverlays(const TCommandContext& c) {
    auto d = std::make_unique<TSaveOverlayForm>(c.Owner);
    d->SetMapCanvas(c.Canvas);
    TOpenedDialog o;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenLinks(const TCommandContext& c) {
    TOpenedDialog o;
    // The row's Refuses flag makes sure that the canvas has a layer, but not that one is selected
    // in the legend; both a missing legend and a missing selection end here.
    TKVRShapeList* layer = c.Legend ? c.Legend->SelectedShapeList() : nullptr;
    if (!layer) {
        ReportError(QStringLiteral("Please first select a file in the legend."), TMessageKind::mkInformation);
        return o;
    }
    auto d = std::make_unique<TDatabaseLinksForm>(c.Owner);
    d->SetLayer(layer);
    o.HelpSlot = &d->RYNOnHelp;
    // A table linked in the dialog changes the layer's columns: the window takes
    // the after-close step, as after closing files.
    o.After = [dialog = d.get(), main = qobject_cast<TMainForm*>(c.Owner)](int) {
        if (main && dialog->Linked()) main->AfterCloseFiles();
    };
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenNewDatabase(const TCommandContext& c) {
    auto d = std::make_unique<TNewDBFile>(c.Owner);
    d->RYNOnHelp = c.ShowHelpTopic;
    TOpenedDialog o;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenFileInfo(const TCommandContext& c) {
    TOpenedDialog o;
    // The check is made here because the row leaves Refuses unset; this command has its own
    // message in place of NoFileText.
    if (!c.Canvas || c.Canvas->LayerCount() == 0) {
        ReportError(QStringLiteral("No files in current canvas."), TMessageKind::mkInformation);
        return o;
    }
    auto d = std::make_unique<TFormFileInfo>(c.Owner);
    d->SetCanvas(c.Canvas);
    // Adapts two signatures: the form hands over just a topic, while ShowHelpTopic takes two
    // arguments, the first of which is passed as null.
    d->OnHelp = [help = c.ShowHelpTopic](const QString& topic) {
        if (help) help(nullptr, topic);
    };
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenFileVariables(const TCommandContext& c) {
    auto d = std::make_unique<TFileVariablesForm>(c.Owner);
    d->SetCanvas(c.Canvas);
    d->SetLegend(c.Legend);
    d->RYNOnHelp = c.ShowHelpTopic;
    TOpenedDialog o;
    // The update follows every result, a cancelled dialog included.
    o.After = [update = c.UpdateCanvas](int) {
        if (update) update(nullptr);
    };
    o.Dialog = std::move(d);
    return o;
}

// The visual SQL builder; passwords it is told to remember go to the keyring.
TOpenedDialog OpenQueryBuilder(const TCommandContext& c) {
    // One store for the whole run, created on first use. Being static, it outlives each form that
    // is given its address; a local variable would be gone before the dialog is even shown.
    static TKeychainSecretStore keyring;
    auto d = std::make_unique<TQueryForm>(c.Owner, &keyring);
    d->RYNOnHelp = c.ShowHelpTopic;
    TOpenedDialog o;
    o.Dialog = std::move(d);
    return o;
}

TOpenedDialog OpenVoronoi(const TCommandContext& c) {
    auto d = std::make_unique<TVoronoiDiagramsForm>(c.Owner);
    TOpenedDialog o;
    o.Frame = d->FrameSelectedShapes;
    o.Dialog = std::move(d);
    return o;
}

// Overlay Summary: bound to the current canvas; its help goes to the viewer.
TOpenedDialog OpenOverlaySummary(const TCommandContext& c) {
    // This form has no Frame or HelpSlot to fill, so canvas and help are set directly and the row
    // needs no bits.
    auto d = std::make_unique<TLandscapeStatsForm>(c.Owner);
    d->SetImage(c.Canvas);
    d->RYNOnHelp = c.ShowHelpTopic;
    TOpenedDialog o;
    o.Dialog = std::move(d);
    return o;
}

// Simulated Landscapes: landscapes go to the current canvas or each to a new page.
TOpenedDialog OpenSimulatedLandscapes(const TCommandContext& c) {
    auto d = std::make_unique<TFormSimulatedLandscape>(c.Owner);
    d->SetCanvas(c.Canvas);
    d->RYNOnHelp = c.ShowHelpTopic;
    d->OnUpdateCanvas = c.UpdateCanvas;
    // Set only when the owner is the main window; with any other owner OnNewCanvas stays as the
    // form made it. The lambda returns what the main window's own "New Canvas" command returns.
    if (auto* main = qobject_cast<TMainForm*>(c.Owner)) d->OnNewCanvas = [main] { return main->ActionNewCanvasExecute(); };
    TOpenedDialog o;
    o.Dialog = std::move(d);
    return o;
}

} // namespace

// Builds a new table on each call. Many rows have no Opener: RunDialogCommand returns false for
// them without a message, so the caller has to carry out those commands by other means.
std::vector<TCommandRow> BuildCommandTable() {
    std::vector<TCommandRow> t;
    // The reference points into the vector and is good only until the next add, since push_back
    // may move all rows to new memory. Each row therefore has to be finished before the next is
    // added, as is done with labels, editShape and createShapes below.
    auto add = [&t](TCommandRow r) -> TCommandRow& {
        t.push_back(std::move(r));
        return t.back();
    };
    const char* file = "&File";
    Tool(add(Row("OpenDataFile1Click", file, QStringLiteral("&Open Data File"))), 0, QStringLiteral("Open Data File"));
    Tool(add(Row("OpenOverlayFile1Click", file, QStringLiteral("Open Map &Vector File"))), 1,
         QStringLiteral("Open Map Vector File"));
    Tool(add(Row("OpenImageFile1Click", file, QStringLiteral("Open Map &Image File"))), 2,
         QStringLiteral("Open Map Image File"));
    add(Row("WebServiceClick", file, QStringLiteral("Web Service"))).Opener = OpenWebService;
    Tool(add(Row("ToolButtonQueryBuilderClick", file, QStringLiteral("&Visual SQL Builder"))), 3,
         QStringLiteral("Visual Query Builder"))
        .Opener = OpenQueryBuilder;
    // Refuses is set although there is no Opener. RunDialogCommand returns before it looks at the
    // flag, so it counts for a caller that asks RefusesOnEmptyCanvas itself.
    add(Row("RealTimeGPSClick", "&File|GPS Download", QStringLiteral("Real Time NMEA Data"), true));
    // This row and the next share one opener; the lambda supplies the flag that chooses waypoints
    // (false) or tracklog (true).
    add(Row("DownloadWaypoints1Click", "&File|GPS Download", QStringLiteral("Download Waypoints"))).Opener =
        [](const TCommandContext& c) { return OpenDownloadFromGPS(c, false); };
    add(Row("DownloadTracklog1Click", "&File|GPS Download", QStringLiteral("Download Tracklog"))).Opener =
        [](const TCommandContext& c) { return OpenDownloadFromGPS(c, true); };
    add(Row("NewDatabase1Click", file, QStringLiteral("&New Database"))).Opener = OpenNewDatabase;
    add(Row("SaveWorkspaceMenuItemClick", "&File|&Workspace", QStringLiteral("Save &Workspace")));
    add(Row("OpenWorkspaceMenuItemClick", "&File|&Workspace", QStringLiteral("Open Wor&kspace")));
    Tool(add(Row("SaveFileToolButtonClick", file, QStringLiteral("&Save..."))), 4, QStringLiteral("Save File")).Opener =
        OpenSaveFile;
    Tool(add(Row("CloseFiles1Click", file, QStringLiteral("&Close Files"))), 5, QStringLiteral("Close File"));
    Tool(add(Row("ActionPrintCanvasExecute", file, QStringLiteral("Print Canvas"))), 6, QStringLiteral("Print Canvas"));
    add(Row("Exit1Click", file, QStringLiteral("E&xit")));

    const char* edit = "&Edit";
    // There are two Undo commands, this one for editing and UndoCanvasEditClick for the canvas.
    // They have different keys, Alt+Backspace here and Ctrl+Z there.
    add(Row("EditUndoExecute", edit, QStringLiteral("&Undo"))).Shortcut = QStringLiteral("Alt+Backspace");
    add(Row("EditCutExecute", edit, QStringLiteral("Cu&t")));
    add(Row("EditCopyExecute", edit, QStringLiteral("&Copy")));
    add(Row("EditPasteExecute", edit, QStringLiteral("&Paste")));
    add(Row("EditDeleteExecute", edit, QStringLiteral("&Delete")));
    add(Row("EditSaveAsExecute", edit, QStringLiteral("Save As...")));
    add(Row("EditSelectAllExecute", edit, QStringLiteral("Select &All")));
    add(Row("EditFontExecute", edit, QStringLiteral("&Font")));
    add(Row("Preferences1Click", edit, QStringLiteral("Prefere&nces")));

    const char* data = "&Data";
    // Carries no hoH bit because OpenFileVariables connects the help itself.
    add(Row("RedefineVariables1Click", data, QStringLiteral("&Redefine Variables"), true)).Opener = OpenFileVariables;
    add(Row("MenuReplotClick", data, QStringLiteral("&Plot Data Points")));
    auto& labels = add(Row("InsertLabels1Click", data, QStringLiteral("&Show Labels"), true, hoA | hoH));
    Tool(labels, 18, QStringLiteral("Insert Labels")).Opener = OpenLabels;
    add(Row("LinkDatabases1Click", data, QStringLiteral("&Link"), true, hoH)).Opener = OpenLinks;
    Tool(add(Row("ActionSortExecute", data, QStringLiteral("Sort Shapes"), true)), 19, QStringLiteral("Sort Shapes"))
        .Opener = OpenSort;
    Tool(add(Row("ActionFilterExecute", data, QStringLiteral("Filter Shapes"), true, hoH)), 20,
         QStringLiteral("Filter Shapes"))
        .Opener = [](const TCommandContext& c) { return OpenFilter(c, false); };
    Tool(add(Row("ActionStratifyExecute", data, QStringLiteral("Stratify Shapes"), true, hoA | hoD | hoH)), 21,
         QStringLiteral("Stratify Shapes"))
        .Opener = OpenStratify;
    Tool(add(Row("ActionSubsetShapesExecute", data, QStringLiteral("Subset Shapes"), true, hoH)), 22,
         QStringLiteral("Subset Shapes"))
        .Opener = [](const TCommandContext& c) { return OpenFilter(c, true); };
    add(Row("ShowDataModifiers1Click", data, QStringLiteral("Shape Properties"))).Opener = OpenFileInfo;

    const char* an = "&Analysis";
    add(Row("SummaryStatistics1Click", an, QStringLiteral("Descriptive Statisti&cs"), true, hoA | hoL | hoH)).Opener = OpenFramed<TDescriptiveStatsForm>;
    Tool(add(Row("ChartsToolButtonClick", an, QStringLiteral("C&harts"), false, hoH)), 25, QStringLiteral("Charts"))
        .Opener = OpenCharts;
    add(Row("PieCharts1Click", an, QStringLiteral("Canvas &Pie Charts"), false, hoH)).Opener = OpenPieCharts;
    add(Row("Movements1Click", an, QStringLiteral("Mo&vements"), true, ALRPH)).Opener = OpenCanvasAnalysis<TMovementsForm>;
    const char* hr = "&Analysis|&Home Range";
    add(Row("DataAreaCurves1Click", hr, QStringLiteral("&Data Area Curves"), true, hoA | hoP | hoH)).Opener = OpenAreaCurves;
    add(Row("CreateBuffer1Click", hr, QStringLiteral("Data Point &Buffer"), false, hoA | hoP | hoR | hoH)).Opener =
        [](const TCommandContext& c) { return OpenBuffers(c, true); };
    add(Row("MinimumConvexPolygonClick", hr, QStringLiteral("&Minimum Convex Polygon"), false, ALRPH)).Opener =
        OpenMinimumCP;
    add(Row("FrequencyEllipse1Click", hr, QStringLiteral("&Frequency Ellipse"), false, hoA | hoL | hoR | hoH)).Opener =
        OpenConfidenceEllipse;
    add(Row("HarmonicMean1Click", hr, QStringLiteral("&Harmonic Mean"), false, ALRPH)).Opener = OpenHarmonicMean;
    add(Row("AdaptiveKernel1Click", hr, QStringLiteral("&Kernel"), false, ALRPH)).Opener = OpenKernel;
    add(Row("VoroniDiagrams1Click", hr, QStringLiteral("&Voronoi Polygons"), false, hoA | hoL | hoR | hoH)).Opener =
        OpenVoronoi;
    const char* hu = "&Analysis|Habitat &Use";
    add(Row("NeusMethod1Click", hu, QStringLiteral("&Neu's Method"), false, hoA | hoL | hoR | hoH)).Opener = OpenNeu;
    add(Row("CompositionalAnalysis1Click", hu, QStringLiteral("&Compositional Analysis"), false, hoL | hoP | hoH)).Opener =
        OpenCompositionalAnalysis;
    add(Row("DensityBinning1Click", an, QStringLiteral("Density &Binning"), false, ALRPH)).Opener =
        OpenCanvasAnalysis<TFormDensityBins>;
    add(Row("SpatialAggregation1Click", an, QStringLiteral("&Spatial Association"), true, ALRPH)).Opener =
        OpenCanvasAnalysis<TAssociationForm>;
    const char* sd = "&Analysis|C&omplete Spatial Randomness|Spatial &Dispersion";
    add(Row("QuadrateFrequencies1Click", sd, QStringLiteral("&Contiguous Quadrats"), true, hoA | hoL | hoH)).Opener = OpenFramed<TQuadrateBasedForm>;
    add(Row("ScatteredQuadrats1Click", sd, QStringLiteral("&Scattered Quadrats"), true, hoA | hoL | hoH)).Opener = OpenFramed<TFormScatteredQuadrats>;
    add(Row("VarianceRatio1Click", sd, QStringLiteral("&Variance Ratio"), true, hoA | hoL | hoH)).Opener = OpenFramed<TQuadratVarianceForm>;
    add(Row("Autocorrelation2Click", sd, QStringLiteral("Spatial &Autocorrelation"), true, hoA | hoL | hoH)).Opener = OpenFramed<TSpatialAutocorrelationForm>;
    const char* sa = "&Analysis|C&omplete Spatial Randomness|Spa&tial Arrangement";
    add(Row("SpaceTime1Click", sa, QStringLiteral("&Space Time Clustering"), true, hoA | hoL | hoP | hoH)).Opener =
        OpenCanvasAnalysis<TMantelsForm>;
    add(Row("DelaunayTriangulation1Click", sa, QStringLiteral("&Delaunay Triangulations")));
    const char* nn = "&Analysis|C&omplete Spatial Randomness|&Nearest Neighbor Analysis";
    add(Row("NearestNeighborDispersionClick", nn, QStringLiteral("&Nearest Neighbor Index"), false,
            hoA | hoL | hoR | hoP)).Opener = OpenNearestNeighbor<TFormNearestNeigbhorDispersion>;
    add(Row("RefinedNearestNeighborAnalysis1Click", nn, QStringLiteral("&Refined Nearest Neighbor Analysis"), false,
            hoA | hoL | hoR | hoP)).Opener = OpenNearestNeighbor<TFormNearestNeigbhorRefined>;
    add(Row("JohnsonsIndex1Click", "&Analysis|C&omplete Spatial Randomness", QStringLiteral("&Johnson's Index")));
    add(Row("Regression1Click", an, QStringLiteral("&Regression"), false, ALRPH)).Opener = OpenFramed<TFormRegression>;
    add(Row("Autocorrelation1Click", an, QStringLiteral("Temporal A&utocorrelation"), true, hoA | hoL | hoH)).Opener =
        OpenCanvasAnalysis<TTimeSeriesACFForm>;
    add(Row("RandomSample1Click", an, QStringLiteral("Random Sampl&e"), true, hoA | hoR | hoP | hoH)).Opener =
        OpenRandomSelect;
    add(Row("HabitatModeling1Click", an, QStringLiteral("&Habitat Modeling")));
    const char* ms = "&Analysis|&Modeling and Simulations";
    Tool(add(Row("SimulatedData1Click", ms, QStringLiteral("&Simulated Data"), false, hoR | hoP | hoH)), 26,
         QStringLiteral("Simulated Data"));
    add(Row("SimulatedLandscapes1Click", ms, QStringLiteral("&Simulated Landscapes"))).Opener = OpenSimulatedLandscapes;

    const char* tools = "&Tools";
    add(Row("CreateGrids1Click", tools, QStringLiteral("Create &Grid"), false, hoH)).Opener = OpenCreateGrid;
    add(Row("CreateBuffer2Click", tools, QStringLiteral("Create &Buffer"), false, hoA | hoR | hoD | hoH)).Opener =
        [](const TCommandContext& c) { return OpenBuffers(c, false); };
    add(Row("PointsInPolygons1Click", tools, QStringLiteral("Poi&nts In Polygons"), false, hoA | hoP | hoH)).Opener =
        OpenPointInPolygon;
    add(Row("PolygonOverlapClick", tools, QStringLiteral("S&hape Overlap"), true, hoA | hoR | hoP | hoH)).Opener =
        OpenShapeOverlap;
    add(Row("CleanShapes1Click", tools, QStringLiteral("Clean Shapes"), false, hoH));
    add(Row("MergeShapes1Click", tools, QStringLiteral("Merge Shapes"), false, hoA | hoD | hoR | hoH)).Opener =
        OpenMergeOverlays;
    add(Row("ActionUnionSelectedShapesExecute", tools, QStringLiteral("Union Selected Shapes")));
    const char* promote = "&Tools|Promote Selected Shapes";
    add(Row("ActionPromoteShapesToPointExecute", promote, QStringLiteral("To Point")));
    add(Row("ActionPromoteShapesToLineExecute", promote, QStringLiteral("To Line")));
    add(Row("ActionPromoteShapesToPolygonExecute", promote, QStringLiteral("To Polygon")));
    add(Row("PromoteShapes1Click", tools, QStringLiteral("Promote Shapes"))); // has no command
    add(Row("OverlaySummary1Click", tools, QStringLiteral("O&verlay Summary"))).Opener = OpenOverlaySummary;
    add(Row("CoordinateTransforms1Click", tools, QStringLiteral("Convert File &Projection"), true, hoA | hoH)).Opener =
        OpenProjectionConvert;

    const char* canvas = "&Canvas";
    add(Row("UndoCanvasEditClick", canvas, QStringLiteral("&Undo"))).Shortcut = QStringLiteral("Ctrl+Z");
    // The caption serves as the toolbar hint too, so one string is enough for each tool.
    struct ToolDef {
        const char* name;
        const char* caption;
        int slot;
    };
    for (const ToolDef& d : {ToolDef{"ActionDefaultExecute", "Default ", 8}, ToolDef{"ActionZoomInExecute", "Zoom In", 9},
                             ToolDef{"ActionZoomOutExecute", "Zoom Out", 10}, ToolDef{"ActionPanExecute", "Pan", 11},
                             ToolDef{"ActionDistanceExecute", "Distance", 12},
                             ToolDef{"ActionIDShapeExecute", "Identify Shape", 13}}) {
        auto& r = add(Row(d.name, canvas, QString::fromLatin1(d.caption)));
        Tool(r, d.slot, QString::fromLatin1(d.caption));
        r.Checkable = true;
        // Edit Shape and Create Shapes below join the same group, which makes eight rows in
        // "tools". The name has to be spelled alike in all of them.
        r.Group = QStringLiteral("tools");
    }
    Tool(add(Row("DefaultViewToolButtonClick", canvas, QStringLiteral("Ca&ncel Zoom"))), 14,
         QStringLiteral("Cancel Zoom"));
    auto& editShape = add(Row("ActionEditShapeExecute", canvas, QStringLiteral("Edit Shape")));
    Tool(editShape, 16, QStringLiteral("Edit Shapes"));
    editShape.Checkable = true;
    editShape.Group = QStringLiteral("tools");
    auto& createShapes = add(Row("ActionCreateShapesExecute", canvas, QStringLiteral("Create Shapes")));
    Tool(createShapes, 15, QStringLiteral("Create Shapes"));
    createShapes.Checkable = true;
    createShapes.Group = QStringLiteral("tools");
    Tool(add(Row("ActionShapeColorsExecute", canvas, QStringLiteral("Colors and Symbols"))), 17,
         QStringLiteral("Graphic Styles"));
    add(Row("ClearGraphicsPalette1Click", canvas, QStringLiteral("&Clear Display")));
    Tool(add(Row("CopyToolButtonClick", canvas, QStringLiteral("&Copy To Clipboard"))), 7,
         QStringLiteral("Copy Canvas\r\nto Clipboard"));
    add(Row("ActionNewCanvasExecute", canvas, QStringLiteral("New Canvas")));
    add(Row("ActionSpawnExecute", canvas, QStringLiteral("Spawn Canvas")));
    add(Row("ExportOverlays1Click", canvas, QStringLiteral("Export O&verlays"))).Opener = OpenSaveOverlays;
    add(Row("ChangeDisplayProjection1Click", canvas, QStringLiteral("Change Display Projection"))).Opener =
        OpenDisplayProjection;
    add(Row("EdgeBuffer1Click", canvas, QStringLiteral("Edge &Buffer")));
    add(Row("GeoreferenceImage1Click", canvas, QStringLiteral("Georeference Image")));

    const char* win = "&Windows";
    // The class template turns the literals into const char*, so the three tuples have one type in
    // spite of their different lengths, as the braced list requires. A slot of -1 marks a view
    // without a toolbar button.
    for (auto [name, caption, slot] : {std::tuple{"ActionCanvasOnlyExecute", "Canvas Only", 23},
                                       std::tuple{"ActionSpreadSheetOnlyExecute", "Spread Sheet Only", 24},
                                       std::tuple{"ActionShowBothExecute", "Show Both", -1}}) {
        auto& r = add(Row(name, win, QString::fromLatin1(caption)));
        // The test is for 0 and above because slot 0 is a real button, that of "Open Data File".
        if (slot >= 0) Tool(r, slot, QString::fromLatin1(caption));
        r.Checkable = true;
        r.Group = QStringLiteral("views");
    }
    const char* tb = "&Windows|&Toolbar";
    // These three rows can be checked but name no Group, unlike the tools and the views above.
    add(Row("ShowToolbar1Click", tb, QStringLiteral("Show &Toolbar"))).Checkable = true;
    add(Row("ShowIconHints1Click", tb, QStringLiteral("Show Icon &Hints"))).Checkable = true;
    add(Row("ShowButtonBorders1Click", tb, QStringLiteral("Show &Button Borders"))).Checkable = true;

    const char* help = "&Help";
    add(Row("Index1Click", help, QStringLiteral("&Contents")));
    add(Row("KeywordSearch1Click", help, QStringLiteral("&Keyword Search")));
    add(Row("QuickTips1Click", help, QStringLiteral("&Quick Tips")));
    add(Row("SoftwareUpdates1Click", help, QStringLiteral("Software &Updates"))).Opener = [](const TCommandContext& c) {
        TOpenedDialog o;
        // Without a store no dialog is made, and RunDialogCommand returns false.
        if (c.Store) o.Dialog = std::make_unique<TFormUpdateReminder>(*c.Store, c.Owner);
        return o;
    };
    add(Row("AboutOstrel1Click", help, QStringLiteral("&About Ostrel")));
    add(Row("RynWebPage1Click", help, QStringLiteral("&RYN Web Page")));
    add(Row("GenerateErrorReport1Click", help, QStringLiteral("&Generate Error Report")));
    return t;
}

// Gives the opened dialog what the row's bits ask for. It has to run before the dialog is shown
// and after the Before step. A bit whose target is missing is passed over: without a Frame, only
// hoH can still have an effect.
void ApplyHandOvers(const TCommandRow& row, const TCommandContext& c, TOpenedDialog& o) {
    if (o.Frame) {
        if (row.HandOvers & hoA) o.Frame->AttachCanvas(c.Canvas);
        if (row.HandOvers & hoL) o.Frame->Outputlog = c.OutputLog;
        if (row.HandOvers & hoR) o.Frame->OnUpdateCanvas = c.UpdateCanvas;
        if (row.HandOvers & hoP) o.Frame->OnProgress = c.ShowProgress;
        // Written after hoP and to the same member, so hoD would win if a row had both. When the
        // context has no DataModuleProgress, the general progress callback takes its place.
        if (row.HandOvers & hoD) o.Frame->OnProgress = c.DataModuleProgress ? c.DataModuleProgress : c.ShowProgress;
        if (row.HandOvers & hoH) o.Frame->RYNOnHelp = c.ShowHelpTopic;
    }
    // Stands outside the Frame test so that dialogs without a frame, such as the charts, get their
    // help too.
    if ((row.HandOvers & hoH) && o.HelpSlot) *o.HelpSlot = c.ShowHelpTopic;
}

// True means that the command was refused and the user has been told, so the caller should just
// stop. A row with Refuses is turned down when there is no canvas or its layer count is 0; one
// layer is enough to let it pass. Rows without the flag pass with any canvas.
bool RefusesOnEmptyCanvas(const TCommandRow& row, const TCommandContext& c) {
    if (!row.Refuses || (c.Canvas && c.Canvas->LayerCount() > 0)) return false;
    ReportError(NoFileText(), TMessageKind::mkInformation);
    return true;
}

// Returns true once the dialog has run, whatever its result: a cancelled dialog gives true as
// well. False covers a row without an Opener, a refusal, an opener that made no dialog, and a
// Before step that declined.
bool RunDialogCommand(const TCommandRow& row, const TCommandContext& c) {
    if (!row.Opener) return false;
    if (RefusesOnEmptyCanvas(row, c)) return false;
    // Called outside the try block: if the opener throws, there is no TOpenedDialog yet and so no
    // After step to run.
    TOpenedDialog o = row.Opener(c);
    if (!o.Dialog) return false;
    // o.Dialog frees the dialog on every path out of here, exceptions included.
    int result = -1;
    try {
        // A Before step that returns false ends the command without its After step, as the dialog
        // was not shown.
        if (o.Before && !o.Before()) return false;
        ApplyHandOvers(row, c, o);
        // ExecDialog, when set, takes the place of exec(), so the caller decides how a dialog is
        // run and which result it gives.
        result = c.ExecDialog ? c.ExecDialog(*o.Dialog) : o.Dialog->exec();
    } catch (...) {
        // The After step runs on failure too, with -1 in place of a result, so that steps such as
        // the repaint after the labels dialog are not lost. The exception then goes on to the
        // caller unchanged, unless After itself throws.
        if (o.After) o.After(-1);
        throw;
    }
    // Kept outside the try block, so an exception thrown by After cannot make it run a second
    // time. The dialog still exists at this point, which the step of OpenLinks relies on.
    if (o.After) o.After(result);
    return true;
}
