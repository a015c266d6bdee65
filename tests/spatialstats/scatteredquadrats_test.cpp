// Scattered circular quadrats: placement, trials under confinements, continuous
// centres, cancelling, and points counted per circle against shapely.
#include <gtest/gtest.h>

#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ScatteredQuadrats.h"

#include <cmath>
#include <set>

using namespace geofix;

TEST(ScatteredQuadrats, OneTrialWithoutConfinements) {
    RandomGenerator::Seed(1);
    TGridFunctions grid;
    grid.SetLimits({0, 0, 1000, 500});
    TKVRShapeList points, quadrats;
    points.Name = QStringLiteral("Nests");
    TScatteredQuadratSettings s;
    s.Count = 25;
    s.Radius = 10;
    EXPECT_EQ(BuildScatteredQuadrats(0, &points, &quadrats, grid, s), 1);
    EXPECT_EQ(quadrats.ShapeCount(), 25);
    EXPECT_EQ(quadrats.Name, QStringLiteral("Nests Scattered Quadrats"));
    EXPECT_TRUE(quadrats.Table()->FieldByName(QStringLiteral("CellValue")));
    const auto* circle = PolygonAt(quadrats, 0);
    EXPECT_EQ(circle->Part(0)->GetCount(), 91);
    for (int i = 0; i < 25; ++i) {
        const TDoublePoint c = PolygonAt(quadrats, i)->Part(0)->GetCentroid();
        EXPECT_GE(c.X, 0);
        EXPECT_LT(c.X, 1000);
        EXPECT_GE(c.Y, 0);
        EXPECT_LT(c.Y, 500);
    }
}

TEST(ScatteredQuadrats, OverrunUnderAnExclusiveCover) {
    TKVRShapeList cover;
    cover.ShapeType = stPolygon;
    AddPolygon(cover, {Box(-100, -100, 200, 200)});
    TGridFunctions grid;
    grid.SetLimits({0, 0, 100, 100});
    grid.SetConfinement(&cover, ckExclusive);
    TKVRShapeList points, quadrats;
    TScatteredQuadratSettings s;
    s.Count = 3;
    s.Radius = 5;
    try {
        BuildScatteredQuadrats(1, &points, &quadrats, grid, s);
        FAIL() << "no overrun";
    } catch (const EConfineGridOverrunError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Confine grid overrun error.  Could not create requested grid "
                                              "confinment after 30 trials."));
    }
    // Half covered: circles are kept one by one until there are enough.
    TKVRShapeList half;
    half.ShapeType = stPolygon;
    AddPolygon(half, {Box(-100, -100, 50, 200)});
    TGridFunctions halfGrid;
    halfGrid.SetLimits({0, 0, 100, 100});
    halfGrid.SetConfinement(&half, ckExclusive);
    RandomGenerator::Seed(5);
    s.Count = 20;
    s.Radius = 1;
    const int trials = BuildScatteredQuadrats(1, &points, &quadrats, halfGrid, s);
    EXPECT_GT(trials, 1);
    ASSERT_EQ(quadrats.ShapeCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_GT(PolygonAt(quadrats, i)->Part(0)->GetCentroid().X, 51.0) << i;
}

TEST(ScatteredQuadrats, CentresAreContinuousOnDegreeLimits) {
    RandomGenerator::Seed(9);
    TGridFunctions grid;
    grid.SetLimits({-120.5, 45.2, -120.0, 45.3}); // half a degree wide
    TKVRShapeList points, quadrats;
    TScatteredQuadratSettings s;
    s.Count = 50;
    s.Radius = 0.001;
    BuildScatteredQuadrats(0, &points, &quadrats, grid, s);
    std::set<double> xs;
    for (int i = 0; i < 50; ++i) {
        const TDoublePoint c = PolygonAt(quadrats, i)->Part(0)->GetCentroid();
        xs.insert(c.X);
        EXPECT_GE(c.X, -120.5);
        EXPECT_LE(c.X, -120.0);
    }
    EXPECT_EQ(xs.size(), 50u);
}

TEST(ScatteredQuadrats, CancelAndLimits) {
    TGridFunctions grid;
    grid.SetLimits({0, 0, 10, 10});
    TKVRShapeList points, quadrats;
    TScatteredQuadratSettings s;
    s.Count = 5;
    s.OnProgress = [](int, int) { return false; };
    EXPECT_THROW(BuildScatteredQuadrats(1, &points, &quadrats, grid, s), EScatteredQuadratsCancelled);
    s.OnProgress = nullptr;
    grid.CellLimit = 4;
    EXPECT_THROW(BuildScatteredQuadrats(1, &points, &quadrats, grid, s), EGridDefinitionError);
    s.Radius = 0;
    EXPECT_THROW(BuildScatteredQuadrats(1, &points, &quadrats, grid, s), EGridDefinitionError);
}

// Three overlapping circles of 91 vertices (step 4 degrees from 1 degree)
// around reference centres; a point in several circles counts in each:
// /usr/bin/python3 -c "from shapely.geometry import Polygon, Point; import math
// circ = lambda cx, cy, r: Polygon([(cx + r*math.cos(math.radians(4*i) + math.pi/180),
//                                    cy + r*math.sin(math.radians(4*i) + math.pi/180)) for i in range(90)])
// cs = [circ(0, 0, 1), circ(1.5, 0, 1), circ(0.75, 1.2, 1)]
// print([sum(c.intersects(Point(p)) for p in pts) for c in cs])"  ->  [4, 5, 2]
TEST(ScatteredQuadrats, PointsCountInEveryCircleTheyFallIn) {
    TKVRShapeList centres, points, quadrats;
    centres.ShapeType = stPoint;
    points.ShapeType = stPoint;
    for (const TDoublePoint c : {TDoublePoint{0, 0}, TDoublePoint{1.5, 0}, TDoublePoint{0.75, 1.2}})
        AddPoint(centres, c.X, c.Y);
    const double a = 3.0 * M_PI / 180.0;
    // The third lies inside the true circle around (0, 0) but outside its polygon.
    const TDoublePoint pts[] = {{0.75, 0}, {0.5, 0.5}, {0.9996 * std::cos(a), 0.9996 * std::sin(a)}, {1.2, 0.3},
                                {-0.5, -0.5}, {0.75, 0.6}, {3, 3}, {2.4, 0.1}};
    for (const TDoublePoint p : pts) AddPoint(points, p.X, p.Y);
    TGridFunctions grid;
    grid.SetLimits({-5, -5, 5, 5});
    TScatteredQuadratSettings s;
    s.Count = 99; // ignored on the first pass with reference centres
    s.Radius = 1;
    s.ReferenceCenters = &centres;
    EXPECT_EQ(BuildScatteredQuadrats(0, &points, &quadrats, grid, s), 1);
    ASSERT_EQ(quadrats.ShapeCount(), 3);
    TDoubleArray counts;
    EXPECT_EQ(CountPointsPerCircle(&points, &quadrats, counts), 11.0);
    ASSERT_EQ(counts.Count(), 3);
    EXPECT_EQ(counts[0], 4.0);
    EXPECT_EQ(counts[1], 5.0);
    EXPECT_EQ(counts[2], 2.0);
    EXPECT_EQ(Cell(quadrats, "CellValue", 1).toDouble(), 5.0);
    // Later passes scatter random circles, as many as the reference layer has points.
    s.Count = 3;
    BuildScatteredQuadrats(1, &points, &quadrats, grid, s);
    EXPECT_EQ(quadrats.ShapeCount(), 3);
}
