// Converting layers between projections: points, lines and a two-part
// polygon against GDAL, all-or-nothing failure, and the stretch step.
#include "coords/ui/ProjectionConvert.h"

#include "coords/ProjectionsUnit.h"
#include "data/GISReadWrite.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// The points of the layers below in UTM zone 11 north, on WGS 84 and, through
// the abridged Molodensky datum step our converter uses, on NAD 27 (Clarke
// 1866, shift to WGS 84 −8, 160, 176). GDAL 3.6 / PROJ 9.1:
//   WGS 84: printf -- "<lon> <lat>\n..." | gdaltransform -s_srs EPSG:4326
//             -t_srs "+proj=utm +zone=11 +datum=WGS84 +approx" -output_xy
//           (the same as ogr2ogr -t_srs with those systems)
//   NAD 27: ogr2ogr -s_srs "+proj=longlat +datum=WGS84" -t_srs "+proj=utm +zone=11 +a=6378206.4 +rf=294.9786982"
//             -ct "$P" out.shp in.shp, and printf -- "<lon> <lat> 0 0\n..." | cct -d 6 $P with
//           P="+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=molodensky +ellps=WGS84
//              +da=69.4 +df=3.7264639341037104e-05 +dx=8 +dy=-160 +dz=-176 +abridged
//              +step +proj=utm +zone=11 +approx +a=6378206.4 +rf=294.9786982"
//           (cct without the unitconvert step); both give the same to the micrometre.
const struct {
    double lon, lat;
    TDoublePoint wgs84, nad27;
} kUtm11[] = {
    {-117.5, 34.2, {453934.362642942, 3784444.92250649}, {454014.256090, 3784247.382532}},
    {-116.0, 35.0, {591253.252833935, 3873499.850848}, {591332.678842, 3873301.992096}},
    {-118.9, 33.1, {322697.19230788, 3663978.82569881}, {322777.534992, 3663781.714864}},
    {-117, 34, {500000, 3762155.9775953}, {500079.736446, 3761958.517434}},
    {-117.2, 34.4, {481617.441504574, 3806526.75779253}, {481697.240582, 3806329.138830}},
    {-116.8, 34, {518469.580608192, 3762174.00350162}, {518549.254076, 3761976.543270}},
    {-116.8, 34.2, {518426.182005525, 3784350.01895642}, {518505.855661, 3784152.479373}},
    {-117, 34.2, {500000, 3784331.94244913}, {500079.736452, 3784134.402934}},
    {-115.9, 35, {600378.947328148, 3873595.78497076}, {600458.342309, 3873397.925889}},
    {-115.9, 35.1, {600256.653756179, 3884686.19809361}, {600336.049181, 3884488.299292}},
    {-116, 35.1, {591142.08047269, 3884590.14219664}, {591221.506884, 3884392.243719}},
};

TDoublePoint Expected(double lon, double lat, bool nad27) {
    for (const auto& e : kUtm11)
        if (e.lon == lon && e.lat == lat) return nad27 ? e.nad27 : e.wgs84;
    ADD_FAILURE() << lon << " " << lat;
    return {};
}

}  // namespace

TEST_F(ProjectionConvert, PointsLinesAndTwoPartPolygonAgreeWithGdal) {
    for (const bool nad27 : {false, true}) {
        SCOPED_TRACE(nad27 ? "NAD 27" : "WGS 84");
        if (nad27) {
            m_Converter.Target().SetEllipsoid(QStringLiteral("Clarke 1866"));
            m_Converter.Target().DatumShiftX = -8;
            m_Converter.Target().DatumShiftY = 160;
            m_Converter.Target().DatumShiftZ = 176;
        }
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
                    const TDoublePoint e = Expected(before[s][0].X, before[s][0].Y, nad27);
                    EXPECT_NEAR(x, e.X, 1e-3);
                    EXPECT_NEAR(y, e.Y, 1e-3);
                    continue;
                }
                auto* many = dynamic_cast<TKVRManyPointsShape*>(shape);
                TDoubleRect extent = EmptyExtent();
                for (int k = 0; k < many->PartCount(); ++k) {
                    for (int i = 0; i < many->Part(k)->Count(); ++i, ++n) {
                        const TDoublePoint e = Expected(before[s][n].X, before[s][n].Y, nad27);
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
            EXPECT_EQ(layer->Projection().Ellipsoid(), m_Converter.Target().Ellipsoid());
        }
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

// A converted layer knows its projection: saving it writes the projection file,
// which GDAL reads as UTM zone 11 north on WGS 84. A layer that failed to
// convert keeps an unknown projection and gets none.
//   gdalsrsinfo -o proj4 converted.prj  →  +proj=utm +zone=11 +datum=WGS84 +units=m +no_defs
TEST_F(ProjectionConvert, AConvertedLayerIsSavedWithItsProjectionFile) {
    QTemporaryDir dir;
    auto save = [&](TKVRShapeList& layer, const QString& name) {
        TKVRGISReadWrite rw;
        rw.SetFileType(sftShapeFile);
        rw.ExportFileName = dir.filePath(name + QStringLiteral(".shp"));
        rw.SetShapeList(&layer);
        EXPECT_TRUE(rw.Write());
        return dir.filePath(name + QStringLiteral(".prj"));
    };
    TKVRShapeList points;
    (new TKVRPointShape(&points))->SetXY(-117.5, 34.2);
    EXPECT_FALSE(points.ProjectionKnown);
    ASSERT_TRUE(ConvertLayerProjection(points, m_Converter).Committed);
    EXPECT_TRUE(points.ProjectionKnown);
    const QString prj = save(points, QStringLiteral("converted"));
    ASSERT_TRUE(QFile::exists(prj));

    TKVRShapeList failed;
    (new TKVRPointShape(&failed))->SetXY(-117.5, 95);
    EXPECT_FALSE(ConvertLayerProjection(failed, m_Converter).Committed);
    EXPECT_FALSE(failed.ProjectionKnown);
    EXPECT_FALSE(QFile::exists(save(failed, QStringLiteral("failed"))));

    const QString gdalsrsinfo = QStandardPaths::findExecutable(QStringLiteral("gdalsrsinfo"));
    if (gdalsrsinfo.isEmpty()) GTEST_SKIP() << "gdalsrsinfo is not installed";
    QProcess info;
    info.start(gdalsrsinfo, {QStringLiteral("-o"), QStringLiteral("proj4"), prj});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(info.readAllStandardOutput()).trimmed().remove(QLatin1Char('\'')),
              QStringLiteral("+proj=utm +zone=11 +datum=WGS84 +units=m +no_defs"));
}
