// Columns, field types and value conversions of the attribute table.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/TableValues.h"
#include "support/TableFixture.h"

using tabletest::MakeTable;
using tabletest::RecordingScope;

namespace {

// Swaps the default locale for the length of a scope. The member saved is initialised before the
// constructor body runs, so it holds the previous default, and the destructor puts that back even
// when an ASSERT leaves the test early.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : saved(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};

// Reads the text as stored, not as formatted for display. The arguments are column, then row; the
// column is translated to its cell slot through Index(), and the row must exist because the record
// is dereferenced.
QString rawOf(TKVRDataFields& t, int column, int row) {
    return t.Records()->GetRecord(row)->GetRawValue(t.Fields(column)->Index());
}
} // namespace

// One field is taken through several types in turn, so each check depends on the type set before
// it. Setting a type also sets a width: 300 is cut to 254 for a string column, but a float column
// keeps it.
TEST(DataFields, ColumnWidthsAndTypeDefaults) {
    TKVRDataFields table;
    TKVRDataField* f = table.NewField();
    EXPECT_EQ(f->Width(), 15);
    EXPECT_EQ(f->Name(), QStringLiteral("Field 1"));
    f->SetFieldType(ftString);
    EXPECT_EQ(f->Width(), 20);
    f->SetWidth(300);
    EXPECT_EQ(f->Width(), 254);
    f->SetFieldType(ftFloat);
    EXPECT_EQ(f->Decimals, 4);
    EXPECT_EQ(f->Alignment, 1);
    f->SetWidth(300);
    EXPECT_EQ(f->Width(), 300);
    f->SetFieldType(ftDate);
    EXPECT_EQ(f->Width(), 8);
    EXPECT_EQ(f->EditButton, 3);
    f->SetFieldType(ftBoolean);
    EXPECT_EQ(f->Width(), 1);
    EXPECT_EQ(f->Alignment, 2);

    struct Case { int code, width; };
    // The last case sets the 0x80 bit on code 3 and still expects 3's width of 10.
    for (const Case c : {Case{1, 20}, {2, 5}, {3, 10}, {4, 5}, {5, 1}, {6, 15}, {8, 15}, {9, 8}, {11, 8},
                         {12, 1}, {22, 1}, {23, 0}, {0x80 | 3, 10}})
        EXPECT_EQ(table.DefaultFieldWidth(c.code), c.width) << c.code;
}

TEST(DataFields, TypeKeywordsAndNames) {
    struct Case { const char* keyword; int code; };
    // The keywords come in mixed letter case, and several may lead to one code: money and TEXT
    // both give 1.
    const Case cases[] = {{"Interval", 3}, {"Float8", 6}, {"money", 1}, {"TEXT", 1}, {"smallint", 2},
                          {"word", 4}, {"true/false", 5}, {"timestamp", 11}, {"memo", 16}, {"date", 9}};
    for (const auto& c : cases) {
        TKVRDataField f;
        f.SetTypeByName(QString::fromLatin1(c.keyword));
        EXPECT_EQ(f.FieldType(), c.code) << c.keyword;
    }
    TKVRDataField g;
    g.SetFieldType(ftBlob);
    EXPECT_EQ(g.GetTypeName(), QStringLiteral("Uknown Object"));
    g.SetFieldType(ftWord);
    EXPECT_EQ(g.GetTypeName(), QStringLiteral("Integer"));
    // A code without a type name gives an empty string, not an error.
    g.SetFieldType(40);
    EXPECT_EQ(g.GetTypeName(), QString());
}

TEST(DataFields, FieldsIndexErrors) {
    TKVRDataFields table;
    table.NewField();
    EXPECT_NO_THROW(table.Fields(0));
    struct Case { qint64 index; const char* text; };
    // Two different errors are told apart: a negative or huge index gets the range message, while
    // 1, just past the single column, gets the bounds message.
    for (const Case c : {Case{-1, "Array size out of allowed range of 0 to 1.6 x 10^7"},
                         {2147483647LL, "Array size out of allowed range of 0 to 1.6 x 10^7"},
                         {1, "Requested item exceeds array bounds."}}) {
        try {
            table.Fields(c.index);
            ADD_FAILURE() << "no error for " << c.index;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.text));
        }
    }
    TKVRDataFields empty;
    // With no columns, these two throw instead of returning an empty name or a null pointer.
    EXPECT_THROW(empty.FirstFieldName(), Exception);
    EXPECT_THROW(empty.LastField(), Exception);
}

TEST(DataFields, UniqueFieldNameRepeatsUntilNoClash) {
    auto table = MakeTable({{"AREA", 3}, {"Area1", 3}}, {});
    // The clash test ignores case, and a further digit is appended to the name already tried: Area
    // meets AREA, Area1 meets the second column, so 2 is added to Area1 and gives Area12.
    EXPECT_EQ(table->UniqueFieldName("Area", 0), QStringLiteral("Area12"));
    auto t2 = MakeTable({{"abcdefghij", 1}}, {});
    // The second argument limits the length. The name already fills all ten characters, so its
    // last letter gives way to the digit.
    EXPECT_EQ(t2->UniqueFieldName("ABCDEFGHIJ", 10), QStringLiteral("ABCDEFGHI1"));
    // A single pass would rename Area into Area1, a name it had already passed.
    auto t3 = MakeTable({{"Area1", 3}, {"AREA", 3}}, {});
    const QString name = t3->UniqueFieldName("Area", 0);
    EXPECT_EQ(name, QStringLiteral("Area12"));
    EXPECT_EQ(t3->FieldByName(name), nullptr);
    auto t4 = MakeTable({{"Active", 1}}, {});
    // The name is cut to the limit before it is compared: Active becomes A, which clashes with
    // nothing and needs no digit.
    EXPECT_EQ(t4->UniqueFieldName("Active", 1), QStringLiteral("A"));
}

TEST(DataFields, ColumnChangesKeepCellsAligned) {
    auto table = MakeTable({{"A", 1}, {"B", 1}, {"C", 1}}, {{"a0", "b0", "c0"}, {"a1", "b1", "c1"}});
    // Cell texts are addressed by column position, then row. After the swap position 0 is C, so
    // row 1 there must read c1.
    table->ExchangeFields(0, 2);
    EXPECT_EQ(table->FieldNames(), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(table->GetCellText(0, 1), QStringLiteral("c1"));
    table->DeleteField(1); // B
    // Index() is the slot of a column's text inside a record, not the column's position. The
    // columns now stand as C, A, yet A has slot 0 and C slot 1, moved down from 2 by the deletion
    // of B. Code that takes one number for the other reads the wrong cell.
    EXPECT_EQ(table->FieldByName("A")->Index(), 0);
    EXPECT_EQ(table->FieldByName("C")->Index(), 1);
    EXPECT_EQ(table->Records()->GetRecord(0)->CellCount(), 2);
    EXPECT_EQ(table->GetCellText(1, 0), QStringLiteral("a0"));
    TKVRDataField* d = table->NewField();
    d->SetName("D");
    // A column added to a table that already has records gives those records a cell as well.
    EXPECT_EQ(table->Records()->GetRecord(1)->CellCount(), 3);
    // The new column has no name and takes position 0, pushing C to position 1; the texts of C
    // must follow it there.
    table->InsertField(0, new TKVRDataField());
    EXPECT_EQ(table->FieldNames(), (QStringList{"", "C", "A", "D"}));
    EXPECT_EQ(table->GetCellText(1, 1), QStringLiteral("c1"));
    table->ClearFields();
    EXPECT_EQ(table->FieldCount(), 0);
    // Clearing the columns empties the records of cells but leaves the records themselves in the
    // table.
    EXPECT_EQ(table->Records()->GetRecord(0)->CellCount(), 0);
}

TEST(DataFields, OffsetsAndVisibleWidth) {
    auto table = MakeTable({{"A", 3}, {"B", 9}, {"C", 5}}, {});
    // The offset is the sum of the widths before the column: 10 for type 3 and 8 for type 9 make
    // 18, with nothing added between columns.
    EXPECT_EQ(table->Fields(2)->GetOffset(), 18);
    table->Fields(1)->SetVisible(false);
    // Hiding B takes its 8 out of the sum, leaving 10 + 1.
    EXPECT_EQ(table->VisibleWidth(), 11);
    EXPECT_EQ(table->VisibleFieldCount(), 2);
}

// Dates are day serials from 30 December 1899 (expected serials from
// python3: (date(y,m,d) - date(1899,12,30)).days).
TEST(DateConversion, TextToDateTimeSerials) {
    // Fixes the order of day and month: under en_US 5/6/2004 is 6 May, serial 38113, and not 5
    // June.
    LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case { const char* text; double serial; };
    // The time is the fraction of a day, so 13:30 is 13.5 / 24 = 0.5625. Eight digits count as a
    // date only if they form one: 12345678 would need month 56 and gives 0. Since 0 is also the
    // serial of 1899-12-30, this function's result can't tell an unreadable text from that day;
    // TryTextToDateTime reports it separately.
    const Case cases[] = {
        {"1899-12-30", 0},           {"1900-01-01", 2},         {"1899-12-29", -1},
        {"2004-05-06", 38113},       {"2004-05-06 13:30", 38113.5625}, {"20040506", 38113},
        {"12345678", 0},             {"2004/05/06", 38113},     {"5/6/2004", 38113},
        {"May/6/2004", 38113},       {"38113.25", 38113.25},    {"2004-5-6", 38113},
        {"nonsense", 0},             {"", 0},                   {"2004-05-06 1:30 PM", 38113.5625},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToDateTime(QString::fromLatin1(c.text)), c.serial) << c.text;
    EXPECT_EQ(SerialToDateTime(38113.5625), QDateTime(QDate(2004, 5, 6), QTime(13, 30), Qt::UTC));
    // Before the epoch the time of day is added away from zero: 29 December is day -1 and 06:00 is
    // a quarter, which gives -1.25, not the arithmetic -0.75.
    EXPECT_DOUBLE_EQ(DateTimeToSerial(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)), -1.25);
}

// The program's date text reads back in the locale that wrote it: the C
// locale's short form ("6 Jan 2006") holds blanks, en_US writes the month first,
// de_DE dots; a date before 1900 has a negative serial and a leap day must not
// shift. Each text goes through the table as a grid edit or an import would.
TEST(DateConversion, OwnDateTextReadsBackInEveryLocale) {
    const char* locales[] = {"C", "C.UTF-8", "en_US", "en_GB", "de_DE", "fr_FR"};
    struct Case { int type; QDateTime value; };
    const Case cases[] = {
        {ftDate, QDateTime(QDate(2006, 1, 6), QTime(0, 0), Qt::UTC)},
        {ftDateTime, QDateTime(QDate(2006, 1, 6), QTime(13, 30, 15), Qt::UTC)},
        {ftDateTime, QDateTime(QDate(1850, 3, 1), QTime(6, 0), Qt::UTC)},   // before 1900
        {ftDate, QDateTime(QDate(1850, 3, 1), QTime(0, 0), Qt::UTC)},
        {ftDate, QDateTime(QDate(2004, 2, 29), QTime(0, 0), Qt::UTC)},     // leap day
        {ftDateTime, QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59), Qt::UTC)},
    };
    for (const char* name : locales) {
        // Declared inside the loop, so the previous default is back before the next locale is set.
        LocaleScope scope{QLocale(QString::fromLatin1(name))};
        for (const Case& c : cases) {
            const double serial = DateTimeToSerial(c.value);
            // The time is written only for the date/time type. The pure dates in the table are at
            // midnight, so leaving it out loses nothing.
            const QString text = SerialToText(serial, true, c.type == ftDateTime);
            const std::string where = std::string(name) + " " + text.toStdString();
            double back = 0;
            ASSERT_TRUE(TryTextToDateTime(text, back)) << where;
            // Compared exactly, not within a tolerance: a text that dropped the seconds of
            // 13:30:15, or a sum done in another order, would show here.
            EXPECT_EQ(back, serial) << where;
            EXPECT_EQ(TextToDateTime(text), serial) << where;
            // Shown by a date column, stored again from what is shown, read as a number.
            auto table = MakeTable({{"D", c.type}}, {{QString::number(serial, 'g', 17)}});
            table->GoToRecord(0);
            const QString shown = table->Fields(0)->AsString();
            EXPECT_EQ(shown, text) << where;
            // Writes the displayed text into the cell it came from, as an edit without changes
            // would. The value must not drift through this round trip.
            ASSERT_TRUE(table->Fields(0)->SetAsString(shown)) << where;
            EXPECT_EQ(table->Fields(0)->AsFloat(), serial) << where;
            double cell = 0;
            // The raw text of a date cell is its serial, and this reading must agree with the
            // field's own AsFloat.
            ASSERT_TRUE(TableValues::TryCellFloat(*table->Fields(0), rawOf(*table, 0, 0), cell)) << where;
            EXPECT_EQ(cell, serial) << where;
        }
        // Blank and unreadable cells are no value; a number column reads as it stands.
        auto table = MakeTable({{"D", ftDate}, {"N", ftFloat}}, {{"", "2.5"}});
        double v = 0;
        EXPECT_FALSE(TableValues::TryCellFloat(*table->Fields(0), QString(), v)) << name;
        EXPECT_FALSE(TableValues::TryCellFloat(*table->Fields(0), QStringLiteral("later"), v)) << name;
        ASSERT_TRUE(TableValues::TryCellFloat(*table->Fields(1), rawOf(*table, 1, 0), v)) << name;
        EXPECT_EQ(v, 2.5) << name;
    }
}

TEST(FieldValues, StoredTextByType) {
    LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case { int type; const char* input; const char* stored; bool ok; };
    // A false in the last column means the store is refused and the seeded text stays. Integers
    // are rounded: 12.7 gives 13, while the half in 12.5 goes to 12. Dates drop the fraction
    // toward zero, so 38113.9 gives 38113 and -0.5 gives 0; times keep only the fraction, so 2.25
    // gives 0.25. An unreadable date or time is stored as 0 and still counts as success. Serial
    // 1234567 is kept, but 3000001 is beyond the accepted range and becomes 0.
    const Case cases[] = {
        {ftInteger, "12.7", "13", true},       {ftInteger, "12", "12", true},
        {ftInteger, "12.5", "12", true},       {ftInteger, "abc", "old", false},
        {ftSmallint, "1e3", "1000", true},     {ftFloat, "3.25", "3.25", true},
        {ftFloat, "1,5", "1.5", true},         {ftFloat, "x1", "old", false},
        {ftDate, "2004-05-06 13:30", "38113", true}, {ftDateTime, "2004-05-06 13:30", "38113.5625", true},
        {ftDate, "20040506", "38113", true},   {ftDate, "12345678", "0", true},
        {ftTime, "13:30", "0.5625", true},     {ftTime, "2.25", "0.25", true},
        {ftTime, "junk", "0", true},           {ftBoolean, "T", "T", true},
        {ftString, " a b ", " a b ", true},    {ftUnknown, "zz", "", true},
        {ftInteger, "", "", true},             {ftFloat, "inf", "old", false},
        // texts already in stored form are kept; near misses are rewritten
        {ftInteger, "-42", "-42", true},       {ftInteger, "007", "7", true},
        {ftInteger, "-0", "0", true},          {ftInteger, "+5", "5", true},
        {ftInteger, " 12", "12", true},        {ftFloat, "+2.5", "+2.5", true},
        {ftDate, "38113", "38113", true},      {ftDate, "038113", "38113", true},
        {ftDate, "38113.9", "38113", true},    {ftDate, "-0.5", "0", true},
        {ftDateTime, "38113.5625", "38113.5625", true}, {ftDateTime, "38113.50", "38113.5", true},
        {ftTime, "0.25", "0.25", true},
        // short plain numbers and the longer ones read the general way
        {ftInteger, "123456789012345678", "123456789012345678", true},
        {ftInteger, "-1234567890123456789", "-1234567890123456789", true},
        {ftInteger, "-", "old", false},         {ftFloat, "-.5", "-.5", true},
        {ftFloat, "5.", "5.", true},            {ftCurrency, "0.1234", "0.1234", true},
        {ftFloat, "12345678901234567890.5", "12345678901234567890.5", true},
        {ftDate, "999999", "999999", true},     {ftDate, "1234567", "1234567", true},
        {ftDate, "3000001", "0", true},
    };
    // Collects the error messages that the refused stores raise once ShowErrors is on.
    RecordingScope scope;
    for (const auto& c : cases) {
        auto table = MakeTable({{"V", c.type}}, {});
        table->AppendRecord();
        // Seeds the cell through the raw setter, which skips the conversion by type, so even a
        // number column can hold this text. A refused store must leave it untouched.
        table->Records()->GetRecord(0)->SetRawValue(0, "old");
        table->Fields(0)->ShowErrors = true;
        EXPECT_EQ(table->Records()->SetValue(0, QString::fromLatin1(c.input)), c.ok) << c.input;
        // Looks at the stored bytes, because reading through the field would format them and hide
        // the difference between 38113.50 and 38113.5.
        EXPECT_EQ(table->Records()->GetRecord(0)->CellBytes(0), std::string_view(c.stored)) << c.input;
    }
}

// The quick reading of plain decimals gives from_chars' value, and declines
// every text it cannot read exactly.
TEST(TableValues, PlainDecimalsReadAsFromChars) {
    auto fromChars = [](std::string_view s, double& v) {
        // std::from_chars doesn't accept a leading plus sign, so one is removed first. The text
        // must also be consumed to its end to count as read.
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    struct Case { const char* text; bool read; int decimals, significant; };
    // Trailing zeros count as significant and leading ones don't: +12.50 has 2 decimals and 4
    // digits, 0.0012 has 4 and 2, and zero has none. The limits are those of exact doubles:
    // 9007199254740992 is 2^53, past which whole numbers start to be skipped, and 10^22 is the
    // largest power of ten a double holds exactly, so 22 decimals are read and 23 declined.
    const Case cases[] = {
        {"0", true, 0, 0},          {"-0", true, 0, 0},          {"+12.50", true, 2, 4},
        {"0.0012", true, 4, 2},     {".5", true, 1, 1},          {"7.", true, 0, 1},
        {"9007199254740992", true, 0, 16},                       {"9007199254740993", false, 0, 0},
        {"0.0000000000000000000001", true, 22, 1},               {"0.00000000000000000000001", false, 0, 0},
        {"1e5", false, 0, 0},       {"", false, 0, 0},           {"-", false, 0, 0},
        {".", false, 0, 0},         {"+-1", false, 0, 0},        {"1.2.3", false, 0, 0},
        {" 1", false, 0, 0},        {"12345678901234567890", false, 0, 0},
    };
    for (const auto& c : cases) {
        double v = 0, w = 0;
        int decimals = -1, significant = -1;
        EXPECT_EQ(TableValues::ReadPlainDecimal(c.text, v, decimals, significant), c.read) << c.text;
        if (!c.read) continue;
        ASSERT_TRUE(fromChars(c.text, w)) << c.text;
        EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << c.text; // the same bits, sign of zero included
        EXPECT_EQ(decimals, c.decimals) << c.text;
        EXPECT_EQ(significant, c.significant) << c.text;
    }
    // A fixed seed gives the same texts on each run.
    std::mt19937_64 gen(77);
    for (int k = 0; k < 20000; ++k) {
        std::string s = (gen() & 1) ? "-" : "";
        // One of the fraction's characters is the point itself, so there are 0 to 16 whole digits
        // and 0 to 22 decimals. A fraction of 1 gives a text ending in a point, and both at 0
        // leave an empty text or a lone minus sign.
        const int whole = int(gen() % 17), fraction = int(gen() % 24);
        for (int d = 0; d < whole; ++d) s += char('0' + gen() % 10);
        if (fraction) s += '.';
        for (int d = 1; d < fraction; ++d) s += char('0' + gen() % 10);
        double v = 0, w = 0;
        // Declining is allowed here. The random part tests only that what is read has the right
        // bits; which texts must be read is settled by the table of cases.
        if (!TableValues::ReadPlainDecimal(s, v)) continue;
        ASSERT_TRUE(fromChars(s, w)) << s;
        EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << s;
    }
}

TEST(FieldValues, StoreFailureNamesTheFailingRecord) {
    RecordingScope scope;
    auto table = MakeTable({{"N", ftInteger}}, {{"1"}, {"2"}, {"3"}});
    // Column 0, row 1: the message has to carry this row, counted from zero, and the cell has to
    // keep its 2.
    EXPECT_FALSE(table->SetCellText(0, 1, "abc"));
    ASSERT_EQ(scope.rec().Messages.size(), 1);
    EXPECT_TRUE(scope.rec().Messages[0].startsWith("Error storing value abc in record 1 with message : "))
        << scope.rec().Messages[0].toStdString();
    EXPECT_EQ(rawOf(*table, 0, 1), QStringLiteral("2"));
}

TEST(FieldValues, ReadsAndVariants) {
    LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    auto table = MakeTable({{"F", ftFloat}, {"B", ftBoolean}, {"D", ftDate}, {"T", ftString}, {"I", ftInteger}},
                           {{"3.14159", "T", "38113", "1,5", "7"}, {"", "F", "", "", ""}, {"", "", "", "", ""}});
    TKVRRecords& r = *table->Records();
    // Decimals acts on reading: the cell holds 3.14159, yet both the text and the variant come
    // back rounded to 3.14.
    table->Fields(0)->Decimals = 2;
    r.GoToRecord(0);
    EXPECT_EQ(r.GetValue(0), QStringLiteral("3.14"));
    EXPECT_EQ(r.GetVariant(0), QVariant(3.14));
    EXPECT_EQ(r.GetVariant(1), QVariant(QStringLiteral("T")));
    EXPECT_EQ(r.GetValue(2), QStringLiteral("5/6/2004"));
    EXPECT_EQ(r.GetVariant(2).toDateTime().date(), QDate(2004, 5, 6));
    // A string column can be read as a number too, and a decimal comma is accepted even under
    // en_US.
    EXPECT_DOUBLE_EQ(table->Fields(3)->AsFloat(), 1.5);
    EXPECT_EQ(r.GetVariant(4), QVariant(qlonglong(7)));

    r.GoToRecord(1);
    EXPECT_EQ(r.GetVariant(1), QVariant(QStringLiteral("F")));
    // Empty cells: Null variants, empty text, typed defaults, never today's date.
    r.GoToRecord(2);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(VarIsNull(r.GetVariant(i))) << i;
    // An empty boolean cell reads as true, so a caller that must tell empty from true has to look
    // at the variant, which is Null.
    EXPECT_TRUE(table->Fields(1)->AsBoolean());
    EXPECT_EQ(table->Fields(2)->AsString(), QString());
    EXPECT_EQ(table->Fields(2)->AsString(), QString());
    EXPECT_DOUBLE_EQ(table->Fields(2)->AsDateTime(), 0.0);
    EXPECT_EQ(table->Fields(4)->AsInteger(), 0);
    EXPECT_EQ(rawOf(*table, 2, 2), QString());
}

TEST(FieldValues, CellsKeepCLocaleNumbersUnderAnyLocale) {
    LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    // In German a point groups thousands and a comma marks decimals, so 1.234,5 must be stored as
    // 1234.5. The string column keeps its texts, and both 2.5 and 3,25 are read as numbers from
    // it.
    auto table = MakeTable({{"F", ftFloat}, {"T", ftString}}, {{"1,5", "2.5"}, {"1.234,5", "3,25"}});
    EXPECT_EQ(rawOf(*table, 0, 0), QStringLiteral("1.5"));
    EXPECT_EQ(rawOf(*table, 0, 1), QStringLiteral("1234.5"));
    table->GoToRecord(0);
    EXPECT_EQ(table->Records()->GetValue(0), QStringLiteral("1,5000")); // shown in the user's locale
    EXPECT_DOUBLE_EQ(table->Fields(1)->AsFloat(), 2.5);
    table->GoToRecord(1);
    EXPECT_DOUBLE_EQ(table->Fields(1)->AsFloat(), 3.25);
    // Writes to row 1, the current record. The setter must use a decimal point in the cell
    // whatever the locale.
    ASSERT_TRUE(table->Fields(0)->SetAsFloat(0.125));
    EXPECT_EQ(rawOf(*table, 0, 1), QStringLiteral("0.125"));
}

TEST(FieldValues, TypedSettersRefuseOtherTypes) {
    RecordingScope scope;
    auto table = MakeTable({{"F", ftFloat}, {"I", ftInteger}, {"D", ftDateTime}, {"W", ftWord}}, {{"1", "2", "", "4"}});
    table->GoToRecord(0);
    // The typed setters don't convert: even a whole number is refused by a float column, and each
    // refusal leaves one message that names the field and the type asked for.
    EXPECT_FALSE(table->Fields(0)->SetAsInteger(5));
    EXPECT_FALSE(table->Fields(1)->SetAsFloat(5.5));
    EXPECT_FALSE(table->Fields(3)->SetAsDateTime(1.0));
    EXPECT_EQ(scope.rec().Messages, (QStringList{"Field \"F\" not of type Integer", "Field \"I\" not of type Double",
                                                 "Field \"W\" not of type DateTime"}));
    EXPECT_TRUE(table->Fields(1)->SetAsInteger(42));
    EXPECT_EQ(rawOf(*table, 1, 0), QStringLiteral("42"));
    EXPECT_TRUE(table->Fields(2)->SetAsDateTime(38113.5));
    EXPECT_EQ(rawOf(*table, 2, 0), QStringLiteral("38113.5"));
    // A text without a time replaces the whole value, so the earlier half day is gone. The
    // unreadable text after it is refused and changes nothing, unlike Records()->SetValue, which
    // stores 0 for an unreadable date.
    EXPECT_TRUE(table->Fields(2)->SetAsString("2004-05-06"));
    EXPECT_EQ(rawOf(*table, 2, 0), QStringLiteral("38113"));
    EXPECT_FALSE(table->Fields(2)->SetAsString("not a date"));
    EXPECT_EQ(rawOf(*table, 2, 0), QStringLiteral("38113"));
    // An invalid QVariant empties the cell; it doesn't store a zero date.
    EXPECT_TRUE(table->Fields(2)->SetAsVariant(QVariant()));
    EXPECT_EQ(rawOf(*table, 2, 0), QString());
}

TEST(FieldValues, ValueListOfPickListColumns) {
    auto table = MakeTable({{"F", ftFloat}, {"T", ftString}}, {});
    table->Fields(0)->EditStyle = 2;
    table->Fields(0)->Decimals = 2;
    table->Fields(1)->EditStyle = 2;
    for (const char* v : {"2.5", "1", "2.50", ""}) {
        table->AppendRecord();
        table->Records()->SetValue(0, v);
    }
    for (const char* v : {"beta", "Alpha", "BETA"}) {
        table->AppendRecord();
        table->Records()->SetValue(1, v);
    }
    // Values are formatted before duplicates are dropped, so 2.5 and 2.50 become one entry. The
    // empty cell has an entry of its own in this list.
    EXPECT_EQ(table->Fields(0)->Values(), (QStringList{"", "1.00", "2.50"}));
    // Duplicates are found without regard to case and the first spelling stays, so BETA adds
    // nothing to beta. The rows with no text in this column leave no entry.
    EXPECT_EQ(table->Fields(1)->Values(), (QStringList{"Alpha", "beta"}));
}
