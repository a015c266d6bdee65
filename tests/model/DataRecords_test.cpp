// Records, cursor, change log, events and the multi-key sort.
#include <gtest/gtest.h>

#include <random>

#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/RandomGenerator.h"
#include "model/TableValues.h"
#include "support/TableFixture.h"

using tabletest::ColumnTexts;
using tabletest::MakeTable;
using tabletest::SqliteDb;

TEST(Records, CursorMoves) {
    TKVRDataFields empty;
    TKVRRecords& e = *empty.Records();
    // With no records the cursor has no position: RecNo is -1 and Eof is set at once.
    EXPECT_EQ(e.First(), nullptr);
    EXPECT_TRUE(e.Eof);
    EXPECT_EQ(e.RecNo, -1);

    auto table = MakeTable({{"A", ftInteger}}, {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}});
    TKVRRecords& r = *table->Records();
    ASSERT_NE(r.First(), nullptr);
    EXPECT_TRUE(r.Bof);
    r.Last();
    // Stepping past the end sets Eof but leaves RecNo on the last record, so a loop must test Eof
    // and not wait for RecNo to change.
    r.Next();
    EXPECT_TRUE(r.Eof);
    EXPECT_EQ(r.RecNo, 4);
    // An index out of range is clamped, 99 to 4 and -3 to 0, and the jump clears the Eof left by
    // Next.
    r.GoToRecord(99);
    EXPECT_EQ(r.RecNo, 4);
    EXPECT_FALSE(r.Eof);
    r.GoToRecord(-3);
    EXPECT_EQ(r.RecNo, 0);
    // Out-of-range rows read empty and store nothing.
    EXPECT_EQ(r.GetValueAt(0, 99), QString());
    EXPECT_FALSE(r.SetValueAt(0, 5, "9"));
    EXPECT_EQ(ColumnTexts(*table, "A"), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(r.GetRecord(5), nullptr);
    // Column 3 doesn't exist in this table; the answer is a Null variant, not an exception.
    EXPECT_TRUE(VarIsNull(r.GetVariant(3)));
}

TEST(Records, ChangeLogAndEvents) {
    auto table = MakeTable({{"A", ftInteger}, {"B", ftString}}, {{"1", "x"}, {"2", "y"}});
    TKVRRecords& r = *table->Records();
    // Filling the table counts as a change, so both records are already in the log. It's reset
    // below to watch single stores.
    EXPECT_TRUE(r.Modified());
    ASSERT_EQ(r.ChangedCount(), 2);
    EXPECT_EQ(r.ChangedRecords().front(), r.GetRecord(1)); // newest first
    r.SetModified(false);

    r.GoToRecord(0);
    EXPECT_FALSE(r.SetValueByName("nope", "5"));
    EXPECT_FALSE(r.Modified());

    // Clears the cell's own flag as well, so the check after the suspended store shows the effect
    // of that store alone.
    r.GetRecord(0)->Cell(0).SetModified(false);
    r.SuspendLog = true;
    // Column names are matched without regard to case. While the log is suspended the value is
    // written, but neither the table nor the cell is marked as modified.
    EXPECT_TRUE(r.SetValueByName("a", "5"));
    EXPECT_FALSE(r.Modified());
    EXPECT_FALSE(r.GetRecord(0)->Cell(0).Modified());
    r.SuspendLog = false;

    int changed = 0;
    r.OnRecordChanged = [&](void*, TKVRDataRecord*) { ++changed; };
    // Setting skip vetoes the store before anything is written: the call returns false, the cell
    // keeps 5 and no modification is recorded.
    r.OnBeforeChange = [](TKVRRecords*, TKVRDataRecord*, bool& skip) { skip = true; };
    EXPECT_FALSE(r.SetValueByName("A", "6"));
    EXPECT_EQ(table->GetCellText(0, 0), QStringLiteral("5"));
    EXPECT_FALSE(r.Modified());
    r.OnBeforeChange = nullptr;
    EXPECT_TRUE(r.SetValueByName("A", "6"));
    // Counts one call, from the store that went through; the vetoed one must not have fired the
    // event.
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(r.Modified());
    EXPECT_TRUE(r.GetRecord(0)->Cell(0).Modified());
    EXPECT_TRUE(r.GetRecord(0)->HasChangeKind(2));

    // A freed record leaves both lists and the change log.
    TKVRDataRecord* first = r.GetRecord(0);
    r.FreeRecord(0);
    EXPECT_EQ(r.RecordCount(), 1);
    // The record has been freed, so its pointer is compared here and must not be dereferenced.
    for (auto* c : r.ChangedRecords()) EXPECT_NE(c, first);
}

TEST(Records, DeleteRecordFiresEventAndHandsRecordBack) {
    auto table = MakeTable({{"A", ftInteger}}, {{"1"}, {"2"}, {"3"}});
    TKVRDataRecord* seen = nullptr;
    table->OnDeleteRecord = [&](void* sender, TKVRDataRecord* rec) {
        // The sender is the table, not its record list.
        EXPECT_EQ(sender, table.get());
        seen = rec;
    };
    TKVRDataRecord* second = table->Records()->GetRecord(1);
    // A row that doesn't exist returns -1; a deletion that works returns the row it was given.
    EXPECT_EQ(table->DeleteRecord(7), -1);
    EXPECT_EQ(table->DeleteRecord(1), 1);
    EXPECT_EQ(seen, second);
    EXPECT_EQ(table->RecordCount(), 2);
    // The record is detached from its table but still alive, and from here on the caller owns it.
    // FreeRecord, by contrast, leaves nothing to delete.
    EXPECT_EQ(second->Records(), nullptr);
    delete second;
    EXPECT_EQ(ColumnTexts(*table, "A"), (QStringList{"1", "3"}));
}

TEST(Records, LinesAndFreeRecords) {
    auto table = MakeTable({{"A", ftString}, {"B", ftString}}, {{"", ""}});
    TKVRDataRecord* rec = table->Records()->GetRecord(0);
    // Three parts for two columns: the surplus z is dropped and no cell is added.
    rec->SetLine("x\ty\tz");
    EXPECT_EQ(rec->GetLine(), QStringLiteral("x\ty"));
    table->Fields(0)->SetWidth(2);
    table->Fields(1)->SetWidth(3);
    // A null delimiter switches to fixed widths. With 2 and 3 set above, abcdefgh splits into ab
    // and cde, and the rest is dropped.
    table->Records()->Delimiter = QChar(0);
    rec->SetLine("abcdefgh");
    EXPECT_EQ(rec->GetRawValue(0), QStringLiteral("ab"));
    EXPECT_EQ(rec->GetRawValue(1), QStringLiteral("cde"));

    // A record without a table has no columns to limit it, so it starts with one cell and grows on
    // demand: writing cell 3 makes four.
    TKVRDataRecord free;
    EXPECT_EQ(free.CellCount(), 1);
    free.SetValue(3, "q");
    EXPECT_EQ(free.CellCount(), 4);
    EXPECT_EQ(free.GetValue(3), QStringLiteral("q"));
    EXPECT_FALSE(free.IsBlank());
    free.SetDeleted(true);
    EXPECT_EQ(free.DeleteMark(), QLatin1Char('*'));
    free.SetTextColor(0x0000FF);
    // A cell that was given no colour of its own shows the record's text colour, while its
    // background stays at the default.
    EXPECT_EQ(free.Cell(2).TextColor(), 0x0000FFu);
    EXPECT_EQ(free.Cell(2).BackColor(), kvrWindowColor);
}

TEST(Records, MovingARecordMatchesColumnsByName) {
    auto a = MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, {{"7", "seven"}});
    auto b = MakeTable({{"NAME", ftString}, {"X", ftFloat}}, {});
    TKVRDataRecord* rec = a->Records()->GetRecord(0);
    // Add moves the record instead of copying it: it leaves a, and rec stays valid as a member of
    // b. Cells are matched by column name, so NAME goes from the second place to the first, and
    // ID, which b lacks, is appended as a new column.
    b->Records()->Add(rec);
    EXPECT_EQ(a->RecordCount(), 0);
    ASSERT_EQ(b->RecordCount(), 1);
    EXPECT_EQ(b->FieldNames(), (QStringList{"NAME", "X", "ID"}));
    EXPECT_EQ(b->GetRecordValue("NAME", rec), QStringLiteral("seven"));
    EXPECT_EQ(b->GetRecordValue("ID", rec), QStringLiteral("7"));
}

TEST(Records, AppendCopyOfAFreeRecord) {
    auto table = MakeTable({{"A", ftString}, {"B", ftString}}, {});
    TKVRDataRecord free;
    free.SetValue(0, "p");
    free.SetValue(1, "q");
    free.SetDeleted(true);
    // The source stays with the caller, here on the stack, and the table gets a record of its own.
    // The deletion mark is copied along with the cells.
    table->Records()->AppendCopy(&free);
    ASSERT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->Records()->GetRecord(0)->GetLine(), QStringLiteral("p\tq"));
    EXPECT_TRUE(table->Records()->GetRecord(0)->IsDeleted());
}

TEST(Records, ShuffleUsesTheProgramGenerator) {
    auto table = MakeTable({{"A", ftInteger}}, {});
    for (int i = 0; i < 20; ++i) {
        // Appending makes the new record current, and the SetValue that follows writes to the
        // current record.
        table->AppendRecord();
        table->Records()->SetValue(0, QString::number(i));
    }
    RandomGenerator::Seed(5);
    table->Records()->Shuffle();
    const QStringList once = ColumnTexts(*table, "A");
    auto again = MakeTable({{"A", ftInteger}}, {});
    for (int i = 0; i < 20; ++i) {
        again->AppendRecord();
        again->Records()->SetValue(0, QString::number(i));
    }
    // Reseeding with the same number must give the same order, which holds only if the shuffle
    // takes its random numbers from this generator.
    RandomGenerator::Seed(5);
    again->Records()->Shuffle();
    EXPECT_EQ(ColumnTexts(*again, "A"), once);
    QStringList sorted = once;
    // Compares as numbers, since as texts 10 would come before 9. The check that follows catches a
    // shuffle that leaves the records in place.
    std::sort(sorted.begin(), sorted.end(), [](auto& x, auto& y) { return x.toInt() < y.toInt(); });
    EXPECT_NE(once, sorted);
}

// Rewriting cells in any order, longer or shorter, ASCII or not, short or
// long, leaves every cell of the record with its own latest text.
TEST(Records, CellTextsFollowEveryRewrite) {
    auto table = MakeTable({{"A", ftString}, {"B", ftString}, {"C", ftString}, {"D", ftString}}, {});
    table->AppendRecord();
    TKVRDataRecord* r = table->Records()->GetRecord(0);
    const QString texts[] = {"", "x", "longer text", "Ärger über Öl", QString(100, 'w'), QString(70, QChar(0x263A)), "ab"};
    QStringList expected(4);
    std::mt19937 gen(5);
    for (int step = 0; step < 400; ++step) {
        const int cell = int(gen() % 4);
        const QString& text = texts[gen() % std::size(texts)];
        // Mixes the two ways of writing, the raw setter and the store by column type. For a string
        // column both must leave the same text.
        if (gen() % 2) r->SetRawValue(cell, text);
        else table->Records()->SetValue(cell, text);
        expected[cell] = text;
        // Checks the four cells after each step, so a rewrite that damages a neighbour fails at
        // the step that caused it.
        for (int c = 0; c < 4; ++c) ASSERT_EQ(r->Cell(c).Text(), expected[c]) << step;
    }
}

TEST(Sort, KeysInOrder) {
    auto table = MakeTable({{"A", ftInteger}, {"B", ftInteger}, {"C", ftInteger}},
                           {{"2", "1", "0"}, {"1", "9", "0"}, {"1", "3", "0"}, {"2", "0", "0"}});
    auto pairs = [&] {
        QStringList out;
        const QStringList a = ColumnTexts(*table, "A"), b = ColumnTexts(*table, "B");
        for (int i = 0; i < a.size(); ++i) out << a[i] + "," + b[i];
        return out;
    };
    // The flags belong to the key names by position, and the first name is the leading key: A
    // decides, and B orders only records with equal A.
    table->Records()->Sort({true, true}, "A,B");
    EXPECT_EQ(pairs(), (QStringList{"1,3", "1,9", "2,0", "2,1"}));
    table->Records()->Sort({true, false}, "A,B");
    EXPECT_EQ(pairs(), (QStringList{"1,9", "1,3", "2,1", "2,0"}));
    // Records that differ in A but share B keep their A order under A,B,C.
    table->Records()->Sort({true, true, true}, "A,B,C");
    EXPECT_EQ(pairs(), (QStringList{"1,3", "1,9", "2,0", "2,1"}));
    // After a sort the cursor stands on the first record.
    EXPECT_EQ(table->RecNo(), 0);
    // The sort does not draw from the program-wide generator.
    RandomGenerator::Seed(9);
    // Notes the first number drawn after the seed. After reseeding and sorting, the next draw must
    // be that same number, which shows that the sort used none.
    const auto expected = RandomGenerator::Uniform();
    RandomGenerator::Seed(9);
    table->Records()->Sort({false}, "B");
    EXPECT_EQ(RandomGenerator::Uniform(), expected);
}

// Sorted key sequences are checked against SQLite's ORDER BY on the same rows
// (NULLs first ascending and last descending, texts ignoring case).
TEST(Sort, MatchesSqliteOrderBy) {
    std::mt19937 gen(77);
    std::uniform_int_distribution<int> small(0, 9), letter(0, 3);
    std::vector<QStringList> rows;
    const char* words[] = {"alpha", "Beta", "gamma", "delta"};
    for (int i = 0; i < 300; ++i) {
        const int n = small(gen);
        // A draw of 0, about one in ten, leaves the cell blank. The others are scattered over -2
        // to 7, for example 2 * 7 % 11 - 3 = 0, so 300 rows hold many ties and the later keys get
        // to matter.
        rows.push_back({n == 0 ? QString() : QString::number(n * 7 % 11 - 3),
                        small(gen) == 0 ? QString() : QString::fromLatin1(words[letter(gen)]) + QString::number(small(gen) % 3),
                        QString::number((small(gen) - 4) * 0.25)});
    }
    auto table = MakeTable({{"I", ftInteger}, {"T", ftString}, {"F", ftFloat}}, rows);
    SqliteDb db;
    db.Exec("CREATE TABLE t(i INTEGER, t TEXT, f REAL)");
    for (const auto& r : rows)
        db.Exec(QStringLiteral("INSERT INTO t VALUES(%1, %2, %3)")
                    .arg(r[0].isEmpty() ? "NULL" : r[0], r[1].isEmpty() ? "NULL" : "'" + r[1] + "'", r[2]));
    struct Case { std::vector<bool> asc; const char* keys; const char* order; };
    const Case cases[] = {
        {{true, false}, "I,T", "i ASC, t COLLATE NOCASE DESC"},
        {{false, true}, "T,I", "t COLLATE NOCASE DESC, i ASC"},
        {{true, true, false}, "F,T,I", "f ASC, t COLLATE NOCASE ASC, i DESC"},
        {{false}, "F", "f DESC"},
    };
    for (const auto& c : cases) {
        table->Records()->Sort(c.asc, QString::fromLatin1(c.keys));
        const QStringList keyNames = QString::fromLatin1(c.keys).split(',');
        // Each key column is compared by itself. Rows equal in the whole key look alike in these
        // columns, so it doesn't matter that SQLite promises no order among them.
        for (const QString& k : keyNames) {
            QStringList ours = ColumnTexts(*table, k);
            for (auto& s : ours) s = s.isEmpty() ? QStringLiteral("NULL") : s.toLower();
            // The table shows floats with four decimals, so the query formats them the same way;
            // the remaining texts are lower-cased on both sides.
            QString expr = k.toLower() == "f" ? "printf('%.4f', f)" : "lower(" + k.toLower() + ")";
            const QStringList theirs = db.Column("SELECT " + expr + " FROM t ORDER BY " + c.order);
            EXPECT_EQ(ours, theirs) << c.keys << " key " << k.toStdString();
        }
    }
}

// The sort on packed keys orders records exactly as a stable sort comparing
// the cells' key values one by one: empty and unreadable cells, negative and
// signed zeros, long texts sharing their first eight characters, letter case,
// non-ASCII texts and fully equal records (which keep their order).
TEST(Sort, PackedKeysMatchTheKeyComparison) {
    auto table = MakeTable({{"ID", ftInteger}, {"T", ftString}, {"N", ftInteger}, {"X", ftFloat},
                            {"D", ftDate}, {"B", ftBoolean}}, {});
    const char* texts[] = {"", "abc", "ABC", "abcdefghij", "ABCDEFGHIK", "abcdefgh", "Ärger", "äpfel", "zebra",
                           "10", "9", "abcdefgÄ", "  spaced ", "a"};
    const char* numbers[] = {"", "-3", "0", "-0", "7", "12.5", "abc", "1e3", "-2.5", "9223372036854775807"};
    const char* floats[] = {"", "-0", "0", "-1.5", "1.25", "0.00001", "1e300", "x", "3.14159"};
    const char* dates[] = {"", "38113", "38113.75", "-5.5", "n/a", "2004-05-06"};
    const char* bools[] = {"", "T", "F", "0", "yes"};
    std::mt19937 gen(11);
    auto pick = [&](const auto& list) {
        return QString::fromUtf8(list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(gen)]);
    };
    TKVRRecords& recs = *table->Records();
    for (int i = 0; i < 600; ++i) {
        recs.AppendRecord();
        TKVRDataRecord* r = recs.Current();
        // Raw texts, so cells a store would refuse or rewrite are sorted too.
        const QString cells[] = {QString::number(i), pick(texts), pick(numbers), pick(floats), pick(dates), pick(bools)};
        for (int c = 0; c < 6; ++c) r->SetRawValue(c, cells[c]);
    }
    struct Case { std::vector<bool> asc; const char* keys; };
    const Case cases[] = {
        {{true}, "T"}, {{false}, "T"}, {{true, false}, "N,T"}, {{false, true}, "X,B"},
        {{true, true, false}, "D,B,T"}, {{true}, "NOSUCH"}, {{false, true}, "B,NOSUCH"},
    };
    for (const auto& c : cases) {
        // Starts each case from a shuffled order. The expected list is copied after the shuffle,
        // because a stable sort leaves equal records in the order it found them.
        RandomGenerator::Seed(3);
        recs.Shuffle();
        std::vector<TKVRDataRecord*> expected = recs.ActiveList();
        const QStringList names = QString::fromLatin1(c.keys).split(',');
        std::stable_sort(expected.begin(), expected.end(), [&](TKVRDataRecord* a, TKVRDataRecord* b) {
            for (qsizetype k = 0; k < names.size(); ++k) {
                const TKVRDataField* f = table->FieldByName(names[k]);
                // An unknown column is passed over, yet k still advances, so the flags stay in
                // step with the names. With NOSUCH as the sole key the shuffled order must remain.
                if (!f) continue;
                const int cmp = TableValues::CompareKeys(TableValues::KeyOf(*f, a->CellBytes(f->Index())),
                                                         TableValues::KeyOf(*f, b->CellBytes(f->Index())));
                // Descending turns the comparison round instead of reversing the finished list, so
                // equal records keep their order in this direction too.
                if (cmp != 0) return c.asc[size_t(k)] ? cmp < 0 : cmp > 0;
            }
            return false;
        });
        recs.Sort(c.asc, QString::fromLatin1(c.keys));
        EXPECT_EQ(recs.ActiveList(), expected) << c.keys;
        // The position a record reports must follow the new order as well, or lookups by record
        // would give the old row.
        for (int i = 0; i < recs.RecordCount(); ++i) ASSERT_EQ(recs.IndexOf(recs.GetRecord(i)), i);
    }
}

TEST(Filtered, AddingARecordEvaluatesOnlyThatRecord) {
    auto table = MakeTable({{"A", ftInteger}}, {{"1"}, {"5"}, {"7"}});
    TKVRRecords& r = *table->Records();
    r.Filter = "a > 4";
    // Turning the filter on evaluates the existing records: 5 and 7 pass, and 1 is hidden.
    r.SetFiltered(true);
    ASSERT_EQ(r.RecordCount(), 2);
    // Changed behind the filter's back; adding another record must not re-run the filter for it.
    r.GetRecord(0)->SetRawValue(0, "0");
    auto* passing = new TKVRDataRecord();
    passing->SetValue(0, "9");
    // A record that passes is put at the end of the visible ones and becomes current.
    r.Add(passing);
    EXPECT_EQ(r.RecordCount(), 3);
    EXPECT_EQ(r.RecNo, 2);
    EXPECT_EQ(r.Current(), passing);
    auto* failing = new TKVRDataRecord();
    failing->SetValue(0, "2");
    r.Add(failing);
    EXPECT_EQ(r.RecordCount(), 3);
    // The rejected record is in the table all the same: three original records and two added make
    // 5, of which 3 are visible.
    EXPECT_EQ(r.AllCount(), 5);
    EXPECT_TRUE(failing->Hidden());
    EXPECT_EQ(ColumnTexts(*table, "A"), (QStringList{"0", "7", "9"}));

    // A record hidden by the filter still reads and writes its own cells.
    EXPECT_TRUE(table->SetRecordValue("A", "3", failing));
    EXPECT_EQ(table->GetRecordValue("A", failing), QStringLiteral("3"));
    EXPECT_TRUE(failing->Hidden());

    // Turning the filter off brings the hidden records back, the rejected one among them.
    r.SetFiltered(false);
    EXPECT_EQ(r.RecordCount(), 5);
    EXPECT_FALSE(failing->Hidden());
}
