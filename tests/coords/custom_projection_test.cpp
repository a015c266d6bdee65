// Ellipsoid table, property side effects, the common steps and the kernels.
#include "coords/LatLongUnit.h"
#include "coords/ProjectionsUnit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each name must give the major axis exactly, and the other constants must follow from the axis
// and the flattening.
TEST(Ellipsoid, TableEntriesSetAxesAndFlattening) {
    struct {
        const char* name;
        double a, inverseFlattening;
    } cases[] = {
        {"WGS 84", 6378137, 298.257223563},      {"WGS 1984", 6378137, 298.257223563},
        {"Clarke 1866", 6378206.4, 294.9786982}, {"International 1924", 6378388, 297},
        {"GRS 80", 6378137, 298.257222101},      {"Everest Malay", 6377304.063, 300.8017},
        {"Bessel 1841", 6377397.155, 299.1528128}, {"Krassovsky 1940", 6378245, 298.3},
    };
    for (const auto& c : cases) {
        TLatLongProjection p;
        p.SetEllipsoid(QStringLiteral("User Defined"));
        // An axis of 1 matches no entry, so a name that was not found would leave it in place and
        // fail the comparison below.
        p.SetMajorAxis(1);
        p.SetEllipsoid(QString::fromLatin1(c.name));
        EXPECT_EQ(p.MajorAxis(), c.a) << c.name;
        EXPECT_NEAR(1 / p.Flattening(), c.inverseFlattening, 1e-9) << c.name;
        // The expected values use b = a(1 − f) and e² = f(2 − f). For International 1924, f =
        // 1/297 and e² is about 0.0067227.
        const double f = 1 / c.inverseFlattening;
        EXPECT_NEAR(p.MinorAxis(), c.a * (1 - f), 1e-6) << c.name;
        EXPECT_NEAR(p.EccentricitySquared(), f * (2 - f), 1e-15) << c.name;
        EXPECT_NEAR(p.Eccentricity(), std::sqrt(f * (2 - f)), 1e-15) << c.name;
        EXPECT_NEAR(p.OneMinusEs() * p.InverseOneMinusEs(), 1, 1e-15) << c.name;
    }
}

TEST(Ellipsoid, UnknownNameKeepsAxesAndStoresName) {
    TLatLongProjection p;
    // Loads an axis that differs from the default, so the checks below can tell "kept" from "reset
    // to WGS 1984".
    p.SetEllipsoid(QStringLiteral("Clarke 1880"));
    p.SetEllipsoid(QStringLiteral("WGS_1984X"));
    EXPECT_EQ(p.Ellipsoid(), QStringLiteral("WGS1984X"));
    EXPECT_EQ(p.MajorAxis(), 6378249.145);
    // "WGS_1984" loses its underscore without a blank in its place and is not found.
    p.SetEllipsoid(QStringLiteral("WGS_1984"));
    EXPECT_EQ(p.Ellipsoid(), QStringLiteral("WGS1984"));
    EXPECT_EQ(p.MajorAxis(), 6378249.145);
}

TEST(Ellipsoid, IUGG1975FollowsFromTheTwoAxes) {
    TLatLongProjection p;
    p.SetEllipsoid(QStringLiteral("IUGG 1975"));
    EXPECT_EQ(p.MajorAxis(), 6378140);
    EXPECT_NEAR(p.MinorAxis(), 6356755, 1e-6);
    // Here the flattening is derived from the axes: 21385 / 6378140, about 0.00335286.
    EXPECT_NEAR(p.Flattening(), 1 - 6356755.0 / 6378140, 1e-15);
}

TEST(Ellipsoid, PropertySideEffects) {
    TLatLongProjection p;  // WGS 1984
    const double b = p.MinorAxis();
    const double f = p.Flattening();
    // Setting the major axis renews its inverse but leaves the minor axis and flattening alone, so
    // the three disagree until the flattening is set. That step computes b from the current a:
    // 6000000 × 0.99 = 5940000. Set the axis first, then the flattening.
    p.SetMajorAxis(6000000);
    EXPECT_EQ(p.MinorAxis(), b);
    EXPECT_EQ(p.Flattening(), f);
    EXPECT_DOUBLE_EQ(p.InverseMajorAxis(), 1 / 6000000.0);
    p.SetFlattening(0.01);
    EXPECT_DOUBLE_EQ(p.MinorAxis(), 6000000 * 0.99);

    p.SetFalseNorthing(5);
    // EquatorFixed follows the false northing: 5 turns it on and 0 turns it off again.
    EXPECT_TRUE(p.EquatorFixed());
    p.SetFalseNorthing(0);
    EXPECT_FALSE(p.EquatorFixed());

    // The text, the enum and the boolean are three views of one setting. Text is accepted in any
    // of the cases tried here and read back in capitals.
    p.SetNorthSouthText(QStringLiteral("south"));
    EXPECT_EQ(p.Pole(), TPole::poSouthing);
    EXPECT_EQ(p.NorthSouthText(), QStringLiteral("SOUTH"));
    p.SetPole(TPole::poNorthing);
    EXPECT_TRUE(p.Northing());
    p.SetEastWestText(QStringLiteral("West"));
    EXPECT_EQ(p.Hemisphere(), THemisphere::hsWesting);
    EXPECT_FALSE(p.Easting());
    p.SetEasting(true);
    EXPECT_EQ(p.EastWestText(), QStringLiteral("EAST"));
}

TEST(Ellipsoid, Defaults) {
    TKVRProjection p;
    EXPECT_EQ(p.Ellipsoid(), QStringLiteral("WGS 1984"));
    EXPECT_EQ(p.ScaleFactor(), 0.9996);
    EXPECT_EQ(p.UTMZone(), 1);
    EXPECT_EQ(p.UTMZoneWidth(), 6);
    EXPECT_EQ(p.Units(), QStringLiteral("meter"));
    EXPECT_EQ(p.UnitDivisor(), 1);
    EXPECT_EQ(p.DatumName(), QStringLiteral("WGS 1984"));
    EXPECT_EQ(p.Errors(), 0);
    // A plain projection carries parameters only.
    p.Lambda = 0.1;
    EXPECT_FALSE(p.ConvertForward());
    EXPECT_TRUE(std::isinf(p.X));
}

TEST(ForwardPrepare, SnapsAndRejectsAtTheLimits) {
    TLatLongProjection p;
    // Latitudes up to 5e-12 beyond a pole are snapped onto it, while 2e-11 beyond is refused. A
    // lambda of exactly 10 is still allowed, and NaN is refused in either coordinate. phiOut is
    // read only for accepted rows.
    struct {
        double lambda, phi;
        bool accepted;
        double phiOut;
    } cases[] = {
        {0, M_PI / 2 + 5e-12, true, M_PI / 2},
        {0, -M_PI / 2 - 5e-12, true, -M_PI / 2},
        {0, M_PI / 2 + 2e-11, false, 0},
        {10.000001, 0, false, 0},
        {-10.000001, 0, false, 0},
        {10, 0, true, 0},
        {std::nan(""), 0, false, 0},
        {0, std::nan(""), false, 0},
    };
    for (const auto& c : cases) {
        // One projection serves all rows, so the accepted lambda of 10 after three refusals also
        // shows that a failure does not block the next conversion.
        p.Lambda = c.lambda;
        p.Phi = c.phi;
        EXPECT_EQ(p.ConvertForward(), c.accepted) << c.lambda << " " << c.phi;
        if (c.accepted) {
            // This projection passes phi through to Y, which makes the snapped latitude visible.
            EXPECT_EQ(p.Y, c.phiOut);
        } else {
            EXPECT_EQ(p.Errors(), ProjectionError::OutOfRange);
            EXPECT_TRUE(std::isinf(p.X) && std::isinf(p.Y));
        }
    }
}

TEST(Kernels, MeridianDistanceInvertsAndAuthalicQOnASphere) {
    TLatLongProjection p;
    // The coefficients depend only on the squared eccentricity; the forward and inverse calls must
    // share the same set.
    double en[5];
    ASSERT_TRUE(p.MeridianCoefficients(p.EccentricitySquared(), en));
    for (double phi = -1.57; phi < 1.57; phi += 0.0731) {
        const double m = TCustomProjection::MeridianDistance(phi, std::sin(phi), std::cos(phi), en);
        EXPECT_NEAR(TCustomProjection::InverseMeridianDistance(m, p.EccentricitySquared(), en), phi, 1e-11);
    }
    // So small an eccentricity counts as a sphere, where q is 2 sin φ; hence the exact comparison.
    EXPECT_EQ(p.AuthalicQ(1, 5e-8, std::sin(0.7)), 2 * std::sin(0.7));
    // Conformal t and its inverse; with e = 0 one iteration suffices.
    for (double phi : {-1.2, -0.3, 0.0, 0.5, 1.4}) {
        const double e = p.Eccentricity();
        EXPECT_NEAR(p.LatitudeFromT(TCustomProjection::ConformalT(phi, std::sin(phi), e), e), phi, 1e-10);
        EXPECT_NEAR(p.LatitudeFromT(TCustomProjection::ConformalT(phi, std::sin(phi), 0), 0), phi, 1e-12);
    }
    EXPECT_EQ(p.Errors(), 0);
}

TEST(Kernels, AuthalicToGeodeticInvertsTheAuthalicLatitude) {
    TLatLongProjection p;
    p.SetEllipsoid(QStringLiteral("Clarke 1866"));
    const double e = p.Eccentricity();
    // q at the pole, where sin φ = 1. Dividing by it scales q to the range −1 to 1 that asin
    // needs.
    const double qp = p.AuthalicQ(p.OneMinusEs(), e, 1);
    // Stops short of the poles, where asin magnifies rounding errors beyond the tight tolerance.
    for (double phi = -1.5; phi <= 1.5; phi += 0.1) {
        const double beta = std::asin(p.AuthalicQ(p.OneMinusEs(), e, std::sin(phi)) / qp);
        // AuthalicToGeodetic takes no eccentricity and works from the projection's own ellipsoid,
        // so beta must be built from the same p.
        EXPECT_NEAR(p.AuthalicToGeodetic(beta), phi, 1e-14);
    }
}

}  // namespace
