// Map printing: the page arithmetic, and pages printed to PDF read back with
// poppler's pdfinfo, pdftotext -bbox and pdftoppm.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>

#include "display/PrintLayout.h"
#include "display/ui/PrinterFunctions.h"
#include "model/support/geometry_fixtures.h"
#include "support/CanvasFixtures.h"
#include "support/PdfReadBack.h"

using namespace geofix;

namespace {

std::unique_ptr<TKVRShapeList> FilledBox(double x0, double y0, double x1, double y1, TModelColor fill) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->Name = QStringLiteral("Study area");
    layer->Styles().Brush.SetColor(fill);
    layer->Styles().Brush.SetStyleCode(0);
    layer->Styles().Pen.Color = fill;
    AddPolygon(*layer, {Box(x0, y0, x1, y1)});
    return layer;
}

using pdfback::Raster;
using pdfback::RunTool;
using pdfback::Word;
using pdfback::Words;

// The bounding box of pixels of colour c.
QRect ColourBox(const QImage& img, const QColor& c) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40)
                r = r.united(QRect(x, y, 1, 1));
        }
    return r;
}

}  // namespace

TEST(PrintLayout, MarginsViewLegendAndTexts) {
    EXPECT_EQ(PrintMapRect(4800, 6600, {10, 10, 10, 10}), QRect(QPoint(480, 660), QPoint(4320 - 1, 5940 - 1)));

    // A square extent on a wide rectangle: the full y range, x grown to the shape (then 5 %).
    const TMapView v = ViewForRect(QRect(0, 0, 2000, 1000), TDoubleRect{0, 0, 100, 100});
    EXPECT_DOUBLE_EQ(v.YMin, -5);
    EXPECT_DOUBLE_EQ(v.YMax, 105);
    EXPECT_DOUBLE_EQ(v.XMin, -50 - 10);
    EXPECT_DOUBLE_EQ(v.XMax, 150 + 10);
    EXPECT_DOUBLE_EQ(v.UnitsPerPixelX, v.UnitsPerPixelY);
    // A wide extent on a tall rectangle: the full x range.
    const TMapView t = ViewForRect(QRect(10, 20, 1000, 2000), TDoubleRect{0, 0, 400, 100});
    EXPECT_DOUBLE_EQ(t.XMin, -20);
    EXPECT_DOUBLE_EQ(t.XMax, 420);
    EXPECT_EQ(t.OffsetX, 10);
    EXPECT_EQ(t.OffsetY, 20);

    // The box fits its lines: a line height above the first and below the
    // last, lines a row step (24) apart. An empty legend is 2a high and 4a
    // wide; boxes never shrink.
    EXPECT_EQ(LegendBoundsFor(QRect(5, 5, 10, 10), 20, {}), QRect(5, 5, 80, 40));
    EXPECT_EQ(LegendBoundsFor(QRect(0, 0, 500, 500), 20, {100, 300}), QRect(0, 0, 500, 500));
    EXPECT_EQ(LegendBoundsFor(QRect(0, 0, 10, 10), 20, {100, 300}), QRect(0, 0, 4 * 20 + 300, 20 + 24 + 20 + 20));
    EXPECT_EQ(LegendBoundsFor(QRect(0, 0, 10, 10), 20, {100}, 2 * 24, 150), QRect(0, 0, 4 * 20 + 150, 20 + 2 * 24 + 20 + 20));

    EXPECT_EQ(MarginPercent(66, 330), 20);
    EXPECT_EQ(MarginCaption(20, muPercent, 215.9), QStringLiteral("20.0%"));
    EXPECT_EQ(MarginCaption(20, muCentimetre, 215.9), QStringLiteral("4.3cm"));
    EXPECT_EQ(MarginCaption(20, muInch, 215.9), QStringLiteral("1.7in"));
    EXPECT_EQ(MarginCaption(20, muCentimetre, 210.0), QStringLiteral("4.2cm"));  // A4 width

    const QLocale c = QLocale::c();
    const QDate d(2026, 12, 17);
    EXPECT_EQ(ReplaceDateTag(QStringLiteral("Survey <Date> <Date>"), d, c),
              QStringLiteral("Survey ") + c.toString(d, QLocale::LongFormat) + QStringLiteral(" <Date>"));
    EXPECT_EQ(FooterWithCaption(QStringLiteral("Made %s"), QStringLiteral("Ostrel 50%")), QStringLiteral("Made Ostrel 50%"));
    EXPECT_EQ(FooterWithCaption(QStringLiteral("100% done %d"), QStringLiteral("x")), QStringLiteral("100% done %d"));
}

TEST(PrintMap, PdfHasHeaderFooterAndTheMapInsideTheMargins) {
    QTemporaryDir dir;
    auto canvas = MakeCanvas(400, 300);
    auto layer = FilledBox(0, 0, 100, 100, 0x0000FF);  // red square
    canvas->AddShapeList(layer.get());
    const QString file = dir.filePath(QStringLiteral("map.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    pdfback::SetUpPdf(printer, file, QPageLayout::Landscape);
    TKVRPrinter kvr;
    kvr.Today = QDate(2026, 12, 17);
    ASSERT_TRUE(kvr.PrintMap(printer, QStringLiteral("Survey <Date> <Date>"), QStringLiteral("Footer line"),
                             canvas.get(), TDoubleRect{0, 0, 100, 100}, {10, 10, 10, 10}));
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {file}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    QSizeF page;
    const std::vector<Word> words = Words(file, &page);
    ASSERT_GT(page.width(), page.height());
    const QString longDate = QLocale().toString(kvr.Today, QLocale::LongFormat);
    QStringList texts;
    for (const Word& w : words) texts << w.text;
    const QString all = texts.join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QStringLiteral("Survey ") + longDate + QStringLiteral(" <Date>"))) << all.toStdString();
    bool footer = false;
    for (const Word& w : words)
        if (w.text == QStringLiteral("Footer")) {
            footer = true;
            EXPECT_LT(w.yMax, page.height());
            EXPECT_GT(w.yMin, page.height() * 0.9);
        }
    EXPECT_TRUE(footer);

    // The square shows whole, inside the 10 % margins, centred.
    const QImage img = Raster(file, 40);
    ASSERT_FALSE(img.isNull());
    const QRect red = ColourBox(img, QColor(255, 0, 0));
    ASSERT_TRUE(red.isValid());
    EXPECT_GE(red.left(), int(img.width() * 0.1) - 1);
    EXPECT_LE(red.right(), int(img.width() * 0.9) + 1);
    EXPECT_GE(red.top(), int(img.height() * 0.1) - 1);
    EXPECT_LE(red.bottom(), int(img.height() * 0.9) + 1);
    EXPECT_NEAR(red.width(), red.height(), 3);  // square, not cut
    EXPECT_NEAR(red.center().x(), img.width() / 2, 3);
}

// The page description of a one-page PDF written by Qt: its largest stream, inflated.
QByteArray PageContent(const QString& pdf) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    QByteArray best;
    for (qsizetype at = data.indexOf("stream\n"); at >= 0; at = data.indexOf("stream\n", at + 1)) {
        if (at > 0 && data[at - 1] == 'd') continue;  // "endstream"
        const qsizetype start = at + 7, end = data.indexOf("endstream", start);
        if (end < 0) break;
        // zlib data with the length prefix that qUncompress wants (an upper bound is enough).
        QByteArray packed(4, '\0');
        const quint32 bound = quint32(std::min<qsizetype>((end - start) * 64 + 1024, 1 << 26));
        packed[0] = char(bound >> 24), packed[1] = char(bound >> 16), packed[2] = char(bound >> 8), packed[3] = char(bound);
        const QByteArray page = qUncompress(packed + data.mid(start, end - start));
        if (page.size() > best.size() && page.contains(" m\n")) best = page;
    }
    return best;
}

TEST(PrintMap, ShapesAreStrokedByThePdfWithoutAStateChangeEach) {
    // 40 polygons and 40 points of one style each: the PDF strokes each outline
    // itself (no filled outline of the stroke) and sets each colour once.
    QTemporaryDir dir;
    auto canvas = MakeCanvas(400, 300);
    TKVRShapeList polygons, points;
    polygons.ShapeType = stPolygon;
    polygons.Styles().Brush.SetColor(0x00C0FF);
    polygons.Styles().Brush.SetStyleCode(0);
    points.ShapeType = stPoint;
    points.Styles().MarkerType = 1;  // squares
    for (int i = 0; i < 40; ++i) {
        AddPolygon(polygons, {Box(i * 10, 0, i * 10 + 7, 7)});
        AddPoint(points, i * 10 + 3, 50);
    }
    canvas->AddShapeList(&polygons);
    canvas->AddShapeList(&points);
    const QString file = dir.filePath(QStringLiteral("shapes.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    pdfback::SetUpPdf(printer, file, QPageLayout::Portrait);
    ASSERT_TRUE(TKVRPrinter().PrintMap(printer, QString(), QString(), canvas.get(), TDoubleRect{0, 0, 400, 60},
                                       {10, 10, 10, 10}));
    const QByteArray page = PageContent(file);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page.count("B*\n"), 40);  // a polygon filled and stroked in one operator
    EXPECT_EQ(page.count(" re\nB\n"), 40);  // a marker square
    EXPECT_EQ(page.count("h f\n"), 0);  // no stroke drawn as a filled outline
    EXPECT_LE(page.count(" scn\n"), 4);  // fill colours: polygons and points, not one per shape
}

TEST(PrintMap, LegendBoxWithOrWithoutBorderAndComments) {
    QTemporaryDir dir;
    auto canvas = MakeCanvas(400, 300);
    auto layer = FilledBox(0, 0, 100, 100, 0xFF0000);  // blue square
    canvas->AddShapeList(layer.get());
    std::vector<TKVRGISObject*> layers{layer.get()};
    for (bool border : {true, false}) {
        QImage page(1000, 1400, QImage::Format_RGB32);
        page.fill(QColor(200, 200, 200));
        QPainter p(&page);
        TKVRPrinter kvr;
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(20);
        const QRect at(600, 1000, 10, 10);
        kvr.DrawLegend(p, QStringLiteral("Surveyed 2026\nsecond line"), border, layers, f, at);
        p.setFont(f);
        const QRect box = kvr.LegendBounds(p, layers, at, QStringLiteral("Surveyed 2026\nsecond line"));
        p.end();
        EXPECT_EQ(box.topLeft(), at.topLeft());
        // The box holds the row and the two comment lines.
        EXPECT_GT(box.height(), 3 * 20);
        EXPECT_EQ(page.pixelColor(box.left() + 2, box.bottom() - 2) == QColor(Qt::white), border);
        const QRect blue = ColourBox(page, QColor(0, 0, 255));
        ASSERT_TRUE(blue.isValid());
        EXPECT_TRUE(box.contains(blue));
    }
}

TEST(PrintMap, FailedFileLeavesNothing) {
    ReporterScope reporter;
    QTemporaryDir dir;
    auto canvas = MakeCanvas(100, 100);
    QPrinter printer(QPrinter::HighResolution);
    const QString file = dir.filePath(QStringLiteral("missing/folder/map.pdf"));
    pdfback::SetUpPdf(printer, file, QPageLayout::Portrait);
    TKVRPrinter kvr;
    EXPECT_FALSE(kvr.PrintMap(printer, QString(), QString(), canvas.get(), TDoubleRect{0, 0, 1, 1}, {10, 10, 10, 10}));
    // The file's own problem follows, naming it.
    EXPECT_EQ(reporter.Messages(), QStringList{QStringLiteral("Printer Error.\r\n\r\nCan not create \"%1\": No such file or directory")
                                                   .arg(QDir::toNativeSeparators(file))});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {
// A 2000 x 1500 picture in four quadrants (red, blue / green, yellow), one
// map unit a pixel, with its world file, on an 800 x 600 canvas.
struct PrintedPicture {
    QTemporaryDir dir;
    QString picture = dir.filePath(QStringLiteral("quads.png"));
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(800, 600);
    PrintedPicture() {
        QImage image(2000, 1500, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(0, 0, 1000, 750, Qt::red);
        p.fillRect(1000, 0, 1000, 750, Qt::blue);
        p.fillRect(0, 750, 1000, 750, Qt::green);
        p.fillRect(1000, 750, 1000, 750, Qt::yellow);
        p.end();
        image.save(picture);
        QFile world(dir.filePath(QStringLiteral("quads.pgw")));
        if (world.open(QIODevice::WriteOnly)) world.write("1\n0\n0\n-1\n0.5\n1499.5\n");
    }
};
}  // namespace

// A picture printed on a page of many more dots than it has pixels goes to the
// printer at its own resolution, scaled to its place; the resampling reports
// its progress through the canvas, on the GUI thread.
TEST(PrintMap, PictureGoesToThePrinterAtItsOwnResolutionWithProgress) {
    PrintedPicture scene;
    ASSERT_NE(scene.canvas->AddImageLayer(scene.picture), nullptr);
    struct Step {
        TProgressStage stage;
        int percent;
        QString text;
    };
    std::vector<Step> steps;
    bool offThread = false;
    scene.canvas->OnProgress = [&](void*, TProgressStage stage, int percent, bool, const QRect&, const QString& text) {
        steps.push_back({stage, percent, text});
        offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
    };
    const QString file = scene.dir.filePath(QStringLiteral("map.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfback::SetUpPdf(printer, file, QPageLayout::Landscape, 600);
    ASSERT_TRUE(TKVRPrinter().PrintMap(printer, QString(), QString(), scene.canvas.get(), scene.canvas->LayersExtent(),
                                       {10, 10, 10, 10}));
    // pdfimages -list map.pdf: one image, the picture at its own size (the
    // page's map area is about 5600 dots wide).
    const QStringList rows = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split('\n');
    int images = 0, widest = 0;
    for (const QString& row : rows.mid(2)) {
        const QStringList cells = row.simplified().split(' ');
        if (cells.size() < 5 || cells[2] != QLatin1String("image")) continue;
        ++images;
        widest = std::max(widest, cells[3].toInt());
    }
    EXPECT_EQ(images, 1);
    EXPECT_EQ(widest, 2000);
    // The quadrants in their places on the page.
    const QImage page = Raster(file, 30);
    const QRect red = ColourBox(page, Qt::red), yellow = ColourBox(page, Qt::yellow);
    ASSERT_TRUE(red.isValid() && yellow.isValid());
    EXPECT_NEAR(red.width(), yellow.width(), 2);
    EXPECT_NEAR(red.right() + 1, yellow.left(), 2);
    EXPECT_NEAR(red.bottom() + 1, yellow.top(), 2);
    EXPECT_NEAR(red.width() * 3.0 / 4.0, red.height(), 2);
    // Progress: a start naming the picture, rising percentages up to 100, an end.
    ASSERT_GE(steps.size(), 4u);
    EXPECT_FALSE(offThread);
    EXPECT_EQ(steps.front().stage, TProgressStage::psStarting);
    EXPECT_EQ(steps.front().text, QStringLiteral("Drawing quads.png"));
    EXPECT_EQ(steps.back().stage, TProgressStage::psEnding);
    int previous = -1;
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].stage, TProgressStage::psRunning);
        EXPECT_GT(steps[i].percent, previous);
        previous = steps[i].percent;
    }
    EXPECT_EQ(previous, 100);
}
