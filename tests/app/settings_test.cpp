/*
 * Exercises how the program settings travel between the shared ProgramSettings() object and a
 * settings store, and how areas and report numbers are turned into text. The settings tests write
 * straight into the shared object; the guard in the fixture resets it, together with
 * ProgramAreaDivisor, around each of them. A round trip fills the object, saves it, resets it,
 * reopens the store and loads again, so a value that comes back can only have come from the store.
 * The last two tests call pure conversions and need no fixture.
 */
#include "support/SettingsGuard.h"
#include "settings/support/StoreFixture.h"

#include "app/OstrelRegistry.h"

#include <QFile>
#include <QRegularExpression>

namespace {

class ProgramSettingsTest : public StoreFixture {
protected:
    // As a member of the derived class it is built after StoreFixture and destroyed before it, so
    // the test body already starts with default settings.
    TSettingsGuard defaults;
};

TEST_F(ProgramSettingsTest, AFirstStartKeepsEveryDefaultSilently) {
    ASSERT_TRUE(LoadSettings(*store));
    const TProgramSettings& s = ProgramSettings();
    EXPECT_EQ(s.FloatPrecision, 15);
    EXPECT_EQ(s.FloatAccuracy, 2);
    EXPECT_EQ(s.CanvasColor, -2147483643);
    EXPECT_EQ(s.AreaAs, QStringLiteral("Square Meters"));
    EXPECT_EQ(s.PrintFooterText, QStringLiteral("Created <Date> Using %s\u2122"));
    EXPECT_EQ(s.UpdateReminder, 1);
    EXPECT_EQ(ProgramAreaDivisor, 1.0);
    // Follows from the defaults checked above: 15 significant digits cover the 7 integer digits,
    // so the number stays fixed and is rounded to 2 decimals.
    EXPECT_EQ(FormatReportNumber(3681842.917449669), QStringLiteral("3681842.92"));
    EXPECT_TRUE(messages->Messages.isEmpty());
}

TEST_F(ProgramSettingsTest, SavedSettingsComeBackWithTheirTypesAndSections) {
    TProgramSettings& s = ProgramSettings();
    s.ColorShapeChange = 9;
    s.PrintHeaderText = QStringLiteral("head");
    s.FillShape = true;
    s.CanvasBlinkRate = 400;
    s.ColorChange = -3;
    s.AreaUnits = 2;
    s.AreaAs = QStringLiteral("k2");
    s.FloatPrecision = 8;
    s.XVariables = QStringLiteral("Easting");
    s.UseStoredVars = true;
    s.LastUpdate = QStringLiteral("2026-01-02");
    s.MenuImages = false;
    SaveSettings(*store);
    // A copy, not a reference: s is the shared object itself and loses these values on the next
    // line.
    const TProgramSettings written = s;
    // Without this reset the checks after the load would pass even if LoadSettings read nothing.
    s = TProgramSettings{};

    auto again = Reopen();
    // These raw reads pin the section, the key and the stored type, so a rename made in both save
    // and load would still be noticed here.
    EXPECT_EQ(again->ReadInteger(QStringLiteral("Graphic Styles"), QStringLiteral("Color Change"), 0), -3);
    EXPECT_TRUE(again->ReadBool(QStringLiteral("Canvas"), QStringLiteral("BFillShape"), false));
    EXPECT_TRUE(again->IsStringValue(QStringLiteral("Ostrel"), QStringLiteral("Area As")));
    EXPECT_TRUE(again->IsIntegerValue(QStringLiteral("Menu"), QStringLiteral("Menu Images")));
    ASSERT_TRUE(LoadSettings(*again));
    EXPECT_EQ(s.ColorShapeChange, written.ColorShapeChange);
    EXPECT_EQ(s.PrintHeaderText, written.PrintHeaderText);
    EXPECT_EQ(s.CanvasBlinkRate, 400);
    EXPECT_EQ(s.AreaAs, QStringLiteral("k2"));
    EXPECT_EQ(s.FloatPrecision, 8);
    EXPECT_EQ(s.XVariables, QStringLiteral("Easting"));
    EXPECT_TRUE(s.UseStoredVars);
    EXPECT_EQ(s.LastUpdate, written.LastUpdate);
    EXPECT_FALSE(s.MenuImages);
    // The test never sets the divisor; it follows from AreaUnits 2, and the guard had left it at
    // 1.0.
    EXPECT_EQ(ProgramAreaDivisor, 1000000.0);
    EXPECT_TRUE(messages->Messages.isEmpty());
}

// The preferences help page tells what a restart brings back: the stored
// settings, while the grid look, the plot-on-open choices and the flat controls
// start at their defaults again.
TEST_F(ProgramSettingsTest, ThePreferencesPageSaysWhatComesBackAtTheNextStart) {
    TProgramSettings& s = ProgramSettings();
    s.OpenFolder = QStringLiteral("/data");
    // The five flags are switched away from their default of true. If they were stored, the load
    // below would bring back false; OpenFolder is the contrast that does come back.
    s.FlatGrid = false;
    s.ColorEvenRows = false;
    s.ShowRecordNavigator = false;
    s.PlotDataFileOnOpen = false;
    s.FlatControls = false;
    SaveSettings(*store);
    s = TProgramSettings{};
    auto again = Reopen();
    ASSERT_TRUE(LoadSettings(*again));
    EXPECT_EQ(s.OpenFolder, QStringLiteral("/data"));
    EXPECT_TRUE(s.FlatGrid && s.ColorEvenRows && s.ShowRecordNavigator && s.PlotDataFileOnOpen && s.FlatControls);

    QFile page(QStringLiteral(OSTREL_SOURCE_DIR "/docs/help/preferences.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(page.readAll());
    // Tags are cut out and white space is collapsed, so markup or line breaks inside a sentence of
    // the page do not matter. Nothing replaces a tag, so words parted by a tag alone run together.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text = text.simplified();
    EXPECT_FALSE(text.contains(QStringLiteral("The values are saved in the program's settings file when Ostrel closes")));
    EXPECT_TRUE(text.contains(QStringLiteral("start at their defaults at every start: Plot Data File On Open and Plot "
                                             "Coverage On Open, every value of the SpreadSheets page")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("and Flat Controls.")));
}

TEST_F(ProgramSettingsTest, AnUnreadableSettingsFileIsReportedAndSetAside) {
    {
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // AreaUnits 1 stands before the broken line; the 0 expected after the restart shows that
        // nothing of such a file is kept. Leaving the block closes the file, which puts the text
        // on disk before the load.
        f.write("[Software\\ostrel\\Ostrel]\nAreaUnits=dword:1\nbroken\n");
    }
    EXPECT_FALSE(LoadSettings(*store));
    EXPECT_EQ(messages->Messages, QStringList{SettingsFileErrorText()});
    EXPECT_TRUE(QFile::exists(FilePath() + QStringLiteral(".broken")));
    // The next start begins with the defaults, as the message promises.
    messages->Clear();
    EXPECT_TRUE(LoadSettings(*Reopen()));
    EXPECT_EQ(ProgramSettings().AreaUnits, 0);
    EXPECT_TRUE(messages->Messages.isEmpty());
}

// An index outside 0 to 2 yields the second argument as divisor, here 5.0 for both 3 and -1, and
// index 3 has no names.
TEST(AreaUnits, DivisorsAndNames) {
    EXPECT_EQ(AreaDivisorForUnits(0, 5.0), 1.0);
    EXPECT_EQ(AreaDivisorForUnits(1, 5.0), 10000.0);
    EXPECT_EQ(AreaDivisorForUnits(2, 5.0), 1000000.0);
    EXPECT_EQ(AreaDivisorForUnits(3, 5.0), 5.0);
    EXPECT_EQ(AreaDivisorForUnits(-1, 5.0), 5.0);
    EXPECT_EQ(AreaUnitNames(1), (QStringList{QStringLiteral("hectares"), QStringLiteral("hec."), QStringLiteral("h")}));
    EXPECT_EQ(AreaUnitNames(2).at(2), QStringLiteral("k2"));
    EXPECT_TRUE(AreaUnitNames(3).isEmpty());
}

TEST(ReportNumberFormat, FixedUntilTheIntegerPartOutgrowsThePrecision) {
    struct Case {
        double value;
        int precision, digits;
        const char* expected;
    };
    // The value is rounded to the precision first and then written with the decimals: 3681842.917
    // at 8 digits becomes 3681842.9, then "3681842.90". The integer digits are counted after
    // rounding, so 999999.999 at 6 digits becomes 1000000, has 7 and turns to exponent form. That
    // form ignores the number of decimals and drops trailing zeros.
    const Case cases[] = {
        {3681842.917449669, 15, 2, "3681842.92"},
        {3681842.917449669, 15, 0, "3681843"},
        {3681842.917449669, 8, 2, "3681842.90"},    // 8 significant digits, then zeros
        {3681842.917449669, 7, 3, "3681843.000"},
        {3681842.917449669, 6, 2, "3.68184E+6"},    // 7 integer digits > 6
        {3681842.917449669, 5, 2, "3.6818E+6"},
        {999999.999, 6, 2, "1E+6"},                 // rounding adds a digit
        {-12.5, 15, 2, "-12.50"},
        {-0.001, 15, 2, "0.00"},                     // no negative zero
        {0.006, 15, 2, "0.01"},
        {0.000123456, 3, 10, "0.0001230000"},
        {2.5, 15, 0, "2"},                          // halves to even at the decimals
        {1.0 / 3.0, 15, 18, "0.333333333333333000"},
        {0.0, 15, 2, "0.00"},
        {12345.678, 0, 2, "1E+4"},                  // a precision below 1 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatFloat(c.value, c.precision, c.digits, QLocale::c()), QString::fromLatin1(c.expected));
    }
    // The locale changes the decimal sign only; no thousands separators are added.
    EXPECT_EQ(FormatFloat(3681842.917449669, 15, 2, QLocale(QLocale::German)), QStringLiteral("3681842,92"));
}

} // namespace
