// The query builder's design model: aliases, the WHERE-clause builder, the SQL text
// of a table of designs run on SQLite and PostgreSQL against hand-written
// reference queries, and the .vqf file form.
#include "data/DatabaseConnection.h"
#include "data/SqlCursor.h"
#include "data/SqlWhereClause.h"
#include "data/VisualQueryDesign.h"
#include "data/VisualQueryFile.h"
#include "support/PgTestServer.h"
#include "support/QueryFixture.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Opens a table of the database on the design, with its real fields.
int Open(TVisualQueryDesign& design, QSqlDatabase db, const QString& table) {
    auto fields = ListTableFields(db, table);
    EXPECT_TRUE(fields) << table.toStdString();
    // A function that returns a value cannot use ASSERT, so the failure is recorded above and -1
    // is returned in place of a table id.
    if (!fields) return -1;
    return *design.OpenTable(table, QString(), fields->first, fields->second, QPoint(10, 10));
}

// Returns a reference into design.Columns so that a case can set Where, Sort, Group or Function in
// place. Use it at once: checking another field can change the list and leave the reference
// dangling. The field must already be checked, since that is what creates its column.
TQueryColumn& ColumnOf(TVisualQueryDesign& design, int table, const QString& field) {
    for (TQueryColumn& c : design.Columns)
        if (c.TableId == table && c.Field == field) return c;
    ADD_FAILURE() << "no column " << field.toStdString();
    // The static column gives the reference something that outlives the call; the test has already
    // been marked as failed.
    static TQueryColumn none;
    return none;
}

// One design with two independent expectations: its exact text and a reference query that must
// return the same rows. The flag ordered goes to QueryRows for both queries and is true just for
// the designs with an ORDER BY.
struct TDesignCase {
    const char* name;
    std::function<void(TVisualQueryDesign&, QSqlDatabase)> build;
    QString sqliteText;  // the exact text on SQLite ("\n" between lines)
    QString reference;   // the same rows by hand
    bool ordered;
};

// Aliases follow the order in which tables are opened, and the Where cells spell them out, so
// swapping two Open calls in a case breaks its conditions. In the expected texts Animals comes
// before Plots in FROM even when it was opened second.
std::vector<TDesignCase> DesignCases() {
    return {
        {"join and grouped OR",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             const int plots = Open(d, db, "Plots");
             const int animals = Open(d, db, "Animals");
             d.CheckField(plots, "Habitat", true);
             d.CheckField(animals, "Sex", true);
             d.Join(plots, "PlotID", animals, "PlotID");
             // This cell holds two conditions. The builder must wrap the whole cell in its own
             // parentheses after the join condition, otherwise the OR would also admit rows that
             // do not satisfy the join.
             ColumnOf(d, animals, "Sex").Where = "AND (b.Sex='F') OR (b.Sex='M')";
         },
         "SELECT a.Habitat, b.Sex\nFROM Animals b, Plots a\nWHERE (b.PlotID=a.PlotID)\nAND ((b.Sex='F') OR (b.Sex='M'))\n",
         "SELECT p.\"Habitat\", n.\"Sex\" FROM \"Animals\" n JOIN \"Plots\" p ON n.\"PlotID\" = p.\"PlotID\" "
         "WHERE n.\"Sex\" IN ('F', 'M')",
         false},
        {"first operator dropped",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             const int a = Open(d, db, "Animals");
             d.CheckField(a, "Sex", true);
             d.CheckField(a, "Age", true);
             // There is no join and no earlier cell, so nothing stands before this OR and the text
             // must start with the bare condition.
             ColumnOf(d, a, "Sex").Where = "OR (a.Sex='F')";
             ColumnOf(d, a, "Age").Where = "AND (a.Age>2)";
         },
         "SELECT a.Sex, a.Age\nFROM Animals a\nWHERE (a.Sex='F') AND (a.Age>2)\n",
         "SELECT \"Sex\", \"Age\" FROM \"Animals\" WHERE \"Sex\" = 'F' AND \"Age\" > 2", false},
        {"precedence of mixed operators",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             const int a = Open(d, db, "Animals");
             d.CheckField(a, "Sex", true);
             d.CheckField(a, "Age", true);
             d.CheckField(a, "Wt.kg", true);
             // The cells combine from left to right: (Sex OR Age) is bracketed before AND Wt.kg is
             // added. Without the brackets SQL would bind AND first and read Sex='F' OR (Age>2 AND
             // Wt.kg>2).
             ColumnOf(d, a, "Sex").Where = "AND (a.Sex='F')";
             ColumnOf(d, a, "Age").Where = "OR (a.Age>2)";
             ColumnOf(d, a, "Wt.kg").Where = "AND (a.\"Wt.kg\">2)";
         },
         "SELECT a.Sex, a.Age, a.\"Wt.kg\"\nFROM Animals a\nWHERE ((a.Sex='F') OR (a.Age>2)) AND (a.\"Wt.kg\">2)\n",
         "SELECT \"Sex\", \"Age\", \"Wt.kg\" FROM \"Animals\" WHERE (\"Sex\" = 'F' OR \"Age\" > 2) AND \"Wt.kg\" > 2", false},
        {"aliases ba and by",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             // The next alias is taken from TableCount, so setting it reaches late aliases without
             // opening dozens of tables: 25 gives "ba" and 49 gives "by". The second is an SQL
             // keyword and has to be quoted wherever it appears; the first is not.
             d.TableCount = 25;
             const int ba = Open(d, db, "Plots");
             d.TableCount = 49;
             const int by = Open(d, db, "Animals");
             d.CheckField(ba, "Habitat", true);
             d.CheckField(by, "Observer", true);
             d.Join(ba, "PlotID", by, "PlotID");
         },
         "SELECT ba.Habitat, \"by\".Observer\nFROM Animals \"by\", Plots ba\nWHERE (\"by\".PlotID=ba.PlotID)\n",
         "SELECT p.\"Habitat\", n.\"Observer\" FROM \"Animals\" n JOIN \"Plots\" p ON n.\"PlotID\" = p.\"PlotID\"", false},
        {"functions and GROUP BY",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             const int a = Open(d, db, "Animals");
             d.CheckField(a, "Group", true);
             d.CheckField(a, "Age", true);
             d.CheckField(a, "Wt.kg", true);
             // The grouped column stays plain in the select list, while the others carry their
             // function spelled as in the cell, "Count" and "MAX". The field's name is itself a
             // keyword, so it is quoted in SELECT, GROUP BY and ORDER BY alike.
             ColumnOf(d, a, "Group").Group = "Grouped";
             ColumnOf(d, a, "Group").Sort = "Descending";
             ColumnOf(d, a, "Age").Function = "Count";
             ColumnOf(d, a, "Wt.kg").Function = "MAX";
         },
         "SELECT a.\"Group\", Count(a.Age), MAX(a.\"Wt.kg\")\nFROM Animals a\nGROUP BY a.\"Group\"\nORDER BY a.\"Group\" DESC",
         "SELECT \"Group\", COUNT(\"Age\"), MAX(\"Wt.kg\") FROM \"Animals\" GROUP BY \"Group\" ORDER BY \"Group\" DESC", true},
        {"a table that is only joined",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             // Plots has no checked field and so adds no column, but it must still be listed in
             // FROM because the join condition names its alias.
             const int plots = Open(d, db, "Plots");
             const int animals = Open(d, db, "Animals");
             d.CheckField(animals, "AnimalID", true);
             d.Join(plots, "PlotID", animals, "PlotID");
             ColumnOf(d, animals, "AnimalID").Sort = "Ascending";
         },
         "SELECT b.AnimalID\nFROM Animals b, Plots a\nWHERE (b.PlotID=a.PlotID)\nORDER BY b.AnimalID ASC",
         "SELECT n.\"AnimalID\" FROM \"Animals\" n JOIN \"Plots\" p ON n.\"PlotID\" = p.\"PlotID\" ORDER BY 1", true},
        {"a self-join",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             // Opening the same table twice gives two ids and two aliases, which is what keeps the
             // two AnimalID columns apart.
             const int first = Open(d, db, "Animals");
             const int second = Open(d, db, "Animals");
             d.CheckField(first, "AnimalID", true);
             d.CheckField(second, "AnimalID", true);
             d.Join(first, "PlotID", second, "PlotID");
         },
         "SELECT a.AnimalID, b.AnimalID\nFROM Animals a, Animals b\nWHERE (b.PlotID=a.PlotID)\n",
         "SELECT x.\"AnimalID\", y.\"AnimalID\" FROM \"Animals\" x JOIN \"Animals\" y ON x.\"PlotID\" = y.\"PlotID\"", false},
        {"names that need quotes",
         [](TVisualQueryDesign& d, QSqlDatabase db) {
             // Three reasons to quote: a space in the table name, a keyword as a field name, and a
             // quote inside a name, which is doubled so that Ring"Tag becomes "Ring""Tag".
             const int sites = Open(d, db, "Study Sites");
             const int animals = Open(d, db, "Animals");
             d.CheckField(sites, "Name", true);
             d.CheckField(animals, "SELECT", true);
             d.CheckField(animals, "Ring\"Tag", true);
             d.Join(sites, "PlotID", animals, "PlotID");
             ColumnOf(d, animals, "SELECT").Where = "AND (b.\"SELECT\"=1)";
         },
         "SELECT a.Name, b.\"SELECT\", b.\"Ring\"\"Tag\"\nFROM Animals b, \"Study Sites\" a\nWHERE (b.PlotID=a.PlotID)\n"
         "AND (b.\"SELECT\"=1)\n",
         "SELECT s.\"Name\", n.\"SELECT\", n.\"Ring\"\"Tag\" FROM \"Animals\" n JOIN \"Study Sites\" s ON n.\"PlotID\" = s.\"PlotID\" "
         "WHERE n.\"SELECT\" = 1",
         false},
    };
}

// Where cells name their fields as the WHERE builder writes them for the engine.
QString EngineWhere(const QString& where, const TSqlQuoter& q) {
    QString text = where;
    // Only the names used in the Where cells above are listed; Wt.kg is missing because its cell
    // already has it quoted. A new case that filters on another field needs its name here, or
    // PostgreSQL would get it unquoted.
    for (const char* field : {"Sex", "Age", "SELECT"}) {
        const QString bare = QStringLiteral(".") + field;
        const QString quoted = QStringLiteral(".\"") + field + QLatin1Char('"');
        text.replace(quoted, QLatin1Char('.') + q.Name(field));
        // The bare form is matched together with the operator after it, so that a longer name with
        // the same beginning is left alone. For a quoter that quotes Sex, ".Sex=" becomes
        // ".\"Sex\"="; one that leaves Sex bare changes nothing.
        text.replace(bare + QLatin1Char('='), QLatin1Char('.') + q.Name(field) + QLatin1Char('='));
        text.replace(bare + QLatin1Char('>'), QLatin1Char('.') + q.Name(field) + QLatin1Char('>'));
    }
    return text;
}

// Runs each design on the given database and compares its rows with those of the reference query.
// The text is compared only when asked, because quoting differs between engines.
void RunDesigns(QSqlDatabase db, bool checkText) {
    const TSqlQuoter quoter = TSqlQuoter::ForDatabase(db);
    for (const TDesignCase& c : DesignCases()) {
        SCOPED_TRACE(c.name);
        TVisualQueryDesign design;
        c.build(design, db);
        // The cells are rewritten after the design is built and before BuildSql, which puts their
        // text into the WHERE clause.
        for (TQueryColumn& col : design.Columns) col.Where = EngineWhere(col.Where, quoter);
        const QString sql = design.BuildSql(quoter).join('\n');
        if (checkText) EXPECT_EQ(sql, c.sqliteText);
        QString error;
        const std::vector<QString> rows = QueryRows(db, sql, c.ordered, &error);
        EXPECT_TRUE(error.isEmpty()) << sql.toStdString() << "\n" << error.toStdString();
        const std::vector<QString> expected = QueryRows(db, c.reference, c.ordered, &error);
        // An empty reference result would let two empty lists compare equal and prove nothing, so
        // that ends the run.
        ASSERT_FALSE(expected.empty()) << error.toStdString();
        EXPECT_EQ(rows, expected) << sql.toStdString();
    }
}
} // namespace

TEST(QueryDesign, AliasesCountInBase25) {
    // The digits are a to y for 0 to 24; z is not used. 49 is 1*25 + 24, so "by"; 624 is 24*25 +
    // 24, so "yy"; and 625 needs a third digit, "baa". After "y" comes "ba" and not "aa", because
    // a is the zero digit.
    const std::pair<int, const char*> cases[] = {{0, "a"}, {24, "y"}, {25, "ba"}, {26, "bb"}, {49, "by"},
                                                 {624, "yy"}, {625, "baa"}, {15624, "yyy"}};
    for (const auto& [n, alias] : cases) EXPECT_EQ(TVisualQueryDesign::AliasOf(n), alias) << n;
    TVisualQueryDesign design;
    // One below the limit leaves room for a single table: the first open succeeds, and the second
    // is refused without adding to Tables.
    design.TableCount = TVisualQueryDesign::kMaxTables - 1;
    EXPECT_TRUE(design.OpenTable("t", {}, {"f"}, {1}, {}));
    EXPECT_FALSE(design.OpenTable("u", {}, {"f"}, {1}, {}));
    EXPECT_EQ(design.Tables.size(), 1);
    design.CloseAll();
    EXPECT_EQ(design.TableCount, 0);
}

TEST(QueryDesign, SqlTextOfDesignsOnSQLite) {
    QTemporaryDir dir;
    TDatabaseConnection connection;
    // The last argument opens the connection read-only; the tests that create data on the server
    // pass false instead.
    ASSERT_TRUE(connection.Open(CreateSQLiteQueryFixture(dir), QString(), true));
    RunDesigns(connection.Database(), true);
}

TEST(QueryDesign, SqlTextOfDesignsOnPostgreSQL) {
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    {
        // The fixture needs a writable connection. It is confined to this block, so it is gone
        // before the read-only one is opened.
        TDatabaseConnection writer;
        ASSERT_TRUE(writer.Open(pg.Params(), QString(), false));
        CreateQueryFixture(writer.Database(), true);
    }
    TDatabaseConnection connection;
    ASSERT_TRUE(connection.Open(pg.Params(), QString(), true));
    // Only rows are compared here, since the stored texts have the SQLite quoting; one text is
    // checked by hand below.
    RunDesigns(connection.Database(), false);
    // Mixed-case names are quoted on PostgreSQL.
    TVisualQueryDesign design;
    const int plots = Open(design, connection.Database(), "Plots");
    const int animals = Open(design, connection.Database(), "Animals");
    design.CheckField(plots, "Habitat", true);
    design.Join(plots, "PlotID", animals, "PlotID");
    EXPECT_EQ(design.BuildSql(TSqlQuoter::ForDatabase(connection.Database())).join('\n'),
              "SELECT a.\"Habitat\"\nFROM \"Animals\" b, \"Plots\" a\nWHERE (b.\"PlotID\"=a.\"PlotID\")\n");
}

TEST(QueryDesign, UngroupedWhereOfThePartReturnsExtraRows) {
    // The Where cells appended as they stand give "... AND (b.Sex='F') OR (b.Sex='M')",
    // whose OR escapes the join: the grouped text returns only joined rows.
    QTemporaryDir dir;
    TDatabaseConnection connection;
    ASSERT_TRUE(connection.Open(CreateSQLiteQueryFixture(dir), QString(), true));
    // AND binds tighter than OR, so every row with b.Sex='M' passes whatever its plot, pairing
    // those animals with all plots: 8 rows in place of 4.
    const QString ungrouped = "SELECT a.Habitat, b.Sex FROM Animals b, Plots a WHERE (b.PlotID=a.PlotID) AND (b.Sex='F') OR (b.Sex='M')";
    const std::vector<TDesignCase> cases = DesignCases();
    // Taken by position: the join with the grouped OR must remain the first entry of DesignCases.
    const QString grouped = cases[0].sqliteText;
    EXPECT_EQ(QueryRows(connection.Database(), ungrouped, false).size(), 8u);
    EXPECT_EQ(QueryRows(connection.Database(), grouped, false).size(), 4u);
}

TEST(QueryDesign, CloseTableAndUndoJoinsKeepBothSidesConsistent) {
    TVisualQueryDesign d;
    // Names and types are given by hand, so the model is tested without a database.
    const int a = *d.OpenTable("Plots", {}, {"PlotID", "Habitat"}, {3, 1}, {});
    const int b = *d.OpenTable("Animals", {}, {"PlotID", "Sex"}, {3, 1}, {});
    const int c = *d.OpenTable("Sites", {}, {"PlotID"}, {3}, {});
    // Refused: a table joined to itself under the same id. A self-join needs the table opened
    // twice. The next line is refused because the field does not exist.
    EXPECT_FALSE(d.Join(a, "PlotID", a, "Habitat"));
    EXPECT_FALSE(d.Join(a, "Nope", b, "PlotID"));
    ASSERT_TRUE(d.Join(a, "PlotID", b, "PlotID"));
    ASSERT_TRUE(d.Join(c, "PlotID", b, "PlotID"));
    // A join is stored on both tables. The side passed first gets an entry with 1 and the side
    // passed second one with 0, each pointing at the other's id. The entries of b keep the order
    // in which the joins were made.
    EXPECT_EQ(d.Table(b)->Links, (QList<TLinkedFields>{{"PlotID", "PlotID", 0, a}, {"PlotID", "PlotID", 0, c}}));
    EXPECT_EQ(d.Table(a)->Links, (QList<TLinkedFields>{{"PlotID", "PlotID", 1, b}}));
    d.CheckField(a, "Habitat", true);
    d.CheckField(b, "Sex", true);
    EXPECT_TRUE(d.DesignChanged);
    // Undoing the joins of a must also remove the matching entry from b, but leave b's join with c
    // alone.
    d.UndoAllJoins(a);
    EXPECT_TRUE(d.Table(a)->Links.isEmpty());
    EXPECT_EQ(d.Table(b)->Links, (QList<TLinkedFields>{{"PlotID", "PlotID", 0, c}}));
    // Closing b takes away its column and the entry c held for it, so only Habitat from a is left.
    d.CloseTable(b);
    EXPECT_TRUE(d.Table(c)->Links.isEmpty());
    ASSERT_EQ(d.Columns.size(), 1);
    EXPECT_EQ(d.Columns[0].Field, "Habitat");
    // A new table does not take an alias still in use.
    d.TableCount = 0;
    // With the count back at 0 the first candidate is "a", which Plots still has. "b" was freed
    // when Animals was closed, so it is the next one available.
    const int e = *d.OpenTable("Extra", {}, {"x"}, {1}, {});
    EXPECT_EQ(d.Table(e)->Alias, "b");
}

TEST(WhereClause, BuildsConditionsWithTheDriversLiterals) {
    QTemporaryDir dir;
    TDatabaseConnection connection;
    ASSERT_TRUE(connection.Open(CreateSQLiteQueryFixture(dir), QString(), true));
    const QSqlDriver* driver = connection.Database().driver();
    // A default-constructed QLocale copies the current default. It is put back after the loop,
    // which uses only EXPECT so that a failed case cannot return early and leave German set for
    // later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case {
        const char* name;
        QVariant value;
        const char* comparison;
        const char* line; // nullptr: refused
    } cases[] = {
        {"text with a quote", QString("O'Neil"), "=", "(a.Observer='O''Neil')"},
        {"integer", 42, ">=", "(a.Observer>=42)"},
        {"decimal under a German locale", 2.5, "<", "(a.Observer<2.5)"},
        {"date", QDate(2024, 5, 1), "<>", "(a.Observer<>'2024-05-01')"},
        {"NULL with =", QVariant(), "=", "(a.Observer IS NULL)"},
        {"NULL with <>", QVariant(), "<>", "(a.Observer IS NOT NULL)"},
        {"NULL with >", QVariant(), ">", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWhereClauseBuilder w;
        w.Alias = "a";
        w.FieldName = "Observer";
        const TFieldValue v = MakeFieldValue(driver, c.value);
        // AddCondition returns an empty string when it has added the condition and a message when
        // it refuses. A refusal must leave Lines untouched. NULL can only be tested with = or <>,
        // which turn into IS NULL and IS NOT NULL.
        const QString refused = w.AddCondition(c.comparison, &v, false);
        if (c.line) {
            EXPECT_TRUE(refused.isEmpty());
            EXPECT_EQ(w.Lines, QStringList{c.line});
        } else {
            EXPECT_FALSE(refused.isEmpty());
            EXPECT_TRUE(w.Lines.isEmpty());
        }
    }
    QLocale::setDefault(saved);

    TWhereClauseBuilder w;
    w.Alias = "a";
    w.FieldName = "Sex";
    // A null pointer means that no value was picked, which differs from a picked value that is
    // NULL.
    EXPECT_EQ(w.AddCondition("=", nullptr, false), "No Field Value Selected.");
    const TFieldValue f = MakeFieldValue(driver, QString("F"));
    const TFieldValue m = MakeFieldValue(driver, QString("M"));
    w.AddCondition("=", &f, false);
    // The last argument chooses OR over AND. The operator goes on a line of its own between two
    // conditions, so the first condition above got none.
    w.AddCondition("=", &m, true);
    EXPECT_EQ(w.Lines, (QStringList{"(a.Sex='F')", "OR", "(a.Sex='M')"}));
    // Closing puts the operator that links this cell to the earlier ones in front, here AND, and
    // CellText joins the lines with spaces.
    w.Close(false);
    EXPECT_EQ(w.CellText(), "AND (a.Sex='F') OR (a.Sex='M')");
    // A cell reopened as one line and closed with OR.
    w.Lines = QStringList{"AND (a.Sex='F')"};
    // The old AND sits on the same line as its condition. Closing must strip it before putting OR
    // in front, or the cell would begin with two operators.
    w.Close(true);
    EXPECT_EQ(w.Lines, (QStringList{"OR", "(a.Sex='F')"}));
    w.Lines.clear();
    // With no condition there is nothing to link, so no lone operator may be left behind.
    w.Close(true);
    EXPECT_TRUE(w.Lines.isEmpty());
    // Names that need quotes are quoted.
    w.Alias = "by";
    // Alias and field are quoted separately. The dot inside Wt.kg belongs to the name and must not
    // be read as a separator.
    w.FieldName = "Wt.kg";
    w.Lines.clear();
    w.AddCondition("=", &f, false);
    EXPECT_EQ(w.Lines, QStringList{"(\"by\".\"Wt.kg\"='F')"});
}

TEST(WhereClause, ListsEachValueOnceSorted) {
    QTemporaryDir dir;
    TDatabaseConnection connection;
    ASSERT_TRUE(connection.Open(CreateSQLiteQueryFixture(dir), QString(), true));
    TSqlResultModel model;
    const TSqlQuoter q = TSqlQuoter::ForDatabase(connection.Database());
    ASSERT_TRUE(model.SetQuery(connection.Database(), DistinctValuesSql(q, "Animals", "Observer"))) << model.LastError().toStdString();
    QStringList shown;
    // data() gives the text shown, where NULL appears as "(null)" and sorts first.
    for (int r = 0; r < model.rowCount(); ++r) shown << model.index(r, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{"(null)", "Lee", "O'Neil", "Smith"}));
    ASSERT_TRUE(model.SetQuery(connection.Database(), DistinctValuesSql(q, "Animals", "Wt.kg")));
    EXPECT_EQ(model.rowCount(), 5); // NULL, 1, 2.5, 4, 6.5
    // RawValue gives the value behind the text, so a real NULL can be told from a string that
    // happens to read "(null)".
    EXPECT_TRUE(model.RawValue(0, 0).isNull());
    EXPECT_EQ(model.RawValue(2, 0).toDouble(), 2.5);
}

// Floating values read in full in the result grid, in the display locale, without digit grouping.
TEST(SqlResultModel, ShowsFloatingValuesInFull) {
    QTemporaryDir dir;
    TDatabaseConnection connection;
    ASSERT_TRUE(connection.Open(CreateSQLiteQueryFixture(dir), QString(), true));
    TSqlResultModel model;
    ASSERT_TRUE(model.SetQuery(connection.Database(), "SELECT 4101610.5, 0.125, 1e20, 3, 'x'"))
        << model.LastError().toStdString();
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        QStringList shown;
    };
    // Holds the default locale until the end of the test. The loop uses only EXPECT, so the line
    // that restores it is reached even after a failed case.
    const QLocale previous;
    for (const Case& c : {Case{QLocale::C, QLocale::AnyTerritory, {"4101610.5", "0.125", "1e+20", "3", "x"}},
                          Case{QLocale::English, QLocale::UnitedStates, {"4101610.5", "0.125", "1E+20", "3", "x"}},
                          Case{QLocale::German, QLocale::Germany, {"4101610,5", "0,125", "1E+20", "3", "x"}}}) {
        // The default is switched before the cells are read, because both the model and the
        // delegate may take their format from it.
        QLocale::setDefault(QLocale(c.language, c.territory));
        // The text a table view draws for each cell.
        const QStyledItemDelegate delegate;
        QStringList shown;
        for (int column = 0; column < model.columnCount(); ++column)
            shown << delegate.displayText(model.index(0, column).data(), QLocale());
        EXPECT_EQ(shown, c.shown) << QLocale().name().toStdString();
    }
    QLocale::setDefault(previous);
    // Changing the locale affects only the text; the raw value keeps all its digits.
    EXPECT_EQ(model.RawValue(0, 0).toDouble(), 4101610.5);
}

TEST(SqlResultModel, ReadsLargeResultsABatchAtATime) {
    // The same checks run on both engines. An ASSERT inside the lambda leaves only the lambda, so
    // the test goes on after a failed run.
    auto check = [](QSqlDatabase db) {
        TSqlResultModel model;
        // The recursive query yields 1 to 100000 without needing a table, far more rows than the
        // two batches read below.
        ASSERT_TRUE(model.SetQuery(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                       "SELECT i FROM n"))
            << model.LastError().toStdString();
        EXPECT_EQ(model.rowCount(), TSqlResultModel::kBatch);
        EXPECT_TRUE(model.canFetchMore());
        model.fetchMore();
        EXPECT_EQ(model.rowCount(), 2 * TSqlResultModel::kBatch);
        // Row r holds r + 1, so the last row of the second batch must equal the row count. A row
        // skipped or read twice where the batches meet would shift it.
        EXPECT_EQ(model.RawValue(2 * TSqlResultModel::kBatch - 1, 0).toInt(), 2 * TSqlResultModel::kBatch);
        // Text with a second statement is refused as a whole, and the count of 6 shows that the
        // DELETE did not run.
        EXPECT_FALSE(model.SetQuery(db, "SELECT 1; DELETE FROM \"Animals\""));
        EXPECT_EQ(RowCount(db, "\"Animals\""), 6);
    };
    QTemporaryDir dir;
    TDatabaseConnection sqlite;
    ASSERT_TRUE(sqlite.Open(CreateSQLiteQueryFixture(dir), QString(), true));
    check(sqlite.Database());
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    {
        TDatabaseConnection writer;
        ASSERT_TRUE(writer.Open(pg.Params(), QString(), false));
        CreateQueryFixture(writer.Database(), true);
    }
    TDatabaseConnection server;
    ASSERT_TRUE(server.Open(pg.Params(), QString(), true));
    check(server.Database());
    // A SELECT that calls a writing function fails on the read-only connection.
    {
        // Creating the function needs write access, so a separate connection does it before the
        // read-only one calls it.
        TDatabaseConnection writer;
        ASSERT_TRUE(writer.Open(pg.Params(), QString(), false));
        QSqlQuery(writer.Database()).exec("CREATE FUNCTION wipe() RETURNS bigint LANGUAGE sql AS "
                                          "'WITH d AS (DELETE FROM \"Animals\" RETURNING 1) SELECT count(*) FROM d'");
    }
    TSqlResultModel model;
    // Either outcome will do: the query is refused, or it yields no row. The count that follows is
    // the real proof that nothing was deleted.
    EXPECT_FALSE(model.SetQuery(server.Database(), "SELECT wipe()") && model.rowCount() > 0);
    EXPECT_EQ(RowCount(server.Database(), "\"Animals\""), 6);
}

TEST(VisualQueryFile, RoundTripsTheDesign) {
    TVisualQueryDesign d;
    const int a = *d.OpenTable("Plots", "field", {"PlotID", "Habitat"}, {3, 1}, QPoint(12, 40));
    const int b = *d.OpenTable("Animals", "field", {"PlotID", "Sex", "Wt.kg"}, {3, 1, 6}, QPoint(200, 8));
    const int c = *d.OpenTable("Animals", "field", {"PlotID", "Sex", "Wt.kg"}, {3, 1, 6}, QPoint(380, 8));
    const int e = *d.OpenTable("Study Sites", "field", {"Name"}, {1}, QPoint(5, 300)); // nothing checked
    // Columns are added in the order of these checks, so index 1 below is Sex of b and index 2 is
    // Wt.kg of c.
    d.CheckField(a, "Habitat", true);
    d.CheckField(b, "Sex", true);
    d.CheckField(c, "Wt.kg", true);
    d.Join(a, "PlotID", b, "PlotID");
    d.Join(b, "PlotID", c, "PlotID"); // a self-join of Animals
    d.Columns[1].Where = "AND (b.Sex='F') OR (b.Sex='M')";
    d.Columns[2].Function = "AVG";
    const QStringList sql{"SELECT \"x\" FROM t", "ORDER BY 1"};
    const TVisualQueryFile file = d.ToFile("Driver=SQLITE;Database=/d/f.sqlite", sql);
    // Each line is stored with a space in front of it, which explains the leading one.
    EXPECT_EQ(file.SqlText, " SELECT \"x\" FROM t ORDER BY 1");
    QTemporaryDir dir;
    const QString name = dir.filePath("design.vqf");
    WriteVisualQueryFile(name, file);
    const TVisualQueryFile read = ReadVisualQueryFile(name);
    EXPECT_EQ(read, file);
    // A table with nothing checked still has to be written, with an empty field list, or it would
    // vanish from the design.
    EXPECT_EQ(read.Tables[3].Fields, QStringList());

    // The file keeps only the checked fields, so the full field lists must come from a lookup.
    // This map plays the part of the database, and a name it lacks gives nullopt.
    const std::map<QString, std::pair<QStringList, QList<int>>> fields{
        {"Plots", {{"PlotID", "Habitat"}, {3, 1}}},
        {"Animals", {{"PlotID", "Sex", "Wt.kg"}, {3, 1, 6}}},
        {"Study Sites", {{"Name"}, {1}}}};
    TVisualQueryDesign back;
    back.FromFile(read, [&](const QString& t) -> std::optional<std::pair<QStringList, QList<int>>> {
        auto it = fields.find(t);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    });
    // Writing the restored design again must give the same file, so nothing was lost that the file
    // can hold.
    EXPECT_EQ(back.ToFile("Driver=SQLITE;Database=/d/f.sqlite", sql), file);
    EXPECT_EQ(back.BuildSql(TSqlQuoter()), d.BuildSql(TSqlQuoter()));
    ASSERT_EQ(back.Tables.size(), 4);
    EXPECT_EQ(back.Tables[2].Alias, "c");
    EXPECT_EQ(back.Tables[2].Pos, QPoint(380, 8));
    EXPECT_EQ(back.Tables[2].Links.size(), 1); // the self-join found its own Animals by alias
    // Links are kept by table id, and both candidates are called Animals. A match by table name
    // could pick c itself; the alias leads to b.
    EXPECT_EQ(back.Table(back.Tables[2].Links[0].OtherPanel)->Alias, "b");
    // Ids count from 0 in the order of opening, so the fourth table has 3.
    EXPECT_EQ(e, 3);
}

TEST(VisualQueryFile, LineCommentsSurviveTheOneLineSqlText) {
    // Each case: the SQL page's lines and the one line stored for them.
    const struct {
        QStringList lines;
        QString stored;
    } cases[] = {
        {{"SELECT a -- the id", "FROM t"}, " SELECT a /* the id */ FROM t"},
        {{"SELECT '--x' AS \"b--c\", a AS [d--e] FROM t"}, " SELECT '--x' AS \"b--c\", a AS [d--e] FROM t"},
        {{"SELECT 1 /* a", "-- b */ FROM t"}, " SELECT 1 /* a -- b */ FROM t"},
        {{"SELECT 1 -- ends */ here", "FROM t"}, " SELECT 1 /* ends * / here */ FROM t"},
        {{"SELECT 'it''s' -- q", "FROM t"}, " SELECT 'it''s' /* q */ FROM t"},
    };
    // A connection name of its own keeps this database apart from the default one.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "vqf_comments");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    {
        // The queries live in this block so that they are destroyed before the connection is
        // removed.
        QSqlQuery setup(db);
        ASSERT_TRUE(setup.exec("CREATE TABLE t (a INTEGER)"));
        ASSERT_TRUE(setup.exec("INSERT INTO t VALUES (7)"));
        TVisualQueryDesign d;
        for (const auto& c : cases) {
            const QString stored = d.ToFile("Driver=SQLITE", c.lines).SqlText;
            EXPECT_EQ(stored, c.stored) << c.lines.join('|').toStdString();
            // The stored line still runs as one statement and finds the row.
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(stored) && q.next()) << stored.toStdString();
        }
    }
    db.close();
    // Qt expects no handle to be left when a connection is removed, so the local one is replaced
    // by an empty handle first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("vqf_comments");
}

TEST(VisualQueryFile, ReadsAHandWrittenFileInTheOlderLayout) {
    // Eight grid rows come first, each led by its label, then the connection, then each table
    // followed by as many link lines as its LINKS says, and last the SQL text.
    const QStringList lines{
        "\"\",\"Habitat\",\"Sex\"",
        "\"Table\",\"Plots\",\"Animals\"",
        "\"Alias\",\"a\",\"b\"",
        "\"Field Type\",\"Text\",\"Text\"",
        "\"Sort\",\"None\",\"Ascending\"",
        "\"Function\",\"None\",\"None\"",
        "\"Group\",\"None\",\"None\"",
        "\"Where\",\"\",\"AND (b.Sex='F')\"",
        "\"CONNECTION_STRING=Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\"\"\";Data Source=C:\\data\\f.mdb\"",
        "\"DATABASE=\",\"TABLE=Plots\",\"ALIAS=a\",\"XLOC=-10\",\"YLOC=20\",\"FIELDS=\"\"Habitat\"\"\",LINKS=1",
        "\"PARENTFIELD=PlotID\",\"CHILDFIELD=PlotID\",\"LINKTYPE=1\",\"LINKEDTABLE=Animals\"",
        "\"DATABASE=\",\"TABLE=Animals\",\"ALIAS=b\",\"XLOC=150\",\"YLOC=20\",\"FIELDS=\"\"Sex\"\",\"\"Age\"\"\",LINKS=1",
        "\"PARENTFIELD=PlotID\",\"CHILDFIELD=PlotID\",\"LINKTYPE=0\",\"LINKEDTABLE=Plots\"",
        "\"SQL_TEXT= SELECT a.Habitat, b.Sex FROM Animals b, Plots a WHERE (b.PlotID=a.PlotID) AND (b.Sex='F')\""};
    const TVisualQueryFile file = ParseVisualQueryFile(lines);
    ASSERT_EQ(file.Tables.size(), 2);
    // XLOC=-10 is read as 10: the sign is dropped.
    EXPECT_EQ(file.Tables[0].XLoc, 10);
    // The field list is quoted inside a quoted cell, so its quotes are doubled in the file and
    // have to be undone twice.
    EXPECT_EQ(file.Tables[1].Fields, (QStringList{"Sex", "Age"}));
    EXPECT_EQ(file.GridRows[7][2], "AND (b.Sex='F')");
    auto params = TConnectionParams::Parse(file.ConnectionString);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->Kind, TDatabaseKind::dkAccess);
    // The password entry is read without error but is not carried into the connection string built
    // from the parameters.
    EXPECT_FALSE(params->ConnectionString().contains("Password"));
    TVisualQueryDesign d;
    d.FromFile(file, [](const QString& t) -> std::optional<std::pair<QStringList, QList<int>>> {
        if (t == "Plots") return std::pair<QStringList, QList<int>>{{"PlotID", "Habitat"}, {3, 1}};
        return std::pair<QStringList, QList<int>>{{"PlotID", "Sex", "Age"}, {3, 1, 3}};
    });
    // The ORDER BY is not in the stored SQL text. It comes from the Sort row, which shows that the
    // text is built from the grid and the links and not copied.
    EXPECT_EQ(d.BuildSql(TSqlQuoter(TSqlDialect::sdAccess)).join(' '),
              "SELECT a.Habitat, b.Sex FROM Animals b, Plots a WHERE (b.PlotID=a.PlotID) AND (b.Sex='F') ORDER BY b.Sex ASC");
    // Age has no grid column but is in the table's FIELDS, so it stays checked.
    EXPECT_EQ(d.Table(d.Tables[1].Id)->Checked, (QStringList{"Sex", "Age"}));
}

TEST(VisualQueryFile, HostileFilesGiveAMessage) {
    QStringList good;
    // The smallest file that parses: empty grid rows and a connection line. The last case takes
    // that line as good[8], so it relies on there being eight grid rows.
    for (int r = 0; r < kVqfGridRows; ++r) good << "\"\"";
    good << "\"CONNECTION_STRING=Driver=SQLITE;Database=x\"";
    struct Case {
        const char* name;
        QStringList lines;
        const char* message;
    } cases[] = {
        {"truncated", good.mid(0, 5), "ends before"},
        {"LINKS beyond the file", good + QStringList{"\"TABLE=t\",\"ALIAS=a\",LINKS=5", "\"PARENTFIELD=x\""}, "more than the file holds"},
        {"XLOC not a number", good + QStringList{"\"TABLE=t\",\"XLOC=ten\",LINKS=0"}, "not a valid integer"},
        {"unknown function", QStringList{"\"\",\"f\"", "\"Table\",\"t\"", "\"Alias\",\"a\"", "\"\"", "\"\"",
                                         "\"Function\",\"DROP TABLE t\"", "\"\"", "\"\"", good[8]},
         "not a value of the row"},
    };
    auto lister = [](const QString&) -> std::optional<std::pair<QStringList, QList<int>>> {
        return std::pair<QStringList, QList<int>>{{"f"}, {1}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TVisualQueryDesign d;
            // Parsing and restoring share one try block because either may be the step that
            // rejects the file.
            d.FromFile(ParseVisualQueryFile(c.lines), lister);
            // Reached only if the file was accepted, which is a failure for each of these cases.
            ADD_FAILURE() << "read";
        } catch (const EVisualQueryFileError& e) {
            EXPECT_TRUE(e.Message().contains(c.message)) << e.Message().toStdString();
        }
    }
    QTemporaryDir dir;
    const QString big = dir.filePath("big.vqf");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 10 << 20 is 10 MiB of filler on one line, and reading it must throw. The file is closed
    // first so that all bytes are on disk.
    f.write(QByteArray(10 << 20, 'x'));
    f.close();
    EXPECT_THROW(ReadVisualQueryFile(big), EVisualQueryFileError);
}
