// The "Grid Definitions" dialog offscreen: cell size and area, limits from the
// layers, the confinement drop-down, and Create Grid adding layers to a canvas.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include "display/DataFileList.h"
#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

using namespace geofix;

TEST(GridDefinitionsForm, SizeAreaAndTypeFollowEachOther) {
    TGridDefinitionsForm form;
    EXPECT_EQ(TGridDefinitionsForm::Current(), &form);
    form.GridTypeBox->setCurrentIndex(gtSquares);
    form.CenterDistanceEdit->setValue(50);
    EXPECT_NEAR(form.QuadratAreaEdit->value(), 2500, 1e-9);
    form.QuadratAreaEdit->setValue(10000);
    EXPECT_NEAR(form.CenterDistanceEdit->value(), 100, 1e-6);
    EXPECT_NEAR(form.GridFunctions->CenterDistance, 100, 1e-6);
    form.GridTypeBox->setCurrentIndex(gtHexagons);
    EXPECT_NEAR(form.QuadratAreaEdit->value(), 8660.254038, 1e-6);
    EXPECT_EQ(form.GridFunctions->GridType, gtHexagons);
}

TEST(GridDefinitionsForm, LimitsFromTheLayersAndBuffer) {
    TKVRShapeList points;
    points.ShapeType = stPoint;
    for (int i = 0; i < 200; ++i) AddPoint(points, (i % 20) * 1000.0 / 19, (i / 20) * 1000.0 / 9);
    TDataFileList list;
    list.AddLayer(&points);
    TGridDefinitionsForm form;
    form.GridTypeBox->setCurrentIndex(gtSquares);
    form.WarnLimitsBox->setChecked(true);
    form.SetDataFileList(&list);
    // The first list runs "Optimize": 100 for 200 points over 1000 x 1000.
    EXPECT_NEAR(form.CenterDistanceEdit->value(), 100, 1e-9);
    EXPECT_TRUE(form.LimitsChanged);
    EXPECT_EQ(form.MinXEdit->value(), -50);
    EXPECT_EQ(form.MaxYEdit->value(), 1050);
    form.BufferCountEdit->setValue(2);
    EXPECT_EQ(form.MinXEdit->value(), -250);
    form.SetDataFileList(&list);
    EXPECT_FALSE(form.LimitsChanged);
}

TEST(GridDefinitionsForm, CreateGridAddsLayersAndConfines) {
    TKVRGISImage canvas;
    auto* cover = new TKVRShapeList();
    cover->ShapeType = stPolygon;
    cover->Name = QStringLiteral("Cover");
    AddPolygon(*cover, {Box(0, 0, 400, 400)});
    canvas.AddShapeList(cover);
    TGridDefinitionsForm form;
    form.DialogMode = false;
    form.SetImage(&canvas);
    ASSERT_EQ(form.ConfinementModel->rowCount(), 1);
    EXPECT_EQ(form.ConfinementModel->item(0, 1)->text(), QStringLiteral("Cover"));
    form.show();
    EXPECT_TRUE(form.Pages->isTabVisible(4));
    // The drop-down of the first column writes the choice and one confinement.
    form.Pages->setCurrentIndex(4);
    const QModelIndex cell = form.ConfinementModel->index(0, 0);
    form.ConfinementTable->setCurrentIndex(cell);
    form.ConfinementTable->edit(cell);
    auto* box = form.ConfinementTable->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(ckInclusive);
    QMetaObject::invokeMethod(form.ConfinementTable, "commitData", Q_ARG(QWidget*, box));
    box->setCurrentIndex(ckContained);
    QMetaObject::invokeMethod(form.ConfinementTable, "commitData", Q_ARG(QWidget*, box));
    EXPECT_EQ(form.ConfinementModel->item(0, 0)->text(), QStringLiteral("Contained"));
    ASSERT_EQ(form.GridFunctions->Confinements.size(), 1u);

    form.GridTypeBox->setCurrentIndex(gtSquares);
    form.CenterDistanceEdit->setValue(100);
    form.MinXEdit->setValue(0);
    form.MinYEdit->setValue(0);
    form.MaxXEdit->setValue(1000);
    form.MaxYEdit->setValue(1000);
    const int before = canvas.LayerCount();
    form.ApplyButton->click();
    ASSERT_NE(form.LastGrid, nullptr);
    EXPECT_EQ(canvas.LayerCount(), before + 1);
    EXPECT_EQ(form.LastGrid->ShapeCount(), 9); // the squares wholly inside the cover
    EXPECT_TRUE(form.isVisible());             // stays open for further grids

    // A failed grid shows its error and adds nothing.
    auto owned = std::make_unique<TRecordingReporter>();
    TRecordingReporter& recorder = *owned;
    auto previous = SetErrorReporter(std::move(owned));
    form.CenterDistanceEdit->setValue(1e-6);
    form.ApplyButton->click();
    EXPECT_EQ(form.LastGrid, nullptr);
    EXPECT_EQ(canvas.LayerCount(), before + 1);
    ASSERT_FALSE(recorder.Messages.empty());
    EXPECT_TRUE(recorder.Messages.back().contains(QStringLiteral("limit of 4000000 cells")));
    SetErrorReporter(std::move(previous));
    form.close();
    EXPECT_FALSE(form.Pages->isTabVisible(4));
    // Layers outlive the canvas; the program closes them, the test frees them.
    for (int i = canvas.LayerCount() - 1; i >= 0; --i) delete canvas.GetShapeList(i);
}

TEST(GridDefinitionsForm, ApplyInDialogModeCloses) {
    TGridDefinitionsForm form;
    form.show();
    form.ShowBoundaryBox->setChecked(false);
    form.ApplyButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.GridFunctions->ShowBoundary);
}

// The limit edits show the grid's widened limits; "&Apply" keeps the layers'
// own limits (widening them again would grow the grid by the buffer twice)
// unless the user typed limits of his own.
TEST(GridDefinitionsForm, ApplyKeepsTheLayersLimits) {
    TKVRShapeList points;
    points.ShapeType = stPoint;
    for (int i = 0; i < 200; ++i) AddPoint(points, (i % 20) * 1000.0 / 19, (i / 20) * 1000.0 / 9);
    TDataFileList list;
    list.AddLayer(&points);
    TGridDefinitionsForm form;
    form.GridTypeBox->setCurrentIndex(gtSquares);
    form.SetDataFileList(&list);
    form.show();
    form.BufferCountEdit->setValue(10);
    form.CenterDistanceEdit->setValue(50);
    EXPECT_EQ(form.MinXEdit->value(), -525);  // 10.5 cells of 50 around the points
    form.Apply();
    EXPECT_EQ(form.GridFunctions->Limits.XMin, 0);
    EXPECT_EQ(form.GridFunctions->Limits.YMax, 1000);
    form.show();
    form.MaxXEdit->setValue(2000);
    form.Apply();
    EXPECT_EQ(form.GridFunctions->Limits.XMax, 2000);
    form.DataFileList = nullptr;
    form.GridFunctions->DataFileList = nullptr;
}
