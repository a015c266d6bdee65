// The New Shape List, Available Shapes and Clean Shape dialogs, driven offscreen.
#include "data/ui/ShapeListTools.h"
#include "data/ui/FieldDefsUnit.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include "controls/RadioGroup.h"
#include "controls/SpinEditDouble.h"
#include <QButtonGroup>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The canvas receives only the raw pointer, while the unique_ptr in owned keeps the layer alive.
// The returned pointer stays good when owned grows, because growing the vector moves the
// unique_ptrs and not the layers.
TKVRShapeList* AddLayer(TKVRGISImage& canvas, const QString& name, TKVRShapeType type,
                        std::vector<std::unique_ptr<TKVRShapeList>>& owned) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->Name = name;
    layer->ShapeType = type;
    canvas.AddShapeList(layer.get());
    owned.push_back(std::move(layer));
    return owned.back().get();
}

// The new shape is handed its layer through TShapeOwner and no pointer comes back, so tests find
// it by index: the second line added is ShapeAt(1). All points go into a single part, in the order
// given.
void AddLine(TKVRShapeList& layer, std::initializer_list<std::pair<double, double>> points) {
    auto* s = new TKVRLineShape(TShapeOwner(&layer));
    auto part = std::make_unique<TKVRShapePointArray>();
    for (auto [x, y] : points) part->AddXY(x, y);
    s->AddPart(std::move(part));
}

} // namespace

TEST(NewShapeList, ProposesAFreeNameFollowsExistingTypesAndMakesPointLayers) {
    TKVRGISImage canvas;
    std::vector<std::unique_ptr<TKVRShapeList>> owned;
    AddLayer(canvas, QStringLiteral("New Shape 1"), stPoint, owned);
    AddLayer(canvas, QStringLiteral("Range"), stPolygon, owned);
    TNewShapeListForm form;
    form.SetCanvas(&canvas);
    form.show();
    // "New Shape 1" is taken by the first layer, so the proposal moves on to 2.
    EXPECT_EQ(form.ComboBoxAddTo->currentText(), QStringLiteral("New Shape 2"));
    EXPECT_TRUE(form.ButtonDefDataFields->isEnabled());
    // An existing polygon layer while "Points" is down presses "Polygons".
    form.ComboBoxAddTo->setCurrentIndex(form.ComboBoxAddTo->findText(QStringLiteral("Range")));
    EXPECT_TRUE(form.ToolButtonPolygons->isChecked());
    // An existing polygon layer gives 9 here, while the new point layer further down gives plain
    // 2.
    EXPECT_EQ(form.Kind(), 1 | 8);
    // Fields can be defined while the box holds a new name, as above, but not once it names an
    // existing layer.
    EXPECT_FALSE(form.ButtonDefDataFields->isEnabled());
    // A new point layer with X and Y names: two float columns of 6 decimals.
    form.ComboBoxAddTo->setEditText(QStringLiteral("Nests"));
    // "Polygons" is still down from the layer chosen before, so typing a new name must be followed
    // by this click to get points.
    form.ToolButtonPoints->click();
    EXPECT_EQ(form.Kind(), 2);
    form.EditXField->setText(QStringLiteral("EAST"));
    form.EditYField->setText(QStringLiteral("NORTH"));
    form.ButtonAccept->click();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    TKVRShapeList* made = canvas.ActiveShapeList();
    ASSERT_NE(made, nullptr);
    // The dialog leaves the new layer with the canvas as a bare pointer. The test takes it over
    // here, after the null check, so that it is deleted with the others.
    owned.emplace_back(made);
    EXPECT_EQ(made->Name, QStringLiteral("Nests"));
    EXPECT_EQ(made->ShapeType, stPoint);
    ASSERT_EQ(made->Table()->FieldCount(), 2);
    EXPECT_EQ(made->Table()->Fields(0)->Name(), QStringLiteral("EAST"));
    EXPECT_EQ(made->Table()->Fields(1)->FieldType(), ftFloat);
    EXPECT_EQ(made->Table()->Fields(1)->Decimals, 6);
    // The X name must reach the layer's file parameters as well as its table, or the two would
    // disagree about which column holds X.
    EXPECT_EQ(made->FileParameters().Variables().XVariable, QStringLiteral("EAST"));
    EXPECT_EQ(canvas.Mode(), moNewPoint);
}

TEST(AvailableShapes, ListsLayersOfTheTypeAndMakesANewOne) {
    TKVRGISImage canvas;
    std::vector<std::unique_ptr<TKVRShapeList>> owned;
    AddLayer(canvas, QStringLiteral("Roads"), stLine, owned);
    AddLayer(canvas, QStringLiteral("Rivers"), stLine, owned);
    AddLayer(canvas, QStringLiteral("Nests"), stPoint, owned);
    AddLayer(canvas, QStringLiteral("Range"), stPolygon, owned);
    TFormShapeListsOfType form;
    form.ShowListsOfType(stLine, &canvas);
    // Only Roads and Rivers match stLine; the point and polygon layers are left out.
    EXPECT_EQ(form.ListBoxShapeLists->count(), 2);
    EXPECT_FALSE(form.BitBtnApply->isEnabled());
    // Apply stays disabled until a row is chosen, so the row must be set before ShapeList() is
    // asked for a layer.
    form.ListBoxShapeLists->setCurrentRow(1);
    EXPECT_TRUE(form.BitBtnApply->isEnabled());
    TKVRShapeList* chosen = form.ShapeList();
    ASSERT_NE(chosen, nullptr);
    form.ShowListsOfType(stLine, &canvas); // chosen again next time
    EXPECT_EQ(form.ShapeList(), chosen);
    EXPECT_EQ(form.ListBoxShapeLists->currentRow(), 1);
    form.ShowListsOfType(stPoint, &canvas);
    EXPECT_TRUE(form.RadioGroupOrderType->isHidden());
    form.ShowListsOfType(stLine, &canvas);
    form.BitBtnNewShape->click();
    ASSERT_TRUE(form.ShapeListIsNew());
    EXPECT_EQ(form.ShapeList()->Name, QStringLiteral("Lines 5"));
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // The new layer comes out as a unique_ptr, so the test owns it from here on.
    std::unique_ptr<TKVRShapeList> made = form.TakeNewShapeList();
    EXPECT_EQ(made->ShapeType, stLine);
}

TEST(CleanShape, PreviewThenApplySnapsTheDanglingEnd) {
    TKVRGISImage canvas;
    std::vector<std::unique_ptr<TKVRShapeList>> owned;
    TKVRShapeList* lines = AddLayer(canvas, QStringLiteral("Tracks"), stLine, owned);
    AddLine(*lines, {{0, 0}, {10, 0}});
    // This line starts at (5, 0.5), half a unit above the first one, which runs along Y = 0. With
    // a distance of 1.0 the gap of 0.5 is within reach and the end should drop to Y = 0.
    AddLine(*lines, {{5, 0.5}, {5, 10}});
    AddLayer(canvas, QStringLiteral("Nests"), stPoint, owned);
    TFormCleanShape form;
    form.SetCanvas(&canvas);
    form.show();
    // The point layer is not offered for cleaning, so only Tracks is listed.
    EXPECT_EQ(form.ComboBoxShapes->count(), 1);
    EXPECT_FALSE(form.BitBtnApply->isEnabled());
    form.ComboBoxShapes->setCurrentIndex(0);
    EXPECT_EQ(form.LabelShapeType->text(), QStringLiteral("Lines"));
    EXPECT_FALSE(form.GroupBoxPolygons->isEnabled());
    form.SpinEditDoubleDistance->SetValue(1.0);
    // Counted after both layers are on the canvas, so the preview shows up as exactly one more and
    // its removal as a return to this number.
    const int before = canvas.LayerCount();
    form.BitBtnPreview->click();
    ASSERT_NE(form.PreviewLayer(), nullptr);
    EXPECT_EQ(canvas.LayerCount(), before + 1);
    auto* second = dynamic_cast<TKVRLineShape*>(lines->ShapeAt(1));
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->Part(0)->GetVertexXY(0).Y, 0.5); // the preview leaves the layer as it was
    form.BitBtnApply->click();
    EXPECT_EQ(form.PreviewLayer(), nullptr);
    EXPECT_EQ(canvas.LayerCount(), before);
    // The shape is looked up again so that the check does not depend on the pointer fetched before
    // Apply.
    second = dynamic_cast<TKVRLineShape*>(lines->ShapeAt(1));
    EXPECT_NEAR(second->Part(0)->GetVertexXY(0).Y, 0.0, 1e-9); // Apply after the preview snaps
    EXPECT_TRUE(lines->Modified);
}
