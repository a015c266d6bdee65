/*
 * Counts the points of the ticked layers per grid cell, from a dialog that owns two helper
 * windows: one to set up the grid, one to show results. Calculate copies the check boxes into a
 * settings value, prepares the grid at the first layer of an AnalysisRun, then bins layer after
 * layer, placing any grid made on the canvas and replaying its report. The flag m_notFormatted
 * links the two buttons: while it is set, the default centre distance is written into the grid
 * dialog, and after Format Grid the user's own value stands. Showing the dialog sets the flag
 * again. Show Grids is copied to the grid dialog and read back from it.
 */
#include "homerange/ui/DensityBinsForm.h"

#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ui/DataModuleGlobal.h"
#include "display/DataFileList.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "homerange/ui/SpaceTimeDialogSupport.h"

TFormDensityBins::TFormDensityBins(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDensityBins"));
    setWindowTitle(QStringLiteral("Density Bins"));
    SelectedShapes = CreatePointShapesFrame(this);
    PageControl1 = CreatePageControl(this);

    auto* output = new QWidget;
    CheckBoxDeleteEmpty = NamedCheckBox(output, "CheckBoxDeleteEmpty", QStringLiteral("Delete Empty Cells"), true);
    CheckBoxShowGrid = NamedCheckBox(output, "CheckBoxShowGrid", QStringLiteral("Show Grids"), true);
    CheckBoxHistogram = NamedCheckBox(output, "CheckBoxHistogram", QStringLiteral("Histogram"), false);
    CheckBoxPrintStats = NamedCheckBox(output, "CheckBoxPrintStats", QStringLiteral("Statistics"), false);
    CheckBoxSingleStepColors = NamedCheckBox(output, "CheckBoxSingleStepColors", QStringLiteral("Smooth Colors"), false);
    auto* outputLayout = new QVBoxLayout(output);
    for (QCheckBox* b : {CheckBoxDeleteEmpty, CheckBoxShowGrid, CheckBoxHistogram, CheckBoxPrintStats,
                         CheckBoxSingleStepColors})
        outputLayout->addWidget(b);
    outputLayout->addStretch();
    PageControl1->addTab(output, QStringLiteral("Output"));

    auto* modifiers = new QWidget;
    DBComboBoxEhModifiers = ModifierCombo(modifiers, QStringLiteral("DBComboBoxEhModifiers"), true);
    DataModifiersGoButton = new QPushButton(QStringLiteral(">>"), modifiers);
    DataModifiersGoButton->setObjectName(QStringLiteral("DataModifiersGoButton"));
    auto* modLayout = new QHBoxLayout(modifiers);
    modLayout->addWidget(DBComboBoxEhModifiers);
    modLayout->addWidget(DataModifiersGoButton);
    modLayout->addStretch();
    PageControl1->addTab(modifiers, QStringLiteral("Modifiers"));

    FormatGridButton = new QPushButton(QStringLiteral("Format Grid..."), this);
    FormatGridButton->setObjectName(QStringLiteral("FormatGridButton"));
    // Stays disabled until a legend change finds Calculate enabled; see
    // SelectedShapesKVRLegendListCheck.
    FormatGridButton->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedShapes, 1);
    layout->addWidget(PageControl1, 0, Qt::AlignHCenter);
    layout->addWidget(FormatGridButton, 0, Qt::AlignLeft);
    resize(460, 500);

    // Both helper windows have this dialog as Qt parent and a unique_ptr as owner. The members are
    // destroyed before the QWidget base deletes its children, and a destroyed child leaves its
    // parent's list, so neither is deleted twice.
    m_grid = std::make_unique<TGridDefinitionsForm>(this);
    m_grid->MakeCurrent();
    // Needs m_grid, so it cannot move above the creation of the grid dialog. The check box is not
    // connected yet, hence the direct call.
    CheckBoxShowGridClick();
    m_results = std::make_unique<TFormGenericResults>(this);
    m_results->setWindowFlag(Qt::Window);
    m_results->setWindowTitle(windowTitle() + QStringLiteral(" Results"));

    connect(CheckBoxShowGrid, &QCheckBox::toggled, this, &TFormDensityBins::CheckBoxShowGridClick);
    connect(SelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { SelectedShapesKVRLegendListCheck(); });
    connect(SelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this,
            &TFormDensityBins::SelectedShapesKVRLegendListCheck);
    connect(DataModifiersGoButton, &QPushButton::clicked, this, &TFormDensityBins::DataModifiersGoButtonClick);
    connect(FormatGridButton, &QPushButton::clicked, this, &TFormDensityBins::FormatGridButtonClick);
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TFormDensityBins::BitBtnHelpClick);
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, &TFormDensityBins::CalculateButtonClick);
    connect(SelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFormDensityBins::~TFormDensityBins() {
    // Settings are saved here, in the destructor body, while the child widgets still exist to be
    // read.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->SaveFormSettings(this);
    m_grid->DataFileList = nullptr;
    m_grid->GridFunctions->DataFileList = nullptr;
}

// The frame and the grid dialog hold the canvas separately, so a change of canvas has to reach
// both.
void TFormDensityBins::SetCanvas(TKVRGISImage* canvas) {
    SelectedShapes->AttachCanvas(canvas);
    m_grid->SetImage(canvas);
}

void TFormDensityBins::showEvent(QShowEvent* event) {
    // Restoring comes first because the steps below work from the restored check boxes. QCheckBox
    // emits toggled only when its state changes, so the grid dialog is brought in step by an
    // explicit call rather than left to the signal.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->RestoreFormSettings(this);
    m_results->FrameResults->SetOutputLog(SelectedShapes->Outputlog);
    m_grid->RYNOnHelp = SelectedShapes->RYNOnHelp;
    // A new showing goes back to the default centre distance, whatever was chosen in the grid
    // dialog before.
    m_notFormatted = true;
    CheckBoxShowGridClick();
    QDialog::showEvent(event);
}

void TFormDensityBins::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SelectedShapes->CenterControl(PageControl1);
}

// Takes a snapshot of the check boxes. CalculateButtonClick works from the copy and alters it when
// the grid dialog changes the Show Grids choice.
TDensityBinsSettings TFormDensityBins::ReadSettings() const {
    TDensityBinsSettings s;
    s.DeleteEmptyCells = CheckBoxDeleteEmpty->isChecked();
    s.ShowGrids = CheckBoxShowGrid->isChecked();
    s.Histogram = CheckBoxHistogram->isChecked();
    s.Statistics = CheckBoxPrintStats->isChecked();
    s.SmoothColors = CheckBoxSingleStepColors->isChecked();
    return s;
}

// Writes the choice twice, to the grid dialog's own check box and to the PlotGrid flag of its
// functions object, because FormatGridButtonClick and CalculateButtonClick read the flag back and
// not the box.
void TFormDensityBins::CheckBoxShowGridClick() {
    m_grid->PlotGridBox->setChecked(CheckBoxShowGrid->isChecked());
    m_grid->GridFunctions->PlotGrid = CheckBoxShowGrid->isChecked();
}

void TFormDensityBins::SelectedShapesKVRLegendListCheck() {
    // Borrows the frame's own verdict: the grid can be formatted exactly when a calculation could
    // be started.
    FormatGridButton->setEnabled(SelectedShapes->CalculateButton->isEnabled());
}

void TFormDensityBins::DataModifiersGoButtonClick() {
    // The combo's row is not the command itself; ModifierKind translates it for the
    // redefine-variables category. Kind 4 just repaints the legend list, and other kinds go to
    // RunModifier.
    const int kind = TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcRedefineVariables,
                                                        DBComboBoxEhModifiers->currentIndex());
    if (kind == 4) SelectedShapes->KVRLegendList->update();
    else SelectedShapes->RunModifier(kind);
}

void TFormDensityBins::BitBtnHelpClick() {
    if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("density_binning.htm"));
}

void TFormDensityBins::FormatGridButtonClick() {
    AnalysisRun run(*SelectedShapes, this);
    m_grid->SetImage(SelectedShapes->Canvas());
    // The grid dialog reads the extent of the ticked layers while the run holds them.
    run.Execute([&](TKVRShapeList*, int index) {
        // Execute calls back per layer, but the dialog must open once. With three ticked layers
        // the calls for index 1 and 2 return here.
        if (index != 0) return;
        // The default distance is filled in on the first formatting since the dialog was shown.
        // Later visits skip this, so a value typed by the user is not overwritten.
        if (m_notFormatted) {
            m_grid->SetDataFileList(&run.List());
            m_grid->CenterDistanceEdit->setValue(m_grid->GridFunctions->DefaultCenterDistance());
        }
        // A caller can install ExecGridDialog to answer the dialog without a modal loop; when it
        // is empty the dialog runs modally.
        if (ExecGridDialog) ExecGridDialog(*m_grid);
        else m_grid->exec();
    });
    // The list belongs to the local run and ends with this method, so both stored pointers are
    // cleared before they can dangle.
    m_grid->DataFileList = nullptr;
    m_grid->GridFunctions->DataFileList = nullptr;
    m_notFormatted = false;
    // Brings the grid dialog's choice back to this form. If it differs, toggled fires and
    // CheckBoxShowGridClick writes the same value again, which ends the exchange.
    CheckBoxShowGrid->setChecked(m_grid->GridFunctions->PlotGrid);
}

void TFormDensityBins::BinStatistics(TKVRShapeList* layer, const TDensityBinsLayerResult& r) {
    ReplayReport(*m_results, r.Report);
    if (CheckBoxHistogram->isChecked()) {
        TFrameChart* chart = m_results->AddChart(layer->Name, QStringLiteral("Points per Cell"), QStringLiteral("Cells"));
        chart->AddSeries(layer->Name, ckHistogram);
        // The series just added is the last one, so its index is the count less one: with one
        // series the index is 0.
        chart->FillHistogram(r.Counts, chart->GetSeries(chart->Chart()->SeriesCount() - 1));
    }
    m_results->UpdateTabs();
}

void TFormDensityBins::CalculateButtonClick() {
    TDensityBinsSettings s = ReadSettings();
    AnalysisRun run(*SelectedShapes, this);
    bool prepared = false;
    TGridFunctions& grid = *m_grid->GridFunctions;
    run.Execute([&](TKVRShapeList* layer, int) {
        // Grid preparation belongs to the first layer; later layers reuse the same spacing. The
        // flag also records, for the end of the method, that at least one layer was reached.
        if (!prepared) {
            prepared = true;
            if (m_notFormatted) {
                m_grid->SetDataFileList(&run.List());
                m_grid->CenterDistanceEdit->setValue(grid.DefaultCenterDistance());
            }
            // The order of the tests matters: the question is put only if the limits changed, and
            // an empty AskYesNo counts as a no instead of being called.
            if (m_grid->LimitsChanged && AskYesNo && AskYesNo(this, QString::fromLatin1(SGridLimitChanged))) {
                if (ExecGridDialog) ExecGridDialog(*m_grid);
                else m_grid->exec();
                m_notFormatted = false;
                // As after "Format Grid...": the grid dialog's choice decides whether grids stay.
                CheckBoxShowGrid->setChecked(grid.PlotGrid);
                // The settings were read before the grid dialog opened, so the copy is refreshed;
                // otherwise this run would still use the old choice.
                s.ShowGrids = CheckBoxShowGrid->isChecked();
            }
            // Copied after the optional dialog, so that an edit made there takes effect in this
            // run.
            grid.CenterDistance = m_grid->CenterDistanceEdit->value();
        }
        TDensityBinsLayerResult r = DensityBinsForLayer(grid, layer, s);
        if (r.Grid) {
            // release() gives up ownership of the grid layer. From here r.Grid is empty, and
            // BinStatistics below uses only the report and the counts.
            PlaceLayerAfter(SelectedShapes->Canvas(), layer, r.Grid.release());
            if (SelectedShapes->Canvas()) SelectedShapes->Canvas()->RedrawLayers();
        }
        BinStatistics(layer, r);
    });
    m_grid->DataFileList = nullptr;
    grid.DataFileList = nullptr;
    // Results appear after the whole run, and only if a layer was processed and the histogram or
    // the statistics were asked for.
    if (prepared && (s.Histogram || s.Statistics)) m_results->show();
}
