#pragma once
// Random landscapes as null models: a Voronoi mesh of random points over an
// extent (optionally clipped to polygons), grown into patches of each class
// from random free tiles until the class holds its share of the landscape,
// each patch dissolved into one polygon.
#include <QString>

#include <functional>
#include <vector>

class TKVRShapeList;

struct TLandscapeClass {
    bool Checked = true;
    QString Name;
    int Percent = 0;       // of the landscape's area
    double MeanSize = 0;   // patch size in the program's area units
    double StdDev = 0;
};

struct TSimulatedLandscapeSettings {
    double North = 0, South = 0, West = 0, East = 0;
    std::vector<TLandscapeClass> Classes;
    // Polygons the landscape is confined to (nil: the whole extent).
    TKVRShapeList* ContainedWithin = nullptr;
    // Map units squared per area unit (the program's area divisor).
    double AreaDivisor = 1.0;
    // Upper bound of the mesh's tile count.
    int MaxTiles = 200000;
};

// The first problem with the settings ("" when they can be used).
QString CheckLandscapeSettings(const TSimulatedLandscapeSettings& settings);

// Makes one landscape into Layer (an empty polygon layer, given the fields
// "Class", "Patch" and "AREA"): one polygon per patch. Progress is asked
// with the percent done and answers false to cancel, which leaves Layer
// empty and returns false. Draws from the program-wide generator.
bool GenerateLandscape(const TSimulatedLandscapeSettings& settings, TKVRShapeList* Layer,
                       const std::function<bool(int percent)>& progress = {});

// "Unassigned": the class of the tiles no checked class took.
QString UnassignedClassName();
