/*
 * Tests whether points that are close in space are also close in time, by Knox pair counts and by
 * Mantel sums of reciprocal weights. AnalyseSpaceTime reads a layer through SpaceTimePoints, runs
 * the chosen tests and writes their reports. Points and times are parallel arrays matched by
 * index, and a permutation reorders the points against fixed times. In the value lists, entry 0 is
 * the observed arrangement and the rest are shuffled ones, which is what ComparePermutations
 * expects.
 */
#include "homerange/SpaceTimeClustering.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "homerange/MovementPaths.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/RandomGenerator.h"
#include "spatialstats/Distributions.h"

namespace {

// A full matrix of transformed reciprocal distances is kept for the Mantel
// permutations up to this many points (n^2 doubles); above, distances are
// worked out again for every arrangement.
constexpr int kMantelMatrixLimit = 6000;

// Fills the slots from the front, each from those not yet settled. With n = 5 and i = 2, r runs
// from 0 to 2 and picks slot 4, 3 or 2, so an element may also stay where it is. Leaving out slots
// before i is what makes the orders equally likely.
void DefaultShuffle(std::vector<int>& order) {
    const int n = int(order.size());
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<int>(RandomGenerator::UniformInt(n - i));
        std::swap(order[std::size_t(i)], order[std::size_t(n - 1 - r)]);
    }
}

// The Euclidean distance as R's dist works it out (hypot is several times slower).
inline double Distance2D(const TDoublePoint& a, const TDoublePoint& b) {
    const double dx = a.X - b.X, dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

bool IsLog(int transform) { return transform == tdLog10 || transform == tdLn; }

// The pair weights after the zero corrections, checked for the transform.
struct TMantelWeights {
    // Held by reference, so the settings must outlive this object.
    const TSpaceTimeSettings& s;
    double Distance(const TDoublePoint& a, const TDoublePoint& b) const {
        // Only an exact match of both coordinates gets the correction; a tiny distance is used as
        // it is.
        if (a.X == b.X && a.Y == b.Y) return s.ZeroDistance;
        return Distance2D(a, b);
    }
    double Time(double a, double b) const {
        const double t = std::fabs(a - b);
        return t == 0.0 ? s.ZeroTime : t;
    }
    // The transform comes first and the reciprocal second: with tdLog10 a distance of 100 weighs
    // 1/2, and with tdReciprocal the two cancel and leave the distance itself. CheckMantelInput
    // has to pass first, or this may divide by 0.
    double Weight(double x) const { return 1.0 / TransformValue(s.Transform, x); }
};

// Looks only at the smallest distance and the smallest time difference. The transforms are
// monotonic, so if the smallest value can be used, larger finite ones can as well. The zero
// corrections are applied first and are checked like measured values.
void CheckMantelInput(const TDoublePointArray& points, const std::vector<double>& times, const TSpaceTimeSettings& s) {
    const int n = points.Count();
    TMantelWeights w{s};
    double smallestD = std::numeric_limits<double>::infinity(), smallestT = smallestD;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            smallestD = std::min(smallestD, w.Distance(points.GetItem(i), points.GetItem(j)));
            smallestT = std::min(smallestT, w.Time(times[std::size_t(i)], times[std::size_t(j)]));
        }
    // Without pairs both minima are still infinite, and the reciprocal transform would turn them
    // into 0 and be refused below.
    if (n < 2) return;
    const double smallest = std::min(smallestD, smallestT);
    // The logarithm of 1 is 0 and has no reciprocal, and values below 1 would give negative
    // weights. A zero correction of exactly 1 is therefore refused here when a pair uses it.
    if (IsLog(s.Transform) && !(smallest > 1.0))
        throw ESpaceTimeError(QStringLiteral("With a logarithmic transform every distance and time difference must "
                                             "exceed 1; the smallest %1 is %2.")
                                  .arg(smallestD <= smallestT ? QStringLiteral("distance") : QStringLiteral("time difference"),
                                       FormatReportNumber(smallest)));
    const double td = TransformValue(s.Transform, smallestD), tt = TransformValue(s.Transform, smallestT);
    // Besides zero and negative values, this catches a transform that leaves the finite range,
    // such as the reciprocal of an extremely small distance.
    if (!(smallest > 0.0) || td == 0.0 || tt == 0.0 || !std::isfinite(td) || !std::isfinite(tt))
        throw ESpaceTimeError(QStringLiteral("A distance or time difference of %1 has no reciprocal; set the zero "
                                             "corrections above 0.")
                                  .arg(FormatReportNumber(smallest)));
}

} // namespace

// A transform code without a case of its own leaves x unchanged. Nothing is checked here: 0 gives
// an infinite result for the reciprocal and the logarithms.
double TransformValue(int transform, double x) {
    switch (transform) {
    case tdReciprocal: return 1.0 / x;
    case tdLog10: return std::log10(x);
    case tdLn: return std::log(x);
    default: return x;
    }
}

// Visits each pair once, with j above i. Both limits are strict, so a pair exactly at the critical
// distance or time is not close. The times must have an entry for each point.
TKnoxCounts KnoxCounts(const TDoublePointArray& points, const std::vector<double>& times, double criticalDistance,
                       double criticalTime) {
    TKnoxCounts c;
    const int n = points.Count();
    const TDoublePoint* p = points.Data();
    // Widened before multiplying, since 100000 points already make 4999950000 pairs, more than 32
    // bits hold.
    c.Pairs = std::int64_t(n) * (n - 1) / 2;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const bool near = Distance2D(p[i], p[j]) < criticalDistance;
            const bool soon = std::fabs(times[std::size_t(i)] - times[std::size_t(j)]) < criticalTime;
            c.Ns += near;
            c.Nt += soon;
            c.X += near && soon;
        }
    return c;
}

// Sums time weight times distance weight over the pairs, for the order as given. It matches entry
// 0 of MantelPermutationValues apart from rounding, because that function adds up in another
// order.
double MantelStatistic(const TDoublePointArray& points, const std::vector<double>& times, const TSpaceTimeSettings& s) {
    CheckMantelInput(points, times, s);
    const TMantelWeights w{s};
    const int n = points.Count();
    long double sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            sum += std::fabs(w.Weight(w.Time(times[std::size_t(i)], times[std::size_t(j)]))) *
                   w.Weight(w.Distance(points.GetItem(i), points.GetItem(j)));
    return double(sum);
}

// Returns P + 1 counts. The work for each arrangement grows with the number of pairs close in time
// and not with all pairs, so a wide critical time makes it slower.
std::vector<double> KnoxPermutationValues(const TDoublePointArray& points, const std::vector<double>& times,
                                          double criticalDistance, double criticalTime, int P,
                                          const TPermutationSource& source, const std::function<void(int)>& progress) {
    const int n = points.Count();
    // Shuffling the points leaves the times and their close pairs in place:
    // each arrangement only counts which of those pairs are close in space.
    std::vector<std::pair<int, int>> soon;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(times[std::size_t(i)] - times[std::size_t(j)]) < criticalTime) soon.emplace_back(i, j);
    const TDoublePoint* p = points.Data();
    // Slot i names the point that stands at time i. A caller's source must leave a permutation of
    // 0 to n - 1 here, because the entries are used as indexes without a check.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const auto count = [&] {
        std::int64_t x = 0;
        for (const auto& [i, j] : soon) {
            const TDoublePoint& a = p[order[std::size_t(i)]];
            const TDoublePoint& b = p[order[std::size_t(j)]];
            x += Distance2D(a, b) < criticalDistance;
        }
        return double(x);
    };
    std::vector<double> values;
    values.reserve(std::size_t(P) + 1);
    for (int k = 0; k <= P; ++k) {
        if (progress) progress(k);
        // Round 0 is left unshuffled to give the observed count. Later rounds shuffle the order
        // left by the round before, without going back to the start. An empty source falls back on
        // DefaultShuffle.
        if (k >= 1) (source ? source : TPermutationSource(DefaultShuffle))(order);
        values.push_back(count());
    }
    return values;
}

// Returns P + 1 sums, the observed one first. Time weights are worked out once, and up to the
// matrix limit the distance weights are too, so an arrangement then costs only lookups,
// multiplications and additions.
std::vector<double> MantelPermutationValues(const TDoublePointArray& points, const std::vector<double>& times,
                                            const TSpaceTimeSettings& s, int P, const TPermutationSource& source,
                                            const std::function<void(int)>& progress) {
    // One check covers every arrangement: shuffling changes which distance meets which time, but
    // not the set of distances or times.
    CheckMantelInput(points, times, s);
    const TMantelWeights w{s};
    const int n = points.Count();
    const std::size_t N = std::size_t(n);
    // Time weights of the pairs i < j, row by row.
    std::vector<double> tw;
    tw.reserve(N * (N > 0 ? N - 1 : 0) / 2);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            tw.push_back(std::fabs(w.Weight(w.Time(times[std::size_t(i)], times[std::size_t(j)]))));
    std::vector<double> dw;
    // At the limit of 6000 points the matrix takes 36 million doubles, 288 million bytes.
    const bool matrix = n <= kMantelMatrixLimit;
    if (matrix) {
        // Both halves are filled because a shuffled pair can name its points in either order. The
        // diagonal stays 0 and is not read, since two slots of a permutation never hold the same
        // point.
        dw.assign(N * N, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                dw[std::size_t(i) * N + std::size_t(j)] = dw[std::size_t(j) * N + std::size_t(i)] =
                    w.Weight(w.Distance(points.GetItem(i), points.GetItem(j)));
    }
    std::vector<int> order(N);
    std::iota(order.begin(), order.end(), 0);
    const auto sum = [&] {
        long double total = 0;
        // Runs through the time weights once per arrangement and is not reset between rows. Each
        // pair must move it exactly one step, or the later rows would be paired with the wrong
        // times.
        const double* t = tw.data();
        for (int i = 0; i < n; ++i) {
            const std::size_t oi = std::size_t(order[std::size_t(i)]);
            double row = 0.0;
            if (matrix) {
                // Four partial sums, so that the additions need not wait for each other.
                const double* d = dw.data() + oi * N;
                const int* o = order.data();
                double r0 = 0.0, r1 = 0.0, r2 = 0.0, r3 = 0.0;
                int j = i + 1;
                // Takes pairs four at a time while four are left. With n = 8 and i = 0, one block
                // covers j = 1 to 4 and the loop after it takes 5, 6 and 7.
                for (; j + 3 < n; j += 4, t += 4) {
                    r0 += t[0] * d[o[j]];
                    r1 += t[1] * d[o[j + 1]];
                    r2 += t[2] * d[o[j + 2]];
                    r3 += t[3] * d[o[j + 3]];
                }
                for (; j < n; ++j) r0 += *t++ * d[o[j]];
                row = (r0 + r1) + (r2 + r3);
            } else {
                // Above the matrix limit the weight is worked out from the coordinates for each
                // pair, trading time for memory. The pairs are visited in the same order as in the
                // matrix branch.
                const TDoublePoint a = points.GetItem(int(oi));
                for (int j = i + 1; j < n; ++j) row += *t++ * w.Weight(w.Distance(a, points.GetItem(order[std::size_t(j)])));
            }
            // Rows are summed in double and collected in long double, which keeps rounding from
            // building up over many rows where long double is the wider type.
            total += row;
        }
        return double(total);
    };
    std::vector<double> values;
    values.reserve(std::size_t(P) + 1);
    // Same scheme as in KnoxPermutationValues: round 0 is the observed order, and each later
    // shuffle starts from the one before.
    for (int k = 0; k <= P; ++k) {
        if (progress) progress(k);
        if (k >= 1) (source ? source : TPermutationSource(DefaultShuffle))(order);
        values.push_back(sum());
    }
    return values;
}

// The names tell how the shuffled values lie relative to the observed one: 5, 3, 5, 7 gives Fewer
// 1, Same 1 and Greater 1. The three add up to the number of shuffles. An empty list gives zeros,
// as the loop then never reads entry 0.
TPermutationCounts ComparePermutations(const std::vector<double>& values) {
    TPermutationCounts c;
    for (std::size_t k = 1; k < values.size(); ++k) {
        if (values[0] > values[k]) ++c.Fewer;
        else if (values[0] == values[k]) ++c.Same;
        else ++c.Greater;
    }
    return c;
}

// The expected count assumes that closeness in space and in time are independent. Ten points make
// 45 pairs; with Ns = 9 and Nt = 10 the expected count is 9 * 10 / 45 = 2, and an observed 5 gives
// a chi squared of (5 - 2)^2 / 2 = 4.5.
void KnoxReport(TAnalysisReport& report, int n, const TKnoxCounts& c) {
    const double N = double(n) * (n - 1) / 2.0;
    const double E = N > 0 ? double(c.Ns) * double(c.Nt) / N : 0.0;
    // These values are printed as they stand when nothing is expected: -1 marks a chi squared that
    // was not computed, and the probability stays 1.
    double chi = -1.0, p = 1.0;
    if (E != 0.0) {
        chi = (double(c.X) - E) * (double(c.X) - E) / E;
        p = double(ChiSquareProbability(1, chi));
    }
    report.Indent(0);
    report.Blank();
    report.Heading(QStringLiteral("Knox Test"));
    report.Blank();
    report.Indent(10);
    report.Tab(QStringLiteral("Observed Number Less Than Critical Time and Distance"), 3);
    report.Line(QStringLiteral("Null Hypothesis (Ho): Space-time clusters do not exist."), rcGreen);
    report.Blank();
    if (E == 0.0) {
        // The expected count is 0 when either count is 0. Distance is tested first, so only the
        // distance message appears when both are.
        if (c.Ns == 0)
            report.Line(QStringLiteral("Critical value for distance is too small, and no values less than this distance "
                                       "value exist.  Chi Squared statistic has no expected value."),
                        rcRed);
        else
            report.Line(QStringLiteral("Critical value for time is too small, and no values less than this time value "
                                       "exist.  Chi Squared statistic has no expected value."),
                        rcRed);
    }
    report.Line(QStringLiteral("Total Pairs : ") + QString::number(std::int64_t(N)));
    report.Line(QStringLiteral("Observed Number Less Than Critical Time\t") + QString::number(c.Nt));
    report.Line(QStringLiteral("Observed Number Less Than Critical Distance\t") + QString::number(c.Ns));
    report.Line(QStringLiteral("Observed Number Less Than Critical Time and Distance\t") + QString::number(c.X));
    report.Line(QStringLiteral("Expected Number Less Than Critical Time and Distance\t") + FixedReportNumber(E, 4));
    report.Line(QStringLiteral("Chi Squared Value\t") + FixedReportNumber(chi, 4));
    report.Line(QStringLiteral("Chi Squared Probability\t") + FixedReportNumber(p, 4));
}

void PermutationReport(TAnalysisReport& report, const QString& title, const TPermutationCounts& c, double value0,
                       const TSpaceTimeSettings& s) {
    // Two settings govern the output: without PrintStatistics nothing is written, and without
    // Permutations the section ends after the hypothesis line.
    if (!s.PrintStatistics) return;
    report.Indent(0);
    report.Blank();
    report.Heading(title);
    report.Blank();
    report.Indent(10);
    report.Tab(QStringLiteral("Original Test Value"), 3);
    report.Line(QStringLiteral("Null Hypothesis (Ho): Space-time clusters do not exist."), rcGreen);
    if (!s.Permutations) return;
    report.Blank();
    report.Line(QStringLiteral("Permutation results"));
    report.Line(QStringLiteral("Original Test Value\t") + FormatReportNumber(value0));
    report.Line(QStringLiteral("Permutations"));
    report.Line(QStringLiteral("Number Greater\t") + QString::number(c.Greater));
    report.Line(QStringLiteral("Number Fewer\t") + QString::number(c.Fewer));
    report.Line(QStringLiteral("Number Same\t") + QString::number(c.Same));
    // The counts should come from a run with the same s.P(), because the probability is worked out
    // from both.
    report.Line(QStringLiteral("Probability (P)\t") + FixedReportNumber(c.Probability(s.P()), 4));
}

// Fills both arrays in step, so an index means the same location in each. False means there is no
// usable time column or a visible point's time can't be read; the arrays may then be partly filled
// and should not be used. A layer without visible points still gives true, with empty arrays.
bool SpaceTimePoints(TKVRShapeList* layer, TDoublePointArray& points, std::vector<double>& times) {
    points.SetCount(0);
    times.clear();
    if (!layer) return false;
    const QString dateVariable = layer->FileParameters().Variables().DateVariable.trimmed();
    if (dateVariable.isEmpty() || !layer->Table()->FieldByName(dateVariable)) return false;
    for (int i = 0, n = layer->ShapeCount(); i < n; ++i) {
        const auto* point = dynamic_cast<const TKVRPointShape*>(layer->ShapeAt(i));
        // Skipped before the time is read, so an unreadable date on a hidden point does not refuse
        // the layer.
        if (!point || !point->GetVisible()) continue;
        double t = 0.0;
        if (!ReadTimeValue(layer, dateVariable, point->Record(), t)) return false;
        points.Add(point->PointXY());
        times.push_back(t);
    }
    return true;
}

// Runs Knox before Mantel on one set of points and times. A missing layer gives an empty result,
// and a layer without usable times gives a refusal with a line in the report. A Mantel refusal
// comes later and leaves the Knox results in place.
TSpaceTimeLayerResult AnalyseSpaceTime(TKVRShapeList* layer, const TSpaceTimeSettings& s,
                                       const TPermutationSource& source, const TProgressEvent& progress) {
    TSpaceTimeLayerResult r;
    if (!layer) return r;
    r.Name = layer->Name;
    TDoublePointArray points;
    std::vector<double> times;
    if (!SpaceTimePoints(layer, points, times)) {
        r.Refused = true;
        r.Report.Blank();
        r.Report.Line(QString::fromLatin1(STimeVariableNotAssigned).arg(layer->Name), rcRed, rsBold);
        return r;
    }
    const int P = s.P();
    const auto stage = [&](TProgressStage st, int percent, const QString& text) {
        if (progress) progress(layer, st, percent, false, QRect(), text);
    };
    // Makes the per-round progress callback. The prefix is copied because the parameter is gone
    // when the callback runs, while stage and P are locals of AnalyseSpaceTime that outlive the
    // calls.
    const auto step = [&](const QString& prefix) {
        return [&, prefix](int k) {
            // Divides by P + 1 because the observed arrangement counts as a round.
            stage(TProgressStage::psRunning, ProgressPercent(k, P + 1), prefix + QString::number(k) + QStringLiteral("..."));
        };
    };
    if (s.Knox) {
        const QString text = QStringLiteral("Knox Test ") + layer->Name + QStringLiteral("...");
        stage(TProgressStage::psStarting, 0, text);
        r.Knox = KnoxCounts(points, times, s.CriticalDistance, s.CriticalTime);
        KnoxReport(r.Report, points.Count(), r.Knox);
        // Runs with P = 0 too, and then holds just the observed count, which equals r.Knox.X.
        r.KnoxValues = KnoxPermutationValues(points, times, s.CriticalDistance, s.CriticalTime, P, source,
                                             step(QStringLiteral("Knox Test ") + layer->Name + QStringLiteral(" Permutation ")));
        stage(TProgressStage::psEnding, 100, text);
        if (P > 0)
            PermutationReport(r.Report, QStringLiteral("Knox Permutation Test "), ComparePermutations(r.KnoxValues),
                              r.KnoxValues[0], s);
    }
    if (s.Mantel) {
        const QString text = QStringLiteral("Mantels U Test ") + layer->Name;
        stage(TProgressStage::psStarting, 0, text);
        // The input check throws before the first round, after the starting stage was reported.
        // The handler therefore sends the ending stage itself, so that the progress display is
        // closed on this path as well.
        try {
            r.MantelValues = MantelPermutationValues(points, times, s, P, source,
                                                     step(QStringLiteral("Mantels U Test ") + layer->Name +
                                                          QStringLiteral(" Permutation ")));
        } catch (const ESpaceTimeError& e) {
            stage(TProgressStage::psEnding, 100, text);
            r.Refused = true;
            r.Report.Blank();
            r.Report.Line(layer->Name + QStringLiteral(" : ") + e.Message(), rcRed, rsBold);
            return r;
        }
        stage(TProgressStage::psEnding, 100, text);
        // Entry 0 exists even without permutations, because the round for the observed order
        // always runs.
        PermutationReport(r.Report, QStringLiteral("Mantels U Permutation Test "), ComparePermutations(r.MantelValues),
                          r.MantelValues[0], s);
    }
    return r;
}
