// Image layers on the map canvas: loading a picture with its world file,
// placing it, drawing it pixel for pixel or resampled, the size limit of a
// resampled draw, and the layer order against shape layers.
#include <gtest/gtest.h>

#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

using namespace geofix;

namespace {

// A 100 x 50 picture in four quadrants (red, blue / green, yellow) with a
// world file that puts it at x 100..300, y 100..200 (2 map units a pixel).
struct PictureFiles {
    QTemporaryDir dir;
    QString picture = dir.filePath(QStringLiteral("quads.png"));
    explicit PictureFiles(bool withWorldFile = true) {
        QImage image(100, 50, QImage::Format_RGB32);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                image.setPixelColor(x, y, y < 25 ? (x < 50 ? Qt::red : Qt::blue) : (x < 50 ? Qt::green : Qt::yellow));
        image.save(picture);
        if (!withWorldFile) return;
        QFile world(dir.filePath(QStringLiteral("quads.pgw")));
        if (world.open(QIODevice::WriteOnly)) world.write("2\n0\n0\n-2\n101\n199\n");
    }
};


QColor At(const TKVRGISImage& canvas, int x, int y) { return canvas.BackBitmap().pixelColor(x, y); }


} // namespace

TEST(ImageLayer, LoadsAtItsWorldFileExtentAndDrawsPixelForPixel) {
    PictureFiles files;
    auto canvas = MakeCanvas(100, 50);
    canvas->SetEdgeBuffer(0);
    TKVRImageLayer* layer = canvas->AddImageLayer(files.picture);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->Georeferenced);
    EXPECT_TRUE(layer->Loaded);
    EXPECT_EQ(layer->GetExtent(), (TDoubleRect{100, 100, 300, 200}));
    EXPECT_EQ(canvas->Extent(), layer->GetExtent());
    EXPECT_EQ(canvas->ImagePixelSize, (TDoublePoint{2, 2}));
    EXPECT_EQ(canvas->Layers(), std::vector<TKVRGISObject*>{layer});
    EXPECT_DOUBLE_EQ(canvas->View().UnitsPerPixelX, 2);
    EXPECT_EQ(layer->TopLeftPixel, QPoint(0, 0));
    EXPECT_EQ(At(*canvas, 0, 0), QColor(Qt::red));
    EXPECT_EQ(At(*canvas, 49, 24), QColor(Qt::red));
    EXPECT_EQ(At(*canvas, 50, 24), QColor(Qt::blue));
    EXPECT_EQ(At(*canvas, 49, 25), QColor(Qt::green));
    EXPECT_EQ(At(*canvas, 99, 49), QColor(Qt::yellow));
}

TEST(ImageLayer, ResampledWhenZoomedOrAtAnotherScale) {
    PictureFiles files;
    auto canvas = MakeCanvas(100, 50);
    canvas->SetEdgeBuffer(0);
    canvas->ImageStretchMethod = stBox;
    TKVRImageLayer* layer = canvas->AddImageLayer(files.picture);
    ASSERT_NE(layer, nullptr);
    // The middle of the picture, twice enlarged.
    canvas->ZoomToExtent(TDoubleRect{150, 125, 250, 175});
    EXPECT_EQ(canvas->ZoomLevel, 1);
    EXPECT_EQ(layer->SourceRect.size(), QSize(50, 26));
    EXPECT_EQ(At(*canvas, 10, 10), QColor(Qt::red));
    EXPECT_EQ(At(*canvas, 90, 10), QColor(Qt::blue));
    EXPECT_EQ(At(*canvas, 10, 40), QColor(Qt::green));
    EXPECT_EQ(At(*canvas, 90, 40), QColor(Qt::yellow));

    // Too many source pixels: nothing is drawn.
    layer->MaxPixels = 100;
    canvas->RedrawLayers();
    EXPECT_EQ(At(*canvas, 50, 25), QColor(Qt::white));

    // Unzoomed with a margin the scale differs from the picture's, and the
    // picture is shrunk into place rather than drawn at its own size.
    layer->MaxPixels = 25000000;
    canvas->SetEdgeBuffer(5);
    canvas->ResetZoom();
    canvas->RedrawLayers();
    EXPECT_EQ(At(*canvas, 27, 13), QColor(Qt::red));
    EXPECT_EQ(At(*canvas, 72, 36), QColor(Qt::yellow));
    EXPECT_EQ(At(*canvas, 98, 48), QColor(Qt::white));
    EXPECT_EQ(At(*canvas, 2, 1), QColor(Qt::white));
}

// Two pictures of different resolutions each keep their own size and place,
// whichever was added last.
TEST(ImageLayer, PicturesOfDifferentResolutionsKeepTheirPlaces) {
    PictureFiles quads;  // 100 x 50 pixels of 2 map units: x 100..300, y 100..200
    const QString coarse = quads.dir.filePath(QStringLiteral("coarse.png"));
    QImage image(20, 10, QImage::Format_RGB32);  // 20 x 10 pixels of 10 map units: x 300..500, y 100..200
    image.fill(Qt::magenta);
    image.save(coarse);
    QFile world(quads.dir.filePath(QStringLiteral("coarse.pgw")));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    world.write("10\n0\n0\n-10\n305\n195\n");
    world.close();
    for (bool coarseFirst : {false, true}) {
        SCOPED_TRACE(coarseFirst ? "coarse picture added first" : "fine picture added first");
        auto canvas = MakeCanvas(400, 100);
        canvas->SetEdgeBuffer(0);
        canvas->ImageStretchMethod = stBox;
        for (const QString& file : coarseFirst ? QStringList{coarse, quads.picture} : QStringList{quads.picture, coarse})
            ASSERT_NE(canvas->AddImageLayer(file), nullptr);
        canvas->RedrawLayers();
        // One map unit a pixel: x 100 at pixel 0, y 200 at pixel 0.
        EXPECT_DOUBLE_EQ(canvas->View().UnitsPerPixelX, 1);
        EXPECT_EQ(At(*canvas, 5, 5), QColor(Qt::red));
        EXPECT_EQ(At(*canvas, 195, 5), QColor(Qt::blue));
        EXPECT_EQ(At(*canvas, 5, 95), QColor(Qt::green));
        EXPECT_EQ(At(*canvas, 195, 95), QColor(Qt::yellow));
        EXPECT_EQ(At(*canvas, 205, 5), QColor(Qt::magenta));
        EXPECT_EQ(At(*canvas, 395, 95), QColor(Qt::magenta));
    }
}

TEST(ImageLayer, WithoutWorldFileTheImportIsCancelled) {
    ReporterScope reporter;
    PictureFiles files(false);
    auto canvas = MakeCanvas(100, 50);
    EXPECT_EQ(canvas->AddImageLayer(files.picture), nullptr);
    EXPECT_EQ(canvas->AddImageLayer(files.dir.filePath(QStringLiteral("missing.png"))), nullptr);
    EXPECT_EQ(reporter.Messages(),
              QStringList{QStringLiteral("There is no world reference file for %1.  Image import cancelled.")
                              .arg(files.picture)});
    EXPECT_EQ(canvas->LayerCount(), 0);

    // A handler that refuses the loaded picture drops it too.
    PictureFiles placed;
    canvas->OnAddImage = [](void*, TKVRImageLayer*, bool& cancel, bool&) { cancel = true; };
    EXPECT_EQ(canvas->AddImageLayer(placed.picture), nullptr);
    EXPECT_EQ(canvas->LayerCount(), 0);
}

TEST(ImageLayer, SmallPictureOnTheCanvasSpansTheWindow) {
    auto canvas = MakeCanvas(100, 50);
    auto* layer = new TKVRImageLayer;
    layer->AssignBitmap(QImage(10, 5, QImage::Format_RGB32));
    layer->SetParameters(1, 0, 0, -1, 0.5, 4.5);
    EXPECT_EQ(layer->GetExtent(), (TDoubleRect{0, 0, 10, 5})); // not on a canvas yet: its own extent
    ASSERT_TRUE(canvas->AttachImageLayer(layer));
    EXPECT_FALSE(canvas->AttachImageLayer(layer));
    layer->SetParameters(1, 0, 0, -1, 0.5, 4.5);
    EXPECT_EQ(layer->GetExtent(), (TDoubleRect{0, -45, 100, 5}));
    delete layer; // the host closes it: it leaves the canvas
    EXPECT_TRUE(canvas->ImageLayers.empty());
    EXPECT_EQ(canvas->LayerCount(), 0);
}

TEST(ImageLayer, AlwaysBelowShapeLayers) {
    PictureFiles files;
    auto canvas = MakeCanvas(100, 50);
    canvas->SetEdgeBuffer(0);
    TKVRImageLayer* image = canvas->AddImageLayer(files.picture);
    ASSERT_NE(image, nullptr);
    TKVRShapeList a, b;
    a.Styles().Brush.SetStyleCode(0);
    a.Styles().Brush.SetColor(0x000000);
    a.Styles().Pen.Color = 0x000000;
    AddPolygon(a, {Box(100, 100, 300, 200)});
    AddPoint(b, 150, 150);
    canvas->AddShapeList(&a);
    canvas->AddShapeList(&b);
    // The legend moves the image layer to the top of the list.
    canvas->MoveLayer(2, 0);
    EXPECT_EQ(canvas->GetLayer(0), image);
    EXPECT_EQ(canvas->GetShapeList(0), &b);
    EXPECT_EQ(canvas->GetShapeList(1), &a);
    EXPECT_EQ(canvas->GetShapeList(2), nullptr);
    EXPECT_EQ(canvas->GetShapeList(-1), nullptr);
    canvas->RedrawLayers();
    EXPECT_EQ(At(*canvas, 50, 25), QColor(Qt::black));
}

TEST(ImageLayer, HugeResampledRegionIsRefusedWithoutOverflow) {
    // A picture of tiny pixels under a wide shape layer: the view spans billions
    // of picture pixels in each direction, far beyond the size limit.
    auto canvas = MakeCanvas(100, 50);
    canvas->SetEdgeBuffer(40);
    TKVRShapeList shapes;
    AddPolygon(shapes, {Box(0, 0, 1000, 500)});
    canvas->AddShapeList(&shapes);
    auto* layer = new TKVRImageLayer;
    layer->AssignBitmap(QImage(10, 5, QImage::Format_RGB32));
    layer->SetParameters(1e-7, 0, 0, -1e-7, 500, 250);
    ASSERT_TRUE(canvas->AttachImageLayer(layer));
    canvas->RedrawLayers();
    QImage target(100, 50, QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_FALSE(layer->DrawOn(painter, canvas->View()));
    canvas->RemoveShapeList(&shapes);
}
