// The print page setup window, driven offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include "display/ui/PrintGisCanvasUnit.h"
#include "model/support/geometry_fixtures.h"
#include "support/CanvasFixtures.h"

using namespace geofix;

namespace {
std::unique_ptr<TKVRShapeList> Square() {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->Name = QStringLiteral("Study area");
    layer->Styles().Brush.SetColor(0x0000FF);
    layer->Styles().Brush.SetStyleCode(0);
    AddPolygon(*layer, {Box(0, 0, 100, 100)});
    return layer;
}
}  // namespace

TEST(PrintSetup, PageShapeMarginCaptionsAndUnits) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    canvas->AddShapeList(layer.get());
    TPrintPagePropertiesForm form;
    form.AttachCanvas(canvas.get());
    form.show();
    form.Printer()->setOutputFormat(QPrinter::PdfFormat);
    form.Printer()->setPageSize(QPageSize(QPageSize::A4));
    form.Printer()->setPageOrientation(QPageLayout::Landscape);
    form.PageLayout();
    EXPECT_GT(form.PanelPage->width(), form.PanelPage->height());
    EXPECT_EQ(form.PanelShaddow->geometry(), form.PanelPage->geometry().translated(7, 7));
    form.Printer()->setPageOrientation(QPageLayout::Portrait);
    form.PageLayout();
    EXPECT_LT(form.PanelPage->width(), form.PanelPage->height());

    const int pw = form.PanelPage->width();
    form.SetMarginPixels(pw / 5, 30, 30, 30);
    const int percent = form.Margins()[0];
    EXPECT_EQ(percent, form.SplitterHorizontal->sizes()[0] * 100 / pw);
    EXPECT_GT(percent, 10);
    EXPECT_EQ(form.LabelLeft->text(), QString::number(percent) + QStringLiteral(".0%"));
    form.ComboBoxCaptionUnits->setCurrentIndex(1);
    // Centimetres of the real page (A4, 21.0 cm wide).
    EXPECT_EQ(form.LabelLeft->text(), QString::number(percent * 21.0 / 100, 'f', 1) + QStringLiteral("cm"));
    form.ComboBoxCaptionUnits->setCurrentIndex(2);
    EXPECT_TRUE(form.LabelLeft->text().endsWith(QStringLiteral("in")));
}

TEST(PrintSetup, LegendBoxAnchorsZoomAndPrintsFullExtent) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    canvas->AddShapeList(layer.get());
    TPrintPagePropertiesForm form;
    form.AttachCanvas(canvas.get());
    form.Printer()->setOutputFormat(QPrinter::PdfFormat);
    form.resize(900, 640);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TPrintLegendBox* box = form.PaintBoxLegend;
    QWidget* gis = form.PanelGIS;
    // Drag the box from its middle to the lower right quarter.
    const QPoint mid = box->rect().center();
    QTest::mousePress(box, Qt::LeftButton, {}, mid);
    QMouseEvent move(QEvent::MouseMove, QPointF(mid + QPoint(gis->width() - 120, gis->height() - 100)),
                     box->mapToGlobal(QPointF(mid)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QTest::mouseRelease(box, Qt::LeftButton, {}, mid + QPoint(gis->width() - 120, gis->height() - 100));
    ASSERT_TRUE(box->Anchored);
    EXPECT_EQ(box->Anchor, TPrintLegendBox::anBottomRight);
    const QPoint fromCorner(gis->width() - box->geometry().right(), gis->height() - box->geometry().bottom());
    form.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(QPoint(gis->width() - box->geometry().right(), gis->height() - box->geometry().bottom()), fromCorner);

    const TDoubleRect full = form.PreviewExtent();
    form.ZoomPreview(true, form.PaintBox->rect().center());
    form.ZoomPreview(true, form.PaintBox->rect().center());
    EXPECT_NEAR(form.PreviewExtent().XMax - form.PreviewExtent().XMin, (full.XMax - full.XMin) / 4, 1e-9);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    form.Header = QStringLiteral("Study area");
    // The legend, printed at its real size, would cover a corner of the square.
    form.PaintBoxLegend->hide();
    ASSERT_TRUE(form.PrintTo(printer));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), file, dir.filePath(QStringLiteral("page"))});
    p.waitForFinished(60000);
    QImage img(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(img.isNull());
    QRect red;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == QColor(255, 0, 0)) red = red.united(QRect(x, y, 1, 1));
    ASSERT_TRUE(red.isValid());
    EXPECT_NEAR(red.width(), red.height(), 2);  // the full extent, not the zoomed preview
    EXPECT_GT(red.width(), img.width() / 3);
}

// The legend prints at its font's size: the default legend font, 12 pixels on
// a 96 dpi screen, is 9 points on paper whatever the printer's resolution.
// The words' boxes are read back with pdftotext -bbox (points).
TEST(PrintSetup, PrintedLegendTextHasTheLegendFontsSize) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    layer->Name = QStringLiteral("Nests");
    canvas->AddShapeList(layer.get());
    for (int resolution : {300, 1200}) {
        TPrintPagePropertiesForm form;
        form.AttachCanvas(canvas.get());
        form.resize(900, 640);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(form.PaintBoxLegend->isVisible());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("legend.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setResolution(resolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        ASSERT_TRUE(form.PrintTo(printer));
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpression re(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Nests</word>"));
        const auto m = re.match(html);
        ASSERT_TRUE(m.hasMatch()) << html.toStdString();
        const double height = m.captured(4).toDouble() - m.captured(2).toDouble();
        const double pointSize = 12.0 * 72.0 / 96.0;
        // A word's box spans ascent to descent: a little more than the point size.
        EXPECT_GT(height, pointSize * 0.9) << "at " << resolution << " dpi";
        EXPECT_LT(height, pointSize * 1.6) << "at " << resolution << " dpi";
    }
}
