// The grid's exchange texts on a small table: copy bytes, paste by position and
// by name with undo texts, quoting round trips, the text file read back by the
// delimited-text parser, and the HTML page checked by xmllint.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/TextFileParser.h"
#include "display/KVRDataGridText.h"

namespace {
struct Fixture {
    TKVRDataFields table;
    TKVRDataGridModel model;
    Fixture() {
        auto add = [&](const char* name, int type) {
            TKVRDataField* f = table.NewField();
            f->SetName(QString::fromLatin1(name));
            f->SetFieldType(std::uint8_t(type));
        };
        add("Name", ftString);
        add("Age", ftInteger);
        add("Note", ftString);
        const char* rows[][3] = {{"Elk", "4", "a"}, {"Emu", "7", "b"}, {"Fox", "2", "c"}};
        for (auto& r : rows) {
            table.AppendRecord();
            for (int k = 0; k < 3; ++k) table.Records()->SetValue(k, QString::fromLatin1(r[k]));
        }
        model.SetTable(&table);
    }
    QString Cell(int r, int c) { return table.GetCellText(c, r); }
};
TPasteOptions Ask(bool byName) {
    TPasteOptions o;
    o.AskByName = [byName] { return byName; };
    return o;
}
} // namespace

TEST(GridText, CopyBytesOfABlockAndOfChosenRecords) {
    Fixture f;
    EXPECT_EQ(BuildCopyText(f.model, {0, 0, 1, 1}), "Name\tAge\r\nElk\t4\r\nEmu\t7");
    EXPECT_EQ(BuildCopyText(f.model, {0, -1, 0, 0}), "Name\r\nName\r\nElk");
    f.model.SelectRecord(f.table.Records()->GetRecord(2), true);
    f.model.SelectRecord(f.table.Records()->GetRecord(0), true);
    EXPECT_EQ(BuildCopyText(f.model, {0, 0, 0, 0}), "Name\tAge\tNote\r\nFox\t2\tc\r\nElk\t4\ta");
}

TEST(GridText, PasteByNameInAnotherOrderAndItsUndo) {
    Fixture f;
    int asked = 0;
    TPasteOptions o;
    o.AskByName = [&] { ++asked; return true; };
    const TPasteResult r = PasteText(f.model, {1, 1, 1, 1}, "Note\tName\r\nz\tZebra", o);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Cell(1, 0), "Zebra");
    EXPECT_EQ(f.Cell(1, 2), "z");
    EXPECT_EQ(f.Cell(1, 1), "7");
    EXPECT_EQ(r.UndoText, "Note\tName\r\nb\tEmu");
    TPasteOptions undo;
    undo.UndoMode = true;
    PasteText(f.model, r.Rect, r.UndoText, undo);
    EXPECT_EQ(f.Cell(1, 0), "Emu");
    EXPECT_EQ(f.Cell(1, 2), "b");
    // Answering No pastes the values by position; the header line itself is never pasted.
    PasteText(f.model, {0, 0, 0, 0}, "Note\tName\r\nq\tr", Ask(false));
    EXPECT_EQ(f.Cell(0, 0), "q");
    EXPECT_EQ(f.Cell(0, 1), "4"); // "r" refused by the integer column
}

TEST(GridText, SurplusDroppedMoreLinesAppendRefusedSkipped) {
    Fixture f;
    const TPasteResult r = PasteText(f.model, {1, 0, 1, 0}, "8\tx\tsurplus\r\n9\ty\r\nbad\tw\r\n11\tv", Ask(true));
    EXPECT_EQ(f.table.RecordCount(), 4);
    EXPECT_EQ(f.Cell(0, 1), "8");
    EXPECT_EQ(f.Cell(0, 2), "x");
    EXPECT_EQ(f.Cell(1, 0), "Emu"); // the surplus never runs on into the next record
    EXPECT_EQ(f.Cell(2, 1), "2");   // refused, unchanged
    EXPECT_EQ(f.Cell(2, 2), "w");
    EXPECT_EQ(f.Cell(3, 1), "11");
    EXPECT_EQ(r.Refused, 1);
    EXPECT_EQ(r.Rect, (TGridRect{1, 0, 2, 3}));
    EXPECT_EQ(r.UndoText, "4\ta\r\n7\tb\r\n2\tc\r\n\t");
}

TEST(GridText, TabsLineBreaksAndQuotesRoundTrip) {
    Fixture f;
    const QString hostile[] = {"a\tb", "two\r\nlines", "say \"hi\"", "\"", "lone\nLF"};
    for (int i = 0; i < 3; ++i) f.table.SetCellText(2, i, hostile[i]);
    const QString copied = BuildCopyText(f.model, {2, 0, 2, 2});
    EXPECT_EQ(copied, "Note\r\n\"a\tb\"\r\n\"two\r\nlines\"\r\n\"say \"\"hi\"\"\"");
    Fixture g;
    PasteText(g.model, {2, 0, 2, 0}, copied, Ask(true));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Cell(i, 2), hostile[i]);
    for (const QString& h : hostile) {
        const auto lines = SplitExchangeText(QuoteCell(h) + "\tnext");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], (QStringList{h, "next"}));
    }
}

TEST(GridText, TextFileReadsBackThroughTheParser) {
    Fixture f;
    f.table.SetCellText(2, 1, "tab\there \"q\"");
    QTemporaryDir dir;
    const QString file = dir.filePath("t.txt");
    ASSERT_TRUE(SaveTextFile(f.model, file));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().startsWith("Name\tAge\tNote\t\r\nElk\t4\ta\t\r\n"));
    TTextFileParser parser;
    ASSERT_TRUE(parser.LoadFromFile(file));
    EXPECT_EQ(parser.RowCount(), 3);
    parser.SelectRow(1);
    EXPECT_EQ(parser.CurrentFields().value(0), "Emu");
    EXPECT_EQ(parser.CurrentFields().value(2), "tab\there \"q\"");
    // A failed write leaves the target as it was.
    EXPECT_FALSE(SaveTextFile(f.model, dir.filePath("missing/t.txt")));
}

TEST(GridText, HtmlIsEscapedUtf8AndValid) {
    Fixture f;
    f.table.SetCellText(0, 0, "<script>alert(\"&\")</script>");
    f.table.SetCellText(0, 1, "Ærø");
    f.table.Records()->GetRecord(2)->Cell(0).SetBackColor(0x0000FF); // clRed
    TKVRDataField* x = f.table.NewField();
    x->SetName("X<1>");
    x->SetFieldType(ftFloat);
    x->Decimals = 2;
    f.model.Reset();
    f.table.SetCellText(3, 0, "3.14159");
    const QString page = BuildHtmlPage(f.model, "T&\"", {});
    EXPECT_TRUE(page.contains("charset=utf-8"));
    EXPECT_TRUE(page.contains("<title>T&amp;&quot;</title>"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(&quot;&amp;&quot;)&lt;/script&gt;"));
    EXPECT_TRUE(page.contains("X&lt;1&gt;"));
    EXPECT_TRUE(page.contains("bgcolor=\"#FF0000\">Fox"));
    EXPECT_TRUE(page.contains("align=\"Right\" bgcolor=\"#FFFFFF\">           3.14</td>"));
    // A block selection exports only its rows; no empty rows for the others.
    THtmlOptions block;
    block.Selection = {0, 1, 1, 2};
    const QString part = BuildHtmlPage(f.model, "Data", block);
    EXPECT_EQ(part.count("<tr>"), 3);
    EXPECT_FALSE(part.contains("<tr></tr>"));
    EXPECT_FALSE(part.contains("Note"));
    QTemporaryDir dir;
    const QString file = dir.filePath("t.html");
    ASSERT_TRUE(SaveHtmlFile(f.model, file, {}));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains(QString("Ærø").toUtf8()));
    QProcess lint;
    lint.start("xmllint", {"--html", "--noout", file});
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}

namespace {
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The texts of the data cells of an HTML page, row by row.
QList<QStringList> HtmlCells(const QString& page) {
    QList<QStringList> rows;
    for (const QString& tr : page.split("<tr>").mid(2)) {
        QStringList cells;
        for (const QString& td : tr.split("<td class=\"CellBrdr\"").mid(1)) cells << td.section('>', 1).section("</td", 0, 0);
        rows << cells;
    }
    return rows;
}
} // namespace

// The files are written straight from the stored bytes where those already are
// the shown text; every column type must still give exactly the per-cell texts.
TEST(GridText, SavedFilesMatchTheCellTextsForEveryColumnType) {
    TKVRDataFields table;
    const std::pair<const char*, int> types[] = {{"S", ftString},  {"I", ftInteger}, {"W", ftSmallint},
                                                 {"B", ftBoolean}, {"F", ftFloat},   {"D", ftDate},
                                                 {"T", ftDateTime}, {"C", ftCurrency}, {"M", ftMemo}};
    for (const auto& [name, type] : types) {
        TKVRDataField* f = table.NewField();
        f->SetName(QString::fromLatin1(name));
        f->SetFieldType(std::uint8_t(type));
    }
    table.Fields(4)->Decimals = 3;
    // Raw cells a fast path could misread: blanks, signs, leading zeros,
    // quotes, markup, non-ASCII, overlong integers, lower-case booleans.
    const char* raws[] = {"", "  ", " 12 ", "007", "+5", "-0", "-42", "0", "1234567890123456789", "12.5",
                          "f", "0", "T", "x", "a\"b", "a<b&c", "\xC3\x86r\xC3\xB8", "tab\there", "44000",
                          "44000.5", "3.14159", "-2.5e3", "1e300"};
    const int n = int(std::size(raws));
    TKVRRecords& recs = *table.Records();
    recs.SuspendLog = true;
    // Enough rows that a column of distinct values stops memoising part way.
    const int rows = 20000;
    for (int r = 0; r < rows; ++r) {
        recs.AppendRecord();
        for (int c = 0; c < int(std::size(types)); ++c) {
            const QString raw = r < n * n ? QString::fromUtf8(raws[(r + c * (r / n)) % n])
                                          : QString::number(r % 3 == 0 ? double(r) : r * 0.37, 'g', 12);
            recs.SetValue(c, raw);
        }
    }
    TKVRDataGridModel model;
    model.SetTable(&table);
    QTemporaryDir dir;
    ASSERT_TRUE(SaveTextFile(model, dir.filePath("t.txt")));
    EXPECT_EQ(ReadAll(dir.filePath("t.txt")), BuildTextFile(model).toUtf8());

    ASSERT_TRUE(SaveHtmlFile(model, dir.filePath("t.html"), {}));
    const QString page = QString::fromUtf8(ReadAll(dir.filePath("t.html")));
    const QList<QStringList> cells = HtmlCells(page);
    ASSERT_EQ(cells.size(), rows);
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(cells[r].size(), int(std::size(types))) << r;
        TKVRDataRecord* record = recs.GetRecord(r);
        for (int c = 0; c < int(std::size(types)); ++c) {
            TKVRDataField* f = table.Fields(c);
            const QString raw = record->GetRawValue(c);
            QString expected;
            if (f->FieldType() == ftFloat || f->FieldType() == ftCurrency)
                expected = raw.trimmed().isEmpty() ? QString() : QString::asprintf("%15.*f", f->Decimals, f->FloatOf(raw));
            else
                expected = f->StringOf(raw);
            ASSERT_EQ(cells[r][c], expected.toHtmlEscaped()) << "row " << r << " column " << c;
        }
    }
    // A few cells spelled out: the page shows a column's stored text trimmed,
    // the text file the grid's display text.
    EXPECT_EQ(cells[2][0], "12");
    EXPECT_EQ(cells[3][0], "007");
    EXPECT_TRUE(ReadAll(dir.filePath("t.txt")).contains("\r\n007\t7\t7\tT\t"));
}
