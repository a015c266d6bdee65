/*
 * Builds minimum convex polygons around a layer's points, after setting aside enough outlying
 * points to leave a given percentage. AddMCPLayer creates the result layer and has BuildMCPOverlay
 * fill it; that routine collects the visible points, lets PeelPoints reduce them to one or more
 * groups, and turns each group whose hull spans an area into a polygon. The peeling works in place
 * on the caller's point array and hands copies to the group list. A finished layer passes to the
 * map through PlaceLayer or the canvas hooks, and ReportPolygons can then list its areas,
 * perimeters and vertices.
 */
#include "homerange/MCP.h"

#include <cmath>
#include <memory>
#include <vector>

#include "data/TextFileParser.h"
#include "homerange/ClustersUnit.h"
#include "homerange/HarmonicMeanFunctions.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "model/ShapeFlash.h"
#include "spatialstats/ConvexHull.h"
#include "spatialstats/StatisticalFunctions.h"

const std::array<const char*, 10> MCPCentroidCaptions = {
    "Stationary Arithmetic Mean",
    "Stationary Arithmetic Median",
    "Stationary Harmonic Mean ",
    "Stationary Harmonic Mean Areal Moment",
    "Moving Arithmetic Mean",
    "Moving Arithmetic Median",
    "Moving Harmonic Mean ",
    "Moving Harmonic Mean Areal Moment",
    "Minimum Area",
    "Cluster Groupings",
};

namespace {

constexpr std::uint32_t ReportBlue = 0x00FF0000;  // 0x00BBGGRR
constexpr std::uint32_t ReportBlack = 0x00000000;
const char* const GeometryFields[] = {"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"};

bool IsAreaMoment(int type) { return type == ctStationaryAreaMoment || type == ctMovingAreaMoment; }

int VisibleShapeCount(TKVRShapeList* layer) {
    int n = 0;
    for (int i = 0, count = layer->ShapeCount(); i < count; ++i)
        if (layer->ShapeAt(i)) ++n;
    return n;
}

} // namespace

// Rounds n * Percent / 100 in integers, with exact halves going to the even count. For n = 10 at
// 95 % the product is 950, so m = 9 with rest 50, and the odd 9 becomes 10; at 85 % m = 8 is even
// and stays 8. The 64-bit product keeps large layers from overflowing.
int MCPKeepCount(int n, int Percent) {
    const long long product = static_cast<long long>(n) * Percent;
    long long m = product / 100;
    const long long rest = product % 100;
    if (rest > 50 || (rest == 50 && (m % 2) != 0)) ++m;
    return static_cast<int>(m);
}

QString TMinimumConvexPolygon::MCPLayerName(const QString& SourceName, int Percent) {
    // The extension (from the last dot after the last folder separator) becomes one blank.
    QString base = SourceName;
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    // A dot counts as the start of an extension only after the last separator, so "a.b/points"
    // keeps its folder name whole, while "a/points.shp" at 95 gives "a/points 95% MCP". With
    // neither character present both indexes are -1 and nothing is cut.
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot > slash) base.truncate(dot);
    return base + QLatin1Char(' ') + QString::number(Percent) + QStringLiteral("% MCP");
}

void TMinimumConvexPolygon::CentreOf(const TDoublePointArray& Points, int CentroidType, TDoublePoint& Centre) {
    // The remainder folds each moving type onto its stationary counterpart, which relies on the
    // two blocks of four enum values keeping the same order.
    switch (CentroidType % 4) {
    case 0: Points.MeanCenter(Centre); break;
    case 1: Points.MedianCenter(Centre); break;
    case 2: Points.HarmonicMeanCenter(Centre); break;
    default: Centre = TDoublePoint{0.0, 0.0}; break;  // the area moments use no centre
    }
}

// Cuts Points down to the k entries with the smallest distances, reordering the array in the
// process. With k at or above the count nothing is dropped, though the order still changes.
void TMinimumConvexPolygon::KeepNearest(TDoublePointArray& Points, const TDoublePoint& Centre, int k,
                                        int CentroidType) {
    const int n = Points.Count();
    TDoubleArray distances(n);
    if (IsAreaMoment(CentroidType)) {
        // The area moments measure each point against the other points instead of a centre, so
        // Centre is ignored here.
        PointHarmonicDistances(Points, distances);
    } else {
        for (int i = 0; i < n; ++i) {
            const TDoublePoint p = Points[i];
            const double dx = p.X - Centre.X, dy = p.Y - Centre.Y;
            distances.SetItem(i, std::sqrt(dx * dx + dy * dy));
        }
    }
    // Points must be sorted together with their distances, because the cut below simply drops the
    // tail of the array.
    HeapSortWithPoints(distances, Points);
    if (k < n) Points.SetCount(std::max(0, k));
}

// Reduces Points to the share given by Percent and adds the outcome to Groups, which may be null
// for the centroid and minimum-area types when only the reduced array is wanted. An unknown type
// changes nothing and adds no group.
void TMinimumConvexPolygon::PeelPoints(TDoublePointArrayList* Groups, TDoublePointArray& Points, int Percent,
                                       int CentroidType) {
    const int n = Points.Count();
    const int m = MCPKeepCount(n, Percent);
    const auto addPoints = [&] {
        if (!Groups) return;
        auto* copy = new TDoublePointArray();
        copy->AssignArray(Points);
        Groups->Add(copy);
    };
    TDoublePoint centre{0.0, 0.0};
    switch (CentroidType) {
    // The centre is taken once from all points, so a single sort and cut does the whole job.
    case ctStationaryMean: case ctStationaryMedian: case ctStationaryHarmonicMean: case ctStationaryAreaMoment:
        CentreOf(Points, CentroidType, centre);
        KeepNearest(Points, centre, m, CentroidType);
        addPoints();
        return;
    case ctMovingMean: case ctMovingMedian: case ctMovingHarmonicMean: case ctMovingAreaMoment:
        // Drops one point per pass and recomputes the centre from those left, so an outlier stops
        // pulling the centre once it is gone. With n = 20 at 90 %, m is 18 and two passes run.
        for (int step = 0; step < n - m; ++step) {
            CentreOf(Points, CentroidType, centre);
            KeepNearest(Points, centre, Points.Count() - 1, CentroidType);
        }
        addPoints();
        return;
    // Greedy search: each pass removes the one point whose loss leaves the smallest hull. Only
    // hull vertices are tried, since removing an interior point cannot shrink the hull.
    case ctMinimumArea: {
        std::vector<TDoublePoint> hull, rest;
        for (int step = 0; step < n - m; ++step) {
            const int count = Points.Count();
            const TDoublePoint* p = Points.Data();
            ConvexHull(p, count, hull);
            // Starting from the current area, with equality accepted below, lets a point go even
            // when no removal shrinks the hull, as with collinear or duplicated points.
            double best = HullArea(hull);
            int remembered = -1;
            // Every vertex of the ring, the closing one included; among equal
            // areas the later vertex wins.
            for (const TDoublePoint& vertex : hull) {
                // Looks the vertex up by its coordinates, so of several coincident points the
                // first is the one tried.
                const int index = Points.IndexOf(0, vertex);
                if (index < 0) continue;
                rest.assign(p, p + count);
                rest.erase(rest.begin() + index);
                std::vector<TDoublePoint> smaller;
                ConvexHull(rest.data(), int(rest.size()), smaller);
                const double a = HullArea(smaller);
                if (a <= best) {
                    best = a;
                    remembered = index;
                }
            }
            if (remembered < 0) break;
            Points.DeleteItem(remembered);
        }
        addPoints();
        return;
    }
    // The clustering receives the group list itself and may fill it with several groups, each of
    // which becomes its own polygon.
    case ctClusterGroupings: {
        TClusterClass clusters;
        clusters.OnProgress = OnProgress;
        clusters.BuildNeighbourLists(Points);
        clusters.ClusterPoints(Points, Groups, m);
        return;
    }
    default:
        return;
    }
}

bool TMinimumConvexPolygon::BuildMCPOverlay(TKVRShapeList* Source, TKVRShapeList* Target, int Percent,
                                            int CentroidType) {
    if (!Source || !Target) return false;
    if (VisibleShapeCount(Source) < 3) {
        ReportError(QString::fromLatin1(STooFewDataPoints), TMessageKind::mkInformation);
        return false;
    }
    try {
        Target->ClearRecords();
        Target->FileType = sftOther;
        Target->SetStyles(&Source->Styles());
        // Has to follow SetStyles, which would otherwise bring back the source's fill; a clear
        // brush leaves what lies under the polygons visible.
        Target->Styles().Brush.SetStyle(bsClear);
        Target->ShapeType = stPolygon;
        Target->SetExtent(Source->GetExtent());
        Target->Name = MCPLayerName(Source->Name, Percent);
        Target->FileName = Target->Name;
        for (const char* name : GeometryFields) {
            if (Target->Table()->FieldByName(QString::fromLatin1(name))) continue;
            TKVRDataField* field = Target->Table()->NewField();
            field->SetName(QString::fromLatin1(name));
            field->SetFieldType(ftFloat);
        }

        TDoublePointArray points;
        Source->GetVisiblePoints(points);
        // Fewer than three points kept would give no polygon.
        if (MCPKeepCount(points.Count(), std::min(Percent, 100)) < 3) {
            ReportError(QString::fromLatin1(STooFewDataPoints), TMessageKind::mkInformation);
            return false;
        }
        TDoublePointArrayList groups;
        // At 100 % there is nothing to peel, so the centroid type has no influence, cluster
        // groupings included.
        if (Percent >= 100) {
            auto* all = new TDoublePointArray();
            all->AssignArray(points);
            groups.Add(all);
        } else {
            PeelPoints(&groups, points, Percent, CentroidType);
        }

        TDoublePointArray hull;
        for (int k = 0; k < groups.Count(); ++k) {
            ConvexHull(*groups.GetItem(k), hull);
            // Collinear or coincident points leave fewer than three hull vertices; such a group is
            // logged and skipped while the others still get their polygons.
            if (HullVertexCount(hull) < 3) {
                if (OnLog)
                    OnLog(QStringLiteral("%1: group %2 of %3 points spans no area; no polygon made.")
                              .arg(Target->Name)
                              .arg(k + 1)
                              .arg(groups.GetItem(k)->Count()));
                continue;
            }
            auto part = std::make_unique<TKVRShapePointArray>();
            for (int i = 0; i < hull.Count(); ++i) part->AddXY(hull[i].X, hull[i].Y);
            auto* polygon = new TKVRPolygonShape(Target);
            polygon->AddPart(std::move(part));
            // Addresses the new polygon as the last shape, relying on its construction with Target
            // having appended it, and runs after AddPart so that the ring is there to measure.
            UpdateGeometryFields(Target->ShapeCount() - 1, Target);
        }
        return true;
    } catch (const std::exception&) {
        // Target may be partly filled at this point; AddMCPLayer discards its layer on false.
        return false;
    }
}

// Returns the layer only once it has been handed to the map. Every other outcome gives null, and
// the unique_ptr frees whatever was built.
TKVRShapeList* TMinimumConvexPolygon::AddMCPLayer(TKVRShapeList* Source, int Percent, int CentroidType) {
    if (!Source) return nullptr;
    if (VisibleShapeCount(Source) < 3) {
        ReportError(QString::fromLatin1(STooFewDataPoints), TMessageKind::mkInformation);
        return nullptr;
    }
    auto layer = std::make_unique<TKVRShapeList>();
    TakeProjectionFrom(*layer, *Source);
    if (!BuildMCPOverlay(Source, layer.get(), Percent, CentroidType)) return nullptr;
    if (PlaceLayer) {
        // Ownership is released before the call because the receiver keeps the layer; the pointer
        // returned is for reference and must not be deleted by the caller.
        TKVRShapeList* placed = layer.release();
        PlaceLayer(Source, placed);
        return placed;
    }
    if (Source->MapCanvas && MapCanvasHooks().AddLayer) {
        TKVRShapeList* placed = layer.release();
        MapCanvasHooks().AddLayer(Source->MapCanvas, placed);
        return placed;
    }
    return nullptr;
}

std::vector<TReportLine> TMinimumConvexPolygon::ReportPolygons(TKVRShapeList* Layer, const TMCPSettings& Settings) {
    std::vector<TReportLine> lines;
    if (!Layer) return lines;
    const TProgramSettings& program = ProgramSettings();
    const auto number = [&](double v) {
        return TextFileFunctions::FormatFixed(v, program.FloatPrecision, program.FloatAccuracy);
    };
    QString delimiter = QStringLiteral("\t");
    if (Settings.Delimiter == 1) delimiter = QStringLiteral(",");
    else if (Settings.Delimiter == 2) delimiter = QStringLiteral(" ");
    lines.push_back({});
    lines.push_back({Layer->Name + QLatin1Char('\r'), ReportBlue, true});
    // k numbers only the polygons, so null or other shapes are passed over without leaving gaps in
    // the "Area 1", "Area 2" sequence.
    for (int i = 0, k = 1, n = Layer->ShapeCount(); i < n; ++i) {
        auto* polygon = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(i));
        if (!polygon) continue;
        lines.push_back({});
        if (Settings.Areas)
            lines.push_back({QStringLiteral("Area %1 = %2 %3").arg(k).arg(number(polygon->PolygonArea()), program.AreaAs),
                             ReportBlack, false});
        if (Settings.Perimeters)
            lines.push_back({QStringLiteral("Perimeter %1 = %2").arg(k).arg(number(polygon->PolygonPerimeter())),
                             ReportBlack, false});
        if (Settings.Vertices) {
            QStringList text;
            TextFileFunctions::PolygonToText(delimiter, text, polygon);
            for (const QString& line : text) lines.push_back({line, ReportBlack, false});
        }
        ++k;
    }
    return lines;
}
