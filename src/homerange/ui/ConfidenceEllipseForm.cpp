/*
 * Builds the settings tab for confidence ellipses and runs the calculation over the layers chosen
 * in the selection frame. The controls, a TEllipseSettings value and the stored settings carry the
 * same choices: Settings reads the controls, SetSettings fills them, and SavedSettings reads the
 * store without needing a form. A calculation takes one Settings snapshot, hands it to a local
 * TConfidenceEllipse and lets AnalysisRun feed that object one layer at a time. Log lines, layer
 * placement and reports come back through callbacks set before the run starts.
 */
#include "homerange/ui/ConfidenceEllipseForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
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
// Also the section name SavedSettings reads from, so changing this text loses touch with values
// already stored under it.
const QString FormName = QStringLiteral("ConfidenceEllipseForm");
const QString HelpTopic = QStringLiteral("confidenceellipse.htm");
} // namespace

TConfidenceEllipseForm::TConfidenceEllipseForm(QWidget* parent)
    : THomeRangeForm(parent, FormName, QStringLiteral("Confidence Ellipse"), HelpTopic) {
    auto* calculations = new QWidget;
    ConfidanceIntervalEdit = new QLineEdit(QStringLiteral("95, 75, 50"), calculations);
    ConfidanceIntervalEdit->setObjectName(QStringLiteral("ConfidanceIntervalEdit"));
    ComboBoxProbability = new QComboBox(calculations);
    ComboBoxProbability->setObjectName(QStringLiteral("ComboBoxProbability"));
    // The item's position is used as the method number, so the captions must stay in the order of
    // the method values.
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
    FinishForm();
}

TConfidenceEllipseForm::~TConfidenceEllipseForm() = default;

TEllipseSettings TConfidenceEllipseForm::Settings() const {
    TEllipseSettings s;
    s.Levels = ConfidanceIntervalEdit->text();
    // A combo box with no selection gives -1, which becomes method 0 here.
    s.Method = std::max(0, ComboBoxProbability->currentIndex());
    OutputChoices().To(s);
    return s;
}

void TConfidenceEllipseForm::SetSettings(const TEllipseSettings& s) {
    ConfidanceIntervalEdit->setText(s.Levels);
    // Only 0 to 2 are accepted; a method of 3 or -1, for example, selects entry 0.
    ComboBoxProbability->setCurrentIndex(s.Method >= 0 && s.Method < 3 ? s.Method : 0);
    SetOutputChoices(THomeRangeOutputChoices::Of(s));
}

TEllipseSettings TConfidenceEllipseForm::SavedSettings(TRYNRegIniFile& Store) {
    TEllipseSettings s;
    s.Levels = Store.ReadString(FormName, QStringLiteral("ConfidanceIntervalEdit"), s.Levels);
    const int method = Store.ReadInteger(FormName, QStringLiteral("ComboBoxProbability"), 0);
    // The stored number may be out of range, so it gets the same 0 to 2 check as in SetSettings.
    s.Method = method >= 0 && method < 3 ? method : 0;
    THomeRangeOutputChoices::Saved(Store, FormName).To(s);
    return s;
}

std::vector<TKVRShapeList*> TConfidenceEllipseForm::BitBtnCalculateClick() {
    std::vector<TKVRShapeList*> made;
    // In edit mode nothing is calculated and the caller gets an empty list.
    if (EditMode()) return made;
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
            // Collected after each layer, so the returned list follows the order in which the
            // layers were run.
            made.insert(made.end(), ellipse.Made().begin(), ellipse.Made().end());
        },
        Output.Page, [this] { Results->show(); });
    return made;
}
