/*
 * Compares observed habitat use with expected use and presents it as a table, a chi-squared report
 * and a chart of confidence intervals. The setup dialog gathers the ticked point layers, a polygon
 * region and its habitat column, and hands them to the results window's Calculate. There the
 * Analysis object holds all the numbers, while the window redraws from it after each change.
 * Ticking or merging rows alters Analysis first, then recomputes proportions and replots; the
 * report grows only through ReportTest. HabitatNames must be refreshed before plotting, because it
 * labels the chart.
 */
#include "homerange/ui/NeuForm.h"
#include "controls/SaveFileDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "settings/ProgramIniFile.h"
#include "controls/ControlSettings.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/DataFileList.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/TextEditUnit.h"
#include "homerange/ui/HabitatWidgets.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

namespace {
// Gives a set number of decimals: 0.123456 with 5 decimals becomes 0.12346.
QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }
// Uses up to 15 significant digits and drops trailing zeros, so a count of 12.0 shows as 12 and an
// alpha of 0.05 as 0.05.
QString Shortest(double v) { return QString::number(v, 'g', 15); }
// The order must match the header labels of the table. Note the two similar names: colCount is the
// observed count column, colCount_ is the number of columns, 6.
enum Columns { colHabitat, colCount, colProportion, colExpected, colRatio, colStandardized, colCount_ };
} // namespace

// ---------------------------------------------------------------------------

TFormNeuHabitatProportions::TFormNeuHabitatProportions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormNeuHabitatProportions"));
    setWindowTitle(QStringLiteral("Neu Habitat Proportions "));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // Takes the member pointer by reference, so the call both creates the button and stores it in
    // the member.
    auto button = [&](QToolButton*& b, const QString& text) {
        b = new QToolButton(this);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
    };
    button(ButtonClose, QStringLiteral("&Close"));
    button(ButtonCopy, QStringLiteral("&Copy Window"));
    button(ButtonSave, QStringLiteral("&Save Table"));
    button(ButtonPrint, QStringLiteral("Print Window"));
    button(ButtonRecalculate, QStringLiteral(" &Recalculate "));
    button(ButtonHelp, QStringLiteral("&Help"));
    // Stays off until a merge of rows succeeds in MergeRows.
    ButtonRecalculate->setEnabled(false);
    layout->addWidget(bar);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto* tablePage = new QWidget;
    auto* tl = new QVBoxLayout(tablePage);
    ListViewResults = new THabitatListView(tablePage);
    ListViewResults->setObjectName(QStringLiteral("ListViewResults"));
    ListViewResults->setHeaderLabels({QStringLiteral("Habitat"), QStringLiteral("Observed Count"),
                                      QStringLiteral("Habitat Proportion"), QStringLiteral("Expected Use"),
                                      QStringLiteral("Selection Ratio"), QStringLiteral("Standardized Ratio")});
    tl->addWidget(ListViewResults, 1);
    // The total labels have no layout of their own. LayoutTotals places them under the table's
    // columns, so this strip only needs a fixed height.
    auto* totals = new QWidget(tablePage);
    totals->setFixedHeight(22);
    for (int c = 0; c < colCount_; ++c) {
        auto* l = new QLabel(c == 0 ? QStringLiteral("Total :") : QString(), totals);
        l->setObjectName(QStringLiteral("LabelTotal%1").arg(c));
        TotalLabels.push_back(l);
    }
    tl->addWidget(totals);
    PageControl->addTab(tablePage, QStringLiteral("Habitat Proportions"));

    RichEditResults = new TFrameMemo(this);
    UseHabitatReportMenu(RichEditResults);
    PageControl->addTab(RichEditResults, QStringLiteral("Results"));

    auto* chartPage = new QWidget;
    auto* cl = new QVBoxLayout(chartPage);
    ButtonZoomOut = new QToolButton(chartPage);
    ButtonZoomOut->setText(QStringLiteral("Zoom Out"));
    ButtonZoomOut->setEnabled(false);
    cl->addWidget(ButtonZoomOut, 0, Qt::AlignLeft);
    Chart = new TIntervalChartView(chartPage);
    cl->addWidget(Chart, 1);
    PageControl->addTab(chartPage, QStringLiteral("Confidence Interval Plots"));

    Chart->OnZoomChanged = [this](bool zoomed) { ButtonZoomOut->setEnabled(zoomed); };
    connect(ButtonZoomOut, &QToolButton::clicked, this, [this] { Chart->ZoomOut(); });
    ListViewResults->OnRowDropped = [this](int s, int t) { MergeRows(s, t); };
    // Filling the table also sends itemChanged. The m_filling flag keeps those signals out;
    // without it each refill would call RowChanged, which refills again. Only column 0 matters, as
    // it carries the check box.
    connect(ListViewResults, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0 && !m_filling) RowChanged(ListViewResults->indexOfTopLevelItem(item));
    });
    // Dragging a column border moves the totals along with their columns.
    connect(ListViewResults->header(), &QHeaderView::sectionResized, this, [this] { LayoutTotals(); });
    connect(ButtonClose, &QToolButton::clicked, this, &QDialog::close);
    connect(ButtonRecalculate, &QToolButton::clicked, this, [this] { Recalculate(); });
    connect(ButtonHelp, &QToolButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("neuproportions.htm"));
    });
    connect(ButtonCopy, &QToolButton::clicked, this, [this] {
        // The page number decides what is copied: the chart as a picture on page 2, the report as
        // plain text on page 1, otherwise the table as text.
        if (PageControl->currentIndex() == 2) QApplication::clipboard()->setPixmap(Chart->grab());
        else if (PageControl->currentIndex() == 1) QApplication::clipboard()->setText(RichEditResults->RichEdit()->toPlainText());
        else QApplication::clipboard()->setText(CopyText());
    });
    connect(ButtonSave, &QToolButton::clicked, this, [this] {
        const QString file = ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Save Neu Habitat Use Results Sheet"),
                                                QStringLiteral("Text (*.txt)"), QString(), nullptr, QStringLiteral("txt"));
        if (!file.isEmpty()) SaveTable(file);
    });
    connect(ButtonPrint, &QToolButton::clicked, this, [this] { PrintWindow(); });
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this](int page) { ButtonPrint->setEnabled(page != 0); });
    // The table page cannot be printed. It is the page shown first, and currentChanged has not
    // reported it, so the button is switched off here.
    ButtonPrint->setEnabled(false);
    AskPdfFileName = [this] {
        return ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Print Window"), QStringLiteral("PDF (*.pdf)"));
    };
    // The address of the callback is passed, not its value, because RYNOnHelp is assigned only
    // after construction.
    InstallHelpKey(this, QStringLiteral("neuproportions.htm"), &RYNOnHelp);
}

TFormNeuHabitatProportions::~TFormNeuHabitatProportions() = default;

void TFormNeuHabitatProportions::done(int result) {
    // Closing the dialog empties the report, so the next run starts with a blank page.
    // Recalculating while the window stays open adds to the text instead.
    RichEditResults->Clear();
    QDialog::done(result);
}

void TFormNeuHabitatProportions::PrintWindow() {
    if (PageControl->currentIndex() == 2) {
        // The chart goes through a preview; the report below goes straight to the chosen printer.
        PreviewHabitatChart(this, Chart, HabitatPrintTitle());
        return;
    }
    QPrinter printer;
    // Backing out of the printer choice ends here with nothing printed.
    if (!ChooseHabitatPrinter(this, printer, AskPdfFileName)) return;
    PrintHabitatPage(printer, HabitatPrintTitle(), RichEditResults->RichEdit(), nullptr);
}

void TFormNeuHabitatProportions::FillTable() {
    // Stays set until the last cell is written, so that none of the changes below counts as a
    // click by the user.
    m_filling = true;
    // Ticking a row refills the table from inside the view's handling of that
    // click, which goes on using the row's item afterwards: the rows are
    // rewritten in place and only a change in their number (a new run, a merge)
    // builds them anew.
    if (ListViewResults->topLevelItemCount() != int(Analysis.Rows.size())) ListViewResults->clear();
    for (size_t i = 0; i < Analysis.Rows.size(); ++i) {
        const TNeuRow& r = Analysis.Rows[i];
        // Beyond the existing rows this gives null, and a new item is then made. After a clear
        // that happens for every row.
        QTreeWidgetItem* item = ListViewResults->topLevelItem(int(i));
        if (!item) item = new QTreeWidgetItem(ListViewResults);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        item->setText(colHabitat, r.Name);
        item->setCheckState(0, r.Checked ? Qt::Checked : Qt::Unchecked);
        item->setText(colCount, Shortest(r.Count));
        const QColor text = r.Checked ? palette().color(QPalette::WindowText)
                                      : palette().color(QPalette::Inactive, QPalette::PlaceholderText);
        for (int c = 0; c < colCount_; ++c) item->setForeground(c, text);
        // There are three cases. A ticked row without valid results has blank cells, a valid row
        // shows its numbers, and a row that is neither ticked nor valid shows zeros.
        if (r.Checked && !r.Valid) {
            for (int c = colProportion; c < colCount_; ++c) item->setText(c, QString());
        } else if (r.Valid) {
            item->setText(colProportion, Fixed(r.Proportion, 5));
            // Rounds to a whole number for display only. In the default rounding mode halves go to
            // the even neighbour: 12.5 shows as 12 and 13.5 as 14. The total below keeps two
            // decimals, so it can differ from the sum of the rows as shown.
            item->setText(colExpected, Shortest(std::nearbyint(r.Expected)));
            item->setText(colRatio, Fixed(r.Ratio, 5));
            item->setText(colStandardized, Fixed(r.Standardized, 5));
        } else {
            for (int c = colProportion; c < colCount_; ++c) item->setText(c, QStringLiteral("0"));
        }
    }
    const TNeuTotals& t = Analysis.Totals;
    // The total count is shown even when the other totals are not valid and stay blank.
    TotalLabels[colCount]->setText(Shortest(t.Count));
    TotalLabels[colProportion]->setText(t.Valid ? Fixed(t.Proportion, 5) : QString());
    TotalLabels[colExpected]->setText(t.Valid ? Fixed(t.Expected, 2) : QString());
    TotalLabels[colRatio]->setText(t.Valid ? Fixed(t.Ratio, 5) : QString());
    TotalLabels[colStandardized]->setText(t.Valid ? Fixed(t.Standardized, 5) : QString());
    m_filling = false;
    LayoutTotals();
}

// Puts each total under its column, with later labels starting 3 pixels in. With column widths
// 100, 80 and 80 the labels start at 0, 103 and 183, and the last two are 77 wide. The sum x
// returns to the column's right edge each time, so the inset does not build up. A column narrower
// than 3 pixels gets width 0, not a negative one.
void TFormNeuHabitatProportions::LayoutTotals() {
    QHeaderView* h = ListViewResults->header();
    int x = 0;
    for (int c = 0; c < colCount_; ++c) {
        const int w = h->sectionSize(c);
        if (c == 0) {
            TotalLabels[0]->setGeometry(0, 0, w, 20);
            x = w;
        } else {
            TotalLabels[size_t(c)]->setGeometry(x + 3, 0, std::max(0, w - 3), 20);
            x = x + 3 + std::max(0, w - 3);
        }
    }
}

bool TFormNeuHabitatProportions::ComputeProportions(QString* message) {
    const bool ok = Analysis.ComputeProportions(message);
    // Names and table are refreshed even when the calculation failed, so the window shows the
    // state Analysis is in now.
    HabitatNames = Analysis.HabitatNames();
    FillTable();
    return ok;
}

double TFormNeuHabitatProportions::ChiSquareValue() {
    const double g = Analysis.ChiSquareValue();
    // Copied after the call, so that the flag belongs to the value just computed.
    ExpectedBelowFive = Analysis.ExpectedBelowFive;
    return g;
}

// Runs the test and appends its outcome to the report page. Earlier reports stay above it, which
// lets the user compare results before and after a merge.
void TFormNeuHabitatProportions::ReportTest() {
    TNeuTest t;
    QString message;
    const bool ok = Analysis.Test(t, &message);
    HabitatNames = Analysis.HabitatNames();
    FillTable();
    // A test that could not be done is shown as information, and nothing is added to the report.
    if (!ok) {
        ReportError(message, TMessageKind::mkInformation);
        return;
    }
    ExpectedBelowFive = t.ExpectedBelowFive;
    const int k = t.Habitats;
    // When the test used as many habitats as there are rows the report says All, otherwise it
    // lists the names. With five rows and k = 4 the names are written out.
    const QString list = k == int(Analysis.Rows.size()) ? QStringLiteral("All") : HabitatNames.join(QStringLiteral(", "));
    TFrameMemo* m = RichEditResults;
    m->AddBlankLine();
    m->AddHeading(QStringLiteral("Neu Habitat Analysis"));
    m->AddLine(QStringLiteral("Habitat Count = ") + QString::number(k));
    m->AddLine(QStringLiteral("Habitats Used in Analysis = ") + list);
    m->AddBlankLine();
    m->AddLine(QStringLiteral("Null Hypothsis (Ho) : Observed habitat use is not different than expected habitat use."));
    m->AddLine(QStringLiteral("Observed Chi Squared Value = ") + Fixed(t.G, 4));
    // The degrees of freedom are one less than the number of habitats, so four habitats give df 3.
    m->AddLine(QStringLiteral("Chi Squared Cumlative Value (df: ") + QString::number(k - 1) + QStringLiteral(", alpha: ") +
               Shortest(Analysis.Alpha) + QStringLiteral(") = ") + Fixed(t.Critical, 4));
    m->AddLine(QStringLiteral("Probability (P) observed use differs from expected use = ") + Fixed(t.P, 4));
    m->AddBlankLine();
    const std::uint32_t red = std::uint32_t(ReportEmphasisColor);
    m->AddLine(t.Reject ? QStringLiteral("Reject Ho.  There is a significant difference in observed use to expected use.")
                        : QStringLiteral("Failed to reject Ho.  There is no significant difference in observed use to "
                                         "expected use."),
               red);
    if (t.ExpectedBelowFive) {
        m->AddBlankLine();
        m->AddLine(QStringLiteral("Expected values were less than 5.  Consider combining habitats."), red);
        m->AddLine(QStringLiteral("To combine habitats, drag and drop rows in the habitat proportions sheet."), red);
    }
}

void TFormNeuHabitatProportions::PlotIntervals() {
    // A zoom left from the previous plot would not fit the new intervals, so it is dropped first.
    Chart->ZoomOut();
    // The size of this list before each push is the interval's x position, which gives 0, 1, 2 and
    // so on without gaps for unticked rows.
    std::vector<TChartInterval> values;
    for (const TNeuInterval& iv : Analysis.Intervals())
        values.push_back({double(values.size()), iv.Proportion, iv.Lower, iv.Upper, true});
    // Intervals sit at the checked rows' positions among the names shown.
    Chart->Plot(values, HabitatNames, double(Analysis.Rows.size()), QStringLiteral("Expected Use"),
                QStringLiteral("Observed Use Confidence Intervals"), QStringLiteral("Habitats"),
                QStringLiteral("Observed Proportion"));
}

void TFormNeuHabitatProportions::RowChanged(int row) {
    // An item that is not a top-level row has index -1, which is ignored here, as is an index past
    // the analysed rows.
    if (row < 0 || size_t(row) >= Analysis.Rows.size()) return;
    // The tick is stored in Analysis before recomputing, because FillTable writes the check boxes
    // back from there. The old state would otherwise undo the click.
    Analysis.Rows[size_t(row)].Checked = ListViewResults->topLevelItem(row)->checkState(0) == Qt::Checked;
    ComputeProportions();
    PlotIntervals();
}

void TFormNeuHabitatProportions::MergeRows(int source, int target) {
    // A merge that Analysis refuses leaves table, chart and button as they are.
    if (!Analysis.Merge(source, target)) return;
    // The report still describes the habitats before the merge; the button now lets the user add a
    // new one.
    ButtonRecalculate->setEnabled(true);
    ComputeProportions();
    PlotIntervals();
}

void TFormNeuHabitatProportions::Recalculate() {
    ReportTest();
    PlotIntervals();
}

// The steps depend on their order: Analysis must hold the new counts before proportions are
// computed, and the plot uses the names that the steps before it refreshed. An exception from the
// analysis leaves before show, so the window is not opened by a failed run.
void TFormNeuHabitatProportions::Calculate(const std::vector<TKVRShapeList*>& pointLayers, TKVRShapeList* region,
                                           const QString& column) {
    Analysis.OnProgress = OnProgress;
    RichEditResults->OutputLog = Outputlog;
    Analysis.Calculate(pointLayers, region, column);
    ComputeProportions();
    ReportTest();
    PlotIntervals();
    show();
}

QString TFormNeuHabitatProportions::CopyText() const {
    QString out = windowTitle() + QStringLiteral("\r\n");
    const QStringList lines = HabitatTableLines(ListViewResults, true);
    for (const QString& l : lines) out += l + QStringLiteral("\r\n");
    return out;
}

bool TFormNeuHabitatProportions::SaveTable(const QString& fileName) {
    QString message;
    if (SaveHabitatTable(ListViewResults, true, fileName, &message)) return true;
    // The failure is reported here, so a caller only needs the returned false and should not show
    // a second message.
    ReportError(message);
    return false;
}

// ---------------------------------------------------------------------------

TFormNeu::TFormNeu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormNeu"));
    setWindowTitle(QStringLiteral("Neu Habitat Use Analysis"));
    setMinimumSize(450, 450);
    auto* layout = new QVBoxLayout(this);
    SelectedShapes = new TFrameSelectedShapes(this);
    // Only point layers are offered for the analysis; the polygon layers appear in the region box
    // instead.
    SelectedShapes->KVRLegendList->SetOptions({stPoint});
    layout->addWidget(SelectedShapes, 1);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    ComboBoxAvailableRegion = new QComboBox(page);
    ComboBoxAvailableRegion->setObjectName(QStringLiteral("ComboBoxAvailableRegion"));
    ComboBoxHabitatFieldID = new QComboBox(page);
    ComboBoxHabitatFieldID->setObjectName(QStringLiteral("ComboBoxHabitatFieldID"));
    form->addRow(QStringLiteral("Study Site Region :"), ComboBoxAvailableRegion);
    form->addRow(QStringLiteral("Habitat Identifier Field :"), ComboBoxHabitatFieldID);
    tabs->addTab(page, QStringLiteral("Habitat"));
    auto* modifiers = new QWidget;
    auto* ml = new QHBoxLayout(modifiers);
    ml->addWidget(new QLabel(QStringLiteral("Data Modifiers"), modifiers));
    DBComboBoxEhModifiers = new QComboBox(modifiers);
    DBComboBoxEhModifiers->setObjectName(QStringLiteral("DBComboBoxEhModifiers"));
    DBComboBoxEhModifiers->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"), QStringLiteral("Output Log")});
    ml->addWidget(DBComboBoxEhModifiers, 1);
    ButtonModifier = new QPushButton(QStringLiteral(">>"), modifiers);
    ml->addWidget(ButtonModifier);
    tabs->addTab(modifiers, QStringLiteral("Modifiers"));
    layout->addWidget(tabs);
    // The results window is a child of this dialog, which therefore deletes it, but the flag below
    // makes it a window of its own.
    Results = new TFormNeuHabitatProportions(this);
    Results->setWindowFlag(Qt::Window);

    // The columns belong to the chosen region, so a new region replaces the list. Filling an empty
    // combo box selects its first entry; setting -1 afterwards makes the user choose the habitat
    // column knowingly.
    connect(ComboBoxAvailableRegion, &QComboBox::currentIndexChanged, this, [this] {
        ComboBoxHabitatFieldID->clear();
        if (TKVRShapeList* r = Region()) ComboBoxHabitatFieldID->addItems(r->FieldNames());
        ComboBoxHabitatFieldID->setCurrentIndex(-1);
        UpdateCalculateEnabled();
    });
    connect(ComboBoxHabitatFieldID, &QComboBox::currentIndexChanged, this, [this] { UpdateCalculateEnabled(); });
    connect(SelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateCalculateEnabled(); });
    connect(SelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateCalculateEnabled(); });
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("neu.htm"));
    });
    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        // Showing again restores the kept values: keep the current ones first.
        SaveSettings();
        SelectedShapes->RunModifierHidden(this, TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog,
                                                                                   DBComboBoxEhModifiers->currentIndex()));
    });
    InstallHelpKey(this, QStringLiteral("neu.htm"), &SelectedShapes->RYNOnHelp);
}

// Runs while the combo boxes still exist, since Qt deletes child widgets after this body.
TFormNeu::~TFormNeu() { SaveSettings(); }

void TFormNeu::SaveSettings() {
    // A dialog never shown holds no values of the user's: keep the stored ones.
    if (!m_restored) return;
    SaveDialogSettings(this);
    // The region and its column are kept by name, so that another canvas with
    // other polygon layers does not pick a different layer by position.
    const QString section = ControlSection(ComboBoxAvailableRegion, QString());
    // These writes come after SaveDialogSettings, so the names are what remains under these keys.
    TRYNRegIniFile& store = ProgramIniFile();
    store.WriteString(section, ComboBoxAvailableRegion->objectName(), ComboBoxAvailableRegion->currentText());
    store.WriteString(section, ComboBoxHabitatFieldID->objectName(), ComboBoxHabitatFieldID->currentText());
}

void TFormNeu::SetCanvas(TKVRGISImage* canvas) {
    SelectedShapes->AttachCanvas(canvas);
    RebuildRegions();
}

void TFormNeu::RebuildRegions() {
    // Clearing and adding entries would run the region handler in the middle of the rebuild. With
    // its signals blocked, the column list and the button are updated by hand at the end.
    ComboBoxAvailableRegion->blockSignals(true);
    ComboBoxAvailableRegion->clear();
    if (TKVRGISImage* canvas = SelectedShapes->Canvas())
        for (TKVRShapeList* layer : canvas->ShapeLists)
            if (layer->ShapeType == stPolygon) ComboBoxAvailableRegion->addItem(layer->Name, QVariant::fromValue<void*>(layer));
    // The first added entry becomes current by itself; this leaves the region unchosen until it is
    // picked or restored.
    ComboBoxAvailableRegion->setCurrentIndex(-1);
    ComboBoxAvailableRegion->blockSignals(false);
    ComboBoxHabitatFieldID->clear();
    UpdateCalculateEnabled();
}

void TFormNeu::showEvent(QShowEvent* event) {
    // The list has to be filled before the settings are restored, because the region is found
    // again by its name.
    RebuildRegions();
    // A spontaneous event comes from the window system, for example when a minimised window
    // returns. Restoring then would overwrite what the user has set since opening.
    if (!event->spontaneous()) {
        RestoreDialogSettings(this);
        // From here on the controls hold real values, which permits SaveSettings to write them.
        m_restored = true;
        UpdateCalculateEnabled();
    }
    Results->RYNOnHelp = SelectedShapes->RYNOnHelp;
    Results->OnProgress = SelectedShapes->OnProgress;
    QDialog::showEvent(event);
}

// Returns the chosen region, or null if none is chosen or it has left the canvas. The pointer kept
// in the combo box may be out of date, so it is only compared with the canvas's current layers and
// is not followed until a match is found.
TKVRShapeList* TFormNeu::Region() const {
    if (ComboBoxAvailableRegion->currentIndex() < 0 || !SelectedShapes->Canvas()) return nullptr;
    auto* layer = static_cast<TKVRShapeList*>(ComboBoxAvailableRegion->currentData().value<void*>());
    for (TKVRShapeList* l : SelectedShapes->Canvas()->ShapeLists)
        if (l == layer) return layer;
    return nullptr;
}

// Calculate is possible only with at least one ticked point layer, a region that still exists on
// the canvas and a chosen habitat column. It must be called again whenever one of these changes.
void TFormNeu::UpdateCalculateEnabled() {
    bool anyChecked = false;
    if (TKVRGISImage* canvas = SelectedShapes->Canvas())
        for (TKVRShapeList* l : canvas->ShapeLists) anyChecked = anyChecked || (l->ShapeType == stPoint && l->AnalysisChecked);
    SelectedShapes->CalculateButton->setEnabled(anyChecked && Region() && ComboBoxHabitatFieldID->currentIndex() >= 0);
}

bool TFormNeu::Calculate() {
    TKVRShapeList* region = Region();
    // Checked again because the method is public and can be called without the button, whose
    // enabled state guards the same conditions.
    if (!region || ComboBoxHabitatFieldID->currentIndex() < 0) return false;
    const QString column = ComboBoxHabitatFieldID->currentText();
    TDataFileList list;
    // Returns before the wait cursor is set, so a selection that yields nothing leaves no trace.
    if (!SelectedShapes->CollectChecked(list)) return false;
    std::vector<TKVRShapeList*> layers;
    for (TKVRShapeList* l : list.Layers())
        if (l->ShapeType == stPoint) layers.push_back(l);
    if (layers.empty()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back on each way out, including the early return after an
    // exception. Override cursors stack, so each one set needs exactly one restore.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The number of layers before the run, compared afterwards to see whether the analysis added
    // any.
    const size_t before = SelectedShapes->Canvas() ? SelectedShapes->Canvas()->ShapeLists.size() : 0;
    // Copied again at each run, because these callbacks may have been replaced since the dialog
    // was shown.
    Results->RYNOnHelp = SelectedShapes->RYNOnHelp;
    Results->OnProgress = SelectedShapes->OnProgress;
    Results->Outputlog = SelectedShapes->Outputlog;
    try {
        Results->Calculate(layers, region, column);
    } catch (const std::exception& e) {
        // The exception ends here as a message, since this runs from a button's signal and Qt does
        // not support exceptions passing through its event loop.
        ReportError(QString::fromUtf8(e.what()));
        return false;
    }
    // The host is asked to redraw only if the canvas gained layers and a callback is set.
    if (SelectedShapes->Canvas() && SelectedShapes->Canvas()->ShapeLists.size() > before && SelectedShapes->OnUpdateCanvas)
        SelectedShapes->OnUpdateCanvas(this);
    return true;
}
