/*
 * Keeps one 64-bit Mersenne Twister, created on first use, that all draws share, so each draw
 * shifts the results of later ones.
 */
#include "model/RandomGenerator.h"

#include <chrono>

namespace RandomGenerator {
std::mt19937_64& Engine() {
    static std::mt19937_64 engine(
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return engine;
}

void Seed(std::uint64_t seed) { Engine().seed(seed); }

void SeedFromClock() {
    Seed(static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

double Uniform() { return std::generate_canonical<double, 53>(Engine()); }

std::int64_t UniformInt(std::int64_t range) {
    if (range <= 0) return 0;
    // Both bounds are inclusive: a range of 6 gives 0 to 5.
    std::uniform_int_distribution<std::int64_t> dist(0, range - 1);
    return dist(Engine());
}
} // namespace RandomGenerator
