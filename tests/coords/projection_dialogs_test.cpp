// The projections and datums dialog driven offscreen: choosing a projection
// keeps the datum, a datum picked from the list, Apply, Cancel, and the
// parameter dialogs' checks.
#include "coords/ui/DatumsUnit.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"
#include "model/ErrorReporter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives the projection dialogs through their widgets, then compares three places: the form's
// edited copies, the converter handed to it, and the settings file. Choices change the edited
// source or target at once, but reach the converter through Apply. The fixture installs a
// recording error reporter and a settings file in a temporary folder, so messages and stored
// parameters can be read back. Modal dialogs block their caller, so whatever must happen inside
// one is queued on a timer before the call that opens it.
class ProjectionDialogs : public testing::Test {
protected:
    void SetUp() override {
        auto reporter = std::make_unique<TRecordingReporter>();
        // Take the raw pointer before the move: ownership passes to SetErrorReporter, and the
        // tests still need to read the recorded messages.
        m_Reporter = reporter.get();
        m_Previous = SetErrorReporter(std::move(reporter));
        m_Store = std::make_unique<TRYNRegIniFile>(m_Dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    }
    // Puts back the reporter that was active before the test. m_Reporter must not be used after
    // this, because the recording reporter is no longer installed.
    void TearDown() override { SetErrorReporter(std::move(m_Previous)); }
    TRecordingReporter* m_Reporter = nullptr;
    std::unique_ptr<TErrorReporter> m_Previous;
    QTemporaryDir m_Dir;
    // Declared after m_Dir so that it is destroyed first, while the temporary folder still exists.
    std::unique_ptr<TRYNRegIniFile> m_Store;
};

// Closes the next modal dialog that appears with the given button caption.
void CloseNextModal(const QString& caption) {
    // A zero timer fires from the next event loop, here the one the modal dialog runs, so this
    // must be called before the dialog opens. The caption is captured by value because the helper
    // has returned by then.
    QTimer::singleShot(0, [caption] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        // The caption is compared exactly, mnemonic ampersand included: "&Close" matches where
        // "Close" would not.
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == caption) {
                b->click();
                return;
            }
        FAIL() << "no button " << caption.toStdString();
    });
}

}  // namespace

// Choosing another projection must replace the projection type while datum name, ellipsoid and
// shift carry over from the old source.
TEST_F(ProjectionDialogs, UtmInFromKeepsTheDatumAndApplyCommits) {
    TFormProjections form(nullptr, m_Store.get());
    TKVRTransformProjections converter;
    converter.SetFromProjectionName(QStringLiteral("LatLon"));
    converter.Source().SetDatumName(QStringLiteral("NAD27"));
    converter.Source().SetEllipsoid(QStringLiteral("Clarke 1866"));
    converter.Source().DatumShiftX = -8;
    form.SetConverter(&converter);
    form.UTMParams->SpinEditZone->setValue(11);
    form.show();

    form.FromProjectionComboBox->setCurrentText(QStringLiteral("UTM"));
    EXPECT_EQ(form.EditedSource().ProjectionType(), TProjectionType::projUTM);
    EXPECT_EQ(form.EditedSource().DatumName(), QStringLiteral("NAD27"));
    EXPECT_EQ(form.EditedSource().Ellipsoid(), QStringLiteral("Clarke 1866"));
    // The axis length in metres shows that the ellipsoid came across with its numbers and not just
    // its name.
    EXPECT_DOUBLE_EQ(form.EditedSource().MajorAxis(), 6378206.4);
    EXPECT_EQ(form.EditedSource().DatumShiftX, -8);
    // The converter is untouched until Apply.
    EXPECT_TRUE(converter.Source().IsGeographic());

    form.ApplyButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(converter.Source().ProjectionType(), TProjectionType::projUTM);
    EXPECT_EQ(converter.Source().DatumName(), QStringLiteral("NAD27"));
    // Apply also stores the choice, so both the projection and the datum can be read from the
    // settings file.
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Projections"), QStringLiteral("FromProjectionName"), QString()),
              QStringLiteral("UTM"));
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Projections"), QStringLiteral("FromDatum"), QString()),
              QStringLiteral("NAD27"));
}

TEST_F(ProjectionDialogs, CancelLeavesTheConverterAsItWas) {
    TFormProjections form(nullptr, m_Store.get());
    TKVRTransformProjections converter;
    // The target gets values unlike the defaults, so that a Cancel which reset the converter would
    // show up as well as one which let the edits through.
    converter.SetToProjectionName(QStringLiteral("Albers Equal Area"));
    converter.Target().SetFalseEasting(1000);
    converter.Target().SetCentralMeridian(0.5);
    form.SetConverter(&converter);
    form.show();
    form.ToProjectionComboBox->setCurrentText(QStringLiteral("Cassini"));
    // The hemisphere is changed in the form too; the pole is checked on both sides of the
    // converter below.
    form.ComboBoxPolarHemisphere->setCurrentIndex(1);
    form.CancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(converter.Target().ProjectionType(), TProjectionType::projAlbersEqualArea);
    EXPECT_DOUBLE_EQ(converter.Target().FalseEasting(), 1000);
    EXPECT_DOUBLE_EQ(converter.Target().CentralMeridian(), 0.5);
    EXPECT_EQ(converter.Target().Pole(), TPole::poNorthing);
    EXPECT_EQ(converter.Source().Pole(), TPole::poNorthing);
    // ReadString returns the empty default when the key is absent, so an empty result means that
    // Cancel stored no projection name.
    EXPECT_TRUE(m_Store->ReadString(QStringLiteral("Projections"), QStringLiteral("ToProjectionName"), QString()).isEmpty());
}

TEST_F(ProjectionDialogs, DatumPickedFromTheList) {
    TFormProjections form(nullptr, m_Store.get());
    form.show();
    auto* list = form.DatumsList->ListViewDatums;
    ASSERT_GT(list->topLevelItemCount(), 100);
    EXPECT_EQ(list->columnWidth(2), 200);
    int row = -1;
    // Datum name and area are matched together, because the name alone need not identify one row.
    // There is no break, so the last match would win; -1 means none was found.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QLatin1String("NAD27") &&
            list->topLevelItem(i)->text(2) == QLatin1String("USA - CONUS - onshore"))
            row = i;
    ASSERT_GE(row, 0);
    // Queued before the click below, which opens the list as a modal dialog and returns after it
    // closes. The row is copied into the lambda.
    QTimer::singleShot(0, [list, row] {
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
        // Takes the first button found, so this depends on Accept being created before the other
        // buttons of the dialog.
        QApplication::activeModalWidget()->findChildren<QPushButton*>().first()->click();  // &Accept
    });
    form.BitBtnToDatum->click();
    EXPECT_EQ(form.EditedTarget().DatumName(), QStringLiteral("NAD27"));
    // The shift comes from the picked row along with the name, so the target holds the datum's
    // numbers as well as its label.
    EXPECT_EQ(form.EditedTarget().DatumShiftY, 160);
    // The text box shows datum, ellipsoid and area on separate lines; the side summary below joins
    // projection and datum with a slash.
    EXPECT_EQ(form.RichEditToDatum->toPlainText(), QStringLiteral("NAD27\nClarke 1866\nUSA - CONUS - onshore"));
    EXPECT_EQ(form.SideSummary(TProjectionSide::Target), form.ToProjectionComboBox->currentText() + QStringLiteral("/NAD27"));
}

TEST_F(ProjectionDialogs, ParameterDialogsCheckTheirValues) {
    TFormProjections form(nullptr, m_Store.get());
    form.show();
    // UTM: width 6 → 3 rescales the zone.
    form.UTMParams->SpinEditZone->setValue(31);
    // Halving the width doubles the number of zones: 360 / 3 = 120 is the new maximum, and zone 31
    // becomes 31 * 6 / 3 = 62.
    form.UTMParams->SpinEditWidth->setValue(3);
    EXPECT_EQ(form.UTMParams->SpinEditZone->maximum(), 120);
    EXPECT_EQ(form.UTMParams->SpinEditZone->value(), 62);
    EXPECT_FALSE(form.UTMParams->EditFalseEasting->isEnabled());

    // Albers: parallels out of order keep the dialog open with the message.
    form.FromProjectionComboBox->setCurrentText(QStringLiteral("Albers Equal Area"));
    form.AlbertParams->EditPhi1->setText(QStringLiteral("45"));
    form.AlbertParams->EditPhi2->setText(QStringLiteral("29.5"));
    CloseNextModal(QStringLiteral("&Close"));  // the parameter dialog itself
    // Runs after the queued click on "&Close". That click is refused because 45 is greater than
    // 29.5, so the dialog is still open and its event loop delivers this second timer.
    QTimer::singleShot(20, [&form, this] {
        EXPECT_TRUE(form.AlbertParams->isVisible());
        EXPECT_EQ(m_Reporter->Messages, QStringList{QStringLiteral("Parallel 1 must be less than Parallel 2.")});
        form.AlbertParams->EditPhi2->setText(QStringLiteral("50"));
        // With 45 and 50 in order the dialog accepts. Without this the modal loop would go on and
        // ApplyParameters below would not return.
        form.AlbertParams->accept();
    });
    EXPECT_TRUE(form.ApplyParameters(TProjectionSide::Source, true));
    // The box holds degrees and the projection radians: 50 becomes about 0.8727, while the
    // settings file keeps the text as typed.
    EXPECT_NEAR(form.EditedSource().StandardParallel_2(), 50 * M_PI / 180, 1e-15);
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Albers"), QStringLiteral("AlbersPhi2"), QString()), QStringLiteral("50"));
}

namespace {

// Shows a dialog as the active window, with the focus in `box`.
void ShowWithFocus(QDialog& dialog, QWidget* box) {
    dialog.show();
    dialog.activateWindow();
    // A widget has keyboard focus only in the active window, so hasFocus below would fail if the
    // activation were not waited for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus());
}

// Types into a box after selecting all of it.
void Retype(QWidget* box, const QString& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // The first character replaces the selected text. An empty string sends no key at all and
    // leaves the old text selected, so a caller who wants an empty box must press Backspace
    // afterwards.
    QTest::keyClicks(box, text);
}

}  // namespace

// Leaving a false-origin box checks it; leaving an angle box completes its sign.
TEST_F(ProjectionDialogs, ConicBoxesAreCheckedWhenLeft) {
    TAlbertParams dialog;
    ShowWithFocus(dialog, dialog.EditFalseX);
    Retype(dialog.EditFalseX, QStringLiteral("12a"));
    // Tab moves the focus away, which is what sets off the check of the box.
    QTest::keyClick(dialog.EditFalseX, Qt::Key_Tab);
    EXPECT_EQ(m_Reporter->Messages, QStringList{QStringLiteral("12a is not a number")});
    EXPECT_EQ(m_Reporter->Kinds.back(), TMessageKind::mkInformation);
    EXPECT_TRUE(dialog.EditFalseX->hasFocus());  // the focus came back
    Retype(dialog.EditFalseX, QString());
    QTest::keyClick(dialog.EditFalseX, Qt::Key_Backspace);
    QTest::keyClick(dialog.EditFalseX, Qt::Key_Tab);  // empty becomes 0
    EXPECT_EQ(dialog.EditFalseX->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog.EditFalseY->hasFocus());
    // Still the one message from "12a": the empty box was filled with 0 without a complaint.
    EXPECT_EQ(m_Reporter->Messages.size(), 1);

    // Angle boxes: a plain number gets the degree sign, degrees the minute sign.
    const QString deg(kDegreeSign);
    // One to three numbers separated by spaces become degrees, minutes and seconds, so "12 30 36"
    // ends as 12 degrees, 30 minutes, 36 seconds. The last row already has its sign and must not
    // get a second one.
    const struct {
        QString typed, left;
    } kAngles[] = {{QStringLiteral("12.5"), QStringLiteral("12.5") + deg},
                   {QStringLiteral("-12 30"), QStringLiteral("-12") + deg + QStringLiteral("30'")},
                   {QStringLiteral("12 30 36"), QStringLiteral("12") + deg + QStringLiteral("30'36\"")},
                   {QStringLiteral("7") + deg, QStringLiteral("7") + deg}};
    for (const auto& c : kAngles) {
        dialog.EditPhi1->setFocus(Qt::TabFocusReason);
        Retype(dialog.EditPhi1, c.typed);  // the space bar types the next sign
        QTest::keyClick(dialog.EditPhi1, Qt::Key_Tab);
        EXPECT_EQ(dialog.EditPhi1->text(), c.left) << c.typed.toStdString();
    }
    // No angle in the table raised a message, so the count is unchanged.
    EXPECT_EQ(m_Reporter->Messages.size(), 1);
}

// "&Close" and Escape both check, keep the values and close with OK; Enter in
// the Mercator dialog closes with OK without the number checks.
TEST_F(ProjectionDialogs, ConicEscapeKeepsTheValuesAndMercatorEnterSkipsTheChecks) {
    TFormProjections form(nullptr, m_Store.get());
    form.show();
    form.FromProjectionComboBox->setCurrentText(QStringLiteral("Albers Equal Area"));
    // Two faults are entered together, 40 above 30 and a false northing of "x", so the order of
    // the messages shows which check runs first. Each refused Escape leaves the dialog open for
    // the next correction.
    QTimer::singleShot(0, [&form, this] {
        TAlbertParams* d = form.AlbertParams;
        ASSERT_EQ(QApplication::activeModalWidget(), d);
        d->EditPhi1->setText(QStringLiteral("40"));
        d->EditPhi2->setText(QStringLiteral("30"));
        d->EditFalseX->setText(QStringLiteral("1500"));
        d->EditFalseY->setText(QStringLiteral("x"));
        QTest::keyClick(d, Qt::Key_Escape);  // the false origin is checked first
        ASSERT_TRUE(d->isVisible());
        // value() gives an empty string when the list is too short, so a missing message fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(m_Reporter->Messages.value(0), QStringLiteral("x is not a number"));
        d->EditFalseY->setText(QStringLiteral("-250"));
        QTest::keyClick(d, Qt::Key_Escape);  // then the parallels
        ASSERT_TRUE(d->isVisible());
        EXPECT_EQ(m_Reporter->Messages.value(1), QStringLiteral("Parallel 1 must be less than Parallel 2."));
        d->EditPhi2->setText(QStringLiteral("50"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_TRUE(form.ApplyParameters(TProjectionSide::Source, true));
    EXPECT_DOUBLE_EQ(form.EditedSource().FalseEasting(), 1500);
    EXPECT_DOUBLE_EQ(form.EditedSource().FalseNorthing(), -250);
    EXPECT_NEAR(form.EditedSource().StandardParallel_2(), 50 * M_PI / 180, 1e-15);
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Albers"), QStringLiteral("AlbersFalseX"), QString()),
              QStringLiteral("1500"));

    // Mercator: "&Close" refuses a false northing that is not a number; Enter does not.
    m_Reporter->Clear();
    form.FromProjectionComboBox->setCurrentText(QStringLiteral("Equatorial Mercator"));
    QTimer::singleShot(0, [&form, this] {
        TMercatorParams* d = form.MercatorParams;
        ASSERT_EQ(QApplication::activeModalWidget(), d);
        d->EditFalseNorthing->setText(QStringLiteral("n/a"));
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("&Close")) QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(d->isVisible());
        EXPECT_EQ(m_Reporter->Messages, QStringList{QStringLiteral("False Northing is not a number.")});
        d->SpinDegrees->setValue(-10);
        QTest::keyClick(d->EditFalseEasting, Qt::Key_Return);
        // Rejecting ends the modal loop instead of hanging the test, and the check for Accepted
        // below then reports the failure.
        if (d->isVisible()) d->reject();  // Enter did not close it
    });
    // Enter closed with OK and kept the values; the false northing that is not a
    // number leaves the projection's parameters as they were.
    EXPECT_FALSE(form.ApplyParameters(TProjectionSide::Source, true));
    EXPECT_EQ(form.MercatorParams->result(), QDialog::Accepted);
    // The single message is the one from "&Close"; neither Enter nor the failed ApplyParameters
    // adds another.
    EXPECT_EQ(m_Reporter->Messages.size(), 1);
    // The text is stored as typed even though it could not be used as a number.
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("EquatorialMercator"), QStringLiteral("FalseNorthing"), QString()),
              QStringLiteral("n/a"));
    EXPECT_EQ(m_Store->ReadInteger(QStringLiteral("EquatorialMercator"), QStringLiteral("MercatorMeridianDeg"), 0), -10);
}
