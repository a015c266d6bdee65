#include "homerange/ui/MinimumCPForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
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
const QString FormName = QStringLiteral("MinimumCPForm");
const QString HelpTopic = QStringLiteral("mcp.htm");
} // namespace

TMinimumCPForm::TMinimumCPForm(QWidget* parent) : QDialog(parent) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Minimum Convex Polygon"));
    FrameSelectedShapes = CreateHomeRangeShapesFrame(this);

    PageControl = new QTabWidget(this);
    auto* calculations = new QWidget;
    ComboBoxCentroidType = new QComboBox(calculations);
    ComboBoxCentroidType->setObjectName(QStringLiteral("ComboBoxCentroidType"));
    for (const char* caption : MCPCentroidCaptions) ComboBoxCentroidType->addItem(QString::fromLatin1(caption));
    ComboBoxCentroidType->setCurrentIndex(0);
    DBNumberEditEhDataPercent = new QSpinBox(calculations);
    DBNumberEditEhDataPercent->setObjectName(QStringLiteral("DBNumberEditEhDataPercent"));
    DBNumberEditEhDataPercent->setRange(10, 100);
    DBNumberEditEhDataPercent->setValue(100);
    auto* form = new QFormLayout(calculations);
    form->addRow(QStringLiteral("Centroid Type"), ComboBoxCentroidType);
    form->addRow(QStringLiteral("Percent of Data"), DBNumberEditEhDataPercent);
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
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TMinimumCPForm::BitBtnHelpClick);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    InstallHelpKey(this, HelpTopic, &FrameSelectedShapes->RYNOnHelp);
}

TMinimumCPForm::~TMinimumCPForm() { SaveOnce(); }

void TMinimumCPForm::SaveOnce() {
    if (m_saved || m_editMode) return;
    m_saved = true;
    SaveDialogSettings(this);
}

void TMinimumCPForm::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

void TMinimumCPForm::SetEditMode(bool on) {
    m_editMode = on;
    FrameSelectedShapes->setVisible(!on);
    PageControl->setTabVisible(PageControl->indexOf(Modifiers.Page), !on);
    m_okButton->setVisible(on);
}

TMCPSettings TMinimumCPForm::Settings() const {
    TMCPSettings s;
    s.Percent = DBNumberEditEhDataPercent->value();
    s.CentroidType = std::max(0, ComboBoxCentroidType->currentIndex());
    s.Combine = FrameSelectedShapes->CheckBoxCombineData->isChecked();
    s.Areas = Output.CheckBoxAreas->isChecked();
    s.Perimeters = Output.CheckBoxPerimeters->isChecked();
    s.Vertices = Output.CheckBoxVerticies->isChecked();
    s.Delimiter = Output.Delimiter();
    return s;
}

void TMinimumCPForm::SetSettings(const TMCPSettings& s) {
    DBNumberEditEhDataPercent->setValue(s.Percent);
    ComboBoxCentroidType->setCurrentIndex(s.CentroidType >= 0 && s.CentroidType < 10 ? s.CentroidType : 0);
    FrameSelectedShapes->CheckBoxCombineData->setChecked(s.Combine);
    Output.CheckBoxAreas->setChecked(s.Areas);
    Output.CheckBoxPerimeters->setChecked(s.Perimeters);
    Output.CheckBoxVerticies->setChecked(s.Vertices);
    Output.ComboBoxVertexType->setCurrentIndex(s.Delimiter);
}

TMCPSettings TMinimumCPForm::SavedSettings(TRYNRegIniFile& Store) {
    // The dialog's pages carry no names, so its controls are kept in the
    // form's own section; the frame's in "<form>\FrameSelectedShapes".
    TMCPSettings s;
    s.Percent = std::clamp(int(Store.ReadInteger(FormName, QStringLiteral("DBNumberEditEhDataPercent"), s.Percent)), 10, 100);
    const int type = Store.ReadInteger(FormName, QStringLiteral("ComboBoxCentroidType"), 0);
    s.CentroidType = type >= 0 && type < 10 ? type : 0;
    s.Combine = Store.ReadBool(FormName + QStringLiteral("\\FrameSelectedShapes"), QStringLiteral("CheckBoxCombineData"), false);
    s.Areas = Store.ReadBool(FormName, QStringLiteral("CheckBoxAreas"), false);
    s.Perimeters = Store.ReadBool(FormName, QStringLiteral("CheckBoxPerimeters"), false);
    s.Vertices = Store.ReadBool(FormName, QStringLiteral("CheckBoxVerticies"), false);
    const int delimiter = Store.ReadInteger(FormName, QStringLiteral("ComboBoxVertexType"), -1);
    s.Delimiter = delimiter >= 0 && delimiter < 3 ? delimiter : -1;
    return s;
}

void TMinimumCPForm::showEvent(QShowEvent* event) {
    if (!m_editMode && !event->spontaneous()) {
        RestoreDialogSettings(this);
        Results->FrameResults->SetOutputLog(FrameSelectedShapes->Outputlog);
    }
    QDialog::showEvent(event);
}

void TMinimumCPForm::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}

void TMinimumCPForm::keyPressEvent(QKeyEvent* event) {
    if (!m_editMode && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        BitBtnCalculateClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMinimumCPForm::BitBtnHelpClick() {
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, HelpTopic);
    else if (RYNOnHelp) RYNOnHelp(this, HelpTopic);
}

std::vector<TKVRShapeList*> TMinimumCPForm::BitBtnCalculateClick() {
    std::vector<TKVRShapeList*> made;
    if (m_editMode) return made;
    const TMCPSettings settings = Settings();
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    TMinimumConvexPolygon builder;
    builder.OnProgress = FrameSelectedShapes->OnProgress;
    builder.OnLog = [this](const QString& line) { FrameSelectedShapes->LogLine(line); };
    builder.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* layer) {
        PlaceAfterSource(canvas, source, layer);
    };
    AnalysisRun run(*FrameSelectedShapes, this);
    run.Execute(
        [&](TKVRShapeList* layer, int) {
            // The combined layer's polygons carry no base name (" 95% MCP").
            if (layer == run.CombinedLayer()) layer->Name.clear();
            if (TKVRShapeList* mcp = builder.AddMCPLayer(layer, settings.Percent, settings.CentroidType)) {
                made.push_back(mcp);
                if (settings.AnyOutput()) WriteReport(Results, TMinimumConvexPolygon::ReportPolygons(mcp, settings));
            }
        },
        Output.Page, [this] { Results->show(); });
    return made;
}
