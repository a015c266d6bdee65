/*
 * Runs kernel home-range estimates from one dialog with two small helpers, one for the sensitivity
 * number and one for choosing an expansion field. Settings() turns the controls into a
 * TKernelSettings, SetSettings() does the reverse, and SavedSettings() reads stored values without
 * building a dialog. Checking a layer proposes window widths from its extent, and PrepareGrid
 * sizes the square grid from the lower width while GridFollowsWidth holds. BitBtnCalculateClick
 * builds one grid at the first layer of a run and uses it for the others too. m_gridList borrows
 * layers for the grid dialog and has to be emptied before they go.
 */
#include "homerange/ui/KernelForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "settings/ProgramIniFile.h"
#include "data/TextFileParser.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {
const QString FormName = QStringLiteral("KernelHRForm");
const QString SensitivityName = QStringLiteral("KernelSensitivityParamForm");
const QString HelpTopic = QStringLiteral("kernel.htm");
const QString ExpandHelpTopic = QStringLiteral("KernelExpandData.htm");
// Goes into BufferCountEdit when the dialog is built, the same ten that THomeRangeGrid uses.
constexpr int GridPadding = 10;

// The number a run needs from an edit; text that is none raises.
double NumberOf(const QLineEdit* edit) {
    double v = 0;
    // The view points into the temporary string returned by text(), which lives until this
    // condition has been evaluated; keeping the view in a variable would leave it dangling. The
    // message quotes the text as typed, with its blanks.
    if (!TryTextToFloat(QStringView(edit->text()).trimmed(), v))
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(edit->text()));
    return v;
}

// A number that the run does not need: 0 when the edit holds none.
double OptionalNumberOf(const QLineEdit* edit) {
    double v = 0;
    // The explicit 0.0 makes the result independent of what a failed conversion leaves in v.
    return TryTextToFloat(QStringView(edit->text()).trimmed(), v) ? v : 0.0;
}

// Reads a number that was stored as the text of a line edit. A missing entry arrives as an empty
// string, does not convert and gives the fallback, and so does text such as "abc".
double StoredNumber(TRYNRegIniFile& store, const QString& section, const QString& name, double fallback) {
    double v = 0;
    // Held in a named variable because the view on the next line must not outlive its string.
    const QString text = store.ReadString(section, name, QString());
    return TryTextToFloat(QStringView(text).trimmed(), v) ? v : fallback;
}

} // namespace

// ---------------------------------------------------------------------------

TKernelSensitivityParamForm::TKernelSensitivityParamForm(QWidget* parent) : QDialog(parent) {
    // This name is also the section from which SavedSettings reads EditSensitivity, so the two
    // have to stay the same.
    setObjectName(SensitivityName);
    setWindowTitle(QStringLiteral("Adaptive Kernel"));
    EditSensitivity = new QLineEdit(QStringLiteral("0.50"), this);
    EditSensitivity->setObjectName(QStringLiteral("EditSensitivity"));
    ButtonBack = new QPushButton(QStringLiteral("<<"), this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Adaptive Kernel Sensitivity Parameter:"), this));
    layout->addWidget(EditSensitivity);
    layout->addWidget(ButtonBack);
    // The number is not checked on leaving. Bad text stays in the edit and comes to light when
    // Settings() asks for it with the adaptive kernel chosen.
    connect(ButtonBack, &QPushButton::clicked, this, &QDialog::accept);
}

// Raises through NumberOf when the edit holds no number, so callers must be ready for an
// Exception.
double TKernelSensitivityParamForm::SensitivityParameter() const { return NumberOf(EditSensitivity); }

// ---------------------------------------------------------------------------

TFormExpandData::TFormExpandData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormExpandData"));
    setWindowTitle(QStringLiteral("Expand Data"));
    ListBoxFields = new QListWidget(this);
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Expand each point by the count in the field:"), this));
    layout->addWidget(ListBoxFields, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonApply);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonApply, &QPushButton::clicked, this, [this] {
        // With no field chosen the click does nothing and the dialog stays open, so an accepted
        // dialog has a field to offer.
        if (!SelectedField().isEmpty()) accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, ExpandHelpTopic);
    });
    InstallHelpKey(this, ExpandHelpTopic, &RYNOnHelp);
}

// Lists the number fields of the given layers together, not just those they have in common. Names
// are compared without regard to case and the first spelling wins: "Count" in one layer and
// "COUNT" in the next give the single entry "Count". Null layers are skipped.
void TFormExpandData::FillFields(const std::vector<TKVRShapeList*>& Layers) {
    ListBoxFields->clear();
    QStringList names;
    for (TKVRShapeList* layer : Layers)
        for (int i = 0; layer && i < layer->Table()->FieldCount(); ++i) {
            const TKVRDataField* field = layer->Table()->Fields(i);
            if (IsNumberFieldType(field->FieldType()) && !names.contains(field->Name(), Qt::CaseInsensitive))
                names << field->Name();
        }
    ListBoxFields->addItems(names);
}

void TFormExpandData::SelectField(const QString& Name) {
    // Needs a list already filled by FillFields. When no entry matches, as with a field that the
    // layers lack, the selection is left as it was.
    for (int i = 0; i < ListBoxFields->count(); ++i)
        if (ListBoxFields->item(i)->text().compare(Name, Qt::CaseInsensitive) == 0) ListBoxFields->setCurrentRow(i);
}

QString TFormExpandData::SelectedField() const {
    const QListWidgetItem* item = ListBoxFields->currentItem();
    // An empty string stands for no selection; the Apply button and ExpandDataClick both test for
    // it.
    return item ? item->text() : QString();
}

// ---------------------------------------------------------------------------

TKernelHRForm::TKernelHRForm(QWidget* parent) : QDialog(parent) {
    // Also the section of the store that SavedSettings reads, so the object names of the controls
    // below double as its value names.
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Kernel"));
    FrameSelectedShapes = new TFrameSelectedShapes(this);
    // SavedSettings looks for the combine choice in a section ending in this name.
    FrameSelectedShapes->setObjectName(QStringLiteral("FrameSelectedShapes"));
    FrameSelectedShapes->KVRLegendList->SetOptions({stPoint});

    PageControl = new QTabWidget(this);
    // "Estimator"
    auto* estimator = new QWidget;
    EditConfidenceInterval = new QLineEdit(QStringLiteral("95, 75, 50"), estimator);
    EditConfidenceInterval->setObjectName(QStringLiteral("EditConfidenceInterval"));
    auto* typeBox = new QGroupBox(QStringLiteral("Kernel Type : "), estimator);
    RadioFixedKernel = new QRadioButton(QString::fromLatin1(KernelTypeCaptions[0]), typeBox);
    RadioFixedKernel->setObjectName(QStringLiteral("RadioFixedKernel"));
    RadioAdaptiveKernel = new QRadioButton(QString::fromLatin1(KernelTypeCaptions[1]), typeBox);
    RadioAdaptiveKernel->setObjectName(QStringLiteral("RadioAdaptiveKernel"));
    RadioFixedKernel->setChecked(true);
    ButtonSensitivity = new QPushButton(QStringLiteral("Sensitivity >>"), typeBox);
    // Matches the fixed kernel checked above. The toggled signals are not connected yet, so the
    // button's state has to be set by hand here.
    ButtonSensitivity->setEnabled(false);
    auto* typeLayout = new QVBoxLayout(typeBox);
    typeLayout->addWidget(RadioFixedKernel);
    auto* adaptiveRow = new QHBoxLayout;
    adaptiveRow->addWidget(RadioAdaptiveKernel);
    adaptiveRow->addWidget(ButtonSensitivity);
    typeLayout->addLayout(adaptiveRow);
    auto* estimatorLayout = new QFormLayout(estimator);
    estimatorLayout->addRow(QStringLiteral("Confidence Interval"), EditConfidenceInterval);
    estimatorLayout->addRow(typeBox);
    PageControl->addTab(estimator, QStringLiteral("Estimator"));

    // "Window Width (h)"
    auto* width = new QWidget;
    ComboBoxWindowWidth = new QComboBox(width);
    ComboBoxWindowWidth->setObjectName(QStringLiteral("ComboBoxWindowWidth"));
    // The index of a caption is used directly as WidthMethod, so the order of WindowWidthCaptions
    // must agree with the ww constants.
    for (const char* caption : WindowWidthCaptions) ComboBoxWindowWidth->addItem(QString::fromLatin1(caption));
    WidthPanels = new QStackedWidget(width);
    auto* userPanel = new QWidget;
    EditUseValue = new QLineEdit(userPanel);
    EditUseValue->setObjectName(QStringLiteral("EditUseValue"));
    auto* userLayout = new QFormLayout(userPanel);
    userLayout->addRow(QStringLiteral("Use Value:"), EditUseValue);
    auto* adHocPanel = new QWidget;
    RadioMeanSquare = new QRadioButton(QStringLiteral("Mean Square"), adHocPanel);
    RadioMeanSquare->setObjectName(QStringLiteral("RadioMeanSquare"));
    RadioIQRange = new QRadioButton(QStringLiteral("IQ Range"), adHocPanel);
    RadioIQRange->setObjectName(QStringLiteral("RadioIQRange"));
    RadioMeanSquare->setChecked(true);
    auto* adHocLayout = new QVBoxLayout(adHocPanel);
    adHocLayout->addWidget(RadioMeanSquare);
    adHocLayout->addWidget(RadioIQRange);
    auto* lscvPanel = new QWidget;
    EditMinWindowWidth = new QLineEdit(lscvPanel);
    EditMinWindowWidth->setObjectName(QStringLiteral("EditMinWindowWidth"));
    EditMaxWindowWidth = new QLineEdit(lscvPanel);
    EditMaxWindowWidth->setObjectName(QStringLiteral("EditMaxWindowWidth"));
    auto* lscvLayout = new QFormLayout(lscvPanel);
    lscvLayout->addRow(QStringLiteral("From:"), EditMinWindowWidth);
    lscvLayout->addRow(QStringLiteral("To:"), EditMaxWindowWidth);
    // The panels go in by the same order as the captions, because the combo box's index is passed
    // straight to the stack. Moving one without the other would show the wrong inputs for a
    // method.
    WidthPanels->addWidget(userPanel);
    WidthPanels->addWidget(adHocPanel);
    WidthPanels->addWidget(lscvPanel);
    auto* widthLayout = new QVBoxLayout(width);
    widthLayout->addWidget(ComboBoxWindowWidth);
    widthLayout->addWidget(WidthPanels);
    PageControl->addTab(width, QStringLiteral("Window Width (h)"));

    // "Options"
    auto* options = new QWidget;
    CheckBoxRandomDisplacement = new QCheckBox(QStringLiteral("Random Displacement :"), options);
    CheckBoxRandomDisplacement->setObjectName(QStringLiteral("CheckBoxRandomDisplacement"));
    SpinDisplacement = new QDoubleSpinBox(options);
    SpinDisplacement->setObjectName(QStringLiteral("SpinDisplacement"));
    SpinDisplacement->setDecimals(2);
    // A QDoubleSpinBox stops at 99.99 by default, too little for map distances. The range is set
    // before the value so that the value is not cut to the old limits.
    SpinDisplacement->setRange(0.0, 1e12);
    SpinDisplacement->setValue(1.0);
    SpinDisplacement->setEnabled(false);
    CheckBoxAutoRange = new QCheckBox(QStringLiteral("Automatic Range Estimate"), options);
    CheckBoxAutoRange->setObjectName(QStringLiteral("CheckBoxAutoRange"));
    CheckBoxAutoRange->setChecked(true);
    CheckBoxOptimalEdge = new QCheckBox(QStringLiteral("Optimal Edge Length"), options);
    CheckBoxOptimalEdge->setObjectName(QStringLiteral("CheckBoxOptimalEdge"));
    CheckBoxOptimalEdge->setChecked(true);
    CheckBoxLinearTransform = new QCheckBox(QStringLiteral("Linear Transform Data"), options);
    CheckBoxLinearTransform->setObjectName(QStringLiteral("CheckBoxLinearTransform"));
    CheckBoxLinearTransform->setEnabled(false);
    ButtonExpandData = new QPushButton(QStringLiteral("Expand Data..."), options);
    auto* optionsLayout = new QVBoxLayout(options);
    auto* displacementRow = new QHBoxLayout;
    displacementRow->addWidget(CheckBoxRandomDisplacement);
    displacementRow->addWidget(SpinDisplacement);
    optionsLayout->addLayout(displacementRow);
    optionsLayout->addWidget(CheckBoxAutoRange);
    optionsLayout->addWidget(CheckBoxOptimalEdge);
    optionsLayout->addWidget(CheckBoxLinearTransform);
    optionsLayout->addWidget(ButtonExpandData, 0, Qt::AlignLeft);
    optionsLayout->addStretch();
    PageControl->addTab(options, QStringLiteral("Options"));

    // "Output" and "Modifiers"
    CheckBoxKernelStatistics = new QCheckBox(QStringLiteral("Kernel Statistics"));
    CheckBoxKernelStatistics->setObjectName(QStringLiteral("CheckBoxKernelStatistics"));
    Output = THomeRangeOutputPage::Create(CheckBoxKernelStatistics);
    // The shared page starts without a delimiter; this dialog preselects the first, and Settings()
    // likewise never answers less than 0.
    Output.ComboBoxVertexType->setCurrentIndex(0);
    PageControl->addTab(Output.Page, QStringLiteral("Output"));
    // Passing the dialog makes ">>" take the path that hides it while the modifier runs.
    Modifiers = THomeRangeModifierPage::Create(FrameSelectedShapes, this);
    PageControl->addTab(Modifiers.Page, QStringLiteral("Modifiers"));

    ButtonFormatGrid = new QPushButton(QStringLiteral("Format Grid..."), this);
    // Starts disabled; LayerChecked and showEvent later give it the same state as the Calculate
    // button.
    ButtonFormatGrid->setEnabled(false);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameSelectedShapes, 1);
    layout->addWidget(PageControl);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ButtonFormatGrid);
    bottom->addStretch();
    bottom->addWidget(m_okButton);
    layout->addLayout(bottom);
    resize(480, 600);
    // The combo box is not connected to the panels until further down, so both are set here to
    // keep them in step.
    ComboBoxWindowWidth->setCurrentIndex(wwLeastSquaresCV);
    WidthPanels->setCurrentIndex(wwLeastSquaresCV);

    // The sensitivity and grid dialogs are children that live as long as this one. Their edits
    // keep values between openings, and Settings() reads them even if neither dialog was ever
    // shown.
    SensitivityForm = new TKernelSensitivityParamForm(this);
    GridForm = new TGridDefinitionsForm(this);
    GridForm->MakeCurrent();
    GridForm->BufferCountEdit->setValue(GridPadding);
    GridForm->GridTypeBox->setCurrentIndex(gtSquares);
    // The combo box and GridFunctions each have a grid type, and both are set so that they cannot
    // disagree. PrepareGrid repeats this before each use.
    GridForm->GridFunctions->GridType = gtSquares;
    GridForm->GridTypeBox->setEnabled(false);
    GridForm->OptimizeButton->setEnabled(false);
    Results = CreateReportWindow(this);
    Results->AddHeading(windowTitle());

    connect(ComboBoxWindowWidth, &QComboBox::currentIndexChanged, WidthPanels, [this](int i) {
        // The index is -1 when the combo box has no selection; the last panel then stays in view.
        if (i >= 0) WidthPanels->setCurrentIndex(i);
    });
    connect(CheckBoxRandomDisplacement, &QCheckBox::toggled, SpinDisplacement, &QWidget::setEnabled);
    // One change of choice toggles both buttons and calls the handler twice. This does no harm, as
    // it merely reads the current state again.
    connect(RadioFixedKernel, &QRadioButton::toggled, this, [this] { KernelTypeClicked(); });
    connect(RadioAdaptiveKernel, &QRadioButton::toggled, this, [this] { KernelTypeClicked(); });
    connect(ButtonSensitivity, &QPushButton::clicked, this, &TKernelHRForm::SensitivityClick);
    connect(ButtonExpandData, &QPushButton::clicked, this, &TKernelHRForm::ExpandDataClick);
    connect(ButtonFormatGrid, &QPushButton::clicked, this, &TKernelHRForm::FormatGridClick);
    connect(FrameSelectedShapes, &TFrameSelectedShapes::LegendChecked, this,
            [this](const QString&, TKVRGISObject* data, bool checked) { LayerChecked(data, checked); });
    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { BitBtnCalculateClick(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TKernelHRForm::BitBtnHelpClick);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    InstallHelpKey(this, HelpTopic, &FrameSelectedShapes->RYNOnHelp);
}

TKernelHRForm::~TKernelHRForm() {
    // Runs in the destructor body while SensitivityForm and the other children still exist, since
    // saving reads their controls.
    SaveOnce();
    m_gridList.ClearLayers();
}

void TKernelHRForm::SaveOnce() {
    // Reached from the close event and from the destructor; the flag lets just the first one save.
    // Edit mode works on somebody else's copy, which must not reach the store.
    if (m_saved || m_editMode) return;
    m_saved = true;
    SaveDialogSettings(this);
    SaveDialogSettings(SensitivityForm);  // a window of its own: kept under its own name
}

// When ExecDialog is set it answers in place of the modal loop, so the dialogs opened from here go
// through one exchangeable point.
int TKernelHRForm::Exec(QDialog& d) { return ExecDialog ? ExecDialog(d) : d.exec(); }

void TKernelHRForm::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

void TKernelHRForm::SetEditMode(bool on) {
    // Must be set before the dialog is shown, since showEvent reads the flag to decide whether
    // stored values replace those from SetSettings.
    m_editMode = on;
    FrameSelectedShapes->setVisible(!on);
    ButtonFormatGrid->setVisible(!on);
    PageControl->setTabVisible(PageControl->indexOf(Modifiers.Page), !on);
    m_okButton->setVisible(on);
}

// Collects the controls into one settings value. Numbers the current choices depend on are read
// strictly and raise an Exception when they are not numbers; the others quietly become 0, so
// leftover text in a hidden panel cannot stop a run.
TKernelSettings TKernelHRForm::Settings() const {
    TKernelSettings s;
    s.Levels = EditConfidenceInterval->text();
    s.KernelType = RadioAdaptiveKernel->isChecked() ? ktAdaptiveKernel : ktFixedKernel;
    s.WidthMethod = ComboBoxWindowWidth->currentIndex();
    s.AdHocChoice = RadioIQRange->isChecked() ? 1 : 0;
    s.UseValue = s.WidthMethod == wwUserDefined ? NumberOf(EditUseValue) : OptionalNumberOf(EditUseValue);
    // From is needed for two reasons: it is the lower end of the least-squares search, and
    // PrepareGrid derives the grid from it while GridFollowsWidth holds. An ad hoc width therefore
    // still needs a valid From until the user has formatted the grid.
    s.From = s.WidthMethod == wwLeastSquaresCV || GridFollowsWidth ? NumberOf(EditMinWindowWidth)
                                                                    : OptionalNumberOf(EditMinWindowWidth);
    s.To = s.WidthMethod == wwLeastSquaresCV ? NumberOf(EditMaxWindowWidth) : OptionalNumberOf(EditMaxWindowWidth);
    // With the fixed kernel a bad sensitivity text does not matter and counts as 0.
    s.Sensitivity = s.KernelType == ktAdaptiveKernel ? SensitivityForm->SensitivityParameter()
                                                     : OptionalNumberOf(SensitivityForm->EditSensitivity);
    s.Displace = CheckBoxRandomDisplacement->isChecked();
    s.Displacement = SpinDisplacement->value();
    s.AutoRange = CheckBoxAutoRange->isChecked();
    s.OptimalEdgeLength = CheckBoxOptimalEdge->isChecked();
    s.LinearTransform = CheckBoxLinearTransform->isChecked();
    s.ExpansionField = ExpansionField;
    s.RangeEstimate = RangeEstimate;
    // These two are provisional in a run: PrepareGrid may change the edit afterwards, so
    // BitBtnCalculateClick assigns them again once the grid is built.
    s.CellSize = GridForm->CenterDistanceEdit->value();
    s.PilotRadius = GridForm->CenterDistanceEdit->value();
    s.Combine = FrameSelectedShapes->CheckBoxCombineData->isChecked();
    s.Statistics = CheckBoxKernelStatistics->isChecked();
    s.Areas = Output.CheckBoxAreas->isChecked();
    s.Perimeters = Output.CheckBoxPerimeters->isChecked();
    s.Vertices = Output.CheckBoxVerticies->isChecked();
    // No selection, -1, counts as the first delimiter.
    s.Delimiter = std::max(0, Output.Delimiter());
    return s;
}

void TKernelHRForm::SetSettings(const TKernelSettings& s) {
    // Width numbers are written with three decimals, so a value passed through SetSettings and
    // back through Settings() comes out rounded: 6.17284 returns as 6.173. RangeEstimate, CellSize
    // and PilotRadius are not taken from s.
    const auto text = [](double v) { return TextFileFunctions::FormatFixed(v, 15, 3); };
    EditConfidenceInterval->setText(s.Levels);
    (s.KernelType == ktAdaptiveKernel ? RadioAdaptiveKernel : RadioFixedKernel)->setChecked(true);
    // An index of 3 or more, or a negative one, selects least squares, which keeps the combo box
    // from ending up without a selection.
    ComboBoxWindowWidth->setCurrentIndex(s.WidthMethod >= 0 && s.WidthMethod < 3 ? s.WidthMethod : wwLeastSquaresCV);
    (s.AdHocChoice == 1 ? RadioIQRange : RadioMeanSquare)->setChecked(true);
    EditUseValue->setText(text(s.UseValue));
    EditMinWindowWidth->setText(text(s.From));
    EditMaxWindowWidth->setText(text(s.To));
    SensitivityForm->EditSensitivity->setText(TextFileFunctions::FormatFixed(s.Sensitivity, 15, 2));
    CheckBoxRandomDisplacement->setChecked(s.Displace);
    SpinDisplacement->setValue(s.Displacement);
    CheckBoxAutoRange->setChecked(s.AutoRange);
    CheckBoxOptimalEdge->setChecked(s.OptimalEdgeLength);
    CheckBoxLinearTransform->setChecked(s.LinearTransform);
    // The field name has no control on this dialog and lives in the member alone; Settings()
    // passes it on and ExpandDataClick changes it.
    ExpansionField = s.ExpansionField;
    FrameSelectedShapes->CheckBoxCombineData->setChecked(s.Combine);
    CheckBoxKernelStatistics->setChecked(s.Statistics);
    Output.CheckBoxAreas->setChecked(s.Areas);
    Output.CheckBoxPerimeters->setChecked(s.Perimeters);
    Output.CheckBoxVerticies->setChecked(s.Vertices);
    // The clamp also turns -1, the shared page's value for no choice, into entry 0.
    Output.ComboBoxVertexType->setCurrentIndex(std::clamp(s.Delimiter, 0, 2));
}

TKernelSettings TKernelHRForm::SavedSettings(TRYNRegIniFile& Store) {
    // The pages carry no names: the controls live in the form's own section,
    // the sensitivity edit in its own dialog's and the frame's in the frame's.
    TKernelSettings s;
    // The fallbacks in this function mostly repeat the controls' starting values, so an empty
    // store yields what a fresh dialog shows. ExpansionField, RangeEstimate and the grid distances
    // are not read and keep the defaults of TKernelSettings.
    s.Levels = Store.ReadString(FormName, QStringLiteral("EditConfidenceInterval"), s.Levels);
    // Reading one radio button is enough, since the two exclude each other; the fixed kernel is
    // what remains.
    s.KernelType = Store.ReadBool(FormName, QStringLiteral("RadioAdaptiveKernel"), false) ? ktAdaptiveKernel
                                                                                           : ktFixedKernel;
    const int method = Store.ReadInteger(FormName, QStringLiteral("ComboBoxWindowWidth"), wwLeastSquaresCV);
    s.WidthMethod = method >= 0 && method < 3 ? method : wwLeastSquaresCV;
    s.AdHocChoice = Store.ReadBool(FormName, QStringLiteral("RadioIQRange"), false) ? 1 : 0;
    // The widths and the sensitivity sit in line edits and are read as text through StoredNumber,
    // whereas the displacement comes from a spin box and is read as a number.
    s.UseValue = StoredNumber(Store, FormName, QStringLiteral("EditUseValue"), 0.0);
    s.From = StoredNumber(Store, FormName, QStringLiteral("EditMinWindowWidth"), 0.0);
    s.To = StoredNumber(Store, FormName, QStringLiteral("EditMaxWindowWidth"), 0.0);
    s.Sensitivity =
        StoredNumber(Store, SensitivityName, QStringLiteral("EditSensitivity"), 0.5);
    s.Displace = Store.ReadBool(FormName, QStringLiteral("CheckBoxRandomDisplacement"), false);
    s.Displacement = Store.ReadFloat(FormName, QStringLiteral("SpinDisplacement"), 1.0);
    s.AutoRange = Store.ReadBool(FormName, QStringLiteral("CheckBoxAutoRange"), true);
    s.OptimalEdgeLength = Store.ReadBool(FormName, QStringLiteral("CheckBoxOptimalEdge"), true);
    s.LinearTransform = Store.ReadBool(FormName, QStringLiteral("CheckBoxLinearTransform"), false);
    s.Combine = Store.ReadBool(FormName + QStringLiteral("\\FrameSelectedShapes"), QStringLiteral("CheckBoxCombineData"),
                               false);
    s.Statistics = Store.ReadBool(FormName, QStringLiteral("CheckBoxKernelStatistics"), false);
    s.Areas = Store.ReadBool(FormName, QStringLiteral("CheckBoxAreas"), false);
    s.Perimeters = Store.ReadBool(FormName, QStringLiteral("CheckBoxPerimeters"), false);
    s.Vertices = Store.ReadBool(FormName, QStringLiteral("CheckBoxVerticies"), false);
    s.Delimiter = std::clamp(int(Store.ReadInteger(FormName, QStringLiteral("ComboBoxVertexType"), 0)), 0, 2);
    return s;
}

void TKernelHRForm::showEvent(QShowEvent* event) {
    // A spontaneous event, such as a minimised window returning, must not reload the store over
    // the user's entries. In edit mode the values come from SetSettings.
    if (!m_editMode && !event->spontaneous()) {
        RestoreDialogSettings(this);
        RestoreDialogSettings(SensitivityForm);
        Results->FrameResults->SetOutputLog(FrameSelectedShapes->Outputlog);
        // Each fresh showing starts with a grid that follows the window width again, even if the
        // user had formatted it before.
        GridFollowsWidth = true;
        // Lower than any real extent, so the first layer checked replaces it in the maximum taken
        // by LayerChecked.
        RangeEstimate = -1.7e308;
        ButtonFormatGrid->setEnabled(FrameSelectedShapes->CalculateButton->isEnabled());
        // A restored value that equals the current one emits no change signal, so the dependent
        // controls are brought into line by hand here and in the next two lines.
        KernelTypeClicked();
        SpinDisplacement->setEnabled(CheckBoxRandomDisplacement->isChecked());
        if (ComboBoxWindowWidth->currentIndex() >= 0) WidthPanels->setCurrentIndex(ComboBoxWindowWidth->currentIndex());
    }
    QDialog::showEvent(event);
}

void TKernelHRForm::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}

void TKernelHRForm::BitBtnHelpClick() {
    // The frame's handler goes first; the dialog's own is used when the frame has none, and with
    // neither the click does nothing.
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, HelpTopic);
    else if (RYNOnHelp) RYNOnHelp(this, HelpTopic);
}

void TKernelHRForm::KernelTypeClicked() { ButtonSensitivity->setEnabled(RadioAdaptiveKernel->isChecked()); }

void TKernelHRForm::SensitivityClick() {
    const QPoint at = QCursor::pos();
    // The size has to be settled before the move, because the position uses the height. With the
    // cursor at y 300 and a height of 60 the top lands at 270, which centres the dialog vertically
    // on the cursor.
    SensitivityForm->adjustSize();
    SensitivityForm->move(at.x(), at.y() - SensitivityForm->height() / 2);
    // The result is not needed: the text stays in the edit however the dialog is closed, and
    // Settings() reads it from there.
    Exec(*SensitivityForm);
}

// Runs when a layer is checked or unchecked in the legend. The button is updated first because
// that applies to unchecking too; the width proposals are made just for a newly checked shape
// layer with automatic range on.
void TKernelHRForm::LayerChecked(TKVRGISObject* Data, bool Checked) {
    ButtonFormatGrid->setEnabled(FrameSelectedShapes->CalculateButton->isEnabled());
    auto* layer = dynamic_cast<TKVRShapeList*>(Data);
    if (!CheckBoxAutoRange->isChecked() || !Checked || !layer) return;
    const TDoubleRect e = layer->GetExtent();
    // The estimate only grows while the dialog is shown, so it covers the largest layer checked so
    // far. A first layer of 2000 by 1500 gives 2000, hence From 10, To 1000 and Use Value 245; a
    // smaller second layer leaves these numbers alone.
    RangeEstimate = std::max({RangeEstimate, e.XMax - e.XMin, e.YMax - e.YMin});
    const auto text = [](double v) { return TextFileFunctions::FormatFixed(v, 15, 3); };
    EditMinWindowWidth->setText(text(0.005 * RangeEstimate));
    EditMaxWindowWidth->setText(text(0.5 * RangeEstimate));
    EditUseValue->setText(text(0.1225 * RangeEstimate));
    GridForm->CenterDistanceEdit->setValue(RangeEstimate);
}

// Fills List with the checked layers, or with a single merged one when combining is asked for.
// Combined owns the merged layer while List merely points at it, so the caller must keep Combined
// alive as long as List is used. False means there is no usable list.
bool TKernelHRForm::CollectForGrid(TDataFileList& List, std::unique_ptr<TKVRShapeList>& Combined) {
    if (!FrameSelectedShapes->CollectChecked(List)) return false;
    if (FrameSelectedShapes->CheckBoxCombineData->isChecked()) {
        Combined = std::make_unique<TKVRShapeList>();
        if (!FrameSelectedShapes->MergeInto(List, Combined.get())) return false;
        // The separate layers are replaced, not joined, so the grid is laid over the merged layer
        // alone.
        List.ClearLayers();
        List.AddLayer(Combined.get());
    }
    return true;
}

void TKernelHRForm::PrepareGrid(TDataFileList& List) {
    // The grid dialog is given a member list, since the caller's own may be a local. It copies
    // pointers, not layers, which is why callers empty m_gridList before those layers disappear.
    m_gridList.ClearLayers();
    for (TKVRShapeList* layer : List.Layers()) m_gridList.AddLayer(layer);
    GridForm->SetImage(FrameSelectedShapes->Canvas());
    GridForm->GridTypeBox->setCurrentIndex(gtSquares);
    GridForm->GridFunctions->GridType = gtSquares;
    GridForm->SetDataFileList(&m_gridList);
    // Skipped once the user has accepted a grid, so that grid's offsets and distance survive.
    // Otherwise a From of 10 gives offsets of about -3.03 and a centre distance of 30. A From that
    // is no number raises here, after m_gridList has been filled.
    if (GridFollowsWidth) {
        const double from = NumberOf(EditMinWindowWidth);
        GridForm->HorizontalOffsetEdit->setValue(-from / 3.3);
        GridForm->VerticalOffsetEdit->setValue(-from / 3.3);
        GridForm->CenterDistanceEdit->setValue(3.0 * from);
    }
}

void TKernelHRForm::FormatGridClick() {
    TDataFileList list;
    std::unique_ptr<TKVRShapeList> combined;
    try {
        if (!CollectForGrid(list, combined)) return;
        PrepareGrid(list);
    } catch (const Exception& e) {
        ReportError(e.Message());
        // PrepareGrid may have filled the list before it raised, and the layers it points at could
        // go with the locals on return.
        m_gridList.ClearLayers();
        return;
    }
    // The grid dialog enables its optimiser when shown; the kernel's grid is
    // sized from the window width, so it stays off.
    QTimer::singleShot(0, GridForm, [grid = GridForm] { grid->OptimizeButton->setEnabled(false); });
    // Accepting makes the user's grid stick until the dialog is next shown; cancelling leaves the
    // grid following the window width.
    if (Exec(*GridForm) == QDialog::Accepted) GridFollowsWidth = false;
    // Has to happen before the function returns, because combined may own the one layer in the
    // list.
    m_gridList.ClearLayers();
}

void TKernelHRForm::ExpandDataClick() {
    TFormExpandData d(this);
    // The helper dialog gets whichever handler BitBtnHelpClick would use, so help works the same
    // from both.
    d.RYNOnHelp = FrameSelectedShapes->RYNOnHelp ? FrameSelectedShapes->RYNOnHelp : RYNOnHelp;
    std::vector<TKVRShapeList*> layers;
    for (int i = 0; i < FrameSelectedShapes->KVRLegendList->ShapeListCount(); ++i)
        if (TKVRShapeList* layer = FrameSelectedShapes->KVRLegendList->GetShapeList(i); layer && layer->AnalysisChecked)
            layers.push_back(layer);
    d.FillFields(layers);
    // Comes after FillFields, since it searches the entries listed there; it shows the earlier
    // choice again.
    d.SelectField(ExpansionField);
    if (Exec(d) == QDialog::Accepted && !d.SelectedField().isEmpty()) {
        ExpansionField = d.SelectedField();
        // Choosing a field also switches on random displacement, and the checkbox's signal enables
        // the distance next to it.
        CheckBoxRandomDisplacement->setChecked(true);
        return;
    }
    // Reached on Cancel. The question is put only if a field had been set before; answering No
    // switches displacement off. The field is cleared either way, so Cancel ends the expansion.
    if (!ExpansionField.isEmpty() && !AskYesNo(QStringLiteral("Continue random displacement of data?")))
        CheckBoxRandomDisplacement->setChecked(false);
    ExpansionField.clear();
}

std::vector<TKVRShapeList*> TKernelHRForm::BitBtnCalculateClick() {
    std::vector<TKVRShapeList*> made;
    // In edit mode the dialog has no run of its own, so the result is empty.
    if (m_editMode) return made;
    TKernelHomeRange kernel;
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    kernel.OnProgress = FrameSelectedShapes->OnProgress;
    kernel.ProgressSender = this;
    // The callbacks hold this dialog and, further down, the local kernel by reference. That works
    // because kernel lives in this function and the run finishes inside it.
    kernel.OnReport = [this](const std::vector<TReportLine>& lines) { WriteReport(Results, lines); };
    kernel.OnTable = [this](const QString& title, const QStringList& lines) {
        Results->AddTable(title, lines);
        Results->UpdateTabs();
    };
    kernel.OnLog = [this](const QString& line) { FrameSelectedShapes->LogLine(line); };
    kernel.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* layer) {
        PlaceAfterSource(canvas, source, layer);
    };
    // The kernel can alter the displacement settings itself; the controls then follow, so they
    // show what was really used.
    kernel.OnSettingsChanged = [this, &kernel] {
        CheckBoxRandomDisplacement->setChecked(kernel.Settings.Displace);
        SpinDisplacement->setValue(kernel.Settings.Displacement);
    };
    // Declared outside the callback so that it lasts through the run. It is empty until the first
    // layer arrives, which is how the callback knows that the one-time setup is still to be done.
    std::unique_ptr<TKVRShapeList> grid;
    AnalysisRun run(*FrameSelectedShapes, this);
    run.Execute(
        [&](TKVRShapeList* layer, int) {
            if (!grid) {
                // Number fields are read once the layers are known; one that
                // holds no number ends the run.
                kernel.Settings = Settings();
                kernel.LevelsEdited();
                // Follows Settings(), so the centre distance derived from From is not in
                // kernel.Settings yet; the assignments after CreateGrid make up for that.
                PrepareGrid(run.List());
                if (GridForm->LimitsChanged &&
                    AskYesNo(QStringLiteral("Grid limit has changed.  Do you want to adjust your grid setting?"))) {
                    // The timer fires once the modal loop is running, when the grid dialog has
                    // already enabled its optimiser on being shown. Disabling the button directly
                    // would be undone.
                    QTimer::singleShot(0, GridForm, [g = GridForm] { g->OptimizeButton->setEnabled(false); });
                    if (Exec(*GridForm) == QDialog::Accepted) GridFollowsWidth = false;
                }
                grid = std::make_unique<TKVRShapeList>();
                GridForm->GridFunctions->GridType = gtSquares;
                GridForm->GridFunctions->CreateGrid(grid.get());
                grid->FileType = sftOther;
                grid->Role = 3;  // an analysis value grid, which the contouring reads
                // Taken from the grid just built, so the kernel's cells agree with it. With a From
                // of 10 and no changes by the user, the centre distance prepared above is 30.
                kernel.Settings.CellSize = GridForm->GridFunctions->CenterDistance;
                kernel.Settings.PilotRadius = GridForm->CenterDistanceEdit->value();
                // Called once per run, after the settings are final and before the first layer is
                // worked on.
                kernel.StartRun();
            }
            // The combined layer's contours carry no base name (" 95% Fixed Kernel").
            if (layer == run.CombinedLayer()) layer->Name.clear();
            // Later layers skip the setup above and come straight here with the same grid and
            // settings.
            kernel.RunKernelLayer(layer, grid.get());
            made.insert(made.end(), kernel.Made().begin(), kernel.Made().end());
        },
        Output.Page, [this] { Results->show(); });
    // The grid dialog's list still points at the run's layers, which may include a merged one, so
    // it is emptied while run is still in scope.
    m_gridList.ClearLayers();
    return made;
}
