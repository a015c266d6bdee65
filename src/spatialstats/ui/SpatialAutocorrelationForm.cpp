/*
 * Turns the dialog's controls into a TMoranSettings and applies it to the layers AnalysisRun hands
 * to Calculate. RunLayer lays a grid over one layer, counts its points per cell and passes the
 * counts with the neighbour lists to MoransI; Report writes the outcome. The grid type and the
 * show-grid flag live both in these controls and in GridForm, so the constructor, GridTypeClick
 * and FormatGridClick keep the two in step. Handlers that change a choice finish in UpdateEnabled,
 * which works out the enabled states afresh. showEvent has to restore the saved controls before
 * grid type and adjacency are derived from them.
 */
#include "spatialstats/ui/SpatialAutocorrelationForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/StatisticalFunctions.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {

// Colours carry red in the lowest byte, so 0x0000FF is pure red. kRed is just the fallback in
// Report for a ReportEmphasisColor of 0.
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kRed = 0x0000FF;

// Boxes made here start ticked; CheckBoxPermutations is built separately and starts clear. The
// parent owns the box, the layout merely positions it.
QCheckBox* Check(const QString& caption, const char* name, QWidget* parent, QLayout* layout) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(true);
    layout->addWidget(c);
    return c;
}

QToolButton* Speed(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    // Auto-exclusive buttons under one parent act as a group, so SetAdjacency checks one and Qt
    // releases the others. A button given another parent would fall outside the group.
    b->setAutoExclusive(true);
    return b;
}

} // namespace

TSpatialAutocorrelationForm::TSpatialAutocorrelationForm(QWidget* parent)
    : QDialog(parent), GridForm(std::make_unique<TGridDefinitionsForm>(this)),
      Results(std::make_unique<TFormGenericResults>(this)) {
    setObjectName(QStringLiteral("SpatialAutocorrelationForm"));
    setWindowTitle(QStringLiteral("Spatial Autocorrelation (Moran's I)"));
    Results->setWindowTitle(windowTitle() + QStringLiteral(" Results"));
    auto* layout = new QVBoxLayout(this);
    Frame = AddPointShapesFrame(this, layout);
    PageControl = AddPageControl(this, layout, Qt::AlignHCenter);

    // Created without a parent: addTab below hands the page to PageControl, which then owns it.
    // The other pages here are made the same way.
    auto* test = new QWidget;
    test->setObjectName(QStringLiteral("TabSheetTestType"));
    auto* t = new QHBoxLayout(test);
    auto* gridType = new QGroupBox(QStringLiteral("Grid Type: "), test);
    gridType->setObjectName(QStringLiteral("GroupGridType"));
    auto* gt = new QVBoxLayout(gridType);
    RadioQuadrat = new QRadioButton(QStringLiteral("Quadrat (4 sides)"), gridType);
    RadioQuadrat->setObjectName(QStringLiteral("RadioQuadrat"));
    RadioHexagon = new QRadioButton(QStringLiteral("Hexagon (6 sides)"), gridType);
    RadioHexagon->setObjectName(QStringLiteral("RadioHexagon"));
    RadioQuadrat->setChecked(true);
    gt->addWidget(RadioQuadrat);
    gt->addWidget(RadioHexagon);
    auto* adjacent = new QGroupBox(QStringLiteral("Adjacent Quadrat Type: "), test);
    auto* ad = new QHBoxLayout(adjacent);
    SpeedButtonQueen = Speed(QStringLiteral("Queens Case"), "SpeedButtonQueen", adjacent);
    SpeedButtonBishop = Speed(QStringLiteral("Bishops Case"), "SpeedButtonBishop", adjacent);
    SpeedButtonRook = Speed(QStringLiteral("Rooks Case"), "SpeedButtonRook", adjacent);
    SpeedButtonQueen->setChecked(true);
    for (QToolButton* b : {SpeedButtonQueen, SpeedButtonBishop, SpeedButtonRook}) ad->addWidget(b);
    t->addWidget(gridType);
    t->addWidget(adjacent);
    PageControl->addTab(test, QStringLiteral("Test Type"));

    auto* modifiers = new QWidget;
    modifiers->setObjectName(QStringLiteral("TabSheetOptions"));
    auto* m = new QVBoxLayout(modifiers);
    CheckBoxWeightDiagonals = Check(QStringLiteral("Weight Queen's Case Diagonals"), "CheckBoxWeightDiagonals", modifiers, m);
    CheckBoxCompensateEdges = Check(QStringLiteral("Compensate For Edge Effects"), "CheckBoxCompensateEdges", modifiers, m);
    PageControl->addTab(modifiers, QStringLiteral("Modifiers"));

    auto* output = new QWidget;
    output->setObjectName(QStringLiteral("TabSheetOutput"));
    auto* o = new QVBoxLayout(output);
    CheckBoxPlotGraphs = Check(QStringLiteral("Plot Graphs"), "CheckBoxPlotGraphs", output, o);
    CheckBoxShowGrids = Check(QStringLiteral("Show Grids"), "CheckBoxShowGrids", output, o);
    CheckBoxPrintStatistics = Check(QStringLiteral("Print Statistics"), "CheckBoxPrintStatistics", output, o);
    PageControl->addTab(output, QStringLiteral("Output"));

    auto* perms = new QWidget;
    perms->setObjectName(QStringLiteral("TabSheetPermutations"));
    auto* p = new QHBoxLayout(perms);
    CheckBoxPermutations = new QCheckBox(QStringLiteral("Permutations:"), perms);
    CheckBoxPermutations->setObjectName(QStringLiteral("CheckBoxPermutations"));
    SpinEditPermutations = new QSpinBox(perms);
    SpinEditPermutations->setObjectName(QStringLiteral("SpinEditPermutations"));
    // The minimum of 1 keeps 0 free, because Calculate passes 0 to mean no permutation test.
    SpinEditPermutations->setRange(1, 2100000000);
    SpinEditPermutations->setValue(100);
    p->addWidget(CheckBoxPermutations);
    p->addWidget(SpinEditPermutations);
    p->addStretch();
    PageControl->addTab(perms, QStringLiteral("Permutations"));
    ComboBoxModifiers = AddModifiersPage(PageControl, Frame, ModifierCodesByIndex);
    // Renames the last tab, on the assumption that AddModifiersPage has just appended its page. A
    // tab added between these two calls would get the caption instead.
    PageControl->setTabText(PageControl->count() - 1, QStringLiteral("Data Modifiers"));

    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), this);
    ButtonFormatGrid->setObjectName(QStringLiteral("ButtonFormatGrid"));
    layout->addWidget(ButtonFormatGrid, 0, Qt::AlignLeft);

    // Moran's I is offered on squares and hexagons only.
    GridForm->GridTypeBox->removeItem(gtTriangles);
    // The show-grid choice is held three times: in this box, in GridFunctions->PlotGrid and in
    // PlotGridBox. They are lined up by hand here because the handler that does it later reacts to
    // user clicks, not to values set by code.
    GridForm->GridFunctions->PlotGrid = CheckBoxShowGrids->isChecked();
    GridForm->PlotGridBox->setChecked(CheckBoxShowGrids->isChecked());
    GridForm->GridFunctions->GridType = gtSquares;
    // gtSquares and gtHexagons serve directly as row numbers of GridTypeBox, here as in
    // GridTypeClick and FormatGridClick. A change to the rows must leave those two positions as
    // they are.
    GridForm->GridTypeBox->setCurrentIndex(gtSquares);
    GridForm->MakeCurrent();

    // clicked is emitted for a user's click but not for setChecked, so SetAdjacency and
    // GridTypeClick can set the buttons without triggering themselves again.
    connect(SpeedButtonQueen, &QToolButton::clicked, this, [this] { SetAdjacency(adQueen); });
    connect(SpeedButtonBishop, &QToolButton::clicked, this, [this] { SetAdjacency(adBishop); });
    connect(SpeedButtonRook, &QToolButton::clicked, this, [this] { SetAdjacency(adRook); });
    connect(RadioHexagon, &QRadioButton::clicked, this, [this] { GridTypeClick(true); });
    connect(RadioQuadrat, &QRadioButton::clicked, this, [this] { GridTypeClick(false); });
    // toggled, unlike clicked, also fires when code changes the box, so the spin box follows a
    // restored setting too.
    connect(CheckBoxPermutations, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(CheckBoxShowGrids, &QCheckBox::clicked, this, [this](bool on) {
        GridForm->GridFunctions->PlotGrid = on;
        GridForm->PlotGridBox->setChecked(on);
        GridForm->SetImage(Frame->Canvas());
    });
    connect(Frame, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateEnabled(); });
    connect(Frame, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateEnabled(); });
    connect(ButtonFormatGrid, &QPushButton::clicked, this, [this] { FormatGridClick(); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    auto help = [this] {
        // The handler is read at the moment of the click, so the host may set RYNOnHelp after the
        // dialog is built. While it is unset the button does nothing.
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("moransi.htm"));
    };
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, help);
    UpdateEnabled();
}

TSpatialAutocorrelationForm::~TSpatialAutocorrelationForm() {
    // Covers a dialog destroyed without passing through done. The child widgets still exist in
    // this destructor body, since QWidget deletes them later, so their values can still be saved.
    if (!m_saved) SaveControls(this);
}

void TSpatialAutocorrelationForm::UpdateEnabled() {
    const bool squares = RadioQuadrat->isChecked();
    for (QToolButton* b : {SpeedButtonQueen, SpeedButtonBishop, SpeedButtonRook}) b->setEnabled(squares);
    // Diagonal weights concern the queen's case on squares alone. Disabling the box does not clear
    // it, and Calculate passes its state on whatever the adjacency.
    CheckBoxWeightDiagonals->setEnabled(squares && Adjacency == adQueen);
    SpinEditPermutations->setEnabled(CheckBoxPermutations->isChecked());
    ButtonFormatGrid->setEnabled(Frame->CalculateButton->isEnabled());
}

// A type other than queen, bishop or rook is stored but leaves the buttons as they were, as
// hexagon adjacency has no button.
void TSpatialAutocorrelationForm::SetAdjacency(int type) {
    Adjacency = type;
    if (type == adQueen) SpeedButtonQueen->setChecked(true);
    else if (type == adBishop) SpeedButtonBishop->setChecked(true);
    else if (type == adRook) SpeedButtonRook->setChecked(true);
    UpdateEnabled();
}

void TSpatialAutocorrelationForm::GridTypeClick(bool hexagons) {
    if (hexagons) {
        RadioHexagon->setChecked(true);
        Adjacency = adHexagon;
        GridForm->GridFunctions->GridType = gtHexagons;
        GridForm->GridTypeBox->setCurrentIndex(gtHexagons);
    } else {
        RadioQuadrat->setChecked(true);
        GridForm->GridFunctions->GridType = gtSquares;
        GridForm->GridTypeBox->setCurrentIndex(gtSquares);
        // Adjacency may still be adHexagon at this point, which no square grid can use, so squares
        // restart at queen. An earlier bishop or rook choice is dropped as well, even if squares
        // were already selected.
        SetAdjacency(adQueen);
    }
    UpdateEnabled();
}

void TSpatialAutocorrelationForm::showEvent(QShowEvent* event) {
    RestoreControls(this);
    // The grid type restored decides the grid; adjacency starts at the queen's case.
    GridTypeClick(RadioHexagon->isChecked());
    if (!RadioHexagon->isChecked()) SetAdjacency(adQueen);
    UpdateEnabled();
    Results->FrameResults->SetOutputLog(Frame->Outputlog);
    // Help asked for in the results window is routed through this dialog's own button, so both
    // open the same page.
    Results->FrameResults->SetHelpCallback([this] { Frame->BitBtnHelp->click(); });
    Results->AddHeading(QStringLiteral("Moran\u00B4s I Statistic"));
    QDialog::showEvent(event);
}

void TSpatialAutocorrelationForm::done(int result) {
    SaveControls(this);
    // Tells the destructor that the controls are already saved.
    m_saved = true;
    QDialog::done(result);
}

void TSpatialAutocorrelationForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Frame->CenterControl(PageControl);
}

void TSpatialAutocorrelationForm::FormatGridClick() {
    // A false result leaves the dialog untouched. Otherwise the grid type and plot flag chosen in
    // GridForm are copied back to the controls here, which puts a square grid back on queen
    // adjacency.
    if (!FormatGrid(*Frame, *GridForm, m_binding, ExecDialog)) return;
    GridTypeClick(GridForm->GridTypeBox->currentIndex() == gtHexagons);
    CheckBoxShowGrids->setChecked(GridForm->GridFunctions->PlotGrid);
}

bool TSpatialAutocorrelationForm::Calculate() {
    AnalysisRun run(*Frame, this);
    LayerResults.clear();
    const bool ok = run.Execute([&](TKVRShapeList* layer, int index) {
        // The limits are checked once, for the first layer, against the run's whole list. The
        // callback can reach FormatGridClick and change Adjacency, so the settings below must be
        // read after this call.
        if (index == 0) CheckGridLimits(run.List(), *GridForm, m_binding, [this] { FormatGridClick(); });
        TMoranSettings s;
        s.Adjacency = Adjacency;
        s.WeightDiagonals = CheckBoxWeightDiagonals->isChecked();
        s.CompensateEdges = CheckBoxCompensateEdges->isChecked();
        s.Permutations = CheckBoxPermutations->isChecked() ? SpinEditPermutations->value() : 0;
        RunLayer(layer, s);
    });
    m_binding.Release();
    // Grids were inserted layer by layer during the run; one redraw at the end shows them
    // together.
    if (CheckBoxShowGrids->isChecked() && Frame->Canvas()) Frame->Canvas()->RedrawLayers();
    return ok;
}

void TSpatialAutocorrelationForm::RunLayer(TKVRShapeList* layer, const TMoranSettings& settings) {
    TGridFunctions& f = *GridForm->GridFunctions;
    // Declared before place, which refers to it, so the pointer outlives the destructor that uses
    // it. If that destructor does not release the grid, it is freed here.
    auto grid = std::make_unique<TKVRShapeList>();
    grid->FileType = sftOther;
    // The grid is placed (or freed) on every path.
    struct Place {
        TSpatialAutocorrelationForm* form;
        TKVRShapeList* layer;
        std::unique_ptr<TKVRShapeList>& grid;
        ~Place() {
            if (form->CheckBoxShowGrids->isChecked() && form->Frame->Canvas() && grid->ShapeCount() > 0) {
                // Cells are coloured while this scope still owns the grid; release then passes it
                // to InsertGridAfter. An empty grid is not inserted.
                form->GridForm->GridFunctions->ColorCells(grid.get(), -1);
                InsertGridAfter(form->Frame->Canvas(), layer, grid.release());
            }
        }
    } place{this, layer, grid};
    // The grid of a layer covers that layer's extent alone (a layer without
    // points keeps the run's limits); the grid dialog gets its own limits back
    // afterwards, on every path.
    struct KeepLimits {
        TGridFunctions& f;
        TDoubleRect limits;
        bool set;
        // keep is declared after place and so is destroyed first: the old limits are back before
        // the grid is coloured and inserted.
        ~KeepLimits() {
            f.Limits = limits;
            f.LimitsSet = set;
        }
    } keep{f, f.Limits, f.LimitsSet};
    const TDoubleRect extent = layer->GetExtent();
    // An inverted extent marks a layer without points. The test allows equality, so points that
    // all share X = 5 (XMin = XMax = 5) still set the limits.
    if (extent.XMin <= extent.XMax && extent.YMin <= extent.YMax) f.SetLimits(extent);
    f.CreateGrid(grid.get());
    f.ApplyConfinements(grid.get());
    TDoubleArray counts;
    // One zero per cell, so that counts[i], x[i] and neighbour list i all refer to grid shape i.
    // Empty cells stay in the statistic as zeros.
    for (int i = 0; i < grid->ShapeCount(); ++i) counts.Add(0.0);
    f.CountLayerPoints(1, layer, grid.get(), &counts);
    std::vector<double> x;
    for (int i = 0; i < counts.Count(); ++i) x.push_back(counts[i]);
    const TNeighbourLists neighbours = ProbeNeighbours(grid.get(), f.CenterDistance, settings);
    LastResult = MoransI(x, neighbours, settings.Permutations);
    // Stored before the contiguity test, so LayerResults also holds layers for which no statistics
    // are printed. The layer pointer is not owned.
    LayerResults.emplace_back(layer, LastResult);
    if (!LastResult.Contiguous) {
        ReportError(LastResult.Message, TMessageKind::mkInformation);
        return;
    }
    if (CheckBoxPrintStatistics->isChecked()) Report(layer->Name, LastResult);
}

void TSpatialAutocorrelationForm::Report(const QString& name, const TMoranResult& r) {
    const double alpha = DefaultSignificanceLevel;
    // The test is two-sided: alpha 0.05 looks up 0.025 for each tail, giving about 1.96. The
    // comparisons below rely on zCrit being positive.
    const double zCrit = double(InverseNormal(alpha / 2.0));
    auto n3 = [](double v) { return FixedNumber(v, 3); };
    const QFontMetrics fm(Results->GetRichEdit()->font());
    Results->AddBlankLine();
    Results->SetFirstIndent(0);
    Results->AddLine(name);
    Results->AddBlankLine();
    Results->SetFirstIndent(10);
    Results->ResetTabs();
    // The value column starts 5 pixels beyond this label, measured in the results editor's own
    // font, so it moves with the font size.
    Results->SetTab(0, fm.horizontalAdvance(QStringLiteral("Test Probability (p)")) + 5);
    Results->AddLine(QStringLiteral("Null Hypothesis (Ho)\tDensities in adjacent quadrates not significantly different."), kGreen);
    Results->AddLine(QStringLiteral("\t(i.e. no spatial autocorrelation exists)."), kGreen);
    Results->AddLine(QStringLiteral("Total Quadrats\t%1").arg(r.n));
    Results->AddLine(QStringLiteral("Morans I Value\t") + n3(r.I));
    Results->AddLine(QStringLiteral("Expected Value\t") + n3(r.Expected));
    Results->AddLine(QStringLiteral("Variance\t") + n3(r.Variance));
    Results->AddLine(QStringLiteral("Test Probability (p)\t") + n3(r.p));
    Results->AddLine(QStringLiteral("Z score\t") + n3(r.z));
    Results->AddLine(QStringLiteral("Z value for alpha ") + n3(alpha) + QStringLiteral("\t\u00B1") + n3(zCrit));
    // PermutationP is empty when no permutation test was made, and must be tested before it is
    // dereferenced.
    if (r.PermutationP) {
        Results->AddLine(QStringLiteral("Permutations\t%1").arg(r.Passes));
        Results->AddLine(QStringLiteral("Permutation p\t") + n3(*r.PermutationP));
    }
    Results->AddBlankLine();
    // With zCrit 1.96, a z of 1.2 or -1.2 keeps the null hypothesis. A z exactly equal to zCrit,
    // or NaN, enters neither branch and gets no verdict line.
    if (std::fabs(r.z) < zCrit) {
        Results->AddLine(QStringLiteral("Failed to reject the Null Hypothesis (Ho)."), kGreen);
        Results->AddLine(QStringLiteral("Densities in adjacent quadrats not significantly different."), kGreen);
    } else if (std::fabs(r.z) > zCrit) {
        const std::uint32_t red = std::uint32_t(ReportEmphasisColor);
        Results->AddLine(QStringLiteral("Reject the Null Hypothesis (Ho)."), red ? red : kRed);
        // The sign of z gives the direction: 2.5 reports similar neighbours, -2.5 dissimilar ones.
        Results->AddLine(r.z > zCrit ? QStringLiteral("Densities in adjacent quadrates are similar.")
                                     : QStringLiteral("Densities in adjacent quadrates are dissimilar. (negative association)"),
                         red ? red : kRed);
    }
    Results->show();
}
