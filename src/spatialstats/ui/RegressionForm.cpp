/*
 * Fits a line or a polynomial to two columns of each selected layer and adds a chart and a report
 * to one results window. The columns are found by their AnalysisTag, 1 for independent and 2 for
 * dependent: the fields dialog writes the tags into the layer's table and RoleField reads them
 * back. Calculate first checks that every layer has both roles, then passes the layers one at a
 * time to Linear or Polynomial. Both of these append to the same Results, so the output follows
 * the order of the layers.
 */
#include "spatialstats/ui/RegressionForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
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
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/Regression.h"
#include "spatialstats/StatisticalFunctions.h"
#include "spatialstats/ui/GridAnalysisSupport.h"

namespace {

// "Output Log" opens the variables dialog of the selected layer (modifier 3).
constexpr std::array<int, 3> RegressionModifierCodes = {0, 1, 3};

// The column of a layer with a role, else empty. A combined layer's columns are
// copies: the role is read from the canvas layers' columns of the same name.
QString RoleField(TKVRShapeList* layer, int role, const std::vector<TKVRShapeList*>& sources) {
    // The layer's own tags come first, and the first column with the role wins. Only when there is
    // none are the sources asked.
    for (int i = 0; i < layer->Table()->FieldCount(); ++i)
        if (layer->Table()->Fields(i)->AnalysisTag == role) return layer->Table()->Fields(i)->Name();
    // A tagged source column counts only if the layer has a column of that name. If the first
    // source tags A but the layer has only B, the search goes on until a source tags B. Null
    // sources are skipped, and an empty result means that the role is not defined.
    for (TKVRShapeList* source : sources)
        for (int i = 0; source && i < source->Table()->FieldCount(); ++i)
            if (source->Table()->Fields(i)->AnalysisTag == role && layer->Table()->FieldByName(source->Table()->Fields(i)->Name()))
                return source->Table()->Fields(i)->Name();
    return {};
}

QString Fixed15(double v) { return FormatFloat(v, 15, 3); }
QString NotAvailable() { return QStringLiteral("n/a"); }

} // namespace

// ---------------------------------------------------------------------------

TFormRegressionFields::TFormRegressionFields(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormRegressionFields"));
    setWindowTitle(QStringLiteral("Regression Fields"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Independent Field :"), this));
    ListIndependent = new QListWidget(this);
    left->addWidget(ListIndependent);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Dependent Field :"), this));
    ListDependent = new QListWidget(this);
    right->addWidget(ListDependent);
    lists->addLayout(left);
    lists->addLayout(right);
    layout->addLayout(lists);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    layout->addWidget(ButtonClose, 0, Qt::AlignRight);
    // There is nothing to confirm or cancel: Choose has already written each choice to the layer,
    // so closing only ends the dialog.
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ListIndependent, &QListWidget::currentRowChanged, this, [this] { Choose(ListIndependent, 1); });
    connect(ListDependent, &QListWidget::currentRowChanged, this, [this] { Choose(ListDependent, 2); });
}

// Shows the roles the layer already has. Row i is taken to be field i, so FieldNames must list the
// fields in table order. A null layer leaves both lists empty and makes Choose do nothing.
void TFormRegressionFields::SetLayer(TKVRShapeList* layer) {
    // Clearing the lists and setting their rows emits currentRowChanged, which calls Choose. The
    // flag keeps that from rewriting the tags that are being read here.
    m_filling = true;
    m_layer = layer;
    ListIndependent->clear();
    ListDependent->clear();
    if (layer) {
        const QStringList names = layer->FieldNames();
        ListIndependent->addItems(names);
        ListDependent->addItems(names);
        for (int i = 0; i < layer->Table()->FieldCount(); ++i) {
            const int tag = layer->Table()->Fields(i)->AnalysisTag;
            if (tag == 1) ListIndependent->setCurrentRow(i);
            if (tag == 2) ListDependent->setCurrentRow(i);
        }
    }
    m_filling = false;
}

// Moves a role to the chosen column. A column holds a single tag, so the two roles cannot share
// one: choosing the independent column as dependent too turns its 1 into 2 and leaves the layer
// with no independent column until another is picked.
void TFormRegressionFields::Choose(QListWidget* list, int role) {
    if (m_filling || !m_layer || !list->currentItem()) return;
    TKVRDataFields* table = m_layer->Table();
    // The role is taken from its old holder first, so that at most one column of the table carries
    // it.
    for (int i = 0; i < table->FieldCount(); ++i)
        if (table->Fields(i)->AnalysisTag == role) table->Fields(i)->AnalysisTag = 0;
    if (TKVRDataField* column = table->FieldByName(list->currentItem()->text())) column->AnalysisTag = role;
}

// ---------------------------------------------------------------------------

TFormRegression::TFormRegression(QWidget* parent) : QDialog(parent), Results(std::make_unique<TFormGenericResults>(this)) {
    setObjectName(QStringLiteral("FormRegression"));
    setWindowTitle(QStringLiteral("Regression"));
    // Built from the dialog's own title, giving "Regression Results", so it has to follow
    // setWindowTitle.
    Results->setWindowTitle(windowTitle() + QStringLiteral(" Results"));
    auto* layout = new QVBoxLayout(this);
    Frame = new TFrameSelectedShapes(this);
    Frame->setObjectName(QStringLiteral("FrameSelectedShapes"));
    layout->addWidget(Frame, 1);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 0, Qt::AlignHCenter);

    auto* method = new QWidget;
    method->setObjectName(QStringLiteral("TabSheetMethod"));
    auto* m = new QVBoxLayout(method);
    RadioLinear = new QRadioButton(QStringLiteral("Linear Regression"), method);
    RadioLinear->setObjectName(QStringLiteral("RadioLinear"));
    RadioLinear->setChecked(true);
    RadioPolynomial = new QRadioButton(QStringLiteral("Polynomial Regression"), method);
    RadioPolynomial->setObjectName(QStringLiteral("RadioPolynomial"));
    CheckBoxScale = new QCheckBox(QStringLiteral("Scale Values To Minimum"), method);
    CheckBoxScale->setObjectName(QStringLiteral("CheckBoxScale"));
    SpinEditDegree = new QSpinBox(method);
    SpinEditDegree->setObjectName(QStringLiteral("SpinEditDegree"));
    SpinEditDegree->setRange(1, 100);
    SpinEditDegree->setValue(2);
    auto* poly = new QHBoxLayout;
    poly->addWidget(RadioPolynomial);
    poly->addWidget(SpinEditDegree);
    poly->addStretch();
    m->addWidget(RadioLinear);
    m->addLayout(poly);
    m->addWidget(CheckBoxScale);
    PageControl->addTab(method, QStringLiteral("Method"));

    auto* output = new QWidget;
    output->setObjectName(QStringLiteral("TabSheetOutput"));
    auto* o = new QVBoxLayout(output);
    CheckBoxPlotGraphs = new QCheckBox(QStringLiteral("Plot Graphs"), output);
    CheckBoxPlotGraphs->setObjectName(QStringLiteral("CheckBoxPlotGraphs"));
    CheckBoxPrintStatistics = new QCheckBox(QStringLiteral("Print Statistics"), output);
    CheckBoxPrintStatistics->setObjectName(QStringLiteral("CheckBoxPrintStatistics"));
    CheckBoxPlotGraphs->setChecked(true);
    CheckBoxPrintStatistics->setChecked(true);
    o->addWidget(CheckBoxPlotGraphs);
    o->addWidget(CheckBoxPrintStatistics);
    PageControl->addTab(output, QStringLiteral("Output"));
    ComboBoxModifiers = AddModifiersPage(PageControl, Frame, RegressionModifierCodes);

    ButtonVariables = new QPushButton(QStringLiteral("&Variables"), this);
    ButtonVariables->setObjectName(QStringLiteral("ButtonVariables"));
    layout->addWidget(ButtonVariables, 0, Qt::AlignLeft);
    // The first three result pages start hidden and appear when a run needs them: Calculate shows
    // page 0 for the statistics, Linear and Polynomial show page 2 for the charts.
    for (int i = 0; i < 3; ++i) Results->FrameResults->PageControl->setTabVisible(i, false);

    // VariablesClick opens the fields dialog through this member, so assigning another function
    // replaces the modal exec().
    ExecFields = [](TFormRegressionFields& d) { d.exec(); };
    // One connection covers both methods: the two radio buttons share a parent and exclude each
    // other, so choosing the linear one also toggles this one.
    connect(RadioPolynomial, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(ButtonVariables, &QPushButton::clicked, this, [this] { VariablesClick(); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("regression.htm"));
    });
    UpdateEnabled();
}

// Covers a dialog destroyed without done() having run; after done() the settings are already
// stored.
TFormRegression::~TFormRegression() {
    if (!m_saved) SaveControls(this);
}

// Scaling and degree are used by the polynomial fit alone.
void TFormRegression::UpdateEnabled() {
    CheckBoxScale->setEnabled(RadioPolynomial->isChecked());
    SpinEditDegree->setEnabled(RadioPolynomial->isChecked());
}

void TFormRegression::showEvent(QShowEvent* event) {
    // UpdateEnabled has to follow the restore, since the restored method decides which controls
    // are enabled.
    RestoreControls(this);
    UpdateEnabled();
    Results->FrameResults->SetOutputLog(Frame->Outputlog);
    QDialog::showEvent(event);
}

void TFormRegression::done(int result) {
    SaveControls(this);
    m_saved = true;
    QDialog::done(result);
}

void TFormRegression::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Frame->CenterControl(PageControl);
}

// The fields dialog can be a local object, because its choices are kept as tags in the layer's
// table and nothing has to be read back from it.
void TFormRegression::VariablesClick() {
    TKVRShapeList* layer = Frame->KVRLegendList->SelectedShapeList();
    if (!layer) {
        ReportError(QStringLiteral("No Shape Selected."), TMessageKind::mkInformation);
        return;
    }
    TFormRegressionFields fields(this);
    fields.SetLayer(layer);
    ExecFields(fields);
}

// Runs the chosen regression on each layer and shows the results window only if the whole run
// succeeded. When a later layer fails, what earlier layers added to Results is not removed here.
bool TFormRegression::Calculate() {
    if (CheckBoxPrintStatistics->isChecked()) Results->FrameResults->PageControl->setTabVisible(0, true);
    // The canvas layers serve as the place to look up roles for a combined layer. Without a canvas
    // the list stays empty and only the layer's own tags count.
    std::vector<TKVRShapeList*> sources;
    if (TKVRGISImage* canvas = Frame->Canvas()) sources = canvas->ShapeLists;
    AnalysisRun run(*Frame, this);
    const bool ok = run.Execute([&](TKVRShapeList* layer, int index) {
        // Every layer must have both roles before anything is written.
        if (index == 0) {
            // Done for the whole list on the first call. With three layers of which the last lacks
            // a dependent column, the run stops here instead of after two finished reports.
            for (TKVRShapeList* l : run.List().Layers()) {
                if (RoleField(l, 1, l == run.CombinedLayer() ? sources : std::vector<TKVRShapeList*>{}).isEmpty())
                    throw Exception(l->Name + QStringLiteral(" does not have an independent variable defined."));
                if (RoleField(l, 2, l == run.CombinedLayer() ? sources : std::vector<TKVRShapeList*>{}).isEmpty())
                    throw Exception(l->Name + QStringLiteral(" does not have a dependent variable defined."));
            }
        }
        // Only the combined layer may borrow roles from the canvas layers. An ordinary layer gets
        // an empty list, so a tag on another layer's column of the same name has no effect on it.
        const std::vector<TKVRShapeList*> own = layer == run.CombinedLayer() ? sources : std::vector<TKVRShapeList*>{};
        const QString x = RoleField(layer, 1, own), y = RoleField(layer, 2, own);
        if (RadioLinear->isChecked()) Linear(layer, x, y);
        else Polynomial(layer, x, y);
    });
    // Runs after a failed run too, as pages may have been made visible before the failure.
    Results->UpdateTabs();
    if (ok) Results->show();
    return ok;
}

// The fit is made once and feeds both outputs, which are independent of each other: the chart
// follows "Plot Graphs", the report "Print Statistics".
void TFormRegression::Linear(TKVRShapeList* layer, const QString& xName, const QString& yName) {
    const TDoublePointArray points = RegressionPoints(layer, xName, yName);
    const TLinearRegression r = LinearRegression(points);
    if (CheckBoxPlotGraphs->isChecked()) {
        Results->FrameResults->PageControl->setTabVisible(2, true);
        TFrameChart* chart = Results->AddChart(QStringLiteral("Linear Regression ") + layer->Name,
                                               QStringLiteral("Independent"), QStringLiteral("Dependent"));
        if (chart) {
            chart->HideToolButtons(true);
            chart->Chart()->View3D = !chart->Chart()->View3D;
            // Series are addressed by the order in which they are added: 0 is the data, 1 the
            // fitted line. Adding another one before them would shift both numbers.
            chart->AddSeries(QStringLiteral("Data"), ckPoint);
            chart->FillSeriesXY(points, {}, chart->GetSeries(0));
            chart->AddSeries(QStringLiteral("Regression"), ckLine);
            // Two end points are enough to draw a straight line. With no points there is nothing
            // to span, so the series stays empty.
            if (points.GetCount() > 0) {
                chart->GetSeries(1)->AddXY(r.LineFrom.X, r.LineFrom.Y);
                chart->GetSeries(1)->AddXY(r.LineTo.X, r.LineTo.Y);
            }
            chart->Chart()->Changed();
        }
    }
    if (!CheckBoxPrintStatistics->isChecked()) return;
    const QFontMetrics fm(Results->GetRichEdit()->font());
    Results->AddBlankLine();
    Results->AddBlankLine();
    Results->AddHeading(QStringLiteral("Linear Regression of ") + layer->Name);
    Results->AddBlankLine();
    Results->SetFirstIndent(10);
    Results->ResetTabs();
    // The tab stop lies 6 pixels past the word "Intercept", measured in the report's own font, so
    // that the values after the short labels line up when the font changes.
    Results->SetTab(0, fm.horizontalAdvance(QStringLiteral("Intercept")) + 6);
    // The statistics are optional because some data gives no value for them; an empty one prints
    // as n/a and is never dereferenced.
    auto opt = [](const std::optional<double>& v) { return v ? Fixed15(*v) : NotAvailable(); };
    // Slope and intercept are plain numbers, so Defined alone tells whether they mean anything. It
    // has to be tested wherever they are printed.
    if (r.Defined)
        Results->AddLine(QStringLiteral("Regression Equation:    Y = ") + Fixed15(r.Slope) + QStringLiteral(" * X  + ") +
                         Fixed15(r.Intercept));
    else
        Results->AddLine(QStringLiteral("Regression Equation:    n/a"));
    Results->AddBlankLine();
    Results->AddLine(QStringLiteral("N\t%1").arg(r.n));
    Results->AddLine(QStringLiteral("Slope\t") + (r.Defined ? Fixed15(r.Slope) : NotAvailable()));
    Results->AddLine(QStringLiteral("Slope SE\t") + opt(r.SlopeSE));
    Results->AddLine(QStringLiteral("Intercept\t") + (r.Defined ? Fixed15(r.Intercept) : NotAvailable()));
    Results->AddLine(QStringLiteral("R Sqr\t") + opt(r.RSquared));
    Results->AddBlankLine();
    const TNumberFormatter fmt = [](double v) { return FormatReportNumber(v); };
    // The line needs both the t value and its probability; if either is absent, n/a is printed
    // instead.
    Results->AddLine(QStringLiteral("T-Test of Slope\t") +
                     (r.t && r.tP ? TestResultLine(r.df, QStringLiteral("t"), *r.t, DefaultSignificanceLevel, *r.tP, fmt)
                                  : NotAvailable()));
    Results->AddBlankLine();
    // One independent variable gives 1 degree of freedom in the numerator; the denominator uses
    // the same r.df as the t-test above.
    Results->AddLine(QStringLiteral("F-Test of Correlation\t") +
                     (r.F ? FTestLine(1, r.df, *r.F, fmt) : NotAvailable()));
    Results->AddBlankLine();
}

// Works like Linear, but a fit that cannot be made raises an error instead of giving n/a values.
// As the fit comes before any output, a refused layer leaves neither an empty chart nor a lone
// heading.
void TFormRegression::Polynomial(TKVRShapeList* layer, const QString& xName, const QString& yName) {
    const TDoublePointArray points = RegressionPoints(layer, xName, yName);
    const int degree = SpinEditDegree->value();
    // Refused degrees and singular systems raise ERegressionError, which ends the run with its message.
    const TPolynomialRegression fit = PolynomialRegression(points, degree, CheckBoxScale->isChecked());
    if (CheckBoxPlotGraphs->isChecked()) {
        Results->FrameResults->PageControl->setTabVisible(2, true);
        TFrameChart* chart = Results->AddChart(QStringLiteral("Polynomial Regression ") + layer->Name,
                                               QStringLiteral("Independent"), QStringLiteral("Dependent"));
        if (chart) {
            chart->HideToolButtons(true);
            chart->Chart()->View3D = !chart->Chart()->View3D;
            chart->AddSeries(QStringLiteral("Data"), ckPoint);
            chart->AddSeries(QStringLiteral("Polynomial Fit"), ckLine);
            // The points are drawn less the shifts of the fit, so that they share the curve's
            // coordinates. With an XShift of 100, a point at X = 103 is drawn at 3. Plotting the
            // raw values would separate the data from the curve whenever a shift is not zero.
            for (int i = 0; i < points.GetCount(); ++i)
                chart->GetSeries(0)->AddXY(points[i].X - fit.XShift, points[i].Y - fit.YShift);
            for (const TDoublePoint& p : PolynomialCurve(fit)) chart->GetSeries(1)->AddXY(p.X, p.Y);
            chart->Chart()->Changed();
        }
    }
    if (!CheckBoxPrintStatistics->isChecked()) return;
    Results->AddBlankLine();
    Results->AddBlankLine();
    Results->AddHeading(QStringLiteral("Polynomial Regression of ") + layer->Name);
    Results->AddBlankLine();
    Results->AddLine(QStringLiteral("Degree: %1").arg(degree));
    // Coefficients are printed with 5 significant digits, in scientific form when very small or
    // large: 1234.567 becomes 1234.6 and 0.000012345678 becomes 1.2346e-05. Values worked out from
    // the printed equation can therefore differ slightly from the plotted curve.
    Results->AddLine(QStringLiteral("Polynomial Equation: ") +
                     PolynomialEquation(fit.Coefficients, [](double v) { return QString::number(v, 'g', 5); }));
}
