#pragma once
// Kernel home ranges: a Gaussian kernel density estimated at the nodes of a
// square-cell grid, with one window width for every point (fixed kernel) or a
// width scaled per point by a pilot density (adaptive kernel), and one contour
// layer per requested level. A level L is a volume contour: it encloses the
// densest nodes that together hold L % of the grid's probability mass.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

#include "homerange/MCP.h"
#include "model/DynamicArrayUnit.h"
#include "model/Progress.h"

class TKVRShapeList;
class TKVRShapePointArrayList;

enum TKernelType : int { ktFixedKernel = 0, ktAdaptiveKernel = 1 };
enum TWindowWidthMethod : int { wwUserDefined = 0, wwAdHoc = 1, wwLeastSquaresCV = 2 };

// Captions of the "Kernel Type : " items and of the "Window Width (h)" list.
extern const std::array<const char*, 2> KernelTypeCaptions;
extern const std::array<const char*, 3> WindowWidthCaptions;
// The ends of the layer names: "% Fixed Kernel" and "% Adative Kernel" (as stored).
extern const std::array<const char*, 2> KernelLayerSuffixes;

inline constexpr char SLSCVFailed[] = "Least Squares Cross Validation Failed.  Result was degenerate value of Zero";
inline constexpr char SWindowWidthNotPositive[] = "Window width must be greater than 0.";
inline constexpr char SIncreaseGridExtent[] = "You may need to increase your grid extent to calculate all contours.";
// The most points an expansion by a count field may give.
inline constexpr long long MaxExpandedPoints = 10000000;

// What a kernel run takes from its dialog.
struct TKernelSettings {
    QString Levels = QStringLiteral("95, 75, 50");  // "Confidence Interval"
    int KernelType = ktFixedKernel;
    int WidthMethod = wwLeastSquaresCV;
    double UseValue = 0.0;   // "Use Value:"
    int AdHocChoice = 0;     // 0 "Mean Square", 1 "IQ Range" (both give the mean-square width)
    double From = 0.0;       // "From:"
    double To = 0.0;         // "To:"
    double Sensitivity = 0.5;  // "Adaptive Kernel Sensitivity Parameter:"
    bool Displace = false;     // "Random Displacement :"
    double Displacement = 1.0; // its value, the displacement's standard deviation
    bool AutoRange = true;     // "Automatic Range Estimate"
    bool OptimalEdgeLength = true;  // saved and restored only
    bool LinearTransform = false;   // saved and restored only
    QString ExpansionField;    // empty: no expansion
    double CellSize = 0.0;     // s, the edge of the grid's square cells
    double PilotRadius = 0.0;  // a, the grid dialog's centre distance
    double RangeEstimate = -1.7e308;  // R, the largest extent side of the layers checked
    bool Combine = false;
    bool Statistics = false;   // "Kernel Statistics"
    bool Areas = false;
    bool Perimeters = false;
    bool Vertices = false;
    int Delimiter = 0;         // 0 tab, 1 comma, 2 space
    bool AnyOutput() const { return Areas || Perimeters || Vertices; }
};

// Densities at the grid nodes: Rows x Cols values, top row first; node (r, c)
// is the first vertex (top-left corner) of cell (r, c).
struct TKernelNodeGrid {
    int Rows = 0;
    int Cols = 0;
    std::vector<double> Values;
    double At(int r, int c) const { return Values[std::size_t(r) * std::size_t(Cols) + std::size_t(c)]; }
    void Clear() {
        Rows = Cols = 0;
        Values.clear();
    }
};

// exp(-x^2 / 2) / (2 pi), and the kernel convolved with itself.
double GaussianKernel(double x);
double ConvolvedKernel(double x);

// The least-squares cross-validation score of width h, in the published
// approximation that divides the cross term by n^2 in place of n(n - 1).
double LSCVScore(const TDoublePointArray& Points, double h);
// Golden-section search of the score over [From, To] from the midpoint, to the
// relative tolerance; 0 when From or To is not positive or they are equal.
double LSCVWindowWidth(const TDoublePointArray& Points, double From, double To, double Tolerance = 0.05);
// n^(-1/6) sqrt((vx + vy) / 2), vx and vy the sample variances of x and y.
double AdHocWindowWidth(const TDoublePointArray& Points);
// The share of the points within Radius of each point (itself included).
void PilotProportions(const TDoublePointArray& Points, double Radius, TDoubleArray& Proportions);
// lambda_i = (c_i / G)^(-Alpha), G the geometric mean of the pilot proportions.
void LocalWindowFactors(const TDoublePointArray& Points, TDoubleArray& Factors, double PilotRadius, double Alpha);
// Node masses s^2 / n sum_j K(d_j / (l_j h)) / (l_j h)^2 at the first vertex of
// every cell of Grid; Factors empty means 1 for every point. Cell size s is
// taken from CellSize when positive, else from the first cell.
void KernelNodeDensities(TKVRShapeList* Grid, const TDoublePointArray& Points, const TDoubleArray& Factors, double h,
                         double CellSize, TKernelNodeGrid& Nodes, const TProgressEvent& OnProgress = {},
                         void* Sender = nullptr);
// The node value at which the node masses, summed from the largest down, first
// reach Level % of their total.
double VolumeContourThreshold(const TKernelNodeGrid& Nodes, int Level);
// The grid-density table: "Row\tColumn\tDensity" and one line per node.
QStringList GridDensityTable(const TKernelNodeGrid& Nodes);
// Whether any two points coincide within 1e-7 in x and y.
bool HasCoincidentPoints(const TDoublePointArray& Points);
// A standard normal deviate by the polar method from the program-wide generator.
double PolarNormalDeviate();

// The computations behind the kernel dialog, which fills the settings.
class TKernelHomeRange {
public:
    TKernelSettings Settings;
    TProgressEvent OnProgress;
    void* ProgressSender = nullptr;
    // Lines of the results report (statistics and polygon reports).
    std::function<void(const std::vector<TReportLine>& Lines)> OnReport;
    // A table page of the results window (title, tab-separated lines).
    std::function<void(const QString& Title, const QStringList& Lines)> OnTable;
    // The run's log: skipped levels and refused layers.
    std::function<void(const QString& Line)> OnLog;
    // Puts a finished layer on the map right after Source and its child layers
    // (on top when Source is not on the map); the map owns it then. Unset: the
    // canvas hooks of Source's canvas; with no map the layer is freed.
    std::function<void(TKVRShapeList* Source, TKVRShapeList* Layer)> PlaceLayer;
    // Told after each layer was put on the map.
    std::function<void()> OnUpdateCanvas;
    // Told when the run switched displacement on by itself (duplicate points).
    std::function<void()> OnSettingsChanged;

    // The levels of "Confidence Interval" (or those set by SetLevels).
    QStringList KernelLevels();
    int KernelLevel(int i);
    int KernelLevelCount() { return int(KernelLevels().size()); }
    // Replaces the levels by one level a line (the area-curves entry).
    void SetLevels(const QString& LevelsText);
    void LevelsEdited() { m_parseLevels = true; }

    // The window width of the chosen method; 0 for an unknown method.
    double WindowWidth(const TDoublePointArray& Points);
    // The density grid of the points with the chosen kernel; false (Nodes empty)
    // when the window width is refused.
    bool KernelDensityGrid(TKVRShapeList* Grid, TKernelNodeGrid& Nodes, const TDoublePointArray& Points);
    // Polygons of the parts into Target; with AddFields the geometry fields.
    bool BuildKernelPolygons(bool AddFields, TKVRShapeList* Target, TKVRShapePointArrayList& Parts);
    // One contour layer per level put on the map; the summed area.
    double KernelIsopleths(const TDoublePointArray& Points, TKVRShapeList* Source, TKVRShapeList* Grid);
    // The contour of one level of Source's visible points into Target.
    bool KernelContour(TKVRShapeList* Source, TKVRShapeList* Target, TKVRShapeList* Grid, int Level);
    // KernelIsopleths with the levels of LevelsText (one a line).
    double KernelAreaForLevels(const QString& LevelsText, const TDoublePointArray& Points, TKVRShapeList* Grid,
                               TKVRShapeList* Source);

    // The points of a layer as the dialog prepares them: visible points,
    // displaced when asked (or when two coincide), expanded by the count field.
    // False when the layer was refused (the reason is reported).
    bool PreparePoints(TKVRShapeList* Layer, TDoublePointArray& Points);
    void DisplacePoint(double& x, double& y) const;
    // Appends the copies the expansion field asks for; false (nothing added)
    // when the field is missing or there would be too many points.
    bool ExpandPoints(TKVRShapeList* Layer, TDoublePointArray& Points);
    // One layer's run: points, statistics, contour layers.
    double RunKernelLayer(TKVRShapeList* Layer, TKVRShapeList* Grid);

    // The contour layer name of a source layer and level text.
    QString KernelLayerName(const QString& SourceName, const QString& LevelText) const;
    std::vector<TReportLine> ReportKernelPolygons(TKVRShapeList* Layer) const;
    // The separate polygons (patches) of a contour layer: every outer ring of
    // its shapes, each with the holes inside it. The contouring puts all rings
    // of a level into one shape, so counting shapes would always give one.
    static int ContourPolygonCount(TKVRShapeList* Layer);
    void DumpGridDensities(const QString& Title, const TKernelNodeGrid& Nodes);

    // Arms the once-a-run grid-extent message.
    void StartRun() { m_extentMessagePending = true; }
    // Layers made by the last KernelIsopleths, in level order.
    const std::vector<TKVRShapeList*>& Made() const { return m_made; }
    // The last window width and local factors used.
    double LastWidth() const { return m_lastWidth; }

private:
    void Log(const QString& line) const {
        if (OnLog) OnLog(line);
    }
    void Report(const QString& line) const;
    void Progress(TProgressStage stage, int percent, const QString& msg) const {
        if (OnProgress) OnProgress(ProgressSender, stage, percent, false, QRect(), msg);
    }
    // The contour pieces of the node values at Threshold (the home-range
    // isoclines over the grid's cells); true when there is any.
    bool Contour(TKVRShapeList* Grid, const TKernelNodeGrid& Nodes, TKVRShapePointArrayList& Parts, double Threshold);

    QStringList m_levels;
    bool m_parseLevels = true;
    bool m_extentMessagePending = true;
    std::vector<TKVRShapeList*> m_made;
    double m_lastWidth = 0.0;
};
