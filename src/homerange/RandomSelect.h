#pragma once
// What Random Select computes without its window: sample sizes from a count
// or a percentage, the home-range area of a sample by one of the estimators
// (through settings copies of their own), and the statistics of the sample
// areas of one size against the area of the whole layer.
#include <QString>
#include <QStringList>

#include <vector>

#include "homerange/EllipseFunctions.h"
#include "homerange/KernelHomeRange.h"
#include "homerange/MCP.h"
#include "model/ErrorReporter.h"

class TKVRShapeList;

// "Process the following for each random data set :" methods, in list order.
enum TSampleAreaMethod : int {
    amMinimumConvexPolygon = 0,
    amFrequencyEllipse = 1,
    amHarmonicMean = 2,
    amFixedKernel = 3,
    amAdaptiveKernel = 4,
};
QStringList SampleAreaMethodCaptions();

// "Percentage": round(p n / 100) shapes of n, at least 1.
int PercentSampleSize(int percent, int shapeCount);

// The area computation of one method over settings copies.
class TSampleAreaComputer {
public:
    int Method = amMinimumConvexPolygon;
    TMCPSettings MCP;
    TEllipseSettings Ellipse;
    // The kernel's settings: its first "Confidence Interval" level is the
    // contour computed; the caller fits the window-width search range and the
    // cell size to the run's layers and grid. The kernel type follows Method.
    TKernelSettings Kernel;
    // The square-cell value grid of the harmonic-mean and kernel methods (not
    // owned); without one these methods fail (area 0).
    TKVRShapeList* Grid = nullptr;

    // The first level of the kernel's "Confidence Interval" as a whole number
    // (0 when there is none or it is not a number).
    int KernelLevel() const;

    // The description line ("95% Minimum Convex Polygon Areas, Stationary Mean ").
    QString MethodText() const;
    // Total polygon area of the method's layer of source (in the program's area
    // unit); 0 for a layer other than points or a method that fails; -1 when
    // the computation raised an error.
    double Area(TKVRShapeList* source) const;
    // Area of one random sample: the same, but what the estimator reports is
    // kept in SampleMessages (each text once) instead of being shown, so that a
    // run of many samples does not raise one message box per failed sample.
    double SampleArea(TKVRShapeList* sample) const;
    struct TSampleMessage {
        QString Text;
        TMessageKind Kind;
    };
    mutable std::vector<TSampleMessage> SampleMessages;
};

struct TSampleAreaStats {
    int Count = 0;   // areas in the statistics
    int Failed = 0;  // areas of -1 or 0, left out
    int Less = 0, Greater = 0;
    double Minimum = 0, Maximum = 0, Mean = 0, Median = 0, Variance = 0;
    double StdDev = 0;    // sqrt(sum (a - mean)^2 / N)
    double SampleSD = 0;  // sqrt(sum (a - mean)^2 / (N - 1))
    bool HasStdDev = false, HasSampleSD = false, HasVariance = false;
    double LowerQuartile = 0, UpperQuartile = 0;
};
TSampleAreaStats SampleAreaStatistics(const std::vector<double>& areas, double original);
