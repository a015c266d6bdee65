// Pictures of the map: bitmap and JPEG files at the window's or another
// size, enhanced metafiles walked record by record with libUEMF, the
// clipboard copy, and files left untouched when a picture cannot be made.
#include <gtest/gtest.h>

#include "display/ui/KVRMetafileUnit.h"
#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
}

using namespace geofix;

namespace {

// A red-filled box layer at 0..100 x 0..75 on a 400 x 300 canvas.
struct ExportScene {
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(400, 300);
    TKVRShapeList layer;
    ExportScene() {
        layer.Styles().Brush.SetColor(0x0000FF);
        layer.Styles().Brush.SetStyleCode(0);
        layer.Styles().Pen.Color = 0x000000;
        AddPolygon(layer, {Box(0, 0, 100, 75)});
        AddPolygon(layer, {Box(40, 30, 60, 45)});
        canvas->AddShapeList(&layer);
        canvas->RedrawLayers();
    }
};

QString Identify(const QString& file, const char* format) {
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), QString::fromLatin1(format), file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct EmfWalk {
    bool Ok = false;
    U_RECTL Frame{};
    std::map<uint32_t, int> Kinds;
    int Records = 0;
};

// Walks the records of an EMF; every record is checked by libUEMF.
EmfWalk Walk(const QByteArray& data) {
    EmfWalk walk;
    std::size_t offset = 0;
    while (offset + 8 <= std::size_t(data.size())) {
        const char* record = data.constData() + offset;
        const auto* head = reinterpret_cast<const U_EMR*>(record);
        if (head->nSize < 8 || offset + head->nSize > std::size_t(data.size())) return walk;
        if (!U_emf_record_safe(record)) return walk;
        if (head->iType == U_EMR_HEADER) walk.Frame = reinterpret_cast<const U_EMRHEADER*>(record)->rclFrame;
        ++walk.Kinds[head->iType];
        ++walk.Records;
        offset += head->nSize;
        if (head->iType == U_EMR_EOF) {
            walk.Ok = offset == std::size_t(data.size());
            return walk;
        }
    }
    return walk;
}

} // namespace

TEST(CanvasExport, BitmapAtTheWindowSizeOrRenderedAgain) {
    ExportScene scene;
    QTemporaryDir dir;
    const QString same = dir.filePath("same.bmp"), wide = dir.filePath("wide.bmp"), small = dir.filePath("small.bmp");
    ASSERT_TRUE(scene.canvas->SaveToBitmapFile(same, 400, 300, true));
    EXPECT_EQ(QImage(same), scene.canvas->BackBitmap().convertToFormat(QImage(same).format()));
    // Wider than the window: the whole extent at the new size.
    ASSERT_TRUE(scene.canvas->SaveToBitmapFile(wide, 800, 600, false));
    const QImage w(wide);
    EXPECT_EQ(w.size(), QSize(800, 600));
    EXPECT_EQ(w.pixelColor(400, 300), QColor(Qt::red));
    EXPECT_EQ(w.pixelColor(3, 3), QColor(Qt::white));
    // Not wider: the window's scale from its upper-left corner.
    ASSERT_TRUE(scene.canvas->SaveToBitmapFile(small, 200, 150, false));
    const QImage s(small);
    EXPECT_EQ(s.size(), QSize(200, 150));
    for (int x : {20, 100, 199}) EXPECT_EQ(s.pixelColor(x, 100), scene.canvas->BackBitmap().pixelColor(x, 100)) << x;
    // The back bitmap was not drawn into.
    EXPECT_EQ(QImage(same), scene.canvas->BackBitmap().convertToFormat(QImage(same).format()));
}

TEST(CanvasExport, JpegFollowsTheWindowsAspectAndItsSettings) {
    ExportScene scene;
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.jpg"), gray = dir.filePath("gray.jpg");
    ASSERT_TRUE(scene.canvas->SaveToJPEGFile(plain, 640, false, false, false, 0, 0, 90));
    ASSERT_TRUE(scene.canvas->SaveToJPEGFile(gray, 641, false, true, true, 1, 1, 35));
    // identify -format "%w %h %[colorspace] %[interlace] %Q"
    EXPECT_EQ(Identify(plain, "%w %h %[colorspace] %[interlace] %Q"), "640 480 sRGB None 90");
    // round(641 x 300 / 400) = 481 (480.75)
    EXPECT_EQ(Identify(gray, "%w %h %[colorspace] %[interlace] %Q"), "641 481 Gray JPEG 35");
}

TEST(CanvasExport, MetafileRecordsTheLayersWithTheFrameOfTheWindow) {
    ExportScene scene;
    QTemporaryDir dir;
    const QString file = dir.filePath("map.emf");
    ASSERT_TRUE(scene.canvas->SaveToMetafileFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const EmfWalk walk = Walk(f.readAll());
    ASSERT_TRUE(walk.Ok);
    const int dpi = scene.canvas->logicalDpiX();
    EXPECT_EQ(walk.Frame.left, 0);
    EXPECT_EQ(walk.Frame.right, int(std::trunc(400.0 / dpi * 2540)));
    EXPECT_EQ(walk.Frame.bottom, int(std::trunc(300.0 / dpi * 2540)));
    int polygons = 0;
    for (uint32_t kind : {U_EMR_POLYGON, U_EMR_POLYGON16, U_EMR_POLYPOLYGON, U_EMR_POLYPOLYGON16})
        polygons += walk.Kinds.count(kind) ? walk.Kinds.at(kind) : 0;
    EXPECT_EQ(polygons, 2);

    // The clipboard copy holds a picture, an SVG drawing and the metafile.
    std::unique_ptr<QMimeData> data(scene.canvas->ClipboardData());
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->data("image/svg+xml").contains("<svg"));
    EXPECT_TRUE(Walk(data->data("image/x-emf")).Ok);
}

// The copy command puts the window's picture, the SVG drawing and the
// metafile on the clipboard, and gives the cursor back.
TEST(CanvasExport, CopyToClipboardPutsTheMapOnTheClipboard) {
    ExportScene scene;
    QApplication::clipboard()->clear();
    scene.canvas->CopyToClipboard();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(image.size(), QSize(400, 300));
    const QPoint inside = scene.canvas->MapToScreen(TDoublePoint{20, 10});
    EXPECT_EQ(image.pixelColor(inside), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(inside), scene.canvas->BackBitmap().pixelColor(inside));
    EXPECT_TRUE(data->data("image/svg+xml").contains("<svg"));
    const auto walk = Walk(data->data("image/x-emf"));
    ASSERT_TRUE(walk.Ok);
    int polygons = 0;
    for (uint32_t kind : {U_EMR_POLYGON, U_EMR_POLYGON16, U_EMR_POLYPOLYGON, U_EMR_POLYPOLYGON16})
        polygons += walk.Kinds.count(kind) ? walk.Kinds.at(kind) : 0;
    EXPECT_EQ(polygons, 2);
}

TEST(CanvasExport, ImageLayerUnderItsOutlineAtAnotherScale) {
    // A 100 x 50 picture at 100..300 x 100..200 and a polygon outlining it.
    QTemporaryDir dir;
    const QString picture = dir.filePath("pic.png");
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(picture);
    QFile world(dir.filePath("pic.pgw"));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    world.write("2\n0\n0\n-2\n101\n199\n");
    world.close();
    auto canvas = MakeCanvas(200, 100);
    canvas->SetEdgeBuffer(0);
    ASSERT_TRUE(canvas->AddImageLayer(picture));
    TKVRShapeList outline;
    outline.Styles().Brush.SetStyleCode(1); // hollow
    outline.Styles().Pen.Color = 0xFF0000; // blue
    AddPolygon(outline, {Box(100, 100, 300, 200)});
    canvas->AddShapeList(&outline);
    canvas->RedrawLayers();
    const QString file = dir.filePath("big.bmp");
    ASSERT_TRUE(canvas->SaveToBitmapFile(file, 600, 300, false));
    const QImage big(file);
    // The picture fills the outline at three times the scale.
    EXPECT_EQ(big.pixelColor(300, 150), QColor(Qt::green));
    EXPECT_EQ(big.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(big.pixelColor(594, 294), QColor(Qt::green));
    EXPECT_EQ(big.pixelColor(0, 150), QColor(Qt::blue));
    EXPECT_EQ(big.pixelColor(300, 0), QColor(Qt::blue));
    // In the metafile the picture is one stretched bitmap.
    const QString emf = dir.filePath("map.emf");
    ASSERT_TRUE(canvas->SaveToMetafileFile(emf));
    QFile f(emf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const EmfWalk walk = Walk(f.readAll());
    ASSERT_TRUE(walk.Ok);
    EXPECT_EQ(walk.Kinds.count(U_EMR_STRETCHDIBITS), 1u);
}

TEST(CanvasExport, APictureThatCannotBeMadeLeavesNoFile) {
    ExportScene scene;
    ReporterScope reporter;
    QTemporaryDir dir;
    const QString file = dir.filePath("kept.bmp");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    EXPECT_FALSE(scene.canvas->SaveToBitmapFile(file, 0, 300, false));
    EXPECT_FALSE(scene.canvas->SaveToJPEGFile(file, 100000, false, false, false, 0, 0, 75));
    EXPECT_FALSE(scene.canvas->SaveToBitmapFile(dir.filePath("missing/dir/x.bmp"), 800, 600, false));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.bmp"});
    EXPECT_EQ(reporter.Messages().size(), 3);
}
