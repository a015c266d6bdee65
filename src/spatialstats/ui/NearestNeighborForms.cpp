/*
 * Two dialogs test whether the points of chosen layers lie at random, in clusters or evenly
 * spread, and share a base that holds the sample and boundary choices, the layer picker and the
 * results window. Calculate hands each layer of the run to AnalyseLayer, which takes the points
 * with SamplePoints, turns the boundary choice into a layer with MakeBoundary, runs the test on
 * both and prints the outcome. The points must come first, because a rectangle or hull boundary is
 * built from them. The boundary combo and m_shapeLayers are filled together and share one index.
 * Control settings are restored when a window is shown and saved when it is closed.
 */
#include "spatialstats/ui/NearestNeighborForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "spatialstats/NearestNeighbor.h"
#include "spatialstats/StatisticalFunctions.h"

namespace {

// Colours are written blue, green, red, with red in the lowest byte, so 0x0000FF is red and not
// blue.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kBlack = 0x000000;

// Every real number printed by both windows goes through this one helper, except the significance
// level, so tables and summary lines share one format.
QString Num(double v) { return FormatReportNumber(v); }

// The significance level in its shortest form ("0.05").
QString AlphaShort(double alpha) { return QString::number(alpha, 'g', 15); }

// The page is created without a parent; addTab gives it to the tab widget, which then owns and
// deletes it. The callers put their layout and controls on the returned widget.
QWidget* Page(QTabWidget* tabs, const QString& caption, const char* name) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, caption);
    return page;
}

} // namespace

// ---- Shared frame of both windows --------------------------------------------

TNearestNeighborFormBase::TNearestNeighborFormBase(QWidget* parent, const QString& caption, const QString& objectName,
                                                   int sampleMax, int sampleStep, int sampleDefault,
                                                   bool replacementDefault, const QString& sampleCaption,
                                                   const QString& sizeCaption)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    FrameSelectedShapes = new TFrameSelectedShapes(this);
    // Both tests work on points, so the layer list is set up with the point type alone. Polygon
    // layers are offered separately, in the boundary combo.
    FrameSelectedShapes->KVRLegendList->SetOptions({stPoint});
    layout->addWidget(FrameSelectedShapes, 1);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Radio buttons exclude one another within the same parent widget. Giving each group its own
    // page as parent is what lets "Use all data" and "Data Rectangle" be checked at the same time.
    QWidget* sample = Page(PageControl, QStringLiteral("Sample"), "TabSheetSample");
    auto* s = new QGridLayout(sample);
    RadioButtonAllData = new QRadioButton(QStringLiteral("Use all data"), sample);
    RadioButtonAllData->setObjectName(QStringLiteral("RadioButtonAllData"));
    RadioButtonSample = new QRadioButton(sampleCaption, sample);
    RadioButtonSample->setObjectName(QStringLiteral("RadioButtonSample"));
    SpinEditSampleSize = new QSpinBox(sample);
    SpinEditSampleSize->setObjectName(QStringLiteral("SpinEditSampleSize"));
    // The step also decides the smallest sample: a step of 100, as the dispersion window passes,
    // gives a minimum of 10, while the refined window's step of 10 gives a minimum of 1. The range
    // has to be set before the value, since a new spin box stops at 99 and would cut a default of
    // 100 down to 99.
    SpinEditSampleSize->setRange(sampleStep == 100 ? 10 : 1, sampleMax);
    SpinEditSampleSize->setSingleStep(sampleStep);
    SpinEditSampleSize->setValue(sampleDefault);
    CheckBoxReplacement = new QCheckBox(QStringLiteral("Sample With Replacement"), sample);
    CheckBoxReplacement->setObjectName(QStringLiteral("CheckBoxReplacement"));
    CheckBoxReplacement->setChecked(replacementDefault);
    RadioButtonAllData->setChecked(true);
    s->addWidget(RadioButtonAllData, 0, 0, 1, 3);
    s->addWidget(RadioButtonSample, 1, 0);
    s->addWidget(new QLabel(sizeCaption, sample), 1, 1);
    s->addWidget(SpinEditSampleSize, 1, 2);
    s->addWidget(CheckBoxReplacement, 2, 0, 1, 3);

    QWidget* boundary = Page(PageControl, QStringLiteral("Boundary"), "TabSheetBoundary");
    auto* b = new QGridLayout(boundary);
    RadioButtonRectangle = new QRadioButton(QStringLiteral("Data Rectangle"), boundary);
    RadioButtonRectangle->setObjectName(QStringLiteral("RadioButtonRectangle"));
    RadioButtonConvex = new QRadioButton(QStringLiteral("Convex Polygon"), boundary);
    RadioButtonConvex->setObjectName(QStringLiteral("RadioButtonConvex"));
    RadioButtonUseShape = new QRadioButton(QStringLiteral("Use Shape : "), boundary);
    RadioButtonUseShape->setObjectName(QStringLiteral("RadioButtonUseShape"));
    ComboBoxShapes = new QComboBox(boundary);
    ComboBoxShapes->setObjectName(QStringLiteral("ComboBoxShapes"));
    CheckBoxPlotBoundary = new QCheckBox(QStringLiteral("Plot Boundary"), boundary);
    CheckBoxPlotBoundary->setObjectName(QStringLiteral("CheckBoxPlotBoundary"));
    RadioButtonRectangle->setChecked(true);
    b->addWidget(RadioButtonRectangle, 0, 0, 1, 2);
    b->addWidget(RadioButtonConvex, 1, 0, 1, 2);
    b->addWidget(RadioButtonUseShape, 2, 0);
    b->addWidget(ComboBoxShapes, 2, 1);
    b->addWidget(CheckBoxPlotBoundary, 3, 0, 1, 2);

    // These are connected after the defaults are checked, so building the page triggers no update.
    // The derived constructors make the first UpdateEnabled call themselves, once their own
    // controls exist. A switch between two buttons fires twice, once for each button, which is
    // harmless because UpdateEnabled only reads the current state.
    for (QRadioButton* r : {RadioButtonAllData, RadioButtonSample, RadioButtonRectangle, RadioButtonConvex,
                            RadioButtonUseShape})
        connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });

    // One results window serves all runs of this dialog, and later runs add to it. The dialog is
    // its parent and deletes it.
    ResultsForm = new TFormGenericResults(this);
    ResultsForm->setWindowTitle(caption);

    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    // The help handler is looked up at the click, so one assigned after construction still works;
    // with none assigned the button does nothing.
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, QStringLiteral("nearestneighbor_dispersion.htm"));
    });
}

TNearestNeighborFormBase::~TNearestNeighborFormBase() = default;

// The canvas must be attached first, because RefillShapeCombo asks the frame for it.
void TNearestNeighborFormBase::SetCanvas(TKVRGISImage* canvas) {
    FrameSelectedShapes->AttachCanvas(canvas);
    RefillShapeCombo();
}

// Rebuilds the combo and m_shapeLayers side by side, so that entry k of one belongs to entry k of
// the other. With the layers point, polygon A, line, polygon B, the combo holds A at 0 and B at 1.
// The pointers are borrowed from the canvas and can outlive their layers, which is why
// MakeBoundary checks them again. Without a canvas both stay empty.
void TNearestNeighborFormBase::RefillShapeCombo() {
    ComboBoxShapes->clear();
    m_shapeLayers.clear();
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    if (!canvas) return;
    for (TKVRShapeList* layer : canvas->ShapeLists) {
        if (!layer || layer->ShapeType != stPolygon) continue;
        m_shapeLayers.push_back(layer);
        ComboBoxShapes->addItem(layer->Name);
    }
    if (ComboBoxShapes->count() > 0) ComboBoxShapes->setCurrentIndex(0);
}

// Works out the enabled state from the radio buttons alone, so it can be called at any time and in
// any order. Disabled controls keep their values.
void TNearestNeighborFormBase::UpdateEnabled() {
    const bool sample = RadioButtonSample->isChecked();
    SpinEditSampleSize->setEnabled(sample);
    CheckBoxReplacement->setEnabled(sample);
    // Only a boundary made from the points can be plotted; a chosen shape layer is already on the
    // canvas.
    CheckBoxPlotBoundary->setEnabled(RadioButtonRectangle->isChecked() || RadioButtonConvex->isChecked());
    ComboBoxShapes->setEnabled(RadioButtonUseShape->isChecked());
}

void TNearestNeighborFormBase::showEvent(QShowEvent* event) {
    // Restoring comes first. The combo is then filled from the canvas as it is now and starts at
    // its first polygon layer. UpdateEnabled is called outright because a restored radio button
    // that was already in that state sends no toggled signal.
    RestoreControls(this, QString(), true);
    RefillShapeCombo();
    UpdateEnabled();
    // The log is passed on at each showing rather than in the constructor, so one given to the
    // frame in between is picked up.
    ResultsForm->FrameResults->SetOutputLog(FrameSelectedShapes->Outputlog);
    QDialog::showEvent(event);
}

// Accepting, rejecting and closing a visible dialog all end here, so the settings are saved
// whichever way the user leaves. The arguments must match those of RestoreControls in showEvent.
void TNearestNeighborFormBase::done(int result) {
    SaveControls(this, QString(), true);
    QDialog::done(result);
}

// Returns a copy of the layer's visible points, or a random draw from them. Each call draws anew,
// so AnalyseLayer calls it once and uses the same vector for the boundary and the test.
std::vector<TDoublePoint> TNearestNeighborFormBase::SamplePoints(TKVRShapeList* layer) {
    TDoublePointArray all;
    layer->GetVisiblePoints(all);
    std::vector<TDoublePoint> points(all.Data(), all.Data() + all.Count());
    if (!RadioButtonSample->isChecked()) return points;
    std::vector<TDoublePoint> sample;
    // The positions index the point vector directly and so must be zero-based. With replacement a
    // position may come up again: 4, 0, 4 yields three points, of which the first and last are the
    // same.
    for (int i : SamplePositions(int(points.size()), SpinEditSampleSize->value(), CheckBoxReplacement->isChecked()))
        sample.push_back(points[std::size_t(i)]);
    return sample;
}

// Gives the boundary in two ways: "used" is the layer to calculate with, and the returned pointer
// owns it if it was made here. For a chosen shape the result is null and the canvas keeps
// ownership. The caller must hold the returned pointer for as long as it works with "used".
std::unique_ptr<TKVRShapeList> TNearestNeighborFormBase::MakeBoundary(TKVRShapeList* layer,
                                                                      const std::vector<TDoublePoint>& points,
                                                                      double buffer, TKVRShapeList*& used) {
    used = nullptr;
    if (RadioButtonUseShape->isChecked()) {
        const int k = ComboBoxShapes->currentIndex();
        TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
        // An empty combo has index -1, which leads to null and then to the exception. In the test
        // that follows the order matters: the canvas must confirm the pointer before ShapeType is
        // read through it, since the layer may have been deleted.
        TKVRShapeList* chosen = k >= 0 && k < int(m_shapeLayers.size()) ? m_shapeLayers[std::size_t(k)] : nullptr;
        // The list was filled when the window was shown: a layer closed since is refused.
        if (!chosen || !canvas || !canvas->ContainsShapeList(chosen) || chosen->ShapeType != stPolygon)
            throw Exception(QStringLiteral("Please choose a boundary shape file."));
        used = chosen;
        return nullptr;
    }
    // Both shapes are built from the points passed in, so with sampling they enclose the sample
    // and not the whole layer. The buffer affects the rectangle only; the hull ignores it.
    std::unique_ptr<TKVRShapeList> made = RadioButtonConvex->isChecked()
                                              ? HullBoundaryLayer(layer->Name, points)
                                              : RectangleBoundaryLayer(layer->Name, PointExtent(points), buffer);
    // The new layer's coordinates come from the source layer, so it needs the same projection to
    // be placed correctly when plotted.
    TakeProjectionFrom(*made, *layer);
    used = made.get();
    return made;
}

// Builds tab-separated lines with the column titles first. Without rows the table still appears,
// with its titles only.
void TNearestNeighborFormBase::AddTable(const QString& title, const std::vector<TNNTableRow>& rows) {
    QStringList lines;
    lines.reserve(int(rows.size()) + 1);
    lines << QStringLiteral("Point ID\tNeighbor ID\tNeighbor Distance");
    for (const TNNTableRow& r : rows)
        lines << QStringLiteral("%1\t%2\t%3").arg(r.Point).arg(r.Neighbour).arg(Num(r.Distance));
    ResultsForm->AddTable(title, lines);
}

// Only prints the message, in red; it stops nothing. The calling switch must leave the case itself
// so that no statistics follow.
void TNearestNeighborFormBase::Terminated(const QString& text) {
    ResultsForm->AddBlankLine();
    ResultsForm->AddLine(text, kRed);
}

// The heading is written before the run so that the output of every layer falls under it. The tabs
// are updated whether or not the run succeeded, but the window opens only if at least one layer
// was run. The result is that of the run itself.
bool TNearestNeighborFormBase::Calculate() {
    ResultsForm->AddHeading(windowTitle());
    AnalysisRun run(*FrameSelectedShapes, this);
    const bool ok = run.Execute([this](TKVRShapeList* layer, int) { AnalyseLayer(layer); });
    ResultsForm->UpdateTabs();
    if (run.LayersRun() > 0) ResultsForm->show();
    return ok;
}

// ---- Dispersion -----------------------------------------------------------------

TFormNearestNeigbhorDispersion::TFormNearestNeigbhorDispersion(QWidget* parent)
    : TNearestNeighborFormBase(parent, QStringLiteral("Nearest Neighbor - Dispersion Analysis"),
                               QStringLiteral("FormNearestNeigbhorDispersion"), 1000000000, 100, 100, true,
                               QStringLiteral("Randomly Sample From Data : "), QStringLiteral("Sample Size")) {
    QWidget* edges = Page(PageControl, QStringLiteral("Edge Effects"), "TabSheetEdges");
    auto* e = new QGridLayout(edges);
    RadioButtonDisregard = new QRadioButton(QStringLiteral("Disregard Data Close to Boundary"), edges);
    RadioButtonDisregard->setObjectName(QStringLiteral("RadioButtonDisregard"));
    RadioButtonBuffer = new QRadioButton(QStringLiteral("Buffer \u00B1"), edges);
    RadioButtonBuffer->setObjectName(QStringLiteral("RadioButtonBuffer"));
    RadioButtonCorrection = new QRadioButton(QStringLiteral("Correction Factor"), edges);
    RadioButtonCorrection->setObjectName(QStringLiteral("RadioButtonCorrection"));
    RadioButtonTorus = new QRadioButton(QStringLiteral("Torus Mapping"), edges);
    RadioButtonTorus->setObjectName(QStringLiteral("RadioButtonTorus"));
    EditBuffer = new QDoubleSpinBox(edges);
    EditBuffer->setObjectName(QStringLiteral("EditBuffer"));
    // The range goes before the value here too: a new double spin box ends at 99.99 and would not
    // accept 100. Negative buffers are allowed.
    EditBuffer->setRange(-1e12, 1e12);
    EditBuffer->setDecimals(3);
    EditBuffer->setSingleStep(100);
    EditBuffer->setValue(100);
    RadioButtonBuffer->setChecked(true);
    e->addWidget(RadioButtonDisregard, 0, 0, 1, 2);
    e->addWidget(RadioButtonBuffer, 1, 0);
    e->addWidget(EditBuffer, 1, 1);
    e->addWidget(RadioButtonCorrection, 2, 0, 1, 2);
    e->addWidget(RadioButtonTorus, 3, 0, 1, 2);

    QWidget* modifiers = Page(PageControl, QStringLiteral("Modifiers"), "TabSheetModifiers");
    auto* m = new QHBoxLayout(modifiers);
    m->addWidget(new QLabel(QStringLiteral("Data Modifiers"), modifiers));
    ComboBoxModifiers = new QComboBox(modifiers);
    // The click handler passes on the position of the chosen entry and not its text, so changing
    // the order of these entries changes which modifier is run.
    ComboBoxModifiers->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"),
                                 QStringLiteral("Redefine Variables"), QStringLiteral("Colors")});
    ButtonModifier = new QPushButton(QStringLiteral(">>"), modifiers);
    m->addWidget(ComboBoxModifiers, 1);
    m->addWidget(ButtonModifier);
    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        FrameSelectedShapes->RunModifier(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcRedefineVariables,
                                                                            ComboBoxModifiers->currentIndex()));
    });
    for (QRadioButton* r : {RadioButtonDisregard, RadioButtonBuffer, RadioButtonCorrection, RadioButtonTorus})
        connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    // The default button was checked before the signals were connected, so the initial enabled
    // state has to be set here.
    UpdateEnabled();
}

// With a convex or chosen boundary only "Disregard" and "Correction Factor" remain selectable.
void TFormNearestNeigbhorDispersion::UpdateEnabled() {
    TNearestNeighborFormBase::UpdateEnabled();
    const bool rectangle = RadioButtonRectangle->isChecked();
    // Buffer and torus need the data rectangle; they stay chosen while disabled.
    RadioButtonBuffer->setEnabled(rectangle);
    RadioButtonTorus->setEnabled(rectangle);
    EditBuffer->setEnabled(rectangle);
}

void TFormNearestNeigbhorDispersion::AnalyseLayer(TKVRShapeList* layer) {
    // "Disregard" is the fallback and is therefore not tested for below.
    TNNEdgeMethod method = nemDisregard;
    if (RadioButtonBuffer->isChecked()) method = nemBuffer;
    else if (RadioButtonCorrection->isChecked()) method = nemCorrectionFactor;
    else if (RadioButtonTorus->isChecked()) method = nemTorus;
    // Buffer and torus belong to the data rectangle; with another boundary the
    // points are taken as they are.
    if (!RadioButtonRectangle->isChecked() && (method == nemBuffer || method == nemTorus)) method = nemBuffer;

    const std::vector<TDoublePoint> points = SamplePoints(layer);
    TKVRShapeList* used = nullptr;
    // The torus wraps the layer's own rectangle, without buffer.
    const double buffer = method == nemTorus ? 0.0 : EditBuffer->value();
    // For methods other than the torus the rectangle takes the value of the buffer field, so
    // "Disregard" with the default setting passes 100 as well. "boundary" must stay alive through
    // the calculation, because "used" may point into it.
    std::unique_ptr<TKVRShapeList> boundary = MakeBoundary(layer, points, buffer, used);
    const TDispersionResult r = NearestNeighbourDispersion(points, TNNBoundary(used), method, DefaultSignificanceLevel);

    // The table comes before the status check, so rows already found are shown even when the test
    // stops early. With "Disregard" an empty table is left out; with the other methods it is
    // printed with its titles only.
    if (method != nemDisregard || !r.Rows.empty()) AddTable(layer->Name, r.Rows);
    switch (r.Status) {
    case TDispersionResult::dsPointCount:
        Terminated(QStringLiteral("Point count is %1.  Calcuation terminated.").arg(r.N));
        break;
    case TDispersionResult::dsBoundaryArea:
        Terminated(QStringLiteral("Boundary area is %1.  Calcuation terminated.").arg(Num(r.A)));
        break;
    case TDispersionResult::dsBoundaryPerimeter:
        Terminated(QStringLiteral("Boundary perimeter is %1.  Calcuation terminated.").arg(Num(r.P)));
        break;
    case TDispersionResult::dsOk: {
        ResultsForm->AddBlankLine();
        ResultsForm->SetFirstIndent(10);
        // The tab stop lies 3 units beyond the measured label, so the values after each tab
        // character line up in one column. It has to be set before the lines are added.
        ResultsForm->SetTab(0, ResultsForm->TextWidth(QStringLiteral("Distance Standard Deviation ")) + 3);
        ResultsForm->AddLine(QStringLiteral("Null Hypothesis (Ho).  Points are random."), kGreen);
        ResultsForm->AddLine(QStringLiteral("Mean Distance\t") + Num(r.Mean), kBlack);
        ResultsForm->AddLine(QStringLiteral("Distance Standard Deviation\t") + Num(r.StandardError), kBlack);
        ResultsForm->AddLine(QStringLiteral("Expected Mean Distance\t") + Num(r.Expected), kBlack);
        ResultsForm->AddLine(QStringLiteral("Z Score\t") + Num(r.Z), kBlack);
        ResultsForm->AddLine(QStringLiteral("Z Probability for alpha %1\t%2")
                                 .arg(AlphaShort(DefaultSignificanceLevel), Num(r.ZCritical)),
                             kBlack);
        ResultsForm->AddBlankLine();
        // The sign of Pattern carries the verdict: zero is random, negative is clustered and
        // positive is uniform. It is taken from the result and not worked out again from the Z
        // score printed above.
        if (r.Pattern == 0)
            ResultsForm->AddLine(QStringLiteral("Failed to reject Null Hypothesis (Ho).  A random pattern is indicated."), kGreen);
        else if (r.Pattern < 0)
            ResultsForm->AddLine(QStringLiteral("Reject Null Hypothesis (Ho).  A cluster pattern is indicated."), kRed);
        else
            ResultsForm->AddLine(QStringLiteral("Reject Null Hypothesis (Ho).  A uniform pattern is indicated."), kRed);
        // Indent and tab stop are put back so that the output of the next layer starts with the
        // normal layout.
        ResultsForm->SetFirstIndent(0);
        ResultsForm->ResetTabs();
        break;
    }
    }
    // Depends on the distances and not on the status, so a histogram can appear even after a
    // terminated test.
    if (method != nemDisregard && !r.Distances.empty()) {
        TFrameChart* chart = ResultsForm->AddChart(layer->Name + QStringLiteral(" : Nearest Neighbor Distances"),
                                                   QStringLiteral("Distance"), QStringLiteral("Count"));
        if (chart && chart->AddSeries(layer->Name, ckHistogram)) {
            TDoubleArray values;
            for (double d : r.Distances) values.Add(d);
            // The chart is new, so the series just added is number 0.
            chart->FillHistogram(values, chart->GetSeries(0));
        }
    }
    // A chosen shape leaves this pointer null, so it is not added to the canvas a second time. A
    // made boundary is released to the canvas only if it is to be plotted; otherwise it is deleted
    // when the method ends.
    if (boundary) {
        if (CheckBoxPlotBoundary->isChecked() && FrameSelectedShapes->Canvas())
            FrameSelectedShapes->Canvas()->AddShapeList(boundary.release());
    }
}

// ---- Refined ---------------------------------------------------------------------

TFormNearestNeigbhorRefined::TFormNearestNeigbhorRefined(QWidget* parent)
    : TNearestNeighborFormBase(parent, QStringLiteral("Refined Nearest Neighbor Analysis"),
                               QStringLiteral("FormNearestNeigbhorRefined"), 100000000, 10, 30, false,
                               QStringLiteral("Randomly Sample From Data. "), QStringLiteral("Sample Size :")) {
    QWidget* perm = Page(PageControl, QStringLiteral("Permutations"), "TabSheetPermutations");
    auto* p = new QHBoxLayout(perm);
    CheckBoxPermutations = new QCheckBox(QStringLiteral("Permutations:"), perm);
    CheckBoxPermutations->setObjectName(QStringLiteral("CheckBoxPermutations"));
    SpinEditPermutations = new QSpinBox(perm);
    SpinEditPermutations->setObjectName(QStringLiteral("SpinEditPermutations"));
    // The upper limit stays below 2147483647, the largest value an int can hold.
    SpinEditPermutations->setRange(1, 2100000000);
    SpinEditPermutations->setValue(100);
    p->addWidget(CheckBoxPermutations);
    p->addWidget(SpinEditPermutations);
    p->addStretch();
    connect(CheckBoxPermutations, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });

    QWidget* modifiers = Page(PageControl, QStringLiteral("Modifiers"), "TabSheetModifiers");
    auto* m = new QHBoxLayout(modifiers);
    m->addWidget(new QLabel(QStringLiteral("Data Modifiers"), modifiers));
    ComboBoxModifiers = new QComboBox(modifiers);
    ComboBoxModifiers->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"),
                                 QStringLiteral("Redefine Variables"), QStringLiteral("Colors")});
    ButtonModifier = new QPushButton(QStringLiteral(">>"), modifiers);
    m->addWidget(ComboBoxModifiers, 1);
    m->addWidget(ButtonModifier);
    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        FrameSelectedShapes->RunModifier(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcRedefineVariables,
                                                                            ComboBoxModifiers->currentIndex()));
    });
    UpdateEnabled();
}

void TFormNearestNeigbhorRefined::UpdateEnabled() {
    TNearestNeighborFormBase::UpdateEnabled();
    // "Permutations:" enables the count (the count is used either way).
    SpinEditPermutations->setEnabled(CheckBoxPermutations->isChecked());
}

void TFormNearestNeigbhorRefined::AnalyseLayer(TKVRShapeList* layer) {
    const std::vector<TDoublePoint> points = SamplePoints(layer);
    TKVRShapeList* used = nullptr;
    // This test has no buffer setting, so a rectangle is built with a buffer of 0.
    std::unique_ptr<TKVRShapeList> boundary = MakeBoundary(layer, points, 0.0, used);
    TRefinedSettings settings;
    settings.Permutations = SpinEditPermutations->value();
    settings.Alpha = DefaultSignificanceLevel;
    // The callback is set only when the frame has a progress handler; otherwise settings.Progress
    // keeps its default. It passes on the percentage alone, as a running stage.
    if (FrameSelectedShapes->OnProgress) {
        settings.Progress = [this](int percent) {
            FrameSelectedShapes->OnProgress(this, TProgressStage::psRunning, percent, false, {}, {});
        };
    }
    const TRefinedResult r = RefinedNearestNeighbour(points, TNNBoundary(used), settings);
    // Printed whatever the status, so a test that stops early still shows its table, if only the
    // titles.
    AddTable(layer->Name, r.Rows);
    switch (r.Status) {
    case TRefinedResult::rsPointCount:
        // With N above zero the number of pairs is reported instead of N: N = 5 with no pairs
        // prints a count of 0.
        Terminated(QStringLiteral("Point count is %1.  Calcuation terminated.").arg(r.N > 0 ? int(r.Pairs.size()) : r.N));
        break;
    case TRefinedResult::rsBoundaryArea:
        Terminated(QStringLiteral("Boundary area is %1.  Calcuation terminated.").arg(Num(r.A)));
        break;
    case TRefinedResult::rsOk: {
        ResultsForm->AddBlankLine();
        ResultsForm->SetFirstIndent(10);
        ResultsForm->SetTab(0, ResultsForm->TextWidth(QStringLiteral("Observed Proportion [F(r)] ")) + 3);
        ResultsForm->AddLine(QStringLiteral("Null Hypothesis (Ho).  Points are random."), kGreen);
        ResultsForm->AddLine(QStringLiteral("Total point count [N] \t%1").arg(r.N), kBlack);
        ResultsForm->AddLine(QStringLiteral("Boundary area \t") + Num(r.A), kBlack);
        ResultsForm->AddLine(QStringLiteral("Observed Proportion [F(r)] \t") + Num(r.Observed.F), kBlack);
        ResultsForm->AddLine(QStringLiteral("Expected Proportion [P(r)] \t") + Num(r.Observed.P), kBlack);
        ResultsForm->AddBlankLine();
        ResultsForm->AddLine(QStringLiteral("Permutation count \t%1").arg(r.Permutations), kBlack);
        ResultsForm->AddLine(QStringLiteral("Greater than \t%1").arg(r.Greater), kBlack);
        ResultsForm->AddLine(QStringLiteral("Less than \t%1").arg(r.Less), kBlack);
        ResultsForm->AddLine(QStringLiteral("Equal to \t%1").arg(r.Equal), kBlack);
        ResultsForm->AddLine(QStringLiteral("Alpha value \t") + AlphaShort(settings.Alpha), kBlack);
        ResultsForm->AddLine(QStringLiteral("Probability (p) \t") + Num(r.P), kBlack);
        // Reject decides first, and the direction is named only after a rejection. An F of 0.62
        // against a P of 0.50 then reads as a cluster pattern, and 0.40 against 0.50 as a regular
        // one. If the two are equal, no direction is printed.
        if (!r.Reject) {
            ResultsForm->AddLine(QStringLiteral("Failed to reject Null Hypothesis.  A random pattern is indicated."), kGreen);
        } else {
            ResultsForm->AddLine(QStringLiteral("Reject Null Hypothesis."), kRed);
            if (r.Observed.F < r.Observed.P)
                ResultsForm->AddLine(QStringLiteral("F(r) < P(r), a regular pattern is indicated."), kGreen);
            else if (r.Observed.F > r.Observed.P)
                ResultsForm->AddLine(QStringLiteral("F(r) > P(r), a cluster pattern is indicated."), kGreen);
        }
        ResultsForm->SetFirstIndent(0);
        ResultsForm->ResetTabs();
        break;
    }
    }
    // This comes after the results because the test reads the boundary through "used". Ownership
    // goes to the canvas only when all three conditions hold.
    if (boundary && CheckBoxPlotBoundary->isChecked() && FrameSelectedShapes->Canvas())
        FrameSelectedShapes->Canvas()->AddShapeList(boundary.release());
}
