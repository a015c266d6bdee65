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
