// Converting layers between projections: points, lines and a two-part
// polygon against GDAL, all-or-nothing failure, and the stretch step.
#include "coords/ui/ProjectionConvert.h"

#include "coords/ProjectionsUnit.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

#include <gtest/gtest.h>

#include <vector>

namespace {

class ProjectionConvert : public testing::Test {
protected:
    void SetUp() override {
        auto reporter = std::make_unique<TRecordingReporter>();
        m_Reporter = reporter.get();
        m_Previous = SetErrorReporter(std::move(reporter));
        m_Converter.SetFromProjectionName(QStringLiteral("LatLon"));
        m_Converter.SetToProjectionName(QStringLiteral("UTM"));
        m_Converter.Target().SetUTMZone(11);
        m_Converter.Target().SetUTMZoneFixed(true);
    }
    void TearDown() override { SetErrorReporter(std::move(m_Previous)); }
    TRecordingReporter* m_Reporter = nullptr;
    std::unique_ptr<TErrorReporter> m_Previous;
    TKVRTransformProjections m_Converter;
};

// printf -- "<lon> <lat>\n..." | gdaltransform -s_srs EPSG:4326
//   -t_srs "+proj=utm +zone=11 +datum=WGS84 +approx" -output_xy
// (GDAL 3.6 / PROJ 9.1; the same as ogr2ogr -t_srs with those systems).
const struct {
    double lon, lat, x, y;
} kUtm11[] = {
    {-117.5, 34.2, 453934.362642942, 3784444.92250649},  {-116.0, 35.0, 591253.252833935, 3873499.850848},
    {-118.9, 33.1, 322697.19230788, 3663978.82569881},   {-117, 34, 500000, 3762155.9775953},
    {-117.2, 34.4, 481617.441504574, 3806526.75779253},  {-116.8, 34, 518469.580608192, 3762174.00350162},
    {-116.8, 34.2, 518426.182005525, 3784350.01895642},  {-117, 34.2, 500000, 3784331.94244913},
    {-115.9, 35, 600378.947328148, 3873595.78497076},    {-115.9, 35.1, 600256.653756179, 3884686.19809361},
    {-116, 35.1, 591142.08047269, 3884590.14219664},
};

TDoublePoint Expected(double lon, double lat) {
    for (const auto& e : kUtm11)
        if (e.lon == lon && e.lat == lat) return {e.x, e.y};
    ADD_FAILURE() << lon << " " << lat;
    return {};
}

}  // namespace

TEST_F(ProjectionConvert, PointsLinesAndTwoPartPolygonAgreeWithGdal) {
    TKVRShapeList points;
    for (int i = 0; i < 3; ++i) (new TKVRPointShape(&points))->SetXY(kUtm11[i].lon, kUtm11[i].lat);
    TKVRShapeList lines;
    (new TKVRLineShape(&lines))->AddPart(MakePart({{-117, 34}, {-117.2, 34.4}}));
    TKVRShapeList polygons;
    auto* polygon = new TKVRPolygonShape(&polygons);
    polygon->AddPart(MakePart({{-117, 34}, {-116.8, 34}, {-116.8, 34.2}, {-117, 34.2}, {-117, 34}}));
    polygon->AddPart(MakePart({{-116, 35}, {-115.9, 35}, {-115.9, 35.1}, {-116, 35.1}, {-116, 35}}));

    for (TKVRShapeList* layer : {&points, &lines, &polygons}) {
        std::vector<std::vector<TDoublePoint>> before;
        for (int s = 0; s < layer->ShapeCount(); ++s) {
            auto* shape = layer->Shapes(s);
            if (auto* p = dynamic_cast<TKVRPointShape*>(shape)) {
                double x, y, z;
                p->GetXYZ(x, y, z);
                before.push_back({{x, y}});
            } else {
                auto* many = dynamic_cast<TKVRManyPointsShape*>(shape);
                std::vector<TDoublePoint> all;
                for (int k = 0; k < many->PartCount(); ++k)
                    for (int i = 0; i < many->Part(k)->Count(); ++i) all.push_back(many->Part(k)->GetVertexXY(i));
                before.push_back(all);
            }
        }
        const auto r = ConvertLayerProjection(*layer, m_Converter);
        EXPECT_TRUE(r.Committed);
        EXPECT_EQ(r.Failed, 0);
        for (int s = 0; s < layer->ShapeCount(); ++s) {
            auto* shape = layer->Shapes(s);
            std::size_t n = 0;
            if (auto* p = dynamic_cast<TKVRPointShape*>(shape)) {
                double x, y, z;
                p->GetXYZ(x, y, z);
                const TDoublePoint e = Expected(before[s][0].X, before[s][0].Y);
                EXPECT_NEAR(x, e.X, 1e-3);
                EXPECT_NEAR(y, e.Y, 1e-3);
                continue;
            }
            auto* many = dynamic_cast<TKVRManyPointsShape*>(shape);
            TDoubleRect extent = EmptyExtent();
            for (int k = 0; k < many->PartCount(); ++k) {
                for (int i = 0; i < many->Part(k)->Count(); ++i, ++n) {
                    const TDoublePoint e = Expected(before[s][n].X, before[s][n].Y);
                    const TDoublePoint v = many->Part(k)->GetVertexXY(i);
                    EXPECT_NEAR(v.X, e.X, 1e-3);
                    EXPECT_NEAR(v.Y, e.Y, 1e-3);
                }
                extent = UnionExtent(extent, many->Part(k)->GetExtent());
            }
            // The shape's extent is the union of both new part extents.
            EXPECT_DOUBLE_EQ(many->ShapeExtent().XMax, extent.XMax);
            EXPECT_DOUBLE_EQ(many->ShapeExtent().YMin, extent.YMin);
        }
        EXPECT_EQ(layer->Projection().ProjectionType(), TProjectionType::projUTM);
    }
    EXPECT_TRUE(m_Reporter->Messages.isEmpty());
}

TEST_F(ProjectionConvert, APointBeyondTheDomainLeavesTheLayerUnchanged) {
    TKVRShapeList points;
    points.SetFileName(QStringLiteral("/data/fixes.shp"));
    (new TKVRPointShape(&points))->SetXY(-117.5, 34.2);
    (new TKVRPointShape(&points))->SetXY(-117.5, 95);  // no such latitude
    const auto r = ConvertLayerProjection(points, m_Converter);
    EXPECT_FALSE(r.Committed);
    EXPECT_EQ(r.Failed, 1);
    double x, y, z;
    points.Points(0)->GetXYZ(x, y, z);
    EXPECT_EQ(x, -117.5);
    EXPECT_EQ(y, 34.2);
    EXPECT_TRUE(points.Projection().IsGeographic() || points.Projection().ProjectionType() != TProjectionType::projUTM);
    EXPECT_EQ(m_Reporter->Messages,
              QStringList{QStringLiteral("fixes.shp: 1 of 2 points could not be converted; the layer was not changed.")});
}

// A filter hides records from views, not from a conversion.
TEST_F(ProjectionConvert, AFilteredLayerIsConvertedWhole) {
    TKVRShapeList points;
    AddColumn(points, "ID", ftInteger);
    SetCell(points, AddPoint(points, -117.5, 34.2), "ID", QStringLiteral("1"));
    SetCell(points, AddPoint(points, -116.0, 35.0), "ID", QStringLiteral("2"));
    points.Records()->Filter = QStringLiteral("ID > 1");
    points.Records()->SetFiltered(true);
    ASSERT_EQ(points.ShapeCount(), 1);
    const auto r = ConvertLayerProjection(points, m_Converter);
    EXPECT_TRUE(r.Committed);
    EXPECT_EQ(r.Points, 2);
    points.Records()->SetFiltered(false);
    ASSERT_EQ(points.ShapeCount(), 2);
    double x, y, z;
    points.Points(0)->GetXYZ(x, y, z);
    EXPECT_NEAR(x, 453934.362642942, 1e-3);
    points.Points(1)->GetXYZ(x, y, z);
    EXPECT_NEAR(x, 591253.252833935, 1e-3);
}
