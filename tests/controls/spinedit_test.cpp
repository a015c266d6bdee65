/*
 * Drives a TSpinEditDouble through its setters, simulated keys and focus changes, then checks its
 * text, value, change signals and beeps. Every test gets a shown, active window with the spin edit
 * and a plain line edit, which serves as a second focus target and as a subject for
 * EnableControlColor. The OnBeep callback counts refused actions in beeps, so the expected counts
 * add up within one test.
 */
#include "controls/SpinEditDouble.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Each test runs under a fixed locale so separators are known.
class SpinEditDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default locale must be read before it is replaced, because TearDown puts this copy
        // back for later tests.
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window.setLayout(new QVBoxLayout);
        edit = new TSpinEditDouble(&window);
        other = new QLineEdit(&window);
        window.layout()->addWidget(edit);
        window.layout()->addWidget(other);
        edit->OnBeep = [this] { ++beeps; };
        window.show();
        // Keyboard focus takes effect only in the active window, and the focus tests depend on it.
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
    // Owns edit and other as child widgets, so the raw pointers below are never deleted here.
    QWidget window;
    TSpinEditDouble* edit = nullptr;
    QLineEdit* other = nullptr;
    int beeps = 0;
};

TEST_F(SpinEditDoubleTest, WritingAValueClampsAndFormats) {
    EXPECT_EQ(edit->Text(), QStringLiteral("0"));
    edit->SetMinValue(0);
    edit->SetMaxValue(10);
    edit->SetDecimals(2);
    edit->SetValue(12.345);
    EXPECT_EQ(edit->Text(), QStringLiteral("10.00"));
    edit->SetValue(-1);
    EXPECT_EQ(edit->Text(), QStringLiteral("0.00"));

    // No range when both ends are equal; thousands separated on request.
    edit->SetMaxValue(0);
    edit->SetThousands(true);
    edit->SetDecimals(1);
    // Rounded to one decimal, .24 becomes .2, and Value() reads back the rounded number.
    edit->SetValue(1234567.24);
    EXPECT_EQ(edit->Text(), QStringLiteral("1,234,567.2"));
    EXPECT_DOUBLE_EQ(edit->Value(), 1234567.2);

    edit->SetMinValue(-5);
    edit->SetMaxValue(5);
    // Text that is not a number reads as the minimum, here -5.
    edit->SetText(QStringLiteral("abc"));
    EXPECT_EQ(edit->Value(), -5.0);
    edit->SetValue(-2.7);
    // The fraction is cut towards zero: -2.7 gives -2, where rounding or flooring would give -3.
    EXPECT_EQ(edit->IntegerValue(), -2);
}

TEST_F(SpinEditDoubleTest, StepsAndTheChangeSignal) {
    QSignalSpy changes(edit, &TSpinEditDouble::Change);
    edit->SetDecimals(1);
    edit->SetIncrement(0.5);
    edit->SetMinValue(0);
    edit->SetMaxValue(1);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Up);
    // The third press would reach 1.5 and is held at 1, so the text stays "1.0".
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->Text(), QStringLiteral("1.0"));
    edit->DownClick();
    EXPECT_EQ(edit->Text(), QStringLiteral("0.5"));
    EXPECT_EQ(changes.count(), 3); // "0.5", "1.0", "0.5": an unchanged text sends nothing
    edit->setReadOnly(true);
    edit->UpClick();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(edit->Text(), QStringLiteral("0.5"));
}

TEST_F(SpinEditDoubleTest, TypingIsFilteredAndClampedOnLeaving) {
    edit->SetMinValue(0);
    edit->SetMaxValue(10);
    edit->setFocus();
    edit->SetText(QString());
    QTest::keyClicks(edit, QStringLiteral("1x5"));
    // Only the x is refused; 15 may exceed the maximum of 10 until focus leaves.
    EXPECT_EQ(edit->Text(), QStringLiteral("15"));
    EXPECT_EQ(beeps, 1);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->Text(), QStringLiteral("10"));

    edit->SetEditorEnabled(false);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_5);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // One beep from the x, plus one each for the digit and Backspace. Stepping by key still works
    // below.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(edit->Text(), QStringLiteral("10"));
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->Text(), QStringLiteral("9"));
}

TEST_F(SpinEditDoubleTest, DisablingColoursTheBackground) {
    const QPalette app = QApplication::palette();
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
    // Without a group, color() reads the widget's current group, Disabled here, yet the expected
    // colour comes from the application's Active group.
    EXPECT_EQ(edit->palette().color(QPalette::Base), app.color(QPalette::Active, QPalette::Button));
    edit->SetEnabled(true);
    EXPECT_EQ(edit->palette().color(QPalette::Base), app.color(QPalette::Active, QPalette::Base));

    EnableControlColor(other, false);
    EXPECT_FALSE(other->isEnabled());
    EXPECT_EQ(other->palette().color(QPalette::Disabled, QPalette::Base), app.color(QPalette::Active, QPalette::Button));
    EnableControlColor(other, true);
    EXPECT_TRUE(other->isEnabled());
    EXPECT_EQ(other->palette().color(QPalette::Base), app.color(QPalette::Active, QPalette::Base));
}

} // namespace
