// The "Convert Projections" window offscreen on a canvas with two ticked
// layers and one left out.
#include "coords/ui/ProjectionConvertForm.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"
#include "coords/ui/DatumsUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
std::unique_ptr<TKVRShapeList> PointLayer(double lon, double lat) {
    auto layer = std::make_unique<TKVRShapeList>();
    (new TKVRPointShape(layer.get()))->SetXY(lon, lat);
    return layer;
}
}  // namespace

TEST(ProjectionConvertWindow, ConvertsTheTickedLayers) {
    auto reporter = std::make_unique<TRecordingReporter>();
    auto previous = SetErrorReporter(std::move(reporter));
    QTemporaryDir dir;
    TRYNRegIniFile store(dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    TKVRGISImage canvas;
    canvas.resize(300, 200);
    auto a = PointLayer(-117.5, 34.2), b = PointLayer(-116.0, 35.0), c = PointLayer(-118.0, 34.0);
    canvas.AddShapeList(c.get());
    canvas.AddShapeList(b.get());
    canvas.AddShapeList(a.get());

    TFormProjectionConvert form(&canvas, nullptr, &store);
    form.show();
    EXPECT_FALSE(form.FrameSelectedShapes->CheckBoxCombineData->isVisible());
    EXPECT_TRUE(form.CheckBoxDoProjection->isChecked());
    EXPECT_FALSE(form.DBNumberEditEhHorizontal->isEnabled());
    form.CheckBoxHorizontal->setChecked(true);
    EXPECT_TRUE(form.DBNumberEditEhHorizontal->isEnabled());
    form.CheckBoxHorizontal->setChecked(false);

    TKVRTransformProjections& converter = form.Projections->Converter();
    converter.SetFromProjectionName(QStringLiteral("LatLon"));
    converter.SetToProjectionName(QStringLiteral("UTM"));
    converter.Target().SetUTMZone(11);
    converter.Target().SetUTMZoneFixed(true);
    form.ShowProjections();
    EXPECT_TRUE(form.EditFromProjection->text().contains(QLatin1Char('/')));

    a->AnalysisChecked = b->AnalysisChecked = true;
    form.Calculate();
    double x, y, z;
    // gdaltransform -s_srs EPSG:4326 -t_srs "+proj=utm +zone=11 +datum=WGS84 +approx"
    a->Points(0)->GetXYZ(x, y, z);
    EXPECT_NEAR(x, 453934.362642942, 1e-3);
    EXPECT_NEAR(y, 3784444.92250649, 1e-3);
    b->Points(0)->GetXYZ(x, y, z);
    EXPECT_NEAR(x, 591253.252833935, 1e-3);
    EXPECT_NEAR(y, 3873499.850848, 1e-3);
    c->Points(0)->GetXYZ(x, y, z);
    EXPECT_EQ(x, -118.0);  // not ticked
    SetErrorReporter(std::move(previous));
}

// Horizontal and vertical stretch, ticked together, each take their own mode
// and distance; with "Apply Projection Changes" cleared nothing is projected.
TEST(ProjectionConvertWindow, StretchUsesEachAxisOwnModeAndDistance) {
    QTemporaryDir dir;
    TRYNRegIniFile store(dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    TKVRGISImage canvas;
    canvas.resize(300, 200);
    auto layer = std::make_unique<TKVRShapeList>();
    (new TKVRPointShape(layer.get()))->SetXY(0, 0);
    (new TKVRPointShape(layer.get()))->SetXY(100, 50);
    (new TKVRPointShape(layer.get()))->SetXY(40, 20);
    canvas.AddShapeList(layer.get());

    TFormProjectionConvert form(&canvas, nullptr, &store);
    form.show();
    layer->AnalysisChecked = true;
    form.CheckBoxDoProjection->setChecked(false);
    form.CheckBoxHorizontal->setChecked(true);
    form.ComboBoxHorizontal->setCurrentIndex(1);  // East
    form.DBNumberEditEhHorizontal->setValue(10);
    form.CheckBoxVertical->setChecked(true);
    form.ComboBoxVertical->setCurrentIndex(2);  // South
    form.DBNumberEditEhVertical->setValue(5);
    form.Calculate();

    // East keeps the west edge and moves the east edge by 10 (factor 1.1);
    // South keeps the north edge and moves the south edge by 5 (factor 1.1).
    const struct {
        double x, y;
    } expected[] = {{0, -5}, {110, 50}, {44, 17}};
    for (int i = 0; i < 3; ++i) {
        double x, y, z;
        layer->Points(i)->GetXYZ(x, y, z);
        EXPECT_NEAR(x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(y, expected[i].y, 1e-9) << i;
    }
    const TDoubleRect e = layer->GetExtent();
    EXPECT_NEAR(e.XMax, 110, 1e-9);
    EXPECT_NEAR(e.YMin, -5, 1e-9);

    // Bidirectional on both axes grows each side by its own distance.
    form.CheckBoxVertical->setChecked(false);
    form.ComboBoxHorizontal->setCurrentIndex(0);
    form.DBNumberEditEhHorizontal->setValue(2);
    form.Calculate();
    const TDoubleRect b = layer->GetExtent();
    EXPECT_NEAR(b.XMin, -2, 1e-9);
    EXPECT_NEAR(b.XMax, 112, 1e-9);
    EXPECT_NEAR(b.YMin, -5, 1e-9);
    EXPECT_NEAR(b.YMax, 50, 1e-9);
}
