// Point-in-polygon tagging: the polygon found for each point against GEOS
// (first polygon in layer order whose prepared geometry contains the point) on
// polygons with holes and overlaps, boundary points on FindPolygonAt's rule,
// the sources, Null and 0 outside, and the result column's reuse or unique name.
#include <gtest/gtest.h>

#include <geos_c.h>

#include "homerange/PointInPolygon.h"
#include "support/habitat_layers.h"

using namespace habitat_test;

namespace {

const std::vector<PolygonSpec> Specs = {
    {{Box(0, 0, 10, 10), Box(3, 3, 6, 6)}, "ring"},  // a hole
    {{Box(5, 5, 15, 15)}, "over"},                   // overlaps the ring and its hole
    {{Box(4, 4, 5, 5)}, "inhole"},                   // inside the hole
    {{Ring{{20, 0}, {30, 0}, {25, 8}}}, "tri"},
};

std::unique_ptr<TKVRShapeList> Region() {
    auto layer = PolygonLayer(Specs, "Name", "region");
    TKVRDataField* code = layer->Table()->NewField();
    code->SetName("Code");
    code->SetFieldType(ftInteger);
    for (int i = 0; i < layer->ShapeCount(); ++i)
        layer->Table()->SetRecordValue("Code", QString::number(100 + i), layer->Records()->GetRecord(i));
    return layer;
}

// The expected polygon of each point by GEOS.
std::vector<int> GeosFirstHit(const std::vector<TDoublePoint>& points) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> polys;
    std::vector<const GEOSPreparedGeometry*> prepared;
    for (const PolygonSpec& s : Specs) {
        std::vector<GEOSGeometry*> rings;
        for (const Ring& r : s.Rings) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(r.size() + 1), 2);
            for (size_t i = 0; i <= r.size(); ++i) {
                const TDoublePoint& p = r[i % r.size()];
                GEOSCoordSeq_setXY_r(h, seq, unsigned(i), p.X, p.Y);
            }
            rings.push_back(GEOSGeom_createLinearRing_r(h, seq));
        }
        polys.push_back(GEOSGeom_createPolygon_r(h, rings[0], rings.data() + 1, unsigned(rings.size() - 1)));
        prepared.push_back(GEOSPrepare_r(h, polys.back()));
    }
    std::vector<int> out;
    for (const TDoublePoint& p : points) {
        GEOSGeometry* g = GEOSGeom_createPointFromXY_r(h, p.X, p.Y);
        int hit = -1;
        for (size_t k = 0; k < prepared.size() && hit < 0; ++k)
            if (GEOSPreparedContains_r(h, prepared[k], g) == 1) hit = int(k);
        GEOSGeom_destroy_r(h, g);
        out.push_back(hit);
    }
    for (auto* p : prepared) GEOSPreparedGeom_destroy_r(h, p);
    for (auto* g : polys) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return out;
}

} // namespace

TEST(PointInPolygon, ShapeRecordsMatchGeosAwayFromEdges) {
    auto region = Region();
    std::vector<TDoublePoint> pts;
    for (double x = -1.25; x < 32; x += 0.5)
        for (double y = -1.25; y < 17; y += 0.5) pts.push_back({x, y});
    auto points = PointLayer(pts, "pts");
    TTagRequest r;
    r.Source = tsShapeRecord;
    EXPECT_EQ(TagPointsInPolygons(points.get(), region.get(), r), QStringLiteral("InPolygon"));
    const std::vector<int> expected = GeosFirstHit(pts);
    int inside = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const QString v = Cell(*points, "InPolygon", int(i));
        EXPECT_EQ(v, expected[i] < 0 ? QString() : QString::number(expected[i])) << pts[i].X << "," << pts[i].Y;
        inside += expected[i] >= 0;
    }
    EXPECT_GT(inside, 100);
}

// Points on edges count as inside the first polygon whose ring they touch.
TEST(PointInPolygon, SourcesOutsideValuesAndBoundaryRule) {
    auto region = Region();
    const std::vector<TDoublePoint> pts = {{0, 5}, {4.5, 3}, {7, 12}, {40, 40}, {4.5, 4.5}, {25, 4}};
    auto points = PointLayer(pts, "pts");
    struct Case {
        TTagRequest Request;
        const char* Column;
        std::vector<QString> Values;
    };
    const Case cases[] = {
        {{tsShapeRecord, {}, "Rec"}, "Rec", {"0", "0", "1", "", "2", "3"}},
        {{tsInOut, {}, "Inside"}, "Inside", {"1", "1", "1", "0", "1", "1"}},
        {{tsColumn, "Name", "Habitat"}, "Habitat", {"ring", "ring", "over", "", "inhole", "tri"}},
        {{tsColumn, "Code", "Code"}, "Code", {"100", "100", "101", "", "102", "103"}},
    };
    for (const Case& c : cases) {
        TagPointsInPolygons(points.get(), region.get(), c.Request);
        for (size_t i = 0; i < pts.size(); ++i)
            EXPECT_EQ(Cell(*points, c.Column, int(i)), c.Values[i]) << c.Column << " " << i;
    }
    EXPECT_EQ(points->Table()->FieldByName("Code")->FieldType(), ftInteger);
    EXPECT_EQ(points->Table()->FieldByName("Inside")->FieldType(), ftInteger);
}

// The in/out, row and "---" sources share one column of the typed title, which
// any column able to hold their values is; a column source never writes over
// the points' own columns: its title is cut to the source column's width and
// made unique among them, so each run adds a column.
TEST(PointInPolygon, ResultColumnsReusedOrMadeUnique) {
    auto region = Region();
    auto points = PointLayer({{1, 1}, {40, 40}}, "pts");
    TKVRDataFields* table = points->Table();
    TKVRDataField* own = table->NewField();
    own->SetName("NAME");
    own->SetFieldType(ftString);
    for (int i = 0; i < 2; ++i) table->SetRecordValue("NAME", i ? "Bend" : "Ashby", points->Records()->GetRecord(i));

    TTagRequest r{tsInOut, {}, "Tag"};
    TagPointsInPolygons(points.get(), region.get(), r);
    const int columns = table->FieldCount();
    const struct {
        int Source;
        const char* Inside;
        const char* Outside;
    } shared[] = {{tsShapeRecord, "0", ""}, {tsEmpty, "", ""}, {tsInOut, "1", "0"}};
    for (const auto& c : shared) {
        r.Source = c.Source;
        EXPECT_EQ(TagPointsInPolygons(points.get(), region.get(), r), QStringLiteral("Tag"));
        EXPECT_EQ(table->FieldCount(), columns);
        EXPECT_EQ(Cell(*points, "Tag", 0), c.Inside) << c.Source;
        EXPECT_EQ(Cell(*points, "Tag", 1), c.Outside) << c.Source;
    }
    // "---" makes an integer column of the title when there is none.
    EXPECT_EQ(TagPointsInPolygons(points.get(), region.get(), TTagRequest{tsEmpty, {}, "Blank"}), QStringLiteral("Blank"));
    EXPECT_EQ(table->FieldByName("Blank")->FieldType(), ftInteger);
    EXPECT_EQ(Cell(*points, "Blank", 0), "");

    // The polygons' "Name" column as source under the points' own column's name.
    const TTagRequest byName{tsColumn, "Name", "NAME"};
    EXPECT_EQ(TagPointsInPolygons(points.get(), region.get(), byName), QStringLiteral("NAME1"));
    // The number grows at the end, as the table names unique columns.
    EXPECT_EQ(TagPointsInPolygons(points.get(), region.get(), byName), QStringLiteral("NAME12"));
    EXPECT_EQ(Cell(*points, "NAME", 0), "Ashby");
    EXPECT_EQ(Cell(*points, "NAME", 1), "Bend");
    EXPECT_EQ(Cell(*points, "NAME1", 0), "ring");
    EXPECT_EQ(Cell(*points, "NAME12", 1), "");
    EXPECT_EQ(table->FieldByName("NAME1")->FieldType(), ftString);

    // A text column takes the in/out values as text.
    r.Source = tsInOut;
    r.Title = "NAME";
    TagPointsInPolygons(points.get(), region.get(), r);
    EXPECT_EQ(Cell(*points, "NAME", 0), "1");
    // A date column cannot take them: refused by name, nothing written.
    TKVRDataField* date = table->NewField();
    date->SetName("Seen");
    date->SetFieldType(ftDate);
    try {
        TagPointsInPolygons(points.get(), region.get(), TTagRequest{tsShapeRecord, {}, "Seen"});
        FAIL();
    } catch (const EPointInPolygonError& e) {
        EXPECT_TRUE(e.Message().contains("\"Seen\"")) << e.Message().toStdString();
    }
    EXPECT_EQ(Cell(*points, "Seen", 0), "");

    // A column source's title is cut to that column's width, then made unique.
    region->Table()->FieldByName("Name")->SetWidth(4);
    EXPECT_EQ(TagColumnName(points.get(), region.get(), TTagRequest{tsColumn, "Name", "Habitats"}), QStringLiteral("Habi"));
    EXPECT_EQ(TagColumnName(points.get(), region.get(), TTagRequest{tsColumn, "Name", "Names"}), QStringLiteral("Nam1"));
    EXPECT_EQ(TagColumnName(points.get(), region.get(), TTagRequest{tsInOut, {}, "  "}), QStringLiteral("InPolygon"));
    EXPECT_EQ(TagColumnName(points.get(), region.get(), TTagRequest{tsInOut, {}, "NAME"}), QStringLiteral("NAME"));
}
