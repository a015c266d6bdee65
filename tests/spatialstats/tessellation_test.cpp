// Delaunay triangulation and Voronoi tiles, checked against R's deldir and GEOS.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>

#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeConstructor.h"
#include "spatialstats/Delaunay.h"
#include "spatialstats/Dirichlet.h"

namespace {

using Triple = std::array<int, 3>;

// Rscript:
//   library(deldir); set.seed(28)
//   x <- round(runif(40, 0, 100), 6); y <- round(runif(40, 0, 50), 6)
const TDoublePoint kPoints[] = {
    {2.857531, 21.176271},  {8.836937, 21.619589},  {47.436775, 13.360023}, {88.537763, 0.298583},
    {9.156702, 14.475623},  {75.734603, 36.285814}, {3.438013, 38.182236},  {86.859145, 12.567942},
    {56.461074, 3.006790},  {94.678067, 28.695440}, {70.242792, 17.337690}, {66.052373, 40.965439},
    {61.620126, 36.664619}, {81.727277, 29.117196}, {50.822280, 2.421828},  {32.287128, 22.141821},
    {37.779921, 19.385497}, {66.942923, 11.022097}, {96.722448, 9.431663},  {45.902429, 7.204868},
    {25.586495, 8.391555},  {22.630524, 25.724413}, {93.579060, 48.119428}, {19.676619, 8.116439},
    {52.151648, 32.054945}, {45.183631, 10.002983}, {22.450149, 47.419647}, {24.900948, 14.810561},
    {3.152540, 23.286234},  {6.405860, 16.737654},  {85.974883, 44.001230}, {44.711668, 27.197130},
    {91.233487, 11.290471}, {89.013049, 12.651930}, {33.161978, 10.297677}, {85.270499, 16.204672},
    {55.685031, 32.081258}, {40.146136, 31.232560}, {64.952203, 13.439805}, {38.552001, 34.759353}};
// Derived from the array, so it follows when points are added. The position in kPoints is also the
// point number in the triangle table and the row in the tile area table, so the three must keep
// the same order.
constexpr int kCount = int(sizeof(kPoints) / sizeof(kPoints[0]));

// tl <- triang.list(deldir(x, y)); sorted sapply(tl, function(t) sort(t$ptNum) - 1)
const std::set<Triple> kDeldirTriangles = {
    {0, 1, 28},   {0, 1, 29},   {0, 6, 28},   {1, 4, 27},   {1, 4, 29},   {1, 6, 21},   {1, 6, 28},   {1, 21, 27},
    {2, 8, 14},   {2, 8, 38},   {2, 14, 19},  {2, 16, 25},  {2, 16, 31},  {2, 19, 25},  {2, 24, 31},  {2, 24, 36},
    {2, 36, 38},  {3, 7, 17},   {3, 7, 32},   {3, 8, 14},   {3, 8, 17},   {3, 18, 32},  {4, 23, 27},  {5, 10, 12},
    {5, 10, 13},  {5, 11, 12},  {5, 11, 30},  {5, 13, 30},  {6, 21, 26},  {7, 10, 17},  {7, 10, 35},  {7, 32, 33},
    {7, 33, 35},  {8, 17, 38},  {9, 13, 30},  {9, 13, 35},  {9, 18, 22},  {9, 18, 32},  {9, 22, 30},  {9, 32, 33},
    {9, 33, 35},  {10, 12, 36}, {10, 13, 35}, {10, 17, 38}, {10, 36, 38}, {11, 12, 39}, {11, 22, 26}, {11, 22, 30},
    {11, 26, 39}, {12, 24, 36}, {12, 24, 39}, {14, 19, 34}, {14, 20, 23}, {14, 20, 34}, {15, 16, 34}, {15, 16, 37},
    {15, 21, 27}, {15, 21, 39}, {15, 27, 34}, {15, 37, 39}, {16, 25, 34}, {16, 31, 37}, {19, 25, 34}, {20, 23, 27},
    {20, 27, 34}, {21, 26, 39}, {24, 31, 37}, {24, 37, 39}};

// rw <- extent widened by 10 %; deldir(x, y, rw = rw)$summary$dir.area (6 decimals)
const double kDeldirTileAreas[] = {
    95.578961,  109.245730, 132.337585, 226.430945, 248.053396, 158.396315, 420.006447, 76.134515,
    166.800122, 318.818149, 176.824721, 253.586322, 170.129773, 160.917501, 105.309421, 96.082505,
    86.681773,  181.947954, 247.354230, 100.507511, 128.606540, 222.300365, 229.471775, 225.783726,
    140.539064, 44.263887,  348.981162, 92.575920,  111.429616, 128.021103, 206.182815, 98.700454,
    56.186557,  30.378827,  150.202686, 118.450190, 116.704382, 62.752471,  117.258566, 303.793510};

// Copies the points in their given order into the array type the tessellators take. The order
// matters, since tests match result rows to input positions.
TDoublePointArray ToArray(const TDoublePoint* points, int count) {
    TDoublePointArray a;
    for (int i = 0; i < count; ++i) a.Add(points[i]);
    return a;
}

// Makes triangulations comparable whatever the order of triangles or their starting corner.
// Entries 3k to 3k + 2 are the corners of triangle k; sorted, (28, 0, 1) and (0, 1, 28) become the
// same triple. Orientation is lost here, so the test checks it separately.
std::set<Triple> SortedTriples(const TTriangulation& t) {
    std::set<Triple> out;
    for (int k = 0; k < t.TriangleCount(); ++k) {
        Triple v{t.Triangles[std::size_t(3 * k)], t.Triangles[std::size_t(3 * k + 1)], t.Triangles[std::size_t(3 * k + 2)]};
        std::sort(v.begin(), v.end());
        out.insert(v);
    }
    return out;
}

// Exact comparison is enough, because the triangulation uses the input points as corners and does
// not compute new coordinates. The -1 for an unknown point ends up in a triple that matches no
// expected one.
int IndexOfPoint(double x, double y) {
    for (int i = 0; i < kCount; ++i)
        if (kPoints[i].X == x && kPoints[i].Y == y) return i;
    return -1;
}

// GEOSDelaunayTriangulation of the points, as sorted index triples.
std::set<Triple> GeosTriangles() {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> pts;
    for (const TDoublePoint& p : kPoints) pts.push_back(GEOSGeom_createPointFromXY_r(h, p.X, p.Y));
    // The collection takes over the point geometries, so they are not destroyed one by one; only
    // the vector of pointers stays ours.
    GEOSGeometry* multi = GEOSGeom_createCollection_r(h, GEOS_MULTIPOINT, pts.data(), unsigned(pts.size()));
    // Tolerance 0.0 means no snapping of nearby points, and the last 0 asks for triangles as
    // polygons instead of edges only.
    GEOSGeometry* tris = GEOSDelaunayTriangulation_r(h, multi, 0.0, 0);
    std::set<Triple> out;
    for (int g = 0; g < GEOSGetNumGeometries_r(h, tris); ++g) {
        // Ring and coordinate sequence are borrowed from tris and live only as long as it does.
        const GEOSGeometry* ring = GEOSGetExteriorRing_r(h, GEOSGetGeometryN_r(h, tris, g));
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, ring);
        Triple v{};
        // A triangle's ring has four coordinates, the last repeating the first, so three are read.
        for (unsigned k = 0; k < 3; ++k) {
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(h, seq, k, &x, &y);
            v[k] = IndexOfPoint(x, y);
        }
        std::sort(v.begin(), v.end());
        out.insert(v);
    }
    // Geometries go before the context handle they were made with.
    GEOSGeom_destroy_r(h, tris);
    GEOSGeom_destroy_r(h, multi);
    GEOS_finish_r(h);
    return out;
}

// An empty polygon layer owned by the test. With measures on, the layer has measure columns such
// as AREA, which the Voronoi test reads back.
std::unique_ptr<TKVRShapeList> PolygonLayer(bool measures = true) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    if (measures) layer->CalcMeasures(true);
    return layer;
}

// Swaps in a recording error reporter for the life of the object and puts the previous one back at
// the end, also when an ASSERT leaves the test early.
struct RecordErrors {
    RecordErrors() {
        auto owned = std::make_unique<TRecordingReporter>();
        // The raw pointer has to be taken before the move. The installed reporter owns the object,
        // so recorder is valid only until the destructor restores the previous one.
        recorder = owned.get();
        previous = SetErrorReporter(std::move(owned));
    }
    ~RecordErrors() { SetErrorReporter(std::move(previous)); }
    TRecordingReporter* recorder;
    std::unique_ptr<TErrorReporter> previous;
};

// Used for triangles as well as tiles. The row must exist, so callers check or limit the shape
// count first.
double TileArea(TKVRShapeList& layer, int row) { return layer.Polygons(row)->PolygonArea(); }

} // namespace

TEST(DelaunayTest, TrianglesMatchDeldirAndGeosHullIncluded) {
    TTriangulation t;
    // Calls the bare triangulation without a layer, so the corner numbers are positions in kPoints
    // and compare directly with both references.
    DelaunayTriangulate(kPoints, kCount, t);
    const std::set<Triple> ours = SortedTriples(t);
    EXPECT_EQ(ours, kDeldirTriangles);
    EXPECT_EQ(ours, GeosTriangles());
    // Every triangle counter-clockwise; neighbours agree.
    for (int k = 0; k < t.TriangleCount(); ++k) {
        // The sorted triples have lost the winding, so it is read from the unsorted corners; 1
        // stands for counter-clockwise.
        EXPECT_EQ(OrientationSign(kPoints[t.Triangles[3 * k]], kPoints[t.Triangles[3 * k + 1]], kPoints[t.Triangles[3 * k + 2]]), 1);
        // Edge e belongs to triangle e / 3, and Halfedges[e] is the same edge seen from the
        // neighbour. A negative entry is an edge on the hull and has no partner; any other must
        // point back to e.
        for (int e = 3 * k; e < 3 * k + 3; ++e)
            if (t.Halfedges[e] >= 0) EXPECT_EQ(t.Halfedges[t.Halfedges[e]], e);
    }
}

TEST(DelaunayTest, GridOfCocircularPointsIsTiledWithoutGapsOrOverlaps) {
    // In a square grid the four corners of each cell lie on one circle, so either diagonal is
    // valid. The test therefore checks properties instead of a fixed list of triangles.
    std::vector<TDoublePoint> grid;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) grid.push_back({double(i), double(j)});
    TDelaunay d;
    auto layer = PolygonLayer();
    TDoublePointArray points = ToArray(grid.data(), int(grid.size()));
    ASSERT_TRUE(d.Triangulate(&points, layer.get()));
    ASSERT_EQ(layer->ShapeCount(), 40); // 5 x 4 unit squares, two triangles each
    // Forty triangles of 0.5 add up to 20, the area of the 5 by 4 grid.
    for (int r = 0; r < layer->ShapeCount(); ++r) EXPECT_DOUBLE_EQ(TileArea(*layer, r), 0.5);
    // Empty circumcircles: no grid point strictly inside any triangle's circle.
    const TTriangulation& t = d.Triangulation();
    for (int k = 0; k < t.TriangleCount(); ++k) {
        // Corner numbers refer to the object's own vertex list, so the coordinates are taken from
        // there and not from grid.
        const TDoublePoint a = d.Vertices()[t.Triangles[3 * k]], b = d.Vertices()[t.Triangles[3 * k + 1]],
                           c = d.Vertices()[t.Triangles[3 * k + 2]];
        // Four times the signed area. For (0,0), (1,0), (0,1) it is 2, which gives the centre
        // (0.5, 0.5) and the squared radius 0.5. A flat triangle would make it 0, but the area
        // check above has ruled that out.
        const double D = 2 * (a.X * (b.Y - c.Y) + b.X * (c.Y - a.Y) + c.X * (a.Y - b.Y));
        const double ux = ((a.X * a.X + a.Y * a.Y) * (b.Y - c.Y) + (b.X * b.X + b.Y * b.Y) * (c.Y - a.Y) +
                           (c.X * c.X + c.Y * c.Y) * (a.Y - b.Y)) / D;
        const double uy = ((a.X * a.X + a.Y * a.Y) * (c.X - b.X) + (b.X * b.X + b.Y * b.Y) * (a.X - c.X) +
                           (c.X * c.X + c.Y * c.Y) * (b.X - a.X)) / D;
        const double r2 = (a.X - ux) * (a.X - ux) + (a.Y - uy) * (a.Y - uy);
        // The fourth corner of a cell lies exactly on the circle: (1, 1) is also at squared
        // distance 0.5. The small allowance keeps rounding from counting it as inside.
        for (const TDoublePoint& p : grid) EXPECT_GE((p.X - ux) * (p.X - ux) + (p.Y - uy) * (p.Y - uy), r2 - 1e-9);
    }
}

TEST(DelaunayTest, PartCasesAndRefusals) {
    RecordErrors errors;
    struct Case {
        std::vector<TDoublePoint> points;
        int percent;
        bool result;
        int triangles;
    };
    // Seven points, three on the hull: 2 * 7 - 2 - 3 = 9 triangles.
    const std::vector<TDoublePoint> seven{{0, 0}, {10, 0}, {5, 9}, {4, 2}, {6, 2.5}, {5, 5}, {3.5, 3.7}};
    // Each row gives the points, the percentage to keep, the expected return value and the
    // expected number of triangles. Keeping 0 percent succeeds with an empty layer, while fewer
    // than three distinct points is a failure.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {0, 1}}, 100, true, 1},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1.2}}, 100, true, 2},
        {{{0, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 0}, {0, 1}}, 100, true, 1}, // three distinct points plus copies
        {{{0, 0}, {1, 0}, {0, 0}, {1, 0}}, 100, false, 0},               // two distinct points
        {seven, 50, true, 4},                                            // Round(4.5) = 4, halves to even
        {seven, 0, true, 0},
        {seven, 100, true, 9},
    };
    for (const Case& c : cases) {
        TDelaunay d;
        d.SetDataPercent(c.percent);
        auto layer = PolygonLayer();
        TDoublePointArray points = ToArray(c.points.data(), int(c.points.size()));
        EXPECT_EQ(d.Triangulate(&points, layer.get()), c.result);
        EXPECT_EQ(layer->ShapeCount(), c.triangles);
    }
    // The refusal for too few distinct points shows only in the return value and raises no
    // message.
    EXPECT_TRUE(errors.recorder->Messages.isEmpty());

    // 50 % keeps the smallest triangles.
    TDelaunay all, half;
    half.SetDataPercent(50);
    auto allLayer = PolygonLayer(), halfLayer = PolygonLayer();
    TDoublePointArray points = ToArray(seven.data(), int(seven.size()));
    // Both runs get the same points, so the complete result can serve as the reference for the
    // reduced one.
    all.Triangulate(&points, allLayer.get());
    half.Triangulate(&points, halfLayer.get());
    std::vector<double> areas;
    for (int r = 0; r < allLayer->ShapeCount(); ++r) areas.push_back(TileArea(*allLayer, r));
    std::sort(areas.begin(), areas.end());
    // Comparing row r with the r-th smallest area also fixes the order: the reduced layer lists
    // its triangles by increasing area.
    for (int r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(TileArea(*halfLayer, r), areas[std::size_t(r)]);

    // Out-of-range percents are ignored; a point layer is refused.
    TDelaunay d;
    d.SetDataPercent(101);
    d.SetDataPercent(-1);
    // Both rejected values leave the default of 100 in place; they are not clamped to the nearest
    // limit.
    EXPECT_EQ(d.DataPercent, 100);
    TKVRShapeList pointsLayer;
    pointsLayer.ShapeType = stPoint;
    EXPECT_FALSE(d.Triangulate(&points, &pointsLayer));
    // A missing point array is refused by return value too, like the wrong layer type.
    EXPECT_FALSE(d.Triangulate(nullptr, allLayer.get()));

    // Collinear points: no triangles and one message.
    const std::vector<TDoublePoint> line{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}};
    TDoublePointArray linePoints = ToArray(line.data(), int(line.size()));
    auto lineLayer = PolygonLayer();
    // Unlike too few points, collinear points count as a completed run: the result is true, the
    // layer stays empty and a message explains why.
    EXPECT_TRUE(d.Triangulate(&linePoints, lineLayer.get()));
    EXPECT_EQ(lineLayer->ShapeCount(), 0);
    // Compares the whole list, so it also proves that the refusals just above added no message.
    EXPECT_EQ(errors.recorder->Messages, QStringList{TDelaunay::CoincidentText()});
}

// The triangles' layer holds what adding each triangle to the layer one by one
// gives (its measure hook storing AREA and PERIMETER through the logged store,
// then the measures written once more): the same rings, cell texts, measure
// caches, change log, modified cells and current row; with a listener on the
// records, it hears every store the one-by-one way makes.
TEST(DelaunayTest, LayerHoldsWhatAddingEachTriangleGives) {
    // Runs once without and once with a listener, because the result must be the same whether or
    // not anyone watches the records.
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "records with a change listener" : "plain records");
        auto built = PolygonLayer(), reference = PolygonLayer();
        int heard = 0, heardReference = 0;
        for (auto* layer : {built.get(), reference.get()}) {
            // Set on both layers before any shape exists, so that the measures of both are stored
            // under the same divisor.
            layer->SetAreaDivisor(10000);
            if (listening) {
                // Each layer gets its own counter. The lambda copies the pointer, since counter
                // ends with this loop pass while heard and heardReference live until the
                // comparison.
                int* counter = layer == built.get() ? &heard : &heardReference;
                layer->Records()->OnRecordChanged = [counter](void*, TKVRDataRecord*) { ++*counter; };
            }
        }
        TDelaunay d;
        TDoublePointArray points = ToArray(kPoints, kCount);
        ASSERT_TRUE(d.Triangulate(&points, built.get()));
        EXPECT_TRUE(built->MeasureFlag);

        const TTriangulation& t = d.Triangulation();
        // Made only after the reference layer has its measure columns and divisor.
        const TMeasureColumns measures(reference.get());
        for (int k = 0; k < t.TriangleCount(); ++k) {
            TDoublePoint ring[4];
            // c % 3 brings the fourth point back to the first corner, so the ring 0, 1, 2, 0 is
            // closed.
            for (int c = 0; c < 4; ++c) ring[c] = d.Vertices()[std::size_t(t.Triangles[std::size_t(3 * k + c % 3)])];
            // The constructor enters the polygon in the reference layer, so it is neither added
            // nor deleted here.
            auto* polygon = new TKVRPolygonShape(reference.get());
            polygon->AddPart(RingPart(ring, 4));
            // Comes after AddPart, since the measures are those of the finished ring. This is the
            // second write of the measures that the comment above the test speaks of.
            measures.Store(polygon);
        }

        // An ASSERT, because the loop below reads the same rows from both layers.
        ASSERT_EQ(built->ShapeCount(), reference->ShapeCount());
        const TKVRRecords* ours = built->Records();
        const TKVRRecords* theirs = reference->Records();
        EXPECT_EQ(ours->RecNo, theirs->RecNo);
        EXPECT_EQ(ours->Modified(), theirs->Modified());
        EXPECT_EQ(ours->ChangedCount(), theirs->ChangedCount());
        if (listening) {
            // Both counters stay 0 without a listener, so the comparison says something only in
            // this pass.
            EXPECT_EQ(heard, heardReference);
        }
        for (int r = 0; r < built->ShapeCount(); ++r) {
            SCOPED_TRACE(r);
            TKVRPolygonShape* a = built->Polygons(r);
            TKVRPolygonShape* b = reference->Polygons(r);
            // Exact equality is intended here: both ways must arrive at the same bits, not just at
            // close values.
            EXPECT_EQ(a->AreaCache, b->AreaCache);
            EXPECT_EQ(a->PerimeterCache, b->PerimeterCache);
            ASSERT_EQ(a->PartCount(), 1);
            // Three corners and the closing point.
            ASSERT_EQ(a->Part(0)->GetCount(), 4);
            for (int v = 0; v < 4; ++v) EXPECT_EQ(a->Part(0)->GetVertex(v), b->Part(0)->GetVertex(v));
            TKVRDataRecord* ra = a->Record();
            TKVRDataRecord* rb = b->Record();
            EXPECT_EQ(ra->Changed(), rb->Changed());
            EXPECT_EQ(ra->ChangeKinds(), rb->ChangeKinds());
            ASSERT_EQ(ra->CellCount(), rb->CellCount());
            for (int c = 0; c < ra->CellCount(); ++c) {
                // Compares the stored bytes, so a different number of digits fails even where the
                // numeric value is the same.
                EXPECT_EQ(ra->CellBytes(c), rb->CellBytes(c));
                EXPECT_EQ(ra->Cell(c).Modified(), rb->Cell(c).Modified());
            }
        }
        // Two layers with empty cells would also compare equal, so this makes sure that something
        // was stored at all.
        EXPECT_FALSE(built->Records()->AllRecord(0)->CellBytes(0).empty());
    }
}

TEST(DelaunayTest, DuplicatesKeepTheLastCopyInInputOrder) {
    const TDoublePoint p[] = {{0, 0}, {5, 5}, {1, 1}, {5, 5 + 5e-8}, {2, 0}, {0, 0}};
    // Point 0 repeats as 5, and point 1 lies 5e-8 from point 3, which counts as the same place.
    // The later copy survives each time, leaving 2, 3, 4 and 5 in input order.
    EXPECT_EQ(DistinctPointIndexes(p, 6), (std::vector<int>{2, 3, 4, 5}));
    // Many points on one vertical line stay distinct.
    std::vector<TDoublePoint> line;
    // With one shared X, only Y tells the points apart. Steps of 0.5 are far above the distance at
    // which points merge, so all 1000 must remain.
    for (int i = 0; i < 1000; ++i) line.push_back({3.0, i * 0.5});
    EXPECT_EQ(DistinctPointIndexes(line.data(), int(line.size())).size(), 1000u);
}

TEST(VoronoiTest, TileAreasMatchDeldirAndCoverTheFrame) {
    TDirichlet v;
    // Widens the frame on each side by 10 percent of the extent, as for the reference areas. In X
    // the extent is 93.864917, so the left side is 2.857531 - 9.3864917 = -6.5289607.
    v.FramePercent = 10;
    auto layer = PolygonLayer();
    TDoublePointArray points = ToArray(kPoints, kCount);
    ASSERT_TRUE(v.Tessellate(&points, layer.get()));
    // One tile for each point, with row i belonging to point i; the checks below rely on that
    // order.
    ASSERT_EQ(layer->ShapeCount(), kCount);
    const TDoubleRect f = v.Frame();
    // print(rw, digits = 17)
    EXPECT_NEAR(f.XMin, -6.5289607000000007, 1e-12);
    EXPECT_NEAR(f.XMax, 106.1089397000000076, 1e-12);
    EXPECT_NEAR(f.YMin, -4.4835015, 1e-12);
    EXPECT_NEAR(f.YMax, 52.9015124999999955, 1e-12);
    const double frameArea = (f.XMax - f.XMin) * (f.YMax - f.YMin);
    double sum = 0;
    for (int i = 0; i < kCount; ++i) {
        TKVRPolygonShape* tile = layer->Polygons(i);
        const double area = tile->PolygonArea();
        sum += area;
        // The reference areas have six decimals, hence 5e-7 for their rounding. The other part,
        // about 6.5e-6 here, allows for the arithmetic on a frame of about 6464 square units.
        EXPECT_NEAR(area, kDeldirTileAreas[i], 1e-9 * frameArea + 5e-7) << "tile " << i;
        EXPECT_TRUE(tile->ContainsPoint(kPoints[i].X, kPoints[i].Y)) << "tile " << i;
        const TDoublePoint g = tile->Part(0)->GetCentroid();
        EXPECT_EQ(g, kPoints[i]); // the generator is the ring's centroid
        // This layer has no area divisor set, so the column holds the plain area.
        EXPECT_DOUBLE_EQ(tile->FieldByName(QStringLiteral("AREA"))->AsFloat(), area);
    }
    // Together with the single areas, the sum shows that the tiles fill the frame without gaps or
    // overlaps.
    EXPECT_NEAR(sum, frameArea, 1e-9 * frameArea);

    // Links are symmetric: the tile across an edge links back across the same edge.
    int frameEdges = 0;
    for (int i = 0; i < kCount; ++i) {
        TKVRPolygonShape* tile = layer->Polygons(i);
        TKVRShapePointArray* ring = tile->Part(0);
        ASSERT_TRUE(ring->IsClosed());
        // The ring is closed, so it has one edge less than it has vertices. Neighbour k belongs to
        // the edge from vertex k to k + 1.
        for (int k = 0; k + 1 < ring->GetCount(); ++k) {
            auto* other = static_cast<TKVRPolygonShape*>(ring->GetNeighbor(k).Shape);
            // No neighbour means that the edge lies on the frame.
            if (!other) {
                ++frameEdges;
                continue;
            }
            const TDoublePoint a = ring->GetVertexXY(k), b = ring->GetVertexXY(k + 1);
            TKVRShapePointArray* o = other->Part(0);
            bool back = false;
            for (int m = 0; m + 1 < o->GetCount(); ++m)
                if (o->GetNeighbor(m).Shape == tile) {
                    const TDoublePoint c = o->GetVertexXY(m), d = o->GetVertexXY(m + 1);
                    // The neighbour runs along the shared edge in the opposite direction, so its
                    // start c must meet our end b and its end d our start a. Matching only the
                    // tile would miss a link stored at the wrong edge.
                    back = std::hypot(c.X - b.X, c.Y - b.Y) < 1e-9 && std::hypot(d.X - a.X, d.Y - a.Y) < 1e-9;
                    if (back) break;
                }
            EXPECT_TRUE(back) << "tile " << i << " edge " << k;
        }
    }
    // The outer tiles must reach the frame; a count of zero would mean that links were set where
    // there is no neighbour.
    EXPECT_GT(frameEdges, 0);
}

TEST(VoronoiTest, PartCases) {
    // Tessellates with the given settings and returns the layer together with the frame. The
    // tessellator is gone when the caller looks at the layer, so the frame is passed along by
    // value.
    auto run = [](const std::vector<TDoublePoint>& pts, auto setup) {
        TDirichlet v;
        setup(v);
        auto layer = PolygonLayer();
        TDoublePointArray points = ToArray(pts.data(), int(pts.size()));
        EXPECT_TRUE(v.Tessellate(&points, layer.get()));
        return std::make_pair(std::move(layer), v.Frame());
    };
    auto none = [](TDirichlet&) {};
    // One point: the frame, widened by 1 map unit since the extent is a point.
    {
        auto [layer, f] = run({{5, 5}}, none);
        ASSERT_EQ(layer->ShapeCount(), 1);
        // The frame runs from 4 to 6 in both directions, and its area of 2 * 2 is the single tile.
        EXPECT_DOUBLE_EQ(TileArea(*layer, 0), 4.0);
        EXPECT_EQ(f.XMin, 4.0);
        EXPECT_EQ(f.YMax, 6.0);
    }
    // Two points: halves split by their bisector (the zero-height extent gets
    // a margin of 1 % of the width); "No Edge Tiles" removes both.
    {
        auto [layer, f] = run({{0, 0}, {10, 0}}, none);
        ASSERT_EQ(layer->ShapeCount(), 2);
        EXPECT_NEAR(f.YMax - f.YMin, 0.2 + 0.0, 1e-12);
        // The width 10 gives a margin of 0.1, so the frame spans -0.1 to 10.1. The bisector at x =
        // 5 leaves each tile 5.1 wide and 0.2 high.
        EXPECT_NEAR(TileArea(*layer, 0), 5.1 * 0.2, 1e-12);
        EXPECT_NEAR(TileArea(*layer, 1), 5.1 * 0.2, 1e-12);
        for (int k = 0; k < 4; ++k) {
            const TDoublePoint p = layer->Polygons(0)->Part(0)->GetVertexXY(k);
            EXPECT_LE(p.X, 5.0 + 1e-12);
        }
        // Both tiles touch the frame. Removing them leaves an empty layer, which still counts as
        // success, since run expects true.
        auto [empty, f2] = run({{0, 0}, {10, 0}}, [](TDirichlet& v) { v.NoEdgeTiles = true; });
        EXPECT_EQ(empty->ShapeCount(), 0);
    }
    // 50 % of 10 tiles keeps the 5 smallest.
    std::vector<TDoublePoint> ten(kPoints, kPoints + 10);
    {
        auto [all, f] = run(ten, none);
        std::vector<double> areas;
        for (int r = 0; r < 10; ++r) areas.push_back(TileArea(*all, r));
        std::sort(areas.begin(), areas.end());
        auto [half, f2] = run(ten, [](TDirichlet& v) { v.DataPercent = 50; });
        ASSERT_EQ(half->ShapeCount(), 5);
        // As with the triangles, the kept tiles come in order of increasing area.
        for (int r = 0; r < 5; ++r) EXPECT_DOUBLE_EQ(TileArea(*half, r), areas[std::size_t(r)]);
        // No link names a removed tile.
        std::set<TKVRShapeObject*> alive;
        // Collects the addresses of the remaining tiles. Links are only compared with this set and
        // not followed, so a stale one fails the check without being read through.
        for (int r = 0; r < 5; ++r) alive.insert(half->Shapes(r));
        for (int r = 0; r < 5; ++r) {
            TKVRShapePointArray* ring = half->Polygons(r)->Part(0);
            for (int k = 0; k < ring->GetCount(); ++k) {
                TKVRShapeObject* n = ring->GetNeighbor(k).Shape;
                EXPECT_TRUE(!n || alive.count(n));
            }
        }
    }
    // Outline Only: one polygon, the frame.
    {
        auto [outline, f] = run(ten, [](TDirichlet& v) { v.OutlineOnly = true; });
        ASSERT_EQ(outline->ShapeCount(), 1);
        // The outline has to cover the widened frame and not just the extent of the points.
        EXPECT_NEAR(TileArea(*outline, 0), (f.XMax - f.XMin) * (f.YMax - f.YMin), 1e-6);
    }
    // A grid (four generators on every Voronoi vertex): unit tiles inside, no
    // edge of zero length, and every interior edge linked.
    {
        std::vector<TDoublePoint> grid;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) grid.push_back({double(i), double(j)});
        auto [layer, f] = run(grid, [](TDirichlet& v) { v.FramePercent = 10; });
        ASSERT_EQ(layer->ShapeCount(), 25);
        // The row is i * 5 + j from the loops above, so (1, 1) is row 6 and (2, 2) is row 12.
        EXPECT_DOUBLE_EQ(TileArea(*layer, 6), 1.0);  // (1, 1)
        EXPECT_DOUBLE_EQ(TileArea(*layer, 12), 1.0); // (2, 2)
        // The corner tile of (0, 0) runs from the frame at -0.4, 10 percent of 4, to the bisector
        // at 0.5, so each side is 0.9.
        EXPECT_NEAR(TileArea(*layer, 0), 0.9 * 0.9, 1e-12);
        TKVRShapePointArray* ring = layer->Polygons(12)->Part(0);
        // Four corners and the closing point. Where four tiles meet in one vertex, an extra point
        // for a zero-length edge would make this count larger.
        ASSERT_EQ(ring->GetCount(), 5);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NE(ring->GetVertexXY(k), ring->GetVertexXY(k + 1));
            EXPECT_NE(ring->GetNeighbor(k).Shape, nullptr);
        }
    }
    // Collinear points: strips between the bisectors, in point order.
    {
        // The points are deliberately not in order along the line. Rows must follow the input, not
        // the position, so row 1 is the tile of (4, 4).
        auto [layer, f] = run({{0, 0}, {4, 4}, {1, 1}, {3, 3}}, [](TDirichlet& v) { v.FramePercent = 0; });
        ASSERT_EQ(layer->ShapeCount(), 4);
        double sum = 0;
        for (int r = 0; r < 4; ++r) {
            sum += TileArea(*layer, r);
            EXPECT_GT(TileArea(*layer, r), 0);
        }
        // With no margin the frame is the extent itself, 4 * 4 = 16, and the four strips must fill
        // it.
        EXPECT_NEAR(sum, 16.0, 1e-9);
        // Points on the frame (0 %) get their tiles too.
        EXPECT_TRUE(layer->Polygons(0)->ContainsPoint(0, 0));
        EXPECT_TRUE(layer->Polygons(1)->ContainsPoint(4, 4));
    }
}
