// Harmonic-mean home ranges: node values and bilinear point values by hand,
// level thresholds, the contour pieces of single cells (skipped cell, saddle,
// axis-parallel piece), the grid coverage refusal, and a ring-shaped cloud
// whose contour has its hole subtracted, against R.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "homerange/HarmonicMeanFunctions.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "model/ShapeConstructor.h"
#include "spatialstats/GridDefinitionsUnit.h"

namespace {

using Recorder = TRecordingScope;

// A value grid of square cells of size d laid over the limits (half a cell of
// margin on each side), as the dialogs build it.
std::unique_ptr<TKVRShapeList> ValueGrid(double xmin, double ymin, double xmax, double ymax, double d) {
    TGridFunctions f;
    f.SetLimits({xmin, ymin, xmax, ymax});
    f.GridType = gtSquares;
    f.CenterDistance = d;
    auto grid = std::make_unique<TKVRShapeList>();
    grid->FileType = sftOther;
    grid->Role = 3;
    f.CreateGrid(grid.get());
    return grid;
}

TDoublePointArray Array(const std::vector<TDoublePoint>& points) {
    TDoublePointArray a;
    for (const TDoublePoint& p : points) a.Add(p);
    return a;
}

std::unique_ptr<TKVRShapeList> PointLayer(const std::vector<TDoublePoint>& points) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->Name = QStringLiteral("ring.shp");
    for (const TDoublePoint& p : points) (new TKVRPointShape(layer.get()))->SetXY(p.X, p.Y);
    return layer;
}

std::vector<TDoublePoint> Ring() {
    std::vector<TDoublePoint> points;
    for (int i = 0; i < 40; ++i) {
        const double a = 2 * M_PI * i / 40;
        points.push_back({500 + 100 * std::cos(a), 500 + 100 * std::sin(a)});
    }
    return points;
}

} // namespace

// Grid over (0.5, 0.5)-(5.5, 5.5) with cells of 1: 6 x 6 cells, nodes at
// x = 0..5, y = 6..1. Points (2,2), (4,4), (2,4). By hand: node (3,3) is √2
// from every point, value 1 + √2; node (2,4) is 0, 2 and 2 away, value
// 3 / (1 + 1/3 + 1/3) = 1.8, the smallest node value.
TEST(HarmonicMean, NodeValuesCentreAndPointValues) {
    auto grid = ValueGrid(0.5, 0.5, 5.5, 5.5, 1.0);
    THarmonicMean hm;
    hm.Grid = grid.get();
    const TDoublePointArray points = Array({{2, 2}, {4, 4}, {2, 4}});
    TGridValuesList nodes;
    TDoublePoint centre{};
    const double least = hm.HarmonicMeanGrid(centre, points, nodes);
    ASSERT_EQ(nodes.Count(), 6);
    ASSERT_EQ(nodes.Columns(), 6);
    EXPECT_NEAR(nodes[3][3], 1 + std::sqrt(2.0), 1e-12);  // row 3 is y = 3
    EXPECT_NEAR(nodes[2][2], 1.8, 1e-12);                  // (2, 4)
    EXPECT_NEAR(least, 1.8, 1e-12);
    EXPECT_EQ(centre.X, 2.0);
    EXPECT_EQ(centre.Y, 4.0);
    // Cell-centre grid: the mean of the four nodes around a cell.
    TGridValuesList centres;
    hm.CellCenterGrid(nodes, centres);
    ASSERT_EQ(centres.Count(), 5);
    ASSERT_EQ(centres.Columns(), 5);
    EXPECT_NEAR(centres[2][2], (nodes[2][2] + nodes[2][3] + nodes[3][2] + nodes[3][3]) / 4, 1e-12);
    // Bilinear: a point on a node takes the node's value; (2.25, 3.5) lies a
    // quarter across and half down the cell whose top-left node is (2, 4).
    std::vector<double> values;
    ASSERT_TRUE(hm.InterpolatePointValues(values, Array({{2, 4}, {3, 3}, {2.25, 3.5}}), nodes));
    EXPECT_NEAR(values[0], 1.8, 1e-12);
    EXPECT_NEAR(values[1], 1 + std::sqrt(2.0), 1e-12);
    const double expected = 0.75 * 0.5 * nodes[2][2] + 0.25 * 0.5 * nodes[2][3] + 0.25 * 0.5 * nodes[3][3] +
                            0.75 * 0.5 * nodes[3][2];
    EXPECT_NEAR(values[2], expected, 1e-12);
}

TEST(HarmonicMean, PointsOutsideTheInterpolatedCellsAreRefused) {
    Recorder recorder;
    auto grid = ValueGrid(0.5, 0.5, 5.5, 5.5, 1.0);
    THarmonicMean hm;
    hm.Grid = grid.get();
    TGridValuesList nodes;
    TDoublePoint centre{};
    hm.HarmonicMeanGrid(centre, Array({{2, 2}}), nodes);
    std::vector<double> values;
    // Nodes run x 0..5 and y 6..1: the last column (x > 5) and row (y < 1) of
    // cells have no far nodes; x = 5 and y = 1 are still inside.
    EXPECT_TRUE(hm.InterpolatePointValues(values, Array({{5, 1}, {0, 6}}), nodes));
    for (const TDoublePoint p : {TDoublePoint{5.5, 3}, TDoublePoint{3, 0.5}, TDoublePoint{-1, 3}, TDoublePoint{3, 7}})
        EXPECT_FALSE(hm.InterpolatePointValues(values, Array({{2, 2}, p}), nodes)) << p.X << ", " << p.Y;
    // The estimator refuses the layer with the message and makes nothing.
    auto layer = PointLayer({{2, 2}, {3, 3}, {5.5, 3}});
    TDoublePointArray points;
    layer->GetVisiblePoints(points);
    double total = -1;
    int placed = 0;
    hm.AddLayers = true;
    hm.PlaceLayer = [&](TKVRShapeList*, TKVRShapeList* l) { ++placed; delete l; };
    EXPECT_FALSE(hm.HarmonicMeanIsopleths(total, layer->Name, centre, layer.get(), points, QStringLiteral("95")));
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(recorder.Get().Messages.back(), QString::fromLatin1(SGridDoesNotCoverPoints));
    // A grid that is not a value grid raises.
    grid->Role = 0;
    EXPECT_THROW(hm.HarmonicMeanGrid(centre, points, nodes), EValueGridError);
}

TEST(HarmonicMean, LevelThresholdHoldsTheLevelsShareOfPoints) {
    std::vector<double> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(i);
    // ceil(n f) points lie at or below the threshold: 95 % of 10 -> 10, 50 % -> 5,
    // 70 % -> 7 (10 x 0.7 is 7.000000000000001 in floating point), 1 -> all.
    const struct { double level; double value; } cases[] = {{95, 10}, {50, 5}, {70, 7}, {75, 8}, {10, 1}, {1, 10}, {0.5, 5}};
    for (const auto& c : cases) EXPECT_EQ(THarmonicMean::LevelThreshold(ten, c.level), c.value) << c.level;
    EXPECT_EQ(THarmonicMean::LevelThreshold({4.0, 7.0, 9.0}, 50), 7.0);
}

// One cell (a 2 x 2 grid, cell (0, 0) contoured) with node and centre values set by hand.
TEST(Isoclines, ContourPiecesOfOneCell) {
    auto grid = ValueGrid(0.5, 0.5, 1.5, 1.5, 1.0);  // nodes (0, 2), (1, 2), (0, 1), (1, 1)
    TIsoclines iso;
    iso.Grid = grid.get();
    const auto pieces = [&](double tl, double tr, double br, double bl, double q, double x) {
        TGridValuesList nodes, centres;
        nodes.Add({tl, tr});
        nodes.Add({bl, br});
        centres.Add({q});
        TKVRShapePointArrayList parts;
        iso.ContourPolygons(nodes, centres, parts, x);
        std::vector<std::pair<TDoublePoint, TDoublePoint>> out;
        for (int i = 0; i < parts.GetCount(); ++i) {
            TDoublePoint a, b;
            parts.PartAt(i)->GetDoublePoint(0, a);
            parts.PartAt(i)->GetDoublePoint(1, b);
            out.push_back({a, b});
        }
        return out;
    };
    // Corners all below the threshold: nothing, even with the centre above it.
    EXPECT_TRUE(pieces(0, 0, 0, 0, 4, 1).empty());
    // Top row 0, bottom row 2, centre 1, threshold 0.5: one straight
    // axis-parallel line a quarter cell down (y = 1.75), in three pieces
    // (left, top and right triangles; the bottom one holds no crossing).
    const auto flat = pieces(0, 0, 2, 2, 1, 0.5);
    ASSERT_EQ(flat.size(), 3u);
    double xmin = 1, xmax = 0;
    for (const auto& [a, b] : flat) {
        EXPECT_DOUBLE_EQ(a.Y, 1.75);
        EXPECT_DOUBLE_EQ(b.Y, 1.75);
        xmin = std::min({xmin, a.X, b.X});
        xmax = std::max({xmax, a.X, b.X});
    }
    EXPECT_DOUBLE_EQ(xmin, 0.0);
    EXPECT_DOUBLE_EQ(xmax, 1.0);
    // Saddle: TL and BR high, TR and BL low, centre above the threshold. The
    // four pieces cut off the two low corners: two near (1, 2), two near (0, 1).
    const auto saddle = pieces(1, 0, 1, 0, 0.5, 0.4);
    ASSERT_EQ(saddle.size(), 4u);
    int nearTR = 0, nearBL = 0;
    for (const auto& [a, b] : saddle) {
        const double mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2;
        if (mx > 0.5 && my > 1.5) ++nearTR;
        if (mx < 0.5 && my < 1.5) ++nearBL;
    }
    EXPECT_EQ(nearTR, 2);
    EXPECT_EQ(nearBL, 2);
    // The top triangle's piece, by hand: centre edge to TR at t = 0.8 gives
    // (0.5 + 0.5 x 0.2, 2 - 0.5 x 0.8) = (0.6, 1.6); the top side at
    // t = 0.6 gives (0.6, 2).
    EXPECT_NEAR(saddle[0].first.X, 0.6, 1e-12);
    EXPECT_NEAR(saddle[0].first.Y, 1.6, 1e-12);
    EXPECT_NEAR(saddle[0].second.X, 0.6, 1e-12);
    EXPECT_NEAR(saddle[0].second.Y, 2.0, 1e-12);
}

// Forty points on a circle of radius 100 about (500, 500); grid of 10 over
// (300, 300)-(700, 700), nodes x, y = 295 + 10 k. Node values are low on the
// ring and rise towards the centre (100.9) and outwards, so the contour at 80
// is an annulus: an outer ring and a hole. R (marching squares on the same
// nodes; areas by sf/GEOS):
//   a <- 2*pi*(0:39)/40; px <- 500 + 100*cos(a); py <- 500 + 100*sin(a)
//   g <- 295 + 10*(0:40)
//   z <- outer(g, g, Vectorize(function(x, y) 40/sum(1/(sqrt((x-px)^2+(y-py)^2)+1))))
//   cl <- contourLines(g, g, z, levels = 80)
//   sapply(cl, function(l) st_area(st_polygon(list(rbind(cbind(l$x, l$y), c(l$x[1], l$y[1]))))))
//   -> 39311.4849443 (outer), 20187.7457138 (hole); annulus 19123.7392304
// The cell-centre triangles cut corners a little differently from marching
// squares: the areas agree within 1 %.
TEST(Isoclines, RingContourSubtractsItsHole) {
    auto grid = ValueGrid(300, 300, 700, 700, 10);
    THarmonicMean hm;
    hm.Grid = grid.get();
    TGridValuesList nodes, centres;
    TDoublePoint centre{};
    hm.HarmonicMeanGrid(centre, Array(Ring()), nodes);
    ASSERT_EQ(nodes.Count(), 41);
    hm.CellCenterGrid(nodes, centres);
    TKVRShapePointArrayList parts;
    hm.ContourPolygons(nodes, centres, parts, 80.0);
    TKVRShapeList target;
    TKVRShapeConstructor constructor;
    ASSERT_TRUE(constructor.LinesToPolygons(&target, parts, nullptr));
    ASSERT_EQ(target.ShapeCount(), 1);
    auto* polygon = dynamic_cast<TKVRPolygonShape*>(target.ShapeAt(0));
    ASSERT_NE(polygon, nullptr);
    ASSERT_EQ(polygon->PartCount(), 2);
    EXPECT_NEAR(double(polygon->PolygonArea()), 19123.7392304, 0.01 * 19123.7392304);
    EXPECT_NEAR(double(target.TotalArea()), 19123.7392304, 0.01 * 19123.7392304);
}

// Three levels make three layers named after the level and one centre layer;
// the 50 % contour of the ring holds half of its points inside.
TEST(HarmonicMean, IsoplethLayersNamesAndCentre) {
    auto grid = ValueGrid(300, 300, 700, 700, 10);
    auto layer = PointLayer(Ring());
    TDoublePointArray points;
    layer->GetVisiblePoints(points);
    THarmonicMean hm;
    hm.Grid = grid.get();
    hm.AddLayers = true;
    hm.AddCentre = true;
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    hm.PlaceLayer = [&](TKVRShapeList* source, TKVRShapeList* l) {
        EXPECT_EQ(source, layer.get());
        placed.emplace_back(l);
    };
    double total = 0;
    TDoublePoint centre{};
    ASSERT_TRUE(hm.HarmonicMeanIsopleths(total, layer->Name, centre, layer.get(), points, QStringLiteral("95, 75, 50")));
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0]->Name, QStringLiteral("ring 95% Harmonic Mean"));
    EXPECT_EQ(placed[1]->Name, QStringLiteral("ring Harmonic Mean Center"));
    EXPECT_EQ(placed[1]->ShapeCount(), 1);
    EXPECT_EQ(placed[2]->Name, QStringLiteral("ring 75% Harmonic Mean"));
    EXPECT_EQ(placed[3]->Name, QStringLiteral("ring 50% Harmonic Mean"));
    EXPECT_EQ(placed[0]->FieldNames(),
              (QStringList{"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"}));
    double sum = 0;
    for (TKVRShapeList* l : {placed[0].get(), placed[2].get(), placed[3].get()}) {
        EXPECT_GT(double(l->TotalArea()), 0.0) << l->Name.toStdString();
        sum += double(l->TotalArea());
    }
    EXPECT_NEAR(total, sum, 1e-6 * sum);
    // Nested: 95 % holds at least as much as 75 %, which holds as much as 50 %.
    EXPECT_GE(placed[0]->TotalArea(), placed[2]->TotalArea());
    EXPECT_GE(placed[2]->TotalArea(), placed[3]->TotalArea());
    // The minimum node is on the ring.
    EXPECT_NEAR(std::hypot(centre.X - 500, centre.Y - 500), 100, 10);
}

// Two smooth bumps on 100 x 100 nodes (x = c, y = 99 - r); the areas of the
// regions above each level from gdal_contour on the same values written as an
// ASCII grid whose cell centres are the nodes (areas by GEOS through OGR's
// SQLite dialect):
//   f = exp(-((x-40)^2+(y-50)^2)/(2*15^2)) + 0.7*exp(-((x-70)^2+(y-40)^2)/(2*10^2))
//   gdal_contour -p -fl 0.5 s.asc c.shp
//   ogrinfo -dialect sqlite -sql "select ST_Area(geometry) from c" c.shp
//   -> level 0.5: 1471.75021453252, level 0.8: 395.930735078911
TEST(Isoclines, AreasAgreeWithGdalContour) {
    TGridValuesList nodes, centres;
    for (int r = 0; r < 100; ++r) {
        std::vector<double> row;
        for (int c = 0; c < 100; ++c) {
            const double x = c, y = 99 - r;
            row.push_back(std::exp(-((x - 40) * (x - 40) + (y - 50) * (y - 50)) / (2 * 15.0 * 15.0)) +
                          0.7 * std::exp(-((x - 70) * (x - 70) + (y - 40) * (y - 40)) / (2 * 10.0 * 10.0)));
        }
        nodes.Add(std::move(row));
    }
    const TSquareGridLayout layout = TSquareGridLayout::Regular(0, 99, 1.0, 100, 100);
    TIsoclines iso;
    iso.CellCenterGrid(nodes, centres);
    for (const auto& [level, area] : {std::pair{0.5, 1471.75021453252}, std::pair{0.8, 395.930735078911}}) {
        TKVRShapePointArrayList parts;
        iso.ContourPolygons(layout, nodes, centres, parts, level);
        TKVRShapeList target;
        TKVRShapeConstructor constructor;
        ASSERT_TRUE(constructor.LinesToPolygons(&target, parts, nullptr)) << level;
        EXPECT_NEAR(double(target.TotalArea()), area, 0.01 * area) << level;
    }
}

// The one-level entry of other dialogs fills the caller's layer without
// naming it, with the same polygon as the layer of that level.
TEST(HarmonicMean, ContourEntryFillsTheCallersLayer) {
    Recorder recorder;
    auto grid = ValueGrid(300, 300, 700, 700, 10);
    auto layer = PointLayer(Ring());
    THarmonicMean hm;
    TKVRShapeList target;
    ASSERT_TRUE(hm.HarmonicMeanContour(75, layer.get(), grid.get(), &target));
    EXPECT_TRUE(target.Name.isEmpty());
    EXPECT_FALSE(hm.AddLayers);
    TDoublePointArray points;
    layer->GetVisiblePoints(points);
    THarmonicMean full;
    full.Grid = grid.get();
    full.AddLayers = true;
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    full.PlaceLayer = [&](TKVRShapeList*, TKVRShapeList* l) { placed.emplace_back(l); };
    double total = 0;
    TDoublePoint centre{};
    ASSERT_TRUE(full.HarmonicMeanIsopleths(total, layer->Name, centre, layer.get(), points, QStringLiteral("75")));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(double(target.TotalArea()), double(placed[0]->TotalArea()), 1e-9 * total);
    // A source with points outside the grid's interpolated cells: refused.
    auto outside = PointLayer({{500, 500}, {710, 500}, {500, 600}});
    TKVRShapeList other;
    EXPECT_FALSE(hm.HarmonicMeanContour(75, outside.get(), grid.get(), &other));
    EXPECT_EQ(other.ShapeCount(), 0);
}
