/*
 * Builds minimum convex polygon layers from the point layers of a run, using a centroid type and a
 * percentage of points chosen on one added tab page. Settings, SetSettings and SavedSettings move
 * the same values between the controls, a TMCPSettings and the settings store.
 * BitBtnCalculateClick fixes the settings once, then AnalysisRun calls back per layer, where the
 * builder makes the polygon and the report is written.
 */
#include "homerange/ui/MinimumCPForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "settings/ProgramIniFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShapeList.h"

namespace {
// SavedSettings reads under this same name, so changing it cuts the dialog off from values already
// stored.
const QString FormName = QStringLiteral("MinimumCPForm");
const QString HelpTopic = QStringLiteral("mcp.htm");
} // namespace

TMinimumCPForm::TMinimumCPForm(QWidget* parent)
    : THomeRangeForm(parent, FormName, QStringLiteral("Minimum Convex Polygon"), HelpTopic) {
    auto* calculations = new QWidget;
    ComboBoxCentroidType = new QComboBox(calculations);
    ComboBoxCentroidType->setObjectName(QStringLiteral("ComboBoxCentroidType"));
    // The position in MCPCentroidCaptions is the centroid type itself, so reordering the captions
    // changes what a stored number selects.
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
    FinishForm();
}

TMinimumCPForm::~TMinimumCPForm() = default;

TMCPSettings TMinimumCPForm::Settings() const {
    TMCPSettings s;
    s.Percent = DBNumberEditEhDataPercent->value();
    // A combo box with nothing selected gives -1, which becomes type 0.
    s.CentroidType = std::max(0, ComboBoxCentroidType->currentIndex());
    OutputChoices().To(s);
    return s;
}

void TMinimumCPForm::SetSettings(const TMCPSettings& s) {
    DBNumberEditEhDataPercent->setValue(s.Percent);
    // A type outside 0 to 9 falls back to the first entry, so 12 selects entry 0.
    ComboBoxCentroidType->setCurrentIndex(s.CentroidType >= 0 && s.CentroidType < 10 ? s.CentroidType : 0);
    SetOutputChoices(THomeRangeOutputChoices::Of(s));
}

TMCPSettings TMinimumCPForm::SavedSettings(TRYNRegIniFile& Store) {
    TMCPSettings s;
    // The limits match the spin box, because no control corrects the value here: a stored 250
    // becomes 100 and a stored 3 becomes 10.
    s.Percent = std::clamp(int(Store.ReadInteger(FormName, QStringLiteral("DBNumberEditEhDataPercent"), s.Percent)), 10, 100);
    const int type = Store.ReadInteger(FormName, QStringLiteral("ComboBoxCentroidType"), 0);
    s.CentroidType = type >= 0 && type < 10 ? type : 0;
    THomeRangeOutputChoices::Saved(Store, FormName).To(s);
    return s;
}

std::vector<TKVRShapeList*> TMinimumCPForm::BitBtnCalculateClick() {
    std::vector<TKVRShapeList*> made;
    // In edit mode nothing is calculated and the caller gets an empty list.
    if (EditMode()) return made;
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
            // A null result is neither listed nor reported, so the returned list can be shorter
            // than the number of layers run.
            if (TKVRShapeList* mcp = builder.AddMCPLayer(layer, settings.Percent, settings.CentroidType)) {
                made.push_back(mcp);
                if (settings.AnyOutput()) WriteReport(Results, TMinimumConvexPolygon::ReportPolygons(mcp, settings));
            }
        },
        Output.Page, [this] { Results->show(); });
    return made;
}
