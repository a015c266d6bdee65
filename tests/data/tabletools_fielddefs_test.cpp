// The table structure dialogs: type names, inserting and posting rows, the
// read-only rules, duplicates ignoring case, deleting, the new-file dialog's
// copy of a handed table, a new file saved as dBase (read back by ogrinfo),
// and the table-name chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "data/GISReadWrite.h"
#include "data/TableExport.h"
#include "data/TableSave.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/TableToolsUnit.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;
using namespace FieldDefsRules;

namespace {

// The starting table for most tests below. They address its columns by position, 0 for Name to 4
// for Tagged, so changing the order here changes what they test.
std::unique_ptr<TKVRDataFields> FiveColumns() {
    auto table = std::make_unique<TKVRDataFields>();
    const struct {
        const char* name;
        std::uint8_t type;
        int width, decimals;
    } columns[] = {{"Name", ftString, 30, 0}, {"Weight", ftFloat, 12, 3}, {"Age", ftInteger, 6, 0},
                   {"Seen", ftDate, 10, 0}, {"Tagged", ftBoolean, 1, 0}};
    for (const auto& c : columns) {
        TKVRDataField* f = table->NewField();
        f->SetName(c.name);
        f->SetFieldType(c.type);
        f->SetWidth(c.width);
        f->Decimals = c.decimals;
    }
    return table;
}

// The model item behind a grid cell. Setting its text or data posts the change to the table just
// as an edit in the grid does, so tests can skip the editor.
QStandardItem* Cell(TFrameFieldDefs& frame, int row, int column) { return frame.Model->item(row, column); }

// Puts the whole structure into one string that a single comparison can check, such as
// "Weight:Float:12:3", with ":hidden" added for an invisible column. Columns are separated by
// spaces, so field names used with it should hold none.
QString Columns(TKVRDataFields& table) {
    QStringList t;
    for (int i = 0; i < table.FieldCount(); ++i) {
        TKVRDataField* f = table.Fields(i);
        t << QStringLiteral("%1:%2:%3:%4%5")
                 .arg(f->Name(), f->GetTypeName())
                 .arg(f->Width())
                 .arg(f->Decimals)
                 .arg(f->Visible ? "" : ":hidden");
    }
    return t.join(' ');
}

} // namespace

TEST(FieldDefsRules, TypeNamesCodesAndKinds) {
    const struct {
        const char* name;
        int code;
    } names[] = {{"Text", 1}, {"integer", 3}, {"Float", 6}, {"Currency", 6}, {"Date", 9},
                 {"TIME", 10}, {"DateTime", 11}, {"True/False", 5}, {"Memo", 0}};
    // Names match without regard to case. Currency shares Float's code, so the code alone does not
    // tell the two apart, and an unknown name such as Memo gives 0.
    for (const auto& n : names) EXPECT_EQ(TypeCodeOfName(n.name), n.code) << n.name;
    EXPECT_EQ(TypeListForKind(sftDbase), "Text,Integer,Float,Date,True/False");
    EXPECT_EQ(TypeListForKind(sftShapeFile), TypeListForKind(sftDatabase));
    EXPECT_EQ(TypeListForKind(sftExcel), "Text,Integer,Float,Currency,Date,Time,DateTime,True/False");
    const struct {
        const char* from;
        int kind;
        const char* to;
    } coerced[] = {{"Currency", sftDbase, "Float"}, {"Time", sftShapeFile, "Text"}, {"DateTime", sftDatabase, "Text"},
                   {"Date", sftDbase, "Date"}, {"Currency", sftExcel, "Currency"}, {"Time", sftText, "Time"}};
    // A type that the file kind's list offers stays as it is. Otherwise Currency falls back to
    // Float and keeps its numbers, while Time and DateTime become Text.
    for (const auto& c : coerced) EXPECT_EQ(CoercedTypeName(c.from, c.kind), c.to) << c.from;
    EXPECT_FALSE(SizeEditable("Date"));
    EXPECT_FALSE(PrecisionEditable("Integer"));
    EXPECT_TRUE(PrecisionEditable("Float"));
}

TEST(FrameFieldDefs, AFieldAddedBeforeTheSecondOfFiveRowsCopiesItsType) {
    Reporter reporter;
    auto table = FiveColumns();
    TFrameFieldDefs frame;
    frame.LoadFields(table.get());
    ASSERT_EQ(frame.RowCount(), 5);
    EXPECT_EQ(Cell(frame, 1, TFieldDefsModel::colType)->text(), "Float");
    // The new row goes in before the current one and takes its type, width and decimals from it:
    // here those of Weight, Float 12 and 3.
    frame.SetCurrentRow(1);
    frame.FieldEdit->setText("Length");
    ASSERT_TRUE(frame.AddFieldClick());
    EXPECT_EQ(Cell(frame, 1, TFieldDefsModel::colName)->text(), "Length");
    EXPECT_EQ(Cell(frame, 2, TFieldDefsModel::colName)->text(), "Weight");
    // From here on grid rows and table columns no longer share an index: Length is row 1 in the
    // grid but column 5 in the table.
    EXPECT_EQ(Columns(*table).split(' ').last(), "Length:Float:12:3"); // the new column goes last
    EXPECT_EQ(frame.FieldEdit->text(), "Field2");

    // Names are unique without regard to case, when added and when edited.
    frame.FieldEdit->setText("AGE");
    EXPECT_FALSE(frame.AddFieldClick());
    // The name clashes with Weight, so the edit is undone and the cell shows Name again.
    Cell(frame, 0, TFieldDefsModel::colName)->setText("weight");
    EXPECT_EQ(Cell(frame, 0, TFieldDefsModel::colName)->text(), "Name");
    EXPECT_EQ(reporter.Messages(), (QStringList{"Field AGE allready exists.", "Field weight allready exists."}));
    frame.FieldEdit->setText("");
    EXPECT_FALSE(frame.AddFieldClick());
    EXPECT_EQ(reporter.Messages().last(), "Empty field names not allowed.");
}

TEST(FrameFieldDefs, PostedRowsChangeTheirColumns) {
    auto table = FiveColumns();
    TFrameFieldDefs frame;
    frame.LoadFields(table.get());
    // A dBase text field holds at most 254 characters. The cut value must reach both the column
    // and the cell, or the grid would show a width that the table does not have.
    Cell(frame, 0, TFieldDefsModel::colSize)->setData(300, Qt::EditRole);
    EXPECT_EQ(table->Fields(0)->Width(), 254);
    EXPECT_EQ(Cell(frame, 0, TFieldDefsModel::colSize)->data(Qt::EditRole).toInt(), 254);
    Cell(frame, 2, TFieldDefsModel::colName)->setText("Years");
    EXPECT_EQ(table->Fields(2)->Name(), "Years");
    Cell(frame, 0, TFieldDefsModel::colType)->setText("Date"); // size and precision become read-only
    EXPECT_EQ(table->Fields(0)->FieldType(), ftDate);
    EXPECT_FALSE(frame.Model->flags(frame.Model->index(0, TFieldDefsModel::colSize)) & Qt::ItemIsEditable);
    // Row 2 is an Integer, which has no decimals to edit; row 1 is a Float, which has.
    EXPECT_FALSE(frame.Model->flags(frame.Model->index(2, TFieldDefsModel::colPrecision)) & Qt::ItemIsEditable);
    EXPECT_TRUE(frame.Model->flags(frame.Model->index(1, TFieldDefsModel::colPrecision)) & Qt::ItemIsEditable);
    Cell(frame, 1, TFieldDefsModel::colVisible)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(table->Fields(1)->Visible);

    // Delete Field hides the column from the grid and the writers alike.
    frame.SetCurrentRow(3);
    // Only the grid loses the row. The table keeps all five columns, so the column and its data
    // remain and it is merely switched off through three flags.
    frame.DeleteFieldClick();
    EXPECT_EQ(frame.RowCount(), 4);
    EXPECT_EQ(table->FieldCount(), 5);
    TKVRDataField* seen = table->FieldByName("Seen");
    EXPECT_FALSE(seen->Visible);
    EXPECT_FALSE(seen->Exported);
    EXPECT_FALSE(seen->Shown);
}

// The grid's keys: Enter moves like Tab, also out of a cell being edited;
// Ctrl+Delete deletes the current row after "Delete record?".
TEST(FrameFieldDefs, EnterMovesLikeTabAndCtrlDeleteAsks) {
    Reporter reporter;
    auto table = FiveColumns();
    TFrameFieldDefs frame;
    frame.LoadFields(table.get());
    frame.show();
    frame.activateWindow();
    // Keys and focus need an active window; without this wait the editor below might not be found.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTableView* grid = frame.Grid;
    grid->setFocus();
    grid->setCurrentIndex(frame.Model->index(2, TFieldDefsModel::colName));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), frame.Model->index(2, TFieldDefsModel::colType));
    // Edit the size of row 0 and leave the editor with Enter: posted, one cell on.
    grid->setCurrentIndex(frame.Model->index(0, TFieldDefsModel::colSize));
    grid->edit(grid->currentIndex());
    // The view gives focus to the editor it opens, which is how the test gets hold of it. If no
    // editor opened, the focus would still be on the grid, so the next check rules that out.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != grid);
    // Selects the old width, so that typing replaces it instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "40");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(table->Fields(0)->Width(), 40);
    EXPECT_EQ(grid->currentIndex(), frame.Model->index(0, TFieldDefsModel::colPrecision));

    grid->setFocus();
    grid->setCurrentIndex(frame.Model->index(3, TFieldDefsModel::colName));
    // Queues the reply to the coming question. The first key press is answered no and must leave
    // all five rows; the second is answered yes and removes Seen.
    reporter.rec().Answers = {false};
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame.RowCount(), 5);
    reporter.rec().Answers = {true};
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame.RowCount(), 4);
    EXPECT_EQ(reporter.rec().Questions, (QStringList{"Delete record?", "Delete record?"}));
    EXPECT_FALSE(table->FieldByName("Seen")->Shown); // as Delete Field does
}

TEST(NewDBFile, DbaseTypesCoerceAndAHandedTableIsEditedAsACopy) {
    Reporter reporter;
    {
        TNewDBFile form;
        form.ComboBoxFileType->setCurrentIndex(1); // Excel: the full list
        form.FrameFieldDefs->FieldEdit->setText("Price");
        form.FrameFieldDefs->AddFieldClick();
        Cell(*form.FrameFieldDefs, 0, TFieldDefsModel::colType)->setText("Currency");
        form.FrameFieldDefs->FieldEdit->setText("When");
        form.FrameFieldDefs->AddFieldClick();
        Cell(*form.FrameFieldDefs, 1, TFieldDefsModel::colType)->setText("Time");
        // Changing the file type also converts fields already defined: dBase has neither Currency
        // nor Time, so they become Float and Text. The extension is accepted with its dot here and
        // without it below.
        form.SelectFileTypeByExtension(".dbf");
        EXPECT_EQ(form.ComboBoxFileType->currentText(), "Dbase (.dbf)");
        EXPECT_EQ(Columns(*form.OwnFields()), "Price:Float:20:0 When:Text:20:0");
        form.ButtonAllText->click();
        EXPECT_EQ(Columns(*form.OwnFields()), "Price:Text:20:0 When:Text:20:0");
        form.SelectFileTypeByExtension("xls");
        EXPECT_EQ(form.ComboBoxFileType->currentText(), "Excel (.xls)");
        // Going back to Excel offers the full list of eight types again.
        EXPECT_EQ(form.FrameFieldDefs->TypeList().size(), 8);
    }
    auto table = FiveColumns();
    const QString before = Columns(*table);
    {
        TNewDBFile form;
        // Outside save mode the form works on a copy, so neither the rename nor the added field
        // may reach the table that was handed in.
        form.LoadFields(table.get());
        form.show();
        Cell(*form.FrameFieldDefs, 0, TFieldDefsModel::colName)->setText("Animal");
        form.FrameFieldDefs->FieldEdit->setText("Extra");
        form.FrameFieldDefs->AddFieldClick();
        form.ButtonClose->click(); // the copy is dropped
    }
    EXPECT_EQ(Columns(*table), before);
    {
        TNewDBFile form;
        // In save mode the accepted copy is written back to the handed table. Without it, saving
        // would go through the save function tested below.
        form.SaveMode = true;
        form.LoadFields(table.get());
        form.show();
        Cell(*form.FrameFieldDefs, 0, TFieldDefsModel::colName)->setText("Animal");
        // Extra goes in before Tagged, at row 4, and takes over its True/False type. Seen
        // therefore stays at row 3, where the deletion below finds it.
        form.FrameFieldDefs->SetCurrentRow(4);
        form.FrameFieldDefs->FieldEdit->setText("Extra");
        form.FrameFieldDefs->AddFieldClick();
        form.FrameFieldDefs->SetCurrentRow(3);
        form.FrameFieldDefs->DeleteFieldClick();
        form.ButtonSave->setText("&Accept");
        form.ButtonSave->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.SaveMode); // save mode ends with the form
    }
    // The deleted column is still in the table but hidden, and the new one stands last in spite of
    // its place in the grid.
    EXPECT_EQ(Columns(*table), "Animal:Text:30:0 Weight:Float:12:3 Age:Integer:6:0 Seen:Date:10:0:hidden "
                               "Tagged:True/False:1:0 Extra:True/False:1:0");
    EXPECT_TRUE(reporter.Messages().isEmpty());
}

TEST(NewDBFile, SavingOutsideSaveModeGoesThroughTheDataModule) {
    Reporter reporter;
    // The save function is shared by all forms, so it is kept here and put back at the end. The
    // replacement refers to local variables and must not outlive this test; an ASSERT in between
    // could return before the restore, whereas an EXPECT goes on.
    auto saved = TNewDBFile::SaveDataTable();
    QStringList calls;
    bool succeed = false;
    TNewDBFile::SaveDataTable() = [&](TNewDBFile* editor, TKVRDataFields* table) {
        calls << Columns(*table);
        EXPECT_EQ(table, editor->OwnFields());
        return succeed;
    };
    TNewDBFile form;
    form.show();
    // With no fields the save function is not even called: calls holds only the two later
    // attempts.
    form.ButtonSave->click();
    EXPECT_EQ(reporter.Messages(), QStringList{"No fields to save"});
    form.FrameFieldDefs->FieldEdit->setText("ID");
    form.FrameFieldDefs->AddFieldClick();
    form.ButtonSave->click(); // a failed save keeps the form open
    EXPECT_TRUE(form.isVisible());
    succeed = true;
    form.ButtonSave->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(calls, (QStringList{"ID:Text:20:0", "ID:Text:20:0"}));
    TNewDBFile::SaveDataTable() = saved;
}

// The columns of a new file saved as dBase and as a shapefile, as GDAL reads them back:
//   ogrinfo -al -so new.dbf;  ogrinfo -al -so new.shp
// (dBase names are upper case; GDAL shows a dBase date, 8 bytes wide, as "Date (10.0)".)
TEST(NewDBFile, ANewFileSavedAsDbaseAndShapefileHasTheDefinedFields) {
    TNewDBFile form;
    const struct {
        const char* name;
        const char* type;
        int size, precision;
    } fields[] = {{"Animal", "Text", 12, 0}, {"Fixes", "Integer", 6, 0}, {"Mass", "Float", 10, 2}, {"Seen", "Date", 8, 0}};
    for (const auto& f : fields) {
        form.FrameFieldDefs->FieldEdit->setText(f.name);
        form.FrameFieldDefs->AddFieldClick();
        // Relies on each new field landing in the last row of this form.
        const int row = form.FrameFieldDefs->RowCount() - 1;
        Cell(*form.FrameFieldDefs, row, TFieldDefsModel::colType)->setText(f.type);
        Cell(*form.FrameFieldDefs, row, TFieldDefsModel::colSize)->setData(f.size, Qt::EditRole);
        Cell(*form.FrameFieldDefs, row, TFieldDefsModel::colPrecision)->setData(f.precision, Qt::EditRole);
    }
    QTemporaryDir dir;
    // Returns what ogrinfo prints about a file. If the tool is absent or finds nothing, the text
    // is empty and the checks on it fail rather than being skipped.
    auto info = [](const QString& file) {
        QProcess ogr;
        ogr.start("ogrinfo", {"-al", "-so", file});
        ogr.waitForFinished(30000);
        return QString::fromUtf8(ogr.readAllStandardOutput());
    };
    const QStringList wanted{"ANIMAL: String (12.0)", "FIXES: Integer (6.0)", "MASS: Real (10.2)", "SEEN: Date (10.0)"};
    QString error;
    const QString dbf = dir.filePath("new.dbf");
    ASSERT_TRUE(SaveTableAsDbase(form.OwnFields(), dbf, error)) << error.toStdString();
    const QString dbfInfo = info(dbf);
    for (const QString& w : wanted) EXPECT_TRUE(dbfInfo.contains(w, Qt::CaseInsensitive)) << dbfInfo.toStdString();
    // As a shapefile: an empty point layer with the same columns.
    const QString shp = dir.filePath("new.shp");
    TKVRGISReadWrite writer;
    // The table has no rows, so what is tested is that the layer still gets its geometry type and
    // all four columns.
    ASSERT_TRUE(ExportTableToShapefile(shp, form.OwnFields(), writer, error)) << error.toStdString();
    const QString shpInfo = info(shp);
    EXPECT_TRUE(shpInfo.contains("Geometry: Point")) << shpInfo.toStdString();
    for (const QString& w : wanted) EXPECT_TRUE(shpInfo.contains(w, Qt::CaseInsensitive)) << shpInfo.toStdString();
}

TEST(FormDBEditFields, EditsTheTableLiveAndNeedsRows) {
    Reporter reporter;
    auto table = FiveColumns();
    // Unlike the new-file dialog, this one edits the handed table itself, so there is no copy that
    // closing could drop.
    TFormDBEditFields form;
    form.LoadFields(table.get());
    Cell(*form.FrameFieldDefs, 2, TFieldDefsModel::colName)->setText("Years");
    EXPECT_EQ(table->Fields(2)->Name(), "Years"); // at once, before Finished
    form.ButtonFinished->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TFormDBEditFields empty;
    auto none = std::make_unique<TKVRDataFields>();
    empty.LoadFields(none.get());
    empty.show();
    // Without any field the form reports the problem and stays open.
    empty.ButtonFinished->click();
    EXPECT_EQ(reporter.Messages(), QStringList{"No fields to save"});
    EXPECT_TRUE(empty.isVisible());
}

// A column deleted with Format Field's "Delete Field" shows unticked in the
// save's column dialog and stays out of the dBase file and the workbook.
TEST(FormDBEditFields, AFieldDeletedThereStaysOutOfWhatIsSaved) {
    QTemporaryDir dir;
    Reporter reporter;
    TDataModuleGlobal module;
    InstallTableToolServices(&module); // the column dialog of the save
    TKVRDataFields table;
    for (const auto& [name, type] : {std::pair{"NAME", ftString}, {"COUNT", ftInteger}, {"NOTE", ftString}}) {
        TKVRDataField* f = table.NewField();
        f->SetName(QString::fromLatin1(name));
        f->SetFieldType(type);
    }
    for (const QStringList& row : {QStringList{"Ridge", "4", "dry"}, QStringList{"Marsh", "12", "wet"}}) {
        // SetCellText takes the column before the row.
        const int r = table.AppendRecord();
        for (int c = 0; c < 3; ++c) table.SetCellText(c, r, row[c]);
    }
    {
        // The form is gone before anything is saved, so the deletion can only reach the save
        // through the table's own flags.
        TFormDBEditFields format;
        format.LoadFields(&table);
        format.FrameFieldDefs->SetCurrentRow(1); // COUNT
        format.FrameFieldDefs->ButtonDeleteField->click();
        format.ButtonFinished->click();
    }
    for (const QString name : {QStringLiteral("t.dbf"), QStringLiteral("t.xls")}) {
        SCOPED_TRACE(name.toStdString());
        // The file dialog takes the name; the column dialog is read and accepted.
        QStringList rows;
        // SaveDataTable blocks in modal dialogs, so the test cannot act after calling it. The
        // timer keeps firing in the dialogs' event loops and serves whichever is in front: first
        // the file dialog, then the column dialog.
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QFileDialog*>(modal)) {
                d->selectFile(dir.filePath(name));
                // QFileDialog's accept is protected, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(d, "accept");
            } else if (auto* columns = qobject_cast<TNewDBFile*>(modal)) {
                TFieldDefsModel* m = columns->FrameFieldDefs->Model;
                // Notes each row before the click ends the dialog, with + for a ticked column and
                // - for an unticked one.
                for (int r = 0; r < m->rowCount(); ++r)
                    rows << m->item(r, TFieldDefsModel::colName)->text() +
                                (m->item(r, TFieldDefsModel::colVisible)->checkState() == Qt::Checked ? "+" : "-");
                columns->ButtonSave->click();
                // Ends the polling, so the rows are not collected a second time.
                timer.stop();
            }
        });
        timer.start();
        ASSERT_TRUE(module.SaveDataTable(nullptr, &table));
        // The deleted column is still offered, so the user could tick it again, but it starts
        // unticked.
        EXPECT_EQ(rows.join(' ').toStdString(), "NAME+ COUNT- NOTE+");
        // Read back by GDAL:  ogrinfo -al -q t.dbf  (and t.xls)
        QProcess ogr;
        ogr.start(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), dir.filePath(name)});
        ogr.waitForFinished(60000);
        const QString info = QString::fromUtf8(ogr.readAllStandardOutput());
        // Shows that the file exists and was read. Without this the two checks below would also
        // pass on empty output.
        EXPECT_TRUE(info.contains(QStringLiteral("Ridge"))) << info.toStdString();
        EXPECT_FALSE(info.contains(QStringLiteral("COUNT"))) << info.toStdString();
        // 12 is Marsh's COUNT, so this catches the values being written under another column name.
        EXPECT_FALSE(info.contains(QStringLiteral("= 12"))) << info.toStdString();
    }
    // Saving must not switch the deleted column back on.
    EXPECT_FALSE(table.Fields(1)->Shown);
    EXPECT_TRUE(reporter.Messages().isEmpty()) << reporter.Messages().join('\n').toStdString();
}

TEST(FormAcessTableNames, ASortedListWithOneCheckAtMost) {
    TFormAcessTableNames form;
    form.SetTableNames({"nests", "Captures", "fixes"});
    form.show();
    QStringList listed;
    for (int i = 0; i < form.CheckListBoxTables->count(); ++i) listed << form.CheckListBoxTables->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"Captures", "fixes", "nests"}));
    EXPECT_FALSE(form.ButtonAccept->isEnabled());
    form.CheckListBoxTables->item(0)->setCheckState(Qt::Checked);
    // Checking a second table unchecks the first, so the chooser never returns more than one name.
    form.CheckListBoxTables->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.CheckedTableName(), "nests");
    EXPECT_EQ(form.CheckListBoxTables->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form.ButtonAccept->isEnabled());
    // With the last check gone there is nothing to accept, and the button is disabled again.
    form.CheckListBoxTables->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(form.ButtonAccept->isEnabled());
    form.CheckListBoxTables->item(1)->setCheckState(Qt::Checked);
    form.hide();
    form.show(); // showing forgets the check
    EXPECT_EQ(form.CheckedTableName(), "");
}
