/*
 * Runs a dialog that turns each ticked point layer into a chart of home-range area against sample
 * size. The combo's method index decides which settings copy is edited and whether a grid is
 * built. A calculation reads the controls, collects or merges the ticked layers, and passes them
 * to BuildAreaCurves, which opens one chart window per layer that has enough visible points.
 * Kernel areas come back through a callback into KernelArea, so the kernel settings must be fitted
 * to the grid before the first curve is computed. Layer lists are emptied and the grid released
 * after the build, whether it succeeded or reported an error.
 */
#include "homerange/ui/SampleSizeAreaCurvesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "settings/ProgramIniFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/SortFormUnit.h"
#include "display/ChartModel.h"
#include "display/DataFileList.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ConfidenceEllipseForm.h"
#include "homerange/HarmonicMeanFunctions.h"
#include "homerange/ui/KernelForm.h"
#include "homerange/ui/MinimumCPForm.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {
const QString FormName = QStringLiteral("FormSampleSizeAreaCurves");
const QString HelpTopic = QStringLiteral("dataareacurves.htm");

// Qt keeps override cursors on a stack, so each guard has to pop exactly what it pushed. Doing
// that in the destructor covers early returns and exceptions too.
class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The combo index serves as an ac value in this dialog and is also handed to the shared method
// helpers, so the two enumerations must number the methods alike. Renumbering one of them stops
// the build here.
static_assert(int(acMinimumConvexPolygon) == int(hmMinimumConvexPolygon) && int(acFrequencyEllipse) == int(hmFrequencyEllipse) &&
              int(acHarmonicMean) == int(hmHarmonicMean) && int(acFixedKernel) == int(hmFixedKernel) && int(acAdaptiveKernel) == int(hmAdaptiveKernel));
} // namespace

// The signals are connected last, so filling the combo and setting the start values above does not
// run ComboBoxHRMethodChange and let its rule alter the defaults of 5 and 100.
TFormSampleSizeAreaCurves::TFormSampleSizeAreaCurves(QWidget* parent) : QDialog(parent), MethodGrid(this) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Sample Size Area Curves"));
    FrameSelectedShapes = CreateHomeRangeShapesFrame(this);

    auto* panel = new QWidget(this);
    MinSampleSizeSpin = new QSpinBox(panel);
    MinSampleSizeSpin->setObjectName(QStringLiteral("MinSampleSizeSpin"));
    MinSampleSizeSpin->setRange(3, 10000000);
    MinSampleSizeSpin->setValue(5);
    DataIncSpin = new QSpinBox(panel);
    DataIncSpin->setObjectName(QStringLiteral("DataIncSpin"));
    // An increment of at least 1 keeps the sample size growing from one curve point to the next.
    DataIncSpin->setRange(1, 10000000);
    DataIncSpin->setValue(1);
    SpinEditDataPerecent = new QSpinBox(panel);
    SpinEditDataPerecent->setObjectName(QStringLiteral("SpinEditDataPerecent"));
    SpinEditDataPerecent->setRange(5, 100);
    SpinEditDataPerecent->setValue(100);
    ComboBoxHRMethod = new QComboBox(panel);
    ComboBoxHRMethod->setObjectName(QStringLiteral("ComboBoxHRMethod"));
    ComboBoxHRMethod->addItems(AreaCurveMethodNames());
    ComboBoxHRMethod->setCurrentIndex(0);
    ButtonEditMethod = new QPushButton(QStringLiteral("&Edit Method"), panel);
    ButtonSort = new QPushButton(QStringLiteral("&Sort..."), panel);
    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), panel);
    ButtonFormatGrid->setEnabled(false);
    auto* form = new QFormLayout(panel);
    form->addRow(QStringLiteral("Minimum Sample Size:"), MinSampleSizeSpin);
    form->addRow(QStringLiteral("Data Increment:"), DataIncSpin);
    form->addRow(QStringLiteral("Data Percent:"), SpinEditDataPerecent);
    form->addRow(QStringLiteral("Area Estimation Method:"), ComboBoxHRMethod);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonEditMethod);
    buttons->addWidget(ButtonSort);
    buttons->addWidget(ButtonFormatGrid);
    form->addRow(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameSelectedShapes, 1);
    layout->addWidget(panel);
    resize(460, 560);

    GridForm = MethodGrid.GridForm;
    // Routes the grid dialog through this form's Exec, so a replacement set in ExecDialog answers
    // it as well.
    MethodGrid.Exec = [this](QDialog& d) { return Exec(d); };

    LoadMethodSettings(ProgramIniFile());

    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { BitBtnCalculateClick(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TFormSampleSizeAreaCurves::BitBtnHelpClick);
    connect(FrameSelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateFormatGrid(); });
    connect(FrameSelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateFormatGrid(); });
    connect(ComboBoxHRMethod, &QComboBox::currentIndexChanged, this, [this] { ComboBoxHRMethodChange(); });
    connect(ButtonEditMethod, &QPushButton::clicked, this, &TFormSampleSizeAreaCurves::ButtonEditMethodClick);
    connect(ButtonSort, &QPushButton::clicked, this, &TFormSampleSizeAreaCurves::ButtonSortClick);
    connect(ButtonFormatGrid, &QPushButton::clicked, this, &TFormSampleSizeAreaCurves::ButtonFormatGridClick);
    // The address of the frame's handler is passed instead of a copy, so a handler assigned after
    // construction can still be found.
    InstallHelpKey(this, HelpTopic, &FrameSelectedShapes->RYNOnHelp);
}

// The settings are saved while the child widgets still exist; QWidget's destructor deletes them
// after this body. A chart the user has closed left a null QPointer behind, and deleting null does
// nothing.
TFormSampleSizeAreaCurves::~TFormSampleSizeAreaCurves() {
    SaveOnce();
    // The chart windows are the dialog's: they go with it.
    for (const QPointer<TFormFloatingCharts>& w : m_charts) delete w.data();
}

// Both closeEvent and the destructor come here, and the flag lets only the first call write. A
// dialog that never received a close event is still saved by the destructor.
void TFormSampleSizeAreaCurves::SaveOnce() {
    if (m_saved) return;
    m_saved = true;
    SaveDialogSettings(this);
}

// The temporary holds pointers to the three members, so Load fills this dialog's copies directly.
// Later edits through ButtonEditMethodClick change those same copies.
void TFormSampleSizeAreaCurves::LoadMethodSettings(TRYNRegIniFile& Store) {
    THomeRangeMethodCopies{&MCPSettings, &EllipseSettings, &KernelSettings}.Load(Store);
}

// Takes a snapshot of the controls, already limited by the spin box ranges. A combo without a
// selection reports -1, which is raised to method 0.
TAreaCurveSettings TFormSampleSizeAreaCurves::Settings() const {
    TAreaCurveSettings s;
    s.MinSampleSize = MinSampleSizeSpin->value();
    s.DataIncrement = DataIncSpin->value();
    s.DataPercent = SpinEditDataPerecent->value();
    s.Method = std::max(0, ComboBoxHRMethod->currentIndex());
    return s;
}

void TFormSampleSizeAreaCurves::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

// Closed windows stay in m_charts as null entries and are filtered out here, so the result can be
// shorter than m_charts.
std::vector<TFormFloatingCharts*> TFormSampleSizeAreaCurves::ChartWindows() const {
    std::vector<TFormFloatingCharts*> out;
    for (const QPointer<TFormFloatingCharts>& w : m_charts)
        if (w) out.push_back(w.data());
    return out;
}

void TFormSampleSizeAreaCurves::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Reloading then would overwrite what the user has typed since opening the dialog.
    if (!event->spontaneous()) {
        RestoreDialogSettings(this);
        // Needed even if restoring changed nothing, because the combo emits no signal when its
        // index stays the same.
        UpdateFormatGrid();
    }
    QDialog::showEvent(event);
}

void TFormSampleSizeAreaCurves::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}

void TFormSampleSizeAreaCurves::keyPressEvent(QKeyEvent* event) {
    // Enter starts the calculation and goes no further; QDialog would otherwise click its default
    // button. Other keys, such as Escape, keep their usual dialog behaviour.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BitBtnCalculateClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormSampleSizeAreaCurves::BitBtnHelpClick() {
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, HelpTopic);
}

int TFormSampleSizeAreaCurves::Exec(QDialog& dialog) { return ExecDialog ? ExecDialog(dialog) : dialog.exec(); }

// The grid button needs both a grid-based method and a frame that currently allows Calculate.
// Either can change alone, so this runs on ticking layers, on Select All, on a method change and
// on show.
void TFormSampleSizeAreaCurves::UpdateFormatGrid() {
    ButtonFormatGrid->setEnabled(MethodUsesGrid(ComboBoxHRMethod->currentIndex()) &&
                                 FrameSelectedShapes->CalculateButton->isEnabled());
}

// The rule works on a snapshot, and only the percentage and the minimum sample size are written
// back; the data increment keeps the user's value.
void TFormSampleSizeAreaCurves::ComboBoxHRMethodChange() {
    TAreaCurveSettings s = Settings();
    ApplyMethodChangeRule(s);
    SpinEditDataPerecent->setValue(s.DataPercent);
    MinSampleSizeSpin->setValue(s.MinSampleSize);
    UpdateFormatGrid();
}

// A false result means no settings dialog was opened for the method, and the user is then pointed
// to the grid button instead.
void TFormSampleSizeAreaCurves::ButtonEditMethodClick() {
    const int method = ComboBoxHRMethod->currentIndex();
    if (!EditMethodSettings(method, {&MCPSettings, &EllipseSettings, &KernelSettings}, this,
                            [this](QDialog& d) { return Exec(d); }))
        ReportError(QStringLiteral("Use the Format Grid button to format Harmonic Mean grid options."),
                    TMessageKind::mkInformation);
}

void TFormSampleSizeAreaCurves::ButtonSortClick() {
    // Sorting acts on the layer selected in the legend, not on the ticked ones. Point order
    // matters to the curves, since each sample is taken from the start of the layer.
    TKVRShapeList* layer = FrameSelectedShapes->KVRLegendList->SelectedShapeList();
    if (!layer) return;
    TSortForm sort(this, FrameSelectedShapes->RYNOnHelp);
    sort.SetLayer(layer);
    Exec(sort);
}

// MethodGrid keeps what is set up here, and BuildAreaCurves later asks the same object to build
// the grid.
void TFormSampleSizeAreaCurves::ButtonFormatGridClick() { MethodGrid.Format(FrameSelectedShapes); }

void TFormSampleSizeAreaCurves::BitBtnCalculateClick() {
    const TAreaCurveSettings settings = Settings();
    // Checked before any layer is collected, so a refused request costs no work and leaves nothing
    // to undo.
    if (settings.Method == acMinimumConvexPolygon && MCPSettings.CentroidType == ctClusterGroupings) {
        ReportError(QStringLiteral("Can not perform request with MCP set to clusters."), TMessageKind::mkInformation);
        return;
    }
    TDataFileList list;
    // Owns the merged layer for the rest of the function, while the list only refers to it. It has
    // to be declared outside the block below to outlive the call to BuildAreaCurves.
    std::unique_ptr<TKVRShapeList> combined;
    {
        TBusyCursor busy;
        if (!FrameSelectedShapes->CollectChecked(list)) return;
        if (FrameSelectedShapes->CheckBoxCombineData->isChecked()) {
            combined = std::make_unique<TKVRShapeList>();
            if (!FrameSelectedShapes->MergeInto(list, combined.get())) {
                list.ClearLayers();
                return;
            }
            // The merged layer replaces its sources, so the build sees one layer and draws a
            // single curve for all the points.
            list.ClearLayers();
            list.AddLayer(combined.get());
        }
    }
    try {
        BuildAreaCurves(list);
    } catch (const Exception& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    // Reached after success and after a reported error alike. The list is emptied while the merged
    // layer is still alive, because combined is declared later and is therefore destroyed first.
    MethodGrid.Release();
    list.ClearLayers();
}

// Area is assigned even when the result is false, which happens when the kernel yields no positive
// area.
bool TFormSampleSizeAreaCurves::KernelArea(bool Adaptive, const TDoublePointArray& Sample, TKVRShapeList* Source,
                                           TKVRShapeList* Grid, int Level, double& Area) {
    TKernelHomeRange kernel;
    // Works on a copy, so forcing the kernel type and switching off the outputs below leaves the
    // user's settings as they were. The type follows the method chosen in the combo, whatever the
    // copy held.
    kernel.Settings = KernelSettings;
    kernel.Settings.KernelType = Adaptive ? ktAdaptiveKernel : ktFixedKernel;
    kernel.Settings.Areas = kernel.Settings.Perimeters = kernel.Settings.Vertices = false;
    kernel.Settings.Statistics = false;
    kernel.OnLog = [this](const QString& line) { FrameSelectedShapes->LogLine(line); };
    // The contours only give their area: no layer goes on the map.
    kernel.PlaceLayer = [](TKVRShapeList*, TKVRShapeList* layer) { delete layer; };
    Area = kernel.KernelAreaForLevels(QString::number(Level), Sample, Grid, Source);
    return Area > 0.0;
}

void TFormSampleSizeAreaCurves::BuildAreaCurves(TDataFileList& Layers) {
    // If a layer throws, unwinding restores the cursor before the caller's handler shows the
    // message.
    TBusyCursor busy;
    TSampleSizeAreaCurves curves;
    curves.Settings = Settings();
    curves.MCP = MCPSettings;
    curves.Ellipse = EllipseSettings;
    // The kernel settings are not copied into curves; KernelArea reads the member at each call.
    curves.KernelArea = [this](bool adaptive, const TDoublePointArray& sample, TKVRShapeList* source,
                               TKVRShapeList* grid, int level, double& area) {
        return KernelArea(adaptive, sample, source, grid, level, area);
    };
    curves.OnProgress = FrameSelectedShapes->OnProgress;
    curves.Sender = this;
    std::unique_ptr<TKVRShapeList> grid;
    // The local pointer owns the grid while curves.Grid only borrows it, so it must live until the
    // last curve is done. FitKernel adjusts KernelSettings here, ahead of the loop, since
    // KernelArea copies them for each sample.
    if (MethodUsesGrid(curves.Settings.Method)) {
        grid = MethodGrid.Build(Layers, FrameSelectedShapes);
        curves.Grid = grid.get();
        MethodGrid.FitKernel(KernelSettings, Layers);
    }
    const QString percent = QString::number(curves.Settings.DataPercent);
    const QString methodText = AreaCurveMethodText(curves.Settings, curves.MCP);
    const TProgramSettings& program = ProgramSettings();
    for (int i = 0; i < Layers.Count(); ++i) {
        TKVRShapeList* layer = Layers.GetItem(i);
        if (!layer) continue;
        TDoublePointArray points;
        layer->GetVisiblePoints(points);
        // Only visible points count. With a minimum of 5, a layer showing 4 points is passed over
        // without a chart or a message.
        if (points.Count() < curves.Settings.MinSampleSize) continue;
        const std::vector<TAreaCurvePoint> curve = curves.Curve(layer);

        auto* window = new TFormFloatingCharts(this);
        // Closing the window deletes it, which turns its QPointer in m_charts into null.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(layer->Name + QLatin1Char(' ') + percent + methodText);
        TFrameChart* frame = CreateChartFrame(QStringLiteral("Area Curves ") + percent + methodText,
                                              QStringLiteral("Sample Size"),
                                              QStringLiteral("Area (") + program.AreaAs + QLatin1Char(')'), window);
        // Flips the state CreateChartFrame left instead of setting a fixed one, so a change to
        // that default would change these charts too.
        frame->Chart()->View3D = !frame->Chart()->View3D;
        frame->AddSeries(layer->Name, 0);
        TChartSeries* series = frame->GetSeries(0);
        double low = 0, high = 0;
        for (std::size_t k = 0; k < curve.size(); ++k) {
            series->AddXY(curve[k].SampleSize, curve[k].Area, QString(), layer->Styles().Pen.Color);
            // The first point seeds both limits; starting from 0 would pin the lower limit at 0
            // for positive areas.
            low = k == 0 ? curve[k].Area : std::min(low, curve[k].Area);
            high = k == 0 ? curve[k].Area : std::max(high, curve[k].Area);
        }
        // Both margins are 5 percent of the largest area, so areas from 40 to 100 give an axis
        // from 35 to 105. A level curve at 100 still gets a range, from 95 to 105.
        if (!curve.empty()) frame->Chart()->LeftAxis.SetMinMax(low - 0.05 * high, high + 0.05 * high);
        m_charts.emplace_back(window);
        window->show();
    }
}
