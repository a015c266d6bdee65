// Minimum convex polygon layers: keep counts, the peeling rules against hand
// computations, areas against R, the layer's name, fields and style, the
// refusals, and the polygon report.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "coords/ProjectionsUnit.h"
#include "data/GISReadWrite.h"
#include "homerange/MCP.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "spatialstats/ConvexHull.h"

namespace {

using Points = std::vector<TDoublePoint>;

// Builds a visible point layer in the order of the given points, so Shapes(10) is the eleventh
// point. No separate add call is made: constructing the shape with the layer as its argument is
// what puts it there, which is why the bare new needs no delete here.
std::unique_ptr<TKVRShapeList> PointLayer(const Points& points, const QString& name = QStringLiteral("deer.shp")) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) {
        auto* shape = new TKVRPointShape(layer.get());
        shape->SetXY(p.X, p.Y);
    }
    return layer;
}

TDoublePointArray Array(const Points& points) {
    TDoublePointArray a;
    for (const TDoublePoint& p : points) a.Add(p);
    return a;
}

QString Cell(TKVRShapeList& layer, const char* column, int row) {
    return layer.Table()->GetRecordValue(QString::fromLatin1(column), layer.Records()->GetRecord(row));
}

// Installs a recording reporter for the test's lifetime.
using Recorder = TRecordingScope;

// Ten points with an outlying corner; x <- c(7,17,11,15,18,19,15,17,6,17);
// y <- c(18,4,19,20,2,0,8,7,15,17).
const Points Ten = {{7, 18}, {17, 4}, {11, 19}, {15, 20}, {18, 2}, {19, 0}, {15, 8}, {17, 7}, {6, 15}, {17, 17}};

} // namespace

// The ties tell this rounding from the usual half-up: 10 at 95 % is 9.5 and keeps 10, 10 at 85 %
// is 8.5 and keeps 8, 5 at 50 % is 2.5 and keeps 2, 7 at 50 % is 3.5 and keeps 4. Three points at
// 10 % give 0.3 and keep 0, a result the layer builder has to refuse.
TEST(MCP, KeepCountRoundsHalvesToEven) {
    const struct { int n, percent, keep; } cases[] = {
        {10, 95, 10}, {10, 85, 8}, {10, 100, 10}, {3, 10, 0}, {5, 50, 2}, {7, 50, 4}, {10, 70, 7}, {1000, 95, 950},
    };
    for (const auto& c : cases) EXPECT_EQ(MCPKeepCount(c.n, c.percent), c.keep) << c.n << " at " << c.percent;
}

// The captions are indexed by the centre type constants, so their order must follow those
// constants. EXPECT_STREQ compares the trailing blanks too, so trimming a caption fails here.
TEST(MCP, CaptionsAsStored) {
    EXPECT_STREQ(MCPCentroidCaptions[2], "Stationary Harmonic Mean ");
    EXPECT_STREQ(MCPCentroidCaptions[6], "Moving Harmonic Mean ");
    EXPECT_STREQ(MCPCentroidCaptions[9], "Cluster Groupings");
    EXPECT_EQ(TMinimumConvexPolygon::MCPLayerName(QStringLiteral("deer.shp"), 95), QStringLiteral("deer 95% MCP"));
    // An empty source name still yields a layer name, with the leading blank left in.
    EXPECT_EQ(TMinimumConvexPolygon::MCPLayerName(QString(), 50), QStringLiteral(" 50% MCP"));
}

// Ten points at 70 % keep 7. By hand: the mean centre of all ten is (14.2, 11);
// the three farthest from it are (19,0) 12.0, (7,18) 10.0, (18,2) 9.8. Moving
// the mean after each drop takes (19,0), then (18,2), then (17,4). Minimum
// area drops, round by round, the hull vertex leaving the smallest hull:
// (7,18), (6,15), (11,19). Hull areas of what is kept, from R:
//   k <- -c(1,5,6) (and -c(2,5,6), -c(9,1,3)); xs <- x[k]; ys <- y[k]; h <- rev(chull(xs, ys))
//   sum(xs[h]*c(ys[h][-1], ys[h][1]) - c(xs[h][-1], xs[h][1])*ys[h]) / 2   -> 95.5, 87, 38
TEST(MCP, PeelingRulesByHand) {
    // The first two rules part after the first drop. Without (19,0) the moving mean is about
    // (13.7, 12.2), which puts (18,2) 11.1 away but (7,18) only 8.8, so (7,18) survives there
    // although the stationary rule drops it.
    const struct { int type; Points dropped; double area; } cases[] = {
        {ctStationaryMean, {{7, 18}, {18, 2}, {19, 0}}, 95.5},
        {ctMovingMean, {{17, 4}, {18, 2}, {19, 0}}, 87.0},
        {ctMinimumArea, {{6, 15}, {7, 18}, {11, 19}}, 38.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MCPCentroidCaptions[std::size_t(c.type)]);
        TMinimumConvexPolygon mcp;
        TDoublePointArray points = Array(Ten);
        TDoublePointArrayList groups;
        mcp.PeelPoints(&groups, points, 70, c.type);
        ASSERT_EQ(groups.Count(), 1);
        const TDoublePointArray& kept = *groups.GetItem(0);
        ASSERT_EQ(kept.Count(), 7);
        // The ten points are distinct, so -1 from a search starting at index 0 means the point is
        // gone. Together with the count of 7, the three absences fix which points were kept.
        for (const TDoublePoint& p : c.dropped) EXPECT_EQ(kept.IndexOf(0, p), -1) << p.X << " " << p.Y;
        TDoublePointArray hull;
        ConvexHull(kept, hull);
        EXPECT_DOUBLE_EQ(HullArea(hull), c.area);
    }
}

TEST(MCP, LayerOfAllPoints) {
    auto source = PointLayer(Ten);
    // A colour is set on the source so that the test can tell the target took it over: the brush
    // keeps the colour while its style becomes clear, leaving the polygon unfilled.
    source->Styles().Brush.SetColor(0x0000FF00);
    TKVRShapeList target;
    TMinimumConvexPolygon mcp;
    ASSERT_TRUE(mcp.BuildMCPOverlay(source.get(), &target, 100, ctStationaryMean));
    EXPECT_EQ(target.Name, QStringLiteral("deer 100% MCP"));
    EXPECT_EQ(target.ShapeType, stPolygon);
    EXPECT_EQ(target.FileType, sftOther);
    EXPECT_EQ(target.Styles().Brush.GetStyle(), bsClear);
    EXPECT_EQ(target.Styles().Brush.GetColor(), 0x0000FF00u);
    EXPECT_EQ(target.FieldNames(), (QStringList{"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"}));
    ASSERT_EQ(target.ShapeCount(), 1);
    // R: the hull area of all ten points is 125.
    EXPECT_DOUBLE_EQ(Cell(target, "Area", 0).toDouble(), 125.0);
    EXPECT_DOUBLE_EQ(Cell(target, "X_Min", 0).toDouble(), 6.0);
    EXPECT_DOUBLE_EQ(Cell(target, "Y_Max", 0).toDouble(), 20.0);

    // At 95 % nothing is peeled (keep count 10).
    ASSERT_TRUE(mcp.BuildMCPOverlay(source.get(), &target, 95, ctMovingMedian));
    EXPECT_EQ(target.ShapeCount(), 1);
    EXPECT_DOUBLE_EQ(Cell(target, "Area", 0).toDouble(), 125.0);
    EXPECT_EQ(target.Name, QStringLiteral("deer 95% MCP"));
}

TEST(MCP, HiddenPointsTakeNoPart) {
    Points points = Ten;
    points.push_back({100, 100});
    auto source = PointLayer(points);
    // If (100,100) were counted, the hull would stretch far beyond the 125 of the other ten. At
    // 100 % nothing is peeled, so only the visibility test can keep it out.
    source->Shapes(10)->SetVisible(false);
    TKVRShapeList target;
    ASSERT_TRUE(TMinimumConvexPolygon().BuildMCPOverlay(source.get(), &target, 100, 0));
    EXPECT_DOUBLE_EQ(Cell(target, "Area", 0).toDouble(), 125.0);
}

TEST(MCP, TooFewPointsAreRefused) {
    Recorder recorder;
    TMinimumConvexPolygon mcp;
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    // The callback receives the finished layer and must take ownership of it; here the unique_ptr
    // in placed frees it. An empty placed after the refusals shows that no layer was handed out.
    mcp.PlaceLayer = [&](TKVRShapeList*, TKVRShapeList* layer) { placed.emplace_back(layer); };
    auto two = PointLayer({{0, 0}, {1, 1}});
    EXPECT_EQ(mcp.AddMCPLayer(two.get(), 100, 0), nullptr);
    // Three points at 10 % would keep none.
    auto three = PointLayer({{0, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(mcp.AddMCPLayer(three.get(), 10, 0), nullptr);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(recorder.Get().Messages,
              (QStringList{"You have too few data points.", "You have too few data points."}));
    TKVRShapeList target;
    EXPECT_FALSE(mcp.BuildMCPOverlay(nullptr, &target, 100, 0));
    EXPECT_FALSE(mcp.BuildMCPOverlay(three.get(), nullptr, 100, 0));

    // The returned pointer is the layer already given to PlaceLayer, so it is only borrowed and
    // must not be deleted. Three points are the fewest that pass, and this right triangle has area
    // 0.5.
    TKVRShapeList* layer = mcp.AddMCPLayer(three.get(), 100, 0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(layer, placed[0].get());
    EXPECT_DOUBLE_EQ(Cell(*layer, "Area", 0).toDouble(), 0.5);
}

// Five points at 80 % keep 4, so one round of peeling runs. Each candidate leaves a hull of area
// 0, and the tie falls to the last one, (4,4).
TEST(MCP, GroupsWithoutAreaGiveNoPolygonAndALogLine) {
    // Collinear points: minimum area finds every area 0 and drops the later candidate.
    auto source = PointLayer({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    TMinimumConvexPolygon mcp;
    QStringList log;
    mcp.OnLog = [&](const QString& line) { log << line; };
    TDoublePointArray points = Array({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    TDoublePointArrayList groups;
    mcp.PeelPoints(&groups, points, 80, ctMinimumArea);
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.GetItem(0)->IndexOf(0, TDoublePoint{4, 4}), -1);
    TKVRShapeList target;
    // A group without area is not a failure: the build returns true with an empty layer, and the
    // log line is the only sign that a polygon is absent.
    ASSERT_TRUE(mcp.BuildMCPOverlay(source.get(), &target, 80, ctMinimumArea));
    EXPECT_EQ(target.ShapeCount(), 0);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("no polygon")));
}

// Seven points at 86 % give 6.02 and keep 6, which leaves out the lone (50,50). The two triangles
// stay apart with areas 2*2/2 = 2 and 3*3/2 = 4.5; one hull around both would be far larger.
TEST(MCP, ClusterRuleGivesOnePolygonPerCluster) {
    auto source = PointLayer({{0, 0}, {2, 0}, {0, 2}, {100, 100}, {103, 100}, {100, 103}, {50, 50}});
    TKVRShapeList target;
    TMinimumConvexPolygon mcp;
    ASSERT_TRUE(mcp.BuildMCPOverlay(source.get(), &target, 86, ctClusterGroupings));  // keep 6
    ASSERT_EQ(target.ShapeCount(), 2);
    EXPECT_DOUBLE_EQ(Cell(target, "Area", 0).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(Cell(target, "Area", 1).toDouble(), 4.5);
}

TEST(MCP, ReportOfPolygons) {
    // The fifth point lies inside the 4 by 3 rectangle and so must not affect the report: area 12,
    // perimeter 2*(4+3) = 14.
    auto source = PointLayer({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {1, 1}});
    TKVRShapeList target;
    ASSERT_TRUE(TMinimumConvexPolygon().BuildMCPOverlay(source.get(), &target, 100, 0));
    TMCPSettings settings;
    settings.Areas = settings.Perimeters = settings.Vertices = true;
    settings.Delimiter = 1;
    // Decimals and the area unit come from the program-wide settings, not from TMCPSettings, so
    // they have to be set before the report is made.
    ProgramSettings().FloatAccuracy = 2;
    ProgramSettings().AreaAs = QStringLiteral("Square Meters");
    const std::vector<TReportLine> lines = TMinimumConvexPolygon::ReportPolygons(&target, settings);
    // The size check is an ASSERT because the fixed indexes below would otherwise read past a
    // short report.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(lines[0].Text.isEmpty());
    EXPECT_EQ(lines[1].Text, QStringLiteral("deer 100% MCP\r"));
    EXPECT_TRUE(lines[1].Bold);
    EXPECT_EQ(lines[1].Colour, 0x00FF0000u);
    EXPECT_EQ(lines[3].Text, QStringLiteral("Area 1 = 12.00 Square Meters"));
    EXPECT_EQ(lines[4].Text, QStringLiteral("Perimeter 1 = 14.00"));
    EXPECT_EQ(lines.back().Text, QStringLiteral("END"));
    // The vertex lines are searched as a whole, so the test does not depend on which corner the
    // hull starts from. The corner (4,3) with two decimals and delimiter 1 reads 4.00,3.00.
    bool comma = false;
    for (const TReportLine& l : lines) comma = comma || l.Text.contains(QStringLiteral("4.00,3.00"));
    EXPECT_TRUE(comma);
}

// A layer made from a layer is in its coordinates: it keeps the source's
// projection, so that saving it writes the projection file beside it.
TEST(MCP, DerivedLayersKeepTheSourceProjection) {
    auto source = PointLayer(Ten);
    ASSERT_TRUE(ReadProjectionFile(source->ProjectionSlot(), QStringLiteral(OSTREL_TEST_DATA "/coords/utm11n_esri.prj")));
    // Reading the file fills the projection slot; the flag that the projection is known is set
    // separately, and the merge checks below look at that flag.
    source->ProjectionKnown = true;
    const auto sourceWkt = ProjectionToWkt(source->Projection());
    ASSERT_TRUE(sourceWkt);

    TMinimumConvexPolygon mcp;
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    mcp.PlaceLayer = [&](TKVRShapeList*, TKVRShapeList* layer) { placed.emplace_back(layer); };
    ASSERT_NE(mcp.AddMCPLayer(source.get(), 100, 0), nullptr);
    TKVRShapeList buffers;
    buffers.ShapeType = stPolygon;
    ASSERT_TRUE(source->MakeBuffers(0, &buffers, 5));
    TKVRShapeList copy;
    // Copied from the MCP layer, not from the source, so the projection must survive two steps:
    // source to polygon, polygon to copy.
    copy.AssignLayer(placed[0].get());

    QTemporaryDir dir;
    const struct {
        const char* file;
        TKVRShapeList* layer;
    } made[] = {{"mcp.shp", placed[0].get()}, {"buffers.shp", &buffers}, {"copy.shp", &copy}};
    for (const auto& m : made) {
        const QString path = dir.filePath(QLatin1String(m.file));
        TKVRGISReadWrite writer;
        writer.SetFileType(sftShapeFile);
        writer.ExportFileName = path;
        writer.SetShapeList(m.layer);
        ASSERT_TRUE(writer.Write()) << m.file;
        // The layers belong to this test, so the writer lets go of each one before it is destroyed
        // at the end of the pass.
        writer.SetShapeList(nullptr);
        // Dropping the four characters of .shp turns mcp.shp into mcp.prj, the name under which
        // the projection must lie beside the shapefile.
        const QString prj = path.left(path.size() - 4) + QStringLiteral(".prj");
        ASSERT_TRUE(QFile::exists(prj)) << m.file;
        std::unique_ptr<TKVRProjection> back;
        ASSERT_TRUE(ReadProjectionFile(back, prj)) << m.file;
        EXPECT_EQ(ProjectionToWkt(*back), sourceWkt) << m.file;
    }

    // Merged layers keep a projection only when all their sources share it.
    auto other = PointLayer(Ten);
    TKVRShapeList merged;
    TakeCommonProjection(merged, {source.get(), &copy});
    EXPECT_TRUE(merged.ProjectionKnown);
    // At this point other has no known projection, and one such source is enough to clear the flag
    // that the previous call set on merged. Below, other gets a known but different projection,
    // which must not count as shared either.
    TakeCommonProjection(merged, {source.get(), other.get()});
    EXPECT_FALSE(merged.ProjectionKnown);
    ASSERT_TRUE(ReadProjectionFile(other->ProjectionSlot(), QStringLiteral(OSTREL_TEST_DATA "/coords/conus_albers_esri.prj")));
    other->ProjectionKnown = true;
    TakeCommonProjection(merged, {source.get(), other.get()});
    EXPECT_FALSE(merged.ProjectionKnown);
}
