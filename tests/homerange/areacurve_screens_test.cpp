// The area-curve chart window on a real X server (run under Xvfb by ctest):
// the curve is drawn in the layer's pen colour. The picture is saved to
// OSTREL_SCREENSHOT_DIR when that is set.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <random>

#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/SampleSizeAreaCurvesForm.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

// Takes one layer from points to picture: a seeded cloud of 60 points goes onto a canvas, the form
// calculates its curve, and the single chart window is grabbed as an image whose strongly red
// pixels are counted. The count is declared outside the inner block so that the form is destroyed
// before the layer is deleted and the earlier error reporter is put back.
TEST(AreaCurveScreens, CurveDrawnInTheLayersColour) {
    auto previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    TKVRGISImage canvas;
    auto* deer = new TKVRShapeList();
    deer->ShapeType = stPoint;
    deer->Name = QStringLiteral("deer.shp");
    deer->Styles().Pen.Color = 0x000000FF;  // red
    std::mt19937_64 gen(5);
    std::normal_distribution<double> d(0.0, 100.0);
    for (int i = 0; i < 60; ++i) (new TKVRPointShape(deer))->SetXY(d(gen), d(gen));
    canvas.AddShapeList(deer);
    int red = 0;
    {
        TFormSampleSizeAreaCurves form;
        form.SetCanvas(&canvas);
        deer->AnalysisChecked = true;
        form.BitBtnCalculateClick();
        ASSERT_EQ(form.ChartWindows().size(), 1u);
        TFormFloatingCharts* window = form.ChartWindows()[0];
        window->resize(640, 480);
        window->show();
        // Showing and resizing only queue events, so the loop is turned a few times before the
        // window is grabbed.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        const QByteArray dir = qgetenv("OSTREL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/areacurve.png"));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The bool adds 0 or 1. A white background pixel has red 255 but fails on green
                // and blue.
                red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
    }
    EXPECT_GT(red, 100);
    delete deer;
    SetErrorReporter(std::move(previous));
}
