/*
 * Supplies time either from the system clocks or from a counter stepped by hand, whose wall time
 * is its start plus the seconds advanced, so both readings move together.
 */
#include "engine/clock.h"

namespace zoo::engine {

double SteadyClock::NowSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SteadyClock::WallNow() const {
    return std::chrono::system_clock::now();
}

ManualClock::ManualClock()
    : ManualClock(std::chrono::system_clock::time_point(std::chrono::seconds(1767225600))) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart) : wallStart_(wallStart) {}

double ManualClock::NowSeconds() const {
    std::lock_guard lock(mutex_);
    return seconds_;
}

std::chrono::system_clock::time_point ManualClock::WallNow() const {
    std::lock_guard lock(mutex_);
    // The cast truncates to the system clock's tick; finer fractions stay in seconds_ and still
    // add up over later advances.
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(seconds_));
}

void ManualClock::Advance(double seconds) {
    std::lock_guard lock(mutex_);
    seconds_ += seconds;
}

}  // namespace zoo::engine
