/*
 * Draws harmonic-mean contours for the ticked point layers and reports their polygons. The form
 * adds a levels field, a centres box and a grid dialog to the common home-range form, and moves
 * its choices in and out as THarmonicMeanSettings. A calculation reads the settings once, builds a
 * single grid of squares at the first layer, and runs a new THarmonicMean over that grid for each
 * layer. The grid dialog is lent a list of layers while it is needed, and its pointers are cleared
 * before that list goes away.
 */
#include "homerange/ui/HarmonicMeanForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "settings/ProgramIniFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {
// Serves both as the name given to the base form and as the section SavedSettings reads, so the
// two must stay the same.
const QString FormName = QStringLiteral("HarmonicMeanForm");
const QString HelpTopic = QStringLiteral("harmonicmean.htm");
const QString SGridLimitChanged = QStringLiteral("Grid limit has changed.  Do you want to adjust your grid setting?");
} // namespace

THarmonicMeanForm::THarmonicMeanForm(QWidget* parent)
    : THomeRangeForm(parent, FormName, QStringLiteral("Harmonic Mean"), HelpTopic) {
    auto* plots = new QWidget;
    ConfidanceIntervalEdit = new QLineEdit(QStringLiteral("95, 75, 50"), plots);
    // SavedSettings uses this same object name as its key; renaming one without the other would
    // lose the saved levels.
    ConfidanceIntervalEdit->setObjectName(QStringLiteral("ConfidanceIntervalEdit"));
    auto* form = new QFormLayout(plots);
    form->addRow(QStringLiteral("Confidence Interval"), ConfidanceIntervalEdit);
    PageControl->addTab(plots, QStringLiteral("Plots"));
    CheckBoxCenters = new QCheckBox(QStringLiteral("Harmonic Mean Centers"));
    CheckBoxCenters->setObjectName(QStringLiteral("CheckBoxCenters"));
    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), this);
    FinishForm(CheckBoxCenters, ButtonFormatGrid);

    // The grid dialog: squares only, ten rings of buffer cells so that the
    // outermost points have nodes beyond them.
    GridForm = new TGridDefinitionsForm(this);
    GridForm->MakeCurrent();
    GridForm->GridTypeBox->setCurrentIndex(gtSquares);
    // Locks the type chosen on the line above; the calculation sets squares again on the functions
    // object before it creates the grid.
    GridForm->GridTypeBox->setEnabled(false);
    GridForm->BufferCountEdit->setValue(10);

    connect(FrameSelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateFormatGrid(); });
    connect(FrameSelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateFormatGrid(); });
    connect(ButtonFormatGrid, &QPushButton::clicked, this, &THarmonicMeanForm::ButtonFormatGridClick);
    // The signal comes on Enter or when focus leaves the field. The result is of no use here, so
    // the lambda discards it.
    connect(ConfidanceIntervalEdit, &QLineEdit::editingFinished, this, [this] { ConfidanceIntervalEditExit(); });
}

THarmonicMeanForm::~THarmonicMeanForm() = default;

THarmonicMeanSettings THarmonicMeanForm::Settings() const {
    THarmonicMeanSettings s;
    s.Levels = ConfidanceIntervalEdit->text();
    s.Centres = CheckBoxCenters->isChecked();
    // Adds the output choices common to the home-range forms to the fields that are this form's
    // own.
    OutputChoices().To(s);
    return s;
}

void THarmonicMeanForm::SetSettings(const THarmonicMeanSettings& s) {
    ConfidanceIntervalEdit->setText(s.Levels);
    CheckBoxCenters->setChecked(s.Centres);
    SetOutputChoices(THomeRangeOutputChoices::Of(s));
}

// Static, so the stored settings can be had without creating the form. A missing levels entry
// falls back to the default of THarmonicMeanSettings, and a missing centres entry to false.
THarmonicMeanSettings THarmonicMeanForm::SavedSettings(TRYNRegIniFile& Store) {
    THarmonicMeanSettings s;
    s.Levels = Store.ReadString(FormName, QStringLiteral("ConfidanceIntervalEdit"), s.Levels);
    s.Centres = Store.ReadBool(FormName, QStringLiteral("CheckBoxCenters"), false);
    THomeRangeOutputChoices::Saved(Store, FormName).To(s);
    return s;
}

// Formatting the grid waits for a tick in the legend, after which UpdateFormatGrid follows the
// Calculate button.
void THarmonicMeanForm::Shown() { ButtonFormatGrid->setEnabled(false); }

void THarmonicMeanForm::UpdateFormatGrid() {
    ButtonFormatGrid->setEnabled(FrameSelectedShapes->CalculateButton->isEnabled());
}

bool THarmonicMeanForm::ConfidanceIntervalEditExit() {
    const QString message = CheckLevelsText(ConfidanceIntervalEdit->text());
    // CheckLevelsText answers with an empty string when the levels are acceptable. Otherwise the
    // message is shown and the focus goes back to the field for correction.
    if (message.isEmpty()) return true;
    ReportError(message, TMessageKind::mkInformation);
    ConfidanceIntervalEdit->setFocus();
    return false;
}

int THarmonicMeanForm::Exec(QDialog& dialog) { return ExecDialog ? ExecDialog(dialog) : dialog.exec(); }

void THarmonicMeanForm::PrepareGridDialog(TDataFileList& List) {
    // The list is handed over first, so that LimitsChanged is read with the current layers in
    // place. The user's answer to the dialog itself is not examined; the calculation goes on
    // either way.
    GridForm->SetDataFileList(&List);
    if (GridForm->LimitsChanged && AskYesNo(SGridLimitChanged)) {
        GridForm->SetImage(FrameSelectedShapes->Canvas());
        Exec(*GridForm);
    }
}

void THarmonicMeanForm::ButtonFormatGridClick() {
    TDataFileList list;
    std::unique_ptr<TKVRShapeList> combined;
    if (!FrameSelectedShapes->CollectChecked(list)) return;
    if (FrameSelectedShapes->CheckBoxCombineData->isChecked()) {
        combined = std::make_unique<TKVRShapeList>();
        // When data are combined, the dialog gets the one merged layer in place of the separate
        // ones. If merging fails, the list keeps the separate layers.
        if (FrameSelectedShapes->MergeInto(list, combined.get())) {
            list.ClearLayers();
            list.AddLayer(combined.get());
        }
    }
    GridForm->SetImage(FrameSelectedShapes->Canvas());
    GridForm->SetDataFileList(&list);
    Exec(*GridForm);
    // The list is local, so both pointers to it are cleared before the method returns.
    GridForm->DataFileList = nullptr;
    GridForm->GridFunctions->DataFileList = nullptr;
    // Locals are destroyed in reverse order, so the combined layer goes before the list. Emptying
    // the list now means it holds no pointer to a deleted layer.
    list.ClearLayers();
}

std::vector<TKVRShapeList*> THarmonicMeanForm::BitBtnCalculateClick() {
    std::vector<TKVRShapeList*> made;
    const THarmonicMeanSettings settings = Settings();
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    std::unique_ptr<TKVRShapeList> grid;
    AnalysisRun run(*FrameSelectedShapes, this);
    run.Execute(
        [&](TKVRShapeList* layer, int index) {
            // One grid serves the whole run: three ticked layers lead to one PrepareGridDialog
            // call and one CreateGrid. Testing for a missing grid as well ensures that hm.Grid
            // below is never null.
            if (index == 0 || !grid) {
                PrepareGridDialog(run.List());
                grid = std::make_unique<TKVRShapeList>();
                grid->FileType = sftOther;
                grid->Role = 3;
                GridForm->GridFunctions->GridType = gtSquares;
                GridForm->GridFunctions->CreateGrid(grid.get());
            }
            // The name has to be cleared before the contour call below, which is passed
            // layer->Name.
            if (layer == run.CombinedLayer()) layer->Name.clear();
            TDoublePointArray points;
            // Hidden points are left out of the calculation.
            layer->GetVisiblePoints(points);
            THarmonicMean hm;
            hm.OnProgress = FrameSelectedShapes->OnProgress;
            hm.Grid = grid.get();
            hm.AddLayers = true;
            hm.AddCentre = settings.Centres;
            hm.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* l) { PlaceAfterSource(canvas, source, l); };
            double total = 0;
            TDoublePoint centre{0, 0};
            hm.HarmonicMeanIsopleths(total, layer->Name, centre, layer, points, settings.Levels);
            // The calculator lives for one layer, so its layers are gathered here for the method's
            // return value.
            made.insert(made.end(), hm.Made.begin(), hm.Made.end());
            if (settings.AnyOutput()) {
                // In the map's order: the newest layer follows its source first.
                for (auto it = hm.Made.rbegin(); it != hm.Made.rend(); ++it)
                    if ((*it)->ShapeType == stPolygon)
                        WriteReport(Results, THarmonicMean::ReportContours(*it, centre, settings));
            }
        },
        Output.Page, [this] { Results->show(); });
    // The run and its list end with this method, so the grid dialog must not keep pointing at
    // them.
    GridForm->DataFileList = nullptr;
    GridForm->GridFunctions->DataFileList = nullptr;
    return made;
}
