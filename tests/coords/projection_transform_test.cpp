// Conversions between projections: number formats, zones and hemispheres per
// run, the datum step, units, and points that cannot be converted.
#include "coords/ProjectionsUnit.h"

#include "coords/UTMUnit.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeParts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;

TEST(LatLongStorage, DecodeAndEncode) {
    using S = TLatLongStorageType;
    const struct {
        S storage;
        double stored, degrees;
    } cases[] = {
        {S::stDecimalMin, 45.30, 45.5},
        {S::stDecimalMin, -45.30, -45.5},
        {S::stDecimalSec, 120.4045, 120.67916666666667},
        {S::stDecimalSec, -120.4045, -120.67916666666667},
        {S::stNMEA, 4530.5, 45.508333333333333},
        {S::stNMEA, -4530.5, -45.508333333333333},
        {S::stDecimalDeg, 12.345, 12.345},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(TKVRTransformProjections::DecodeLatLong(c.stored, c.storage), c.degrees, 1e-11) << c.stored;
        EXPECT_NEAR(TKVRTransformProjections::EncodeLatLong(c.degrees, c.storage), c.stored, 1e-9) << c.stored;
    }
}

TEST(Transform, LatLonToLatLonWithoutShiftsChangesNothingButTheFormat) {
    TKVRTransformProjections t;
    TDoublePoint p = t.TransformPoint(-117.25, 34.5);
    EXPECT_EQ(p.X, -117.25);
    EXPECT_EQ(p.Y, 34.5);
    EXPECT_FALSE(t.LastPointFailed());
    t.Target().SetLatLongStorage(TLatLongStorageType::stNMEA);
    t.Source().SetLatLongStorage(TLatLongStorageType::stDecimalMin);
    p = t.TransformPoint(-117.15, 45.30);
    EXPECT_NEAR(p.X, -11715.0, 1e-8);
    EXPECT_NEAR(p.Y, 4530.0, 1e-8);
}

TEST(Transform, ZoneFollowsTheLongitude) {
    const struct {
        double lon;
        int zone;
    } cases[] = {{-177, 1}, {-180, 1}, {0, 30}, {0.000001, 31}, {179.9, 60}, {180, 60}, {-117, 11}};
    for (const auto& c : cases) {
        TKVRTransformProjections t;
        t.SetToProjectionName(QStringLiteral("UTM"));
        t.TransformPoint(c.lon, 10);
        EXPECT_EQ(t.Target().UTMZone(), c.zone) << c.lon;
        EXPECT_FALSE(t.LastPointFailed()) << c.lon;
    }
}

TEST(Transform, UTMHemisphereFromTheLatitude) {
    TKVRTransformProjections t;
    t.SetToProjectionType(TProjectionType::projUTM);
    TDoublePoint p = t.TransformPoint(3, 0);
    EXPECT_EQ(t.Target().Pole(), TPole::poSouthing);
    EXPECT_NEAR(p.Y, 10000000, 1e-6);
    p = t.TransformPoint(3, 0.000001);
    EXPECT_EQ(t.Target().Pole(), TPole::poNorthing);
    EXPECT_NEAR(p.Y, 0.1106, 1e-3);
}

TEST(Transform, OneZoneAndHemispherePerRun) {
    // A track from zone 31 north into zone 32 south of the equator.
    TDoublePoint track[] = {{5.5, 0.5}, {6.2, 0.2}, {6.4, -0.3}};
    TKVRTransformProjections t;
    t.SetToProjectionName(QStringLiteral("utm"));
    EXPECT_EQ(t.TransformPoints(track, 3), 0);
    EXPECT_EQ(t.Target().UTMZone(), 31);
    EXPECT_EQ(t.Target().Pole(), TPole::poNorthing);
    // Each point lies in zone 31 north: easting grows eastward, the last northing is negative.
    EXPECT_LT(track[0].X, track[1].X);
    EXPECT_LT(track[1].X, track[2].X);
    EXPECT_GT(track[1].X, 500000 + 100000);
    EXPECT_LT(track[2].Y, 0);
    // Back again, as one run, with the zone the run used.
    t.SetFromProjectionName(QStringLiteral("utm"));
    t.Source().SetUTMZone(31);
    t.Source().SetUTMZoneFixed(true);
    t.SetToProjectionName(QStringLiteral("latlon"));
    EXPECT_EQ(t.TransformPoints(track, 3), 0);
    EXPECT_NEAR(track[2].X, 6.4, 1e-9);
    EXPECT_NEAR(track[2].Y, -0.3, 1e-9);
}

TEST(Transform, FixedZoneIsKept) {
    TKVRTransformProjections t;
    t.SetToProjectionName(QStringLiteral("utm"));
    t.Target().SetUTMZone(10);
    t.Target().SetUTMZoneFixed(true);
    const TDoublePoint p = t.TransformPoint(-117, 34);
    EXPECT_EQ(t.Target().UTMZone(), 10);
    EXPECT_GT(p.X, 500000 + 500000 * 0.5);
}

TEST(Transform, PositiveWestLongitudesAreDecodedOnInput) {
    TKVRTransformProjections t;
    t.Source().SetEasting(false);
    TDoublePoint p = t.TransformPoint(117, 34);
    EXPECT_EQ(p.X, -117);
    t.Source().SetEasting(true);
    t.Target().SetEasting(false);  // the output longitude is never negated
    p = t.TransformPoint(10, 34);
    EXPECT_EQ(p.X, 10);
}

TEST(Transform, SetByNameKeepsOrResetsParameters) {
    TKVRTransformProjections t;
    t.SetFromProjectionName(QStringLiteral("UTM"));
    t.Source().SetUTMZone(17);
    t.SetFromProjectionName(QStringLiteral("UTM"));
    EXPECT_EQ(t.Source().UTMZone(), 17);
    t.SetFromProjectionName(QStringLiteral("utm"));
    EXPECT_EQ(t.Source().UTMZone(), 1);
    EXPECT_EQ(t.GetFromProjectionName(), QStringLiteral("utm"));
    EXPECT_EQ(t.GetFromProjectionType(), TProjectionType::projUTM);
    EXPECT_FALSE(t.LoadProjectionFile(QStringLiteral("x.prj")));
}

// Abridged Molodensky against PROJ's own (+abridged) on Clarke 1866 with the
// shift −8, 160, 176 (NAD 1927), DF = f(Clarke 1866) − f(WGS 84):
//   WGS 84 → NAD 27: cct -d 10 +proj=molodensky +ellps=WGS84 +da=69.4 +df=$DF +dx=8 +dy=-160 +dz=-176 +abridged
//   NAD 27 → WGS 84: cct -d 10 +proj=molodensky +a=6378206.4 +rf=294.9786982 +da=-69.4 +df=-$DF +dx=-8 +dy=160
//                    +dz=176 +abridged
TEST(Transform, DatumStepAgreesWithProj) {
    const struct {
        double lon, lat, nad27Lon, nad27Lat, wgs84Lon, wgs84Lat;
    } cases[] = {
        {-117, 33, -116.9991464549, 32.9999465384, -117.0008535264, 33.0000534206},
        {-120.5, 35.2, -120.4990325735, 35.2000286820, -120.5009674040, 35.1999712733},
        {-114.2, 32.1, -114.1992278387, 32.0999034494, -114.2007721448, 32.1000965117},
    };
    auto nad27 = [](TKVRProjection& p) {
        p.SetEllipsoid(QStringLiteral("Clarke 1866"));
        p.DatumShiftX = -8;
        p.DatumShiftY = 160;
        p.DatumShiftZ = 176;
    };
    for (const auto& c : cases) {
        TKVRTransformProjections toNad27;
        nad27(toNad27.Target());
        TDoublePoint p = toNad27.TransformPoint(c.lon, c.lat);
        EXPECT_NEAR(p.X, c.nad27Lon, 1e-9);
        EXPECT_NEAR(p.Y, c.nad27Lat, 1e-9);

        TKVRTransformProjections toWgs84;
        nad27(toWgs84.Source());
        p = toWgs84.TransformPoint(c.lon, c.lat);
        EXPECT_NEAR(p.X, c.wgs84Lon, 1e-9);
        EXPECT_NEAR(p.Y, c.wgs84Lat, 1e-9);
    }
}

// A projection file in US survey feet with a datum shift, as target:
//   cct -d 4 +proj=pipeline +step +proj=molodensky +ellps=WGS84 +da=69.4 +df=3.726463918131027e-05 +dx=8
//     +dy=-160 +dz=-176 +abridged +step +proj=lcc +lat_1=33.88333333333333 +lat_2=32.78333333333333
//     +lat_0=32.16666666666666 +lon_0=-116.25 +x_0=609601.2192024384 +y_0=0 +a=6378206.4
//     +rf=294.9786982138982 +units=us-ft
TEST(Transform, FeetAndDatumFromAProjectionFile) {
    std::unique_ptr<TKVRProjection> ca6;
    ASSERT_TRUE(ReadProjectionFile(ca6, QStringLiteral(OSTREL_TEST_DATA "/coords/ca6_ogc_feet.prj")));
    const struct {
        double lon, lat, x, y;
    } cases[] = {
        {-117, 33, 1770311.8413, 304006.3881},
        {-120.5, 35.2, 730218.8503, 1129781.5938},
        {-114.2, 32.1, 2635171.7957, -18045.7189},
    };
    TKVRTransformProjections forward;
    forward.SetToProjection(ca6->Clone());
    TKVRTransformProjections back;
    back.SetFromProjection(ca6->Clone());
    for (const auto& c : cases) {
        TDoublePoint p = forward.TransformPoint(c.lon, c.lat);
        EXPECT_NEAR(p.X, c.x, 2e-4);
        EXPECT_NEAR(p.Y, c.y, 2e-4);
        // The inverse datum step is the forward one reversed, not its exact inverse.
        p = back.TransformPoint(p.X, p.Y);
        EXPECT_NEAR(p.X, c.lon, 1e-7);
        EXPECT_NEAR(p.Y, c.lat, 1e-7);
    }
}

TEST(Transform, FailedPointsAreMarkedAndCounted) {
    TKVRTransformProjections t;
    t.SetToProjectionName(QStringLiteral("Mercator"));
    TDoublePoint p = t.TransformPoint(10, 95);  // beyond the pole
    EXPECT_TRUE(t.LastPointFailed());
    EXPECT_TRUE(std::isinf(p.X) && std::isinf(p.Y));
    p = t.TransformPoint(10, 90);  // Mercator cannot show the pole
    EXPECT_TRUE(t.LastPointFailed());
    p = t.TransformPoint(std::nan(""), 10);
    EXPECT_TRUE(t.LastPointFailed());
    p = t.TransformPoint(10, 45);
    EXPECT_FALSE(t.LastPointFailed());

    // A source that cannot be set up fails every point rather than passing it on.
    TKVRTransformProjections u;
    u.SetFromProjectionName(QStringLiteral("UTM"));
    u.Source().SetUTMZone(61);
    u.Source().SetUTMZoneFixed(true);
    p = u.TransformPoint(500000, 4000000);
    EXPECT_TRUE(u.LastPointFailed());
    EXPECT_TRUE(std::isinf(p.X));

    TDoublePointArray points;
    points.Add(10, 45);
    points.Add(1e6, 45);  // longitude far out of range for a projection
    points.Add(20, -95);
    points.Add(30, 60);
    EXPECT_EQ(t.TransformPoints(points), 2);
    EXPECT_TRUE(std::isfinite(points[0].X));
    EXPECT_TRUE(std::isinf(points[1].X));
    EXPECT_TRUE(std::isinf(points[2].Y));
    EXPECT_TRUE(std::isfinite(points[3].Y));
}

TEST(Transform, TransformProjectionCarriesItsConverter) {
    TKVRTransformProjection p;
    ASSERT_NE(p.TransformProjections, nullptr);
    EXPECT_EQ(p.TransformProjections->GetToProjectionName(), QStringLiteral("LatLon"));
}

}  // namespace

TEST(Transform, ShapePartsConvertInPlaceKeepingZAndM) {
    TKVRShapePointArray part;
    part.AddVertex(TShapeVertex{5.5, 0.5, 12.0, 3.0});
    part.AddVertex(TShapeVertex{6.2, 0.2, 13.0, 4.0});
    part.AddVertex(TShapeVertex{6.4, -0.3, 14.0, 5.0});
    const TDoubleRect before = part.GetExtent();
    TKVRTransformProjections t;
    t.SetToProjectionName(QStringLiteral("utm"));
    EXPECT_EQ(t.TransformPoints(part), 0);
    EXPECT_EQ(t.Target().UTMZone(), 31);
    const TShapeVertex v = part.GetVertex(2);
    EXPECT_GT(v.X, 600000);
    EXPECT_LT(v.Y, 0);
    EXPECT_EQ(v.Z, 14.0);
    EXPECT_EQ(v.M, 5.0);
    // The cached extent follows the new coordinates.
    const TDoubleRect after = part.GetExtent();
    EXPECT_NE(after.XMax, before.XMax);
    EXPECT_NEAR(after.XMax, v.X, 1e-6);

    // And back as one run in the zone used.
    t.SetFromProjectionName(QStringLiteral("utm"));
    t.Source().SetUTMZone(31);
    t.Source().SetUTMZoneFixed(true);
    t.SetToProjectionName(QStringLiteral("latlon"));
    EXPECT_EQ(t.TransformPoints(part), 0);
    EXPECT_NEAR(part.GetVertex(0).X, 5.5, 1e-9);
    EXPECT_NEAR(part.GetVertex(2).Y, -0.3, 1e-9);
}
