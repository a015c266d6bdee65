// The attribute grid driven offscreen: binding both ways, the placeholder row,
// keyboard rules, editing with refusal, popups, record selection driving row
// operations, the clipboard with undo, and painting probes.
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRDataGridPopup.h"
#include "model/GISShape.h"
#include "support/CanvasFixtures.h"

namespace {
std::unique_ptr<TKVRDataFields> MakeTable(int rows) {
    auto t = std::make_unique<TKVRDataFields>();
    TKVRDataField* name = t->NewField();
    name->SetName("Name");
    TKVRDataField* age = t->NewField();
    age->SetName("Age");
    age->SetFieldType(ftInteger);
    for (int i = 0; i < rows; ++i) {
        t->AppendRecord();
        t->Records()->SetValue(0, QStringLiteral("r%1").arg(i));
        t->Records()->SetValue(1, QString::number(i));
    }
    return t;
}

struct Shown {
    TKVRDataGrid grid;
    Shown() {
        grid.resize(500, 300);
        grid.show();
        grid.setFocus();
        QApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers mods = {}) {
        QWidget* target = grid.Editor() ? static_cast<QWidget*>(grid.Editor()) : &grid;
        QTest::keyClick(target, Qt::Key(key), mods);
        QApplication::processEvents();
    }
    void Type(const QString& text) {
        for (QChar ch : text) {
            QWidget* target = grid.Editor() ? static_cast<QWidget*>(grid.Editor()) : &grid;
            QTest::keyClick(target, ch.toLatin1());
        }
        QApplication::processEvents();
    }
    void Go(int row, int column) { grid.setCurrentIndex(grid.GridModel()->index(row, column)); }
};
} // namespace

TEST(DataGrid, BindsBothWaysAndLetsGoOfADyingTable) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(2);
    TKVRShapeList layer;
    layer.Table()->NewField()->SetName("Id");
    layer.SetDataGrid(&s.grid); // the layer's link binds the grid
    EXPECT_EQ(s.grid.BoundTable(), layer.Table());
    EXPECT_EQ(s.grid.TableOwner(), &layer);
    ASSERT_TRUE(layer.OnRepaintGrid);
    s.grid.SetDataFields(table.get());
    EXPECT_EQ(layer.GetDataGrid(), nullptr);
    EXPECT_FALSE(layer.OnRepaintGrid);
    EXPECT_EQ(table->Grid(), &s.grid);
    table.reset(); // the grid falls back to a scratch table of its own
    EXPECT_TRUE(s.grid.OwnsTable());
    QApplication::processEvents();
    TKVRDataFields empty;
    s.grid.SetDataFields(&empty);
    EXPECT_EQ(empty.FieldCount(), 1); // a table without columns gets one
    EXPECT_EQ(s.grid.GridModel()->rowCount(), 1);
}

TEST(DataGrid, CanvasActiveLayerRebindsItsGrid) {
    auto canvas = MakeCanvas();
    TKVRDataGrid grid;
    canvas->SetDataGrid(&grid);
    auto layerA = std::make_unique<TKVRShapeList>();
    auto layerB = std::make_unique<TKVRShapeList>();
    TKVRShapeList* a = layerA.get();
    TKVRShapeList* b = layerB.get();
    a->Table()->NewField()->SetName("A");
    b->Table()->NewField()->SetName("B");
    canvas->AddShapeList(a);
    canvas->AddShapeList(b);
    EXPECT_EQ(grid.BoundTable(), canvas->ActiveShapeList()->Table());
    canvas->SetActiveShapeList(a);
    EXPECT_EQ(grid.BoundTable(), a->Table());
    canvas->SetActiveShapeList(b);
    EXPECT_EQ(grid.BoundTable(), b->Table());
}

TEST(DataGrid, PlaceholderRowIsAppendedOnLeaving) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(0);
    s.grid.SetDataFields(table.get());
    s.Go(0, 0);
    s.Type("Elk");
    ASSERT_TRUE(s.grid.IsEditing());
    EXPECT_EQ(table->RecordCount(), 0);
    s.Key(Qt::Key_Return);
    EXPECT_FALSE(s.grid.IsEditing());
    ASSERT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->GetCellText(0, 0), "Elk");
}

TEST(DataGrid, RefusedValueKeepsTheEditor) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(2);
    s.grid.SetDataFields(table.get());
    s.Go(0, 1);
    s.grid.EditCell();
    ASSERT_TRUE(s.grid.IsEditing());
    s.grid.Editor()->setText("forty");
    s.Key(Qt::Key_Return);
    EXPECT_TRUE(s.grid.IsEditing());
    EXPECT_EQ(reporter.Messages(), QStringList{"Field \"Age\" not of type Integer"});
    EXPECT_EQ(table->GetCellText(1, 0), "0");
    s.grid.Editor()->setText("40");
    s.Key(Qt::Key_Return);
    EXPECT_FALSE(s.grid.IsEditing());
    EXPECT_EQ(table->GetCellText(1, 0), "40");
    EXPECT_TRUE(s.grid.CanUndo()); // the post took an undo snapshot
}

TEST(DataGrid, KeyboardRowRules) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(2);
    s.grid.SetDataFields(table.get());
    s.Go(1, 0);
    s.Key(Qt::Key_Down); // appends
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_EQ(s.grid.DataRow(), 2);
    s.Key(Qt::Key_Up); // removes the blank row again
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(s.grid.DataRow(), 1);
    s.Go(1, 1);
    s.Key(Qt::Key_Right); // last column of the last row: a new row, first column
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_EQ(s.grid.DataRow(), 2);
    EXPECT_EQ(s.grid.DataCol(), 0);
    s.Key(Qt::Key_Left); // back, dropping the blank last row
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(s.grid.DataRow(), 1);
    EXPECT_EQ(s.grid.DataCol(), 1);
    // A blank row whose record has a shape is kept.
    s.Key(Qt::Key_Down);
    table->Records()->GetRecord(2)->Shape = reinterpret_cast<TKVRShapeObject*>(0x1);
    s.Key(Qt::Key_Up);
    EXPECT_EQ(table->RecordCount(), 3);
    table->Records()->GetRecord(2)->Shape = nullptr;
    s.Go(0, 0);
    s.Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(s.grid.GridModel()->SelectedRecords().size(), 2u);
}

TEST(DataGrid, SelectedRecordsDriveCopyDeleteClearAndInsert) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(5);
    s.grid.SetDataFields(table.get());
    TKVRDataGridModel* m = s.grid.GridModel();
    m->SelectRecord(table->Records()->GetRecord(3), true);
    m->SelectRecord(table->Records()->GetRecord(1), true);
    s.grid.SelectRect({0, 0, 0, 0});
    EXPECT_EQ(s.grid.CopyToClipboard(), "Name\tAge\r\nr3\t3\r\nr1\t1");
    EXPECT_EQ(QApplication::clipboard()->text(), "Name\tAge\r\nr3\t3\r\nr1\t1");
    s.grid.InsertRows();
    EXPECT_EQ(table->RecordCount(), 7);
    // One new row before each chosen record: r0, new, r1, r2, new, r3, r4.
    EXPECT_EQ(table->GetCellText(0, 1), "");
    EXPECT_EQ(table->GetCellText(0, 4), "");
    EXPECT_EQ(table->GetCellText(0, 5), "r3");
    s.grid.ClearSelectedRows();
    EXPECT_EQ(table->GetCellText(0, 5), "");
    EXPECT_EQ(table->GetCellText(0, 2), "");
    EXPECT_EQ(table->GetCellText(0, 3), "r2");
    EXPECT_EQ(s.grid.DeleteSelectedRows(), 2);
    EXPECT_EQ(table->RecordCount(), 5);
    EXPECT_TRUE(m->SelectedRecords().empty());
    s.grid.ClearAllRecords();
    QApplication::processEvents();
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_EQ(m->rowCount(), 1); // one empty row remains
}

TEST(DataGrid, DeletingLayerRecordsRemovesTheirShapes) {
    ReporterScope reporter;
    auto canvas = MakeCanvas();
    auto owned = std::make_unique<TKVRShapeList>();
    TKVRShapeList* layer = owned.get();
    layer->Table()->NewField()->SetName("Id");
    for (int i = 0; i < 3; ++i) {
        auto* shape = new TKVRPointShape(layer);
        shape->SetXY(i, i);
    }
    canvas->AddShapeList(layer);
    TKVRDataGrid grid;
    grid.SetDataFields(layer->Table());
    grid.GridModel()->SelectRecord(layer->Records()->GetRecord(2), true);
    EXPECT_EQ(grid.DeleteSelectedRows(), 1);
    EXPECT_EQ(layer->Records()->RecordCount(), 2);
    EXPECT_DOUBLE_EQ(layer->GetExtent().XMax, 1.0);
}

TEST(DataGrid, ClipboardCutPasteUndo) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(3);
    s.grid.SetDataFields(table.get());
    s.grid.SelectRect({0, 0, 1, 1});
    s.grid.CutToClipboard();
    EXPECT_EQ(table->GetCellText(0, 0), "");
    s.grid.Undo();
    EXPECT_EQ(table->GetCellText(0, 0), "r0");
    EXPECT_EQ(table->GetCellText(1, 1), "1");
    // Paste at the same place asks by name; the answer comes from the reporter.
    auto& rec = dynamic_cast<TRecordingReporter&>(ErrorReporter());
    rec.Answers = {true};
    QApplication::clipboard()->setText("Name\r\nX");
    s.grid.SelectRect({0, 2, 0, 2});
    s.grid.PasteFromClipboard();
    EXPECT_EQ(rec.Questions, QStringList{"Paste values by field name?"});
    EXPECT_EQ(table->GetCellText(0, 2), "X");
    s.grid.Undo();
    EXPECT_EQ(table->GetCellText(0, 2), "r2");
    s.grid.Undo(); // undo twice redoes
    EXPECT_EQ(table->GetCellText(0, 2), "X");
}

TEST(DataGrid, EditorsAndPopups) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(2);
    TKVRDataField* memo = table->NewField();
    memo->SetName("Memo");
    memo->SetFieldType(ftMemo);
    TKVRDataField* kind = table->NewField();
    kind->SetName("Kind");
    kind->EditStyle = 2;
    for (const char* v : {"Fox", "Elk", "Emu"}) kind->AddValue(v);
    TKVRDataField* day = table->NewField();
    day->SetName("Day");
    day->SetFieldType(ftDate);
    s.grid.SetDataFields(table.get());
    // Double-clicking a memo column starts no editor.
    s.Go(0, 2);
    QTest::mouseDClick(s.grid.viewport(), Qt::LeftButton, {}, s.grid.visualRect(s.grid.currentIndex()).center());
    EXPECT_FALSE(s.grid.IsEditing());
    // Typing into a pick-list column completes and pops the list up.
    s.Go(0, 3);
    s.Type("e");
    ASSERT_TRUE(s.grid.IsEditing());
    EXPECT_EQ(s.grid.Editor()->text(), "Elk");
    EXPECT_EQ(s.grid.Editor()->selectedText(), "lk");
    ASSERT_NE(s.grid.PopupForm(), nullptr);
    EXPECT_TRUE(s.grid.PopupForm()->isVisible());
    s.grid.CancelEdit();
    // Shift+Down on the date column opens the calendar on today for an empty cell.
    s.Go(1, 4);
    s.Key(Qt::Key_Down, Qt::ShiftModifier);
    auto* calendar = qobject_cast<QCalendarWidget*>(s.grid.PopupForm()->Content());
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(table->GetCellText(4, 1), ""); // opening stores nothing
    calendar->setSelectedDate(QDate(2024, 2, 29));
    emit calendar->activated(QDate(2024, 2, 29));
    QApplication::processEvents();
    table->Records()->GoToRecord(1);
    EXPECT_EQ(day->AsVariant().toDateTime().date(), QDate(2024, 2, 29));
    EXPECT_FALSE(s.grid.PopupForm()->isVisible());
}

TEST(DataGrid, FocusCellWidthAndPaintProbes) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(6);
    TKVRDataField* day = table->NewField();
    day->SetName("Day");
    day->SetFieldType(ftDate);
    s.grid.SetDataFields(table.get());
    EXPECT_FALSE(s.grid.FocusCell().SetBoundaryWidth(0));
    EXPECT_EQ(s.grid.FocusCell().BoundaryWidth(), 1);
    EXPECT_EQ(reporter.Messages(), QStringList{"Value must be greater than 0."});
    s.grid.SetColorEvenRows(true);
    s.grid.SetColorEven(0x00FFFF); // yellow
    s.grid.FocusCell().SetBoundary(true);
    s.grid.FocusCell().SetBoundaryWidth(2);
    s.Go(1, 0);
    QApplication::processEvents();
    const QImage shot = s.grid.viewport()->grab().toImage();
    const QRect even = s.grid.visualRect(s.grid.GridModel()->index(2, 1));
    const QRect odd = s.grid.visualRect(s.grid.GridModel()->index(3, 1));
    EXPECT_EQ(shot.pixelColor(even.center() + QPoint(-even.width() / 2 + 2, 0)), QColor(255, 255, 0));
    EXPECT_NE(shot.pixelColor(odd.center() + QPoint(-odd.width() / 2 + 2, 0)), QColor(255, 255, 0));
    const QRect focus = s.grid.visualRect(s.grid.GridModel()->index(1, 0));
    EXPECT_EQ(shot.pixelColor(focus.left() + 1, focus.center().y()), QColor(255, 0, 0));
    const QRect dayCell = s.grid.visualRect(s.grid.GridModel()->index(0, 2));
    // The edit button: black frame and glyph within the 13 pixels at the cell's right edge.
    int black = 0;
    for (int x = dayCell.right() - 14; x <= dayCell.right(); ++x)
        for (int y = dayCell.top(); y <= dayCell.bottom(); ++y) black += shot.pixelColor(x, y) == QColor(0, 0, 0);
    EXPECT_GT(black, 20);
    int blackBefore = 0;
    for (int x = dayCell.left(); x < dayCell.right() - 16; ++x) blackBefore += shot.pixelColor(x, dayCell.center().y()) == QColor(0, 0, 0);
    EXPECT_EQ(blackBefore, 0);
}

namespace {
// The texts of the Name column, top to bottom.
QStringList Names(TKVRDataFields& table) {
    QStringList names;
    for (int r = 0; r < table.RecordCount(); ++r) names << table.GetCellText(0, r);
    return names;
}

// Clicks the row-number cell of a data row, as the mouse does.
void ClickRowNumber(TKVRDataGrid& grid, int row, Qt::KeyboardModifiers mods = {}) {
    QHeaderView* header = grid.verticalHeader();
    const QPoint at(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
    QApplication::processEvents();
}
} // namespace

// Undo puts back exactly the cells it saved, in the records they came from:
// right after a copy of chosen rows it changes nothing (the rows are not
// written two rows lower, where the current cell is), and after an edit of a
// copied row it puts that row's value back and touches no other row.
TEST(DataGrid, UndoPutsBackTheSavedCellsWhereTheyWere) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(10);
    s.grid.SetDataFields(table.get());
    const QStringList before = Names(*table);
    // Rows 4 to 6 chosen in the row-number column; the current cell follows to row 6.
    ClickRowNumber(s.grid, 3);
    ClickRowNumber(s.grid, 5, Qt::ShiftModifier);
    ASSERT_EQ(s.grid.GridModel()->SelectedRecords().size(), 3u);
    s.grid.CopyToClipboard();
    ASSERT_TRUE(s.grid.CanUndo());
    s.grid.Undo();
    EXPECT_EQ(Names(*table), before);

    s.grid.CopyToClipboard();
    table->Records()->GoToRecord(4);
    table->Records()->SetValue(0, QStringLiteral("edited"));
    s.grid.Undo();
    EXPECT_EQ(Names(*table), before);
    s.grid.Undo(); // undo twice redoes
    EXPECT_EQ(table->GetCellText(0, 4), "edited");
}

// A change of rows or of the table ends the saved undo: Undo then writes
// nothing, where it would have written into whatever record now stands in the
// saved rows.
TEST(DataGrid, UndoEndsWhenTheRowsOrTheTableChange) {
    struct Case {
        const char* name;
        std::function<void(TKVRDataGrid&, TKVRDataFields&)> change;
    };
    const std::vector<Case> cases = {
        {"a row above deleted", [](TKVRDataGrid& g, TKVRDataFields&) { g.DeleteRowAt(TKVRDataGrid::FixedRows); }},
        {"a row added", [](TKVRDataGrid& g, TKVRDataFields&) { g.AppendRow(); }},
        {"rows moved", [](TKVRDataGrid&, TKVRDataFields& t) { t.Records()->MoveRecord(5, 0); }},
        {"filtered",
         [](TKVRDataGrid&, TKVRDataFields& t) {
             t.Records()->Filter = QStringLiteral("Age > 0");
             t.Records()->SetFiltered(true);
         }},
        {"filtered and the filter off again, the grid refreshed between",
         [](TKVRDataGrid& g, TKVRDataFields& t) {
             t.Records()->Filter = QStringLiteral("Age > 0");
             t.Records()->SetFiltered(true);
             g.BeginUpdate();
             g.EndUpdate();
             t.Records()->SetFiltered(false);
             g.BeginUpdate();
             g.EndUpdate();
         }},
        {"another table bound and back",
         [](TKVRDataGrid& g, TKVRDataFields& t) {
             g.SetDataFields(nullptr);
             g.SetDataFields(&t);
         }},
        {"a column added", [](TKVRDataGrid& g, TKVRDataFields&) { g.AppendColumn(10, "Note", ftString); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReporterScope reporter;
        Shown s;
        auto table = MakeTable(6);
        s.grid.SetDataFields(table.get());
        s.grid.SelectRect({0, 2, 0, 3});
        s.grid.CutToClipboard();
        ASSERT_TRUE(s.grid.CanUndo());
        c.change(s.grid, *table);
        QApplication::processEvents();
        const QStringList changed = Names(*table);
        EXPECT_FALSE(s.grid.CanUndo());
        s.grid.Undo();
        EXPECT_EQ(Names(*table), changed);
    }
}

// While "Paste values by field name?" is asked, the grid still draws its cells.
TEST(DataGrid, CellsStayDrawnWhilePasteAsksByName) {
    struct Probe : TRecordingReporter {
        TKVRDataGrid* grid = nullptr;
        int inkedCells = -1;
        TQuestionAnswer AskButtons(const QString& question, TQuestionButtons buttons, TQuestionAnswer answer,
                                   TMessageKind kind) override {
            // What the screen shows behind the question: cells with text in them.
            const QImage shot = grid->viewport()->grab().toImage();
            inkedCells = 0;
            for (int r = 0; r < 3; ++r) {
                const QRect cell = grid->visualRect(grid->GridModel()->index(r, 0)).adjusted(3, 2, -3, -2);
                bool ink = false;
                for (int x = cell.left(); x <= cell.right() && !ink; ++x)
                    for (int y = cell.top(); y <= cell.bottom() && !ink; ++y)
                        ink = qGray(shot.pixel(x, y)) < 100;
                inkedCells += ink;
            }
            return TRecordingReporter::AskButtons(question, buttons, answer, kind);
        }
    };
    Shown s;
    auto probe = std::make_unique<Probe>();
    Probe* p = probe.get();
    p->grid = &s.grid;
    auto previous = SetErrorReporter(std::move(probe));
    auto table = MakeTable(3);
    s.grid.SetDataFields(table.get());
    s.grid.SelectRect({0, 1, 0, 1});
    s.grid.PasteText({0, 1, 0, 1}, QStringLiteral("Name\r\nX"));
    EXPECT_EQ(p->Questions, QStringList{"Paste values by field name?"});
    EXPECT_EQ(p->inkedCells, 3) << "every cell was blank behind the question";
    SetErrorReporter(std::move(previous));
}

// A filtered table takes no new row: a new record would not pass the filter
// and never show. Adding one says why and adds nothing, and a paste that needs
// new rows pastes what fits, says why the rest was not pasted, and ends.
TEST(DataGrid, AFilteredTableTakesNoNewRowAndSaysWhy) {
    ReporterScope reporter;
    Shown s;
    auto table = MakeTable(6);
    table->Records()->Filter = QStringLiteral("Age > 2");
    table->Records()->SetFiltered(true);
    s.grid.SetDataFields(table.get());
    ASSERT_EQ(s.grid.GridModel()->rowCount(), 3);
    EXPECT_FALSE(s.grid.InsertRowAt(1 + TKVRDataGrid::FixedRows));
    EXPECT_FALSE(s.grid.AppendRow());
    EXPECT_EQ(table->Records()->AllCount(), 6);
    ASSERT_EQ(reporter.Messages().size(), 2);
    EXPECT_TRUE(reporter.Messages().first().startsWith("A record can not be added while a filter is on"));
    // Down on the last row adds nothing either, without a message.
    s.Go(2, 0);
    s.Key(Qt::Key_Down);
    EXPECT_EQ(table->Records()->AllCount(), 6);
    EXPECT_EQ(reporter.Messages().size(), 2);

    s.grid.PasteText({1, 1, 1, 1}, QStringLiteral("10\r\n11\r\n12\r\n13"));
    EXPECT_EQ(table->Records()->AllCount(), 6);
    EXPECT_EQ(table->GetCellText(1, 1), "10");
    EXPECT_EQ(table->GetCellText(1, 2), "11");
    ASSERT_EQ(reporter.Messages().size(), 3);
    EXPECT_TRUE(reporter.Messages().last().startsWith("2 of the pasted lines were not pasted")) << reporter.Messages().last().toStdString();
}
