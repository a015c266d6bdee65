#pragma once
// Plane geometry on points and segments shared by layers, buffers and the
// overlay: equality within a tolerance, line equations, segment crossings,
// distances and the point rings of circles and segment buffers.
#include "model/DynamicArrayUnit.h"

#include <cstddef>
#include <vector>

// Coordinates equal within this in x and in y are the same point.
constexpr double GeometryTolerance = 1e-7;

struct TSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// y = Slope * x + Intercept; a vertical line has Slope +infinity and
// Intercept 0 (Vertical is set so callers need not test infinities).
struct TLineEquation {
    double Slope = 0;
    double Intercept = 0;
    bool Vertical = false;
};

using TRing = std::vector<TDoublePoint>;

class TDoublePointArray;
class TKVRPolygonShape;

class TKVRCommonFunctions {
public:
    virtual ~TKVRCommonFunctions() = default;

    static bool SamePoint(const TDoublePoint& p, const TDoublePoint& q);
    static TLineEquation LineEquation(double x1, double y1, double x2, double y2);
    static TSegment MakeSegment(const TDoublePoint& p, const TDoublePoint& q);
    // True when the supporting lines meet in a point that lies within both
    // segments' bounding boxes (each widened by the tolerance).
    static bool SegmentsIntersect(const TSegment& a, const TSegment& b, TDoublePoint& p);
    static bool PointInSegmentBox(const TDoublePoint& p, const TSegment& s);
    static double Distance(const TDoublePoint& p, const TDoublePoint& q);
    static TDoublePoint Midpoint(const TSegment& s);

    // Step in degrees as the circle builders use it: not above 0 gives 7,
    // above 90 gives 90.
    static double NormaliseStep(double step);
    // The closed counter-clockwise ring of a circle: 360 div step segments,
    // the last point repeating the first. Raises RadiusError for r <= 0.
    static TRing CircleRing(double step, const TDoublePoint& centre, double r);
    // The closed counter-clockwise buffer ring of the segment p -> q: a half
    // circle around p, square at q. Raises RadiusError for r <= 0.
    static TRing SegmentBufferRing(const TDoublePoint& p, const TDoublePoint& q, double r);

    // The circle ring written into array (nothing without one).
    void CirclePoints(double step, const TDoublePoint& centre, TDoublePointArray* array, double r);
    // A new polygon without owner whose ring is the circle (also left in array).
    TKVRPolygonShape* CircleBuffer(double step, const TDoublePoint& centre, TDoublePointArray* array, double r);
    // The circle around p when p and q are the same point, else the segment
    // buffer of p -> q, as a new polygon without owner.
    TKVRPolygonShape* CapsuleShape(const TDoublePoint& p, const TDoublePoint& q, TDoublePointArray* array, double r);
};

// Half the shoelace sum of the sequence, closing term from the last point to
// the first included; positive for counter-clockwise order with y up.
double SignedArea(const TDoublePoint* points, std::size_t count);
inline double SignedArea(const TRing& ring) { return SignedArea(ring.data(), ring.size()); }
// The sign of the shoelace sum: robust where neighbours are collinear.
bool IsCounterClockwise(const TDoublePoint* points, std::size_t count);
inline bool IsCounterClockwise(const TRing& ring) { return IsCounterClockwise(ring.data(), ring.size()); }

// Even-odd ring test with edges counting as inside.
bool PointInRing(const TRing& ring, const TDoublePoint& p);
// Ring a lies inside ring b: decided by the first vertex of a off b's outline
// (a ring lying wholly on b's outline counts as inside).
bool RingInsideRing(const TRing& a, const TRing& b);
// For every ring, the index of the smallest ring containing it (-1 for none)
// and its nesting depth: even depths are outer rings, odd ones holes.
void RingNesting(const std::vector<TRing>& rings, std::vector<int>& parent, std::vector<int>& depth);
// Orients a ring counter-clockwise (outer) or clockwise (hole).
void OrientRing(TRing& ring, bool counterClockwise);
// Distance from p to the segment a-b (clamped to the segment).
double PointSegmentDistance(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& p,
                            TDoublePoint* nearest = nullptr);
