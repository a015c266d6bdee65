// The file variables dialog: the column lists (also over an SQLite data set),
// the stored names, the checks of "&Apply" and "File:", and building a layer
// from a table through the data module's services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "data/DataSetUnit.h"
#include "data/ui/FileVariablesUnit.h"
#include "display/ui/KVRLegend.h"
#include "model/FileParameters.h"
#include "model/ProgramValues.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;
using namespace FileVariablesRules;

namespace {

// Stored names and services set for one test and put back afterwards.
struct VariablesScope {
    // Members are destroyed in reverse order, so the reporter outlives the layers held in built.
    Reporter reporter;
    // This initializer and the one for services run before the constructor body, so both copies
    // hold the state from before the test's replacements.
    TProgramSettings saved = ProgramSettings();
    TFileVariablesServices services = FileVariablesServices();
    std::map<QString, QStringList> tables; // file name -> columns
    QStringList reads;                      // "file: x,y,date" per read
    bool readSucceeds = true;
    // Owns the layers that Build hands out, so a returned pointer stays valid until the scope
    // ends.
    std::vector<std::unique_ptr<TKVRShapeList>> built;
    VariablesScope() {
        // Stands in for reading a table's header. A name not in tables gives 0, which the build
        // takes as unreadable; a known one gives back the kind passed in. The lambda holds this,
        // so the scope must stay alive until its destructor puts the services back.
        FileVariablesServices().GetFieldNames = [this](const QString& name, int kind, TKVRDataSet*, QStringList& names) {
            const auto it = tables.find(name);
            if (it == tables.end()) return 0;
            names = it->second;
            return kind;
        };
        // The names are logged before the result is returned, so a read made to fail is counted in
        // reads as well.
        FileVariablesServices().ReadLayerFromTable = [this](TKVRShapeList* layer) {
            const TVarStr& v = layer->FileParameters().Variables();
            reads << layer->FileName + ": " + v.XVariable + "," + v.YVariable + "," + v.DateVariable;
            return readSucceeds;
        };
    }
    ~VariablesScope() {
        ProgramSettings() = saved;
        FileVariablesServices() = services;
    }
    // Runs one build. With an answer given, the dialog must appear and the answer works its
    // controls; without one, the build is expected to finish on its own, since nothing here would
    // close a dialog. Returns null when no layer came out.
    TKVRShapeList* Build(const QString& name, int kind, const std::function<void(TFileVariablesForm&)>& answer = {}) {
        bool shown = false;
        // A modal dialog keeps the build call from returning, so the answer is queued first and
        // runs from the dialog's own event loop. Capturing by reference works there because
        // Build's locals are still alive during that loop.
        if (answer)
            QTimer::singleShot(0, [&] {
                // If another widget or none is modal, the cast gives null, shown stays false, and
                // the check after the build reports it.
                if (auto* open = qobject_cast<TFileVariablesForm*>(QApplication::activeModalWidget())) {
                    shown = true;
                    answer(*open);
                }
            });
        TKVRShapeList* layer = TFileVariablesForm::BuildLayerFromTable({name, kind}, nullptr);
        if (answer) EXPECT_TRUE(shown) << "the dialog was not shown for " << name.toStdString();
        if (layer) built.emplace_back(layer);
        return layer;
    }
};

// findText gives -1 for a name not in the list, and index -1 clears the selection, so a misspelt
// name leaves the box empty instead of picking another column.
void Choose(QComboBox* box, const QString& name) { box->setCurrentIndex(box->findText(name)); }

} // namespace

// The declared column types decide the lists: BLOB is left out of both, and INTEGER is left out of
// the date list only, so Northing can be a coordinate but not a date.
TEST(FileVariablesRules, ADataSetOffersStringAndNumberColumnsForCoordinates) {
    // sqlite3: CREATE TABLE fixes(Animal TEXT, Easting REAL, Northing INTEGER, Photo BLOB, Seen REAL)
    Sqlite db;
    ASSERT_TRUE(db.Exec("CREATE TABLE fixes(Animal TEXT, Easting REAL, Northing INTEGER, Photo BLOB, Seen REAL)"));
    ASSERT_TRUE(db.Exec("INSERT INTO fixes VALUES('elk1', 500000.5, 4100000, x'00ff', 43900.5)"));
    TSqlDataSet dataSet(db.db, "fixes");
    ASSERT_TRUE(dataSet.Open());
    const QStringList names{"Animal", "Easting", "Northing", "Photo", "Seen"};
    QStringList xy, date;
    ColumnLists(names, &dataSet, xy, date);
    EXPECT_EQ(xy, (QStringList{"Animal", "Easting", "Northing", "Seen"}));
    EXPECT_EQ(date, (QStringList{"Animal", "Easting", "Seen"}));
    // Without a data set there are no types to sort by, so both lists take every name. The lists
    // still hold the earlier result here, so this also shows that they are replaced and not
    // appended to.
    ColumnLists(names, nullptr, xy, date);
    EXPECT_EQ(xy, names);
    EXPECT_EQ(date, names);

    // The dialog's lists: choosing as date the column chosen as Y asks; a date
    // column at the same place in its list as X in its own asks nothing.
    TFileVariablesForm dialog;
    dialog.FillFieldLists(names, &dataSet);
    // The same index means different columns in the two lists: 2 is Northing among Animal,
    // Easting, Northing, Seen, but Seen among Animal, Easting, Seen. That is why clashes are
    // judged by text and not by position.
    dialog.ComboBoxX->setCurrentIndex(2);    // Northing
    dialog.ComboBoxY->setCurrentIndex(1);    // Easting
    dialog.ComboBoxDate->setCurrentIndex(2); // Seen
    EXPECT_EQ(Clash(sftDatabase, dialog.ComboBoxX->currentText(), dialog.ComboBoxY->currentText(),
                    dialog.ComboBoxDate->currentText()),
              clNone);
    dialog.ComboBoxDate->setCurrentIndex(1); // Easting, the Y column
    EXPECT_EQ(Clash(sftDatabase, dialog.ComboBoxX->currentText(), dialog.ComboBoxY->currentText(),
                    dialog.ComboBoxDate->currentText()),
              clDateIsCoordinate);
}

// The first three arguments of StoredNamesFound are the X, Y and date names, followed by the list
// each one is looked up in.
TEST(FileVariablesRules, StoredNamesAndClashes) {
    const QStringList en{"Easting", "Northing", "Date"};
    // An empty date name counts as found, because a date is optional.
    EXPECT_TRUE(StoredNamesFound("Easting", "Northing", "", en, en, en));
    // Case is ignored when a stored name is looked up.
    EXPECT_TRUE(StoredNamesFound("easting", "Northing", "Date", en, en, en));
    EXPECT_FALSE(StoredNamesFound("Easting", "Northing", "When", en, en, en));
    // Unlike the date, an empty Y name makes the whole set fail.
    EXPECT_FALSE(StoredNamesFound("Easting", "", "", en, en, en));
    // Y is looked up in its own list: Northing is among the X names but not in the one-entry Y
    // list.
    EXPECT_FALSE(StoredNamesFound("Easting", "Northing", "", en, {"Easting"}, en));
    EXPECT_EQ(Clash(sftText, "A", "A", ""), clSameXY);
    EXPECT_EQ(Clash(sftDXF, "A", "A", ""), clNone); // no coordinates needed
    // The clash check ignores case too, so date "a" collides with X "A".
    EXPECT_EQ(Clash(sftText, "A", "B", "a"), clDateIsCoordinate);
    // Two empty coordinates are equal as texts but do not count as the same column.
    EXPECT_EQ(Clash(sftText, "", "", ""), clNone);
}

TEST(FileVariablesForm, StoredNamesForAllFilesOpenMatchingTablesWithoutTheDialog) {
    VariablesScope s;
    s.tables["/d/a.dbf"] = {"ID", "Easting", "Northing"};
    s.tables["/d/b.dbf"] = {"Easting", "North"};
    ProgramSettings().UseStoredVars = true;
    ProgramSettings().XVariables = "Easting";
    ProgramSettings().YVariables = "Northing";
    ProgramSettings().DateVariable = "";
    // No answer is passed, because Easting and Northing are both columns of this table and the
    // stored names can be used directly.
    TKVRShapeList* a = s.Build("/d/a.dbf", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(s.reads, QStringList{"/d/a.dbf: Easting,Northing,"});
    EXPECT_EQ(a->FileType, sftDatabase);
    EXPECT_EQ(a->Visible, ProgramSettings().PlotDataFileOnOpen);
    // A table lacking one of the names shows the dialog; Cancel gives nothing.
    EXPECT_EQ(s.Build("/d/b.dbf", 1, [](TFileVariablesForm& d) { d.ButtonCancel->click(); }), nullptr);
    // Still one read, from the first table: a cancelled dialog ends the build before the layer is
    // read.
    EXPECT_EQ(s.reads.size(), 1);
    EXPECT_TRUE(TFileVariablesForm::Interactive); // back on after the cancelled build
    // An unreadable table gives nothing, and a failed read frees the layer.
    EXPECT_EQ(s.Build("/d/missing.dbf", 1), nullptr);
    // The table's names are found again here, so the build gets as far as the read and fails
    // there.
    s.readSucceeds = false;
    EXPECT_EQ(s.Build("/d/a.dbf", 1), nullptr);
}

TEST(FileVariablesForm, PrefixedTextCoordinatesClearTheStoredNames) {
    VariablesScope s;
    s.tables["/d/fixes.txt"] = {"Fix", "Where", "When"};
    ProgramSettings().UseStoredVars = false;
    ProgramSettings().XVariables = "Easting";
    ProgramSettings().YVariables = "Northing";
    // Retry goes back to the X list with nothing stored; OK: the coordinates
    // carry E and N prefixes.
    s.reporter.rec().Answers = {TQuestionAnswer::qaRetry, TQuestionAnswer::qaOK};
    TKVRShapeList* layer = s.Build("/d/fixes.txt", 2, [](TFileVariablesForm& d) {
        // X and Y are left unchosen on purpose; only the date is picked, and it has to survive the
        // Retry.
        Choose(d.ComboBoxDate, "When");
        d.ButtonApply->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ProgramSettings().XVariables, "Easting");
        d.ButtonApply->click();
    });
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(s.reporter.rec().Questions.size(), 2);
    EXPECT_TRUE(s.reporter.rec().Questions.value(0).startsWith("You did not assign an X Coordinate value.  If the"));
    // The question offers the two buttons its text names.
    EXPECT_EQ(s.reporter.rec().QuestionButtons,
              (std::vector<TQuestionButtons>{TQuestionButtons::qbOKRetry, TQuestionButtons::qbOKRetry}));
    EXPECT_EQ(ProgramSettings().XVariables, "");
    EXPECT_EQ(ProgramSettings().YVariables, "");
    // The layer is read with empty coordinate names, but the chosen date column is still passed
    // on.
    EXPECT_EQ(s.reads, QStringList{"/d/fixes.txt: ,,When"});
}

TEST(FileVariablesForm, ApplyChecksTheChoicesBeforeStoringAnything) {
    VariablesScope s;
    ProgramSettings().XVariables = "X0";
    ProgramSettings().YVariables = "Y0";
    // No records are needed, since only the column names feed the lists.
    auto layer = PointLayer("fixes", {{"E", ftFloat}, {"N", ftFloat}, {"When", ftDate}}, {});
    layer->FileType = sftText;
    layer->FileParameters().Variables().XVariable = "E";
    layer->FileParameters().Variables().YVariable = "N";
    TFileVariablesForm dialog;
    // The lists are filled before the dialog opens, so the queued steps start from X = E and Y =
    // N.
    dialog.FillFromLayer(layer.get());
    QTimer::singleShot(0, [&] {
        Choose(dialog.ComboBoxY, "E"); // X = Y
        s.reporter.rec().Answers = {false};
        dialog.ButtonApply->click(); // No: the dialog stays, nothing is stored
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ProgramSettings().XVariables, "X0");
        s.reporter.rec().Answers = {true};
        // Yes drops the edit and loads the layer's names again, so Y goes from E back to N. The
        // stored settings are still untouched, because this click does not accept the dialog.
        dialog.ButtonApply->click(); // Yes: the names shown come back
        EXPECT_EQ(dialog.ComboBoxY->currentText(), "N");
        EXPECT_EQ(ProgramSettings().YVariables, "Y0");
        Choose(dialog.ComboBoxDate, "E"); // the date is the X column
        s.reporter.rec().Answers = {false};
        dialog.ButtonApply->click();
        Choose(dialog.ComboBoxDate, "When");
        // E, N and When are now three different columns, so this click asks nothing, stores the
        // names and closes the dialog.
        dialog.ButtonApply->click();
    });
    // Opens the dialog and returns only after the queued steps have closed it; true means the
    // choices were accepted.
    EXPECT_TRUE(dialog.AssignVariables(layer.get()));
    // Four clicks on Apply give three questions: two for the same X and Y, one for the date, none
    // for the last.
    EXPECT_EQ(s.reporter.rec().Questions,
              (QStringList{ClashQuestion(clSameXY), ClashQuestion(clSameXY), ClashQuestion(clDateIsCoordinate)}));
    EXPECT_EQ(ProgramSettings().XVariables, "E");
    EXPECT_EQ(ProgramSettings().YVariables, "N");
    EXPECT_EQ(ProgramSettings().DateVariable, "When");
    EXPECT_EQ(layer->FileParameters().Variables().DateVariable, "When"); // the user changed a list

    // A format that needs no coordinates closes without a question.
    layer->FileType = sftDXF;
    // Drops the three questions logged above, so that the empty check below covers only this
    // second dialog.
    s.reporter.rec().Clear();
    TFileVariablesForm other;
    other.FillFromLayer(layer.get());
    QTimer::singleShot(0, [&] {
        // Index -1 leaves X and the date unchosen, which for a text table would bring up a
        // question.
        other.ComboBoxX->setCurrentIndex(-1);
        other.ComboBoxDate->setCurrentIndex(-1);
        other.ButtonApply->click();
    });
    EXPECT_TRUE(other.AssignVariables(layer.get()));
    EXPECT_TRUE(s.reporter.rec().Questions.isEmpty());
    EXPECT_TRUE(s.reporter.Messages().isEmpty());
}

TEST(FileVariablesForm, FileListStoresChangedNamesIntoTheLayerLeft) {
    VariablesScope s;
    auto canvas = MakeCanvas();
    auto a = PointLayer("a", {{"X1", ftFloat}, {"Y1", ftFloat}}, {{"1", "2"}});
    auto b = PointLayer("b", {{"X2", ftFloat}, {"Y2", ftFloat}, {"T", ftDate}}, {{"1", "2", ""}});
    // Layer a gets no Y name, so its Y list must come up without a selection later on.
    a->FileParameters().Variables().XVariable = "X1";
    a->FileType = b->FileType = sftText;
    b->FileParameters().Variables().XVariable = "X2";
    b->FileParameters().Variables().YVariable = "Y2";
    canvas->AddShapeList(a.get());
    canvas->AddShapeList(b.get()); // on top
    TKVRLegend legend;
    canvas->SetLegend(&legend);
    TFileVariablesForm dialog;
    dialog.SetLegend(&legend);
    // The file list runs from the top of the canvas down: b, added last, is entry 0 and is
    // selected first, and a is entry 1.
    ASSERT_EQ(dialog.ComboBoxFile->count(), 2);
    EXPECT_EQ(dialog.CurrentLayer(), b.get());
    EXPECT_EQ(dialog.ComboBoxX->currentText(), "X2");
    dialog.show();
    Choose(dialog.ComboBoxDate, "T");
    // Leaving b is what stores its changed date; no click on Apply is needed.
    dialog.ComboBoxFile->setCurrentIndex(1);
    EXPECT_EQ(b->FileParameters().Variables().DateVariable, "T");
    EXPECT_EQ(dialog.CurrentLayer(), a.get());
    EXPECT_EQ(dialog.ComboBoxX->currentText(), "X1");
    EXPECT_EQ(dialog.ComboBoxY->currentIndex(), -1);
    // X = Y, then "No": the change of file is refused and nothing stored.
    Choose(dialog.ComboBoxY, "X1");
    s.reporter.rec().Answers = {false};
    // The refused change must also put the file box back to entry 1, or it would name b while the
    // lists still show the columns of a.
    dialog.ComboBoxFile->setCurrentIndex(0);
    EXPECT_EQ(dialog.CurrentLayer(), a.get());
    EXPECT_EQ(dialog.ComboBoxFile->currentIndex(), 1);
    EXPECT_EQ(a->FileParameters().Variables().YVariable, "");
    dialog.reject();
    // The layers are owned by this test and are destroyed before the canvas, so they are taken off
    // it first.
    canvas->RemoveShapeList(a.get());
    canvas->RemoveShapeList(b.get());
}

TEST(FileVariablesForm, EditLayerVariablesListsTheCanvasGiven) {
    VariablesScope s;
    TFileVariablesForm lonely;
    // With neither a layer nor a canvas there is nothing to list, so the call reports that and
    // returns false without waiting for input.
    EXPECT_FALSE(lonely.EditLayerVariables(nullptr));
    EXPECT_EQ(s.reporter.Messages(), QStringList{"No data files are open."});
    auto canvas = MakeCanvas();
    auto a = PointLayer("a", {{"X1", ftFloat}}, {{"1"}});
    auto b = PointLayer("b", {{"X2", ftFloat}}, {{"1"}});
    canvas->AddShapeList(a.get());
    canvas->AddShapeList(b.get());
    TFileVariablesForm dialog;
    dialog.SetCanvas(canvas.get());
    QString shown;
    QTimer::singleShot(0, [&] {
        // The texts are copied while the dialog is open and checked after it has closed.
        shown = dialog.ComboBoxFile->currentText() + "/" + QString::number(dialog.ComboBoxFile->count()) + "/" +
                dialog.ComboBoxX->itemText(0);
        dialog.reject();
    });
    dialog.EditLayerVariables(a.get());
    // The layer passed in is selected although b lies on top; both files are listed, and the X
    // list holds the columns of a.
    EXPECT_EQ(shown, "a/2/X1");
    // isVisibleTo leaves aside that the closed dialog is itself hidden, so this tests the state of
    // the file box alone.
    EXPECT_FALSE(dialog.ComboBoxFile->isVisibleTo(&dialog));
    canvas->RemoveShapeList(a.get());
    canvas->RemoveShapeList(b.get());
}
