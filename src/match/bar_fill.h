#pragma once

#include <algorithm>
#include <cmath>

namespace zoo::match {

/// Server side of a progress bar (or a countdown) that moves at a known rate: the clients are
/// told a fill and its rate per second only where the fill does not follow from what they were
/// told last (a start, a restart, a stop, another rate), not in every frame. Where the clients'
/// `BarFillRunner` stops by itself (full, or a countdown at 0) nothing is told.
class BarFillSender {
  public:
    /// Each frame (and at any jump), after the bar's timer moved by `dt`: the fill now and the
    /// rate it moves at from now (0 when it holds). True when the clients must be told.
    bool Changed(double fill, double rate, double dt) {
        double expected = fill_ + rate_ * dt;
        // Where the runner stops, as it does: at full going up, at 0 going down.
        const double full = std::max(1.0, fill_);
        const bool stopped = (rate_ > 0.0 && expected >= full) || (rate_ < 0.0 && expected <= 0.0);
        if (stopped) expected = rate_ > 0.0 ? full : 0.0;
        // Held at that end, whatever rate the server still names toward it.
        const bool sameRate = rate == rate_ || (stopped && rate * rate_ >= 0.0);
        const bool changed = !told_ || !sameRate || std::abs(fill - expected) > kTolerance;
        told_ = true;
        fill_ = fill;
        rate_ = rate;
        return changed;
    }
    /// A frame in which the bar's timer does not step (play stopped): true when the clients
    /// run a fill that must now hold.
    bool Held(double fill) { return rate_ != 0.0 && Changed(fill, 0.0, 0.0); }
    /// Whether the clients were told anything yet, and the fill and rate they run now.
    bool told() const { return told_; }
    float fill() const { return static_cast<float>(fill_); }
    float rate() const { return static_cast<float>(rate_); }

  private:
    // Far below a pixel of a bar, far above the rounding of a timer summed over minutes.
    static constexpr double kTolerance = 1e-4;
    double fill_ = 0.0;
    double rate_ = 0.0;
    bool told_ = false;
};

/// Client side: runs the fill the server last sent on the client's own clock.
class BarFillRunner {
  public:
    void Set(float fill, float rate) {
        fill_ = fill;
        rate_ = rate;
    }
    bool running() const { return rate_ != 0.0f; }
    /// Moves the fill by `dt`; a running fill stops at full (a countdown at 0), where the
    /// server's timer fires and sends the next start.
    float Advance(double dt) {
        if (!running()) return fill_;
        const float full = std::max(1.0f, fill_);
        fill_ = std::clamp(fill_ + static_cast<float>(rate_ * dt), 0.0f, full);
        if ((rate_ > 0.0f && fill_ == full) || (rate_ < 0.0f && fill_ == 0.0f)) rate_ = 0.0f;
        return fill_;
    }
    float fill() const { return fill_; }

  private:
    float fill_ = 0.0f;
    float rate_ = 0.0f;
};

}  // namespace zoo::match
