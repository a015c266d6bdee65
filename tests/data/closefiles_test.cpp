// Closing layers (one, or the ticked ones of the Close Files dialog), the File
// Modifiers rows and window, and the Overlay Data window's dock site.
#include "data/FileInfoRows.h"
#include "data/ui/CloseFilesUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FileInfoForm.h"
#include "data/ui/OverlayDataForm.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Ends in a slash, so file names are appended directly.
const QString Gdal = QStringLiteral(OSTREL_TEST_DATA "/formats/gdal/");

// Puts a recording reporter in place for the length of a test, so that questions are answered from
// Answers and messages are kept instead of shown. Declare it first in a test: it is then destroyed
// last, after the canvas and dialogs that may still report.
struct Reporter {
    TRecordingReporter* rec = new TRecordingReporter;
    // Ownership of the recorder passes on here and rec is just a way to look at it. rec has to
    // stay declared above this member, because members are initialised in order of declaration.
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(rec));
    ~Reporter() { SetErrorReporter(std::move(previous)); }
};

// Returns a plain pointer for setting up the layer. The test does not delete it, and the pointer
// must not be used once the layer is closed.
TKVRShapeList* NewLayer(TKVRGISImage& canvas, const QString& name) {
    auto* layer = new TKVRShapeList;
    layer->ShapeType = stPoint;
    layer->Name = name;
    canvas.AddShapeList(layer);
    return layer;
}

QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

} // namespace

TEST(CloseFiles, SelectAllClosesEveryLayerAskingForUnsavedOnes) {
    Reporter reporter;
    // A null layer is answered with a message and false, without a question.
    EXPECT_FALSE(CloseLayer(nullptr));
    EXPECT_EQ(reporter.rec->Messages, QStringList{QStringLiteral("No files are selected.")});

    TKVRGISImage canvas;
    NewLayer(canvas, QStringLiteral("Fixes"));
    TKVRShapeList* edited = NewLayer(canvas, QStringLiteral("Nests"));
    // This is the one layer with unsaved changes, so exactly one question is expected below.
    edited->Modified = true;
    TKVRShapeList* parent = NewLayer(canvas, QStringLiteral("Range"));
    auto* child = new TKVRShapeList;
    child->ShapeType = stPoint;
    child->Name = QStringLiteral("Range stratum");
    child->SetParent(parent);
    canvas.AddShapeList(child); // listed after its parent: closed first

    TCloseFiles dialog;
    dialog.SetCanvas(&canvas);
    dialog.show();
    EXPECT_EQ(Items(dialog.CheckListBox).size(), 4);
    EXPECT_FALSE(dialog.CheckBoxSelectAll->isChecked());
    dialog.CheckBoxSelectAll->click();
    // The answers must be queued before the click, since closing runs inside click() and asks
    // straight away.
    reporter.rec->Answers = {false}; // keep the edited layer
    dialog.ButtonClose->click();
    // ASSERT and not EXPECT, because the next line reads element 0.
    ASSERT_EQ(reporter.rec->Questions.size(), 1);
    EXPECT_EQ(reporter.rec->Questions[0], QStringLiteral("Nests has changes that are not saved. Close it anyway?"));
    // A refusal keeps that layer alone; the others still close, and the open dialog lists what is
    // left.
    EXPECT_EQ(Items(dialog.CheckListBox), QStringList{QStringLiteral("Nests")});
    EXPECT_EQ(canvas.LayerCount(), 1);
    dialog.CheckBoxSelectAll->click();
    reporter.rec->Answers = {true};
    dialog.ButtonClose->click();
    EXPECT_EQ(canvas.LayerCount(), 0);
    EXPECT_EQ(dialog.CheckListBox->count(), 0);
}

TEST(CloseFiles, AChildFreedWithItsParentIsSkipped) {
    Reporter reporter;
    TKVRGISImage canvas;
    auto* parent = new TKVRShapeList;
    parent->Name = QStringLiteral("Parent");
    auto* child = new TKVRShapeList;
    child->Name = QStringLiteral("Child");
    child->SetParent(parent);
    canvas.AddShapeList(child);  // the child is listed first,
    canvas.AddShapeList(parent); // so the parent (last) is closed first and frees it
    TCloseFiles dialog;
    // The dialog is not shown in this test, so its list must be usable without show().
    dialog.SetCanvas(&canvas);
    dialog.CheckBoxSelectAll->click();
    dialog.ButtonClose->click();
    EXPECT_EQ(canvas.LayerCount(), 0);
    // The child was ticked too, but it is gone by the time its turn comes. It must be passed over
    // without touching the freed object and without a message.
    EXPECT_TRUE(reporter.rec->Messages.isEmpty());
}

TEST(FileModifiers, RowsOfAPolygonAndAPointLayer) {
    TDataModuleGlobal module;
    TKVRGISImage canvas;
    // The test owns this layer although the canvas lists it. Declared after the canvas, the
    // pointer is released before the canvas is destroyed.
    std::unique_ptr<TKVRShapeList> polygons(module.OpenShapeFile(Gdal + QStringLiteral("polygons.shp"), nullptr, &canvas, nullptr));
    ASSERT_NE(polygons, nullptr);
    // Totals by GDAL's SQLite dialect:
    //   ogrinfo -q -dialect sqlite -sql "SELECT sum(ST_Area(geometry)), sum(ST_Perimeter(geometry)),
    //     sum(ST_NPoints(geometry)), count(*) FROM polygons" polygons.shp   ->  146, 88, 20, 3
    polygons->Records()->SortKeys().Add(QStringLiteral("NAME"), true);
    // Adding a filter line does not switch the filter on: the expected rows show the line together
    // with "Filter On = False".
    polygons->FileParameters().FilterLines() << QStringLiteral("NAME = 'a'");
    // Colours are stored with red in the lowest byte, so 0x0000FF is red and prints as clRed.
    // 0x123456 has no name and prints as eight hex digits.
    polygons->Styles().Pen.Color = 0x0000FF;
    polygons->Styles().Brush.SetColor(0x123456);
    std::vector<TFileInfoRow> rows = FileInfoRows(*polygons);
    QStringList texts;
    for (const TFileInfoRow& r : rows) texts << r.Node + QStringLiteral(": ") + r.Text;
    // The comparison covers the order of rows as well as their text. Under Sorted the key comes
    // before the heading "Sorted By:".
    const QStringList expected = {
        "File: Shape Type = Polygons",
        "File: Total Line Length = 88.00",
        "File: Total Area = 146.00",
        "File: Total Parts = 3",
        "File: Total Points = 20",
        "File: Source = " + Gdal + "polygons.shp",
        "Variables: Date = ",
        "Variables: X Axis = ",
        "Variables: Y Axis = ",
        "Graphic Styles: Labels",
        "Graphic Styles/Labels: Show Labels = False",
        "Graphic Styles: Symbol",
        "Graphic Styles/Symbol: Pen Color = clRed",
        "Graphic Styles/Symbol: Fill Color = $00123456",
        "Query: Filter On = False",
        "Query: Filter Variables",
        "Query/Filter Variables: NAME = 'a'",
        "Sorted:   - NAME",
        "Sorted: Sorted By:",
        "Strata: Stratified = No",
        "Strata: Incremented By = 1.00",
    };
    EXPECT_EQ(texts, expected);

    std::unique_ptr<TKVRShapeList> points(module.OpenShapeFile(Gdal + QStringLiteral("points.shp"), nullptr, &canvas, nullptr));
    ASSERT_NE(points, nullptr);
    QStringList file;
    for (const TFileInfoRow& r : FileInfoRows(*points))
        if (r.Node == QLatin1String("File")) file << r.Text.section(QLatin1Char('='), 0, 0).trimmed();
    // Points have neither length nor area, so those two of the six File rows are left out.
    EXPECT_EQ(file, (QStringList{"Shape Type", "Total Parts", "Total Points", "Source"}));

    // The window: one tab per layer, the tree filled and expanded for the chosen one.
    auto window = std::make_unique<TFormFileInfo>();
    window->SetCanvas(&canvas);
    window->show();
    ASSERT_EQ(window->TabControl->count(), 2);
    // The rows above belong to six top-level nodes, so the tree also holds a node that has no
    // rows.
    EXPECT_EQ(window->TreeView->topLevelItemCount(), 7);
    // Tabs are found by their text, so the test does not depend on their order. Changing the
    // current tab is what refills the tree.
    auto showTab = [&](const QString& name) {
        for (int i = 0; i < window->TabControl->count(); ++i)
            if (window->TabControl->tabText(i) == name) window->TabControl->setCurrentIndex(i);
    };
    showTab(QStringLiteral("points.shp"));
    EXPECT_EQ(window->TreeView->topLevelItem(0)->child(0)->text(0), QStringLiteral("Shape Type = Points"));
    EXPECT_EQ(window->TreeView->topLevelItem(4)->childCount(), 0); // Sorted: no keys on the point layer
    showTab(QStringLiteral("polygons.shp"));
    EXPECT_EQ(window->TreeView->topLevelItem(0)->childCount(), 6);
    EXPECT_EQ(window->TreeView->topLevelItem(4)->childCount(), 2);
    EXPECT_TRUE(window->TreeView->topLevelItem(0)->isExpanded());
    // Close hides the window; its owner frees it (it must not free itself too).
    QPointer<TFormFileInfo> alive(window.get());
    window->ButtonClose->click();
    // A deleteLater() call takes effect when deferred deletes are delivered. Forcing that here
    // makes the pointer go null if the window had scheduled its own deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(alive.isNull());
}

TEST(OverlayData, DocksAWidgetAndGivesItBack) {
    TFormOverlayData window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Overlay Data"));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QWidget home;
    auto* grid = new QWidget(&home);
    window.Dock(grid);
    window.show();
    EXPECT_EQ(grid->parentWidget(), window.DockSite());
    // home is never shown, so the grid can be visible only as a child of the docking window.
    EXPECT_TRUE(grid->isVisible());
    // Undock hands back the same widget under its new parent. home then deletes it at the end of
    // the test.
    EXPECT_EQ(window.Undock(&home), grid);
    EXPECT_EQ(grid->parentWidget(), &home);
    EXPECT_EQ(window.DockedWidget(), nullptr);
    window.ButtonClose->click();
    EXPECT_FALSE(window.isVisible());
}
