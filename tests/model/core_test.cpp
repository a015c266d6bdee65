#include <gtest/gtest.h>

#include "model/ErrorReporter.h"
#include "model/Progress.h"
#include "model/RandomGenerator.h"
#include "model/TextCodec.h"

TEST(ProgressPercent, RoundsToNearestAndGuardsZeroSteps) {
    struct Case { long long step, steps; int expected; };
    const Case cases[] = {{0, 10, 0}, {1, 3, 33}, {2, 3, 67}, {1, 8, 12}, {3, 8, 38}, {10, 10, 100}, {5, 0, 0}, {5, -1, 0}};
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.step, c.steps), c.expected) << c.step << "/" << c.steps;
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
