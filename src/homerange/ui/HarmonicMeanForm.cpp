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

#include "app/ProgramIniFile.h"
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
const QString FormName = QStringLiteral("HarmonicMeanForm");
const QString HelpTopic = QStringLiteral("harmonicmean.htm");
const QString SGridLimitChanged = QStringLiteral("Grid limit has changed.  Do you want to adjust your grid setting?");
} // namespace

THarmonicMeanForm::THarmonicMeanForm(QWidget* parent) : QDialog(parent) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Harmonic Mean"));
    FrameSelectedShapes = CreateHomeRangeShapesFrame(this);

    PageControl = new QTabWidget(this);
    auto* plots = new QWidget;
    ConfidanceIntervalEdit = new QLineEdit(QStringLiteral("95, 75, 50"), plots);
    ConfidanceIntervalEdit->setObjectName(QStringLiteral("ConfidanceIntervalEdit"));
    auto* form = new QFormLayout(plots);
    form->addRow(QStringLiteral("Confidence Interval"), ConfidanceIntervalEdit);
    PageControl->addTab(plots, QStringLiteral("Plots"));
    CheckBoxCenters = new QCheckBox(QStringLiteral("Harmonic Mean Centers"));
    CheckBoxCenters->setObjectName(QStringLiteral("CheckBoxCenters"));
    Output = THomeRangeOutputPage::Create(CheckBoxCenters);
    Modifiers = AddOutputAndModifierTabs(PageControl, Output, FrameSelectedShapes);
    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameSelectedShapes, 1);
    layout->addWidget(PageControl);
    layout->addWidget(ButtonFormatGrid, 0, Qt::AlignLeft);
    resize(460, 560);

    // The grid dialog: squares only, ten rings of buffer cells so that the
    // outermost points have nodes beyond them.
    GridForm = new TGridDefinitionsForm(this);
    GridForm->MakeCurrent();
    GridForm->GridTypeBox->setCurrentIndex(gtSquares);
    GridForm->GridTypeBox->setEnabled(false);
    GridForm->BufferCountEdit->setValue(10);
    Results = CreateReportWindow(this);

    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { BitBtnCalculateClick(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &THarmonicMeanForm::BitBtnHelpClick);
    connect(FrameSelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { UpdateFormatGrid(); });
    connect(FrameSelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this, [this] { UpdateFormatGrid(); });
    connect(ButtonFormatGrid, &QPushButton::clicked, this, &THarmonicMeanForm::ButtonFormatGridClick);
    connect(ConfidanceIntervalEdit, &QLineEdit::editingFinished, this, [this] { ConfidanceIntervalEditExit(); });
    InstallHelpKey(this, HelpTopic, &FrameSelectedShapes->RYNOnHelp);
}

THarmonicMeanForm::~THarmonicMeanForm() { SaveOnce(); }

void THarmonicMeanForm::SaveOnce() {
    if (m_saved) return;
    m_saved = true;
    SaveDialogSettings(this);
}

void THarmonicMeanForm::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

THarmonicMeanSettings THarmonicMeanForm::Settings() const {
    THarmonicMeanSettings s;
    s.Levels = ConfidanceIntervalEdit->text();
    s.Centres = CheckBoxCenters->isChecked();
    s.Combine = FrameSelectedShapes->CheckBoxCombineData->isChecked();
    s.Areas = Output.CheckBoxAreas->isChecked();
    s.Perimeters = Output.CheckBoxPerimeters->isChecked();
    s.Vertices = Output.CheckBoxVerticies->isChecked();
    s.Delimiter = Output.Delimiter();
    return s;
}

void THarmonicMeanForm::SetSettings(const THarmonicMeanSettings& s) {
    ConfidanceIntervalEdit->setText(s.Levels);
    CheckBoxCenters->setChecked(s.Centres);
    FrameSelectedShapes->CheckBoxCombineData->setChecked(s.Combine);
    Output.CheckBoxAreas->setChecked(s.Areas);
    Output.CheckBoxPerimeters->setChecked(s.Perimeters);
    Output.CheckBoxVerticies->setChecked(s.Vertices);
    Output.ComboBoxVertexType->setCurrentIndex(s.Delimiter);
}

THarmonicMeanSettings THarmonicMeanForm::SavedSettings(TRYNRegIniFile& Store) {
    THarmonicMeanSettings s;
    s.Levels = Store.ReadString(FormName, QStringLiteral("ConfidanceIntervalEdit"), s.Levels);
    s.Centres = Store.ReadBool(FormName, QStringLiteral("CheckBoxCenters"), false);
    s.Combine = Store.ReadBool(FormName + QStringLiteral("\\FrameSelectedShapes"), QStringLiteral("CheckBoxCombineData"), false);
    s.Areas = Store.ReadBool(FormName, QStringLiteral("CheckBoxAreas"), false);
    s.Perimeters = Store.ReadBool(FormName, QStringLiteral("CheckBoxPerimeters"), false);
    s.Vertices = Store.ReadBool(FormName, QStringLiteral("CheckBoxVerticies"), false);
    const int delimiter = Store.ReadInteger(FormName, QStringLiteral("ComboBoxVertexType"), -1);
    s.Delimiter = delimiter >= 0 && delimiter < 3 ? delimiter : -1;
    return s;
}

void THarmonicMeanForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        RestoreDialogSettings(this);
        Results->FrameResults->SetOutputLog(FrameSelectedShapes->Outputlog);
        ButtonFormatGrid->setEnabled(false);
    }
    QDialog::showEvent(event);
}

void THarmonicMeanForm::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}

void THarmonicMeanForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BitBtnCalculateClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void THarmonicMeanForm::BitBtnHelpClick() {
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, HelpTopic);
}

void THarmonicMeanForm::UpdateFormatGrid() {
    ButtonFormatGrid->setEnabled(FrameSelectedShapes->CalculateButton->isEnabled());
}

bool THarmonicMeanForm::ConfidanceIntervalEditExit() {
    const QString message = CheckLevelsText(ConfidanceIntervalEdit->text());
    if (message.isEmpty()) return true;
    ReportError(message, TMessageKind::mkInformation);
    ConfidanceIntervalEdit->setFocus();
    return false;
}

int THarmonicMeanForm::Exec(QDialog& dialog) { return ExecDialog ? ExecDialog(dialog) : dialog.exec(); }

void THarmonicMeanForm::PrepareGridDialog(TDataFileList& List) {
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
        if (FrameSelectedShapes->MergeInto(list, combined.get())) {
            list.ClearLayers();
            list.AddLayer(combined.get());
        }
    }
    GridForm->SetImage(FrameSelectedShapes->Canvas());
    GridForm->SetDataFileList(&list);
    Exec(*GridForm);
    GridForm->DataFileList = nullptr;
    GridForm->GridFunctions->DataFileList = nullptr;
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
            if (index == 0 || !grid) {
                PrepareGridDialog(run.List());
                grid = std::make_unique<TKVRShapeList>();
                grid->FileType = sftOther;
                grid->Role = 3;
                GridForm->GridFunctions->GridType = gtSquares;
                GridForm->GridFunctions->CreateGrid(grid.get());
            }
            if (layer == run.CombinedLayer()) layer->Name.clear();
            TDoublePointArray points;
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
            made.insert(made.end(), hm.Made.begin(), hm.Made.end());
            if (settings.AnyOutput()) {
                // In the map's order: the newest layer follows its source first.
                for (auto it = hm.Made.rbegin(); it != hm.Made.rend(); ++it)
                    if ((*it)->ShapeType == stPolygon)
                        WriteReport(Results, THarmonicMean::ReportContours(*it, centre, settings));
            }
        },
        Output.Page, [this] { Results->show(); });
    GridForm->DataFileList = nullptr;
    GridForm->GridFunctions->DataFileList = nullptr;
    return made;
}
