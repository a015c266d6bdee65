// Analysis grids: cell layout of the three cell types, limits and cell size,
// refusals, counting against spatstat's quadratcount, confinements and colours.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "settings/ProgramIniFile.h"
#include "app/support/SettingsGuard.h"
#include "display/DataFileList.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/GridDefinitionsUnit.h"

#include <cmath>
#include <limits>
#include <map>

using namespace geofix;

namespace {

double Num(TKVRShapeList& layer, const char* column, int row) { return Cell(layer, column, row).toDouble(); }

void LayOver(TGridFunctions& f, int type, double d = 100.0) {
    f.SetLimits({0, 0, 1000, 1000});
    f.GridType = std::uint8_t(type);
    f.CenterDistance = d;
}

std::vector<TDoublePoint> Vertices(TKVRShapeList& layer, int row) {
    std::vector<TDoublePoint> out;
    const TKVRShapePointArray* ring = PolygonAt(layer, row)->Part(0);
    for (int k = 0; k < ring->GetCount(); ++k) {
        TDoublePoint p;
        ring->GetDoublePoint(k, p);
        out.push_back(p);
    }
    return out;
}

} // namespace

TEST(GridFunctions, SquaresCoverTheLimitsWithHalfACellMargin) {
    TGridFunctions f;
    LayOver(f, gtSquares);
    TKVRShapeList grid;
    EXPECT_EQ(f.CreateGrid(&grid), 121);
    EXPECT_EQ(grid.ShapeCount(), 121);
    EXPECT_EQ(grid.Name, QStringLiteral("Quadrat Grid"));
    EXPECT_EQ(grid.FieldNames(), (QStringList{"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter",
                                               "Vertex_Num", "CellValue"}));
    EXPECT_EQ(grid.FileParameters().GridValues().First, 11);
    EXPECT_EQ(grid.FileParameters().GridValues().Second, 11);
    const std::vector<TDoublePoint> first = Vertices(grid, 0);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], (TDoublePoint{-50, 1050}));
    EXPECT_EQ(first[2], (TDoublePoint{50, 950}));
    EXPECT_DOUBLE_EQ(Num(grid, "X_Min", 0), -50);
    EXPECT_DOUBLE_EQ(Num(grid, "Y_Max", 0), 1050);
    EXPECT_DOUBLE_EQ(Num(grid, "Vertex_Num", 0), 5);
    EXPECT_TRUE(Cell(grid, "CellValue", 0).isEmpty());
    // The last cell is the bottom right one.
    EXPECT_DOUBLE_EQ(Num(grid, "X_Max", 120), 1050);
    EXPECT_DOUBLE_EQ(Num(grid, "Y_Min", 120), -50);
    const TDoubleRect e = grid.GetExtent();
    EXPECT_EQ(e, (TDoubleRect{-50, -50, 1050, 1050}));
}

TEST(GridFunctions, HexagonRowsAlternateHalfACell) {
    TGridFunctions f;
    LayOver(f, gtHexagons);
    TKVRShapeList grid;
    EXPECT_EQ(f.CreateGrid(&grid), 11 * 13);
    EXPECT_EQ(grid.FileParameters().GridValues().First, 13);
    EXPECT_EQ(grid.FileParameters().GridValues().Second, 11);
    const double s = 100 / std::sqrt(3.0);
    const std::vector<TDoublePoint> row0 = Vertices(grid, 0), row1 = Vertices(grid, 11);
    ASSERT_EQ(row0.size(), 7u);
    EXPECT_DOUBLE_EQ(row0[0].X, 0.0); // -50 + a
    EXPECT_DOUBLE_EQ(row0[0].Y, 1050.0);
    EXPECT_DOUBLE_EQ(row1[0].X, 50.0);
    EXPECT_NEAR(row1[0].Y, 1050.0 - 1.5 * s, 1e-9);
    EXPECT_NEAR(row0[3].Y, 1050.0 - 2 * s, 1e-9);
    EXPECT_DOUBLE_EQ(Num(grid, "Vertex_Num", 0), 7);
    const TKVRShapePointArray* ring = PolygonAt(grid, 0)->Part(0);
    EXPECT_NEAR(ring->GetCentroid().X, 0.0, 1e-9);
    EXPECT_NEAR(ring->GetCentroid().Y, 1050.0 - s, 1e-9);
}

TEST(GridFunctions, TrianglesAlternateUpAndDown) {
    TGridFunctions f;
    LayOver(f, gtTriangles);
    TKVRShapeList grid;
    EXPECT_EQ(f.CreateGrid(&grid), 22 * 13);
    const double h = 100 * std::sqrt(3.0) / 2;
    // (0, 0) points up: its apex is on the top edge of the row.
    const std::vector<TDoublePoint> up = Vertices(grid, 0), down = Vertices(grid, 1), below = Vertices(grid, 22);
    ASSERT_EQ(up.size(), 4u);
    EXPECT_DOUBLE_EQ(up[2].Y, 1050.0);
    EXPECT_NEAR(up[0].Y, 1050.0 - h, 1e-9);
    EXPECT_DOUBLE_EQ(down[0].Y, 1050.0);
    EXPECT_DOUBLE_EQ(down[0].X, 0.0); // starts half a base to the right
    EXPECT_NEAR(down[2].Y, 1050.0 - h, 1e-9);
    EXPECT_NEAR(below[0].Y, 1050.0 - h, 1e-9); // (0, 1) points down
    EXPECT_DOUBLE_EQ(Num(grid, "Vertex_Num", 0), 4);
}

// Areas and perimeters of one cell of each type with D = 100, from shapely:
// /usr/bin/python3 -c "from shapely.geometry import Polygon; import math; a=50; s=a/math.sin(math.radians(60));
//   print(Polygon([(0,0),(-a,-s/2),(-a,-1.5*s),(0,-2*s),(a,-1.5*s),(a,-s/2)]).area, ...length);
//   print(Polygon([(0,0),(100,0),(100,100),(0,100)]).area, ...);
//   print(Polygon([(0,0),(100,0),(50,100*math.sin(math.radians(60)))]).area, ...)"
TEST(GridFunctions, CellAreasAgreeWithShapely) {
    struct Case { int type; double area, perimeter; };
    const Case cases[] = {{gtHexagons, 8660.254037844388, 346.4101615137755}, {gtSquares, 10000.0, 400.0}, {gtTriangles, 4330.127018922193, 300.0}};
    for (const Case& c : cases) {
        TGridFunctions f;
    LayOver(f, c.type);
        TKVRShapeList grid;
        f.CreateGrid(&grid);
        EXPECT_NEAR(Num(grid, "Area", 5), c.area, 1e-4) << c.type;
        EXPECT_NEAR(Num(grid, "Perimeter", 5), c.perimeter, 1e-4) << c.type;
        EXPECT_NEAR(CellAreaOfDistance(c.type, 100.0), c.area, 1e-6 * c.area) << c.type;
        EXPECT_NEAR(DistanceOfCellArea(c.type, c.area), 100.0, 1e-6) << c.type;
    }
}

TEST(GridFunctions, BufferAndOffsetsWidenTheGridLimits) {
    TGridFunctions f;
    LayOver(f, gtSquares);
    f.BufferCount = 2;
    f.HorizontalOffset = 10;
    f.VerticalOffset = 20;
    TDoubleRect g;
    f.GetGridLimits(g);
    EXPECT_EQ(g, (TDoubleRect{-260, -270, 1260, 1270}));
}

TEST(GridFunctions, DefaultCenterDistanceFromPointDensity) {
    TKVRShapeList points;
    points.ShapeType = stPoint;
    for (int i = 0; i < 200; ++i) AddPoint(points, (i % 20) * 1000.0 / 19, (i / 20) * 1000.0 / 9);
    TDataFileList list;
    list.AddLayer(&points);
    struct Case { int type; double expected; };
    for (const Case c : {Case{gtSquares, 100.0}, Case{gtHexagons, 50 * std::sqrt(3.0)}, Case{gtTriangles, 50.0}}) {
        TGridFunctions f;
        f.GridType = std::uint8_t(c.type);
        ASSERT_TRUE(f.SetDataFileList(&list));
        EXPECT_EQ(f.TotalPoints, 200);
        EXPECT_NEAR(f.DefaultCenterDistance(), c.expected, 1e-9) << c.type;
        EXPECT_NEAR(f.CenterDistance, c.expected, 1e-9);
    }
    TGridFunctions empty;
    EXPECT_EQ(empty.DefaultCenterDistance(), 100.0);

    // Degree extents: sqrt(1 * 2 * 1 / 200) = 0.1, which rounds to 0 as an
    // integer and so keeps two significant digits.
    TKVRShapeList degrees;
    degrees.ShapeType = stPoint;
    for (int i = 0; i < 200; ++i) AddPoint(degrees, -120.0 + (i % 20) / 19.0, 45.0 + (i / 20) / 9.0);
    TDataFileList degreeList;
    degreeList.AddLayer(&degrees);
    TGridFunctions f;
    f.GridType = gtSquares;
    f.SetDataFileList(&degreeList);
    EXPECT_NEAR(f.DefaultCenterDistance(), 0.1, 1e-12);
    TKVRShapeList grid;
    EXPECT_EQ(f.CreateGrid(&grid), 11 * 11);
}

TEST(GridFunctions, RefusesBadCellSizesAndTooManyCells) {
    for (double d : {0.0, -5.0}) {
        TGridFunctions f;
    LayOver(f, gtSquares, d);
        TKVRShapeList grid;
        EXPECT_THROW(f.CreateGrid(&grid), EGridDefinitionError) << d;
        EXPECT_EQ(grid.ShapeCount(), 0);
    }
    TGridFunctions f;
    LayOver(f, gtSquares, 0.1); // 10001 x 10001 cells
    TKVRShapeList grid;
    try {
        f.CreateGrid(&grid);
        FAIL() << "no refusal";
    } catch (const EGridDefinitionError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("100020001"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("4000000"))) << e.Message().toStdString();
    }
    EXPECT_EQ(grid.ShapeCount(), 0);
    TGridFunctions small;
    LayOver(small, gtSquares);
    small.CellLimit = 120;
    EXPECT_THROW(small.CreateGrid(&grid), EGridDefinitionError);
    small.CellLimit = 121;
    EXPECT_EQ(small.CreateGrid(&grid), 121);
    // A new grid takes the "Grids" "Cell Limit" setting, loaded from the store.
    TSettingsGuard guard;
    QTemporaryDir dir;
    TRYNRegIniFile store(dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    EXPECT_EQ(TGridFunctions().CellLimit, 4000000);
    store.WriteInteger(QStringLiteral("Grids"), QStringLiteral("Cell Limit"), 120);
    ASSERT_TRUE(LoadSettings(store));
    TGridFunctions limited;
    EXPECT_EQ(limited.CellLimit, 120);
    LayOver(limited, gtSquares);
    TKVRShapeList other;
    EXPECT_THROW(limited.CreateGrid(&other), EGridDefinitionError);
}

// Counts per cell (rows from the top, left to right) of points inside cells, on
// shared edges and on vertices, in the grid of squares -50..1050 by 100. A point
// on a shared edge belongs to the first cell in row order: the left cell of a
// vertical edge (as quadratcount's (a, b] columns) and the upper cell of a
// horizontal edge, which quadratcount gives for the pattern mirrored in y:
// Rscript -e 'library(spatstat.geom); b <- seq(-50, 1050, by = 100);
//   X <- ppp(x, -y, window = owin(c(-50, 1050), c(-1050, 50)));
//   m <- as.matrix(quadratcount(X, xbreaks = b, ybreaks = -rev(b)));
//   v <- as.vector(t(m[nrow(m):1, ])); which(v > 0) - 1; v[v > 0]'
TEST(GridFunctions, CountsAgreeWithQuadratcount) {
    const double x[] = {10, 50, 50, 450, 123.4, 999, -50, 1050, 250, 250, 700.5, 650, 150, 150, 950, 350};
    const double y[] = {10, 50, 20, 450, 987.6, 1, -50, 1050, 250, 333, 50, 650, 950, 1000, 950, -50};
    const std::map<int, double> expected = {{1, 3}, {9, 1},  {10, 1},  {39, 1},  {59, 1}, {79, 2},
                                            {99, 1}, {106, 1}, {110, 3}, {113, 1}, {120, 1}};
    TKVRShapeList points;
    points.ShapeType = stPoint;
    for (std::size_t i = 0; i < std::size(x); ++i) AddPoint(points, x[i], y[i]);
    TGridFunctions f;
    LayOver(f, gtSquares);
    TKVRShapeList grid;
    f.CreateGrid(&grid);
    TDoubleArray counts(121);
    EXPECT_EQ(f.CountLayerPoints(1, &points, &grid, &counts), int(std::size(x)));
    for (int i = 0; i < 121; ++i) {
        const auto it = expected.find(i);
        const double want = it == expected.end() ? 0.0 : it->second;
        EXPECT_EQ(counts[i], want) << i;
        if (want == 0) EXPECT_TRUE(Cell(grid, "CellValue", i).isEmpty()) << i;
        else EXPECT_EQ(Num(grid, "CellValue", i), want) << i;
    }
}

TEST(GridFunctions, CountingAddsUpAndSkipsOutsidePoints) {
    TGridFunctions f;
    LayOver(f, gtSquares);
    TKVRShapeList grid;
    f.CreateGrid(&grid);
    TDoublePointArray pts;
    pts.Add(10, 10);
    pts.Add(20, 20);
    pts.Add(5000, 5000);
    TDoubleArray counts(121);
    EXPECT_EQ(f.CountPointsPerCell(1, &grid, &counts, pts), 2);
    EXPECT_EQ(f.CountPointsPerCell(1, &grid, &counts, pts), 2);
    const int cell = 10 * 11 + 0; // row 10 from the top, column 0
    EXPECT_EQ(Num(grid, "CellValue", cell), 4.0);
    EXPECT_EQ(counts[cell], 4.0);
    TDoubleArray presence(121);
    f.CountPointsPerCell(0, &grid, &presence, pts);
    EXPECT_EQ(presence[cell], 1.0);
    EXPECT_EQ(presence.Sum(), 1.0);

    TKVRShapeList noCountColumn;
    noCountColumn.ShapeType = stPolygon;
    AddPolygon(noCountColumn, {Box(0, 0, 100, 100)});
    EXPECT_EQ(f.CountPointsPerCell(1, &noCountColumn, nullptr, pts), 0);
}

// Counting adds to what the count column and the count array already hold:
// texts that are not plain integers are read leniently and truncated, and a
// NaN in the array counts as 0.
TEST(GridFunctions, CountingAddsToStoredValues) {
    TGridFunctions f;
    LayOver(f, gtSquares);
    TKVRShapeList grid;
    f.CreateGrid(&grid);
    const struct {
        const char* stored;
        double counted; // after two points
    } cases[] = {{" 7 ", 9}, {"-3", -1}, {"-0012", -10}, {"12.7", 14}, {"2,9", 4},
                 {"", 2},    {"  ", 2},  {"x", 2},       {"-", 2},     {"1e3", 1002}};
    TDoublePointArray pts;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const int cell = int(k);
        SetCell(grid, grid.ShapeAt(cell), "CellValue", QString::fromLatin1(cases[k].stored));
        const double x = -50 + 100 * (cell % 11) + 30, y = 1050 - 100 * (cell / 11) - 30;
        pts.Add(x, y);
        pts.Add(x + 10, y - 10);
    }
    TDoubleArray counts(121);
    counts.SetItem(0, std::numeric_limits<double>::quiet_NaN());
    counts.SetItem(1, 0.1);
    EXPECT_EQ(f.CountPointsPerCell(1, &grid, &counts, pts), int(2 * std::size(cases)));
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(Num(grid, "CellValue", int(k)), cases[k].counted) << cases[k].stored;
    EXPECT_EQ(counts[0], 2.0);
    EXPECT_EQ(counts[1], 0.1 + 1.0 + 1.0);
}

TEST(GridFunctions, ConfinementsNarrowTheGrid) {
    TKVRShapeList cover;
    cover.ShapeType = stPolygon;
    AddPolygon(cover, {Box(0, 0, 400, 400)});
    TGridFunctions f;
    LayOver(f, gtSquares);
    f.SetConfinement(&cover, ckInclusive);
    f.SetConfinement(&cover, ckExclusive);
    ASSERT_EQ(f.Confinements.size(), 1u);
    EXPECT_EQ(f.Confinements[0]->Confinement, ckExclusive);
    f.SetConfinement(&cover, ckContained);
    TKVRShapeList grid;
    f.CreateGrid(&grid);
    f.ApplyConfinements(&grid);
    // Cells wholly inside 0..400: centres 100, 200, 300 in each direction.
    EXPECT_EQ(grid.ShapeCount(), 9);
    EXPECT_EQ(grid.Name, QStringLiteral("Quadrat Grid"));
    EXPECT_EQ(grid.ChildCount(), 0);
    EXPECT_EQ(grid.FileParameters().GridValues().First, 11);

    TGridFunctions inclusive;
    LayOver(inclusive, gtSquares);
    inclusive.SetConfinement(&cover, ckInclusive);
    TKVRShapeList touched;
    inclusive.CreateGrid(&touched);
    inclusive.ApplyConfinements(&touched);
    const int kept = touched.ShapeCount();
    EXPECT_GE(kept, 16); // cells reaching into the cover
    TGridFunctions exclusive;
    LayOver(exclusive, gtSquares);
    exclusive.SetConfinement(&cover, ckExclusive);
    TKVRShapeList away;
    exclusive.CreateGrid(&away);
    exclusive.ApplyConfinements(&away);
    EXPECT_EQ(away.ShapeCount() + kept, 121);
    f.SetConfinement(&cover, ckNone);
    EXPECT_TRUE(f.Confinements.empty());
}

TEST(GridFunctions, ColourCellsByValue) {
    TGridFunctions f;
    LayOver(f, gtSquares);
    f.SetLimits({0, 0, 200, 0});
    TKVRShapeList grid;
    ASSERT_EQ(f.CreateGrid(&grid), 3); // 3 x 1
    // All zero: hidden without "Show Boundary", outlined with it.
    f.ShowBoundary = false;
    f.ColorCells(&grid, -1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(grid.ShapeAt(i)->GetVisible());
    f.ShowBoundary = true;
    f.ColorCells(&grid, -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(grid.ShapeAt(i)->GetVisible());
        EXPECT_EQ(grid.ShapeAt(i)->Styles().Brush.StyleCode(), bsClear);
    }
    // Lowest value above 1: the classes 3..5 take the ramp's steps 0..2.
    for (int i = 0; i < 3; ++i) SetCell(grid, grid.ShapeAt(i), "CellValue", QString::number(3 + i));
    f.ColorCells(&grid, -1);
    const TKVRShapeColors& ramp = grid.Strata().Colours();
    EXPECT_EQ(ramp.Steps, 3);
    EXPECT_EQ(grid.ShapeAt(0)->Styles().Brush.GetColor(), ramp.GetColor(0));
    EXPECT_EQ(grid.ShapeAt(2)->Styles().Brush.GetColor(), ramp.GetColor(2));
    EXPECT_EQ(grid.ShapeAt(0)->Styles().Pen.Color, f.BoundaryColor);
}

// Squares are looked up by row and column: the cells found must be those of
// the search over every cell, for points inside, on edges and on vertices,
// outside, and in hidden cells.
TEST(GridFunctions, SquareLookupGivesTheGeneralSearchsCells) {
    // 600 cells, and 15,000 cells (counted a block of cells at a time).
    for (const double size : {0.1, 0.02}) {
        TGridFunctions f;
        LayOver(f, gtSquares, size);
        f.SetLimits({0, 0, 3, 2});
        TKVRShapeList grid;
        f.CreateGrid(&grid);
        grid.ShapeAt(17)->SetVisible(false);
        grid.ShapeAt(grid.ShapeCount() - 5)->SetVisible(false);
        TDoublePointArray pts;
        for (int i = 0; i < 4000; ++i)
            pts.Add(-0.2 + (i * 7919 % 1009) / 1009.0 * 3.4, -0.2 + (i * 104729 % 997) / 997.0 * 2.4);
        for (int i = -1; i <= 32; ++i)
            for (int j = -1; j <= 22; ++j) pts.Add(-0.05 + i * 0.1, -0.05 + j * 0.1), pts.Add(i * 0.1, -0.05 + j * 0.1);
        std::vector<double> expected(std::size_t(grid.ShapeCount()), 0.0);
        int inside = 0;
        for (int k = 0; k < pts.GetCount(); ++k) {
            const int cell = grid.FindPolygonAt(-1, -1, pts[k].X, pts[k].Y);
            if (cell >= 0) expected[std::size_t(cell)] += 1, ++inside;
        }
        TDoubleArray counts(grid.ShapeCount());
        EXPECT_EQ(f.CountPointsPerCell(1, &grid, &counts, pts), inside) << size;
        for (int c = 0; c < grid.ShapeCount(); ++c) EXPECT_EQ(counts[c], expected[std::size_t(c)]) << size << " " << c;
    }
}
