// The series data window: the grid built from a series, an edit applied back
// to it with gaps kept as the missing-value marker, the pie's single value
// column, and the grid saved as tab-separated text and read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "display/ChartFill.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartSeriesDataUnit.h"
#include "display/ui/ChartSeriesUnit.h"
#include "display/ui/KVRDataGrid.h"
#include "model/DataFields.h"

namespace {

TDoubleArray Array(std::initializer_list<double> values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

QStringList ColumnNames(TKVRDataGrid* grid) {
    QStringList out;
    TKVRDataFields* t = grid->GetDataFields();
    for (int i = 0; i < t->FieldCount(); ++i) out << t->Fields(i)->Name();
    return out;
}

// The text a cell shows, by record and column name.
QString Cell(TKVRDataGrid* grid, int record, const QString& column) {
    const int c = grid->GetDataFields()->IndexOfField(grid->GetDataFields()->FieldByName(column));
    return grid->GridModel()->data(grid->GridModel()->index(record, c)).toString();
}

// Types text into the cell (record, column) through the grid's editor.
void TypeInto(TKVRDataGrid* grid, int record, int column, const QString& text) {
    grid->setCurrentIndex(grid->GridModel()->index(record, column));
    grid->EditCell();
    ASSERT_TRUE(grid->IsEditing());
    grid->Editor()->setText(text);
    QTest::keyClick(grid->Editor(), Qt::Key_Return);
    ASSERT_FALSE(grid->IsEditing());
}

// A picture of the window, kept for looking at when CHART_SHOTS names a folder.
void Shot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("CHART_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->show();
    QApplication::processEvents();
    w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

// Numbers shown in the C locale's form.
struct CLocale {
    QLocale saved;
    CLocale() { QLocale::setDefault(QLocale::c()); }
    ~CLocale() { QLocale::setDefault(saved); }
};

}  // namespace

TEST(ChartSeriesData, EditAppliedFromThePropertiesWindowKeepsGaps) {
    CLocale c;
    TFrameChart frame;
    frame.AddSeries(QStringLiteral("Steps"), ckLine);
    TChartSeries* line = frame.GetSeries(0);
    frame.FillSeries(Array({1.5, ChartMissingValue, 3}), {"a", "b", "c"}, line);

    TFormSeriesProperties props(&frame);
    props.OwnerFrame = &frame;
    props.SetSeries(line);
    ASSERT_TRUE(props.BitBtn1->isEnabled());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TFormSeriesData*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Series Data"));
        EXPECT_EQ(ColumnNames(form->DataGrid), (QStringList{"Labels", "X Values", "Y Values"}));
        EXPECT_EQ(form->DataGrid->GridModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole), "Y Values");
        ASSERT_EQ(form->DataGrid->GetDataFields()->RecordCount(), 3);
        EXPECT_EQ(Cell(form->DataGrid, 0, "Labels"), "a");
        EXPECT_EQ(Cell(form->DataGrid, 0, "Y Values"), "1.50");
        // The null point shows as an empty value cell.
        EXPECT_EQ(Cell(form->DataGrid, 1, "Y Values"), "");
        TypeInto(form->DataGrid, 0, 0, QStringLiteral("first"));
        // Return in the last cell appends a blank row, which "Apply" leaves out.
        TypeInto(form->DataGrid, 2, 2, QStringLiteral("7.25"));
        EXPECT_EQ(form->DataGrid->GetDataFields()->RecordCount(), 4);
        // Edits stay in the grid until "Apply".
        EXPECT_EQ(line->YValues[2], 3);
        form->ButtonApply->click();
    });
    props.BitBtn1->click();
    ASSERT_TRUE(seen);

    ASSERT_EQ(line->Count(), 3);
    EXPECT_EQ(line->Labels[0], QStringLiteral("first"));
    EXPECT_EQ(line->YValues[0], 1.5);
    EXPECT_TRUE(line->IsNull(1));
    EXPECT_EQ(line->Labels[1], QStringLiteral("b"));
    EXPECT_EQ(line->YValues[2], 7.25);
    ASSERT_EQ(line->Tag->YValues.Count(), 3);
    EXPECT_EQ(line->Tag->YValues[1], ChartMissingValue);
    EXPECT_EQ(line->Tag->Labels, (QStringList{"first", "b", "c"}));

    // A later change of kind keeps the gap rather than a real 0.
    props.ChangeKind(ckBar);
    TChartSeries* bar = props.EditedSeries;
    ASSERT_EQ(bar->Count(), 3);
    EXPECT_TRUE(bar->IsNull(1));
    EXPECT_EQ(bar->YValues[2], 7.25);
}

TEST(ChartSeriesData, XYRowsWithAnEmptyCellAddNoPointAndPieHasOneValueColumn) {
    CLocale c;
    TFrameChart frame;
    frame.AddSeries(QStringLiteral("Fixes"), ckPoint);
    TChartSeries* xy = frame.GetSeries(0);
    frame.FillSeriesXYArrays(Array({1, 2, 3}), Array({10, 20, 30}), xy, {"p", "q", "r"});
    {
        TFormSeriesData form(&frame);
        form.SetSeries(xy);
        TypeInto(form.DataGrid, 1, 2, QString());  // "Y Values" of q emptied
        form.Apply();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    ASSERT_EQ(xy->Count(), 2);
    EXPECT_EQ(xy->XValues[1], 3);
    EXPECT_EQ(xy->Labels[1], QStringLiteral("r"));
    // One element per row in the kept values: q keeps its x and the marker for y.
    ASSERT_EQ(xy->Tag->XValues.Count(), 3);
    EXPECT_EQ(xy->Tag->XValues[1], 2);
    EXPECT_EQ(xy->Tag->YValues[1], ChartMissingValue);
    EXPECT_EQ(xy->Tag->Labels, (QStringList{"p", "q", "r"}));

    frame.AddSeries(QStringLiteral("Habitat"), ckPie);
    TChartSeries* pie = frame.GetSeries(1);
    frame.FillPie(Array({4, 6}), {"wood", "field"}, pie);
    TFormSeriesData form(&frame);
    form.SetSeries(pie);
    EXPECT_EQ(ColumnNames(form.DataGrid), (QStringList{"Labels", "Pie Values"}));
    EXPECT_EQ(Cell(form.DataGrid, 1, "Pie Values"), "6.00");
    TypeInto(form.DataGrid, 0, 1, QStringLiteral("2"));
    form.DataGrid->setCurrentIndex(form.DataGrid->GridModel()->index(1, 1));
    form.DataGrid->DeleteSelectedRows();
    form.Apply();
    ASSERT_EQ(pie->Count(), 1);
    EXPECT_EQ(pie->YValues[0], 2);
    EXPECT_EQ(pie->Labels[0], QStringLiteral("wood"));
}

TEST(ChartSeriesData, SavedAsTabSeparatedTextWithoutRounding) {
    CLocale c;
    TFrameChart frame;
    frame.AddSeries(QStringLiteral("Fixes"), ckPoint);
    TChartSeries* xy = frame.GetSeries(0);
    const std::vector<double> xs{0.125, -3, 1234.5678}, ys{2, 0.333333, -7.5};
    TDoubleArray ax, ay;
    for (double v : xs) ax.Add(v);
    for (double v : ys) ay.Add(v);
    frame.FillSeriesXYArrays(ax, ay, xy, {"den site", "ridge", "creek"});
    TFormSeriesData form(&frame);
    form.SetSeries(xy);
    Shot(&form, QStringLiteral("series_data"));
    QTemporaryDir dir;
    form.OnAskFileName = [&](QWidget*) { return dir.filePath("fixes"); };
    QAction* saveAs = nullptr;
    for (QAction* a : form.PopupMenu->actions())
        if (a->text() == QStringLiteral("Save &As..")) saveAs = a;
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();

    QFile f(dir.filePath("fixes.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].split('\t').mid(0, 3), (QStringList{"Labels", "X Values", "Y Values"}));
    const QStringList labels{"den site", "ridge", "creek"};
    for (int i = 0; i < 3; ++i) {
        const QStringList cells = lines[i + 1].split('\t');
        ASSERT_GE(cells.size(), 3) << lines[i + 1].toStdString();
        EXPECT_EQ(cells[0], labels[i]);
        double x = 0, y = 0;
        ASSERT_TRUE(TryTextToFloat(cells[1], x));
        ASSERT_TRUE(TryTextToFloat(cells[2], y));
        EXPECT_EQ(x, xs[std::size_t(i)]);
        EXPECT_EQ(y, ys[std::size_t(i)]);
    }
}
