/*
 * Checks the statistics of arrays of doubles and of points: sums, means, medians, variance,
 * extremes and centres. Two small builders turn literal lists into arrays, and tables of cases run
 * one statistic after another on them. Single numbers come back as results, while extremes with an
 * index and the centres are written to variables passed in. When there is no answer an exception
 * is expected: a bounds error where an item is missing, a math error where the arithmetic has no
 * finite result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/DynamicArrayUnit.h"
#include "model/FloatErrors.h"

namespace {

TDoubleArray Doubles(std::initializer_list<double> values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

TDoublePointArray Points(std::initializer_list<TDoublePoint> points) {
    TDoublePointArray a;
    for (const auto& p : points) a.Add(p);
    return a;
}

} // namespace

TEST(ArrayStatistics, SummaryValues) {
    struct Case {
        const char* what;
        std::function<double(const TDoubleArray&)> stat;
        TDoubleArray values;
        double expected;
    };
    // The variance divides by one less than the count: the mean is 5, the squared differences add
    // up to 32, and 32 / 7 is expected. An even count takes the mean of the two middle items, so
    // 4, 1, 3, 2 gives 2.5. NaN is treated as 0, which makes the last median that of -5, 0 and 5.
    Case cases[] = {
        {"sum", &TDoubleArray::Sum, Doubles({1.5, -2, 4}), 3.5},
        {"sum empty", &TDoubleArray::Sum, Doubles({}), 0.0},
        {"mean", &TDoubleArray::Mean, Doubles({1, 2, 6}), 3.0},
        {"median odd", &TDoubleArray::Median, Doubles({3, 1, 2}), 2.0},
        {"median even", &TDoubleArray::Median, Doubles({4, 1, 3, 2}), 2.5},
        {"median two", &TDoubleArray::Median, Doubles({5, 7}), 6.0},
        {"variance", &TDoubleArray::Variance, Doubles({2, 4, 4, 4, 5, 5, 7, 9}), 32.0 / 7.0},
        {"harmonic mean", &TDoubleArray::HarmonicMean, Doubles({1, 2, 4}), 3.0 / 1.75},
        {"min", &TDoubleArray::Min, Doubles({3, -1, 8}), -1.0},
        {"max", &TDoubleArray::Max, Doubles({3, -1, 8}), 8.0},
        {"NaN counts as zero", &TDoubleArray::Sum, Doubles({1, std::nan(""), 2}), 3.0},
        {"NaN in median", &TDoubleArray::Median, Doubles({std::nan(""), 5, -5}), 0.0},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(c.stat(c.values), c.expected) << c.what;
}

TEST(ArrayStatistics, MedianLeavesTheArrayInOrder) {
    TDoubleArray a = Doubles({3, 1, 2});
    // The result is ignored; what matters is that any sorting is done on a copy, since callers
    // rely on the order of the items.
    a.Median();
    EXPECT_EQ(a.ToVector(), (std::vector<double>{3, 1, 2}));
}

TEST(ArrayStatistics, HarmonicMeansDivideByTheItemsUsed) {
    // A zero is skipped entirely: 2 used items, 1/1 + 1/2 = 1.5.
    EXPECT_DOUBLE_EQ(Doubles({1, 2, 0}).HarmonicMean(), 2.0 / 1.5);
    EXPECT_DOUBLE_EQ(Doubles({0, 0, 4}).HarmonicMean(), 4.0);
    TDoublePoint c;
    // A zero in either coordinate drops the whole point. Were only the zero itself skipped, X
    // would be 2 / 1.5 here instead of 1.
    Points({{1, 1}, {2, 0}}).HarmonicMeanCenter(c);
    EXPECT_EQ(c, DoublePoint(1, 1));
    Points({{1, 2}, {4, 8}, {0, 3}}).HarmonicMeanCenter(c);
    // The point (0, 3) is left out, so two points count: 1 + 1/4 = 1.25 for X and 1/2 + 1/8 =
    // 0.625 for Y.
    EXPECT_DOUBLE_EQ(c.X, 2.0 / 1.25);
    EXPECT_DOUBLE_EQ(c.Y, 2.0 / 0.625);
}

TEST(ArrayStatistics, ExtremesKeepTheFirstIndex) {
    double v;
    int i;
    Doubles({3, 1, 1}).MinIndex(v, i);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(i, 1);
    Doubles({5, 5}).MaxIndex(v, i);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(i, 0);

    // Each axis has a tie: the smallest X is in items 1 and 2, the smallest Y in items 0 and 2.
    // The first of each is expected, so the two indices belong to different points.
    const auto pts = Points({{4, 2}, {1, 7}, {1, 2}, {6, 7}});
    double mx, my;
    int ix, iy;
    pts.FindMinXY(mx, my, ix, iy);
    EXPECT_EQ(mx, 1);
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(my, 2);
    EXPECT_EQ(iy, 0);
    pts.MinXY(mx, my);
    EXPECT_EQ(DoublePoint(mx, my), DoublePoint(1, 2));
    pts.MaxXY(mx, my);
    EXPECT_EQ(DoublePoint(mx, my), DoublePoint(6, 7));
    EXPECT_EQ(pts.MinX(), 1);
    EXPECT_EQ(pts.MaxY(), 7);
}

TEST(ArrayStatistics, Centres) {
    TDoublePoint c;
    Points({{0, 9}, {1, 0}, {2, 5}}).MedianCenter(c);
    // Each axis has its own median, so the centre need not be one of the points, as here.
    EXPECT_EQ(c, DoublePoint(1, 5));
    Points({{0, 9}, {1, 0}, {2, 6}, {5, 1}}).MeanCenter(c);
    EXPECT_EQ(c, DoublePoint(2, 4));
}

TEST(ArrayStatistics, FailuresRaiseErrorsNotInfinities) {
    const TDoubleArray empty;
    const TDoublePointArray noPoints;
    const QString bounds = QStringLiteral("Requested item exceeds array bounds.");
    TDoublePoint c;
    struct Case { const char* what; std::function<void()> op; const char* kind; };
    // An empty array gives a bounds error where an item must be read, as for the minimum or
    // median, but a math error for the mean, which divides by the count. The other math cases end
    // in a division by zero (1/2 - 1/2 for the cancelling reciprocals) or leave the range of a
    // double: 1.7e308 twice, or 1 / 1e-320.
    const Case cases[] = {
        {"min of empty", [&] { empty.Min(); }, "bounds"},
        {"max of empty", [&] { empty.Max(); }, "bounds"},
        {"median of empty", [&] { empty.Median(); }, "bounds"},
        {"point min of empty", [&] { noPoints.MinY(); }, "bounds"},
        {"point max of empty", [&] { noPoints.MaxX(); }, "bounds"},
        {"median centre of empty", [&] { noPoints.MedianCenter(c); }, "bounds"},
        {"mean of empty", [&] { empty.Mean(); }, "math"},
        {"variance of one", [] { Doubles({4}).Variance(); }, "math"},
        {"harmonic mean of zeros", [] { Doubles({0, 0}).HarmonicMean(); }, "math"},
        {"harmonic mean of empty", [&] { empty.HarmonicMean(); }, "math"},
        {"reciprocals cancelling", [] { Doubles({2, -2}).HarmonicMean(); }, "math"},
        {"harmonic centre without qualifying point", [&] { Points({{0, 3}, {2, 0}}).HarmonicMeanCenter(c); }, "math"},
        {"mean centre of empty", [&] { noPoints.MeanCenter(c); }, "math"},
        {"overflowing sum", [] { Doubles({1.7e308, 1.7e308}).Sum(); }, "math"},
        {"overflowing reciprocal", [] { Doubles({1e-320}).HarmonicMean(); }, "math"},
    };
    for (const auto& k : cases) {
        // Stays empty when nothing is thrown, so a statistic that quietly returns infinity or NaN
        // fails the comparison below.
        QString kind;
        try {
            k.op();
        } catch (const EArrayError& e) {
            EXPECT_EQ(e.Message(), bounds) << k.what;
            kind = QStringLiteral("bounds");
        } catch (const EMathError&) {
            kind = QStringLiteral("math");
        }
        EXPECT_EQ(kind, QString::fromLatin1(k.kind)) << k.what;
    }
}
