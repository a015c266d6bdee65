// Writing projection files: the text reads back through our reader and through
// GDAL, and points projected with it agree with GDAL's.
#include "coords/ProjectionsUnit.h"

#include "model/ErrorReporter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Builds a projection from each row of a table, writes it as projection text and checks that the
// text still describes the same projection. One test reads the text back with TKVRProjectionInfo
// and projects a point with both objects; another hands the written file to the GDAL tools and
// compares their result with ours. The last test covers geographic text and a storage type that
// cannot be written. The table is in degrees and metres, and Make and Forward convert the angles
// to radians.
constexpr double kDeg = M_PI / 180;

struct TCase {
    const char* label;
    const char* name;       // projection name for the factory
    const char* ellipsoid;
    double dx, dy, dz;      // datum shift
    double lon0, lat0, phi1, phi2, fe, fn;  // degrees, metres
    // Zero means that no zone is set; the rows that are not UTM use the central meridian given
    // above.
    int zone;
    bool south;
    double lon, lat;        // test point
    double x, y;            // expected, from gdaltransform (see below)
};

// Expected x, y from GDAL 3.6 / PROJ 9.1 with the .prj this writer gives:
//   echo "<lon> <lat>" | gdaltransform -output_xy
//     -s_srs "+proj=longlat +a=<a> +rf=<1/f> +towgs84=<dx>,<dy>,<dz>"
//     -t_srs "$(gdalsrsinfo -o proj4 case.prj)"
// with " +approx" added to the target for UTM (the series used here), as
// GdalReadsTheWrittenFile below does. The Albers and conformal conic cases are
// Snyder's examples (the latter 1,894,410.9 m, 1,564,649.5 m in his book).
const TCase kCases[] = {
    {"utm11n", "UTM", "WGS 84", 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, false, -117.5, 34.2, 453934.362642942, 3784444.92250649},
    {"utm55s", "UTM", "WGS 84", 0, 0, 0, 0, 0, 0, 0, 0, 0, 55, true, 148.0, -35.3, 590918.90145223, 6093228.74175015},
    {"albers", "Albers Equal Area", "Clarke 1866", -8, 160, 176, -96, 23, 29.5, 45.5, 0, 0, 0, false, -75, 35, 1885472.72581347, 1535925.00498364},
    {"lcc", "Lambert Conformal Conic", "Clarke 1866", -8, 160, 176, -96, 23, 33, 45, 0, 0, 0, false, -75, 35, 1894410.89835706, 1564649.47849565},
    {"laea", "Lambert Equal Area", "WGS 84", 0, 0, 0, 10, 52, 0, 0, 4321000, 3210000, 0, false, 5, 50, 3962799.45095846, 2999718.85315891},
    {"mercator", "Equatorial Mercator", "International 1924", -87, -98, -121, 10, 0, 0, 0, 500000, 0, 0, false, 12, 45, 722647.743139392, 5591388.07392234},
    {"stereo", "Stereographic", "WGS 84", 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, false, 30, 75, 842329.071284635, -1458956.74815729},
    {"cassini", "Cassini", "Clarke 1866", -8, 160, 176, -61.333333333333, 10.4416666666667, 0, 0, 86501.46392,
     65379.0134, 0, false, -61, 10.5, 122991.100691248, 71850.2742161868},
};

// Turns a table row into a projection object. Parameters that a projection does not use are zero
// in the table and are set all the same.
std::unique_ptr<TKVRProjection> Make(const TCase& c) {
    auto p = TKVRProjectionBuilder::Create(QString::fromLatin1(c.name));
    EXPECT_TRUE(p);
    p->SetEllipsoid(QString::fromLatin1(c.ellipsoid));
    p->SetDatumName(QStringLiteral("Test datum"));
    p->DatumShiftX = c.dx;
    p->DatumShiftY = c.dy;
    p->DatumShiftZ = c.dz;
    // UTM has a scale of 0.9996 on its central meridian; the other rows are computed at true
    // scale.
    p->SetScaleFactor(p->ProjectionType() == TProjectionType::projUTM ? 0.9996 : 1.0);
    p->SetCentralMeridian(c.lon0 * kDeg);
    p->SetCentralLatitude(c.lat0 * kDeg);
    p->SetStandardParallel_1(c.phi1 * kDeg);
    p->SetStandardParallel_2(c.phi2 * kDeg);
    p->SetFalseEasting(c.fe);
    p->SetFalseNorthing(c.fn);
    // UTM rows leave lon0 at 0 because the zone fixes the meridian: zone 11 is centred on 11 * 6 -
    // 183 = -117 degrees. The test point at -117.5 lies west of it, so its easting is below
    // 500,000.
    if (c.zone) {
        p->SetUTMZone(c.zone);
        p->SetUTMZoneFixed(true);
    }
    p->SetNorthing(!c.south);
    return p;
}

// The projection object carries both input and output in its own fields, so a call overwrites the
// previous point. On failure x and y stay as they were.
bool Forward(TKVRProjection& p, double lon, double lat, double& x, double& y) {
    p.Lambda = lon * kDeg;
    p.Phi = lat * kDeg;
    if (!p.ConvertForward()) return false;
    x = p.X;
    y = p.Y;
    return true;
}

// Gives an empty string when the program is not on the search path.
QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

}  // namespace

TEST(ProjectionFileWriter, WrittenTextReadsBackAndProjectsAsGdal) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        auto p = Make(c);
        const auto text = ProjectionToWkt(*p);
        ASSERT_TRUE(text);
        double x = 0, y = 0;
        ASSERT_TRUE(Forward(*p, c.lon, c.lat, x, y));
        // Coordinates are in metres, so the tolerance is one millimetre.
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(y, c.y, 1e-3);

        auto read = TKVRProjectionInfo().ReadText(*text);
        ASSERT_TRUE(read);
        EXPECT_DOUBLE_EQ(read->DatumShiftX, c.dx);
        EXPECT_DOUBLE_EQ(read->DatumShiftZ, c.dz);
        EXPECT_NEAR(read->MajorAxis(), p->MajorAxis(), 1e-6);
        // The hemisphere is set by hand on the projection read back, so this test does not show
        // whether the text carries it. It must be done before projecting, as the southern zone 55
        // row depends on it.
        read->SetNorthing(!c.south);
        double rx = 0, ry = 0;
        ASSERT_TRUE(Forward(*read, c.lon, c.lat, rx, ry));
        EXPECT_NEAR(rx, c.x, 1e-3);
        EXPECT_NEAR(ry, c.y, 1e-3);
        // Shifts are written only when there are some.
        EXPECT_EQ(text->contains(QLatin1String("TOWGS84")), c.dx != 0 || c.dy != 0 || c.dz != 0);
    }
}

// Every written file is taken by GDAL and gives the same projected point.
TEST(ProjectionFileWriter, GdalReadsTheWrittenFile) {
    const QString gdaltransform = Tool("gdaltransform");
    // A machine without GDAL skips the test instead of failing it.
    if (gdaltransform.isEmpty()) GTEST_SKIP() << "gdaltransform is not installed";
    QTemporaryDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        auto p = Make(c);
        const QString prj = dir.filePath(QString::fromLatin1(c.label) + QStringLiteral(".prj"));
        ASSERT_TRUE(WriteProjectionFile(*p, prj));
        QProcess info;
        info.start(Tool("gdalsrsinfo"), {QStringLiteral("-o"), QStringLiteral("proj4"), prj});
        ASSERT_TRUE(info.waitForFinished(30000));
        QString proj4 = QString::fromUtf8(info.readAllStandardOutput()).trimmed();
        // Quotes around the printed definition are not part of it and would upset the check of the
        // first characters.
        proj4.remove(QLatin1Char('\''));
        ASSERT_TRUE(proj4.startsWith(QLatin1String("+proj="))) << proj4.toStdString();
        if (QString::fromLatin1(c.name) == QLatin1String("UTM")) proj4 += QStringLiteral(" +approx");
        // Seventeen significant digits carry a double through text unchanged. The division needs a
        // flattening other than zero, so a sphere added to the table could not be passed this way.
        const QString source = QStringLiteral("+proj=longlat +a=%1 +rf=%2 +towgs84=%3,%4,%5 +no_defs")
                                   .arg(p->MajorAxis(), 0, 'g', 17)
                                   .arg(1 / p->Flattening(), 0, 'g', 17)
                                   .arg(c.dx)
                                   .arg(c.dy)
                                   .arg(c.dz);
        QProcess run;
        run.start(gdaltransform, {QStringLiteral("-s_srs"), source, QStringLiteral("-t_srs"), proj4,
                                  QStringLiteral("-output_xy")});
        ASSERT_TRUE(run.waitForStarted());
        // Longitude goes first, as a +proj=longlat source expects.
        run.write(QStringLiteral("%1 %2\n").arg(c.lon, 0, 'g', 17).arg(c.lat, 0, 'g', 17).toLatin1());
        // Closing the input tells the tool that no more points follow; otherwise it would keep
        // waiting and the wait below would time out.
        run.closeWriteChannel();
        ASSERT_TRUE(run.waitForFinished(30000));
        // simplified() drops the line end and folds runs of blanks, so splitting gives exactly the
        // two coordinates.
        const QStringList xy = QString::fromUtf8(run.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        ASSERT_EQ(xy.size(), 2) << proj4.toStdString();
        double x = 0, y = 0;
        // Compared with a fresh result of our own, not with the table, so this test holds even if
        // the expected values there are out of step.
        ASSERT_TRUE(Forward(*p, c.lon, c.lat, x, y));
        EXPECT_NEAR(xy[0].toDouble(), x, 1e-3) << proj4.toStdString();
        EXPECT_NEAR(xy[1].toDouble(), y, 1e-3) << proj4.toStdString();
        // Set this variable to print GDAL's values when rows are added to the table or changed.
        if (qEnvironmentVariableIsSet("OSTREL_PRINT_GDAL"))
            std::printf("GDAL %s %s %s\n", c.label, qPrintable(xy[0]), qPrintable(xy[1]));
    }
}

TEST(ProjectionFileWriter, GeographicTextAndStorage) {
    auto p = TKVRProjectionBuilder::Create(QStringLiteral("LatLon"));
    p->SetDatumName(QStringLiteral("NAD27"));
    p->SetEllipsoid(QStringLiteral("Clarke 1866"));
    p->DatumShiftX = -8;
    p->DatumShiftY = 160;
    p->DatumShiftZ = 176;
    const auto text = ProjectionToWkt(*p);
    ASSERT_TRUE(text);
    // The comparison stops before the inverse flattening, so its number of digits is left open.
    // Spaces in the ellipsoid name are written as underscores and turned back when read.
    EXPECT_TRUE(text->startsWith(QLatin1String("GEOGCS[\"GCS_NAD27\",DATUM[\"D_NAD27\",SPHEROID[\"Clarke_1866\",6378206.4,")));
    // Three shifts are followed by three rotations and a scale term, which are written as zero.
    EXPECT_TRUE(text->contains(QLatin1String("TOWGS84[-8.0,160.0,176.0,0,0,0,0]")));
    auto read = TKVRProjectionInfo().ReadText(*text);
    EXPECT_TRUE(read->IsGeographic());
    EXPECT_EQ(read->Ellipsoid(), QStringLiteral("Clarke 1866"));
    // Degrees-minutes storage has no projection-file form: no file is written.
    p->SetLatLongStorage(TLatLongStorageType::stDecimalMin);
    // The empty result is how the writer says that the projection cannot be expressed;
    // WriteProjectionFile passes this on as false.
    EXPECT_FALSE(ProjectionToWkt(*p));
    QTemporaryDir dir;
    EXPECT_FALSE(WriteProjectionFile(*p, dir.filePath(QStringLiteral("a.prj"))));
    // Not even an empty file may be left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.prj"))));
}
