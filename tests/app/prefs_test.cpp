/*
 * Exercises the preferences dialog against the program-wide settings in both directions. Showing
 * the dialog loads the settings into its controls, Apply writes them back, and Cancel or Escape
 * drops the edits. The tests therefore change ProgramSettings() first, then call Show, then work
 * the controls and look at the settings again. Several expectations rest on the starting values of
 * the settings rather than on values set in the test.
 */
#include "support/SettingsGuard.h"

#include "app/OstrelRegistry.h"
#include "app/ui/PreferencesForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lists the entries in order, so a comparison also checks their sequence.
QStringList Items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

class PreferencesTest : public ::testing::Test {
protected:
    // The window is made active because keyboard focus, needed by the Return test, takes effect
    // only in an active window.
    void Show() {
        form.show();
        QApplication::setActiveWindow(&form);
    }
    // Declared before the form, so the guard is constructed first and destroyed last, and the form
    // lives entirely within its lifetime.
    TSettingsGuard defaults;
    TUserPreferencesForm form;
};

TEST_F(PreferencesTest, ShowingTheDialogReflectsTheSettings) {
    ProgramSettings().OpenExtension = QStringLiteral("excel (*.XLS)");
    ProgramSettings().OverlayExtension = QStringLiteral("Unknown");
    ProgramSettings().OpenFolder = QStringLiteral("/data");
    Show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Program Default Properties"));
    EXPECT_EQ(form.LabelExample->text(), QStringLiteral("3681842.92"));
    EXPECT_EQ(form.ComboOpenExtension->currentIndex(), 1);
    // A stored extension that is not in the list leaves nothing selected.
    EXPECT_EQ(form.ComboOverlayExtension->currentIndex(), -1);
    EXPECT_EQ(form.EditDataFolder->text(), QStringLiteral("/data"));
    EXPECT_EQ(Items(form.ComboReportAs), AreaUnitNames(0));
    EXPECT_EQ(form.ComboReportAs->currentText(), QStringLiteral("square meters")); // "Square Meters" ignoring case
    // Five significant digits cannot write out the seven digits before the point in 3681842.92, so
    // the example changes to exponent form at once, without Apply.
    form.SpinPrecision->setValue(5);
    EXPECT_EQ(form.LabelExample->text(), QStringLiteral("3.6818E+6"));

    // The dialog must be hidden first: show() on a visible window does nothing, so the new
    // settings would not be loaded.
    form.reject();
    ProgramSettings().AreaUnits = 1;
    ProgramSettings().AreaAs = QStringLiteral("HEC.");
    Show();
    EXPECT_EQ(Items(form.ComboReportAs), (QStringList{QStringLiteral("hectares"), QStringLiteral("hec."), QStringLiteral("h")}));
    // "HEC." finds "hec." at index 1, so the lookup ignores case.
    EXPECT_EQ(form.ComboReportAs->currentIndex(), 1);
}

TEST_F(PreferencesTest, TheAreaUnitIsAppliedOnlyWithApply) {
    ProgramSettings().AreaAs = QStringLiteral("m2");
    Show();
    form.ComboAreaUnits->setCurrentIndex(1);
    EXPECT_EQ(form.ComboReportAs->currentText(), QStringLiteral("h")); // the third name stays third
    // Nothing changes before Apply...
    EXPECT_EQ(ProgramAreaDivisor, 1.0);
    EXPECT_EQ(ProgramSettings().AreaAs, QStringLiteral("m2"));
    EXPECT_EQ(ProgramSettings().AreaUnits, 0);
    // ...and Cancel keeps all three.
    form.ButtonCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(ProgramAreaDivisor, 1.0);
    EXPECT_EQ(ProgramSettings().AreaAs, QStringLiteral("m2"));
    EXPECT_EQ(ProgramSettings().AreaUnits, 0);

    // Reopening has to load the stored settings again, not the edits dropped by Cancel.
    Show();
    EXPECT_EQ(form.ComboAreaUnits->currentIndex(), 0);
    EXPECT_EQ(form.ComboReportAs->currentText(), QStringLiteral("m2"));
    form.ComboAreaUnits->setCurrentIndex(2);
    form.ComboReportAs->setCurrentIndex(1); // Apply takes the name chosen in "Report As:"
    form.ButtonApply->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The divisor follows the unit on Apply: 1.0 for unit 0 before, 1000000.0 for unit 2 now.
    EXPECT_EQ(ProgramAreaDivisor, 1000000.0);
    EXPECT_EQ(ProgramSettings().AreaAs, QStringLiteral("sqr.k."));
    EXPECT_EQ(ProgramSettings().AreaUnits, 2);
}

// An unlisted name shows no selection, and Apply then stores the first name of the unit. A cleared
// name selects the first entry as soon as the dialog is shown.
TEST_F(PreferencesTest, AnUnknownReportNameGivesWayToTheFirst) {
    ProgramSettings().AreaAs = QStringLiteral("acres");
    Show();
    EXPECT_EQ(form.ComboReportAs->currentIndex(), -1);
    form.ButtonApply->click();
    EXPECT_EQ(ProgramSettings().AreaAs, QStringLiteral("square meters"));

    ProgramSettings().AreaAs.clear();
    Show();
    EXPECT_EQ(form.ComboReportAs->currentIndex(), 0);
}

TEST_F(PreferencesTest, EnterAppliesAndEscapeCancels) {
    Show();
    form.SpinPrecision->setValue(7);
    form.CheckFillShapes->setChecked(true);
    form.EditWorkspaceFolder->setFocus();
    // The key goes to a line edit, not to the dialog, to show that Return applies while a field
    // has the focus.
    QTest::keyClick(form.EditWorkspaceFolder, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ProgramSettings().FloatPrecision, 7);
    EXPECT_TRUE(ProgramSettings().FillShape);

    Show();
    form.SpinDigits->setValue(9);
    form.CheckMenuImages->setChecked(false);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // The 9 typed above is dropped; 2 is the value from before the dialog was shown.
    EXPECT_EQ(ProgramSettings().FloatAccuracy, 2);
    EXPECT_TRUE(ProgramSettings().MenuImages);
}

// Edits controls of several kinds and expects each value in the settings after a single Apply.
TEST_F(PreferencesTest, ApplyCopiesEveryControlBack) {
    Show();
    form.EditDataFolder->setText(QStringLiteral("/d"));
    form.EditOverlayFolder->setText(QStringLiteral("/o"));
    form.ComboOverlayExtension->setCurrentIndex(2);
    form.CheckPlotCoverage->setChecked(false);
    form.CheckColorEvenRows->setChecked(false);
    // The colour button follows its check box immediately, before Apply.
    EXPECT_FALSE(form.ButtonEvenRowColor->isEnabled());
    form.ButtonSelectionColor->SetColor(0x00112233);
    form.CheckShowToolbar->setChecked(false);
    form.SpinBlinkCount->setValue(7);
    form.SpinBlinkRate->setValue(900);
    form.ButtonApply->click();
    // A reference to the live settings, so the checks below see what Apply wrote.
    const TProgramSettings& s = ProgramSettings();
    EXPECT_EQ(s.OpenFolder, QStringLiteral("/d"));
    EXPECT_EQ(s.OverlayFolder, QStringLiteral("/o"));
    EXPECT_EQ(s.OverlayExtension, QStringLiteral("MapInfo (*.mif)"));
    EXPECT_FALSE(s.PlotCoverageOnOpen);
    EXPECT_FALSE(s.ColorEvenRows);
    EXPECT_EQ(s.SelectionHighlightColor, 0x00112233);
    EXPECT_FALSE(s.ShowToolBar);
    EXPECT_EQ(s.CanvasBlinkCount, 7);
    EXPECT_EQ(s.CanvasBlinkRate, 900);
}

// The handler must receive the form itself as sender along with the topic, and asking for help
// must not close the dialog.
TEST_F(PreferencesTest, HelpGoesToTheOpenersHandler) {
    QString asked;
    form.RYNOnHelp = [&](QObject* sender, const QString& topic) {
        EXPECT_EQ(sender, &form);
        asked = topic;
    };
    Show();
    form.ButtonHelp->click();
    EXPECT_EQ(asked, QStringLiteral("preferences.htm"));
    EXPECT_TRUE(form.isVisible());
}

} // namespace
