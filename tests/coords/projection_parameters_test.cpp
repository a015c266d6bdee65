// The rules of the projection parameter dialogs, without the widgets: angle
// text, meridians, the UTM zone rescale, parameters put into projections, and
// the settings written by Apply and read by the next creation.
#include "coords/ui/ProjectionParameters.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {
// Turns degrees into radians. The dialog values are in degrees, while the projections take Lambda
// and Phi and return their parallels and meridians in radians, so expected values are multiplied
// by this.
constexpr double kDeg = M_PI / 180;
// Two look-alike characters that both occur as a degree sign in angle text. The parser has to
// accept either one, while the sign supplied for the space bar is the second.
const QString kDeg1 = QString(QChar(0x00B0));  // °
const QString kOrd = QString(QChar(0x00BA));   // º
}  // namespace

// Runs each text through the parser and compares both the acceptance and the value. For example,
// 12º30'36" is 12 + 30/60 + 36/3600 = 12.51.
TEST(ProjectionParameters, AngleFromText) {
    // The less obvious rows: spaces around numbers and signs are ignored; -0°30' must give -0.5,
    // so the sign has to come from the text, since a whole part of minus zero is lost as an
    // integer; and 30'15 without the closing seconds sign is rejected rather than read as 15
    // seconds.
    const struct {
        QString text;
        std::optional<double> expected;
    } kCases[] = {
        {QStringLiteral("12") + kOrd + QStringLiteral("30'36\""), 12.51},
        {QStringLiteral(" 12 ") + kDeg1 + QStringLiteral(" 30 ' 36 \" "), 12.51},
        {QStringLiteral("12.51"), 12.51},
        {QStringLiteral("-12") + kOrd + QStringLiteral("30'"), -12.5},
        {QStringLiteral("-0") + kDeg1 + QStringLiteral("30'"), -0.5},
        {QStringLiteral("45") + kDeg1, 45.0},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("12") + kDeg1 + QStringLiteral("x'"), std::nullopt},
        {QStringLiteral("12") + kDeg1 + QStringLiteral("30'15"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : kCases) {
        const auto v = AngleFromText(c.text);
        // This has to be an ASSERT: the value check below dereferences the expected value whenever
        // the parser returned one.
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (v) {
            EXPECT_NEAR(*v, *c.expected, 1e-12) << c.text.toStdString();
        }
    }
}

// The next sign depends on the signs already in the text: first degrees, then minutes, then
// seconds. Once the seconds are closed the space bar gives an ordinary space. Text typed with
// either degree character continues in the same way.
TEST(ProjectionParameters, SpaceBarSign) {
    EXPECT_EQ(AngleNextSign(QStringLiteral("12")), kOrd);
    EXPECT_EQ(AngleNextSign(QStringLiteral("12") + kOrd + QStringLiteral("30")), QStringLiteral("'"));
    EXPECT_EQ(AngleNextSign(QStringLiteral("12") + kDeg1 + QStringLiteral("30'36")), QStringLiteral("\""));
    EXPECT_EQ(AngleNextSign(QStringLiteral("12") + kDeg1 + QStringLiteral("30'36\"")), QStringLiteral(" "));
}

TEST(ProjectionParameters, MeridianAndZoneRescale) {
    // The minutes follow the sign of the degrees, so -10 and 30 give -(10 + 30/60) = -10.5 and not
    // -9.5.
    EXPECT_DOUBLE_EQ(MeridianFromDMS(-10, 30, 0), -10.5);
    EXPECT_DOUBLE_EQ(MeridianFromDMS(0, 30, 0), 0.5);
    // The zone is scaled by the ratio of the widths: 31 * 6 / 3 = 62, and back 62 * 3 / 6 = 31.
    // The maximum is 360 divided by the new width, so 120 for 3° and 60 for 6°. An unchanged width
    // leaves the zone alone.
    const struct {
        int zone, from, to, maximum, expected;
    } kCases[] = {{31, 6, 3, 120, 62}, {62, 3, 6, 60, 31}, {60, 6, 3, 120, 120}, {120, 3, 6, 60, 60}, {1, 6, 6, 60, 1}};
    for (const auto& c : kCases) {
        const auto r = RescaleUTMZone(c.zone, c.from, c.to);
        EXPECT_EQ(r.Maximum, c.maximum);
        EXPECT_EQ(r.Zone, c.expected);
    }
}

TEST(ProjectionParameters, ApplyParametersByName) {
    // One set of values serves all the cases below. ApplyParameters must pick the fields that
    // belong to the kind of projection it is given, so the values mostly differ between kinds to
    // expose a mix-up.
    TProjectionParameters v;
    v.LatLongButton = 2;
    v.UTMZone = 62;
    v.UTMZoneWidth = 3;
    v.UTMFalseNorthing = QStringLiteral("100");
    v.Albers = {QStringLiteral("29") + kDeg1 + QStringLiteral("30'"), QStringLiteral("45.5"), QStringLiteral("23"),
                QStringLiteral("-96"), QStringLiteral("10"), QStringLiteral("20")};
    v.Lambert = {QStringLiteral("33"), QStringLiteral("45"), QStringLiteral("23"), QStringLiteral("-96"),
                 QStringLiteral("0"), QStringLiteral("0")};
    v.MercatorDeg = -10;
    v.MercatorMin = 30;
    v.MercatorFalseEasting = QStringLiteral("500000");
    v.StereographicDeg = 20;
    // Entered without a sign; the pole passed to ApplyParameters decides whether it becomes 71 or
    // -71.
    v.StereographicParallel = 71;

    // Gives each case a fresh projection with a false easting that no successful case expects. The
    // last block looks for the same 123 to show that a rejected call wrote nothing.
    auto make = [](const char* name) {
        auto p = TKVRProjectionBuilder::Create(QString::fromLatin1(name));
        p->SetFalseEasting(123);  // reset by every kind
        return p;
    };
    {
        auto p = make("LatLon");
        ASSERT_TRUE(ApplyParameters(*p, v, TPole::poNorthing, TProjectionSide::Source));
        EXPECT_EQ(p->LatLongStorage(), TLatLongStorageType::stDecimalSec);
    }
    {
        auto p = make("UTM");
        ASSERT_TRUE(ApplyParameters(*p, v, TPole::poNorthing, TProjectionSide::Target));
        EXPECT_EQ(p->UTMZone(), 62);
        EXPECT_EQ(p->UTMZoneWidth(), 3);
        // UTM is the one kind here that gets 0.9996; the other kinds whose scale factor is checked
        // get 1.
        EXPECT_DOUBLE_EQ(p->ScaleFactor(), 0.9996);
        EXPECT_DOUBLE_EQ(p->FalseEasting(), 500000);
        // Zone 62 of the 3° grid is a valid zone.
        p->Lambda = 5 * kDeg;
        // With 3° zones counted from 180° west, zone 62 runs from 3° to 6° east, so the longitude
        // of 5° lies inside it. The number would be out of range for 6° zones, of which there are
        // 60.
        p->Phi = 45 * kDeg;
        EXPECT_TRUE(p->ConvertForward());
    }
    for (const char* name : {"Albers Equal Area", "Lambert Conformal Conic", "Lambert Equal Area"}) {
        SCOPED_TRACE(name);
        auto p = make(name);
        ASSERT_TRUE(ApplyParameters(*p, v, TPole::poNorthing, TProjectionSide::Source));
        // The Albers projection reads its own fields and both Lambert projections share the other
        // set. Latitude of origin and central meridian are 23 and -96 in both, so only the
        // parallel and the false easting need a choice.
        const bool albers = QString::fromLatin1(name).contains(QLatin1String("Albers"));
        EXPECT_NEAR(p->StandardParallel_1(), (albers ? 29.5 : 33) * kDeg, 1e-15);
        EXPECT_NEAR(p->CentralLatitude(), 23 * kDeg, 1e-15);
        EXPECT_NEAR(p->CentralMeridian(), -96 * kDeg, 1e-15);
        EXPECT_DOUBLE_EQ(p->FalseEasting(), albers ? 10 : 0);
        EXPECT_DOUBLE_EQ(p->ScaleFactor(), 1);
    }
    {
        auto p = make("Equatorial Mercator");
        ASSERT_TRUE(ApplyParameters(*p, v, TPole::poNorthing, TProjectionSide::Source));
        EXPECT_NEAR(p->CentralMeridian(), -10.5 * kDeg, 1e-15);
        EXPECT_DOUBLE_EQ(p->FalseEasting(), 500000);
        EXPECT_DOUBLE_EQ(p->ScaleFactor(), 1);
    }
    // Stereographic and Cassini: the pole gives the sign of the latitude of
    // origin; a western source turns a positive meridian west.
    const struct {
        const char* name;
        TPole pole;
        TProjectionSide side;
        bool west;
        double lat0, lon0;
    } kPoleCases[] = {
        {"Stereographic", TPole::poNorthing, TProjectionSide::Source, false, 71, 20},
        {"Stereographic", TPole::poSouthing, TProjectionSide::Target, true, -71, 20},
        {"Cassini", TPole::poSouthing, TProjectionSide::Source, true, -71, -20},
        {"Cassini", TPole::poNorthing, TProjectionSide::Target, false, 71, 20},
    };
    for (const auto& c : kPoleCases) {
        auto p = make(c.name);
        // Set before the parameters are applied, so that the meridian of a western source can be
        // turned.
        p->SetHemisphere(c.west ? THemisphere::hsWesting : THemisphere::hsEasting);
        ASSERT_TRUE(ApplyParameters(*p, v, c.pole, c.side));
        EXPECT_NEAR(p->CentralLatitude(), c.lat0 * kDeg, 1e-15) << c.name;
        EXPECT_NEAR(p->CentralMeridian(), c.lon0 * kDeg, 1e-15) << c.name;
        EXPECT_DOUBLE_EQ(p->ScaleFactor(), 1);
    }
    // A value that is not an angle changes nothing.
    v.Albers.Phi2 = QStringLiteral("north");
    auto p = make("Albers Equal Area");
    // The other Albers fields are still valid, so every angle has to be parsed before the first
    // setter runs. An unchanged version number covers the parameters that are not compared one by
    // one.
    const uint64_t version = p->ParameterVersion();
    EXPECT_FALSE(ApplyParameters(*p, v, TPole::poNorthing, TProjectionSide::Source));
    EXPECT_EQ(p->ParameterVersion(), version);
    EXPECT_DOUBLE_EQ(p->FalseEasting(), 123);
}

// Snyder's conformal conic example with the scale factor these dialogs set:
// 1,894,410.9 m, 1,564,649.5 m (Map Projections: A Working Manual, p. 296).
TEST(ProjectionParameters, ConformalConicIsTrueToScale) {
    TProjectionParameters v;
    v.Lambert = {QStringLiteral("33"), QStringLiteral("45"), QStringLiteral("23"), QStringLiteral("-96"),
                 QStringLiteral("0"), QStringLiteral("0")};
    auto p = TKVRProjectionBuilder::Create(QStringLiteral("Lambert Conformal Conic"));
    // The expected coordinates hold for this ellipsoid only, so applying the dialog values must
    // leave it in place.
    p->SetEllipsoid(QStringLiteral("Clarke 1866"));
    ASSERT_TRUE(ApplyParameters(*p, v, TPole::poNorthing, TProjectionSide::Target));
    p->Lambda = -75 * kDeg;
    p->Phi = 35 * kDeg;
    ASSERT_TRUE(p->ConvertForward());
    // The tolerance is half of the last printed digit. A scale factor of 0.9996 in place of 1
    // would shift this easting by about 758 m.
    EXPECT_NEAR(p->X, 1894410.9, 0.05);
    EXPECT_NEAR(p->Y, 1564649.5, 0.05);
}

TEST(ProjectionParameters, SettingsWrittenAreReadByTheNextCreation) {
    QTemporaryDir dir;
    TRYNRegIniFile store(dir.filePath(QStringLiteral("settings.ini")), QStringLiteral("Ostrel"));
    TProjectionParameters v;
    v.UTMZone = 11;
    // Kept as text and not as a number, so the degree sign itself has to survive being written to
    // the file and read back.
    v.Lambert.Phi1 = QStringLiteral("33") + kDeg1;
    v.StereographicParallel = 60;
    v.DatumShiftY = QStringLiteral("4.5");
    v.Save(&store);

    TKVRTransformProjections converter;
    converter.SetFromProjectionName(QStringLiteral("LatLon"));
    converter.SetToProjectionName(QStringLiteral("UTM"));
    converter.Source().SetDatumName(QStringLiteral("NAD27"));
    converter.Source().SetEllipsoid(QStringLiteral("Clarke 1866"));
    converter.Source().SetDatumRegion(QStringLiteral("USA - CONUS - onshore"));
    converter.Source().DatumShiftX = -8;
    converter.Source().DatumShiftY = 160;
    converter.Source().DatumShiftZ = 176;
    converter.Target().SetNorthing(false);
    // The dialog values and the converter go into the same store through separate calls, and
    // neither may overwrite what the other wrote.
    SaveProjectionSettings(converter, &store);

    // A second object on the same path plays the part of the next creation, with fresh records to
    // load into.
    TRYNRegIniFile again(dir.filePath(QStringLiteral("settings.ini")), QStringLiteral("Ostrel"));
    TProjectionParameters w;
    w.Load(&again);
    EXPECT_EQ(w.UTMZone, 11);
    EXPECT_EQ(w.Lambert.Phi1, v.Lambert.Phi1);
    EXPECT_EQ(w.StereographicParallel, 60);
    EXPECT_EQ(w.DatumShiftY, QStringLiteral("4.5"));
    // Reads the key directly, so renaming it in both the saving and the loading code would still
    // fail here instead of silently dropping existing settings.
    EXPECT_EQ(again.ReadString(QStringLiteral("Projections"), QStringLiteral("FromProjectionName"), QString()),
              QStringLiteral("LatLon"));

    TKVRTransformProjections next;
    LoadProjectionSettings(next, &again);
    EXPECT_TRUE(next.Source().IsGeographic());
    EXPECT_EQ(next.Source().DatumName(), QStringLiteral("NAD27"));
    EXPECT_EQ(next.Source().Ellipsoid(), QStringLiteral("Clarke 1866"));
    // Never set by this test: the axis has to follow from the ellipsoid name that was loaded.
    EXPECT_DOUBLE_EQ(next.Source().MajorAxis(), 6378206.4);
    EXPECT_EQ(next.Source().DatumRegion(), QStringLiteral("USA - CONUS - onshore"));
    EXPECT_EQ(next.Source().DatumShiftZ, 176);
    EXPECT_EQ(next.Target().ProjectionType(), TProjectionType::projUTM);
    EXPECT_FALSE(next.Target().Northing());
    // The target's datum was not set before saving, so it must come back as the default and not
    // pick up the source's NAD27.
    EXPECT_EQ(next.Target().DatumName(), QStringLiteral("WGS 1984"));

    // Without a store nothing is read or written.
    TProjectionParameters none;
    none.Load(nullptr);
    none.Save(nullptr);
    // The zone a new record starts with, left as it was by the load without a store.
    EXPECT_EQ(none.UTMZone, 1);
}
