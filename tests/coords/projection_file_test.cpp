// Reading projection files: both text flavours, units, datum shifts, and
// files that cannot be used.
#include "coords/ProjectionsUnit.h"

#include "coords/AlbersUnit.h"
#include "coords/LambertConformalUnit.h"
#include "coords/LatLongUnit.h"
#include "coords/TransverseMercatorUnit.h"
#include "model/ErrorReporter.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Feeds projection files to ReadProjectionFile and checks the resulting class, its parameters and
// the messages reported. On success the caller's pointer holds an object of the class that fits
// the file; on failure it keeps the object it had. Angles are held in radians, hence this factor,
// and lengths in metres. Larger samples come from the test data folder, small ones are written to
// a temporary folder by the fixture. The last two tests use the unit names and the projection
// builder without a file.
constexpr double kDeg = M_PI / 180;

// The macro must expand to a string literal, since it is joined to the neighbouring literal at
// compile time.
QString Fixture(const char* name) { return QStringLiteral(OSTREL_TEST_DATA "/coords/") + QString::fromLatin1(name); }

class ProjectionFile : public testing::Test {
protected:
    void SetUp() override {
        auto reporter = std::make_unique<TRecordingReporter>();
        // Kept as a raw pointer because the next line gives the reporter away; it is valid until
        // TearDown puts the previous one back.
        m_Reporter = reporter.get();
        m_Previous = SetErrorReporter(std::move(reporter));
    }
    void TearDown() override { SetErrorReporter(std::move(m_Previous)); }

    // Writes text to a file of the given name in a temporary folder.
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = m_Dir.filePath(name);
        QFile f(path);
        // ASSERT_TRUE cannot be used here: it returns without a value, and this function returns a
        // QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The file is closed and flushed when f goes out of scope, so the reader finds the
        // complete text.
        return path;
    }

    TRecordingReporter* m_Reporter = nullptr;
    std::unique_ptr<TErrorReporter> m_Previous;
    QTemporaryDir m_Dir;
};

TEST_F(ProjectionFile, EsriTransverseMercator) {
    // Starts from an existing base object, whereas the following tests start from an empty
    // pointer; the reader must cope with both.
    std::unique_ptr<TKVRProjection> p = std::make_unique<TKVRProjection>();
    ASSERT_TRUE(ReadProjectionFile(p, Fixture("utm11n_esri.prj")));
    ASSERT_NE(dynamic_cast<TTransverseMercatorProjection*>(p.get()), nullptr);
    EXPECT_EQ(p->ProjectionName(), QStringLiteral("Transverse_Mercator"));
    EXPECT_EQ(p->Ellipsoid(), QStringLiteral("GRS 80"));
    EXPECT_EQ(p->MajorAxis(), 6378137);
    // The inverse is compared because ellipsoids are defined by 1/f, here 298.257222101.
    EXPECT_NEAR(1 / p->Flattening(), 298.257222101, 1e-9);
    EXPECT_DOUBLE_EQ(p->CentralMeridian(), -117 * kDeg);
    EXPECT_EQ(p->FalseEasting(), 500000);
    EXPECT_EQ(p->ScaleFactor(), 0.9996);
    EXPECT_EQ(p->Units(), QStringLiteral("meter"));
    EXPECT_EQ(p->UnitDivisor(), 1);
    EXPECT_TRUE(m_Reporter->Messages.isEmpty());
    // Converts: the zone's central meridian maps to the false easting.
    p->Lambda = -117 * kDeg;
    // On the central meridian the distance east is zero at any latitude, so X must be the false
    // easting alone.
    p->Phi = 34 * kDeg;
    ASSERT_TRUE(p->ConvertForward());
    EXPECT_NEAR(p->X, 500000, 1e-9);
}

TEST_F(ProjectionFile, EsriAlbersIsKnown) {
    std::unique_ptr<TKVRProjection> p;
    ASSERT_TRUE(ReadProjectionFile(p, Fixture("conus_albers_esri.prj")));
    ASSERT_NE(dynamic_cast<TAlbersProjection*>(p.get()), nullptr);
    EXPECT_DOUBLE_EQ(p->StandardParallel_1(), 29.5 * kDeg);
    EXPECT_DOUBLE_EQ(p->StandardParallel_2(), 45.5 * kDeg);
    EXPECT_DOUBLE_EQ(p->CentralLatitude(), 23 * kDeg);
    EXPECT_TRUE(m_Reporter->Messages.isEmpty());
}

TEST_F(ProjectionFile, OgcLambertInFeetWithSevenParameterShift) {
    std::unique_ptr<TKVRProjection> p;
    ASSERT_TRUE(ReadProjectionFile(p, Fixture("ca6_ogc_feet.prj")));
    ASSERT_NE(dynamic_cast<TLambertConformalProjection*>(p.get()), nullptr);
    EXPECT_DOUBLE_EQ(p->StandardParallel_1(), 33.88333333333333 * kDeg);
    EXPECT_DOUBLE_EQ(p->CentralLatitude(), 32.16666666666666 * kDeg);
    EXPECT_DOUBLE_EQ(p->CentralMeridian(), -116.25 * kDeg);
    // The linear unit is the projected system's own, and the false easting is kept in metres.
    EXPECT_EQ(p->Units(), QStringLiteral("us survey foot"));
    // This factor has more digits than the one SetUnits gives for "us survey feet" in
    // DivisorFollowsTheName, so the two must not be swapped.
    EXPECT_EQ(p->UnitDivisor(), 0.3048006096012192);
    // 2,000,000 US survey feet times the factor is about 609,601.219 m.
    EXPECT_NEAR(p->FalseEasting(), 2000000 * 0.3048006096012192, 1e-6);
    EXPECT_EQ(p->ScaleFactor(), 1);
    EXPECT_EQ(p->Ellipsoid(), QStringLiteral("Clarke 1866"));
    EXPECT_EQ(p->MajorAxis(), 6378206.4);
    EXPECT_EQ(p->DatumShiftX, -8);
    EXPECT_EQ(p->DatumShiftY, 160);
    EXPECT_EQ(p->DatumShiftZ, 176);
    EXPECT_TRUE(m_Reporter->Messages.isEmpty());  // rotation terms are all zero
}

TEST_F(ProjectionFile, GeographicFileGivesLatLongWithoutMessage) {
    std::unique_ptr<TKVRProjection> p;
    ASSERT_TRUE(ReadProjectionFile(p, Fixture("wgs84_geographic.prj")));
    ASSERT_NE(dynamic_cast<TLatLongProjection*>(p.get()), nullptr);
    EXPECT_EQ(p->Units(), QStringLiteral("degree"));
    // For a geographic system the divisor is the size of a degree in radians, not a length.
    EXPECT_EQ(p->UnitDivisor(), 0.0174532925199433);
    EXPECT_EQ(p->Ellipsoid(), QStringLiteral("WGS 1984"));
    EXPECT_TRUE(m_Reporter->Messages.isEmpty());
}

TEST_F(ProjectionFile, SpellingsDecimalsAndSpheres) {
    // Lower-case OGC names, a decimal TOWGS84 with rotations, a sphere, an
    // unknown ellipsoid name, read under a comma-decimal locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The upper-case extension must be accepted; BadFilesLeaveTheProjectionAsItWas shows that a
    // .txt file is turned down.
    const QString path = Write(QStringLiteral("sphere.PRJ"),
                               "PROJCS[\"x\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"My_Sphere\",6370997,0],"
                               "TOWGS84[12.5,-3.25,7,0.1,0,0,1.2]],UNIT[\"Degree\",0.0174532925199433]],"
                               "PROJECTION[\"Lambert_Azimuthal_Equal_Area\"],PARAMETER[\"LATITUDE_OF_CENTER\",52.5],"
                               "PARAMETER[\"longitude_of_center\",10.25],PARAMETER[\"False_Easting\",4321000],"
                               "UNIT[\"Meter\",1]]");
    std::unique_ptr<TKVRProjection> p;
    // The result is stored, not asserted at once, because a failing ASSERT would leave the test
    // before the process-wide locale is set back and so disturb later tests.
    const bool read = ReadProjectionFile(p, path);
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(read);
    EXPECT_EQ(p->ProjectionType(), TProjectionType::projLambertEqualArea);
    // Underscores in the ellipsoid name become spaces, also for a name that is not in the list of
    // known ones.
    EXPECT_EQ(p->Ellipsoid(), QStringLiteral("My Sphere"));
    // A zero in the place of the inverse flattening stands for a sphere. It must not be inverted,
    // and the flattening and eccentricity are both zero.
    EXPECT_EQ(p->Flattening(), 0);
    EXPECT_EQ(p->EccentricitySquared(), 0);
    EXPECT_EQ(p->MajorAxis(), 6370997);
    // The parameter names in the text are in upper, lower and mixed case, so they have to be
    // matched without regard to case.
    EXPECT_DOUBLE_EQ(p->CentralLatitude(), 52.5 * kDeg);
    EXPECT_DOUBLE_EQ(p->CentralMeridian(), 10.25 * kDeg);
    EXPECT_EQ(p->DatumShiftX, 12.5);
    EXPECT_EQ(p->DatumShiftY, -3.25);
    ASSERT_EQ(m_Reporter->Messages.size(), 1);  // rotations are ignored, with a warning
    EXPECT_EQ(m_Reporter->Kinds[0], TMessageKind::mkWarning);
}

TEST_F(ProjectionFile, UnsupportedProjectionIsDowngradedWithMessage) {
    const QString path = Write(QStringLiteral("hotine.prj"),
                               "PROJCS[\"x\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
                               "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Hotine_Oblique_Mercator\"],UNIT[\"Meter\",1]]");
    std::unique_ptr<TKVRProjection> p;
    ASSERT_TRUE(ReadProjectionFile(p, path));
    ASSERT_NE(dynamic_cast<TLatLongProjection*>(p.get()), nullptr);
    // Reading succeeds, and the original name is kept although the object is a plain
    // latitude/longitude projection.
    EXPECT_EQ(p->ProjectionName(), QStringLiteral("Hotine_Oblique_Mercator"));
    ASSERT_EQ(m_Reporter->Messages.size(), 1);
    EXPECT_TRUE(m_Reporter->Messages[0].startsWith(
        QStringLiteral("Projection Hotine_Oblique_Mercator found in your \".prj\" file is not supported.\r\n\r\n")));
    EXPECT_EQ(m_Reporter->Kinds[0], TMessageKind::mkInformation);
}

TEST_F(ProjectionFile, BadFilesLeaveTheProjectionAsItWas) {
    // The flag tells whether a message is due: a missing file and a foreign extension fail
    // silently, unusable content is reported once. In "1,5" the comma separates values, so the
    // parameter has one too many. The last case opens 5000 nested brackets without closing them,
    // which the parser must refuse without running out of stack.
    struct {
        QString path;
        bool reported;
    } cases[] = {
        {Fixture("empty.prj"), true},
        {Fixture("truncated.prj"), true},
        {Fixture("binary.prj"), true},
        {Fixture("missing.prj"), false},
        {Write(QStringLiteral("utm.txt"), "GEOGCS[\"g\",UNIT[\"Degree\",0.0174532925199433]]"), false},
        {Write(QStringLiteral("badnum.prj"),
               "PROJCS[\"x\",GEOGCS[\"g\"],PROJECTION[\"Mercator\"],PARAMETER[\"Central_Meridian\",1,5]]"),
         true},
        {Write(QStringLiteral("badnum2.prj"),
               "PROJCS[\"x\",GEOGCS[\"g\"],PROJECTION[\"Mercator\"],PARAMETER[\"Central_Meridian\",abc]]"),
         true},
        {Write(QStringLiteral("noaxes.prj"), "GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"Unknown\"]]]"), true},
        {Write(QStringLiteral("badunit.prj"),
               "PROJCS[\"x\",GEOGCS[\"g\"],PROJECTION[\"Mercator\"],UNIT[\"Furlong\",-3]]"),
         true},
        {Write(QStringLiteral("other.prj"), "VERT_CS[\"h\",UNIT[\"Meter\",1]]"), true},
        {Write(QStringLiteral("trailing.prj"), "GEOGCS[\"g\"]]]"), true},
        {Write(QStringLiteral("deep.prj"), QByteArray("A[").repeated(5000)), true},
    };
    for (const auto& c : cases) {
        m_Reporter->Clear();
        auto original = std::make_unique<TKVRProjection>();
        // A value unlike the default marks the object, and the saved address shows that it was not
        // replaced by an equal one.
        original->SetCentralMeridian(0.5);
        TKVRProjection* before = original.get();
        EXPECT_FALSE(ReadProjectionFile(original, c.path)) << c.path.toStdString();
        EXPECT_EQ(original.get(), before);
        EXPECT_EQ(original->CentralMeridian(), 0.5);
        EXPECT_EQ(m_Reporter->Messages.size(), c.reported ? 1 : 0) << c.path.toStdString();
    }
}

TEST(ProjectionUnits, DivisorFollowsTheName) {
    TKVRProjection p;
    p.SetUnits(QStringLiteral("US Survey FEET"));
    // The name is stored in lower case, and the divisor is found whatever the case of the input.
    EXPECT_EQ(p.Units(), QStringLiteral("us survey feet"));
    EXPECT_EQ(p.UnitDivisor(), 0.30480060960122);
    p.SetUnits(QStringLiteral("Degree"));
    EXPECT_EQ(p.UnitDivisor(), 0.0174532925199433);
    p.SetUnits(QStringLiteral("Meter"));
    EXPECT_EQ(p.UnitDivisor(), 1);
}

// Case, underscores and spaces make no difference to the class chosen, and an empty name gives
// latitude/longitude. The projection keeps the name exactly as it was passed in.
TEST(ProjectionBuilder, NamesAndClasses) {
    const struct {
        const char* name;
        TProjectionType type;
    } cases[] = {
        {"UTM", TProjectionType::projUTM},
        {"Albers_Equal_Area", TProjectionType::projAlbersEqualArea},
        {"lambert conformal conic", TProjectionType::projLambertConformal},
        {"Lambert Equal Area", TProjectionType::projLambertEqualArea},
        {"Cassini", TProjectionType::projCassini},
        {"Equatorial Mercator", TProjectionType::projEquatorialMercator},
        {"Stereographic", TProjectionType::projStereographic},
        {"LatLon", TProjectionType::projLatLon},
        {"", TProjectionType::projLatLon},
    };
    for (const auto& c : cases) {
        auto p = TKVRProjectionBuilder().Build(QString::fromLatin1(c.name));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ProjectionType(), c.type) << c.name;
        EXPECT_EQ(p->ProjectionName(), QString::fromLatin1(c.name));
        // Clone keeps class and parameters.
        p->SetCentralMeridian(0.25);
        auto copy = p->Clone();
        // typeid applied to references gives the class of the object itself, so a Clone that
        // returned a mere TKVRProjection would be noticed.
        const auto& made = *copy;
        const auto& original = *p;
        EXPECT_EQ(typeid(made), typeid(original));
        EXPECT_EQ(copy->CentralMeridian(), 0.25);
    }
    EXPECT_EQ(TKVRProjectionBuilder::Create(QStringLiteral("Transverse_Mercator"))->ProjectionName(),
              QStringLiteral("Transverse_Mercator"));
    // Create returns null for a name it does not know, so its callers have to check the result.
    EXPECT_EQ(TKVRProjectionBuilder::Create(QStringLiteral("Robinson")), nullptr);
}

}  // namespace
