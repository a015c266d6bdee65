/*
 * Analyses point layers as paths and shows the outcome as charts, reports, tables and optional
 * line layers. The dialog turns its check boxes into a TMovementSettings, copies it to the results
 * window and has AnalysisRun pass each layer to that window's AnalysePath. The calculation itself
 * is done by the free function AnalysePath; the results window only presents what it returns. The
 * canvas and callbacks live in the selection frame and are copied to the results window when the
 * dialog is shown, so they must be set on the frame first.
 */
#include "homerange/ui/MovementsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ui/DataModuleGlobal.h"
#include "display/DataFileList.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ReportReplay.h"
#include "homerange/ui/SpaceTimeDialogSupport.h"
#include "model/Exception.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

// ---------------------------------------------------------------------------
// Results window

TFormMovementsResults::TFormMovementsResults(QWidget* parent) : TFormGenericResults(parent) {
    setObjectName(QStringLiteral("FormMovementsResults"));
    setWindowTitle(QStringLiteral("Movement Results"));
}

void TFormMovementsResults::Run(TDataFileList& list) {
    try {
        AnalyseLayers(list);
    } catch (...) {
        // The exception is caught only so that results from the layers already finished become
        // visible; it then goes on to the caller unchanged.
        show();
        throw;
    }
    show();
}

void TFormMovementsResults::AnalyseLayers(TDataFileList& list) {
    for (int i = 0; i < list.Count(); ++i) AnalysePath(list.GetItem(i));
}

void TFormMovementsResults::AnalysePath(TKVRShapeList* layer) {
    if (!layer) return;
    // The leading :: picks the free function. Without it the name would resolve to this member,
    // which takes a single argument.
    TMovementLayerResult r = ::AnalysePath(layer, Settings);
    // One arrow per step from the origin, in the layer's pen colour.
    TFrameChart* chart = AddChart(QStringLiteral("Movement Directions"), QString(), QString());
    chart->AddSeries(layer->Name, ckArrow);
    // The series just added is the last one of the chart, hence the index count minus one.
    TChartSeries* arrows = chart->GetSeries(chart->Chart()->SeriesCount() - 1);
    arrows->XValues.DateTime = false;
    arrows->YValues.DateTime = false;
    arrows->Pointer.HorizSize = 7;
    arrows->Pointer.VertSize = 7;
    arrows->SeriesColor = clChartBlack;
    const TChartColor pen = TChartColor(layer->Styles().Pen.Color);
    for (const TMovementStep& step : r.Path.Steps) {
        // A step without a direction has no arrow to draw, though it still belongs to the path's
        // table.
        if (!step.HasDirection) continue;
        // The arrows show displacement, not position: a step with Dx 3 and Dy 4 runs from (0, 0)
        // to (3, 4) wherever on the path it was made.
        arrows->AddArrow(0.0, 0.0, step.Dx, step.Dy);
        // Recolours the arrow just added, so this must directly follow AddArrow. The black set on
        // the series above stays the series' own colour.
        arrows->Colors.back() = pen;
    }
    ReplayReport(*this, r.Report);
    if (r.VectorLayer) {
        // release gives up ownership, so the result no longer deletes the layer when this method
        // ends. The layer is placed after its source layer.
        PlaceLayerAfter(Canvas, layer, r.VectorLayer.release());
        ++m_vectorLayers;
    }
    AddTable(layer->Name, r.Path.Table);
    UpdateTabs();
}

// Selects the first data entry on opening. Setting the current row is not a click, so the click
// handler is called by hand to display that entry. The results page is chosen last, so the window
// opens on it whatever the handler did.
void TFormMovementsResults::showEvent(QShowEvent* event) {
    TFormGenericResults::showEvent(event);
    if (FrameResults->ListBoxData->count() > 0) {
        FrameResults->ListBoxData->setCurrentRow(0);
        FrameResults->ListBoxDataClick(0);
    }
    FrameResults->PageControl->setCurrentWidget(FrameResults->TabSheetResults);
}

// ---------------------------------------------------------------------------
// Dialog

TMovementsForm::TMovementsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MovementsForm"));
    setWindowTitle(QStringLiteral("Movements"));
    setMinimumSize(450, 450);
    SelectedShapes = CreatePointShapesFrame(this);
    PageControl1 = CreatePageControl(this);

    // Calculations
    auto* calc = new QWidget;
    auto* circular = new QGroupBox(QStringLiteral("Circular Statistics"), calc);
    CheckBoxRayleighsTest = NamedCheckBox(circular, "CheckBoxRayleighsTest", QStringLiteral("Rayleigh's Mean Directionality Test"), true);
    CheckBoxRaoTest = NamedCheckBox(circular, "CheckBoxRaoTest", QStringLiteral("Rao's Spacing Test"), true);
    RadioGroup1 = new QGroupBox(QStringLiteral("Output : "), circular);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    CheckBox3 = NamedCheckBox(RadioGroup1, "CheckBox3", QStringLiteral("Mean Direction"), true);
    CheckBox4 = NamedCheckBox(RadioGroup1, "CheckBox4", QStringLiteral("Direction Vector"), true);
    auto* outLayout = new QVBoxLayout(RadioGroup1);
    outLayout->addWidget(CheckBox3);
    outLayout->addWidget(CheckBox4);
    auto* circularLayout = new QVBoxLayout(circular);
    circularLayout->addWidget(CheckBoxRayleighsTest);
    circularLayout->addWidget(CheckBoxRaoTest);
    circularLayout->addWidget(RadioGroup1);
    auto* directional = new QGroupBox(QStringLiteral("Directional Statistics"), calc);
    RunsTestCheckBox = NamedCheckBox(directional, "RunsTestCheckBox", QStringLiteral("Runs Test"), false);
    AverageRunsCheckBox = NamedCheckBox(directional, "AverageRunsCheckBox", QStringLiteral("Moving Averages"), false);
    SpinEditMovingAverage = new QSpinBox(directional);
    SpinEditMovingAverage->setObjectName(QStringLiteral("SpinEditMovingAverage"));
    // A moving average needs at least one value, so the window size starts at 1. The box stays
    // disabled until Moving Averages is ticked.
    SpinEditMovingAverage->setRange(1, 10000);
    SpinEditMovingAverage->setValue(1);
    SpinEditMovingAverage->setEnabled(false);
    auto* dirLayout = new QVBoxLayout(directional);
    dirLayout->addWidget(RunsTestCheckBox);
    auto* maRow = new QHBoxLayout;
    maRow->addWidget(AverageRunsCheckBox);
    maRow->addWidget(SpinEditMovingAverage);
    dirLayout->addLayout(maRow);
    dirLayout->addStretch();
    auto* calcLayout = new QHBoxLayout(calc);
    calcLayout->addWidget(circular);
    calcLayout->addWidget(directional);
    PageControl1->addTab(calc, QStringLiteral("Calculations"));

    // Output
    auto* output = new QWidget;
    auto* runsGroup = new QGroupBox(QStringLiteral("Runs Test : "), output);
    CheckBoxDistances = NamedCheckBox(runsGroup, "CheckBoxDistances", QStringLiteral("Distances"), true);
    CheckBoxAngles = NamedCheckBox(runsGroup, "CheckBoxAngles", QStringLiteral("Angles"), true);
    CheckBoxVelocities = NamedCheckBox(runsGroup, "CheckBoxVelocities", QStringLiteral("Velocities"), false);
    auto* runsLayout = new QVBoxLayout(runsGroup);
    runsLayout->addWidget(CheckBoxDistances);
    runsLayout->addWidget(CheckBoxAngles);
    runsLayout->addWidget(CheckBoxVelocities);
    CheckBoxAngleChange = NamedCheckBox(output, "CheckBoxAngleChange", QStringLiteral("Angular Change"), true);
    CheckBoxDriectionChange = NamedCheckBox(output, "CheckBoxDriectionChange", QStringLiteral("Direction Changes"), true);
    auto* outputLayout = new QHBoxLayout(output);
    outputLayout->addWidget(runsGroup);
    auto* changes = new QVBoxLayout;
    changes->addWidget(CheckBoxAngleChange);
    changes->addWidget(CheckBoxDriectionChange);
    changes->addStretch();
    outputLayout->addLayout(changes);
    PageControl1->addTab(output, QStringLiteral("Output"));

    // Plots
    auto* plots = new QWidget;
    CheckBoxVectorPlots = NamedCheckBox(plots, "CheckBoxVectorPlots", QStringLiteral("Vector Plots :"), true);
    RadioGroupArrows = new QGroupBox(plots);
    RadioGroupArrows->setObjectName(QStringLiteral("RadioGroupArrows"));
    auto* arrowsLayout = new QVBoxLayout(RadioGroupArrows);
    // The order of these captions is the meaning of ArrowPlacement: 0 for end, 1 for middle and 2
    // for both, as ReadSettings stores the button's index.
    const QString arrowCaptions[] = {QStringLiteral("End Arrows"), QStringLiteral("Middle Arrows"),
                                     QStringLiteral("End and Middle Arrows")};
    for (int i = 0; i < 3; ++i) {
        ArrowButtons[i] = new QRadioButton(arrowCaptions[i], RadioGroupArrows);
        ArrowButtons[i]->setObjectName(QStringLiteral("RadioGroupArrowsItem%1").arg(i));
        arrowsLayout->addWidget(ArrowButtons[i]);
    }
    // Radio buttons with one parent exclude each other but start with none checked, so a first
    // choice is made here.
    ArrowButtons[0]->setChecked(true);
    auto* plotsLayout = new QHBoxLayout(plots);
    plotsLayout->addWidget(CheckBoxVectorPlots, 0, Qt::AlignTop);
    plotsLayout->addWidget(RadioGroupArrows);
    PageControl1->addTab(plots, QStringLiteral("Plots"));

    // Modifiers
    auto* modifiers = new QWidget;
    ComboBoxModifiers = ModifierCombo(modifiers, QStringLiteral("ComboBoxModifiers"));
    DataModifiersGoButton = new QPushButton(QStringLiteral(">>"), modifiers);
    DataModifiersGoButton->setObjectName(QStringLiteral("DataModifiersGoButton"));
    auto* modLayout = new QHBoxLayout(modifiers);
    modLayout->addWidget(ComboBoxModifiers);
    modLayout->addWidget(DataModifiersGoButton);
    modLayout->addStretch();
    PageControl1->addTab(modifiers, QStringLiteral("Modifiers"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedShapes, 1);
    layout->addWidget(PageControl1, 0, Qt::AlignHCenter);
    resize(480, 520);

    // The window has both a Qt parent and a unique_ptr. The pointer is destroyed before the
    // QDialog base deletes its children, and a deleted child leaves its parent's list, so the
    // window is deleted just once.
    m_results = std::make_unique<TFormMovementsResults>(this);
    // With the window flag it opens as a separate top-level window despite having a parent.
    m_results->setWindowFlag(Qt::Window);
    m_results->AddHeading(windowTitle());

    connect(CheckBoxVectorPlots, &QCheckBox::toggled, this, &TMovementsForm::CheckBoxVectorPlotsClick);
    connect(AverageRunsCheckBox, &QCheckBox::toggled, this, &TMovementsForm::AverageRunsCheckBoxClick);
    connect(RunsTestCheckBox, &QCheckBox::toggled, this, &TMovementsForm::RunsTestCheckBoxClick);
    connect(DataModifiersGoButton, &QPushButton::clicked, this, &TMovementsForm::DataModifiersGoButtonClick);
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TMovementsForm::BitBtnHelpClick);
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, &TMovementsForm::CalculateButtonClick);
    connect(SelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The toggled signals fire only on a change, so the enabled states for the starting values are
    // set by hand. Runs Test and Moving Averages both start off, which greys the two change boxes.
    CheckBoxVectorPlotsClick();
    RunsTestCheckBoxClick();
}

TMovementsForm::~TMovementsForm() {
    // The child widgets still exist here, because Qt deletes them later in the base destructor;
    // their values can therefore still be read. The data module may be absent, and then nothing is
    // saved.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->SaveFormSettings(this);
}

void TMovementsForm::SetCanvas(TKVRGISImage* canvas) { SelectedShapes->AttachCanvas(canvas); }

void TMovementsForm::showEvent(QShowEvent* event) {
    // Restoring comes before the enabled states are worked out below, since those depend on the
    // restored ticks. A restored value equal to the current one sends no signal, so the handlers
    // are called directly.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->RestoreFormSettings(this);
    // The canvas and callbacks can be assigned to the frame after construction, so the results
    // window takes its copies at each show.
    m_results->Canvas = SelectedShapes->Canvas();
    m_results->OnProgress = SelectedShapes->OnProgress;
    m_results->FrameResults->SetOutputLog(SelectedShapes->Outputlog);
    m_results->RYNOnHelp = SelectedShapes->RYNOnHelp;
    // Capturing this is sound in lifetime because the dialog owns the results window. Help asked
    // for there opens the dialog's own topic.
    m_results->FrameResults->SetHelpCallback([this] { BitBtnHelpClick(); });
    CheckBoxVectorPlotsClick();
    AverageRunsCheckBoxClick();
    QDialog::showEvent(event);
}

void TMovementsForm::resizeEvent(QResizeEvent* event) {
    // The base class handles the new size first; the page control is then centred by the frame.
    QDialog::resizeEvent(event);
    SelectedShapes->CenterControl(PageControl1);
}

TMovementSettings TMovementsForm::ReadSettings() const {
    TMovementSettings s;
    s.RayleighsTest = CheckBoxRayleighsTest->isChecked();
    s.RaoTest = CheckBoxRaoTest->isChecked();
    s.RunsTest = RunsTestCheckBox->isChecked();
    s.MovingAverages = AverageRunsCheckBox->isChecked();
    s.MovingAverageWindow = SpinEditMovingAverage->value();
    s.Distances = CheckBoxDistances->isChecked();
    s.Angles = CheckBoxAngles->isChecked();
    s.Velocities = CheckBoxVelocities->isChecked();
    s.AngularChange = CheckBoxAngleChange->isChecked();
    s.DirectionChanges = CheckBoxDriectionChange->isChecked();
    s.VectorPlots = CheckBoxVectorPlots->isChecked();
    // The index of the checked button is the placement. With none checked, the default of
    // TMovementSettings stays.
    for (int i = 0; i < 3; ++i)
        if (ArrowButtons[i]->isChecked()) s.ArrowPlacement = i;
    return s;
}

void TMovementsForm::CheckBoxVectorPlotsClick() { RadioGroupArrows->setEnabled(CheckBoxVectorPlots->isChecked()); }

void TMovementsForm::AverageRunsCheckBoxClick() {
    TFrameSelectedShapes::SetControlEnabled(SpinEditMovingAverage, AverageRunsCheckBox->isChecked());
    // Moving averages also count towards enabling the change boxes, so the other handler has to
    // run as well.
    RunsTestCheckBoxClick();
}

void TMovementsForm::RunsTestCheckBoxClick() {
    // Either test is enough to enable the change outputs. Greying a box leaves its tick as it was,
    // and ReadSettings reads the tick, not the enabled state.
    const bool on = RunsTestCheckBox->isChecked() || AverageRunsCheckBox->isChecked();
    CheckBoxDriectionChange->setEnabled(on);
    CheckBoxAngleChange->setEnabled(on);
}

void TMovementsForm::DataModifiersGoButtonClick() {
    static const int kinds[] = {0, 1, 3}; // "Output Log" opens the layer's file variables
    const int i = ComboBoxModifiers->currentIndex();
    // The table maps the position in the combo box to a modifier kind: 0 and 1 stay the same,
    // while the third entry, position 2, becomes kind 3. No selection gives -1 and does nothing.
    if (i >= 0 && i < 3) SelectedShapes->RunModifier(kinds[i]);
}

void TMovementsForm::BitBtnHelpClick() {
    if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("movements.htm"));
}

void TMovementsForm::CalculateButtonClick() {
    // The settings are read once before the run, so every layer is analysed with the same values.
    m_results->Settings = ReadSettings();
    // Taken again because the frame may have been given another canvas since the dialog was shown.
    m_results->Canvas = SelectedShapes->Canvas();
    AnalysisRun run(*SelectedShapes, this);
    // Records whether the run reached a layer at all; if it did not, the results window is not
    // opened.
    bool ran = false;
    run.Execute([&](TKVRShapeList* layer, int) {
        ran = true;
        m_results->AnalysePath(layer);
    });
    if (ran) m_results->show();
}
