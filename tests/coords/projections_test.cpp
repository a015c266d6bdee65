// Behaviour of the projection classes beyond the PROJ tables: zones and
// hemispheres, poles, error bits and the mended formulas.
#include "coords/AlbersUnit.h"
#include "coords/LambertConformalUnit.h"
#include "coords/LambertEqualAreaUnit.h"
#include "coords/MercatorUnit.h"
#include "coords/StereographicUnit.h"
#include "coords/TransverseMercatorUnit.h"
#include "coords/UTMUnit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The projection objects hold angles in radians. The tests state degrees, multiply by this on the
// way in and divide by it to compare.
constexpr double kDeg = M_PI / 180;

// The result lands in X and Y of the same object, so a second call overwrites the first. Tests
// that compare two points copy X or Y in between.
bool Forward(TCustomProjection& p, double lonDeg, double latDeg) {
    p.Lambda = lonDeg * kDeg;
    p.Phi = latDeg * kDeg;
    return p.ConvertForward();
}

bool Inverse(TCustomProjection& p, double x, double y) {
    p.X = x;
    p.Y = y;
    return p.ConvertInverse();
}

TEST(UTM, CentralMeridianAndMeridianArc) {
    TUTMProjection p;
    p.SetUTMZone(11);
    ASSERT_TRUE(Forward(p, -117, 34));
    // Zone 11 is centred on 11 × 6 − 183 = −117°, the input longitude. With no offset from the
    // centre the easting is the false easting alone, hence the exact comparison.
    EXPECT_EQ(p.X, 500000);
    // 0.9996 × meridian arc to 34° on WGS 84
    // (echo "-117 34 0 0" | cct -d 4 +proj=utm +zone=11 +approx +ellps=WGS84)
    EXPECT_NEAR(p.Y, 3762155.9776, 1e-4);
}

TEST(UTM, WestOfTheCentralMeridianKeepsItsSide) {
    TUTMProjection p;
    p.SetUTMZone(11);
    ASSERT_TRUE(Forward(p, -120, 34));
    const double west = p.X;
    ASSERT_TRUE(Forward(p, -114, 34));
    EXPECT_LT(west, 500000);
    // −120° and −114° lie 3° either side of the centre, so their offsets from 500000 must be equal
    // and opposite. A lost sign would put both points on the east side.
    EXPECT_NEAR(west - 500000, -(p.X - 500000), 1e-6);

    TTransverseMercatorProjection tm;
    tm.SetCentralMeridian(-117 * kDeg);
    tm.SetScaleFactor(1);
    ASSERT_TRUE(Forward(tm, -118, 10));
    EXPECT_LT(tm.X, 0);
    ASSERT_TRUE(Inverse(tm, tm.X, tm.Y));
    EXPECT_NEAR(tm.Lambda / kDeg, -118, 1e-9);
}

TEST(UTM, FalseEastingIs500000InTotal) {
    TUTMProjection p;
    p.SetUTMZone(33);
    // The total must stay 500000. Adding the stated value to the zone's own would give 1000000.
    p.SetFalseEasting(500000);  // as a projection file states it
    ASSERT_TRUE(Forward(p, 15, 50));
    EXPECT_NEAR(p.X, 500000, 1e-9);
    ASSERT_TRUE(Inverse(p, 500000, p.Y));
    EXPECT_NEAR(p.Lambda / kDeg, 15, 1e-12);
}

TEST(UTM, SouthernHemisphereFalseNorthing) {
    TUTMProjection p;
    p.SetUTMZone(18);
    p.SetPole(TPole::poSouthing);
    ASSERT_TRUE(Forward(p, -75, -10));
    EXPECT_EQ(p.FalseNorthing(), 10000000);
    // The southern northing follows from the pole setting: 10000000 − 1105412.4913 = 8894587.5087.
    EXPECT_FALSE(p.EquatorFixed());
    // echo "-75 -10 0 0" | cct -d 4 +proj=utm +zone=18 +south +approx +ellps=WGS84
    EXPECT_NEAR(p.Y, 8894587.5087, 1e-4);
    // Going back north must drop the 10000000 again, otherwise northings would stay shifted after
    // a change of hemisphere.
    p.SetPole(TPole::poNorthing);
    ASSERT_TRUE(Forward(p, -75, -10));
    EXPECT_EQ(p.FalseNorthing(), 0);
    // An explicit false northing stays for both hemispheres.
    p.SetFalseNorthing(2000000);
    p.SetPole(TPole::poSouthing);
    ASSERT_TRUE(Forward(p, -75, -10));
    EXPECT_EQ(p.FalseNorthing(), 2000000);
}

TEST(UTM, InverseBeyondAPoleSnapsToThatPole) {
    TUTMProjection p;
    p.SetUTMZone(18);
    p.SetPole(TPole::poSouthing);
    // y = 0 is 10000 km south of the equator: beyond the south pole.
    ASSERT_TRUE(Inverse(p, 500000, 0));
    // The scaled quarter meridian is about 0.9996 × 10001966 = 9997965 m, so 10000000 m south is
    // some 2 km past the pole. The latitude is then set to the pole itself, which allows an exact
    // comparison.
    EXPECT_EQ(p.Phi, -M_PI / 2);
    p.SetPole(TPole::poNorthing);
    ASSERT_TRUE(Inverse(p, 500000, 10100000));
    EXPECT_EQ(p.Phi, M_PI / 2);
}

TEST(UTM, ZonesOutsideOneToSixtyAreRefused) {
    // 0 and 61 are the nearest values outside the range at either end; −3 and 75 lie further out.
    for (int zone : {0, 61, -3, 75}) {
        TUTMProjection p;
        p.SetUTMZone(zone);
        EXPECT_FALSE(Forward(p, 3, 10)) << zone;
        EXPECT_EQ(p.Errors(), ProjectionError::OutOfRange) << zone;
        EXPECT_TRUE(std::isinf(p.X));
        EXPECT_FALSE(Inverse(p, 500000, 0)) << zone;
        // The refused number is kept as it was set, neither clamped nor wrapped into the range.
        EXPECT_EQ(p.UTMZone(), zone);
    }
}

TEST(UTM, OtherZoneWidthsUseOneCentralMeridian) {
    TUTMProjection p;
    p.SetUTMZoneWidth(3);
    p.SetUTMZone(31);  // zone 31 of width 3 spans −90°..−87°
    // The west edge is −180 + 30 × 3 = −90°, and half a width further east gives −88.5°.
    const double centre = -88.5;
    ASSERT_TRUE(Forward(p, centre, 40));
    EXPECT_NEAR(p.X, 500000, 1e-9);
    // 1.2° stays within the half width of 1.5°. The round trip fails if forward and inverse take
    // different central meridians.
    ASSERT_TRUE(Forward(p, centre + 1.2, 40));
    ASSERT_TRUE(Inverse(p, p.X, p.Y));
    EXPECT_NEAR(p.Lambda / kDeg, centre + 1.2, 1e-9);
    EXPECT_NEAR(p.Phi / kDeg, 40, 1e-9);
}

TEST(Projection, ParameterChangesTakeEffectOnTheNextPoint) {
    // Setup constants are kept between points; every parameter write renews them.
    TLambertConformalProjection p;
    p.SetStandardParallel_1(33 * kDeg);
    p.SetStandardParallel_2(45 * kDeg);
    ASSERT_TRUE(Forward(p, 10, 40));
    const double x = p.X, y = p.Y;
    p.SetStandardParallel_2(50 * kDeg);
    ASSERT_TRUE(Forward(p, 10, 40));
    EXPECT_NE(p.X, x);
    p.SetStandardParallel_2(45 * kDeg);
    ASSERT_TRUE(Forward(p, 10, 40));
    // Equality to the last bit: the constants must depend on the present parameters alone, with
    // nothing left over from the 50° setting.
    EXPECT_EQ(p.X, x);
    EXPECT_EQ(p.Y, y);
    p.SetEllipsoid(QStringLiteral("Clarke 1866"));
    ASSERT_TRUE(Forward(p, 10, 40));
    EXPECT_NE(p.Y, y);

    TUTMProjection u;
    u.SetUTMZone(31);
    ASSERT_TRUE(Forward(u, 3, 40));
    EXPECT_NEAR(u.X, 500000, 1e-9);
    u.SetUTMZone(32);
    ASSERT_TRUE(Forward(u, 9, 40));
    EXPECT_NEAR(u.X, 500000, 1e-9);
    // The zone number stays 32 but now means another strip, so a change of width alone must move
    // the central meridian, here from 9° to −85.5°.
    u.SetUTMZoneWidth(3);
    ASSERT_TRUE(Forward(u, -88.5, 40));
    // Zone 32 of width 3 is −87°..−84°: the point lies 3° west of its centre.
    EXPECT_GT(u.X, 200000);
    EXPECT_LT(u.X, 300000);
}

TEST(Mercator, ScaleIsConstantAndSetupIgnoresThePreviousPoint) {
    TMercatorProjection fresh, used;
    fresh.SetScaleFactor(1);
    used.SetScaleFactor(1);
    // One object first converts a point at 80° and the other does not. Their later results must
    // match exactly, so nothing of an earlier point may enter the setup.
    ASSERT_TRUE(Forward(used, 10, 80));
    ASSERT_TRUE(Forward(fresh, 30, 20));
    const double x = fresh.X, y = fresh.Y;
    ASSERT_TRUE(Forward(used, 30, 20));
    EXPECT_EQ(used.X, x);
    EXPECT_EQ(used.Y, y);
    // The conversion must not write a derived scale back into the parameter, or it would build up
    // from point to point.
    EXPECT_EQ(used.ScaleFactor(), 1);
    // Longitude scale is the same at every latitude: x depends on λ only.
    ASSERT_TRUE(Forward(used, 30, 70));
    EXPECT_EQ(used.X, x);
    ASSERT_TRUE(Inverse(used, x, y));
    EXPECT_NEAR(used.Lambda / kDeg, 30, 1e-12);
    EXPECT_NEAR(used.Phi / kDeg, 20, 1e-10);
}

TEST(Mercator, PolesAreRejected) {
    TMercatorProjection p;
    for (double lat : {90.0, -90.0}) {
        EXPECT_FALSE(Forward(p, 0, lat));
        EXPECT_EQ(p.Errors(), ProjectionError::PoleSingularity);
        EXPECT_TRUE(std::isinf(p.X) && std::isinf(p.Y));
    }
    // Here the parameter is at fault and not the point: 10° is an ordinary latitude, but a
    // standard parallel at the pole has a zero cosine and so no usable scale.
    p.SetStandardParallel_1(M_PI / 2);
    EXPECT_FALSE(Forward(p, 0, 10));
    EXPECT_EQ(p.Errors(), ProjectionError::PoleSingularity);
}

TEST(LambertConformal, PolesAndDegenerateCones) {
    TLambertConformalProjection p;
    p.SetStandardParallel_1(33 * kDeg);
    p.SetStandardParallel_2(45 * kDeg);
    p.SetCentralLatitude(23 * kDeg);
    p.SetScaleFactor(1);
    // With both parallels in the north the cone's apex is the north pole, a finite point on the
    // central meridian. The south pole lies at infinity and is refused below.
    ASSERT_TRUE(Forward(p, 0, 90));
    EXPECT_NEAR(p.X, 0, 1e-9);
    const double apex = p.Y;
    ASSERT_TRUE(Inverse(p, 0, apex));
    // At the apex the radius is zero and the longitude is undetermined, so the latitude alone is
    // checked.
    EXPECT_EQ(p.Phi, M_PI / 2);
    EXPECT_FALSE(Forward(p, 0, -90));
    EXPECT_EQ(p.Errors(), ProjectionError::PoleSingularity);
    EXPECT_TRUE(std::isinf(p.X));

    // Parallels at 33° and −33° make the cone constant zero, and the formulas divide by it.
    p.SetStandardParallel_2(-33 * kDeg);  // no cone
    EXPECT_FALSE(Forward(p, 0, 40));
    EXPECT_EQ(p.Errors(), ProjectionError::OutOfRange);
}

TEST(Albers, OppositeParallelsFailInSetup) {
    TAlbersProjection p;
    p.SetStandardParallel_1(30 * kDeg);
    p.SetStandardParallel_2(-30 * kDeg);
    EXPECT_FALSE(Forward(p, 0, 10));
    // Two bits are joined: the particular cause, and the fact that setup ended in an exception.
    // The equality also rules out further bits.
    EXPECT_EQ(p.Errors(), ProjectionError::AlbersParallels | ProjectionError::SetupException);
    EXPECT_FALSE(p.LastErrorMessage().isEmpty());
    EXPECT_TRUE(std::isinf(p.X));
    // With this flag the same failure leaves ConvertForward as an exception and no longer as a
    // false result.
    p.SetReraiseException(true);
    EXPECT_THROW(Forward(p, 0, 10), std::exception);
}

TEST(Albers, ApexInvertsToThePole) {
    TAlbersProjection p;
    p.SetStandardParallel_1(-20 * kDeg);
    p.SetStandardParallel_2(-40 * kDeg);
    p.SetCentralLatitude(-10 * kDeg);
    p.SetCentralMeridian(130 * kDeg);
    ASSERT_TRUE(Forward(p, 130, -90));
    ASSERT_TRUE(Inverse(p, p.X, p.Y));
    EXPECT_NEAR(p.Phi, -M_PI / 2, 1e-12);
}

TEST(LambertEqualArea, EquatorialSphereCentreAndAntipode) {
    TLambertEqualArea p;
    // Zero flattening turns the ellipsoid into a sphere.
    p.SetFlattening(0);
    ASSERT_TRUE(Forward(p, 0, 0));
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Y, 0);
    // Opposite the centre 1 + cos c is zero, and the usual scale √(2 / (1 + cos c)) would divide
    // by it. The call must still succeed with finite coordinates.
    ASSERT_TRUE(Forward(p, 180, 0));
    EXPECT_NEAR(p.X, 0, 1e-6);
    EXPECT_NEAR(p.Y, 0, 1e-6);
}

TEST(LambertEqualArea, PolarAspectsRoundTripTheLongitude) {
    for (double lat0 : {90.0, -90.0}) {
        TLambertEqualArea p;
        p.SetCentralLatitude(lat0 * kDeg);
        const double lat = lat0 > 0 ? 50 : -50;
        // The longitudes fall in all four quadrants and on the central meridian, so a wrong sign
        // or a swapped arctangent argument in either polar case shows up.
        for (double lon : {-170.0, -60.0, 0.0, 45.0, 135.0}) {
            ASSERT_TRUE(Forward(p, lon, lat));
            ASSERT_TRUE(Inverse(p, p.X, p.Y));
            EXPECT_NEAR(p.Lambda / kDeg, lon, 1e-9) << lat0;
            EXPECT_NEAR(p.Phi / kDeg, lat, 1e-9) << lat0;
        }
    }
}

TEST(Stereographic, AspectFromTheCentralLatitude) {
    TStereographicProjection p;
    // These latitudes are plain radians. 1e-11 is about 0.06 mm on the ground and counts as
    // equatorial; 1e-9, about 6 mm, is already oblique, so the switch lies between them.
    p.SetCentralLatitude(1e-11);
    ASSERT_TRUE(Forward(p, 1, 1));
    EXPECT_EQ(p.Mode(), TStereographicProjection::TMode::Equatorial);
    const double x = p.X, y = p.Y;
    p.SetCentralLatitude(1e-9);
    ASSERT_TRUE(Forward(p, 1, 1));
    EXPECT_EQ(p.Mode(), TStereographicProjection::TMode::Oblique);
    // The two aspects meet: no jump in scale between them.
    EXPECT_NEAR(p.X, x, 1e-3);
    EXPECT_NEAR(p.Y, y, 1e-1);
    p.SetCentralLatitude(M_PI / 2);
    // With the centre at the north pole, the south pole is the point the projection is made from
    // and has no finite image.
    EXPECT_FALSE(Forward(p, 0, -90));
    EXPECT_TRUE(std::isinf(p.X));
}

}  // namespace
