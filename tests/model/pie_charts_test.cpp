// Pie-chart symbols: radii, slice table, slice geometry and the key.
#include <gtest/gtest.h>

#include "model/PieCharts.h"
#include "support/geometry_fixtures.h"

#include <QImage>
#include <QPainter>

using namespace geofix;

// MinRadius never ends up above MaxRadius: each setter cuts its argument to the other bound, so 40
// against a maximum of 30 becomes 30.
TEST(PieCharts, RadiusSettersKeepOrder) {
    TKVRPieCharts pies;
    EXPECT_EQ(pies.MinRadius, 10);
    EXPECT_EQ(pies.MaxRadius, 30);
    pies.SetMinRadius(40);
    EXPECT_EQ(pies.MinRadius, 30);
    // The minimum has to come down first. While it stood at 30, the next call would be cut to 30
    // instead of 10.
    pies.SetMinRadius(10);
    pies.SetMaxRadius(5);
    EXPECT_EQ(pies.MaxRadius, 10);
    pies.SetMaxRadius(0);
    EXPECT_EQ(pies.MaxRadius, pies.MinRadius);
    // Slice colours repeat, with index 9 giving the same colour as index 0.
    EXPECT_EQ(TKVRPieCharts::SliceColor(9), TKVRPieCharts::SliceColor(0));
    EXPECT_EQ(TKVRPieCharts::SliceColor(2), 0xFF0000u);
    // Splitting neither trims nor drops anything: the space before B stays, and the trailing comma
    // yields an empty last name.
    EXPECT_EQ(TKVRPieCharts::SplitNames(QStringLiteral("A, B,")), (QStringList{"A", " B", ""}));
}

TEST(PieCharts, FieldListBuildsTheSliceTable) {
    TKVRPieCharts pies;
    pies.SetFieldList(QStringLiteral("AREA,PERIMETER"));
    // One column for the total comes first, then one per listed field. Value columns are numbered
    // by position and do not take the source names.
    ASSERT_EQ(pies.SliceTable()->FieldCount(), 3);
    EXPECT_EQ(pies.SliceTable()->Fields(0)->Name(), QStringLiteral("SliceTotals"));
    EXPECT_EQ(pies.SliceTable()->Fields(1)->Name(), QStringLiteral("SliceValue0"));
    EXPECT_EQ(pies.SliceTable()->Fields(2)->Name(), QStringLiteral("SliceValue1"));
    EXPECT_EQ(pies.SliceTable()->RecordCount(), 0);
}

TEST(PieCharts, DrawsPiesByTotalAndTheKey) {
    TKVRShapeList layer;
    AddColumn(layer, "A", ftFloat);
    AddColumn(layer, "B", ftFloat);
    // Each row gives x and the values of A and B, for totals of 50, 100, 10 and 0.
    const struct { double x, a, b; } rows[] = {{25, 25, 25}, {100, 50, 50}, {160, 10, 0}, {190, 0, 0}};
    for (const auto& r : rows) {
        TKVRPointShape* p = AddPoint(layer, r.x, 50);
        SetCell(layer, p, "A", QString::number(r.a));
        SetCell(layer, p, "B", QString::number(r.b));
    }
    TKVRPieCharts pies;
    pies.SetShapeList(&layer);
    pies.SetFieldList(QStringLiteral("A,B"));
    pies.Active = true;
    TMapView v;
    // The image is twice as high as the map at one unit per pixel, so pies centred on row 50 stay
    // clear of the key at row 150.
    v.XMin = 0; v.YMin = 0; v.XMax = 200; v.YMax = 100; v.Width = 200; v.Height = 200;
    v.UnitsPerPixelX = 1; v.UnitsPerPixelY = 1;
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before any pixel is read back.
        QPainter p(&img);
        p.setPen(Qt::NoPen);
        pies.Draw(v, p);
    }
    // The row that draws no pie still counts towards the range, so the minimum is 0 and not 10.
    EXPECT_EQ(pies.MinTotal, 0);
    EXPECT_EQ(pies.MaxTotal, 100);
    auto at = [&](int x, int y) { return img.pixelColor(x, y); };
    const QColor yellow(Qt::yellow), red(Qt::red), white(Qt::white);
    // Totals 50 and 100 against 0 .. 100: radii 20 and 30; equal halves,
    // the first on the right from twelve to six o'clock.
    EXPECT_EQ(at(25 + 10, 50), yellow);
    EXPECT_EQ(at(25 - 10, 50), red);
    // The same 25-pixel offset falls outside the radius of 20 here but inside the radius of 30 on
    // the next line.
    EXPECT_EQ(at(25 + 25, 50), white);
    EXPECT_EQ(at(100 + 25, 50), yellow);
    // The whole total in one slice: a full disc.
    EXPECT_EQ(at(160 - 10, 50), yellow);
    // A row totalling 0 draws no pie.
    EXPECT_EQ(at(190, 50), white);
    // The key: centre (MaxRadius + 40, Height - MaxRadius - 20).
    EXPECT_EQ(at(70 + 10, 150), yellow);
    EXPECT_EQ(at(70 - 10, 150), red);
}

TEST(PieCharts, NothingWithoutLayerOrTotals) {
    TKVRPieCharts pies;
    QImage img(50, 50, QImage::Format_RGB32);
    QPainter p(&img);
    pies.Draw(TMapView{}, p); // no layer: nothing, no crash
    // The result counts the slices drawn. A zero total returns 0 before any share of it could
    // matter.
    EXPECT_EQ(DrawPieSlices(p, {10, 10}, 5, {0, 0}, 0), 0);
    EXPECT_EQ(DrawPieSlices(p, {10, 10}, 5, {1, 1}, 2), 2);
}
