/*
 * Estimates kernel home ranges: point locations become a density at each grid node, and the
 * densities become closed polygons holding a chosen percentage of the total. RunKernelLayer
 * displaces and expands the points as the settings ask, then KernelIsopleths finds a window width,
 * fills one node grid at the first usable level and reuses it for the later ones. For each level
 * the node values give a density threshold, the threshold gives line pieces, and the pieces are
 * joined into a polygon layer. PreparePoints may switch displacement on in the shared settings, so
 * one run can change how the next one treats its points.
 */
#include "homerange/KernelHomeRange.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include <QRegularExpression>

#include "data/TextFileParser.h"
#include "homerange/HarmonicMeanFunctions.h"
#include "model/CommonFunctions.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "model/RandomGenerator.h"
#include "model/ShapeConstructor.h"
#include "model/ShapeFlash.h"

const std::array<const char*, 2> KernelTypeCaptions = {"Fixed Kernel", "Adaptive Kernel"};
// Indexed by Settings.WidthMethod when statistics are reported, so the order has to match the
// wwUserDefined, wwAdHoc and wwLeastSquaresCV values.
const std::array<const char*, 3> WindowWidthCaptions = {"User Defined", "Specific Functions (ad hoc)",
                                                        "Least Squares Cross Validation"};
// Index 0 is the fixed and 1 the adaptive kernel, as KernelLayerName picks them. The percent sign
// is part of the suffix because the level text goes directly before it.
const std::array<const char*, 2> KernelLayerSuffixes = {"% Fixed Kernel", "% Adative Kernel"};

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
// The two golden-section fractions add up to 1, so each new trial width in LSCVWindowWidth is a
// weighted mean of two existing ones and stays between them.
constexpr double GoldenR = 0.61803399;
constexpr double GoldenC = 0.38196601;
// exp(-x) is exactly 0 in doubles beyond this argument, so a kernel term past
// it adds nothing and can be left out without changing a sum.
constexpr double ExpUnderflow = 746.0;
// Points handled together by the separable density sum (their column and row
// factors stay in cache while every node row is updated).
constexpr int DensityBlock = 256;
constexpr std::uint32_t ReportBlack = 0x00000000;
// KernelIsopleths creates these as float fields on each new layer before BuildKernelPolygons calls
// UpdateGeometryFields on its shapes.
const char* const GeometryFields[] = {"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"};

QString Fixed(double v, int decimals) {
    return TextFileFunctions::FormatFixed(v, ProgramSettings().FloatPrecision, decimals);
}

// The dot is cut only when it follows the last slash or backslash, so a dot in a folder name
// survives: "a.b/deer" stays whole and "deer.shp" becomes "deer". The folder part is kept.
QString BaseName(const QString& name) {
    QString base = name;
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot > slash) base.truncate(dot);
    return base;
}

// Text that is not a whole number, such as "95%" or "95.5", gives 0. KernelIsopleths relies on
// that, since its check for 1 to 99 then skips the level.
int LevelValue(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The first vertex of the first part of a cell.
bool CellNode(TKVRShapeObject* shape, TDoublePoint& node) {
    auto* cell = dynamic_cast<TKVRPolygonShape*>(shape);
    if (!cell || cell->PartCount() < 1 || !cell->Part(0) || cell->Part(0)->GetCount() < 1) return false;
    cell->Part(0)->GetDoublePoint(0, node);
    return true;
}

// Two passes, the mean first and then the squared deviations, divided by n - 1. Fewer than two
// values return 0 because the divisor would be zero or negative.
double SampleStandardDeviation(const TDoubleArray& a) {
    const int n = a.Count();
    if (n < 2) return 0.0;
    long double mean = 0.0L;
    for (int i = 0; i < n; ++i) mean += a.Data()[i];
    mean /= n;
    long double ss = 0.0L;
    for (int i = 0; i < n; ++i) ss += (a.Data()[i] - mean) * (a.Data()[i] - mean);
    return double(std::sqrt(ss / (n - 1)));
}

} // namespace

// The standard normal density in the plane at distance x, hence the divisor 2 pi and not its
// square root. The division by the squared window width is left to the callers.
double GaussianKernel(double x) { return std::exp(-x * x / 2.0) / TwoPi; }

// The Gaussian kernel convolved with itself: a plane normal with variance 2, so the distance
// shrinks by the square root of 2 and the height halves. LSCVScore needs it for the integral of
// the squared density.
double ConvolvedKernel(double x) { return GaussianKernel(x / 1.41421356) / 2.0; }

// Least-squares cross-validation score of width h; a lower score is a better fit. Coincident pairs
// distort it: as h nears 0 the score tends to (n - 6m) / (4 pi n^2 h^2) for m such pairs, so with
// more than n / 6 of them it falls without bound and the search is drawn to the narrowest width.
// PreparePoints displaces coincident points before the search runs.
double LSCVScore(const TDoublePointArray& Points, double h) {
    const int n = Points.Count();
    if (n == 0 || !(h > 0.0)) return 0.0;
    const TDoublePoint* p = Points.Data();
    // With q = exp(-d^2 / (4 h^2)): ConvolvedKernel(d/h) = q / (4 pi) and
    // GaussianKernel(d/h) = q^2 / (2 pi); one exponential serves both.
    const double scale = 1.0 / (4.0 * h * h);
    long double sum = 0.0L;
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        xs[std::size_t(i)] = p[i].X;
        ys[std::size_t(i)] = p[i].Y;
    }
    // Each pair is visited once, which costs n (n - 1) / 2 exponentials per score. The pair sum is
    // doubled in T below, and the n pairs of a point with itself are added there in closed form.
    for (int i = 0; i < n - 1; ++i) {
        const double xi = xs[std::size_t(i)], yi = ys[std::size_t(i)];
        double row = 0.0;
        for (int j = i + 1; j < n; ++j) {
            const double dx = xs[std::size_t(j)] - xi, dy = ys[std::size_t(j)] - yi;
            const double q = std::exp(-(dx * dx + dy * dy) * scale);
            row += q / (4.0 * std::numbers::pi) - 2.0 * q * q / TwoPi;
        }
        // Row sums are gathered in plain doubles and only their total in long double, which limits
        // rounding loss over many rows while the inner loop stays in doubles.
        sum += row;
    }
    const double S = double(sum);
    const double k0 = GaussianKernel(0.0);
    const double T = n * (ConvolvedKernel(0.0) - 2.0 * k0) + 2.0 * S;
    return 2.0 * k0 / (n * h * h) + T / (double(n) * double(n) * h * h);
}

// Golden-section search for the width with the lowest LSCVScore between From and To, which may
// come in either order. It closes in on one minimum and does not look for others when the score
// has several. Bounds that are not positive and finite, or are equal, return 0, which
// KernelDensityGrid reports as a failed width.
double LSCVWindowWidth(const TDoublePointArray& Points, double From, double To, double Tolerance) {
    if (!(From > 0.0) || !(To > 0.0) || From == To || !std::isfinite(From) || !std::isfinite(To)) return 0.0;
    const double a = From, b = (From + To) / 2.0, c = To;
    double x0 = a, x1, x2, x3 = c;
    // The first inner point is the middle of the range, and the second lies in the longer half, or
    // in the lower-index half when they tie. From 100 to 500, b is 300, the halves tie, and x2 =
    // 300 and x1 is about 223.6.
    if (std::fabs(c - b) > std::fabs(b - a)) {
        x1 = b;
        x2 = b + GoldenC * (c - b);
    } else {
        x2 = b;
        x1 = b - GoldenC * (b - a);
    }
    double f1 = LSCVScore(Points, x1), f2 = LSCVScore(Points, x2);
    // Stops when the bracket is narrow relative to the widths themselves, so Tolerance is a
    // fraction and not a distance. The guard ends the loop after 500 passes if the tolerance is
    // too small for doubles to reach.
    for (int guard = 0; guard < 500 && std::fabs(x3 - x0) > Tolerance * (std::fabs(x1) + std::fabs(x2)); ++guard) {
        // The outer point beyond the worse inner one is dropped. The surviving inner point keeps
        // its score, so a pass needs one new LSCVScore. The assignments must run in this order,
        // because each line overwrites a value that the line before it has just saved.
        if (f1 <= f2) {
            x3 = x2;
            x2 = x1;
            x1 = GoldenR * x1 + GoldenC * x0;
            f2 = f1;
            f1 = LSCVScore(Points, x1);
        } else {
            x0 = x1;
            x1 = x2;
            x2 = GoldenR * x2 + GoldenC * x3;
            f1 = f2;
            f2 = LSCVScore(Points, x2);
        }
    }
    return f1 >= f2 ? x2 : x1;
}

// Reference width n^(-1/6) times the root of the mean of the x and y sample variances. With 64
// points and variances 300 and 500 the factor is 0.5 and the root 20, so h = 10. Fewer than two
// points, or points that all coincide, give 0, which KernelDensityGrid refuses.
double AdHocWindowWidth(const TDoublePointArray& Points) {
    const int n = Points.Count();
    if (n < 2) return 0.0;
    long double mx = 0.0L, my = 0.0L;
    for (int i = 0; i < n; ++i) {
        mx += Points.Data()[i].X;
        my += Points.Data()[i].Y;
    }
    mx /= n;
    my /= n;
    long double sx = 0.0L, sy = 0.0L;
    for (int i = 0; i < n; ++i) {
        sx += (Points.Data()[i].X - mx) * (Points.Data()[i].X - mx);
        sy += (Points.Data()[i].Y - my) * (Points.Data()[i].Y - my);
    }
    const double vx = double(sx / (n - 1)), vy = double(sy / (n - 1));
    return std::pow(double(n), -1.0 / 6.0) * std::sqrt((vx + vy) / 2.0);
}

// For each point, the share of all points within Radius, itself included. With 10 points of which
// 3 others are in reach the result is 0.4. A Radius of 0 or more therefore gives at least 1 / n,
// which keeps the logarithms in LocalWindowFactors finite.
void PilotProportions(const TDoublePointArray& Points, double Radius, TDoubleArray& Proportions) {
    const int n = Points.Count();
    Proportions.SetCount(n);
    if (n == 0) return;
    // Points sorted by x: only those within Radius in x need the distance test.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
    const TDoublePoint* p = Points.Data();
    std::sort(order.begin(), order.end(), [p](int a, int b) { return p[a].X < p[b].X; });
    const double r2 = Radius * Radius;
    std::vector<int> counts(std::size_t(n), 0);
    for (int a = 0; a < n; ++a) {
        const TDoublePoint& pa = p[order[std::size_t(a)]];
        int count = 0;
        // Walks left from the point itself, so this loop also counts the point. The loop after it
        // starts one place to the right and must not count it again.
        for (int b = a; b >= 0 && pa.X - p[order[std::size_t(b)]].X <= Radius; --b) {
            const TDoublePoint& pb = p[order[std::size_t(b)]];
            if ((pa.X - pb.X) * (pa.X - pb.X) + (pa.Y - pb.Y) * (pa.Y - pb.Y) <= r2) ++count;
        }
        for (int b = a + 1; b < n && p[order[std::size_t(b)]].X - pa.X <= Radius; ++b) {
            const TDoublePoint& pb = p[order[std::size_t(b)]];
            if ((pa.X - pb.X) * (pa.X - pb.X) + (pa.Y - pb.Y) * (pa.Y - pb.Y) <= r2) ++count;
        }
        // Counts go back under the original index, because the factors built from them are matched
        // to Points by position.
        counts[std::size_t(order[std::size_t(a)])] = count;
    }
    for (int i = 0; i < n; ++i) Proportions.SetItem(i, double(counts[std::size_t(i)]) / n);
}

void LocalWindowFactors(const TDoublePointArray& Points, TDoubleArray& Factors, double PilotRadius, double Alpha) {
    TDoubleArray c;
    PilotProportions(Points, PilotRadius, c);
    const int n = c.Count();
    Factors.SetCount(n);
    if (n == 0) return;
    // The geometric mean is taken through logarithms, because a direct product of many small
    // proportions would underflow to 0.
    long double logSum = 0.0L;
    for (int i = 0; i < n; ++i) {
        const double v = c.Data()[i];
        logSum += v > 0.0 ? std::log(v) : -4.9e-324;
    }
    const double mean = double(logSum / n);
    const double G = mean < -1000.0 ? 0.0 : std::exp(mean);
    if (!(G > 0.0)) throw Exception(QStringLiteral("The pilot density of the adaptive kernel is zero."));
    for (int i = 0; i < n; ++i) Factors.SetItem(i, std::pow(c.Data()[i] / G, -Alpha));
}

// Fills Nodes with the average kernel density at each cell's first vertex times the cell area, so
// the values are shares of the whole and sum to nearly 1 when the grid extends well past the
// points and its cells are small against the window width. h must be positive. Without a grid or
// cells Nodes stays cleared; without points it has its full size and holds zeros.
void KernelNodeDensities(TKVRShapeList* Grid, const TDoublePointArray& Points, const TDoubleArray& Factors, double h,
                         double CellSize, TKernelNodeGrid& Nodes, const TProgressEvent& OnProgress, void* Sender) {
    Nodes.Clear();
    if (!Grid) return;
    const int cells = Grid->ShapeCount();
    if (cells == 0) return;
    // A column count that is missing or larger than the grid turns the grid into a single row. The
    // row count is rounded up, so 10 cells in 4 columns give 3 rows, whose last two values stay 0.
    int cols = Grid->FileParameters().GridValues().Second;
    if (cols <= 0 || cols > cells) cols = cells;
    const int rows = (cells + cols - 1) / cols;
    std::vector<TDoublePoint> node(static_cast<std::size_t>(cells));
    for (int k = 0; k < cells; ++k)
        if (!CellNode(Grid->ShapeAt(k), node[std::size_t(k)]))
            throw Exception(QStringLiteral("Grid cell %1 has no vertex.").arg(k + 1));
    // Without a given cell size the x distance between the first two vertices of the first cell is
    // used, so that edge has to run along x. Its direction does not matter, as s is only used
    // squared.
    double s = CellSize;
    if (!(s > 0.0)) {
        auto* first = dynamic_cast<TKVRPolygonShape*>(Grid->ShapeAt(0));
        if (first && first->Part(0)->GetCount() > 1) {
            TDoublePoint a, b;
            first->Part(0)->GetDoublePoint(0, a);
            first->Part(0)->GetDoublePoint(1, b);
            s = b.X - a.X;
        }
    }
    const int n = Points.Count();
    Nodes.Rows = rows;
    Nodes.Cols = cols;
    Nodes.Values.assign(std::size_t(rows) * std::size_t(cols), 0.0);
    const auto progress = [&](TProgressStage stage, int percent, const QString& msg) {
        if (OnProgress) OnProgress(Sender, stage, percent, false, QRect(), msg);
    };
    if (n == 0) return;

    // Per point: 1 / (2 w^2) and the kernel's norm 1 / (2 pi w^2), w = lambda h.
    std::vector<double> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n)), inv(static_cast<std::size_t>(n)), norm(static_cast<std::size_t>(n));
    // Factors that do not match the points in number count as 1 for every point. The fixed kernel
    // depends on this, since it passes an empty array.
    for (int j = 0; j < n; ++j) {
        const double lambda = Factors.Count() == n ? Factors.Data()[j] : 1.0;
        const double w = lambda * h;
        px[std::size_t(j)] = Points.Data()[j].X;
        py[std::size_t(j)] = Points.Data()[j].Y;
        inv[std::size_t(j)] = 1.0 / (2.0 * w * w);
        norm[std::size_t(j)] = 1.0 / (TwoPi * w * w);
    }

    // A grid of the builder's layout has one x per column and one y per row;
    // the Gaussian then factors into a column term times a row term.
    bool lattice = cells == rows * cols;
    std::vector<double> X(static_cast<std::size_t>(cols)), Y(static_cast<std::size_t>(rows));
    for (int c = 0; c < cols && lattice; ++c) X[std::size_t(c)] = node[std::size_t(c)].X;
    for (int r = 0; r < rows && lattice; ++r) Y[std::size_t(r)] = node[std::size_t(r) * std::size_t(cols)].Y;
    // Coordinates are compared exactly. A single node that is off, even by rounding, sends the
    // whole grid to the direct sum below, which gives the same densities apart from rounding but
    // needs an exponential for every pair of node and point.
    for (int k = 0; k < cells && lattice; ++k)
        lattice = node[std::size_t(k)].X == X[std::size_t(k % cols)] && node[std::size_t(k)].Y == Y[std::size_t(k / cols)];

    double* D = Nodes.Values.data();
    if (lattice) {
        // The binary searches below need sorted coordinates. An axis in another order is still
        // summed correctly, only without trimming its range.
        const bool xAscending = std::is_sorted(X.begin(), X.end());
        const bool yDescending = std::is_sorted(Y.begin(), Y.end(), std::greater<double>());
        // A holds one row of column factors per point of the block, and B one row of point factors
        // per grid row, so the inner loops read memory in sequence. Both are reused from block to
        // block without being reset.
        std::vector<double> A(std::size_t(DensityBlock) * std::size_t(cols));
        std::vector<double> B(std::size_t(rows) * std::size_t(DensityBlock));
        std::vector<int> c0(DensityBlock), c1(DensityBlock), r0(DensityBlock), r1(DensityBlock);
        const int blocks = (n + DensityBlock - 1) / DensityBlock;
        for (int blk = 0; blk < blocks; ++blk) {
            const int j0 = blk * DensityBlock, J = std::min(DensityBlock, n - j0);
            for (int jj = 0; jj < J; ++jj) {
                // The reach is the root of 746 * 2 w^2, about 38.6 window widths. At a width of
                // 100, nodes more than about 3,863 units away in x or in y are left out.
                const std::size_t j = std::size_t(j0 + jj);
                // Columns and rows whose term does not underflow to 0.
                const double reach = std::sqrt(ExpUnderflow / inv[j]);
                int lo = 0, hi = cols;
                if (xAscending) {
                    lo = int(std::lower_bound(X.begin(), X.end(), px[j] - reach) - X.begin());
                    hi = int(std::upper_bound(X.begin(), X.end(), px[j] + reach) - X.begin());
                }
                c0[std::size_t(jj)] = lo;
                c1[std::size_t(jj)] = hi;
                double* a = A.data() + std::size_t(jj) * std::size_t(cols);
                for (int c = lo; c < hi; ++c) {
                    const double dx = X[std::size_t(c)] - px[j];
                    a[c] = std::exp(-dx * dx * inv[j]);
                }
                lo = 0;
                hi = rows;
                if (yDescending) {
                    // Y falls from row to row, so the searches use the reversed comparison: lo is
                    // the first row at or below py + reach, and hi the first row below py - reach.
                    lo = int(std::lower_bound(Y.begin(), Y.end(), py[j] + reach, std::greater<double>()) - Y.begin());
                    hi = int(std::upper_bound(Y.begin(), Y.end(), py[j] - reach, std::greater<double>()) - Y.begin());
                }
                r0[std::size_t(jj)] = lo;
                r1[std::size_t(jj)] = hi;
                for (int r = lo; r < hi; ++r) {
                    const double dy = Y[std::size_t(r)] - py[j];
                    // The norm is multiplied into the row factor alone. Putting it into the column
                    // factor as well would apply it twice in the product.
                    B[std::size_t(r) * DensityBlock + std::size_t(jj)] = norm[j] * std::exp(-dy * dy * inv[j]);
                }
            }
            for (int r = 0; r < rows; ++r) {
                double* out = D + std::size_t(r) * std::size_t(cols);
                const double* b = B.data() + std::size_t(r) * DensityBlock;
                for (int jj = 0; jj < J; ++jj) {
                    // Entries of A and B outside a point's own ranges are left over from earlier
                    // blocks or never set. The row test here and the column limits below keep them
                    // out of the sum.
                    if (r < r0[std::size_t(jj)] || r >= r1[std::size_t(jj)]) continue;
                    const double w = b[jj];
                    if (w == 0.0) continue;
                    const double* a = A.data() + std::size_t(jj) * std::size_t(cols);
                    for (int c = c0[std::size_t(jj)], e = c1[std::size_t(jj)]; c < e; ++c) out[c] += w * a[c];
                }
            }
            progress(TProgressStage::psRunning, ProgressPercent(blk + 1, blocks), QString());
        }
    } else {
        // The direct sum for grids that do not factor: the full distance from each node to each
        // point, with no range trimming.
        for (int k = 0; k < cells; ++k) {
            const double x = node[std::size_t(k)].X, y = node[std::size_t(k)].Y;
            double sum = 0.0;
            for (int j = 0; j < n; ++j) {
                const double dx = x - px[std::size_t(j)], dy = y - py[std::size_t(j)];
                sum += norm[std::size_t(j)] * std::exp(-(dx * dx + dy * dy) * inv[std::size_t(j)]);
            }
            D[k] = sum;
            if (k % cols == 0) progress(TProgressStage::psRunning, int(qint64(k) * 100 / cells), QString());
        }
    }
    // The division by n turns the sum into a mean density, and s * s turns density into a share
    // per cell. With cells of 50 and 100 points the scale is 25.
    const double scale = s * s / n;
    for (double& v : Nodes.Values) v *= scale;
}

// Adds node values from the largest down until they reach Level percent of the grid's total, and
// returns the value that got there. Values 0.5, 0.3, 0.15 and 0.05 at level 75 return 0.3, because
// 0.5 falls short and 0.8 passes 0.75. The share is taken of the grid's own sum, so density beyond
// the grid does not count. Higher levels give lower or equal thresholds and so larger contours.
double VolumeContourThreshold(const TKernelNodeGrid& Nodes, int Level) {
    if (Nodes.Values.empty()) return 0.0;
    std::vector<double> v = Nodes.Values;
    std::sort(v.begin(), v.end(), std::greater<double>());
    long double total = 0.0L;
    for (double x : v) total += x;
    const long double target = (long double)(Level) / 100.0L * total;
    long double sum = 0.0L;
    for (double x : v) {
        sum += x;
        if (sum >= target) return x;
    }
    return v.back();
}

QStringList GridDensityTable(const TKernelNodeGrid& Nodes) {
    QStringList lines;
    lines.reserve(qsizetype(Nodes.Values.size()) + 1);
    lines << QStringLiteral("Row\tColumn\tDensity");
    for (int r = 0; r < Nodes.Rows; ++r)
        for (int c = 0; c < Nodes.Cols; ++c)
            lines << QStringLiteral("%1\t%2\t%3").arg(r + 1).arg(c + 1).arg(QString::number(Nodes.At(r, c), 'g', 15));
    return lines;
}

// After sorting by x, a point is compared only with followers no more than the tolerance away in
// x, so the scan stays short unless many points share an x. Points match when both coordinates
// differ by at most 1e-7, not only when they are equal.
bool HasCoincidentPoints(const TDoublePointArray& Points) {
    const int n = Points.Count();
    std::vector<TDoublePoint> p(Points.Data(), Points.Data() + n);
    std::sort(p.begin(), p.end(), [](const TDoublePoint& a, const TDoublePoint& b) { return a.X < b.X; });
    constexpr double tol = 1e-7;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n && p[std::size_t(j)].X - p[std::size_t(i)].X <= tol; ++j)
            if (std::fabs(p[std::size_t(j)].Y - p[std::size_t(i)].Y) <= tol) return true;
    return false;
}

// One standard normal value by the polar method: a random point inside the unit circle is scaled
// by a function of its squared radius s. A zero s would be divided by, and s above 1 would put a
// negative number under the root, so both are drawn again. The second value the method offers is
// not kept.
double PolarNormalDeviate() {
    double u, v, s;
    do {
        u = 2.0 * RandomGenerator::Uniform() - 1.0;
        v = 2.0 * RandomGenerator::Uniform() - 1.0;
        s = u * u + v * v;
    } while (s == 0.0 || s >= 1.0);
    return u * std::sqrt(-2.0 * std::log(s) / s);
}

// ---------------------------------------------------------------------------
// TKernelHomeRange

QStringList TKernelHomeRange::KernelLevels() {
    // Splits Settings.Levels on the first call and keeps the trimmed, non-empty items. While
    // m_parseLevels is false the kept list is returned as it is, so a later change to
    // Settings.Levels has no effect here until the flag is set again.
    if (m_parseLevels) {
        QStringList items;
        TextFileFunctions::SplitDelimited(Settings.Levels, items);
        m_levels.clear();
        for (const QString& item : items)
            if (!item.trimmed().isEmpty()) m_levels << item.trimmed();
        m_parseLevels = false;
    }
    return m_levels;
}

int TKernelHomeRange::KernelLevel(int i) {
    const QStringList levels = KernelLevels();
    if (i < 0 || i >= levels.size()) return 0;
    return LevelValue(levels[i]);
}

// Takes one level per line and clears the parse flag, so this list replaces Settings.Levels.
// Commas do not separate here: "95, 50" on one line stays a single item, which LevelValue reads as
// 0.
void TKernelHomeRange::SetLevels(const QString& LevelsText) {
    m_levels.clear();
    for (const QString& line : LevelsText.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) m_levels << line.trimmed();
    m_parseLevels = false;
}

void TKernelHomeRange::Report(const QString& line) const {
    if (OnReport) OnReport({TReportLine{line, ReportBlack, false}});
}

// An unknown method gives 0, the same result as a failed estimate, so KernelDensityGrid needs only
// one test for a usable width.
double TKernelHomeRange::WindowWidth(const TDoublePointArray& Points) {
    switch (Settings.WidthMethod) {
    case wwUserDefined: return Settings.UseValue;
    case wwAdHoc: return AdHocWindowWidth(Points);
    case wwLeastSquaresCV: return LSCVWindowWidth(Points, Settings.From, Settings.To);
    default: return 0.0;
    }
}

// Finds the width, then the local factors for the adaptive kernel, then the node densities.
// Returns false after reporting an error when the width is not positive and finite; Nodes is then
// empty. Errors thrown later are passed on to the caller.
bool TKernelHomeRange::KernelDensityGrid(TKVRShapeList* Grid, TKernelNodeGrid& Nodes,
                                         const TDoublePointArray& Points) {
    Nodes.Clear();
    const bool adaptive = Settings.KernelType == ktAdaptiveKernel;
    if (adaptive) Progress(TProgressStage::psStarting, 0, QStringLiteral("Please Wait..."));
    const double h = WindowWidth(Points);
    // Stored before the test, so m_lastWidth also shows a width that was refused.
    m_lastWidth = h;
    if (!(h > 0.0) || !std::isfinite(h)) {
        ReportError(QString::fromLatin1(Settings.WidthMethod == wwLeastSquaresCV ? SLSCVFailed
                                                                                 : SWindowWidthNotPositive));
        Progress(TProgressStage::psEnding, 100, QString());
        return false;
    }
    try {
        TDoubleArray factors;
        if (adaptive) LocalWindowFactors(Points, factors, Settings.PilotRadius, Settings.Sensitivity);
        if (Settings.Statistics) {
            const int method = Settings.WidthMethod;
            Report(QStringLiteral("Window Width Method:\t") +
                   QString::fromLatin1(method >= 0 && method < 3 ? WindowWidthCaptions[std::size_t(method)] : ""));
            Report(QStringLiteral("Global Window Width:\t") + Fixed(h, ProgramSettings().FloatAccuracy));
            if (adaptive)
                Report(QStringLiteral("Local Window Width Standard Deviation:\t") +
                       Fixed(SampleStandardDeviation(factors), ProgramSettings().FloatAccuracy));
        }
        Progress(TProgressStage::psStarting, 0, QStringLiteral("Calculating Kernel..."));
        KernelNodeDensities(Grid, Points, factors, h, Settings.CellSize, Nodes, OnProgress, ProgressSender);
    } catch (...) {
        // Progress is closed before the exception moves on, because the closing call after the
        // block is then never reached.
        Progress(TProgressStage::psEnding, 100, QString());
        throw;
    }
    Progress(TProgressStage::psEnding, 100, QString());
    return true;
}

// Joins the line pieces into polygons in Target and returns whether that worked. AddFields needs
// the geometry fields to be in Target's table already. The hint to enlarge the grid is given once,
// after which the flag is cleared, so several failing levels do not repeat it.
bool TKernelHomeRange::BuildKernelPolygons(bool AddFields, TKVRShapeList* Target, TKVRShapePointArrayList& Parts) {
    TKVRShapeConstructor constructor;
    const bool ok = constructor.LinesToPolygons(Target, Parts, &Target->Styles());
    if (ok && AddFields)
        for (int i = 0, n = Target->ShapeCount(); i < n; ++i) UpdateGeometryFields(i, Target);
    if (!ok && m_extentMessagePending) {
        ReportError(QString::fromLatin1(SIncreaseGridExtent), TMessageKind::mkInformation);
        m_extentMessagePending = false;
    }
    return ok;
}

// False means no line piece was made, for example when no node value lies on the other side of the
// threshold, and there is nothing to join.
bool TKernelHomeRange::Contour(TKVRShapeList* Grid, const TKernelNodeGrid& Nodes, TKVRShapePointArrayList& Parts,
                               double Threshold) {
    ContourNodeValues(Grid, Nodes.Rows, Nodes.Cols, Nodes.Values, Parts, Threshold, OnProgress);
    return Parts.Count() > 0;
}

// "deer.shp" at "95" with the fixed kernel gives "deer 95% Fixed Kernel".
QString TKernelHomeRange::KernelLayerName(const QString& SourceName, const QString& LevelText) const {
    const int type = Settings.KernelType == ktAdaptiveKernel ? 1 : 0;
    return BaseName(SourceName) + QLatin1Char(' ') + LevelText + QString::fromLatin1(KernelLayerSuffixes[std::size_t(type)]);
}

// Counts separate areas, not shapes or rings. A ring at an even nesting depth bounds an area and
// one at an odd depth is a hole: an outline with a hole and an island in the hole has depths 0, 1
// and 2 and counts as 2. Rings of fewer than three vertices are left out.
int TKernelHomeRange::ContourPolygonCount(TKVRShapeList* Layer) {
    int count = 0;
    if (!Layer) return count;
    for (int i = 0, n = Layer->ShapeCount(); i < n; ++i) {
        auto* polygon = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(i));
        if (!polygon) continue;
        std::vector<TRing> rings;
        for (int p = 0; p < polygon->Parts().GetCount(); ++p) rings.push_back(PartRing(*polygon->Parts().PartAt(p)));
        std::vector<int> parent, depth;
        RingNesting(rings, parent, depth);
        for (std::size_t r = 0; r < rings.size(); ++r)
            if (rings[r].size() >= 3 && depth[r] % 2 == 0) ++count;
    }
    return count;
}

std::vector<TReportLine> TKernelHomeRange::ReportKernelPolygons(TKVRShapeList* Layer) const {
    TMCPSettings report;
    report.Areas = Settings.Areas;
    report.Perimeters = Settings.Perimeters;
    report.Vertices = Settings.Vertices;
    report.Delimiter = Settings.Delimiter;
    return TMinimumConvexPolygon::ReportPolygons(Layer, report);
}

// The total shows how well the grid fits: a sum clearly below 1 points to kernel density that
// falls beyond the grid's edge.
void TKernelHomeRange::DumpGridDensities(const QString& Title, const TKernelNodeGrid& Nodes) {
    long double total = 0.0L;
    for (double v : Nodes.Values) total += v;
    Report(QStringLiteral("Density Volumne Area :\t") + Fixed(double(total), 5));
    if (OnTable) OnTable(Title, GridDensityTable(Nodes));
}

// Makes one polygon layer per level and returns the summed area of them all. Levels outside 1 to
// 99 are logged and skipped. A refused window width ends the run, since it would fail for every
// level, while an exception is reported and the next level is tried.
double TKernelHomeRange::KernelIsopleths(const TDoublePointArray& Points, TKVRShapeList* Source,
                                         TKVRShapeList* Grid) {
    m_made.clear();
    double sum = 0.0;
    TKernelNodeGrid nodes;
    bool computed = false;
    for (const QString& levelText : KernelLevels()) {
        const int level = LevelValue(levelText);
        if (level < 1 || level > 99) {
            Log(QStringLiteral("%1: kernel level \"%2\" skipped; levels run from 1 to 99.")
                    .arg(Source ? Source->Name : QString(), levelText));
            continue;
        }
        // Declared outside the try block so that the error message can still give the number of
        // pieces made before the failure.
        TKVRShapePointArrayList parts;
        try {
            auto layer = std::make_unique<TKVRShapeList>();
            layer->FileType = sftOther;
            layer->ShapeType = stPolygon;
            if (Source) {
                layer->SetExtent(Source->GetExtent());
                TakeProjectionFrom(*layer, *Source);
            }
            layer->Name = KernelLayerName(Source ? Source->Name : QString(), levelText);
            layer->FileName = layer->Name;
            for (const char* name : GeometryFields) {
                TKVRDataField* field = layer->Table()->NewField();
                field->SetName(QString::fromLatin1(name));
                field->SetFieldType(ftFloat);
            }
            // The densities do not depend on the level, so they are computed once. The flag is set
            // only after success, so a level whose computation threw leaves the next one to try
            // again.
            if (!computed) {
                if (!KernelDensityGrid(Grid, nodes, Points)) return sum;
                computed = true;
            }
            const double threshold = VolumeContourThreshold(nodes, level);
            int polygons = 0;
            if (Contour(Grid, nodes, parts, threshold)) {
                if (BuildKernelPolygons(true, layer.get(), parts)) {
                    // The area counts even when the layer has nowhere to go and is freed at the
                    // end of this pass.
                    sum += double(layer->TotalArea());
                    polygons = ContourPolygonCount(layer.get());
                    TKVRShapeList* placed = nullptr;
                    // The layer is released just before it is handed over, so it is not freed here
                    // as well. PlaceLayer goes before the map canvas hook; with neither, placed
                    // stays null and there is no report, no canvas update and no entry in m_made.
                    if (PlaceLayer) {
                        placed = layer.release();
                        PlaceLayer(Source, placed);
                    } else if (Source && Source->MapCanvas && MapCanvasHooks().AddLayer) {
                        placed = layer.release();
                        MapCanvasHooks().AddLayer(Source->MapCanvas, placed);
                    }
                    if (placed) {
                        m_made.push_back(placed);
                        if (Settings.AnyOutput() && OnReport) OnReport(ReportKernelPolygons(placed));
                        if (OnUpdateCanvas) OnUpdateCanvas();
                    }
                }
            }
            // Reported even when no contour was found; the polygon count is then 0.
            if (Settings.Statistics) {
                Report(QStringLiteral("Contour Value %1:\t%2").arg(levelText, Fixed(threshold, 5)));
                Report(QStringLiteral("Contour Count %1:\t%2").arg(levelText).arg(polygons));
            }
        } catch (const std::exception&) {
            ReportError(QStringLiteral("Error with isocline: \"%1\"\r\nLine contour: %2\r\n\r\nYou may need to "
                                       "increase your grid extent.")
                            .arg(levelText)
                            .arg(parts.Count()));
        }
    }
    if (computed && Settings.Statistics)
        DumpGridDensities((Source ? Source->Name : QString()) + QStringLiteral(" Grid Densities"), nodes);
    return sum;
}

// Puts a single level into the caller's Target, without geometry fields, name or placement. It
// uses the visible points as they are, neither displaced nor expanded, and computes the densities
// anew on each call. Target is left alone until contour pieces exist.
bool TKernelHomeRange::KernelContour(TKVRShapeList* Source, TKVRShapeList* Target, TKVRShapeList* Grid, int Level) {
    if (!Source || !Target || !Grid) return false;
    if (Level < 1 || Level > 99) {
        Log(QStringLiteral("%1: kernel level %2 skipped; levels run from 1 to 99.").arg(Source->Name).arg(Level));
        return false;
    }
    TDoublePointArray points;
    Source->GetVisiblePoints(points);
    if (points.Count() == 0) return false;
    TKernelNodeGrid nodes;
    const bool statistics = Settings.Statistics;
    Settings.Statistics = false;
    const bool ok = KernelDensityGrid(Grid, nodes, points);
    Settings.Statistics = statistics;
    if (!ok) return false;
    TKVRShapePointArrayList parts;
    if (!Contour(Grid, nodes, parts, VolumeContourThreshold(nodes, Level))) return false;
    Target->ShapeType = stPolygon;
    return BuildKernelPolygons(false, Target, parts);
}

// The levels set here stay in force afterwards and take the place of Settings.Levels in later
// runs.
double TKernelHomeRange::KernelAreaForLevels(const QString& LevelsText, const TDoublePointArray& Points,
                                             TKVRShapeList* Grid, TKVRShapeList* Source) {
    SetLevels(LevelsText);
    return KernelIsopleths(Points, Source, Grid);
}

// Settings.Displacement is the standard deviation of the shift along each axis, in map units. The
// axes use separate draws, so the shift has no preferred direction.
void TKernelHomeRange::DisplacePoint(double& x, double& y) const {
    const double z1 = PolarNormalDeviate();
    const double z2 = PolarNormalDeviate();
    x += Settings.Displacement * z1;
    y += Settings.Displacement * z2;
}

// Treats the field value as the number of animals or fixes at a point: 5 adds 4 copies to the one
// already in Points, and 1 or less adds none. Copies start from the layer's own coordinates, not
// from the displaced ones, and each gets its own shift when displacement is on. False leaves
// Points unchanged.
bool TKernelHomeRange::ExpandPoints(TKVRShapeList* Layer, TDoublePointArray& Points) {
    const QString& name = Settings.ExpansionField;
    TKVRDataField* field = Layer->Table()->FieldByName(name);
    if (!field) {
        Log(QStringLiteral("%1 has no field \"%2\"; its points were not expanded.").arg(Layer->Name, name));
        return false;
    }
    struct Copy {
        TDoublePoint P;
        qint64 Count;
    };
    std::vector<Copy> copies;
    long long total = Points.Count();
    for (int i = 0, n = Layer->ShapeCount(); i < n; ++i) {
        const auto* point = dynamic_cast<const TKVRPointShape*>(Layer->ShapeAt(i));
        if (!point || !point->GetVisible() || !point->Record()) continue;
        const qint64 v = field->IntegerOf(point->Record()->GetRawValue(field->Index()));
        if (v <= 1) continue;
        total += v - 1;
        if (total > MaxExpandedPoints) {
            ReportError(QStringLiteral("Expanding %1 by the field \"%2\" would give more than 10,000,000 points.")
                            .arg(Layer->Name, name));
            return false;
        }
        copies.push_back({point->PointXY(), v - 1});
    }
    // Points are added only after the whole layer has passed the limit, so a refusal cannot leave
    // a partly expanded array.
    for (const Copy& c : copies)
        for (qint64 k = 0; k < c.Count; ++k) {
            double x = c.P.X, y = c.P.Y;
            if (Settings.Displace) DisplacePoint(x, y);
            Points.Add(x, y);
        }
    return true;
}

// Collects the visible points, displaces them when asked or when some coincide, and then expands
// them by the field. False means there is nothing to run on: not a point layer, no visible points,
// or an expansion over the limit.
bool TKernelHomeRange::PreparePoints(TKVRShapeList* Layer, TDoublePointArray& Points) {
    Points.SetCount(0);
    if (!Layer || Layer->ShapeType != stPoint) return false;
    Layer->GetVisiblePoints(Points);
    if (Settings.Displace) {
        for (int i = 0; i < Points.Count(); ++i) {
            TDoublePoint p = Points[i];
            DisplacePoint(p.X, p.Y);
            Points.SetItem(i, p);
        }
    } else if (HasCoincidentPoints(Points)) {
        // The shift is kept small: a sixth of the lower search width or, without one, a sixth of
        // 0.5 percent of the range. A range of 12,000 gives 60 / 6 = 10. The layer's larger side
        // stands in when no range estimate is set.
        double sigma = Settings.From / 6.0;
        if (!(sigma > 0.0)) {
            double R = Settings.RangeEstimate;
            if (!(R > 0.0)) {
                const TDoubleRect e = Layer->GetExtent();
                R = std::max(e.XMax - e.XMin, e.YMax - e.YMin);
            }
            sigma = 0.005 * R / 6.0;
        }
        // Written back to the settings, so ExpandPoints shifts its copies too and the next run
        // displaces its points from the start. The callback lets the owner of the settings follow
        // the change.
        Settings.Displace = true;
        Settings.Displacement = sigma;
        if (OnSettingsChanged) OnSettingsChanged();
        for (int i = 0; i < Points.Count(); ++i) {
            TDoublePoint p = Points[i];
            DisplacePoint(p.X, p.Y);
            Points.SetItem(i, p);
        }
    }
    if (!Settings.ExpansionField.isEmpty()) {
        // A missing field and too many points both make ExpandPoints return false. The field
        // lookup tells them apart: without the field the run goes on with the points as they are,
        // otherwise it stops.
        TDoublePointArray expanded;
        expanded.AssignArray(Points);
        if (ExpandPoints(Layer, expanded)) Points.AssignArray(expanded);
        else if (Layer->Table()->FieldByName(Settings.ExpansionField)) return false;  // too many points
    }
    if (Points.Count() == 0) {
        Log(QStringLiteral("%1 has no visible points.").arg(Layer->Name));
        return false;
    }
    return true;
}

// Entry point for one layer: prepares the points, reports the counts and returns the total area
// from KernelIsopleths, or 0 when no points can be used. With Statistics on, Grid must not be
// null, because its row and column counts are read here.
double TKernelHomeRange::RunKernelLayer(TKVRShapeList* Layer, TKVRShapeList* Grid) {
    TDoublePointArray points;
    if (!PreparePoints(Layer, points)) return 0.0;
    if (Settings.Statistics) {
        Report(QStringLiteral("File Point Count:\t%1").arg(points.Count()));
        // The shift is reported in whole units, so a displacement of 0.4 is shown as 0 although it
        // was applied in full.
        if (Settings.Displace)
            Report(QStringLiteral("Randomized by:\t%1").arg(qint64(std::nearbyint(Settings.Displacement))));
        const TGridValues& gv = Grid->FileParameters().GridValues();
        Report(QStringLiteral("Grid column count:\t%1").arg(gv.Second));
        Report(QStringLiteral("Grid Row count:\t%1").arg(gv.First));
    }
    return KernelIsopleths(points, Layer, Grid);
}
