// Summary statistics of double arrays and centre statistics of point arrays.
#include <algorithm>
#include <cmath>

#include "model/DynamicArrayUnit.h"
#include "model/FloatErrors.h"

namespace {

// Median of values (sorted in place here); an empty set raises the bounds text.
double MedianOf(std::vector<double>& values) {
    // Heap sort works inside the vector itself, so the caller's values come back in ascending
    // order. For {4, 1, 3, 2} the two middle items of the sorted set are 2 and 3, which gives 2.5;
    // an odd count returns the middle item itself.
    const std::size_t n = values.size();
    if (n == 0) RaiseArrayBoundsError();
    std::make_heap(values.begin(), values.end());
    std::sort_heap(values.begin(), values.end());
    if (n % 2 == 1) return values[n / 2];
    return CheckedFinite((values[n / 2 - 1] + values[n / 2]) / 2.0);
}

// Count of non-zero values divided by the sum of their reciprocals.
struct THarmonic {
    double ReciprocalSum = 0.0;
    int Used = 0;
    void Take(double v) {
        // Callers filter out zeros before they get here, since a zero has no reciprocal.
        ReciprocalSum += CheckedDivide(1.0, v);
        ++Used;
    }
    // The items 2, 0 and 6 give Used = 2 and a sum of 1/2 + 1/6 = 2/3, so the result is 3. When
    // nothing was taken, both operands are 0 and CheckedDivide has to deal with 0/0.
    double Result() const { return CheckedDivide(double(Used), CheckedFinite(ReciprocalSum)); }
};

// Index of the first extreme value: a later item replaces it only when strictly
// better. Reading item 0 of an empty set raises the bounds text.
template <typename Get, typename Better>
int ExtremeIndex(int n, Get get, Better better) {
    // Must come before get(0), which would otherwise be the first access to an empty set.
    CheckArrayIndex(0, n);
    int best = 0;
    double value = get(0);
    for (int i = 1; i < n; ++i) {
        const double v = get(i);
        // Ties keep the lowest index: for {5, 2, 2} with kLess the result is 1.
        if (better(v, value)) {
            value = v;
            best = i;
        }
    }
    return best;
}

const auto kLess = [](double a, double b) { return a < b; };
const auto kGreater = [](double a, double b) { return a > b; };

} // namespace

// ---------------------------------------------------------------- TDoubleArray

double TDoubleArray::Sum() const {
    double s = 0.0;
    for (int i = 0; i < GetCount(); ++i) s += GetItem(i);
    // The check is made once on the total, as an infinite partial sum cannot become finite again
    // by further additions.
    return CheckedFinite(s);
}

double TDoubleArray::Mean() const { return CheckedDivide(Sum(), GetCount()); }

double TDoubleArray::Median() const {
    // MedianOf reorders its argument, so it gets a copy and the array keeps its order. ToVector
    // also turns NaN into 0, which the sort needs for a consistent ordering.
    std::vector<double> copy = ToVector();
    return MedianOf(copy);
}

double TDoubleArray::Variance() const {
    const int n = GetCount();
    const double m = Mean();
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = m - GetItem(i);
        s += d * d;
    }
    // Sample variance with divisor n - 1: for 2, 4, 6 the mean is 4, the squares add up to 8 and
    // the result is 4. A single item leads to a divisor of 0.
    return CheckedDivide(CheckedFinite(s), n - 1);
}

double TDoubleArray::HarmonicMean() const {
    THarmonic h;
    for (int i = 0; i < GetCount(); ++i)
        if (const double v = GetItem(i); v != 0.0) h.Take(v);
    return h.Result();
}

double TDoubleArray::Min() const {
    // Neither variable needs a start value, because MinIndex fills both or raises.
    double v;
    int i;
    MinIndex(v, i);
    return v;
}

double TDoubleArray::Max() const {
    double v;
    int i;
    MaxIndex(v, i);
    return v;
}

void TDoubleArray::MinIndex(double& Value, int& Index) const {
    // GetItem reads NaN as 0, so a NaN item competes as 0 and is also reported as 0.
    Index = ExtremeIndex(GetCount(), [this](int i) { return GetItem(i); }, kLess);
    Value = GetItem(Index);
}

void TDoubleArray::MaxIndex(double& Value, int& Index) const {
    Index = ExtremeIndex(GetCount(), [this](int i) { return GetItem(i); }, kGreater);
    Value = GetItem(Index);
}

// ---------------------------------------------------------------- TDoublePointArray

void TDoublePointArray::MeanCenter(TDoublePoint& Center) const {
    const int n = GetCount();
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < n; ++i) {
        const TDoublePoint p = GetItem(i);
        sx += p.X;
        sy += p.Y;
    }
    // Both quotients are worked out before Center is assigned, so an error raised by either leaves
    // it as it was.
    Center = TDoublePoint{CheckedDivide(CheckedFinite(sx), n), CheckedDivide(CheckedFinite(sy), n)};
}

void TDoublePointArray::MedianCenter(TDoublePoint& Center) const {
    const int n = GetCount();
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TDoublePoint p = GetItem(i);
        xs[static_cast<std::size_t>(i)] = p.X;
        ys[static_cast<std::size_t>(i)] = p.Y;
    }
    // The axes are sorted separately, so the centre need not be a point of the array: (0,5),
    // (1,0), (9,1) give (1,1).
    const double mx = MedianOf(xs);
    Center = TDoublePoint{mx, MedianOf(ys)};
}

void TDoublePointArray::HarmonicMeanCenter(TDoublePoint& Center) const {
    THarmonic hx, hy;
    for (int i = 0; i < GetCount(); ++i) {
        const TDoublePoint p = GetItem(i);
        // A zero in either coordinate drops the whole point, so both axes are averaged over the
        // same points.
        if (p.X != 0.0 && p.Y != 0.0) {
            hx.Take(p.X);
            hy.Take(p.Y);
        }
    }
    const double x = hx.Result();
    Center = TDoublePoint{x, hy.Result()};
}

double TDoublePointArray::MinX() const {
    return GetItem(ExtremeIndex(GetCount(), [this](int i) { return GetItem(i).X; }, kLess)).X;
}

double TDoublePointArray::MinY() const {
    return GetItem(ExtremeIndex(GetCount(), [this](int i) { return GetItem(i).Y; }, kLess)).Y;
}

void TDoublePointArray::MinXY(double& X, double& Y) const {
    // X and Y come from separate scans and may belong to different points.
    X = MinX();
    Y = MinY();
}

void TDoublePointArray::FindMinXY(double& MinX, double& MinY, int& IndexOfMinX, int& IndexOfMinY) const {
    // The parameters MinX and MinY hide the methods of the same name here, so the scans are run
    // directly. For (1,9), (4,2) the indices are 0 and 1. The outputs are written after both
    // scans, hence an empty array raises without touching them.
    const int ix = ExtremeIndex(GetCount(), [this](int i) { return GetItem(i).X; }, kLess);
    const int iy = ExtremeIndex(GetCount(), [this](int i) { return GetItem(i).Y; }, kLess);
    MinX = GetItem(ix).X;
    MinY = GetItem(iy).Y;
    IndexOfMinX = ix;
    IndexOfMinY = iy;
}

double TDoublePointArray::MaxX() const {
    return GetItem(ExtremeIndex(GetCount(), [this](int i) { return GetItem(i).X; }, kGreater)).X;
}

double TDoublePointArray::MaxY() const {
    return GetItem(ExtremeIndex(GetCount(), [this](int i) { return GetItem(i).Y; }, kGreater)).Y;
}

void TDoublePointArray::MaxXY(double& X, double& Y) const {
    X = MaxX();
    Y = MaxY();
}
