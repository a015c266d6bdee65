/*
 * Gathers the settings of the dialog's pages and passes them, with the grid form's limits, to the
 * CSR results window, which does the testing and output. showEvent restores the saved control
 * values, then rebuilds the reference list from the canvas. Calculate does its work inside an
 * AnalysisRun, with m_binding tying the grid to the layers until it is released at the end. The
 * choice to draw grids is held in three places (the check box here, the one on the grid form and
 * GridFunctions->PlotGrid), and the handlers keep them equal. Control values are saved by done, or
 * by the destructor if done was not reached.
 */
#include "spatialstats/ui/ScatteredQuadratsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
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

TFormScatteredQuadrats::TFormScatteredQuadrats(QWidget* parent)
    : QDialog(parent), GridForm(std::make_unique<TGridDefinitionsForm>(this)),
      Results(std::make_unique<TFormQuadratCSRResults>(this)) {
    setObjectName(QStringLiteral("FormScatteredQuadrats"));
    setWindowTitle(QStringLiteral("CSR - Scattered Quadrats"));
    auto* layout = new QVBoxLayout(this);
    Frame = AddPointShapesFrame(this, layout);
    PageControl = AddPageControl(this, layout);

    auto* quadrats = new QWidget;
    quadrats->setObjectName(QStringLiteral("TabSheetQuadrats"));
    auto* q = new QFormLayout(quadrats);
    EditRadius = new QDoubleSpinBox(quadrats);
    EditRadius->setObjectName(QStringLiteral("EditRadius"));
    EditRadius->setDecimals(6);
    // The lower bound is the smallest step that six decimals can show, so a radius of zero or less
    // cannot be entered.
    EditRadius->setRange(1e-6, 1e12);
    EditRadius->setValue(1);
    SpinEditNumber = new QSpinBox(quadrats);
    SpinEditNumber->setObjectName(QStringLiteral("SpinEditNumber"));
    // The upper bound stays below the largest 32-bit int, 2147483647, which is the type the spin
    // box holds.
    SpinEditNumber->setRange(1, 2100000000);
    SpinEditNumber->setValue(1);
    q->addRow(QStringLiteral("Radius :"), EditRadius);
    q->addRow(QStringLiteral("Number :"), SpinEditNumber);
    PageControl->addTab(quadrats, QStringLiteral("Quadrats"));

    auto* perms = new QWidget;
    perms->setObjectName(QStringLiteral("TabSheetPermutations"));
    auto* p = new QFormLayout(perms);
    ComboReferenceCenters = new QComboBox(perms);
    ComboReferenceCenters->setObjectName(QStringLiteral("ComboReferenceCenters"));
    ComboReferenceCenters->addItem(QStringLiteral("None"));
    auto* permRow = new QHBoxLayout;
    CheckBoxPermutate = new QCheckBox(QStringLiteral("Permutate:"), perms);
    CheckBoxPermutate->setObjectName(QStringLiteral("CheckBoxPermutate"));
    SpinEditPermutate = new QSpinBox(perms);
    SpinEditPermutate->setObjectName(QStringLiteral("SpinEditPermutate"));
    SpinEditPermutate->setRange(1, 2100000000);
    SpinEditPermutate->setValue(100);
    permRow->addWidget(CheckBoxPermutate);
    permRow->addWidget(SpinEditPermutate);
    permRow->addStretch();
    p->addRow(QStringLiteral("Reference Centers :"), ComboReferenceCenters);
    p->addRow(permRow);
    PageControl->addTab(perms, QStringLiteral("Permutations"));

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
    CheckBoxShowGrids = new QCheckBox(QStringLiteral("Show Grids"), output);
    CheckBoxShowGrids->setObjectName(QStringLiteral("CheckBoxShowGrids"));
    CheckBoxShowGrids->setChecked(true);
    o->addWidget(CheckBoxShowGrids);
    o->addStretch();
    PageControl->addTab(output, QStringLiteral("Output"));
    ComboBoxModifiers = AddModifiersPage(PageControl, Frame, ModifierCodesByIndex, &ButtonModifier);

    ButtonQuadratProperties = new QPushButton(QStringLiteral("&Quadrat Properties..."), this);
    ButtonQuadratProperties->setObjectName(QStringLiteral("ButtonQuadratProperties"));
    layout->addWidget(ButtonQuadratProperties, 0, Qt::AlignLeft);

    // The size of the quadrats comes from the Radius box of this dialog, so the grid form does not
    // offer its own size page.
    GridForm->MakeCurrent();
    GridForm->HideSizePage();
    // CheckBoxShowGrids was ticked above, before its handler is connected, so its state has to be
    // handed to the grid form by hand here.
    GridForm->PlotGridBox->setChecked(true);
    GridForm->GridFunctions->PlotGrid = true;
    Results->Scattered = true;

    connect(CheckBoxPermutate, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(CheckBoxGroupBelow, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(CheckBoxShowGrids, &QCheckBox::toggled, this, [this](bool on) {
        GridForm->GridFunctions->PlotGrid = on;
        GridForm->PlotGridBox->setChecked(on);
    });
    // The modifier may add layers: the reference list follows.
    connect(ButtonModifier, &QPushButton::clicked, this, [this] { RebuildReferenceList(); });
    connect(Frame, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateEnabled(); });
    connect(Frame, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateEnabled(); });
    connect(ButtonQuadratProperties, &QPushButton::clicked, this, [this] { QuadratPropertiesClick(); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("csr_scattered_quadrats.htm"));
    });
    // Brings the controls into line with the defaults set above: with Permutate unticked, its
    // count box starts disabled.
    UpdateEnabled();
}

// Covers a dialog destroyed without passing through done. The saving has to happen in this body,
// while the child widgets still exist; the base class destroys them afterwards.
TFormScatteredQuadrats::~TFormScatteredQuadrats() {
    if (!m_saved) SaveControls(this);
}

// Quadrat Properties copies the state of the frame's Calculate button instead of testing the
// layers itself, which is why the constructor calls this on the frame's LegendChecked and
// SelectAllClicked signals as well.
void TFormScatteredQuadrats::UpdateEnabled() {
    SpinEditPermutate->setEnabled(CheckBoxPermutate->isChecked());
    SpinEditGroupBelow->setEnabled(CheckBoxGroupBelow->isChecked());
    ButtonQuadratProperties->setEnabled(Frame->CalculateButton->isEnabled());
}

// Without a canvas the list is left as it was. Each layer's address is stored as the data of its
// entry, while "None" at index 0 carries no data.
void TFormScatteredQuadrats::RebuildReferenceList() {
    TKVRGISImage* canvas = Frame->Canvas();
    if (!canvas) return;
    const QString chosen = ComboReferenceCenters->currentText();
    ComboReferenceCenters->clear();
    ComboReferenceCenters->addItem(QStringLiteral("None"));
    for (TKVRShapeList* layer : canvas->ShapeLists) {
        if (!layer || (layer->ShapeType != stPoint && layer->ShapeType != stMultipoint)) continue;
        ComboReferenceCenters->addItem(layer->Name, QVariant::fromValue(quintptr(layer)));
    }
    // The earlier choice is looked up by name. A result of -1 (the layer has gone) and 0 ("None")
    // both end at index 0.
    const int at = ComboReferenceCenters->findText(chosen);
    ComboReferenceCenters->setCurrentIndex(at > 0 ? at : 0);
}

// Gives null for "None" and for an empty list. The stored address may belong to a layer closed
// since the list was built, so it must not be read before the canvas has confirmed it.
TKVRShapeList* TFormScatteredQuadrats::ReferenceLayer() const {
    const int i = ComboReferenceCenters->currentIndex();
    if (i <= 0) return nullptr;
    auto* layer = reinterpret_cast<TKVRShapeList*>(ComboReferenceCenters->itemData(i).value<quintptr>());
    // Only a layer still on the canvas is used.
    TKVRGISImage* canvas = Frame->Canvas();
    return canvas && canvas->ContainsShapeList(layer) ? layer : nullptr;
}

// The restored values must be in place before the list is rebuilt, because RebuildReferenceList
// starts from the text the combo box shows. The canvas and log are passed on at each showing, as
// the frame may have been given others.
void TFormScatteredQuadrats::showEvent(QShowEvent* event) {
    RestoreControls(this);
    RebuildReferenceList();
    UpdateEnabled();
    Results->Canvas = Frame->Canvas();
    Results->OutputLog = Frame->Outputlog;
    Results->RYNOnHelp = Frame->RYNOnHelp;
    QDialog::showEvent(event);
}

void TFormScatteredQuadrats::done(int result) {
    SaveControls(this);
    m_saved = true;
    QDialog::done(result);
}

// The user may change the plot setting inside the grid form, so it is copied back to the check box
// here. If that changes the box, its handler writes the same value to PlotGridBox.
void TFormScatteredQuadrats::QuadratPropertiesClick() {
    FormatGrid(*Frame, *GridForm, m_binding, ExecDialog);
    CheckBoxShowGrids->setChecked(GridForm->GridFunctions->PlotGrid);
}

bool TFormScatteredQuadrats::Calculate() {
    AnalysisRun run(*Frame, this);
    bool ran = false;
    const bool ok = run.Execute([&](TKVRShapeList*, int) {
        // The callback can be entered more than once in a run, but the results window takes the
        // whole list in one go, so later entries return at once.
        if (ran) return;
        ran = true;
        // Checked before the results window is filled. The callback lets the check open the
        // quadrat properties for the user.
        CheckGridLimits(run.List(), *GridForm, m_binding, [this] { QuadratPropertiesClick(); });
        Results->Canvas = Frame->Canvas();
        Results->OutputLog = Frame->Outputlog;
        if (!Results->RYNOnHelp) Results->RYNOnHelp = Frame->RYNOnHelp;
        Results->Scattered = true;
        Results->Distribution = cdPoissonChiSquare;
        Results->QuadratCount = SpinEditNumber->value();
        // The results window gets a plain pointer; the grid form keeps ownership and must outlive
        // its use.
        Results->GridFunctions = GridForm->GridFunctions.get();
        Results->GroupBelow = CheckBoxGroupBelow->isChecked();
        Results->MinFrequency = std::max(0, SpinEditGroupBelow->value());
        Results->Permute = CheckBoxPermutate->isChecked();
        Results->Passes = SpinEditPermutate->value();
        Results->QuadratRadius = EditRadius->value();
        Results->ReferenceCenters = ReferenceLayer();
        Results->PrintStatistics = true;
        Results->PlotGraphs = true;
        Results->Run(run.List());
    });
    // Released whether or not the run succeeded, so the grid does not stay bound to the layers
    // after the calculation.
    m_binding.Release();
    return ok;
}
