// The print page setup window, driven offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QFile>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "display/ui/CanvasCursors.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/PrintGisCanvasUnit.h"
#include "model/support/geometry_fixtures.h"
#include "support/CanvasFixtures.h"
#include "support/PdfReadBack.h"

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

// Attaches the page setup window to the canvas and shows it at a fixed size.
bool ShowOn(TPrintPagePropertiesForm& form, TKVRGISImage* canvas) {
    form.AttachCanvas(canvas);
    form.resize(900, 640);
    form.show();
    return QTest::qWaitForWindowExposed(&form);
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
    ASSERT_TRUE(ShowOn(form, canvas.get()));
    form.Printer()->setOutputFormat(QPrinter::PdfFormat);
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

// The preview shows the canvas's full extent also while the canvas is zoomed
// in, and its own zoom works from there; the canvas keeps its zoom.
TEST(PrintSetup, PreviewShowsTheFullExtentOfAZoomedCanvas) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    canvas->AddShapeList(layer.get());
    canvas->ZoomToExtent(TDoubleRect{0, 0, 10, 10});
    ASSERT_EQ(canvas->ZoomLevel, 1);
    const TMapView zoomed = canvas->View();
    TPrintPagePropertiesForm form;
    ASSERT_TRUE(ShowOn(form, canvas.get()));
    form.PaintBoxLegend->hide();
    const auto redBox = [&] {
        const QImage img = form.PaintBox->grab().toImage();
        QRect red;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == QColor(255, 0, 0)) red = red.united(QRect(x, y, 1, 1));
        return red;
    };
    const QRect full = redBox();
    const int w = form.PaintBox->width();
    ASSERT_TRUE(full.isValid());
    // The square spans the preview's width less the 5 % margins, and stays square.
    EXPECT_NEAR(full.width(), w / 1.1, 3);
    EXPECT_NEAR(full.height(), full.width(), 3);
    EXPECT_NEAR(full.center().x(), w / 2, 3);
    // Zooming the preview in on the square's centre doubles it.
    form.ZoomPreview(true, full.center());
    EXPECT_NEAR(redBox().height(), std::min(2 * full.height(), form.PaintBox->height()), 4);
    EXPECT_EQ(canvas->ZoomLevel, 1);
    EXPECT_DOUBLE_EQ(canvas->View().XMin, zoomed.XMin);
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
        ASSERT_TRUE(ShowOn(form, canvas.get()));
        ASSERT_TRUE(form.PaintBoxLegend->isVisible());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("legend.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        pdfback::SetUpPdf(printer, file, QPageLayout::Portrait, resolution);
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

namespace {
bool Dark(const QImage& img, int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// The bounding box of the pixels inside r that lean to colour c (a hairline
// rendered at a low resolution is only tinted).
QRect ColourBoxIn(const QImage& img, const QRect& r, const QColor& c) {
    QRect out;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            // The channels c has at full strength stand above those it lacks.
            const int mine[] = {p.red(), p.green(), p.blue()}, theirs[] = {c.red(), c.green(), c.blue()};
            int high = 255, low = 0;
            for (int i = 0; i < 3; ++i) {
                if (theirs[i] > 127) high = std::min(high, mine[i]);
                else low = std::max(low, mine[i]);
            }
            if (high - low > 40) out = out.united(QRect(x, y, 1, 1));
        }
    return out;
}
}  // namespace

// The printed legend is laid out in the unit its text is drawn in: rows are
// the text height plus a fifth apart, none overlaps the next, the mark squares
// sit in their rows and the frame fits what it holds, whatever the printer's
// resolution and whether the legend font is sized in pixels (the default) or
// in points. Words are read back with pdftotext -bbox, the frame and the marks
// from the page rendered by pdftoppm.
TEST(PrintSetup, PrintedLegendRowsFollowTheTextHeightAndTheFrameFitsThem) {
    auto canvas = MakeCanvas(300, 300);
    auto habitat = Square();
    habitat->Name = QStringLiteral("Habitat");
    habitat->Styles().Brush.SetColor(0x00FFFF);  // yellow
    habitat->Styles().Pen.Color = 0x00FFFF;
    TKVRShapeList tracks, nests;
    tracks.ShapeType = stLine;
    tracks.Name = QStringLiteral("Tracks");
    tracks.Styles().Pen.Color = 0xFF0000;  // blue
    AddLine(tracks, {{{10, 10}, {90, 90}}});
    nests.ShapeType = stPoint;
    nests.Name = QStringLiteral("Nests");
    nests.Styles().MarkerType = 1;  // a filled square
    nests.Styles().Brush.SetColor(0x0000FF);  // red
    nests.Styles().Pen.Color = 0x0000FF;
    AddPoint(nests, 50, 50);
    canvas->AddShapeList(habitat.get());
    canvas->AddShapeList(&tracks);
    canvas->AddShapeList(&nests);
    QFont points(QStringLiteral("DejaVu Serif"));
    points.setPointSize(16);
    for (int resolution : {300, 1200})
        for (const QFont* font : {static_cast<const QFont*>(nullptr), static_cast<const QFont*>(&points)}) {
            SCOPED_TRACE(QStringLiteral("%1 dpi, %2").arg(resolution).arg(font ? font->toString() : QStringLiteral("default font")).toStdString());
            TPrintPagePropertiesForm form;
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("legend.pdf"));
            QPrinter& printer = *form.Printer();
            pdfback::SetUpPdf(printer, file, QPageLayout::Portrait, resolution);
            ASSERT_TRUE(ShowOn(form, canvas.get()));
            if (font) {
                // "Legend": the font chosen there, the box refitted when the window closes.
                form.LegendForm()->LegendFont = *font;
                QTimer::singleShot(0, form.LegendForm(), &QDialog::accept);
                form.EditLegend();
            }
            QApplication::processEvents();
            ASSERT_TRUE(form.PrintTo(printer));

            const std::vector<pdfback::Word> words = pdfback::Words(file);
            std::vector<pdfback::Word> rows;
            for (const char* name : {"Habitat", "Tracks", "Nests"}) {
                const pdfback::Word* w = pdfback::Find(words, QString::fromLatin1(name));
                ASSERT_NE(w, nullptr) << name;
                rows.push_back(*w);
            }
            std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.yMin < b.yMin; });
            const double h = rows[0].Height();
            if (font) EXPECT_NEAR(h, 16 * 1.16, 16 * 0.2);  // the font's point size on paper
            double widest = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_NEAR(rows[i].Height(), h, 0.02);
                EXPECT_NEAR(rows[i].xMin, rows[0].xMin, 0.05);
                widest = std::max(widest, rows[i].xMax);
                if (i == 0) continue;
                EXPECT_GE(rows[i].yMin, rows[i - 1].yMax - 0.01) << "row " << i << " overlaps the one above";
                EXPECT_NEAR(rows[i].yMin - rows[i - 1].yMin, 1.2 * h, 0.05 * h) << "row " << i;
            }

            // The frame: its top line above the first row, its bottom line below the last.
            constexpr int dpi = 200;
            const double k = dpi / 72.0;
            const QImage img = pdfback::Raster(file, dpi);
            ASSERT_FALSE(img.isNull());
            const int cx = int((rows[0].xMin + rows[0].xMax) / 2 * k);
            int top = int(rows[0].yMin * k) - 1, bottom = int(rows.back().yMax * k) + 1;
            while (top > 0 && !Dark(img, cx, top)) --top;
            while (bottom < img.height() - 1 && !Dark(img, cx, bottom)) ++bottom;
            int left = cx, right = cx;
            while (left > 0 && Dark(img, left - 1, top)) --left;
            while (right < img.width() - 1 && Dark(img, right + 1, top)) ++right;
            ASSERT_GT(right - left, 10);
            EXPECT_NEAR(rows[0].yMin - top / k, h, 0.25 * h) << "space above the first row";
            EXPECT_NEAR(bottom / k - rows.back().yMax, h, 0.25 * h) << "space below the last row";
            EXPECT_NEAR(bottom / k - rows.back().yMax, rows[0].yMin - top / k, 0.1 * h) << "space below and above";
            EXPECT_NEAR(right / k - widest, h, 0.4 * h) << "space right of the widest caption";
            EXPECT_NEAR(rows[0].xMin - left / k, 3 * h, 0.3 * h) << "space left of the captions";

            // Each mark is a square of the text height in its own row, left of its caption.
            const QRect frame(QPoint(left + 2, top + 2), QPoint(right - 2, bottom - 2));
            const std::pair<const char*, QColor> marks[] = {
                {"Habitat", QColor(255, 255, 0)}, {"Tracks", QColor(0, 0, 255)}, {"Nests", QColor(255, 0, 0)}};
            for (const auto& [name, colour] : marks) {
                const QString caption = QString::fromLatin1(name);
                const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& w) { return w.text == caption; });
                const QRect mark = ColourBoxIn(img, frame, colour);
                ASSERT_TRUE(mark.isValid()) << name;
                EXPECT_GE(mark.top() / k, row->yMin - 0.1 * h) << name;
                EXPECT_LE((mark.bottom() + 1) / k, row->yMax + 0.1 * h) << name;
                EXPECT_LT((mark.right() + 1) / k, row->xMin) << name;
                if (colour != QColor(255, 0, 0)) EXPECT_NEAR(mark.height() / k, h, 0.2 * h) << name;
            }
        }
}

// The legend box keeps the legend's size on the miniature page until the user
// drags an edge; a widened box stays wide (it only grows to fit), and "Legend"
// fits it to the legend again.
TEST(PrintSetup, LegendBoxFitsTheLegendUntilTheUserSizesIt) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    canvas->AddShapeList(layer.get());
    TPrintPagePropertiesForm form;
    ASSERT_TRUE(ShowOn(form, canvas.get()));
    form.Printer()->setOutputFormat(QPrinter::PdfFormat);
    TPrintLegendBox* box = form.PaintBoxLegend;
    const QSize fitted = form.LegendPreviewSize();
    EXPECT_EQ(box->size(), fitted);
    form.resize(1100, 800);  // a larger miniature page: a larger legend box
    QApplication::processEvents();
    EXPECT_EQ(box->size(), form.LegendPreviewSize());
    EXPECT_GT(box->width(), fitted.width());

    const QPoint edge(box->width() - 1, box->height() / 2);
    QTest::mousePress(box, Qt::LeftButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + QPoint(40, 0)), box->mapToGlobal(QPointF(edge + QPoint(40, 0))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QTest::mouseRelease(box, Qt::LeftButton, {}, edge + QPoint(40, 0));
    const int widened = box->width();
    EXPECT_GT(widened, form.LegendPreviewSize().width() + 30);
    form.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(box->width(), widened);

    QTimer::singleShot(0, form.LegendForm(), &QDialog::accept);
    form.EditLegend();
    EXPECT_EQ(box->size(), form.LegendPreviewSize());
}

// The preview's tools show the canvas's own cursors; a click with the zoom-in
// cursor halves the preview; choosing the checked tool again ends it.
TEST(PrintSetup, PreviewToolsUseTheCanvasCursors) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    canvas->AddShapeList(layer.get());
    TPrintPagePropertiesForm form;
    ASSERT_TRUE(ShowOn(form, canvas.get()));
    const auto image = [](const QCursor& c) { return c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
    const struct {
        QAction* item;
        const char* cursor;
    } tools[] = {{form.ActionZoomIn, "ZOOMIN"}, {form.ActionZoomOut, "ZOOMOUT"}, {form.ActionGrab, "OpenHand"}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.cursor);
        t.item->trigger();
        EXPECT_TRUE(t.item->isChecked());
        const QCursor wanted = CanvasCursor(QString::fromLatin1(t.cursor));
        ASSERT_EQ(form.PaintBox->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(image(form.PaintBox->cursor()), image(wanted));
        EXPECT_EQ(form.PaintBox->cursor().hotSpot(), wanted.hotSpot());
    }
    form.ActionZoomIn->trigger();
    const double before = form.PreviewExtent().XMax - form.PreviewExtent().XMin;
    QTest::mouseClick(form.PaintBox, Qt::LeftButton, {}, form.PaintBox->rect().center());
    EXPECT_NEAR(form.PreviewExtent().XMax - form.PreviewExtent().XMin, before / 2, 1e-9 * before);
    form.ActionZoomIn->trigger();
    EXPECT_FALSE(form.ActionZoomIn->isChecked());
    EXPECT_EQ(form.PaintBox->cursor().shape(), Qt::CrossCursor);
}

// The legend properties window: Enter on the legend list closes it (it opens
// no font dialog), Enter in the caption box renames, Help shows the page.
TEST(PrintSetup, LegendPropertiesKeysAndHelp) {
    auto canvas = MakeCanvas(300, 300);
    auto layer = Square();
    canvas->AddShapeList(layer.get());
    TPrintPagePropertiesForm form;
    form.AttachCanvas(canvas.get());
    TPrintPageLegendForm* legend = form.LegendForm();
    QStringList topics;
    legend->RYNOnHelp = [&](QObject*, const QString& topic) { topics << topic; };
    QStringList others;
    bool closedByEnter = false;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(legend->ButtonHelp, Qt::LeftButton);
        legend->EditCaption->setFocus(Qt::TabFocusReason);
        legend->KVRLegend->SetItemIndex(0);
        legend->EditCaption->setText(QStringLiteral("Reserve"));
        QTest::keyClick(legend->EditCaption, Qt::Key_Return);
        EXPECT_TRUE(legend->isVisible());
        legend->KVRLegend->setFocus(Qt::TabFocusReason);
        QTimer::singleShot(50, legend, [&] {
            while (QWidget* m = QApplication::activeModalWidget()) {
                if (m == legend) break;
                others << QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
            if (legend->isVisible()) legend->reject();
        });
        QTest::keyClick(legend->KVRLegend, Qt::Key_Return);
        closedByEnter = !legend->isVisible();
    });
    form.EditLegend();
    EXPECT_EQ(topics, QStringList{QStringLiteral("printsetup.htm")});
    EXPECT_EQ(layer->Name, QStringLiteral("Reserve"));
    EXPECT_TRUE(closedByEnter);
    EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char(' ')).toStdString();
}

// Printing a page with a large picture shows "Printing ..." and the progress
// of the picture's drawing in the window's status bar; afterwards the canvas's
// own progress handler is back and the bar, the text and the busy cursor are gone.
TEST(PrintSetup, PrintingShowsItsProgressInTheStatusBar) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("aerial.png"));
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(picture);
    QFile world(dir.filePath(QStringLiteral("aerial.pgw")));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    world.write("1\n0\n0\n-1\n0.5\n1499.5\n");
    world.close();
    auto canvas = MakeCanvas(800, 600);
    ASSERT_NE(canvas->AddImageLayer(picture), nullptr);
    int ownCalls = 0;
    canvas->OnProgress = [&](void*, TProgressStage, int, bool, const QRect&, const QString&) { ++ownCalls; };
    TPrintPagePropertiesForm form;
    ASSERT_TRUE(ShowOn(form, canvas.get()));
    form.PaintBoxLegend->hide();
    QStringList messages;
    std::vector<int> values;
    QObject::connect(form.StatusBar, &QStatusBar::messageChanged, [&](const QString& m) {
        if (!m.isEmpty() && (messages.isEmpty() || messages.last() != m)) messages << m;
    });
    QObject::connect(form.ProgressBar, &QProgressBar::valueChanged, [&](int v) {
        if (form.ProgressBar->isVisible()) values.push_back(v);
    });
    QPrinter printer(QPrinter::HighResolution);
    pdfback::SetUpPdf(printer, dir.filePath(QStringLiteral("page.pdf")), QPageLayout::Landscape, 600);
    ASSERT_TRUE(form.PrintTo(printer));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Printing ..."), QStringLiteral("Printing ... Drawing aerial.png"),
                                     QStringLiteral("Printing ...")}));
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(ownCalls, 0);
    EXPECT_FALSE(form.ProgressBar->isVisible());
    EXPECT_TRUE(form.StatusBar->currentMessage().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The canvas's own handler is back.
    canvas->OnProgress(nullptr, TProgressStage::psEnding, 100, false, QRect(), QString());
    EXPECT_EQ(ownCalls, 1);
}
