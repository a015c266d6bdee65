// Strata: record groups, value intervals, counts, text and date strata, their
// names, sizes and colours, and the child list.
#include <gtest/gtest.h>

#include "model/ShapeColors.h"
#include "model/ShapeStrata.h"
#include "support/geometry_fixtures.h"

using namespace geofix;

namespace {

// Builds a layer with one column and one point record per value. Record i gets values[i] and sits
// at (i, i), so record order is list order. Values are passed as text whatever the column type,
// which lets one list serve several types.
struct Fixture {
    TKVRShapeList layer;
    explicit Fixture(const char* column, std::uint8_t type, const QStringList& values) {
        AddColumn(layer, column, type);
        for (int i = 0; i < values.size(); ++i)
            SetCell(layer, AddPoint(layer, i, i), column, values[i]);
    }
    // Flattens the child layers into name and shape count pairs in child order, so one comparison
    // checks grouping, naming and order together.
    std::vector<std::pair<QString, int>> Strata() {
        std::vector<std::pair<QString, int>> out;
        for (int i = 0; i < layer.ChildCount(); ++i) out.emplace_back(layer.Children(i)->Name, layer.Children(i)->ShapeCount());
        return out;
    }
};

using Strata = std::vector<std::pair<QString, int>>;

} // namespace

TEST(Strata, RecordGroups) {
    Fixture f("V", ftInteger, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    TKVRStrataVars& s = f.layer.Strata();
    s.Mode = smRecordGroups;
    s.SetInterval(3);
    EXPECT_FALSE(s.MakeStrata()); // record groups report false
    // Ten records in groups of three leave a remainder of one. The last group is named by its real
    // end, 10, not by the 12 a full group would reach.
    EXPECT_EQ(f.Strata(), (Strata{{"Record 1 to 3", 3}, {"Record 4 to 6", 3}, {"Record 7 to 9", 3}, {"Record 10 to 10", 1}}));
    // Remade, not added to.
    s.MakeStrata();
    EXPECT_EQ(f.layer.ChildCount(), 4);
}

TEST(Strata, CountModeSetsIntervalFromRows) {
    Fixture f("V", ftInteger, {"1", "2", "3", "4", "5"});
    TKVRStrataVars& s = f.layer.Strata();
    // A count of zero must not switch count mode on. The count of 2 that follows does take effect
    // and replaces the interval.
    s.SetStrataCount(0);
    EXPECT_FALSE(s.CountMode);
    s.SetStrataCount(2);
    // Five rows divided by two strata gives 2.5. A record cannot be split, so the groups made
    // below hold three and two records.
    EXPECT_DOUBLE_EQ(s.Interval, 2.5);
    s.Mode = smRecordGroups;
    s.MakeStrata();
    EXPECT_EQ(f.Strata(), (Strata{{"Record 1 to 3", 3}, {"Record 4 to 5", 2}}));
}

TEST(Strata, NumericIntervalsOfEveryNumericType) {
    for (const std::uint8_t type : {ftInteger, ftFloat, ftSmallint, ftWord, ftCurrency, ftBCD}) {
        SCOPED_TRACE(int(type));
        // The values are deliberately out of order, so the strata can come out right only if the
        // values are ordered first.
        Fixture f("V", type, {"25", "3", "12", "7"});
        TKVRStrataVars& s = f.layer.Strata();
        s.Mode = smColumnValues;
        s.FieldName = QStringLiteral("V");
        EXPECT_TRUE(s.SetInterval(10));
        EXPECT_TRUE(s.MakeStrata());
        const Strata made = f.Strata();
        ASSERT_EQ(made.size(), 3u);
        // 3 and 7 share a stratum, but 12 does not join them although it lies within 10 of 3. The
        // grouping fits bounds at multiples of ten: 3 and 7, then 12, then 25.
        EXPECT_EQ(made[0].second, 2);
        EXPECT_EQ(made[1].second, 1);
        // The name quotes the lowest and highest values found, 3 and 7, rather than the interval
        // bounds 0 and 10.
        EXPECT_TRUE(made[0].first.startsWith(QStringLiteral("V 3"))) << made[0].first.toStdString();
        EXPECT_TRUE(made[0].first.contains(QStringLiteral(" to 7"))) << made[0].first.toStdString();
    }
}

TEST(Strata, IntervalOfZeroIsRefused) {
    Fixture f("V", ftInteger, {"1", "2"});
    TKVRStrataVars& s = f.layer.Strata();
    s.SetInterval(4);
    // A refused interval returns false and leaves the earlier value of 4 in force.
    EXPECT_FALSE(s.SetInterval(0));
    EXPECT_FALSE(s.SetInterval(-1));
    EXPECT_DOUBLE_EQ(s.Interval, 4);
}

TEST(Strata, TextValuesAndCase) {
    for (const bool cs : {false, true}) {
        Fixture f("T", ftString, {"ab", "AB", "b"});
        TKVRStrataVars& s = f.layer.Strata();
        s.Mode = smColumnValues;
        s.FieldName = QStringLiteral("T");
        s.IntervalMode = false;
        s.CaseSensitive = cs;
        s.MakeStrata();
        // Without case sensitivity "ab" and "AB" fall into one stratum, giving two with "b". With
        // it, all three values stand apart.
        EXPECT_EQ(f.layer.ChildCount(), cs ? 3 : 2);
    }
}

TEST(Strata, EmptyStartValueIsNamedEmpty) {
    Fixture f("T", ftString, {"", "x"});
    TKVRStrataVars& s = f.layer.Strata();
    s.Mode = smColumnValues;
    s.FieldName = QStringLiteral("T");
    s.IntervalMode = false;
    s.MakeStrata();
    // Stops the test here if the count is wrong, because the lines below dereference both
    // children.
    ASSERT_EQ(f.layer.ChildCount(), 2);
    EXPECT_EQ(f.layer.Children(0)->Name, QStringLiteral("T = Empty"));
    EXPECT_EQ(f.layer.Children(1)->Name, QStringLiteral("T X")); // upper-cased when not case sensitive
}

TEST(Strata, DaysAndSeconds) {
    // 36526 is 2000-01-01.
    Fixture days("D", ftDate, {"36526", "36526", "36527"});
    TKVRStrataVars& s = days.layer.Strata();
    s.Mode = smDateTime;
    s.FieldName = QStringLiteral("D");
    s.IntervalMode = false;
    s.DateUnit = 0;
    s.MakeStrata();
    // The two records of day 36526 merge and 36527 stands alone.
    EXPECT_EQ(days.layer.ChildCount(), 2);

    // The times are one second apart, about 0.00001 of a day. Seventeen significant digits keep
    // that difference in the text; the default six would turn both into 36526.4.
    const QString t1 = QString::number(36526 + 36001.0 / 86400, 'g', 17), t2 = QString::number(36526 + 36002.0 / 86400, 'g', 17);
    Fixture secs("D", ftDateTime, {t1, t2});
    TKVRStrataVars& s2 = secs.layer.Strata();
    s2.Mode = smDateTime;
    s2.FieldName = QStringLiteral("D");
    s2.IntervalMode = false;
    // Both records fall on the same day, so two strata appear only if this unit tells single
    // seconds apart.
    s2.DateUnit = 7;
    s2.MakeStrata();
    EXPECT_EQ(secs.layer.ChildCount(), 2);
}

TEST(Strata, ColoursSizesAndRemoval) {
    Fixture f("V", ftInteger, {"1", "2", "3"});
    f.layer.Styles().MarkerSize = 4;
    TKVRStrataVars& s = f.layer.Strata();
    s.Mode = smColumnValues;
    s.FieldName = QStringLiteral("V");
    s.IntervalMode = false;
    s.GrowSize = true;
    s.SizeStep = 2;
    s.SetStartColor(0x0000FF);
    s.SetEndColor(0xFF0000);
    s.MakeStrata();
    ASSERT_EQ(f.layer.ChildCount(), 3);
    EXPECT_EQ(f.layer.Children(0)->Styles().MarkerSize, 4);
    // The size grows by SizeStep for each stratum after the first: 4 + 2 * 2 = 8 for the third.
    EXPECT_EQ(f.layer.Children(2)->Styles().MarkerSize, 8);
    EXPECT_EQ(f.layer.Children(0)->Styles().Brush.GetColor(), s.Colours().GetColor(0));
    // The stratum colour must reach the shapes inside the child as well as the child's own style.
    EXPECT_EQ(f.layer.Children(2)->ShapeAt(0)->Styles().Brush.GetColor(), s.Colours().GetColor(2));
    EXPECT_EQ(f.layer.Children(0)->Role, 1);
    EXPECT_TRUE(s.RemoveStrata());
    EXPECT_EQ(f.layer.ChildCount(), 0);
    EXPECT_FALSE(s.HasStrata);
}

TEST(SubShapeList, AddRemoveMoveClear) {
    TKVRShapeList parent;
    TSubShapeList children(&parent);
    // Held by a unique_ptr because Remove gives the list back alive and the test still reads its
    // parent afterwards. The other two stay in the child list until Clear.
    auto a = std::make_unique<TKVRShapeList>();
    auto* b = new TKVRShapeList();
    auto* c = new TKVRShapeList();
    EXPECT_EQ(children.Add(a.get()), 0);
    EXPECT_EQ(children.Add(b), 1);
    EXPECT_EQ(children.Add(c), 2);
    // Moves the last entry to the front, so the order becomes c, a, b. That is why removing a
    // below returns index 1.
    children.Move(2, 0);
    EXPECT_EQ(children.Items(0), c);
    EXPECT_EQ(children.Items(5), nullptr);
    EXPECT_EQ(children.Remove(a.get()), 1); // detached, not freed
    EXPECT_EQ(a->Parent(), nullptr);
    children.Clear();
    EXPECT_EQ(children.Count(), 0);
}
