// The record filter formula: compiling, its error texts, and evaluation
// checked against SQLite's WHERE on the same rows.
#include <gtest/gtest.h>

#include <QLocale>

#include <random>

#include "model/RecordFilter.h"
#include "support/TableFixture.h"

using tabletest::ColumnTexts;
using tabletest::MakeTable;
using tabletest::SqliteDb;

namespace {
// Hands back the text of the compile error, or a null QString when the formula compiles. Qt treats
// a null and an empty string as equal, so an expected error of "" means success.
QString compileError(const QString& formula) {
    TKVRFilter f;
    try {
        f.SetFormula(formula);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Switches the filter off before setting the new formula, so that each call evaluates it afresh
// over the full list. The table stays filtered on return; the result is the column's text in the
// records still in view, in list order.
QStringList passing(TKVRDataFields& table, const QString& formula, const QString& column = "ID") {
    table.Records()->SetFiltered(false);
    table.Records()->Filter = formula;
    table.Records()->SetFiltered(true);
    return ColumnTexts(table, column);
}
} // namespace

TEST(RecordFilter, RewritesAndCompiles) {
    // There is no precedence between the operators: each one opens a parenthesis around everything
    // to its right, and all of them close at the end. Column names come out in lower case.
    EXPECT_EQ(TKVRFilter::Rewrite("A = 1 and B = 2 or C = 3"), QStringLiteral("a = 1 &( b = 2 |( c = 3))"));
    // The "and" inside the quotes is text, not an operator, and the quotes themselves are dropped.
    // The comment goes too, but the blanks on either side of it stay, hence the two blanks before
    // the ampersand.
    EXPECT_EQ(TKVRFilter::Rewrite("x = \"a and b\" {note} and y = 2"), QStringLiteral("x = a and b  &( y = 2)"));
    // The two-character operator becomes a single character and takes the blanks around it along.
    // The cases below show that it is recognised only with those blanks: both "a >=5" and "a>=5"
    // stop with a missing operand.
    EXPECT_EQ(TKVRFilter::Rewrite("a >= 5"), QString("a") + QChar(kFilterGreaterEqual) + "5");
    struct Case { const char* formula; const char* error; };
    // An error text starts with the part of the formula concerned, then a line feed, a carriage
    // return and the reason. "not" negates only in front of a parenthesis; before a name it
    // belongs to the column name, so "not a = 1" compiles as a comparison, while "not = 1" has
    // neither.
    const Case cases[] = {
        {"a >= 5", ""},
        {"a >=5", "a >=\n\r operand expected but nothing found"},
        {"a>=5", "a>=\n\r operand expected but nothing found"},
        {"(a = 1", "(a = 1\n\r \")\" expected but \"\" found"},
        {"not a = 1", ""},
        {"not (a = 1)", ""},
        {"x = 1 and not (a)", ""},
        {"not a", ""},
        {"not = 1", "not =\n\r \"(\" expected but \"=\" found"},
        {"a = 1)", ")\n\r can not be parsed"},
        {"a =", "a =\n\r operand expected but nothing found"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(compileError(QString::fromLatin1(c.formula)), QString::fromLatin1(c.error)) << c.formula;
}

TEST(RecordFilter, FormulaSemantics) {
    // The cells are picked so that wrong readings give other records: a column really called "NOT
    // A", habitats differing in case or by an extra word, and empty cells in A, C, HABITAT and
    // AREA.
    auto table = MakeTable({{"ID", ftInteger}, {"A", ftInteger}, {"B", ftInteger}, {"C", ftInteger},
                            {"HABITAT", ftString}, {"AREA", ftFloat}, {"NOT A", ftInteger}},
                           {{"1", "1", "5", "3", "Forest", "150", "1"},
                            {"2", "2", "2", "3", "new forest", "99.5", "2"},
                            {"3", "", "2", "", "FOREST", "101", ""},
                            {"4", "1", "2", "9", "", "", "1"}});
    struct Case { const char* formula; QStringList ids; };
    // For "a = 1 and b = 5 or c = 3", records 1 and 4 have a = 1, and of these only record 1 meets
    // the rest. With the usual precedence record 2 would pass as well, through c = 3. Record 3 has
    // an empty A, so "a = 1" is false for it and "not (a = 1)" lets it through, although "a <> 1"
    // does not. A bare number passes every record unless it is zero.
    const Case cases[] = {
        {"area > 100 and habitat = forest", {"1", "3"}},
        {"a = 1 and b = 2 or c = 3", {"1", "4"}}, // read as a = 1 and (b = 2 or (c = 3))
        {"a = 1 and b = 5 or c = 3", {"1"}},
        {"habitat = new forest", {"2"}},
        {"not (a = 1)", {"2", "3"}},
        {"not a = 1", {"1", "4"}},           // the column named "not a"
        {"nosuch = 1", {}},                    // a misspelled column fails every comparison
        {"a <> 1", {"2"}},                     // an empty cell satisfies no comparison
        {"a < 2 {comment} and id > 1", {"4"}},
        {"7", {"1", "2", "3", "4"}},
        {"0", {}},
        {"area >= 101", {"1", "3"}},
        {"area <= 101", {"2", "3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(passing(*table, QString::fromLatin1(c.formula)), c.ids) << c.formula;
}

TEST(RecordFilter, EvaluationErrors) {
    auto table = MakeTable({{"ID", ftInteger}, {"AREA", ftFloat}}, {{"1", "5"}});
    TKVRRecords& r = *table->Records();
    struct Case { const char* formula; const char* error; };
    // An empty formula compiles without complaint, as the first test shows, and raises only when
    // the filter is applied. The one record has ID 1, so "id = 2" is false and "id = 1" is true:
    // neither result spares the left side from being evaluated.
    const Case cases[] = {
        {"", "The formula list has an error."},
        {"word", "Could not convert \"word\" into a number"},
        {"area > forest", "Could not convert \"forest\" into a number for column \"AREA\""},
        // the right-hand side alone decides, and the failing left side still raises
        {"area > forest and id = 2", "Could not convert \"forest\" into a number for column \"AREA\""},
        {"area > forest or id = 1", "Could not convert \"forest\" into a number for column \"AREA\""},
        {"word and id = 2", "Could not convert \"word\" into a number"},
        {"(a = 1", "(a = 1\n\r \")\" expected but \"\" found"},
    };
    for (const auto& c : cases) {
        r.Filter = QString::fromLatin1(c.formula);
        try {
            r.SetFiltered(true);
            ADD_FAILURE() << "no error for " << c.formula;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error));
        }
        // A failed filter has to leave no trace: it is off again, the record still counts and its
        // hidden flag is clear. The next case relies on this, since it starts from the same table
        // without a reset.
        EXPECT_FALSE(r.Filtered());
        EXPECT_EQ(r.RecordCount(), 1);
        EXPECT_FALSE(r.GetRecord(0)->Hidden());
    }
    // A filter that was never given a formula throws on evaluation instead of passing or rejecting
    // the record.
    TKVRFilter loose;
    EXPECT_THROW(loose.Evaluate(r.GetRecord(0)), EFilterError);
}

TEST(RecordFilter, DatesAndBooleans) {
    auto table = MakeTable({{"ID", ftInteger}, {"D", ftDate}, {"OK", ftBoolean}},
                           {{"1", "2004-05-06", "T"}, {"2", "2004-05-07", "F"}, {"3", "", ""}});
    EXPECT_EQ(passing(*table, "d > 2004-05-06"), (QStringList{"2"}));
    // A date cell can also be compared with its day number; 38113 is 6 May 2004, the date in
    // record 1. Record 3, with its empty cells, meets none of these comparisons.
    EXPECT_EQ(passing(*table, "d = 38113"), (QStringList{"1"}));
    EXPECT_EQ(passing(*table, "ok = t"), (QStringList{"1"}));
    EXPECT_EQ(passing(*table, "ok = false"), (QStringList{"2"}));
    // The date text the value list offers reads back, also the C locale's with its blanks.
    const QLocale saved;
    // The text is produced and read back under the same default locale, so the round trip must
    // hold for each format. Both "=" and ">" are tried because a date read one day off, or not
    // read at all, would change at least one of the two results.
    for (const char* name : {"C", "en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QString shown = table->Fields(1)->StringOf(QStringLiteral("38113"));
        // Only the C locale's text is pinned; the other formats come from Qt's locale data, and
        // for them the round trip alone counts.
        if (QLocale().language() == QLocale::C) EXPECT_EQ(shown, QStringLiteral("6 May 2004"));
        EXPECT_EQ(passing(*table, "d = \"" + shown + "\""), (QStringList{"1"})) << name;
        EXPECT_EQ(passing(*table, "d > \"" + shown + "\""), (QStringList{"2"})) << name;
    }
    // The default locale is shared by the whole process, so without this the tests that run later
    // would see de_DE.
    QLocale::setDefault(saved);
}

// The same rows in SQLite: the filter's passing records equal WHERE's rows.
TEST(RecordFilter, MatchesSqliteWhere) {
    // The seed is fixed, but the standard leaves the distribution's algorithm to the library, so
    // the rows may differ between platforms. That does no harm, as the expected ids are queried
    // from the same rows.
    std::mt19937 gen(4242);
    std::uniform_int_distribution<int> n100(0, 99), pick(0, 3);
    const char* words[] = {"oak", "Pine", "birch", "ash"};
    std::vector<QStringList> rows;
    // About five in a hundred N and TREE cells are empty. X is a multiple of 1/8, which binary
    // floating point holds exactly, so the number survives the trip through text and "x <> 3"
    // really meets equal values (24 / 8).
    for (int i = 0; i < 400; ++i)
        rows.push_back({QString::number(i), n100(gen) < 5 ? QString() : QString::number(n100(gen)),
                        QString::number(n100(gen) / 8.0), n100(gen) < 5 ? QString() : QString::fromLatin1(words[pick(gen)])});
    auto table = MakeTable({{"ID", ftInteger}, {"N", ftInteger}, {"X", ftFloat}, {"TREE", ftString}}, rows);
    SqliteDb db;
    db.Exec("CREATE TABLE t(id INTEGER, n INTEGER, x REAL, tree TEXT)");
    // Empty cells go in as NULL, SQLite's counterpart of a cell that satisfies no comparison.
    for (const auto& r : rows)
        db.Exec(QStringLiteral("INSERT INTO t VALUES(%1, %2, %3, %4)")
                    .arg(r[0], r[1].isEmpty() ? "NULL" : r[1], r[2], r[3].isEmpty() ? "NULL" : "'" + r[3] + "'"));
    struct Case { const char* formula; const char* where; };
    // COLLATE NOCASE matches the filter's disregard of case. The coalesce is needed because NOT
    // NULL is NULL in SQL and would drop the row, whereas the filter's "not" turns the failed
    // comparison of an empty cell into a pass.
    const Case cases[] = {
        {"n > 50 and x < 6", "n > 50 AND x < 6"},
        {"tree = pine or n <= 10", "(tree = 'pine' COLLATE NOCASE) OR n <= 10"},
        {"not (tree = oak) and n >= 90", "NOT coalesce(tree = 'oak' COLLATE NOCASE, 0) AND n >= 90"},
        {"tree > birch and x <> 3", "tree > 'birch' COLLATE NOCASE AND x <> 3"},
        {"n = 7 or n = 8 or n = 9", "n IN (7, 8, 9)"},
        {"(n < 20 or n > 80) and tree <> ash", "(n < 20 OR n > 80) AND tree <> 'ash' COLLATE NOCASE"},
    };
    for (const auto& c : cases) {
        // The rows were added by rising id and the table is never reordered, so ORDER BY id gives
        // the filter's list order.
        const QStringList expected = db.Column(QStringLiteral("SELECT id FROM t WHERE ") + c.where + " ORDER BY id");
        EXPECT_EQ(passing(*table, QString::fromLatin1(c.formula)), expected) << c.formula;
    }
}

// A table long enough to be filtered in memory order, its list shuffled and
// sorted away from that order: the view, the hidden flags and the view
// positions are those of evaluating each record in list order.
TEST(RecordFilter, LongTableOutOfMemoryOrder) {
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> n1000(0, 999);
    std::vector<QStringList> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QString::number(i), n1000(gen) < 20 ? QString() : QString::number(n1000(gen)),
                        QString::number(n1000(gen) / 1000.0, 'f', 3)});
    auto table = MakeTable({{"ID", ftInteger}, {"N", ftInteger}, {"X", ftFloat}}, rows);
    TKVRRecords& r = *table->Records();
    r.Shuffle();
    // X has at most 1000 distinct values for 20000 rows, so many records tie on it and N takes
    // part in the order.
    r.Sort({true, false}, "X,N");
    // This is a copy, so the comparison after filtering would reveal a filter that rearranged the
    // full list itself.
    const std::vector<TKVRDataRecord*> order = r.AllRecords();
    // The last formula passes every record, the ids ending at 19999, and so covers the case in
    // which nothing is hidden.
    for (const char* formula : {"n > 500 and x < 0.5", "not (n < 100) or x = 0.25", "id <= 20000"}) {
        TKVRFilter reference;
        reference.SetFormula(QString::fromLatin1(formula));
        std::vector<TKVRDataRecord*> expected;
        for (TKVRDataRecord* rec : order)
            if (reference.Evaluate(rec)) expected.push_back(rec);
        r.Filter = QString::fromLatin1(formula);
        r.SetFiltered(true);
        EXPECT_EQ(r.ActiveList(), expected) << formula;
        EXPECT_EQ(r.AllRecords(), order);
        // Checks that a position in the view and the record found there lead back to each other;
        // every 97th record is enough to sample a long view.
        for (int k = 0; k < r.RecordCount(); k += 97) EXPECT_EQ(r.IndexOf(r.GetRecord(k)), k) << formula;
        size_t hidden = 0;
        for (TKVRDataRecord* rec : order) hidden += rec->Hidden();
        EXPECT_EQ(hidden, order.size() - expected.size()) << formula;
        r.SetFiltered(false);
        for (TKVRDataRecord* rec : order) ASSERT_FALSE(rec->Hidden());
    }
}

// On such a table the error raised is that of the first failing record in
// list order, whatever order the records lie in memory.
TEST(RecordFilter, LongTableRaisesTheFirstErrorInListOrder) {
    // Every record but one fails on column B; the one with B empty fails on A.
    std::vector<QStringList> rows;
    // "a > x or b > y" evaluates its right side first. With B = 2 that side already fails on "y";
    // an empty B is simply false without converting "y", so evaluation reaches the left side and
    // fails on "x".
    for (int i = 0; i < 20000; ++i) rows.push_back({QString::number(i), "1", i == 12345 ? QString() : QString("2")});
    auto table = MakeTable({{"ID", ftInteger}, {"A", ftFloat}, {"B", ftFloat}}, rows);
    TKVRRecords& r = *table->Records();
    r.Shuffle();
    // Record ids count from 1, so row 12345 has id 12346. Moving it to the front makes it first in
    // the list although it was created in the middle, and the message for column A can come from
    // this record only.
    int at = 0;
    while (r.GetRecord(at)->RecordID != 12346) ++at;
    r.MoveRecord(at, 0);
    r.Filter = "a > x or b > y";
    try {
        r.SetFiltered(true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Could not convert \"x\" into a number for column \"A\"");
    }
    EXPECT_FALSE(r.Filtered());
    for (TKVRDataRecord* rec : r.AllRecords()) ASSERT_FALSE(rec->Hidden());
}

// Formulas of number comparisons alone are decided for the whole list at once
// from numbers kept between filters. Whatever changes between two filters (a
// cell, a record added or removed, the list reordered, a column's decimals),
// the view is that of evaluating each record, and so are cells that are not
// plain numbers.
TEST(RecordFilter, KeptNumbersFollowEveryChange) {
    std::vector<QStringList> rows;
    // Blanks, an exponent, plain text, nothing, signs and extra digits: cells for which a quick
    // number conversion could differ from the evaluation of a single record.
    const char* odd[] = {" 12 ", "1e3", "abc", "", "12.5", "-0", "+7", "0.123456"};
    for (int i = 0; i < 3000; ++i)
        rows.push_back({QString::number(i), i % 100 == 0 ? QString::fromLatin1(odd[(i / 100) % 8]) : QString::number(i % 50),
                        i % 70 == 0 ? QString::fromLatin1(odd[(i / 70) % 8]) : QString::number((i % 997) / 1000.0, 'f', 3)});
    auto table = MakeTable({{"ID", ftInteger}, {"N", ftInteger}, {"X", ftFloat}}, rows);
    TKVRRecords& r = *table->Records();
    // Works out the expected view record by record, then compares it with the filtered one. It
    // leaves the filter off, so that the next change acts on the full list.
    const auto check = [&](const char* formula, const char* step) {
        TKVRFilter reference;
        reference.SetFormula(QString::fromLatin1(formula));
        std::vector<TKVRDataRecord*> expected;
        for (TKVRDataRecord* rec : r.AllRecords())
            if (reference.Evaluate(rec)) expected.push_back(rec);
        r.SetFiltered(false);
        r.Filter = QString::fromLatin1(formula);
        r.SetFiltered(true);
        EXPECT_EQ(r.ActiveList(), expected) << formula << " after " << step;
        for (int k = 0; k < r.RecordCount(); k += 41) EXPECT_EQ(r.IndexOf(r.GetRecord(k)), k) << step;
        r.SetFiltered(false);
    };
    const char* formulas[] = {"n > 12 and x < 0.5", "not (n = 12) or x >= 0.123", "n <> 0 and not (x > 0.3 or n <= 5)", "x <= 0.25 or x = 0.5"};
    const auto all = [&](const char* step) {
        for (const char* f : formulas) check(f, step);
    };
    // The first pass fills the kept numbers and the second must get the same views from them with
    // nothing changed.
    all("the first read");
    all("nothing");
    // Both edits change a view: record 5 goes from N = 5 to 49 and now meets "n > 12 and x < 0.5",
    // while record 6 loses its X of 0.006 and drops out of "x <= 0.25 or x = 0.5".
    r.AllRecord(5)->SetValue(1, QStringLiteral("49"));
    r.AllRecord(6)->SetValue(2, QString());
    all("cell edits");
    // Neither a cell nor the list changes here, only a property of the column.
    table->FieldByName(QStringLiteral("X"))->Decimals = 1;
    all("fewer decimals");
    r.Delete(r.AllRecord(10));
    r.AllRecord(0)->SetValue(1, QStringLiteral("44"));
    all("a record deleted");
    r.AppendRecord();
    r.AllRecord(r.AllCount() - 1)->SetValue(1, QStringLiteral("30"));
    all("a record added");
    // The same records with the same cells, but numbers kept by list position would now belong to
    // other records.
    r.Shuffle();
    all("a shuffle");
    // A record taken out, changed outside the list and put back where it was.
    TKVRDataRecord* last = r.AllRecord(r.AllCount() - 1);
    r.Remove(last);
    last->SetValue(1, QStringLiteral("0"));
    r.Add(last);
    all("a record changed outside the list");
}
