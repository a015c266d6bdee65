// The results window, its frame and report memo, the data-table frame and its
// summary statistics, driven offscreen.
#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QListWidget>
#include <QMenu>
#include <QTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "data/KVRDbf.h"
#include "display/ChartModel.h"
#include "display/SummaryStatistics.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/KVRDataGridPopup.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/TextEditUnit.h"
#include "model/GISShape.h"
#include "support/CanvasFixtures.h"

namespace {
QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(Results, AddTableTabsAndFreeTables) {
    TFormGenericResults form;
    form.show();
    QTabWidget* pages = form.FrameResults->PageControl;
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1)); // no table
    EXPECT_FALSE(pages->isTabVisible(2)); // no chart
    TKVRDataFields* first = form.AddTable("Counts", {"Name\tCount", "Elk\t3", "Emu\t5"});
    ASSERT_EQ(first->FieldCount(), 2);
    EXPECT_EQ(first->Fields(1)->FieldType(), ftString);
    EXPECT_EQ(first->RecordCount(), 2);
    EXPECT_EQ(first->GetCellText(1, 1), "5");
    EXPECT_EQ(form.FrameResults->ListBoxData->item(0)->text(), "Counts");
    EXPECT_EQ(form.FrameResults->FrameData->DataGrid->BoundTable(), first);
    TKVRDataFields* second = form.AddTable("More", {"A", "1"});
    form.UpdateTabs();
    EXPECT_TRUE(pages->isTabVisible(1));
    // The shown table survives; the other goes with its title; twice is safe.
    form.FrameResults->FreeTables();
    form.FrameResults->FreeTables();
    EXPECT_EQ(form.FrameResults->TableCount(), 1);
    EXPECT_EQ(form.FrameResults->ListBoxData->count(), 1);
    EXPECT_EQ(form.FrameResults->FrameData->DataGrid->BoundTable(), second);
    form.FrameResults->ListBoxDataClick(0);
    form.FrameResults->ListBoxDataClick(1); // a freed title's row reaches nothing
    EXPECT_EQ(form.FrameResults->FrameData->DataGrid->BoundTable(), second);
    TFrameChart* chart = form.AddChart("Areas", "Animal", "km2");
    ASSERT_NE(chart, nullptr);
    form.UpdateTabs();
    EXPECT_TRUE(pages->isTabVisible(2));
    EXPECT_EQ(form.FrameResults->PageControlCharts->tabText(0), "Areas");
    form.FrameResults->FreeCharts();
    EXPECT_EQ(form.FrameResults->ChartCount(), 0);
}

TEST(Results, HeadingLinesAndPrintedReport) {
    TFormGenericResults form;
    form.setWindowTitle("Home Range");
    TFrameMemo* memo = form.FrameResults->FrameMemo;
    form.AddHeading("Kernel estimate");
    form.AddLine("Area\t12.5", 0x0000FF, fsItalic);
    form.AddBlankLine();
    QTextBlock heading = memo->RichEdit()->document()->begin();
    const QTextCharFormat hf = heading.begin().fragment().charFormat();
    EXPECT_EQ(hf.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(hf.fontPointSize(), memo->RichEdit()->font().pointSizeF() + 3);
    EXPECT_EQ(hf.foreground().color(), QColor(0, 0, 255));
    const QTextCharFormat lf = heading.next().begin().fragment().charFormat();
    EXPECT_NE(lf.fontWeight(), QFont::Bold);
    EXPECT_TRUE(lf.fontItalic());
    EXPECT_EQ(lf.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(memo->Lines(), (QStringList{"Kernel estimate", "Area\t12.5", ""}));
    QTextEdit log;
    form.FrameResults->SetOutputLog(&log);
    form.FrameResults->CopyToOutputLogClick();
    EXPECT_TRUE(log.toPlainText().contains("Kernel estimate\nArea\t12.5"));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("r.pdf"));
    memo->PrintReport(printer);
    EXPECT_TRUE(memo->JobTitle().contains(": Home Range -- "));
    EXPECT_TRUE(RunTool("pdfinfo", {dir.filePath("r.pdf")}).contains("Title:           " + memo->JobTitle()));
    EXPECT_TRUE(RunTool("pdftotext", {dir.filePath("r.pdf"), "-"}).contains("Kernel estimate"));
}

// The report's "Copy to Output &Log" appends an empty line and the report's
// lines to the log it was given, and is disabled without one.
TEST(Results, ReportCopiesToTheOutputLog) {
    TFrameMemo memo;
    memo.AddLine(QStringLiteral("Chi-square  3.84"));
    memo.AddLine(QStringLiteral("P  0.05"));
    auto copyItem = [&memo](QMenu& menu) -> QAction* {
        memo.AddMenuItems(menu);
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("Copy to Output &Log")) return a;
        return nullptr;
    };
    QMenu without;
    QAction* item = copyItem(without);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isEnabled());
    QTextEdit log;
    log.setPlainText(QStringLiteral("earlier"));
    memo.OutputLog = &log;
    QMenu with;
    item = copyItem(with);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    EXPECT_EQ(log.toPlainText(), QStringLiteral("earlier\n\nChi-square  3.84\nP  0.05"));
}

// The frame's Help button, beside its page tabs, is there while an analysis
// has handed it its help and runs that help when clicked.
TEST(Results, HelpButtonRunsTheHandedHelp) {
    TFormGenericResults form;
    form.show();
    QToolButton* help = form.FrameResults->ButtonHelp;
    EXPECT_FALSE(help->isVisible());
    int asked = 0;
    form.FrameResults->SetHelpCallback([&asked] { ++asked; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), QStringLiteral("&Help"));
    // Drawn inside the tab row's corner, clear of the tabs.
    const QTabWidget* pages = form.FrameResults->PageControl;
    EXPECT_TRUE(pages->rect().contains(QRect(help->mapTo(pages, QPoint(0, 0)), help->size())));
    EXPECT_FALSE(pages->tabBar()->geometry().intersects(help->geometry()));
    QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
    EXPECT_EQ(asked, 1);
    form.FrameResults->SetHelpCallback({});
    EXPECT_FALSE(help->isVisible());
}

TEST(Results, SummaryStatisticsAgainstR) {
    // Rscript -e 'x <- c(2.5,7.1,3.3,9.8,4.4,1.2,6.6); m <- mean(x); cat(sprintf("%.6f", c(length(x), sum(x), m,
    //   median(x), max(x), min(x), sd(x), var(x), 1/mean(1/x), mean((x-m)^4)/mean((x-m)^2)^2,
    //   mean((x-m)^3)/mean((x-m)^2)^1.5)), sep="\n")'
    const std::vector<double> x{2.5, 7.1, 3.3, 9.8, 4.4, 1.2, 6.6};
    const QStringList expected{"Count\t7.000000", "Sum\t34.900000", "Mean\t4.985714", "Median\t4.400000",
                               "Maximum Value\t9.800000", "Minimum Value\t1.200000",
                               "Standard Deviation\t2.998571", "Variance\t8.991429", "Harmonic Mean\t3.243688",
                               "Kurtosis\t1.961931", "Skewness\t0.338089"};
    std::vector<int> all(11);
    for (int i = 0; i < 11; ++i) all[size_t(i)] = i;
    const QString choice = SummaryChoiceText(all);
    EXPECT_TRUE(choice.startsWith("\"Count=0\",\"Sum=1\""));
    EXPECT_EQ(SummaryStatisticLines(choice, x), expected);
    // Any subset, in list order, each line carrying its own statistic.
    EXPECT_EQ(SummaryStatisticLines(SummaryChoiceText({3, 8}), x), (QStringList{"Median\t4.400000", "Harmonic Mean\t3.243688"}));
    EXPECT_EQ(SummaryStatisticLines(choice, {}), QStringList{"No valid numeric data."});
    const QStringList one = SummaryStatisticLines(SummaryChoiceText({6, 7, 9, 10}), {5.0});
    EXPECT_EQ(one, (QStringList{"Standard Deviation\tn/a", "Variance\tn/a", "Kurtosis\tn/a", "Skewness\tn/a"}));
    EXPECT_EQ(SummaryStatisticLines(SummaryChoiceText({8}), {0.0, 2.0}), QStringList{"Harmonic Mean\tn/a"});
}

TEST(DataFrame, ValuesNavigatorSearchDeleteAndDbf) {
    ReporterScope reporter;
    auto& rec = dynamic_cast<TRecordingReporter&>(ErrorReporter());
    TFrameKVRData frame;
    frame.resize(600, 400);
    frame.show();
    TKVRDataFields table;
    TKVRDataField* v = table.NewField();
    v->SetName("V");
    for (const char* s : {"1", "2", "x", "", "Elk"}) {
        table.AppendRecord();
        table.Records()->SetValue(0, s);
    }
    frame.DataGrid->SetDataFields(&table);
    const std::vector<double> values = frame.CollectColumnValues("V");
    EXPECT_EQ(values, (std::vector<double>{1, 2}));
    frame.ModalReports = false;
    TFormRichReport* report = frame.ShowSummaryStatistics("V", SummaryChoiceText({0}), values);
    EXPECT_TRUE(report->FrameMemo->Lines().contains("Count\t2.000000"));
    report->close();
    // Record numbers 0 and below move nothing.
    frame.GoToTypedRecord("3");
    EXPECT_EQ(frame.DataGrid->DataRow(), 2);
    frame.GoToTypedRecord("0");
    frame.GoToTypedRecord("-2");
    EXPECT_EQ(frame.DataGrid->DataRow(), 2);
    EXPECT_EQ(frame.EditRecordCount->text(), "5");
    // Search: found after the cursor; not found asks, answered both ways.
    frame.DataGrid->setCurrentIndex(frame.DataGrid->GridModel()->index(0, 0));
    EXPECT_TRUE(frame.Search("El", false));
    EXPECT_EQ(frame.DataGrid->DataRow(), 4);
    rec.Answers = {false};
    EXPECT_FALSE(frame.Search("2", true));
    EXPECT_EQ(frame.DataGrid->DataRow(), 4);
    rec.Answers = {true};
    EXPECT_TRUE(frame.Search("2", true));
    EXPECT_EQ(frame.DataGrid->DataRow(), 1);
    EXPECT_EQ(rec.Questions.last(), "2 not found.  Search from first record?");
    // Delete Records asks before deleting.
    frame.DataGrid->GridModel()->SelectRecord(table.Records()->GetRecord(2), true);
    rec.Answers = {false};
    frame.DeleteRecords();
    EXPECT_EQ(table.RecordCount(), 5);
    rec.Answers = {true};
    frame.DeleteRecords();
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(rec.Questions.last(), "Delete all selected records?");
    QTemporaryDir dir;
    ASSERT_TRUE(frame.SaveAsDbf(dir.filePath("t.dbf")));
    TKVRDbf reader;
    reader.Open(dir.filePath("t.dbf"));
    EXPECT_EQ(reader.RecordCount(), 4);
    reader.GoToRecord(4); // 1-based
    EXPECT_EQ(reader.ReadFieldByName("V").toString(), "Elk");
    reader.Close();
    EXPECT_FALSE(frame.ToolButtonFilter->isEnabled());
    EXPECT_FALSE(frame.ToolButtonSort->isEnabled());
}

TEST(DataFrame, ChartOfTheSelectionHasABarSeriesPerNumericColumn) {
    TFrameKVRData frame;
    TKVRDataFields table;
    const std::pair<const char*, int> columns[] = {{"Name", ftString}, {"A", ftInteger}, {"B", ftFloat}};
    for (auto [name, type] : columns) {
        TKVRDataField* f = table.NewField();
        f->SetName(name);
        f->SetFieldType(std::uint8_t(type));
    }
    for (int i = 0; i < 3; ++i) {
        table.AppendRecord();
        table.Records()->SetValue(0, QStringLiteral("n%1").arg(i));
        table.Records()->SetValue(1, QString::number(i));
        table.Records()->SetValue(2, QString::number(i * 1.5));
    }
    frame.DataGrid->SetDataFields(&table);
    frame.DataGrid->SelectRect({0, 0, 2, 2});
    TFrameChart* chart = frame.ChartSelection();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->Chart()->SeriesCount(), 2);
    EXPECT_EQ(chart->GetSeries(1)->Count(), 3);
    chart->window()->close();
}

// The Font command: the frame's font dialog, opened on the grid's font, sets
// the grid's font; rows, auto-sized columns and the editor follow it.
TEST(DataFrame, FontCommandSetsTheGridFont) {
    TFrameKVRData frame;
    frame.resize(700, 300);
    TKVRDataFields table;
    table.NewField()->SetName("Animal");
    for (const char* s : {"Wapiti bull 1", "Elk"}) {
        table.AppendRecord();
        table.Records()->SetValue(0, s);
    }
    frame.DataGrid->SetDataFields(&table);
    frame.show();
    frame.DataGrid->grab();
    QCoreApplication::processEvents();
    const QFont before = frame.DataGrid->font();
    const int rowBefore = frame.DataGrid->rowHeight(0);
    QFont big = before;
    big.setPointSize(28);
    const auto answer = [&](bool accept) {
        QTimer::singleShot(0, &frame, [&frame, big, accept] {
            EXPECT_TRUE(frame.FontDialog->isVisible());
            EXPECT_EQ(frame.FontDialog->currentFont().family(), frame.DataGrid->font().family());
            frame.FontDialog->setCurrentFont(big);
            if (accept) frame.FontDialog->accept();
            else frame.FontDialog->reject();
        });
    };
    // Cancel leaves the grid as it was.
    answer(false);
    frame.FontClick();
    EXPECT_EQ(frame.DataGrid->font(), before);
    EXPECT_EQ(frame.DataGrid->rowHeight(0), rowBefore);

    // The grid's context menu offers the command.
    ASSERT_TRUE(frame.DataGrid->actions().contains(frame.ActionFont));
    EXPECT_EQ(frame.DataGrid->contextMenuPolicy(), Qt::ActionsContextMenu);
    answer(true);
    frame.ActionFont->trigger();
    EXPECT_EQ(frame.DataGrid->font().pointSize(), 28);
    const QFontMetrics fm(frame.DataGrid->font());
    EXPECT_GT(frame.DataGrid->rowHeight(0), rowBefore);
    EXPECT_GE(frame.DataGrid->rowHeight(0), fm.height());
    EXPECT_EQ(frame.DataGrid->WWWidth(), fm.horizontalAdvance("WW"));
    // The next paint widens the auto-sized column to the text in the new font.
    frame.DataGrid->grab();
    QCoreApplication::processEvents();
    EXPECT_GE(frame.DataGrid->columnWidth(0), fm.horizontalAdvance("Wapiti bull 1") + fm.horizontalAdvance("WW"));
    // The cell editor writes in it too.
    frame.DataGrid->GotoRow(0);
    frame.DataGrid->EditCell();
    ASSERT_NE(frame.DataGrid->Editor(), nullptr);
    EXPECT_EQ(frame.DataGrid->Editor()->font().pointSize(), 28);
    frame.DataGrid->CancelEdit();
    EXPECT_EQ(table.Records()->GetValueAt(0, 0), "Wapiti bull 1");
}

// Pictures of the grid, its popups and the results window. Under Xvfb
// (QT_QPA_PLATFORM=xcb) with OSTREL_SCREENSHOT_DIR set they are kept as files;
// offscreen the same windows are drawn and probed.
TEST(Screens, GridPopupsAndResultsWindow) {
    ReporterScope reporter;
    const QString dir = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    TFormGenericResults form;
    form.setWindowTitle("Results");
    form.AddHeading("Home range");
    form.SetTab(0, 120);
    form.AddLine("Animal\tElk 12", 0);
    form.AddLine("Area\t12.5 km2", 0x0000FF);
    TKVRDataFields* table = form.AddTable("Fixes", {"Animal\tDay\tKind", "Elk 12\t45000\tElk", "Emu 3\t45001\tEmu",
                                                    "Fox 7\t45002\tFox", "Elk 13\t\tElk"});
    table->Fields(1)->SetFieldType(ftDate);
    table->Fields(2)->EditStyle = 2;
    for (const char* v : {"Elk", "Emu", "Fox"}) table->Fields(2)->AddValue(v);
    TKVRDataGrid* grid = form.FrameResults->FrameData->DataGrid;
    grid->SetDataFields(nullptr);
    grid->SetDataFields(table);
    form.resize(640, 420);
    form.show();
    QApplication::processEvents();
    const QImage report = form.grab().toImage();
    form.FrameResults->PageControl->setCurrentIndex(1);
    grid->setCurrentIndex(grid->GridModel()->index(1, 1));
    grid->setFocus();
    QApplication::processEvents();
    const QImage tables = form.grab().toImage();
    grid->EditButtonClick(); // the calendar under the date cell
    QApplication::processEvents();
    ASSERT_TRUE(grid->PopupForm() && grid->PopupForm()->isVisible());
    const QImage calendar = grid->PopupForm()->grab().toImage();
    grid->CancelEdit();
    grid->setCurrentIndex(grid->GridModel()->index(0, 2));
    grid->EditButtonClick();
    QApplication::processEvents();
    const QImage list = grid->PopupForm()->grab().toImage();
    grid->CancelEdit();
    // Even rows in the info colour, odd in the window colour.
    const QRect even = grid->visualRect(grid->GridModel()->index(2, 0));
    const QImage cells = grid->viewport()->grab().toImage();
    EXPECT_EQ(cells.pixelColor(even.left() + 2, even.center().y()), GridColor(clInfoBk));
    EXPECT_FALSE(report.isNull());
    EXPECT_GT(calendar.width(), 100);
    EXPECT_GT(list.height(), 20);
    if (!dir.isEmpty()) {
        report.save(dir + "/results-report.png");
        tables.save(dir + "/results-tables.png");
        calendar.save(dir + "/grid-calendar.png");
        list.save(dir + "/grid-picklist.png");
    }
}
