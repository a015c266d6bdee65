/*
 * Tests whether point layers share grid cells more or less often than chance allows. AnalyseOnGrid
 * builds the grid, counts each layer's points per cell and hands the counts to RunTests, which
 * reduces them to 1/0 presence arrays. Each pair passes through PairCounts and PairStatistics,
 * then the permutation loop of PairwiseAssociation, and ends as a tab-separated table row. The
 * multivariate test adds the layers up cell by cell and compares the variance of those totals with
 * the sum of the layers' own variances. Results travel in the returned structs, so no state is
 * kept between calls.
 */
#include "homerange/GridAssociation.h"

#include <cmath>

#include "display/DataFileList.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/GridDefinitionsUnit.h"

namespace {

const QString SUndefined = QStringLiteral("undefined");

// Table cells use a fixed 15 here, while Precision3 below follows the program's FloatPrecision;
// changing that setting alters the Schluter report but not the table.
QString Fixed3(std::optional<double> v) { return v ? FormatFloat(*v, 15, 3) : SUndefined; }
QString Precision3(double v) { return FormatFloat(v, ProgramSettings().FloatPrecision, 3); }

// A zero denominator gives no value instead of NaN or infinity, and Fixed3 later prints that as
// "undefined".
std::optional<double> Ratio(double num, double den) {
    if (den == 0.0) return std::nullopt;
    return num / den;
}

// Used when the caller passes an empty TPresenceShuffle; a caller that needs repeatable
// permutations supplies its own reordering instead.
void DefaultShuffle(TDoubleArray& a) { a.Shuffle(); }

} // namespace

// Any nonzero item counts as present, and cells beyond the shorter array are ignored. For xi = 1,
// 1, 0, 0 and xj = 1, 0, 1, 0 each of the four counts becomes 1.
void PairCounts(const TDoubleArray& xi, const TDoubleArray& xj, int& A, int& B, int& C, int& D) {
    A = B = C = D = 0;
    const int n = std::min(xi.Count(), xj.Count());
    for (int c = 0; c < n; ++c) {
        const bool i = xi.GetItem(c) != 0.0, j = xj.GetItem(c) != 0.0;
        if (i && j) ++A;
        else if (i) ++B;
        else if (j) ++C;
        else ++D;
    }
}

// Example with N = 10, A = 4, B = 1, C = 2, D = 3: Ochiai is 4 / (sqrt 5 * sqrt 6) = 0.730,
// Jaccard 4 / 7 = 0.571 and Dice 8 / 11 = 0.727.
TPairStatistics PairStatistics(int N, int A, int B, int C, int D) {
    TPairStatistics s;
    s.N = N;
    s.A = A;
    s.B = B;
    s.C = C;
    s.D = D;
    s.Ochiai = Ratio(A, std::sqrt(double(A + B)) * std::sqrt(double(A + C)));
    s.Jaccard = Ratio(A, double(A + B + C));
    s.Dice = Ratio(2.0 * A, 2.0 * A + B + C);
    // The sign compares A with the number of shared cells expected by chance, (A + B)(A + C) / N.
    // In the example that is 5 * 6 / 10 = 3, so A = 4 gives "+"; equality gives "-".
    s.Sign = N > 0 && double(A) > double(A + B) * double(A + C) / N ? QStringLiteral("+") : QStringLiteral("-");
    s.Chi.Sign = s.Sign;
    // A zero row or column total makes an expected count zero, and chi-square divides by the
    // expected counts. The test is then skipped and ChiDefined stays false, which callers must
    // check before using Chi.
    const bool margins = A + B > 0 && C + D > 0 && A + C > 0 && B + D > 0;
    if (margins) {
        Contingency2x2(N, A, B, C, D, s.Chi);
        s.ChiDefined = true;
    }
    return s;
}

// Folders go first, so a dot in a folder name cannot be taken for the extension:
// "C:\my.data\wolf.shp" gives "wolf". A leading dot is kept, since cutting there would leave an
// empty name.
QString NameWithoutExtension(const QString& name) {
    QString base = name;
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    base = base.mid(slash + 1);
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot > 0) base.truncate(dot);
    return base;
}

// The observed table is always computed, but the permutations and the report text need P above 0.
// When chi-square is undefined the loop is skipped, leaving r.P at 1 and Reject at false.
TPairResult PairwiseAssociation(const QString& nameI, const TDoubleArray& xi, const QString& nameJ,
                                const TDoubleArray& xj, const TAssociationSettings& s, const TPresenceShuffle& shuffle,
                                TAnalysisReport* report) {
    TPairResult r;
    r.NameI = nameI;
    r.NameJ = nameJ;
    const int N = std::min(xi.Count(), xj.Count());
    int A, B, C, D;
    PairCounts(xi, xj, A, B, C, D);
    r.Observed = PairStatistics(N, A, B, C, D);
    const int P = s.P();
    if (P <= 0) return r;
    if (r.Observed.ChiDefined) {
        // The shuffles work on copies because RunTests uses the same presence arrays again for
        // other pairs and for the multivariate test.
        TDoubleArray pi, pj;
        pi.AssignArray(xi);
        pj.AssignArray(xj);
        const TPresenceShuffle& reorder = shuffle ? shuffle : TPresenceShuffle(DefaultShuffle);
        const double observed = double(r.Observed.Chi.ChiSquare);
        // Round 0 only shuffles, so the observed arrangement is never compared with itself; rounds
        // 1 to P count first and shuffle afterwards. Shuffling moves presences between cells
        // without changing how many there are, so for arrays of equal length the margins hold and
        // chi-square stays defined.
        for (int k = 0; k <= P; ++k) {
            if (k >= 1) {
                PairCounts(pi, pj, A, B, C, D);
                const TPairStatistics ps = PairStatistics(N, A, B, C, D);
                const double diff = double(ps.Chi.ChiSquare) - observed;
                r.Differences.push_back(diff);
                if (diff > 0) ++r.Greater;
                else if (diff < 0) ++r.Less;
                else ++r.Same;
            }
            reorder(k % 2 == 0 ? pi : pj);
        }
        // The added 1 in both places counts the observed arrangement as one of the outcomes, so P
        // is never 0. With 99 permutations, 3 greater and 1 equal, P is 5 / 100 = 0.05, which does
        // not reject at alpha 0.05 because the comparison is strict.
        r.P = double(r.Greater + r.Same + 1) / double(P + 1);
        r.Reject = r.P < s.Alpha;
    }
    if (report) {
        report->Blank();
        report->Heading(QStringLiteral("Permutations"));
        report->Indent(10);
        report->Tab(QStringLiteral("Permutation Comparison for ChiSquare : "), 3);
        report->Blank();
        report->Line(QStringLiteral("Comparison between : ") + nameI + QStringLiteral(" & ") + nameJ);
        if (!r.Observed.ChiDefined) {
            report->Line(QStringLiteral("Permutation Comparison for ChiSquare : \t") + SUndefined);
            report->Line(QStringLiteral("A layer occupies every grid cell or none: the chi-square is undefined."),
                         rcRed);
            return r;
        }
        report->Line(QStringLiteral("Permutation Comparison for ChiSquare : \t") +
                     FormatReportNumber(double(r.Observed.Chi.ChiSquare)));
        report->Line(QStringLiteral("Count Greater Than : \t") + QString::number(r.Greater));
        report->Line(QStringLiteral("Count Less Than : \t") + QString::number(r.Less));
        report->Line(QStringLiteral("Count Same Value : \t") + QString::number(r.Same));
        report->Line(QStringLiteral("Probability (P) : \t") + FormatFloat(r.P, 15, 4));
        if (r.Reject) {
            report->Emphasis(QStringLiteral("  Reject the Null Hypothesis."));
            report->Emphasis(QStringLiteral("  There may have been at least one association."));
        } else {
            report->Emphasis(QStringLiteral("  Failed to reject the Null Hypothesis."));
        }
    }
    return r;
}

QStringList AssociationColumns() {
    return {QStringLiteral("Pair"),    QStringLiteral("Type"),   QStringLiteral("Chi-square"),
            QStringLiteral("P-Value"), QStringLiteral("Bias"),   QStringLiteral("Yates Chi-square"),
            QStringLiteral("P-Value"), QStringLiteral("Ochiai"), QStringLiteral("Jaccard"),
            QStringLiteral("Dice")};
}

// The cells must keep the order and number of AssociationColumns, where the first P-Value belongs
// to the plain chi-square and the second to the Yates form. Chi-square cells depend on ChiDefined,
// while each index is undefined on its own account.
QString AddTableRow(const TPairResult& pair) {
    const TPairStatistics& o = pair.Observed;
    const auto chi = [&](long double v) { return o.ChiDefined ? FormatFloat(double(v), 15, 3) : SUndefined; };
    QStringList cells = {NameWithoutExtension(pair.NameI) + QStringLiteral(" + ") + NameWithoutExtension(pair.NameJ),
                         o.Sign,
                         chi(o.Chi.ChiSquare),
                         chi(o.Chi.P),
                         o.ChiDefined ? (o.Chi.Invalid ? QStringLiteral("Yes") : QStringLiteral("No")) : SUndefined,
                         chi(o.Chi.YatesChiSquare),
                         chi(o.Chi.YatesP),
                         Fixed3(o.Ochiai),
                         Fixed3(o.Jaccard),
                         Fixed3(o.Dice)};
    return cells.join(QLatin1Char('\t'));
}

// With layers 1, 0, 1, 0 and 1, 0, 0, 1 the totals T are 2, 0, 1, 1 with mean 1 and variance 0.5.
// S is 0.25 + 0.25 = 0.5, so VR is 1 and W is 4. No cells, or an S that is not positive, returns
// with Defined false.
TSchluterResult SchluterTest(const std::vector<double>& T, double S, double alpha) {
    TSchluterResult r;
    r.N = int(T.size());
    if (r.N == 0 || !(S > 0.0)) return r;
    long double mean = 0;
    for (double t : T) mean += t;
    mean /= r.N;
    long double st2 = 0;
    for (double t : T) st2 += (t - mean) * (t - mean);
    // The variance divides by N, not N - 1, to match the layer variances RunTests sums into S;
    // mixing the two divisors would shift the ratio away from 1.
    st2 /= r.N;
    r.VR = double(st2 / S);
    r.W = r.N * r.VR;
    r.Lower = double(InverseChiSquare(r.N, 1.0L - alpha / 2.0L));
    r.Upper = double(InverseChiSquare(r.N, alpha / 2.0L));
    // W must lie strictly between both limits to keep the null hypothesis; a W equal to a limit
    // rejects it.
    r.Reject = !(r.Lower < r.W && r.W < r.Upper);
    r.Defined = true;
    return r;
}

void SchluterReport(TAnalysisReport& report, const TSchluterResult& r, bool covariation, double alpha) {
    report.Blank();
    report.Heading(covariation ? QStringLiteral("Multivariate Covariance - Schluter Test")
                               : QStringLiteral("Multivariate Association - Schluter Test"));
    report.Indent(10);
    report.Tab(QStringLiteral("Total Sampling Units : "), 3);
    report.Blank();
    report.Line(QStringLiteral("Null Hypothesis = Variance ratio value is 1"));
    report.Line(QStringLiteral("Total Sampling Units : ") + QString::number(r.N));
    const QString half = Precision3(alpha / 2.0);
    // An undefined result still carries N, which tells an empty grid from layers without variance.
    if (!r.Defined) {
        report.Line(QStringLiteral("Variance Ratio : ") + SUndefined);
        report.Line(QStringLiteral("Test Statistic (W) : ") + SUndefined);
        report.Line(r.N == 0 ? QStringLiteral("The grid has no cells.")
                             : QStringLiteral("No layer varies over the grid cells: the variance ratio is undefined."),
                    rcRed);
        return;
    }
    report.Line(QStringLiteral("Variance Ratio : ") + Precision3(r.VR));
    report.Line(QStringLiteral("Test Statistic (W) : ") + Precision3(r.W));
    report.Line(QStringLiteral("Lower Chi-squared Probabilty (df: ") + QString::number(r.N) + QStringLiteral(", alpha: ") +
                half + QStringLiteral(") = ") + Precision3(r.Lower));
    report.Line(QStringLiteral("Upper Chi-squared Probabilty (df: ") + QString::number(r.N) + QStringLiteral(", alpha: ") +
                half + QStringLiteral(") = ") + Precision3(r.Upper));
    report.Line(QStringLiteral("Compare Lower Chi-squared < W < Upper Chi-squared :"));
    report.Blank();
    if (!r.Reject) {
        report.Emphasis(QStringLiteral("Failed to reject the Null Hypothesis."));
    } else {
        report.Emphasis(QStringLiteral("Reject the Null Hypothesis."));
        report.Emphasis(QStringLiteral("There may have been at least one association."));
    }
}

// The entries of names and counts correspond by index, and the arrays are expected to have one
// value per cell of the same grid. The first array sets the cell count.
TAssociationRun RunTests(const QStringList& names, const std::vector<TDoubleArray>& counts,
                         const TAssociationSettings& s, const TPresenceShuffle& shuffle) {
    TAssociationRun run;
    run.Table << AssociationColumns().join(QLatin1Char('\t'));
    const int m = int(counts.size());
    run.Cells = m > 0 ? counts[0].Count() : 0;
    std::vector<TDoubleArray> presence(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
        presence[std::size_t(k)].SetCount(counts[std::size_t(k)].Count());
        for (int c = 0; c < counts[std::size_t(k)].Count(); ++c)
            presence[std::size_t(k)].SetItem(c, counts[std::size_t(k)].GetItem(c) > 0.0 ? 1.0 : 0.0);
    }
    if (s.Pairwise) {
        for (int i = 0; i < m; ++i)
            for (int j = i + 1; j < m; ++j) {
                // Covariation has no pairwise form, so each pair adds only a notice to the report
                // and the table keeps just its caption row.
                if (s.Covariation) {
                    run.Report.Blank();
                    run.Report.Line(QStringLiteral("  Pairwise Covariation not yet available. "));
                    continue;
                }
                // Without permutations no report is passed, so the pair shows up only in Pairs and
                // the table.
                run.Pairs.push_back(PairwiseAssociation(names.value(i), presence[std::size_t(i)], names.value(j),
                                                        presence[std::size_t(j)], s, shuffle,
                                                        s.P() > 0 ? &run.Report : nullptr));
                run.Table << AddTableRow(run.Pairs.back());
            }
    }
    if (s.Multivariate && m > 0) {
        std::vector<double> T(std::size_t(run.Cells), 0.0);
        double S = 0.0;
        for (int k = 0; k < m; ++k) {
            // Covariation works on the raw counts, association on the 1/0 arrays.
            const TDoubleArray& v = s.Covariation ? counts[std::size_t(k)] : presence[std::size_t(k)];
            const int N = v.Count();
            long double sum = 0;
            for (int c = 0; c < N && c < run.Cells; ++c) {
                T[std::size_t(c)] += v.GetItem(c);
                sum += v.GetItem(c);
            }
            if (N == 0) continue;
            const long double mean = sum / N;
            if (s.Covariation) {
                long double ss = 0;
                for (int c = 0; c < N; ++c) ss += (v.GetItem(c) - mean) * (v.GetItem(c) - mean);
                S += double(ss / N);
            } else {
                // For 1/0 data the variance is p(1 - p), with p the share of occupied cells: 3 of
                // 10 cells give 0.3 * 0.7 = 0.21. A layer in all cells or in none adds 0.
                S += double(mean * (1.0L - mean));
            }
        }
        run.Schluter = SchluterTest(T, S, s.Alpha);
        SchluterReport(run.Report, *run.Schluter, s.Covariation, s.Alpha);
    }
    return run;
}

// The caller's gridLayer is assigned only when PlotGrid is set; otherwise it keeps what it held
// before the call.
TAssociationRun AnalyseOnGrid(TGridFunctions& grid, TDataFileList& layers, const TAssociationSettings& s,
                              std::unique_ptr<TKVRShapeList>& gridLayer, const TPresenceShuffle& shuffle) {
    auto layer = std::make_unique<TKVRShapeList>();
    grid.CreateGrid(layer.get());
    layer->FileType = sftOther;
    grid.ApplyConfinements(layer.get());
    // The cell count is read after the confinements are applied, so the count arrays fit the layer
    // that is actually counted into.
    const int cells = layer->ShapeCount();
    QStringList names;
    std::vector<TDoubleArray> counts;
    for (int k = 0; k < layers.Count(); ++k) {
        TKVRShapeList* points = layers.GetItem(k);
        TDoubleArray c;
        c.SetCount(cells);
        for (int i = 0; i < cells; ++i) c.SetItem(i, 0.0);
        // Each layer is counted into the grid once, whatever the number of pairs it is in.
        grid.CountLayerPoints(1, points, layer.get(), &c);
        names << (points ? points->Name : QString());
        counts.push_back(std::move(c));
    }
    TAssociationRun run = RunTests(names, counts, s, shuffle);
    if (grid.PlotGrid) {
        grid.ColorCells(layer.get(), 0.0);
        gridLayer = std::move(layer);
    }
    return run;
}
