/*
 * Tests whether the counts of grid cells resemble those of their neighbours. ProbeNeighbours turns
 * a polygon grid into weighted neighbour lists by looking up which cell lies in each direction
 * given by ProbeDirections. MoransI takes these lists with one count per cell, so both must use
 * the same cell index. It computes the statistic, its expectation, variance and normal test, and
 * can then repeat the cross product on shuffled counts for a permutation test.
 */
#include "spatialstats/MoransI.h"

#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/Distributions.h"

#include <cmath>
#include <numbers>
#include <algorithm>

// Any other adjacency value falls back to the eight queen directions. The number of probes is the
// rest of the circle after the start angle divided by the step. Bishop gives 315 / 90 = 3.5, a tie
// that the default rounding mode takes to the even number 4.
void ProbeDirections(int Adjacency, double& Start, double& Step, int& Probes) {
    switch (Adjacency) {
    case adBishop: Start = 45, Step = 90; break;
    case adRook: Start = 0, Step = 90; break;
    case adHexagon: Start = 0, Step = 60; break;
    default: Start = 0, Step = 45; break;
    }
    const double s = Start * std::numbers::pi / 180.0, b = Step * std::numbers::pi / 180.0;
    Probes = int(std::nearbyint((2.0 * std::numbers::pi - s) / b));
}

TNeighbourLists ProbeNeighbours(TKVRShapeList* Grid, double R, const TMoranSettings& s) {
    TNeighbourLists lists;
    if (!Grid) return lists;
    double start = 0, step = 0;
    int k = 0;
    ProbeDirections(s.Adjacency, start, step, k);
    const int m = Grid->ShapeCount();
    // One list per shape, even for shapes skipped below, so that list i stays matched with count
    // i.
    lists.resize(std::size_t(m));
    const double diagonal = 1.0 / std::numbers::sqrt2;
    for (int i = 0; i < m; ++i) {
        auto* cell = dynamic_cast<TKVRPolygonShape*>(Grid->ShapeAt(i));
        if (!cell || !cell->Part(0)) continue;
        const TDoublePoint c = cell->Part(0)->GetCentroid();
        std::vector<TNeighbour>& list = lists[std::size_t(i)];
        for (int d = 0; d < k; ++d) {
            const double angle = (start + step * d) * std::numbers::pi / 180.0;
            const int j = Grid->FindPolygonAt(-1, -1, c.X + R * std::cos(angle), c.Y + R * std::sin(angle));
            // A negative index means that the probe hit no cell. Dropping j == i keeps self pairs
            // out of the weights.
            if (j < 0 || j == i) continue;
            // Queen's diagonals lie at the odd multiples of 45 degrees.
            const bool isDiagonal = s.Adjacency == adQueen && d % 2 == 1;
            list.push_back({j, isDiagonal && s.WeightDiagonals ? diagonal : 1.0});
        }
        // A cleared cell can still appear in its neighbours' lists, so the weights need not be
        // symmetric. MoransI therefore sums rows and columns separately.
        if (s.CompensateEdges && int(list.size()) < k) list.clear();
    }
    return lists;
}

namespace {

// sum_ij w_ij z_i z_j.
long double CrossSum(const std::vector<long double>& z, const TNeighbourLists& w) {
    // Each listed direction counts by itself: a pair that lists each other adds its product twice.
    long double c = 0.0L;
    for (std::size_t i = 0; i < w.size(); ++i)
        for (const TNeighbour& nb : w[i]) c += nb.Weight * z[i] * z[std::size_t(nb.Cell)];
    return c;
}

} // namespace

TMoranResult MoransI(const std::vector<double>& counts, const TNeighbourLists& w, int Permutations) {
    TMoranResult r;
    const std::size_t m = counts.size();
    // Lists from a null grid are empty and end here too, as does any mismatch in length. The
    // neighbour indices themselves are not checked and must lie in 0 to m - 1.
    if (m == 0 || w.size() != m) {
        r.Message = QStringLiteral("No contiguous quadrats.");
        return r;
    }
    long double sum = 0.0L;
    for (double x : counts) sum += x;
    const long double mean = sum / m;
    std::vector<long double> z(m);
    long double s2 = 0.0L, s4 = 0.0L;
    for (std::size_t i = 0; i < m; ++i) {
        z[i] = counts[i] - mean;
        s2 += z[i] * z[i];
        s4 += z[i] * z[i] * z[i] * z[i];
    }
    // Weight sums: S0 = sum w, S1 = 1/2 sum (w_ij + w_ji)^2, S2 = sum_i (w_i. + w_.i)^2.
    long double S0 = 0.0L, S1 = 0.0L, S2 = 0.0L;
    std::vector<long double> rowSum(m, 0.0L), colSum(m, 0.0L);
    std::vector<std::vector<std::pair<std::size_t, long double>>> sym(m);
    int n = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (!w[i].empty()) ++n;
        for (const TNeighbour& nb : w[i]) {
            S0 += nb.Weight;
            rowSum[i] += nb.Weight;
            colSum[std::size_t(nb.Cell)] += nb.Weight;
        }
    }
    // (w_ij + w_ji)^2 over ordered pairs, each pair's two weights looked up once.
    {
        std::vector<std::pair<std::size_t, std::size_t>> keys;
        std::vector<long double> weights;
        for (std::size_t i = 0; i < m; ++i)
            for (const TNeighbour& nb : w[i]) {
                const std::size_t j = std::size_t(nb.Cell);
                // The smaller index goes first, so 2 to 5 and 5 to 2 share the key (2, 5) and form
                // one run after sorting.
                keys.push_back({std::min(i, j), std::max(i, j)});
                weights.push_back(nb.Weight);
            }
        std::vector<std::size_t> order(keys.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        // Only the positions are sorted, so keys and weights stay aligned.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        for (std::size_t k = 0; k < order.size();) {
            // With weight 1 in both directions the total is 2 and S1 grows by 4. With one
            // direction only it grows by 1.
            long double total = 0.0L;
            std::size_t e = k;
            while (e < order.size() && keys[order[e]] == keys[order[k]]) total += weights[order[e++]];
            // Both directions of the pair: 1/2 * 2 * (w_ij + w_ji)^2.
            S1 += total * total;
            k = e;
        }
    }
    for (std::size_t i = 0; i < m; ++i) S2 += (rowSum[i] + colSum[i]) * (rowSum[i] + colSum[i]);
    const long double C = CrossSum(z, w);
    // Equal counts make every deviation zero and so C as well. Leaving here thus also keeps s2
    // from being zero in the divisions below.
    if (S0 == 0.0L || C == 0.0L) {
        r.Message = QStringLiteral("No contiguous quadrats.");
        return r;
    }
    // The variance divides by (n - 1)(n - 2)(n - 3), which is zero for n = 3.
    if (n < 4) {
        r.Message = QStringLiteral("Too few contiguous quadrats.");
        return r;
    }
    r.Contiguous = true;
    r.n = n;
    const long double nn = n;
    const long double I = (nn / S0) * C / s2;
    const long double m2 = s2 / nn, m4 = s4 / nn, b2 = m4 / (m2 * m2);
    // Without autocorrelation the expected value is slightly negative, for example -0.25 for n =
    // 5.
    const long double EI = -1.0L / (nn - 1.0L);
    const long double S02 = S0 * S0;
    long double VI = nn * (S1 * (nn * nn - 3.0L * nn + 3.0L) - nn * S2 + 3.0L * S02) -
                     b2 * (S1 * (nn * nn - nn) - 2.0L * nn * S2 + 6.0L * S02);
    VI = VI / ((nn - 1.0L) * (nn - 2.0L) * (nn - 3.0L) * S02) - EI * EI;
    r.I = double(I);
    r.Expected = double(EI);
    r.Variance = double(std::fabs(VI));
    r.S0 = double(S0);
    r.S1 = double(S1);
    r.S2 = double(S2);
    r.b2 = double(b2);
    const long double sd = std::sqrt(std::fabs(VI));
    // With no spread the score cannot be divided out, so a huge finite number stands for it and p
    // becomes 0.
    r.z = sd > 0.0L ? double((I - EI) / sd) : 1.7e308;
    r.p = sd > 0.0L ? std::min(1.0, double(2.0L * NormalQ(std::fabs(r.z)))) : 0.0;

    if (Permutations > 0) {
        // The weights stay in place and only the deviations move between cells. Each pass shuffles
        // the result of the previous one, which is as random as starting again from z.
        std::vector<long double> shuffled = z;
        for (int pass = 0; pass < Permutations; ++pass) {
            for (std::size_t i = shuffled.size(); i > 1; --i)
                std::swap(shuffled[i - 1], shuffled[std::size_t(RandomGenerator::UniformInt(std::int64_t(i)))]);
            // The mean and sum of squares do not change under shuffling.
            const long double Ip = (nn / S0) * CrossSum(shuffled, w) / s2;
            if (Ip > I) ++r.Greater;
            else if (Ip == I) ++r.Equal;
        }
        r.Passes = Permutations;
        r.PermutationP = (1.0 + r.Greater + r.Equal) / (Permutations + 1.0);
    }
    return r;
}
