/*
 * Compares the habitats that animals use with those available to them: a setup dialog turns a tree
 * of layers and columns into a request, and a results window tests it and shows the outcome.
 * BuildRequest reads the tree, and the results window's Calculate turns the request into animals
 * in Analysis, computes, plots the intervals and runs the permutation test. The pages draw on that
 * one Analysis, so a new denominator or a merge of habitats changes it first and then redraws.
 * List rows and Analysis.Animals share their index, and widget signals are blocked while lists are
 * refilled, to keep handlers off half-built data.
 */
#include "homerange/ui/CompositionalAnalysisForm.h"
#include "controls/SaveFileDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/GISImage.h"
#include "display/ui/TextEditUnit.h"
#include "homerange/ui/HabitatWidgets.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

namespace {
QString Fixed3(double v) { return QString::number(v, 'f', 3); }

// The tree's nodes show their state in a tick box that only the dialog's own
// rules change: the view must not toggle it on a click or the space bar.
void MakeTickOnly(QTreeWidgetItem* item) { item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable); }
// The order of these two captions matters. The tree sorts children by text, and BuildRequest takes
// an animal's first child as the habitat source and its last as the use column, so "Select a..."
// has to sort before "Select h...".
const QString kHabitatSource = QStringLiteral("Select a habitat source file");
const QString kHabitatField = QStringLiteral("Select habitat field");
} // namespace

// ---------------------------------------------------------------------------

TFormCompAnalysisResults::TFormCompAnalysisResults(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCompAnalysisResults"));
    setWindowTitle(QStringLiteral("Compositional Analysis Results"));
    resize(680, 500);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // b refers to the member pointer itself, so a single call creates the button, stores it and
    // puts it on the bar.
    auto button = [&](QToolButton*& b, const QString& text) {
        b = new QToolButton(this);
        b->setText(text);
        bar->addWidget(b);
    };
    button(ButtonClose, QStringLiteral("&Close"));
    button(ButtonCopy, QStringLiteral("&Copy Window"));
    button(ButtonSave, QStringLiteral("&Save Table"));
    button(ButtonPrint, QStringLiteral("Print Window"));
    button(ButtonRecalculate, QStringLiteral(" &Recalculate "));
    button(ButtonHelp, QStringLiteral("&Help"));
    layout->addWidget(bar);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    // The pages are 0 for the report, 1 for the proportions and 2 for the plots. Copying, printing
    // and the enabling of the print button use these numbers, so the order of the addTab calls
    // must stay.
    RichEditResults = new TFrameMemo(this);
    UseHabitatReportMenu(RichEditResults);
    PageControl->addTab(RichEditResults, QStringLiteral("Results"));

    auto* habitat = new QWidget;
    auto* hl = new QVBoxLayout(habitat);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("  Files :"), habitat));
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Denominator Habitat:"), habitat));
    DenominatorHabitatComboBox = new QComboBox(habitat);
    DenominatorHabitatComboBox->setObjectName(QStringLiteral("DenominatorHabitatComboBox"));
    DenominatorHabitatComboBox->setMinimumContentsLength(14);
    top->addWidget(DenominatorHabitatComboBox);
    hl->addLayout(top);
    auto* split = new QSplitter(habitat);
    ListBoxData = new QListWidget(split);
    ListBoxData->setObjectName(QStringLiteral("ListBoxData"));
    ListViewResults = new THabitatListView(split);
    ListViewResults->setObjectName(QStringLiteral("ListViewResults"));
    ListViewResults->setHeaderLabels({QStringLiteral("Habitat"), QStringLiteral("Use"), QStringLiteral("Use Log Ratio"),
                                      QStringLiteral("Available"), QStringLiteral("Available Log Ratio"),
                                      QStringLiteral("Difference")});
    split->setStretchFactor(1, 3);
    hl->addWidget(split, 1);
    hl->addWidget(new QLabel(QStringLiteral("Note: Use and Available fields are shown as proportions of total use."), habitat));
    PageControl->addTab(habitat, QStringLiteral("Habitat Proportions"));

    auto* chartPage = new QWidget;
    auto* cl = new QVBoxLayout(chartPage);
    auto* row = new QHBoxLayout;
    ButtonZoomOut = new QToolButton(chartPage);
    ButtonZoomOut->setText(QStringLiteral("Zoom Out"));
    ButtonZoomOut->setEnabled(false);
    row->addWidget(ButtonZoomOut);
    CheckBoxBonferroni = new QCheckBox(QStringLiteral("Apply Bonferroni Correction to Confidence Intervals"), chartPage);
    // Ticked before its signal is connected: the handler draws on ChartCI, which does not exist
    // yet at this point.
    CheckBoxBonferroni->setChecked(true);
    row->addWidget(CheckBoxBonferroni);
    row->addStretch(1);
    cl->addLayout(row);
    ChartCI = new TIntervalChartView(chartPage);
    cl->addWidget(ChartCI, 1);
    PageControl->addTab(chartPage, QStringLiteral("Confidence Interval Plots"));

    // The chart reports its own zoom state, so the button is usable only while there is something
    // to zoom out of.
    ChartCI->OnZoomChanged = [this](bool zoomed) { ButtonZoomOut->setEnabled(zoomed); };
    connect(ButtonZoomOut, &QToolButton::clicked, this, [this] { ChartCI->ZoomOut(); });
    connect(CheckBoxBonferroni, &QCheckBox::toggled, this, [this] { PlotConfidenceIntervals(); });
    // Reacts to a change of row rather than a click, so moving through the list with the arrow
    // keys updates the table too.
    connect(ListBoxData, &QListWidget::currentRowChanged, this, [this] { ListBoxDataClick(); });
    connect(DenominatorHabitatComboBox, &QComboBox::currentIndexChanged, this, [this] { DenominatorChanged(); });
    // s is the dragged row and t the row it was dropped on; the first is merged into the second.
    ListViewResults->OnRowDropped = [this](int s, int t) { MergeRows(s, t); };
    connect(ButtonClose, &QToolButton::clicked, this, &QDialog::close);
    connect(ButtonRecalculate, &QToolButton::clicked, this, [this] { Recalculate(); });
    connect(ButtonHelp, &QToolButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("compositionalanalysis_results.htm"));
    });
    // The plots are copied as a picture of the widget, the report as plain text and the
    // proportions as a text table.
    connect(ButtonCopy, &QToolButton::clicked, this, [this] {
        if (PageControl->currentIndex() == 2) QApplication::clipboard()->setPixmap(ChartCI->grab());
        else if (PageControl->currentIndex() == 0) QApplication::clipboard()->setText(RichEditResults->RichEdit()->toPlainText());
        else QApplication::clipboard()->setText(CopyText());
    });
    // Whichever page is open, the file receives the habitat table of the selected animal. An empty
    // name means a cancelled dialog.
    connect(ButtonSave, &QToolButton::clicked, this, [this] {
        const QString file = ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Save Neu Habitat Use Results Sheet"),
                                                QStringLiteral("Text (*.txt)"), QString(), nullptr, QStringLiteral("txt"));
        if (!file.isEmpty()) SaveTable(file);
    });
    connect(ButtonPrint, &QToolButton::clicked, this, [this] { PrintWindow(); });
    // The proportions page cannot be printed: PrintWindow treats any page but the plots as the
    // report.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) { ButtonPrint->setEnabled(page != 1); });
    AskPdfFileName = [this] {
        return ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Print Window"), QStringLiteral("PDF (*.pdf)"));
    };
    // Gets the address of RYNOnHelp, not its value, because the handler is assigned only after
    // construction.
    InstallHelpKey(this, QStringLiteral("compositionalanalysis_results.htm"), &RYNOnHelp);
}

TFormCompAnalysisResults::~TFormCompAnalysisResults() = default;

// The plots go through a preview; the report goes to the chosen printer or PDF file, and a
// cancelled choice prints nothing.
void TFormCompAnalysisResults::PrintWindow() {
    if (PageControl->currentIndex() == 2) {
        PreviewHabitatChart(this, ChartCI, HabitatPrintTitle());
        return;
    }
    QPrinter printer;
    if (!ChooseHabitatPrinter(this, printer, AskPdfFileName)) return;
    PrintHabitatPage(printer, HabitatPrintTitle(), RichEditResults->RichEdit(), nullptr);
}

// Returns null for a row outside the list, such as the -1 of a list without a current row. The
// animal still belongs to Analysis, so the pointer must not be kept across Analysis.Clear().
TCAFileData* TFormCompAnalysisResults::FileData(int i) const {
    return i >= 0 && size_t(i) < Analysis.Animals.size() ? Analysis.Animals[size_t(i)].get() : nullptr;
}

// Signals are blocked while the list and the combo box are emptied. Otherwise clearing them would
// call ListBoxDataClick and DenominatorChanged, and the latter would pass an empty denominator
// name to the analysis.
void TFormCompAnalysisResults::ClearAll() {
    RichEditResults->Clear();
    ListViewResults->clear();
    ListBoxData->blockSignals(true);
    ListBoxData->clear();
    ListBoxData->blockSignals(false);
    DenominatorHabitatComboBox->blockSignals(true);
    DenominatorHabitatComboBox->clear();
    DenominatorHabitatComboBox->blockSignals(false);
    Analysis.Clear();
}

// Closing the window drops the report and the animals, so the layer pointers they hold are not
// kept for a window nobody sees.
void TFormCompAnalysisResults::done(int result) {
    ClearAll();
    QDialog::done(result);
}

// Returns false if the calculation or the test threw, but shows the window either way. The report
// is not cleared here, so a run started while the window is open adds its text below the earlier
// one.
bool TFormCompAnalysisResults::Calculate(const TCompositionalRequest& request) {
    // Every run starts from an empty animal list.
    Analysis.Clear();
    ListViewResults->clear();
    ListBoxData->blockSignals(true);
    ListBoxData->clear();
    ListBoxData->blockSignals(false);
    DenominatorHabitatComboBox->blockSignals(true);
    DenominatorHabitatComboBox->clear();
    DenominatorHabitatComboBox->blockSignals(false);
    // The options are copied into the analysis before its Calculate, which works from these fields
    // and takes no arguments.
    ShowLambdas = request.ShowLambdas;
    RichEditResults->OutputLog = Outputlog;
    Permutations = request.Permutations;
    Analysis.ZeroMode = request.ZeroMode;
    Analysis.ZeroReplace = request.ZeroReplace;
    Analysis.OnProgress = OnProgress;
    Analysis.SeedSource = SeedSource;
    // Adds one animal and one list row per request entry, in the same order. FileData depends on
    // this, since it uses the row number as the index into Analysis.Animals.
    for (const TCompositionalRequest::Animal& a : request.Animals) {
        TCAFileData* d = Analysis.Add();
        d->UseLayer = a.UseLayer;
        d->UseField = a.UseField;
        d->HabitatLayer = a.HabitatLayer;
        d->HabitatField = a.HabitatField;
        d->UseMode = request.UseMode;
        d->PreCalculated = request.UseMode == umPreCalculated;
        ListBoxData->addItem(a.UseLayer ? a.UseLayer->Name : QString());
    }
    bool ok = true;
    try {
        Analysis.Calculate();
        // The habitat names are taken after the calculation has run. Signals are blocked so that
        // filling the box does not count as the user choosing a denominator; with no names the
        // index is -1, which selects nothing.
        DenominatorHabitatComboBox->blockSignals(true);
        DenominatorHabitatComboBox->addItems(Analysis.HabitatNames());
        DenominatorHabitatComboBox->setCurrentIndex(DenominatorHabitatComboBox->count() > 0 ? 0 : -1);
        DenominatorHabitatComboBox->blockSignals(false);
        // The plot comes before the test, so the intervals are already drawn if the test then
        // throws.
        PlotConfidenceIntervals();
        ReportPermutations();
    } catch (const std::exception& e) {
        // The program's own exceptions carry a QString, which is used as it is. Other standard
        // exceptions offer only what(), which is read as UTF-8.
        const QString text = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                : QString::fromUtf8(e.what());
        RichEditResults->AddLine(text, std::uint32_t(ReportEmphasisColor));
        ReportError(text);
        ok = false;
    }
    show();
    if (ListBoxData->count() > 0) ListBoxData->setCurrentRow(0);
    // Called by hand because setCurrentRow signals only a change: an empty list sends nothing, and
    // the table must still match the analysis.
    ListBoxDataClick();
    PageControl->setCurrentIndex(0);
    return ok;
}

// Rebuilds the table for the current animal, and leaves it empty when there is none.
void TFormCompAnalysisResults::ListBoxDataClick() {
    ListViewResults->clear();
    TCAFileData* a = FileData(ListBoxData->currentRow());
    if (!a) return;
    for (int i = 0; i < a->Habitats.size(); ++i) {
        auto* item = new QTreeWidgetItem(ListViewResults);
        // Rows can be dragged and also dropped on, which is how the user merges two habitats.
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        item->setText(0, a->Habitats[i]);
        // Each value is computed inside its own try, so one that throws blanks its own cell and
        // the rest of the row is still filled. For instance, a failing use log ratio empties
        // column 2 while the use proportion in column 1 stays.
        auto cell = [&](int column, const std::function<double()>& value) {
            try {
                item->setText(column, Fixed3(value()));
            } catch (const std::exception&) {
                item->setText(column, QString());  // a zero under "Remove the data row"
            }
        };
        cell(1, [&] { return a->UseProportion(i); });
        cell(2, [&] { return a->UseLogRatio(i); });
        cell(3, [&] { return a->AvailableProportion(i); });
        cell(4, [&] { return a->AvailableLogRatio(i); });
        cell(5, [&] { return a->LogRatioDifference(i); });
    }
}

// The cells ask the analysis for their values again, so refilling the table is enough to show the
// new log ratios. The report and the plot are not redone here; Recalculate does that.
void TFormCompAnalysisResults::DenominatorChanged() {
    Analysis.SetDenominator(DenominatorHabitatComboBox->currentText());
    ListBoxDataClick();
}

// Appends a section to the report and runs the permutation test in the middle of it. Exceptions
// pass through to Calculate and Recalculate, which both write the message below what is already
// there.
void TFormCompAnalysisResults::ReportPermutations() {
    TFrameMemo* m = RichEditResults;
    m->AddHeading(QStringLiteral("Compositional Analysis:"));
    const std::vector<TCAFileData*> removed = Analysis.RemovedAnimals();
    if (!removed.empty()) {
        QStringList names;
        for (TCAFileData* a : removed) names << a->Name();
        m->AddLine(QStringLiteral("   Left out (a zero use or available value): ") + names.join(QStringLiteral(", ")));
    }
    // Called from within the test. The values are written only on request, but pending events are
    // handled at each call so that the window keeps painting. User input is held back, or a click
    // could start Recalculate or close the window while the test is still using the data.
    Analysis.OnLambda = [this, m](double lambda, double phi) {
        if (ShowLambdas)
            m->AddLine(QStringLiteral("lambda = ") + FormatReportNumber(lambda) + QStringLiteral("\tPhi = ") +
                       FormatReportNumber(phi));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Takes the callback off again on leaving, also when RunTest throws. It captures the local m
    // and must not be called once this method has ended.
    struct Detach {
        TCompositionalAnalysis& a;
        ~Detach() { a.OnLambda = nullptr; }
    } detach{Analysis};
    // The callback has to be in place before this call, since it is used only while the test runs.
    const TCompositionalTest t = Analysis.RunTest(Permutations);
    const std::uint32_t blue = std::uint32_t(ReportHeadingColor), red = std::uint32_t(ReportEmphasisColor);
    m->AddLine(QStringLiteral("  "), blue, fsBold);
    m->AddLine(QStringLiteral(" Permutation Results:"), blue, fsBold);
    m->AddLine(QStringLiteral(" Null Hypothsis (Ho) : The mean difference between Observed and Expected habitat use is "
                              "not different than zero."));
    m->AddLine(QStringLiteral("   Data Lamdba = ") + FormatReportNumber(t.Lambda));
    m->AddLine(QStringLiteral("   Permutations Equal to Lamdba = ") + QString::number(t.Equal));
    m->AddLine(QStringLiteral("   Permutations Less Than Lamdba = ") + QString::number(t.Less));
    m->AddLine(QStringLiteral("   Permutations Greater Than Lamdba = ") + QString::number(t.Greater));
    m->AddLine(QStringLiteral("  "));
    // The verdict is the one RunTest reached; the counts above are printed for the reader and not
    // evaluated again here.
    m->AddLine(t.Reject ? QStringLiteral("   Reject Ho.  There is a significant difference in observed use to expected use.")
                        : QStringLiteral("   Failed to reject Ho.  There is no significant difference in observed use to "
                                         "expected use."),
               red);
    m->AddLine(QStringLiteral("  "));
}

void TFormCompAnalysisResults::PlotConfidenceIntervals() {
    std::vector<TChartInterval> values;
    QStringList labels;
    try {
        for (const THabitatInterval& iv : Analysis.ConfidenceIntervals(CheckBoxBonferroni->isChecked())) {
            // The position is the number of intervals stored so far, so the first habitat stands
            // at 0 and the third at 2, in step with its label in the list.
            values.push_back({double(values.size()), iv.Mean, iv.Lower, iv.Upper, iv.HasInterval});
            labels << iv.Name;
        }
    } catch (const std::exception&) {
        values.clear();  // a zero log-ratio under "Remove the data row" was left out of the test
    }
    // The count handed over is at least 1: four labels give 4.0, none gives 1.0, so an empty plot
    // does not get an extent of zero.
    ChartCI->Plot(values, labels, std::max(double(labels.size()), 1.0), QStringLiteral("Mean Use"),
                  QStringLiteral("Confidence Intervals"), QStringLiteral("Habitats"), QStringLiteral("Observed Proportion"));
}

// Merges the dragged habitat into the one it was dropped on, then brings the denominator box, the
// table and the plot into line. The permutation report is left as it is until the user
// recalculates.
void TFormCompAnalysisResults::MergeRows(int source, int target) {
    if (source == target) return;
    // Remembered by name, before the box is cleared, because the merge can shift the habitats to
    // other positions.
    const QString denominator = DenominatorHabitatComboBox->currentText();
    // The order of the arguments is turned round here: the habitat that stays comes first.
    Analysis.MergeHabitats(target, source);
    const QStringList names = Analysis.HabitatNames();
    DenominatorHabitatComboBox->blockSignals(true);
    DenominatorHabitatComboBox->clear();
    DenominatorHabitatComboBox->addItems(names);
    int index = DenominatorHabitatComboBox->findText(denominator);
    // If the old name is gone, the first animal's own denominator is used.
    if (index < 0 && !Analysis.Animals.empty()) index = Analysis.Animals[0]->DenominatorIndex;
    // An index that still does not fit falls back to the last habitat: index 3 with three names
    // left becomes 2. With no names at all it becomes -1, which selects nothing.
    if (index < 0 || index >= names.size()) index = names.size() - 1;
    DenominatorHabitatComboBox->setCurrentIndex(index);
    DenominatorHabitatComboBox->blockSignals(false);
    // The index was set with signals blocked, so the analysis is told of the denominator here,
    // which also refills the table.
    DenominatorChanged();
    PlotConfidenceIntervals();
}

// Runs the test again on the present denominator and merged habitats, and adds the result below
// the earlier ones so that they can be compared.
void TFormCompAnalysisResults::Recalculate() {
    try {
        ReportPermutations();
    } catch (const std::exception& e) {
        const QString text = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                : QString::fromUtf8(e.what());
        RichEditResults->AddLine(text, std::uint32_t(ReportEmphasisColor));
        ReportError(text);
    }
    // Outside the try because the plot deals with its own calculation errors; it is redrawn even
    // after a failed test.
    PlotConfidenceIntervals();
}

// Puts the window title and the animal's name above the table, as the clipboard text has no other
// sign of where it came from. With no animal selected the name stays blank.
QString TFormCompAnalysisResults::CopyText() const {
    QString out = windowTitle() + QStringLiteral("\r\n");
    out += QStringLiteral("Data File: ") + (ListBoxData->currentItem() ? ListBoxData->currentItem()->text() : QString()) +
           QStringLiteral("\r\n");
    for (const QString& l : HabitatTableLines(ListViewResults, false)) out += l + QStringLiteral("\r\n");
    return out;
}

// A failure is reported here, so the caller can ignore the returned flag.
bool TFormCompAnalysisResults::SaveTable(const QString& fileName) {
    QString message;
    if (SaveHabitatTable(ListViewResults, false, fileName, &message)) return true;
    ReportError(message);
    return false;
}

// ---------------------------------------------------------------------------

TCompositionalAnalysisForm::TCompositionalAnalysisForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CompositionalAnalysisForm"));
    setWindowTitle(QStringLiteral("Compositional Analysis"));
    resize(460, 520);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto* select = new QWidget;
    auto* sl = new QVBoxLayout(select);
    auto* files = new QGroupBox(QStringLiteral("Analysis Files : "), select);
    auto* fl = new QVBoxLayout(files);
    TreeViewFiles = new QTreeWidget(files);
    TreeViewFiles->setObjectName(QStringLiteral("TreeViewFiles"));
    TreeViewFiles->setHeaderHidden(true);
    TreeViewFiles->setIndentation(25);
    TreeViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeViewFiles->setSortingEnabled(true);
    TreeViewFiles->sortByColumn(0, Qt::AscendingOrder);
    // Key presses arrive at the tree itself but mouse events at its viewport, so the filter is
    // installed on both, the second time near the end of this constructor.
    TreeViewFiles->installEventFilter(this);
    fl->addWidget(TreeViewFiles);
    sl->addWidget(files, 1);
    RadioAutomatic = new QRadioButton(QStringLiteral("Automatically calculate use proportions from my available data file."), select);
    RadioSum = new QRadioButton(QStringLiteral("Sum records of the same type to estimate use proportions (polygon shapes only)."), select);
    RadioPreCalculated = new QRadioButton(QStringLiteral("Use pre-calculated use and available proportion fields."), select);
    RadioAutomatic->setChecked(true);
    for (QRadioButton* r : {RadioAutomatic, RadioSum, RadioPreCalculated}) {
        sl->addWidget(r);
        // clicked comes only from the button the user pressed, while toggled would also come from
        // the one switched off and rebuild the tree twice. A rebuild discards the ticks made so
        // far.
        connect(r, &QRadioButton::clicked, this, [this] { RebuildTree(); });
    }
    PageControl->addTab(select, QStringLiteral("Select Data"));

    auto* params = new QWidget;
    auto* pl = new QVBoxLayout(params);
    auto* zero = new QGroupBox(QStringLiteral("Habitat Use Zero Values:"), params);
    auto* zl = new QGridLayout(zero);
    // The group box as parent makes these three exclude one another without touching the three
    // radio buttons on the first page.
    RadioReplace = new QRadioButton(QStringLiteral("Replace with:"), zero);
    RadioFromData = new QRadioButton(QStringLiteral("Calculate from data"), zero);
    RadioRemove = new QRadioButton(QStringLiteral("Remove the data row"), zero);
    RadioReplace->setChecked(true);
    DBNumberEditEhZeroValues = new QDoubleSpinBox(zero);
    DBNumberEditEhZeroValues->setObjectName(QStringLiteral("DBNumberEditEhZeroValues"));
    DBNumberEditEhZeroValues->setDecimals(5);
    // The smallest value is one step of the fifth decimal and never 0, because the replacement
    // goes into log ratios and zero has no logarithm.
    DBNumberEditEhZeroValues->setRange(0.00001, 10000);
    DBNumberEditEhZeroValues->setSingleStep(0.001);
    DBNumberEditEhZeroValues->setValue(0.001);
    zl->addWidget(RadioReplace, 0, 0);
    zl->addWidget(DBNumberEditEhZeroValues, 0, 1);
    zl->addWidget(RadioFromData, 1, 0);
    zl->addWidget(RadioRemove, 2, 0);
    pl->addWidget(zero);
    auto* comp = new QGroupBox(QStringLiteral("Habiat Composition:"), params);
    auto* cl = new QVBoxLayout(comp);
    CheckIgnoreOneHabitat = new QCheckBox(QStringLiteral("Ignore areas with only one habitat"), comp);
    CheckIgnoreZero = new QCheckBox(QStringLiteral("Ignore areas of zero proportion"), comp);
    cl->addWidget(CheckIgnoreOneHabitat);
    cl->addWidget(CheckIgnoreZero);
    pl->addWidget(comp);
    auto* sig = new QGroupBox(QStringLiteral("Significance Testing:"), params);
    auto* gl = new QGridLayout(sig);
    gl->addWidget(new QLabel(QStringLiteral("Permutations:"), sig), 0, 0);
    DBNumberEditEhPermutations = new QSpinBox(sig);
    DBNumberEditEhPermutations->setObjectName(QStringLiteral("DBNumberEditEhPermutations"));
    // The upper limit still fits the spin box's int, whose largest value is 2147483647.
    DBNumberEditEhPermutations->setRange(10, 1000000000);
    DBNumberEditEhPermutations->setSingleStep(100);
    DBNumberEditEhPermutations->setValue(100);
    gl->addWidget(DBNumberEditEhPermutations, 0, 1);
    CheckShowInLog = new QCheckBox(QStringLiteral("Show in Output Log"), sig);
    gl->addWidget(CheckShowInLog, 1, 0, 1, 2);
    pl->addWidget(sig);
    pl->addStretch(1);
    PageControl->addTab(params, QStringLiteral("Parameters"));

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* calc = new QPushButton(QStringLiteral("Calc&ulate"), this);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(calc);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(calc, &QPushButton::clicked, this, [this] { Calculate(); });
    SetEnterButton(calc);
    connect(help, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("compositionalanalysis.htm"));
    });
    TreeViewFiles->viewport()->installEventFilter(this);
    InstallHelpKey(this, QStringLiteral("compositionalanalysis.htm"), &RYNOnHelp);

    Results = new TFormCompAnalysisResults(this);
    Results->setWindowFlag(Qt::Window);
}

TCompositionalAnalysisForm::~TCompositionalAnalysisForm() = default;

// Setting the same canvas again keeps the tree and the user's ticks. A different one needs a
// rebuild, as the nodes hold pointers to the old canvas's layers.
void TCompositionalAnalysisForm::SetImage(TKVRGISImage* canvas) {
    if (canvas == Image) return;
    Image = canvas;
    RebuildTree();
}

// The layers may have changed while the dialog was hidden, so the tree is built afresh at each
// show and the earlier ticks are lost.
void TCompositionalAnalysisForm::showEvent(QShowEvent* event) {
    Results->OnProgress = OnProgress;
    Results->RYNOnHelp = RYNOnHelp;
    RebuildTree();
    PageControl->setCurrentIndex(0);
    QDialog::showEvent(event);
}

// The automatic mode is what remains when neither of the other two buttons is checked, so its own
// button is not asked.
int TCompositionalAnalysisForm::UseMode() const {
    if (RadioPreCalculated->isChecked()) return umPreCalculated;
    if (RadioSum->isChecked()) return umSumRecords;
    return umCountPoints;
}

// Stores the layer as a bare pointer that BuildRequest casts back, so the tree has to be rebuilt
// before the layer goes away. A column node carries the layer the column belongs to.
QTreeWidgetItem* TCompositionalAnalysisForm::AddOption(QTreeWidgetItem* parent, const QString& text,
                                                       TKVRShapeList* layer, bool chosen) {
    auto* item = new QTreeWidgetItem(parent, {text});
    MakeTickOnly(item);
    item->setData(0, KindRole, int(nkOption));
    item->setData(0, LayerRole, QVariant::fromValue<void*>(layer));
    SetChosen(item, chosen);
    return item;
}

// ChosenRole holds the state; the tick and the bold type only display it. Changing the check state
// alone would therefore not change what BuildRequest reads.
void TCompositionalAnalysisForm::SetChosen(QTreeWidgetItem* item, bool chosen) {
    item->setData(0, ChosenRole, chosen);
    item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
    QFont f = item->font(0);
    f.setBold(chosen);
    item->setFont(0, f);
}

// For an animal the check state is itself the stored state. Ticking one also opens its branch, so
// that its habitat choices come into view.
void TCompositionalAnalysisForm::SetAnimalChecked(QTreeWidgetItem* item, bool checked) {
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setExpanded(checked);
}

// The kind is tested as well, because a chosen option is also displayed with a tick and must not
// pass for an animal.
bool TCompositionalAnalysisForm::IsChecked(QTreeWidgetItem* item) const {
    return item && item->data(0, KindRole).toInt() == nkAnimal && item->checkState(0) == Qt::Checked;
}

bool TCompositionalAnalysisForm::IsChosen(QTreeWidgetItem* item) const {
    return item && item->data(0, KindRole).toInt() == nkOption && item->data(0, ChosenRole).toBool();
}

// Builds a branch per animal: a source heading with the polygon layers, each of these with a
// heading for its columns, and in some modes a second heading for the animal's own column.
// BuildRequest walks the same shape by child position, so the two must change together. Animals
// start unticked.
void TCompositionalAnalysisForm::RebuildTree() {
    TreeViewFiles->clear();
    PreCalculatedMode = RadioPreCalculated->isChecked();
    if (!Image) return;
    const int mode = UseMode();
    for (TKVRShapeList* layer : Image->ShapeLists) {
        // Only point and polygon layers can be an animal's use data.
        if (layer->ShapeType != stPoint && layer->ShapeType != stPolygon) continue;
        auto* root = new QTreeWidgetItem(TreeViewFiles, {layer->Name});
        MakeTickOnly(root);
        root->setData(0, KindRole, int(nkAnimal));
        root->setData(0, LayerRole, QVariant::fromValue<void*>(layer));
        root->setCheckState(0, Qt::Unchecked);
        auto* source = new QTreeWidgetItem(root, {kHabitatSource});
        source->setData(0, KindRole, int(nkHabitatHeading));
        // Preselects the first polygon layer in the canvas's order. The tree sorts by name, so
        // this need not be the top entry.
        bool first = true;
        for (TKVRShapeList* other : Image->ShapeLists) {
            // Habitat comes from polygon layers, and a layer is not offered as its own habitat
            // source.
            if (other == layer || other->ShapeType != stPolygon) continue;
            QTreeWidgetItem* option = AddOption(source, other->Name, other, first);
            first = false;
            auto* heading = new QTreeWidgetItem(option, {kHabitatField});
            heading->setData(0, KindRole, int(nkFieldHeading));
            bool firstColumn = true;
            for (const QString& name : other->FieldNames()) {
                AddOption(heading, name, other, firstColumn);
                firstColumn = false;
            }
            heading->setExpanded(true);
            option->setExpanded(true);
        }
        source->setExpanded(true);
        // The animal's own use column: polygons summed by it, or pre-calculated values.
        const bool useColumn = mode == umPreCalculated || (mode == umSumRecords && layer->ShapeType == stPolygon);
        // BuildRequest takes the presence of a second child as the sign that there is a use column
        // to read. A point layer in sum mode gets no such heading, so its use column stays empty.
        if (useColumn) {
            auto* heading = new QTreeWidgetItem(root, {kHabitatField});
            heading->setData(0, KindRole, int(nkFieldHeading));
            bool firstColumn = true;
            for (const QString& name : layer->FieldNames()) {
                AddOption(heading, name, layer, firstColumn);
                firstColumn = false;
            }
            heading->setExpanded(true);
        }
    }
}

// Options behave like radio buttons within their heading: choosing one clears its siblings, and
// clicking the chosen one again leaves it chosen. Animals toggle on their own, and headings do
// nothing.
void TCompositionalAnalysisForm::ClickNode(QTreeWidgetItem* item) {
    if (!item) return;
    const int kind = item->data(0, KindRole).toInt();
    if (kind == nkOption) {
        if (QTreeWidgetItem* parent = item->parent())
            for (int i = 0; i < parent->childCount(); ++i) {
                QTreeWidgetItem* sibling = parent->child(i);
                if (sibling != item && IsChosen(sibling)) {
                    SetChosen(sibling, false);
                    // Closing the old option and opening the new one leaves only the columns of
                    // the chosen layer in view.
                    sibling->setExpanded(false);
                }
            }
        SetChosen(item, true);
        item->setExpanded(true);
    } else if (kind == nkAnimal) {
        SetAnimalChecked(item, !IsChecked(item));
    }
}

// The space bar chooses an option or unticks a ticked animal. An animal that is not ticked is left
// alone; ticking it takes the mouse.
void TCompositionalAnalysisForm::SpaceNode(QTreeWidgetItem* item) {
    if (!item) return;
    const int kind = item->data(0, KindRole).toInt();
    if (kind == nkOption || IsChecked(item)) ClickNode(item);
}

// Gives the box in viewport coordinates, the same ones a mouse event on the viewport uses.
QRect TCompositionalAnalysisForm::TickBoxRect(QTreeWidgetItem* item) const {
    if (!item) return QRect();
    // The rectangle the view's delegate draws the box in, from the same options.
    struct Options : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } options;
    const QModelIndex index = TreeViewFiles->indexFromItem(item);
    QStyleOptionViewItem option;
    option.initFrom(TreeViewFiles->viewport());
    option.rect = TreeViewFiles->visualItemRect(item);
    option.widget = TreeViewFiles;
    options.initStyleOption(&option, index);
    // Headings have no check state and so no box. The empty rectangle contains no point, so clicks
    // on them never count as a hit.
    if (!(option.features & QStyleOptionViewItem::HasCheckIndicator)) return QRect();
    return TreeViewFiles->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, TreeViewFiles);
}

bool TCompositionalAnalysisForm::eventFilter(QObject* watched, QEvent* event) {
    // A left button released over the tick box of the selected node acts on it.
    if (watched == TreeViewFiles->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        QTreeWidgetItem* item = TreeViewFiles->itemAt(at);
        // The press before this release has normally made the node current already, so a single
        // click works. A press on one node released over another's box does not act on the second.
        if (mouse->button() == Qt::LeftButton && item && item == TreeViewFiles->currentItem() &&
            TickBoxRect(item).contains(at))
            ClickNode(item);
        // The release still goes on to the tree, which needs it to finish its own handling of the
        // mouse.
        return false;
    }
    if (watched == TreeViewFiles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        SpaceNode(TreeViewFiles->currentItem());
        // The key is swallowed here, so the view does not add its own response to the space bar.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {
// Accepts a null heading, so callers can pass on a lookup that found nothing. ClickNode keeps at
// most one child chosen, so the first match is the answer.
QTreeWidgetItem* ChosenChild(QTreeWidgetItem* heading) {
    if (!heading) return nullptr;
    for (int i = 0; i < heading->childCount(); ++i)
        if (heading->child(i)->data(0, TCompositionalAnalysisForm::ChosenRole).toBool()) return heading->child(i);
    return nullptr;
}
} // namespace

// Turns the tree and the parameter page into a request. It stops at the first ticked animal
// without a complete habitat choice and returns false; the request is then only partly filled and
// must not be used. message may be null.
bool TCompositionalAnalysisForm::BuildRequest(TCompositionalRequest& request, QString* message) const {
    request = TCompositionalRequest();
    request.UseMode = UseMode();
    request.ZeroMode = RadioRemove->isChecked() ? zvRemoveRow : RadioFromData->isChecked() ? zvCalculateFromData : zvReplaceWith;
    request.ZeroReplace = DBNumberEditEhZeroValues->value();
    request.Permutations = DBNumberEditEhPermutations->value();
    request.ShowLambdas = CheckShowInLog->isChecked();
    for (int i = 0; i < TreeViewFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = TreeViewFiles->topLevelItem(i);
        if (!IsChecked(root)) continue;
        TCompositionalRequest::Animal a;
        a.UseLayer = static_cast<TKVRShapeList*>(root->data(0, LayerRole).value<void*>());
        QTreeWidgetItem* source = root->childCount() > 0 ? root->child(0) : nullptr;
        // With two children the last is the animal's own column heading; with one there is only
        // the habitat source, and UseField stays empty.
        if (root->childCount() > 1)
            if (QTreeWidgetItem* use = ChosenChild(root->child(root->childCount() - 1))) a.UseField = use->text(0);
        if (QTreeWidgetItem* option = ChosenChild(source)) {
            // The pointer was stored as void*, so it must be cast back to exactly the type
            // RebuildTree put in.
            a.HabitatLayer = static_cast<TKVRShapeList*>(option->data(0, LayerRole).value<void*>());
            if (option->childCount() > 0)
                if (QTreeWidgetItem* column = ChosenChild(option->child(0))) a.HabitatField = column->text(0);
        }
        // Happens when there is no other polygon layer to choose from, or when the chosen layer
        // has no columns.
        if (!a.HabitatLayer || a.HabitatField.isEmpty()) {
            if (message) *message = QStringLiteral("\"%1\" has no habitat layer or habitat column chosen.").arg(root->text(0));
            return false;
        }
        request.Animals.push_back(a);
    }
    if (request.Animals.empty()) {
        if (message) *message = QStringLiteral("No use item selected.");
        return false;
    }
    return true;
}

// A selection that is not complete is answered with a plain information message and leaves the
// results window untouched.
bool TCompositionalAnalysisForm::Calculate() {
    TCompositionalRequest request;
    QString message;
    if (!BuildRequest(request, &message)) {
        ReportError(message, TMessageKind::mkInformation);
        return false;
    }
    // Passed on again right before the run, since the handlers may have been set after this dialog
    // was shown; the output log is passed on only here.
    Results->OnProgress = OnProgress;
    Results->RYNOnHelp = RYNOnHelp;
    Results->Outputlog = Outputlog;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back on each way out, an exception included. It runs after
    // the return expression, so the wait cursor covers the whole calculation.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    return Results->Calculate(request);
}
