// The two nearest-neighbour windows driven offscreen: a regular grid gives the
// uniform verdict with its table and histogram, "Plot Boundary" adds the
// boundary layer, "Use Shape" lists the canvas's polygon layers, the refined
// window reports its Monte Carlo counts and stops at the area message, and the
// enabling rules follow the choices.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/ui/NearestNeighborForms.h"

namespace {

using namespace geofix;

// Each test declares its Canvas before the form that uses it. Locals are destroyed in reverse
// order, so the form goes first and does not outlive the layers it was given.
struct Canvas {
    TKVRGISImage canvas;
    ~Canvas() {
        // Deleting a layer has to take it out of ShapeLists, or this loop would not end. The climb
        // to the topmost parent frees a nested layer through its root, so no child is deleted
        // ahead of its parent. The destructor body runs before the canvas member is destroyed, so
        // the list is still valid here.
        while (!canvas.ShapeLists.empty()) {
            TKVRShapeList* l = canvas.ShapeLists.front();
            while (l->Parent()) l = l->Parent();
            delete l;
        }
    }
    // The layer belongs to the canvas once added. The returned pointer is only for looking at it
    // and must not be deleted by the caller. The extent is recalculated after the last point and
    // before the canvas receives the layer.
    TKVRShapeList* Points(const QString& name, const std::vector<TDoublePoint>& pts) {
        auto* layer = new TKVRShapeList;
        layer->Name = name;
        layer->ShapeType = stPoint;
        for (const TDoublePoint& p : pts) AddPoint(*layer, p.X, p.Y);
        layer->RecalcExtent();
        canvas.AddShapeList(layer);
        return layer;
    }
};

// Coordinates run from 5 to 95 in both directions, so the extent is 90 by 90 and every point has
// its nearest neighbour exactly 10 away.
std::vector<TDoublePoint> Grid() {
    std::vector<TDoublePoint> g;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) g.push_back({5.0 + 10 * i, 5.0 + 10 * j});
    return g;
}

// Ticks the point layers and unticks all others, then emits the signal by hand because no button
// is clicked. Call it after SetCanvas, since it walks the layers the frame's legend already holds.
void TickAll(TFrameSelectedShapes* frame) {
    for (int i = 0; i < frame->KVRLegendList->ShapeListCount(); ++i)
        frame->KVRLegendList->GetShapeList(i)->AnalysisChecked = frame->KVRLegendList->GetShapeList(i)->ShapeType == stPoint;
    emit frame->SelectAllClicked();
}

QString Report(TNearestNeighborFormBase& form) { return form.ResultsForm->GetRichEdit()->toPlainText(); }

TEST(NearestNeighborDispersionForm, GridIsUniformWithTableChartAndPlottedBoundary) {
    Canvas c;
    c.Points(QStringLiteral("Grid"), Grid());
    TFormNearestNeigbhorDispersion form;
    form.SetCanvas(&c.canvas);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nearest Neighbor - Dispersion Analysis"));
    TickAll(form.FrameSelectedShapes);
    // The grid's own rectangle grown by 5 is the 100 by 100 square.
    form.EditBuffer->setValue(5);
    form.CheckBoxPlotBoundary->setChecked(true);
    ASSERT_TRUE(form.Calculate());
    const QString report = Report(form);
    EXPECT_TRUE(report.contains(QStringLiteral("Reject Null Hypothesis (Ho).  A uniform pattern is indicated."))) << report.toStdString();
    // The 100 by 100 square gives 0.5 * sqrt(10000 / 100) = 5.00. Without the buffer the 90 by 90
    // extent would give 4.50, so this line also shows that the buffer was applied.
    EXPECT_TRUE(report.contains(QStringLiteral("Expected Mean Distance\t5.00"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Z Probability for alpha 0.05\t1.96")));
    EXPECT_EQ(form.ResultsForm->FrameResults->TableCount(), 1);
    EXPECT_EQ(form.ResultsForm->FrameResults->ChartCount(), 1);
    EXPECT_TRUE(form.ResultsForm->isVisible());
    ASSERT_EQ(c.canvas.ShapeLists.size(), 2u);
    // The boundary is looked up by name, so the test does not depend on where the canvas inserts a
    // new layer.
    const auto boundary = std::find_if(c.canvas.ShapeLists.begin(), c.canvas.ShapeLists.end(),
                                       [](TKVRShapeList* l) { return l->Name == QStringLiteral("Grid Boundary"); });
    ASSERT_NE(boundary, c.canvas.ShapeLists.end());
    EXPECT_EQ((*boundary)->ShapeType, stPolygon);
    form.close();
}

TEST(NearestNeighborDispersionForm, EnablingAndUseShapeList) {
    Canvas c;
    c.Points(QStringLiteral("Pts"), Grid());
    auto* area = new TKVRShapeList;
    area->Name = QStringLiteral("Study Area");
    area->ShapeType = stPolygon;
    AddPolygon(*area, {Box(0, 0, 50, 50)});
    c.canvas.AddShapeList(area);
    TFormNearestNeigbhorDispersion form;
    form.SetCanvas(&c.canvas);
    // The canvas holds a point layer and a polygon layer, and only the polygon one may be offered
    // as a boundary.
    ASSERT_EQ(form.ComboBoxShapes->count(), 1);
    EXPECT_EQ(form.ComboBoxShapes->itemText(0), QStringLiteral("Study Area"));
    EXPECT_FALSE(form.SpinEditSampleSize->isEnabled());
    form.RadioButtonSample->setChecked(true);
    EXPECT_TRUE(form.SpinEditSampleSize->isEnabled());
    form.RadioButtonConvex->setChecked(true);
    EXPECT_FALSE(form.RadioButtonBuffer->isEnabled());
    EXPECT_TRUE(form.RadioButtonBuffer->isChecked());  // disabled, not unchecked
    EXPECT_FALSE(form.RadioButtonTorus->isEnabled());
    form.RadioButtonUseShape->setChecked(true);
    EXPECT_TRUE(form.ComboBoxShapes->isEnabled());
    EXPECT_FALSE(form.CheckBoxPlotBoundary->isEnabled());
    // Switches back from the sample chosen above, so that the expected distance below rests on all
    // the points.
    form.RadioButtonAllData->setChecked(true);
    TickAll(form.FrameSelectedShapes);
    // Grid coordinates 5 to 45 lie inside the study area, which leaves 5 * 5 = 25 points and 0.5 *
    // sqrt(2500 / 25) = 5.00. Counting all 100 points would give 2.50.
    ASSERT_TRUE(form.Calculate());
    // 25 grid points in the 50 by 50 study area, neither plotted nor freed.
    EXPECT_TRUE(Report(form).contains(QStringLiteral("Expected Mean Distance\t5.00"))) << Report(form).toStdString();
    EXPECT_EQ(c.canvas.ShapeLists.size(), 2u);
    EXPECT_EQ(area->ShapeCount(), 1);
}

TEST(NearestNeighborDispersionForm, TooFewPointsEndsTheReport) {
    Canvas c;
    c.Points(QStringLiteral("One"), {{1, 1}});
    c.Points(QStringLiteral("Many"), Grid());
    TFormNearestNeigbhorDispersion form;
    form.SetCanvas(&c.canvas);
    TickAll(form.FrameSelectedShapes);
    form.RadioButtonConvex->setChecked(true);
    // A layer that cannot be analysed is reported in the text, not through the return value, which
    // stays true.
    ASSERT_TRUE(form.Calculate());
    const QString report = Report(form);
    // The one-point layer has no area; the other layer is still analysed.
    EXPECT_TRUE(report.contains(QStringLiteral("Calcuation terminated."))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("A uniform pattern is indicated."))) << report.toStdString();
}

TEST(NearestNeighborRefinedForm, ReportsCountsAndStopsAtTheAreaMessage) {
    Canvas c;
    c.Points(QStringLiteral("Grid"), Grid());
    TFormNearestNeigbhorRefined form;
    form.SetCanvas(&c.canvas);
    EXPECT_FALSE(form.SpinEditPermutations->isEnabled());
    form.CheckBoxPermutations->setChecked(true);
    EXPECT_TRUE(form.SpinEditPermutations->isEnabled());
    // The count includes the observed pattern, so 20 permutations mean 19 simulated ones.
    form.SpinEditPermutations->setValue(20);
    TickAll(form.FrameSelectedShapes);
    // Seeding right before the calculation makes the simulated patterns repeatable.
    RandomGenerator::Seed(7);
    ASSERT_TRUE(form.Calculate());
    QString report = Report(form);
    EXPECT_TRUE(report.contains(QStringLiteral("Permutation count \t20"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Total point count [N] \t100")));
    EXPECT_TRUE(report.contains(QStringLiteral("Alpha value \t0.05")));
    // Only the label is checked, because the value depends on the random draws.
    EXPECT_TRUE(report.contains(QStringLiteral("Probability (p) \t")));

    Canvas line;
    line.Points(QStringLiteral("Line"), {{0, 0}, {1, 1}, {2, 2}});
    TFormNearestNeigbhorRefined other;
    other.SetCanvas(&line.canvas);
    // The hull is needed to reach the area message: the extent rectangle of these collinear points
    // would have an area of 2 * 2 = 4.
    other.RadioButtonConvex->setChecked(true);
    TickAll(other.FrameSelectedShapes);
    ASSERT_TRUE(other.Calculate());
    EXPECT_TRUE(Report(other).contains(QStringLiteral("Boundary area is 0.00.  Calcuation terminated.")))
        << Report(other).toStdString();
}

} // namespace
