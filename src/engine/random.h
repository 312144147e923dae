#pragma once

#include <cstdint>

namespace zoo::engine {

/// One seedable generator for the whole game (main thread). Tests seed it.
class Random {
  public:
    static void Seed(std::uint32_t seed);
    /// Uniform in [0, 1], both ends included.
    static float Value();
    /// Uniform in [min, max], both ends included.
    static float Range(float min, float max);
    /// Uniform integer in [min, maxExclusive); min when the range is empty.
    static int RangeInt(int min, int maxExclusive);
    /// Uniform index in [0, n); 0 when n <= 0.
    static int Index(int n);
};

}  // namespace zoo::engine
