#pragma once
// Minimum convex polygon home ranges: the convex hull of a point layer's
// visible points, after an optional share of the points has been peeled away
// by one of ten rules, as a polygon layer with the geometry fields.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/DynamicArrayUnit.h"
#include "model/Progress.h"

class TKVRShapeList;

// Captions of the centroid types as stored in saved settings (trailing blanks
// included); the index is the centroid type.
extern const std::array<const char*, 10> MCPCentroidCaptions;

enum TMCPCentroidType : int {
    ctStationaryMean = 0,
    ctStationaryMedian,
    ctStationaryHarmonicMean,
    ctStationaryAreaMoment,
    ctMovingMean,
    ctMovingMedian,
    ctMovingHarmonicMean,
    ctMovingAreaMoment,
    ctMinimumArea,
    ctClusterGroupings,
};

// What a run of the minimum convex polygon takes from its dialog.
struct TMCPSettings {
    int Percent = 100;      // "Percent of Data", 10 to 100
    int CentroidType = 0;   // "Centroid Type"
    bool Combine = false;   // "Combine Selected Data Into a Single Dataset"
    bool Areas = false;     // "Polygon &Areas"
    bool Perimeters = false;  // "&Polygon Perimeters"
    bool Vertices = false;  // "Polygon &Verticies"
    int Delimiter = -1;     // 0 tab, 1 comma, 2 space; -1 none chosen (tab)
    bool AnyOutput() const { return Areas || Perimeters || Vertices; }
};

// Number of points kept of n at Percent: n * Percent / 100 rounded to the
// nearest integer, halves to even.
int MCPKeepCount(int n, int Percent);

// One line of a report: text, colour (0x00BBGGRR) and bold or not; an empty
// text is a blank line.
struct TReportLine {
    QString Text;
    std::uint32_t Colour = 0;
    bool Bold = false;
};

inline constexpr char STooFewDataPoints[] = "You have too few data points.";

class TMinimumConvexPolygon {
public:
    TProgressEvent OnProgress;  // handed on to the cluster grouping
    // The run's log: groups that give no polygon are noted here.
    std::function<void(const QString& Line)> OnLog;
    // Puts a finished layer on the map right after Source and its child layers
    // (on top when Source is not on the map); the map then owns the layer.
    // Unset: the layer goes onto Source's canvas through the canvas hooks.
    std::function<void(TKVRShapeList* Source, TKVRShapeList* Layer)> PlaceLayer;

    // A new MCP layer of Source put on the map, or nil (too few points, the
    // build failed, or there is no map to put it on).
    TKVRShapeList* AddMCPLayer(TKVRShapeList* Source, int Percent, int CentroidType);
    // Fills Target (owned by the caller) with the MCP of Source; false when
    // Source has too few points or the build failed.
    bool BuildMCPOverlay(TKVRShapeList* Source, TKVRShapeList* Target, int Percent, int CentroidType);
    // Reduces Points to the keep count by the centroid type's rule and adds the
    // resulting group(s) to Groups (nothing when Groups is nil); the cluster
    // rule adds its clusters, not Points.
    void PeelPoints(TDoublePointArrayList* Groups, TDoublePointArray& Points, int Percent, int CentroidType);
    // Keeps the k points nearest to Centre (the harmonic-mean distance to all
    // other points for the area-moment types), in ascending order of distance.
    static void KeepNearest(TDoublePointArray& Points, const TDoublePoint& Centre, int k, int CentroidType);

    // The report of a layer's polygons (areas, perimeters, vertices as chosen).
    static std::vector<TReportLine> ReportPolygons(TKVRShapeList* Layer, const TMCPSettings& Settings);
    // "deer.shp" at 95 gives "deer 95% MCP".
    static QString MCPLayerName(const QString& SourceName, int Percent);

private:
    static void CentreOf(const TDoublePointArray& Points, int CentroidType, TDoublePoint& Centre);
};
