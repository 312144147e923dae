#pragma once

#include <chrono>
#include <mutex>

namespace zoo::engine {

/// Source of time for the engine. Monotonic seconds drive frame pacing, realtime and task
/// delays; wall-clock time is for timestamps.
class IClock {
  public:
    virtual ~IClock() = default;
    /// Monotonic seconds since an arbitrary origin.
    virtual double NowSeconds() const = 0;
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
};

class SteadyClock : public IClock {
  public:
    double NowSeconds() const override;
    std::chrono::system_clock::time_point WallNow() const override;
};

/// Stepped by hand (and by Engine::Step). Thread-safe reads.
class ManualClock : public IClock {
  public:
    /// Wall clock starts at 2026-01-01T00:00:00Z unless given.
    ManualClock();
    explicit ManualClock(std::chrono::system_clock::time_point wallStart);
    double NowSeconds() const override;
    std::chrono::system_clock::time_point WallNow() const override;
    void Advance(double seconds);

  private:
    mutable std::mutex mutex_;
    double seconds_ = 0.0;
    std::chrono::system_clock::time_point wallStart_;
};

}  // namespace zoo::engine
