#pragma once
// Movement paths: the points of a layer, in the order of its active view, are
// an animal's successive locations. Per step from one location to the next:
// distance, velocity from the layer's date/time variable, compass bearing,
// mathematical angle and change of bearing; the step table, the path as a line
// layer with direction arrows, Rayleigh's test, Rao's spacing test and runs
// tests on the changes of direction.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "homerange/AnalysisReport.h"
#include "model/DynamicArrayUnit.h"

class TKVRShapeList;

inline constexpr char STimeVariableNotAssigned[] = "Time variable not assigned, or of wrong type, for file : %1";

struct TMovementSettings {
    bool RayleighsTest = true;    // "Rayleigh's Mean Directionality Test"
    bool RaoTest = true;          // "Rao's Spacing Test"
    bool RunsTest = false;        // "Runs Test"
    bool MovingAverages = false;  // "Moving Averages"
    int MovingAverageWindow = 1;  // the spin value, 1 .. 10000
    bool Distances = true;        // "Distances"
    bool Angles = true;           // "Angles"
    bool Velocities = false;      // "Velocities"
    bool AngularChange = true;    // "Angular Change": the "Bearing Change" column
    bool DirectionChanges = true; // "Direction Changes": the "Bearing" column
    bool VectorPlots = true;      // "Vector Plots :"
    int ArrowPlacement = 0;       // 0 end, 1 middle, 2 end and middle
    double Alpha = 0.05;

    // Directions are worked out when a column, field or test needs them.
    bool NeedsDirections() const { return Angles || RunsTest || MovingAverages || DirectionChanges || AngularChange; }
};

struct TMovementStep {
    double Distance = 0.0;
    std::optional<double> Velocity;
    // A step of length 0 has no direction.
    bool HasDirection = false;
    double Dx = 0.0, Dy = 0.0;
    double Bearing = 0.0; // north 0, clockwise, [0, 360)
    double Angle = 0.0;   // degrees from the x axis, (-180, 180]
    // Bearing against the last real bearing, in [-180, 180]; none for the
    // first step with a direction.
    std::optional<double> Change;
    std::optional<double> MeanLength, MeanSpeed, MeanAngle;
};

// Means of a trailing window: before it fills, the mean of the values so far.
class TMovingWindow {
public:
    explicit TMovingWindow(int length) : m_length(length < 1 ? 1 : length) {}
    void Add(double x);
    bool Empty() const { return m_values.empty(); }
    bool Full() const { return int(m_values.size()) >= m_length; }
    double Mean() const;

private:
    int m_length;
    std::vector<double> m_values; // the window, oldest first
};

struct TMovementPath {
    std::vector<TMovementStep> Steps;
    QStringList Table;      // header, then one line per step with a value
    double TotalLength = 0.0;
    TDoubleArray ChangeSeries;        // the real bearing changes, in path order
    TDoubleArray MovingAverageSeries; // the full windows' means of those changes
    bool TimeMissing = false;         // the velocity stopped at a missing time
    int TimeMissingStep = -1;
};

// Bearing (north 0, clockwise) and angle (degrees from the x axis) of a
// displacement; false (nothing set) for a displacement of length 0.
bool StepDirection(double dx, double dy, double& bearing, double& angle);
// b - previous, taken into [-180, 180].
double BearingChange(double bearing, double previous);

// The steps of a path. times: one value per point (nullopt where unreadable),
// or empty without a date/time variable; velocities stop at the first step
// whose time is missing.
TMovementPath AnalysePathSteps(const TDoublePointArray& points, const std::vector<std::optional<double>>& times,
                               const TMovementSettings& settings);
QString TableHeader(const TMovementSettings& settings);

// Bearings of the steps between successive points that have a length, as the
// circular tests take them.
TDoubleArray DirectionalBearings(const TDoublePointArray& points);

// Report blocks.
void RayleighBlock(TAnalysisReport& report, const TDoubleArray& bearings, double alpha);
void RaoBlock(TAnalysisReport& report, const TDoubleArray& bearings, double alpha);
void RunsTests(TAnalysisReport& report, const TMovementPath& path, const TMovementSettings& settings);

// The movement line layer: "<base>  Movement " (the base name, a blank for the
// extension, then " Movement "), its float fields, one line with arrows per
// step, geometry fields and "TotalLen".
std::unique_ptr<TKVRShapeList> CreateVectorLayer(TKVRShapeList* source, const TDoublePointArray& points,
                                                 const TMovementPath& path, const TMovementSettings& settings);
QString MovementLayerName(const QString& sourceFileName);

// One layer's analysis: the points and times of its view, the steps, the
// report (name, missing-time line, tests) and, with Vector Plots, the layer.
struct TMovementLayerResult {
    QString Name;
    TDoublePointArray Points;
    TMovementPath Path;
    TAnalysisReport Report;
    std::unique_ptr<TKVRShapeList> VectorLayer;
};
TMovementLayerResult AnalysePath(TKVRShapeList* layer, const TMovementSettings& settings);
