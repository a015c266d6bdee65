#pragma once
// Converting the coordinates of a layer from one projection and datum to
// another, all or nothing.
#include <QString>

class TKVRShapeList;
class TKVRTransformProjections;

struct TLayerConversion {
    int Points = 0;   // vertices and points of the layer
    int Failed = 0;   // those that could not be converted
    bool Committed = false;
};

// Converts every shape of the layer (whatever its filter) in one run of the
// converter: one zone and one hemisphere for the whole layer. The points are
// converted into a copy, which is written back only when none failed; the
// layer's extents are then recalculated and its projection becomes a copy of
// the converter's target. Otherwise the layer is unchanged and the failure is
// reported as "<layer>: n of N points could not be converted; the layer was
// not changed.".
TLayerConversion ConvertLayerProjection(TKVRShapeList& layer, TKVRTransformProjections& converter);

// The stretch step: horizontal and vertical, each with its own mode and distance.
void StretchLayer(TKVRShapeList& layer, bool horizontal, int horizontalMode, double horizontalDistance, bool vertical,
                  int verticalMode, double verticalDistance);
