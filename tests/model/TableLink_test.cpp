// Table links (joins), key lookup and data-file kinds.
#include <gtest/gtest.h>

#include "model/ErrorReporter.h"
#include "model/TableLink.h"
#include "support/TableFixture.h"

using tabletest::ColumnTexts;
using tabletest::MakeTable;
using tabletest::RecordingScope;

namespace {

// A layer-less table that still owns a link (as a layer's table does).
struct LinkedTable {
    LinkedTable() : table(reinterpret_cast<TKVRShapeList*>(&ownerTag)) {}
    int ownerTag = 0;
    TKVRDataFields table;
    TKVRLink& link() { return *table.Link(); }
};

// The link owns its parent and child tables, so a ready-made table can't be put in their place;
// its columns and cells are copied over instead. SetValue names no record: it writes to the
// current one, which is the record just appended.
void fill(TKVRDataFields& t, const std::vector<tabletest::ColumnDef>& cols, const std::vector<QStringList>& rows) {
    auto made = MakeTable(cols, rows);
    t.AssignFields(*made);
    for (auto* r : made->Records()->AllRecords()) {
        t.AppendRecord();
        for (int i = 0; i < t.FieldCount(); ++i) t.Records()->SetValue(i, r->GetRawValue(i));
    }
}
} // namespace

TEST(TableLink, FileKinds) {
    struct Case { const char* name; TKVRShapeFileType kind; };
    // The kind follows from the extension alone, in upper or lower case. The last name has a dot
    // in its folder as well, which must not be taken for the start of the extension.
    const Case cases[] = {{"DATA.CSV", sftText},      {"roads.SHP", sftShapeFile}, {"image.tif", sftNone},
                          {"a.dbf", sftDatabase},     {"b.mdb", sftDatabase},      {"book.xls", sftExcel},
                          {"plan.dxf", sftDXF},       {"m.MIF", sftMapInfo},       {"noext", sftNone},
                          {"/x.y/notes.txt", sftText}};
    for (const auto& c : cases) EXPECT_EQ(FileTypeOfName(QString::fromLatin1(c.name)), c.kind) << c.name;
    // Key lists are separated by commas and indexed from 0, and an empty list has no keys rather
    // than one empty key.
    EXPECT_EQ(KeyFieldCount(""), 0);
    EXPECT_EQ(KeyFieldCount("ID,YEAR"), 2);
    EXPECT_EQ(KeyFieldName(1, "ID,YEAR"), QStringLiteral("YEAR"));
}

TEST(TableLink, JoinsEveryMatchingParentOnceAndKeepsUnmatchedChildren) {
    LinkedTable lt;
    TKVRLink& link = lt.link();
    fill(link.ParentTable(), {{"ID", ftInteger}, {"Active", ftBoolean}, {"P", ftString}},
         {{"1", "T", "p1"}, {"2", "F", "p2"}, {"1", "F", "p3"}});
    // The two parents with ID 1 are not neighbours, so the join can't stop at the first match.
    // Children c1 and c2 give two records each and c3 gives one, five in all, in child order and
    // then parent order.
    fill(link.ChildTable(), {{"ID", ftInteger}, {"C", ftString}}, {{"1", "c1"}, {"3", "c3"}, {"1", "c2"}});
    link.ParentKeys = "ID";
    link.ChildKeys = "ID";
    link.Execute();
    EXPECT_TRUE(link.Executed);
    TKVRDataFields& t = lt.table;
    // The parent's ID clashes with the child's and is renamed; Active (width 1) becomes A.
    EXPECT_EQ(t.FieldNames(), (QStringList{"ID", "C", "ID1", "A", "P"}));
    EXPECT_EQ(link.ParentKeys, QStringLiteral("ID1"));
    // A child without a parent keeps its record, with the parent's columns empty.
    EXPECT_EQ(ColumnTexts(t, "C"), (QStringList{"c1", "c1", "c3", "c2", "c2"}));
    EXPECT_EQ(ColumnTexts(t, "P"), (QStringList{"p1", "p3", "", "p1", "p3"}));
    EXPECT_EQ(ColumnTexts(t, "A"), (QStringList{"T", "F", "", "T", "F"}));
}

TEST(TableLink, KeyRenamesReplaceWholeNames) {
    LinkedTable lt;
    TKVRLink& link = lt.link();
    fill(link.ParentTable(), {{"IDX", ftInteger}, {"ID", ftInteger}, {"V", ftString}}, {{"1", "5", "v"}});
    fill(link.ChildTable(), {{"IDX", ftInteger}, {"ID", ftInteger}}, {{"1", "5"}});
    // IDX comes first on purpose: replacing the text "ID" instead of the whole name would hit the
    // start of IDX and spoil the list.
    link.ParentKeys = "IDX,ID";
    link.ChildKeys = "IDX,ID";
    link.Execute();
    EXPECT_EQ(link.ParentKeys, QStringLiteral("IDX1,ID1"));
    EXPECT_EQ(ColumnTexts(lt.table, "V"), (QStringList{"v"}));
}

TEST(TableLink, FailedLinkLeavesTheTable) {
    LinkedTable lt;
    fill(lt.table, {{"KEEP", ftString}}, {{"k"}});
    TKVRLink& link = lt.link();
    fill(link.ParentTable(), {{"ID", ftInteger}}, {{"1"}});
    fill(link.ChildTable(), {{"ID", ftInteger}}, {{"1"}});
    // Two parent keys against one child key, so the link is refused before any joining.
    link.ParentKeys = "ID,YEAR";
    link.ChildKeys = "ID";
    try {
        link.Execute();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Link field count for parent table is not the same as for the child table."));
    }
    // With the counts equal again the second run gets past that check and fails in the middle of
    // the work, when the progress callback throws. The old columns and rows must survive this too,
    // so the target may not be touched before the join is complete.
    link.ParentKeys = "ID";
    link.OnProgress = [](void*, TProgressStage stage, int, bool, const QRect&, const QString&) {
        if (stage == TProgressStage::psRunning) throw Exception("cancelled");
    };
    EXPECT_THROW(link.Execute(), Exception);
    EXPECT_FALSE(link.Executed);
    EXPECT_EQ(lt.table.FieldNames(), (QStringList{"KEEP"}));
    EXPECT_EQ(ColumnTexts(lt.table, "KEEP"), (QStringList{"k"}));
}

TEST(TableLink, LocateByKeys) {
    RecordingScope scope;
    auto table = MakeTable({{"NAME", ftString}, {"N", ftInteger}, {"T", ftString}},
                           {{"Jones", "1", "x"}, {"Smith", "", ""}, {"smithers", "3", "y"}});
    TKVRRecords& r = *table->Records();
    r.First();
    // With the last argument true the start of the text is enough, whatever its case, so "smi"
    // finds Smith and the cursor moves there. With false, below, the whole text has to match.
    EXPECT_EQ(r.Locate("NAME", "smi", true), r.GetRecord(1));
    EXPECT_EQ(r.RecNo, 1);
    r.First();
    EXPECT_EQ(r.Locate("NAME", "smi", false), nullptr);
    r.First();
    // The value list is one longer than the key list: two keys take three values here, and the
    // call at the end with only two is refused with a message. The hit leaves the cursor on record
    // 2, which is why "jones" in record 0 isn't found next.
    EXPECT_EQ(r.Locate("NAME,N", QVariantList{"SMITHERS", 3, QVariant()}, false), r.GetRecord(2));
    // The search starts at the cursor.
    EXPECT_EQ(r.Locate("NAME", "jones", false), nullptr);
    // Empty numeric cells never match; an empty text cell matches an empty text.
    r.First();
    EXPECT_EQ(r.Locate("N", QVariant(), false), nullptr);
    r.First();
    EXPECT_EQ(r.Locate("T", "", false), r.GetRecord(1));
    // The name is in record 2, outside the bounds 1 and 0.
    EXPECT_EQ(r.LocateRange("NAME", "smithers", false, 1, 0), nullptr);
    // Has to stand before the last search, the only one meant to report something: finding nothing
    // is no error.
    EXPECT_TRUE(scope.rec().Messages.isEmpty());
    EXPECT_EQ(r.Locate("NAME,N", QVariantList{"Smith", 1}, false), nullptr);
    EXPECT_EQ(scope.rec().Messages, (QStringList{"Key Fields and Key Values count do not match."}));
}
