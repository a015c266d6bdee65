// The canvas's extent arithmetic: empty box, corner normalisation, aspect fit
// and the view computed from a box.
#include <gtest/gtest.h>

#include "display/MapExtent.h"

namespace {

void ExpectBox(const TDoubleRect& r, double x0, double y0, double x1, double y1) {
    EXPECT_DOUBLE_EQ(r.XMin, x0);
    EXPECT_DOUBLE_EQ(r.YMin, y0);
    EXPECT_DOUBLE_EQ(r.XMax, x1);
    EXPECT_DOUBLE_EQ(r.YMax, y1);
}

TViewRequest Request(int w, int h, double fraction, TDoubleRect box) {
    TViewRequest r;
    r.Width = w;
    r.Height = h;
    r.Fraction = fraction;
    r.Box = box;
    r.Extent = box;
    return r;
}

} // namespace

TEST(MapExtent, EmptyBoxAndUnion) {
    EXPECT_DOUBLE_EQ(MapEmptyValue, 1.7e308 / 2.1);
    EXPECT_TRUE(IsEmptyMapBox(EmptyMapBox()));
    EXPECT_TRUE(IsEmptyMapBox(TDoubleRect{MapEmptyValue, 0, -MapEmptyValue, 5}));
    EXPECT_FALSE(IsEmptyMapBox(TDoubleRect{0, 0, 0, 0}));
    ExpectBox(UnionBox(EmptyMapBox(), TDoubleRect{1, 2, 3, 4}), 1, 2, 3, 4);
    ExpectBox(UnionBox(TDoubleRect{0, 0, 1, 1}, TDoubleRect{-1, 0.5, 0.5, 3}), -1, 0, 1, 3);
}

TEST(MapExtent, DragDirectionDoesNotMatter) {
    const TDoubleRect up = NormalizeBox(TDoubleRect{10, 20, 50, 80});   // bottom-left to top-right
    const TDoubleRect down = NormalizeBox(TDoubleRect{10, 80, 50, 20}); // top-left to bottom-right
    EXPECT_EQ(up, down);
    ExpectBox(NormalizeBox(TDoubleRect{50, 80, 10, 20}), 10, 20, 50, 80);
}

TEST(MapExtent, FitAspect) {
    struct Case { int w, h; TDoubleRect in, out; } cases[] = {
        {200, 200, {0, 0, 100, 50}, {0, -25, 100, 75}},     // wider box: y grows
        {400, 100, {0, 0, 100, 90}, {-130, 0, 230, 90}},    // y range kept, x grows
        {100, 100, {0, 0, 10, 100}, {-45, 0, 55, 100}},     // higher box: x grows
        {100, 400, {0, 0, 90, 100}, {0, -130, 90, 230}},    // x range kept, y grows
        {0, 100, {0, 0, 10, 20}, {0, 0, 10, 20}},           // no width: unchanged
        {100, 0, {0, 0, 10, 20}, {0, 0, 10, 20}},           // no height: unchanged, no division by zero
    };
    for (const Case& c : cases) {
        TDoubleRect box = c.in;
        FitAspect(c.w, c.h, box);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ExpectBox(box, c.out.XMin, c.out.YMin, c.out.XMax, c.out.YMax);
    }
}

TEST(MapExtent, ViewMarginAndScale) {
    TMapView v;
    v.OffsetX = 3;
    ASSERT_EQ(ComputeView(Request(200, 100, 0.0, {0, 0, 100, 50}), v), TViewResult::Computed);
    // No margin: the view is the aspect-fitted box itself.
    EXPECT_DOUBLE_EQ(v.XMin, 0);
    EXPECT_DOUBLE_EQ(v.XMax, 100);
    EXPECT_DOUBLE_EQ(v.UnitsPerPixelX, 0.5);
    EXPECT_DOUBLE_EQ(v.UnitsPerPixelY, 0.5);
    EXPECT_EQ(v.Width, 200);
    EXPECT_EQ(v.OffsetX, 3);

    TMapView five, one, negative;
    ComputeView(Request(200, 100, 0.05, {0, 0, 100, 50}), five);
    ComputeView(Request(200, 100, 1.0, {0, 0, 100, 50}), one);
    ComputeView(Request(200, 100, -0.2, {0, 0, 100, 50}), negative);
    EXPECT_DOUBLE_EQ(five.XMin, -5);
    EXPECT_DOUBLE_EQ(five.YMax, 52.5);
    EXPECT_DOUBLE_EQ(one.XMin, five.XMin);
    EXPECT_DOUBLE_EQ(negative.XMax, five.XMax);
}

TEST(MapExtent, ViewKeptOrFailed) {
    TMapView v;
    v.XMin = 7;
    EXPECT_EQ(ComputeView(Request(100, 100, 0, EmptyMapBox()), v), TViewResult::Kept);
    TViewRequest zoomed = Request(100, 100, 0, {0, 0, 20, 20});
    zoomed.Extent = TDoubleRect{5, 5, 15, 15};
    zoomed.ZoomLevel = 2;
    EXPECT_EQ(ComputeView(zoomed, v), TViewResult::Kept);
    EXPECT_EQ(ComputeView(Request(100, 100, 0.05, {-1.7e308, -1.7e308, 1.7e308, 1.7e308}), v), TViewResult::Failed);
    EXPECT_DOUBLE_EQ(v.XMin, 7);
    // Without a pixel size there is no scale.
    ASSERT_EQ(ComputeView(Request(0, 0, 0, {0, 0, 10, 10}), v), TViewResult::Computed);
    EXPECT_FALSE(ViewHasScale(v));
}
