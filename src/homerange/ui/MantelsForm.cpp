/*
 * Builds a tabbed dialog that gathers the options of a space-time clustering test, runs the test
 * on the point layers chosen in the shared layer frame, and shows reports and permutation charts
 * in a results window. The widgets themselves hold the state: showing the dialog restores them
 * from the data module, destroying it saves them, and ReadSettings copies them into a plain
 * settings struct when a run starts. CalculateButtonClick passes that struct to AnalyseSpaceTime
 * for a layer, replays the report it returns and hands its permutation values to
 * AddPermutationChart. The remaining handlers keep dependent controls in step or pass requests on
 * to the frame.
 */
#include "homerange/ui/MantelsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FileVariablesUnit.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ReportReplay.h"
#include "homerange/ui/SpaceTimeDialogSupport.h"
#include "model/GISShapeList.h"

namespace {

QDoubleSpinBox* NumberEdit(QWidget* parent, const char* name, double value) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(5);
    e->setRange(0.00001, 10000000);
    e->setValue(value);
    return e;
}

} // namespace

// Pages are created without a parent and get one from addTab, so Qt's parent chain deletes them
// along with the controls on them. Signals are connected last, so the initial values set here
// trigger none of the handlers.
TMantelsForm::TMantelsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MantelsForm"));
    setWindowTitle(QStringLiteral("Space Time Clustering"));
    SelectedShapes = CreatePointShapesFrame(this);
    PageControl1 = CreatePageControl(this);

    auto* test = new QWidget;
    CheckBoxKnoxTest = NamedCheckBox(test, "CheckBoxKnoxTest", QStringLiteral("Knox Test"), true);
    CheckBoxMantelsUTest = NamedCheckBox(test, "CheckBoxMantelsUTest", QStringLiteral("Mantel's U Test"), false);
    DBNumberEditEhCriticalDistance = NumberEdit(test, "DBNumberEditEhCriticalDistance", 1.0);
    DBNumberEditEhCriticalTimeDifference = NumberEdit(test, "DBNumberEditEhCriticalTimeDifference", 1.0);
    auto* testLayout = new QFormLayout(test);
    testLayout->addRow(CheckBoxKnoxTest);
    testLayout->addRow(CheckBoxMantelsUTest);
    testLayout->addRow(QStringLiteral("Critical Distance :"), DBNumberEditEhCriticalDistance);
    testLayout->addRow(QStringLiteral("Critical Time Difference :"), DBNumberEditEhCriticalTimeDifference);
    PageControl1->addTab(test, QStringLiteral("Test Type"));

    auto* output = new QWidget;
    CheckBoxCharts = NamedCheckBox(output, "CheckBoxCharts", QStringLiteral("Plot Charts"), true);
    CheckBoxPrintStats = NamedCheckBox(output, "CheckBoxPrintStats", QStringLiteral("Print Statistics"), true);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(CheckBoxCharts);
    outputLayout->addWidget(CheckBoxPrintStats);
    outputLayout->addStretch();
    PageControl1->addTab(output, QStringLiteral("Output"));

    auto* perm = new QWidget;
    CheckBoxPermutations = NamedCheckBox(perm, "CheckBoxPermutations", QStringLiteral("Permutations:"), false);
    DBNumberEditEhPermutations = new QSpinBox(perm);
    DBNumberEditEhPermutations->setObjectName(QStringLiteral("DBNumberEditEhPermutations"));
    // The upper limit stays below the largest 32-bit int, 2147483647, which is the type the spin
    // box works in.
    DBNumberEditEhPermutations->setRange(1, 2100000000);
    DBNumberEditEhPermutations->setValue(100);
    // Matches the unticked box beside it; from then on CheckBoxPermutationsClick keeps the two in
    // step.
    DBNumberEditEhPermutations->setEnabled(false);
    auto* permLayout = new QFormLayout(perm);
    permLayout->addRow(CheckBoxPermutations, DBNumberEditEhPermutations);
    PageControl1->addTab(perm, QStringLiteral("Permutations"));

    auto* transforms = new QWidget;
    ComboBoxDataTransform = new QComboBox(transforms);
    ComboBoxDataTransform->setObjectName(QStringLiteral("ComboBoxDataTransform"));
    // The order matters, as ReadSettings passes on the index and not the text: 0 is None, 1
    // Reciprocal, 2 Log (10), 3 Ln.
    ComboBoxDataTransform->addItems({"None", "Reciprocal", "Log (10)", "Ln"});
    // Filling an empty combo box selects its first item, so the selection is cleared again. Until
    // an item is picked or restored, Transform is -1, which differs from the 0 of "None".
    ComboBoxDataTransform->setCurrentIndex(-1);
    DBNumberEditEhZeroDistCorrection = NumberEdit(transforms, "DBNumberEditEhZeroDistCorrection", 1.0);
    DBNumberEditEhZeroTimeCorrection = NumberEdit(transforms, "DBNumberEditEhZeroTimeCorrection", 1.0);
    auto* transformLayout = new QFormLayout(transforms);
    transformLayout->addRow(QStringLiteral("Data Transform :"), ComboBoxDataTransform);
    transformLayout->addRow(QStringLiteral("Zero Distance Correction :"), DBNumberEditEhZeroDistCorrection);
    transformLayout->addRow(QStringLiteral("Zero Time Correction :"), DBNumberEditEhZeroTimeCorrection);
    PageControl1->addTab(transforms, QStringLiteral("Data Transforms"));

    auto* modifiers = new QWidget;
    DBComboBoxEhModifiers = ModifierCombo(modifiers, QStringLiteral("DBComboBoxEhModifiers"));
    DataModifiersGoButton = new QPushButton(QStringLiteral(">>"), modifiers);
    DataModifiersGoButton->setObjectName(QStringLiteral("DataModifiersGoButton"));
    auto* modLayout = new QHBoxLayout(modifiers);
    modLayout->addWidget(DBComboBoxEhModifiers);
    modLayout->addWidget(DataModifiersGoButton);
    modLayout->addStretch();
    PageControl1->addTab(modifiers, QStringLiteral("Modifiers"));

    ButtonDefineTimeFields = new QPushButton(QStringLiteral("&Temporal Fields..."), this);
    ButtonDefineTimeFields->setObjectName(QStringLiteral("ButtonDefineTimeFields"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedShapes, 1);
    layout->addWidget(PageControl1, 0, Qt::AlignHCenter);
    layout->addWidget(ButtonDefineTimeFields, 0, Qt::AlignLeft);
    resize(470, 520);

    // The smart pointer destroys this window before the base class deletes its remaining children,
    // and a destroyed child leaves its parent's list, so having both owners does not delete it
    // twice.
    m_results = std::make_unique<TFormGenericResults>(this);
    // With a parent it could otherwise be embedded in the dialog; the flag makes it a window of
    // its own.
    m_results->setWindowFlag(Qt::Window);
    m_results->setWindowTitle(QStringLiteral("Results"));

    connect(SelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { SelectedShapesKVRLegendListCheck(); });
    connect(SelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this,
            &TMantelsForm::SelectedShapesKVRLegendListCheck);
    connect(ButtonDefineTimeFields, &QPushButton::clicked, this, &TMantelsForm::ButtonDefineTimeFieldsClick);
    // "clicked" fires for the user's action but not for setChecked, so setting this box from code
    // leaves the permutations box alone. The next connection uses "toggled" because that box is
    // also changed from code, and the count must follow then too.
    connect(CheckBoxMantelsUTest, &QCheckBox::clicked, this, &TMantelsForm::CheckBoxMantelsUTestClick);
    connect(CheckBoxPermutations, &QCheckBox::toggled, this, &TMantelsForm::CheckBoxPermutationsClick);
    connect(DataModifiersGoButton, &QPushButton::clicked, this, &TMantelsForm::DataModifiersGoButtonClick);
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TMantelsForm::BitBtnHelpClick);
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, &TMantelsForm::CalculateButtonClick);
    connect(SelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Saving works here because the child widgets are still alive: the base class deletes them only
// after this body ends. Without a data module nothing is saved.
TMantelsForm::~TMantelsForm() {
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->SaveFormSettings(this);
}

void TMantelsForm::SetCanvas(TKVRGISImage* canvas) { SelectedShapes->AttachCanvas(canvas); }

// Runs at each show, not just the first, and takes the output log the frame holds at that moment.
void TMantelsForm::showEvent(QShowEvent* event) {
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->RestoreFormSettings(this);
    m_results->FrameResults->SetOutputLog(SelectedShapes->Outputlog);
    // Needed after the restore, since a box whose state did not change emits no "toggled" and the
    // count's enabled state could be left out of step.
    CheckBoxPermutationsClick();
    QDialog::showEvent(event);
}

// The base class handles the event first, then the tab control is centred again for the new size.
void TMantelsForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SelectedShapes->CenterControl(PageControl1);
}

// Copies values whether or not the option they belong to is ticked; a count of 100, for instance,
// is passed along with Permutations false.
TSpaceTimeSettings TMantelsForm::ReadSettings() const {
    TSpaceTimeSettings s;
    s.Knox = CheckBoxKnoxTest->isChecked();
    s.Mantel = CheckBoxMantelsUTest->isChecked();
    s.CriticalDistance = DBNumberEditEhCriticalDistance->value();
    s.CriticalTime = DBNumberEditEhCriticalTimeDifference->value();
    s.PlotCharts = CheckBoxCharts->isChecked();
    s.PrintStatistics = CheckBoxPrintStats->isChecked();
    s.Permutations = CheckBoxPermutations->isChecked();
    s.PermutationCount = DBNumberEditEhPermutations->value();
    s.Transform = ComboBoxDataTransform->currentIndex();
    s.ZeroDistance = DBNumberEditEhZeroDistCorrection->value();
    s.ZeroTime = DBNumberEditEhZeroTimeCorrection->value();
    return s;
}

// Borrows the frame's own decision: temporal fields can be defined exactly when Calculate is
// enabled, so the frame must have updated that button before it emits the signals connected here.
void TMantelsForm::SelectedShapesKVRLegendListCheck() {
    ButtonDefineTimeFields->setEnabled(SelectedShapes->CalculateButton->isEnabled());
}

// The form is modal and lives only for this call, working on the frame's own legend list and help
// handler.
void TMantelsForm::ButtonDefineTimeFieldsClick() {
    TFileVariablesForm form(this);
    form.SetLegend(SelectedShapes->KVRLegendList);
    form.RYNOnHelp = SelectedShapes->RYNOnHelp;
    form.exec();
}

// Copies the state both ways: ticking Mantel's U ticks Permutations, and unticking it clears
// Permutations even if that was ticked by hand. The user may still change Permutations on its own
// afterwards.
void TMantelsForm::CheckBoxMantelsUTestClick() { CheckBoxPermutations->setChecked(CheckBoxMantelsUTest->isChecked()); }

// The count is read only with "Permutations:" ticked, so the box enables it.
void TMantelsForm::CheckBoxPermutationsClick() {
    TFrameSelectedShapes::SetControlEnabled(DBNumberEditEhPermutations, CheckBoxPermutations->isChecked());
}

// Only the first two entries run a modifier. Any other index, including -1 for no selection, just
// repaints the legend.
void TMantelsForm::DataModifiersGoButtonClick() {
    const int i = DBComboBoxEhModifiers->currentIndex();
    if (i == 0 || i == 1) SelectedShapes->RunModifier(i);
    else SelectedShapes->KVRLegendList->update();
}

void TMantelsForm::BitBtnHelpClick() {
    if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("space_time_clusters.htm"));
}

// Adds one bar chart per call, with the values in the order given and x counted from 0, so three
// values stand at 0, 1 and 2.
void TMantelsForm::AddPermutationChart(const QString& title, const QString& layerName, const std::vector<double>& values) {
    TFrameChart* chart = m_results->AddChart(title, QStringLiteral("Permutations"), QStringLiteral("Test Value"));
    chart->AddSeries(layerName, ckBar);
    // The series just added is the last one, hence count minus one.
    TChartSeries* bars = chart->GetSeries(chart->Chart()->SeriesCount() - 1);
    for (std::size_t k = 0; k < values.size(); ++k) bars->AddXY(double(k), values[k]);
}

void TMantelsForm::CalculateButtonClick() {
    // Read once before the run, so a change made in the dialog meanwhile does not give layers
    // different settings.
    const TSpaceTimeSettings s = ReadSettings();
    AnalysisRun run(*SelectedShapes, this);
    // The callback captures locals such as the settings by reference, so it must not be kept
    // beyond this call.
    run.Execute([&](TKVRShapeList* layer, int) {
        const TSpaceTimeLayerResult r = AnalyseSpaceTime(layer, s, PermutationSource, SelectedShapes->OnProgress);
        ReplayReport(*m_results, r.Report);
        // The Knox chart needs a positive P() and at least two values, while the Mantel chart
        // below needs just one. With a single value in each list only the Mantel chart appears.
        if (s.PlotCharts && s.P() > 0 && r.KnoxValues.size() > 1)
            AddPermutationChart(QStringLiteral("Knox Permutation Test"), r.Name, r.KnoxValues);
        if (s.PlotCharts && !r.MantelValues.empty())
            AddPermutationChart(QStringLiteral("Mantels U Permutation Test"), r.Name, r.MantelValues);
        // Comes after the report and charts of the layer are in, and inside the callback, so
        // results show up layer by layer.
        m_results->UpdateTabs();
        m_results->show();
    });
}
