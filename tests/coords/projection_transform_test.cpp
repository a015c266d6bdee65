// Conversions between projections: number formats, zones and hemispheres per
// run, the datum step, units, and points that cannot be converted.
#include "coords/ProjectionsUnit.h"

#include "coords/UTMUnit.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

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
        // Whole minutes whose stored form lies just below the digit: 41.15 is 41.149999…
        {S::stDecimalSec, 41.15, 41.25},
        {S::stDecimalSec, -41.15, -41.25},
        {S::stDecimalSec, 24.532125311576, 24.8892369766},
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

// UTM zone 33 on WGS 1984 against PROJ's exact transverse Mercator (not its
// series approximation) over the whole zone, edges included, both ways and in
// both hemispheres: within a millimetre, through the same per-point path that
// converts a layer. Values from PROJ 9.1.1 (Debian proj-bin):
//   printf "lon lat 0 0\n" | cct -d 4 +proj=utm +zone=33 +ellps=WGS84        (north)
//   printf "lon lat 0 0\n" | cct -d 4 +proj=utm +zone=33 +south +ellps=WGS84 (south)
// whose exact inverse (cct -I) gives lon, lat back to 1e-9 degrees. (A run
// takes its hemisphere from its first point, and the equator counts as south:
// the northern run starts away from it.)
TEST(Transform, UTMAgreesWithExactTransverseMercatorInsideTheZone) {
    struct Ref {
        double lon, lat, x, y;
    };
    const Ref north[] = {
        {12.0, 8.5, 169672.4005, 940853.4328},
        {13.2, 8.5, 301859.2645, 940034.4598},
        {15.0, 8.5, 500000.0000, 939574.3060},
        {16.75, 8.5, 692635.1544, 940009.2411},
        {18.0, 8.5, 830327.5995, 940853.4328},
        {12.0, 33.25, 220494.2091, 3683016.8509},
        {13.2, 33.25, 332316.2273, 3680447.0002},
        {15.0, 33.25, 500000.0000, 3679002.5243},
        {16.75, 33.25, 663025.2997, 3680367.8463},
        {18.0, 33.25, 779505.7909, 3683016.8509},
        {12.0, 51.7, 292696.4026, 5731933.0769},
        {13.2, 51.7, 375609.4258, 5729205.8302},
        {15.0, 51.7, 500000.0000, 5727672.2141},
        {16.75, 51.7, 620935.5323, 5729121.8041},
        {18.0, 51.7, 707303.5974, 5731933.0769},
        {12.0, 66.4, 366017.9078, 7367711.5866},
        {13.2, 66.4, 419594.7642, 7365653.8367},
        {15.0, 66.4, 500000.0000, 7364496.3424},
        {16.75, 66.4, 578172.2357, 7365590.4247},
        {18.0, 66.4, 633982.0922, 7367711.5866},
        {12.0, 79.9, 441292.5527, 8871937.8286},
        {13.2, 79.9, 464765.8611, 8870969.2494},
        {15.0, 79.9, 500000.0000, 8870424.3221},
        {16.75, 79.9, 534255.7025, 8870939.3981},
        {18.0, 79.9, 558707.4473, 8871937.8286},
        {12.0, 0.0, 166021.4431, 0.0000},
        {13.2, 0.0, 299671.8891, 0.0000},
        {15.0, 0.0, 500000.0000, 0.0000},
        {16.75, 0.0, 694761.6737, 0.0000},
        {18.0, 0.0, 833978.5569, 0.0000},
    };
    const Ref south[] = {
        {12.0, -0.5, 166034.0983, 9944658.6118},
        {14.1, -0.5, 399852.1755, 9944728.0985},
        {18.0, -0.5, 833965.9017, 9944658.6118},
        {12.0, -23.4, 193372.2193, 7409009.1445},
        {14.1, -23.4, 408038.0304, 7411912.3661},
        {18.0, -23.4, 806627.7807, 7409009.1445},
        {12.0, -47.9, 275791.6127, 4690457.1417},
        {14.1, -47.9, 432734.6822, 4694422.2613},
        {18.0, -47.9, 724208.3873, 4690457.1417},
        {12.0, -79.5, 438993.4556, 1172650.1811},
        {14.1, -79.5, 481690.9296, 1174079.5728},
        {18.0, -79.5, 561006.5444, 1172650.1811},
    };
    // Degrees of latitude and longitude to metres on the ground, near enough
    // for a millimetre bound.
    const auto groundMetres = [](double dLon, double dLat, double lat) {
        return std::hypot(dLon * 111320 * std::cos(lat * kDeg), dLat * 110574);
    };
    for (const auto& [refs, count, pole] : {std::tuple{north, std::size(north), TPole::poNorthing},
                                            std::tuple{south, std::size(south), TPole::poSouthing}}) {
        std::vector<TDoublePoint> points;
        for (std::size_t i = 0; i < count; ++i) points.push_back({refs[i].lon, refs[i].lat});
        TKVRTransformProjections forward;
        forward.SetToProjectionName(QStringLiteral("utm"));
        forward.Target().SetUTMZone(33);
        forward.Target().SetUTMZoneFixed(true);
        ASSERT_EQ(forward.TransformPoints(points.data(), points.size()), 0);
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(testing::Message() << "forward " << refs[i].lon << ", " << refs[i].lat);
            EXPECT_LE(std::hypot(points[i].X - refs[i].x, points[i].Y - refs[i].y), 1e-3);
        }

        for (std::size_t i = 0; i < count; ++i) points[i] = {refs[i].x, refs[i].y};
        TKVRTransformProjections inverse;
        inverse.SetFromProjectionName(QStringLiteral("utm"));
        inverse.Source().SetUTMZone(33);
        inverse.Source().SetUTMZoneFixed(true);
        inverse.Source().SetPole(pole);
        ASSERT_EQ(inverse.TransformPoints(points.data(), points.size()), 0);
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(testing::Message() << "inverse " << refs[i].x << ", " << refs[i].y);
            // The table's eastings and northings are rounded to 0.1 mm.
            EXPECT_LE(groundMetres(points[i].X - refs[i].lon, points[i].Y - refs[i].lat, refs[i].lat), 1e-3);
        }
    }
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

// Converters that change no datum (source and target on one ellipsoid with the
// same shifts) against PROJ, on every ellipsoid of the table and with every
// number format of the geographic side. Each row: the ellipsoid, the target
// projection and two points. Values from PROJ 9.1.1 (Debian proj-bin):
//   printf "lon lat 0 0\n" | cct -d 6 <the PROJ string above the row>
struct TSameDatumCase {
    const char* ellipsoid;
    const char* projection;
    double lon0, lat0, sp1, sp2, k, x0, y0;
    int zone;
    struct {
        double lon, lat, x, y;
    } points[2];
};

const TSameDatumCase kSameDatumCases[] = {
    // +proj=merc +lon_0=100 +lat_ts=30 +x_0=1000 +y_0=-2000 +a=6378140 +b=6356755
    {"IUGG 1975", "mercator", 100, 0, 30, 0, 1.0, 1000, -2000, 0,
     {{95.5, -35.25, -433188.470521, -3619166.734784}, {104.75, 61.5, 459310.052216, 7542166.735877}}},
    // +proj=cass +lat_0=45 +lon_0=10 +x_0=500000 +y_0=300000 +a=6377563.396 +rf=299.3249646
    {"Airy 1830", "cassini", 10, 45, 0, 0, 1.0, 500000, 300000, 0,
     {{7.25, 42.5, 274013.906869, 25920.806044}, {13.5, 51.75, 741593.491195, 1056317.862543}}},
    // +proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +a=6377340.189 +rf=299.3249646
    {"Modified Airy", "lambert conformal conic", -96, 23, 33, 45, 1.0, 0, 0, 0,
     {{-110.5, 30.25, -1397733.534358, 929224.871738}, {-84.75, 47.5, 850243.585489, 2781715.063436}}},
    // +proj=aea +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=132 +x_0=100000 +y_0=-50000 +a=6378160 +rf=298.25
    {"Australian National", "albers equal area", 132, 0, -18, -36, 1.0, 100000, -50000, 0,
     {{120.5, -25.75, -1038558.690837, -2887923.074990}, {145.25, -38.5, 1263927.463161, -4319957.938235}}},
    // +proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +a=6377483.865 +rf=299.1528128
    {"Bessel Namibia 1841", "lambert equal area", 10, 52, 0, 0, 1.0, 4321000, 3210000, 0,
     {{-5.5, 40.25, 3006101.265657, 2041176.508817}, {25.75, 63.5, 5101626.001168, 4576583.761482}}},
    // +proj=stere +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +a=6377397.155 +rf=299.1528128
    {"Bessel 1841", "stereographic", 5.38763888888889, 52.15616055555555, 0, 0, 0.9999079, 155000, 463000, 0,
     {{3.25, 50.75, 4173.809487, 308780.739294}, {7.5, 53.5, 295159.924453, 614582.160531}}},
    // +proj=tmerc +approx +lat_0=30 +lon_0=-90 +k=0.9996 +a=6378206.4 +rf=294.9786982
    {"Clarke 1866", "transverse mercator", -90, 30, 0, 0, 0.9996, 0, 0, 0,
     {{-86.7677072504, 24.8892369766, 326579.870291, -562199.703179}, {-92.5, 41.25, -209471.854345, 1250706.594495}}},
    // +proj=utm +approx +zone=33 +a=6378249.145 +rf=293.465
    {"Clarke 1880", "utm", 0, 0, 0, 0, 0.9996, 0, 0, 33,
     {{11.5, 52.0, 259746.786896, 5766512.638985}, {16.2, 8.75, 631997.846746, 967335.324468}}},
    // +proj=merc +lon_0=100 +lat_ts=30 +x_0=1000 +y_0=-2000 +a=6377276.345 +rf=300.8017
    {"Everest India 1830", "mercator", 100, 0, 30, 0, 1.0, 1000, -2000, 0,
     {{95.5, -35.25, -433126.599539, -3618832.217153}, {104.75, 61.5, 459244.743958, 7541367.736186}}},
    // +proj=cass +lat_0=45 +lon_0=10 +x_0=500000 +y_0=300000 +a=6377298.556 +rf=300.8017
    {"Everest Sabah Sarawak", "cassini", 10, 45, 0, 0, 1.0, 500000, 300000, 0,
     {{7.25, 42.5, 274024.982495, 25929.553229}, {13.5, 51.75, 741581.013067, 1056290.459327}}},
    // +proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +a=6377301.243 +rf=300.8017
    {"Everest India 1956", "lambert conformal conic", -96, 23, 33, 45, 1.0, 0, 0, 0,
     {{-110.5, 30.25, -1397719.383892, 929237.905329}, {-84.75, 47.5, 850230.893679, 2781742.442055}}},
    // +proj=aea +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=132 +x_0=100000 +y_0=-50000 +a=6377295.664 +rf=300.8017
    {"Everest Malaysia 1969", "albers equal area", 132, 0, -18, -36, 1.0, 100000, -50000, 0,
     {{120.5, -25.75, -1038397.689267, -2887678.537604}, {145.25, -38.5, 1263757.342928, -4319566.131424}}},
    // +proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +a=6377304.063 +rf=300.8017
    {"Everest Malay", "lambert equal area", 10, 52, 0, 0, 1.0, 4321000, 3210000, 0,
     {{-5.5, 40.25, 3006146.910345, 2041200.724218}, {25.75, 63.5, 5101591.496569, 4576542.481986}}},
    // +proj=stere +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +a=6377309.613 +rf=300.8017
    {"Everest Pakistan", "stereographic", 5.38763888888889, 52.15616055555555, 0, 0, 0.9999079, 155000, 463000, 0,
     {{3.25, 50.75, 4177.473312, 308782.342256}, {7.5, 53.5, 295156.279965, 614580.325684}}},
    // +proj=tmerc +approx +lat_0=30 +lon_0=-90 +k=0.9996 +a=6378155 +rf=298.3
    {"Modified Fischer 1960", "transverse mercator", -90, 30, 0, 0, 0.9996, 0, 0, 0,
     {{-86.7677072504, 24.8892369766, 326575.050894, -562224.463104}, {-92.5, 41.25, -209466.728956, 1250742.939100}}},
    // +proj=utm +approx +zone=33 +a=6378200 +rf=298.3
    {"Helmert 1906", "utm", 0, 0, 0, 0, 0.9996, 0, 0, 33,
     {{11.5, 52.0, 259756.886824, 5766884.186866}, {16.2, 8.75, 631996.660496, 967433.833651}}},
    // +proj=merc +lon_0=100 +lat_ts=30 +x_0=1000 +y_0=-2000 +a=6378270 +rf=297
    {"Hough 1960", "mercator", 100, 0, 30, 0, 1.0, 1000, -2000, 0,
     {{95.5, -35.25, -433198.853047, -3619163.134702}, {104.75, 61.5, 459321.011550, 7542209.676595}}},
    // +proj=cass +lat_0=45 +lon_0=10 +x_0=500000 +y_0=300000 +a=6378160 +rf=298.247
    {"Indonesian 1974", "cassini", 10, 45, 0, 0, 1.0, 500000, 300000, 0,
     {{7.25, 42.5, 273991.521254, 25897.106546}, {13.5, 51.75, 741617.892315, 1056385.665429}}},
    // +proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +a=6378388 +rf=297
    {"International 1924", "lambert conformal conic", -96, 23, 33, 45, 1.0, 0, 0, 0,
     {{-110.5, 30.25, -1397972.139265, 929347.708908}, {-84.75, 47.5, 850395.242766, 2782101.347268}}},
    // +proj=aea +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=132 +x_0=100000 +y_0=-50000 +a=6378245 +rf=298.3
    {"Krassovsky 1940", "albers equal area", 132, 0, -18, -36, 1.0, 100000, -50000, 0,
     {{120.5, -25.75, -1038573.731499, -2887963.662746}, {145.25, -38.5, 1263942.729640, -4320018.535060}}},
    // +proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +a=6378137 +rf=298.257222101
    {"GRS 80", "lambert equal area", 10, 52, 0, 0, 1.0, 4321000, 3210000, 0,
     {{-5.5, 40.25, 3005961.906416, 2041061.593680}, {25.75, 63.5, 5101712.793393, 4576725.223904}}},
    // +proj=stere +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +a=6378160 +rf=298.25
    {"South American 1969", "stereographic", 5.38763888888889, 52.15616055555555, 0, 0, 0.9999079, 155000, 463000, 0,
     {{3.25, 50.75, 4154.888065, 308762.575958}, {7.5, 53.5, 295177.640196, 614600.156487}}},
    // +proj=tmerc +approx +lat_0=30 +lon_0=-90 +k=0.9996 +a=6378135 +rf=298.26
    {"WGS 72", "transverse mercator", -90, 30, 0, 0, 0.9996, 0, 0, 0,
     {{-86.7677072504, 24.8892369766, 326574.052908, -562222.351260}, {-92.5, 41.25, -209466.113072, 1250738.464206}}},
    // +proj=utm +approx +zone=33 +a=6378137 +rf=298.257223563
    {"WGS 84", "utm", 0, 0, 0, 0, 0.9996, 0, 0, 33,
     {{11.5, 52.0, 259759.187996, 5766823.603978}, {16.2, 8.75, 631995.358186, 967423.355495}}},
    // +proj=merc +lon_0=100 +lat_ts=30 +x_0=1000 +y_0=-2000 +a=6378137 +rf=298.257223563
    {"WGS 1984", "mercator", 100, 0, 30, 0, 1.0, 1000, -2000, 0,
     {{95.5, -35.25, -433188.261129, -3619165.294136}, {104.75, 61.5, 459309.831192, 7542163.561083}}},
};

std::unique_ptr<TKVRProjection> MakeSameDatumTarget(const TSameDatumCase& s) {
    auto p = TKVRProjectionBuilder::Create(QString::fromLatin1(s.projection));
    p->SetEllipsoid(QString::fromLatin1(s.ellipsoid));
    p->SetCentralMeridian(s.lon0 * kDeg);
    p->SetCentralLatitude(s.lat0 * kDeg);
    p->SetStandardParallel_1(s.sp1 * kDeg);
    p->SetStandardParallel_2(s.sp2 * kDeg);
    p->SetScaleFactor(s.k);
    p->SetFalseEasting(s.x0);
    p->SetFalseNorthing(s.y0);
    if (s.zone != 0) {
        p->SetUTMZone(s.zone);
        p->SetUTMZoneFixed(true);
    }
    return p;
}

TEST(Transform, WithoutADatumChangeAgreesWithProjOnEveryEllipsoid) {
    using S = TLatLongStorageType;
    for (const TSameDatumCase& s : kSameDatumCases) {
        ASSERT_TRUE(TCustomEllipsoid::IsKnownEllipsoid(QString::fromLatin1(s.ellipsoid))) << s.ellipsoid;
        for (const auto& r : s.points) {
            for (S storage : {S::stDecimalDeg, S::stDecimalMin, S::stDecimalSec, S::stNMEA}) {
                SCOPED_TRACE(testing::Message() << s.ellipsoid << ", " << s.projection << " at " << r.lon << ", "
                                                << r.lat << ", format " << int(storage));
                TKVRTransformProjections forward;
                forward.Source().SetEllipsoid(QString::fromLatin1(s.ellipsoid));
                forward.Source().SetLatLongStorage(storage);
                forward.SetToProjection(MakeSameDatumTarget(s));
                const TDoublePoint xy = forward.TransformPoint(TKVRTransformProjections::EncodeLatLong(r.lon, storage),
                                                               TKVRTransformProjections::EncodeLatLong(r.lat, storage));
                ASSERT_FALSE(forward.LastPointFailed());
                EXPECT_NEAR(xy.X, r.x, 1e-3);
                EXPECT_NEAR(xy.Y, r.y, 1e-3);

                TKVRTransformProjections back;
                back.SetFromProjection(MakeSameDatumTarget(s));
                back.Target().SetEllipsoid(QString::fromLatin1(s.ellipsoid));
                back.Target().SetLatLongStorage(storage);
                const TDoublePoint ll = back.TransformPoint(r.x, r.y);
                ASSERT_FALSE(back.LastPointFailed());
                EXPECT_NEAR(TKVRTransformProjections::DecodeLatLong(ll.X, storage), r.lon, 1e-9);
                EXPECT_NEAR(TKVRTransformProjections::DecodeLatLong(ll.Y, storage), r.lat, 1e-9);
            }
        }
    }
}

// Two projections on one shifted datum (Clarke 1866 with −8, 160, 176): the
// equal shifts cancel and no datum step runs.
//   printf "x y 0 0\n" | cct -d 6 +proj=pipeline +step +inv +proj=utm +approx +zone=16 +a=6378206.4
//     +rf=294.9786982 +step +proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +a=6378206.4 +rf=294.9786982
TEST(Transform, BetweenProjectionsOnOneShiftedDatumAgreesWithProj) {
    const struct {
        double utmX, utmY, lccX, lccY;
    } cases[] = {
        {451896.208161, 3346412.627130, 821770.380499, 855989.616699},
        {658724.749688, 3929702.284076, 969637.523488, 1457489.874471},
        {748469.546252, 4403823.461029, 1011512.057820, 1935770.376428},
    };
    auto nad27 = [](TKVRProjection& p) {
        p.SetEllipsoid(QStringLiteral("Clarke 1866"));
        p.DatumShiftX = -8;
        p.DatumShiftY = 160;
        p.DatumShiftZ = 176;
    };
    TKVRTransformProjections t;
    t.SetFromProjectionName(QStringLiteral("utm"));
    nad27(t.Source());
    t.Source().SetUTMZone(16);
    t.Source().SetUTMZoneFixed(true);
    t.SetToProjectionName(QStringLiteral("lambert conformal conic"));
    nad27(t.Target());
    t.Target().SetCentralMeridian(-96 * kDeg);
    t.Target().SetCentralLatitude(23 * kDeg);
    t.Target().SetStandardParallel_1(33 * kDeg);
    t.Target().SetStandardParallel_2(45 * kDeg);
    t.Target().SetScaleFactor(1.0);
    for (const auto& c : cases) {
        const TDoublePoint p = t.TransformPoint(c.utmX, c.utmY);
        EXPECT_NEAR(p.X, c.lccX, 1e-3) << c.utmX;
        EXPECT_NEAR(p.Y, c.lccY, 1e-3) << c.utmY;
    }
    // A real datum change keeps the step: the same target on WGS 1984 lands tens of metres away.
    t.Target().DatumShiftX = t.Target().DatumShiftY = t.Target().DatumShiftZ = 0;
    t.Target().SetEllipsoid(QStringLiteral("WGS 1984"));
    const TDoublePoint moved = t.TransformPoint(cases[0].utmX, cases[0].utmY);
    EXPECT_GT(std::hypot(moved.X - cases[0].lccX, moved.Y - cases[0].lccY), 10.0);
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
