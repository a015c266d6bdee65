// Descriptive statistics of a field against R, undefined values, and the
// values a column gives.
#include <gtest/gtest.h>

#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/DescriptiveStats.h"

#include <cmath>

using namespace geofix;

namespace {
// Checks run in two steps: a list of doubles is copied into the array type that Describe takes,
// and its result is either compared number by number or turned into text lines by
// DescriptiveLines. The last test covers the step before, where ColumnValues pulls numbers out of
// a layer's table. The tests share no state; each builds its own input.
TDoubleArray Doubles(const std::vector<double>& v) {
    TDoubleArray a;
    for (double x : v) a.Add(x);
    return a;
}
// Ten significant digits in 'g' format drop trailing zeros, so 5.0 prints as "5", as the expected
// lines need.
QString Plain(double x) { return QString::number(x, 'g', 10); }
} // namespace

// Rscript -e 'library(e1071); for (x in list(c(1e7+1, 1e7+2, 1e7+3), c(2.5, 7, 1, 9.25, 3, 3, 12, 0.5), c(0, 2, 4)))
//   print(c(length(x), sum(x), min(x), max(x), mean(x), median(x), var(x), sd(x),
//           skewness(x, type = 1), kurtosis(x, type = 1) + 3), digits = 17)'
// Harmonic mean of the non-zero values: y <- x[x != 0]; print(length(y) / sum(1 / y), digits = 17)
TEST(DescriptiveStats, AgreeWithR) {
    // The numbers in expected must stand in the order of the ds enumerators, because one index
    // reads both arrays.
    struct Case { std::vector<double> values, expected; };
    const Case cases[] = {
        {{1e7 + 1, 1e7 + 2, 1e7 + 3}, {3, 30000006, 10000001, 10000003, 10000002, 10000002, 1, 1, 0, 1.5, 10000001.999999933}},
        {{2.5, 7, 1, 9.25, 3, 3, 12, 0.5},
         {8, 38.25, 0.5, 12, 4.78125, 3, 17.31138392857142705, 4.16069512564564459, 0.67982268034416649,
          2.02995546539724536, 1.8177830416282845}},
        // Zeros are skipped in the harmonic mean's sum and count: 2.6667, not 3 / (1/2 + 1/4).
        {{0, 2, 4}, {3, 6, 0, 4, 2, 2, 4, 2, 0, 1.5, 2.6666666666666665}},
    };
    for (const Case& c : cases) {
        const TDescriptiveStatistics s = Describe(Doubles(c.values));
        for (int i = 0; i < dsStatisticCount; ++i) {
            // An undefined statistic has no value, so this must stop the test before the
            // dereference below.
            ASSERT_TRUE(s.Values[std::size_t(i)].has_value()) << i;
            // The tolerance is absolute up to 1 and relative above it: a sum of 30000006 may be
            // off by about 3e-5.
            EXPECT_NEAR(*s.Values[std::size_t(i)], c.expected[std::size_t(i)],
                        1e-12 * std::max(1.0, std::fabs(c.expected[std::size_t(i)])))
                << DescriptiveStatisticNames()[i].toStdString() << " of " << c.values[0];
        }
    }
}

TEST(DescriptiveStats, UndefinedValuesReadNotAvailable) {
    // With every flag set there is one line per statistic, so an enumerator can index the list.
    const std::vector<bool> all(dsStatisticCount, true);
    const QStringList one = DescriptiveLines(Describe(Doubles({5})), all, Plain);
    EXPECT_EQ(one[dsMean], QStringLiteral("Mean : 5"));
    EXPECT_EQ(one[dsVariance], QStringLiteral("Variance : n/a"));
    EXPECT_EQ(one[dsSkewness], QStringLiteral("Skewness : n/a"));
    // Equal values have a defined variance of 0, but kurtosis would divide by its square.
    const QStringList equal = DescriptiveLines(Describe(Doubles({3, 3, 3})), all, Plain);
    EXPECT_EQ(equal[dsVariance], QStringLiteral("Variance : 0"));
    EXPECT_EQ(equal[dsKurtosis], QStringLiteral("Kurtosis : n/a"));
    EXPECT_EQ(DescriptiveLines(Describe(Doubles({0, 0})), all, Plain)[dsHarmonicMean],
              QStringLiteral("Harmonic Mean : n/a"));
    EXPECT_EQ(DescriptiveLines(Describe(Doubles({})), all, Plain), QStringList{"No valid numeric data."});
    // Unselected statistics leave no gap: the two chosen lines move up to positions 0 and 1.
    std::vector<bool> some(dsStatisticCount, false);
    some[dsCount] = some[dsSum] = true;
    EXPECT_EQ(DescriptiveLines(Describe(Doubles({5, 7})), some, Plain), (QStringList{"Count : 2", "Sum : 12"}));
}

TEST(DescriptiveStats, ColumnValues) {
    TKVRShapeList layer;
    layer.ShapeType = stPoint;
    AddColumn(layer, "TEXT", ftString);
    AddColumn(layer, "NUM", ftFloat);
    AddColumn(layer, "WHEN", ftDate);
    const char* texts[] = {"12", "abc", ""};
    const char* numbers[] = {"5", "", "7"};
    for (int i = 0; i < 3; ++i) {
        TKVRPointShape* p = AddPoint(layer, i, i);
        SetCell(layer, p, "TEXT", QString::fromLatin1(texts[i]));
        SetCell(layer, p, "NUM", QString::fromLatin1(numbers[i]));
        SetCell(layer, p, "WHEN", QStringLiteral("2020-01-0%1").arg(i + 1));
    }
    const TDoubleArray text = ColumnValues(&layer, layer.Table()->FieldByName("TEXT"));
    ASSERT_EQ(text.Count(), 1);
    EXPECT_EQ(text[0], 12.0);
    const TDoubleArray num = ColumnValues(&layer, layer.Table()->FieldByName("NUM"));
    // An empty cell read as 0 would still sum to 12, so the count is what proves it is skipped.
    ASSERT_EQ(num.Count(), 2);
    EXPECT_EQ(num.Sum(), 12.0);
    // All three date cells are filled, so the zero count comes from the field's type.
    EXPECT_EQ(ColumnValues(&layer, layer.Table()->FieldByName("WHEN")).Count(), 0);
}
