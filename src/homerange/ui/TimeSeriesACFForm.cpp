/*
 * Runs a dialog that computes autocorrelations for the selected point layers and shows them in a
 * results window it keeps for its whole life. Calculate hands each layer to AnalyseLayer, which
 * reads the controls, runs the analysis, and then writes reports, tables and correlograms into
 * that window. The check box handlers only enable or disable dependent controls, and ReadSettings
 * in turn ignores a test whose box is disabled. Saved control values are restored on show and
 * written back on destruction.
 */
#include "homerange/ui/TimeSeriesACFForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ui/DataModuleGlobal.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ReportReplay.h"
#include "homerange/ui/SpaceTimeDialogSupport.h"
#include "model/GISShapeList.h"

TTimeSeriesACFForm::TTimeSeriesACFForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TimeSeriesACFForm"));
    setWindowTitle(QStringLiteral("Time Series Autocorrelation Function"));
    SelectedShapes = CreatePointShapesFrame(this);
    PageControl1 = CreatePageControl(this);

    // The page is created without a parent because addTab gives it one. Its controls are parented
    // to the page, so they are deleted along with the tab widget.
    auto* test = new QWidget;
    DBNumberEditEhLags = new QSpinBox(test);
    DBNumberEditEhLags->setObjectName(QStringLiteral("DBNumberEditEhLags"));
    DBNumberEditEhLags->setRange(0, 10000000);
    DBNumberEditEhLags->setValue(0);
    CheckBoxRemoveLinearTrend = NamedCheckBox(test, "CheckBoxRemoveLinearTrend", QStringLiteral("Remove Linear Trend"), false);
    TimeIntervalCheckBox = NamedCheckBox(test, "TimeIntervalCheckBox", QStringLiteral("Time Interval:"), false);
    DBNumberEditEhTimeInterval = new QDoubleSpinBox(test);
    DBNumberEditEhTimeInterval->setObjectName(QStringLiteral("DBNumberEditEhTimeInterval"));
    DBNumberEditEhTimeInterval->setDecimals(3);
    DBNumberEditEhTimeInterval->setRange(0, 1e9);
    DBNumberEditEhTimeInterval->setValue(1.0);
    // The interval and its unit start disabled to match the unticked box;
    // TimeIntervalCheckBoxClick keeps them in step afterwards.
    DBNumberEditEhTimeInterval->setEnabled(false);
    DBComboBoxEhTimeType = new QComboBox(test);
    DBComboBoxEhTimeType->setObjectName(QStringLiteral("DBComboBoxEhTimeType"));
    DBComboBoxEhTimeType->addItems({"Default", "Days", "Weeks", "Months", "Years", "Seconds", "Minutes", "Hours"});
    DBComboBoxEhTimeType->setEnabled(false);
    auto* testLayout = new QFormLayout(test);
    testLayout->addRow(QStringLiteral("Number Of Lags:"), DBNumberEditEhLags);
    testLayout->addRow(CheckBoxRemoveLinearTrend);
    testLayout->addRow(TimeIntervalCheckBox, DBNumberEditEhTimeInterval);
    testLayout->addRow(QStringLiteral("Time Type:"), DBComboBoxEhTimeType);
    PageControl1->addTab(test, QStringLiteral("Test Type"));

    auto* output = new QWidget;
    PlotCheckBox = NamedCheckBox(output, "PlotCheckBox", QStringLiteral("Plot Graphs"), true);
    PrintCheckBox = NamedCheckBox(output, "PrintCheckBox", QStringLiteral("Print Statistics"), false);
    // These three boxes start disabled because Print Statistics starts unticked, and
    // PrintCheckBoxClick enables them together.
    SummariesCheckBox = NamedCheckBox(output, "SummariesCheckBox", QStringLiteral("Summaries"), false, false);
    RunsTestCheckBox = NamedCheckBox(output, "RunsTestCheckBox", QStringLiteral("Runs Test"), false, false);
    LjungBoxQCheckBox = NamedCheckBox(output, "LjungBoxQCheckBox", QStringLiteral("Ljung-Box Q"), false, false);
    auto* outputLayout = new QVBoxLayout(output);
    for (QWidget* w : {static_cast<QWidget*>(PlotCheckBox), static_cast<QWidget*>(PrintCheckBox),
                       static_cast<QWidget*>(SummariesCheckBox), static_cast<QWidget*>(RunsTestCheckBox),
                       static_cast<QWidget*>(LjungBoxQCheckBox)})
        outputLayout->addWidget(w);
    PageControl1->addTab(output, QStringLiteral("Output"));

    auto* perm = new QWidget;
    PermutationsCheckBox = NamedCheckBox(perm, "PermutationsCheckBox", QStringLiteral("Permutations:"), false);
    DBNumberEditEhPermutations = new QSpinBox(perm);
    DBNumberEditEhPermutations->setObjectName(QStringLiteral("DBNumberEditEhPermutations"));
    // The upper limit stays just below 2147483647, the largest value a 32-bit int and so the spin
    // box can hold.
    DBNumberEditEhPermutations->setRange(1, 2100000000);
    DBNumberEditEhPermutations->setValue(100);
    DBNumberEditEhPermutations->setEnabled(false);
    auto* permLayout = new QFormLayout(perm);
    permLayout->addRow(PermutationsCheckBox, DBNumberEditEhPermutations);
    PageControl1->addTab(perm, QStringLiteral("Permutations"));

    auto* modifiers = new QWidget;
    DBComboBoxEhModifiers = ModifierCombo(modifiers, QStringLiteral("DBComboBoxEhModifiers"));
    DataModifiersGoButton = new QPushButton(QStringLiteral(">>"), modifiers);
    DataModifiersGoButton->setObjectName(QStringLiteral("DataModifiersGoButton"));
    auto* modLayout = new QHBoxLayout(modifiers);
    modLayout->addWidget(DBComboBoxEhModifiers);
    modLayout->addWidget(DataModifiersGoButton);
    modLayout->addStretch();
    PageControl1->addTab(modifiers, QStringLiteral("Modifiers"));

    BitBtnTestFields = new QPushButton(QStringLiteral("Test Fields..."), this);
    BitBtnTestFields->setObjectName(QStringLiteral("BitBtnTestFields"));
    BitBtnTestFields->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedShapes, 1);
    layout->addWidget(PageControl1);
    resize(460, 500);

    // The window has this dialog as its parent and is also held by a unique_ptr. The member is
    // destroyed before QObject deletes the children, and a deleted child leaves its parent's list,
    // so it is freed once.
    m_results = std::make_unique<TFormGenericResults>(this);
    // Without this flag a plain child widget would be drawn inside the dialog instead of in a
    // window of its own.
    m_results->setWindowFlag(Qt::Window);
    m_results->setWindowTitle(windowTitle() + QStringLiteral(" Results"));

    connect(TimeIntervalCheckBox, &QCheckBox::toggled, this, &TTimeSeriesACFForm::TimeIntervalCheckBoxClick);
    connect(PrintCheckBox, &QCheckBox::toggled, this, &TTimeSeriesACFForm::PrintCheckBoxClick);
    connect(DataModifiersGoButton, &QPushButton::clicked, this, &TTimeSeriesACFForm::DataModifiersGoButtonClick);
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TTimeSeriesACFForm::HelpButtonClick);
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, &TTimeSeriesACFForm::CalculateButtonClick);
    connect(SelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TTimeSeriesACFForm::~TTimeSeriesACFForm() {
    // Saving happens in the destructor body, while the named controls still exist. Without a
    // global data module nothing is stored.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->SaveFormSettings(this);
}

void TTimeSeriesACFForm::SetCanvas(TKVRGISImage* canvas) { SelectedShapes->AttachCanvas(canvas); }

void TTimeSeriesACFForm::showEvent(QShowEvent* event) {
    // Restoring comes first because the two handlers below derive the enabled states from the
    // restored ticks. They are called directly since a box whose state did not change emits no
    // toggled signal.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->RestoreFormSettings(this);
    // Connects the results window to the frame's current output log before any calculation can
    // write to it.
    m_results->FrameResults->SetOutputLog(SelectedShapes->Outputlog);
    TimeIntervalCheckBoxClick();
    PrintCheckBoxClick();
    QDialog::showEvent(event);
}

TACFSettings TTimeSeriesACFForm::ReadSettings() const {
    TACFSettings s;
    s.Lags = DBNumberEditEhLags->value();
    s.RemoveLinearTrend = CheckBoxRemoveLinearTrend->isChecked();
    // A disabled box keeps its tick, so being ticked is not enough. With Runs Test ticked and
    // Print Statistics then unticked, the test is left out, and it returns when printing is
    // switched on again.
    s.TurningPoints = RunsTestCheckBox->isEnabled() && RunsTestCheckBox->isChecked();
    s.LjungBox = LjungBoxQCheckBox->isEnabled() && LjungBoxQCheckBox->isChecked();
    return s;
}

void TTimeSeriesACFForm::TimeIntervalCheckBoxClick() {
    DBNumberEditEhTimeInterval->setEnabled(TimeIntervalCheckBox->isChecked());
    DBComboBoxEhTimeType->setEnabled(TimeIntervalCheckBox->isChecked());
}

void TTimeSeriesACFForm::PrintCheckBoxClick() {
    const bool on = PrintCheckBox->isChecked();
    SummariesCheckBox->setEnabled(on);
    RunsTestCheckBox->setEnabled(on);
    LjungBoxQCheckBox->setEnabled(on);
}

void TTimeSeriesACFForm::DataModifiersGoButtonClick() {
    // Only the first two entries pass through unchanged. An empty selection, which Qt reports as
    // -1, becomes 2 just as any other index does.
    const int i = DBComboBoxEhModifiers->currentIndex();
    // "Output Log" (2) opens nothing: RunModifier then only repaints the list.
    SelectedShapes->RunModifierHidden(this, i == 0 || i == 1 ? i : 2);
}

void TTimeSeriesACFForm::HelpButtonClick() {
    if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("timeseriesacf.htm"));
}

// Draws the correlations as bars and the limits as two lines at plus and minus two standard
// errors. The chart belongs to the results window; the returned pointer is for further use by the
// caller.
TFrameChart* TTimeSeriesACFForm::PlotCorrelogram(const TACFPass& pass, const QString& layerName) {
    TFrameChart* chart = m_results->AddChart(pass.ChartTitle, QStringLiteral("Lag"), QStringLiteral("Correlation"));
    chart->HideToolButtons(true);
    chart->Chart()->View3D = false;
    chart->AddSeries(layerName, ckBar);
    chart->AddSeries(QStringLiteral("+ 2 SE"), ckLine);
    chart->AddSeries(QStringLiteral("- 2 SE"), ckLine);
    TChart* c = chart->Chart();
    // Counting back from the end finds the three series just added, even if the chart already had
    // others. The offsets depend on the order of the AddSeries calls above.
    TChartSeries* bars = c->Series(c->SeriesCount() - 3);
    TChartSeries* upper = c->Series(c->SeriesCount() - 2);
    TChartSeries* lower = c->Series(c->SeriesCount() - 1);
    // Lags are numbered from 1 but stored from 0, so lag 1 reads r[0] and se[0]. With a standard
    // error of 0.1 its limits are 0.2 and -0.2. Both arrays must hold at least Lags entries.
    for (int k = 1; k <= pass.Acf.Lags; ++k) {
        bars->AddXY(k, pass.Acf.r[std::size_t(k - 1)]);
        upper->AddXY(k, 2 * pass.Acf.se[std::size_t(k - 1)]);
        lower->AddXY(k, -2 * pass.Acf.se[std::size_t(k - 1)]);
    }
    upper->LinePen.Width = 2;
    lower->LinePen.Width = 2;
    // The lower line takes the upper one's colours so that the two read as one band.
    lower->SeriesColor = upper->SeriesColor;
    lower->LinePen.Color = upper->LinePen.Color;
    return chart;
}

// The controls are read afresh for each layer. The layer's own report is written first, followed
// by the report, table and chart of each pass in turn.
void TTimeSeriesACFForm::AnalyseLayer(TKVRShapeList* layer) {
    const TACFLayerResult r = AnalyseACFLayer(layer, ReadSettings());
    ReplayReport(*m_results, r.Report);
    for (const TACFPass& pass : r.Passes) {
        ReplayReport(*m_results, pass.Report);
        // An invalid pass has still written its report, so the user can see it in the results, but
        // it gets no table or chart.
        if (!pass.Valid) continue;
        m_results->AddTable(r.Name, pass.Table);
        PlotCorrelogram(pass, r.Name);
    }
    // Called once after all passes, when every table and chart of the layer has been added.
    m_results->UpdateTabs();
}

// Results pile up in the same window from one click to the next. The blank line and the reset
// indent separate this run from the previous one.
void TTimeSeriesACFForm::CalculateButtonClick() {
    m_results->AddBlankLine();
    m_results->SetFirstIndent(0);
    AnalysisRun run(*SelectedShapes, this);
    bool headed = false;
    // The heading is written when the first layer arrives, so a run without layers adds none and
    // does not open the window. The flag is captured by reference and read again after Execute
    // returns.
    run.Execute([&](TKVRShapeList* layer, int) {
        if (!headed) m_results->AddHeading(windowTitle());
        headed = true;
        AnalyseLayer(layer);
    });
    if (headed) m_results->show();
}
