/*
 * Turns quadrat counts into a test of a Poisson or negative binomial model. CSRTest tabulates the
 * counts, fills in the expected frequencies, appends a tail class, optionally groups small classes
 * and hands the result to ApplyTest. CSRTestTable repeats only that last step on a table the
 * caller has changed. CSRDecide then words the outcome from the stored P and, for the variance
 * ratio, the sign of the test value.
 */
#include "spatialstats/QuadratCSR.h"

#include "spatialstats/Distributions.h"
#include "spatialstats/StatisticalFunctions.h"

#include <algorithm>
#include <cmath>

// The order matches the values of TCSRDistribution, so a position in this list equals the enum
// value.
QStringList CSRDistributionNames() {
    return {QStringLiteral("Poisson (Chi Squared)"), QStringLiteral("Poisson (Variance Ratio)"),
            QStringLiteral("Negative Binomial")};
}

void TCSRFrequencyTable::Merge(int into, int from) {
    // Invalid or equal indices leave the table as it is. After a merge, rows above `from` move
    // down by one, so indices held by a caller may need adjusting.
    if (into == from || into < 0 || from < 0 || into >= Count() || from >= Count()) return;
    Captions[into] = Captions[into] + QStringLiteral(" + ") + Captions[from];
    Observed[std::size_t(into)] += Observed[std::size_t(from)];
    Expected[std::size_t(into)] += Expected[std::size_t(from)];
    Captions.removeAt(from);
    Observed.erase(Observed.begin() + from);
    Expected.erase(Expected.begin() + from);
}

TCSRFrequencyTable ObservedFrequencies(const TDoubleArray& Counts) {
    TCSRFrequencyTable t;
    int largest = 0;
    // nearbyint rounds halves to even in the default rounding mode, so 2.5 falls in class 2.
    // Starting from 0 means class 0 exists even without counts; counts 0, 2, 2 give observed 1, 0,
    // 2.
    for (int i = 0; i < Counts.Count(); ++i) largest = std::max(largest, int(std::nearbyint(Counts[i])));
    t.Observed.assign(std::size_t(largest) + 1, 0.0);
    for (int i = 0; i < Counts.Count(); ++i) {
        const int k = int(std::nearbyint(Counts[i]));
        if (k >= 0) t.Observed[std::size_t(k)] += 1.0;
    }
    for (int k = 0; k <= largest; ++k) t.Captions << QString::number(k);
    t.Expected.assign(t.Observed.size(), 0.0);
    return t;
}

void GroupClasses(TCSRFrequencyTable& t, int MinFrequency) {
    if (t.Count() == 0) return;
    // g is the class visited last. When it differs from c it is already large enough, so a merge
    // into c needs no second look. With a minimum of 5, expected 10, 6, 3, 1 becomes 10, 6, 4 and
    // then 10, 10, while 3, 8, 6 becomes 11, 6. A lone class that is too small stays.
    int g = t.Count() - 1;
    for (int c = t.Count() - 1; c >= 0; --c) {
        if (std::floor(t.Expected[std::size_t(c)]) >= MinFrequency) {
            g = c;
            continue;
        }
        if (g != c) {
            // The class above (visited last) joins this one.
            t.Merge(c, g);
            g = c;
        } else if (c > 0) {
            // The class below joins this one; the merged class stands at c - 1
            // and is examined again there.
            t.Merge(c - 1, c);
            g = c - 1;
        }
    }
}

namespace {

void ApplyTest(TCSRTestResult& r) {
    const TCSRFrequencyTable& t = r.Table;
    r.ExpectedBelowFive = std::any_of(t.Expected.begin(), t.Expected.end(), [](double e) { return e < 5.0; });
    // Cleared first because CSRTestTable may pass in a result that was tested before.
    r.Tested = false;
    r.Insufficient = false;
    if (r.Distribution == cdPoissonVarianceRatio) {
        // v / lambda against 1, with v the sample variance of the raw counts.
        const int n = r.Quadrats;
        if (n < 2 || !(r.Lambda > 0.0)) {
            r.Insufficient = true;
            return;
        }
        r.df = n - 1;
        // The standard error of the ratio is sqrt(2 / (n - 1)): with n = 51, variance 1.5 and
        // lambda 1 the value is 0.5 / 0.2 = 2.5. P uses the absolute value and is two-sided; the
        // sign is kept in Value for CSRDecide.
        r.Value = (r.Variance / r.Lambda - 1.0) / std::sqrt(2.0 / (n - 1.0));
        r.P = std::min(1.0, double(2.0L * TProbability(n - 1, std::fabs(r.Value))));
        r.Tested = true;
        return;
    }
    // One degree of freedom goes to the fixed total and one to each estimated parameter: lambda
    // for Poisson, mean and k for the negative binomial. Three classes therefore leave 1 for
    // Poisson but 0, hence no test, for the negative binomial.
    r.df = t.Count() - (r.Distribution == cdPoissonChiSquare ? 2 : 3);
    if (r.df <= 0) {
        r.Insufficient = true;
        return;
    }
    TDoubleArray o, e;
    for (int i = 0; i < t.Count(); ++i) {
        o.Add(t.Observed[std::size_t(i)]);
        e.Add(t.Expected[std::size_t(i)]);
    }
    double chi = 0.0, p = 1.0;
    ChiSquareGoodnessOfFit(r.df, chi, p, o, e);
    r.Value = chi;
    r.P = p;
    r.Tested = true;
}

} // namespace

TCSRTestResult CSRTest(const TDoubleArray& Counts, double PointsCounted, const TCSRSettings& s) {
    TCSRTestResult r;
    r.Distribution = s.Distribution;
    const int n = Counts.Count();
    r.Quadrats = n;
    if (n == 0) {
        r.Insufficient = true;
        return r;
    }
    r.Table = ObservedFrequencies(Counts);
    // Lambda comes from the caller's point total and Mean from the counts, so they can differ.
    // Poisson expectations use Lambda, negative binomial ones use Mean.
    r.Lambda = PointsCounted / n;
    long double sum = 0.0L;
    for (int i = 0; i < n; ++i) sum += Counts[i];
    r.Mean = double(sum / n);
    long double ss = 0.0L;
    for (int i = 0; i < n; ++i) ss += (Counts[i] - sum / n) * (Counts[i] - sum / n);
    r.Variance = n > 1 ? double(ss / (n - 1)) : 0.0;

    long double used = 0.0L;
    if (s.Distribution == cdNegativeBinomial) {
        int zeros = 0;
        // Rounded as in ObservedFrequencies, so this equals the observed frequency of class 0.
        for (int i = 0; i < n; ++i) zeros += std::nearbyint(Counts[i]) == 0.0 ? 1 : 0;
        const std::optional<long double> k = NegativeBinomialK(n, zeros, r.Mean, r.Variance);
        // Without k the result returns untested: expected frequencies stay 0, no tail is added and
        // P keeps its initial 1.
        if (!k) {
            r.KNotApplicable = true;
            return r;
        }
        r.K = double(*k);
        for (int c = 0; c < r.Table.Count(); ++c) {
            const long double pr = NegativeBinomialProbability(c, r.Mean, double(*k));
            used += pr;
            r.Table.Expected[std::size_t(c)] = double(n * pr);
        }
    } else {
        for (int c = 0; c < r.Table.Count(); ++c) {
            const long double pr = PoissonProbability(c, r.Lambda);
            used += pr;
            r.Table.Expected[std::size_t(c)] = double(n * pr);
        }
    }
    // The upper tail beyond the largest count, observed 0 times. A tail lost in
    // rounding (the probabilities summing to 1 within 1e-12) is no class.
    if (used < 1.0L - 1e-12L) {
        // The caption must be made before the push, since Count() follows Observed: classes 0 to 3
        // give "4+". With 100 quadrats and used = 0.98 the tail expects 2, bringing the expected
        // total to the number of quadrats.
        r.Table.Captions << QStringLiteral("%1+").arg(r.Table.Count());
        r.Table.Observed.push_back(0.0);
        r.Table.Expected.push_back(double(n * (1.0L - used)));
    }
    if (s.GroupBelow) GroupClasses(r.Table, s.MinFrequency);
    ApplyTest(r);
    return r;
}

// For the variance ratio the value comes from Quadrats, Lambda and Variance, so table edits affect
// only ExpectedBelowFive.
void CSRTestTable(TCSRTestResult& Result) { ApplyTest(Result); }

QString CSRTestTitle(TCSRDistribution d) {
    switch (d) {
    case cdPoissonChiSquare: return QStringLiteral("Poisson Chi Squared Test.");
    case cdPoissonVarianceRatio: return QStringLiteral("Poisson Variance/Mean Ratio T-Test.");
    default: return QStringLiteral("Negative Binomial Chi Squared Test.");
    }
}

QString CSRNullHypothesis(TCSRDistribution d) {
    return d == cdNegativeBinomial
               ? QStringLiteral("Null Hypothesis (Ho): The number per sampling unit follows a non-random Negative "
                                "Binomial distribution.")
               : QStringLiteral("Null Hypothesis (Ho): The number per sampling unit follows a random Poisson "
                                "distribution.");
}

TCSRDecision CSRDecide(const TCSRTestResult& r, double Alpha) {
    TCSRDecision d;
    // Strict comparison: P equal to Alpha does not reject. Tested is not consulted, so callers
    // must check it themselves.
    d.Reject = r.P < Alpha;
    if (!d.Reject) {
        d.Verdict = QStringLiteral("Failed to Reject Null Hypothesis.");
        // The negative binomial hypothesis itself describes a clumped pattern, so keeping it
        // points to nonrandomness, the reverse of the Poisson tests.
        d.Pattern = r.Distribution == cdNegativeBinomial ? QStringLiteral("A nonrandom or clumped pattern exists.")
                                                         : QStringLiteral("A random pattern may exist.");
        return d;
    }
    d.Verdict = QStringLiteral("Reject Null Hypothesis.");
    switch (r.Distribution) {
    case cdPoissonChiSquare: d.Pattern = QStringLiteral("A nonrandom pattern is indicated."); break;
    case cdPoissonVarianceRatio:
        // A negative value means the variance lies below lambda, with counts more even than a
        // Poisson pattern gives.
        d.Pattern = r.Value < 0 ? QStringLiteral("A regular pattern is indicated.")
                                : QStringLiteral("A clustered pattern is indicated.");
        break;
    default: d.Pattern = QStringLiteral("A random pattern may exists."); break;
    }
    return d;
}

void TCSRPermutationTally::Add(double value) {
    ++Passes;
    Values.push_back(value);
    // Original must be set before the first call, as earlier values are not tallied again. The
    // comparison is exact, without a tolerance.
    if (value > Original) ++Greater;
    else if (value < Original) ++Less;
    else ++Equal;
}
