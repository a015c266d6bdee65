// Random samples of shapes: the sizes of a range, draws without replacement,
// uniform draw frequencies, stratified counts and the strata question; and
// the statistics of Random Select's sample areas against R.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "homerange/RandomSampleShapes.h"
#include "homerange/RandomSelect.h"
#include "model/RandomGenerator.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/StatisticalFunctions.h"
#include "support/habitat_layers.h"

using namespace habitat_test;

namespace {

// n points at (i, 0) with an "Id" column holding i and a "Zone" column.
std::unique_ptr<TKVRShapeList> Numbered(int n, const std::function<QString(int)>& zone = {}) {
    std::vector<TDoublePoint> pts;
    for (int i = 0; i < n; ++i) pts.push_back({double(i), 0.0});
    auto layer = PointLayer(pts, "pts");
    TKVRDataField* zoneColumn = layer->Table()->NewField();
    zoneColumn->SetName("Zone");
    for (int i = 0; i < n; ++i)
        layer->Table()->SetRecordValue("Zone", zone ? zone(i) : QString(), layer->Records()->GetRecord(i));
    return layer;
}

std::vector<int> Ids(TKVRShapeList* sample) {
    std::vector<int> out;
    for (int i = 0; i < sample->ShapeCount(); ++i)
        out.push_back(int(dynamic_cast<TKVRPointShape*>(sample->ShapeAt(i))->PointXY().X));
    return out;
}

} // namespace

TEST(RandomSampleShapes, SizesOfARange) {
    const struct { int s, e, step; std::vector<int> sizes; } cases[] = {
        {10, 50, 10, {10, 20, 30, 40}},
        {10, 10, 10, {10}},
        {10, 5, 10, {10}},   // the end is raised to the start
        {10, 15, 10, {10}},  // shorter than a step: once
        {1, 4, 1, {1, 2, 3}},
        {10, 50, 0, {}},
    };
    for (const auto& c : cases) {
        TRandomSampleShapes s;
        s.SampleSize = c.s;
        s.SetRangeEnd(c.e);
        s.RangeStep = c.step;
        EXPECT_EQ(s.Sizes(), c.sizes) << c.s << ".." << c.e << " by " << c.step;
        std::vector<int> drawn;
        auto layer = Numbered(60);
        s.OnSample = [&](TRandomSampleShapes*, TKVRShapeList*, TKVRShapeList* sample) {
            drawn.push_back(sample->ShapeCount());
        };
        EXPECT_EQ(s.Run(layer.get()), !c.sizes.empty());
        EXPECT_EQ(drawn, c.sizes);
    }
}

TEST(RandomSampleShapes, WithoutReplacementAndHiddenShapes) {
    RandomGenerator::Seed(7);
    auto layer = Numbered(25);
    TRandomSampleShapes s;
    s.SampleSize = 40;  // more than there are: the count
    s.RepeatCount = 2;
    int samples = 0, sizesDone = 0;
    s.OnSample = [&](TRandomSampleShapes*, TKVRShapeList* source, TKVRShapeList* sample) {
        ++samples;
        EXPECT_EQ(source, layer.get());
        std::vector<int> ids = Ids(sample);
        std::set<int> unique(ids.begin(), ids.end());
        EXPECT_EQ(ids.size(), 25u);
        EXPECT_EQ(unique.size(), 25u);  // a permutation
    };
    s.OnSizeDone = [&](TRandomSampleShapes*, TKVRShapeList*, int) { ++sizesDone; };
    s.Run(layer.get());
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(sizesDone, 1);
    EXPECT_EQ(s.SampleSize, 26);  // lowered to 25, then advanced by the step

    layer->Records()->GetRecord(3)->Shape->SetVisible(false);
    s.SampleSize = 25;
    s.RepeatCount = 0;
    s.OnSample = [&](TRandomSampleShapes*, TKVRShapeList*, TKVRShapeList* sample) {
        const std::vector<int> ids = Ids(sample);
        EXPECT_EQ(ids.size(), 24u);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 3), 0);
    };
    s.Run(layer.get());
}

// 4000 draws of one shape of 10 over seeded runs: chi-square of the counts
// against a uniform expectation, df 9, at 0.001.
TEST(RandomSampleShapes, DrawFrequenciesAreUniform) {
    RandomGenerator::Seed(12345);
    auto layer = Numbered(10);
    TRandomSampleShapes s;
    s.RepeatCount = 3999;
    std::map<int, int> counts;
    s.OnSample = [&](TRandomSampleShapes*, TKVRShapeList*, TKVRShapeList* sample) { ++counts[Ids(sample)[0]]; };
    s.Run(layer.get());
    double chi = 0;
    for (int i = 0; i < 10; ++i) chi += (counts[i] - 400.0) * (counts[i] - 400.0) / 400.0;
    EXPECT_GT(double(ChiSquareProbability(9, chi)), 0.001) << chi;
}

TEST(RandomSampleShapes, StratifiedCountsAndTheStrataQuestion) {
    RandomGenerator::Seed(3);
    // Zones: a 0..9, b 10..14, c 15..29 (no percent).
    auto layer = Numbered(30, [](int i) { return i < 10 ? QString("a") : i < 15 ? QString("b") : QString("c"); });
    layer->Records()->GetRecord(0)->SetStratumPercent(30);
    layer->Records()->GetRecord(10)->SetStratumPercent(20);
    TRandomSampleShapes s;
    s.Stratified = true;
    s.StrataColumn = "Zone";
    s.SampleSize = 20;
    s.OnSample = [&](TRandomSampleShapes*, TKVRShapeList*, TKVRShapeList* sample) {
        const std::vector<int> ids = Ids(sample);
        EXPECT_EQ(ids.size(), 20u);
        EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 20u);
        EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int i) { return i < 10; }), 6);
        EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int i) { return i >= 10 && i < 15; }), 4);
    };
    s.Run(layer.get());

    // 60 % of 20 is 12 of a stratum of 5: asked once with "All", not again.
    layer->Records()->GetRecord(10)->SetStratumPercent(60);
    std::vector<QString> asked;
    s.OnStrataQuestion = [&](const QString& text) {
        asked.push_back(text);
        return int(saAll);
    };
    s.SampleSize = 20;
    s.RepeatCount = 2;
    int sizes = 0;
    s.OnSample = [&](TRandomSampleShapes*, TKVRShapeList*, TKVRShapeList* sample) {
        sizes = sample->ShapeCount();
        const std::vector<int> ids = Ids(sample);
        EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    };
    s.Run(layer.get());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("Strata \"b\" expected percent count of 12 exceeds total available strata count "
                                       "of 5.  Ignore this and continue, abort all processing or ingore all such error?"));
    EXPECT_EQ(sizes, 6 + 5 + 2);  // a 6, b all 5, the remainder 20 - 18 from c

    // Abort ends the draw after the strata before.
    s.LastAnswer = saNone;
    s.OnStrataQuestion = [](const QString&) { return int(saAbort); };
    s.SampleSize = 20;
    s.RepeatCount = 0;
    s.Run(layer.get());
    EXPECT_EQ(sizes, 6);
}

// a <- c(12.5, 10, 14, 9.5, 11, 13) (two failed samples, -1 and 0, left out):
// min, max, mean, median, var, sd, sqrt(mean((a - mean(a))^2))
//   -> 9.5 14 11.6666666667 11.75 3.16666666667 1.77951304201 1.62446572413
TEST(RandomSelect, SampleAreaStatisticsMatchR) {
    const TSampleAreaStats s = SampleAreaStatistics({12.5, 10, -1, 14, 9.5, 0, 11, 13}, 11.5);
    EXPECT_EQ(s.Count, 6);
    EXPECT_EQ(s.Failed, 2);
    EXPECT_EQ(s.Less, 3);
    EXPECT_EQ(s.Greater, 3);
    EXPECT_DOUBLE_EQ(s.Minimum, 9.5);
    EXPECT_DOUBLE_EQ(s.Maximum, 14);
    EXPECT_NEAR(s.Mean, 11.6666666667, 1e-10);
    EXPECT_DOUBLE_EQ(s.Median, 11.75);
    EXPECT_NEAR(s.Variance, 3.16666666667, 1e-10);
    EXPECT_NEAR(s.SampleSD, 1.77951304201, 1e-10);
    EXPECT_NEAR(s.StdDev, 1.62446572413, 1e-10);
    TDoubleArray a;
    for (double v : {12.5, 10.0, 14.0, 9.5, 11.0, 13.0}) a.Add(v);
    double q1 = 0, q3 = 0;
    Quartiles(a, q1, q3);
    EXPECT_EQ(s.LowerQuartile, q1);
    EXPECT_EQ(s.UpperQuartile, q3);
    const TSampleAreaStats one = SampleAreaStatistics({5}, 5);
    EXPECT_TRUE(one.HasStdDev);
    EXPECT_FALSE(one.HasSampleSD);
    EXPECT_EQ(SampleAreaStatistics({-1, 0}, 1).Count, 0);
    const struct { int p, n, size; } pct[] = {{50, 25, 12}, {50, 27, 14}, {1, 10, 1}, {100, 7, 7}, {10, 25, 2}};
    for (const auto& c : pct) EXPECT_EQ(PercentSampleSize(c.p, c.n), c.size) << c.p << "% of " << c.n;
}

TEST(RandomSelect, AreasByMethodAndFailures) {
    // A 10 x 10 square of points: MCP 100.
    auto layer = PointLayer({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}, "sq");
    TSampleAreaComputer c;
    c.MCP.Percent = 100;
    EXPECT_NEAR(c.Area(layer.get()), 100.0, 1e-9);
    EXPECT_EQ(c.MethodText(), QStringLiteral("100% Minimum Convex Polygon Areas, Stationary Arithmetic Mean"));
    auto line = std::make_unique<TKVRShapeList>();
    line->ShapeType = stLine;
    EXPECT_EQ(c.Area(line.get()), 0.0);
    auto two = PointLayer({{0, 0}, {1, 1}}, "two");
    EXPECT_EQ(c.Area(two.get()), 0.0);
    c.Method = amHarmonicMean;  // no grid: the method fails
    EXPECT_EQ(c.Area(layer.get()), 0.0);
    c.Grid = two.get();  // not a value grid: the estimator raises
    EXPECT_EQ(c.Area(layer.get()), -1.0);
}
