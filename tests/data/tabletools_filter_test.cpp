// The record filter dialog: row texts and formulas (checked against SQLite's
// WHERE on the same rows), stored rows, value lists, removing rows, subset
// layers, and the data-table frame's Filter button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "data/ui/EZFilterUnit.h"
#include "data/ui/TableToolsUnit.h"
#include "display/ui/FrameDataGrid.h"
#include "model/FileParameters.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;
using FilterRows::TCondition;

namespace {

// The order has to match the fields of each row in kRows, which are assigned by position.
const std::vector<Column> kColumns{{"ID", ftInteger}, {"Species", ftString}, {"Age", ftInteger},
                                   {"Note", ftString}, {"Seen", ftDate}};
// The rows are picked for hard cases: Elk and elk differ only in case, the notes hold the words
// and, or and not, which the formula language also uses, and two records share one date. The IDs
// ascend, so record order equals SQLite's ORDER BY ID.
const std::vector<QStringList> kRows{
    {"1", "Elk", "3", "black and white", "2020-03-04"}, {"2", "elk", "1", "brown", "2021-06-01"},
    {"3", "Mule Deer", "5", "not seen", "2019-12-31"},  {"4", "Moose", "2", "brown", "2020-03-04"},
    {"5", "Elk", "2", "or else", "2022-01-15"},         {"6", "Mule Deer", "0", "black and white", "2020-07-07"}};

QStringList PassingIds(TKVRShapeList& layer) { return ColumnValues(layer, "ID"); }

} // namespace

TEST(FilterRows, RowTextsAndConditionsConvertBothWays) {
    // Quotes are needed when a field or value holds and, or or not as a whole word in either case;
    // a blank alone, as in Mule Deer, needs none. The quotes belong to the text only, and
    // ParseCondition takes them off again.
    const struct {
        TCondition condition;
        const char* text;
    } cases[] = {
        {{"Species", "=", "Elk"}, "Species = Elk"},
        {{"Species", "<>", "Mule Deer"}, "Species <> Mule Deer"},
        {{"Note", "=", "black and white"}, "Note = \"black and white\""},
        {{"Note", "=", "Not seen"}, "Note = \"Not seen\""},
        {{"Note", "=", "or else"}, "Note = \"or else\""},
        {{"Sex or Age", ">", "2"}, "\"Sex or Age\" > 2"},
        {{"Age", ">=", "2"}, "Age >= 2"},
        {{"Age", "<=", "-1.5"}, "Age <= -1.5"},
        {{"Seen", "<", "3/4/2020"}, "Seen < 3/4/2020"},
        {{"Name", "=", "Oregon"}, "Name = Oregon"}, // "or" inside a word needs no quotes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterRows::ConditionText(c.condition), c.text);
        EXPECT_EQ(FilterRows::ParseCondition(c.text), c.condition) << c.text;
    }
    // Each row is put behind one blank, so the formula starts with a blank. Tests below compare
    // against that exact form, such as " A = 1".
    EXPECT_EQ(FilterRows::FormulaOf({"Species = Elk", "AND", "Age > 2"}), " Species = Elk AND Age > 2");
}

TEST(FilterRows, CharactersTheFormulaCannotHoldAreNamed) {
    // A null QChar means the value can be used. Blanks, slashes and the word and pass; comparison
    // signs, brackets, braces, quotes and the bar are refused.
    const struct {
        const char* value;
        QChar bad;
    } cases[] = {{"a<b", '<'}, {"f(x)", '('}, {"x = y", '='}, {"q\"t", '"'}, {"a|b", '|'}, {"{c}", '{'},
                 {"Elk", QChar()}, {"black and white", QChar()}, {"3/4/2020", QChar()}};
    for (const auto& c : cases) EXPECT_EQ(FilterRows::ForbiddenCharacter(c.value), c.bad) << c.value;
    EXPECT_TRUE(FilterRows::ForbiddenMessage("a<b", '<').contains("<"));
}

// Each formula the rows make passes the records SQLite's WHERE passes:
//   CREATE TABLE t(ID INTEGER, Species TEXT COLLATE NOCASE, Age INTEGER,
//                  Note TEXT COLLATE NOCASE, Seen TEXT);  -- rows of kRows
//   SELECT ID FROM t WHERE <where> ORDER BY ID;
TEST(FilterRows, FormulasPassWhatSqlitePasses) {
    // Dates are shown and read in the system's short form, here the C locale's,
    // which holds blanks ("4 Mar 2020").
    auto layer = PointLayer("elk", kColumns, kRows);
    Sqlite db;
    // NOCASE makes SQLite compare the names without regard to case, as the filter does, so Species
    // = 'Elk' passes IDs 1, 2 and 5. Seen is kept as year-month-day text, whose alphabetical order
    // is also the order of dates.
    ASSERT_TRUE(db.Exec("CREATE TABLE t(ID INTEGER, Species TEXT COLLATE NOCASE, Age INTEGER, "
                        "Note TEXT COLLATE NOCASE, Seen TEXT)"));
    for (const QStringList& r : kRows)
        ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t VALUES(%1,'%2',%3,'%4','%5')")
                                .arg(r[0], r[1], r[2], r[3], r[4])));
    // The date texts the value list offers for 2020-03-04 and 2020-07-07.
    const QStringList dates = FilterRows::DistinctValues(layer->Records(), layer->Table()->FieldByName("Seen"));
    // Six records give five texts, because IDs 1 and 4 share 2020-03-04.
    ASSERT_EQ(dates.size(), 5);
    // The stored date becomes a number first and then the display text, which is the form a
    // condition on Seen has to use.
    const QString march = layer->Table()->FieldByName("Seen")->StringOf(QString::number(TextToDateTime("2020-03-04")));
    ASSERT_EQ(march, "4 Mar 2020");
    ASSERT_TRUE(dates.contains(march));
    // Some results by hand: Species = Elk AND Age > 2 passes only ID 1, and Age >= 2 AND Species
    // <> Elk passes 3 and 4. In the mixed case Moose brings in 4, and Age < 2 AND Note = brown
    // brings in 2, while 6 is young enough but has another note. Seen after 4 Mar 2020 passes 2, 5
    // and 6, so dates are compared as dates and not by their display text.
    const struct {
        QStringList rows;
        const char* where;
    } cases[] = {
        {{"Species = Elk"}, "Species = 'Elk'"},
        {{"Species = Mule Deer"}, "Species = 'Mule Deer'"},
        {{FilterRows::ConditionText({"Note", "=", "black and white"})}, "Note = 'black and white'"},
        {{FilterRows::ConditionText({"Note", "=", "not seen"}), "OR", FilterRows::ConditionText({"Note", "=", "or else"})},
         "Note = 'not seen' OR Note = 'or else'"},
        {{"Species = Elk", "AND", "Age > 2"}, "Species = 'Elk' AND Age > 2"},
        {{"Age >= 2", "AND", "Species <> Elk"}, "Age >= 2 AND Species <> 'Elk'"},
        {{"Species = Moose", "OR", "Age < 2", "AND", "Note = brown"}, "Species = 'Moose' OR (Age < 2 AND Note = 'brown')"},
        {{"Age <= 1"}, "Age <= 1"},
        {{FilterRows::ConditionText({"Seen", "=", march})}, "Seen = '2020-03-04'"},
        {{FilterRows::ConditionText({"Seen", ">", march})}, "Seen > '2020-03-04'"},
    };
    for (const auto& c : cases) {
        layer->Records()->Filter = FilterRows::FormulaOf(c.rows);
        layer->Records()->SetFiltered(true);
        EXPECT_EQ(PassingIds(*layer), db.Column(QStringLiteral("SELECT ID FROM t WHERE %1 ORDER BY ID").arg(c.where)))
            << layer->Records()->Filter.toStdString();
        // Switched off again so that the next formula starts from all six records.
        layer->Records()->SetFiltered(false);
    }
}

TEST(FilterRows, ValueListsAreTheSortedDistinctTextsOfTheView) {
    auto layer = PointLayer("elk", kColumns, kRows);
    TKVRDataField* species = layer->Table()->FieldByName("Species");
    // Unlike the filter's comparison, the list tells case apart: Elk and elk are two entries, and
    // capitals sort before small letters, which puts elk last.
    EXPECT_EQ(FilterRows::DistinctValues(layer->Records(), species), (QStringList{"Elk", "Moose", "Mule Deer", "elk"}));
    // Age > 1 drops IDs 2 and 6. That removes elk altogether, while Mule Deer stays because of ID
    // 3.
    layer->Records()->Filter = " Age > 1";
    layer->Records()->SetFiltered(true);
    EXPECT_EQ(FilterRows::DistinctValues(layer->Records(), species), (QStringList{"Elk", "Moose", "Mule Deer"}));
}

namespace {

// One canvas with one layer of three records, (A, B) = (1, 3), (1, 1) and (2, 5), so A = 1 passes
// two of them and adding B > 2 leaves one. The dialog is declared last and so is destroyed before
// the layer it works on.
struct FilterScene {
    Reporter reporter;
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas();
    std::unique_ptr<TKVRShapeList> layer =
        PointLayer("roads.shp", {{"A", ftInteger}, {"B", ftInteger}}, {{"1", "3"}, {"1", "1"}, {"2", "5"}});
    TFormEZFilter dialog;
    FilterScene() { canvas->AddShapeList(layer.get()); }
    // The body runs while all members are alive. The canvas outlives the layer, so every layer has
    // to come off it here.
    ~FilterScene() {
        // Subset layers are children of the layer, which frees them.
        for (int i = 0; i < layer->ChildCount(); ++i) canvas->RemoveShapeList(layer->Children(i));
        canvas->RemoveShapeList(layer.get());
    }
    // Conditions stand at even positions with an AND/OR row between them. For such a row the cast
    // gives null, and at() throws if the position does not exist.
    TPanelFilter* Condition(int i) { return dynamic_cast<TPanelFilter*>(dialog.Rows().at(size_t(i))); }
    QStringList Texts() {
        QStringList t;
        for (auto* r : dialog.Rows()) t << r->GetAsText();
        return t;
    }
};

} // namespace

TEST(FormEZFilter, StoredRowsComeBackAndRemovingTheLastConditionReapplies) {
    FilterScene s;
    // The rows and the formula are stored but the filter is not switched on, so the dialog must
    // offer Apply and keep Filter Off disabled.
    s.layer->FileParameters().FilterLines() = QStringList{"A = 1", "AND", "B > 2"};
    s.layer->Records()->Filter = " A = 1 AND B > 2";
    s.dialog.SetLayer(s.layer.get());
    s.dialog.show();
    ASSERT_EQ(s.dialog.Rows().size(), 3u);
    EXPECT_NE(s.Condition(0), nullptr);
    EXPECT_NE(dynamic_cast<TPanelAndOr*>(s.dialog.Rows()[1]), nullptr);
    EXPECT_EQ(s.Condition(2)->ComboBoxOperator->currentText(), ">");
    EXPECT_EQ(s.Texts(), (QStringList{"A = 1", "AND", "B > 2"}));
    // Building the rows from the stored lines must not write a half-built list back to the layer.
    EXPECT_EQ(s.layer->FileParameters().FilterLines(), (QStringList{"A = 1", "AND", "B > 2"}));
    EXPECT_TRUE(s.dialog.ButtonApplyFilter->isEnabled());
    EXPECT_FALSE(s.dialog.ButtonFilterOff->isEnabled());

    s.dialog.ButtonApplyFilter->click();
    EXPECT_TRUE(s.layer->Records()->Filtered());
    // Only (1, 3) meets both conditions.
    EXPECT_EQ(s.layer->ShapeCount(), 1);
    EXPECT_TRUE(s.dialog.ButtonFilterOff->isEnabled());

    s.dialog.ButtonRemoveFilter->click(); // drops B > 2 and the hanging AND
    EXPECT_EQ(s.Texts(), QStringList{"A = 1"});
    EXPECT_EQ(s.layer->Records()->Filter, " A = 1");
    EXPECT_TRUE(s.layer->Records()->Filtered());
    // The filter was on when the row was removed, so the shorter formula takes effect at once and
    // (1, 1) passes too, without another click on Apply.
    EXPECT_EQ(s.layer->ShapeCount(), 2);

    s.dialog.ButtonFilterOff->click();
    EXPECT_FALSE(s.layer->Records()->Filtered());
    EXPECT_EQ(s.layer->ShapeCount(), 3);
}

TEST(FormEZFilter, TypedAndMissingValuesStayAndForbiddenOnesAreRefused) {
    FilterScene s;
    // No record has A = 7, so the value cannot come from the list of values in the table.
    s.layer->FileParameters().FilterLines() = QStringList{"A = 7"};
    s.dialog.SetLayer(s.layer.get());
    s.dialog.show();
    TPanelFilter* row = s.Condition(0);
    // The value is missing from the list but still shown as edit text, so opening the dialog does
    // not change a stored condition.
    EXPECT_EQ(row->ComboBoxValue->findText("7"), -1);
    EXPECT_EQ(row->ComboBoxValue->currentText(), "7");
    EXPECT_EQ(s.layer->Records()->Filter, " A = 7");

    // Each edit of the text goes straight into the stored lines and the formula; Apply is not
    // needed for that.
    row->ComboBoxValue->setEditText("2");
    EXPECT_EQ(s.layer->FileParameters().FilterLines(), QStringList{"A = 2"});
    // The bracket is refused as a whole edit: the box returns to its last good text, one message
    // names the character, and the formula keeps 2.
    row->ComboBoxValue->setEditText("2)");
    EXPECT_EQ(row->ComboBoxValue->currentText(), "2");
    ASSERT_EQ(s.reporter.Messages().size(), 1);
    EXPECT_TRUE(s.reporter.Messages()[0].contains(")"));
    EXPECT_EQ(s.layer->Records()->Filter, " A = 2");

    // A value holding "and" is quoted in the formula and read back without quotes.
    row->ComboBoxValue->setEditText("sand and gravel");
    EXPECT_EQ(s.layer->FileParameters().FilterLines(), QStringList{"A = \"sand and gravel\""});
    // A second dialog on the same layer has only the stored lines to build from, so this checks
    // the way back from the quoted text.
    TFormEZFilter again;
    again.SetLayer(s.layer.get());
    again.show();
    EXPECT_EQ(dynamic_cast<TPanelFilter*>(again.Rows()[0])->ComboBoxValue->currentText(), "sand and gravel");
}

TEST(FormEZFilter, AddingConditionsFillsValuesFromTheCurrentView) {
    FilterScene s;
    s.dialog.SetLayer(s.layer.get());
    s.dialog.show();
    EXPECT_TRUE(s.dialog.Rows().empty());
    EXPECT_FALSE(s.dialog.ButtonApplyFilter->isEnabled());
    // A new condition starts with the first field, the equals sign and the first value in the
    // list, here A = 1.
    s.dialog.ButtonAddFilter->click();
    EXPECT_EQ(s.Texts(), QStringList{"A = 1"});
    EXPECT_EQ(s.layer->Records()->Filter, " A = 1");
    s.dialog.ButtonApplyFilter->click();
    // With a condition already there, one click adds two rows: the AND/OR row and the new
    // condition.
    s.dialog.ButtonAddFilter->click();
    ASSERT_EQ(s.dialog.Rows().size(), 3u);
    TPanelFilter* second = s.Condition(2);
    // Changing the field refills the values. The applied A = 1 hides (2, 5), so 5 is not offered
    // and the list is 1, 3.
    second->ComboBoxField->setCurrentIndex(1); // B over the passing records only
    QStringList offered;
    for (int i = 0; i < second->ComboBoxValue->count(); ++i) offered << second->ComboBoxValue->itemText(i);
    EXPECT_EQ(offered, (QStringList{"1", "3"}));
    s.dialog.Rows()[1]->SetFromText("OR");
    // Entry 1 is OR. The second condition stands on the first value offered for B, which gives B =
    // 1 in the formula.
    dynamic_cast<TPanelAndOr*>(s.dialog.Rows()[1])->ComboBoxAndOr->setCurrentIndex(1);
    EXPECT_EQ(s.layer->Records()->Filter, " A = 1 OR B = 1");
    // Rows stack from the top, 4 pixels apart.
    EXPECT_EQ(s.dialog.Rows()[1]->y(), s.dialog.Rows()[0]->height() + 4);
}

TEST(FormEZFilter, SubsetModeMakesAYellowChildAfterItsParentAndLeavesTheSourceUnfiltered) {
    FilterScene s;
    auto other = PointLayer("other", {{"A", ftInteger}}, {{"1"}});
    s.canvas->AddShapeList(other.get()); // on top
    s.layer->FileParameters().FilterLines() = QStringList{"A = 1"};
    s.layer->Records()->Filter = " A = 1";
    // An active filter is what enables Filter Off when the dialog opens.
    s.layer->Records()->SetFiltered(true); // already filtered: "Filter Off" also subsets
    s.dialog.SetLayer(s.layer.get());
    s.dialog.SetSubsetMode();
    s.dialog.show();
    EXPECT_TRUE(s.dialog.CheckBoxSubset->isVisible());
    // Read in blue, green, red order this is yellow: no blue, full green and full red.
    EXPECT_EQ(s.dialog.SubsetColor, 0x00FFFFu);
    ASSERT_TRUE(s.dialog.ButtonFilterOff->isEnabled());
    // In this mode the click does two things: the two records that pass A = 1 are copied into a
    // new child layer, and the source goes back to showing all its records.
    s.dialog.ButtonFilterOff->click();
    EXPECT_FALSE(s.layer->Records()->Filtered());
    ASSERT_EQ(s.layer->ChildCount(), 1);
    TKVRShapeList* subset = s.layer->Children(0);
    // The name is that of the source with a running number, so the next subset ends in 2.
    EXPECT_EQ(subset->Name, "roads.shp 1");
    EXPECT_EQ(subset->FileName, "roads.shp 1");
    EXPECT_EQ(subset->ShapeCount(), 2);
    EXPECT_EQ(subset->Styles().Brush.GetColor(), 0x00FFFFu);
    EXPECT_EQ(s.dialog.ComboBoxLayers->count(), 2);
    // Canvas order from the top: other, roads.shp, its subset.
    ASSERT_EQ(s.canvas->ShapeLists.size(), 3u);
    EXPECT_EQ(s.canvas->ShapeLists[0], other.get());
    EXPECT_EQ(s.canvas->ShapeLists[1], s.layer.get());
    EXPECT_EQ(s.canvas->ShapeLists[2], subset);
    // Apply adds another child and leaves the first one in place.
    s.dialog.ButtonApplyFilter->click();
    EXPECT_EQ(s.layer->ChildCount(), 2);
    EXPECT_EQ(s.layer->Children(1)->Name, "roads.shp 2");
    // This layer was declared after the scene and is destroyed before it, so it must leave the
    // canvas before the scene's own cleanup runs.
    s.canvas->RemoveShapeList(other.get());
}

TEST(FormEZFilter, WithoutALayerEveryButtonIsDisabled) {
    Reporter reporter;
    TFormEZFilter dialog;
    dialog.show();
    for (QPushButton* b : {dialog.ButtonAddFilter, dialog.ButtonRemoveFilter, dialog.ButtonApplyFilter, dialog.ButtonFilterOff})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // A disabled button ignores clicks, so the handler is called directly to show that it adds no
    // row without a layer.
    dialog.AddFilterClick();
    EXPECT_TRUE(dialog.Rows().empty());
    EXPECT_FALSE(dialog.ButtonHelp->isVisible());
}

TEST(FormEZFilter, TheDataTableFramesFilterButtonOpensItOnTheFramesLayer) {
    FilterScene s;
    // The frame opens its tools through a registry, so the dialogs have to be registered before
    // the button is used.
    RegisterTableToolDialogs();
    TFrameKVRData frame;
    // The frame is given only the table and finds the layer that belongs to it.
    frame.DataGrid->SetDataFields(s.layer->Table());
    ASSERT_EQ(frame.Layer(), s.layer.get());
    ASSERT_TRUE(frame.ToolButtonFilter->isEnabled());
    TKVRShapeList* seen = nullptr;
    // The button opens the dialog modally, so its steps are queued beforehand. If another window
    // is open, seen stays null and the check below fails.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<TFormEZFilter*>(QApplication::activeModalWidget());
        if (!open) return;
        seen = open->CurrentLayer();
        open->ButtonAddFilter->click();
        open->ButtonExit->click();
    });
    frame.ToolButtonFilter->click();
    EXPECT_EQ(seen, s.layer.get());
    // Adding the row was enough to store it in the layer; the dialog was closed without Apply.
    EXPECT_EQ(s.layer->FileParameters().FilterLines(), QStringList{"A = 1"});
    // The registry is static and outlasts this test, so both entries are set to null again for the
    // tests that follow.
    TFrameKVRData::RegisterTableTool(TFrameKVRData::ttFilter, nullptr);
    TFrameKVRData::RegisterTableTool(TFrameKVRData::ttSort, nullptr);
}
