// The sort dialog: stored keys, moving names between the lists, directions,
// the key limit, applying and storing on close, and the frame's Sort button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "data/ui/SortFormUnit.h"
#include "data/ui/TableToolsUnit.h"
#include "display/ui/FrameDataGrid.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;

namespace {

// Exercises the sort dialog on four records whose animals repeat, so the second key decides the
// order within each animal. Keys live with the layer's records: SetLayer reads them into the form,
// the buttons and drops edit the form's list, Apply reorders the records, and closing writes the
// list back. The helpers turn lists and keys into short texts, so one comparison covers names,
// priority and direction. Two tests show the window and work it by mouse or through its modal
// loop; the others mostly call the form's slots and buttons directly.
std::unique_ptr<TKVRShapeList> Fixes() {
    return PointLayer("fixes", {{"Animal", ftString}, {"Day", ftInteger}, {"B", ftInteger}, {"A", ftInteger}},
                      {{"elk2", "3", "1", "9"}, {"elk1", "2", "2", "8"}, {"elk2", "1", "3", "7"}, {"elk1", "5", "4", "6"}});
}

QStringList Items(QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
}

// A plus marks an ascending key and a minus a descending one, in priority order: "B- A+" sorts by
// B downwards, then by A upwards.
QString KeysText(const std::vector<TSortInfo>& keys) {
    QStringList t;
    for (const TSortInfo& k : keys) t << k.FieldName + (k.Ascending ? "+" : "-");
    return t.join(' ');
}

// Reads the keys from the layer and not from a form, so it shows what remains after the dialog has
// gone.
QString StoredText(TKVRShapeList& layer) {
    TSortValues& stored = layer.Records()->SortKeys();
    std::vector<TSortInfo> keys;
    for (int i = 0; i < stored.Count(); ++i) keys.push_back(*stored.GetItem(i));
    return KeysText(keys);
}

} // namespace

TEST(SortForm, StoredKeysReturnInTheirPriorityAndDirection) {
    auto layer = Fixes();
    layer->Records()->SortKeys().Add("b", false); // stored under another case
    layer->Records()->SortKeys().Add("A", true);
    layer->Records()->SortKeys().Add("Gone", true); // no longer a column
    // "b" finds column B whatever the case and comes back in the column's own spelling. "Gone" is
    // dropped, and the others keep the order in which they were added.
    EXPECT_EQ(KeysText(SortRules::StoredKeys(layer->Table())), "B- A+");
    TSortForm form;
    form.SetLayer(layer.get());
    EXPECT_EQ(KeysText(form.Keys()), "B- A+");
    // A column is in one list or the other: B and A are keys, so only the remaining two are
    // available.
    EXPECT_EQ(Items(form.ListViewAvailable), (QStringList{"Animal", "Day"}));
    EXPECT_TRUE(form.ButtonUp->isEnabled());
}

TEST(SortForm, NamesMoveByButtonDoubleClickAndDragAndDirectionsToggle) {
    Reporter reporter;
    auto layer = Fixes();
    TSortForm form;
    form.SetLayer(layer.get());
    form.show();
    // Available names are listed alphabetically, not in the table's order of Animal, Day, B, A.
    // The row numbers below depend on this.
    EXPECT_EQ(Items(form.ListViewAvailable), (QStringList{"A", "Animal", "B", "Day"}));
    EXPECT_FALSE(form.ButtonUp->isEnabled());
    form.ButtonAdd->click(); // nothing selected
    EXPECT_EQ(reporter.Messages(), QStringList{"No field name selected."});
    form.ListViewAvailable->setCurrentRow(1); // Animal
    form.ButtonAdd->click();
    // Adding row 1 leaves A, B, Day, and the selection stays at row 1, now B.
    EXPECT_EQ(form.ListViewAvailable->currentItem()->text(), "B"); // the next name
    form.ListViewAvailable->setCurrentRow(2); // Day, the last
    // The signal is emitted directly, in place of a real double click. Day was the last row, so
    // the selection falls back to B.
    emit form.ListViewAvailable->itemDoubleClicked(form.ListViewAvailable->currentItem());
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ Day+");
    EXPECT_EQ(form.ListViewAvailable->currentItem()->text(), "B");
    // Dropping an available name goes before the selected key.
    form.ListViewSort->setCurrentRow(1);
    form.ListViewAvailable->setCurrentRow(0); // A
    // The drop point is near the top of the list, yet A lands at row 1, before the selected Day,
    // and Animal stays first.
    form.ListViewSort->DropFrom(form.ListViewAvailable, QPoint(5, 5));
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ A+ Day+");
    // Dragging a key within the list moves it to the key under the mouse.
    form.ListViewSort->setCurrentRow(2);
    // With the list as its own source the point does count: the centre of row 0 takes Day from row
    // 2 to the top.
    const QPoint onFirst = form.ListViewSort->visualItemRect(form.ListViewSort->item(0)).center();
    form.ListViewSort->DropFrom(form.ListViewSort, onFirst);
    EXPECT_EQ(KeysText(form.Keys()), "Day+ Animal+ A+");
    // The direction travels with its key: Day turns descending at row 0 and is still descending
    // after moving to row 1. The selection follows it.
    form.ToggleDirection(0);
    form.ListViewSort->setCurrentRow(0);
    form.ButtonDown->click();
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ Day- A+");
    EXPECT_EQ(form.ListViewSort->currentRow(), 1);
    form.ButtonUp->click();
    form.ButtonUp->click(); // stays at the top
    EXPECT_EQ(KeysText(form.Keys()), "Day- Animal+ A+");
    // Row 2 is A. Removing it puts the name back in alphabetical place, and the selection falls to
    // the new last key, Animal.
    form.ListViewSort->setCurrentRow(2);
    form.ButtonRemove->click();
    EXPECT_EQ(Items(form.ListViewAvailable), (QStringList{"A", "B"}));
    EXPECT_EQ(form.ListViewSort->currentItem()->text(), "Animal");
}

TEST(SortForm, ApplySortsAndCloseStoresTheListedKeys) {
    auto layer = Fixes();
    {
        TSortForm form;
        form.SetLayer(layer.get());
        form.ListViewAvailable->setCurrentRow(1); // Animal
        form.AddClick();
        // With Animal gone the available names are A, B, Day, so Day is now row 2.
        form.ListViewAvailable->setCurrentRow(2); // Day
        form.AddClick();
        form.ToggleDirection(1);
        form.ButtonApply->click();
        EXPECT_EQ(ColumnValues(*layer, "Animal"), (QStringList{"elk1", "elk1", "elk2", "elk2"}));
        // Day runs downwards within each animal: 5, 2 for elk1, then 3, 1 for elk2.
        EXPECT_EQ(ColumnValues(*layer, "Day"), (QStringList{"5", "2", "3", "1"}));
        form.ButtonClose->click();
    }
    EXPECT_EQ(StoredText(*layer), "Animal+ Day-");
    {
        // Closing without Apply stores the keys and leaves the order.
        TSortForm form;
        form.SetLayer(layer.get());
        form.ToggleDirection(0);
        form.reject();
    }
    EXPECT_EQ(StoredText(*layer), "Animal- Day-");
    // Had the stored "Animal-" been applied, the days would read 3, 1, 5, 2.
    EXPECT_EQ(ColumnValues(*layer, "Day"), (QStringList{"5", "2", "3", "1"}));
    {
        // An emptied list keeps the stored keys.
        TSortForm form;
        form.SetLayer(layer.get());
        // Row 0 is removed twice because the second key moves up after the first removal.
        form.ListViewSort->setCurrentRow(0);
        form.RemoveClick();
        form.ListViewSort->setCurrentRow(0);
        form.RemoveClick();
        form.reject();
    }
    EXPECT_EQ(StoredText(*layer), "Animal- Day-");
}

namespace {
// Where the key's direction icon is drawn (viewport coordinates): the pixels
// that change when the icon is swapped for a blank one of the same size.
QRect DrawnIconRect(TSortFieldList* list, int row) {
    QListWidgetItem* item = list->item(row);
    const QIcon icon = item->icon();
    QTest::qWait(50); // the list lays its rows out late
    const QImage with = list->viewport()->grab().toImage();
    QPixmap blank(256, 256); // scaled down to the size the icon is drawn at
    // A new pixmap's contents are undefined, so without the fill the blank icon could show stray
    // pixels.
    blank.fill(Qt::transparent);
    item->setIcon(QIcon(blank));
    QTest::qWait(50); // the list lays its rows out late
    const QImage without = list->viewport()->grab().toImage();
    // The real icon goes back before returning, since the caller goes on to click it.
    item->setIcon(icon);
    QRect drawn;
    const QRect rowRect = list->visualItemRect(item);
    // The grabbed image is in device pixels while mouse positions are logical. At a ratio of 2,
    // pixel 31 becomes position 15.
    const qreal dpr = with.devicePixelRatio();
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) drawn |= QRect(int(x / dpr), int(y / dpr), 1, 1);
    // Changes outside the row are cut off. If nothing changed the result is empty, which the
    // caller must check before clicking.
    return drawn & rowRect;
}
} // namespace

TEST(SortForm, ClickingAKeysDrawnIconTogglesItsDirection) {
    auto layer = Fixes();
    TSortForm form;
    form.SetLayer(layer.get());
    form.show();
    // The rows must really be drawn before the icon can be found by comparing pictures.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ListViewAvailable->setCurrentRow(1); // Animal
    form.AddClick();
    form.ListViewAvailable->setCurrentRow(2); // Day
    form.AddClick();
    ASSERT_EQ(KeysText(form.Keys()), "Animal+ Day+");
    TSortFieldList* list = form.ListViewSort;
    const QRect icon = DrawnIconRect(list, 1);
    ASSERT_FALSE(icon.isEmpty());
    // Anywhere on the arrow as drawn flips the key, and again back.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon.center());
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ Day-");
    // The bottom right of a QRect is its last pixel inside, so this and the next click test the
    // very corners of the icon.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon.bottomRight());
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ Day+");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon.topLeft());
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ Day-");
    // The name beside it selects the key and leaves its direction.
    const QRect nameRow = list->visualItemRect(list->item(0));
    // Four pixels in from the right edge is still on row 0 but away from its icon.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(nameRow.right() - 4, nameRow.center().y()));
    EXPECT_EQ(KeysText(form.Keys()), "Animal+ Day-");
    EXPECT_EQ(list->currentRow(), 0);
    QTest::mouseClick(form.ButtonApply, Qt::LeftButton);
    EXPECT_EQ(ColumnValues(*layer, "Animal"), (QStringList{"elk1", "elk1", "elk2", "elk2"}));
    EXPECT_EQ(ColumnValues(*layer, "Day"), (QStringList{"5", "2", "3", "1"}));
}

TEST(SortForm, AtMost256KeysAreSorted) {
    Reporter reporter;
    std::vector<Column> columns;
    std::vector<QByteArray> names;
    // The columns are given pointers into these byte arrays, so the names are kept for the whole
    // test.
    for (int i = 0; i < 257; ++i) names.push_back("C" + QByteArray::number(i));
    for (const QByteArray& n : names) columns.push_back({n.constData(), ftInteger});
    QStringList first, second;
    for (int i = 0; i < 257; ++i) {
        first << "2";
        // The two records are equal in every column but C255, where the second is lower. Only a
        // sort that reaches its 256th key swaps them.
        second << (i == 255 ? "1" : "2"); // the 256th key decides
    }
    auto layer = PointLayer("wide", columns, {first, second});
    TSortForm form;
    form.SetLayer(layer.get());
    form.ApplyClick();
    EXPECT_EQ(reporter.Messages(), QStringList{"No fields selected for sorting."});
    // Every column a key, in column order.
    for (const QByteArray& n : names) layer->Records()->SortKeys().Add(QString::fromLatin1(n), true);
    // All 257 stored keys are loaded; the limit applies when sorting, not when listing.
    form.SetLayer(layer.get());
    ASSERT_EQ(form.Keys().size(), 257u);
    reporter.rec().Clear();
    form.ApplyClick();
    EXPECT_EQ(reporter.Messages(), QStringList{"Too many fields to order at once."});
    // Too many keys refuse the sort as a whole. The order is unchanged, not sorted by the first
    // 256.
    EXPECT_EQ(ColumnValues(*layer, "C255"), (QStringList{"2", "1"}));
    // Row 256 is the last key, C256. Removing it leaves exactly 256 keys, C255 among them, and the
    // sort goes through.
    form.ListViewSort->setCurrentRow(256);
    form.RemoveClick();
    reporter.rec().Clear();
    form.ApplyClick();
    EXPECT_TRUE(reporter.Messages().isEmpty());
    EXPECT_EQ(ColumnValues(*layer, "C255"), (QStringList{"1", "2"}));
}

TEST(SortForm, TheDataTableFramesSortButtonOpensItOnTheFramesTable) {
    auto layer = Fixes();
    RegisterTableToolDialogs();
    TFrameKVRData frame;
    frame.DataGrid->SetDataFields(layer->Table());
    ASSERT_TRUE(frame.ToolButtonSort->isEnabled());
    QStringList listed;
    // The click below does not return until the modal dialog closes, so the work is queued first
    // and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<TSortForm*>(QApplication::activeModalWidget());
        // Without the dialog the list stays empty, and the comparison after the click fails.
        if (!open) return;
        listed = Items(open->ListViewAvailable);
        open->ListViewAvailable->setCurrentRow(1); // Animal
        open->AddClick();
        open->ButtonApply->click();
        open->ButtonClose->click();
    });
    frame.ToolButtonSort->click();
    EXPECT_EQ(listed, (QStringList{"A", "Animal", "B", "Day"}));
    EXPECT_EQ(ColumnValues(*layer, "Animal"), (QStringList{"elk1", "elk1", "elk2", "elk2"}));
    EXPECT_EQ(StoredText(*layer), "Animal+");
    // The registered tools are static and outlast this frame, so both are cleared for later tests.
    TFrameKVRData::RegisterTableTool(TFrameKVRData::ttFilter, nullptr);
    TFrameKVRData::RegisterTableTool(TFrameKVRData::ttSort, nullptr);
}
