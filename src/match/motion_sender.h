#pragma once

#include "engine/vec.h"

namespace zoo::match {

/// Server side of a unit's position that the clients run on themselves from a position and a
/// velocity: they are told again only where the unit starts, stops, turns or changes speed, or
/// strays from where their run puts it by more than `kTolerance` (a jump, a lane's end), not
/// at every send.
class MotionSender {
  public:
    /// World units (a board cell is 1): under 4 pixels of a 1080x1920 screen, which the glide
    /// smooths, and well above what floats summed over a whole walk drift by.
    static constexpr double kTolerance = 0.03;

    /// Each frame: the position now, the velocity it moves at from now, the clock. True when
    /// the clients must be told the position and velocity of the send.
    bool Due(engine::Vec2 position, engine::Vec2 velocity, double now) const {
        if (!told_ || !(velocity == velocity_)) return true;
        const double elapsed = now - time_;
        const double dx = static_cast<double>(position.x) -
                          (static_cast<double>(position_.x) + velocity_.x * elapsed);
        const double dy = static_cast<double>(position.y) -
                          (static_cast<double>(position_.y) + velocity_.y * elapsed);
        return dx * dx + dy * dy > kTolerance * kTolerance;
    }
    /// The clients were told this position and velocity at this time.
    void Told(engine::Vec2 position, engine::Vec2 velocity, double now) {
        told_ = true;
        position_ = position;
        velocity_ = velocity;
        time_ = now;
    }

  private:
    bool told_ = false;
    engine::Vec2 position_{};
    engine::Vec2 velocity_{};
    double time_ = 0.0;
};

}  // namespace zoo::match
