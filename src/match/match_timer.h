#pragma once

namespace zoo::match {

/// The match's interval timers add frame times up in double precision and take an interval as
/// reached once the sum is within this much of it: single-precision sums of 1/120 s or 0.05 s
/// frames drift a whole frame late (1.8 s is then 217 frames at 120 frames/s, not 216).
inline constexpr double kTimerTolerance = 1e-6;

constexpr bool IntervalReached(double accumulated, double interval) {
    return accumulated >= interval - kTimerTolerance;
}

}  // namespace zoo::match
