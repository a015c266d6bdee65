#pragma once
// The one program-wide random generator. Seeded from the clock at start-up;
// re-seeded where an analysis asks for it; tests seed it for repeatable results.
#include <cstdint>
#include <random>

namespace RandomGenerator {
std::mt19937_64& Engine();
void Seed(std::uint64_t seed);
void SeedFromClock();
// Uniform in [0, 1).
double Uniform();
// Uniform integer in [0, range); 0 when range <= 0.
std::int64_t UniformInt(std::int64_t range);
} // namespace RandomGenerator
