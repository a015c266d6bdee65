/*
 * Gives the point-layer home-range dialogs their common build-up and life cycle. The constructor
 * makes the frame and the page control, the derived class adds its own page, and FinishForm
 * completes the pages, layout, results window and connections; until then Output, Modifiers and
 * Results hold no widgets. Showing the dialog restores the stored control values and then calls
 * Shown, while closing or destroying it stores them once. Edit mode switches both off, so it must
 * be set before the dialog is shown; values then pass through SetOutputChoices and OutputChoices.
 */
#include "homerange/ui/HomeRangeForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "settings/ProgramIniFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"

THomeRangeOutputChoices THomeRangeOutputChoices::Saved(TRYNRegIniFile& Store, const QString& FormName) {
    // The dialogs' pages carry no names, so their controls are kept in the
    // form's own section; the frame's in "<form>\FrameSelectedShapes".
    THomeRangeOutputChoices c;
    c.Combine = Store.ReadBool(FormName + QStringLiteral("\\FrameSelectedShapes"), QStringLiteral("CheckBoxCombineData"), false);
    c.Areas = Store.ReadBool(FormName, QStringLiteral("CheckBoxAreas"), false);
    c.Perimeters = Store.ReadBool(FormName, QStringLiteral("CheckBoxPerimeters"), false);
    c.Vertices = Store.ReadBool(FormName, QStringLiteral("CheckBoxVerticies"), false);
    const int delimiter = Store.ReadInteger(FormName, QStringLiteral("ComboBoxVertexType"), -1);
    // A stored 3 or -7 counts as no choice and becomes -1; it is not moved to the nearest entry.
    c.Delimiter = delimiter >= 0 && delimiter < 3 ? delimiter : -1;
    return c;
}

THomeRangeForm::THomeRangeForm(QWidget* parent, const QString& FormName, const QString& Title, const QString& HelpTopic)
    : QDialog(parent), m_helpTopic(HelpTopic) {
    setObjectName(FormName);
    setWindowTitle(Title);
    FrameSelectedShapes = CreateHomeRangeShapesFrame(this);
    PageControl = new QTabWidget(this);
}

// The child widgets are still alive at this point, since QWidget's destructor deletes them later,
// so their values can still be read.
THomeRangeForm::~THomeRangeForm() { SaveOnce(); }

void THomeRangeForm::FinishForm(QWidget* ExtraOutput, QWidget* Below) {
    Output = THomeRangeOutputPage::Create(ExtraOutput);
    Modifiers = AddOutputAndModifierTabs(PageControl, Output, FrameSelectedShapes);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameSelectedShapes, 1);
    layout->addWidget(PageControl);
    if (Below) layout->addWidget(Below, 0, Qt::AlignLeft);
    layout->addWidget(m_okButton, 0, Qt::AlignRight);
    resize(460, 560);
    Results = CreateReportWindow(this);

    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { RunCalculate(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] { BitBtnHelpClick(); });
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    InstallHelpKey(this, m_helpTopic, &FrameSelectedShapes->RYNOnHelp);
}

void THomeRangeForm::SaveOnce() {
    // The close event and the destructor both come here, and the flag turns the second call into
    // nothing. In edit mode the controls hold another dialog's copy of the settings, which must
    // not replace the stored ones.
    if (m_saved || m_editMode) return;
    m_saved = true;
    SaveDialogSettings(this);
}

void THomeRangeForm::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

void THomeRangeForm::SetEditMode(bool on) {
    m_editMode = on;
    FrameSelectedShapes->setVisible(!on);
    PageControl->setTabVisible(PageControl->indexOf(Modifiers.Page), !on);
    m_okButton->setVisible(on);
}

void THomeRangeForm::BitBtnHelpClick() {
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, m_helpTopic);
    else if (RYNOnHelp) RYNOnHelp(this, m_helpTopic);
}

THomeRangeOutputChoices THomeRangeForm::OutputChoices() const {
    THomeRangeOutputChoices c;
    c.Combine = FrameSelectedShapes->CheckBoxCombineData->isChecked();
    c.Areas = Output.CheckBoxAreas->isChecked();
    c.Perimeters = Output.CheckBoxPerimeters->isChecked();
    c.Vertices = Output.CheckBoxVerticies->isChecked();
    c.Delimiter = Output.Delimiter();
    return c;
}

void THomeRangeForm::SetOutputChoices(const THomeRangeOutputChoices& c) {
    FrameSelectedShapes->CheckBoxCombineData->setChecked(c.Combine);
    Output.CheckBoxAreas->setChecked(c.Areas);
    Output.CheckBoxPerimeters->setChecked(c.Perimeters);
    Output.CheckBoxVerticies->setChecked(c.Vertices);
    Output.ComboBoxVertexType->setCurrentIndex(c.Delimiter);
}

void THomeRangeForm::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns; restoring then would overwrite what the user has entered since. Shown() runs last
    // so that derived code sees the restored values.
    if (!m_editMode && !event->spontaneous()) {
        RestoreDialogSettings(this);
        Results->FrameResults->SetOutputLog(FrameSelectedShapes->Outputlog);
        Shown();
    }
    QDialog::showEvent(event);
}

void THomeRangeForm::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}
