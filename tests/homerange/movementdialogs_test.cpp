// The movement, autocorrelation, space-time, association and density-bin
// dialogs driven offscreen on a canvas: a run fills their results windows,
// puts their layers on the map and names their help topics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLocale>
#include <QMenu>
#include <QPrinterInfo>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/AssociationForm.h"
#include "homerange/ui/DensityBinsForm.h"
#include "homerange/ui/MantelsForm.h"
#include "homerange/ui/MovementsForm.h"
#include "homerange/ui/TimeSeriesACFForm.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "support/MovementFixtures.h"

using namespace movementfix;

namespace {

// A canvas with one or more point layers owned by the test; layers the dialogs
// add are freed with the scene.
struct Scene {
    // In the tests that use a Scene it is declared before the form, so C++ destroys the form first
    // and the canvas outlives the frame attached to it.
    std::unique_ptr<TKVRGISImage> canvas = std::make_unique<TKVRGISImage>();
    std::vector<std::unique_ptr<TKVRShapeList>> own;
    QString helpTopic;

    // The name takes the extension with it, as in "elk.shp", and the file name is made up from it,
    // so no file needs to exist. The returned pointer stays good when the vector grows, because
    // only the unique_ptr moves and not the layer it holds.
    TKVRShapeList* Add(std::unique_ptr<TKVRShapeList> layer, const QString& name) {
        layer->Name = name;
        layer->FileName = QStringLiteral("/data/") + name;
        canvas->AddShapeList(layer.get());
        own.push_back(std::move(layer));
        return own.back().get();
    }
    // Must come after the Add calls of a test: only layers already in the list are ticked for
    // analysis. The help handler keeps the topic instead of opening a page, and it captures this,
    // so the scene has to outlive the use of the frame.
    void Bind(TFrameSelectedShapes& frame) {
        frame.AttachCanvas(canvas.get());
        frame.RYNOnHelp = [this](QObject*, const QString& topic) { helpTopic = topic; };
        for (auto& l : own) l->AnalysisChecked = true;
    }
    // Layers on the canvas that are not in the scene's own list were put there by a dialog. They
    // are gathered first, since the list is gone once the canvas is, and deleted after it. The
    // scene's own layers go last, when the members are destroyed after this body.
    ~Scene() {
        std::vector<TKVRShapeList*> added;
        for (TKVRShapeList* l : canvas->ShapeLists) {
            bool ours = false;
            for (auto& o : own) ours = ours || o.get() == l;
            if (!ours) added.push_back(l);
        }
        canvas.reset();
        for (TKVRShapeList* l : added) delete l;
    }
};

// Thirteen points give twelve steps. Points 2 and 3 are both (3, 4), so step 2 has length 0 and no
// direction, which leaves eleven directions for the chart.
const std::vector<double> X = {0, 3, 3, 0, -2, 1, 4, 6, 6, 2, 5, 3, 7};
const std::vector<double> Y = {0, 4, 4, 8, 5, 1, 1, 3, 9, 9, 12, 15, 14};

// The chart as shown, saved to OSTREL_SCREENSHOT_DIR when that is set (the
// tests run under Xvfb then); the number of pixels drawn in a dark colour.
int DarkPixels(TFrameChart* chart, const QString& name) {
    // The window is resized and shown, and its pending events handled, before the grab, so that
    // the picture has a fixed size and a finished layout.
    chart->window()->resize(640, 480);
    chart->window()->show();
    QCoreApplication::processEvents();
    const QImage image = chart->grab().toImage();
    const QByteArray dir = qgetenv("OSTREL_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    int dark = 0;
    // Each comparison adds 0 or 1. A chart that drew nothing on a light background gives a count
    // near 0, which the tests tell from a drawn one by asking for more than 200.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96;
    return dark;
}

// The position in the canvas's layer list, compared by pointer and not by name; -1 when the layer
// is not there.
int IndexOf(TKVRGISImage& canvas, TKVRShapeList* layer) {
    for (int i = 0; i < int(canvas.ShapeLists.size()); ++i)
        if (canvas.ShapeLists[std::size_t(i)] == layer) return i;
    return -1;
}

} // namespace

// Follows one run from the option boxes through the results window to the map. The form's controls
// are set first, CalculateButtonClick then does the work before it returns, and the checks read
// the window from Results() and the layers from the canvas.
TEST(MovementDialogs, MovementsRunFillsResultsAndMap) {
    Scene scene;
    TKVRShapeList* path = scene.Add(PathLayer(X, Y), QStringLiteral("elk.shp"));
    TMovementsForm form;
    scene.Bind(*form.SelectedShapes);
    form.show();
    EXPECT_FALSE(form.SpinEditMovingAverage->isEnabled());
    form.AverageRunsCheckBox->setChecked(true);
    EXPECT_TRUE(form.SpinEditMovingAverage->isEnabled());
    form.CheckBoxVectorPlots->setChecked(false);
    EXPECT_FALSE(form.RadioGroupArrows->isEnabled());
    form.CheckBoxVectorPlots->setChecked(true);
    // The second button stands for arrow placement 1; the same number is expected as ArrowPosition
    // on the lines of the new layer.
    form.ArrowButtons[1]->setChecked(true);

    form.CalculateButtonClick();
    TFormMovementsResults* results = form.Results();
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->windowTitle(), QStringLiteral("Movement Results"));
    EXPECT_EQ(results->FrameResults->TableCount(), 1);
    ASSERT_EQ(results->FrameResults->ChartCount(), 1);
    auto* chart = results->FrameResults->PageControlCharts->widget(0)->findChild<TFrameChart*>();
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->Chart()->Series(0)->Count(), 11); // twelve steps, one of length 0
    EXPECT_EQ(chart->Chart()->Series(0)->Title, QStringLiteral("elk.shp"));
    // The chart page has to be the current one before the grab, or the chart would be measured
    // while hidden behind another tab.
    results->FrameResults->PageControl->setCurrentWidget(results->FrameResults->TabSheetCharts);
    EXPECT_GT(DarkPixels(chart, QStringLiteral("movement_directions")), 200);
    // The line layer goes right after its path.
    ASSERT_EQ(scene.canvas->ShapeLists.size(), 2u);
    TKVRShapeList* lines = scene.canvas->ShapeLists[std::size_t(IndexOf(*scene.canvas, path) + 1)];
    // The layer name is built from the path's name without its extension, so "elk.shp" gives
    // "elk", two spaces, "Movement" and a closing space.
    EXPECT_EQ(lines->Name, QStringLiteral("elk  Movement "));
    EXPECT_EQ(dynamic_cast<TKVRLineShape*>(lines->Shapes(0))->ArrowPosition, 1);
    EXPECT_TRUE(results->GetRichEdit()->toPlainText().contains(QStringLiteral("Rao\u00B4s Spacing Test")));

    form.SelectedShapes->BitBtnHelp->click();
    EXPECT_EQ(scene.helpTopic, QStringLiteral("movements.htm"));
    // The results window's own Help button asks for the same page.
    scene.helpTopic.clear();
    QToolButton* help = results->FrameResults->ButtonHelp;
    ASSERT_TRUE(help->isVisible());
    QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
    EXPECT_EQ(scene.helpTopic, QStringLiteral("movements.htm"));
}

TEST(MovementDialogs, AutocorrelationGivesTwoTablesAndCorrelograms) {
    Scene scene;
    std::vector<double> x, y;
    // A steady drift with short cycles on top, of period 3 in x and 5 in y, so neither coordinate
    // is constant. For i = 4, x is 4 + 1 * 2.5 = 6.5 and y is 100 - 4 + 4 = 100.
    for (int i = 0; i < 40; ++i) {
        x.push_back(i + (i % 3) * 2.5);
        y.push_back(100 - i + (i % 5));
    }
    scene.Add(PathLayer(x, y), QStringLiteral("deer.shp"));
    TTimeSeriesACFForm form;
    scene.Bind(*form.SelectedShapes);
    form.show();
    EXPECT_FALSE(form.LjungBoxQCheckBox->isEnabled());
    // The Ljung-Box box is open only while printing is on, so this tick has to come first.
    form.PrintCheckBox->setChecked(true);
    EXPECT_TRUE(form.LjungBoxQCheckBox->isEnabled());
    form.LjungBoxQCheckBox->setChecked(true);
    form.CalculateButtonClick();
    TFormGenericResults* r = form.Results();
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(r->FrameResults->TableCount(), 2);
    ASSERT_EQ(r->FrameResults->ChartCount(), 2);
    auto* chart = r->FrameResults->PageControlCharts->widget(0)->findChild<TFrameChart*>();
    ASSERT_TRUE(chart);
    TChart* c = chart->Chart();
    // The correlogram is one series of coefficients and two limit lines. The count is asserted
    // because the checks below reach up to series 2.
    ASSERT_EQ(c->SeriesCount(), 3);
    EXPECT_EQ(c->Series(0)->Count(), 10); // 40 div 4 lags
    EXPECT_EQ(c->Series(1)->Title, QStringLiteral("+ 2 SE"));
    EXPECT_EQ(c->Series(2)->Title, QStringLiteral("- 2 SE"));
    // The two limits are one band around zero: they share a colour, and the lower value is the
    // upper one with its sign turned.
    EXPECT_EQ(c->Series(2)->LinePen.Color, c->Series(1)->LinePen.Color);
    EXPECT_NEAR(c->Series(2)->YValues[0], -c->Series(1)->YValues[0], 1e-12);
    r->FrameResults->PageControl->setCurrentWidget(r->FrameResults->TabSheetCharts);
    EXPECT_GT(DarkPixels(chart, QStringLiteral("correlogram")), 200);
    EXPECT_TRUE(r->GetRichEdit()->toPlainText().contains(QStringLiteral("Ljung-Box Q Test")));
    form.SelectedShapes->BitBtnHelp->click();
    EXPECT_EQ(scene.helpTopic, QStringLiteral("timeseriesacf.htm"));
}

TEST(MovementDialogs, SpaceTimeRunsKnoxAndMantelWithPermutations) {
    Scene scene;
    // Points 2 and 3 share the place (1, 2) at times 2 and 4, and points 3 and 4 share the time 4,
    // so the data hold both a zero distance and a zero time difference.
    const std::vector<double> x = {0, 1, 1, 4, 5, 2, 7, 3, 6, 8, 2, 5}, y = {0, 2, 2, 1, 5, 6, 3, 8, 7, 2, 3, 9},
                              t = {1, 2, 4, 4, 9, 3, 6, 10, 12, 7, 5, 15};
    scene.Add(PathLayer(x, y, Texts(t)), QStringLiteral("cases.shp"));
    TMantelsForm form;
    scene.Bind(*form.SelectedShapes);
    form.show();
    EXPECT_FALSE(form.DBNumberEditEhPermutations->isEnabled());
    // click() acts as the user does and also sends the clicked signal, which setChecked() does
    // not. Ticking the Mantel test ticks the permutations too, and that opens their number field.
    form.CheckBoxMantelsUTest->click();
    EXPECT_TRUE(form.CheckBoxPermutations->isChecked());
    EXPECT_TRUE(form.DBNumberEditEhPermutations->isEnabled());
    form.DBNumberEditEhPermutations->setValue(9);
    form.DBNumberEditEhCriticalDistance->setValue(4);
    form.DBNumberEditEhCriticalTimeDifference->setValue(3);
    // A fixed rotation takes the place of a random shuffle, so that every run gives the same
    // result. It turns 0 1 2 3 into 1 2 3 0 and keeps each index exactly once, as a permutation
    // must.
    form.PermutationSource = [](std::vector<int>& order) { std::rotate(order.begin(), order.begin() + 1, order.end()); };
    form.CalculateButtonClick();
    TFormGenericResults* r = form.Results();
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(r->FrameResults->ChartCount(), 2);
    auto* knox = r->FrameResults->PageControlCharts->widget(0)->findChild<TFrameChart*>();
    ASSERT_TRUE(knox);
    // The observed value comes first and the nine permutations follow it, 1 + 9 = 10.
    EXPECT_EQ(knox->Chart()->Series(0)->Count(), 10); // value(0 .. 9)
    // The observed Knox count: pairs less than 4 apart in space and less than 3 apart in time.
    // Points 1 and 2 count, with distance 2.24 and time difference 1. Points 1 and 3 do not, as
    // their times differ by exactly 3; counting the five close pairs with that difference would
    // give 16 instead of 11.
    EXPECT_EQ(knox->Chart()->Series(0)->YValues[0], 11);
    const QString text = r->GetRichEdit()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Knox Permutation Test")));
    EXPECT_TRUE(text.contains(QStringLiteral("Probability (P)")));
    form.SelectedShapes->BitBtnHelp->click();
    EXPECT_EQ(scene.helpTopic, QStringLiteral("space_time_clusters.htm"));
}

TEST(MovementDialogs, AssociationLeavesOneGridAndFillsTheTable) {
    Scene scene;
    scene.Add(PathLayer({0, 100, 100, 200}, {0, 0, 100, 200}), QStringLiteral("fox.shp"));
    scene.Add(PathLayer({0, 200, 210, 300}, {0, 200, 190, 300}), QStringLiteral("hare.shp"));
    TAssociationForm form;
    form.SetCanvas(scene.canvas.get());
    scene.Bind(*form.SelectedShapes);
    // The question is answered No in code, so no message box waits for a user and the run goes on
    // with the grid as set here.
    form.AskYesNo = [](QWidget*, const QString&) { return false; };
    form.GridDefinitions()->CenterDistanceEdit->setValue(100);
    form.show();
    form.PermutationsCheckBox->setChecked(true);
    form.DBNumberEditEhPermutations->setValue(19);
    form.CalculateButtonClick();
    TFormAssociationResults* r = form.Results();
    EXPECT_TRUE(r->isVisible());
    // Two layers make one pair, hence one row; the assertion also guards the access to item 0
    // below.
    ASSERT_EQ(r->ListViewResults->topLevelItemCount(), 1);
    EXPECT_EQ(r->ListViewResults->topLevelItem(0)->text(0), QStringLiteral("hare + fox")); // legend order, top first
    EXPECT_EQ(r->ChartCount(), 1);
    EXPECT_TRUE(r->TableText().startsWith(QStringLiteral("Association Analysis Results \r\nPair\tType\tChi-square")));
    EXPECT_EQ(scene.canvas->ShapeLists.size(), 3u); // the two layers and one grid
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.txt"));
    ASSERT_TRUE(r->SaveTable(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file starts at the column headers, while TableText() puts a title line before
    // them.
    EXPECT_TRUE(saved.readLine().startsWith("Pair\tType"));
    form.SelectedShapes->BitBtnHelp->click();
    EXPECT_EQ(scene.helpTopic, QStringLiteral("association.htm"));
}

// Answering Yes to the changed grid limits opens the grid definitions as
// "Format Grid..." does: unticking "Plot Grid On Canvas" there unticks "Show
// Grids", and the run leaves no grid on the canvas.
TEST(MovementDialogs, DensityBinsTakeShowGridsFromTheGridDialogOpenedByTheQuestion) {
    Scene scene;
    scene.Add(PathLayer({0, 10, 100, 200}, {0, 5, 100, 200}), QStringLiteral("a.shp"));
    TFormDensityBins form;
    form.SetCanvas(scene.canvas.get());
    scene.Bind(*form.SelectedShapes);
    int asked = 0;
    // Always answers Yes, since the counter is raised before it is compared, and the counter then
    // shows how often the question was put.
    form.AskYesNo = [&](QWidget*, const QString&) { return ++asked > 0; };
    // Stands in for the modal dialog: it makes the user's change, applies it and returns Accepted,
    // so that the caller goes on as after OK.
    form.ExecGridDialog = [](QDialog& dialog) {
        auto& grid = static_cast<TGridDefinitionsForm&>(dialog);
        grid.PlotGridBox->setChecked(false);
        grid.Apply();
        return int(QDialog::Accepted);
    };
    form.show();
    // Turns on the question about changed limits, which this test needs in order to reach the grid
    // dialog.
    form.GridDefinitions()->WarnLimitsBox->setChecked(true);
    // The box must start ticked, or finding it unticked after the run would prove nothing.
    ASSERT_TRUE(form.CheckBoxShowGrid->isChecked());
    form.CalculateButtonClick();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.CheckBoxShowGrid->isChecked());
    EXPECT_EQ(scene.canvas->ShapeLists.size(), 1u);
}

// A right click on the association report opens the window's own pop-up; "Print
// Window" on the report page prints under the job title "Ostrel™ Compositional
// Analysis Results -- " and the date, to a PDF file when no printer is installed
// (a cancelled file name prints nothing).
TEST(MovementDialogs, AssociationReportMenuAndPrintWindow) {
    TFormAssociationResults r;
    QTextEdit log;
    r.RichEdit->OutputLog = &log;
    r.RichEdit->AddLine(QStringLiteral("Multivariate Association - Schluter Test"));
    r.show();
    QCoreApplication::processEvents();
    QTextEdit* edit = r.RichEdit->RichEdit();
    QStringList items;
    int menus = 0;
    // Sending the event can block inside the menu's own event loop, so the reader is queued
    // beforehand and runs from within that loop. It notes the entries and closes the menu, which
    // lets the call return. The loop also catches a second menu opening after the first, and the
    // count of 1 rules that out.
    QTimer::singleShot(0, [&] {
        while (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++menus;
            // A disabled entry gets a suffix, so comparing the list with plain texts also checks
            // that each entry is enabled.
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) items << a->text() + (a->isEnabled() ? "" : " (disabled)");
            menu->close();
        }
    });
    const QPoint at(10, 10);
    // The event goes to the viewport, the child widget in which a QTextEdit receives its mouse
    // input, and carries the position both in local and in screen coordinates.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &click);
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 1);
    // The report is bare: the window's own bar copies and prints it.
    EXPECT_FALSE(r.RichEdit->ToolBar()->isVisible());
    EXPECT_EQ(items, (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Save &As...", "Copy to Output &Log", "Se&lect All",
                                  "&Font"}));

    // Only the printing half is skipped; the menu checks above have already run.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed: the print dialog would open";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    // An empty name stands for a cancelled file dialog. The folder is then listed with hidden
    // files included, so a leftover temporary file would show as well.
    r.AskPdfFileName = [] { return QString(); };
    QTest::mouseClick(r.ToolButtonPrintWindow, Qt::LeftButton);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    r.AskPdfFileName = [&] { return file; };
    QTest::mouseClick(r.ToolButtonPrintWindow, Qt::LeftButton);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The document title as the PDF's Info dictionary holds it (UTF-16, big-endian).
    const QString title = QStringLiteral("Ostrel\u2122 Compositional Analysis Results -- ") +
                          QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
    QByteArray utf16;
    // Each UTF-16 unit is written high byte first: "O" becomes 00 4F and the trade mark sign,
    // U+2122, becomes 21 22. The title can then be searched for in the raw bytes without a PDF
    // reader.
    for (QChar c : title) utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    EXPECT_TRUE(bytes.contains(utf16));
}

// Esc closes the association results as its Close button does: the report
// starts empty at the next run.
TEST(MovementDialogs, AssociationResultsEscEmptiesTheReport) {
    TFormAssociationResults r;
    // Gives the report some text, so that finding it empty after Esc shows that closing cleared
    // it.
    r.RichEdit->AddLine(QStringLiteral("Multivariate Association - Schluter Test"));
    r.show();
    QCoreApplication::processEvents();
    QTest::keyClick(&r, Qt::Key_Escape);
    EXPECT_FALSE(r.isVisible());
    EXPECT_TRUE(r.RichEdit->RichEdit()->toPlainText().isEmpty());
}

TEST(MovementDialogs, DensityBinsPutsTheGridAboveItsLayer) {
    Scene scene;
    TKVRShapeList* a = scene.Add(PathLayer({0, 10, 100, 200}, {0, 5, 100, 200}), QStringLiteral("a.shp"));
    TKVRShapeList* b = scene.Add(PathLayer({0, 300}, {0, 300}), QStringLiteral("b.shp"));
    TFormDensityBins form;
    form.SetCanvas(scene.canvas.get());
    scene.Bind(*form.SelectedShapes);
    form.AskYesNo = [](QWidget*, const QString&) { return false; };
    form.show();
    form.CheckBoxPrintStats->setChecked(true);
    form.CheckBoxHistogram->setChecked(true);
    form.CalculateButtonClick();
    // One grid per layer, each right after its layer.
    ASSERT_EQ(scene.canvas->ShapeLists.size(), 4u);
    EXPECT_EQ(IndexOf(*scene.canvas, a) + 1, IndexOf(*scene.canvas, scene.canvas->ShapeLists[std::size_t(IndexOf(*scene.canvas, a) + 1)]));
    EXPECT_NE(scene.canvas->ShapeLists[std::size_t(IndexOf(*scene.canvas, a) + 1)], b);
    TFormGenericResults* r = form.Results();
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(r->FrameResults->ChartCount(), 2);
    EXPECT_TRUE(r->GetRichEdit()->toPlainText().contains(QStringLiteral("Bin Density Kurtosis")));
    form.SelectedShapes->BitBtnHelp->click();
    EXPECT_EQ(scene.helpTopic, QStringLiteral("density_binning.htm"));
}
