// Cluster groupings against a direct transcription of the method's loops
// (full scans, distance rows, renumbering after merges) on seeded point sets,
// and the small cases whose outcome is known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "homerange/ClustersUnit.h"
#include "homerange/MCP.h"
#include "spatialstats/StatisticalFunctions.h"

namespace {

using Groups = std::vector<std::vector<int>>;

// The method as written: every loop scans in full and numbers are renumbered
// after each merge.
class LiteralClusters {
public:
    // Fills the distance matrix and, for each point, the list of points sorted by distance from
    // it. Both stay fixed afterwards, so Run can be called again with another m.
    explicit LiteralClusters(const std::vector<TDoublePoint>& p) : n(int(p.size())) {
        dist.assign(std::size_t(n) * n, 0.0);
        order.assign(std::size_t(n) * n, 0);
        for (int i = 0; i < n; ++i) {
            TDoubleArray row(n);
            TIntegerArray index(n);
            for (int j = 0; j < n; ++j) {
                // The distance for j < i is copied from row j, which is already complete, so D(i,
                // j) and D(j, i) are the same double and comparisons do not depend on direction.
                const double d = j < i ? D(j, i) : std::sqrt((p[i].X - p[j].X) * (p[i].X - p[j].X) +
                                                             (p[i].Y - p[j].Y) * (p[i].Y - p[j].Y));
                D(i, j) = d;
                row.SetItem(j, d);
                index.SetItem(j, j);
            }
            HeapSortIndex(index, row);
            // Row i includes point i itself, so the scans below have to skip it. Tied points stay
            // in the order HeapSortIndex left them, and that order decides which one is taken.
            for (int j = 0; j < n; ++j) order[std::size_t(i) * n + j] = index.GetItem(j);
        }
    }

    // r counts the points still wanted. A triple takes 3 off, a single point 1 and a merge none,
    // since merged points were counted when placed. A triple opened at r = 1 leaves r at -2, so
    // the result can hold up to two points more than m.
    Groups Run(int m) {
        number.assign(std::size_t(n), 0);
        clusters.clear();
        int r = m;
        while (r > 0) {
            if (clusters.empty()) {
                int t[3];
                if (BestTriple(t) == -1) break;
                AddCluster(t, r);
                // For m = 3 the first triple is the whole answer. Going on with exactly three
                // points would leave no outside point, so p would be -1 and index number out of
                // range.
                if (r <= 0) break;
            }
            int K = 0, p = -1;
            double e = -1;
            for (int k = 0; k < int(clusters.size()); ++k) {
                int idx;
                const double d = NearestOutsidePoint(k, idx);
                // K becomes the cluster with the nearest outside point. The strict comparison
                // leaves a tie with the earlier cluster.
                if (k == 0 || d < e) K = k, p = idx, e = d;
            }
            int t[3];
            if (BestTriple(t) == -1) {
                clusters[K].push_back(p);
                number[p] = K + 1;
                --r;
                continue;
            }
            // t[2] is the farther neighbour, so x is the longer of the triple's two distances from
            // its centre. A new cluster opens when the nearest outside point is no closer than
            // that, ties included.
            const double x = D(t[0], t[2]);
            if (e >= x) {
                AddCluster(t, r);
            } else if (number[p] == 0) {
                clusters[K].push_back(p);
                number[p] = K + 1;
                --r;
            } else {
                // p belongs to another cluster, so that whole cluster joins K. u cannot be K + 1
                // because NearestOutsidePoint skips K's own members, so the insert never copies a
                // vector into itself.
                const int u = number[p];
                clusters[K].insert(clusters[K].end(), clusters[u - 1].begin(), clusters[u - 1].end());
                clusters.erase(clusters.begin() + (u - 1));
                // Erasing an earlier cluster moves K down one place. With K = 2 and u = 1, K's
                // number drops from 3 to 2 and the joined points get 2 as well; with u above K +
                // 1, K keeps its number.
                const int newNumber = u > K + 1 ? K + 1 : K;
                for (int& c : number) {
                    // The else matters: a point just given newNumber can be above u and must not
                    // be lowered again.
                    if (c == u) c = newNumber;
                    else if (c > u) --c;
                }
            }
        }
        return clusters;
    }

private:
    double& D(int i, int j) { return dist[std::size_t(i) * n + j]; }
    int O(int i, int j) const { return order[std::size_t(i) * n + j]; }

    // Finds the centre and two unassigned neighbours with the smallest sum of distances, and puts
    // centre, nearer and farther point in t. Returns -1 when there is no such triple, a value no
    // sum of distances can take.
    double BestTriple(int t[3]) {
        double best = -1;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= n - 2; ++j) {
                const int d = O(i, j);
                if (number[d] != 0 || d == i) continue;
                for (int k = j + 1; k <= n - 1; ++k) {
                    const int h = O(i, k);
                    if (number[h] != 0 || h == i) continue;
                    const double s = D(i, d) + D(i, h);
                    if (s < best || best == -1) {
                        best = s;
                        t[0] = i, t[1] = d, t[2] = h;
                        // Later entries of the row are no nearer to i, so they cannot improve the
                        // sum for this d.
                        break;
                    }
                }
            }
        return best;
    }

    // Outside means not in cluster k, so members of other clusters count too; that is how Run
    // comes to merge. If k holds every point, idx and the result are both -1.
    double NearestOutsidePoint(int k, int& idx) {
        idx = -1;
        double taken = -1;
        for (int i : clusters[k])
            for (int j = 0; j < n; ++j) {
                const int b = O(i, j);
                if (number[b] == k + 1 || b == i) continue;
                if (idx == -1 || D(i, b) < taken) idx = b, taken = D(i, b);
            }
        return taken;
    }

    void AddCluster(const int t[3], int& r) {
        clusters.push_back({t[0], t[1], t[2]});
        // The size is read after the push, so it is the new cluster's number counted from 1.
        for (int c = 0; c < 3; ++c) number[t[c]] = int(clusters.size());
        r -= 3;
    }

    int n;
    std::vector<double> dist;
    std::vector<int> order;
    // 0 for an unassigned point, otherwise the cluster's index plus 1. It has to be kept in step
    // with clusters whenever one is erased.
    std::vector<int> number;
    Groups clusters;
};

TDoublePointArray Array(const std::vector<TDoublePoint>& points) {
    TDoublePointArray a;
    for (const TDoublePoint& p : points) a.Add(p);
    return a;
}

Groups Grouped(const std::vector<TDoublePoint>& points, int keep) {
    TClusterClass c;
    const TDoublePointArray a = Array(points);
    c.BuildNeighbourLists(a);
    c.ClusterPoints(a, nullptr, keep);
    return c.Clusters();
}

} // namespace

TEST(Clusters, EqualTheMethodAsWrittenOnSeededSets) {
    struct Case {
        unsigned seed;
        int n;
        bool grid;  // integer coordinates: many tied distances
        int percent;
    };
    const Case cases[] = {{1, 12, false, 100}, {2, 40, true, 95}, {3, 60, false, 50}, {4, 150, true, 75},
                          {5, 300, false, 60}, {6, 120, true, 90}, {7, 100, false, 30},
                          // Orders grown in several blocks, ties met past the first block.
                          {8, 260, true, 95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", n " << c.n << ", " << c.percent << "%");
        // The standard does not fix the algorithm of normal_distribution, so coordinates may
        // differ between libraries. Expected groups are therefore computed from the same points
        // and not stored.
        std::mt19937_64 random(c.seed);
        std::vector<TDoublePoint> points;
        // Two or three clumps of differing spread, so that clusters open, grow and merge.
        std::normal_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < c.n; ++i) {
            const int clump = i % 3;
            const double s = clump == 0 ? 10 : clump == 1 ? 25 : 60;
            double x = 100 * clump + s * unit(random), y = 50 * (clump % 2) + s * unit(random);
            // Multiples of 5 are exact in a double, so equal offsets give exactly equal distances
            // and ties really occur.
            if (c.grid) x = std::round(x / 5) * 5, y = std::round(y / 5) * 5;
            points.push_back({x, y});
        }
        const int keep = MCPKeepCount(c.n, c.percent);
        const Groups expected = LiteralClusters(points).Run(keep);
        // Vector equality also checks the order of the groups and of the members within each.
        EXPECT_EQ(Grouped(points, keep), expected);
        int listed = 0;
        for (const auto& g : expected) listed += int(g.size());
        EXPECT_GE(listed, keep);
    }
}

TEST(Clusters, SmallCasesByHand) {
    // Three points and m = 3: one triangle, at once.
    EXPECT_EQ(Grouped({{0, 0}, {4, 0}, {0, 3}}, 3), (Groups{{0, 2, 1}}));  // sums 7, 9, 8: centre 0
    // Under three points: no groups.
    EXPECT_TRUE(Grouped({{0, 0}, {1, 1}}, 2).empty());
    EXPECT_TRUE(Grouped({}, 3).empty());
    // Two tight groups far apart, six points wanted: a triple in each, never merged.
    const std::vector<TDoublePoint> two = {{0, 0}, {1, 0}, {0, 1}, {100, 100}, {101, 100}, {100, 102}, {50, 50}};
    // After {0, 1, 2} the nearest outside point is (50, 50), about 70 away, while the triple round
    // point 3 reaches only 2, so a second cluster opens.
    EXPECT_EQ(Grouped(two, 6), (Groups{{0, 1, 2}, {3, 4, 5}}));
    // A point equidistant from two clusters joins the earlier one.
    const std::vector<TDoublePoint> middle = {{0, 0}, {1, 0}, {0, 1}, {20, 0}, {21, 0}, {20, 1}, {10.5, 0.5}};
    EXPECT_EQ(Grouped(middle, 7), LiteralClusters(middle).Run(7));
    const Groups g = Grouped(middle, 7);
    ASSERT_EQ(g.size(), 2u);
    // Point 6 is 9.5 across and 0.5 up from both (1, 0) and (20, 0), an exact tie.
    EXPECT_EQ(g[0].back(), 6);
}

TEST(Clusters, GroupsCarryTheMembersPointsAndProgress) {
    TClusterClass c;
    std::vector<int> stages;
    c.OnProgress = [&](void*, TProgressStage stage, int percent, bool, const QRect&, const QString& msg) {
        stages.push_back(int(stage));
        EXPECT_EQ(msg, QStringLiteral("Clustering data..."));
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    };
    const TDoublePointArray points = Array({{0, 0}, {1, 0}, {0, 1}, {100, 100}, {101, 100}, {100, 102}, {50, 50}});
    TDoublePointArrayList groups;
    c.BuildNeighbourLists(points);
    c.ClusterPoints(points, &groups, 6);
    ASSERT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.GetItem(1)->GetItem(2), (TDoublePoint{100, 102}));
    // front and back need a non-empty vector, so this check has to stop the test.
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), int(TProgressStage::psStarting));
    EXPECT_EQ(stages.back(), int(TProgressStage::psEnding));
}
