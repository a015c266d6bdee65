// The chart frame, its view and the charts dialog, driven offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QHeaderView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "display/ChartFill.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartUnit.h"
#include "display/ui/ChartView.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "support/EmfWalk.h"
#include "support/PdfReadBack.h"

namespace {

// Keeps the order of the braces, so the position of a value here is its point index in the tests.
// An empty list gives an empty array.
TDoubleArray Array(std::initializer_list<double> values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

// Pictures of the chart kinds, kept for looking at when CHART_SHOTS names a folder.
void Shot(TFrameChart* frame, const QString& name) {
    const QByteArray dir = qgetenv("CHART_SHOTS");
    // qgetenv returns an empty array both for an unset variable and for one set to nothing, so a
    // normal run leaves here before anything is drawn or written.
    if (dir.isEmpty()) return;
    // QImage::save makes no directories, so the folder has to exist before the picture is written.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    frame->View()->RenderImage(QSize(640, 420)).save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

// Counts exact matches only, so pixels that antialiasing has blended with the background are left
// out. QRect::right() and bottom() are the last pixels inside, hence the <=: a rectangle at x = 10
// of width 5 covers 10 to 14. An empty rectangle gives 0.
int CountColour(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c) ++n;
    return n;
}

}  // namespace

// A frame created on a tab widget becomes a page of its own and hides its close action. After that
// the series menu has to follow the chart's series list through an add, a refused add, a removal
// and a kind change.
TEST(ChartFrame, CreateOnTabsAndSeriesMenuEntries) {
    QTabWidget tabs;
    TFrameChart* frame = CreateChartFrame(QStringLiteral("Step lengths"), QStringLiteral("m"), QStringLiteral("n"), &tabs);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Step lengths"));
    EXPECT_EQ(frame->Chart()->Title.Text, QStringList{QStringLiteral("Step lengths")});
    EXPECT_FALSE(frame->Chart()->Title.Visible);
    EXPECT_EQ(frame->Chart()->BottomAxis.Title.Caption, QStringLiteral("m"));
    EXPECT_EQ(frame->Chart()->LeftAxis.Title.Caption, QStringLiteral("n"));
    EXPECT_FALSE(frame->CloseAction()->isVisible());

    EXPECT_TRUE(frame->AddSeries(QStringLiteral("Fox"), ckLine));
    EXPECT_TRUE(frame->AddSeries(QStringLiteral("Badger"), ckPie));
    // Kind 8 is refused. The refusal has to leave both the chart and the menu alone, which is why
    // the counts below stay at 2.
    EXPECT_FALSE(frame->AddSeries(QStringLiteral("None"), 8));
    EXPECT_EQ(frame->Chart()->SeriesCount(), 2);
    ASSERT_EQ(frame->SeriesMenu()->actions().size(), 2);
    EXPECT_EQ(frame->SeriesMenu()->actions()[1]->text(), QStringLiteral("Badger"));
    // Two series have the indexes 0 and 1, so 2 is the first index past the end and yields null.
    EXPECT_EQ(frame->GetSeries(2), nullptr);

    // Removing index 0 moves Badger down from 1 to 0, where the menu check and the next
    // GetSeries(0) expect it. The fox pointer is not used again after the removal.
    TChartSeries* fox = frame->GetSeries(0);
    frame->RemoveSeries(fox);
    EXPECT_EQ(frame->Chart()->SeriesCount(), 1);
    ASSERT_EQ(frame->SeriesMenu()->actions().size(), 1);
    EXPECT_EQ(frame->SeriesMenu()->actions()[0]->text(), QStringLiteral("Badger"));

    // A kind change gives the replacement its own entry in place of the old one.
    TChartSeries* badger = frame->GetSeries(0);
    // The wanted kind travels in the series' own tag, so it is written there before the call. From
    // then on only the returned pointer is used, as the replacement is a different series object.
    badger->Tag->Kind = ckBar;
    TChartSeries* bar = frame->ChangeSeriesKind(badger, *badger->Tag);
    EXPECT_EQ(frame->SeriesMenu()->actions().size(), 1);
    EXPECT_NE(frame->SeriesAction(bar), nullptr);
}

// With a plain widget as parent the close action starts out visible, unlike on tabs, so hiding and
// showing the tool buttons has to bring it back together with the others. The second half checks
// when a right click counts as a click and not as a drag.
TEST(ChartFrame, ToolButtonsAndTheTwoPixelRightClickRule) {
    QWidget window;
    // Passing the window to the constructor installs the layout on it and hands over ownership, so
    // the pointer itself needs no further use.
    auto* layout = new QVBoxLayout(&window);
    (void)layout;
    TFrameChart* frame = CreateChartFrame(QString(), QString(), QString(), &window);
    EXPECT_TRUE(frame->CloseAction()->isVisible());
    frame->HideToolButtons(true);
    for (QAction* a : {frame->CopyAction(), frame->SaveAction(), frame->PrintAction(), frame->HelpAction(),
                       frame->CloseAction()})
        EXPECT_FALSE(a->isVisible());
    frame->HideToolButtons(false);
    EXPECT_TRUE(frame->SaveAction()->isVisible());
    EXPECT_TRUE(frame->CloseAction()->isVisible());

    struct Case {
        QPoint down, up;
        Qt::MouseButton button;
        bool opens;
    };
    // A movement of 2 pixels on both axes, from (50, 50) to (52, 48), still opens the menu. Three
    // pixels to the right or three upwards do not, so the limit includes 2 and holds in either
    // direction. The left button does not open it even without movement.
    const Case cases[] = {{{50, 50}, {52, 48}, Qt::RightButton, true},
                          {{50, 50}, {53, 50}, Qt::RightButton, false},
                          {{50, 50}, {50, 47}, Qt::RightButton, false},
                          {{50, 50}, {50, 50}, Qt::LeftButton, false}};
    for (const Case& c : cases) {
        // The release is judged against the position of the press, so each case makes its own
        // press first.
        frame->ChartMouseDown(c.button, c.down);
        EXPECT_EQ(frame->ChartMouseUp(c.button, c.up, false), c.opens) << c.up.x() << "," << c.up.y();
    }
}

// Zooming changes the scales the view draws with and leaves the axis settings in the chart
// untouched. The hit tests come after zooming out because they rely on the full range being back.
TEST(ChartFrame, ZoomIsViewStateAndHitTestFindsParts) {
    TFrameChart frame;
    frame.resize(600, 400);
    frame.show();
    frame.AddSeries(QStringLiteral("Line"), ckLine);
    // Only y values are given, so the points take x = 0, 1, 2, 3. That puts the 5 at (1, 5) and
    // ends the full x range at 3, both of which are used below.
    frame.FillSeries(Array({1, 5, 2, 8}), {}, frame.GetSeries(0));
    TChartView* view = frame.View();
    // The rebuild has to come before the axis maximum is read, so that maxBefore belongs to the
    // data just filled in.
    view->Rebuild();
    const double maxBefore = frame.Chart()->LeftAxis.Maximum;
    view->ZoomTo(0.5, 1, 2.5, 6);
    EXPECT_TRUE(view->Zoomed());
    EXPECT_DOUBLE_EQ(view->XScale().Min, 0.5);
    EXPECT_TRUE(frame.Chart()->LeftAxis.Automatic);
    EXPECT_DOUBLE_EQ(frame.Chart()->LeftAxis.Maximum, maxBefore);
    frame.ZoomOutAction()->trigger();
    EXPECT_FALSE(view->Zoomed());
    EXPECT_DOUBLE_EQ(view->XScale().Max, 3);

    // MapToPixel turns axis values into view pixels. Rounding to a whole QPoint moves the spot by
    // up to half a pixel per axis, which the hit test has to tolerate. Index 1 is the second
    // value.
    const QPointF p = view->MapToPixel(1, 5);
    const TChartHit onPoint = view->HitTest(p.toPoint());
    EXPECT_EQ(onPoint.Part, cpSeries);
    EXPECT_EQ(onPoint.PointIndex, 1);
    // Eight pixels outside the plot rectangle, halfway along an edge, the hit has to belong to the
    // axis on that side and no longer to the plot.
    const QRectF plot = view->PlotRect();
    EXPECT_EQ(view->HitTest(QPoint(int(plot.left()) - 8, int(plot.center().y()))).Part, cpAxisLeft);
    EXPECT_EQ(view->HitTest(QPoint(int(plot.center().x()), int(plot.bottom()) + 8)).Part, cpAxisBottom);
}

// A bar series with its y-origin off rises from the foot of the value axis,
// whose automatic range then follows the values alone; with the origin on the
// axis reaches down to it.
TEST(ChartFrame, BarsWithoutTheirOriginRiseFromTheAxisFoot) {
    TFrameChart frame;
    frame.resize(600, 400);
    frame.show();
    frame.AddSeries(QStringLiteral("Weight"), ckBar);
    TChartSeries* bars = frame.GetSeries(0);
    frame.FillSeries(Array({20, 25, 30}), {}, bars);
    TChartView* view = frame.View();
    view->Rebuild();
    EXPECT_LE(view->YScale().Min, 0.0);
    // The flag takes effect on the scale at the next rebuild. With the smallest value at 20, the
    // new minimum has to lie above 10 and at most at 20, so zero no longer pulls the range down.
    bars->UseYOrigin = false;
    view->Rebuild();
    EXPECT_GT(view->YScale().Min, 10.0);
    EXPECT_LE(view->YScale().Min, 20.0);
    // Just above the plot's foot, under the highest bar's top: still that bar.
    const QRectF plot = view->PlotRect();
    // Only the x of this point is used, to find the middle of the bar of value 30. The y of the
    // probe comes from the plot's foot, two pixels above it, so a hit shows that the bar's
    // clickable body reaches down to the axis.
    const QPointF top = view->MapToPixel(bars->XValues[2], 30);
    const TChartHit foot = view->HitTest(QPoint(int(top.x()), int(plot.bottom()) - 2));
    EXPECT_EQ(foot.Part, cpSeries);
    EXPECT_EQ(foot.PointIndex, 2);
}

// Checks drawn output by counting pixels, then the saved file and the report on a failed save. The
// frames after that draw the bar, error bar and pie kinds mainly for Shot, with a few checks of
// their own.
TEST(ChartFrame, SavesBitmapOnWhiteAndShowsKinds) {
    TFrameChart frame;
    frame.resize(640, 460);
    frame.show();
    // A line with a gap.
    frame.AddSeries(QStringLiteral("Steps"), ckLine);
    TChartSeries* line = frame.GetSeries(0);
    // Colours are stored with red in the lowest byte and blue in the highest, so this value equals
    // QColor(255, 0, 0), the colour counted below.
    line->SeriesColor = 0x0000FF;  // red
    // Point markers would add red of their own next to the gap, so they are switched off and only
    // the line is counted.
    line->Pointer.Visible = false;
    // The two missing values keep their places on the x axis: 6 sits at x = 2, the gap at 3 and 4,
    // and 5 at x = 5. The pixel positions below are taken from these indexes.
    frame.FillSeries(Array({3, 4, 6, ChartMissingValue, ChartMissingValue, 5, 7, 6}), {}, line);
    frame.View()->Rebuild();
    const QImage img = frame.View()->RenderImage(QSize(640, 420));
    // No red between the two points around the gap, red on both sides.
    const QPointF a = frame.View()->MapToPixel(2, 6), b = frame.View()->MapToPixel(5, 5);
    const QPointF before = frame.View()->MapToPixel(1, 4);
    const QColor red(255, 0, 0);
    // The strip starts 6 pixels after point 2 and, being 12 narrower than the distance, ends 6
    // before point 5. This keeps the thickness of the line ends out of the count.
    EXPECT_EQ(CountColour(img, QRect(int(a.x()) + 6, 0, int(b.x() - a.x()) - 12, img.height()), red), 0);
    EXPECT_GT(CountColour(img, QRect(int(before.x()), 0, int(a.x() - before.x()), img.height()), red), 0);
    Shot(&frame, QStringLiteral("line_gap"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chart.bmp"));
    // The size passed here is that of the file's picture and not that of the frame on screen, so
    // the bitmap is read back and has to measure 320 by 200.
    ASSERT_TRUE(frame.SaveChart(file, QSize(320, 200)));
    QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(320, 200));
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(Qt::white));
    // A folder that does not exist: reported, nothing written.

    {
        // SetErrorReporter returns the reporter it replaces. The recording one catches the
        // expected message so that it can be counted, and the old one has to be put back before
        // the block ends, or later tests would report into the recorder.
        std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
        EXPECT_FALSE(frame.SaveChart(dir.filePath(QStringLiteral("no/such/chart.bmp"))));
        EXPECT_EQ(dynamic_cast<TRecordingReporter&>(ErrorReporter()).Messages.size(), 1);
        SetErrorReporter(std::move(previous));
    }

    // Bars of every style, an error bar, a pie with marks.
    TFrameChart bars;
    bars.resize(640, 460);
    // One series is added per turn, so the style number is also the series index. The values
    // differ by style: style 0 gets 2, 4, 8 and style 6 gets 8, 10, 2.
    for (int style = 0; style < 7; ++style) {
        bars.AddSeries(QStringLiteral("Style %1").arg(style), ckBar);
        bars.GetSeries(style)->BarStyle = TBarStyle(style);
        bars.FillSeries(Array({double(style + 2), double(style + 4), double(8 - style)}), {}, bars.GetSeries(style));
    }
    bars.GetSeries(0)->Marks.Visible = true;
    bars.View()->Rebuild();
    Shot(&bars, QStringLiteral("bar_styles"));

    TFrameChart error;
    error.resize(640, 460);
    error.AddSeries(QStringLiteral("Fox"), ckError);
    error.FillSeriesByKind(error.GetSeries(0), TDoubleArray(), ckError, {}, Array({12.5, 3.25, 7.0, 9.75, 4.5, 11.0, 6.25}));
    error.AddSeries(QStringLiteral("Badger"), ckError);
    // Filling an error bar appends two companion series behind it. Fox is at 0 with its companions
    // at 1 and 2, so Badger lands at 3 although it is only the second series added by hand.
    error.FillSeriesByKind(error.GetSeries(3), TDoubleArray(), ckError, {}, Array({10, 12, 14, 9, 11}));
    error.View()->Rebuild();
    Shot(&error, QStringLiteral("error_bars"));
    EXPECT_FALSE(error.Chart()->View3D);

    TFrameChart pie;
    pie.resize(640, 460);
    pie.AddSeries(QStringLiteral("Habitat"), ckPie);
    // The values add up to 100, so each one is also its slice's percentage. Forest with 40 is the
    // biggest, the slice ExplodeBiggest applies to.
    pie.FillPie(Array({40, 25, 20, 15}), {QStringLiteral("Forest"), QStringLiteral("Meadow"), QStringLiteral("Scrub"),
                                          QStringLiteral("Water")},
                pie.GetSeries(0));
    pie.GetSeries(0)->ExplodeBiggest = 15;
    pie.View()->Rebuild();
    const QImage pieImg = pie.View()->RenderImage(QSize(640, 420));
    // The image itself is not examined. The radius must stay above 20 pixels, so the marks around
    // the pie may not squeeze it to almost nothing.
    EXPECT_GT(pie.GetSeries(0)->XRadius, 20);
    Shot(&pie, QStringLiteral("pie_marks"));
    (void)pieImg;
}

// Save and Copy have to deliver the same drawing, so the file is parsed first and the clipboard is
// then compared with it.
TEST(ChartFrame, SavesAndCopiesTheChartAsAnEnhancedMetafile) {
    TFrameChart frame;
    frame.resize(640, 460);
    frame.AddSeries(QStringLiteral("Steps"), ckBar);
    frame.FillSeries(Array({3, 4, 6, 5}), {}, frame.GetSeries(0));
    frame.show();
    // Lets the layout settle, so the viewport has its final size before the picture is drawn and
    // its frame is compared with that size.
    QApplication::processEvents();
    frame.View()->Rebuild();

    // "Save" with a bare name writes name.emf.
    QTemporaryDir dir;
    // Supplies the name that the save action asks for, so no file dialog has to be answered. The
    // lambda refers to dir, which therefore has to live until the action has run.
    frame.OnAskFileName = [&] { return dir.filePath(QStringLiteral("steps")); };
    frame.SaveAction()->trigger();
    QFile f(dir.filePath(QStringLiteral("steps.emf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const EmfWalk walk = Walk(f.readAll());
    ASSERT_TRUE(walk.Ok);
    // The frame in hundredths of a millimetre: the picture's pixels at 96 dpi.
    const QSize picture = frame.View()->viewport()->size();
    // An inch is 96 pixels or 2540 hundredths of a millimetre. A width of 100 pixels gives
    // 2645.83, which the cast cuts to 2645, so the metafile has to truncate too and not round.
    EXPECT_EQ(walk.Frame.right, int(picture.width() / 96.0 * 2540));
    EXPECT_EQ(walk.Frame.bottom, int(picture.height() / 96.0 * 2540));
    // Four bars at least, the white background, the axes and text as drawing records.
    EXPECT_GE(walk.Count({U_EMR_POLYGON, U_EMR_POLYGON16, U_EMR_POLYPOLYGON, U_EMR_POLYPOLYGON16}), 5);
    // Each shape can be stored as a 16-bit or a 32-bit record, singly or as a poly group, so all
    // four forms are counted together.
    EXPECT_GT(walk.Count({U_EMR_POLYLINE, U_EMR_POLYLINE16, U_EMR_POLYPOLYLINE, U_EMR_POLYPOLYLINE16}), 0);
    // Hidden files are listed too, so a temporary file left behind by the save would make this
    // fail.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("steps.emf")});

    // "Copy" puts the picture, an SVG drawing and the same metafile on the clipboard.
    frame.CopyAction()->trigger();
    // The data belongs to the clipboard and is valid only until its contents change, so everything
    // is read from it before anything else is copied.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->data(QStringLiteral("image/svg+xml")).contains("<svg"));
    const EmfWalk copied = Walk(data->data(QStringLiteral("image/x-emf")));
    ASSERT_TRUE(copied.Ok);
    EXPECT_EQ(copied.Records, walk.Records);
    // The same bytes are offered under both MIME names, so a program that asks for either one
    // finds the metafile.
    EXPECT_EQ(data->data(QStringLiteral("image/emf")), data->data(QStringLiteral("image/x-emf")));
}

// A histogram printed from its frame, on the page the print preview shows and
// prints: every axis label and the legend keep the chart font's point size on
// paper whatever the printer's resolution, none overlaps another, and the
// chart spans the page. Words read back with pdftotext -bbox.
TEST(ChartFrame, PrintedChartKeepsTheFontsPointSizeAndSpansThePage) {
    TFrameChart frame;
    frame.resize(640, 460);
    frame.show();
    frame.AddSeries(QStringLiteral("Steps"), ckHistogram);
    frame.FillHistogram(Array({1.5, 2, 2.5, 3, 3.2, 4, 4.5, 5, 5.5, 6, 6.1, 7, 7.5, 8, 9, 9.5, 10, 11, 12, 14}),
                        frame.GetSeries(0));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    TChart* chart = frame.Chart();
    // Both axes and the legend share one font, so a single expected word height fits every word
    // checked below.
    chart->LeftAxis.LabelsFont = chart->BottomAxis.LabelsFont = chart->Legend.Font = font;
    chart->Changed();
    frame.View()->Rebuild();
    // A word's box spans the font's ascent and descent.
    QFont probe = font;
    // Measuring at 1000 pixels makes rounding in the metrics negligible. Height / 1000 is then the
    // height per unit of font size, and times the point size it gives points, the unit of the PDF
    // boxes: a height of 1164 would mean 11.64 points at size 10.
    probe.setPixelSize(1000);
    const double wordHeight = QFontMetricsF(probe).height() / 1000 * font.pointSizeF();

    // A font sized in device pixels would come out four times smaller on paper at 1200 dpi than at
    // 300, so running both resolutions exposes sizes that are not tied to points.
    for (int resolution : {300, 1200}) {
        SCOPED_TRACE(resolution);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("chart.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        pdfback::SetUpPdf(printer, file, QPageLayout::Landscape, resolution);
        ASSERT_TRUE(frame.PaintChartPage(printer));
        QSizeF page;
        const std::vector<pdfback::Word> words = pdfback::Words(file, &page);
        std::vector<pdfback::Word> labels;
        bool legend = false;
        // The extremes start inside out, left at the far right and right at 0, so the first word
        // sets all four.
        double left = page.width(), right = 0, top = page.height(), bottom = 0;
        for (const pdfback::Word& w : words) {
            bool number = false;
            // Any word that parses as a number is taken for an axis label.
            w.text.toDouble(&number);
            if (number) labels.push_back(w);
            if (w.text == QLatin1String("Steps")) {
                legend = true;
                EXPECT_NEAR(w.Height(), wordHeight, 0.1 * wordHeight) << "legend";
            }
            left = std::min(left, w.xMin), right = std::max(right, w.xMax);
            top = std::min(top, w.yMin), bottom = std::max(bottom, w.yMax);
        }
        EXPECT_TRUE(legend);
        // Without this minimum the size and overlap checks below would pass on an empty list.
        ASSERT_GE(labels.size(), 6u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_NEAR(labels[i].Height(), wordHeight, 0.1 * wordHeight) << labels[i].text.toStdString();
            // Running j below i compares each pair once and never a label with itself, which would
            // always overlap.
            for (std::size_t j = 0; j < i; ++j) {
                const QRectF a(QPointF(labels[i].xMin, labels[i].yMin), QPointF(labels[i].xMax, labels[i].yMax));
                const QRectF b(QPointF(labels[j].xMin, labels[j].yMin), QPointF(labels[j].xMax, labels[j].yMax));
                // QRectF::intersects needs a shared area, so labels that merely touch at an edge
                // pass.
                EXPECT_FALSE(a.intersects(b)) << labels[i].text.toStdString() << " on " << labels[j].text.toStdString();
            }
        }
        EXPECT_GT(right - left, page.width() * 0.7);
        EXPECT_GT(bottom - top, page.height() * 0.6);
    }

    // The print preview shows that page.
    QImage shot;
    // Triggering the print action blocks in the preview's own event loop. The timer is therefore
    // set beforehand and fires inside that loop, where it takes the picture and closes the dialog.
    // If no preview is found, shot stays null and the assertion after the trigger fails.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(w)) {
                preview->resize(1000, 800);
                // The new size has to be worked through before the grab, or the picture would show
                // the old layout.
                QApplication::processEvents();
                shot = preview->findChild<QPrintPreviewWidget*>()->grab().toImage();
                preview->reject();
            }
    });
    frame.PrintAction()->trigger();
    ASSERT_FALSE(shot.isNull());
    // On the page (its white area) text is drawn in strokes, never as solid
    // black blocks of oversized, clipped glyphs.
    shot = shot.convertToFormat(QImage::Format_RGB32);
    // Starts as a null rectangle, which united() ignores, and grows into the box around all pure
    // white pixels.
    QRect white;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(Qt::white)) white = white.united(QRect(x, y, 1, 1));
    // Makes sure the box is the page and not some small white spot, since both counts below depend
    // on it.
    ASSERT_GT(white.width(), shot.width() / 2);
    // All three channels must be below 100, so coloured fills and pale antialiased edges do not
    // count as ink.
    const auto dark = [&](int x, int y) {
        const QRgb c = shot.pixel(x, y);
        return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
    };
    int blocks = 0, ink = 0;
    // Starts 4 pixels in to stay off the page's edge and stops 8 short, so a 4 by 4 block
    // beginning at the last x still ends inside the white area.
    for (int y = white.top() + 4; y < white.bottom() - 8; ++y)
        for (int x = white.left() + 4; x < white.right() - 8; ++x) {
            ink += dark(x, y);
            bool block = true;
            // k runs through a 4 by 4 square: k % 4 is the column and k / 4 the row, so k = 6 is
            // column 2, row 1. The first light pixel ends the loop.
            for (int k = 0; k < 16 && block; ++k) block = dark(x + k % 4, y + k / 4);
            blocks += block;
        }
    EXPECT_GT(ink, 200);  // the labels and axes are there
    EXPECT_EQ(blocks, 0);
}

namespace {
// A layer with a text column "Name" and two float columns "Area" and "Step".
void FillFoxes(TKVRShapeList& layer, const QString& name = QStringLiteral("foxes")) {
    layer.Name = name;
    for (const char* n : {"Name", "Area", "Step"}) {
        TKVRDataField* f = layer.Table()->NewField();
        f->SetName(QString::fromLatin1(n));
        // Only "Name" begins with N, so it becomes the text column and the other two become float
        // columns.
        f->SetFieldType(n[0] == 'N' ? ftString : ftFloat);
    }
    for (int r = 0; r < 3; ++r) {
        layer.Records()->AppendRecord();
        // Values are addressed by column first, then row, and are passed as text. Row 2 becomes
        // A2, 12, 2.5.
        layer.Records()->SetValueAt(0, r, QStringLiteral("A%1").arg(r));
        layer.Records()->SetValueAt(1, r, QString::number(10 + r));
        layer.Records()->SetValueAt(2, r, QString::number(r + 0.5));
    }
}

// A click through the window system, as the user's: it reaches the widget only
// when no modal window blocks the window it lies in.
void SystemClick(QWidget* widget) {
    // The native window handle exists only once the top-level window has been created, so the
    // window has to be shown before it is clicked. The position is converted to that window's
    // coordinates because the click goes to the window and not to the widget.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
    QApplication::processEvents();
}
}  // namespace

// Follows the entries a file item collects while fields are checked and the chart kind changes,
// then turns them into windows, first one per entry and then one for all.
TEST(ChartsDialog, SwitchingLineToXYClearsEntriesAndCreateMakesWindows) {
    TKVRShapeList layer;
    FillFoxes(layer);
    TFormCharts dialog;
    // The dialog is handed a pointer to the layer, which is declared first and so outlives it.
    dialog.SetLayers({&layer});
    QTreeWidgetItem* file = dialog.ListViewFiles->topLevelItem(0);
    dialog.ListViewFiles->setCurrentItem(file);
    ASSERT_EQ(dialog.ListViewFields->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.ListViewFields->topLevelItem(1)->text(1), QStringLiteral("Float"));
    // Checking a field changes three things: the entry is stored on the current file item, that
    // item becomes checked, and Create is enabled. Row 1 is the Area column.
    dialog.ListViewFields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(TFormCharts::Entries(file), QStringList{QStringLiteral("Area")});
    EXPECT_EQ(file->checkState(0), Qt::Checked);
    EXPECT_TRUE(dialog.ButtonCreate->isEnabled());
    dialog.ComboBoxLabels->setCurrentIndex(0);
    // QComboBox signals only a real change of index, so calling the handler directly makes the
    // labels entry even if index 0 was already current.
    dialog.ComboBoxLabelsChange();
    EXPECT_EQ(TFormCharts::Entries(file), (QStringList{QStringLiteral("Area"), QStringLiteral("labels : Name")}));

    dialog.ToolButtonLineClick(2);  // Line to Bar keeps the entries
    EXPECT_EQ(TFormCharts::Entries(file).size(), 2);
    dialog.ToolButtonLineClick(1);  // to XY clears them
    EXPECT_TRUE(TFormCharts::Entries(file).isEmpty());
    // XY charts list pairs of columns instead of single ones: three columns give 3 x 2 = 6 ordered
    // pairs.
    EXPECT_EQ(dialog.ListViewFields->topLevelItemCount(), 6);
    EXPECT_EQ(dialog.ListViewFields->topLevelItem(0)->text(0), QStringLiteral("Name : Area"));
    // The dialog has not been shown, so isVisible would be false for everything in it. isVisibleTo
    // tells whether the panel would appear along with the dialog.
    EXPECT_FALSE(dialog.PanelLabels->isVisibleTo(&dialog));

    dialog.ToolButtonLineClick(0);
    dialog.ListViewFields->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog.ListViewFields->topLevelItem(2)->setCheckState(0, Qt::Checked);
    dialog.ButtonCreateClick();
    ASSERT_EQ(dialog.Created.size(), 2u);
    EXPECT_EQ(dialog.Created[0]->windowTitle(), QStringLiteral("Chart"));
    EXPECT_GE(dialog.Created[0]->minimumWidth(), 250);
    EXPECT_EQ(dialog.Created[0]->Frame()->Chart()->Series(0)->Title, QStringLiteral("Area"));
    // The test deletes the windows itself. The deleted pointers remain in the vector until the
    // next Create click, which starts the list anew, as the size of 1 below shows.
    qDeleteAll(dialog.Created);
    dialog.CheckBoxSameChart->setChecked(true);
    dialog.ButtonCreateClick();
    ASSERT_EQ(dialog.Created.size(), 1u);
    EXPECT_EQ(dialog.Created[0]->Frame()->Chart()->SeriesCount(), 2);
    qDeleteAll(dialog.Created);
}

// The chart windows "Create" makes take clicks while the dialog is still open
// (it is modal to the window that opened it, not to them) and stay open after
// it closes; the layer list shows whole names at the dialog's opening size.
TEST(ChartsDialog, ChartWindowsWorkWhileTheDialogIsOpenAndStayAfterIt) {
    TKVRShapeList foxes, gorillas;
    FillFoxes(foxes);
    FillFoxes(gorillas, QStringLiteral("gorillas_major_nesting_sites_2024"));
    QWidget main;
    auto* mainButton = new QPushButton(QStringLiteral("Open"), &main);
    int mainClicks = 0;
    QObject::connect(mainButton, &QPushButton::clicked, [&] { ++mainClicks; });
    main.resize(800, 600);
    main.show();
    // Clicks are sent to native windows, so the main window has to be on screen before the script
    // starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TFormCharts dialog(&main);
    QStringList helped;
    dialog.RYNOnHelp = [&](QObject*, const QString& topic) { helped << topic; };
    dialog.SetLayers({&foxes, &gorillas});
    // A QPointer turns null when its window is deleted, so the checks can ask about windows that
    // may already be gone.
    std::vector<QPointer<TFormFloatingCharts>> windows;
    // exec() blocks, so the whole user script is queued first and runs inside the dialog's event
    // loop. A failing ASSERT in here leaves only the lambda, and the dialog then stays open until
    // the timer below ends it.
    QTimer::singleShot(0, &dialog, [&] {
        // Every layer name shows whole in its column, inside the list.
        for (int i = 0; i < 2; ++i) {
            QTreeWidgetItem* item = dialog.ListViewFiles->topLevelItem(i);
            const QRect cell = dialog.ListViewFiles->visualItemRect(item);
            // QTreeView makes sizeHintForColumn protected, while it is public in
            // QAbstractItemView, hence the cast.
            EXPECT_GE(dialog.ListViewFiles->columnWidth(0),
                      static_cast<const QAbstractItemView*>(dialog.ListViewFiles)->sizeHintForColumn(0)) << i;
            // The column's right edge has to lie inside the viewport, otherwise names would be
            // reached only by scrolling sideways.
            EXPECT_LE(cell.left() + dialog.ListViewFiles->columnWidth(0), dialog.ListViewFiles->viewport()->width()) << i;
        }
        dialog.ListViewFiles->setCurrentItem(dialog.ListViewFiles->topLevelItem(1));
        dialog.ListViewFields->topLevelItem(1)->setCheckState(0, Qt::Checked);
        dialog.ListViewFields->topLevelItem(2)->setCheckState(0, Qt::Checked);
        SystemClick(dialog.ButtonCreate);
        for (const auto& w : dialog.Created) windows.push_back(QPointer<TFormFloatingCharts>(w));
        ASSERT_EQ(windows.size(), 2u);
        for (const auto& w : windows) ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
        // The window that opened the dialog still waits for it.
        SystemClick(mainButton);
        TFrameChart* first = windows[0]->Frame();
        const auto button = [](TFrameChart* frame, QAction* action) { return frame->ToolBar()->widgetForAction(action); };
        SystemClick(button(first, first->ZoomInAction()));
        // Zoom in is a checkable action, so its checked state proves that the click got through to
        // the chart window.
        EXPECT_TRUE(first->ZoomInAction()->isChecked());
        SystemClick(button(first, first->HelpAction()));
        EXPECT_EQ(helped, QStringList{QStringLiteral("charts.htm")});
        TFrameChart* second = windows[1]->Frame();
        SystemClick(button(second, second->CloseAction()));
        // Closing may delete the window or only hide it, and both count: the null test comes first
        // so that a deleted window is not touched.
        EXPECT_FALSE(windows[1] && windows[1]->isVisible());
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Close")) SystemClick(b);
    });
    // A way out if the script stops early. It ends the dialog with Accepted, so the run does not
    // hang and the check for Rejected fails as well.
    QTimer::singleShot(60000, &dialog, [&] {
        ADD_FAILURE() << "the dialog did not close";
        dialog.done(QDialog::Accepted);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(mainClicks, 0);
    // The size is tested before the index because the script may have stopped before any window
    // was recorded. A pointer that is still set means the first window outlived the closing of the
    // dialog.
    ASSERT_TRUE(windows.size() == 2u && windows[0]);
    EXPECT_TRUE(windows[0]->isVisible());
    delete windows[0].data();
}
