/*
 * Builds a tabbed dialog that runs a quadrat variance analysis over the ticked point layers and
 * writes text, tables and charts into a results window it owns. Calculate reads the controls once
 * into a settings record, then hands each layer to RunLayer, which grids it, counts points per
 * cell, computes the curves and reports them. The grid definition lives in GridForm and is shared
 * by the layers of a run, so its limits are checked once, at the first layer. Control values are
 * restored on show and saved on closing, or in the destructor if the dialog was never closed.
 */
#include "spatialstats/ui/QuadratVarianceUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {

QCheckBox* Check(const QString& caption, const char* name, bool checked, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    return c;
}

// An empty field means 1; anything else must be a whole number of at least 1.
bool ReadAtLeastOne(const QLineEdit* edit, const QString& caption, int& value) {
    // Surrounding blanks are trimmed first, so a field holding just spaces counts as empty and
    // gives 1.
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        value = 1;
        return true;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The upper bound is the largest 32-bit int, so a bigger entry is refused here instead of
    // overflowing in the cast below. On refusal value is left as it was.
    if (!ok || v < 1 || v > 2147483647.0) {
        ReportError(QStringLiteral("%1 must be a whole number of at least 1.").arg(caption));
        return false;
    }
    value = int(std::nearbyint(v));
    return true;
}

// RunLayer asks this when three or fewer columns would be analysed.
QString ColumnQuestion() {
    return QStringLiteral("Column count is less than four.  Adjust column use percentage or quadrat size to improve "
                          "output.  Do you wish to continue?");
}

} // namespace

// GridForm and Results have this dialog as Qt parent and are also held by unique_ptr. The members
// are destroyed before the QDialog base deletes its children, and a dying child removes itself
// from its parent, so neither is deleted twice. The signals are connected last, after the starting
// values are set, and the closing UpdateEnabled call brings the enabled states in line with those
// values.
TQuadratVarianceForm::TQuadratVarianceForm(QWidget* parent)
    : QDialog(parent), GridForm(std::make_unique<TGridDefinitionsForm>(this)),
      Results(std::make_unique<TFormGenericResults>(this)) {
    setObjectName(QStringLiteral("QuadratVarianceForm"));
    setWindowTitle(QStringLiteral("Quadrat Variance"));
    Results->setWindowTitle(windowTitle() + QStringLiteral(" Results"));
    auto* layout = new QVBoxLayout(this);
    Frame = AddPointShapesFrame(this, layout);
    PageControl = AddPageControl(this, layout);

    auto* test = new QWidget;
    test->setObjectName(QStringLiteral("TabSheetTestType"));
    auto* testLayout = new QVBoxLayout(test);
    auto* methods = new QGroupBox(QStringLiteral("Quadrat Variance Method:"), test);
    methods->setObjectName(QStringLiteral("GroupBoxMethod"));
    auto* m = new QVBoxLayout(methods);
    CheckBoxPQV = Check(QStringLiteral("Paired (PQV)"), "CheckBoxPQV", true, methods);
    CheckBoxTTLQV = Check(QStringLiteral("Two-term Local (TTLQV)"), "CheckBoxTTLQV", false, methods);
    CheckBoxBQV = Check(QStringLiteral("Blocked (BQV)"), "CheckBoxBQV", false, methods);
    CheckBoxRPQV = Check(QStringLiteral("Randomly Paired (RPQV)"), "CheckBoxRPQV", false, methods);
    CheckBoxBQV->setEnabled(false);
    CheckBoxRPQV->setEnabled(false);
    for (QCheckBox* c : {CheckBoxPQV, CheckBoxTTLQV, CheckBoxBQV, CheckBoxRPQV}) m->addWidget(c);
    testLayout->addWidget(methods);
    PageControl->addTab(test, QStringLiteral("Test Type"));

    auto* columns = new QWidget;
    columns->setObjectName(QStringLiteral("TabSheetColumns"));
    auto* c = new QFormLayout(columns);
    SpinEditPercent = new QSpinBox(columns);
    SpinEditPercent->setObjectName(QStringLiteral("SpinEditPercent"));
    // At the starting value of 100 UpdateEnabled keeps the initial column field closed; any lower
    // value opens it.
    SpinEditPercent->setRange(1, 100);
    SpinEditPercent->setValue(100);
    EditInitialColumn = new QLineEdit(columns);
    EditInitialColumn->setObjectName(QStringLiteral("EditInitialColumn"));
    EditPairDistance = new QLineEdit(columns);
    EditPairDistance->setObjectName(QStringLiteral("EditPairDistance"));
    c->addRow(QStringLiteral("Percent of Columns to Analyze:"), SpinEditPercent);
    c->addRow(QStringLiteral("Initial Column:"), EditInitialColumn);
    c->addRow(QStringLiteral("Initial Pair Distance:"), EditPairDistance);
    PageControl->addTab(columns, QStringLiteral("Column Options"));

    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("TabSheetGrid"));
    auto* g = new QVBoxLayout(grid);
    RadioEntireGrid = new QRadioButton(QStringLiteral("Use Entire Grid"), grid);
    RadioEntireGrid->setObjectName(QStringLiteral("RadioEntireGrid"));
    RadioEntireGrid->setChecked(true);
    auto* randomRow = new QHBoxLayout;
    // Both radio buttons have the page widget as parent, which makes Qt treat them as one
    // exclusive group. Giving one of them another parent would let both be checked at once.
    RadioRandomRows = new QRadioButton(QStringLiteral("Use"), grid);
    RadioRandomRows->setObjectName(QStringLiteral("RadioRandomRows"));
    SpinEditRandomRows = new QSpinBox(grid);
    SpinEditRandomRows->setObjectName(QStringLiteral("SpinEditRandomRows"));
    SpinEditRandomRows->setRange(1, 2100000000);
    SpinEditRandomRows->setValue(100);
    randomRow->addWidget(RadioRandomRows);
    randomRow->addWidget(SpinEditRandomRows);
    randomRow->addWidget(new QLabel(QStringLiteral("Random Rows"), grid));
    randomRow->addStretch();
    g->addWidget(RadioEntireGrid);
    g->addLayout(randomRow);
    g->addStretch();
    PageControl->addTab(grid, QStringLiteral("Grid Options"));

    auto* output = new QWidget;
    output->setObjectName(QStringLiteral("TabSheetOutput"));
    auto* o = new QVBoxLayout(output);
    CheckBoxPlotGraphs = Check(QStringLiteral("Plot Graphs"), "CheckBoxPlotGraphs", true, output);
    CheckBoxShowGrids = Check(QStringLiteral("Show Grids"), "CheckBoxShowGrids", true, output);
    o->addWidget(CheckBoxPlotGraphs);
    o->addWidget(CheckBoxShowGrids);
    o->addStretch();
    PageControl->addTab(output, QStringLiteral("Output"));

    auto* perms = new QWidget;
    perms->setObjectName(QStringLiteral("TabSheetPermutations"));
    auto* p = new QHBoxLayout(perms);
    CheckBoxPermutations = Check(QStringLiteral("Permutations:"), "CheckBoxPermutations", false, perms);
    SpinEditPermutations = new QSpinBox(perms);
    SpinEditPermutations->setObjectName(QStringLiteral("SpinEditPermutations"));
    SpinEditPermutations->setRange(1, 2100000000);
    SpinEditPermutations->setValue(100);
    p->addWidget(CheckBoxPermutations);
    p->addWidget(SpinEditPermutations);
    p->addStretch();
    PageControl->addTab(perms, QStringLiteral("Permutations"));
    ComboBoxModifiers = AddModifiersPage(PageControl, Frame, ModifierCodesByIndex);

    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), this);
    ButtonFormatGrid->setObjectName(QStringLiteral("ButtonFormatGrid"));
    layout->addWidget(ButtonFormatGrid, 0, Qt::AlignLeft);

    GridForm->MakeCurrent();
    // The toggled handler that keeps these two in step with the check box is not connected yet, so
    // the starting state is copied by hand.
    GridForm->PlotGridBox->setChecked(CheckBoxShowGrids->isChecked());
    GridForm->GridFunctions->PlotGrid = CheckBoxShowGrids->isChecked();

    // The controls connected to UpdateEnabled are the ones whose state it reads. A new dependency
    // there needs a connection here as well.
    for (QCheckBox* b : {CheckBoxPQV, CheckBoxPermutations})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(SpinEditPercent, &QSpinBox::valueChanged, this, [this] { UpdateEnabled(); });
    connect(RadioRandomRows, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    // This is one half of a two-way link; FormatGridClick carries the flag back from the grid form
    // to this box. Setting a check box to the state it already has emits no signal, so the two do
    // not chase each other.
    connect(CheckBoxShowGrids, &QCheckBox::toggled, this, [this](bool on) {
        GridForm->GridFunctions->PlotGrid = on;
        GridForm->PlotGridBox->setChecked(on);
    });
    connect(ButtonFormatGrid, &QPushButton::clicked, this, [this] { FormatGridClick(); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    auto help = [this] {
        // The help callback is optional and is tested at each click, so it may be set after the
        // dialog is built.
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("quadratvariance.htm"));
    };
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, help);
    // UpdateEnabled copies the state of the frame's Calculate button to the Format Grid button, so
    // it runs again whenever the layer ticks change.
    connect(Frame, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateEnabled(); });
    connect(Frame, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
}

TQuadratVarianceForm::~TQuadratVarianceForm() {
    // Covers a dialog destroyed without passing through done, which would otherwise lose its
    // control values.
    if (!m_saved) SaveControls(this);
}

// Derives each enabled state from the current control values and keeps no state of its own, so it
// can be called at any time and repeatedly.
void TQuadratVarianceForm::UpdateEnabled() {
    EditPairDistance->setEnabled(CheckBoxPQV->isChecked());
    EditInitialColumn->setEnabled(SpinEditPercent->value() < 100);
    SpinEditRandomRows->setEnabled(RadioRandomRows->isChecked());
    SpinEditPermutations->setEnabled(CheckBoxPermutations->isChecked());
    ButtonFormatGrid->setEnabled(Frame->CalculateButton->isEnabled());
}

void TQuadratVarianceForm::showEvent(QShowEvent* event) {
    // The values come back before UpdateEnabled runs, so that the enabled states follow the
    // restored values and not the ones set in the constructor.
    RestoreControls(this);
    UpdateEnabled();
    // The log is passed on at each show, so the results window gets whatever the frame holds by
    // then. Its help request is sent through this dialog's own help button, so both open the same
    // topic.
    Results->FrameResults->SetOutputLog(Frame->Outputlog);
    Results->FrameResults->SetHelpCallback([this] { Frame->BitBtnHelp->click(); });
    QDialog::showEvent(event);
}

void TQuadratVarianceForm::done(int result) {
    SaveControls(this);
    // Tells the destructor that the values are already stored.
    m_saved = true;
    QDialog::done(result);
}

void TQuadratVarianceForm::FormatGridClick() {
    FormatGrid(*Frame, *GridForm, m_binding, ExecDialog);
    // The user may have changed the plot flag in the grid form, so it is copied back. If that
    // changes the check box, its toggled handler sets the grid form's own box in turn.
    CheckBoxShowGrids->setChecked(GridForm->GridFunctions->PlotGrid);
}

// Fills s from the controls and stops at the first problem, after telling the user. By then some
// fields may already be written, so the caller must drop s when the result is false.
bool TQuadratVarianceForm::ReadSettings(TQuadratVarianceSettings& s) {
    s.Paired = CheckBoxPQV->isChecked();
    s.TwoTermLocal = CheckBoxTTLQV->isChecked();
    if (!s.Paired && !s.TwoTermLocal) {
        ReportError(QStringLiteral("Choose a quadrat variance method."), TMessageKind::mkInformation);
        return false;
    }
    s.PercentOfColumns = SpinEditPercent->value();
    if (!ReadAtLeastOne(EditInitialColumn, QStringLiteral("Initial Column:"), s.InitialColumn)) return false;
    if (!ReadAtLeastOne(EditPairDistance, QStringLiteral("Initial Pair Distance:"), s.InitialPairDistance)) return false;
    s.EntireGrid = RadioEntireGrid->isChecked();
    s.RandomRows = SpinEditRandomRows->value();
    // The spin box cannot go below 1, so 0 is free to mean that no permutation test was asked for.
    s.Permutations = CheckBoxPermutations->isChecked() ? SpinEditPermutations->value() : 0;
    return true;
}

bool TQuadratVarianceForm::Calculate() {
    TQuadratVarianceSettings settings;
    // The settings are read once, before the run starts, so every layer is analysed with the same
    // values and a bad entry stops the run before any layer is touched.
    if (!ReadSettings(settings)) return false;
    AnalysisRun run(*Frame, this);
    const bool ok = run.Execute([&](TKVRShapeList* layer, int index) {
        // The check takes the whole list of the run, so it is made at the first layer, before the
        // first grid is created. The callback lets the user reformat the grid from there.
        if (index == 0) CheckGridLimits(run.List(), *GridForm, m_binding, [this] { FormatGridClick(); });
        RunLayer(layer, settings);
    });
    // The binding taken up while formatting or checking the grid is let go once the run has
    // returned, whether or not it succeeded.
    m_binding.Release();
    return ok;
}

// Analyses one layer: creates the grid, counts the points, cuts the counts to a full rectangle,
// computes the curves and writes them out. Declining the column question skips the computation and
// the report, but the grid is still put on the canvas if asked for.
void TQuadratVarianceForm::RunLayer(TKVRShapeList* layer, const TQuadratVarianceSettings& settings) {
    TGridFunctions& f = *GridForm->GridFunctions;
    auto grid = std::make_unique<TKVRShapeList>();
    const int cells = f.CreateGrid(grid.get());
    TDoubleArray counts;
    // One zero per cell gives the count call a slot for each cell to add to.
    for (int i = 0; i < cells; ++i) counts.Add(0.0);
    f.CountLayerPoints(1, layer, grid.get(), &counts);
    const TGridValues& gv = grid->FileParameters().GridValues();
    TCountGrid countGrid;
    countGrid.Rows = gv.First;
    countGrid.Columns = gv.Second;
    for (int i = 0; i < counts.Count(); ++i) countGrid.Counts.push_back(counts[i]);
    // Grids whose rows differ in length (hexagons at the edge) are cut to full rows.
    if (countGrid.Columns > 0) countGrid.Rows = std::min(countGrid.Rows, int(countGrid.Counts.size()) / countGrid.Columns);
    // Drops the cells past the last full row, so that Counts holds exactly Rows times Columns
    // values. With 8 columns and 76 counts, 76 / 8 gives 9 rows and 72 counts stay. With no
    // columns the array becomes empty.
    countGrid.Counts.resize(std::size_t(countGrid.Rows) * std::size_t(countGrid.Columns));

    const int p = AnalysedColumns(countGrid.Columns, settings.PercentOfColumns, settings.InitialColumn);
    // Four columns or more go ahead without asking; at three or fewer the user decides.
    bool go = p > 3 || AskYesNo(ColumnQuestion(), false);
    if (go) {
        // Overwritten for each layer, so after a run it holds the last layer computed. A layer
        // declined at the question leaves the earlier result in place.
        LastResult = QuadratVariance(countGrid, settings);
        const QString name = layer->Name;
        Results->AddBlankLine();
        Results->AddHeading(QStringLiteral("Quadrat Variance: ") + name);
        Results->SetFirstIndent(10);
        Results->AddLine(QStringLiteral("Columns Analyzed\t%1").arg(LastResult.Columns));
        Results->AddLine(QStringLiteral("Quadrats Per Transect\t%1").arg(LastResult.Transect));
        Results->AddLine(QStringLiteral("Transects\t%1").arg(LastResult.Rows.size()));
        for (const TQuadratVarianceCurve& curve : LastResult.Curves) {
            // The permutation arrays are read just when passes were made; without them the table
            // has two columns in place of five.
            const bool permuted = curve.Passes > 0;
            QStringList lines;
            lines << (permuted ? QStringLiteral("Scale\t%1\tPermutation Mean\t95th Percentile\tP").arg(curve.Name)
                               : QStringLiteral("Scale\t%1").arg(curve.Name));
            for (std::size_t k = 0; k < curve.Scales.size(); ++k) {
                QString line = QStringLiteral("%1\t%2").arg(curve.Scales[k]).arg(curve.Values[k], 0, 'g', 10);
                if (permuted)
                    line += QStringLiteral("\t%1\t%2\t%3")
                                .arg(curve.PassMean[k], 0, 'g', 10)
                                .arg(curve.PassPercentile95[k], 0, 'g', 10)
                                .arg(curve.PValue[k], 0, 'g', 6);
                lines << line;
            }
            // The same tab-separated lines serve twice, once as a table and once as text in the
            // report.
            Results->AddTable(name + QStringLiteral(": ") + curve.Name, lines);
            Results->SetFirstIndent(0);
            Results->AddLine(name + QStringLiteral(": ") + curve.Name, 0, fsBold);
            Results->SetFirstIndent(10);
            for (const QString& line : lines) Results->AddLine(line);
            // The text and table of this curve are already written here, so skipping affects the
            // chart alone.
            if (!CheckBoxPlotGraphs->isChecked()) continue;
            TFrameChart* chart = Results->AddChart(name + QStringLiteral(": ") + curve.Name,
                                                   QStringLiteral("Quadrat Pair Distance"), QStringLiteral("Variance"));
            if (!chart) continue;
            // Walks y and indexes x with the same k, so x must hold at least as many entries as y.
            // The new series is fetched as the last one in the chart because AddSeries appends it.
            auto addLine = [chart](const QString& title, TChartColor colour, const std::vector<double>& y,
                                   const std::vector<int>& x) {
                chart->AddSeries(title, ckLine);
                TChartSeries* s = chart->GetSeries(chart->Chart()->SeriesCount() - 1);
                s->SeriesColor = colour;
                for (std::size_t k = 0; k < y.size(); ++k) s->AddXY(x[k], y[k]);
            };
            addLine(curve.Name, 0x0000FF, curve.Values, curve.Scales);
            if (permuted) {
                addLine(QStringLiteral("Permutation Mean"), 0x808080, curve.PassMean, curve.Scales);
                addLine(QStringLiteral("95th Percentile"), 0x008000, curve.PassPercentile95, curve.Scales);
            }
        }
        Results->UpdateTabs();
    }
    if (CheckBoxShowGrids->isChecked() && Frame->Canvas()) {
        // The cells are coloured while the unique_ptr still owns the grid; release then gives up
        // that ownership to the insert call. When grids are not shown, or there is no canvas, the
        // grid is freed at the end of this function.
        f.ColorCells(grid.get(), -1);
        InsertGridAfter(Frame->Canvas(), layer, grid.release());
    }
    // After every layer, also one skipped at the column question.
    Results->show();
}
