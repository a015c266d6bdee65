// The convex hull against R's chull and GEOS's convex hull: the ring is
// closed, counter-clockwise, starts at the lowest-x (then lowest-y) vertex and
// holds neither collinear nor repeated vertices.
#include <gtest/gtest.h>

#include <vector>

#include "spatialstats/ConvexHull.h"

namespace {

using Ring = std::vector<TDoublePoint>;

TDoublePointArray Array(const Ring& points) {
    TDoublePointArray a;
    for (const TDoublePoint& p : points) a.Add(p);
    return a;
}

Ring Items(const TDoublePointArray& a) { return Ring(a.Data(), a.Data() + a.Count()); }

struct HullCase {
    const char* name;
    Ring points;
    Ring ring;  // expected closed ring
    double area;
};

// Expected rings and areas from R and GEOS:
//   h <- rev(chull(x, y)); area <- sum(x[h]*c(y[h][-1], y[h][1]) - c(x[h][-1], x[h][1])*y[h]) / 2
//   GEOSConvexHull_r + GEOSArea_r on the same MULTIPOINT (same vertices, same area)
// The UTM set is set.seed(7); x <- round(500000 + runif(25, 0, 1000), 3);
// y <- round(4500000 + runif(25, 0, 1000), 3), its area taken about the first vertex.
const std::vector<HullCase>& Cases() {
    static const std::vector<HullCase> cases = {
        {"ties on both end rays", {{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}, {2, 2}, {1, 1}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 4.0},
        {"largest angle tied with a true vertex", {{0, 0}, {0, 1}, {0, 2}, {1, 0}},
         {{0, 0}, {1, 0}, {0, 2}, {0, 0}}, 1.0},
        {"pivot duplicates", {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 1.0},
        {"collinear edge points", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 4.0},
        {"UTM-sized coordinates",
         {{500988.909, 4500065.646}, {500397.745, 4500627.039}, {500115.698, 4500490.475},
          {500069.749, 4500971.024}, {500243.749, 4500362.221}, {500792.010, 4500679.993},
          {500340.062, 4500263.720}, {500972.063, 4500185.714}, {500165.855, 4500185.143},
          {500459.104, 4500379.297}, {500171.748, 4500847.024}, {500231.477, 4500498.076},
          {500772.812, 4500790.586}, {500096.302, 4500838.464}, {500453.448, 4500456.904},
          {500084.701, 4500799.476}, {500560.666, 4500381.943}, {500008.705, 4500759.701},
          {500985.737, 4500436.776}, {500316.585, 4500904.218}, {500639.449, 4500319.535},
          {500295.223, 4500082.569}, {500996.704, 4500816.289}, {500906.021, 4500898.476},
          {500988.739, 4500966.496}},
         {{500008.705, 4500759.701}, {500165.855, 4500185.143}, {500295.223, 4500082.569},
          {500988.909, 4500065.646}, {500996.704, 4500816.289}, {500988.739, 4500966.496},
          {500069.749, 4500971.024}, {500008.705, 4500759.701}},
         803803.404897},
    };
    return cases;
}

} // namespace

TEST(ConvexHull, MatchesRAndGeos) {
    for (const HullCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const TDoublePointArray points = Array(c.points);
        TDoublePointArray hull(2);  // callers may hand in a two-item array
        ConvexHull(points, hull);
        EXPECT_EQ(Items(hull), c.ring);
        EXPECT_EQ(HullVertexCount(hull), int(c.ring.size()) - 1);
        EXPECT_NEAR(HullArea(hull), c.area, 1e-6);
        EXPECT_EQ(Items(points), c.points);  // the input is not changed
    }
}

TEST(ConvexHull, PointSetsWithoutAreaGiveNoRing) {
    TDoublePointArray hull;
    ConvexHull(Array({{0, 0}, {1, 1}, {3, 3}, {2, 2}, {1, 1}}), hull);  // GEOS: LINESTRING (0 0, 3 3)
    EXPECT_EQ(Items(hull), (Ring{{0, 0}, {3, 3}}));
    EXPECT_EQ(HullArea(hull), 0.0);
    ConvexHull(Array({{5, 5}, {5, 5}}), hull);
    EXPECT_EQ(Items(hull), (Ring{{5, 5}}));
    ConvexHull(Array({}), hull);
    EXPECT_EQ(hull.Count(), 0);
    EXPECT_EQ(HullVertexCount(hull), 0);
}

// A point exactly on an edge of a large hull, with coordinates in the millions,
// must not become a vertex; a point just outside must.
TEST(ConvexHull, EdgePointsAtMapScale) {
    const double x0 = 612345.25, y0 = 5123456.5;
    TDoublePointArray hull;
    ConvexHull(Array({{x0, y0}, {x0 + 400, y0 + 200}, {x0 + 800, y0 + 400}, {x0 + 800, y0}}), hull);
    EXPECT_EQ(HullVertexCount(hull), 3);
    EXPECT_NEAR(HullArea(hull), 0.5 * 800 * 400, 1e-6);
    ConvexHull(Array({{x0, y0}, {x0 + 400, y0 + 200.125}, {x0 + 800, y0 + 400}, {x0 + 800, y0}}), hull);
    EXPECT_EQ(HullVertexCount(hull), 4);
}
