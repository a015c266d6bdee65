// The projection file beside a shapefile: read with the layer, written with
// its other files when the projection is known, and taken by GDAL as the same
// coordinate system.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

#include "coords/ProjectionsUnit.h"
#include "data/GISReadWrite.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

QString CoordsFixture(const char* name) { return QStringLiteral(OSTREL_TEST_DATA "/coords/") + QLatin1String(name); }

std::unique_ptr<TKVRShapeList> Read(const QString& path) {
    auto layer = std::make_unique<TKVRShapeList>();
    TKVRGISReadWrite rw;
    rw.SetFileType(sftShapeFile);
    rw.ImportFileName = path;
    rw.SetShapeList(layer.get());
    EXPECT_EQ(rw.Read(), 0) << path.toStdString();
    return layer;
}

bool Write(TKVRShapeList& layer, const QString& path) {
    TKVRGISReadWrite rw;
    rw.SetFileType(sftShapeFile);
    rw.ExportFileName = path;
    rw.SetShapeList(&layer);
    return rw.Write();
}

void AddPoints(TKVRShapeList& layer) {
    (new TKVRPointShape(TShapeOwner(&layer)))->SetPointXY(453934.36, 3784444.92);
    (new TKVRPointShape(TShapeOwner(&layer)))->SetPointXY(591253.25, 3873499.85);
}

// gdalsrsinfo's PROJ string of a file; empty without GDAL.
QString GdalProj4(const QString& path) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("gdalsrsinfo"));
    if (exe.isEmpty()) return {};
    QProcess p;
    p.start(exe, {QStringLiteral("-o"), QStringLiteral("proj4"), path});
    p.waitForFinished(30000);
    QString text = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    text.remove(QLatin1Char('\''));
    return text;
}

QString Base(const QString& path) { return path.left(path.size() - 4); }

}  // namespace

// A layer read with a projection file keeps its projection through a save and
// a second read; GDAL reads the written file as the coordinate system of the
// original.
TEST(ShapefileProjection, ReadWriteReadKeepsTheProjection) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("fixes.shp"));
    {
        TKVRShapeList layer;
        AddPoints(layer);
        ASSERT_TRUE(Write(layer, first));
    }
    ASSERT_TRUE(QFile::copy(CoordsFixture("utm11n_esri.prj"), Base(first) + QStringLiteral(".prj")));
    auto read = Read(first);
    ASSERT_TRUE(read->ProjectionKnown);
    ASSERT_FALSE(read->Projection().IsGeographic());

    const QString second = dir.filePath(QStringLiteral("copy.shp"));
    ASSERT_TRUE(Write(*read, second));
    const QString prj = Base(second) + QStringLiteral(".prj");
    ASSERT_TRUE(QFile::exists(prj));
    auto again = Read(second);
    EXPECT_TRUE(again->ProjectionKnown);
    EXPECT_EQ(ProjectionToWkt(again->Projection()), ProjectionToWkt(read->Projection()));
    EXPECT_NEAR(again->Projection().CentralMeridian() * 180 / M_PI, -117, 1e-12);
    EXPECT_EQ(again->Projection().FalseEasting(), 500000);
    EXPECT_EQ(again->Projection().Ellipsoid(), read->Projection().Ellipsoid());

    // gdalsrsinfo -o proj4 tests/data/coords/utm11n_esri.prj
    //   +proj=utm +zone=11 +datum=NAD83 +units=m +no_defs
    // and the same for the written file (ogrinfo -so copy.shp copy shows the same SRS).
    const QString original = GdalProj4(CoordsFixture("utm11n_esri.prj"));
    if (original.isEmpty()) GTEST_SKIP() << "gdalsrsinfo is not installed";
    EXPECT_EQ(GdalProj4(prj), original);
    EXPECT_EQ(GdalProj4(second), original);
    // No temporary is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
}

// Without a known projection nothing is written: a new layer, a layer whose
// projection file is ignored, and geographic coordinates stored as degrees and
// minutes, which projection files cannot describe.
TEST(ShapefileProjection, UnknownOrUndescribableProjectionWritesNoFile) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.shp"));
    TKVRShapeList layer;
    AddPoints(layer);
    EXPECT_FALSE(layer.ProjectionKnown);
    ASSERT_TRUE(Write(layer, plain));
    EXPECT_FALSE(QFile::exists(Base(plain) + QStringLiteral(".prj")));

    ASSERT_TRUE(QFile::copy(CoordsFixture("utm11n_esri.prj"), Base(plain) + QStringLiteral(".prj")));
    {
        auto ignored = std::make_unique<TKVRShapeList>();
        TKVRGISReadWrite rw;
        rw.SetFileType(sftShapeFile);
        rw.ImportFileName = plain;
        rw.IgnoreProjectionFile = true;
        rw.SetShapeList(ignored.get());
        ASSERT_EQ(rw.Read(), 0);
        EXPECT_FALSE(ignored->ProjectionKnown);
        const QString out = dir.filePath(QStringLiteral("ignored.shp"));
        ASSERT_TRUE(Write(*ignored, out));
        EXPECT_FALSE(QFile::exists(Base(out) + QStringLiteral(".prj")));
    }

    TKVRShapeList minutes;
    AddPoints(minutes);
    ASSERT_TRUE(ReadProjectionFile(minutes.ProjectionSlot(), CoordsFixture("wgs84_geographic.prj")));
    minutes.ProjectionKnown = true;
    minutes.Projection().SetLatLongStorage(TLatLongStorageType::stDecimalMin);
    const QString out = dir.filePath(QStringLiteral("minutes.shp"));
    ASSERT_TRUE(Write(minutes, out));
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(Base(out) + QStringLiteral(".prj")));
}
