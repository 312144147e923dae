/*
 * Draws all random numbers from one shared generator, seeded by the system on first use and
 * restartable through Seed.
 */
#include "engine/random.h"

#include <random>

namespace zoo::engine {

namespace {
std::mt19937& Gen() {
    static std::mt19937 gen(std::random_device{}());
    return gen;
}
}  // namespace

void Random::Seed(std::uint32_t seed) {
    Gen().seed(seed);
}

float Random::Value() {
    // Integer steps over the closed interval, so 0 and 1 are both reachable.
    constexpr std::uint32_t kSteps = 1u << 24;
    std::uniform_int_distribution<std::uint32_t> d(0, kSteps);
    // A float holds every integer up to 2^24 exactly, so no step is rounded.
    return static_cast<float>(d(Gen())) / static_cast<float>(kSteps);
}

float Random::Range(float min, float max) {
    if (max < min) std::swap(min, max);
    float v = min + (max - min) * Value();
    // Rounding in the line above can land just past max.
    return v > max ? max : v;
}

int Random::RangeInt(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // The distribution includes its upper bound.
    std::uniform_int_distribution<int> d(min, maxExclusive - 1);
    return d(Gen());
}

int Random::Index(int n) {
    return n <= 0 ? 0 : RangeInt(0, n);
}

}  // namespace zoo::engine
