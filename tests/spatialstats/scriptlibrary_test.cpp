// The script function library through the engine: the array statistics and
// mathematics against R, Kolmogorov-Smirnov tests of the variates on seeded
// draws, the point procedures with a receiver that accepts every second point,
// and the bounds on refused and stopped runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QFile>

#include "model/RandomGenerator.h"
#include "spatialstats/ScriptLibrary.h"
#include "spatialstats/script/ScriptEngine.h"

namespace {

using script::TNativeCall;
using script::TScriptEngine;

// An engine with the whole library registered, plus Out for reading results back. The lambdas keep
// a pointer to the struct, so a Lib must not be copied or moved.
struct Lib {
    TScriptEngine engine;
    TScriptLibrary library;
    // Kept in long double, the type the natives receive, so that exact results can be compared
    // without a conversion.
    std::vector<long double> out;
    // Only the points the receiver accepted.
    std::vector<std::pair<double, double>> points;
    // Counts each point offered to the receiver, refused ones included.
    int offers = 0;
    Lib() {
        library.Register(engine);
        engine.Register(QStringLiteral("procedure Out(X: Extended);"), [this](TNativeCall& c) { out.push_back(c.Real(0)); });
    }
    // Runs the script; "" or the error text.
    QString Run(const QString& source) {
        // Only the printed values are cleared. points and offers add up over runs, so tests that
        // count them start with a new Lib.
        out.clear();
        if (!engine.Compile(source)) return engine.Messages().join(QLatin1Char('\n'));
        // Success is an empty string, so a test can compare with QString() and see the error text
        // when it fails.
        return engine.Run() ? QString() : engine.ErrorText();
    }
    // Makes the number of offers differ from the number of accepted points, which shows which of
    // the two a procedure counts.
    void AcceptEverySecond() {
        library.Receiver = [this](double x, double y) {
            // The count rises before the test, so the first offer is refused and the second
            // accepted: 30 points take exactly 60 offers.
            if (++offers % 2) return false;
            points.push_back({x, y});
            return true;
        };
    }
};

TEST(ScriptLibrary, ArrayStatisticsAgreeWithR) {
    Lib l;
    ASSERT_EQ(l.Run(QStringLiteral("var a: TArrayOfDouble; begin SetArrayLength(a, 2); a[0] := 1.5; a[1] := 2.5;"
                                   " Out(Sum(a)); Out(Mean(a)); Out(Variance(a)); Out(PopnVariance(a)); Out(SumOfMeanSquares(a)) end.")),
              QString());
    // Compared exactly because each value has a finite binary form. The mean is 2 and the
    // deviations are -0.5 and 0.5, so their squares sum to 0.5: divided by n - 1 = 1 that gives
    // 0.5, by n = 2 it gives 0.25. SumOfMeanSquares is the undivided sum.
    EXPECT_EQ(l.out, (std::vector<long double>{4, 2, 0.5, 0.25, 0.5}));
    // R: x <- c(2.3, 4.1, 5.6, 1.2, 9.8); mean(x); sum(x); sd(x); sqrt(sum((x-mean(x))^2)/5);
    //    sd(x)/sqrt(5); var(x); sum((x-mean(x))^2)/5; sum((x-mean(x))^2); min(x); max(x)
    ASSERT_EQ(l.Run(QStringLiteral(
                  "var a: TArrayOfDouble; b: TArrayOfInteger; begin SetLength(a, 5); a[0] := 2.3; a[1] := 4.1; a[2] := 5.6;"
                  " a[3] := 1.2; a[4] := 9.8; Out(Mean(a)); Out(Sum(a)); Out(StdDev(a)); Out(PopnStdDev(a)); Out(StdError(a));"
                  " Out(Variance(a)); Out(PopnVariance(a)); Out(SumOfMeanSquares(a)); Out(MinValue(a)); Out(MaxValue(a));"
                  " SetLength(b, 3); b[0] := 4; b[1] := -9; b[2] := 11; Out(SumInt(b)) end.")),
              QString());
    // In the order of the Out calls. The last value is not from the R line: it is SumInt, 4 - 9 +
    // 11 = 6.
    const double expected[] = {4.6, 23, 3.35931540644817, 3.00466304267217, 1.50233152133609, 11.285, 9.028, 45.14, 1.2, 9.8, 6};
    // ASSERT keeps the loop below from reading past the expected values if the script printed
    // more.
    ASSERT_EQ(l.out.size(), std::size(expected));
    for (std::size_t i = 0; i < l.out.size(); ++i) EXPECT_NEAR(double(l.out[i]), expected[i], 1e-12) << i;
}

TEST(ScriptLibrary, MathematicsAgreeWithRAndRaiseDomainErrors) {
    Lib l;
    ASSERT_EQ(l.Run(QStringLiteral("begin Out(Ln(7.5)); Out(SLog10(7.5)); Out(LnxP1(0.25)); Out(Log2(7.5)); Out(LogN(3, 7.5));"
                                   " Out(ArcCosh(2.5)); Out(ArcSinh(2.5)); Out(ArcTanh(0.5)); Out(ArcTan2(1, -2)); Out(Cotan(0.7));"
                                   " Out(Ceil(-1.5)); Out(Floor(-1.5)); Out(RadToDeg(Pi)); Out(GradToRad(200)) end.")),
              QString());
    // R: log(7.5); log10(7.5); log1p(0.25); log2(7.5); log(7.5)/log(3); acosh(2.5); asinh(2.5); atanh(0.5);
    //    atan2(1, -2); 1/tan(0.7)
    const double expected[] = {2.01490302054226, 0.8750612633917,  0.22314355131421, 2.90689059560852, 1.83404376714647,
                               1.56679923697241, 1.6472311463711,  0.549306144334055, 2.67794504458899, 1.18724183212668,
                               -1, -2, 180, M_PI};
    // The last four values need no R: -1.5 rounds up to -1 and down to -2, Pi radians are 180
    // degrees, and 200 grads are half a turn, so Pi.
    ASSERT_EQ(l.out.size(), std::size(expected));
    for (std::size_t i = 0; i < l.out.size(); ++i) EXPECT_NEAR(double(l.out[i]), expected[i], 1e-12) << i;

    // Each call is placed after "begin ", so Out starts at column 7 and the function inside it at
    // column 11. The same 0.1:11 in all rows shows that the fault is laid to the inner function.
    struct Bad {
        const char* call;
        const char* text;
    } bad[] = {{"Out(Ln(0))", "Invalid argument to Ln: the number must be positive at 0.1:11"},
               {"Out(Sqrt(-4))", "Invalid floating point operation at 0.1:11"},
               {"Out(ArcSin(2))", "Invalid floating point operation at 0.1:11"},
               {"Out(LogN(1, 5))", "Invalid base for LogN: the base must be positive and not 1 at 0.1:11"},
               {"Out(Exp(100000))", "Floating point overflow at 0.1:11"},
               {"Out(Ceil(1e40))", "Integer overflow at 0.1:11"}};
    for (const Bad& b : bad)
        EXPECT_EQ(l.Run(QStringLiteral("begin %1 end.").arg(QLatin1String(b.call))).toStdString(), std::string(b.text)) << b.call;
    // With one value the divisor n - 1 would be 0, so the library refuses with a message of its
    // own.
    EXPECT_EQ(l.Run(QStringLiteral("var a: TArrayOfDouble; begin SetLength(a, 1);\n Out(StdDev(a)) end.")).toStdString(),
              "StdDev needs at least two values at 0.2:6");
    // The array is declared but never given a length, so it is empty.
    EXPECT_EQ(l.Run(QStringLiteral("var a: TArrayOfDouble; begin Out(Mean(a)) end.")).toStdString(),
              "Mean of an empty array at 0.1:34");
}

// Largest distance between the empirical distribution of the values and cdf.
template <typename Cdf> double KolmogorovD(std::vector<double> v, Cdf cdf) {
    // Works on its own copy, since the caller still needs the draws. After sorting, i is the
    // number of values before v[i].
    std::sort(v.begin(), v.end());
    double d = 0;
    const double n = double(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double f = cdf(v[i]);
        // The empirical distribution jumps from i / n to (i + 1) / n at each value, so the largest
        // gap to a continuous cdf lies at one side of a jump and both are tested. For two values
        // with f = 0.3 and 0.6 the gaps are 0.3 and 0.2, then 0.1 and 0.4, so D is 0.4. n is a
        // double, which keeps i / n from being an integer division.
        d = std::max({d, f - i / n, (i + 1) / n - f});
    }
    return d;
}

TEST(ScriptLibrary, VariatesPassKolmogorovSmirnovTests) {
    Lib l;
    // A test at the 1 % level fails by chance now and then even for correct variates; the fixed
    // seed makes the outcome repeatable. The draws below share one random stream, so adding or
    // reordering them changes the later samples.
    RandomGenerator::Seed(2029);
    const int n = 2000;
    // For 2000 draws the limit is about 0.0364.
    const double critical = 1.628 / std::sqrt(double(n));  // alpha = 0.01
    // Builds a loop script around the call and returns its n values as double. Run clears the
    // output first, so draws do not mix.
    auto draws = [&](const char* call) {
        EXPECT_EQ(l.Run(QStringLiteral("var i: Integer; begin for i := 1 to %1 do Out(%2) end.").arg(n).arg(QLatin1String(call))),
                  QString());
        return std::vector<double>(l.out.begin(), l.out.end());
    };
    // The bounds are used as they are: (10.2, 10.4) draws over the whole interval.
    const auto u = draws("RandomUniform(10.2, 10.4)");
    EXPECT_LT(KolmogorovD(u, [](double x) { return std::clamp((x - 10.2) / 0.2, 0.0, 1.0); }), critical);
    // 10.39 is 95 % of the way up the interval; 2000 uniform draws all staying below it is
    // practically impossible.
    EXPECT_GT(*std::max_element(u.begin(), u.end()), 10.39);
    const auto z = draws("RandomNormal(5, 2)");
    // The normal cdf written with erfc. The 2 in the divisor is the standard deviation, so the
    // second argument is not a variance.
    EXPECT_LT(KolmogorovD(z, [](double x) { return 0.5 * std::erfc(-(x - 5) / (2 * M_SQRT2)); }), critical);
    const auto t = draws("RandomTriangle(0, 2)");
    // Symmetric triangle from -1 to 1 with its peak at 0: the argument 2 is the full width. Both
    // branches give 0.5 at x = 0.
    EXPECT_LT(KolmogorovD(t, [](double x) { return x < 0 ? (x + 1) * (x + 1) / 2 : 1 - (1 - x) * (1 - x) / 2; }), critical);
    const auto b = draws("RandomBinomial(1)");
    // The values are discrete, so the share of ones is checked instead. Its standard error is
    // sqrt(0.25 / 2000), about 0.011, which makes 0.04 some 3.6 standard errors.
    EXPECT_NEAR(std::count(b.begin(), b.end(), 1.0) / double(n), 0.5, 0.04);
}

TEST(ScriptLibrary, PointProceduresCountOnlyAcceptedPoints) {
    // The last argument of each call is the requested number of points and must match the second
    // field.
    struct Proc {
        const char* call;
        std::size_t points;
    } procs[] = {
        {"RandomUniformPoints(100, 20, 50, 10, 30)", 30},
        {"RandomNormalPoints(100, 20, 50, 10, 30)", 30},
        {"RandomTrianglePoints(100, 20, 50, 10, 30)", 30},
        {"RandomExponentialPoints(100, 20, 50, 10, 30)", 30},
        {"RandomClusterPoints(100, 20, 50, 10, 1, 5, 30)", 30},
        {"RandomWalkPoints(100, 20, 50, 10, 2, 30)", 30},
        {"RandomEpanechnikovPoints(100, 100, 50, 25, 30)", 30},
    };
    for (const Proc& p : procs) {
        // A new Lib for each procedure, because points and offers are never reset.
        Lib l;
        l.AcceptEverySecond();
        RandomGenerator::Seed(5);
        EXPECT_EQ(l.Run(QStringLiteral("begin %1 end.").arg(QLatin1String(p.call))), QString()) << p.call;
        EXPECT_EQ(l.points.size(), p.points) << p.call;
        // Twice the points also means that the procedure stops at the last acceptance and offers
        // nothing after it.
        EXPECT_EQ(l.offers, 2 * int(p.points)) << p.call;
    }
    // The uniform points lie in their rectangle.
    Lib u;
    u.AcceptEverySecond();
    ASSERT_EQ(u.Run(QStringLiteral("begin RandomUniformPoints(100, 20, 50, 10, 200) end.")), QString());
    for (auto [x, y] : u.points) {
        // The arguments are centre and full range: 100 with 20 gives 90 to 110, and 50 with 10
        // gives 45 to 55. The upper bounds are excluded.
        EXPECT_TRUE(x >= 90 && x < 110 && y >= 45 && y < 55);
    }
    // The walk moves only on accepted steps: each point is one step from the last.
    Lib w;
    w.AcceptEverySecond();
    ASSERT_EQ(w.Run(QStringLiteral("begin RandomWalkPoints(0, 10, 0, 10, 0.001, 50) end.")), QString());
    // Starts at 1 because each point is compared with the one before. The limit is ten times the
    // step argument 0.001, yet tiny beside the range of 10.
    for (std::size_t i = 1; i < w.points.size(); ++i)
        EXPECT_LT(std::hypot(w.points[i].first - w.points[i - 1].first, w.points[i].second - w.points[i - 1].second), 0.01);
}

TEST(ScriptLibrary, TracksMakeExactlyTheSampleSizeAndRevertToTheCentre) {
    // The first case sets only a[0]; a[1] keeps the 0 that SetLength gives new elements, so just
    // one lag acts.
    for (const char* coefficients : {"a[0] := 0.98", "a[0] := 0.71; a[1] := 0.25"}) {
        for (const char* proc : {"RandomAutoregressivePoints", "RandomMovingAveragePoints"}) {
            Lib l;
            l.AcceptEverySecond();
            RandomGenerator::Seed(9);
            const QString script = QStringLiteral("var a: TArrayOfDouble; begin SetLength(a, 2); %1; %2(1000, 100, 500, 100, 1, 100, a) end.")
                                       .arg(QLatin1String(coefficients), QLatin1String(proc));
            ASSERT_EQ(l.Run(script), QString()) << proc;
            // Besides the sample size, this protects the mean below, which divides by a fixed 100.
            ASSERT_EQ(l.points.size(), 100u) << proc << coefficients;
            // With the mean term the track stays about the centre instead of drifting to 0.
            double mx = 0;
            for (auto [x, y] : l.points) mx += x / 100;
            // An autoregressive track that merely multiplied by 0.98 each time would shrink to
            // about 0.13 of its start after 100 steps, from 1000 to some 130, far outside this
            // tolerance of 60.
            EXPECT_NEAR(mx, 1000, 60) << proc << coefficients;
        }
    }
}

TEST(ScriptLibrary, RefusalsAndStopEndAProcedure) {
    Lib l;
    // A small limit, so the run with a receiver that refuses everything ends quickly; without such
    // a limit the procedure could not finish.
    l.library.MaxRefusals = 1000;
    l.library.Receiver = [](double, double) { return false; };
    EXPECT_EQ(l.Run(QStringLiteral("begin\n RandomUniformPoints(0, 1, 0, 1, 10) end.")).toStdString(),
              "No point was accepted in 1000 tries in a row at 0.2:2");
    // Stop asked from the hook ends a long procedure.
    Lib s;
    int hooks = 0;
    s.engine.OnHook = [&] {
        // Asks once, at the third hook call. The script is a single procedure call, so the hook
        // has to be reached while that procedure is still working.
        if (++hooks == 3) s.engine.Stop();
    };
    EXPECT_EQ(s.Run(QStringLiteral("begin RandomUniformPoints(0, 1, 0, 1, 100000000) end.")), QStringLiteral("Process stopped."));
    // Without a receiver AddRandomDataPoint answers true.
    Lib a;
    // Out runs only if the function answered true, so one printed value is the proof.
    ASSERT_EQ(a.Run(QStringLiteral("begin if AddRandomDataPoint(1, 2) then Out(1) end.")), QString());
    EXPECT_EQ(a.out.size(), 1u);
}

TEST(ScriptLibrary, FunctionsFileListsEveryRegisteredRoutine) {
    Lib l;
    // The directory macro is a string literal joined to the path at compile time, so the test
    // reads the file from the source tree.
    QFile file(QStringLiteral(OSTREL_SOURCE_DIR "/data/functions.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // trimmed also removes a carriage return, so files with either kind of line ending pass.
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Group\tFunction\tComments"));
    QStringList listed;
    // Starts after the heading and takes the second tab-separated column, the function name.
    for (int i = 1; i < lines.size(); ++i) listed << lines[i].section(QLatin1Char('\t'), 1, 1);
    // The constructor has already registered the library; this second call is made for the list of
    // names it returns. Out is not among them, being registered on the engine directly.
    const QStringList registered = l.library.Register(l.engine);
    for (const QString& name : registered) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    // Together with the loop above, equal sizes mean that the file names no routine the library
    // lacks.
    EXPECT_EQ(listed.size(), registered.size());
}

} // namespace
