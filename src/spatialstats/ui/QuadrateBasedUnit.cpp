/*
 * Gathers the settings of a quadrat test from its pages and hands them to the results window,
 * which does the counting, testing and reporting. Grid settings live in GridForm's GridFunctions:
 * the "Show Grids" box writes to them, "Format Grid..." edits them, and Calculate passes the
 * window a plain pointer to them. Control values are restored when the dialog is shown and saved
 * when it ends. Calculate starts the results window once per run, since that one call covers the
 * whole layer list.
 */
#include "spatialstats/ui/QuadrateBasedUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShapeList.h"
#include "spatialstats/QuadratCSR.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "spatialstats/ui/QuadrateBasedResults.h"

// GridForm and Results have this dialog as Qt parent and are also held by unique_ptr. The members
// are destroyed before the QDialog base deletes its children, and a destroyed child leaves its
// parent's list, so neither is deleted twice.
TQuadrateBasedForm::TQuadrateBasedForm(QWidget* parent)
    : QDialog(parent), GridForm(std::make_unique<TGridDefinitionsForm>(this)),
      Results(std::make_unique<TFormQuadratCSRResults>(this)) {
    setObjectName(QStringLiteral("QuadrateBasedForm"));
    setWindowTitle(QStringLiteral("CSR - Contiguous Quadrats"));
    auto* layout = new QVBoxLayout(this);
    Frame = AddPointShapesFrame(this, layout);
    PageControl = AddPageControl(this, layout);

    auto* test = new QWidget;
    test->setObjectName(QStringLiteral("TabSheetTest"));
    auto* t = new QVBoxLayout(test);
    GroupDistribution = new QGroupBox(QStringLiteral("Distribution:"), test);
    GroupDistribution->setObjectName(QStringLiteral("GroupDistribution"));
    auto* g = new QVBoxLayout(GroupDistribution);
    const QStringList names = CSRDistributionNames();
    // Radio buttons with the same parent exclude one another, so the group box is all that keeps
    // one distribution selected. The loop index is the value DistributionIndex returns later.
    for (int i = 0; i < 3; ++i) {
        RadioDistribution[i] = new QRadioButton(names.value(i), GroupDistribution);
        RadioDistribution[i]->setObjectName(QStringLiteral("RadioDistribution%1").arg(i));
        g->addWidget(RadioDistribution[i]);
    }
    RadioDistribution[0]->setChecked(true);
    t->addWidget(GroupDistribution);
    PageControl->addTab(test, QStringLiteral("Test Type"));

    auto* output = new QWidget;
    output->setObjectName(QStringLiteral("TabSheetOutput"));
    auto* o = new QVBoxLayout(output);
    auto* group = new QHBoxLayout;
    CheckBoxGroupBelow = new QCheckBox(QStringLiteral("Group Cell Values Below :"), output);
    CheckBoxGroupBelow->setObjectName(QStringLiteral("CheckBoxGroupBelow"));
    CheckBoxGroupBelow->setChecked(true);
    SpinEditGroupBelow = new QSpinBox(output);
    SpinEditGroupBelow->setObjectName(QStringLiteral("SpinEditGroupBelow"));
    SpinEditGroupBelow->setRange(2, 100);
    SpinEditGroupBelow->setValue(5);
    group->addWidget(CheckBoxGroupBelow);
    group->addWidget(SpinEditGroupBelow);
    group->addStretch();
    o->addLayout(group);
    auto check = [output, o](const QString& caption, const char* name) {
        auto* c = new QCheckBox(caption, output);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(true);
        o->addWidget(c);
        return c;
    };
    CheckBoxPlotGraphs = check(QStringLiteral("Plot Graphs"), "CheckBoxPlotGraphs");
    CheckBoxPrintStatistics = check(QStringLiteral("Print Statistics"), "CheckBoxPrintStatistics");
    CheckBoxShowGrids = check(QStringLiteral("Show Grids"), "CheckBoxShowGrids");
    o->addStretch();
    PageControl->addTab(output, QStringLiteral("Output"));

    // A fixed grid gives the same counts on every pass, so the contiguous
    // quadrats offer no permutation test; the page stays disabled.
    TabSheetPermutations = new QWidget;
    TabSheetPermutations->setObjectName(QStringLiteral("TabSheetPermutations"));
    auto* p = new QHBoxLayout(TabSheetPermutations);
    CheckBoxPermutations = new QCheckBox(QStringLiteral("Permutations:"), TabSheetPermutations);
    CheckBoxPermutations->setObjectName(QStringLiteral("CheckBoxPermutations"));
    SpinEditPermutations = new QSpinBox(TabSheetPermutations);
    SpinEditPermutations->setObjectName(QStringLiteral("SpinEditPermutations"));
    SpinEditPermutations->setRange(1, 2100000000);
    SpinEditPermutations->setValue(100);
    p->addWidget(CheckBoxPermutations);
    p->addWidget(SpinEditPermutations);
    p->addStretch();
    PageControl->addTab(TabSheetPermutations, QStringLiteral("Permutations"));
    TabSheetPermutations->setEnabled(false);
    ComboBoxModifiers = AddModifiersPage(PageControl, Frame, ModifierCodesByIndex);

    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), this);
    ButtonFormatGrid->setObjectName(QStringLiteral("ButtonFormatGrid"));
    layout->addWidget(ButtonFormatGrid, 0, Qt::AlignLeft);

    // CheckBoxShowGrids was checked before its toggled signal was connected, so the matching grid
    // settings have to be set by hand here.
    GridForm->MakeCurrent();
    GridForm->PlotGridBox->setChecked(true);
    GridForm->GridFunctions->PlotGrid = true;

    connect(CheckBoxGroupBelow, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Keeps both copies of the grid flag in step with the box. FormatGridClick sets the box from
    // PlotGrid in turn; that cannot loop, because toggled is emitted only on a change and writes
    // back the same value.
    connect(CheckBoxShowGrids, &QCheckBox::toggled, this, [this](bool on) {
        GridForm->GridFunctions->PlotGrid = on;
        GridForm->PlotGridBox->setChecked(on);
    });
    connect(Frame, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateEnabled(); });
    connect(Frame, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateEnabled(); });
    connect(ButtonFormatGrid, &QPushButton::clicked, this, [this] { FormatGridClick(); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    // The handler is looked up at the click, so one assigned to the frame after construction still
    // works.
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("csr_contiguous_quadrats.htm"));
    });
    UpdateEnabled();
}

// Saves here only if done() never ran. The controls still exist at this point, because child
// widgets are deleted later, by the base class destructor.
TQuadrateBasedForm::~TQuadrateBasedForm() {
    if (!m_saved) SaveControls(this);
}

// The index goes unchanged into Results->Distribution, so the order of CSRDistributionNames must
// agree with the cd... constants. With no button checked the first distribution is taken.
int TQuadrateBasedForm::DistributionIndex() const {
    for (int i = 0; i < 3; ++i)
        if (RadioDistribution[i]->isChecked()) return i;
    return 0;
}

// "Format Grid..." has no condition of its own: it copies the state of the Calculate button, which
// is why the frame's layer selection signals lead here.
void TQuadrateBasedForm::UpdateEnabled() {
    SpinEditGroupBelow->setEnabled(CheckBoxGroupBelow->isChecked());
    ButtonFormatGrid->setEnabled(Frame->CalculateButton->isEnabled());
}

void TQuadrateBasedForm::showEvent(QShowEvent* event) {
    // Restoring comes first so that UpdateEnabled works from the restored values. The permutations
    // page is then disabled again, whatever the restore did to it.
    RestoreControls(this);
    TabSheetPermutations->setEnabled(false);
    UpdateEnabled();
    Results->Canvas = Frame->Canvas();
    Results->OutputLog = Frame->Outputlog;
    Results->RYNOnHelp = Frame->RYNOnHelp;
    QDialog::showEvent(event);
}

// Accepting and rejecting both end here, so the settings are kept even when the dialog is
// cancelled. The flag stops the destructor from saving a second time.
void TQuadrateBasedForm::done(int result) {
    SaveControls(this);
    m_saved = true;
    QDialog::done(result);
}

void TQuadrateBasedForm::FormatGridClick() {
    FormatGrid(*Frame, *GridForm, m_binding, ExecDialog);
    CheckBoxShowGrids->setChecked(GridForm->GridFunctions->PlotGrid);
}

// Returns the outcome of the run. The settings are copied inside the callback, so the results
// window gets them only once the run has reached its first layer.
bool TQuadrateBasedForm::Calculate() {
    AnalysisRun run(*Frame, this);
    bool ran = false;
    const bool ok = run.Execute([&](TKVRShapeList*, int index) {
        // The results window runs every layer of the list at once.
        if (index > 0 || ran) return;
        ran = true;
        // Comes before the settings are copied, as the callback given here can open the grid
        // dialog and change both GridFunctions and the "Show Grids" box.
        CheckGridLimits(run.List(), *GridForm, m_binding, [this] { FormatGridClick(); });
        Results->Canvas = Frame->Canvas();
        Results->OutputLog = Frame->Outputlog;
        if (!Results->RYNOnHelp) Results->RYNOnHelp = Frame->RYNOnHelp;
        Results->GridFunctions = GridForm->GridFunctions.get();
        Results->Distribution = DistributionIndex();
        Results->GroupBelow = CheckBoxGroupBelow->isChecked();
        Results->MinFrequency = std::max(0, SpinEditGroupBelow->value());
        // These four values describe one pass over a fixed grid. They are set on each run and
        // ignore whatever the disabled permutations page holds.
        Results->Scattered = false;
        Results->ReferenceCenters = nullptr;
        Results->Permute = false;
        Results->Passes = 1;
        Results->PrintStatistics = CheckBoxPrintStatistics->isChecked();
        Results->PlotGraphs = CheckBoxPlotGraphs->isChecked();
        Results->Run(run.List());
    });
    // Reached after a failed run as well as a successful one, so the grid does not stay bound to a
    // layer of this run.
    m_binding.Release();
    return ok;
}
