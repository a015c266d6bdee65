// The database links dialog: enabling Link, the link it fills, Unlink, the
// refused file kinds, the joined names listed on Close, and the join the link
// sets up checked against SQLite's LEFT JOIN.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "data/ui/DatabaseLinksUnit.h"
#include "model/TableLink.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;
using namespace LinkRules;

namespace {

// Drives the links dialog on a two-record point layer, with the dialog's static file chooser and
// column reader replaced by lambdas. The scene names the layer, installs the lambdas, and then
// calls SetLayer and OpenClick, so a form test starts with a link file already picked. Tests
// change the chosen file, select keys by name and read the outcome from the lists and from the
// link on the layer's table. The rule functions are also checked without a form, and the join test
// leaves the dialog out: it fills the link's two tables itself and runs Execute.
struct LinkScene {
    Reporter reporter;
    std::unique_ptr<TKVRShapeList> layer =
        PointLayer("/d/fixes.dbf", {{"NAME", ftString}, {"ID", ftInteger}}, {{"a", "1"}, {"b", "2"}});
    TDatabaseLinksForm form;
    // Both hooks are static and shared by all forms. These initializers run before the constructor
    // body assigns the lambdas, so the previous hooks are the ones saved.
    std::function<QString(QWidget*)> savedChoose = TDatabaseLinksForm::ChooseLinkFile();
    std::function<QStringList(const QString&, int)> savedList = TDatabaseLinksForm::ListColumns();
    QString chosen = "/d/captures.dbf";
    QStringList listed;
    LinkScene() {
        layer->FileName = "/d/fixes.dbf";
        layer->FileType = sftDatabase;
        // The lambda reads the member when it is called, so a test can set another name and call
        // OpenClick again.
        TDatabaseLinksForm::ChooseLinkFile() = [this](QWidget*) { return chosen; };
        // Each read is noted as "file:kind", which shows which files had their columns read and
        // with what kind number. One returned name contains a comma on purpose.
        TDatabaseLinksForm::ListColumns() = [this](const QString& file, int kind) {
            listed << QStringLiteral("%1:%2").arg(file).arg(kind);
            return QStringList{"Name", "Age", "Sex,Age", "ID"};
        };
        // OpenClick uses both hooks, so they must be installed before this sequence.
        form.SetLayer(layer.get());
        form.show();
        form.OpenClick();
    }
    // The lambdas hold this scene's address, so they must not stay in the static hooks once it is
    // gone.
    ~LinkScene() {
        TDatabaseLinksForm::ChooseLinkFile() = savedChoose;
        TDatabaseLinksForm::ListColumns() = savedList;
    }
    void Select(QListWidget* list, const QStringList& names) {
        // The old selection is cleared once; the Select flag then adds each name to those already
        // selected, so several keys can be picked.
        list->clearSelection();
        for (const QString& n : names) {
            QListWidgetItem* item = list->findItems(n, Qt::MatchExactly).value(0);
            list->setCurrentItem(item, QItemSelectionModel::Select);
        }
    }
};

} // namespace

TEST(LinkRules, FileKindsKeysAndJoinedNames) {
    QString message;
    // The kind comes from the extension alone, whatever its case or folder. Kind 0 means refused,
    // and only then is the message filled.
    EXPECT_EQ(LinkFileKind("/d/a.DBF", message), 1);
    EXPECT_EQ(LinkFileKind("b.txt", message), 2);
    EXPECT_EQ(LinkFileKind("c.xls", message), 3);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(LinkFileKind("d.csv", message), 0);
    EXPECT_EQ(message, "Link files must be .dbf, .txt or .xls tables.");
    // Both sides need the same number of keys and at least one. The link stores its keys as one
    // comma-separated text, so a name with a comma in it would read as two keys.
    EXPECT_TRUE(CanLink({"ID"}, {"ID"}));
    EXPECT_FALSE(CanLink({"ID", "NAME"}, {"ID"}));
    EXPECT_FALSE(CanLink({}, {}));
    EXPECT_FALSE(CanLink({"Sex,Age"}, {"ID"}));
    // Names that clash, ignoring case, have their last character replaced by a number: "Name"
    // becomes "Nam1" and "ID" becomes "I1". "Age" clashes with nothing and stays.
    EXPECT_EQ(JoinedNames({"NAME", "ID"}, {"NAME", "ID"}, {"Name", "Age", "ID"}), (QStringList{"Nam1", "Age", "I1"}));
}

TEST(DatabaseLinksForm, LinkNeedsAsManyKeysOnEachSideAndFillsTheLink) {
    LinkScene s;
    EXPECT_EQ(s.listed, QStringList{"/d/captures.dbf:1"});
    EXPECT_EQ(s.form.ParentItems(), (QStringList{"NAME", "ID"})); // the layer's own columns, not read again
    EXPECT_EQ(s.form.ChildItems(), (QStringList{"Name", "Age", "Sex,Age", "ID"}));
    EXPECT_FALSE(s.form.ListChild->item(2)->flags() & Qt::ItemIsSelectable); // a comma: never a key
    // Two layer keys against one file key keep Link disabled; selecting the second file key makes
    // the counts equal and enables it.
    s.Select(s.form.ListParent, {"NAME", "ID"});
    s.Select(s.form.ListChild, {"Name"});
    EXPECT_FALSE(s.form.ButtonLink->isEnabled());
    s.Select(s.form.ListChild, {"Name", "ID"});
    EXPECT_TRUE(s.form.ButtonLink->isEnabled());
    s.form.CheckIndexed->setChecked(false);
    s.form.ButtonLink->click();
    TKVRLink* link = s.layer->Table()->Link();
    EXPECT_TRUE(link->Active);
    // The link's naming is the reverse of the dialog's. The picked file fills the dialog's child
    // list but becomes the link's parent, and the layer's columns go from the parent list into
    // ChildKeys.
    EXPECT_EQ(link->ParentFileName, "/d/captures.dbf");
    EXPECT_EQ(link->ParentFileType, sftDatabase);
    // Keys pair by position: Name with NAME, then ID with ID.
    EXPECT_EQ(link->ParentKeys, "Name,ID");
    EXPECT_EQ(link->ChildKeys, "NAME,ID");
    EXPECT_EQ(link->ChildFileName, "/d/fixes.dbf");
    EXPECT_FALSE(link->Indexed);
    EXPECT_FALSE(s.form.ListParent->isEnabled());
    EXPECT_TRUE(s.form.ButtonUnlink->isEnabled());
    EXPECT_FALSE(s.form.ButtonLink->isEnabled());

    // Unlink clears the file name and both key texts, and unlocks the lists that Link had locked.
    s.form.ButtonUnlink->click();
    EXPECT_FALSE(link->Active);
    EXPECT_TRUE(link->ParentFileName.isEmpty());
    EXPECT_TRUE(link->ParentKeys.isEmpty());
    EXPECT_TRUE(link->ChildKeys.isEmpty());
    EXPECT_TRUE(s.form.ButtonLink->isEnabled());
    EXPECT_TRUE(s.form.ListChild->isEnabled());

    // Close appends the file's columns to the layer's own under their joined names. "Sex,Age" is
    // listed too, although it cannot be a key.
    s.form.ButtonClose->click();
    EXPECT_EQ(s.form.ParentItems(), (QStringList{"NAME", "ID", "Nam1", "Age", "Sex,Age", "I1"}));
}

TEST(DatabaseLinksForm, OtherFileKindsAreRefused) {
    LinkScene s;
    // The scene has already opened captures.dbf, so the refusal must leave that file and its type
    // in place.
    s.chosen = "/d/other.csv";
    s.form.OpenClick();
    EXPECT_EQ(s.reporter.Messages(), QStringList{"Link files must be .dbf, .txt or .xls tables."});
    EXPECT_EQ(s.form.EditChildName->text(), "/d/captures.dbf");
    EXPECT_EQ(s.layer->Table()->Link()->ParentFileType, sftDatabase);
    s.chosen = "/d/book.xls";
    // A refusal does not block the next choice: the .xls file is accepted, and its columns are
    // read with kind 3.
    s.form.OpenClick();
    EXPECT_EQ(s.layer->Table()->Link()->ParentFileType, sftExcel);
    EXPECT_EQ(s.listed.last(), "/d/book.xls:3");
}

// The join a link sets up keeps every child record and repeats it for each
// matching parent, as SQLite's LEFT JOIN does:
//   CREATE TABLE fixes(Fix INTEGER, Animal TEXT);  CREATE TABLE captures(Animal TEXT, Sex TEXT);
//   SELECT f.Fix, f.Animal, c.Sex FROM fixes f LEFT JOIN captures c ON lower(c.Animal) = lower(f.Animal)
//   ORDER BY f.rowid, c.rowid;
TEST(DatabaseLinksForm, TheJoinMatchesSqlitesLeftJoin) {
    // The rows cover a key with two matches (elk1), one with none (elk9), one that differs only in
    // case (ELK2) and an empty one.
    const std::vector<QStringList> fixes{{"1", "elk1"}, {"2", "elk9"}, {"3", "ELK2"}, {"4", "elk1"}, {"5", ""}};
    const std::vector<QStringList> captures{{"elk1", "F"}, {"elk2", "M"}, {"elk1", "M"}, {"elk3", "F"}};
    auto layer = PointLayer("fixes", {{"Fix", ftInteger}, {"Animal", ftString}}, fixes);
    TKVRLink& link = *layer->Table()->Link();
    TKVRDataFields& child = link.ChildTable();
    // The fields are copied first because the loop below writes each record's raw values by field
    // index.
    child.AssignFields(*layer->Table());
    for (TKVRDataRecord* r : layer->Records()->AllRecords()) {
        child.AppendRecord();
        for (int i = 0; i < child.FieldCount(); ++i) child.Records()->SetValue(i, r->GetRawValue(i));
    }
    TKVRDataFields& parent = link.ParentTable();
    parent.NewField()->SetName("Animal");
    parent.NewField()->SetName("Sex");
    for (const QStringList& c : captures) {
        parent.AppendRecord();
        parent.Records()->SetValue(0, c[0]);
        parent.Records()->SetValue(1, c[1]);
    }
    link.ParentKeys = "Animal";
    link.ChildKeys = "Animal";
    TKVRDataFields result;
    // The result goes into a table owned by the test. Tables, keys and the result pointer must all
    // be set before Execute.
    link.ResultTable = &result;
    link.Execute();
    QStringList joined;
    for (TKVRDataRecord* r : result.Records()->ActiveList())
        joined << result.GetRecordValue("Fix", r) + "|" + result.GetRecordValue("Animal", r) + "|" +
                      result.GetRecordValue("Sex", r);
    Sqlite db;
    db.Exec("CREATE TABLE fixes(Fix INTEGER, Animal TEXT)");
    db.Exec("CREATE TABLE captures(Animal TEXT, Sex TEXT)");
    for (const QStringList& f : fixes) db.Exec(QStringLiteral("INSERT INTO fixes VALUES(%1,'%2')").arg(f[0], f[1]));
    for (const QStringList& c : captures) db.Exec(QStringLiteral("INSERT INTO captures VALUES('%1','%2')").arg(c[0], c[1]));
    // An empty key matches nothing, as a null does.
    const QStringList expected = db.Column(
        "SELECT f.Fix || '|' || f.Animal || '|' || ifnull(c.Sex, '') FROM fixes f LEFT JOIN captures c "
        "ON lower(c.Animal) = lower(f.Animal) AND f.Animal <> '' ORDER BY f.rowid, c.rowid");
    EXPECT_EQ(joined, expected);
    // Fixes 1 and 4 each match two captures, fix 3 matches one, and fixes 2 and 5 are kept
    // unmatched: 2 + 1 + 1 + 2 + 1 = 7.
    EXPECT_EQ(joined.size(), 7);
}
