#include "homerange/ui/ConfidenceEllipseForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ProgramIniFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShapeList.h"

namespace {
const QString FormName = QStringLiteral("ConfidenceEllipseForm");
const QString HelpTopic = QStringLiteral("confidenceellipse.htm");
} // namespace

TConfidenceEllipseForm::TConfidenceEllipseForm(QWidget* parent) : QDialog(parent) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Confidence Ellipse"));
    FrameSelectedShapes = CreateHomeRangeShapesFrame(this);

    PageControl = new QTabWidget(this);
    auto* calculations = new QWidget;
    ConfidanceIntervalEdit = new QLineEdit(QStringLiteral("95, 75, 50"), calculations);
    ConfidanceIntervalEdit->setObjectName(QStringLiteral("ConfidanceIntervalEdit"));
    ComboBoxProbability = new QComboBox(calculations);
    ComboBoxProbability->setObjectName(QStringLiteral("ComboBoxProbability"));
    for (const char* caption : EllipseMethodCaptions) ComboBoxProbability->addItem(QString::fromLatin1(caption));
    ComboBoxProbability->setCurrentIndex(emChiSquared);
    // No weighted estimator is offered: the box stays greyed out and unread.
    CheckBoxWeighted = new QCheckBox(QStringLiteral("Use Weighted Estimator"), calculations);
    CheckBoxWeighted->setEnabled(false);
    auto* form = new QFormLayout(calculations);
    form->addRow(QStringLiteral("Confidence Interval"), ConfidanceIntervalEdit);
    form->addRow(QStringLiteral("Probabilty Function"), ComboBoxProbability);
    form->addRow(CheckBoxWeighted);
    PageControl->addTab(calculations, QStringLiteral("Calculations"));
    Output = THomeRangeOutputPage::Create();
    Modifiers = AddOutputAndModifierTabs(PageControl, Output, FrameSelectedShapes);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameSelectedShapes, 1);
    layout->addWidget(PageControl);
    layout->addWidget(m_okButton, 0, Qt::AlignRight);
    resize(460, 560);
    Results = CreateReportWindow(this);

    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { BitBtnCalculateClick(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TConfidenceEllipseForm::BitBtnHelpClick);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    InstallHelpKey(this, HelpTopic, &FrameSelectedShapes->RYNOnHelp);
}

TConfidenceEllipseForm::~TConfidenceEllipseForm() { SaveOnce(); }

void TConfidenceEllipseForm::SaveOnce() {
    if (m_saved || m_editMode) return;
    m_saved = true;
    SaveDialogSettings(this);
}

void TConfidenceEllipseForm::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

void TConfidenceEllipseForm::SetEditMode(bool on) {
    m_editMode = on;
    FrameSelectedShapes->setVisible(!on);
    PageControl->setTabVisible(PageControl->indexOf(Modifiers.Page), !on);
    m_okButton->setVisible(on);
}

TEllipseSettings TConfidenceEllipseForm::Settings() const {
    TEllipseSettings s;
    s.Levels = ConfidanceIntervalEdit->text();
    s.Method = std::max(0, ComboBoxProbability->currentIndex());
    s.Combine = FrameSelectedShapes->CheckBoxCombineData->isChecked();
    s.Areas = Output.CheckBoxAreas->isChecked();
    s.Perimeters = Output.CheckBoxPerimeters->isChecked();
    s.Vertices = Output.CheckBoxVerticies->isChecked();
    s.Delimiter = Output.Delimiter();
    return s;
}

void TConfidenceEllipseForm::SetSettings(const TEllipseSettings& s) {
    ConfidanceIntervalEdit->setText(s.Levels);
    ComboBoxProbability->setCurrentIndex(s.Method >= 0 && s.Method < 3 ? s.Method : 0);
    FrameSelectedShapes->CheckBoxCombineData->setChecked(s.Combine);
    Output.CheckBoxAreas->setChecked(s.Areas);
    Output.CheckBoxPerimeters->setChecked(s.Perimeters);
    Output.CheckBoxVerticies->setChecked(s.Vertices);
    Output.ComboBoxVertexType->setCurrentIndex(s.Delimiter);
}

TEllipseSettings TConfidenceEllipseForm::SavedSettings(TRYNRegIniFile& Store) {
    TEllipseSettings s;
    s.Levels = Store.ReadString(FormName, QStringLiteral("ConfidanceIntervalEdit"), s.Levels);
    const int method = Store.ReadInteger(FormName, QStringLiteral("ComboBoxProbability"), 0);
    s.Method = method >= 0 && method < 3 ? method : 0;
    s.Combine = Store.ReadBool(FormName + QStringLiteral("\\FrameSelectedShapes"), QStringLiteral("CheckBoxCombineData"), false);
    s.Areas = Store.ReadBool(FormName, QStringLiteral("CheckBoxAreas"), false);
    s.Perimeters = Store.ReadBool(FormName, QStringLiteral("CheckBoxPerimeters"), false);
    s.Vertices = Store.ReadBool(FormName, QStringLiteral("CheckBoxVerticies"), false);
    const int delimiter = Store.ReadInteger(FormName, QStringLiteral("ComboBoxVertexType"), -1);
    s.Delimiter = delimiter >= 0 && delimiter < 3 ? delimiter : -1;
    return s;
}

void TConfidenceEllipseForm::showEvent(QShowEvent* event) {
    if (!m_editMode && !event->spontaneous()) {
        RestoreDialogSettings(this);
        Results->FrameResults->SetOutputLog(FrameSelectedShapes->Outputlog);
    }
    QDialog::showEvent(event);
}

void TConfidenceEllipseForm::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}

void TConfidenceEllipseForm::keyPressEvent(QKeyEvent* event) {
    if (!m_editMode && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        BitBtnCalculateClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TConfidenceEllipseForm::BitBtnHelpClick() {
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, HelpTopic);
}

std::vector<TKVRShapeList*> TConfidenceEllipseForm::BitBtnCalculateClick() {
    std::vector<TKVRShapeList*> made;
    if (m_editMode) return made;
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    TConfidenceEllipse ellipse;
    ellipse.Settings = Settings();
    ellipse.OnLog = [this](const QString& line) { FrameSelectedShapes->LogLine(line); };
    ellipse.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* layer) {
        PlaceAfterSource(canvas, source, layer);
    };
    ellipse.OnReport = [this](const std::vector<TReportLine>& lines) { WriteReport(Results, lines); };
    AnalysisRun run(*FrameSelectedShapes, this);
    run.Execute(
        [&](TKVRShapeList* layer, int) {
            if (layer == run.CombinedLayer()) layer->Name.clear();
            ellipse.RunEllipseLayer(layer);
            made.insert(made.end(), ellipse.Made().begin(), ellipse.Made().end());
        },
        Output.Page, [this] { Results->show(); });
    return made;
}
