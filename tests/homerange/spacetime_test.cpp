// Space-time clustering: Knox counts against surveillance::knox, Mantel sums
// and permutation counts against vegan::mantel, the transforms, the zero
// corrections and the refusals.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "homerange/MovementPaths.h"
#include "homerange/SpaceTimeClustering.h"
#include "support/MovementFixtures.h"

using namespace movementfix;

namespace {

// Twelve points with a coincident pair (points 1 and 2) and equal times (points 2 and 3).
const std::vector<double> X = {0, 1, 1, 4, 5, 2, 7, 3, 6, 8, 2, 5};
const std::vector<double> Y = {0, 2, 2, 1, 5, 6, 3, 8, 7, 2, 3, 9};
const std::vector<double> T = {1, 2, 4, 4, 9, 3, 6, 10, 12, 7, 5, 15};

TDoublePointArray Points() {
    TDoublePointArray p;
    for (std::size_t i = 0; i < X.size(); ++i) p.Add(X[i], Y[i]);
    return p;
}

} // namespace

// R: library(surveillance); ds <- dist(cbind(x, y)); dt <- dist(t)
//   k <- knox(dt = dt < 3, ds = ds < 4, simulate.p.value = FALSE); k$statistic 11;
//   k$table: close/close 11, time only 8, space only 10, neither 37
//   E <- 21 * 19 / 66; chi <- (11 - E)^2 / E = 4.06049213943951; pchisq(chi, 1, lower.tail = FALSE) = 0.0438977041077447
TEST(SpaceTime, KnoxMatchesR) {
    const TKnoxCounts c = KnoxCounts(Points(), T, 4, 3);
    EXPECT_EQ(c.Pairs, 66);
    EXPECT_EQ(c.X, 11);
    EXPECT_EQ(c.Nt - c.X, 8);
    EXPECT_EQ(c.Ns - c.X, 10);
    EXPECT_EQ(c.Pairs - c.Ns - c.Nt + c.X, 37);
    TAnalysisReport report;
    KnoxReport(report, 12, c);
    EXPECT_EQ(report.LineStarting("Expected Number"),
              QStringLiteral("Expected Number Less Than Critical Time and Distance\t6.0455"));
    EXPECT_EQ(report.LineStarting("Chi Squared Value"), QStringLiteral("Chi Squared Value\t4.0605"));
    EXPECT_EQ(report.LineStarting("Chi Squared Probability"), QStringLiteral("Chi Squared Probability\t0.0439"));
}

TEST(SpaceTime, KnoxWithoutExpectedValue) {
    // No pair is closer than 0.5 in time: Nt = 0, E = 0, chi -1 and p 1.
    std::vector<double> spread = T;
    spread[3] = 4.5;
    const TKnoxCounts c = KnoxCounts(Points(), spread, 4, 0.5);
    EXPECT_EQ(c.Nt, 0);
    TAnalysisReport report;
    KnoxReport(report, 12, c);
    EXPECT_TRUE(report.LineStarting("Critical value for time is too small").endsWith("has no expected value."));
    EXPECT_EQ(report.LineStarting("Chi Squared Value"), QStringLiteral("Chi Squared Value\t-1.0000"));
    EXPECT_EQ(report.LineStarting("Chi Squared Probability"), QStringLiteral("Chi Squared Probability\t1.0000"));
    TAnalysisReport none;
    // No pair closer than 0.5 in space once the coincident pair is moved apart.
    TDoublePointArray apart = Points();
    apart.SetItem(2, TDoublePoint{1, 2.7});
    KnoxReport(none, 12, KnoxCounts(apart, T, 0.5, 3));
    EXPECT_FALSE(none.LineStarting("Critical value for distance is too small").isEmpty());
}

// R (zero distance and zero time difference replaced by 1):
//   dsc <- as.vector(ds); dsc[dsc == 0] <- 1; dtc <- as.vector(dt); dtc[dtc == 0] <- 1
//   sum(1/dtc * 1/dsc) = 7.40379618191981; sum(dtc * dsc) = 1966.49271417186
TEST(SpaceTime, MantelSumsAndTransforms) {
    TSpaceTimeSettings s;
    EXPECT_NEAR(MantelStatistic(Points(), T, s), 7.40379618191981, 1e-12);
    s.Transform = tdNone;
    EXPECT_NEAR(MantelStatistic(Points(), T, s), 7.40379618191981, 1e-12);
    s.Transform = tdReciprocal;
    EXPECT_NEAR(MantelStatistic(Points(), T, s), 1966.49271417186, 1e-9);

    // Logarithms need every value above 1: here a time difference of 1 and the zero
    // corrections stop them, with the smallest value named.
    for (int transform : {int(tdLog10), int(tdLn)}) {
        s.Transform = transform;
        s.ZeroDistance = s.ZeroTime = 2;
        try {
            MantelStatistic(Points(), T, s);
            ADD_FAILURE() << "log of a time difference of 1 accepted";
        } catch (const ESpaceTimeError& e) {
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("the smallest time difference is 1.00."))) << e.Message().toStdString();
        }
    }
    // Ten times the coordinates and times leave every value above 1.
    TDoublePointArray far;
    std::vector<double> later;
    for (std::size_t i = 0; i < X.size(); ++i) {
        far.Add(10 * X[i], 10 * Y[i]);
        later.push_back(10 * T[i]);
    }
    s.Transform = tdLn;
    s.ZeroDistance = s.ZeroTime = 5;
    double expected = 0;
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j) {
            double d = std::hypot(far[i].X - far[j].X, far[i].Y - far[j].Y), t = std::fabs(later[std::size_t(i)] - later[std::size_t(j)]);
            if (d == 0) d = 5;
            if (t == 0) t = 5;
            expected += 1 / std::log(t) / std::log(d);
        }
    EXPECT_NEAR(MantelStatistic(far, later, s), expected, 1e-12);
}

// R: set.seed(7); perm <- t(replicate(6, sample(12))); tm, sm: the corrected
// matrices; X <- as.dist(1/tm); Y <- as.dist(1/sm); m <- vegan::mantel(X, Y, permutations = perm)
//   sums: apply(perm, 1, function(take) sum(as.dist(as.matrix(X)[take, take]) * Y))
//   m$perm < m$statistic for all six: greater 0, same 0, fewer 6.
// Shuffling the points by order(take) - 1 is vegan's permutation of the times by take.
TEST(SpaceTime, MantelPermutationsMatchVegan) {
    const std::vector<std::vector<int>> orders = {
        {10, 3, 1, 8, 11, 6, 2, 9, 5, 0, 7, 4}, {8, 5, 2, 3, 9, 6, 10, 4, 11, 1, 0, 7},
        {7, 1, 5, 2, 11, 3, 0, 4, 10, 6, 9, 8}, {7, 9, 0, 10, 1, 5, 11, 2, 3, 6, 4, 8},
        {10, 4, 7, 8, 0, 5, 9, 1, 6, 2, 3, 11}, {9, 7, 1, 6, 2, 0, 10, 4, 3, 8, 11, 5}};
    const double sums[] = {7.40379618191981, 5.89937259247911, 6.64757506303435, 5.81873721178529,
                           6.15285472936317, 6.19556520315342, 5.57927489951159};
    std::size_t next = 0;
    const TPermutationSource fixed = [&](std::vector<int>& order) { order = orders[next++]; };
    TSpaceTimeSettings s;
    const std::vector<double> values = MantelPermutationValues(Points(), T, s, 6, fixed);
    ASSERT_EQ(values.size(), 7u);
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(values[std::size_t(k)], sums[k], 1e-12) << k;
    const TPermutationCounts c = ComparePermutations(values);
    EXPECT_EQ(c.Greater, 0);
    EXPECT_EQ(c.Same, 0);
    EXPECT_EQ(c.Fewer, 6);
    EXPECT_DOUBLE_EQ(c.Probability(6), 1.0 / 7.0);
}

TEST(SpaceTime, KnoxPermutationsCountTheShuffledPairs) {
    // Reversing the points: each permuted count equals a direct count on the reordered points.
    const TPermutationSource reverse = [](std::vector<int>& order) { std::reverse(order.begin(), order.end()); };
    const std::vector<double> values = KnoxPermutationValues(Points(), T, 4, 3, 2, reverse);
    TDoublePointArray reversed;
    for (int i = 11; i >= 0; --i) reversed.Add(X[std::size_t(i)], Y[std::size_t(i)]);
    EXPECT_EQ(values[0], 11);
    EXPECT_EQ(values[1], double(KnoxCounts(reversed, T, 4, 3).X));
    EXPECT_EQ(values[2], 11);
}

TEST(SpaceTime, LayerRunsAndRefusals) {
    TSpaceTimeSettings s;
    s.Mantel = true;
    s.CriticalDistance = 4;
    s.CriticalTime = 3;
    // Hidden points take part in neither test: a hidden thirteenth point changes nothing.
    std::vector<double> x = X, y = Y, t = T;
    x.push_back(1);
    y.push_back(2);
    t.push_back(2);
    std::vector<bool> visible(13, true);
    visible[12] = false;
    auto layer = PathLayer(x, y, Texts(t), visible);
    const TSpaceTimeLayerResult r = AnalyseSpaceTime(layer.get(), s);
    ASSERT_FALSE(r.Refused);
    EXPECT_EQ(r.Knox.X, 11);
    ASSERT_EQ(r.MantelValues.size(), 1u); // no permutations: one bar
    EXPECT_NEAR(r.MantelValues[0], 7.40379618191981, 1e-12);
    EXPECT_TRUE(r.Report.Texts().contains(QStringLiteral("Mantels U Permutation Test ")));
    EXPECT_FALSE(r.Report.Texts().contains(QStringLiteral("Permutation results")));

    s.Permutations = true;
    s.PermutationCount = 19;
    const TSpaceTimeLayerResult p = AnalyseSpaceTime(layer.get(), s);
    EXPECT_EQ(p.KnoxValues.size(), 20u);
    EXPECT_FALSE(p.Report.LineStarting("Probability (P)").isEmpty());

    // A missing or unreadable date/time variable refuses the layer.
    auto none = PathLayer(X, Y);
    const TSpaceTimeLayerResult n = AnalyseSpaceTime(none.get(), s);
    EXPECT_TRUE(n.Refused);
    EXPECT_TRUE(n.Report.Texts().contains(QStringLiteral("Time variable not assigned, or of wrong type, for file : elk.shp")));
    std::vector<QString> times = Texts(T);
    times[3] = QStringLiteral("later");
    auto bad = PathLayer(X, Y, times);
    EXPECT_TRUE(AnalyseSpaceTime(bad.get(), s).Refused);
}

// A layer whose time variable is a date (or date-time) column, as a dBase file
// gives it: the times are read as day numbers, never through the locale's date
// text, so every locale (the C locale's "6 Jan 2006" holds blanks) gives the
// results of the same times given as plain numbers.
TEST(SpaceTime, DateColumnsGiveTheirDayNumbersInEveryLocale) {
    // T as days after 2006-01-01 (serial 38718); the date-time column adds 06:00.
    auto dated = [](int type) {
        auto layer = PathLayer(X, Y);
        TKVRDataField* f = layer->Table()->NewField();
        f->SetName(QStringLiteral("Seen"));
        f->SetFieldType(std::uint8_t(type));
        layer->FileParameters().Variables().DateVariable = QStringLiteral("Seen");
        for (int i = 0; i < layer->ShapeCount(); ++i) {
            const QDateTime when(QDate(2006, 1, 1).addDays(qint64(T[std::size_t(i)])), QTime(6, 0), Qt::UTC);
            layer->Table()->SetRecordValue(QStringLiteral("Seen"),
                                           when.toString(type == ftDate ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm"),
                                           layer->ShapeAt(i)->Record());
        }
        return layer;
    };
    TSpaceTimeSettings s;
    s.Mantel = true;
    s.CriticalDistance = 4;
    s.CriticalTime = 3;
    TMovementSettings m;
    m.Velocities = true;
    auto plain = PathLayer(X, Y, Texts(T));
    const TSpaceTimeLayerResult want = AnalyseSpaceTime(plain.get(), s);
    const TMovementLayerResult path = AnalysePath(plain.get(), m);
    ASSERT_FALSE(want.Refused);
    const QLocale saved;
    for (const char* name : {"C", "C.UTF-8", "en_US", "en_GB", "de_DE", "fr_FR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (int type : {int(ftDate), int(ftDateTime)}) {
            auto layer = dated(type);
            const TSpaceTimeLayerResult r = AnalyseSpaceTime(layer.get(), s);
            ASSERT_FALSE(r.Refused) << name << " type " << type;
            EXPECT_EQ(r.Knox.X, want.Knox.X) << name;
            EXPECT_EQ(r.Knox.Nt, want.Knox.Nt) << name;
            ASSERT_EQ(r.MantelValues.size(), 1u);
            EXPECT_NEAR(r.MantelValues[0], want.MantelValues[0], 1e-9) << name;

            const TMovementLayerResult p = AnalysePath(layer.get(), m);
            EXPECT_FALSE(p.Path.TimeMissing) << name << " type " << type;
            ASSERT_EQ(p.Path.Steps.size(), path.Path.Steps.size());
            for (std::size_t k = 0; k < p.Path.Steps.size(); ++k) {
                ASSERT_TRUE(p.Path.Steps[k].Velocity.has_value()) << name << " step " << k + 1;
                EXPECT_NEAR(*p.Path.Steps[k].Velocity, *path.Path.Steps[k].Velocity, 1e-9) << name << " step " << k + 1;
            }
        }
    }
    QLocale::setDefault(saved);
}
