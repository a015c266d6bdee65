#include <gtest/gtest.h>

#include "model/ErrorReporter.h"
#include "model/Progress.h"
#include "model/RandomGenerator.h"
#include "model/TextCodec.h"

#include <utility>
#include <vector>

TEST(ProgressPercent, RoundsToNearestAndGuardsZeroSteps) {
    struct Case { long long step, steps; int expected; };
    const Case cases[] = {{0, 10, 0}, {1, 3, 33}, {2, 3, 67}, {1, 8, 12}, {3, 8, 38}, {10, 10, 100}, {5, 0, 0}, {5, -1, 0}};
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.step, c.steps), c.expected) << c.step << "/" << c.steps;
}

// A target that names its last running percentage sees only the steps that
// change it (and every start and end); copies keep that, and a new target
// assigned to the event reaches every step again.
TEST(ProgressEvent, SkipsRepeatedRunningStepsOnlyForTargetsThatAskForIt) {
    int last = -1;
    std::vector<std::pair<TProgressStage, int>> seen;
    TProgressEvent event = [&](void*, TProgressStage stage, int percent, bool, const QRect&, const QString&) {
        seen.emplace_back(stage, percent);
        last = stage == TProgressStage::psRunning ? percent : -1;
    };
    event.SkipRepeatsOf = &last;
    const TProgressEvent copy = event;
    const auto run = [](const TProgressEvent& e) {
        e(nullptr, TProgressStage::psStarting, 0, false, {}, QStringLiteral("go"));
        for (int p : {0, 0, 1, 1, 1, 2, 2}) e(nullptr, TProgressStage::psRunning, p, false, {}, QString());
        e(nullptr, TProgressStage::psEnding, 100, false, {}, QString());
        e(nullptr, TProgressStage::psEnding, 100, false, {}, QString());
    };
    run(copy);
    using S = TProgressStage;
    const std::vector<std::pair<TProgressStage, int>> filtered = {
        {S::psStarting, 0}, {S::psRunning, 0}, {S::psRunning, 1}, {S::psRunning, 2}, {S::psEnding, 100}, {S::psEnding, 100}};
    EXPECT_EQ(seen, filtered);

    int calls = 0;
    event = [&](void*, TProgressStage, int, bool, const QRect&, const QString&) { ++calls; };
    EXPECT_EQ(event.SkipRepeatsOf, nullptr);
    run(event);
    EXPECT_EQ(calls, 10);
}

// The counter hands the event exactly the steps where the rounded percentage
// changes, in order, between one start and one end: the same sequence a loop
// computing ProgressPercent on every step and dropping repeats would report.
TEST(ProgressSteps, ReportsEachChangeOfPercentageOnce) {
    for (long long steps : {0LL, 1LL, 3LL, 7LL, 200LL, 1001LL, 123457LL}) {
        std::vector<std::pair<TProgressStage, int>> seen;
        TProgressEvent event = [&](void*, TProgressStage stage, int percent, bool, const QRect&, const QString& msg) {
            seen.emplace_back(stage, percent);
            if (stage != TProgressStage::psEnding) EXPECT_EQ(msg, QStringLiteral("Working"));
        };
        TProgressSteps counter(event, steps);
        counter.Start(QStringLiteral("Working"));
        for (long long i = 0; i <= steps; ++i) counter.Step(i);
        counter.End();

        using S = TProgressStage;
        std::vector<std::pair<TProgressStage, int>> expected = {{S::psStarting, 0}};
        int last = -1;
        for (long long i = 0; i <= steps; ++i) {
            const int p = ProgressPercent(i, steps);
            if (p != last) expected.emplace_back(S::psRunning, p);
            last = p;
        }
        expected.emplace_back(S::psEnding, 100);
        EXPECT_EQ(seen, expected) << steps << " steps";
        EXPECT_EQ(counter.Percent(), steps > 0 ? 100 : 0);
    }
}

// Steps may be skipped (a loop that reports every block): each reported step
// carries the percentage of the step it was given.
TEST(ProgressSteps, SkippedStepsReportTheirOwnPercentage) {
    std::vector<int> seen;
    TProgressSteps counter([&](void*, TProgressStage stage, int percent, bool, const QRect&, const QString&) {
        if (stage == TProgressStage::psRunning) seen.push_back(percent);
    }, 1000);
    counter.Start(QString());
    for (long long i : {0, 3, 4, 7, 8, 993, 994, 1000}) counter.Step(i);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 99, 100}));
    TProgressSteps silent(TProgressEvent(), 10); // no target: nothing to call
    silent.Start(QString());
    silent.Step(5);
    silent.End();
    EXPECT_EQ(silent.Percent(), 50);
}

TEST(TextCodec, RoundTripsWindows1252) {
    const QByteArray bytes("Caf\xe9 \x80 \x93quote\x94", 14);
    const QString text = TextCodec::FromAnsi(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Café € “quote”"));
    EXPECT_EQ(TextCodec::ToAnsi(text), bytes);
}

TEST(ErrorReporter, RecordsUntilReplaced) {
    auto previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    ReportError(QStringLiteral("first"));
    auto& rec = dynamic_cast<TRecordingReporter&>(ErrorReporter());
    ASSERT_EQ(rec.Messages.size(), 1);
    EXPECT_EQ(rec.Messages.front(), QStringLiteral("first"));
    SetErrorReporter(std::move(previous));
}

TEST(RandomGenerator, SeedGivesRepeatableSequence) {
    RandomGenerator::Seed(7);
    const double a = RandomGenerator::Uniform();
    const auto b = RandomGenerator::UniformInt(1000);
    RandomGenerator::Seed(7);
    EXPECT_EQ(RandomGenerator::Uniform(), a);
    EXPECT_EQ(RandomGenerator::UniformInt(1000), b);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1.0);
}
