#pragma once

#include <chrono>
#include <cstdint>

namespace zoo::engine {

namespace detail {
struct TimeState;
}  // namespace detail

/// Frame time of the current Engine, readable anywhere on the main thread. Inside FixedUpdate,
/// time() and deltaTime() read the fixed-step values, as engine scripts expect.
class Time {
  public:
    /// Scaled seconds since the engine started, at the start of this frame.
    static double time();
    static float deltaTime();
    static double unscaledTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static double fixedTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    /// Seconds of the engine's clock since the engine was made.
    static double realtimeSinceStartup();
    static std::int64_t frameCount();
    /// Wall-clock now from the engine's clock.
    static std::chrono::system_clock::time_point Now();
    /// True while FixedUpdate hooks run.
    static bool inFixedTimeStep();

  private:
    static detail::TimeState* State();
};

}  // namespace zoo::engine
