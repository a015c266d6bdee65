// The results window, its frame and report memo, the data-table frame and its
// summary statistics, driven offscreen.
#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QTest>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QTextEdit>
#include <QPointer>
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
#include "support/PopupProbe.h"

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

// A right click on a results window's report opens the report's one menu,
// each item doing what it names: "Copy to Output &Log" works once the window
// has a log (handed over as the analyses do) and appends an empty line and the
// report's lines to it; "Undo&ck" shows only where a host can undock the report.
TEST(Results, ReportPopupIsOneMenuWhoseItemsDoWhatTheyName) {
    TFormGenericResults form;
    form.AddLine(QStringLiteral("Chi-square  3.84"));
    form.AddLine(QStringLiteral("P  0.05"));
    form.resize(500, 300);
    form.show();
    QApplication::processEvents();
    QWidget* report = form.GetRichEdit()->viewport();
    const QStringList items = {"&Open", "Cu&t", "&Copy", "&Paste", "&Delete", "Save &As...", "Se&lect All", "&Font",
                               "Copy to Output &Log"};
    QMenu* menu = form.FrameResults->FrameMemo->PopupMenu();
    const auto copyItem = [menu]() -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Copy to Output &Log")) return a;
        return nullptr;
    };
    EXPECT_EQ(RightClickMenus(report, {20, 20}), QList<QStringList>{items});
    ASSERT_NE(copyItem(), nullptr);
    EXPECT_FALSE(copyItem()->isEnabled()) << "no log";

    QTextEdit log;
    log.setPlainText(QStringLiteral("earlier"));
    form.FrameResults->SetOutputLog(&log);
    EXPECT_EQ(RightClickMenus(report, {20, 20}), QList<QStringList>{items});
    ASSERT_TRUE(copyItem() && copyItem()->isEnabled());
    copyItem()->trigger();
    EXPECT_EQ(log.toPlainText(), QStringLiteral("earlier\n\nChi-square  3.84\nP  0.05"));

    // A host that undocks the report gets "Undo&ck", and it undocks.
    int undocked = 0;
    form.FrameResults->FrameMemo->OnUndock = [&undocked] { ++undocked; };
    const QList<QStringList> shown = RightClickMenus(report, {20, 20});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().first(), QStringLiteral("Undo&ck"));
    const QString text = form.GetRichEdit()->toPlainText();
    ASSERT_TRUE(form.GetRichEdit()->document()->isUndoAvailable());
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Undo&ck")) a->trigger();
    EXPECT_EQ(undocked, 1);
    EXPECT_EQ(form.GetRichEdit()->toPlainText(), text) << "it undocks; it does not undo";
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
    // "Insert Column" has no command of its own: it shows so, disabled.
    EXPECT_FALSE(frame.SpeedButtonInsertColumn->isEnabled());
}

// The Chart button: one bar series per number column of the selection, none
// for a true/false column, labelled by the first text column; an empty cell
// gives no bar. Each chart is a new chart in the one chart window, not more
// series on the last one.
TEST(DataFrame, ChartOfTheSelectionHasABarSeriesPerNumericColumn) {
    TFrameKVRData frame;
    TKVRDataFields table;
    const std::pair<const char*, int> columns[] = {
        {"Name", ftString}, {"A", ftInteger}, {"Alive", ftBoolean}, {"B", ftFloat}};
    for (auto [name, type] : columns) {
        TKVRDataField* f = table.NewField();
        f->SetName(name);
        f->SetFieldType(std::uint8_t(type));
    }
    for (int i = 0; i < 3; ++i) {
        table.AppendRecord();
        table.Records()->SetValue(0, QStringLiteral("n%1").arg(i));
        table.Records()->SetValue(1, QString::number(i));
        table.Records()->SetValue(2, QStringLiteral("True"));
        if (i != 1) table.Records()->SetValue(3, QString::number(i * 1.5)); // n1 has no B
    }
    frame.DataGrid->SetDataFields(&table);
    frame.DataGrid->SelectRect({0, 0, 3, 2});
    QPointer<TFrameChart> first = frame.ChartSelection();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Chart()->SeriesCount(), 2);
    EXPECT_EQ(first->GetSeries(0)->Title, "A");
    EXPECT_EQ(first->GetSeries(1)->Title, "B");
    EXPECT_FALSE(first->GetSeries(0)->UseYOrigin) << "bars rise from the foot of the value axis";
    TChartSeries* b = first->GetSeries(1);
    ASSERT_EQ(b->Count(), 3);
    EXPECT_EQ(b->Labels, (std::vector<QString>{"n0", "n1", "n2"}));
    EXPECT_TRUE(b->IsNull(1)) << "n1 has no bar, and n2's bar stays at n2";
    EXPECT_FALSE(b->IsNull(2));
    EXPECT_DOUBLE_EQ(b->YValues[2], 3.0);
    QWidget* window = first->window();

    frame.DataGrid->SelectRect({1, 0, 1, 2});
    TFrameChart* second = frame.ChartSelection();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->window(), window);
    EXPECT_TRUE(first.isNull()) << "the new chart takes the last one's place";
    EXPECT_EQ(second->Chart()->SeriesCount(), 1);
    window->close();
}

// After a filter goes off, or the rows are sorted, the current record stays
// the same record, and the counter tells where it now stands.
TEST(DataFrame, CurrentRecordStaysTheSameRecordWhenTheRowsChange) {
    TFrameKVRData frame;
    frame.resize(400, 300);
    frame.show();
    TKVRDataFields table;
    table.NewField()->SetName("Name");
    TKVRDataField* age = table.NewField();
    age->SetName("Age");
    age->SetFieldType(ftInteger);
    for (int i = 0; i < 10; ++i) {
        table.AppendRecord();
        table.Records()->SetValue(0, QStringLiteral("r%1").arg(i));
        table.Records()->SetValue(1, QString::number(i));
    }
    table.Records()->Filter = QStringLiteral("Age > 4");
    table.Records()->SetFiltered(true);
    TKVRDataGrid* grid = frame.DataGrid;
    grid->SetDataFields(&table);
    const auto counter = [&frame] { return frame.EditCurrentRecord->text() + " of " + frame.EditRecordCount->text(); };
    grid->GotoRow(2);
    TKVRDataRecord* r7 = grid->CurrentRecord();
    ASSERT_EQ(table.GetCellText(0, 2), "r7");
    EXPECT_EQ(counter(), "3 of 5");
    // The filter off, the grid refreshed as the filter window refreshes it.
    table.Records()->SetFiltered(false);
    grid->BeginUpdate();
    grid->EndUpdate();
    QApplication::processEvents();
    EXPECT_EQ(grid->CurrentRecord(), r7);
    EXPECT_EQ(counter(), "8 of 10");
    // Sorted by age, highest first.
    table.Records()->Sort({false}, QStringLiteral("Age"));
    grid->GridModel()->Reset();
    QApplication::processEvents();
    EXPECT_EQ(grid->CurrentRecord(), r7);
    EXPECT_EQ(counter(), "3 of 10");
}

// The search button's find dialog shows "Find what:": its "&n" is the text
// box's shortcut, no ampersand drawn.
TEST(DataFrame, FindDialogShowsItsLabelWithoutTheAmpersand) {
    TFrameKVRData frame;
    frame.show();
    bool seen = false;
    QTimer::singleShot(0, &frame, [&seen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Fi&nd what:")) {
                seen = true;
                EXPECT_NE(label->buddy(), nullptr);
                QLabel plain(QStringLiteral("Find what:"));
                EXPECT_EQ(label->sizeHint().width(), plain.sizeHint().width()) << "the ampersand is drawn";
            }
        dialog->reject();
    });
    QTest::mouseClick(frame.ToolButtonSearch, Qt::LeftButton);
    EXPECT_TRUE(seen);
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
