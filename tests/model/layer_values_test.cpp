// Colour ramp, file parameters and the geometry-field updater.
#include <gtest/gtest.h>

#include "model/ProgramValues.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

// A ramp of n steps stops short of its end colour: four steps from 0 to 255 give 0, 64, 128, 192.
// The rising rows fit i * 256 / steps cut to a whole number, so step 3 of 10 is 76.8, stored as
// 76.
TEST(ShapeColors, RampSteps) {
    const struct {
        TModelColor start, end;
        int steps;
        std::vector<int> greys;  // channel value of every step
    } cases[] = {
        {0x000000, 0xFFFFFF, 4, {0, 64, 128, 192}},
        {0xFFFFFF, 0x000000, 2, {255, 128}},
        {0x000000, 0xFFFFFF, 256, {0, 1, 2}},
        {0x000000, 0xFFFFFF, 10, {0, 25, 51, 76, 102, 128, 153, 179, 204, 230}},
    };
    for (const auto& c : cases) {
        TKVRShapeColors ramp;
        ramp.StartColor = c.start;
        ramp.EndColor = c.end;
        ramp.SetSteps(c.steps);
        // The loop is bounded by the listed greys, not by the step count, so the 256-step case
        // checks just its first three colours.
        for (int i = 0; i < int(c.greys.size()); ++i) {
            const TModelColor g = TModelColor(c.greys[std::size_t(i)]);
            EXPECT_EQ(ramp.GetColor(i), g | (g << 8) | (g << 16)) << c.steps << " step " << i;
        }
    }
    TKVRShapeColors one;
    one.StartColor = 0x00336699;
    one.EndColor = 0x00FFFFFF;
    // Zero steps is raised to one, and that single step is the plain start colour.
    one.SetSteps(0);
    EXPECT_EQ(one.Steps, 1);
    EXPECT_EQ(one.GetColor(0), 0x00336699u);
    // Separate channels: red rises, blue falls.
    TKVRShapeColors mixed;
    mixed.StartColor = 0x00FF0000;  // blue
    mixed.EndColor = 0x000000FF;    // red
    mixed.SetSteps(2);
    // Red sits in the low byte and blue in the third. Halfway, one has risen from 0 to 128 and the
    // other has fallen from 255 to 128, while green stays 0.
    EXPECT_EQ(mixed.GetColor(1), TModelColor(128) | (TModelColor(128) << 16));
}

TEST(FileParameters, AssignCopiesValuesButNotQueryObjects) {
    TFileParameters source;
    source.FirstNumber = 3;
    source.SecondNumber = 4;
    source.Variables().XVariable = QStringLiteral("EAST");
    source.Variables().DateVariable = QStringLiteral("WHEN");
    source.Variables().FirstList = QStringList{QStringLiteral("a")};
    source.FilterLines() = QStringList{QStringLiteral("area > 1")};
    source.SecondList() = QStringList{QStringLiteral("b")};
    source.GridValues() = TGridValues{5, 6};
    struct Tag : TQueryObject {};
    source.Queries().Add(QStringLiteral("q1"), std::make_unique<Tag>());

    TFileParameters target;
    // An entry already in the target shows that Assign replaces the list: the count afterwards is
    // 1, not 2.
    target.Queries().Add(QStringLiteral("old"));
    target.Assign(source);
    EXPECT_EQ(target.FirstNumber, 3);
    EXPECT_EQ(target.SecondNumber, 4);
    EXPECT_EQ(target.Variables().XVariable, QStringLiteral("EAST"));
    EXPECT_EQ(target.Variables().DateVariable, QStringLiteral("WHEN"));
    EXPECT_EQ(target.Variables().FirstList, QStringList{QStringLiteral("a")});
    EXPECT_EQ(target.FilterLines(), QStringList{QStringLiteral("area > 1")});
    EXPECT_EQ(target.SecondList(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(target.GridValues().Second, 6);
    ASSERT_EQ(target.Queries().Count(), 1);
    EXPECT_EQ(target.Queries().Strings(0), QStringLiteral("q1"));
    // The name is copied but its object is not. The source keeps the object it was given through
    // the unique_ptr.
    EXPECT_EQ(target.Queries().Objects(0), nullptr);
    EXPECT_NE(source.Queries().Objects(0), nullptr);
    // An index past the end leaves the list as it is, so the next call still finds the entry at 0.
    target.Queries().Delete(7);
    target.Queries().Delete(0);
    EXPECT_EQ(target.Queries().Count(), 0);
}

namespace {
void AddColumns(TKVRShapeList& layer, std::uint8_t type) {
    for (const char* name : {"X_Min", "Y_Min", "X_Max", "Y_Max", "Perimeter", "Area", "Vertex_Num"}) {
        TKVRDataField* column = layer.Table()->NewField();
        column->SetName(QString::fromLatin1(name));
        column->SetFieldType(type);
    }
}

QString Value(TKVRShapeList& layer, const char* name, int row) {
    return layer.Table()->GetRecordValue(QString::fromLatin1(name), layer.Records()->GetRecord(row));
}

// The ring is not closed here: callers repeat the first point at the end, and that repeat counts
// as a vertex.
std::unique_ptr<TKVRShapePointArray> Ring(std::initializer_list<TDoublePoint> points) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : points) part->AddXY(p.X, p.Y);
    return part;
}
} // namespace

TEST(GeometryFields, WritesTheNamedColumns) {
    // The divisor is a global shared with other tests, so it is put back on the last line.
    const double saved = ProgramAreaDivisor;
    ProgramAreaDivisor = 1.0;

    TKVRShapeList points;
    AddColumns(points, ftFloat);
    auto* point = new TKVRPointShape(&points);
    point->SetXY(2.5, -1);
    UpdateGeometryFields(0, &points);
    EXPECT_EQ(Value(points, "X_Min", 0).toDouble(), 2.5);
    EXPECT_EQ(Value(points, "Y_Max", 0).toDouble(), -1.0);
    // A point has no perimeter, area or vertex count, and these cells stay empty rather than
    // becoming 0.
    EXPECT_TRUE(Value(points, "Perimeter", 0).isEmpty());
    EXPECT_TRUE(Value(points, "Area", 0).isEmpty());
    EXPECT_TRUE(Value(points, "Vertex_Num", 0).isEmpty());

    TKVRShapeList polygons;
    AddColumns(polygons, ftFloat);
    auto* polygon = new TKVRPolygonShape(&polygons);
    polygon->AddPart(Ring({{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}));
    polygon->AddPart(Ring({{30, 0}, {31, 0}, {31, 1}, {30, 0}}));
    polygons.Records()->AppendRecord();  // a row without a shape
    ProgramAreaDivisor = 100.0;
    UpdateGeometryFields(0, &polygons);
    // The update also passes the global divisor on to the layer.
    EXPECT_EQ(polygons.AreaDivisor(), 100.0);
    EXPECT_EQ(Value(polygons, "X_Max", 0).toDouble(), 31.0);
    // Float columns show four decimals.
    EXPECT_NEAR(Value(polygons, "Perimeter", 0).toDouble(), 60.0 + 2.0 + std::sqrt(2.0), 1e-4);
    // The rings cover 10 * 20 = 200 and 0.5, and 200.5 / 100 = 2.005, which four decimals hold in
    // full.
    EXPECT_DOUBLE_EQ(Value(polygons, "Area", 0).toDouble(), 2.005);
    // The first ring has five points with its closing one. The second ring's four are not added,
    // or this would be 9.
    EXPECT_EQ(Value(polygons, "Vertex_Num", 0).toDouble(), 5.0);
    UpdateGeometryFields(1, &polygons);
    EXPECT_TRUE(Value(polygons, "X_Min", 1).isEmpty());

    // Integer columns take rounded values, without an error per record.
    TRecordingReporter* reporter = new TRecordingReporter;
    auto previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(reporter));
    TKVRShapeList rounded;
    AddColumns(rounded, ftInteger);
    auto* square = new TKVRPolygonShape(&rounded);
    square->AddPart(Ring({{0.4, 0}, {10.6, 0}, {10.6, 10}, {0.4, 10}, {0.4, 0}}));
    ProgramAreaDivisor = 1.0;
    UpdateGeometryFields(0, &rounded);
    EXPECT_EQ(Value(rounded, "X_Min", 0), QStringLiteral("0"));
    EXPECT_EQ(Value(rounded, "X_Max", 0), QStringLiteral("11"));
    // The area comes from the unrounded sides, 10.2 * 10 = 102. The rounded extents 0 and 11 would
    // have given 110.
    EXPECT_EQ(Value(rounded, "Area", 0), QStringLiteral("102"));
    EXPECT_EQ(Value(rounded, "Vertex_Num", 0), QStringLiteral("5"));
    EXPECT_TRUE(reporter->Messages.isEmpty()) << reporter->Messages.join(QLatin1Char('\n')).toStdString();
    SetErrorReporter(std::move(previous));
    ProgramAreaDivisor = saved;
}
