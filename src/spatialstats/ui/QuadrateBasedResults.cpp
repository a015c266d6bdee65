/*
 * Runs tests of complete spatial randomness on quadrat counts and shows the outcome in a tool
 * window with a report, an editable frequency table and charts. Run goes through the layers and,
 * for each one, through one or more passes: it builds the quadrats, counts points and tests the
 * counts. The first pass is reported, stored as a data set and plotted, while later passes just
 * feed the permutation tally. Each data set keeps its table as tab-separated lines, and these
 * lines, not the cells on screen, are what merging, recalculating, copying and saving work on.
 * Closing the window clears all of it.
 */
#include "spatialstats/ui/QuadrateBasedResults.h"
#include "controls/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "display/DataFileList.h"
#include "data/AtomicFileSet.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/TextEditUnit.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ScatteredQuadrats.h"
#include "spatialstats/StatisticalFunctions.h"
#include "spatialstats/ui/GridAnalysisSupport.h"

namespace {

// Colours the verdict when the null hypothesis is not rejected.
constexpr std::uint32_t kGreen = 0x008000;

QString N3(double v) { return FixedNumber(v, 3); }

// Numbers of the table's lines in general format.
QString General(double v) { return QString::number(v, 'g', 15); }

// Holds the wait cursor for the lifetime of the object, so the cursor is restored on every way out
// of the scope, an exception included.
struct TBusy {
    TBusy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusy() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// Sets up a table whose rows can be dragged onto each other but not typed into. One row at a time
// can be selected, which lets dropEvent take the current row as the dragged one.
TCSRTableWidget::TCSRTableWidget(QWidget* parent) : QTableWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TCSRTableWidget::dropEvent(QDropEvent* event) {
    // The row dragged is the current row; the row under the drop point takes it in.
    const int target = rowAt(int(event->position().y()));
    const int dropped = currentRow();
    // Qt's item view removes the dragged row itself when a drag ends as a move. Reporting an
    // ignored action prevents that, and the base class handler is not called either, so OnMerge
    // alone changes the data.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // A drop below the last row gives a target of -1, and a drop of a row onto itself has nothing
    // to merge.
    if (target < 0 || dropped < 0 || target == dropped) return;
    if (OnMerge) OnMerge(target, dropped);
}

// Builds the toolbar, the four pages and the report menu, then connects them. Pages without
// content are not removed here: showEvent and Run hide the two chart pages while they are empty.
TFormQuadratCSRResults::TFormQuadratCSRResults(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormQuadratCSRResults"));
    setWindowTitle(QStringLiteral("CSR Analysis Results "));
    setWindowFlag(Qt::Tool);
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ActionClose = ToolBar->addAction(QStringLiteral("&Close"));
    ActionCopy = ToolBar->addAction(QStringLiteral("&Copy Window"));
    ActionSave = ToolBar->addAction(QStringLiteral("&Save Table"));
    ActionPrint = ToolBar->addAction(QStringLiteral("Print Window"));
    ActionRecalculate = ToolBar->addAction(QStringLiteral("&Recalculate"));
    ActionHelp = ToolBar->addAction(QStringLiteral("&Help"));
    // There is nothing to recalculate until MergeRows has changed a table.
    ActionRecalculate->setEnabled(false);
    layout->addWidget(ToolBar);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    TabSheetResults = new QWidget;
    auto* r = new QVBoxLayout(TabSheetResults);
    Memo = new TFrameMemo(TabSheetResults);
    r->addWidget(Memo);
    PageControl->addTab(TabSheetResults, QStringLiteral("Test Results"));

    TabSheetTable = new QWidget;
    auto* t = new QHBoxLayout(TabSheetTable);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("  Files :"), TabSheetTable));
    ListFiles = new QListWidget(TabSheetTable);
    left->addWidget(ListFiles, 1);
    t->addLayout(left);
    Table = new TCSRTableWidget(TabSheetTable);
    Table->setColumnCount(3);
    Table->setHorizontalHeaderLabels({QStringLiteral("Count"), QStringLiteral("Observed"), QStringLiteral("Expected")});
    t->addWidget(Table, 3);
    PageControl->addTab(TabSheetTable, QStringLiteral("Observed and Expected Table"));

    TabSheetCharts = new QWidget;
    auto* c = new QVBoxLayout(TabSheetCharts);
    ChartPages = new QTabWidget(TabSheetCharts);
    c->addWidget(ChartPages);
    PageControl->addTab(TabSheetCharts, QStringLiteral("Charts"));

    TabSheetPermutation = new QWidget;
    // The layout installs itself on the page, which then owns it, so no pointer needs to be kept.
    new QVBoxLayout(TabSheetPermutation);
    PageControl->addTab(TabSheetPermutation, QStringLiteral("Permutation Chart"));

    // The report's pop-up menu, in place of the report frame's own.
    QTextEdit* edit = Memo->RichEdit();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ReportPopupMenu"));
    menu->addAction(QStringLiteral("Cu&t"), edit, &QTextEdit::cut);
    menu->addAction(QStringLiteral("&Copy"), edit, &QTextEdit::copy);
    menu->addAction(QStringLiteral("&Paste"), edit, &QTextEdit::paste);
    menu->addAction(QStringLiteral("&Delete"), edit, [edit] { edit->textCursor().removeSelectedText(); });
    menu->addAction(QStringLiteral("Save &As..."), this, [this] { Memo->ButtonSave->click(); });
    menu->addAction(QStringLiteral("Select &All"), edit, &QTextEdit::selectAll);
    menu->addAction(QStringLiteral("&Font"), Memo, &TFrameMemo::ChooseFont);
    QAction* toLog = menu->addAction(QStringLiteral("Copy to Output &Log"), this, [this] { CopyToOutputLog(); });
    // Decided each time the menu opens, since OutputLog may be set or cleared after the window is
    // built.
    connect(menu, &QMenu::aboutToShow, this, [this, toLog] { toLog->setVisible(OutputLog != nullptr); });
    Memo->SetPopupMenu(menu);

    connect(ActionClose, &QAction::triggered, this, [this] { close(); });
    connect(ActionCopy, &QAction::triggered, this, [this] { CopyWindow(); });
    connect(ActionSave, &QAction::triggered, this, [this] { SaveTableClick(); });
    connect(ActionPrint, &QAction::triggered, this, [this] {
        QPrinter printer;
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            // Without a printer the report goes to a PDF file.
            const QString name =
                ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Print Window"), QStringLiteral("PDF (*.pdf)"));
            // An empty name means the file dialog was cancelled, and nothing is printed.
            if (name.isEmpty()) return;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(name);
        } else {
            QPrintDialog dialog(&printer, this);
            if (dialog.exec() != QDialog::Accepted) return;
        }
        PrintWindow(printer);
    });
    connect(ActionRecalculate, &QAction::triggered, this, [this] { Recalculate(); });
    connect(ActionHelp, &QAction::triggered, this, [this] {
        // The topic is picked at the click, so it follows the kind of quadrats currently set.
        const QString topic = Scattered ? QStringLiteral("csr_scattered_quadrats.htm")
                                        : QStringLiteral("csr_contiguous_quadrats.htm");
        if (RYNOnHelp) RYNOnHelp(this, topic);
    });
    // A list without a current row reports -1, which SelectDataSet ignores.
    connect(ListFiles, &QListWidget::currentRowChanged, this, [this](int row) { SelectDataSet(row); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    // The signal also comes while ShowTable is filling the cells; ReadTableChecks tells the two
    // cases apart by m_filling.
    connect(Table, &QTableWidget::itemChanged, this, [this] { ReadTableChecks(); });
    Table->OnMerge = [this](int target, int dropped) { MergeRows(target, dropped); };
    // The question is held in a replaceable function, so a caller can supply a file name without
    // opening the dialog. SaveTableClick does nothing if it is emptied.
    AskSaveFileName = [this] {
        return ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Save Neu Habitat Use Results Sheet"),
                                  QStringLiteral("Text (*.txt)"));
    };
}

TFormQuadratCSRResults::~TFormQuadratCSRResults() = default;

void TFormQuadratCSRResults::showEvent(QShowEvent* event) {
    // Makes sure that the table page has a data set to show whenever one exists.
    if (m_current < 0 && !m_sets.empty()) SelectDataSet(0);
    PageControl->setCurrentWidget(TabSheetResults);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetPermutation), PermutationChart != nullptr);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetCharts), ChartPages->count() > 0);
    Memo->SetFirstIndent(0);
    QDialog::showEvent(event);
}

// Run adds to what the window already holds, so closing is the point where old reports, data sets
// and charts are dropped.
void TFormQuadratCSRResults::closeEvent(QCloseEvent* event) {
    ClearAll();
    QDialog::closeEvent(event);
}

void TFormQuadratCSRResults::ClearAll() {
    Memo->Clear();
    // The sets and the current index are reset before the list is cleared, so that a row change
    // signalled by the list finds no set and is ignored.
    m_sets.clear();
    m_current = -1;
    ListFiles->clear();
    Table->setRowCount(0);
    while (ChartPages->count() > 0) {
        QWidget* w = ChartPages->widget(0);
        ChartPages->removeTab(0);
        // Removing a tab leaves its page widget alive, so the page has to be deleted separately.
        delete w;
    }
    delete PermutationChart;
    // showEvent and Run test this pointer to decide whether the permutation page is visible, and
    // the next delete relies on it as well.
    PermutationChart = nullptr;
    ActionRecalculate->setEnabled(false);
}

void TFormQuadratCSRResults::PageChanged() {
    // PrintWindow prints the report and returns at once on the table page, so the action is
    // disabled there.
    ActionPrint->setEnabled(PageControl->currentWidget() != TabSheetTable);
}

// Packs the form's fields into a settings record and calls the free function of the same name; the
// leading :: keeps this method from calling itself.
void TFormQuadratCSRResults::BuildScatteredQuadrats(int Pass, TKVRShapeList* Layer, TKVRShapeList* Quadrats) {
    TScatteredQuadratSettings s;
    s.Count = QuadratCount;
    s.Radius = QuadratRadius;
    s.ReferenceCenters = ReferenceCenters;
    std::unique_ptr<QProgressDialog> progress;
    s.OnProgress = [this, &progress](int placed, int wanted) {
        // The progress window is created at the first report, not before, and goes away with the
        // unique_ptr when the method ends. The 500 ms minimum duration keeps it from flashing up
        // for short jobs.
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Placing quadrats..."),
                                                         QStringLiteral("Cancel"), 0, 100, this);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(500);
        }
        // Turns the progress into a percentage: 30 of 120 gives 25. A wanted count of 0 shows 100,
        // which avoids a division by zero, and the result is capped at 100.
        progress->setValue(wanted > 0 ? std::min(100, int(100.0 * placed / wanted)) : 100);
        // The result is false once the user has pressed Cancel.
        return !progress->wasCanceled();
    };
    ::BuildScatteredQuadrats(Pass, Layer, Quadrats, *GridFunctions, s);
}

void TFormQuadratCSRResults::Run(TDataFileList& List) {
    // Shows the window and updates the chart pages however Run ends, also when it throws. Declared
    // first, it is destroyed last, after the wait cursor is restored. The tab visibility is set
    // again here because show() triggers no showEvent on a window that is already open.
    struct ShowAtEnd {
        TFormQuadratCSRResults* w;
        ~ShowAtEnd() {
            w->show();
            w->PageControl->setTabVisible(w->PageControl->indexOf(w->TabSheetPermutation), w->PermutationChart != nullptr);
            w->PageControl->setTabVisible(w->PageControl->indexOf(w->TabSheetCharts), w->ChartPages->count() > 0);
        }
    } showAtEnd{this};
    if (!GridFunctions) throw Exception(QStringLiteral("The quadrat analysis has no grid."));
    if (PrintStatistics) {
        Memo->AddBlankLine();
        Memo->AddHeading(QStringLiteral("Grid Based Complete Spatial Randomness:"));
    }
    // Lets WriteTest print its long note on insufficient counts once per run instead of once per
    // layer.
    InsufficientShown = false;
    // The pass on the original counts is included: Passes = 100 gives one original and 99 to
    // compare with it. Without permutations, or with a value below 1, a single pass is made.
    const int passes = Permute ? std::max(1, Passes) : 1;
    TBusy busy;
    TCSRSettings settings;
    settings.Distribution = TCSRDistribution(Distribution);
    settings.GroupBelow = GroupBelow;
    settings.MinFrequency = std::max(0, MinFrequency);
    for (int li = 0; li < List.Count(); ++li) {
        TKVRShapeList* layer = List.GetItem(li);
        if (!layer) continue;
        // These fields belong to one layer, so they start again at zero for the next.
        Less = Greater = Equal = 0;
        FirstPassValue = 0.0;
        // The count field is overwritten after each pass below, so with reference centres it is
        // set from them again for every layer.
        if (Scattered && ReferenceCenters) QuadratCount = ReferenceCenters->ShapeCount();
        TCSRPermutationTally tally;
        for (int pass = 0; pass < passes; ++pass) {
            // Every pass gets new quadrats, which are freed at its end unless the first pass hands
            // them to the canvas.
            auto quadrats = std::make_unique<TKVRShapeList>();
            quadrats->ShapeType = stPolygon;
            TDoubleArray counts;
            double counted = 0.0;
            if (Scattered) {
                BuildScatteredQuadrats(pass, layer, quadrats.get());
                counted = CountPointsPerCircle(layer, quadrats.get(), counts);
            } else {
                GridFunctions->CreateGrid(quadrats.get());
                GridFunctions->ApplyConfinements(quadrats.get());
                // The counts are sized after the confinements are applied, from the number of
                // quadrats present at that moment, so that each quadrat has its own slot.
                for (int i = 0; i < quadrats->ShapeCount(); ++i) counts.Add(0.0);
                counted = GridFunctions->CountLayerPoints(1, layer, quadrats.get(), &counts);
            }
            // Keeps the number of quadrats actually counted. For scattered quadrats this is also
            // the number the next pass asks for.
            QuadratCount = counts.Count();
            const TCSRTestResult r = CSRTest(counts, counted, settings);
            Lambda = r.Lambda;
            if (pass == 0) {
                FirstPassValue = r.Value;
                // The original value must be in the tally before the first later pass is added,
                // since those passes are counted as less than, greater than or equal to it.
                tally.Original = r.Value;
                WriteReport(layer->Name, r, &counts);
                AddDataSet(layer->Name, r);
                if (PlotGraphs) PlotFrequencies(layer->Name, r);
                if (GridFunctions->PlotGrid && Canvas) {
                    GridFunctions->ColorCells(quadrats.get(), -1);
                    // Releasing the pointer gives up ownership, so the quadrats outlive this pass.
                    // Colouring comes first, while they are still reachable through the
                    // unique_ptr.
                    InsertGridAfter(Canvas, layer, quadrats.release());
                }
            } else if (r.Tested) {
                // Passes that ended without a test never get here; PermutationSummary works out
                // their number. The tally is copied to the form's fields after each addition.
                tally.Add(r.Value);
                Less = tally.Less;
                Greater = tally.Greater;
                Equal = tally.Equal;
            }
        }
        // A single pass leaves nothing to compare, so no summary is written.
        if (passes > 1) PermutationSummary(tally, passes);
    }
}

// Writes the heading and descriptive indices of one layer, then passes on to WriteTest. The
// indices are left out when no counts are given or when the negative binomial was tested.
void TFormQuadratCSRResults::WriteReport(const QString& name, const TCSRTestResult& r, const TDoubleArray* counts) {
    if (!PrintStatistics) return;
    const QFontMetrics fm(Memo->RichEdit()->font());
    Memo->AddBlankLine();
    Memo->SetFirstIndent(10);
    Memo->AddLine(name, 0, fsBold);
    Memo->SetFirstIndent(15);
    Memo->ResetTabs();
    // The tab stop is measured in the report's current font, so the value column moves with the
    // font the user has chosen.
    Memo->SetTab(0, fm.horizontalAdvance(QStringLiteral("Index Of Dispersion")) + 6);
    if (counts && r.Distribution != cdNegativeBinomial) {
        Memo->AddBlankLine();
        Memo->AddLine(QStringLiteral("Mean\t") + N3(r.Mean));
        Memo->AddLine(QStringLiteral("Variance\t") + N3(r.Variance));
        // Pairs each caption with the function that computes it. A function returning false has no
        // value for these counts, and its line is left out, so a further index needs just one more
        // entry here.
        const struct {
            const char* caption;
            bool (*index)(const TDoubleArray&, double&);
        } indices[] = {{"Index Of Dispersion\t", IndexOfDispersion}, {"Index Of Clumping\t", IndexOfClumping},
                       {"Green's Index\t", GreensIndex},             {"Lloyd's Mean Crowding\t", LloydsMeanCrowding},
                       {"Lloyd's Patchiness\t", LloydsPatchiness},   {"Morisita's Patchiness\t", MorisitasPatchiness}};
        for (const auto& i : indices) {
            double v = 0.0;
            if (i.index(*counts, v)) Memo->AddLine(QString::fromUtf8(i.caption) + N3(v));
        }
    }
    WriteTest(r);
}

// Writes the test part of the report, for a new result as well as for a recalculated one. It ends
// early in two cases, when k cannot be estimated and when too few classes remain; otherwise the
// value, the probability and the verdict follow.
void TFormQuadratCSRResults::WriteTest(const TCSRTestResult& r) {
    if (!PrintStatistics) return;
    Memo->AddBlankLine();
    Memo->AddLine(CSRTestTitle(r.Distribution), 0, fsBold);
    Memo->AddLine(QStringLiteral("Quadrat Count\t%1").arg(r.Quadrats));
    // The negative binomial case is described by its k further down, so lambda is not printed for
    // it.
    if (r.Distribution != cdNegativeBinomial) Memo->AddLine(QStringLiteral("Lambda Estimate\t") + N3(r.Lambda));
    if (r.KNotApplicable) {
        Memo->AddLine(QStringLiteral("The negative binomial exponent k cannot be estimated from these counts "
                                     "(the variance does not exceed the mean, or no quadrat is empty); no test was made."));
        return;
    }
    // K is optional and is read only when it holds a value.
    if (r.K) Memo->AddLine(QStringLiteral("Negative Binomial K\t") + N3(*r.K));
    if (r.Insufficient) {
        // Later layers with the same problem get their title and quadrat count but not the long
        // text again.
        if (!InsufficientShown)
            Memo->AddLine(QStringLiteral("Insufficient frequency count.  Data is either confined to a few cells or "
                                         "aggregation of groups less than 5 has reduced the available expected values.  "
                                         "Calculation terminated.  Try increasing the quadrat number."));
        InsufficientShown = true;
        return;
    }
    Memo->AddLine(QStringLiteral("Test Value\t") + N3(r.Value));
    Memo->AddLine(QStringLiteral("Test Probability\t") + N3(r.P));
    Memo->AddBlankLine();
    Memo->AddLine(CSRNullHypothesis(r.Distribution));
    const TCSRDecision d = CSRDecide(r, DefaultSignificanceLevel);
    // A rejection is printed in the emphasis colour, anything else in green; the verdict and the
    // pattern share the colour.
    const std::uint32_t colour = d.Reject ? std::uint32_t(ReportEmphasisColor) : kGreen;
    Memo->AddLine(d.Verdict, colour);
    Memo->AddLine(d.Pattern, colour);
    // The advice points to the table page, where dropping one row on another ends in MergeRows.
    if (r.ExpectedBelowFive) {
        Memo->AddBlankLine();
        Memo->AddLine(QStringLiteral("Expected values were less than 5.  Consider combining habitats."));
        Memo->AddLine(QStringLiteral("To combine habitats, drag and drop rows in the habitat proportions sheet."));
    }
}

// Stores the result of a layer together with its table as text lines of caption, observed and
// expected value. A caption missing from the list becomes an empty string, whereas the observed
// and expected arrays must cover every row.
void TFormQuadratCSRResults::AddDataSet(const QString& name, const TCSRTestResult& r) {
    TDataSet set;
    set.Name = name;
    set.Result = r;
    for (int i = 0; i < r.Table.Count(); ++i)
        set.Lines << r.Table.Captions.value(i) + QLatin1Char('\t') + General(r.Table.Observed[std::size_t(i)]) +
                         QLatin1Char('\t') + General(r.Table.Expected[std::size_t(i)]);
    // Checked runs parallel to Lines, one flag per row, and every change to one has to be made to
    // the other. All rows start ticked.
    set.Checked.assign(std::size_t(r.Table.Count()), true);
    m_sets.push_back(std::move(set));
    ListFiles->addItem(name);
    // The first set is selected at once; later ones are added without disturbing the user's
    // choice.
    if (m_current < 0) SelectDataSet(0);
}

void TFormQuadratCSRResults::SelectDataSet(int i) {
    if (i < 0 || i >= int(m_sets.size())) return;
    m_current = i;
    // Setting the row makes the list signal a change, which calls this method a second time. By
    // then the rows agree, so the nested call goes no further than refilling the table. Without
    // the comparison the list would be set again needlessly.
    if (ListFiles->currentRow() != i) ListFiles->setCurrentRow(i);
    ShowTable();
}

void TFormQuadratCSRResults::ShowTable() {
    // Inserting items raises itemChanged. Without this flag ReadTableChecks would run on a
    // half-filled table, where later rows have no items yet, and would overwrite the stored ticks.
    m_filling = true;
    Table->setRowCount(0);
    if (m_current >= 0) {
        const TDataSet& set = m_sets[std::size_t(m_current)];
        Table->setRowCount(int(set.Lines.size()));
        for (int row = 0; row < set.Lines.size(); ++row) {
            const QStringList cells = set.Lines[row].split(QLatin1Char('\t'));
            auto* caption = new QTableWidgetItem(cells.value(0));
            caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                              Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
            caption->setCheckState(set.Checked[std::size_t(row)] ? Qt::Checked : Qt::Unchecked);
            Table->setItem(row, 0, caption);
            for (int col = 1; col <= 2; ++col) {
                // The cell shows two decimals while the user role keeps the stored value: 3.14159
                // appears as 3.14. The rounding does not reach later calculations, since those
                // read the lines of the set.
                auto* item = new QTableWidgetItem(QString::number(cells.value(col).toDouble(), 'f', 2));
                item->setData(Qt::UserRole, cells.value(col).toDouble());
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
                Table->setItem(row, col, item);
            }
        }
    }
    m_filling = false;
}

void TFormQuadratCSRResults::ReadTableChecks() {
    // Ignores the changes ShowTable makes itself, and those that come while no set is selected.
    if (m_filling || m_current < 0) return;
    TDataSet& set = m_sets[std::size_t(m_current)];
    for (int row = 0; row < Table->rowCount() && row < int(set.Checked.size()); ++row)
        set.Checked[std::size_t(row)] = Table->item(row, 0)->checkState() == Qt::Checked;
}

// Adds the dropped row to the target row and removes it. Dropping "1, 6, 4.25" on "0, 4, 3.5"
// gives "0 + 1, 10, 7.75". Indices outside the table, or a row merged with itself, leave
// everything as it is.
void TFormQuadratCSRResults::MergeRows(int target, int dropped) {
    if (m_current < 0) return;
    TDataSet& set = m_sets[std::size_t(m_current)];
    if (target < 0 || dropped < 0 || target >= set.Lines.size() || dropped >= set.Lines.size() || target == dropped)
        return;
    QStringList t = set.Lines[target].split(QLatin1Char('\t')), d = set.Lines[dropped].split(QLatin1Char('\t'));
    t[0] = t.value(0) + QStringLiteral(" + ") + d.value(0);
    for (int col = 1; col <= 2; ++col) t[col] = General(t.value(col).toDouble() + d.value(col).toDouble());
    // The target is written before the dropped row is removed, because the removal shifts the rows
    // behind it: with target 3 and dropped 1 the merged row ends up at index 2.
    set.Lines[target] = t.join(QLatin1Char('\t'));
    set.Lines.removeAt(dropped);
    // Removes the flag of the same row, so that the ticks stay with their lines. The merged row
    // keeps the tick of the target.
    set.Checked.erase(set.Checked.begin() + dropped);
    ShowTable();
    ActionRecalculate->setEnabled(true);
}

// Rebuilds the frequency table from the lines, merged rows included, and tests it again. All rows
// take part, ticked or not; the ticks just choose what is copied and saved. The rest of the stored
// result, such as the distribution, is carried over, and the new outcome is appended to the
// report.
void TFormQuadratCSRResults::Recalculate() {
    if (m_current < 0) return;
    TDataSet& set = m_sets[std::size_t(m_current)];
    TCSRTestResult& r = set.Result;
    // Starting from an empty table prevents the new rows from being appended to the old ones.
    r.Table = TCSRFrequencyTable{};
    for (const QString& line : set.Lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        r.Table.Captions << cells.value(0);
        r.Table.Observed.push_back(cells.value(1).toDouble());
        r.Table.Expected.push_back(cells.value(2).toDouble());
    }
    CSRTestTable(r);
    const bool print = PrintStatistics;
    // WriteTest is silent when statistics are switched off, but a recalculation is asked for by
    // the user and must show its result. The setting is put back afterwards.
    PrintStatistics = true;
    Memo->AddBlankLine();
    Memo->SetFirstIndent(10);
    Memo->AddLine(set.Name, 0, fsBold);
    Memo->SetFirstIndent(15);
    WriteTest(r);
    PrintStatistics = print;
    PageControl->setCurrentWidget(TabSheetResults);
}

// Gives the ticked rows under the window title, the data set's name and a header line. With no set
// selected it returns the title alone.
QString TFormQuadratCSRResults::TableText(const QString& lineEnd) const {
    QString text = windowTitle() + lineEnd;
    if (m_current < 0) return text;
    const TDataSet& set = m_sets[std::size_t(m_current)];
    text += QStringLiteral("Data File: ") + set.Name + lineEnd;
    text += QStringLiteral("Count\tObserved\tExpected") + lineEnd;
    for (int row = 0; row < set.Lines.size(); ++row)
        if (set.Checked[std::size_t(row)]) text += set.Lines[row] + lineEnd;
    return text;
}

void TFormQuadratCSRResults::CopyWindow() {
    if (PageControl->currentWidget() == TabSheetTable) {
        QGuiApplication::clipboard()->setText(TableText(QStringLiteral("\r\n")));
        return;
    }
    // From every page other than the table, the whole report is copied, and it stays selected
    // afterwards.
    Memo->RichEdit()->selectAll();
    Memo->RichEdit()->copy();
}

// Writes the header and the ticked rows, without the title and name that TableText adds. It
// returns false without a message when no set is selected or the name is empty, whereas a failed
// write is reported.
bool TFormQuadratCSRResults::SaveTable(const QString& fileName) {
    if (m_current < 0 || fileName.isEmpty()) return false;
    const TDataSet& set = m_sets[std::size_t(m_current)];
    QString text = QStringLiteral("Count\tObserved\tExpected\r\n");
    for (int row = 0; row < set.Lines.size(); ++row)
        if (set.Checked[std::size_t(row)]) text += set.Lines[row] + QStringLiteral("\r\n");
    QString error;
    if (WriteFileAtomically(fileName, text.toUtf8(), error)) return true;
    ReportError(error);
    return false;
}

void TFormQuadratCSRResults::SaveTableClick() {
    if (!AskSaveFileName) return;
    QString name = AskSaveFileName();
    if (name.isEmpty()) return;
    // A name without a dot gets the extension, so "results" becomes "results.txt" and
    // "results.csv" stays as it is.
    if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".txt");
    SaveTable(name);
}

QString TFormQuadratCSRResults::PrintTitle() const {
    return QStringLiteral("Ostrel\u2122 Compositional Analysis Results -- ") +
           QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

void TFormQuadratCSRResults::PrintWindow(QPrinter& printer) {
    if (PageControl->currentWidget() == TabSheetTable) return;
    // The title line goes into a copy of the document, so printing does not alter the report on
    // screen.
    std::unique_ptr<QTextDocument> doc(Memo->RichEdit()->document()->clone());
    QTextCursor cursor(doc.get());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(PrintTitle());
    cursor.insertBlock();
    printer.setDocName(PrintTitle());
    doc->print(&printer);
}

void TFormQuadratCSRResults::CopyToOutputLog() {
    // The log is handed over right before use, because the report frame keeps a pointer of its own
    // that may be out of date.
    Memo->OutputLog = OutputLog;
    Memo->CopyToOutputLog();
}

// Plots the observed frequencies as bars and the expected ones as a line. The x value is the row
// number and the caption is the label, so a class with a text caption still gets a place on the
// axis.
void TFormQuadratCSRResults::PlotFrequencies(const QString& name, const TCSRTestResult& r) {
    TFrameChart* chart = CreateChartFrame(name, QStringLiteral("Count"), QStringLiteral("Frequency"), ChartPages);
    if (!chart) return;
    chart->AddSeries(QStringLiteral("Observed"), ckBar);
    chart->AddSeries(QStringLiteral("Expected"), ckLine);
    TChartSeries* observed = chart->GetSeries(0);
    TChartSeries* expected = chart->GetSeries(1);
    observed->SeriesColor = 0xFF0000;
    expected->SeriesColor = 0x0000FF;
    for (int i = 0; i < r.Table.Count(); ++i) {
        observed->AddXY(i, r.Table.Observed[std::size_t(i)], r.Table.Captions.value(i));
        expected->AddXY(i, r.Table.Expected[std::size_t(i)], r.Table.Captions.value(i));
    }
}

// Writes the tally of one layer and draws its test values as a histogram. The number of passes
// includes the original one: with 100 passes, 99 could be tallied, so a tally of 97 is reported as
// 2 passes without a test.
void TFormQuadratCSRResults::PermutationSummary(const TCSRPermutationTally& tally, int passes) {
    const QFontMetrics fm(Memo->RichEdit()->font());
    Memo->AddBlankLine();
    Memo->AddHeading(QStringLiteral("Permutation Results:"));
    Memo->SetFirstIndent(10);
    Memo->ResetTabs();
    Memo->SetTab(0, fm.horizontalAdvance(QStringLiteral("Number Greater Than Original Value")) + 6);
    Memo->AddBlankLine();
    Memo->AddLine(QStringLiteral("Total Permutations\t%1").arg(passes));
    Memo->AddLine(QStringLiteral("Original Value\t") + N3(tally.Original));
    Memo->AddLine(QStringLiteral("Number Greater Than Original Value\t%1").arg(tally.Greater));
    Memo->AddLine(QStringLiteral("Number Less Than Original Value\t%1").arg(tally.Less));
    Memo->AddLine(QStringLiteral("Number Equal To Original Value\t%1").arg(tally.Equal));
    // Passes whose classes were too few for a test are in no count.
    if (tally.Passes < passes - 1)
        Memo->AddLine(QStringLiteral("Passes Without A Test\t%1").arg(passes - 1 - tally.Passes));
    // With no values there is nothing to draw, and a chart from an earlier layer stays in place.
    if (tally.Values.empty()) return;
    // The page holds one chart, so each layer's histogram replaces the one before it, and after a
    // run the last one drawn remains.
    delete PermutationChart;
    PermutationChart = CreateChartFrame(QStringLiteral("Permutation Values"), QStringLiteral("Test Value"),
                                        QStringLiteral("Passes"), TabSheetPermutation);
    if (!PermutationChart) return;
    PermutationChart->AddSeries(QStringLiteral("Permutations"), ckHistogram);
    TDoubleArray values;
    for (double v : tally.Values) values.Add(v);
    PermutationChart->FillHistogram(values, PermutationChart->GetSeries(0));
}
