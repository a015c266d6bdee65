// The buffers dialog: spin and box rules, the ring plan, rings made on a real
// canvas (order, names, colours, areas against shapely), a combined layer,
// the point-only opener and the progress through the frame.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/ui/BufferUnit.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;
using namespace BufferRules;

namespace {

// Three layers on a canvas with the buffers dialog attached. Member order matters: members are
// destroyed in reverse, so the form goes before the layers and the canvas it uses, and the
// reporter goes last and still catches messages raised on the way.
struct BufferScene {
    Reporter reporter;
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas();
    std::unique_ptr<TKVRShapeList> roads = std::make_unique<TKVRShapeList>();
    std::unique_ptr<TKVRShapeList> nests = PointLayer("nests", {{"ID", ftInteger}}, {{"1"}, {"2"}});
    std::unique_ptr<TKVRShapeList> dens = PointLayer("dens", {{"ID", ftInteger}}, {{"1"}});
    TBufferForm form;
    QStringList progress;
    BufferScene() {
        // nests at (0, 0) and (150, 0); dens at (1000, 1000).
        nests->ShapeAt(1)->Record(); // keep the default
        // PointLayer puts point i at (i, i), so the points are moved here. The nests lie 150
        // apart: their circles of radius 100 overlap, while the den is too far off to touch them.
        static_cast<TKVRPointShape*>(nests->ShapeAt(0))->SetXY(0, 0);
        static_cast<TKVRPointShape*>(nests->ShapeAt(1))->SetXY(150, 0);
        static_cast<TKVRPointShape*>(dens->ShapeAt(0))->SetXY(1000, 1000);
        roads->Name = "roads";
        roads->ShapeType = stLine;
        geofix::AddLine(*roads, {{{0, 0}, {10, 10}}});
        canvas->AddShapeList(roads.get());
        canvas->AddShapeList(dens.get());
        canvas->AddShapeList(nests.get()); // top: nests, dens, roads
        form.Frame->AttachCanvas(canvas.get());
        // Keeps only the starting message of each piece of work, so the list shows the order in
        // which rings are made.
        form.Frame->OnProgress = [this](void*, TProgressStage stage, int percent, bool, const QRect&, const QString& msg) {
            if (stage == TProgressStage::psStarting) progress << msg;
        };
    }
    // Walks a copy of the list, since removing a layer changes the canvas's own. Rings made by the
    // dialog have no owner in the scene and are deleted here; the three source layers belong to
    // their unique_ptrs and must not be deleted twice.
    ~BufferScene() {
        for (TKVRShapeList* l : std::vector<TKVRShapeList*>(canvas->ShapeLists)) {
            canvas->RemoveShapeList(l);
            if (l != roads.get() && l != nests.get() && l != dens.get()) delete l;
        }
    }
    QStringList Order() const {
        QStringList names;
        for (TKVRShapeList* l : canvas->ShapeLists) names << l->Name;
        return names;
    }
    // Searches from the top and returns null when no layer has the name.
    TKVRShapeList* Layer(const QString& name) const {
        for (TKVRShapeList* l : canvas->ShapeLists)
            if (l->Name == name) return l;
        return nullptr;
    }
};

} // namespace

TEST(BufferRules, SpinsBoxesAndModes) {
    // Halves round to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
    EXPECT_EQ(RoundCount(2.5), 2);
    EXPECT_EQ(RoundCount(3.5), 4);
    // From a fraction the spin goes to the next whole number in its direction, not a full step
    // beyond: 2.7 goes up to 3 and 2.3 down to 2. The count stops at 1.
    EXPECT_EQ(CountUp(2.7), 3);
    EXPECT_EQ(CountDown(2.3), 2);
    EXPECT_EQ(CountDown(1), 1);
    // The radius moves by 100, and a step down from 100 stays there.
    EXPECT_EQ(RadiusDown(100), 100);
    EXPECT_EQ(RadiusDown(250), 150);
    EXPECT_EQ(RadiusUp(100), 200);
    const struct {
        const char *count, *radius;
        const char* message;
    } boxes[] = {{"3", "100", ""},
                 {"0", "100", "The Buffer Count must be a whole number of at least 1."},
                 {"2.5", "100", "The Buffer Count must be a whole number of at least 1."},
                 {"many", "100", "The Buffer Count must be a whole number of at least 1."},
                 {"3", "0", "The Buffer Radius must be a number above 0."},
                 {"3", "-50", "The Buffer Radius must be a number above 0."},
                 {"3", "far", "The Buffer Radius must be a number above 0."}};
    for (const auto& b : boxes) {
        int n = 0;
        double r = 0;
        QString message;
        EXPECT_EQ(ReadBoxes(b.count, b.radius, n, r, message), QString(b.message).isEmpty()) << b.count << " " << b.radius;
        EXPECT_EQ(message, b.message);
    }
    const struct {
        int type;
        bool merge, continuous;
        int index, mode;
    } modes[] = {{stPoint, false, true, 2, 3}, {stPoint, true, false, 2, 2}, {stMultipoint, true, true, 1, 1},
                 {stLine, true, false, 0, 3}, {stPolygon, false, true, 1, 1}};
    // Both point rows pass index 2 yet expect 3 and 2, so there the two flags decide. The line row
    // expects 3 although its index is 0, and the polygon row gets its index back.
    for (const auto& m : modes) EXPECT_EQ(BufferMode(m.type, m.merge, m.continuous, m.index), m.mode);
}

TEST(BufferRules, RingPlanLargestFirstInnermostInTheStartColour) {
    // The plan runs from the outermost ring inwards: 300, 200, 100. Layers made in this order can
    // each be put above the one before, so a large ring never hides a smaller one.
    const auto rings = PlanRings("nests", 3, 100, true, 0x00FFFF, 0xFF00FF, false, 0, 0xFFFFFF);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0].Name, "nests Buffer 300");
    EXPECT_EQ(rings[2].Name, "nests Buffer 100");
    EXPECT_EQ(rings[2].BrushColor, 0x00FFFFu);
    TKVRShapeColors ramp;
    ramp.StartColor = 0x00FFFF;
    ramp.EndColor = 0xFF00FF;
    ramp.SetSteps(3);
    // The colour ramp counts from the innermost ring and the plan from the outermost, hence 2 - k:
    // step 0 belongs to rings[2].
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rings[size_t(2 - k)].BrushColor, ramp.GetColor(k));
    // Without a boundary the pen takes the fill colour, so no outline shows.
    for (const auto& r : rings) EXPECT_EQ(r.PenColor, r.BrushColor);
    // The reverse case, no fill but a boundary: the brush takes the background white and the pen
    // the boundary colour. The radius keeps its fraction in the name.
    const auto framed = PlanRings("nests", 1, 2.5, false, 0x00FFFF, 0xFF00FF, true, 0x000080, 0xFFFFFF);
    EXPECT_EQ(framed[0].Name, "nests Buffer 2.5");
    EXPECT_EQ(framed[0].BrushColor, 0xFFFFFFu);
    EXPECT_EQ(framed[0].PenColor, 0x000080u);
}

// Ring areas: the union of the two nests' 51-vertex circles (vertices every 7
// degrees from 1 degree, as the buffer builds them), from shapely 1.8:
//   python3 -c "import math; from shapely.geometry import Polygon; from shapely.ops import unary_union
//   c=lambda x,r: Polygon([(x+r*math.cos(math.radians(7*i)+math.pi/180), r*math.sin(math.radians(7*i)+math.pi/180))
//                         for i in range(51)])
//   print([unary_union([c(0,r),c(150,r)]).area for r in (100,200,300)])"
TEST(BufferForm, ThreeRingsOf100GoBelowTheirSourceLargestLowest) {
    BufferScene s;
    s.form.show();
    s.nests->AnalysisChecked = true;
    s.form.EditCount->setText("3");
    s.form.EditRadius->setText("100");
    s.form.CheckFill->setChecked(true);
    ASSERT_TRUE(s.form.Calculate());
    // The rings stand directly below their source and above the other layers. They are made
    // largest first, as the progress messages show, and the smallest ends uppermost.
    EXPECT_EQ(s.Order(), (QStringList{"nests", "nests Buffer 100", "nests Buffer 200", "nests Buffer 300", "dens", "roads"}));
    EXPECT_EQ(s.progress, (QStringList{"nests Buffer 300...", "nests Buffer 200...", "nests Buffer 100..."}));
    const struct {
        const char* name;
        double area;
    } expected[] = {{"nests Buffer 100", 58176.28079337404}, {"nests Buffer 200", 183827.22095483536},
                    {"nests Buffer 300", 370959.27369120705}};
    for (const auto& e : expected) {
        TKVRShapeList* ring = s.Layer(e.name);
        ASSERT_NE(ring, nullptr) << e.name;
        EXPECT_EQ(ring->ShapeType, stPolygon);
        EXPECT_EQ(ring->FileName, e.name);
        EXPECT_EQ(ring->Parent(), nullptr);
        EXPECT_EQ(ring->ShapeCount(), 1); // the two circles dissolved
        // A divisor of 1 leaves the area in square map units, as in the expected figures.
        ring->SetAreaDivisor(1);
        // The tolerance is relative, about 0.06 for the smallest ring. Two undissolved circles of
        // radius 100 would give about 62671 instead of 58176, so an overlap counted twice fails
        // here.
        EXPECT_NEAR(double(ring->TotalArea()), e.area, 1e-6 * e.area) << e.name;
        EXPECT_EQ(ring->Styles().Pen.Color, ring->Styles().Brush.GetColor());
    }
    EXPECT_EQ(s.Layer("nests Buffer 100")->Styles().Brush.GetColor(), 0x00FFFFu);
}

// Combined data has no single source layer to sit below, so its rings go above everything. The
// radius box is left alone, and the names show that it starts at 100.
TEST(BufferForm, ACombinedLayersRingsGoOnTop) {
    BufferScene s;
    s.form.show();
    s.nests->AnalysisChecked = s.dens->AnalysisChecked = true;
    s.form.Frame->CheckBoxCombineData->setChecked(true);
    s.form.EditCount->setText("2");
    s.form.CheckBoundary->setChecked(true);
    ASSERT_TRUE(s.form.Calculate());
    EXPECT_EQ(s.Order(), (QStringList{"Combined Data Buffer 100", "Combined Data Buffer 200", "nests", "dens", "roads"}));
    // The nests' union and the den's circle apart (shapely as above, with c(1000,1000,100) added):
    TKVRShapeList* inner = s.Layer("Combined Data Buffer 100");
    inner->SetAreaDivisor(1);
    // The den adds one whole 51-vertex circle: 58176.28 + 31335.58 = 89511.86. A true circle would
    // add 31415.93.
    EXPECT_NEAR(double(inner->TotalArea()), 89511.85753299555, 0.1);
    EXPECT_EQ(s.Layer("Combined Data Buffer 100")->Styles().Pen.Color, 0u);
}

// Each refused calculation reports one message, and the reporter records it instead of a dialog
// waiting for an answer. The canvas must still hold just its three layers.
TEST(BufferForm, BadBoxesMakeNothingAndSaySo) {
    BufferScene s;
    s.nests->AnalysisChecked = true;
    s.form.EditCount->setText("0");
    EXPECT_FALSE(s.form.Calculate());
    s.form.EditCount->setText("2");
    s.form.EditRadius->setText("-1");
    EXPECT_FALSE(s.form.Calculate());
    EXPECT_EQ(s.reporter.Messages(), (QStringList{"The Buffer Count must be a whole number of at least 1.",
                                                  "The Buffer Radius must be a number above 0."}));
    EXPECT_EQ(s.canvas->ShapeLists.size(), 3u);
    // The spin buttons and leaving the count box.
    s.form.EditCount->setText("1");
    s.form.CountDown->click();
    EXPECT_EQ(s.form.EditCount->text(), "1");
    s.form.EditRadius->setText("100");
    s.form.RadiusDown->click();
    EXPECT_EQ(s.form.EditRadius->text(), "100");
    s.form.EditCount->setText("2.5");
    // Leaving the box rounds like RoundCount, so 2.5 becomes 2.
    s.form.CountLeft();
    EXPECT_EQ(s.form.EditCount->text(), "2");
}

TEST(BufferForm, DataPointBufferListsPointsOnlyAndHidesPolygonBuffer) {
    BufferScene s;
    s.form.SetPointMode();
    // Shown first, because a child of a hidden form is never visible and the next check would pass
    // for the wrong reason.
    s.form.show();
    EXPECT_FALSE(s.form.GroupPolygonBuffer->isVisible());
    EXPECT_EQ(s.form.Frame->KVRLegendList->ItemNames(), (QStringList{"nests", "dens"}));
    // A second scene without point mode is the control: there the line layer is listed too. Its
    // reporter replaces the first one's and puts it back when destroyed, which works because the
    // scenes end in reverse order.
    BufferScene all;
    EXPECT_EQ(all.form.Frame->KVRLegendList->ItemNames(), (QStringList{"nests", "dens", "roads"}));
}
