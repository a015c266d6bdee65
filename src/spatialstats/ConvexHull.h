#pragma once
// Convex hull of a point set by Andrew's monotone chain, and the signed area of
// a ring. The hull is a closed counter-clockwise ring that starts and ends at
// its lowest-x (then lowest-y) vertex and holds no repeated or collinear vertex.
#include <vector>

#include "model/DynamicArrayUnit.h"

// Hull := the closed hull ring of Points (whatever Hull held before). When the
// distinct points span no area, Hull holds them unclosed: nothing for no
// points, one point, or the two end points of a collinear set. A hull that
// encloses area therefore has at least 4 items (3 vertices and the closing one).
void ConvexHull(const TDoublePointArray& Points, TDoublePointArray& Hull);
// The same on plain vectors; Ring receives the result.
void ConvexHull(const TDoublePoint* Points, int Count, std::vector<TDoublePoint>& Ring);

// Half the shoelace sum over consecutive items (the ring is taken as given, so
// pass it closed): positive for a counter-clockwise ring.
double HullArea(const TDoublePointArray& Hull);
double HullArea(const std::vector<TDoublePoint>& Ring);
// Number of distinct vertices of a ring produced by ConvexHull.
int HullVertexCount(const TDoublePointArray& Hull);
