// The grid's item model over real tables: structure checked by Qt's model
// tester while tables grow, shrink, filter and sort; headers and colours.
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "display/KVRDataGridModel.h"

namespace {

// Builds small tables in memory, puts a TKVRDataGridModel over them and checks what a view would
// read from it. MakeTable supplies the records, Text reads a cell as a view does, and Settle lets
// queued events run so that changes made behind the model's back can reach it. Changes go in
// through the table, the model's Look settings or the model itself, and come out through rowCount,
// data and headerData. In each test the table is declared before the model, so the model is
// destroyed first and does not outlive the records it points to.
std::unique_ptr<TKVRDataFields> MakeTable(int rows, const QStringList& names = {"Name", "Age"}) {
    auto t = std::make_unique<TKVRDataFields>();
    for (const QString& n : names) {
        TKVRDataField* f = t->NewField();
        f->SetName(n);
        if (n == "Age") f->SetFieldType(ftInteger);
    }
    // SetValueByName writes to the current record, and AppendRecord leaves the new record current,
    // so the values must be set straight after each append.
    for (int i = 0; i < rows; ++i) {
        t->AppendRecord();
        t->Records()->SetValueByName(names[0], QStringLiteral("r%1").arg(i));
        if (names.size() > 1) t->Records()->SetValueByName(names[1], QString::number(i));
    }
    return t;
}

// Uses the default display role. A cell without a value gives an empty string too, so an empty
// result does not tell the two cases apart.
QString Text(const QAbstractItemModel& m, int r, int c) { return m.data(m.index(r, c)).toString(); }

// Several passes are made so that work queued while one pass runs can still be delivered by the
// next.
void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

} // namespace

// One table goes through growth, deletion, filtering, sorting and emptying under the same model.
// In Fatal mode the tester ends the program at the first broken rule, so a crash here points to a
// wrong signal or index rather than to a failed expectation.
TEST(GridModel, TesterAcceptsEmptyGrowingShrinkingAndFilteredTables) {
    auto table = MakeTable(0);
    TKVRDataGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The tester is already attached, so the change from no table to a table is checked as well.
    model.SetTable(table.get());
    // An empty view shows the placeholder row.
    EXPECT_EQ(model.rowCount(), 1);
    // The row count is 1 both for an empty table and for a single record; only ShowsPlaceholder
    // tells them apart.
    EXPECT_TRUE(model.ShowsPlaceholder());
    EXPECT_EQ(Text(model, 0, 0), "");
    for (int i = 0; i < 5; ++i) {
        table->AppendRecord();
        table->Records()->SetValueByName("Name", QStringLiteral("n%1").arg(i));
        table->Records()->SetValueByName("Age", QString::number(i));
    }
    // Five and not six: the first real record takes the place of the placeholder row. No events
    // are run before this check, so announced appends must show at once.
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(Text(model, 4, 0), "n4");
    // DeleteRecord takes the record out of the table without freeing it, so the pointer is fetched
    // first and owned here.
    std::unique_ptr<TKVRDataRecord> second(table->Records()->GetRecord(2));
    table->DeleteRecord(2);
    Settle();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Text(model, 2, 0), "n3");
    // Unannounced removal: reads stay in bounds and the model catches up.
    table->Records()->Delete(table->Records()->GetRecord(0));
    table->Records()->Delete(table->Records()->GetRecord(0));
    // Records n3 and n4 are left, yet four rows are read before any events have run, as a view
    // might still do with its old row count.
    for (int r = 0; r < 4; ++r) (void)Text(model, r, 0);
    Settle();
    EXPECT_EQ(model.rowCount(), 2);
    table->Records()->Filter = "Age = 4";
    table->Records()->SetFiltered(true);
    // The test follows each change of filter or sort order with an explicit Reset before it looks
    // at the rows again.
    model.Reset();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(Text(model, 0, 0), "n4");
    table->Records()->Filter = "Age = 99";
    // Filtering is already on, so it is switched off and on again to apply the new expression.
    table->Records()->SetFiltered(false);
    table->Records()->SetFiltered(true);
    model.Reset();
    // The ages left are 3 and 4, so nothing matches 99: the placeholder also stands in when
    // records exist but none is visible.
    EXPECT_TRUE(model.ShowsPlaceholder());
    table->Records()->SetFiltered(false);
    model.Reset();
    // The flag false sorts descending, which puts n4 before n3.
    table->Records()->Sort({false}, "Name");
    model.Reset();
    EXPECT_EQ(Text(model, 0, 0), "n4");
    while (table->RecordCount() > 0) {
        // The pointer must be taken before DeleteRecord, since afterwards index 0 is another
        // record and this one could no longer be freed.
        TKVRDataRecord* r = table->Records()->GetRecord(0);
        table->DeleteRecord(0);
        delete r;
    }
    Settle();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.ShowsPlaceholder());
    // Columns added later reset once.
    table->NewField()->SetName("Extra");
    (void)Text(model, 0, 0);
    Settle();
    EXPECT_EQ(model.columnCount(), 3);
}

TEST(GridModel, BatchModeResetsOnceAndReadsThroughTheFormat) {
    auto table = MakeTable(3);
    TKVRDataField* x = table->NewField();
    x->SetName("X");
    x->SetFieldType(ftFloat);
    x->Decimals = 2;
    x->Alignment = 1;
    // Makes record 1 current so that the value lands in row 1, which is read back below.
    table->Records()->GoToRecord(1);
    table->Records()->SetValueByName("X", "1.5");
    TKVRDataGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetTable(table.get());
    // The spies are created after SetTable, so a reset caused by attaching the table is not
    // counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    // Between BeginUpdate and EndUpdate the 100 appends are not announced row by row; a single
    // reset at the end brings the count to 3 + 100 = 103.
    model.BeginUpdate();
    for (int i = 0; i < 100; ++i) table->AppendRecord();
    model.EndUpdate();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(model.rowCount(), 103);
    EXPECT_EQ(Text(model, 1, 2), x->FormatOf("1.5"));
    // The mask strips the vertical part of the alignment, leaving only the horizontal flag to
    // compare.
    EXPECT_EQ(model.data(model.index(1, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // Reading cells does not move the table's cursor.
    table->Records()->GoToRecord(0);
    for (int r = 0; r < 10; ++r) (void)Text(model, r, 0);
    // The cursor belongs to the table and is shared with its other users, so painting cells must
    // not move it.
    EXPECT_EQ(table->Records()->RecNo, 0);
}

TEST(GridModel, HeadersByFixedDisplay) {
    auto table = MakeTable(2);
    // With the two named fields this makes 62 columns, enough to reach column 52 in the cases
    // below.
    for (int i = 0; i < 60; ++i) table->NewField();
    TKVRDataGridModel model;
    model.SetTable(table.get());
    auto head = [&](int c) { return model.headerData(c, Qt::Horizontal).toString(); };
    EXPECT_EQ(head(0), ""); // fdNone by default
    model.Look().FixedColDisplay = fdAlpha;
    struct Case { int column; const char* letters; };
    // The letter is repeated instead of counted on as in a spreadsheet. Column 28 has (28 - 1) %
    // 26 = 1, which is B, and 27 / 26 + 1 = 2 copies, giving BB and not AB.
    for (Case c : {Case{1, "A"}, Case{26, "Z"}, Case{27, "AA"}, Case{28, "BB"}, Case{52, "ZZ"}})
        EXPECT_EQ(head(c.column - 1), c.letters) << c.column;
    EXPECT_EQ(ColumnLetters(53), "AAA");
    model.Look().FixedColDisplay = fdFromFile;
    EXPECT_EQ(head(1), "Age");
    model.Look().FixedColDisplay = fdAlphaNumLong;
    EXPECT_EQ(head(1), "Field2");
    model.Look().FixedColDisplay = fdAlphaNumShort;
    EXPECT_EQ(head(1), "F2");
    // Switching names off blanks the column headers whatever display is chosen; the row headers
    // have their own switch, NumberRows.
    model.Look().FieldNames = false;
    EXPECT_EQ(head(1), "");
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "2");
    model.Look().FixedRowDisplay = fdAlphaNumShort;
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "R2");
    model.Look().NumberRows = false;
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "");
}

TEST(GridModel, EvenRowsColourOnlyCellsOfTheGridColour) {
    auto table = MakeTable(6);
    // This cell gets a colour of its own, which must win over the even row colour.
    table->Records()->GetRecord(2)->Cell(1).SetBackColor(0x00FF00);
    TKVRDataGridModel model;
    model.SetTable(table.get());
    model.Look().ColorEvenRows = true;
    // Colours hold red in the low byte and blue in the high one, so 0x0000FF is red here and
    // 0xFF0000 further down is blue.
    model.Look().ColorEven = 0x0000FF; // red
    const QColor window = GridColor(clWindow);
    const QColor red(255, 0, 0);
    auto bg = [&](int r, int c) { return model.data(model.index(r, c), Qt::BackgroundRole).value<QColor>(); };
    struct Case { int row, column; QColor colour; };
    // Rows count from zero, so 0, 2 and 4 are even. Cell (2, 1) stays green while its neighbour
    // (2, 0) turns red.
    for (Case c : {Case{0, 0, red}, Case{1, 0, window}, Case{2, 0, red}, Case{2, 1, QColor(0, 255, 0)},
                   Case{3, 1, window}, Case{4, 1, red}})
        EXPECT_EQ(bg(c.row, c.column), c.colour) << c.row << "," << c.column;
    model.SelectRecord(table->Records()->GetRecord(1), true);
    EXPECT_EQ(bg(1, 0), GridColor(clHighlight));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ForegroundRole).value<QColor>(), GridColor(clHighlightText));
    table->Records()->GetRecord(3)->SetTextColor(0xFF0000);
    EXPECT_EQ(model.data(model.index(3, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
}

TEST(GridModel, SelectedRecordsKeepOrderAndLeaveWithTheirRecords) {
    auto table = MakeTable(5);
    TKVRDataGridModel model;
    model.SetTable(table.get());
    TKVRRecords* rs = table->Records();
    model.SelectRecord(rs->GetRecord(3), true);
    model.SelectRecord(rs->GetRecord(1), true);
    // Selecting a record again neither adds it twice nor moves it: the order stays 3, 1.
    model.SelectRecord(rs->GetRecord(3), true);
    ASSERT_EQ(model.SelectedRecords().size(), 2u);
    EXPECT_EQ(model.SelectedRecords()[0], rs->GetRecord(3));
    // Keeps the record alive after it leaves the table, so IsSelected is asked about a valid
    // pointer.
    std::unique_ptr<TKVRDataRecord> gone(rs->GetRecord(3));
    table->DeleteRecord(3);
    EXPECT_FALSE(model.IsSelected(gone.get()));
    EXPECT_EQ(model.SelectedRecords().size(), 1u);
    model.SelectAllRecords();
    EXPECT_EQ(model.SelectedRecords().size(), 4u);
    Settle();
}

TEST(GridModel, PlaceholderTypedIsCommittedAsARecord) {
    auto table = MakeTable(0);
    TKVRDataGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetTable(table.get());
    EXPECT_TRUE(model.setData(model.index(0, 0), "Elk"));
    // Typed text is held by the model alone; the table gets no record until CommitPlaceholder.
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_EQ(Text(model, 0, 0), "Elk");
    QString error;
    // A refused value reports its reason and must leave the text already typed in the other field
    // as it was.
    EXPECT_FALSE(model.StoreText(model.RecordAt(0), model.FieldAt(1), "x", &error));
    EXPECT_EQ(error, "Field \"Age\" not of type Integer");
    ASSERT_NE(model.CommitPlaceholder(), nullptr);
    EXPECT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->GetCellText(0, 0), "Elk");
    // Still one row, but it is now a real record.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.ShowsPlaceholder());
    EXPECT_EQ(model.CommitPlaceholder(), nullptr); // nothing typed since
}
