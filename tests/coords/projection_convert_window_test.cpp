// The "Convert Projections" window offscreen on a canvas with two ticked
// layers and one left out.
#include "coords/ui/ProjectionConvertForm.h"

#include "app/ProgramIniFile.h"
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
