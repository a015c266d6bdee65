#pragma once
// Circular quadrats scattered at random over a grid's limits (or centred on the
// points of a reference layer), kept or dropped by the grid's confinements, and
// the points counted per circle.
#include <QString>

#include <functional>

#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"

class TKVRShapeList;
class TGridFunctions;

OSTREL_DECLARE_ERROR(EConfineGridOverrunError, Exception)
// The user stopped the placement.
OSTREL_DECLARE_ERROR(EScatteredQuadratsCancelled, Exception)

struct TScatteredQuadratSettings {
    int Count = 1;                          // n, quadrats per pass
    double Radius = 1.0;                    // R, above 0
    TKVRShapeList* ReferenceCenters = nullptr; // centres of the first pass, or none
    // Told of progress (placed, wanted); returning false cancels the placement.
    std::function<bool(int placed, int wanted)> OnProgress;
};

// Step angle of the circles, in degrees: 90 segments and 91 vertices.
inline constexpr double ScatteredQuadratStep = 4.0;

// Fills Quadrats (emptied first) with the circles of pass Pass for the points
// of Layer: on pass 0 with reference centres one circle per reference point,
// otherwise n circles with centres uniform over the grid's current limits.
// Each trial places the missing circles and keeps those the grid's
// confinements keep; EConfineGridOverrunError when fewer than n remain after
// 10 n trials. Returns the number of trials.
int BuildScatteredQuadrats(int Pass, TKVRShapeList* Layer, TKVRShapeList* Quadrats, TGridFunctions& Grid,
                           const TScatteredQuadratSettings& Settings);

// Counts the visible points of Points in every circle of Quadrats (a point in
// several circles counts in each), into Counts and the "CellValue" column;
// returns the total of the counts.
double CountPointsPerCircle(TKVRShapeList* Points, TKVRShapeList* Quadrats, TDoubleArray& Counts);
