// Workbooks: our BIFF8 writer read back by libfreexl (TXLSRead) and by GDAL's
// XLS driver, the table export's refusals, and the workbook import.
#include "data/XLSFormat.h"
#include "data/XLSTable.h"
#include "model/DataFields.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// A cell as one TXLSRead event delivered it. The type letter tells which field holds the value:
// number for 'n' and 'd', text for 's'; the other field stays 0 or empty. A blank cell raises no
// event and so has no entry in a Sheet.
struct ReadCell {
    char type; // 'n' number, 's' text, 'd' date-time
    double number;
    QString text;
};
using Sheet = std::map<std::pair<int, int>, ReadCell>; // (row, col)

// Gathers the cells of a workbook under (row, col), while the reader's events and the writer's
// calls take the column first: WriteString(1, 0, ...) is found at {0, 1}. Without an error pointer
// a failed read fails the running test; with one, the caller judges the failure. Either way the
// cells gathered so far are returned.
Sheet readBack(const QString& path, QString* error = nullptr) {
    Sheet s;
    // Keeps the cells in order of arrival. The map sorts its keys, so it could not show an event
    // that came out of turn.
    std::vector<std::pair<int, int>> order;
    TXLSRead r;
    r.OnNumberCell = [&](int c, int row, double v) { s[{row, c}] = {'n', v, {}}, order.push_back({row, c}); };
    r.OnStringCell = [&](int c, int row, const QString& v) { s[{row, c}] = {'s', 0, v}, order.push_back({row, c}); };
    r.OnDateTimeCell = [&](int c, int row, double v) { s[{row, c}] = {'d', v, {}}, order.push_back({row, c}); };
    const bool ok = r.Read(path);
    if (error) *error = r.Error();
    EXPECT_TRUE(ok || error) << r.Error().toStdString();
    // The events come row by row, left to right.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    return s;
}

QString longText(int n, QChar c) { return QString(n, c); }

// Passing the table to the constructor is the one link made here between field and table, so
// columns are numbered in the order of these calls. The returned pointer lets a test change the
// column further, such as clearing Shown. The type code is narrowed to eight bits and must fit 0
// to 255.
TKVRDataField* addColumn(TKVRDataFields& t, const QString& name, int type) {
    auto* f = new TKVRDataField(&t);
    f->SetName(name);
    f->SetFieldType(std::uint8_t(type));
    return f;
}

} // namespace

TEST(XLSWrite, CellsReadBackByFreexl) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xls"));
    TXLSWrite w;
    w.SetFileName(path);
    w.Open();
    // Texts of every kind: Latin-1, characters beyond it, long texts that
    // continue into a CONTINUE record in both character widths, and a repeated
    // text kept once in the string table. (libfreexl 1.0.6 reads no text that
    // spans three records, so the long texts stay below that.)
    const QString wide = QStringLiteral("Żuraw Ωμέγα");
    // 12,003 characters at one byte each: more than the 8,224 bytes a BIFF8 record can hold, less
    // than two records' 16,448. The different ending shows a lost or shifted tail, which a run of
    // equal letters would hide.
    const QString longLatin = longText(12000, QLatin1Char('x')) + QStringLiteral("end");
    // 4,003 characters at two bytes each make 8,006 bytes, which alone would fit one record. The
    // split therefore depends on the long Latin text being in the table before it.
    const QString longWide = longText(4000, QChar(0x03A9)) + QStringLiteral("end");
    w.WriteString(0, 0, QStringLiteral("Name"));
    w.WriteString(1, 0, QStringLiteral("Weight"));
    w.WriteString(2, 0, QStringLiteral("Alive"));
    w.WriteString(0, 1, wide);
    w.WriteNumber(1, 1, 12.375);
    w.WriteBool(2, 1, true);
    w.WriteString(0, 2, longLatin);
    // Far too small for a float, so it survives only as a full double. EXPECT_DOUBLE_EQ allows
    // four units in the last place, so a result flushed to 0 fails.
    w.WriteNumber(1, 2, -1e-300);
    w.WriteBlank(2, 2);
    w.WriteString(0, 3, longWide);
    w.WriteString(1, 3, QStringLiteral("Name"));
    // Later checks read the file, so a failed Close ends the test here with the writer's own
    // message.
    ASSERT_TRUE(w.Close()) << w.Error().toStdString();

    const Sheet s = readBack(path);
    // at() throws when the cell is missing, which fails the test; count() is used below where
    // absence is the expected result.
    EXPECT_EQ(s.at({0, 0}).text, QStringLiteral("Name"));
    EXPECT_EQ(s.at({1, 0}).text, wide);
    EXPECT_DOUBLE_EQ(s.at({1, 1}).number, 12.375);
    EXPECT_DOUBLE_EQ(s.at({1, 2}).number, 1); // libfreexl reads booleans as integers
    EXPECT_EQ(s.at({2, 0}).text, longLatin);
    EXPECT_DOUBLE_EQ(s.at({2, 1}).number, -1e-300);
    EXPECT_EQ(s.count({2, 2}), 0u); // blank
    EXPECT_EQ(s.at({3, 0}).text, longWide);
    EXPECT_EQ(s.at({3, 1}).text, QStringLiteral("Name"));
}

TEST(XLSWrite, ManyStringsOverContinueRecords) {
    // 30,000 distinct texts fill the string table far past one record; every
    // one must come back in its own cell.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.xls"));
    TXLSWrite w;
    w.SetFileName(path);
    w.Open();
    // Each row holds one cell, in column r % 3, and its text carries the row number. A string
    // index that is off by one would thus show a neighbour's number.
    for (int r = 0; r < 30000; ++r) w.WriteString(r % 3, r, QStringLiteral("site %1 é").arg(r));
    ASSERT_TRUE(w.Close()) << w.Error().toStdString();
    const Sheet s = readBack(path);
    // All positions differ, so a lost cell, or two cells landing on one position, makes the count
    // smaller.
    ASSERT_EQ(s.size(), 30000u);
    // 997 leaves remainder 1 when divided by 3, so the samples walk through all three columns: row
    // 0 in column 0, row 997 in column 1, row 1994 in column 2. The last sample is row 29910.
    for (int r = 0; r < 30000; r += 997) EXPECT_EQ(s.at({r, r % 3}).text, QStringLiteral("site %1 é").arg(r));
}

TEST(XLSWrite, ReadByGdal) {
    // ogrinfo -ro -al -q -oo HEADERS=FORCE gdal.xls  (GDAL's XLS driver)
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    // GTEST_SKIP leaves the test at once, so a machine without the tool reports a skip and not a
    // failure.
    if (ogrinfo.isEmpty()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gdal.xls"));
    TXLSWrite w;
    w.SetFileName(path);
    w.Open();
    w.WriteString(0, 0, QStringLiteral("Site"));
    w.WriteString(1, 0, QStringLiteral("Count"));
    w.WriteString(0, 1, QStringLiteral("Ridge, north"));
    w.WriteNumber(1, 1, 42.5);
    w.WriteString(0, 2, QStringLiteral("Łąka"));
    w.WriteNumber(1, 2, 3);
    ASSERT_TRUE(w.Close());
    QProcess p;
    // The arguments go to the program as a list, without a shell, so the path needs no quoting.
    // HEADERS=FORCE makes row 0 the field names, on which the expected "Site (String)" and "Count
    // (Real)" depend.
    p.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"), QStringLiteral("-oo"),
                      QStringLiteral("HEADERS=FORCE"), path});
    // False if the program did not start or is still running after 60 seconds.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Site (String) = Ridge, north"))) << out.toStdString();
    // 42.5 makes the whole column Real, so the 3 in the next row is expected as Real too.
    EXPECT_TRUE(out.contains(QStringLiteral("Count (Real) = 42.5"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Site (String) = Łąka"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Count (Real) = 3"))) << out.toStdString();
}

TEST(XLSWrite, ReadByLibreOffice) {
    // soffice --headless -env:UserInstallation=file://PROFILE
    //   --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir OUT lo.xls
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lo.xls"));
    // 9,003 characters at two bytes each are 18,006 bytes, more than the 16,448 of two records.
    // This covers the length that the libfreexl test has to avoid.
    const QString longWide = longText(9000, QChar(0x03A9)) + QStringLiteral("end"); // spans three records
    TXLSWrite w;
    w.SetFileName(path);
    w.Open();
    w.WriteString(0, 0, QStringLiteral("Site"));
    w.WriteString(1, 0, QStringLiteral("Count"));
    w.WriteString(2, 0, QStringLiteral("Alive"));
    w.WriteString(0, 1, QStringLiteral("Ridge, \"north\""));
    w.WriteNumber(1, 1, 42.5);
    w.WriteBool(2, 1, true);
    w.WriteString(0, 2, QStringLiteral("Żuraw Ωμέγα"));
    w.WriteNumber(1, 2, -3);
    w.WriteBlank(2, 2);
    w.WriteString(0, 3, longWide);
    w.WriteBool(2, 3, false);
    ASSERT_TRUE(w.Close()) << w.Error().toStdString();
    QProcess p;
    // A profile inside the temporary folder keeps the run apart from the user's settings and from
    // a LibreOffice that is already open. The output has to be comma-separated and in UTF-8, as
    // the checks below take it.
    p.start(soffice, {QStringLiteral("--headless"),
                      QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), dir.path(), path});
    ASSERT_TRUE(p.waitForFinished(180000));
    // The converter names its output after the input, so lo.xls becomes lo.csv. A failed
    // conversion shows as a missing file, and its error output is then printed.
    QFile csv(dir.filePath(QStringLiteral("lo.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    // Skipping empty parts drops the piece after the last line break, so four sheet rows give four
    // lines.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // Boolean cells come back as 1 and 0, as libfreexl reads them too.
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Site,Count,Alive"));
    // CSV doubles a quote inside a quoted field, and the comma in the text is what makes the
    // quotes necessary.
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("\"Ridge, \"\"north\"\"\",42.5,1"));
    // The blank cell leaves nothing after the last comma.
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("Żuraw Ωμέγα,-3,"));
    // Column 1 of this row was not written at all, hence the two commas before the 0 of the false
    // cell.
    EXPECT_EQ(lines[3].trimmed(), longWide + QStringLiteral(",,0"));
}

TEST(XLSWrite, CellsOutsideTheSheetAreRefusedAndNothingIsWritten) {
    // Each case breaks one limit by the smallest step: columns run from 0 to 255, rows from 0 to
    // 65535, and a text holds at most 32,767 characters. The last case has a valid position and
    // fails by its length alone.
    struct Case {
        int col, row;
        int textLength;
    } cases[] = {{256, 0, 1}, {0, 65536, 1}, {-1, 0, 1}, {0, 1, 32768}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.xls"));
        // An earlier file at the target path shows whether a refused save touches what was there.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old bytes");
        old.close();
        TXLSWrite w;
        w.SetFileName(path);
        w.Open();
        // A valid cell comes first, so that a single bad cell is seen to void the whole workbook
        // and not just itself.
        w.WriteNumber(0, 0, 1);
        w.WriteString(c.col, c.row, longText(c.textLength, QLatin1Char('a')));
        // The write call itself reports nothing here; the refusal comes out at Close, which must
        // fail before it replaces the old file.
        EXPECT_FALSE(w.Close());
        EXPECT_FALSE(w.Error().isEmpty());
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("old bytes"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left
    }
}

// A column deleted from the table (not shown) leaves no empty sheet column:
// the written columns stand side by side.
TEST(ExportTableToExcel, HiddenColumnLeavesNoEmptySheetColumnAndTypesAreKept) {
    TKVRDataFields t;
    addColumn(t, QStringLiteral("Id"), ftInteger);
    // The hidden column keeps index 1 in the table, so Name and Seen stay fields 2 and 3 although
    // they are written to sheet columns 1 and 2.
    addColumn(t, QStringLiteral("Secret"), ftString)->Shown = false;
    addColumn(t, QStringLiteral("Name"), ftString);
    addColumn(t, QStringLiteral("Seen"), ftBoolean);
    // The rows carry a value for the hidden column as well, since cells are set by table index.
    // The QString() in the second row stands for a null.
    const QStringList rows[] = {{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("Tab\tand\nbreak"),
                                 QStringLiteral("T")},
                                {QStringLiteral("2"), QStringLiteral("y"), QString(), QStringLiteral("F")}};
    for (const QStringList& row : rows) {
        t.AppendRecord();
        // Fills the record just appended, which is the last one.
        for (int i = 0; i < row.size(); ++i) t.SetCellText(i, t.RecordCount() - 1, row[i]);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    QString error;
    ASSERT_TRUE(ExportTableToExcel(path, &t, error)) << error.toStdString();
    const Sheet s = readBack(path);
    EXPECT_EQ(s.at({0, 0}).text, QStringLiteral("Id"));
    EXPECT_EQ(s.at({0, 1}).text, QStringLiteral("Name"));
    EXPECT_EQ(s.at({0, 2}).text, QStringLiteral("Seen"));
    EXPECT_EQ(s.count({0, 3}), 0u);
    // The cell was set as text "1"; the field's integer type makes it a number in the sheet.
    EXPECT_EQ(s.at({1, 0}).type, 'n');
    EXPECT_DOUBLE_EQ(s.at({1, 0}).number, 1);
    EXPECT_EQ(s.at({1, 1}).text, QStringLiteral("Tab\tand\nbreak"));
    // The boolean texts "T" and "F" arrive as 1 here and 0 in the next row.
    EXPECT_DOUBLE_EQ(s.at({1, 2}).number, 1);
    EXPECT_EQ(s.count({2, 1}), 0u); // null: a blank cell
    EXPECT_DOUBLE_EQ(s.at({2, 2}).number, 0);
    for (const auto& [cell, value] : s) EXPECT_NE(value.text, QStringLiteral("x")) << "the deleted column's value";
}

TEST(ExportTableToExcel, TablesLargerThanASheetAreRefused) {
    QTemporaryDir dir;
    {
        TKVRDataFields t;
        addColumn(t, QStringLiteral("N"), ftInteger);
        // The header takes row 0, so 65,535 records fill the sheet's 65,536 rows exactly.
        for (int r = 0; r < 65535; ++r) t.AppendRecord();
        QString error;
        EXPECT_TRUE(ExportTableToExcel(dir.filePath(QStringLiteral("fits.xls")), &t, error)) << error.toStdString();
        t.AppendRecord(); // 65,536 records
        EXPECT_FALSE(ExportTableToExcel(dir.filePath(QStringLiteral("big.xls")), &t, error));
        EXPECT_TRUE(error.contains(QStringLiteral("65536 records"))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("big.xls"))));
    }
    {
        TKVRDataFields t;
        // Fields C0 to C256: the last has index 256, one past the sheet's last column, and is the
        // one the error must name.
        for (int i = 0; i < 257; ++i) addColumn(t, QStringLiteral("C%1").arg(i), ftInteger);
        t.AppendRecord();
        QString error;
        EXPECT_FALSE(ExportTableToExcel(dir.filePath(QStringLiteral("wide.xls")), &t, error));
        EXPECT_TRUE(error.contains(QStringLiteral("\"C256\""))) << error.toStdString();
        // A column past the sheet that is not written does not stop the save.
        t.Fields(256)->Shown = false;
        // With C256 hidden, 256 columns remain and just fit, so the limit counts written columns
        // and not the table's fields.
        EXPECT_TRUE(ExportTableToExcel(dir.filePath(QStringLiteral("wide.xls")), &t, error)) << error.toStdString();
    }
}

TEST(WorkbookImport, SyntheticCells) {
    // Cells as a reader hands them: (col, row, kind, value).
    struct Cell {
        int col, row;
        char kind; // n s b d
        QString value;
    };
    // Sheet row 0 is the header, so sheet row r becomes record r - 1. A column gets its field when
    // its first cell arrives: in the gap case sheet columns 0 and 2 become fields 0 and 1, and
    // column 1, first met in row 2, becomes field 2. That field takes the name "b2" from the cell,
    // which is also stored as a value. Numeric or repeated headers, compared without case, give
    // Field1, Field2 by position.
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        QStringList columns;             // expected names
        // One list for each record, with an entry for each field, since the check below indexes it
        // by field number. Cells that had no value are expected as empty texts.
        std::vector<QStringList> records; // expected cell texts
    } cases[] = {
        {"text header names the columns",
         {{0, 0, 's', "Site"}, {1, 0, 's', "Count"}, {0, 1, 's', "A"}, {1, 1, 'n', "4"}, {0, 2, 's', "B"}},
         {"Site", "Count"},
         {{"A", "4"}, {"B", ""}}},
        {"numeric header gives default names and is not stored",
         {{0, 0, 'n', "1"}, {1, 0, 'n', "2"}, {0, 1, 'n', "3"}, {1, 1, 'n', "4"}},
         {"Field1", "Field2"},
         {{"3", "4"}}},
        {"duplicate header keeps the default name and its own values",
         {{0, 0, 's', "X"}, {1, 0, 's', "x"}, {0, 1, 's', "a"}, {1, 1, 's', "b"}},
         {"X", "Field2"},
         {{"a", "b"}}},
        {"a column gap: values go to their own sheet column",
         {{0, 0, 's', "A"}, {2, 0, 's', "C"}, {0, 1, 's', "a1"}, {2, 1, 's', "c1"}, {1, 2, 's', "b2"},
          {2, 2, 's', "c2"}},
         {"A", "C", "b2"},
         {{"a1", "c1", ""}, {"", "c2", "b2"}}},
        {"an empty row stays a record",
         {{0, 0, 's', "A"}, {0, 1, 's', "1"}, {0, 3, 's', "3"}},
         {"A"},
         {{"1"}, {""}, {"3"}}},
        {"no header row", {{0, 2, 's', "late"}}, {"late"}, {{""}, {"late"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKVRDataFields t;
        TWorkbookImport imp(&t);
        // No closing call follows the last cell, so the table must be complete after each one. A
        // skipped row is filled in when a later one arrives: cells in rows 1 and 3 make three
        // records.
        for (const Cell& cell : c.cells) {
            switch (cell.kind) {
            case 's': imp.StringCell(cell.col, cell.row, cell.value); break;
            case 'n': imp.NumberCell(cell.col, cell.row, cell.value.toDouble()); break;
            case 'b': imp.BoolCell(cell.col, cell.row, cell.value == QLatin1String("1")); break;
            }
        }
        QStringList names;
        for (int i = 0; i < t.FieldCount(); ++i) names << t.Fields(i)->Name();
        EXPECT_EQ(names, c.columns);
        // Must hold before the loop, which uses the record number as an index into the expected
        // list.
        ASSERT_EQ(t.RecordCount(), int(c.records.size()));
        for (int r = 0; r < t.RecordCount(); ++r)
            for (int i = 0; i < t.FieldCount(); ++i)
                EXPECT_EQ(t.Fields(i)->StringOf(t.Records()->GetRecord(r)->GetRawValue(t.Fields(i)->Index())),
                          c.records[size_t(r)][i])
                    << "record " << r << " column " << i;
    }
}

TEST(WorkbookImport, ReadsAWrittenWorkbookAndRejectsBadFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixes.xls"));
    TXLSWrite w;
    w.SetFileName(path);
    w.Open();
    w.WriteString(0, 0, QStringLiteral("X"));
    w.WriteString(1, 0, QStringLiteral("Y"));
    // Sheet column 2 is left empty on purpose; Note in column 3 must become field 2.
    w.WriteString(3, 0, QStringLiteral("Note"));
    for (int r = 1; r <= 100; ++r) {
        w.WriteNumber(0, r, 500000 + r);
        w.WriteNumber(1, r, 4100000.5 - r);
        // Notes stand in each tenth row only. Row 100 has one, so the last record can be checked
        // in all three fields.
        if (r % 10 == 0) w.WriteString(3, r, QStringLiteral("n%1").arg(r));
    }
    ASSERT_TRUE(w.Close());
    {
        TKVRDataFields t;
        TWorkbookImport imp(&t);
        ASSERT_TRUE(imp.Read(path)) << imp.Error().toStdString();
        ASSERT_EQ(t.FieldCount(), 3);
        EXPECT_EQ(t.Fields(2)->Name(), QStringLiteral("Note"));
        ASSERT_EQ(t.RecordCount(), 100);
        // Record 99 comes from sheet row 100, hence X 500100, Y 4099900.5 and the note n100.
        TKVRDataRecord* last = t.Records()->GetRecord(99);
        EXPECT_DOUBLE_EQ(t.Fields(0)->FloatOf(last->GetRawValue(0)), 500100);
        EXPECT_DOUBLE_EQ(t.Fields(1)->FloatOf(last->GetRawValue(1)), 4100000.5 - 100);
        EXPECT_EQ(last->GetRawValue(2), QStringLiteral("n100"));
        QStringList names;
        TXLSRead r;
        // Unlike the import above, which goes on past the gap and finds Note, this call returns
        // just the names before it.
        ASSERT_TRUE(r.ReadHeaderNames(path, names));
        EXPECT_EQ(names, QStringList({QStringLiteral("X"), QStringLiteral("Y")})); // stops at the empty cell
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // A workbook cut in half, one cut to its first 600 bytes, plain text, and an empty file. The
    // first two come from bytes that were imported correctly above, so the cut alone must cause
    // the refusal.
    const QByteArray bad[] = {bytes.left(bytes.size() / 2), bytes.left(600), QByteArray("not a workbook"),
                              QByteArray()};
    for (const QByteArray& b : bad) {
        const QString badPath = dir.filePath(QStringLiteral("bad.xls"));
        // Opening for writing empties the file, so nothing of a longer earlier case remains behind
        // a shorter one. It is closed before the import so that the bytes are on disk.
        QFile out(badPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(b);
        out.close();
        // A new table and import for each case, so that one failure cannot influence the next.
        TKVRDataFields t;
        TWorkbookImport imp(&t);
        EXPECT_FALSE(imp.Read(badPath));
        EXPECT_TRUE(imp.Error().contains(QStringLiteral("cannot be read"))) << imp.Error().toStdString();
    }
    TKVRDataFields t;
    TWorkbookImport imp(&t);
    EXPECT_FALSE(imp.Read(dir.filePath(QStringLiteral("missing.xls"))));
}
